// Lets the form toolkit supply the real screen's metrics in place of the fixed defaults.
#pragma once
#include <windef.h>
#include <functional>

namespace platform {

// Answers one GetSystemMetrics index: true and `value` set, or false for the built-in default.
using SystemMetricsProvider = std::function<bool(INT index, INT& value)>;

// Replaces the provider (an empty one restores the defaults); safe to call from any thread.
void SetSystemMetricsProvider(SystemMetricsProvider provider);

}  // namespace platform
