// Feeds arbitrary bytes to the picture reader: it must never crash, over-read or allocate absurdly.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "gdi/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int desired : {0, 16}) {
        platform::gdi::LoadedPicture pic;
        if (!platform::gdi::LoadPictureBytes(data, size, desired, pic)) continue;
        if (pic.bitmap) DeleteObject(pic.bitmap);
        if (pic.icon) DestroyIcon(pic.icon);
    }
    return 0;
}
