/*
 * Picture objects wrap a bitmap or icon handle together with its pixel size, read from the handle
 * when it is not given. A deferred picture starts with no handle and a maker function; Handle runs
 * that function once, on the first request, and keeps the bitmap it returns. The destructor frees
 * an owned handle by its type, Width and Height convert pixels to HiMetric, and GetClass exposes
 * these properties to IDispatch callers.
 */
#include "gdi/StdPicture.h"

#include <cmath>
#include <utility>

#include "gdi/gdi.h"

extern "C" {
// {7BF80981-BF32-101A-8BBB-00AA00300CAB}
const IID IID_IPictureDisp = {0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
}

namespace platform::gdi {

namespace {

// On a null handle or a failed GetObjectA the outputs are left as they were, which is why callers
// set them to 0 first.
void PixelSizeOfBitmap(HBITMAP bitmap, int32_t& width, int32_t& height) {
    BITMAP bm{};
    if (bitmap && GetObjectA(bitmap, sizeof bm, &bm)) {
        width = bm.bmWidth;
        height = bm.bmHeight;
    }
}

}  // namespace

StdPicture::StdPicture(int16_t type, HANDLE handle, int32_t widthPixels, int32_t heightPixels, bool owns)
    : mType(type), mHandle(handle), mWidthPixels(widthPixels), mHeightPixels(heightPixels), mOwns(owns) {}

StdPicture::~StdPicture() {
    // A deferred picture whose bitmap was never made has a null handle here, so nothing is freed.
    if (!mOwns || !mHandle) return;
    if (mType == PICTYPE_BITMAP)
        DeleteObject(static_cast<HGDIOBJ>(mHandle));
    else if (mType == PICTYPE_ICON)
        DestroyIcon(static_cast<HICON>(mHandle));
}

rt::ObjPtr<StdPicture> StdPicture::FromBitmap(HBITMAP bitmap, bool owns) {
    int32_t w = 0, h = 0;
    PixelSizeOfBitmap(bitmap, w, h);
    return rt::New<StdPicture>(int16_t(PICTYPE_BITMAP), bitmap, w, h, owns);
}

rt::ObjPtr<StdPicture> StdPicture::FromIcon(HICON icon, bool owns) {
    int32_t w = 0, h = 0;
    ICONINFO info{};
    if (icon && GetIconInfo(icon, &info)) {
        // The colour image gives the size; a monochrome icon's mask holds image and mask stacked.
        if (info.hbmColor) {
            PixelSizeOfBitmap(info.hbmColor, w, h);
        } else {
            PixelSizeOfBitmap(info.hbmMask, w, h);
            // A 32 x 64 mask stands for a 32 x 32 icon.
            h /= 2;
        }
        // GetIconInfo hands back bitmaps of its own, which the caller must delete.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    return rt::New<StdPicture>(int16_t(PICTYPE_ICON), icon, w, h, owns);
}

rt::ObjPtr<StdPicture> StdPicture::Deferred(int32_t widthPixels, int32_t heightPixels,
                                            std::function<HBITMAP()> make,
                                            std::shared_ptr<const void> source) {
    // Made with owns set, so the bitmap that make returns is deleted with the picture.
    auto picture = rt::New<StdPicture>(int16_t(PICTYPE_BITMAP), nullptr, widthPixels, heightPixels, true);
    picture->mMake = std::move(make);
    picture->mSource = std::move(source);
    return picture;
}

int32_t StdPicture::Handle() const {
    // exchange clears mMake as it takes it, so make runs at most once and DeferredSource then
    // returns null.
    if (mMake) mHandle = std::exchange(mMake, nullptr)();
    // Only the handle's low 32 bits are returned.
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mHandle)));
}

int32_t StdPicture::PixelsToHiMetric(int32_t pixels) {
    // For example, 32 pixels is 32 * 2540 / 96 = 846.67, rounded to 847.
    return static_cast<int32_t>(std::llround(static_cast<double>(pixels) * 2540.0 / 96.0));
}

void* StdPicture::FindInterface(REFIID riid) {
    if (riid == IID_IPictureDisp) return static_cast<IDispatch*>(this);
    return nullptr;
}

const rt::ClassInfo& StdPicture::GetClass() const {
    // Built once and shared; hPal is the only property that can be written.
    static const rt::ClassInfo info("StdPicture",
                                    {
                                        rt::propget("Handle", DISPID_PICT_HANDLE, &StdPicture::Handle),
                                        rt::propget("hPal", DISPID_PICT_HPAL, &StdPicture::hPal),
                                        rt::propput("hPal", DISPID_PICT_HPAL, &StdPicture::SetHPal),
                                        rt::propget("Type", DISPID_PICT_TYPE, &StdPicture::Type),
                                        rt::propget("Width", DISPID_PICT_WIDTH, &StdPicture::Width),
                                        rt::propget("Height", DISPID_PICT_HEIGHT, &StdPicture::Height),
                                    });
    return info;
}

}  // namespace platform::gdi
