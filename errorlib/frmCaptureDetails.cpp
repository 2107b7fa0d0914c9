#include "errorlib/frmCaptureDetails.h"
#include "errorlib/WindowThread.h"

#include "errorlib/Pictures.h"
#include "errorlib/frmProxy.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"

frmCaptureDetails& frmCaptureDetails::Instance() {
    static thread_local orbalt::ThreadOwned<frmCaptureDetails> form(rt::New<frmCaptureDetails>().Detach());
    return *form;
}

frmCaptureDetails::frmCaptureDetails() {
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdProxy.Click = [this] { cmdProxy_Click(); };
    txtDescription.Change = [this] { txtDescription_Change(); };
    txtEmailAddress.Change = [this] { txtEmailAddress_Change(); };
    txtFullName.Change = [this] { txtFullName_Change(); };
}

void frmCaptureDetails::Design() {
    SetCaption("Details");
    SetTag("108");
    SetClientSize(5445, 5340);
    SetBorderStyle(forms::vbFixedDialog);
    SetStartUpPosition(forms::vbStartUpOwner);
    SetFont({"Tahoma", 8.25f});
    Image1.SetStretch(true);
    Image1.Move(165, 195, 480, 480);
    orbalt::ShowWindowIcon(*this);
    orbalt::ShowPicture(Image1, "information", 32);
    Label1.Move(930, 150, 4455, 705);
    Label1.SetWordWrap(true);
    Label1.SetTag("101");
    Label2.Move(420, 1125, 1155, 225);
    Label2.SetTag("102");
    txtFullName.Move(1770, 1065, 2925, 315);
    Label3.Move(420, 1530, 1155, 225);
    Label3.SetTag("103");
    txtEmailAddress.Move(1770, 1470, 2925, 315);
    Image2.SetStretch(true);
    Image2.Move(75, 2040, 720, 720);
    orbalt::ShowPicture(Image2, "question", 48);
    Label4.Move(930, 2175, 4455, 480);
    Label4.SetWordWrap(true);
    Label4.SetTag("104");
    txtDescription.SetMultiLine(true);
    txtDescription.SetScrollBars(forms::vbVertical);
    txtDescription.Move(615, 2805, 4725, 1860);
    cmdProxy.Move(540, 4875, 1455, 360);
    cmdProxy.SetTag("105");
    cmdOK.Move(2100, 4875, 2310, 360);
    cmdOK.SetTag("106");
    cmdCancel.Move(4500, 4875, 870, 360);
    cmdCancel.SetCancel(true);
    cmdCancel.SetTag("107");
}

// The close box counts as Cancel and only hides, like the buttons.
void frmCaptureDetails::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    if (UnloadMode != forms::vbFormControlMenu) return;
    Cancel = 1;
    cmdCancel_Click();
}

void frmCaptureDetails::cmdCancel_Click() {
    QLT_TRAP(3390, "frmCaptureDetails", "cmdCancel_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3395, Cancelled = true);
    QLT(3400, Hide());
}

void frmCaptureDetails::cmdOK_Click() {
    QLT_TRAP(3420, "frmCaptureDetails", "cmdOK_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3425, Cancelled = false);
    QLT(3430, Hide());
}

void frmCaptureDetails::cmdProxy_Click() {
    QLT_TRAP(3450, "frmCaptureDetails", "cmdProxy_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3455, modMain::LoadProxySettings());
    QLT(3460, frmProxy::Instance().Show(forms::vbModal, this));
    QLT(3465, if (!frmProxy::Instance().Cancelled) modMain::SaveProxySettings());
}

void frmCaptureDetails::Form_Load() {
    QLT_TRAP(3495, "frmCaptureDetails", "Form_Load", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3500, Loading = true);
    QLT(3505, modMain::LoadResStrings(*this));
    QLT(3510, txtFullName.SetText(modMain::gFullName));
    QLT(3515, txtEmailAddress.SetText(modMain::gEmailAddress));
    // The description starts empty, and so do the notes: one error's notes never travel with another's.
    QLT(3520, modMain::gNotes.clear());
    QLT(3525, Loading = false);
}

void frmCaptureDetails::txtDescription_Change() {
    QLT_TRAP(3540, "frmCaptureDetails", "txtDescription_Change", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3545, modMain::gNotes = txtDescription.Text());
}

void frmCaptureDetails::txtEmailAddress_Change() {
    QLT_TRAP(3565, "frmCaptureDetails", "txtEmailAddress_Change", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3570, if (!Loading) modMain::gEmailAddress = txtEmailAddress.Text());
}

void frmCaptureDetails::txtFullName_Change() {
    QLT_TRAP(3590, "frmCaptureDetails", "txtFullName_Change", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3595, if (!Loading) modMain::gFullName = txtFullName.Text());
}
