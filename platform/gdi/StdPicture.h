// The platform's standard picture object (type name "StdPicture"): a bitmap or an icon handle with its
// size in HiMetric units, read by name through IDispatch (Handle, hPal, Type, Width, Height) or directly.
#pragma once
#include <ocidl.h>
#include <rt/Object.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace platform::gdi {

class StdPicture : public rt::Object {
  public:
    // A picture of `type` over `handle` whose pixel size is given; with `owns` the handle is freed with the
    // picture (DeleteObject for a bitmap, DestroyIcon for an icon).
    StdPicture(int16_t type, HANDLE handle, int32_t widthPixels, int32_t heightPixels, bool owns);

    // A bitmap or icon picture; the pixel size is read from the handle.
    static rt::ObjPtr<StdPicture> FromBitmap(HBITMAP bitmap, bool owns = true);
    static rt::ObjPtr<StdPicture> FromIcon(HICON icon, bool owns = true);

    // Handle as the 32-bit number the documents keep (the default member).
    int32_t Handle() const;
    int32_t hPal() const { return mPalette; }
    void SetHPal(int32_t value) { mPalette = value; }
    int16_t Type() const { return mType; }
    // HiMetric units: pixels * 2540 / 96, rounded to the nearest unit.
    int32_t Width() const { return PixelsToHiMetric(mWidthPixels); }
    int32_t Height() const { return PixelsToHiMetric(mHeightPixels); }

    static int32_t PixelsToHiMetric(int32_t pixels);

    const rt::ClassInfo& GetClass() const override;

  protected:
    ~StdPicture() override;
    void* FindInterface(REFIID riid) override;

  private:
    int16_t mType;
    HANDLE mHandle;
    int32_t mWidthPixels;
    int32_t mHeightPixels;
    bool mOwns;
    int32_t mPalette = 0;
};

}  // namespace platform::gdi
