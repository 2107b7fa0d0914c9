// The library's start-up and its failure message.
#pragma once
#include <rt/Error.h>

#include <cstdint>
#include <functional>
#include <string>

namespace modStartup {

// Runs once per thread before the first object of the library is made there.
void Main();
// Runs Main on the first call on each thread.
void EnsureStarted();

// The failure message for a statement of the library (paragraphs separated by CR CR).
std::string FailureMessage(const std::string& Module, const std::string& Procedure, int32_t Line,
                           const rt::Error& Failure);

// A message for the user: given to the message sink (the windows library's message box), or while an
// unattended report runs on this thread or without a sink a line "orbalt: <title>: <text>" on standard
// error, since nobody is there to close a box.
void Tell(const std::string& Text, const std::string& Title, uint32_t Type);
// Where Tell's messages for a user go; an empty sink puts back standard error. Set as the windows library
// loads, before any report.
using MessageSink = std::function<void(const std::string& Text, const std::string& Title, uint32_t Type)>;
void SetMessageSink(MessageSink Sink);

// Marks the stretch of an unattended report on this thread (Tell writes instead of asking); the earlier
// state comes back at its end.
class UnattendedStretch {
  public:
    UnattendedStretch();
    ~UnattendedStretch();
    UnattendedStretch(const UnattendedStretch&) = delete;
    UnattendedStretch& operator=(const UnattendedStretch&) = delete;
    void Begin(bool Unattended);

  private:
    bool mEarlier;
};

}  // namespace modStartup
