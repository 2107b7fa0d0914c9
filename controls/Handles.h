// How the owner-drawn controls hold platform values: handles and colours as the 32-bit numbers their
// procedures keep (and the error trap renders), converted at each platform call.
#pragma once
#include <windows.h>

#include <cstdint>

namespace controls {

// An OLE colour: 0x00BBGGRR, 0x80000000 plus a system colour index, or -1 where a routine gives it a
// meaning of its own (no colour, the current text colour, ...).
using OleColor = int32_t;

constexpr OleColor kNoColor = -1;
constexpr OleColor SystemColor(int32_t index) {
    return static_cast<OleColor>(0x80000000u | static_cast<uint32_t>(index));
}

// A handle from its 32-bit number (the table numbers of the platform layer fit in 31 bits).
template <class H>
H ToHandle(int32_t value) {
    return reinterpret_cast<H>(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
}

// A handle's 32-bit number.
inline int32_t HandleValue(const void* handle) {
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
}

}  // namespace controls
