// The standard picture and font objects: properties by name, HiMetric sizes, ownership, clone and notices.
#include <gtest/gtest.h>
#include <rt/Dispatch.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdi/StdFont.h"
#include "gdi/StdPicture.h"

using platform::gdi::StdFont;
using platform::gdi::StdPicture;

namespace {

HICON MakeIcon(int size) {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = CreateBitmap(size, size, 1, 32, nullptr);
    info.hbmMask = CreateBitmap(size, size, 1, 1, nullptr);
    HICON icon = CreateIconIndirect(&info);
    // The icon keeps its own copies of both bitmaps, so the source bitmaps are freed here and the
    // caller owns only the returned icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

// Runs `body` and returns the number of the rt::Error it throws, or 0 when it returns normally;
// any other exception passes through to the test.
int32_t ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const rt::Error& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace

TEST(StdPictureTest, HiMetricSizesFollowPixelsAt96Dpi) {
    struct Case {
        int32_t pixels, himetric;
    } cases[] = {{0, 0}, {1, 26}, {16, 423}, {32, 847}, {138, 3651}, {1920, 50800}};
    // At 96 dpi one pixel is 2540/96, about 26.46 HiMetric units, rounded to the nearest: 16 gives
    // 423.33, so 423; 32 gives 846.67, so 847; 1920 gives exactly 50800.
    for (const auto& c : cases) EXPECT_EQ(StdPicture::PixelsToHiMetric(c.pixels), c.himetric) << c.pixels;
}

TEST(StdPictureTest, BitmapPictureReadsByName) {
    HBITMAP bmp = CreateBitmap(138, 20, 1, 32, nullptr);
    auto pic = StdPicture::FromBitmap(bmp);
    IDispatch* disp = pic.Get();
    EXPECT_EQ(rt::Get(disp, "Type").AsLong(), PICTYPE_BITMAP);
    EXPECT_EQ(rt::Get(disp, "handle").AsLong(), pic->Handle());
    // The 138 by 20 pixel bitmap reads as 3651 by 529 HiMetric, since 20 pixels is 529.17.
    EXPECT_EQ(rt::Get(disp, "Width").AsLong(), 3651);
    EXPECT_EQ(rt::Get(disp, "Height").AsLong(), 529);
    EXPECT_EQ(rt::Variant(disp).TypeName(), "StdPicture");
    // Handle is the default member, so the picture reads as its handle number.
    EXPECT_EQ(rt::Variant(disp).AsLong(), pic->Handle());
    // The write by name lands in the same field that the native hPal accessor reads.
    rt::Let(disp, "hPal", 77);
    EXPECT_EQ(pic->hPal(), 77);
    // Handle holds the bitmap handle cut to its low 32 bits.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bmp) & 0xFFFFFFFFu, uint32_t(pic->Handle()));
}

TEST(StdPictureTest, AnswersThePictureInterfaceOnly) {
    auto pic = rt::New<StdPicture>(int16_t(PICTYPE_NONE), nullptr, 0, 0, false);
    void* found = nullptr;
    ASSERT_EQ(pic->QueryInterface(IID_IPictureDisp, &found), S_OK);
    // The QueryInterface that succeeded added a reference, which is released here.
    static_cast<IUnknown*>(found)->Release();
    EXPECT_NE(pic->QueryInterface(IID_IFontDisp, &found), S_OK);
    EXPECT_EQ(pic->Type(), PICTYPE_NONE);
    EXPECT_EQ(pic->Handle(), 0);
}

TEST(StdPictureTest, OwnedHandlesAreFreedWithThePictureOthersAreNot) {
    HBITMAP owned = CreateBitmap(4, 4, 1, 32, nullptr);
    HBITMAP borrowed = CreateBitmap(4, 4, 1, 32, nullptr);
    HICON icon = MakeIcon(16);
    {
        auto a = StdPicture::FromBitmap(owned, true);
        auto b = StdPicture::FromBitmap(borrowed, false);
        auto c = StdPicture::FromIcon(icon, true);
        EXPECT_EQ(c->Type(), PICTYPE_ICON);
        // A 16 pixel icon measures 423 HiMetric each way, as in the conversion table above.
        EXPECT_EQ(c->Width(), 423);
        EXPECT_EQ(c->Height(), 423);
    }
    BITMAP bm{};
    // After the scope closes, GetObjectA fails only on the owned bitmap, and DestroyIcon fails on
    // the owned icon, so both were freed with their pictures.
    EXPECT_EQ(GetObjectA(owned, sizeof bm, &bm), 0);
    EXPECT_NE(GetObjectA(borrowed, sizeof bm, &bm), 0);
    EXPECT_FALSE(DestroyIcon(icon));
    // A borrowed bitmap stays the test's to delete.
    DeleteObject(borrowed);
}

// A deferred picture makes its bitmap once, when its handle is first asked for, and owns it; until then it
// names its source.
TEST(StdPictureTest, DeferredBitmapIsMadeOnceWhenItsHandleIsAskedFor) {
    // `made` counts calls to the factory, so it shows when the bitmap is built and that it is
    // built only once.
    int made = 0;
    HBITMAP bitmap = nullptr;
    // Until the handle is made, the picture reports this object's address as its DeferredSource,
    // and afterwards it reports null.
    auto source = std::make_shared<int>(7);
    {
        auto pic = StdPicture::Deferred(
            20, 10,
            [&] {
                ++made;
                return bitmap = CreateBitmap(20, 10, 1, 32, nullptr);
            },
            source);
        EXPECT_EQ(pic->Type(), PICTYPE_BITMAP);
        EXPECT_EQ(pic->Width(), StdPicture::PixelsToHiMetric(20));
        EXPECT_EQ(pic->DeferredSource(), source.get());
        EXPECT_EQ(made, 0);
        // Reading Handle by name is the first request, so the factory runs here; the native
        // Handle() below reuses that bitmap.
        const int32_t handle = rt::Get(pic.Get(), "Handle").AsLong();
        EXPECT_EQ(made, 1);
        EXPECT_EQ(pic->Handle(), handle);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(uint32_t(handle), reinterpret_cast<uintptr_t>(bitmap) & 0xFFFFFFFFu);
        EXPECT_EQ(pic->DeferredSource(), nullptr);
    }
    BITMAP bm{};
    // The bitmap that the factory made is gone with the picture, so the picture owned it.
    EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), 0);
    // Never asked for, it is never made.
    StdPicture::Deferred(
        1, 1, [&] { return ++made, CreateBitmap(1, 1, 1, 32, nullptr); }, source);
    // The temporary picture is destroyed at the end of its statement without its handle being
    // read, so its factory never ran.
    EXPECT_EQ(made, 1);
}

TEST(StdFontTest, DefaultsAndPropertiesByName) {
    auto font = rt::New<StdFont>();
    IDispatch* disp = font.Get();
    EXPECT_EQ(rt::Get(disp, "Name").AsString(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(rt::Get(disp, "Size").AsDouble(), 8.25);
    EXPECT_EQ(rt::Variant(disp).TypeName(), "StdFont");
    rt::Let(disp, "Name", "Tahoma");
    rt::Let(disp, "Size", 12.0);
    rt::Let(disp, "Italic", true);
    rt::Let(disp, "Underline", true);
    rt::Let(disp, "Strikethrough", true);
    rt::Let(disp, "Charset", int16_t(2));
    EXPECT_EQ(font->Name(), "Tahoma");
    EXPECT_DOUBLE_EQ(font->Size(), 12.0);
    EXPECT_TRUE(font->Italic() && font->Underline() && font->Strikethrough());
    EXPECT_EQ(font->Charset(), 2);
    // A size of zero and a charset of 300 are both rejected with error 380, and the earlier values
    // stay in place.
    EXPECT_EQ(ErrorOf([&] { rt::Let(disp, "Size", 0.0); }), 380);
    EXPECT_EQ(ErrorOf([&] { rt::Let(disp, "Charset", int16_t(300)); }), 380);
}

TEST(StdFontTest, BoldAndWeightAreOneSetting) {
    auto font = rt::New<StdFont>();
    struct Case {
        int16_t weight;
        bool bold;
    } cases[] = {{100, false}, {400, false}, {500, false}, {600, true}, {700, true}, {900, true}};
    for (const auto& c : cases) {
        font->SetWeight(c.weight);
        EXPECT_EQ(font->Bold(), c.bold) << c.weight;
    }
    // Setting Bold overwrites the weight with 700 when true and 400 when false, so any other
    // weight such as 600 is lost.
    font->SetBold(true);
    EXPECT_EQ(font->Weight(), 700);
    font->SetBold(false);
    EXPECT_EQ(font->Weight(), 400);
}

TEST(StdFontTest, CloneCopiesEverythingAndStaysIndependent) {
    auto font = rt::New<StdFont>();
    font->SetName("Courier New");
    font->SetSize(10.5);
    font->SetWeight(600);
    font->SetItalic(true);
    font->SetStrikethrough(true);
    font->SetCharset(204);
    int heard = 0;
    // The listener is on the original, so it would count any write that reached the original
    // through the copy.
    font->AddChangeListener([&](const std::string&) { ++heard; });
    auto copy = font->Clone();
    EXPECT_EQ(copy->Name(), "Courier New");
    EXPECT_DOUBLE_EQ(copy->Size(), 10.5);
    EXPECT_EQ(copy->Weight(), 600);
    EXPECT_TRUE(copy->Italic());
    EXPECT_FALSE(copy->Underline());
    EXPECT_TRUE(copy->Strikethrough());
    EXPECT_EQ(copy->Charset(), 204);
    // Writes to the copy leave the original's name and weight of 600 as they were.
    copy->SetName("Arial");
    copy->SetBold(false);
    EXPECT_EQ(font->Name(), "Courier New");
    EXPECT_EQ(font->Weight(), 600);
    EXPECT_EQ(heard, 0);  // the copy has no listeners of its own
}

TEST(StdFontTest, ListenersHearEachWriteByPropertyName) {
    auto font = rt::New<StdFont>();
    std::vector<std::string> heard;
    int id = font->AddChangeListener([&](const std::string& name) { heard.push_back(name); });
    font->SetName("Tahoma");
    // A write by name in lower case is still reported under the property's own spelling "Bold".
    rt::Let(font.Get(), "bold", true);
    font->SetSize(9);
    // Writing the same size a second time still notifies, so listeners hear every write, not only
    // real changes.
    font->SetSize(9);
    font->RemoveChangeListener(id);
    // This write comes after the listener was removed, so it is not heard.
    font->SetItalic(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"Name", "Bold", "Size", "Size"}));
}

TEST(StdFontTest, GdiFontCarriesTheAttributesAndIsRemadeAfterAChange) {
    auto font = rt::New<StdFont>();
    font->SetName("Tahoma");
    font->SetSize(12);
    font->SetBold(true);
    font->SetUnderline(true);
    HFONT first = font->hFont();
    ASSERT_NE(first, nullptr);
    // While no property changes, each call returns the same GDI font.
    EXPECT_EQ(font->hFont(), first);
    LOGFONTA lf{};
    ASSERT_NE(GetObjectA(first, sizeof lf, &lf), 0);
    // 12 points at 96 dpi is 12 × 96 / 72 = 16 pixels, stored negative so that it asks for the
    // character height rather than the cell height.
    EXPECT_EQ(lf.lfHeight, -16);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_STREQ(lf.lfFaceName, "Tahoma");
    font->SetItalic(true);
    // The change makes the next call build a new font, and the one built before is deleted.
    HFONT second = font->hFont();
    ASSERT_NE(GetObjectA(second, sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(GetObjectA(first, sizeof lf, &lf), 0);  // the old one was deleted
}
