// Program resources embedded at build time: pictures by name and number, the string table, the hand
// cursor's hot spot, a shared library reading its own block, and App texts from the version block.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include "ControlTests.h"

#include "forms/Form.h"
#include "forms/Resources.h"
#include "gdi/gdi.h"
#include "gdi/qtapp.h"
#include "rt/App.h"
#include "rt/Error.h"
#include "version/ResourceBlock.h"

// Sets the title and version. The other App texts come from the version block, not from here.
RT_DEFINE_APP(.Title = "Kesmo Resource Test", .Major = 1, .Minor = 0, .Revision = 15)

extern "C" const char* ModuleResourceString(int32_t id);

namespace {

using controltests::ErrorOf;

HANDLE HandleOf(const rt::ObjPtr<platform::gdi::StdPicture>& p) {
    // Handle() gives an integer, widened through intptr_t before it becomes a HANDLE.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(p->Handle()));
}

TEST(Resources, PicturesByNameAndNumber) {
    // Type 1 is a bitmap here, and type 3 an icon below.
    auto logo = forms::LoadResPicture("companylogo", forms::vbResBitmap);  // names match in any case
    ASSERT_EQ(logo->Type(), 1);
    const auto view = platform::gdi::BitmapPixels(static_cast<HBITMAP>(HandleOf(logo)));
    ASSERT_EQ(view.width, 48);
    // stride is in bytes and the pixels are 32-bit, so row 8 starts at 8 * stride / 4; columns 2
    // and 40 fall in the first and last thirds of the 48.
    EXPECT_EQ(view.pixels[8 * view.stride / 4 + 2] & 0xFFFFFF, 0xC80000u);   // red third
    EXPECT_EQ(view.pixels[8 * view.stride / 4 + 40] & 0xFFFFFF, 0x0000C8u);  // blue third

    auto icon = forms::LoadResPicture(9901, forms::vbResIcon);
    EXPECT_EQ(icon->Type(), 3);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(HandleOf(icon)), &info));
    EXPECT_EQ(platform::gdi::BitmapPixels(info.hbmColor).width, 32);  // the large image of the group
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // The name "101" finds the cursor stored under number 101, as does the numeric call in the
    // last test.
    auto hand = forms::LoadResPicture("101", forms::vbResCursor);
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(HandleOf(hand)), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 12u);
    EXPECT_EQ(info.yHotspot, 5u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST(Resources, MissingOrMismatchedEntriesRaise) {
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    } cases[] = {
        {"bitmap not shipped", [] { forms::LoadResPicture("WATERMARK", forms::vbResBitmap); }, 326},
        {"icon number missing", [] { forms::LoadResPicture(9902, forms::vbResIcon); }, 326},
        {"icon asked as bitmap", [] { forms::LoadResPicture(9901, forms::vbResBitmap); }, 326},
        {"bad format", [] { forms::LoadResPicture(9901, 7); }, 5},
        {"string missing", [] { forms::LoadResString(9903); }, 326},
        {"negative number", [] { forms::LoadResString(-1); }, 326},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
    try {
        forms::LoadResPicture("WATERMARK", forms::vbResBitmap);
    } catch (const rt::Error& e) {
        // The description quotes the identifier as given.
        EXPECT_EQ(e.Description(), "Resource with identifier 'WATERMARK' not found");
    }
}

TEST(Resources, StringTable) {
    EXPECT_EQ(
        forms::LoadResString(9901),
        "www.kesmo-software.example|http://www.kesmo-software.example/|Visit the Kesmo Software web site");
    EXPECT_EQ(forms::LoadResString(9902).substr(0, 31), "support@kesmo-software.example|");
    // The string table returns UTF-8 bytes.
    EXPECT_EQ(forms::LoadResString(7), "Kesmo Software \xC3\xA9");
}

TEST(Resources, EachComponentReadsItsOwnBlock) {
    // The library reads its own block: its 9901 differs from the program's, and it has no 7, so it
    // reports error 326.
    EXPECT_EQ(std::string(ModuleResourceString(9901)), "The module's own web link");
    EXPECT_EQ(std::string(ModuleResourceString(7)), "error 326");
    EXPECT_NE(forms::LoadResString(9901), "The module's own web link");
}

TEST(Resources, BlocksAreCheckedBeforeUse) {
    // Entries are type, number, name and bytes. A named entry is found by name in any case. An
    // empty name does not match it.
    const auto block = platform::resources::Build(
        {{platform::resources::kString, 5, "", "five"}, {platform::resources::kBitmap, 0, "Logo", "BMxx"}});
    std::string_view data;
    EXPECT_TRUE(
        platform::resources::Find(block.data(), block.size(), platform::resources::kString, 5, {}, data));
    EXPECT_EQ(data, "five");
    EXPECT_TRUE(
        platform::resources::Find(block.data(), block.size(), platform::resources::kBitmap, 0, "LOGO", data));
    EXPECT_FALSE(
        platform::resources::Find(block.data(), block.size(), platform::resources::kBitmap, 0, "", data));
    // Every cut of the block and a lying count are refused, never read past the end.
    for (size_t n = 0; n < block.size(); ++n)
        platform::resources::Find(block.data(), n, platform::resources::kBitmap, 0, "LOGO", data);
    auto lying = block;
    lying[4] = 0xFF;
    EXPECT_FALSE(
        platform::resources::Find(lying.data(), lying.size(), platform::resources::kString, 99, {}, data));
    // A picture entry whose bytes are no picture.
    forms::ResourceBlock bad{block.data(), block.size()};
    // "BMxx" is stored as a bitmap entry, but its bytes are not a picture, so loading raises 481.
    EXPECT_EQ(ErrorOf([&] { forms::LoadResPictureFrom(bad, "logo", forms::vbResBitmap); }), 481);
}

TEST(Resources, AppTextsComeFromTheVersionBlock) {
    // These texts come from the version block; Title comes from RT_DEFINE_APP.
    EXPECT_EQ(rt::App().Comments(), "Checks for upgrades of the Kesmo products you have installed");
    EXPECT_EQ(rt::App().LegalCopyright(), "Copyright \xC2\xA9 2001-2004 Kesmo Software");
    EXPECT_EQ(rt::App().CompanyName(), "Kesmo Software");
    EXPECT_EQ(rt::App().Title(), "Kesmo Resource Test");
}

}  // namespace

namespace {

class frmLink : public forms::Form {
  public:
    forms::Label lblURL{this, "lblURL"};
};

TEST(Resources, HandCursorFromACursorResourceKeepsItsHotSpot) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmLink>();
    auto hand = forms::LoadResPicture(101, forms::vbResCursor);
    // The cursor must be set as MouseIcon before vbCustom picks it. The 32 x 32 image keeps hot
    // spot 12,5 and a clear corner.
    form->lblURL.SetMouseIcon(static_cast<HICON>(HandleOf(hand)));
    form->lblURL.SetMousePointer(forms::vbCustom);
    const QCursor cursor = form->lblURL.Widget()->cursor();
    EXPECT_EQ(cursor.hotSpot(), QPoint(12, 5));
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    const QImage image = cursor.pixmap().toImage();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);              // around the hand: clear
    EXPECT_EQ(image.pixel(11, 5) & 0xFFFFFF, 0x000000u);  // the fingertip's outline
    form->Unload();
}

}  // namespace
