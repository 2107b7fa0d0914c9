// What only tests call: the GDI layer's shortcuts for common drawing turned off, to compare their pixels with
// the general drawing's.
#pragma once

namespace platform::gdi {

// While on, 1-pixel lines go through the coverage of their pen's stamps and solid rectangle fills through
// the general blit, as every other shape and brush does.
void UseGeneralDrawingOnly(bool on);

}  // namespace platform::gdi
