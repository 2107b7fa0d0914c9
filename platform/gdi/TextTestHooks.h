// What tests read of text drawing: how often text was shaped into glyphs, which the pixels cannot show.
#pragma once
#include <cstdint>

namespace platform::gdi {

// Times the GDI text calls of this process shaped text: to measure it, or to draw text that had no glyphs
// kept from before.
uint64_t TextShapings();

}  // namespace platform::gdi
