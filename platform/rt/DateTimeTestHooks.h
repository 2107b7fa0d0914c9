// A fixed clock for tests of what Now and Date give.
#pragma once
#include <chrono>
#include <functional>

namespace rt {

// Replaces the system clock; an empty function restores it.
void SetClockForTesting(std::function<std::chrono::system_clock::time_point()> clock);

}  // namespace rt
