#include "wizard/modMarlop.h"

#include <forms/Form.h>
#include <forms/MsgBox.h>
#include <forms/UserControl.h>
#include <rt/Dispatch.h>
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
        if (readable && tag != wanted) continue;
        // A user control's own Enabled is set by name; image lists have no enabled state.
        if (auto* site = dynamic_cast<forms::UserControlSiteBase*>(Control)) {
            QLT_SKIP(4210, rt::Let(site->Object(), "Enabled", Enabled));
        } else if (Control->Kind() != forms::ControlKind::ImageList) {
            // A control already in that state is left alone, since setting it again changes nothing; a
            // timer's setter would start its count again.
            QLT_SKIP(4215, if (Control->Kind() == forms::ControlKind::Timer || Control->Enabled() != Enabled)
                               Control->SetEnabled(Enabled));
        }
    }
}

void ShowWebAccessResult(bool Failed, const rt::Error& Failure, int32_t Result) {
    if (Failed)
        forms::MsgBox(Failure.Description() + " (" + std::to_string(Failure.Number()) + ")",
                      forms::vbCritical | forms::vbOKOnly, "Web Access");
    else if (Result <= 32)
        forms::MsgBox("Unable to run web document (" + std::to_string(Result) + ")",
                      forms::vbCritical | forms::vbOKOnly, "Web Access");
}

}  // namespace modMarlop
