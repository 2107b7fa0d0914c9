#include "wizard/frmProgress.h"

#include "errortrap/Trap.h"

frmProgress::frmProgress() {
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmProgress::Design() {
    SetCaption("Checking for Upgrades...");
    SetBorderStyle(forms::vbFixedDialog);
    SetControlBox(false);
    SetMinButton(false);
    SetMaxButton(false);
    SetStartUpPosition(forms::vbStartUpScreen);
    SetFont({"Tahoma", 8.25f});
    // The design's outer size is 5625 x 1905 twips; the client area keeps Cancel (top 1350, 330 high)
    // whole with the same margin below it as above the header.
    SetClientSize(5595, 1905);
    lblHdr.Move(225, 225, 3960, 195);
    lblHdr.SetCaption("Please wait, checking for available product upgrades...");
    lblHdr.SetAutoSize(true);
    lblHdr.SetWordWrap(false);
    lblProduct.Move(225, 630, 1050, 195);
    lblProduct.SetCaption("%Product%");
    lblProduct.SetWordWrap(false);
    lblProduct.SetFontBold(true);
    // One line as high as the sized label, as wide as the bar below it: a name longer than the window
    // ends in "..." and shows whole as tool tip instead of running off the window's edge.
    lblProduct.SetAutoSize(true);
    const int32_t LineHeight = lblProduct.Height();
    lblProduct.SetAutoSize(false);
    lblProduct.Move(225, 630, 5145, LineHeight);
    pbrProgress.Move(225, 855, 5145, 285);
    pbrProgress.SetMin(0);
    cmdCancel.Move(4230, 1350, 1140, 330);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetDefault(true);
    cmdCancel.SetCancel(true);
}

void frmProgress::cmdCancel_Click() {
    QLT_TRAP(3000, "frmProgress", "cmdCancel_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3005, if (Cancelled) Cancelled());
    QLT(3010, cmdCancel.SetEnabled(false));
}

// The window has no close box, but the window manager can still close it (Alt+F4): that is a Cancel, and
// the window stays until the run it belongs to closes it.
void frmProgress::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    QLT_TRAP(3050, "frmProgress", "Form_QueryUnload", QLT_NONE, QLT_NONE, QLT_PARAMS(Cancel, UnloadMode));
    QLT(
        3055, if (UnloadMode == forms::vbFormControlMenu) {
            Cancel = 1;
            if (cmdCancel.Enabled()) cmdCancel_Click();
        });
}

const rt::ClassInfo& frmProgress::GetClass() const {
    static const rt::ClassInfo info("frmProgress", {});
    return info;
}
