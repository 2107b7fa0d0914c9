// Text that needs more height than its label was given takes it from the window's free space.
#pragma once
#include "forms/Form.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orbalt {

// Gives a word-wrapped label the height its text needs and moves the controls of `Below` down by as much,
// as far as the lowest edge of the visible ones stays above `Limit` (twips, in the label's container). Text
// that still does not fit ends in "..." with the whole text as tool tip (the toolkit's rule). A label never
// shrinks below its designed height.
void GrowIntoFreeSpace(forms::Label& Text, int32_t Limit, const std::vector<forms::Control*>& Below);
}  // namespace orbalt
