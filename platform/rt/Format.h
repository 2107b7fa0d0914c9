// The language's Format function with its US English defaults.
#pragma once
#include <string>
#include <string_view>

#include "rt/Variant.h"

namespace rt {

// Format(value, pattern):
// - no pattern: the value's text as CStr gives it (Null and Empty give "");
// - named formats: "General Number", "Currency", "Fixed", "Standard", "Percent", "Scientific", "Yes/No",
//   "True/False", "On/Off", "General Date", "Long Date" ("dddd, mmmm d, yyyy"), "Medium Date"
//   ("dd-mmm-yy"), "Short Date" ("m/d/yyyy"), "Long Time" ("h:mm:ss AM/PM"), "Medium Time"
//   ("hh:mm AM/PM"), "Short Time" ("hh:mm");
// - numeric patterns: "0" and "#" digit places, ".", "," thousands grouping, "%", "E+00"/"E-00",
//   sections "positive;negative;zero", literals quoted or after "\"; rounding half away from zero;
// - date patterns: d dd ddd dddd ddddd dddddd w ww m mm mmm mmmm q y yy yyyy h hh n nn s ss ttttt c,
//   AM/PM am/pm A/P a/p AMPM, "/" and ":" (an "m" after an hour or before a second is minutes).
// Text that is no number under a numeric pattern comes back unchanged.
std::string Format(const Variant& value, std::string_view pattern = {});

}  // namespace rt
