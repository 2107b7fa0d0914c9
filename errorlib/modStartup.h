// The library's start-up and its failure message.
#pragma once
#include <rt/Error.h>

#include <cstdint>
#include <string>

namespace modStartup {

// Runs once per thread before the first object of the library is made there.
void Main();
// Runs Main on the first call on each thread.
void EnsureStarted();

// The failure message for a statement of the library (paragraphs separated by CR CR).
std::string FailureMessage(const std::string& Module, const std::string& Procedure, int32_t Line,
                           const rt::Error& Failure);

// A message for the user: a message box (the windows library's), or while an unattended report runs on this
// thread or without the windows library a line "orbalt: <title>: <text>" on standard error, since nobody
// is there to close a box.
void Tell(const std::string& Text, const std::string& Title, uint32_t Type);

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
