// Callees of the measured procedures, compiled apart so that the optimiser cannot see into them.
#pragma once
#include <cstdint>
#include <string>

namespace benchcalls {

int32_t Scale(int32_t Value);
int32_t Mix(int32_t First, int32_t Second);
int32_t Lookup(const std::string& Key);
void Append(std::string& Text, int32_t Value);
bool Valid(int32_t Value);
// The answer to a failed statement of the handled build: 0 runs it again.
int32_t Answer(int32_t Line);

}  // namespace benchcalls
