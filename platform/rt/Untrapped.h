// The default treatment of a run-time error that no trap takes: show it, end the process with code 1.
#pragma once
#include <functional>

#include "rt/Error.h"

namespace rt {

// Shows the error in a window; the form toolkit installs one, standard error gets the text regardless.
using UntrappedErrorPresenter = std::function<void(const Error&)>;
void SetUntrappedErrorPresenter(UntrappedErrorPresenter presenter);

// "Run-time error 'N':", a blank line and the description, then the process ends with exit code 1.
[[noreturn]] void ReportUntrapped(const Error& error);

}  // namespace rt
