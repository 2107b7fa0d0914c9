// The diagnosis service of maker-service: the answer page to an error report and the notification link.
#pragma once
#include <string>

namespace diagnosis {

// Paths of the two routes (also reached in proxy form).
inline constexpr const char* kDiagnosePath = "/support/diagnose.asp";
inline constexpr const char* kNotifyPath = "/support/notify.asp";

// The answer page for a scenario file's text: its known "field:value" lines in a leading comment block,
// then a detail page listing the posted items. Unknown fields and blank lines of the scenario are dropped.
std::string AnswerPage(const std::string& scenario, const std::string& postedBody);

}  // namespace diagnosis
