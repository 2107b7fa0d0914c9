// The module's helpers for the library's windows (the windows library): string table texts on a window, the
// proxy dialog's settings.
#pragma once

namespace forms {
class Form;
}

namespace modMain {

// Puts the string table's texts in place of the numeric Tag carriers of a window and its controls.
void LoadResStrings(forms::Form& Form);
// Proxy settings between the user's registry key, the module values and the proxy dialog.
void LoadProxySettings();
void SaveProxySettings();

}  // namespace modMain
