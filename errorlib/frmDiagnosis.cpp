/*
 * Builds and runs the modal diagnosis window that frmError::ShowDiagnosis fills and shows. Design
 * lays out three status rows, each a bullet shape beside a word-wrapped label, and three hidden
 * link labels. ShowView copies a DiagnosisView onto them, shows only the links the view marks
 * visible, and passes the header, Close's top and the controls under the header to
 * orbalt::GrowIntoFreeSpace. Clicking a link hands the target kept in its tag to the shell's Open
 * verb; Close only hides the window.
 */
#include "errorlib/frmDiagnosis.h"
#include "errorlib/WindowThread.h"

#include "errorlib/Pictures.h"
#include "errorlib/TextFit.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"

#include <shellapi.h>

frmDiagnosis& frmDiagnosis::Instance() {
    // A thread_local holder, so each thread that calls Instance has its own window, made on its
    // first call.
    static thread_local orbalt::ThreadOwned<frmDiagnosis> form(rt::New<frmDiagnosis>().Detach());
    return *form;
}

frmDiagnosis::frmDiagnosis() {
    cmdClose.Click = [this] { cmdClose_Click(); };
    lblAction.OnClick([this](int16_t Index) { lblAction_Click(Index); });
}

void frmDiagnosis::Design() {
    const char* const RowTexts[] = {"No other users have as yet reported this specific error",
                                    "No resolution information is available at this time",
                                    "No fix is available at this time"};
    forms::Shape* Bullets[] = {&shpHistoryBullet, &shpResolutionBullet, &shpFixBullet};
    forms::Label* Rows[] = {&lblReportedBefore, &lblResolutionAvailable, &lblFixAvailable};
    // Each bullet sits 75 twips below the top of its row label (1680 against 1605), and the rows
    // are 420 apart, so the bullet lines up with the label's first line of text.
    const int32_t BulletTops[] = {1680, 2100, 2520}, RowTops[] = {1605, 2025, 2445},
                  RowHeights[] = {390, 390, 375};
    SetCaption("Diagnosis");
    SetTag("116");
    SetClientSize(5655, 4635);
    SetBorderStyle(forms::vbFixedDialog);
    SetControlBox(false);
    SetStartUpPosition(forms::vbStartUpOwner);
    SetBackColor(0x80000005);  // the window colour
    SetFont({"Tahoma", 8.25f});
    Image1.SetStretch(true);
    Image1.Move(135, 180, 480, 480);
    orbalt::ShowWindowIcon(*this);
    orbalt::ShowPicture(Image1, "diagnose", 32);
    lblHeader.Move(810, 150, 4710, 1125);
    lblHeader.SetBackStyle(forms::vbTransparent);
    lblHeader.SetWordWrap(true);
    lblHeader.SetCaption("Header Message");
    Label1.Move(795, 1290, 2970, 240);
    Label1.SetFontBold(true);
    Label1.SetTag("113");
    // Index i ties together bullet, label, text and position, so all five arrays must keep the
    // same order.
    for (int i = 0; i < 3; ++i) {
        Bullets[i]->Move(1110, BulletTops[i], 120, 75);
        Bullets[i]->SetFillStyle(0);
        Rows[i]->Move(1290, RowTops[i], 4125, RowHeights[i]);
        Rows[i]->SetWordWrap(true);
        Rows[i]->SetCaption(RowTexts[i]);
    }
    lblActionHeader.Move(795, 2910, 4845, 270);
    lblActionHeader.SetFontBold(true);
    lblActionHeader.SetTag("114");
    for (int i = 0; i < 3; ++i) {
        forms::Label& Link = lblAction(i);
        // The links stack 270 twips apart, with tops 3225, 3495 and 3765.
        Link.Move(1140, 3225 + 270 * i, 585, 195);
        Link.SetAutoSize(true);
        Link.SetCaption("Action");
        Link.SetForeColor(0x00FF0000);
        Link.SetFontUnderline(true);
        Link.SetMousePointer(forms::vbCustom);
        // Hidden until ShowView finds the link marked visible in a view.
        Link.SetVisible(false);
        // Reached by Tab after Close, opened by Enter or Space.
        Link.SetLink(true);
    }
    cmdClose.Move(4440, 4155, 1110, 390);
    cmdClose.SetTag("115");
    // The focus starts on Close, as before the links took it: Enter still closes the window.
    cmdClose.SetTabIndex(0);
}

void frmDiagnosis::ShowView(const DiagnosisView& Shown) {
    // The copy is kept so that View shows what is on screen.
    View = Shown;
    lblHeader.SetCaption(View.Header);
    lblReportedBefore.SetCaption(View.ReportedBefore);
    lblResolutionAvailable.SetCaption(View.ResolutionAvailable);
    lblFixAvailable.SetCaption(View.FixAvailable);
    shpFixBullet.SetVisible(View.FixRowVisible);
    lblFixAvailable.SetVisible(View.FixRowVisible);
    for (int i = 0; i < 3; ++i) {
        const DiagnosisView::Link& Link = View.Links[static_cast<size_t>(i)];
        // A link the view marks invisible is left as it is; only visible ones get a caption, a
        // target and visibility.
        if (!Link.Visible) continue;
        lblAction(i).SetCaption(Link.Caption);
        // The tag keeps the target, and lblAction_Click reads it back when the link is clicked.
        lblAction(i).SetTag(Link.Target);
        lblAction(i).SetVisible(true);
    }
    lblActionHeader.SetVisible(View.ActionHeaderVisible);
    // Runs after every caption and visibility is set, so it works on the final state of the listed
    // controls.
    orbalt::GrowIntoFreeSpace(
        lblHeader, cmdClose.Top(),
        {&Label1, &shpHistoryBullet, &lblReportedBefore, &shpResolutionBullet, &lblResolutionAvailable,
         &shpFixBullet, &lblFixAvailable, &lblActionHeader, &lblAction(0), &lblAction(1), &lblAction(2)});
}

void frmDiagnosis::cmdClose_Click() {
    QLT_TRAP(4300, "frmDiagnosis", "cmdClose_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    // Hiding ends the modal Show in frmError::ShowDiagnosis, and the error dialog goes on from
    // there.
    QLT(4305, Hide());
}

void frmDiagnosis::Form_Load() {
    QLT_TRAP(4325, "frmDiagnosis", "Form_Load", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4330, modMain::LoadResStrings(*this));
}

// The target is one argument to the desktop's opener: a saved page, an http(s) fix address or the
// notification address; nothing of it becomes a command.
void frmDiagnosis::lblAction_Click(int16_t Index) {
    // Index comes from the control array, from 0 to 2.
    QLT_TRAP(4350, "frmDiagnosis", "lblAction_Click", QLT_NONE, QLT_NONE, QLT_PARAMS(Index));
    // The hourglass covers the shell call, and the pointer is set back to the default once the
    // call has returned.
    QLT(4355, forms::Screen.SetMousePointer(forms::vbHourglass));
    // The window's handle is the owner for any message the shell shows.
    QLT(4360, ShellExecuteA(hWnd(), "Open", lblAction(Index).Tag().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    QLT(4365, forms::Screen.SetMousePointer(forms::vbDefault));
}
