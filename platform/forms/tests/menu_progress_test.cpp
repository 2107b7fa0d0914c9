// Pop-up menus driven by code (entries, separators, ticks, access keys, Click) and progress bars (ranges,
// errors, the classic blocks by pixel) in real offscreen windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <string>
#include <vector>

#include "ControlTests.h"
#include "forms/Form.h"
#include "forms/Internal.h"
#include "forms/Menu.h"
#include "forms/ProgressBar.h"
#include "gdi/qtapp.h"

namespace {

using controltests::ErrorOf;
using controltests::Shot;

// Test form: mnuSelect is the hidden top menu, and every other menu names it as parent in its last
// constructor argument. The -1 marks a single entry, while mnuSelectAll is a two-entry array. The
// label and progress bar give the window something to show.
class frmProgress : public forms::Form {
  public:
    forms::Label lblHdr{this, "lblHdr"};
    forms::ProgressBar pbrProgress{this, "pbrProgress"};
    forms::Menu mnuSelect{this, "mnuSelect"};
    // One handler serves both entries, and OnClick passes it the entry's index, so choosing
    // "Select &None" records "mnuSelectAll 1".
    forms::ControlArray<forms::Menu> mnuSelectAll{this, "mnuSelectAll", 2, &mnuSelect};
    forms::Menu mnuSelectSepA{this, "mnuSelectSepA", -1, &mnuSelect};
    forms::Menu mnuSelectInvert{this, "mnuSelectInvert", -1, &mnuSelect};
    forms::Menu mnuSelectHidden{this, "mnuSelectHidden", -1, &mnuSelect};
    // Names recorded by the Click handlers in the order they ran; tests compare it whole or clear
    // it between pop-ups.
    std::vector<std::string> Clicks;

    // mnuSelectSepA and mnuSelectHidden get no handler, so choosing them would add nothing to
    // Clicks.
    frmProgress() {
        // The tests show this handler runs on every pop-up, before any chosen entry's and even
        // when nothing is chosen.
        mnuSelect.Click = [this] { Clicks.push_back("mnuSelect"); };
        mnuSelectAll.OnClick(
            [this](int16_t Index) { Clicks.push_back("mnuSelectAll " + std::to_string(Index)); });
        mnuSelectInvert.Click = [this] { Clicks.push_back("mnuSelectInvert"); };
    }

  protected:
    void Design() override {
        SetCaption("Checking for Upgrades...");
        SetClientSize(5625, 1500);
        SetFont({"Tahoma", 8.25f});
        lblHdr.Move(225, 225, 5145, 195);
        lblHdr.SetCaption("Please wait, checking for available product upgrades...");
        pbrProgress.Move(225, 855, 5145, 285);
        mnuSelect.SetCaption("{select}");
        mnuSelect.SetVisible(false);
        mnuSelectAll(0).SetCaption("Select &All");
        mnuSelectAll(1).SetCaption("Select &None");
        // A caption of "-" turns the entry into a separator; the pop-up lists it as a separator
        // action.
        mnuSelectSepA.SetCaption("-");
        mnuSelectInvert.SetCaption("&Invert Selection");
        mnuSelectHidden.SetCaption("Hidden");
        // Hidden entries are left out of the pop-up but still count among the form's controls and
        // the parent's Entries.
        mnuSelectHidden.SetVisible(false);
    }
};

class MenuProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The Qt application must exist before the form builds its widgets.
        platform::EnsureQtApplication();
        form = rt::New<frmProgress>();
        form->Show();
    }
    void TearDown() override { form->Unload(); }
    // Opens the pop-up and, once it shows, hands it to `act`.
    void Popup(const std::function<void(QMenu*)>& act) {
        // The timer is queued before PopupMenu because PopupMenu returns only once the menu
        // closes; the zero-delay callback then finds the open menu, and `act` must choose an entry
        // or close it.
        QTimer::singleShot(0, [act] {
            QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // A failed ASSERT here returns only from this lambda, not from the test.
            ASSERT_NE(open, nullptr);
            act(open);
        });
        forms::PopupMenu(*form, form->mnuSelect, 0, 600, 600);
    }
    rt::ObjPtr<frmProgress> form;
};

// The disabled entry still appears, marked " (off)", the separator shows as "-", and the hidden
// entry is missing. Triggering the first action records the top menu's Click, then mnuSelectAll
// with index 0.
TEST_F(MenuProgressTest, PopupShowsTheVisibleEntriesAndRunsTheChosenClick) {
    std::vector<std::string> texts;
    form->mnuSelectInvert.SetEnabled(false);
    Popup([&](QMenu* menu) {
        for (QAction* a : menu->actions())
            texts.push_back(a->isSeparator() ? "-"
                                             : a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
        Shot(menu, "popup_menu");
        menu->actions()[0]->trigger();
    });
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Select &All", "Select &None", "-", "&Invert Selection (off)"}));
    EXPECT_EQ(form->Clicks, (std::vector<std::string>{"mnuSelect", "mnuSelectAll 0"}));
}

TEST_F(MenuProgressTest, AccessKeysChooseAndEscapeChoosesNothing) {
    Popup([](QMenu* menu) {
        // "i" matches the access key in "&Invert Selection", which chooses that entry without a
        // click.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i");
        QApplication::sendEvent(menu, &key);
    });
    EXPECT_EQ(form->Clicks.back(), "mnuSelectInvert");
    // Cleared so the next check sees only what the closed pop-up records.
    form->Clicks.clear();
    Popup([](QMenu* menu) { menu->close(); });
    EXPECT_EQ(form->Clicks, (std::vector<std::string>{"mnuSelect"}));
    // Once closed, no pop-up is left active.
    EXPECT_EQ(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
}

TEST_F(MenuProgressTest, MenusAreControlsWithTagsAndEnabled) {
    int menus = 0;
    for (forms::Control* c : form->Controls())
        if (c->Kind() == forms::ControlKind::Menu) {
            c->SetTag("e");
            c->SetEnabled(false);
            ++menus;
        }
    // Six menus: the top one, two array entries, the separator, Invert and the hidden one.
    EXPECT_EQ(menus, 6);
    EXPECT_EQ(form->mnuSelectAll(1).Tag(), "e");
    EXPECT_FALSE(form->mnuSelectAll(1).Enabled());
    EXPECT_EQ(form->mnuSelectAll(1).ParentMenu(), &form->mnuSelect);
    // The parent's entries count all five children, including the separator and the hidden one.
    EXPECT_EQ(form->mnuSelect.Entries().size(), 5u);
}

TEST_F(MenuProgressTest, ProgressBarRangesAndErrors) {
    forms::ProgressBar& bar = form->pbrProgress;
    // The widget exposes min, max, value and smooth, which the assertions read directly.
    const auto& shown = *static_cast<forms::ProgressWidget*>(bar.Widget());
    EXPECT_EQ(shown.min, 0);
    EXPECT_EQ(shown.max, 100);
    EXPECT_EQ(shown.value, 0);
    bar.SetMax(3);
    bar.SetValue(2);
    EXPECT_EQ(shown.value, 2);
    struct Case {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"value above max", [&] { bar.SetValue(4); }}, {"value below min", [&] { bar.SetValue(-1); }},
        {"max at min", [&] { bar.SetMax(0); }},        {"min at max", [&] { bar.SetMin(3); }},
        {"scrolling 2", [&] { bar.SetScrolling(2); }},
    };
    // Each case raises 380 and must leave the bar unchanged. Value 4 is above max 3, and -1 is
    // below min 0. SetMax(0) and SetMin(3) would make min equal max, and 2 is not a scrolling
    // style.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), 380) << c.what;
    EXPECT_EQ(shown.min, 0);
    EXPECT_EQ(shown.max, 3);
    EXPECT_EQ(shown.value, 2);
    EXPECT_FALSE(shown.smooth);
    // With value 2, lowering max to 1 pulls the value down to 1.
    bar.SetMax(1);  // the value follows a lower maximum
    EXPECT_EQ(shown.value, 1);
    bar.SetMax(5);
    // The value is 1 here, so raising min to 2 raises it to 2.
    bar.SetMin(2);  // and a higher minimum
    EXPECT_EQ(shown.min, 2);
    EXPECT_EQ(shown.value, 2);
    // A new Load starts from the defaults.
    form->Unload();
    form->Load();
    // The widget is read afresh after Load rather than through `shown`.
    const auto& again = *static_cast<forms::ProgressWidget*>(bar.Widget());
    EXPECT_EQ(again.min, 0);
    EXPECT_EQ(again.max, 100);
    EXPECT_EQ(again.value, 0);
}

TEST_F(MenuProgressTest, ClassicBarPaintsBlocksUpToTheValue) {
    forms::ProgressBar& bar = form->pbrProgress;
    bar.SetMax(3);
    bar.SetValue(1);
    // Pending events run before the grab, so it shows the new value.
    QApplication::processEvents();
    QImage image = bar.Widget()->grab().toImage();
    const QRgb navy = qRgb(0, 0, 128), face = qRgb(192, 192, 192);
    const int y = image.height() / 2;
    // Masking with 0xFFFFFF compares only the colour and ignores alpha.
    EXPECT_EQ(image.pixel(3, y) & 0xFFFFFF, navy & 0xFFFFFF);                   // first block
    EXPECT_EQ(image.pixel(image.width() - 10, y) & 0xFFFFFF, face & 0xFFFFFF);  // not reached yet
    // The sunken edge: shadow along the top and left but for their last pixel, highlight along the bottom
    // and right, corners included.
    const QRgb shadow = qRgb(128, 128, 128), light = qRgb(255, 255, 255);
    const int w = image.width(), h = image.height();
    const struct {
        int x, y;
        QRgb colour;
    } edge[] = {{0, 0, shadow},    {w - 2, 0, shadow},    {w - 1, 0, light},     {0, h - 2, shadow},
                {0, h - 1, light}, {w / 2, h - 1, light}, {w - 1, h / 2, light}, {w - 1, h - 1, light},
                {1, 1, face},      {w - 2, h - 2, face}};
    // Each checked point has its own message of x,y, so a failure names the pixel.
    for (const auto& e : edge)
        EXPECT_EQ(image.pixel(e.x, e.y) & 0xFFFFFF, e.colour & 0xFFFFFF) << e.x << "," << e.y;
    Shot(form->Window(), "progress_one_of_three");
    bar.SetValue(3);
    QApplication::processEvents();
    image = bar.Widget()->grab().toImage();
    // At value 3 of 3, blocks reach four pixels from the right end.
    EXPECT_EQ(image.pixel(image.width() - 4, y) & 0xFFFFFF, navy & 0xFFFFFF);
    Shot(form->Window(), "progress_full");
}

// The bar paints again only when what it shows changes: a value inside the started block changes nothing
// on screen, a value that starts a block or takes one away does.
TEST_F(MenuProgressTest, ClassicBarRepaintsOnlyWhenItsBlocksChange) {
    forms::ProgressBar& bar = form->pbrProgress;
    QWidget* widget = bar.Widget();
    // Counts Paint events reaching the widget. Returning false lets each paint go through.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    widget->installEventFilter(&counter);
    // Inner width leaves two pixels of edge on each side. The block width is two thirds of the
    // inner height, at least 2; for a height of 19 that is (15*2)/3 = 10.
    const int inner = widget->width() - 4, block = std::max(2, (widget->height() - 4) * 2 / 3);
    // With max equal to the inner width, each value is one pixel of fill.
    bar.SetMax(static_cast<float>(inner));  // one value per pixel
    QApplication::processEvents();
    const struct {
        int value;
        bool repaints;
    } steps[] = {{1, true},          {2, false}, {block, false}, {block + 2, false}, {block + 3, true},
                 {block + 4, false}, {1, true},  {0, true},      {inner, true}};
    for (const auto& step : steps) {
        // Counts are reset per step, so each expectation sees only its own SetValue.
        counter.paints = 0;
        bar.SetValue(static_cast<float>(step.value));
        QApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, step.repaints) << "value " << step.value;
    }
    // The value is unchanged, yet switching to smooth must repaint.
    bar.SetScrolling(forms::ccScrollingSmooth);
    counter.paints = 0;
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0) << "the other look is painted";
    // Removed before `counter` leaves scope, so the widget keeps no filter pointing at it.
    widget->removeEventFilter(&counter);
}

}  // namespace
