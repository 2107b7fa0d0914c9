#include "errorlib/modStartup.h"

#include "errortrap/Trap.h"
#include "http/Support.h"

#include <rt/App.h>

#include <windows.h>
#include <winuser_forms.h>

#include <cstdio>
#include <utility>

namespace modStartup {

namespace {
thread_local bool tStarted = false;
thread_local bool tUnattended = false;

// Made at first use: the windows library sets it while the libraries' globals are still being made.
MessageSink& Sink() {
    static MessageSink Installed;
    return Installed;
}

// The message as one line: CR and LF become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}
}  // namespace

void Main() {
    QLT_TRAP(8040, "modStartup", "Main", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(8045, modQuilletSupport::qltInitialise());
}

void EnsureStarted() {
    if (tStarted) return;
    Main();
    tStarted = true;
}

std::string FailureMessage(const std::string& Module, const std::string& Procedure, int32_t Line,
                           const rt::Error& Failure) {
    return "An unexpected error has occured in the Kesmo Software Error Handling component.\r\r"
           "Error number " +
           std::to_string(Failure.Number()) + ", '" + Failure.Description() + "' in module '" + Module +
           "', block '" + Procedure + "', line number " + std::to_string(Line) +
           ".\r\rPlease report this error to " + SupportMailAddress;
}

void SetMessageSink(MessageSink Given) {
    Sink() = std::move(Given);
}

void Tell(const std::string& Text, const std::string& Title, uint32_t Type) {
    if (!tUnattended && Sink()) {
        Sink()(Text, Title, Type);
        return;
    }
    const std::string line = "orbalt: " + OneLine(Title) + ": " + OneLine(Text) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

UnattendedStretch::UnattendedStretch() : mEarlier(tUnattended) {}

UnattendedStretch::~UnattendedStretch() {
    tUnattended = mEarlier;
}

void UnattendedStretch::Begin(bool Unattended) {
    tUnattended = mEarlier || Unattended;
}

}  // namespace modStartup

// Every failed statement of the library ends here: one message per level, then 65535 to the caller.
[[noreturn]] void qltLibraryFailure(const char* Module, const char* Procedure, int32_t Line,
                                    const rt::Error& Failure) {
    std::string text = modStartup::FailureMessage(Module, Procedure, Line, Failure);
    modStartup::Tell(text, "Error", MB_OK | MB_ICONSTOP);
    throw rt::Error(rt::errAlreadyReported);
}

// The library's trap renders no globals of its own.
std::string qltComponentGlobals() {
    return {};
}

RT_DEFINE_APP(.Title = "Kesmo Orbalt", .Major = 1, .Minor = 0, .Revision = 0, .CompanyName = "Kesmo Software",
              .FileDescription = "Kesmo Orbalt error reporting", .ProductName = "Kesmo Orbalt")
