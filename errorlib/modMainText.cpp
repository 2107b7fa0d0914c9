// modMain, second part: encoding, splitting and the string table (after the HTTP client's post-item
// helpers in the library's numbering).
#include "errorlib/Registry.h"
#include "errorlib/StringTable.h"
#include "errorlib/frmProxy.h"
#include "errorlib/modMain.h"
#include "errortrap/Trap.h"

#include <core/Encoding.h>
#include <rt/Convert.h>
#include <rt/Int.h>

#include "forms/Form.h"
#include "forms/ListView.h"

namespace modMain {

void LoadProxySettings() {
    frmProxy& Dialog = frmProxy::Instance();
    QLT_TRAP(2525, "modMain", "LoadProxySettings", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(2530, ReadProxySettings());
    QLT(2535, Dialog.optSettingsType(gCustomSettings ? 1 : 0).SetValue(1));
    QLT(2540, Dialog.chkUseProxy.SetValue(gUseProxy ? forms::vbChecked : forms::vbUnchecked));
    QLT(2545, Dialog.txtServer.SetText(gProxyServer));
    QLT(2550, Dialog.txtPort.SetText(std::to_string(gProxyPort)));
}

void SaveProxySettings() {
    frmProxy& Dialog = frmProxy::Instance();
    Registry& reg = gRegistry();
    int32_t Port = 0;
    QLT_TRAP(2660, "modMain", "SaveProxySettings", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(2665, gCustomSettings = Dialog.optSettingsType(1).Value() != 0);
    QLT(2670, gUseProxy = Dialog.chkUseProxy.Value() == forms::vbChecked);
    QLT(2675, gProxyServer = Dialog.txtServer.Text());
    QLT(2680, Port = rt::CLng(rt::Variant(Dialog.txtPort.Text())); gProxyPort = Port);
    QLT(2685, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "CustomSettings",
                              rt::Variant(std::string(gCustomSettings ? "True" : "False")), REG_SZ));
    QLT(2690, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "UseProxy",
                              rt::Variant(std::string(gUseProxy ? "True" : "False")), REG_SZ));
    QLT(2695, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "ProxyServer", rt::Variant(gProxyServer), REG_SZ));
    QLT(2700, reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "ProxyPort",
                              rt::Variant(std::string(std::to_string(gProxyPort))), REG_SZ));
}

std::string EncodeString(const std::string& Text) {
    std::string Result;
    QLT_TRAP(2720, "modMain", "EncodeString", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(2730, Result = platform::PercentEncode(Text, platform::kEncodeStringKept));
    return Result;
}

// Linear: walks the text once; stops at the first empty field as before.
void Split(const std::string& Text, const std::string& Delimiter, std::vector<std::string>& List) {
    size_t Start = 0;
    size_t Found = 0;
    QLT_TRAP(2805, "modMain", "Split", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(2810, List.clear());
    QLT(2815, if (Delimiter.empty()) return );
    QLT(
        2820, while (Start < Text.size()) {
            Found = Text.find(Delimiter, Start);
            if (Found == std::string::npos) Found = Text.size();
            if (Found == Start) break;
            List.push_back(Text.substr(Start, Found - Start));
            Start = Found + Delimiter.size();
        });
}

namespace {
// The id a carrier names, or 0 when it is empty or not a number.
int16_t CarrierId(const std::string& Carrier) {
    rt::Variant Value(Carrier);
    if (Carrier.empty() || !Value.IsNumeric()) return 0;
    return rt::CInt(Value);
}
}  // namespace

void LoadResStrings(forms::Form& Form) {
    int16_t Id = 0;
    QLT_TRAP(2870, "modMain", "LoadResStrings", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(2875, Id = CarrierId(Form.Tag()));
    QLT(2880, if (Id != 0) Form.SetCaption(LS(Id)));
    // The library's own windows hold ordinary controls only; the rules for menus and list views serve
    // windows that have them.
    QLT(
        2885, for (forms::Control* Item
                   : Form.Controls()) {
            if (Item->Kind() == forms::ControlKind::Menu) {
                Id = CarrierId(Item->Caption());
                if (Id != 0) Item->SetCaption(LS(Id));
                continue;
            }
            if (auto* List = dynamic_cast<forms::ListView*>(Item)) {
                for (const auto& Header : List->ColumnHeaders()) {
                    Id = CarrierId(Header->Tag());
                    if (Id != 0) Header->SetText(LS(Id));
                }
                continue;
            }
            Id = CarrierId(Item->Tag());
            if (Id != 0) Item->SetCaption(LS(Id));
            try {
                // Looked up directly: a missing id here is passed over without a message.
                int16_t Tip = CarrierId(Item->ToolTipText());
                const char* Text = Tip != 0 ? strings::Lookup(Tip) : nullptr;
                if (Text) Item->SetToolTipText(Text);
            } catch (const rt::Error&) {
            }
        });
}

std::string LS(int32_t Id) {
    const char* Text = nullptr;
    QLT_TRAP(3170, "modMain", "LS", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(3175, Text = strings::Lookup(rt::ToInt16(static_cast<int64_t>(Id)));
        if (!Text) throw rt::Error(326, "Resource with identifier '" + std::to_string(Id) + "' not found"));
    QLT(3180, return Text);
    return {};
}

std::string ParseForParameters(const std::string& Text, const std::vector<rt::Variant>& Args) {
    std::string Result, Rest = Text, Name;
    size_t First = 0, Second = 0;
    int32_t n = 0;
    QLT_TRAP(3195, "modMain", "ParseForParameters", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(
        3200, for (;;) {
            First = Rest.find('%');
            Second = First == std::string::npos ? std::string::npos : Rest.find('%', First + 1);
            if (Second == std::string::npos) {
                Result += Rest;
                return Result;
            }
            Name = Rest.substr(First + 1, Second - First - 1);
            n = rt::ToInt32(rt::Val(Name));
            if (n < 1) throw rt::Error(9, "Subscript out of range");
            Result += Rest.substr(0, First);
            if (static_cast<size_t>(n) <= Args.size()) Result += rt::CStr(Args[n - 1]);
            Rest = Rest.substr(Second + 1);
        });
    return Result;
}

}  // namespace modMain
