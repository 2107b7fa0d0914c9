// Labels in real offscreen windows: auto size with and without word wrap, and text taller than its
// label ending in "..." with the whole text as tool tip, never a line cut through its letters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <vector>

#include "forms/Form.h"
#include "forms/Internal.h"
#include "gdi/qtapp.h"
#include "rt/ObjPtr.h"

namespace {

class frmLabels : public forms::Form {
  public:
    forms::Label lblLink{this, "lblLink"};
    forms::Label lblNote{this, "lblNote"};
    forms::Label lblBelow{this, "lblBelow"};

  protected:
    void Design() override {
        SetCaption("Labels");
        SetClientSize(6000, 3000);
        SetFont({"Tahoma", 8.25f});
        lblLink.Move(300, 300, 585, 195);
        lblNote.Move(300, 900, 3000, 405);
        lblBelow.Move(300, 1500, 3000, 195);
    }
};

const char* const kLong =
    "Object variable or With block variable not set while saving the customer record of account 104-2273 "
    "to the shared folder on the office server";

class Labels : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EnsureQtApplication();
        form = rt::New<frmLabels>();
        form->Load();
    }
    void TearDown() override { form->Unload(); }
    int Px(int32_t twips) { return static_cast<int>(std::lround(twips / 15.0)); }
    rt::ObjPtr<frmLabels> form;
};

TEST_F(Labels, AutoSizeTakesOneLineWithoutWordWrapAndGrowsDownWithIt) {
    struct Case {
        bool wordWrap;
        const char* caption;
        int lines;  // 0: as many as wrapping at the kept width needs
    } const cases[] = {
        {false, "View the knowledge base article for this error", 1},
        {false, "Download the fix", 1},
        {false, "First line\nsecond, longer line", 2},
        {true, kLong, 0},
        {true, "Short", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        forms::Label& label = form->lblLink;
        label.Move(300, 300, 1500, 195);
        label.SetWordWrap(c.wordWrap);
        label.SetAutoSize(true);
        label.SetCaption(c.caption);
        auto* widget = static_cast<QLabel*>(label.Widget());
        const QFontMetrics m(widget->font());
        const QString text = QString::fromUtf8(c.caption);
        if (c.wordWrap) {
            EXPECT_EQ(label.Width(), 1500);
            const int need = m.boundingRect(QRect(0, 0, 100, 100000), Qt::TextWordWrap, text).height();
            EXPECT_EQ(widget->height(), need);
        } else {
            int widest = 0;
            for (const QString& line : text.split('\n')) widest = std::max(widest, m.horizontalAdvance(line));
            EXPECT_GE(widget->width(), widest);
            EXPECT_LE(widget->width(), widest + 2);
            EXPECT_GE(widget->height(), m.height() * c.lines);
            EXPECT_LT(widget->height(), m.height() * (c.lines + 1));
        }
        EXPECT_EQ(label.Width(), widget->width() * 15);
        EXPECT_EQ(label.Height(), widget->height() * 15);
    }
    // A later, shorter caption shrinks an auto-sized label without word wrap again.
    form->lblLink.SetWordWrap(false);
    form->lblLink.SetCaption("Fix");
    EXPECT_LT(form->lblLink.Width(), 585);
}

// An auto-sized label without word wrap takes exactly the size Qt's own label measures for its text, in
// every font, alignment and border, and with text that is not plain.
TEST_F(Labels, AutoSizeWithoutWordWrapTakesTheLabelsOwnSizeHint) {
    const char* const captions[] = {"Kesmo Product Number P001",
                                    "Fix",
                                    "  padded  ",
                                    "Tab\there",
                                    "First line\nsecond, longer line",
                                    "Save && close",
                                    "<b>bold</b> words",
                                    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
                                    "Caf\xc3\xa9 \xe2\x82\xac 5",
                                    ""};
    for (int32_t alignment : {forms::vbLeftJustify, forms::vbRightJustify, forms::vbCenter})
        for (int32_t border : {0, 1})
            for (bool bold : {false, true})
                for (const char* caption : captions) {
                    SCOPED_TRACE(std::string(caption) + " alignment " + std::to_string(alignment) +
                                 " border " + std::to_string(border) + (bold ? " bold" : ""));
                    forms::Label& label = form->lblLink;
                    label.SetAlignment(alignment);
                    label.SetBorderStyle(border);
                    label.SetFontBold(bold);
                    label.SetWordWrap(false);
                    label.SetAutoSize(true);
                    label.SetCaption(caption);
                    auto* widget = static_cast<QLabel*>(label.Widget());
                    EXPECT_EQ(widget->size(), widget->sizeHint());
                    EXPECT_EQ(label.Width(), widget->width() * 15);
                }
}

// A one-line label draws its words from shaped words kept between captions; every pixel must match what
// QLabel draws for the same text, font, alignment and size, where the text fits and where it is cut.
TEST_F(Labels, OneLineTextDrawsTheSamePixelsAsQLabel) {
    const char* const captions[] = {
        "Kesmo Product Number P004",
        "Kesmo Product Number P004 Kesmo Product Number P005",
        "No Upgrade Available",
        "Upgrade Available 1.00.0011",
        "AV Tyre LTA Wo Yo Fly, To: \"quoted\" (x) [y] {z} 7/11 !?",
        "gjpqy WAVE fi fl ffi",
        "Tea Yard, A Type. We Vow 'T' \"Y\" L' A",
        "\xc3\x86r\xc3\xb8 \xc3\x87"
        "a va d\xc3\xa9j\xc3\xa0",
        "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac "
        "\xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0",
        "x"};
    struct Look {
        const char* family;
        float size;
        bool bold;
        bool italic;
    };
    std::vector<Look> looks = {{"Tahoma", 8.25f, false, false},
                               {"Tahoma", 8.25f, true, false},
                               {"Tahoma", 12.0f, false, true},
                               {"Times New Roman", 9.75f, false, false}};
    // A serif that kerns letters against the blank beside them ("e A", "o W"), so the words of a line
    // do not sit at the sums of their advances; the tests' own fonts do not do that. Loaded by its file,
    // so the other tests never see it.
    const char* const kKerningSerif[] = {"/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
                                         "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf",
                                         "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf"};
    bool kerningSerif = true;
    for (const char* file : kKerningSerif)
        kerningSerif = QFontDatabase::addApplicationFont(file) >= 0 && kerningSerif;
    if (kerningSerif) {
        looks.push_back({"Liberation Serif", 9.75f, false, false});
        looks.push_back({"Liberation Serif", 12.0f, true, false});
        looks.push_back({"Liberation Serif", 8.25f, false, true});
    } else {
        std::printf(
            "fonts-liberation is not installed: the one-line labels are compared without a kerning "
            "serif\n");
    }
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignRight | Qt::AlignVCenter,
                                        Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignLeft | Qt::AlignBottom,
                                        Qt::AlignHCenter | Qt::AlignTop};
    auto* widget = static_cast<QLabel*>(form->lblLink.Widget());
    QLabel plain(widget->parentWidget());
    for (const Look& look : looks)
        for (const char* caption : captions) {
            // Auto size without word wrap, then other sizes than the text's own.
            form->lblLink.SetWordWrap(false);
            form->lblLink.SetAutoSize(true);
            form->lblLink.SetCaption(caption);
            ASSERT_FALSE(widget->wordWrap());
            QFont font(look.family);
            font.setPointSizeF(look.size);
            font.setBold(look.bold);
            font.setItalic(look.italic);
            widget->setFont(font);
            const int natural = QFontMetrics(font).horizontalAdvance(QString::fromUtf8(caption));
            // Wider than the text by an odd number of pixels, just as wide, and too narrow and low.
            for (QSize size : {QSize(natural + 37, 31), QSize(natural, QFontMetrics(font).height()),
                               QSize(natural * 2 / 3, 9)})
                for (Qt::Alignment alignment : alignments) {
                    SCOPED_TRACE(std::string(caption) + " " + look.family + " " + std::to_string(look.size) +
                                 " width " + std::to_string(size.width()) + " alignment " +
                                 std::to_string(int(alignment)));
                    widget->setAlignment(alignment);
                    widget->resize(size);
                    plain.setFont(font);
                    plain.setAlignment(alignment);
                    plain.setPalette(widget->palette());
                    plain.setAutoFillBackground(widget->autoFillBackground());
                    plain.setText(widget->text());
                    plain.resize(size);
                    const QImage ours = widget->grab().toImage();
                    const QImage theirs = plain.grab().toImage();
                    ASSERT_EQ(ours.size(), theirs.size());
                    EXPECT_TRUE(ours == theirs);
                }
        }
}

TEST_F(Labels, TextTallerThanItsLabelEndsInDotsWithTheWholeTextAsToolTip) {
    forms::Label& note = form->lblNote;  // 3000 x 405 twips: two lines of 13 pixels in 27
    auto* widget = dynamic_cast<QLabel*>(note.Widget());
    note.SetCaption("Two words");
    EXPECT_EQ(widget->toolTip(), "");
    note.SetCaption(kLong);
    EXPECT_EQ(widget->toolTip(), QString::fromUtf8(kLong));
    EXPECT_EQ(note.ToolTipText(), "");  // the program's own tool tip is still none
    EXPECT_EQ(note.Caption(), kLong);

    // What is drawn: whole lines only, the second ending in "...", nothing in the rows below them.
    form->Show();
    QImage shot = widget->grab().toImage();
    const QFontMetrics m(widget->font());
    int lowestInk = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) lowestInk = y;
    EXPECT_GE(lowestInk, m.height());      // a second line is drawn
    EXPECT_LT(lowestInk, 2 * m.height());  // and nothing of a third
    const QStringList shown = static_cast<forms::LabelWidget*>(widget)->ShownText().split('\n');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].endsWith("..."));
    EXPECT_LE(m.horizontalAdvance(shown[1]), widget->width());
    EXPECT_TRUE(QString::fromUtf8(kLong).startsWith(shown[0]));

    // A tool tip of the program's own wins over the whole text.
    note.SetToolTipText("Description of the error");
    EXPECT_EQ(widget->toolTip(), "Description of the error");
    // Grown to hold the text, the label shows it all and the tool tip is the program's again.
    note.SetToolTipText("");
    note.Move(300, 900, 3000, 1500);
    EXPECT_EQ(widget->toolTip(), "");
}

// A wrapped label keeps its text's measure and shown lines: asked again (a tool tip, a paint) with its
// text, width, font and alignment unchanged it lays nothing out, and any change of those lays it out
// afresh, to what a new label of that state shows.
TEST_F(Labels, AWrappedLabelLaysOutAgainOnlyWhenItsTextWidthFontOrAlignmentChanges) {
    forms::Label& note = form->lblNote;  // 3000 x 405 twips
    auto* widget = static_cast<forms::LabelWidget*>(note.Widget());
    form->Show();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool laysOut;
    } const steps[] = {
        {"long caption", [&] { note.SetCaption(kLong); }, true},
        {"same caption", [&] { note.SetCaption(kLong); }, false},
        {"refresh", [&] { note.Refresh(); }, false},
        {"wider", [&] { note.Move(300, 900, 3600, 405); }, true},
        {"taller, still cut", [&] { note.Move(300, 900, 3600, 600); }, true},
        {"bold", [&] { note.SetFontBold(true); }, true},
        {"larger", [&] { note.SetFontSize(11); }, true},
        {"centred", [&] { note.SetAlignment(forms::vbCenter); }, true},
        {"narrower", [&] { note.Move(300, 900, 2000, 600); }, true},
        {"short caption", [&] { note.SetCaption("Two words"); }, true},
        {"long again, tall enough", [&] { note.Move(300, 900, 3000, 3000), note.SetCaption(kLong); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = widget->wrapsLaidOut;
        step.change();
        forms::DoEvents();
        const auto Ask = [&] {
            widget->grab();
            return std::tuple(widget->ShownText(), widget->NeededHeight(), widget->Elided());
        };
        const auto answers = Ask();
        EXPECT_EQ(widget->wrapsLaidOut > before, step.laysOut);
        const int laidOut = widget->wrapsLaidOut;
        EXPECT_EQ(Ask(), answers);
        EXPECT_EQ(widget->wrapsLaidOut, laidOut) << "an unchanged label was laid out again";
        forms::LabelWidget fresh(nullptr);
        fresh.setWordWrap(true);
        fresh.setFont(widget->font());
        fresh.setAlignment(widget->alignment());
        fresh.setText(widget->text());
        fresh.resize(widget->size());
        ASSERT_EQ(fresh.contentsRect(), widget->contentsRect());
        EXPECT_EQ(std::tuple(fresh.ShownText(), fresh.NeededHeight(), fresh.Elided()), answers);
    }
}

TEST_F(Labels, CaptionsShowTheirCharactersNeverMarkup) {
    auto* widget = static_cast<forms::LabelWidget*>(form->lblNote.Widget());
    const std::string html = "<b>Bold</b> &amp; <a href='x'>link</a>";
    form->lblNote.SetUseMnemonic(false);
    form->lblNote.SetCaption(html);
    EXPECT_EQ(widget->textFormat(), Qt::PlainText);
    EXPECT_EQ(widget->ShownText(), QString::fromStdString(html));
}

TEST_F(Labels, AMegabyteOfTextEndsInDotsWithTheWordsThatFit) {
    forms::Label& note = form->lblNote;
    std::string huge;
    while (huge.size() < (1u << 20)) huge += kLong, huge += ' ';
    note.SetCaption(huge);
    form->Show();
    auto* widget = static_cast<forms::LabelWidget*>(note.Widget());
    const QStringList shown = widget->ShownText().split('\n');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].endsWith("..."));
    const QString cut = shown[1].chopped(3);
    EXPECT_LE(QFontMetrics(widget->font()).horizontalAdvance(shown[1]), widget->width());
    // Cut after a whole word: the next character of the text is the space after it.
    const QString text = QString::fromStdString(huge);
    const qsizetype at = text.indexOf(cut, shown[0].size());
    ASSERT_GE(at, 0);
    EXPECT_EQ(text[at + cut.size()], QLatin1Char(' '));
    widget->grab();  // drawn without stalling
}

// More new words in one caption than a font's table of shaped words holds: the table starts afresh in the
// middle of the line, and the words placed before stay whole for its paint.
TEST_F(Labels, ALineOfMoreNewWordsThanTheTableHoldsDrawsAsQLabel) {
    QString caption;
    for (int i = 0; i < 4200; ++i)
        caption += (i ? QStringLiteral(" w") : QStringLiteral("w")) + QString::number(i);
    forms::Label& label = form->lblLink;
    label.SetWordWrap(false);
    label.SetAutoSize(true);
    label.SetCaption(caption.toStdString());
    auto* widget = static_cast<QLabel*>(label.Widget());
    widget->resize(400, 20);
    QLabel plain(widget->parentWidget());
    plain.setFont(widget->font());
    plain.setAlignment(widget->alignment());
    plain.setPalette(widget->palette());
    plain.setAutoFillBackground(widget->autoFillBackground());
    plain.setText(widget->text());
    plain.resize(widget->size());
    EXPECT_TRUE(widget->grab().toImage() == plain.grab().toImage());
}

// What reaches the widgets of a window: the regions painted, and moves and resizes.
struct Deliveries : QObject {
    QHash<QObject*, QRegion> painted;
    QHash<QObject*, int> paints, geometry;
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Paint:
                painted[target] += static_cast<QPaintEvent*>(event)->region();
                ++paints[target];
                break;
            case QEvent::Move:
            case QEvent::Resize:
                ++geometry[target];
                break;
            default:
                break;
        }
        return false;
    }
    void Clear() { painted.clear(), paints.clear(), geometry.clear(); }
};

// The progress window's way to name the product being checked: a new caption, then Refresh. Only the
// label is laid out, once, and only its own rectangle (what it covered and covers now) is painted; a Refresh
// with nothing changed paints it again without laying it out.
TEST_F(Labels, ACaptionChangeLaysOutAndPaintsOnlyItsOwnLabel) {
    forms::Label& label = form->lblLink;
    label.SetWordWrap(false);
    label.SetAutoSize(true);
    label.SetFontBold(true);
    form->lblNote.SetCaption("Please wait, checking for available product upgrades...");
    form->lblBelow.SetCaption("Below");
    label.SetCaption("Kesmo Product Number P000");
    form->Show();
    forms::DoEvents();
    auto* widget = static_cast<forms::LabelWidget*>(label.Widget());
    QWidget* window = widget->window();
    Deliveries seen;
    qApp->installEventFilter(&seen);
    struct Step {
        const char* caption;  // null: Refresh alone
        int layouts;          // times the caption is laid out
    } const steps[] = {
        {nullptr, 0},
        {"Kesmo Product Number P001", 1},
        {nullptr, 0},
        {"Kesmo Product Number P001 with a much longer name", 1},
        {"Fix", 1},
        {"Kesmo Product Number P001", 1},
        {"Kesmo Product Number P001", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.caption ? step.caption : "Refresh");
        seen.Clear();
        const QRect before = widget->geometry();
        const int placed = widget->linesPlaced;
        if (step.caption) label.SetCaption(step.caption);
        label.Refresh();
        forms::DoEvents();
        EXPECT_EQ(widget->linesPlaced - placed, step.layouts);
        EXPECT_EQ(seen.paints.value(widget), 1);
        EXPECT_EQ(seen.painted.value(widget), QRegion(widget->rect()));
        // The window paints only the background under the label, where it was and where it is.
        EXPECT_TRUE(seen.painted.value(window).subtracted(QRegion(before) + widget->geometry()).isEmpty());
        for (QWidget* other : {form->lblNote.Widget(), form->lblBelow.Widget()}) {
            EXPECT_EQ(seen.paints.value(other), 0);
            EXPECT_EQ(seen.geometry.value(other), 0);
        }
        EXPECT_EQ(seen.geometry.value(window), 0);
        // What the window holds after painting only that much is the window drawn afresh: no letters of
        // a longer caption are left beside a shorter one.
        QPaintDevice* device = window->backingStore()->paintDevice();
        ASSERT_TRUE(device && device->devType() == QInternal::Image);
        const QImage held = static_cast<QImage*>(device)->convertToFormat(QImage::Format_RGB32);
        qApp->removeEventFilter(&seen);
        EXPECT_TRUE(held == window->grab().toImage().convertToFormat(QImage::Format_RGB32));
        qApp->installEventFilter(&seen);
    }
    qApp->removeEventFilter(&seen);
}

}  // namespace
