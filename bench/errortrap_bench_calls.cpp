// Callees of the measured procedures, in their own translation unit so that every call stays a call.
#include "errortrap_bench_calls.h"

namespace benchcalls {

int32_t Scale(int32_t Value) {
    return Value * 3 + 1;
}

int32_t Mix(int32_t First, int32_t Second) {
    return (First ^ (Second << 1)) & 0xFFFF;
}

int32_t Lookup(const std::string& Key) {
    return Key.empty() ? 0 : static_cast<unsigned char>(Key[0]) + static_cast<int32_t>(Key.size());
}

void Append(std::string& Text, int32_t Value) {
    Text.back() = static_cast<char>('a' + (Value & 15));
}

bool Valid(int32_t Value) {
    return Value >= 0;
}

int32_t Answer(int32_t Line) {
    return Line & 1;
}

}  // namespace benchcalls
