/*
 * Runs the proxy settings dialog. Two option buttons choose default or custom settings, and a
 * check box turns on the server and port fields. OK or Cancel hides the window and leaves
 * Cancelled for the caller to read. Captions come from the string table through the numeric tags
 * that Form_Load passes to LoadResStrings. Port entry is checked twice: the port box drops most
 * keys as they are typed, and OK checks the whole text with IsValidProxyPort. The dialog's buttons
 * and close box only hide the window, so its controls keep their values after it closes.
 */
#include "errorlib/frmProxy.h"
#include "errorlib/WindowThread.h"

#include "errorlib/Pictures.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"
#include "forms/MsgBox.h"

#include <rt/Text.h>

bool IsValidProxyPort(const std::string& Text) {
    std::string Port = rt::Trim(Text);
    // The length cap keeps stol within range. Five digits at most is 99999, which the range check
    // below then rejects.
    if (Port.empty() || Port.size() > 5) return false;
    // Only ASCII digits pass, so signs and inner blanks fail. For example "+80" is rejected, while
    // "00080" gives 80.
    for (char c : Port)
        if (c < '0' || c > '9') return false;
    long Value = std::stol(Port);
    return Value >= 1 && Value <= 65535;
}

frmProxy& frmProxy::Instance() {
    // One dialog per thread, made on that thread's first call.
    static thread_local orbalt::ThreadOwned<frmProxy> form(rt::New<frmProxy>().Detach());
    return *form;
}

frmProxy::frmProxy() {
    chkUseProxy.Click = [this] { chkUseProxy_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    optSettingsType.OnClick([this](int16_t Index) { optSettingsType_Click(Index); });
    txtPort.KeyPress = [this](int16_t& KeyAscii) { txtPort_KeyPress(KeyAscii); };
}

void frmProxy::Design() {
    SetCaption("Proxy");
    // Tags are string table ids. Form_Load hands the window to LoadResStrings, which replaces each
    // caption with the text for its id.
    SetTag("117");
    SetClientSize(4680, 3090);
    SetBorderStyle(forms::vbFixedDialog);
    SetStartUpPosition(forms::vbStartUpOwner);
    SetFont({"Tahoma", 8.25f});
    orbalt::ShowWindowIcon(*this);
    optSettingsType(0).Move(240, 180, 4200, 285);
    optSettingsType(0).SetTag("118");
    optSettingsType(0).SetValue(1);
    optSettingsType(1).Move(240, 525, 4200, 285);
    optSettingsType(1).SetTag("119");
    chkUseProxy.Move(600, 900, 3840, 285);
    chkUseProxy.SetTag("120");
    // The proxy fields start disabled. optSettingsType_Click enables this check box for option 1,
    // and chkUseProxy_Click enables the server and port boxes and their labels.
    chkUseProxy.SetEnabled(false);
    Label1.Move(600, 1335, 855, 255);
    Label1.SetTag("121");
    Label1.SetEnabled(false);
    txtServer.Move(1560, 1290, 2580, 315);
    txtServer.SetEnabled(false);
    Label2.Move(600, 1770, 855, 255);
    Label2.SetTag("122");
    Label2.SetEnabled(false);
    txtPort.Move(1560, 1725, 525, 315);
    // 80 is also the value ReadProxySettings falls back to when the stored port is out of range.
    txtPort.SetText("80");
    txtPort.SetEnabled(false);
    cmdOK.Move(2130, 2535, 1110, 360);
    cmdOK.SetTag("123");
    cmdOK.SetDefault(true);
    cmdCancel.Move(3375, 2535, 1110, 360);
    cmdCancel.SetTag("107");
    cmdCancel.SetCancel(true);
}

void frmProxy::chkUseProxy_Click() {
    bool On = false;
    QLT_TRAP(6925, "frmProxy", "chkUseProxy_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    // The server box, the port box and both labels are enabled or disabled together with the check
    // box.
    QLT(6930, On = chkUseProxy.Value() == forms::vbChecked);
    QLT(6935, txtServer.SetEnabled(On));
    QLT(6940, txtPort.SetEnabled(On));
    QLT(6945, Label1.SetEnabled(On));
    QLT(6950, Label2.SetEnabled(On));
}

void frmProxy::cmdCancel_Click() {
    QLT_TRAP(6965, "frmProxy", "cmdCancel_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(6970, Cancelled = true);
    QLT(6975, Hide());
}

void frmProxy::cmdOK_Click() {
    bool Custom = false;
    QLT_TRAP(6995, "frmProxy", "cmdOK_Click", QLT_NONE, QLT_NONE, QLT_NONE);
    // The server is required only when option 1 is chosen and the proxy box is checked. With
    // option 0 or an unchecked box, only the port is tested.
    QLT(7000, Custom = optSettingsType(1).Value() != 0 && chkUseProxy.Value() == forms::vbChecked);
    // The port is saved whatever is selected, so it must be one a proxy can have.
    QLT(
        7005, if ((Custom && rt::Trim(txtServer.Text()).empty()) || !IsValidProxyPort(txtPort.Text())) {
            // Returns with the dialog still shown and Cancelled unchanged, so the user can correct
            // the entry. For example, option 0 with port "0" still ends up here.
            forms::MsgBox(modMain::LS(169), forms::vbExclamation | forms::vbOKOnly, modMain::LS(170));
            return;
        });
    // Cancelled is cleared only after both checks pass. Hide then leaves the controls' values in
    // place for the caller.
    QLT(7010, Cancelled = false);
    QLT(7015, Hide());
}

void frmProxy::Form_Load() {
    QLT_TRAP(7050, "frmProxy", "Form_Load", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(7055, modMain::LoadResStrings(*this));
}

// The close box counts as Cancel; the window stays loaded and hidden.
void frmProxy::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    QLT_TRAP(7075, "frmProxy", "Form_QueryUnload", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(
        7080, if (UnloadMode == forms::vbFormControlMenu) {
            Cancelled = true;
            Hide();
            // Setting Cancel to 1 stops the unload. Other unload modes are left to proceed.
            Cancel = 1;
        });
}

void frmProxy::optSettingsType_Click(int16_t Index) {
    QLT_TRAP(7115, "frmProxy", "optSettingsType_Click", QLT_NONE, QLT_NONE, QLT_PARAMS(Index));
    // Only the check box follows the option. The server and port boxes keep whatever state
    // chkUseProxy_Click last gave them.
    QLT(7120, chkUseProxy.SetEnabled(optSettingsType(1).Value() != 0));
}

void frmProxy::txtPort_KeyPress(int16_t& KeyAscii) {
    QLT_TRAP(7140, "frmProxy", "txtPort_KeyPress", QLT_NONE, QLT_NONE, QLT_PARAMS(KeyAscii));
    // Digits, '.' (46), '-' (45), backspace (8) and Enter (13) pass, and any other key is set to 0
    // and dropped. A typed '.' or '-' is still refused by IsValidProxyPort when OK is pressed.
    QLT(7145, if (!((KeyAscii >= '0' && KeyAscii <= '9') || KeyAscii == 46 || KeyAscii == 45 ||
                    KeyAscii == 8 || KeyAscii == 13)) KeyAscii = 0);
}
