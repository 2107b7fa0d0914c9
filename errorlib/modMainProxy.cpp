// modMain, the proxy settings between the user's registry key and the proxy dialog (numbered after the
// HTTP client's post-item helpers).
#include "errorlib/Registry.h"
#include "errorlib/frmProxy.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"

#include <rt/Convert.h>

#include "forms/Form.h"

namespace modMain {

// Always rereads the stored settings, unlike ReadProxySettingsOnce. The dialog therefore shows
// what the registry holds, and any unsaved module values are replaced.
void LoadProxySettings() {
    frmProxy& Dialog = frmProxy::Instance();
    QLT_TRAP(2525, "modMain", "LoadProxySettings", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(2530, ReadProxySettings());
    // Option 1 stands for custom settings and option 0 for the defaults.
    QLT(2535, Dialog.optSettingsType(gCustomSettings ? 1 : 0).SetValue(1));
    QLT(2540, Dialog.chkUseProxy.SetValue(gUseProxy ? forms::vbChecked : forms::vbUnchecked));
    QLT(2545, Dialog.txtServer.SetText(gProxyServer));
    // The port shown is the one ReadProxySettings already limited to 1..65535, or 80 otherwise.
    QLT(2550, Dialog.txtPort.SetText(std::to_string(gProxyPort)));
}

void SaveProxySettings() {
    frmProxy& Dialog = frmProxy::Instance();
    Registry& reg = gRegistry();
    int32_t Port = 0;
    QLT_TRAP(2660, "modMain", "SaveProxySettings", QLT_NONE, QLT_NONE, QLT_NONE);
    // The module values are changed first, and the four registry writes follow.
    QLT(2665, gCustomSettings = Dialog.optSettingsType(1).Value() != 0);
    QLT(2670, gUseProxy = Dialog.chkUseProxy.Value() == forms::vbChecked);
    QLT(2675, gProxyServer = Dialog.txtServer.Text());
    // The port text goes through CLng, and the resulting number is what gets stored as decimal
    // text below.
    QLT(2680, Port = rt::CLng(rt::Variant(Dialog.txtPort.Text())); gProxyPort = Port);
    QLT(2685, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "CustomSettings",
                              rt::Variant(std::string(gCustomSettings ? "True" : "False")), REG_SZ));
    QLT(2690, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "UseProxy",
                              rt::Variant(std::string(gUseProxy ? "True" : "False")), REG_SZ));
    QLT(2695, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "ProxyServer", rt::Variant(gProxyServer), REG_SZ));
    QLT(2700, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "ProxyPort",
                              rt::Variant(std::string(std::to_string(gProxyPort))), REG_SZ));
}

}  // namespace modMain
