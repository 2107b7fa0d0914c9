// What tests read of context help: the pop-up is Qt's What's This window, whose text Qt keeps to itself.
#pragma once
#include <string>

namespace forms {

// The text the last help pop-up showed.
std::string LastHelpShown();

}  // namespace forms
