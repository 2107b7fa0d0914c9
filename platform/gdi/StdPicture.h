// The platform's standard picture object (type name "StdPicture"): a bitmap or an icon handle with its
// size in HiMetric units, read by name through IDispatch (Handle, hPal, Type, Width, Height) or directly.
#pragma once
#include <ocidl.h>
#include <rt/Object.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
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
    // A bitmap picture whose bitmap `make` makes when its handle is first asked for (the picture owns it);
    // until then `source` names what it shows, for code that can take that instead of the pixels.
    static rt::ObjPtr<StdPicture> Deferred(int32_t widthPixels, int32_t heightPixels,
                                           std::function<HBITMAP()> make, std::shared_ptr<const void> source);
    // The source of a deferred picture whose bitmap is not made yet; null otherwise.
    const void* DeferredSource() const { return mMake ? mSource.get() : nullptr; }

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
    mutable HANDLE mHandle;
    mutable std::function<HBITMAP()> mMake;  // set while a deferred bitmap is not made
    std::shared_ptr<const void> mSource;
    int32_t mWidthPixels;
    int32_t mHeightPixels;
    bool mOwns;
    int32_t mPalette = 0;
};

}  // namespace platform::gdi
