// Context help without a help viewer: the program registers its help texts by context number, and F1 on
// the focused control, or a click in What's This mode, shows the control's text in a pop-up beside it.
//
//   forms::SetHelpText(3005, "Goes to the next step of the Wizard.");
//   cmdAction(3).SetHelpContextID(3005);      // F1 while the button has the focus shows it
//   SetWhatsThisButton(true);                 // Design(): the "?" button in the caption
#pragma once
#include <cstdint>
#include <string>

namespace forms {

// The program's help table: the text of a context number (an empty text removes it).
void SetHelpText(int32_t contextId, const std::string& text);
// The text of a number; empty when the table has none.
std::string HelpText(int32_t contextId);

}  // namespace forms
