#include "errorlib/modStartup.h"

#include "errortrap/Trap.h"
#include "http/Support.h"

#include <rt/App.h>

#include <windows.h>
#include <winuser_forms.h>

namespace modStartup {

namespace {
thread_local bool tStarted = false;
}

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

}  // namespace modStartup

// Every failed statement of the library ends here: one message per level, then 65535 to the caller.
[[noreturn]] void qltLibraryFailure(const char* Module, const char* Procedure, int32_t Line,
                                    const rt::Error& Failure) {
    std::string text = modStartup::FailureMessage(Module, Procedure, Line, Failure);
    MessageBoxA(nullptr, text.c_str(), "Error", MB_OK | MB_ICONSTOP);
    throw rt::Error(rt::errAlreadyReported);
}

// The library's trap renders no globals of its own.
std::string qltComponentGlobals() {
    return {};
}

RT_DEFINE_APP(.Title = "Kesmo Orbalt", .Major = 1, .Minor = 0, .Revision = 0, .CompanyName = "Kesmo Software",
              .FileDescription = "Kesmo Orbalt error reporting", .ProductName = "Kesmo Orbalt")
