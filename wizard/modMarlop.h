// Helpers of the wizard's windows.
#pragma once
#include <rt/Error.h>
#include <rt/Variant.h>

#include <cstdint>

namespace forms {
class Form;
}

namespace modMarlop {

// Sets Enabled on every control of ParentObject whose Tag equals TagIdentifier without regard to case
// (no trimming). Controls without an enabled state are passed over; nothing here raises.
void SetTagControls(forms::Form& ParentObject, bool Enabled, const rt::Variant& TagIdentifier);

// The "Web Access" message after opening a web address: the failure that stopped it, or the shell's result
// when it is 32 or less. Nothing is shown for a started browser.
void ShowWebAccessResult(bool Failed, const rt::Error& Failure, int32_t Result);

}  // namespace modMarlop
