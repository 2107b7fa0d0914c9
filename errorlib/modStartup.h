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

}  // namespace modStartup
