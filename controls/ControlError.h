// The controls' raise-error routine: fills "%1", "%2", ... in a message and raises it with the source
// "<program>.<class>".
#pragma once
#include <rt/Variant.h>

#include <cstdint>
#include <string>
#include <vector>

namespace controls {

// Placeholders are filled from the last argument down to the first, so "%10" is filled before "%1" could
// take its first two characters; a placeholder without an argument stays. Number 0 raises the error being
// handled again with the new source. Always raises.
[[noreturn]] void RaiseControlError(const std::string& className, int32_t ErrNumber, std::string Message,
                                    const std::vector<rt::Variant>& Args);

}  // namespace controls
