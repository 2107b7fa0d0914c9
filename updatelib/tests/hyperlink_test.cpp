// The hyperlink label hosted on a real offscreen form: a new instance and the property bag, the setters'
// notices, painting in pixels, the hover highlight with its timer, launching through a stand-in opener,
// the focus kept with its frame (Tab stop on) or passed on (off), Enter and Space, the text splitter and the
// failure road through the trap.
#include "TessityFixture.h"
#include "errorlib/tests/Drive.h"
#include "forms/OwnTimerTestHooks.h"
#include "forms/UserControlTestHooks.h"
#include "platform/forms/tests/FormState.h"
#include "platform/shell/tests/OpenerRecord.h"
#include "updatelib/pucHyperlinkLabel.h"

#include <forms/Form.h>
#include <forms/TimerClock.h>
#include <forms/UserControl.h>
#include <gdi/StdFont.h>
#include <gdi/gdi.h>
#include <rt/App.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

using tessityfixture::Sandbox;

struct HyperlinkLabelTestAccess {
    static bool Highlighted(const pucHyperlinkLabel& l) { return l.UMP; }
    static bool TimerRunning(pucHyperlinkLabel& l) { return forms::TimerEnabled(l.tmrHighlight); }
    static int32_t TimerInterval(pucHyperlinkLabel& l) { return forms::TimerInterval(l.tmrHighlight); }
    static forms::OwnTimer& Timer(pucHyperlinkLabel& l) { return l.tmrHighlight; }
};
using Access = HyperlinkLabelTestAccess;

namespace {

class frmHost : public forms::Form {
  public:
    forms::TextBox txtBefore{this, "txtBefore"};
    forms::UserControlSite<pucHyperlinkLabel> hypLink{this, "hypLink"};
    forms::TextBox txtAfter{this, "txtAfter"};
    rt::ObjPtr<forms::PropertyBag> bag;  // stored settings; none: a newly placed label
    bool placed = true;                  // false: the design leaves the label's size to it
    bool tabStop = false;                // as the login dialog places its labels

  protected:
    void Design() override {
        SetClientSize(6000, 2700);
        SetFont({"Tahoma", 8.25f});
        SetBackColor(0x8000000F);
        txtBefore.Move(120, 120, 2400, 285);
        if (placed) hypLink.Move(120, 600, 4500, 285);
        hypLink.SetTabStop(tabStop);
        if (bag) hypLink.SetProperties(bag);
        txtAfter.Move(120, 1800, 2400, 285);
    }
};

void Shot(QWidget* widget, const std::string& name) {
    const char* dir = std::getenv("KESMO_SHOT_DIR");
    if (dir && *dir && widget)
        widget->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The columns and rows that hold pixels of `rgb` in the label's image: left, top, right, bottom
// (exclusive, logical pixels); all -1 when there are none.
struct Extent {
    int left = -1, top = -1, right = -1, bottom = -1;
};
// Where text of colour `rgb` is: text is smoothed, so a pixel counts when it lies on the way from the
// paper (the image's commonest colour) to `rgb`, at least a quarter of it.
Extent PixelsOf(const QImage& image, QRgb rgb) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb paper = 0;
    int most = -1;
    for (const auto& [colour, n] : counts)
        if (n > most) std::tie(paper, most) = std::tie(colour, n);
    const int d[3] = {qRed(rgb) - qRed(paper), qGreen(rgb) - qGreen(paper), qBlue(rgb) - qBlue(paper)};
    const int k = std::abs(d[0]) >= std::max(std::abs(d[1]), std::abs(d[2])) ? 0
                  : std::abs(d[1]) >= std::abs(d[2])                         ? 1
                                                                             : 2;
    Extent e;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            bool ink = (p & 0xFFFFFF) == (rgb & 0xFFFFFF);
            if (!ink && d[k] != 0) {
                const int got[3] = {qRed(p) - qRed(paper), qGreen(p) - qGreen(paper),
                                    qBlue(p) - qBlue(paper)};
                const double a = double(got[k]) / d[k];
                ink = a >= 0.25 && a <= 1.01;
                for (int i = 0; i < 3 && ink; ++i) ink = std::abs(got[i] - a * d[i]) <= 3;
            }
            if (!ink) continue;
            if (e.left < 0 || x < e.left) e.left = x;
            if (e.top < 0) e.top = y;
            e.right = std::max(e.right, x + 1);
            e.bottom = y + 1;
        }
    // In logical pixels: the image holds the screen's device pixels.
    const double ratio = image.devicePixelRatio();
    if (e.left >= 0 && ratio != 1.0) {
        using platform::gdi::LogicalPixel;
        e = Extent{int(LogicalPixel(e.left, ratio)), int(LogicalPixel(e.top, ratio)),
                   int(LogicalPixel(e.right - 1, ratio)) + 1, int(LogicalPixel(e.bottom - 1, ratio)) + 1};
    }
    return e;
}

QRgb Rgb(OLE_COLOR colour) {
    COLORREF c = 0;
    OleTranslateColor(colour, nullptr, &c);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

void Move(QWidget* target, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

void ClickOn(QWidget* target) {
    const QPoint at(2, 2);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
}

// Processes events until `done` or two seconds have passed.
template <class F>
bool WaitFor(F done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Counts the events of the given kinds that reach a widget while it lives.
struct EventCounter : QObject {
    EventCounter(QWidget* widget, std::initializer_list<QEvent::Type> kinds) : types(kinds) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (std::find(types.begin(), types.end(), event->type()) != types.end()) ++count;
        return false;
    }
    std::vector<QEvent::Type> types;
    int count = 0;
};

// A form whose only focusable controls are hyperlink labels.
class frmLinks : public forms::Form {
  public:
    forms::ControlArray<forms::UserControlSite<pucHyperlinkLabel>> hypLinks{this, "hypLinks", 3};

  protected:
    void Design() override {
        SetClientSize(4800, 1800);
        for (int16_t i = 0; i < 3; ++i) {
            hypLinks(i).Move(120, 120 + 400 * i, 3000, 285);
            hypLinks(i).SetProperties({{"caption", "Link " + std::to_string(i)}});
        }
    }
};

class Hyperlink : public ::testing::Test {
  protected:
    Hyperlink() {
        record = (box.dir / "record").string();
        tessityfixture::RegisterRecorder(record);
        host = rt::New<frmHost>();
    }
    ~Hyperlink() override {
        host->Unload();
        unsetenv("KESMO_OPENER");
    }
    pucHyperlinkLabel& Label() { return *host->hypLink; }
    QWidget* Surface() { return host->hypLink.Widget(); }
    // A stand-in opener that writes its folder, argument count and first argument.
    void UseOpener() {
        auto path = box.dir / "opener";
        std::ofstream(path) << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$PWD\" \"$#\" \"$1\" >> '"
                            << (box.dir / "opened").string() << "'\n";
        chmod(path.c_str(), 0755);
        setenv("KESMO_OPENER", path.c_str(), 1);
    }
    // What the openers wrote, once `starts` of them have (the shell does not wait for them).
    std::vector<std::string> Opened(size_t starts = 0) {
        return openertest::WaitForLines(box.dir / "opened", starts);
    }

    Sandbox box;
    std::string record;
    rt::ObjPtr<frmHost> host;
};

TEST_F(Hyperlink, ANewLabelAndOneReadFromAnEmptyBagStartAlike) {
    for (bool fromBag : {false, true}) {
        SCOPED_TRACE(fromBag);
        host = rt::New<frmHost>();
        if (fromBag) host->bag = rt::New<forms::PropertyBag>();
        host->Show();
        pucHyperlinkLabel& l = Label();
        EXPECT_EQ(l.Caption(), "hypLink");
        EXPECT_EQ(l.Font()->Name(), "Tahoma");
        EXPECT_DOUBLE_EQ(l.Font()->Size(), 8.25);
        EXPECT_EQ(l.HighlightColor(), 0x00FF0000u);
        EXPECT_EQ(l.ForeColor(), 0x80000012u);
        EXPECT_EQ(l.BackColor(), 0x8000000Fu);
        EXPECT_TRUE(l.Enabled());
        EXPECT_FALSE(l.AutoSize());
        EXPECT_FALSE(l.WordWrap());
        EXPECT_EQ(l.Alignment(), 0);
        EXPECT_EQ(l.Command(), "");
        EXPECT_EQ(l.BorderStyle(), 0);
        EXPECT_EQ(l.MousePointer(), 99);
        EXPECT_FALSE(Access::Highlighted(l));
        EXPECT_FALSE(Access::TimerRunning(l));
        EXPECT_EQ(Access::TimerInterval(l), 1);
        EXPECT_EQ(host->hypLink.ChangedProperties(), (std::vector<std::string>{"Font", "Caption"}));
        // Drawn at once in the button text colour.
        EXPECT_GT(PixelsOf(forms::ImageOf(l), Rgb(0x80000012)).right, 0);
        host->Unload();
    }
}

TEST_F(Hyperlink, ThePropertyBagRoundTrip) {
    host->Show();
    pucHyperlinkLabel& l = Label();
    auto font = rt::New<platform::gdi::StdFont>();
    font->SetName("DejaVu Serif");
    font->SetSize(12);
    l.SetFont(font);
    l.SetForeColor(0x00336699);
    l.SetHighlightColor(0x000000FF);
    l.SetCaption("Read the release notes for Kesmo Marlop 1.00.0011 & Tessity");
    l.SetBackColor(0x80000005);
    l.SetCommand("");
    l.SetBorderStyle(1);
    l.SetAutoSize(true);
    l.SetWordWrap(true);
    l.SetAlignment(2);
    l.SetEnabled(false);
    EXPECT_EQ(l.MousePointer(), 0);  // an empty command shows the default pointer
    auto bag = host->hypLink.SaveProperties();
    const auto& stored = bag->Settings();
    std::vector<std::string> names;
    for (const auto& [name, value] : stored) names.push_back(name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Font", "ForeColor", "HighlightColor", "Caption", "BackColor",
                                        "BorderStyle", "AutoSize", "WordWrap", "Alignment", "Enabled"}));
    EXPECT_EQ(bag->ReadProperty("Enabled").Kind(), rt::vbInteger);
    EXPECT_EQ(bag->ReadProperty("Enabled").AsString(), "0");
    EXPECT_EQ(bag->ReadProperty("ForeColor").AsString(), "3368601");

    // Read back: the same state, and the pointer is the hand again whatever the command.
    host->Unload();
    host->bag = bag;
    host->Show();
    pucHyperlinkLabel& r = Label();
    EXPECT_EQ(r.Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(r.ForeColor(), 0x00336699u);
    EXPECT_EQ(r.HighlightColor(), 0x000000FFu);
    EXPECT_EQ(r.Caption(), "Read the release notes for Kesmo Marlop 1.00.0011 & Tessity");
    EXPECT_EQ(r.BackColor(), 0x80000005u);
    EXPECT_EQ(r.BorderStyle(), 1);
    EXPECT_TRUE(r.AutoSize());
    EXPECT_TRUE(r.WordWrap());
    EXPECT_EQ(r.Alignment(), 2);
    EXPECT_FALSE(r.Enabled());
    EXPECT_EQ(r.MousePointer(), 99);
    // The pointer's picture is the links' hand the component carries, pointing with its fingertip.
    ICONINFO hand{};
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(static_cast<intptr_t>(r.MouseIcon()->Handle())), &hand));
    EXPECT_FALSE(hand.fIcon);
    EXPECT_EQ(hand.xHotspot, 12u);
    EXPECT_EQ(hand.yHotspot, 5u);
    DeleteObject(hand.hbmMask);
    DeleteObject(hand.hbmColor);
    Shot(host->Window(), "hyperlink-read-back");

    // Enabled true is left out; keys are found in any letter case.
    r.SetEnabled(true);
    EXPECT_EQ(host->hypLink.SaveProperties()->ReadProperty("Enabled", "not stored").AsString(), "not stored");
    host->Unload();
    host->bag =
        rt::ObjPtr<forms::PropertyBag>(new forms::PropertyBag({{"caption", "Contact Technical Support"},
                                                               {"COMMAND", "mailto:support@kesmo.example"},
                                                               {"enabled", 0}}));
    host->Show();
    EXPECT_EQ(Label().Command(), "mailto:support@kesmo.example");
    EXPECT_FALSE(Label().Enabled());
}

TEST_F(Hyperlink, SettersReportInTheirOrder) {
    host->Show();
    pucHyperlinkLabel& l = Label();
    std::vector<std::string> told;
    std::vector<int> leftOfText;  // where the caption's pixels begin when each notice arrives
    host->hypLink.PropertyChangedNotice = [&](const std::string& name) {
        told.push_back(name);
        leftOfText.push_back(PixelsOf(forms::ImageOf(l), Rgb(l.ForeColor())).left);
    };
    l.SetCommand("http://www.kesmo.example/apps/profiles/register.asp");
    EXPECT_EQ(told, (std::vector<std::string>{"MousePointer", "Font", "Command"}));
    EXPECT_EQ(l.MousePointer(), 99);
    told.clear();
    l.SetHighlightColor(0x00FF0000);
    l.SetHighlightColor(0x00FF0000);
    EXPECT_EQ(told, (std::vector<std::string>{"HighlightColor", "HighlightColor"}));
    // Alignment repaints before it reports: the notice already sees the caption at the right edge.
    told.clear();
    leftOfText.clear();
    const int leftAligned = PixelsOf(forms::ImageOf(l), Rgb(l.ForeColor())).left;
    l.SetAlignment(1);
    ASSERT_EQ(told, (std::vector<std::string>{"Alignment"}));
    EXPECT_GT(leftOfText[0], leftAligned + 50);
    // So does Enabled.
    told.clear();
    l.SetEnabled(false);
    EXPECT_EQ(told, (std::vector<std::string>{"Enabled"}));

    // Out of the 16-bit range: overflow, reported, and the alignment stays.
    try {
        l.SetAlignment(70000);
        FAIL() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 65535);
    }
    EXPECT_EQ(l.Alignment(), 1);
    auto calls = tessityfixture::ReadRecord(record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<std::string>{calls[0][0], calls[0][2], calls[0][3], calls[0][5]}),
              (std::vector<std::string>{"6", "pucHyperlinkLabel", "Alignment", "10460"}));
    EXPECT_NE(calls[0][6].find("<Parameters>\r\n    <NewVal>70000</NewVal>\r\n</Parameters>"),
              std::string::npos);
    EXPECT_NE(
        calls[0][6].find("<ModuleVariables>\r\n    <Cap>hypLink</Cap>\r\n    <Cmnd>http://www.kesmo.example/"
                         "apps/profiles/register.asp</Cmnd>\r\n    <HCol>16711680</HCol>\r\n    "
                         "<NCol>-2147483630</NCol>\r\n    <UMP>False</UMP>\r\n    <ASize>False</ASize>\r\n "
                         "   <WWrap>False</WWrap>\r\n    <TxtAlign>1</TxtAlign>\r\n    <Active>0</Active>\r\n"
                         "</ModuleVariables>"),
        std::string::npos)
        << calls[0][6];
}

TEST_F(Hyperlink, PaintingInPixels) {
    host->Show();
    pucHyperlinkLabel& l = Label();
    const QRgb text = Rgb(0x80000012);
    l.SetCaption("Terms & Conditions of the Kesmo Software licence");
    // The ampersand is drawn: the caption is as wide as its whole text.
    const Extent full = PixelsOf(forms::ImageOf(l), text);
    EXPECT_EQ(full.top >= 0, true);
    EXPECT_LE(full.right - full.left, l.TextWidth("Terms & Conditions of the Kesmo Software licence"));
    EXPECT_GT(full.right - full.left, l.TextWidth("Terms Conditions of the Kesmo Software licence"));

    // Auto size without word wrap: the label takes the caption's size, in twips.
    l.SetAutoSize(true);
    EXPECT_EQ(host->hypLink.Width(), l.TextWidth(l.Caption()) * 15);
    EXPECT_EQ(host->hypLink.Height(), l.TextHeight(l.Caption()) * 15);
    Shot(Surface(), "hyperlink-autosize");

    // Word wrap: the width stays, the height follows the wrapped lines (with auto size off too).
    l.SetAutoSize(false);
    host->hypLink.SetWidth(1800);
    l.SetWordWrap(true);
    const int line = l.TextHeight("X");
    EXPECT_EQ(host->hypLink.Width(), 1800);
    EXPECT_GE(host->hypLink.Height(), 3 * line * 15);
    EXPECT_EQ(host->hypLink.Height() % (line * 15), 0);
    Shot(Surface(), "hyperlink-wordwrap");
    l.SetWordWrap(false);
    host->hypLink.Move(120, 600, 4500, 285);

    struct Case {
        int32_t alignment;
        bool atRight, centred;
    } cases[] = {
        {0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}, {-7, false, false}};
    l.SetCaption("Email my password");
    const int width = l.ScaleWidth();
    const int textWidth = l.TextWidth("Email my password");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        l.SetAlignment(c.alignment);
        const Extent e = PixelsOf(forms::ImageOf(l), text);
        if (c.atRight)
            EXPECT_GE(e.left, width - textWidth - 1);
        else if (c.centred)
            EXPECT_NEAR(e.left, (width - textWidth) / 2, 2);
        else
            EXPECT_LE(e.left, 1);
        EXPECT_EQ(e.top >= 0 && e.top <= 3, true);  // from the top edge
    }
    l.SetAlignment(0);

    // A NUL ends the caption.
    l.SetCaption(std::string("Email\0 my password", 18));
    const Extent cut = PixelsOf(forms::ImageOf(l), text);
    EXPECT_LE(cut.right - cut.left, l.TextWidth("Email"));
}

TEST_F(Hyperlink, HoverHighlightEndsByPolling) {
    host->Show();
    pucHyperlinkLabel& l = Label();
    l.SetCaption("No profile? Click here to create one");
    l.SetHighlightColor(0x00FF0000);
    QWidget* surface = Surface();
    const QPoint inside = surface->mapToGlobal(QPoint(5, 5));
    QCursor::setPos(inside);
    Move(surface, QPoint(5, 5));
    EXPECT_TRUE(Access::Highlighted(l));
    EXPECT_TRUE(Access::TimerRunning(l));
    const Extent blue = PixelsOf(forms::ImageOf(l), qRgb(0, 0, 255));
    ASSERT_GE(blue.left, 0);
    // Underlined: the highlighted caption reaches lower than the normal one.
    EXPECT_TRUE(l.Font()->Underline());
    Shot(surface, "hyperlink-highlighted");

    // Still over the label: ticks change nothing and paint nothing. They come at every tick of the
    // platform's clock (64 a second), none between two.
    int ticks = 0;
    std::vector<int64_t> clockTicks;
    auto tick = Access::Timer(l).Timer;
    Access::Timer(l).Timer = [&] {
        ++ticks;
        clockTicks.push_back(forms::ClockTickNow());
        tick();
    };
    EXPECT_TRUE(WaitFor([&] { return ticks >= 1; }));  // the highlight's own paint has been shown
    EventCounter paints(surface, {QEvent::Paint, QEvent::UpdateRequest});
    const QImage highlighted = forms::ImageOf(l);
    EXPECT_TRUE(WaitFor([&] { return ticks >= 6; }));
    EXPECT_EQ(paints.count, 0);
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < clockTicks.size(); ++i) gaps.push_back(clockTicks[i] - clockTicks[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    EXPECT_GE(gaps.front(), 1);
    EXPECT_EQ(gaps[gaps.size() / 2], 1);  // on a loaded machine one may come late
    EXPECT_EQ(forms::ImageOf(l), highlighted);
    EXPECT_TRUE(Access::Highlighted(l));
    // A new fore colour waits while highlighted.
    l.SetForeColor(0x00008000);
    EXPECT_LT(PixelsOf(forms::ImageOf(l), qRgb(0, 0x80, 0)).left, 0);

    // Off the label onto the form: the next tick ends the highlight.
    QCursor::setPos(host->Window()->mapToGlobal(QPoint(300, 150)));
    EXPECT_TRUE(WaitFor([&] { return !Access::Highlighted(l); }));
    EXPECT_FALSE(Access::TimerRunning(l));
    EXPECT_FALSE(l.Font()->Underline());
    EXPECT_LT(PixelsOf(forms::ImageOf(l), qRgb(0, 0, 255)).left, 0);
    EXPECT_GE(PixelsOf(forms::ImageOf(l), qRgb(0, 0x80, 0)).left, 0);
    Shot(surface, "hyperlink-normal");

    // Disabled: a move changes nothing.
    l.SetEnabled(false);
    QCursor::setPos(inside);
    Move(surface, QPoint(5, 5));
    EXPECT_FALSE(Access::Highlighted(l));
    EXPECT_FALSE(Access::TimerRunning(l));
}

TEST_F(Hyperlink, MouseEventsArePassedOnUnchanged) {
    std::vector<std::string> seen;
    auto record = [&seen](const char* name) {
        return [&seen, name](int16_t& Button, int16_t& Shift, float& x, float& y) {
            seen.push_back(std::string(name) + " " + std::to_string(Button) + " " + std::to_string(Shift) +
                           " " + std::to_string(static_cast<int>(x)) + "," +
                           std::to_string(static_cast<int>(y)));
        };
    };
    host->hypLink.Events.MouseDown = record("down");
    host->hypLink.Events.MouseUp = record("up");
    host->hypLink.Events.MouseMove = record("move");
    host->hypLink.Events.DblClick = [&seen] { seen.push_back("dblclick"); };
    host->hypLink.Events.Click = [&seen] { seen.push_back("click"); };
    host->Show();
    QWidget* surface = Surface();
    const QPoint at(7, 4);
    QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QApplication::sendEvent(surface, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(surface, &release);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, surface->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &twice);
    Move(surface, QPoint(3, 2));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"down 1 1 7,4", "up 1 1 7,4", "click", "dblclick", "move 0 0 3,2"}));
}

TEST_F(Hyperlink, AClickOpensTheCommandThroughTheShell) {
    UseOpener();
    std::vector<std::pair<int32_t, std::string>> errors;
    int clicks = 0;
    host->hypLink.Events.Error = [&errors](int32_t& ErrNum, std::string& ErrMsg) {
        errors.emplace_back(ErrNum, ErrMsg);
    };
    host->hypLink.Events.Click = [&clicks] { ++clicks; };
    host->Show();
    pucHyperlinkLabel& l = Label();

    // No command: Click, nothing opened.
    ClickOn(Surface());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Opened().empty());

    const std::string folder = rt::App().Path();
    struct Case {
        std::string command;
        bool opens;
        int32_t error;  // 0: no Error event
    } cases[] = {
        {"http://www.kesmo.example/apps/profiles/register.asp", true, 0},
        {"HTTPS://www.kesmo.example/apps/profiles/emailpassword.asp?user=j%20smith", true, 0},
        {"mailto:support@kesmo.example?subject=Login%20problem", true, 0},
        {(box.dir / "My Documents" / "release notes.txt").string(), true, 0},
        {(box.dir / "My Documents" / "no such notes.txt").string(), false, 2},  // told before a start
        {"javascript:alert(1)", false, 31},
        {"file:///etc/passwd", false, 31},
        {"smb://server/share", false, 31},
        {"http://www.kesmo.example/apps/profiles/register.asp?x=1 --help", false, 2},
        {"http://", false, 2},
        {"http://www.kesmo.example/\napps", false, 2},
        {std::string("mailto:support@kesmo.example\x07"), false, 2},
    };
    std::filesystem::create_directories(box.dir / "My Documents");
    std::ofstream(box.dir / "My Documents" / "release notes.txt") << "notes";
    std::ofstream(box.dir / "release notes.pdf") << "notes";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::filesystem::remove(box.dir / "opened");
        errors.clear();
        l.SetCommand(c.command);
        ClickOn(Surface());
        const auto opened = Opened(c.opens ? 1 : 0);
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], folder + "|1|" + c.command);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].first, c.error);
            EXPECT_EQ(errors[0].second, l.StartDocError(c.error));
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
    EXPECT_EQ(clicks, 1);

    // A disabled label still opens.
    std::filesystem::remove(box.dir / "opened");
    errors.clear();
    l.SetEnabled(false);
    l.SetCommand((box.dir / "release notes.pdf").string());
    ClickOn(Surface());
    EXPECT_EQ(Opened(1), std::vector<std::string>{folder + "|1|" + l.Command()});
    EXPECT_TRUE(errors.empty());
    // The shell cannot start its opener: Error with its code and text.
    setenv("KESMO_OPENER", (box.dir / "no-such-opener").c_str(), 1);
    ClickOn(Surface());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 31);
    EXPECT_EQ(errors[0].second,
              "No application has been associated for use with specified document.\n\n(Error Code: 31)");
    EXPECT_TRUE(tessityfixture::ReadRecord(record).empty());
}

TEST_F(Hyperlink, StartDocErrorTexts) {
    host->Show();
    pucHyperlinkLabel& l = Label();
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {-5, "Unknown error.\n\n(Error Code: -5)"},
        {0, "System was out of memory or executable file was corrupt.\n\n(Error Code: 0)"},
        {2, "The file was not found.\n\n(Error Code: 2)"},
        {3, "The path was not found.\n\n(Error Code: 3)"},
        {11,
         "The executable file was invalid. Either it was not a Windows-based application or there was an "
         "error "
         "in the .EXE image.\n\n(Error Code: 11)"},
        {21, "Application requires Microsoft Windows 32-bit extensions.\n\n(Error Code: 21)"},
        {27, "Unknown Error.\n\n(Error Code: 27)"},
        {31, "No application has been associated for use with specified document.\n\n(Error Code: 31)"},
        {32, "Unknown Error.\n\n(Error Code: 32)"},
        {1, "Unknown Error.\n\n(Error Code: 1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(l.StartDocError(c.code), c.text);
}

// A dialog's row of two buttons with a link between them; the first button is the Default one.
class frmButtons : public forms::Form {
  public:
    forms::CommandButton cmdFirst{this, "cmdFirst"};
    forms::UserControlSite<pucHyperlinkLabel> hypLink{this, "hypLink"};
    forms::CommandButton cmdSecond{this, "cmdSecond"};
    bool tabStop = true;
    int firstClicks = 0, secondClicks = 0;

  protected:
    void Design() override {
        SetClientSize(6600, 1200);
        SetFont({"Tahoma", 8.25f});
        SetCaption("Kesmo Software licence");
        cmdFirst.Move(120, 120, 1215, 375);
        cmdFirst.SetCaption("&Accept");
        cmdFirst.SetDefault(true);
        cmdFirst.Click = [this] { ++firstClicks; };
        hypLink.Move(1500, 165, 3600, 285);
        hypLink.SetTabStop(tabStop);
        hypLink.SetProperties({{"caption", "Read the Kesmo Software licence agreement"},
                               {"command", "http://www.kesmo.example/apps/licence/agreement.asp"}});
        cmdSecond.Move(5265, 120, 1215, 375);
        cmdSecond.SetCaption("&Decline");
        cmdSecond.Click = [this] { ++secondClicks; };
    }
};

void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    QString text;
    if (key == Qt::Key_Space) text = QStringLiteral(" ");
    if (key == Qt::Key_Return) text = QStringLiteral("\r");
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, repeat);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, repeat);
    QApplication::sendEvent(target, &release);
}

// The dotted frame's top edge in the label's image: the span of row 0 that holds pixels of `ink`, every
// other pixel of it; {-1, -1} when the row holds none, or not as dots.
std::pair<int, int> DottedTopEdge(const QImage& image, QRgb ink) {
    int first = -1, last = -1, count = 0;
    for (int x = 0; x < image.width(); ++x) {
        if ((image.pixel(x, 0) & 0xFFFFFF) != (ink & 0xFFFFFF)) continue;
        if (first < 0) first = x;
        if (last >= 0 && last == x - 1) return {-1, -1};  // two side by side: a solid line
        last = x;
        ++count;
    }
    if (count < 2 || (last - first) / 2 + 1 != count) return {-1, -1};
    return {first, last};
}

TEST_F(Hyperlink, TabReachesTheLinkWhenItsTabStopIsOn) {
    UseOpener();
    const std::string command = "http://www.kesmo.example/apps/licence/agreement.asp";
    const QRgb ink = Rgb(0x80000012);
    for (bool tabStop : {true, false}) {
        SCOPED_TRACE(tabStop);
        std::filesystem::remove(box.dir / "opened");
        auto form = rt::New<frmButtons>();
        form->tabStop = tabStop;
        form->Show();
        QApplication::setActiveWindow(form->Window());
        pucHyperlinkLabel& l = *form->hypLink;
        QWidget* link = form->hypLink.Widget();
        const QImage unfocused = forms::ImageOf(l);
        EXPECT_EQ(DottedTopEdge(unfocused, ink).first, -1);

        const auto expected =
            tabStop ? std::vector<forms::Control*>{&form->cmdFirst, &form->hypLink, &form->cmdSecond}
                    : std::vector<forms::Control*>{&form->cmdFirst, &form->cmdSecond};
        EXPECT_EQ(formstate::TabChain(*form), expected);
        form->cmdFirst.SetFocus();
        Press(form->cmdFirst.Widget(), Qt::Key_Tab);
        QApplication::processEvents();
        if (!tabStop) {
            // Skipped by Tab; a click gives it the focus, which it hands on, as it always did.
            EXPECT_EQ(formstate::FocusedControl(*form), &form->cmdSecond);
            form->cmdFirst.SetFocus();
            link->setFocus(Qt::MouseFocusReason);  // what the window system's click does first
            ClickOn(link);
            EXPECT_TRUE(WaitFor([&] { return formstate::FocusedControl(*form) == &form->cmdSecond; }));
            EXPECT_EQ(Opened(1), std::vector<std::string>{rt::App().Path() + "|1|" + command});
            EXPECT_EQ(DottedTopEdge(forms::ImageOf(l), ink).first, -1);
            form->Unload();
            continue;
        }
        // It keeps the focus and shows the frame round its caption.
        ASSERT_EQ(formstate::FocusedControl(*form), &form->hypLink);
        QApplication::processEvents();
        EXPECT_EQ(formstate::FocusedControl(*form), &form->hypLink);
        const auto [left, right] = DottedTopEdge(forms::ImageOf(l), ink);
        EXPECT_LE(left, 1);
        EXPECT_GE(right, l.TextWidth(l.Caption()) - 2);
        EXPECT_LT(right, l.ScaleWidth());
        Shot(form->Window(), "hyperlink-focused");
        Shot(link, "hyperlink-focused-label");

        // Enter and Space open it as a click does; the Default button stays unpressed, and a held Enter
        // opens it once.
        Press(link, Qt::Key_Return);
        Press(link, Qt::Key_Return, Qt::NoModifier, true);
        Press(link, Qt::Key_Space);
        EXPECT_EQ(Opened(2), (std::vector<std::string>(2, rt::App().Path() + "|1|" + command)));
        EXPECT_EQ(form->firstClicks, 0);
        EXPECT_EQ(formstate::FocusedControl(*form), &form->hypLink);
        // Other keys open nothing.
        Press(link, Qt::Key_A);
        EXPECT_EQ(Opened(2).size(), 2u);

        // Sized to its caption, it keeps the frame's room round it: frame and caption both whole.
        l.SetAutoSize(true);
        EXPECT_EQ(form->hypLink.Width(), (l.TextWidth(l.Caption()) + 4) * 15);
        EXPECT_EQ(form->hypLink.Height(), (l.TextHeight(l.Caption()) + 2) * 15);
        const auto [autoLeft, autoRight] = DottedTopEdge(forms::ImageOf(l), ink);
        EXPECT_LE(autoLeft, 1);
        EXPECT_GE(autoRight, l.ScaleWidth() - 2);
        const Extent caption =
            PixelsOf(forms::ImageOf(l).copy(2, 1, l.ScaleWidth() - 4, l.ScaleHeight() - 2), ink);
        EXPECT_GE(caption.right - caption.left, l.TextWidth(l.Caption()) - 2);
        Shot(link, "hyperlink-focused-autosize");
        l.SetAutoSize(false);
        form->hypLink.Move(1500, 165, 3600, 285);

        // Tab leaves it and the frame goes; Shift+Tab comes back to it.
        Press(link, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(formstate::FocusedControl(*form), &form->cmdSecond);
        EXPECT_EQ(forms::ImageOf(l), unfocused);
        Press(form->cmdSecond.Widget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::processEvents();
        EXPECT_EQ(formstate::FocusedControl(*form), &form->hypLink);
        EXPECT_NE(DottedTopEdge(forms::ImageOf(l), ink).first, -1);
        // Enter on a button is the button's again.
        Press(link, Qt::Key_Tab);
        QApplication::processEvents();
        Press(form->cmdSecond.Widget(), Qt::Key_Return);
        EXPECT_EQ(form->secondClicks, 1);
        EXPECT_EQ(form->firstClicks, 0);
        form->Unload();
    }
    EXPECT_TRUE(tessityfixture::ReadRecord(record).empty());
}

// With nothing else to take the focus, links whose Tab stop is on take it in turn and keep it.
TEST_F(Hyperlink, LinksAloneKeepTheFocusTabGivesThem) {
    auto links = rt::New<frmLinks>();
    links->Load();
    struct CountFocus : QObject {
        std::vector<QObject*> order;
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() == QEvent::FocusIn) order.push_back(watched);
            return false;
        }
    } focus;
    std::vector<QObject*> surfaces;
    for (int16_t i = 0; i < 3; ++i) {
        surfaces.push_back(links->hypLinks(i).Widget());
        surfaces.back()->installEventFilter(&focus);
    }
    // Events for a while: a focus passed on would keep coming.
    const auto Settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    links->Show();
    QApplication::setActiveWindow(links->Window());
    Settle();
    EXPECT_EQ(focus.order, std::vector<QObject*>{surfaces[0]});
    EXPECT_TRUE(links->hypLinks(0).Widget()->hasFocus());
    focus.order.clear();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(links->hypLinks(0).Widget(), &tab);
    Settle();
    EXPECT_EQ(focus.order, std::vector<QObject*>{surfaces[1]});
    for (QObject* surface : surfaces) surface->removeEventFilter(&focus);
    links->Unload();
}

TEST_F(Hyperlink, ANewlyPlacedLabelTakesItsOwnSize) {
    host->placed = false;
    host->Show();
    EXPECT_EQ(host->hypLink.Width(), 1500);
    EXPECT_EQ(host->hypLink.Height(), 285);
    EXPECT_EQ(Surface()->size(), QSize(100, 19));
    host->Unload();
    host->placed = true;
    host->Show();
    EXPECT_EQ(host->hypLink.Width(), 4500);  // a design that places it gives its own
}

// A single border keeps its four edges, also round an auto-sized label; each state renders to a picture.
TEST_F(Hyperlink, BorderKeepsItsEdgesInEveryState) {
    host->Show();
    pucHyperlinkLabel& l = Label();
    l.SetBackColor(0x0000FF00);  // green
    l.SetForeColor(0x00000000);
    l.SetCaption("Contact Technical Support about the Kesmo Marlop Wizard");
    for (int16_t border : {0, 1})
        for (bool autoSize : {false, true})
            for (bool enabled : {true, false}) {
                const std::string name = "hyperlink_border" + std::to_string(border) +
                                         (autoSize ? "_autosize" : "_fixed") +
                                         (enabled ? "_enabled" : "_disabled");
                SCOPED_TRACE(name);
                host->hypLink.Move(120, 600, 4500, 285);
                l.SetBorderStyle(border);
                l.SetEnabled(enabled);
                l.SetAutoSize(autoSize);
                if (autoSize) l.SetCaption("Email my password");  // narrower than before
                QApplication::processEvents();
                const QImage shown = Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                Shot(Surface(), name);
                // The picture's device pixels; the sunken border is two logical pixels.
                const int ratio = int(shown.devicePixelRatio()), band = 2 * ratio;
                EXPECT_EQ(shown.size(), Surface()->size() * ratio);
                if (autoSize) l.SetCaption("Contact Technical Support about the Kesmo Marlop Wizard");
                if (border == 0) {
                    EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), qRgb(0, 255, 0));
                    continue;
                }
                int painted = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x) {
                        const bool edge =
                            x < band || y < band || x >= shown.width() - band || y >= shown.height() - band;
                        const QRgb p = shown.pixel(x, y);
                        if (edge && (p == qRgb(0, 255, 0) || p == qRgb(0, 0, 0))) ++painted;
                    }
                EXPECT_EQ(painted, 0);
            }
}

TEST_F(Hyperlink, FastParse) {
    host->Show();
    pucHyperlinkLabel& l = Label();
    rt::Array items(rt::vbString);
    EXPECT_EQ(l.FastParse("a,b", items, ","), 2);
    EXPECT_EQ(items.UBound(), 7);
    EXPECT_EQ(items(1).AsString(), "a");
    EXPECT_EQ(items(2).AsString(), "b");
    EXPECT_EQ(items(3).AsString(), "");

    rt::Array empty(rt::vbString);
    EXPECT_EQ(l.FastParse("", empty, ","), 1);
    EXPECT_EQ(empty(1).AsString(), "");

    rt::Array kept(rt::vbString), trimmed(rt::vbString);
    EXPECT_EQ(l.FastParse(" x , y ", kept, ","), 2);
    EXPECT_EQ(kept(1).AsString(), " x ");
    EXPECT_EQ(l.FastParse(" x , y ", trimmed, ",", true), 2);
    EXPECT_EQ(trimmed(1).AsString(), "x");
    EXPECT_EQ(trimmed(2).AsString(), "y");

    // A longer delimiter: its remaining characters begin the next item.
    rt::Array pairs(rt::vbString);
    EXPECT_EQ(l.FastParse("a::b", pairs, "::"), 2);
    EXPECT_EQ(pairs(2).AsString(), ":b");
    // An empty delimiter: the whole text is one item.
    rt::Array whole(rt::vbString);
    EXPECT_EQ(l.FastParse("a,b", whole, ""), 1);
    EXPECT_EQ(whole(1).AsString(), "a,b");
}

}  // namespace
