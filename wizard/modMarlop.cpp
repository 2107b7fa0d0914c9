#include "wizard/modMarlop.h"

#include <forms/Form.h>
#include <rt/Text.h>

#include "errortrap/Trap.h"

namespace modMarlop {

void SetTagControls(forms::Form& ParentObject, bool Enabled, const rt::Variant& TagIdentifier) {
    forms::Control* Control = nullptr;
    std::string wanted, tag;
    QLT_TRAP(4200, "modMarlop", "SetTagControls", QLT_LOCALS((Control, "{Control}")), QLT_NONE,
             QLT_PARAMS((ParentObject, "{Form}"), Enabled, TagIdentifier));
    QLT_SKIP(4205, wanted = rt::UCase(TagIdentifier.AsString()));
    for (forms::Control* member : ParentObject.Controls()) {
        Control = member;
        tag.clear();
        bool readable = true;
        try {
            tag = rt::UCase(Control->Tag());
        } catch (...) {
            readable = false;  // a control whose Tag cannot be read is set all the same
        }
        if (!readable || tag == wanted) QLT_SKIP(4210, Control->SetEnabled(Enabled));
    }
}

}  // namespace modMarlop
