// A form's window icon (the caption's and the task bar's picture).
#pragma once
#include <windef.h>

namespace forms {

class Form;

// Shows the icon in the caption of the form's window while it is loaded (call it from Design or a load
// handler); nullptr clears it. The caller keeps the handle alive while the window shows it.
void SetFormIcon(Form& form, HICON icon);

}  // namespace forms
