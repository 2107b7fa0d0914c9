// What tests read of a user control's own timer: whether it runs and the interval it was given, which its
// ticks show only by their timing.
#pragma once
#include <cstdint>

#include "forms/Form.h"

namespace forms {

bool TimerEnabled(const OwnTimer& timer);
int32_t TimerInterval(const OwnTimer& timer);

}  // namespace forms
