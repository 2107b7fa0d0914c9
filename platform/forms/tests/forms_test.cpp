// Forms and controls in real (offscreen) windows: lifetime, modal shows, unload requests, keys, control
// arrays, geometry, fonts, deferred destruction, untrapped errors, clipboard, window calls.
#include <windows.h>
#include <algorithm>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FormState.h"
#include "forms/Form.h"
#include "forms/Internal.h"
#include "forms/MessageLoop.h"
#include "forms/MsgBox.h"
#include "forms/MsgBoxTestHooks.h"
#include "forms/OwnTimerTestHooks.h"
#include "forms/TimerClock.h"
#include "gdi/qtapp.h"
#include "rt/ObjPtr.h"
#include "rt/Untrapped.h"

namespace {

class frmTest : public forms::Form {
  public:
    forms::Label lblName{this, "lblName"};
    forms::TextBox txtName{this, "txtName"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::ControlArray<forms::CommandButton> cmdPick{this, "cmdPick", 3};
    forms::Timer tmrClose{this, "tmrClose"};

    // Fields that outlive the window.
    std::string Result;
    int Loads = 0;
    std::vector<int16_t> UnloadModes;
    bool CancelUnload = false;

  protected:
    void Design() override {
        SetCaption("Test");
        SetTag("126");
        SetClientSize(4800, 3000);
        lblName.Move(120, 240, 1215, 375);
        lblName.SetCaption("&Name");
        lblName.SetTag("102");
        txtName.Move(1440, 240, 2000, 315);
        cmdOK.Move(120, 2400, 1215, 375);
        cmdOK.SetCaption("OK");
        cmdOK.SetDefault(true);
        cmdCancel.Move(1440, 2400, 1215, 375);
        cmdCancel.SetCaption("Cancel");
        cmdCancel.SetCancel(true);
        for (int i = 0; i < cmdPick.Count(); ++i) cmdPick(i).Move(120 + i * 1300, 1200, 1215, 375);
        tmrClose.SetEnabled(false);
    }
    void Form_Load() override { ++Loads; }
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override {
        UnloadModes.push_back(UnloadMode);
        if (CancelUnload) Cancel = 1;
    }
};

void Key(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EnsureQtApplication();
        form = rt::New<frmTest>();
    }
    void TearDown() override {
        form->Unload();
        forms::DoEvents();
        forms::SetMessageBoxHook(nullptr);
    }
    rt::ObjPtr<frmTest> form;
};

TEST_F(FormsTest, ReloadKeepsFieldsAndMakesAFreshWindowInDesignState) {
    EXPECT_FALSE(form->IsLoaded());
    form->Load();
    const HWND first = form->hWnd();
    form->lblName.SetCaption("changed");
    form->Result = "kept";
    form->Unload();
    EXPECT_FALSE(form->IsLoaded());
    EXPECT_EQ(form->Window(), nullptr);
    EXPECT_EQ(form->lblName.Widget(), nullptr);
    forms::DoEvents();
    EXPECT_EQ(form->lblName.Caption(), "&Name");  // touching it loaded a fresh window
    EXPECT_TRUE(form->IsLoaded());
    EXPECT_NE(form->hWnd(), first);
    EXPECT_EQ(form->Result, "kept");
    EXPECT_EQ(form->Loads, 2);
    EXPECT_EQ(form->Tag(), "126");
}

TEST_F(FormsTest, TouchingAControlOrVisibleLoads) {
    EXPECT_EQ(form->txtName.Text(), "");
    EXPECT_TRUE(form->IsLoaded());
    form->Unload();
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(form->IsLoaded());
    EXPECT_EQ(form->Loads, 2);
    // Event handlers belong to the object and need no window.
    form->Unload();
    form->cmdOK.Click = [] {};
    EXPECT_FALSE(form->IsLoaded());
}

TEST_F(FormsTest, ModalShowEndsOnHideFromATimer) {
    int ticks = 0;
    form->tmrClose.Tick = [&] {
        ++ticks;
        form->tmrClose.SetEnabled(false);
        form->Hide();
    };
    form->tmrClose.SetInterval(10);
    form->tmrClose.SetEnabled(true);
    form->Show(forms::vbModal);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(form->IsLoaded());
    EXPECT_FALSE(form->Visible());
}

TEST_F(FormsTest, ModalShowEndsOnUnloadAndRejectsASecondModalShow) {
    form->Show();
    EXPECT_THROW(form->Show(forms::vbModal), rt::Error);
    form->Hide();
    QTimer::singleShot(0, [&] { form->Unload(); });
    form->Show(forms::vbModal);
    EXPECT_FALSE(form->IsLoaded());
    EXPECT_EQ(form->UnloadModes, std::vector<int16_t>{forms::vbFormCode});
}

TEST_F(FormsTest, QueryUnloadFromTheCloseBoxAndFromCode) {
    form->Show();
    form->CancelUnload = true;
    form->Window()->close();
    EXPECT_TRUE(form->IsLoaded());
    form->Unload();
    EXPECT_TRUE(form->IsLoaded());
    form->CancelUnload = false;
    form->Window()->close();
    EXPECT_FALSE(form->IsLoaded());
    EXPECT_EQ(form->UnloadModes,
              (std::vector<int16_t>{forms::vbFormControlMenu, forms::vbFormCode, forms::vbFormControlMenu}));
}

TEST_F(FormsTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
    std::string pressed;
    form->cmdOK.Click = [&] { pressed += "OK "; };
    form->cmdCancel.Click = [&] { pressed += "Cancel "; };
    form->cmdPick.OnClick([&](int16_t index) { pressed += "Pick" + std::to_string(index) + " "; });
    form->Show();
    Key(form->txtName.Widget(), Qt::Key_Return);
    Key(form->txtName.Widget(), Qt::Key_Escape);
    Key(form->cmdPick(2).Widget(), Qt::Key_Return);  // a focused button takes Enter itself
    Key(form->txtName.Widget(), Qt::Key_A, "a");
    EXPECT_EQ(pressed, "OK Cancel Pick2 ");
    EXPECT_EQ(form->txtName.Text(), "a");
    // A disabled default button ignores Enter.
    form->cmdOK.SetEnabled(false);
    Key(form->txtName.Widget(), Qt::Key_Return);
    EXPECT_EQ(pressed, "OK Cancel Pick2 ");
}

// Declared out of reading order, as designs often are: the bar's buttons last to first.
class frmKeys : public forms::Form {
  public:
    forms::CommandButton cmdFinish{this, "cmdFinish"};
    forms::CommandButton cmdNext{this, "cmdNext"};
    forms::CommandButton cmdBack{this, "cmdBack"};
    forms::PictureBox picPage{this, "picPage"};
    forms::TextBox txtNotes{this, "txtNotes"};
    forms::Label lblNotes{this, "lblNotes"};
    forms::TextBox txtName{this, "txtName"};
    forms::ControlArray<forms::CommandButton> cmdClose{this, "cmdClose", 2};
    forms::PictureBox picBar{this, "picBar"};

  protected:
    void Design() override {
        SetClientSize(6000, 4000);
        picPage.Move(120, 120, 5760, 2800);
        picPage.SetTabStop(false);
        lblNotes.SetContainer(&picPage);
        lblNotes.Move(120, 1000, 1200, 255);
        lblNotes.SetCaption("&Notes:");
        txtNotes.SetContainer(&picPage);
        txtNotes.Move(1400, 960, 4000, 1200);
        txtNotes.SetMultiLine(true);
        txtName.SetContainer(&picPage);
        txtName.Move(1400, 300, 4000, 315);
        cmdBack.Move(1200, 3300, 1100, 375);
        cmdNext.Move(2400, 3330, 1100, 375);  // a pixel lower still reads in the same row
        cmdFinish.Move(3600, 3300, 1100, 375);
        cmdClose(0).Move(4800, 3300, 1100, 375);
        cmdClose(1).Move(4800, 3300, 1100, 375);
        cmdClose(1).SetVisible(false);
        cmdClose(1).SetCancel(true);
        picBar.Move(0, 3900, 6000, 100);
        picBar.SetBorderStyle(0);
    }
};

TEST(FormKeys, TabReadsLeftToRightTopToBottomAndTabLeavesAMultiLineBox) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmKeys>();
    form->Show();
    forms::DoEvents();
    const std::vector<forms::Control*> expected = {&form->txtName, &form->txtNotes,  &form->cmdBack,
                                                   &form->cmdNext, &form->cmdFinish, &form->cmdClose(0)};
    std::vector<forms::Control*> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        seen.push_back(formstate::FocusedControl(*form));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        Key(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(formstate::FocusedControl(*form), &form->txtName);  // round again

    // Alt+N on the label goes to the box after it in tab order; Ctrl+Tab types a tab there, Tab moves on.
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_N, Qt::AltModifier, "n");
    QCoreApplication::sendEvent(QApplication::focusWidget(), &alt);
    ASSERT_EQ(formstate::FocusedControl(*form), &form->txtNotes);
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier, "\t");
    QCoreApplication::sendEvent(QApplication::focusWidget(), &ctrlTab);
    EXPECT_EQ(form->txtNotes.Text(), "\t");
    Key(QApplication::focusWidget(), Qt::Key_Tab, "\t");
    EXPECT_EQ(formstate::FocusedControl(*form), &form->cmdBack);
    EXPECT_EQ(form->txtNotes.Text(), "\t");

    // Escape reaches the Cancel button's shown twin when the Cancel button is hidden with its panel.
    std::vector<int16_t> closed;
    form->cmdClose.OnClick([&](int16_t index) { closed.push_back(index); });
    Key(QApplication::focusWidget(), Qt::Key_Escape);
    form->cmdClose(0).SetVisible(false);
    form->cmdClose(1).SetVisible(true);
    Key(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closed, (std::vector<int16_t>{0, 1}));
    form->Unload();
}

TEST(FormLook, TheWindowAndAPanelOnItShareOneFaceColour) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmKeys>();
    form->Show();
    const QImage window = form->Window()->grab().toImage();
    const QImage bar = form->picBar.Widget()->grab().toImage();
    EXPECT_EQ(window.pixelColor(2, 2), bar.pixelColor(2, 2));
    EXPECT_EQ(window.pixelColor(2, 2), QColor(192, 192, 192));  // the system's button face
    form->Unload();
}

TEST(FormKeys, ATabOrderGivenByCodeIsKept) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmKeys>();
    form->Load();
    form->cmdFinish.SetTabIndex(0);
    form->Show();
    forms::DoEvents();
    EXPECT_EQ(formstate::FocusedControl(*form), &form->cmdFinish);
    form->Unload();
}

TEST(FormKeys, AFocusedButtonShowsADottedFrame) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmKeys>();
    form->Show();
    forms::DoEvents();
    QWidget* button = form->cmdNext.Widget();
    const QImage plain = button->grab().toImage();
    form->cmdNext.SetFocus();
    forms::DoEvents();
    const QImage focused = button->grab().toImage();
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) changed += plain.pixel(x, y) != focused.pixel(x, y);
    EXPECT_GT(changed, plain.width() / 2);  // a dotted frame around the caption
    form->Unload();
}

// Code that disables the focused control (a long run greying the window) leaves the focus with the window,
// not on the next control in tab order, and enabling the control again gives it the focus back, unless the
// focus went elsewhere meanwhile.
TEST(FormKeys, DisablingTheFocusedControlKeepsItsFocusForWhenItIsEnabled) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmKeys>();
    form->Show();
    forms::DoEvents();
    struct Case {
        const char* what;
        std::vector<forms::Control*> disable;  // in this order, then enabled again in this order
        forms::Control* elsewhere;             // focused while they are disabled, or none
        forms::Control* after;
    } const cases[] = {
        {"the focused one alone", {&form->cmdNext}, nullptr, &form->cmdNext},
        {"every control, the focused one in the middle",
         {&form->txtName, &form->txtNotes, &form->cmdBack, &form->cmdNext, &form->cmdFinish,
          &form->cmdClose(0)},
         nullptr,
         &form->cmdNext},
        {"another one", {&form->cmdBack}, nullptr, &form->cmdNext},
        {"the focused one, while the focus moves on", {&form->cmdNext}, &form->cmdFinish, &form->cmdFinish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->cmdNext.SetFocus();
        forms::DoEvents();
        ASSERT_EQ(formstate::FocusedControl(*form), &form->cmdNext);
        for (forms::Control* control : c.disable) control->SetEnabled(false);
        forms::DoEvents();
        const bool focusedOneOff =
            std::find(c.disable.begin(), c.disable.end(), &form->cmdNext) != c.disable.end();
        EXPECT_EQ(formstate::FocusedControl(*form), focusedOneOff ? nullptr : &form->cmdNext);
        if (c.elsewhere) c.elsewhere->SetFocus();
        for (forms::Control* control : c.disable) control->SetEnabled(true);
        forms::DoEvents();
        EXPECT_EQ(formstate::FocusedControl(*form), c.after);
    }
    form->Unload();
}

TEST_F(FormsTest, KeyPressCanSwallowOrReplaceAKey) {
    form->txtName.KeyPress = [](int16_t& KeyAscii) {
        if (KeyAscii == 'x') KeyAscii = 0;
        if (KeyAscii >= 'a' && KeyAscii <= 'z') KeyAscii = static_cast<int16_t>(KeyAscii - 32);
    };
    form->Show();
    for (char c : std::string("axb")) Key(form->txtName.Widget(), Qt::Key_A + (c - 'a'), QString(QChar(c)));
    EXPECT_EQ(form->txtName.Text(), "AB");
}

TEST_F(FormsTest, ControlArrays) {
    std::vector<int16_t> seen;
    form->cmdPick.OnClick([&](int16_t index) { seen.push_back(index); });
    form->cmdPick(1).SetCaption("one");
    static_cast<QAbstractButton*>(form->cmdPick(1).Widget())->click();
    static_cast<QAbstractButton*>(form->cmdPick[0].Widget())->click();
    EXPECT_EQ(seen, (std::vector<int16_t>{1, 0}));
    EXPECT_EQ(form->cmdPick(1).Index(), 1);
    EXPECT_EQ(form->cmdPick.UBound(), 2);
    try {
        form->cmdPick(3);
        FAIL();
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 340);
    }
    // The loader of captions sees every element under the array's name.
    int picks = 0;
    for (forms::Control* c : form->Controls())
        if (c->Name() == "cmdPick") ++picks;
    EXPECT_EQ(picks, 3);
}

TEST_F(FormsTest, TwipsBecomePixels) {
    const struct {
        int32_t left, top, width, height;
        QRect pixels;
    } cases[] = {
        {120, 240, 1215, 375, QRect(8, 16, 81, 25)},
        {0, 0, 15, 15, QRect(0, 0, 1, 1)},
        {705, -30, 5235, 825, QRect(47, -2, 349, 55)},
        {22, 7, 8, 37, QRect(1, 0, 1, 2)},  // to the nearest pixel
    };
    for (const auto& c : cases) {
        form->lblName.Move(c.left, c.top, c.width, c.height);
        EXPECT_EQ(form->lblName.Widget()->geometry(), c.pixels) << c.left << "," << c.top;
        EXPECT_EQ(form->lblName.Left(), c.left);
        EXPECT_EQ(form->lblName.Height(), c.height);
    }
    form->SetClientSize(6135, 4605);
    EXPECT_EQ(form->Window()->size(), QSize(409, 307));
    EXPECT_EQ(form->ScaleWidth(), 6135);
}

// Setting the client size after the border style (the usual design order) and again later at run time
// gives that size for every style; a fixed border keeps the user from resizing but not the code.
TEST_F(FormsTest, ClientSizeHoldsWhateverTheBorderStyle) {
    const int32_t styles[] = {forms::vbBSNone,      forms::vbFixedSingle,     forms::vbSizable,
                              forms::vbFixedDialog, forms::vbFixedToolWindow, forms::vbSizableToolWindow};
    for (int32_t style : styles) {
        SCOPED_TRACE(style);
        form->SetBorderStyle(style);
        form->SetClientSize(5445, 5340);
        EXPECT_EQ(form->Window()->size(), QSize(363, 356));
        EXPECT_EQ(form->ScaleWidth(), 5445);
        EXPECT_EQ(form->ScaleHeight(), 5340);
        form->SetClientSize(3000, 1500);
        EXPECT_EQ(form->Window()->size(), QSize(200, 100));
        const bool fixed = style != forms::vbSizable && style != forms::vbSizableToolWindow;
        EXPECT_EQ(form->Window()->minimumSize() == form->Window()->maximumSize(), fixed);
        // Move's outer width reaches the client area too.
        form->Move(0, 0, forms::ToTwips(form->Window()->frameGeometry().width()) + 300, -1);
        EXPECT_EQ(form->ScaleWidth(), 3300);
        EXPECT_EQ(form->ScaleHeight(), 1500);
        // A style changed afterwards keeps the size.
        form->SetBorderStyle(forms::vbFixedDialog);
        EXPECT_EQ(form->ScaleWidth(), 3300);
        form->SetBorderStyle(forms::vbSizable);
        EXPECT_EQ(form->ScaleWidth(), 3300);
    }
}

// The caption boxes a window manager shows come from the window flags: only the boxes the form has, and
// none at all without a control box; a fixed border is not resizable.
// Code that hides the panel holding the focus (a busy panel over a dialog's buttons while a child window
// shows) gives the focus back to the control that had it when the panel shows again, unless the user moved
// it meanwhile.
TEST(FormKeys, HidingTheFocusedControlsPanelKeepsItsFocusForWhenItShows) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmKeys>();
    form->Show();
    forms::DoEvents();
    for (bool userMoves : {false, true}) {
        SCOPED_TRACE(userMoves ? "the user moves the focus meanwhile" : "the focus stays where Qt put it");
        form->txtName.SetFocus();
        forms::DoEvents();
        ASSERT_EQ(formstate::FocusedControl(*form), &form->txtName);
        form->picPage.SetVisible(false);
        forms::DoEvents();
        if (userMoves) form->cmdFinish.SetFocus();
        auto child = rt::New<frmTest>();
        QTimer::singleShot(0, [&] { child->Hide(); });
        child->Show(forms::vbModal, form.Get());
        child->Unload();
        form->Window()->activateWindow();  // as the window manager does when the child goes
        forms::DoEvents();
        form->picPage.SetVisible(true);
        forms::DoEvents();
        EXPECT_EQ(formstate::FocusedControl(*form),
                  userMoves ? static_cast<forms::Control*>(&form->cmdFinish) : &form->txtName);
    }
    form->Unload();
}

// A window shown over another (its owner given, or modal over the active window) belongs to it: a dialog
// transient for it, centred on it, without minimise or maximise boxes; shown alone again it is a window of
// its own. A message box belongs to the active window.
TEST_F(FormsTest, OwnedWindowsAreDialogsOfTheirOwner) {
    auto owner = rt::New<frmKeys>();
    owner->Show();
    owner->Move(1500, 1200);
    forms::DoEvents();
    struct Case {
        const char* what;
        int16_t modal;
        bool ownerGiven;
    } const cases[] = {{"modeless with an owner", forms::vbModeless, true},
                       {"modal with an owner", forms::vbModal, true},
                       {"modal over the active window", forms::vbModal, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        owner->Window()->activateWindow();
        forms::DoEvents();
        form->Load();
        form->SetBorderStyle(forms::vbFixedDialog);
        form->SetMinButton(true);
        form->SetMaxButton(true);
        form->SetStartUpPosition(forms::vbStartUpScreen);
        Qt::WindowFlags flags;
        QWindow* parent = nullptr;
        QPoint centre;
        const auto look = [&] {
            QWidget* w = form->Window();
            flags = w->windowFlags();
            parent = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
            centre = w->frameGeometry().center();
        };
        if (c.modal == forms::vbModal) {
            QTimer::singleShot(0, [&] {
                look();
                form->Hide();
            });
            form->Show(c.modal, c.ownerGiven ? owner.Get() : nullptr);
        } else {
            form->Show(c.modal, owner.Get());
            look();
        }
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_EQ(parent, owner->Window()->windowHandle());
        const QPoint ownerCentre = owner->Window()->frameGeometry().center();
        EXPECT_LE((centre - ownerCentre).manhattanLength(), 2);
        form->Hide();
        form->Show();
        EXPECT_EQ(form->Window()->windowType(), Qt::Window);
        EXPECT_TRUE(form->Window()->windowFlags() & Qt::WindowMinimizeButtonHint);
        form->Unload();
        forms::DoEvents();
    }
    HWND boxOwner = nullptr;
    forms::SetMessageBoxHook([&](const forms::MessageBoxRequest& request) {
        boxOwner = request.Owner;
        return IDOK;
    });
    owner->Window()->activateWindow();
    forms::DoEvents();
    forms::MsgBox("Please select a product to display.", forms::vbExclamation | forms::vbOKOnly,
                  "Kesmo Marlop");
    EXPECT_EQ(boxOwner, owner->hWnd());
    owner->Unload();
}

TEST_F(FormsTest, CaptionBoxesFollowControlBoxMinAndMaxButtons) {
    struct Case {
        int32_t style;
        bool controlBox, minButton, maxButton;
        bool close, min, max, fixed;
    } const cases[] = {
        // the wizard's main window: fixed dialog that keeps its minimise and close boxes
        {forms::vbFixedDialog, true, true, false, true, true, false, true},
        // the progress window: no boxes at all
        {forms::vbFixedDialog, false, false, false, false, false, false, true},
        // the About box: close only
        {forms::vbFixedDialog, true, false, false, true, false, false, true},
        {forms::vbSizable, true, true, true, true, true, true, false},
        {forms::vbFixedSingle, true, false, true, true, false, true, true},
        {forms::vbSizable, false, true, true, false, false, false, false},
        {forms::vbFixedToolWindow, true, true, true, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " box " << c.controlBox << " min "
                                        << c.minButton << " max " << c.maxButton);
        form->SetBorderStyle(c.style);
        form->SetControlBox(c.controlBox);
        form->SetMinButton(c.minButton);
        form->SetMaxButton(c.maxButton);
        form->SetClientSize(3000, 1500);
        const Qt::WindowFlags flags = form->Window()->windowFlags();
        EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_EQ(bool(flags & Qt::WindowCloseButtonHint), c.close);
        EXPECT_EQ(bool(flags & Qt::WindowSystemMenuHint), c.close);
        EXPECT_EQ(bool(flags & Qt::WindowMinimizeButtonHint), c.min);
        EXPECT_EQ(bool(flags & Qt::WindowMaximizeButtonHint), c.max);
        EXPECT_EQ(form->Window()->minimumSize() == form->Window()->maximumSize(), c.fixed);
    }
}

TEST_F(FormsTest, DialogFontsAreDejaVuSansCondensedAndCaptionsFit) {
    form->lblName.SetFont({"Tahoma", 8.25f});
    form->lblName.Move(210, 1410, 1380, 300);
    form->lblName.SetCaption("Error Number:");
    auto* label = static_cast<QLabel*>(form->lblName.Widget());
    EXPECT_EQ(QFontInfo(label->font()).family(), "DejaVu Sans Condensed");
    EXPECT_EQ(label->text(), "Error Number:");
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
    EXPECT_LE(metrics.height(), label->height());
    EXPECT_EQ(form->lblName.Font().Name, "Tahoma");
    form->lblName.SetFontBold(true);
    EXPECT_TRUE(label->font().bold());
    // The default font of a form is "MS Sans Serif" 8.25, the same family.
    EXPECT_EQ(QFontInfo(form->cmdOK.Widget()->font()).family(), "DejaVu Sans Condensed");
    EXPECT_EQ(form->cmdOK.Font().Name, "MS Sans Serif");
}

TEST_F(FormsTest, AHandlerUnloadsItsOwnFormAndTouchesItAgain) {
    form->Show();
    QPointer<QWidget> oldWindow = form->Window();
    form->cmdOK.Click = [&] {
        form->Unload();
        form->lblName.SetCaption("again");  // loads a fresh window at once
        form->Show();
    };
    static_cast<QAbstractButton*>(form->cmdOK.Widget())->click();
    EXPECT_TRUE(form->IsLoaded());
    EXPECT_NE(form->Window(), oldWindow.data());
    EXPECT_EQ(form->lblName.Caption(), "again");
    EXPECT_TRUE(oldWindow);  // deleted only when the event loop runs
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(oldWindow);
    EXPECT_EQ(form->Loads, 2);
}

// A control moved to the bottom of the stack becomes the window's first child; unloading must still retire
// the window's own event filter, so Escape in the old window presses nothing.
TEST_F(FormsTest, ARetiredWindowTakesNoKeysAfterAControlWasLowered) {
    int cancels = 0;
    form->cmdCancel.Click = [&] { ++cancels; };
    form->Show();
    form->lblName.ZOrder(1);
    QPointer<QWidget> oldText = form->txtName.Widget();
    form->Unload();
    ASSERT_TRUE(oldText);
    Key(oldText, Qt::Key_Escape);
    EXPECT_EQ(cancels, 0);
    EXPECT_FALSE(form->IsLoaded());
}

TEST_F(FormsTest, ControlProperties) {
    auto& t = form->txtName;
    t.SetMultiLine(true);
    t.SetScrollBars(forms::vbBoth);
    t.SetLocked(true);
    t.SetText("line1\r\nline2");
    EXPECT_EQ(t.Text(), "line1\r\nline2");
    t.SetSelStart(1);
    t.SetSelLength(3);
    EXPECT_EQ(t.SelText(), "ine");
    EXPECT_EQ(t.Width(), 2000);  // remade with its geometry
    form->lblName.SetToolTipText("tip");
    EXPECT_EQ(form->lblName.ToolTipText(), "tip");
    form->lblName.SetForeColor(0x00FF0000);
    EXPECT_EQ(form->lblName.Widget()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_THROW(form->lblName.SetForeColor(0xFFFFFFFF), rt::Error);
    form->lblName.SetVisible(false);
    EXPECT_FALSE(form->lblName.Visible());
    // A control put first in tab order: the others keep their order after it.
    form->cmdPick(0).SetTabIndex(0);
    EXPECT_EQ(formstate::TabChain(*form),
              (std::vector<forms::Control*>{&form->cmdPick(0), &form->txtName, &form->cmdOK, &form->cmdCancel,
                                            &form->cmdPick(1), &form->cmdPick(2)}));
}

TEST_F(FormsTest, UntrappedErrorInAHandlerEndsTheProgramWithCode1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [&](int32_t number) {
        std::string seen;
        forms::SetMessageBoxHook([&](const forms::MessageBoxRequest& r) {
            seen = r.Text;
            return forms::vbOK;
        });
        form->cmdOK.Click = [number] { throw rt::Error(number, "Invalid procedure call or argument"); };
        form->Show();
        static_cast<QAbstractButton*>(form->cmdOK.Widget())->click();
        std::fprintf(stderr, "after click\n");
        std::exit(seen.empty() ? 0 : 3);
    };
    EXPECT_EXIT(run(5), ::testing::ExitedWithCode(1), "Run-time error '5':\n\nInvalid procedure call");
    // 65535 has been reported where it was raised: the dispatch drops it.
    EXPECT_EXIT(run(65535), ::testing::ExitedWithCode(0), "after click");
}

TEST_F(FormsTest, ClipboardRoundTrip) {
    forms::Clipboard.Clear();
    EXPECT_EQ(forms::Clipboard.GetText(), "");
    forms::Clipboard.SetText("report\r\nline é");
    EXPECT_EQ(forms::Clipboard.GetText(), "report\r\nline é");
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasText());
}

TEST_F(FormsTest, ScreenPointerAndWindowCalls) {
    forms::Screen.SetMousePointer(forms::vbHourglass);
    EXPECT_EQ(formstate::ScreenPointer(), Qt::WaitCursor);
    forms::Screen.SetMousePointer(forms::vbDefault);
    EXPECT_EQ(formstate::ScreenPointer(), std::nullopt);

    form->Show();
    EXPECT_TRUE(
        SetWindowPos(form->hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    EXPECT_TRUE(form->Window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->Window()->isVisible());
    EXPECT_TRUE(SetWindowPos(form->hWnd(), HWND_NOTOPMOST, 0, 0, 0, 0, 0x13));
    EXPECT_FALSE(form->Window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(SetWindowPos(reinterpret_cast<HWND>(0x7777), HWND_TOP, 0, 0, 0, 0, 0));
    POINT p{};
    EXPECT_TRUE(GetCursorPos(&p));
    EXPECT_FALSE(GetCursorPos(nullptr));
}

// The pointer's answers are kept between polls, so each change that moves what lies under the pointer
// must show in the very next answer, with no event processed in between.
TEST_F(FormsTest, PointerAnswersFollowEveryChangeAtOnce) {
    form->Show();
    const auto centre = [](forms::Control& c) {
        return c.Widget()->mapToGlobal(c.Widget()->rect().center());
    };
    const QPoint onOK = centre(form->cmdOK);
    QCursor::setPos(onOK);
    QApplication::processEvents();
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(QPoint(p.x, p.y), onOK);
    EXPECT_EQ(WindowFromPoint(p), form->cmdOK.hWnd());

    const auto formWindow = [&] { return form->hWnd(); };
    const auto ok = [&] { return form->cmdOK.hWnd(); };
    const auto name = [&] { return form->txtName.hWnd(); };
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::function<HWND()> under;
    } cases[] = {
        {"hidden", [&] { form->cmdOK.SetVisible(false); }, formWindow},
        {"shown", [&] { form->cmdOK.SetVisible(true); }, ok},
        {"moved away", [&] { form->cmdOK.Move(3000, 120, 1215, 375); }, formWindow},
        {"moved back", [&] { form->cmdOK.Move(120, 2400, 1215, 375); }, ok},
        {"another control put over it",
         [&] {
             form->txtName.Move(0, 2300, 3000, 600);
             form->txtName.ZOrder(0);
         },
         name},
        {"sent behind it", [&] { form->txtName.ZOrder(1); }, ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        EXPECT_EQ(WindowFromPoint(p), c.under());
    }

    // The pointer moved onto another control: the position and the window follow.
    form->txtName.Move(1440, 240, 2000, 315);
    const QPoint onName = centre(form->txtName);
    QCursor::setPos(onName);
    QApplication::processEvents();
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(QPoint(p.x, p.y), onName);
    EXPECT_EQ(WindowFromPoint(p), form->txtName.hWnd());
}

// A pointer resting on our window is answered from the events: it costs nothing until the display says
// the pointer left in a way Qt passes over (another program grabbing it), and from then on it is asked
// again until Qt sees the pointer over our window.
TEST_F(FormsTest, ARestingPointerIsKeptUntilTheDisplayReportsItLeft) {
    form->Show();
    const auto centre = [](forms::Control& c) {
        return c.Widget()->mapToGlobal(c.Widget()->rect().center());
    };
    const QPoint onOK = centre(form->cmdOK), onName = centre(form->txtName);
    const auto displaySends = [](std::vector<uint8_t> event) {
        event.resize(32);
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", event.data(), &result);
    };
    const struct {
        const char* event;
        std::vector<uint8_t> bytes;
        bool asksAgain;
    } cases[] = {
        {"leave", {8}, true},
        {"leave sent by another client", {8 | 0x80}, true},
        {"XInput 2 leave", {35, 131, 0, 0, 0, 0, 0, 0, 8, 0}, true},
        {"motion", {6}, false},
        {"XInput 2 motion", {35, 131, 0, 0, 0, 0, 0, 0, 6, 0}, false},
        {"expose", {12}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        QCursor::setPos(onOK);
        QApplication::processEvents();
        POINT p{};
        ASSERT_TRUE(GetCursorPos(&p));
        ASSERT_EQ(QPoint(p.x, p.y), onOK);
        // Moved where no event of ours tells of it yet.
        QCursor::setPos(onName);
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(QPoint(p.x, p.y), onOK);
        EXPECT_EQ(WindowFromPoint(p), form->cmdOK.hWnd());
        displaySends(c.bytes);
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(QPoint(p.x, p.y), c.asksAgain ? onName : onOK);
        EXPECT_EQ(WindowFromPoint(p), c.asksAgain ? form->txtName.hWnd() : form->cmdOK.hWnd());
        QApplication::processEvents();
    }
}

// The program's loop ends when the last form unloads, from a handler at any depth, and not while a
// handler that unloaded one form loads the next, even when it lets events run in between.
TEST_F(FormsTest, TheProgramLoopEndsWithTheLastFormAndNotBefore) {
    auto second = rt::New<frmTest>();
    std::vector<std::string> steps;
    form->tmrClose.Tick = [&] {
        form->tmrClose.SetEnabled(false);
        form->Unload();
        steps.push_back("first unloaded");
        forms::DoEvents();
        second->Show();
        second->tmrClose.Tick = [&] {
            second->tmrClose.SetEnabled(false);
            second->Unload();
            steps.push_back("second unloaded");
        };
        second->tmrClose.SetInterval(10);
        second->tmrClose.SetEnabled(true);
    };
    form->tmrClose.SetInterval(10);
    form->tmrClose.SetEnabled(true);
    form->Show();
    forms::RunMessageLoop();
    steps.push_back("loop ended");
    EXPECT_FALSE(form->IsLoaded());
    EXPECT_FALSE(second->IsLoaded());
    EXPECT_EQ(steps, (std::vector<std::string>{"first unloaded", "second unloaded", "loop ended"}));
    forms::RunMessageLoop();  // nothing loaded: returns at once
    forms::DoEvents();
}

// A timer's period is its interval, at least the shortest period, rounded up to whole clock ticks (1/64 s);
// the interval reads back as set.
TEST_F(FormsTest, TimerPeriodsAreWholeClockTicks) {
    const struct {
        int32_t interval;
        int64_t ticks;
    } cases[] = {
        {1, 1},   {9, 1},   {10, 1},  {15, 1},   {16, 2},    {31, 2},       {32, 3},
        {100, 7}, {125, 8}, {126, 9}, {500, 32}, {1000, 64}, {65535, 4195},
    };
    forms::OwnTimer own;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        EXPECT_EQ(forms::TimerTicks(c.interval), c.ticks);
        own.SetInterval(c.interval);
        EXPECT_EQ(forms::TimerInterval(own), c.interval);
    }
}

// Where each tick of a timer came: the clock tick under way and the timers' wake-up it ran in.
struct TickLog {
    std::vector<int64_t> at;
    std::vector<uint64_t> wakes;
    void Note() {
        at.push_back(forms::ClockTickNow());
        wakes.push_back(forms::ClockTimerWakes());
    }
    // Clock ticks between successive ticks, the smallest first.
    std::vector<int64_t> Gaps() const {
        std::vector<int64_t> gaps;
        for (size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        return gaps;
    }
};

void RunEventsFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// Timers of a user control and of a form tick on one grid of clock ticks: never sooner than their period
// (on a loaded machine a tick may come late, never early), and timers due at the same clock tick run in one
// wake-up of the process, so the fastest timer's ticks count every wake-up. That most ticks come on time is
// a matter of the machine's load: it must hold in one of three rounds, the rest in every round.
TEST_F(FormsTest, TimersTickOnTheClockAndShareWakeUps) {
    bool onTime = false;
    for (int round = 0; round < 3 && !onTime; ++round) {
        SCOPED_TRACE(round);
        TickLog fast, form20, slow;
        forms::OwnTimer own1, own100;
        own1.Timer = [&] { fast.Note(); };
        own100.Timer = [&] { slow.Note(); };
        form->tmrClose.Tick = [&] { form20.Note(); };
        const int64_t started = forms::ClockTickNow();
        const uint64_t wakesBefore = forms::ClockTimerWakes();
        own1.SetInterval(1);
        own1.SetEnabled(true);
        form->tmrClose.SetInterval(20);
        form->tmrClose.SetEnabled(true);
        own100.SetInterval(100);
        own100.SetEnabled(true);
        RunEventsFor(std::chrono::milliseconds(600));
        own1.SetEnabled(false);
        form->tmrClose.SetEnabled(false);
        own100.SetEnabled(false);
        const uint64_t wakes = forms::ClockTimerWakes() - wakesBefore;

        const struct {
            const char* name;
            const TickLog& log;
            int64_t period;
        } timers[] = {{"1 ms", fast, 1}, {"20 ms", form20, 2}, {"100 ms", slow, 7}};
        onTime = true;
        for (const auto& t : timers) {
            SCOPED_TRACE(t.name);
            ASSERT_GE(t.log.at.size(), 3u);
            EXPECT_GT(t.log.at.front(), started);  // the first one interval on, at the clock tick after
            const auto gaps = t.log.Gaps();
            EXPECT_GE(gaps.front(), t.period);
            onTime &= gaps[gaps.size() / 2] == t.period;  // most come on time
            for (uint64_t w : t.log.wakes)
                EXPECT_TRUE(std::find(fast.wakes.begin(), fast.wakes.end(), w) != fast.wakes.end()) << w;
        }
        // No wake-up of its own for the slower timers, and nothing between the clock ticks.
        EXPECT_EQ(wakes, fast.at.size());
        EXPECT_LE(fast.at.size(), 600 / 15 + 2u);
    }
    EXPECT_TRUE(onTime) << "in three rounds, most ticks of some timer came late";
}

// A tick's handler that shows a modal window (here: runs a nested event loop) lets the other timers tick, is
// not run again meanwhile, and its missed ticks do not pile up; a timer stopped by a handler that ran
// before it in the same wake-up does not tick, and a handler may delete its own timer.
TEST_F(FormsTest, TimerTicksDuringAModalLoopStopsAndDeletion) {
    auto own = std::make_unique<forms::OwnTimer>();
    forms::OwnTimer other, stopped;
    TickLog ownLog, otherLog, stoppedLog;
    int nested = 0;
    bool reentered = false;
    size_t otherDuringNest = 0;
    own->Timer = [&] {
        reentered |= nested > 0;
        ownLog.Note();
        if (ownLog.at.size() == 1) {
            ++nested;
            const size_t before = otherLog.at.size();
            RunEventsFor(std::chrono::milliseconds(200));
            otherDuringNest = otherLog.at.size() - before;
            --nested;
        } else if (ownLog.at.size() == 3) {
            stopped.SetEnabled(false);  // due in this wake-up too, after this one
        } else if (ownLog.at.size() == 6) {
            own.reset();
        }
    };
    other.Timer = [&] { otherLog.Note(); };
    stopped.Timer = [&] { stoppedLog.Note(); };
    for (forms::OwnTimer* t : {own.get(), &stopped, &other}) {
        t->SetInterval(1);
        t->SetEnabled(true);
    }
    RunEventsFor(std::chrono::milliseconds(500));
    EXPECT_EQ(own, nullptr);
    EXPECT_FALSE(reentered);
    ASSERT_EQ(ownLog.at.size(), 6u);  // never again once deleted
    EXPECT_GE(otherDuringNest, 5u);
    const auto gaps = ownLog.Gaps();
    EXPECT_GE(gaps.front(), 1);  // after the nested loop: one tick, not one per missed clock tick
    const uint64_t stopWake = ownLog.wakes[2];
    EXPECT_TRUE(std::find(stoppedLog.wakes.begin(), stoppedLog.wakes.end(), stopWake) ==
                stoppedLog.wakes.end());
    EXPECT_LT(stoppedLog.wakes.back(), stopWake);
    other.SetEnabled(false);
}

TEST_F(FormsTest, UntrappedPresenterUsesTheHook) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            forms::SetMessageBoxHook([](const forms::MessageBoxRequest& r) {
                std::fprintf(stderr, "hook:%s|%d\n", r.Text.c_str(), r.Icon);
                return forms::vbOK;
            });
            rt::ReportUntrapped(rt::Error(91, "Object variable not set"));
        },
        ::testing::ExitedWithCode(1), "hook:Run-time error '91':\r\n\r\nObject variable not set\\|16");
}

}  // namespace
