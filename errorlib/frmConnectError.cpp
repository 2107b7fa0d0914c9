/*
 * Runs the connection error dialog that the error dialog shows modally after a failed diagnosis
 * request, and returns the user's choice in Cancelled. Retry clears Cancelled and Cancel sets it;
 * each then only hides the window, so the caller's modal Show returns and frmError::AskRetry reads
 * Cancelled together with whether the error dialog is still loaded. Proxy Settings loads the
 * stored proxy settings, shows the proxy dialog over this one and saves them only when that dialog
 * was not cancelled, leaving this dialog open.
 */
#include "errorlib/frmConnectError.h"
#include "errorlib/WindowThread.h"

#include "errorlib/Pictures.h"
#include "errorlib/frmProxy.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"

frmConnectError& frmConnectError::Instance() {
    // A thread_local holder, so each thread that calls Instance gets its own window, made on its
    // first call.
    static thread_local orbalt::ThreadOwned<frmConnectError> form(rt::New<frmConnectError>().Detach());
    return *form;
}

frmConnectError::frmConnectError() {
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdProxySettings.Click = [this] { cmdProxySettings_Click(); };
    cmdRetry.Click = [this] { cmdRetry_Click(); };
}

void frmConnectError::Design() {
    SetCaption("Connection");
    SetTag("109");
    SetClientSize(5835, 1605);
    SetBorderStyle(forms::vbFixedDialog);
    SetStartUpPosition(forms::vbStartUpOwner);
    SetFont({"Tahoma", 8.25f});
    Image1.SetStretch(true);
    Image1.Move(135, 180, 480, 480);
    orbalt::ShowWindowIcon(*this);
    orbalt::ShowPicture(Image1, "error", 32);
    lblCaption.Move(810, 225, 4740, 720);
    lblCaption.SetWordWrap(true);
    lblCaption.SetTag("110");
    cmdRetry.Move(1410, 1095, 690, 360);
    cmdRetry.SetTag("111");
    cmdProxySettings.Move(2175, 1095, 1380, 360);
    cmdProxySettings.SetTag("112");
    cmdCancel.Move(3645, 1095, 720, 360);
    cmdCancel.SetTag("107");
    cmdCancel.SetCancel(true);
}

// The close box counts as Cancel: no retry the user did not ask for.
void frmConnectError::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    // Unloads started any other way, such as an Unload from code, go through unchanged.
    if (UnloadMode != forms::vbFormControlMenu) return;
    // Keeps the form loaded; the Hide in cmdCancel_Click then ends the modal Show, as Cancel does.
    Cancel = 1;
    cmdCancel_Click();
}

void frmConnectError::cmdCancel_Click() {
    QLT_TRAP(7175, "frmConnectError", "cmdCancel_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    // Set before Hide, because the caller reads it as soon as the modal Show returns.
    QLT(7180, Cancelled = true);
    QLT(7185, Hide());
}

void frmConnectError::cmdProxySettings_Click() {
    QLT_TRAP(7205, "frmConnectError", "cmdProxySettings_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    // The stored settings are loaded before the proxy dialog opens.
    QLT(7210, modMain::LoadProxySettings());
    QLT(7215, frmProxy::Instance().Show(forms::vbModal, this));
    QLT(7220, if (!frmProxy::Instance().Cancelled) modMain::SaveProxySettings());
}

void frmConnectError::cmdRetry_Click() {
    QLT_TRAP(7250, "frmConnectError", "cmdRetry_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    // The one instance is reused, so a Cancel from an earlier showing would otherwise still be in
    // force.
    QLT(7255, Cancelled = false);
    QLT(7260, Hide());
}

void frmConnectError::SetMessageText(const std::string& Value) {
    QLT_TRAP(7280, "frmConnectError", "MessageText", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(7285, lblCaption.SetCaption(Value));
}

std::string frmConnectError::MessageText() {
    QLT_TRAP(7305, "frmConnectError", "MessageText", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(7310, return lblCaption.Caption());
    return {};
}

void frmConnectError::Form_Load() {
    QLT_TRAP(7330, "frmConnectError", "Form_Load", QLT_NONE, QLT_NONE, QLT_NONE);
    // Runs at each load, after Design has set the tags on the caption and the buttons.
    QLT(7335, modMain::LoadResStrings(*this));
}
