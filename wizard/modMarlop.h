// Helpers of the wizard's windows.
#pragma once
#include <rt/Variant.h>

namespace forms {
class Form;
}

namespace modMarlop {

// Sets Enabled on every control of ParentObject whose Tag equals TagIdentifier without regard to case
// (no trimming). Controls without an enabled state are passed over; nothing here raises.
void SetTagControls(forms::Form& ParentObject, bool Enabled, const rt::Variant& TagIdentifier);

}  // namespace modMarlop
