// modMain, the string table's texts put on a window.
#include "errorlib/StringTable.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errortrap/Trap.h"

#include <rt/Convert.h>
#include <rt/Int.h>

#include "forms/Form.h"
#include "forms/ListView.h"

namespace modMain {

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

}  // namespace modMain
