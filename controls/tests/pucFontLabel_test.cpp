// The formatted label in a real (offscreen) window, drawn with the dialog font (DejaVu Sans Condensed, a
// fixed family): mark-up commands, word placement, wrapping and auto size, colours, embossed and
// transparent looks, stored settings, setters and the Redraw guard.
#include <forms/Form.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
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
#include "controls/pucFontLabel.h"
#include "controls/pucPanel.h"
#include "forms/UserControlTestHooks.h"

namespace {

using controlstest::BoundsOf;
using controlstest::InkOf;

constexpr int32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

class frmLabel : public forms::Form {
  public:
    forms::UserControlSite<pucPanel> pnlPage{this, "pnlPage"};
    forms::UserControlSite<pucFontLabel> flbHeader{this, "flbHeader"};
    rt::ObjPtr<forms::PropertyBag> Settings;
    int32_t WidthTwips = 4500, HeightTwips = 900;  // 300 x 60 pixels
    bool OnPanel = false;

  protected:
    void Design() override {
        SetClientSize(7500, 4500);
        SetFont({"Tahoma", 8.25f});
        SetBackColor(0x0000FF);  // red behind everything, for transparency
        pnlPage.Move(0, 0, 7500, 4500);
        pnlPage.SetProperties({{"BorderStyle", 0}, {"BackColor", 0x00FF00}});
        if (OnPanel) flbHeader.SetContainer(&pnlPage);
        flbHeader.Move(150, 150, WidthTwips, HeightTwips);
        if (Settings) flbHeader.SetProperties(Settings);
    }
};

class LabelTest : public controlstest::ControlFixture<frmLabel> {
  protected:
    pucFontLabel& Label(const std::vector<std::pair<std::string, rt::Variant>>& settings,
                        bool onPanel = false, int32_t widthTwips = 4500, int32_t heightTwips = 900) {
        form = rt::New<frmLabel>();
        auto bag = rt::New<forms::PropertyBag>();
        bag->WriteProperty("BackColor", kWhite);
        bag->WriteProperty("ForeColor", kBlack);
        for (const auto& [k, v] : settings) bag->WriteProperty(k, v);
        form->Settings = bag;
        form->OnPanel = onPanel;
        form->WidthTwips = widthTwips;
        form->HeightTwips = heightTwips;
        form->Load();
        return *form->flbHeader;
    }
    QImage Shown() {
        return form->flbHeader.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage Painted(const std::string& caption, const std::string& delimiter = "|") {
        pucFontLabel& l = *form->flbHeader;
        l.SetDelimiter(delimiter);
        l.SetCaption(caption);
        return forms::ImageOf(l);
    }
    void Save(const std::string& name, QWidget* w = nullptr) {
        SaveWidget(w ? w : form->flbHeader.Widget(), name);
    }
    // Width in pixels of a text in the label's font as the commands left it, measured apart.
    int32_t Measure(const std::string& text, bool bold = false) {
        auto font = form->flbHeader->Font()->Clone();
        font->SetBold(bold);
        controlstest::Canvas c(10, 10);
        SelectObject(c.hdc(), font->hFont());
        SIZE size{};
        GetTextExtentPoint32A(c.hdc(), text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    int32_t LineHeight() {
        controlstest::Canvas c(10, 10);
        SelectObject(c.hdc(), form->flbHeader->Font()->hFont());
        SIZE size{};
        GetTextExtentPoint32A(c.hdc(), "Left", 4, &size);
        return size.cy;
    }
};

// The rectangle of everything that is not the white background.
// The labels' back colour.
const QRgb kPaper = qRgb(255, 255, 255);

QRect Ink(const QImage& image) {
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) r |= QRect(x, y, 1, 1);
    return controlstest::Logical(r, image);
}

TEST_F(LabelTest, CommandsPaintAsTheirEquivalents) {
    Label({{"Caption", ""}});
    // (caption, delimiter, equivalent caption, equivalent delimiter)
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> same = {
        {"a  b", "|", "a b", "|"},
        {"  Products  ", "|", "Products", "|"},
        {"x|b=1|y z", "|", "|b=1|xy z", "|"},
        {"|B=1|Next |B=0|button", "|", "|b=1|Next |b=0|button", "|"},
        {"|b=1|Next|b=0| button", "|", "Next button", "|"},
        {"|b=0.5|x", "|", "x", "|"},
        {"|b=1.5|x", "|", "|b=1|x", "|"},
        {"|b=yes|x", "|", "x", "|"},
        {"|size=8.25|x", "|", "|size=8|x", "|"},
        {"|color=q12|x", "|", "|color=255|x", "|"},
        {"|color=255,0,0|x", "|", "|color=255|x", "|"},
        {"|color=&HFF|x", "|", "|color=255|x", "|"},
        {"|color=q16|x", "|", "x", "|"},
        {"|color=255,0|x", "|", "x", "|"},
        {"|color=|x", "|", "|color=0|x", "|"},
        {"a||b", "|", "a |b", "#"},
        {"a|zz|b", "|", "a||b", "|"},
        {"a|zz=1|b", "|", "ab", "|"},
        {"a|b=1", "|", "a", "|"},
        {"a|b=1|c", "#", "a|b=1|c", ""},
        {"a|b=1|c", "||", "a|b=1|c", ""},
        {"a\r\nb", "#", "a|CR|b", ""},
        {"a\r\nb", "|", "a|br|b", "|"},
        // A line feed alone breaks the line as CR LF does.
        {"a\nb", "|", "a|br|b", "|"},
        {"a\nb", "#", "a|CR|b", ""},
        {"a\r\n\nb c", "|", "a|br||br|b c", "|"},
        // A delimiter of one character written in two bytes.
        {"x§b=1§y z", "§", "|b=1|xy z", "|"},
        {"§B=1§Next §B=0§button", "§", "|b=1|Next |b=0|button", "|"},
        {"a§§b", "§", "a §b", "#"},
        {"a§zz§b", "§", "a §b", "#"},
        {"a|b=1|c", "§", "a|b=1|c", ""},
        {"a§b=1§c", "§§", "a§b=1§c", ""},
        {"x\xA7"
         "b=1\xA7"
         "y z",
         "\xA7", "|b=1|xy z", "|"},  // one byte, whatever it is
        {"|size=99999|x", "|", "x", "|"},
        {"|size=-4|x", "|", "x", "|"},
        {"|u=1|under |s=1|struck |i=1|slanted", "|", "|U=1|under |S=1|struck |I=1|slanted", "|"},
        // A number too large for a command skips that command; the previous number is not applied again.
        {"|x=99999999999|a", "|", "a", "|"},
        {"|x=40|a |x=99999999999|b", "|", "|x=40|a b", "|"},
        {"|b=1|a |b=99999999999|b", "|", "|b=1|a b", "|"},
    };
    for (const auto& [caption, delimiter, other, otherDelimiter] : same)
        EXPECT_EQ(Painted(caption, delimiter), Painted(other, otherDelimiter)) << caption << " / " << other;
    // And what differs.
    EXPECT_NE(Painted("|b=1|Next |b=0|button"), Painted("Next button"));
    EXPECT_NE(Painted("|font=DejaVu^_^Serif|Available"), Painted("Available"));
    EXPECT_NE(Painted("|u=1|x"), Painted("x"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LabelTest, WordsArePlacedByTheirMeasuredWidths) {
    pucFontLabel& l = Label({{"Caption", ""}});
    const int32_t space = Measure(" "), height = LineHeight();
    // Each word in its own colour: (caption, colour of the checked word, expected left, expected top).
    const std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>> table = {
        {"|color=255|Upgrade", 0x0000FF, 1, 0},
        {"|x=50||color=255|a", 0x0000FF, 50, 0},
        {"Select |color=255|products", 0x0000FF, 1 + Measure("Select") + space, 0},
        {"Select |sx=10||color=255|products", 0x0000FF, 1 + Measure("Select") + space + 10, 0},
        {"a|br||color=255|b", 0x0000FF, 0, height},
        {"|br||br||color=255|b", 0x0000FF, 0, 2 * height},
        {"|y=20||color=255|a", 0x0000FF, 1, 20},
        {"|b=1|Next |b=0||color=255|button", 0x0000FF, 1 + Measure("Next", true) + space, 0},
    };
    for (const auto& [caption, colour, left, top] : table) {
        l.SetCaption(caption);
        const QRect r = InkOf(forms::ImageOf(l),
                              qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF), kPaper);
        ASSERT_TRUE(r.isValid()) << caption;
        EXPECT_GE(r.left(), left) << caption;
        EXPECT_LE(r.left(), left + 2) << caption;  // the first letter's side bearing
        EXPECT_GE(r.top(), top) << caption;
        EXPECT_LT(r.bottom(), top + height) << caption;
    }
    // "&" underlines the next letter and is not shown.
    EXPECT_LT(Ink(Painted("&Products:")).width(), Ink(Painted("&&Products:")).width());
}

// The label's words are text in the face, size and smoothing of the form's own Qt text: each word is
// as wide as the form's font measures it and its pixels are what Qt paints for it at the same place.
TEST_F(LabelTest, WordsAreTheFormsOwnText) {
    Label({{"Caption", ""}});
    struct Case {
        const char* caption;  // one word, in the label's mark-up
        const char* word;
        bool bold;
    } const cases[] = {
        {"Welcome", "Welcome", false}, {"Software's", "Software's", false}, {"|b=1|Wizard.", "Wizard.", true},
        {"AVAWAY", "AVAWAY", false},   {"|b=1|upgrades", "upgrades", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QFont font = form->Window()->font();
        font.setBold(c.bold);
        const QFontMetrics metrics(font);
        EXPECT_EQ(Measure(c.word, c.bold), metrics.horizontalAdvance(QString::fromUtf8(c.word)));
        const QImage painted = Painted(c.caption).convertToFormat(QImage::Format_RGB32);
        QImage expected(painted.size(), QImage::Format_RGB32);
        expected.setDevicePixelRatio(painted.devicePixelRatio());  // Qt's text at the screen's scale
        expected.fill(Qt::white);
        QPainter p(&expected);
        p.setFont(font);
        p.setPen(Qt::black);
        // A line starts at x 1; a word is painted within its measured box, which cuts a smoothed edge
        // reaching past its advance ("Y").
        const QString word = QString::fromUtf8(c.word);
        p.setClipRect(1, 0, metrics.horizontalAdvance(word), metrics.ascent() + metrics.descent());
        p.drawText(1, metrics.ascent(), word);
        p.end();
        EXPECT_EQ(painted, expected);
    }
}

// Screen readers read what the paint draws: the placed words a blank apart, a line end at each line
// command or line end of the caption, no command, the access-key marks taken as the drawing takes them, and
// a delimiter the label does not read commands with as it stands.
TEST_F(LabelTest, ScreenReadersReadTheWordsThePaintPlaces) {
    Label({{"Caption", ""}});
    struct Case {
        const char* caption;
        const char* delimiter;
        const char* read;
    } const cases[] = {
        {"Welcome to |b=1|Kesmo|b=0| Marlop", "|", "Welcome to Kesmo Marlop"},
        {"  blanks   between  words ", "|", "blanks between words"},
        {"line one|CR|line two|br||BR|last", "|", "line one\nline two\n\nlast"},
        {"Results\r\n\r\nand more\nlines", "|", "Results\n\nand more\nlines"},
        {"|color=255|red |size=12|big", "|", "red big"},
        {"&Next && back &", "|", "Next & back"},
        {"1 || 2", "|", "1 | 2"},
        {"a#b=1#c", "#", "ac"},
        {"a<>b=1<>c", "<>", "a<>b=1<>c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        pucFontLabel& l = *form->flbHeader;
        l.SetDelimiter(c.delimiter);
        l.SetCaption(c.caption);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(form->flbHeader.Widget());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name).toStdString(), c.read);
    }
}

// Each word is drawn in the font its commands gave it, also when later commands change the font again: the
// caption paints as its beginnings do, each up to one of its words, with the words before it drawn in the
// paper's colour.
TEST_F(LabelTest, EachWordKeepsTheFontItWasLaidOutIn) {
    Label({{"Caption", ""}}, false, 7000);
    using Words = std::vector<std::pair<std::string, std::string>>;  // (commands before it, word)
    const std::vector<Words> table = {
        {{"|b=1|", "Next"}, {"|b=0|", "button"}},
        {{"|size=14|", "Big"},
         {"|size=8||i=1|", "small"},
         {"|font=DejaVu^_^Serif||i=0|", "serif"},
         {"|u=1|", "under"},
         {"|font=Tahoma||u=0|", "again"},
         {"", "same"}},
        {{"", "Select"}, {"|b=1|", "upgrades"}, {"|br||b=0|", "then"}, {"|b=1|", "Next"}},
    };
    for (const Words& words : table) {
        std::string caption;
        for (const auto& [commands, word] : words) caption += commands + word + " ";
        const QImage whole = Painted(caption).convertToFormat(QImage::Format_RGB32);
        QImage pieces(whole.size(), QImage::Format_RGB32);
        pieces.fill(kPaper);
        for (size_t shown = 0; shown < words.size(); ++shown) {
            std::string alone;
            for (size_t i = 0; i <= shown; ++i)
                alone +=
                    words[i].first + (i == shown ? "|color=0|" : "|color=16777215|") + words[i].second + " ";
            const QImage piece = Painted(alone).convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(piece.size(), whole.size());
            for (int y = 0; y < piece.height(); ++y)
                for (int x = 0; x < piece.width(); ++x)
                    if (piece.pixel(x, y) != kPaper) pieces.setPixel(x, y, piece.pixel(x, y));
        }
        EXPECT_TRUE(whole == pieces) << caption;
    }
    EXPECT_TRUE(Calls().empty());
}

// A label that grows or shrinks to its caption shows every word, painted where a paint at the size it
// settled on puts it, whatever it showed before.
TEST_F(LabelTest, AResizingLabelPaintsItsWordsAtTheSizeItSettlesOn) {
    const std::string wide =
        "Welcome to |B=1|Kesmo Software's Marlop Wizard. |B=0|This tool will check for upgrades of the "
        "|color=255|Kesmo|color=0| products you have installed.|br|Click |u=1|Next|u=0| to go on.";
    const std::string other =
        "|size=12|Results |size=8||br|Products with an upgrade are shown in |color=q12|red "
        "|color=0|and the others as they were.";
    using Settings = std::vector<std::pair<std::string, rt::Variant>>;
    const struct {
        const char* name;
        Settings settings;
        int32_t widthTwips, heightTwips;
    } cases[] = {
        {"auto size and wrap", {{"AutoSize", true}, {"WordWrap", true}}, 4500, 195},
        {"auto size", {{"AutoSize", true}}, 300, 195},
        {"auto size with a border, transparent",
         {{"AutoSize", true}, {"BorderStyle", 1}, {"BackStyle", 0}},
         300,
         195},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto Fresh = [&](const std::string& caption) {
            Settings settings = c.settings;
            settings.emplace_back("Caption", caption);
            pucFontLabel& l = Label(settings, true, c.widthTwips, c.heightTwips);
            const QImage image = forms::ImageOf(l);
            form->Unload();
            return image;
        };
        const QImage freshOther = Fresh(other);
        Settings settings = c.settings;
        settings.emplace_back("Caption", wide);
        pucFontLabel& l = Label(settings, true, c.widthTwips, c.heightTwips);
        const QImage grown = forms::ImageOf(l);
        EXPECT_GT(form->flbHeader.Height(), c.heightTwips);
        l.Refresh();  // from the size it settled on
        EXPECT_EQ(forms::ImageOf(l), grown);
        // Smaller, then larger again over what the larger caption left beyond the edge.
        l.SetCaption("Short");
        l.SetCaption(other);
        EXPECT_EQ(forms::ImageOf(l), freshOther);
        form->Unload();
    }
    EXPECT_TRUE(Calls().empty());
}

// Shown, or told of a size it already has, a label whose image shows it as it stands keeps that image; a
// change paints it again.
TEST_F(LabelTest, ShowingALabelPaintedAsItStandsKeepsItsImage) {
    pucFontLabel& l =
        Label({{"Caption", "Welcome to the Kesmo Marlop Wizard. To start, click |B=1|Next |B=0|button."},
               {"AutoSize", true},
               {"WordWrap", true}},
              true, 3000, 195);
    const QRgb mark = qRgb(255, 0, 255);
    const auto Mark = [&] { SetPixel(controls::ToHandle<HDC>(l.hDC()), 0, 0, RGB(255, 0, 255)); };
    Mark();
    form->Show(forms::vbModeless);
    forms::DoEvents();
    EXPECT_EQ(forms::ImageOf(l).pixel(0, 0), mark);
    // Another width lays the label out again.
    form->flbHeader.SetWidth(4500);
    EXPECT_EQ(forms::ImageOf(l).pixel(0, 0), kPaper);
    Mark();
    form->flbHeader.SetWidth(4500);
    EXPECT_EQ(forms::ImageOf(l).pixel(0, 0), mark);
    l.SetCaption(l.Caption());
    EXPECT_EQ(forms::ImageOf(l).pixel(0, 0), kPaper);
}

TEST_F(LabelTest, WrapsAtItsWidthAndMovesOverWideWordsToTheNextLine) {
    pucFontLabel& l = Label({{"Caption", ""}});
    const int32_t height = LineHeight();
    // One pixel too narrow for both words on the first line.
    const int32_t width = 1 + Measure("Select") + Measure(" ") + Measure("upgrade") - 1;
    form->flbHeader.SetWidth(width * 15);
    l.SetCaption("Select |color=255|upgrade");
    const QRect second = InkOf(forms::ImageOf(l), qRgb(255, 0, 0), kPaper);
    EXPECT_LE(second.left(), 3);  // a wrapped line starts at x 1
    EXPECT_GE(second.top(), height);
    l.SetCaption("|color=255|Supercalifragilisticexpialidociousness");
    const QRect wide = InkOf(forms::ImageOf(l), qRgb(255, 0, 0), kPaper);
    EXPECT_GE(wide.top(), height);       // the first line stays empty
    EXPECT_GE(wide.right(), width - 3);  // running on to the edge, cut there
    EXPECT_GT(Measure("Supercalifragilisticexpialidociousness"), width);
}

TEST_F(LabelTest, AutoSizeGrowsTheWidthOrFollowsTheTextsHeight) {
    pucFontLabel& l = Label({{"Caption", "Kesmo Marlop Wizard"}, {"AutoSize", true}});
    const int32_t space = Measure(" ");
    const int32_t expected =
        1 + Measure("Kesmo") + space + Measure("Marlop") + space + Measure("Wizard") + space;
    EXPECT_EQ(form->flbHeader.Width(), expected * 15);
    l.SetBorderStyle(1);
    EXPECT_EQ(form->flbHeader.Width(), (expected + 4) * 15);
    l.SetBorderStyle(0);

    // Both: the width stays, the height ends at the last word's bottom.
    l.SetWordWrap(true);
    form->flbHeader.SetWidth(1500);
    l.SetCaption("To start the Wizard, click the |B=1|Next |B=0|button.");
    const int32_t lines = (Ink(forms::ImageOf(l)).bottom() / LineHeight()) + 1;
    EXPECT_GE(lines, 2);
    EXPECT_EQ(form->flbHeader.Width(), 1500);
    EXPECT_EQ(form->flbHeader.Height(), ((lines - 1) * LineHeight() + LineHeight()) * 15);
    l.SetCaption("|size=20|Big |size=8|small");
    EXPECT_EQ(form->flbHeader.Height(), LineHeight() * 15);  // the small word's height, on the first line
    l.SetCaption("|br||br|");
    EXPECT_EQ(form->flbHeader.Height(), LineHeight() * 15);  // no word painted: the height stays
}

// A label laid out before its window shows (a wizard page not shown yet) takes its size at once and paints
// its words when it shows, or when its image is read or drawn on before that: the same pixels as a paint
// at once. Turned off (Redraw) or given another caption in between, it still shows what was laid out.
TEST_F(LabelTest, AHiddenLabelPaintsWhenItShows) {
    const std::string caption = "Welcome to the Kesmo Marlop Wizard. To start, click |B=1|Next |B=0|button.";
    using Settings = std::vector<std::pair<std::string, rt::Variant>>;
    const Settings settings = {{"Caption", caption}, {"AutoSize", true}, {"WordWrap", true}};
    pucFontLabel* l = &Label(settings, true, 3000, 195);
    const int32_t laidOutHeight = form->flbHeader.Height();
    EXPECT_GT(laidOutHeight, 195);
    const QImage atOnce = forms::ImageOf(*l);  // read while hidden: painted now
    form->Unload();

    const struct {
        const char* name;
        std::function<void(pucFontLabel&)> between;
    } cases[] = {
        {"shown", [](pucFontLabel&) {}},
        {"redraw off", [](pucFontLabel& label) { label.SetRedraw(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        l = &Label(settings, true, 3000, 195);
        EXPECT_EQ(form->flbHeader.Height(), laidOutHeight);
        // Drawn on the image behind the label's back: its paint comes after, when it shows.
        forms::UserControl& surface = *l;
        SetPixel(surface.hDC(), 0, 0, RGB(255, 0, 255));
        c.between(*l);
        form->Show(forms::vbModeless);
        forms::DoEvents();
        EXPECT_EQ(forms::ImageOf(*l), atOnce);
        EXPECT_EQ(form->flbHeader.Height(), laidOutHeight);
        form->Unload();
    }

    // Drawn on through the label, or read, before it shows: painted first.
    l = &Label(settings, true, 3000, 195);
    SetPixel(controls::ToHandle<HDC>(l->hDC()), 0, 0, RGB(255, 0, 255));
    QImage marked = atOnce;
    marked.setPixel(0, 0, qRgb(255, 0, 255));
    EXPECT_EQ(forms::ImageOf(*l), marked);
    form->Show(forms::vbModeless);
    forms::DoEvents();
    EXPECT_EQ(forms::ImageOf(*l), marked);
    form->Unload();

    // Another caption while hidden is laid out and painted anew.
    l = &Label(settings, true, 3000, 195);
    l->SetCaption("Short");
    form->Show(forms::vbModeless);
    forms::DoEvents();
    EXPECT_EQ(form->flbHeader.Height() / 15, LineHeight());
    EXPECT_LT(Ink(forms::ImageOf(*l)).width(), Ink(atOnce).width() / 2);
    form->Unload();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LabelTest, AutoSizedLabelOnAPanelIsMeasuredInTwips) {
    pucFontLabel& l =
        Label({{"Caption", "Welcome to the Kesmo Marlop Wizard"}, {"AutoSize", true}, {"WordWrap", true}},
              true, 1500);
    EXPECT_EQ(form->flbHeader.Widget()->parentWidget(), form->pnlPage.Widget());
    EXPECT_EQ(form->flbHeader.Height() % 15, 0);
    EXPECT_EQ(form->flbHeader.Height() / 15,
              Ink(forms::ImageOf(l)).bottom() / LineHeight() * LineHeight() + LineHeight());
    Save("label_autosize_on_panel");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LabelTest, DisabledTextIsEmbossedWhateverTheColourCommandsSay) {
    pucFontLabel& l = Label({{"Caption", "|color=255|Select products"}});
    l.SetEnabled(false);
    const QImage image = forms::ImageOf(l);
    EXPECT_FALSE(BoundsOf(image, qRgb(255, 0, 0)).isValid());
    const QRect light = BoundsOf(image, qRgb(255, 255, 255 - 0));
    const QRect dark = BoundsOf(image, qRgb(128, 128, 128));
    ASSERT_TRUE(dark.isValid());
    EXPECT_FALSE(form->flbHeader.Widget()->isEnabled());
    (void)light;
    Save("label_disabled");
}

// A label on a hidden page takes a change of Enabled when it shows, or when its image is read first.
TEST_F(LabelTest, HiddenLabelShowsItsEnabledStateWhenShownOrRead) {
    pucFontLabel& l = Label({{"Caption", "Select products"}}, true);
    form->Show(forms::vbModeless);
    forms::DoEvents();
    const QImage enabled = forms::ImageOf(l);
    l.SetEnabled(false);
    const QImage disabled = forms::ImageOf(l);
    ASSERT_NE(enabled, disabled);
    l.SetEnabled(true);
    ASSERT_EQ(forms::ImageOf(l), enabled);

    form->pnlPage.SetVisible(false);
    forms::DoEvents();
    l.SetEnabled(false);
    EXPECT_EQ(forms::ImageOf(l), disabled);  // read while hidden
    l.SetEnabled(true);
    l.SetEnabled(false);
    form->pnlPage.SetVisible(true);
    forms::DoEvents();
    EXPECT_EQ(Shown(), disabled.convertToFormat(QImage::Format_RGB32));  // on screen once shown
    EXPECT_EQ(forms::ImageOf(l), disabled);

    // Disabled while hidden, then Redraw off before it shows: the change came while painting was on.
    l.SetEnabled(true);
    form->pnlPage.SetVisible(false);
    forms::DoEvents();
    l.SetEnabled(false);
    l.SetRedraw(false);
    form->pnlPage.SetVisible(true);
    forms::DoEvents();
    EXPECT_EQ(Shown(), disabled.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(l.Redraw());
    // Redraw off first: nothing is painted until it is on again.
    form->pnlPage.SetVisible(false);
    forms::DoEvents();
    l.SetEnabled(true);
    form->pnlPage.SetVisible(true);
    forms::DoEvents();
    EXPECT_EQ(forms::ImageOf(l), disabled);
    l.SetRedraw(true);
    EXPECT_EQ(forms::ImageOf(l), enabled);
}

// Enabled switched off and on again, as a check run does to the wizard's labels, shows each state as a
// label made in that state draws it, on screen and in its image (a look painted before comes back).
TEST_F(LabelTest, EnabledBackAndForthShowsWhatAFreshPaintDraws) {
    using Settings = std::vector<std::pair<std::string, rt::Variant>>;
    const struct {
        const char* name;
        Settings settings;
        bool onPanel;
        int32_t heightTwips = 900;
    } cases[] = {{"plain", {{"Caption", "Select products"}}, false},
                 {"commands, auto size and wrap on a panel",
                  {{"Caption",
                    "Welcome to |B=1|Kesmo Software's Marlop Wizard. |B=0|This tool will check for "
                    "upgrades of the |color=255|Kesmo|color=0| products you have installed."},
                   {"AutoSize", true},
                   {"WordWrap", true}},
                  true,
                  195},  // grows to its lines
                 {"transparent on a panel", {{"Caption", "Select products"}, {"BackStyle", 0}}, true},
                 {"fonts, sizes and moves changed by commands, bordered",
                  {{"Caption",
                    "|size=12||b=1|Results |b=0||size=8||br|Products in |color=q12||i=1|red italics "
                    "|color=0||i=0||u=1|underlined |u=0||s=1|struck |s=0||sx=9|moved "
                    "|font=DejaVu^_^Serif|Product Page |font=Tahoma|&&done."},
                   {"BorderStyle", 1},
                   {"AutoSize", true},
                   {"WordWrap", true}},
                  false,
                  195}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto Fresh = [&](bool enabled) {
            Settings settings = c.settings;
            settings.emplace_back("Enabled", enabled);
            pucFontLabel& l = Label(settings, c.onPanel, 4500, c.heightTwips);
            form->Show(forms::vbModeless);
            forms::DoEvents();
            const std::pair<QImage, QImage> drawn{forms::ImageOf(l), Shown()};
            form->Unload();
            return drawn;
        };
        const auto enabled = Fresh(true), disabled = Fresh(false);
        ASSERT_NE(enabled.first, disabled.first);
        pucFontLabel& l = Label(c.settings, c.onPanel, 4500, c.heightTwips);
        form->Show(forms::vbModeless);
        forms::DoEvents();
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            l.SetEnabled(false);
            forms::DoEvents();
            EXPECT_EQ(forms::ImageOf(l), disabled.first);
            EXPECT_EQ(Shown(), disabled.second);
            l.SetEnabled(true);
            forms::DoEvents();
            EXPECT_EQ(forms::ImageOf(l), enabled.first);
            EXPECT_EQ(Shown(), enabled.second);
        }
        // Another caption is drawn, not taken from the looks kept for the old one.
        l.SetCaption("Select products to check");
        l.SetEnabled(false);
        l.SetEnabled(true);
        EXPECT_NE(forms::ImageOf(l), enabled.first);
        form->Unload();
    }
}

TEST_F(LabelTest, TransparentBackShowsTheContainer) {
    pucFontLabel& l = Label({{"Caption", "Select products"}, {"BackStyle", 0}}, true);
    form->Show();
    const QImage window = form->Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect at = form->flbHeader.Widget()->geometry();
    EXPECT_EQ(window.pixel(at.right() - 1, at.bottom() - 1), qRgb(0, 255, 0));      // the panel's green
    EXPECT_TRUE(InkOf(window.copy(at), qRgb(0, 0, 0), qRgb(0, 255, 0)).isValid());  // the text
    Save("label_transparent_on_panel", form->Window());
    l.SetBackStyle(1);
    const QImage opaque = form->Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(opaque.pixel(at.right() - 1, at.bottom() - 1), qRgb(255, 255, 255));
}

TEST_F(LabelTest, RedrawFalseSuppressesPaintsAndChangedStillComes) {
    pucFontLabel& l = Label({{"Caption", "Welcome"}});
    int changed = 0;
    form->flbHeader.Events.Changed = [&] { ++changed; };
    const QImage before = forms::ImageOf(l);
    l.SetRedraw(false);
    l.SetCaption("Select products to include in the Marlop process");
    l.Refresh();
    EXPECT_EQ(forms::ImageOf(l), before);
    EXPECT_EQ(changed, 1);
    l.SetRedraw(true);
    EXPECT_NE(forms::ImageOf(l), before);
    l.SetCaption(l.Caption());  // the same value: painted and announced again
    EXPECT_EQ(changed, 2);
}

TEST_F(LabelTest, APaintEndedByAnErrorLeavesRedrawOn) {
    // Not sited: the auto-size step needs the container (398) and ends the paint.
    auto lone = rt::New<pucFontLabel>();
    lone->SetRedraw(true);
    lone->SetAutoSize(true);
    lone->SetCaption("Header");
    EXPECT_TRUE(lone->Redraw());
    EXPECT_TRUE(Calls().empty());
    // Sited and auto-sized: a bad palette index after the first word goes to the tail; Redraw is on again.
    pucFontLabel& l = Label({{"Caption", "Header"}, {"AutoSize", true}, {"WordWrap", true}});
    EXPECT_THROW(l.SetCaption("a |color=q16|b"), rt::Error);
    EXPECT_TRUE(l.Redraw());
    const auto calls = Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0][0], "9");
    EXPECT_EQ(calls[0][3], "Refresh");
    EXPECT_NE(calls[0][6].find("<Command>color=q16</Command>"), std::string::npos) << calls[0][6];
    EXPECT_NE(calls[0][6].find("<ScaleMode>{Cannot dump external UDTs}</ScaleMode>"), std::string::npos);
    // Without AutoSize the same command is skipped silently.
    form->Unload();
    pucFontLabel& quiet = Label({{"Caption", "a |color=q16|b"}});
    (void)quiet;
    EXPECT_EQ(Calls().size(), calls.size());
}

TEST_F(LabelTest, SettersRefuseOutOfRangeValuesThroughTheirTail) {
    pucFontLabel& l = Label({{"Caption", "Header"}});
    const std::vector<std::pair<std::string, std::function<void()>>> table = {
        {"BorderStyle", [&] { l.SetBorderStyle(2); }},
        {"BorderStyle", [&] { l.SetBorderStyle(-1); }},
        {"BackStyle", [&] { l.SetBackStyle(2); }},
        {"Font", [&] { l.SetFont(nullptr); }},
    };
    // Each refusal is its writer's first step.
    const char* const lines[] = {"34485", "34485", "34525", "34360"};
    for (const auto& [name, call] : table) EXPECT_THROW(call(), rt::Error) << name;
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), table.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i][0], "380");
        EXPECT_EQ(calls[i][2], "pucFontLabel");
        EXPECT_EQ(calls[i][3], table[i].first);
        EXPECT_EQ(calls[i][5], lines[i]);
        EXPECT_EQ(calls[i][4], "Invalid property value");
        EXPECT_NE(calls[i][6].find("<qltErrorSource>Marlop.pucFontLabel</qltErrorSource>"), std::string::npos)
            << calls[i][6];
    }
    EXPECT_NE(calls[0][6].find("<pBackColor>{Cannot dump external UDTs}</pBackColor>"), std::string::npos);
    EXPECT_EQ(l.BorderStyle(), 0);
    EXPECT_EQ(l.BackStyle(), 1);
    // Any delimiter is taken.
    l.SetDelimiter("");
    l.SetDelimiter("##");
    EXPECT_EQ(l.Delimiter(), "##");
}

TEST_F(LabelTest, SettersStoreAnnounceAndRepaintInTheirOrder) {
    pucFontLabel& l = Label({{"Caption", "Header"}});
    std::vector<std::string> seen;
    form->flbHeader.PropertyChangedNotice = [&](const std::string& name) {
        const bool painted = forms::ImageOf(l).pixel(150, 50) == qRgb(0, 0, 255);
        seen.push_back(name + (painted ? " painted" : ""));
    };
    l.SetBackColor(0xFF0000);  // store; repaint; changed
    l.SetBackColor(0xFFFFFF);
    l.SetAutoSize(false);  // store; changed; repaint
    l.SetMousePointer(forms::vbArrow);
    EXPECT_EQ(seen, (std::vector<std::string>{"BackColor painted", "BackColor", "AutoSize", "MousePointer"}));
    seen.clear();
    l.Font()->SetBold(true);  // the shared font object: changed and repainted
    EXPECT_EQ(seen, std::vector<std::string>{"Font"});
}

TEST_F(LabelTest, StoredSettingsInLowerCaseAndWrittenBack) {
    auto fontObject = rt::New<platform::gdi::StdFont>();
    fontObject->SetName("Tahoma");
    fontObject->SetSize(8.25);
    pucFontLabel& l = Label({{"caption", "|B=1|Welcome|B=0|"},
                             {"font", fontObject.ToVariant()},
                             {"autosize", true},
                             {"wordwrap", true},
                             {"enabled", false}});
    EXPECT_EQ(l.Caption(), "|B=1|Welcome|B=0|");
    EXPECT_EQ(l.Font().Get(), fontObject.Get());
    EXPECT_TRUE(l.AutoSize());
    EXPECT_TRUE(l.WordWrap());
    EXPECT_FALSE(l.Enabled());
    EXPECT_TRUE(l.Redraw());
    auto saved = form->flbHeader.SaveProperties();
    std::vector<std::string> keys;
    for (const auto& [k, v] : saved->Settings()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"BackColor", "ForeColor", "Caption", "Font", "AutoSize",
                                              "WordWrap", "Enabled"}));
    form->Unload();
    // Without a caption: the container's name for the label; a new label takes every default.
    EXPECT_EQ(Label({}).Caption(), "flbHeader");
    form->Unload();
    form = rt::New<frmLabel>();
    form->Load();
    pucFontLabel& fresh = *form->flbHeader;
    EXPECT_EQ(fresh.Caption(), "flbHeader");
    EXPECT_EQ(fresh.Delimiter(), "|");
    EXPECT_EQ(fresh.ForeColor(), controls::SystemColor(8));
    EXPECT_EQ(fresh.BackColor(), controls::SystemColor(15));
    EXPECT_EQ(fresh.Font()->Name(), "Tahoma");
}

// A single border keeps its four edges however the label sizes itself: the image is shown inside it.
TEST_F(LabelTest, SingleBorderKeepsItsFourEdges) {
    constexpr int32_t kGreen = 0x00FF00;
    using Settings = std::vector<std::pair<std::string, rt::Variant>>;
    const struct {
        const char* name;
        Settings settings;
    } cases[] = {
        {"fixed", {}},
        {"auto size", {{"AutoSize", true}}},
        {"auto size and wrap", {{"AutoSize", true}, {"WordWrap", true}}},
        {"transparent auto size", {{"AutoSize", true}, {"BackStyle", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = c.settings;
        settings.insert(settings.end(), {{"Caption", "A wide first caption that the label grows to"},
                                         {"BorderStyle", 1},
                                         {"BackColor", kGreen}});
        pucFontLabel& l = Label(settings);
        form->Show(forms::vbModeless);
        forms::DoEvents();
        l.SetCaption("|color=0|Short");  // smaller than before
        forms::DoEvents();
        const QImage shown = controlstest::LogicalSample(Shown());
        ASSERT_GT(shown.width(), 8);
        int painted = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const bool edge = x < 2 || y < 2 || x >= shown.width() - 2 || y >= shown.height() - 2;
                if (!edge) continue;
                const QRgb p = shown.pixel(x, y);
                if (p == qRgb(0, 255, 0) || p == qRgb(0, 0, 0) || p == qRgb(255, 0, 0)) ++painted;
            }
        EXPECT_EQ(painted, 0);
        EXPECT_EQ(controlstest::LogicalSample(forms::ImageOf(l)).size(),
                  QSize(shown.width() - 4, shown.height() - 4));
        form->Unload();
    }
}

// Every border and back style, enabled and disabled, as PNG files to look at (with KESMO_PNG_DIR).
TEST_F(LabelTest, EveryBorderAndBackStyleRendersToPictures) {
    for (int border = 0; border <= 1; ++border)
        for (int back = 0; back <= 1; ++back)
            for (bool enabled : {true, false}) {
                Label({{"Caption",
                        "|b=1|Kesmo |b=0|Marlop Wizard: checks the maker's web service for |color=255|newer "
                        "versions|color=0| of the products installed on this machine, and lists them."},
                       {"AutoSize", true},
                       {"WordWrap", true},
                       {"BorderStyle", border},
                       {"BackStyle", back},
                       {"Enabled", enabled}},
                      true, 4500, 195);
                form->Show(forms::vbModeless);
                forms::DoEvents();
                EXPECT_GT(form->flbHeader.Height(), 195);
                Save("label_border" + std::to_string(border) + "_back" + std::to_string(back) +
                         (enabled ? "_enabled" : "_disabled"),
                     form->Window());
                form->Unload();
            }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LabelTest, WizardHeadersRenderToPictures) {
    pucFontLabel& l = Label({{"Caption",
                              "Welcome to the Kesmo Marlop Wizard.|BR||BR|This wizard checks the maker's web "
                              "service for newer versions of the products installed on this machine. To "
                              "start the Wizard, click the |B=1|Next |B=0|button."},
                             {"AutoSize", true},
                             {"WordWrap", true}},
                            true, 6000);
    form->Show();
    Save("label_wizard_page", form->Window());
    // A command applies from the word that ends after it: a blank comes before the command that ends a run.
    l.SetCaption(
        "|size=12||b=1|Results |b=0||size=8||br|Products with an upgrade are shown in "
        "|color=q12||b=1|bold red |color=0||b=0|and the others in |color=q8||i=1|grey italics; "
        "|color=0||i=0||u=1|double-click |u=0|a row to open the product's page, or |s=1|wait |s=0|press "
        "|font=DejaVu^_^Serif|Product Page |font=Tahoma|when done.");
    Save("label_mixed_markup", form->Window());
    l.SetEnabled(false);
    Save("label_mixed_disabled", form->Window());
    EXPECT_TRUE(Calls().empty());
}

}  // namespace
