/*
 * Shows the variable dump in a locked, multi-line, scrolling text box, with an icon, a caption
 * label and a Close button. Captions come from the string table through the numeric tags.
 * Form_Load also lets the label grow down to the text box's top.
 */
#include "errorlib/frmVariables.h"
#include "errorlib/WindowThread.h"

#include "errorlib/Pictures.h"
#include "errorlib/TextFit.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"

frmVariables& frmVariables::Instance() {
    static thread_local orbalt::ThreadOwned<frmVariables> form(rt::New<frmVariables>().Detach());
    return *form;
}

frmVariables::frmVariables() {
    cmdClose.Click = [this] { cmdClose_Click(); };
}

void frmVariables::Design() {
    SetCaption("Variables");
    SetTag("125");
    SetClientSize(5490, 5010);
    SetBorderStyle(forms::vbFixedDialog);
    SetStartUpPosition(forms::vbStartUpOwner);
    SetFont({"Tahoma", 8.25f});
    Image1.SetStretch(true);
    Image1.Move(195, 195, 480, 480);
    orbalt::ShowWindowIcon(*this);
    orbalt::ShowPicture(Image1, "variables", 32);
    Label1.Move(990, 135, 4335, 570);
    Label1.SetWordWrap(true);
    Label1.SetTag("124");
    txtVariables.SetMultiLine(true);
    txtVariables.SetScrollBars(forms::vbBoth);
    txtVariables.SetLocked(true);
    txtVariables.Move(45, 900, 5385, 3540);
    txtVariables.SetTabIndex(0);
    cmdClose.Move(4320, 4560, 1110, 360);
    // With Cancel set, Escape presses Close, which unloads this window rather than hiding it.
    cmdClose.SetCancel(true);
    cmdClose.SetTag("115");
}

void frmVariables::cmdClose_Click() {
    QLT_TRAP(3340, "frmVariables", "cmdClose_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3345, Unload());
}

void frmVariables::Form_Load() {
    QLT_TRAP(3365, "frmVariables", "Form_Load", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3370, modMain::LoadResStrings(*this));
    // The text box's top is the limit and no controls are listed to move below it. So the label
    // can only grow into the gap above the box.
    QLT(3375, orbalt::GrowIntoFreeSpace(Label1, txtVariables.Top(), {}));
}
