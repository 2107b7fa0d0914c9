#include "errorlib/TextFit.h"

#include <algorithm>

namespace orbalt {

void GrowIntoFreeSpace(forms::Label& Text, int32_t Limit, const std::vector<forms::Control*>& Below) {
    const int32_t Designed = Text.Height();
    // An auto-sized word-wrapped label keeps its width and takes the height of its text.
    Text.SetWordWrap(true);
    Text.SetAutoSize(true);
    const int32_t Needed = Text.Height();
    Text.SetAutoSize(false);
    int32_t Lowest = Text.Top() + Designed;
    for (forms::Control* Item : Below)
        if (Item->Visible()) Lowest = std::max(Lowest, Item->Top() + Item->Height());
    const int32_t Grow = std::clamp(Needed - Designed, 0, std::max(0, Limit - Lowest));
    Text.SetHeight(Designed + Grow);
    for (forms::Control* Item : Below) Item->SetTop(Item->Top() + Grow);
}

}  // namespace orbalt
