// The panel in a real (offscreen) window: border styles, background and tiling, picture and caption
// placement, embossed disabled look, stored settings, setter order, refusals through the error tail,
// client area and Resize events, drawing put off while the panel is hidden.
#include <forms/Form.h>
#include <gdi/StdPicture.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ControlFixture.h"
#include "Recorder.h"
#include "TestSupport.h"
#include "controls/pucPanel.h"
#include "forms/UserControlTestHooks.h"

namespace {

using controlstest::BoundsOf;
using controlstest::InkOf;

// Direct colours, so that every line of a border can be told apart.
constexpr int32_t kBack = 0xFFFFFF;      // white
constexpr int32_t kHigh = 0x0000FF;      // red
constexpr int32_t kHighDk = 0x00FF00;    // green
constexpr int32_t kShadow = 0xFF0000;    // blue
constexpr int32_t kShadowDk = 0x00FFFF;  // yellow
constexpr int32_t kBorder = 0x808000;    // teal
constexpr int32_t kFore = 0x000080;      // maroon

QRgb Q(int32_t ole) {
    return qRgb(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF);
}

class frmPanel : public forms::Form {
  public:
    forms::UserControlSite<pucPanel> pnl{this, "pnl"};
    rt::ObjPtr<forms::PropertyBag> Settings;
    int32_t WidthTwips = 1500, HeightTwips = 600;  // 100 x 40 pixels

  protected:
    void Design() override {
        SetClientSize(6000, 3000);
        SetFont({"Tahoma", 8.25f});
        pnl.Move(150, 150, WidthTwips, HeightTwips);
        if (Settings) pnl.SetProperties(Settings);
    }
};

class PanelTest : public controlstest::ControlFixture<frmPanel> {
  protected:
    // A loaded panel with the distinct colours and no caption.
    pucPanel& Panel(std::initializer_list<std::pair<std::string, rt::Variant>> extra = {},
                    int32_t widthTwips = 1500, int32_t heightTwips = 600) {
        form = rt::New<frmPanel>();
        form->WidthTwips = widthTwips;
        form->HeightTwips = heightTwips;
        auto bag = rt::New<forms::PropertyBag>();
        for (const auto& [k, v] :
             std::initializer_list<std::pair<std::string, rt::Variant>>{{"BackColor", kBack},
                                                                        {"HighlightColor", kHigh},
                                                                        {"HighlightDkColor", kHighDk},
                                                                        {"ShadowColor", kShadow},
                                                                        {"ShadowDkColor", kShadowDk},
                                                                        {"BorderColor", kBorder},
                                                                        {"ForeColor", kFore}})
            bag->WriteProperty(k, v);
        for (const auto& [k, v] : extra) bag->WriteProperty(k, v);
        form->Settings = bag;
        form->Load();
        return *form->pnl;
    }
    // What the window shows, in logical pixels.
    QImage Shown() {
        return controlstest::LogicalSample(
            form->pnl.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32));
    }

    // Writes the panel as it shows to $KESMO_PNG_DIR/<name>.png when that folder is set.
    void Save(const std::string& name) { SaveWidget(form->pnl.Widget(), name); }
};

rt::ObjPtr<platform::gdi::StdPicture> SolidPicture(int w, int h, COLORREF colour) {
    return platform::gdi::StdPicture::FromBitmap(
        controlstest::MakeBitmap(w, h, [&](int, int) { return colour; }));
}

TEST_F(PanelTest, BorderStylesDrawTheirLinesInTheirColours) {
    // (style, {x, y, colour}) with x or y negative counted from the right or bottom edge.
    const std::vector<std::tuple<int32_t, std::vector<std::tuple<int, int, int32_t>>>> table = {
        {0, {{0, 0, kBack}, {-1, -1, kBack}}},
        {1, {{0, 0, kShadow}, {1, 1, kShadowDk}, {-1, -1, kHigh}, {-2, -2, kHighDk}, {2, 2, kBack}}},
        {2, {{0, 0, kShadow}, {-1, -1, kHigh}, {1, 1, kBack}}},
        {3, {{0, 0, kHigh}, {1, 1, kHighDk}, {-1, -1, kShadowDk}, {-2, -2, kShadow}, {2, 2, kBack}}},
        {4, {{0, 0, kHigh}, {-1, -1, kShadow}, {1, 1, kBack}}},
        {5, {{0, 0, kBorder}, {50, -1, kBorder}, {-1, 20, kBorder}, {1, 1, kBack}}},
        {6, {{0, 0, kBorder}, {1, 0, kBack}, {2, 0, kBorder}, {-1, -1, kBack}, {1, 1, kBack}}},
        {7, {{0, 0, kShadow}, {1, 1, kHigh}, {-2, -2, kShadow}, {-1, -1, kHigh}, {2, 2, kBack}}},
        {8, {{30, 0, kShadow}, {30, 1, kHigh}, {30, 2, kBack}, {30, -1, kBack}}},
        {9, {{30, -2, kShadow}, {30, -1, kHigh}, {30, 0, kBack}}},
        {10, {{0, 20, kShadow}, {1, 20, kHigh}, {2, 20, kBack}, {-1, 20, kBack}}},
        {11, {{-2, 20, kShadow}, {-1, 20, kHigh}, {0, 20, kBack}}},
        {12, {{50, 0, kBorder}, {0, 20, kBorder}, {0, 0, kBack}, {1, 1, kBack}}},
    };
    pucPanel& p = Panel();
    for (const auto& [style, checks] : table) {
        p.SetBorderStyle(style);
        const QImage image = Shown();
        for (const auto& [x, y, colour] : checks) {
            const int px = x < 0 ? image.width() + x : x, py = y < 0 ? image.height() + y : y;
            EXPECT_EQ(image.pixel(px, py), Q(colour)) << "style " << style << " at " << x << "," << y;
        }
    }
    EXPECT_TRUE(Calls().empty());
}

// The rounded rectangle is an outline: what lies inside it (back colour, tile, picture, caption) shows.
TEST_F(PanelTest, RoundedBorderIsAnOutlineOverWhatIsPainted) {
    constexpr int32_t kGreen = 0x00FF00;
    pucPanel& p = Panel({{"BackColor", kGreen}, {"BorderStyle", 12}});
    form->pnl.Move(150, 150, 3000, 900);  // 200 x 60 pixels
    QImage image = Shown();
    EXPECT_EQ(image.pixel(100, 0), Q(kBorder));
    EXPECT_EQ(image.pixel(0, 30), Q(kBorder));
    EXPECT_EQ(image.pixel(100, 30), Q(kGreen));  // the inside keeps the back colour
    EXPECT_EQ(image.pixel(0, 0), Q(kGreen));     // and so do the corners outside the curve
    EXPECT_EQ(image.pixel(3, 3), Q(kGreen));

    p.SetCaption("Rounded");
    p.SetPicture(SolidPicture(16, 16, RGB(255, 128, 0)));
    image = Shown();
    EXPECT_TRUE(InkOf(image, Q(kFore), Q(kGreen)).isValid());
    EXPECT_TRUE(BoundsOf(image, qRgb(255, 128, 0)).isValid());
    p.SetTilePicture(SolidPicture(8, 8, RGB(0, 0, 255)));
    image = Shown();
    EXPECT_EQ(image.pixel(100, 50), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(100, 0), Q(kBorder));
    Save("panel_rounded_outline");
    EXPECT_TRUE(Calls().empty());
}

// Every border style, enabled and disabled, as PNG files to look at (with KESMO_PNG_DIR); 13 and 14 come
// only from stored settings.
TEST_F(PanelTest, EveryBorderStyleRendersToPictures) {
    for (int32_t style = 0; style <= 14; ++style)
        for (bool enabled : {true, false}) {
            Panel({{"BorderStyle", style},
                   {"Enabled", enabled},
                   {"BackColor", 0xE0F0E0},
                   {"Caption", "Kesmo Marlop Wizard - checking for upgrades"},
                   {"CaptionAlignment", 4}});
            form->pnl.Move(150, 150, 4500, 900);
            form->pnl->SetPicture(SolidPicture(16, 16, RGB(255, 128, 0)));
            const QImage image = Shown();
            EXPECT_EQ(image.size(), QSize(300, 60));
            Save("panel_style" + std::to_string(style) + (enabled ? "_enabled" : "_disabled"));
            form->Unload();
            form = nullptr;
        }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(PanelTest, DesignViewOutlinesStyleZero) {
    form = rt::New<frmPanel>();
    form->pnl.SetUserMode(false);
    form->Settings =
        new forms::PropertyBag({{"BorderStyle", 0}, {"BackColor", kBack}, {"BorderColor", kBorder}});
    form->Load();
    const QImage image = Shown();
    EXPECT_EQ(image.pixel(0, 0), Q(kBorder));
    EXPECT_EQ(image.pixel(1, 0), Q(kBack));
    EXPECT_EQ(image.pixel(99, 39), Q(kBack));  // the outline's bottom-right corner stays unpainted
    // Disabled in design: the member changes, the window stays enabled.
    form->pnl->SetEnabled(false);
    EXPECT_FALSE(form->pnl->Enabled());
    EXPECT_TRUE(form->pnl.Widget()->isEnabled());
}

TEST_F(PanelTest, TilePictureCoversTheBackgroundAndBackColorIsNotPainted) {
    pucPanel& p = Panel({{"BorderStyle", 0}});
    auto tile = platform::gdi::StdPicture::FromBitmap(
        controlstest::MakeBitmap(7, 5, [](int x, int y) { return RGB(x * 30, y * 50, 90); }));
    p.SetTilePicture(tile);
    p.SetBackColor(0x0000FF);
    const QImage image = Shown();
    for (auto [x, y] : {std::pair{0, 0}, {6, 4}, {7, 5}, {50, 23}, {99, 39}})
        EXPECT_EQ(image.pixel(x, y), qRgb((x % 7) * 30, (y % 5) * 50, 90)) << x << "," << y;
}

TEST_F(PanelTest, PictureAtTheNinePositionsWithMarginAndOffsets) {
    pucPanel& p = Panel();
    p.SetPicture(SolidPicture(16, 16, RGB(0, 0, 0)));
    // Style 3: border offset 4; margin 3: SW 94, SH 34.
    const int xs[3] = {7, 42, 77}, ys[3] = {7, 12, 17};
    for (int32_t a = 0; a <= 8; ++a) {
        p.SetPictureAlignment(a);
        EXPECT_EQ(BoundsOf(Shown(), qRgb(0, 0, 0)), QRect(xs[a % 3], ys[a / 3], 16, 16)) << "alignment " << a;
    }
    p.SetPictureOffsetX(-2);
    p.SetPictureOffsetY(3);
    p.SetMargin(5);  // SW 90, SH 30; bottom right: (90 - 20 + 5 - 2, 30 - 20 + 5 + 3)
    EXPECT_EQ(BoundsOf(Shown(), qRgb(0, 0, 0)), QRect(73, 18, 16, 16));
    // A stored alignment outside 0 to 8 places the item at margin plus offsets.
    form->Unload();
    pucPanel& q = Panel({{"PictureAlignment", 11}, {"PictureOffsetX", int16_t(4)}});
    q.SetPicture(SolidPicture(16, 16, RGB(0, 0, 0)));
    EXPECT_EQ(BoundsOf(Shown(), qRgb(0, 0, 0)), QRect(7, 3, 16, 16));
}

TEST_F(PanelTest, MaskColourLeavesThePictureTransparent) {
    pucPanel& p = Panel();
    p.SetPicture(platform::gdi::StdPicture::FromBitmap(controlstest::MakeBitmap(
        16, 16, [](int x, int) { return x < 8 ? RGB(255, 0, 255) : RGB(0, 0, 0); })));
    EXPECT_EQ(BoundsOf(Shown(), qRgb(0, 0, 0)), QRect(85, 12, 8, 16));
    EXPECT_FALSE(BoundsOf(Shown(), qRgb(255, 0, 255)).isValid());
    p.SetUseMaskColor(false);
    EXPECT_EQ(BoundsOf(Shown(), qRgb(255, 0, 255)), QRect(77, 12, 8, 16));
}

TEST_F(PanelTest, CaptionPlacementAlignmentAndEmbossedWhenDisabled) {
    form = rt::New<frmPanel>();
    form->WidthTwips = 4500;
    form->HeightTwips = 1200;  // 300 x 80
    form->Settings = new forms::PropertyBag({{"BackColor", kBack},
                                             {"ForeColor", kFore},
                                             {"HighlightColor", kHigh},
                                             {"ShadowColor", kShadow},
                                             {"BorderStyle", 0},
                                             {"Caption", "Select products & versions"}});
    form->Load();
    pucPanel& p = *form->pnl;
    const QRect left = InkOf(Shown(), Q(kFore), Q(kBack));
    ASSERT_TRUE(left.isValid());
    // Style 0, margin 3: the caption's box starts at (5, 5); the text is centred vertically at position 3.
    p.SetCaptionAlignment(0);
    const QRect topLeft = InkOf(Shown(), Q(kFore), Q(kBack));
    EXPECT_GE(topLeft.left(), 5);
    EXPECT_LE(topLeft.left(), 6);
    EXPECT_GE(topLeft.top(), 5);
    EXPECT_LT(topLeft.top(), left.top());
    p.SetCaptionAlignment(8);
    const QRect bottomRight = InkOf(Shown(), Q(kFore), Q(kBack));
    EXPECT_LE(bottomRight.right(), 300 - 5 - 1);
    EXPECT_GE(bottomRight.right(), 300 - 5 - 3);
    EXPECT_LE(bottomRight.bottom(), 80 - 5 - 1);
    Save("panel_caption_bottom_right");
    // An ampersand is drawn, not taken as an access key: the caption measures wider than without it.
    EXPECT_GT(topLeft.width(), 100);

    // Lines of a multi-line caption align within the caption's own width.
    p.SetCaptionAlignment(4);
    p.SetCaption("Kesmo Marlop Wizard\r\nUpgrade check");
    p.SetAlignment(1);
    const QImage right = Shown();
    p.SetAlignment(0);
    const QImage leftAligned = Shown();
    EXPECT_GT(InkOf(right.copy(0, 40, 300, 40), Q(kFore), Q(kBack)).left(),
              InkOf(leftAligned.copy(0, 40, 300, 40), Q(kFore), Q(kBack)).left());

    p.SetEnabled(false);
    const QImage disabled = Shown();
    Save("panel_disabled");
    EXPECT_FALSE(InkOf(disabled, Q(kFore), Q(kBack)).isValid());
    const QRect light = InkOf(disabled, Q(kHigh), Q(kBack)), dark = InkOf(disabled, Q(kShadow), Q(kBack));
    ASSERT_TRUE(light.isValid() && dark.isValid());
    EXPECT_EQ(light.topLeft(), dark.topLeft() + QPoint(1, 1));
    EXPECT_FALSE(form->pnl.Widget()->isEnabled());  // run mode: the window too
}

TEST_F(PanelTest, StoredSettingsReadInLowerCaseAndWrittenWithoutDefaults) {
    pucPanel& p =
        Panel({{"borderstyle", 9}, {"picturealignment", 4}, {"usemaskcolor", false}, {"caption", "Header"}});
    EXPECT_EQ(p.BorderStyle(), 9);
    EXPECT_EQ(p.PictureAlignment(), 4);
    EXPECT_FALSE(p.UseMaskColor());
    EXPECT_EQ(p.Caption(), "Header");
    EXPECT_EQ(p.Margin(), 3);
    EXPECT_EQ(p.Alignment(), 2);
    EXPECT_TRUE(p.Enabled());
    EXPECT_EQ(p.Font()->Name(), "Tahoma");  // the container's ambient font

    auto saved = form->pnl.SaveProperties();
    std::vector<std::string> keys;
    for (const auto& [k, v] : saved->Settings()) keys.push_back(k);
    const std::vector<std::string> expected = {
        "UseMaskColor", "Caption",        "PictureAlignment", "BorderStyle", "BorderColor",   "BackColor",
        "ForeColor",    "HighlightColor", "HighlightDkColor", "ShadowColor", "ShadowDkColor", "Font"};
    EXPECT_EQ(keys, expected);
    // Read back into a fresh window: the same look.
    const QImage before = Shown();
    form->Unload();
    form = rt::New<frmPanel>();
    form->Settings = saved;
    form->Load();
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(form->pnl->BorderStyle(), 9);
    // A stored style the property refuses is taken as it is.
    form->Unload();
    EXPECT_EQ(Panel({{"BorderStyle", 14}}).BorderStyle(), 14);
}

TEST_F(PanelTest, NewPanelTakesItsDefaults) {
    form = rt::New<frmPanel>();
    form->Load();  // no stored settings: InitProperties
    pucPanel& p = *form->pnl;
    EXPECT_EQ(p.BorderStyle(), 3);
    EXPECT_EQ(p.CaptionAlignment(), 3);
    EXPECT_EQ(p.PictureAlignment(), 5);
    EXPECT_EQ(p.MaskColor(), 0xFF00FF);
    EXPECT_EQ(p.BackColor(), controls::SystemColor(0x0F));
    EXPECT_TRUE(p.UseMaskColor());
    EXPECT_EQ(p.Version(), "1.00.0015");
    p.SetVersion("9.9");  // ignored
    EXPECT_EQ(p.Version(), "1.00.0015");
}

TEST_F(PanelTest, WritesStoreThenTellThenRepaint) {
    pucPanel& p = Panel();
    // On screen, where a repaint draws at once (a hidden panel draws when its image is read).
    form->Show(forms::vbModeless);
    forms::DoEvents();
    std::vector<std::string> seen;
    form->pnl.PropertyChangedNotice = [&](const std::string& name) {
        // Told after storing, before the repaint.
        std::string entry = name;
        if (name == "BackColor") {
            entry += p.BackColor() == 0x00FFFF ? " stored" : " old";
            entry +=
                controlstest::LogicalSample(forms::ImageOf(p)).pixel(50, 20) == Q(0x00FFFF) ? " painted" : "";
        }
        seen.push_back(entry);
    };
    p.SetBackColor(0x00FFFF);
    EXPECT_EQ(Shown().pixel(50, 20), Q(0x00FFFF));
    p.SetBackColor(0x00FFFF);  // kind C: told and repainted again
    p.SetMargin(3);            // kind A with the same value: nothing
    p.SetCaption("Header");
    p.SetCaption("Header");
    p.SetCaption("HEADER");  // other letter case is another text
    EXPECT_EQ(seen, (std::vector<std::string>{"BackColor stored", "BackColor stored painted", "Caption",
                                              "Caption"}));
    // Changing the font object that Font returns tells "Font" and repaints.
    seen.clear();
    p.Font()->SetSize(12);
    EXPECT_EQ(seen, std::vector<std::string>{"Font"});
    EXPECT_EQ(form->pnl.Widget()->font().pointSizeF(), 12.0);
}

TEST_F(PanelTest, RefusedValuesGoThroughTheSettersTail) {
    pucPanel& p = Panel();
    const std::vector<std::tuple<std::string, std::function<void()>>> table = {
        {"Alignment", [&] { p.SetAlignment(3); }},
        {"Alignment", [&] { p.SetAlignment(-1); }},
        {"CaptionAlignment", [&] { p.SetCaptionAlignment(9); }},
        {"PictureAlignment", [&] { p.SetPictureAlignment(-1); }},
        {"BorderStyle", [&] { p.SetBorderStyle(13); }},
        {"Font", [&] { p.SetFont(nullptr); }},
    };
    // Each refusal is its writer's first step.
    const char* const lines[] = {"32370", "32370", "32555", "32595", "32695", "32915"};
    for (const auto& [name, call] : table) {
        try {
            call();
            ADD_FAILURE() << name << ": no error";
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), 65535);  // given up after the report
        }
    }
    auto calls = Calls();
    ASSERT_EQ(calls.size(), table.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i][0], "380");
        EXPECT_EQ(calls[i][2], "pucPanel");
        EXPECT_EQ(calls[i][3], std::get<0>(table[i]));
        EXPECT_EQ(calls[i][5], lines[i]);
        EXPECT_EQ(calls[i][4],
                  i + 1 == calls.size() ? "Cannot set Font to Nothing" : "Invalid property value");
        // The program's name, not its file's ("marlop" or this test's).
        EXPECT_NE(calls[i][6].find("<qltErrorSource>Marlop.pucPanel</qltErrorSource>"), std::string::npos)
            << calls[i][6];
    }
    EXPECT_NE(calls[4][6].find("<ModuleVariables>\r\n    <pFont>"), std::string::npos) << calls[4][6];
    EXPECT_NE(calls[4][6].find("<pBackColor>{Cannot dump external UDTs}</pBackColor>"), std::string::npos);
    EXPECT_NE(calls[4][6].find("<Parameters>\r\n    <BorderStyle>13</BorderStyle>"), std::string::npos);
    EXPECT_EQ(p.Alignment(), 2);
    EXPECT_EQ(p.BorderStyle(), 3);
    EXPECT_TRUE(p.Font());
    // Accepted edges.
    p.SetBorderStyle(12);
    p.SetCaptionAlignment(0);
    p.SetPictureAlignment(8);
    EXPECT_EQ(Calls().size(), table.size());
}

TEST_F(PanelTest, ClientAreaAndResizeEvents) {
    pucPanel& p = Panel();
    std::vector<std::vector<int32_t>> events;
    form->pnl.Events.Resize = [&](int32_t l, int32_t t, int32_t w, int32_t h) {
        events.push_back({l, t, w, h});
    };
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> table = {
        {3, {30, 30, 1440, 540}}, {0, {0, 0, 1500, 600}}, {12, {45, 45, 1410, 510}}};
    for (const auto& [style, area] : table) {
        p.SetBorderStyle(style);
        EXPECT_EQ((std::vector<int32_t>{p.ClientLeft(), p.ClientTop(), p.ClientWidth(), p.ClientHeight()}),
                  area);
    }
    EXPECT_TRUE(events.empty());  // a border change raises no Resize
    p.ForceResize();
    form->pnl.SetWidth(3000);  // one notice, one event
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (std::vector<int32_t>{45, 45, 1410, 510}));
    EXPECT_EQ(events[1], (std::vector<int32_t>{45, 45, 2910, 510}));
}

// A pixel of the panel's image as it stands, copied through its surface's DC: a read that asks for nothing
// to be drawn first.
QRgb PixelAsItStands(forms::UserControl& surface, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP one = platform::gdi::CreateUnsetBitmap(1, 1);
    HGDIOBJ old = SelectObject(dc, one);
    BitBlt(dc, 0, 0, 1, 1, surface.hDC(), x, y, SRCCOPY);
    const QRgb pixel = platform::gdi::BitmapPixels(one).pixels[0] | 0xFF000000u;
    SelectObject(dc, old);
    DeleteObject(one);
    DeleteDC(dc);
    return pixel;
}

// A panel off screen (a window still being laid out, a page not shown) draws nothing at each size it is
// given, though it tells each one; it draws once at the size it shows at, or is read at, the same picture as
// a panel placed at that size.
TEST_F(PanelTest, AHiddenPanelDrawsOnceAtTheSizeItShowsAt) {
    const auto settings = {std::pair<std::string, rt::Variant>{"BorderStyle", 1},
                           {"Caption", "Select the products to upgrade"},
                           {"CaptionAlignment", 4}};
    constexpr int32_t kWidth = 3000, kHeight = 900;
    Panel(settings, kWidth, kHeight);
    form->Show(forms::vbModeless);
    forms::DoEvents();
    const QImage fresh = forms::ImageOf(*form->pnl);
    form->Unload();
    const QRgb mark = qRgb(255, 0, 255);

    const struct {
        const char* name;
        bool windowShown;  // else the panel alone is hidden on a shown window
        bool readFirst;    // its image read before it shows
    } cases[] = {
        {"window not shown yet", false, false},
        {"panel hidden on a shown window", true, false},
        {"read before it shows", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pucPanel& p = Panel(settings);
        if (c.windowShown) {
            form->Show(forms::vbModeless);
            forms::DoEvents();
            form->pnl.SetVisible(false);
        }
        std::vector<std::vector<int32_t>> told;
        form->pnl.Events.Resize = [&](int32_t l, int32_t t, int32_t w, int32_t h) {
            told.push_back({l, t, w, h});
        };
        forms::UserControl& surface = p;
        SetPixel(surface.hDC(), 5, 5, RGB(255, 0, 255));
        const std::vector<std::pair<int32_t, int32_t>> sizes = {
            {2000, 700}, {2600, 800}, {1800, 500}, {2900, 1000}, {kWidth, kHeight}};
        for (const auto& [w, h] : sizes) form->pnl.Move(150, 150, w, h);
        ASSERT_EQ(told.size(), sizes.size());
        EXPECT_EQ(told.back(), (std::vector<int32_t>{30, 30, kWidth - 60, kHeight - 60}));
        EXPECT_EQ(PixelAsItStands(p, 5, 5), mark);  // nothing drawn over it yet
        if (c.readFirst) {
            EXPECT_EQ(forms::ImageOf(p), fresh);
        }
        if (c.windowShown) {
            form->pnl.SetVisible(true);
        } else {
            form->Show(forms::vbModeless);
        }
        forms::DoEvents();
        EXPECT_EQ(forms::ImageOf(p), fresh);
        EXPECT_EQ(Shown().pixel(fresh.width() / 2, 1), fresh.pixel(fresh.width() / 2, 1));
        form->Unload();
    }

    // Drawn on through the panel while hidden: its drawing comes first, the caller's over it.
    pucPanel& p = Panel(settings, kWidth, kHeight);
    SetPixel(controls::ToHandle<HDC>(p.hDC()), 5, 5, RGB(255, 0, 255));
    QImage marked = fresh;
    marked.setPixel(5, 5, mark);
    EXPECT_EQ(forms::ImageOf(p), marked);
    EXPECT_TRUE(Calls().empty());
}

// On screen the panel draws at once at every size, as each one is told.
TEST_F(PanelTest, AVisiblePanelDrawsAtEachResize) {
    pucPanel& p = Panel({{"BorderStyle", 1}, {"Caption", "Header"}});
    form->Show(forms::vbModeless);
    forms::DoEvents();
    forms::UserControl& surface = p;
    for (const auto& [w, h] :
         std::vector<std::pair<int32_t, int32_t>>{{2000, 700}, {1800, 500}, {2400, 900}}) {
        SetPixel(surface.hDC(), 5, 5, RGB(255, 0, 255));
        form->pnl.Move(150, 150, w, h);
        EXPECT_EQ(PixelAsItStands(p, 5, 5), Q(kBack)) << w << "x" << h;
        EXPECT_EQ(PixelAsItStands(p, w / 15 - 1, h / 15 - 1), Q(kHigh)) << w << "x" << h;
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(PanelTest, MouseEventsPassTheToolkitsArguments) {
    Panel();
    form->Show();
    std::vector<std::string> seen;
    form->pnl.Events.MouseDown = [&](int16_t& Button, int16_t& Shift, float& x, float& y) {
        seen.push_back("down " + std::to_string(Button) + " " + std::to_string(Shift) + " " +
                       std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    form->pnl.Events.MouseUp = [&](int16_t&, int16_t&, float&, float&) { seen.push_back("up"); };
    form->pnl.Events.Click = [&] { seen.push_back("click"); };
    QWidget* surface = form->pnl.Widget();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(0, 0), surface->mapToGlobal(QPointF(0, 0)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(surface, &e);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"down 1 2 0,0", "up", "click"}));
}

TEST_F(PanelTest, DragAndDropEventsPassTheToolkitsArgumentsBothWays) {
    pucPanel& p = Panel();
    form->Show();
    std::vector<std::string> seen;
    form->pnl.Events.OLEDragOver = [&](pucPanel::Data& Data, int32_t& Effect, int16_t&, int16_t&, float& x,
                                       float& y, int16_t& State) {
        seen.push_back("over " + std::to_string(State) + " " + std::to_string(Effect) + " at " +
                       std::to_string(int(x)) + "," + std::to_string(int(y)) + " " +
                       Data->GetData(forms::vbCFText).AsString());
        Effect = forms::vbDropEffectNone;  // handed back to the toolkit: the drag is refused here
    };
    form->pnl.Events.OLEDragDrop = [&](pucPanel::Data& Data, int32_t& Effect, int16_t&, int16_t&, float&,
                                       float&) {
        seen.push_back("drop " + Data->GetData(forms::vbCFText).AsString());
        Effect = forms::vbDropEffectCopy;
    };
    p.SetOLEDropMode(forms::vbOLEDropManual);
    EXPECT_EQ(p.OLEDropMode(), forms::vbOLEDropManual);
    QMimeData mime;
    mime.setText("Kesmo Marlop");
    QWidget* surface = form->pnl.Widget();
    QDragEnterEvent enter(QPoint(3, 4), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &enter);
    QDragMoveEvent move(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(QPointF(5, 6), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(seen, (std::vector<std::string>{"over 0 3 at 3,4 Kesmo Marlop", "over 2 3 at 5,6 Kesmo Marlop",
                                              "drop Kesmo Marlop"}));
    // A drop mode outside 16 bits fails in the conversion (6) and leaves the mode; the tail reports it.
    EXPECT_THROW(p.SetOLEDropMode(70000), rt::Error);
    EXPECT_EQ(p.OLEDropMode(), forms::vbOLEDropManual);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "6");
    EXPECT_EQ(calls[0][3], "OLEDropMode");
}

TEST_F(PanelTest, RepaintBeforeSitingStopsSilently) {
    auto lone = rt::New<pucPanel>();
    lone->SetCaption("not yet sited");  // its repaint stops at the design-mode test: 398
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(lone->Caption(), "not yet sited");
}

TEST_F(PanelTest, TypeInformationCarriesTheDescriptions) {
    pucPanel& p = Panel();
    ITypeInfo* info = nullptr;
    ASSERT_EQ(p.GetTypeInfo(0, 0, &info), S_OK);
    BSTR doc = nullptr, name = nullptr;
    ASSERT_EQ(info->GetDocumentation(-552, &name, &doc, nullptr, nullptr), S_OK);
    EXPECT_NE(doc, nullptr);
    SysFreeString(doc);
    SysFreeString(name);
    info->Release();
    ASSERT_EQ(p.EventInfos().size(), 12u);
    EXPECT_EQ(p.EventInfos()[5].Name, "Resize");
}

TEST_F(PanelTest, WizardLooksRenderToPictures) {
    // The header band, a page and the button bar as the wizard shows them.
    form = rt::New<frmPanel>();
    form->WidthTwips = 7500;
    form->HeightTwips = 900;
    form->Settings = new forms::PropertyBag({{"borderstyle", 9},
                                             {"caption", "Select products to include in the Marlop process"},
                                             {"captionalignment", 3}});
    form->Load();
    form->Show();
    Save("panel_header_band");
    form->pnl->SetBorderStyle(1);
    form->pnl->SetCaption(
        "Kesmo Marlop Wizard\r\nChecks the maker's web service for newer versions of the products "
        "installed on this machine");
    form->pnl->SetWordWrap(true);
    form->pnl->SetCaptionAlignment(0);
    Save("panel_logo_sunken");
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
