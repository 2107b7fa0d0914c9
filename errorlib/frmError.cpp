#include "errorlib/frmError.h"
#include "errorlib/WindowThread.h"

#include "errorlib/DiagnosisClient.h"
#include "errorlib/Pictures.h"
#include "errorlib/Registry.h"
#include "errorlib/frmCaptureDetails.h"
#include "errorlib/frmConnectError.h"
#include "errorlib/frmDiagnosis.h"
#include "errorlib/frmProxy.h"
#include "errorlib/frmVariables.h"
#include "errorlib/modMain.h"
#include "errortrap/Trap.h"
#include "forms/MsgBox.h"
#include "inet/FetchControl.h"

#include <rt/DateTime.h>
#include <rt/Dispatch.h>
#include <rt/Format.h>

#include <shellapi.h>

#include <windows.h>
#include <winuser_system.h>

using modMain::gRegistry;
using modMain::LS;

namespace {
constexpr int32_t kLogonFailed = static_cast<int32_t>(0x80040111);
const char* const kProfilesNT =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";

std::string LongDate() {
    return rt::Format(rt::Variant::Date(rt::Date()), "Long Date");
}
}  // namespace

frmError& frmError::Instance() {
    static thread_local orbalt::ThreadOwned<frmError> form(rt::New<frmError>().Detach());
    return *form;
}

frmError::frmError() {
    cmdClose.OnClick([this](int16_t Index) { cmdClose_Click(Index); });
    cmdDiagnose.Click = [this] { cmdDiagnose_Click(); };
    cmdEmail.Click = [this] { cmdEmail_Click(); };
    cmdNo.Click = [this] { cmdNo_Click(); };
    cmdRefresh.Click = [this] { cmdRefresh_Click(); };
    cmdVariableDump.Click = [this] { cmdVariableDump_Click(); };
    cmdView.Click = [this] { cmdView_Click(); };
    cmdYes.Click = [this] { cmdYes_Click(); };
    picBusy.Resize = [this] { picBusy_Resize(); };
    Form_Initialize();
}

void frmError::Design() {
    const forms::Font Tahoma{"Tahoma", 8.25f};
    mIsBusy = false;
    mHiddenPanel = nullptr;
    SetCaption("Error");
    // Escape answers the question on screen, or leaves the wait for the service.
    SetKeyPreview(true);
    SetTag("126");
    SetClientSize(6135, 4605);
    SetBorderStyle(forms::vbFixedSingle);
    SetMinButton(false);
    SetMaxButton(false);
    SetStartUpPosition(forms::vbStartUpScreen);
    Image1.SetStretch(true);
    Image1.Move(240, 165, 480, 480);
    orbalt::ShowWindowIcon(*this);
    orbalt::ShowPicture(Image1, "warning", 32);
    Intro.Move(915, 180, 4890, 795);
    Intro.SetTag("127");
    forms::Label* Names[] = {&Label2, &Label5, &Label3, &Label4};
    forms::Label* Values[] = {&Component, &ErrorNumber, &Location, &Description};
    const char* NameTags[] = {"128", "129", "130", "131"};
    const int32_t Tops[] = {1095, 1410, 1725, 2145};
    const int32_t Heights[] = {300, 300, 405, 660};
    for (int i = 0; i < 4; ++i) {
        Names[i]->Move(210, Tops[i], 1380, 300);
        Names[i]->SetTag(NameTags[i]);
        Values[i]->Move(1620, Tops[i], 4335, Heights[i]);
        // The values are the error's own text: an "&" in them is a character, not an access key.
        Values[i]->SetUseMnemonic(false);
    }
    for (forms::Label* Item : {&Intro, &Label2, &Label5, &Label3, &Label4, &Component, &ErrorNumber,
                               &Location, &Description, &lblYesNoCaption, &Label1, &lblBusy}) {
        Item->SetFont(Tahoma);
        Item->SetWordWrap(true);
    }
    for (forms::PictureBox* Panel :
         {&picYesNoContainer, &picSeenBeforeContainer, &picDefaultContainer, &picBusy}) {
        Panel->SetBorderStyle(0);
        Panel->SetVisible(false);
    }
    picYesNoContainer.Move(15, 3180, 6015, 1380);
    lblYesNoCaption.SetContainer(&picYesNoContainer);
    lblYesNoCaption.Move(705, -30, 5235, 825);
    lblYesNoCaption.SetTag("132");
    Image2.SetContainer(&picYesNoContainer);
    Image2.SetStretch(true);
    Image2.Move(120, 120, 480, 480);
    orbalt::ShowPicture(Image2, "diagnose", 32);
    cmdYes.SetContainer(&picYesNoContainer);
    cmdYes.Move(1830, 930, 1305, 390);
    cmdYes.SetTag("133");
    cmdNo.SetContainer(&picYesNoContainer);
    cmdNo.Move(3210, 930, 945, 390);
    cmdNo.SetTag("134");
    picSeenBeforeContainer.Move(30, 3195, 5985, 1380);
    Label1.SetContainer(&picSeenBeforeContainer);
    Label1.Move(870, 60, 4950, 675);
    Label1.SetTag("135");
    Image3.SetContainer(&picSeenBeforeContainer);
    Image3.SetStretch(true);
    Image3.Move(135, 135, 480, 480);
    orbalt::ShowPicture(Image3, "page", 32);
    cmdRefresh.SetContainer(&picSeenBeforeContainer);
    cmdRefresh.Move(1335, 930, 945, 390);
    cmdRefresh.SetTag("136");
    cmdRefresh.SetDefault(true);
    cmdView.SetContainer(&picSeenBeforeContainer);
    cmdView.Move(2355, 930, 1140, 390);
    cmdView.SetTag("137");
    cmdClose(1).SetContainer(&picSeenBeforeContainer);
    cmdClose(1).Move(3570, 930, 1005, 390);
    cmdClose(1).SetTag("115");
    cmdClose(1).SetCancel(true);
    picDefaultContainer.Move(120, 3045, 5985, 1530);
    cmdVariableDump.SetContainer(&picDefaultContainer);
    cmdVariableDump.Move(0, 900, 1215, 555);
    cmdVariableDump.SetTag("138");
    cmdVariableDump.SetVisible(false);
    cmdDiagnose.SetContainer(&picDefaultContainer);
    cmdDiagnose.Move(2130, 900, 1215, 555);
    cmdDiagnose.SetTag("139");
    cmdDiagnose.SetVisible(false);
    cmdEmail.SetContainer(&picDefaultContainer);
    cmdEmail.Move(3420, 900, 1215, 555);
    cmdEmail.SetTag("140");
    cmdClose(0).SetContainer(&picDefaultContainer);
    cmdClose(0).Move(4695, 900, 1215, 555);
    cmdClose(0).SetTag("115");
    orbalt::ShowPicture(cmdVariableDump, "variables", 16);
    orbalt::ShowPicture(cmdDiagnose, "diagnose", 16);
    orbalt::ShowPicture(cmdEmail, "email", 16);
    orbalt::ShowPicture(cmdClose(0), "close", 16);
    picBusy.Move(0, 0, 6135, 4605);
    lblBusy.SetContainer(&picBusy);
    lblBusy.SetFontBold(true);
    lblBusy.SetAlignment(forms::vbCenter);
    lblBusy.Move(0, 0, 6135, 195);
    lblBusy.SetCaption("Label6");
}

void frmError::Attach(ErrorReport& TheReport, rt::ObjPtr<rt::Object> Owner) {
    Report = &TheReport;
    mOwner = std::move(Owner);
}

void frmError::ResetForNewError() {
    RetryConfirmed = false;
    DiagnosisClient::Current().Action.clear();
}

void frmError::ShowPanel(ErrorPanel Panel) {
    if (Panel != ErrorPanel::Default) cmdDiagnose.SetVisible(true);
    (Panel == ErrorPanel::SeenBefore ? picSeenBeforeContainer
     : Panel == ErrorPanel::YesNo    ? picYesNoContainer
                                     : picDefaultContainer)
        .SetVisible(true);
}

std::string frmError::Present() {
    Initialise();
    if (!Visible()) Show(forms::vbModal);
    return Report->Action;
}

namespace {
// The windows the dialog shows over itself: none stays without its owner.
void UnloadShownOver() {
    const std::initializer_list<forms::Form*> Windows = {
        &frmCaptureDetails::Instance(), &frmConnectError::Instance(), &frmDiagnosis::Instance(),
        &frmProxy::Instance(), &frmVariables::Instance()};
    for (forms::Form* Window : Windows)
        if (Window->IsLoaded()) Window->Unload();
}
}  // namespace

void frmError::UnloadLibraryWindows() {
    UnloadShownOver();
    if (Instance().IsLoaded()) Instance().Unload();
}

// The close box runs the close step, so only the empty text or a confirmed "Retry" leaves the dialog. While
// a diagnosis is fetched the request ends first, whatever closes the window: after the close box the close
// step follows once the request has returned; an Unload from code goes on at once (EndBusy answers).
void frmError::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    if (mWaiting) LeaveWait(WaitLeft::Closed);
    if (UnloadMode != forms::vbFormControlMenu) {
        // The windows shown over the dialog go with it, and a retry offered for a dialog that is gone asks
        // nothing more.
        UnloadShownOver();
        return;
    }
    Cancel = 1;
    if (!mWaiting) cmdClose_Click(0);
}

void frmError::LeaveWait(WaitLeft How) {
    if (mWaitLeft != WaitLeft::Closed) mWaitLeft = How;
    inet::AbortFetchesOnThisThread();
}

void frmError::cmdClose_Click(int16_t Index) {
    int32_t Answer = forms::vbNo;
    // A Close while the service is waited for closes as the close box does: the request ends first.
    if (mWaiting) return LeaveWait(WaitLeft::Closed);
    QLT_TRAP(1020, "frmError", "cmdClose_Click", QLT_NONE, QLT_NONE, QLT_PARAMS(Index));
    QLT(1025, if (orbalt::Setting(*Report, "OfferRetry") == "True" && !RetryConfirmed &&
                  Report->Action == "Retry" && !Report->Unattended) Answer =
                  forms::MsgBox(LS(147), forms::vbYesNoCancel | forms::vbQuestion, LS(148)));
    QLT(1030, if (Answer == forms::vbCancel) return );
    QLT(1035, if (Answer == forms::vbYes) RetryConfirmed = true);
    QLT(1040, if (Answer == forms::vbNo) Report->Action = "");
    QLT(1045, Unload());
}

void frmError::cmdDiagnose_Click() {
    QLT_TRAP(1100, "frmError", "cmdDiagnose_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1105, cmdYes_Click());
}

// The report mail through the messaging component, or a mailto: link when there is none.
void frmError::cmdEmail_Click() {
    rt::ComPtr<IDispatch> Session;
    rt::Variant Message;
    OSVERSIONINFOA Os{};
    std::string Profile, Body, Link;
    int32_t Step = 0;
    bool Retried = false;
    QLT_TRAP(1125, "frmError", "cmdEmail_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1130, Body = "---- Start Error Details (" + LS(171) + ") ---\r\n" + Report->ErrorText +
                     "\r\n--- End error details ---");
    QLT(
        1135, for (;;) {
            try {
                // Step: 1 creating the session, 2 logging on, 3 creating the message.
                if (Step < 1) {
                    Step = 1;
                    Session = rt::CreateObject("MAPI.Session");
                }
                if (Step < 2) {
                    Step = 2;
                    rt::Invoke(Session.Get(), "Logon", rt::Named("ShowDialog", rt::Variant(false)),
                               rt::Named("NewSession", rt::Variant(false)));
                }
                Step = 3;
                Message =
                    rt::Invoke(rt::Get(rt::Get(Session.Get(), "Outbox").AsObject(), "Messages").AsObject(),
                               "Add", rt::Named("Subject", rt::Variant(LS(149) + LongDate())),
                               rt::Named("Text", rt::Variant(Body)));
                break;
            } catch (const rt::Error& Failure) {
                if (Failure.Number() == rt::errCannotCreateObject) {
                    forms::Screen.SetMousePointer(forms::vbHourglass);
                    Link = "mailto:" + orbalt::Setting(*Report, "DefaultSupportAddress") +
                           "?subject=" + modMain::EncodeString("Error Report " + LongDate()) + "&Body=" +
                           modMain::EncodeString(
                               "---- Start Error Details ---\r\nPlease paste details from the "
                               "clipboard into here\r\n--- End error details ---");
                    ShellExecuteA(nullptr, "open", Link.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
                    forms::Screen.SetMousePointer(forms::vbDefault);
                    return;
                }
                if (Retried) throw;
                if (Failure.Number() != kLogonFailed) {
                    forms::MsgBox(modMain::ParseForParameters(LS(150), {rt::Variant(Failure.Number()),
                                                                        rt::Variant(Failure.Description())}),
                                  forms::vbExclamation | forms::vbOKOnly, LS(151));
                    return;
                }
                Os.dwOSVersionInfoSize = 148;
                GetVersionExA(&Os);
                if (Os.dwPlatformId == 0) {
                    forms::MsgBox("Unidentified Operating System.  Can't log onto messaging.",
                                  forms::vbOKOnly, "");
                    return;
                }
                Profile = gRegistry().GetKeyValue(
                    HKEY_LOCAL_MACHINE,
                    Os.dwPlatformId == 1   ? "Software\\Microsoft\\Windows Messaging Subsystem\\Profiles"
                    : Os.dwPlatformId == 2 ? kProfilesNT
                                           : "",
                    "DefaultProfile");
                SetWindowPos(hWnd(), HWND_NOTOPMOST, 0, 0, 0, 0, 0x13);
                try {
                    rt::Invoke(
                        Session.Get(), "Logon", rt::Named("ShowDialog", rt::Variant(false)),
                        rt::Named("parentwindow",
                                  rt::Variant(static_cast<int32_t>(reinterpret_cast<intptr_t>(hWnd())))),
                        rt::Named("NewSession", rt::Variant(false)),
                        rt::Named("profilename", rt::Variant(Profile)));
                } catch (const rt::Error&) {
                    try {
                        Profile = gRegistry().GetKeyValue(HKEY_CURRENT_USER, kProfilesNT, "DefaultProfile");
                        rt::Invoke(
                            Session.Get(), "Logon",
                            rt::Named("parentwindow",
                                      rt::Variant(static_cast<int32_t>(reinterpret_cast<intptr_t>(hWnd())))),
                            rt::Named("profilename", rt::Variant(Profile)));
                    } catch (const rt::Error&) {
                    }
                }
                // After the retries the handler goes on with the step after the one that failed: the message
                // creation after a failed logon (its failure is then the library's own), the silent
                // addressing and sending, and the log-off, after a failed message creation.
                Retried = true;
                if (Step == 3) break;
            }
        });
    // Failures of addressing and sending (the user cancelling the send dialog included) are passed over.
    QLT_SKIP(1140,
             rt::Invoke(rt::Get(Message.AsObject(), "Recipients").AsObject(), "Add",
                        rt::Named("Name", rt::Variant(orbalt::Setting(*Report, "DefaultSupportAddress")))));
    QLT_SKIP(1145, rt::Invoke(Message.AsObject(), "Send", rt::Named("ShowDialog", rt::Variant(true))));
    QLT(1150, Message = rt::Variant());
    QLT(1155, rt::Invoke(Session.Get(), "Logoff"));
}

void frmError::cmdNo_Click() {
    QLT_TRAP(1345, "frmError", "cmdNo_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1350, picYesNoContainer.SetVisible(false));
    QLT(1355, picDefaultContainer.SetVisible(true));
}

void frmError::cmdRefresh_Click() {
    QLT_TRAP(1375, "frmError", "cmdRefresh_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1380, Report->NewDiagnosis = true);
    QLT(1385, Report->IsRefresh = true);
    QLT(1390, Diagnose());
}

void frmError::cmdVariableDump_Click() {
    QLT_TRAP(1410, "frmError", "cmdVariableDump_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1415, SetWindowPos(hWnd(), HWND_NOTOPMOST, 0, 0, 0, 0, 0x13));
    QLT(1420, frmVariables::Instance().txtVariables.SetText(Report->Context));
    QLT(1425, frmVariables::Instance().Show(forms::vbModal, this));
}

void frmError::cmdView_Click() {
    QLT_TRAP(1445, "frmError", "cmdView_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1450, Report->NewDiagnosis = false);
    QLT(1455, Report->IsRefresh = false);
    QLT(1460, Diagnose());
}

void frmError::cmdYes_Click() {
    QLT_TRAP(1480, "frmError", "cmdYes_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1485, Report->NewDiagnosis = true);
    QLT(1490, Diagnose());
}

void frmError::Form_Activate() {
    QLT_TRAP(1510, "frmError", "Form_Activate", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(1515, SetWindowPos(hWnd(), HWND_NOTOPMOST, 0, 0, 0, 0, 0x13));
}

void frmError::Form_Initialize() {
    QLT_TRAP(1535, "frmError", "Form_Initialize", QLT_NONE, QLT_NONE, QLT_NONE);
    // The busy panel's place is set by its design state at every load.
}

void frmError::Form_KeyPress(int16_t& KeyAscii) {
    QLT_TRAP(1540, "frmError", "Form_KeyPress", QLT_NONE, QLT_NONE, QLT_PARAMS(KeyAscii));
    // While the service is waited for, the keys reach no button hidden under the busy panel (the focus
    // stays on one); Escape leaves the wait.
    QLT(
        1545, if (mWaiting) {
            if (KeyAscii == 27) LeaveWait(WaitLeft::Escape);
            KeyAscii = 0;
        });
    QLT(
        1550, if (KeyAscii == 27 && picYesNoContainer.Visible()) {
            cmdNo_Click();
            KeyAscii = 0;
        });
}

// One request at a time: a button reached while the service is waited for starts no second one.
void frmError::Diagnose() {
    if (!mWaiting) orbalt::Diagnose(*Report, this);
}

bool frmError::AskDetails() {
    frmCaptureDetails& Details = frmCaptureDetails::Instance();
    Details.Show(forms::vbModal, this);
    return !Details.Cancelled && IsLoaded();
}

// Escape and the close box leave the wait while it lasts.
bool frmError::BeginWait() {
    mWaiting = true;
    frmDiagnosis::Instance().Unload();
    lblBusy.SetCaption(LS(152));
    mWaitLeft = WaitLeft::No;
    SetBusy(-1);
    return mWaitLeft == WaitLeft::No;
}

void frmError::EndWait() {
    mWaiting = false;
}

// The close step for a window closed during the wait (one unloaded by code has had none: EndBusy answers).
bool frmError::ClosedInWait() {
    if (mWaitLeft != WaitLeft::Closed && IsLoaded()) return false;
    if (IsLoaded()) cmdClose_Click(0);
    return true;
}

void frmError::ShowDiagnosis(const DiagnosisView& View) {
    frmDiagnosis& Diagnosis = frmDiagnosis::Instance();
    Diagnosis.ShowView(View);
    Diagnosis.Show(forms::vbModal, this);
}

// A dialog already unloaded by code asks no retry question.
void frmError::CloseDialog() {
    if (IsLoaded()) cmdClose_Click(0);
}

bool frmError::AskRetry() {
    frmConnectError& ConnectError = frmConnectError::Instance();
    ConnectError.SetMessageText(LS(153));
    ConnectError.Show(forms::vbModal, this);
    return !ConnectError.Cancelled && IsLoaded();
}

// After the close step the window is gone; the busy state then needs no undoing. A window unloaded by code
// during the diagnosis had no close step: it answers as the step's No would, so a retry the user did not
// confirm is no answer.
void frmError::EndBusy() {
    if (IsLoaded())
        SetBusy(0);
    else if (!RetryConfirmed)
        Report->Action = "";
}
