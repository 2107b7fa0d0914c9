// Context help in real offscreen windows: F1 on the focused control, What's This clicks, controls without
// a number, the caption's What's This button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWhatsThis>

#include "ControlTests.h"
#include "forms/Form.h"
#include "forms/Help.h"
#include "forms/HelpTestHooks.h"
#include "gdi/qtapp.h"

namespace {

class frmHelp : public forms::Form {
  public:
    forms::ControlArray<forms::CommandButton> cmdAction{this, "cmdAction", 2};
    forms::CheckBox chkNoShow{this, "chkNoShow"};
    forms::Label lblNone{this, "lblNone"};

  protected:
    void Design() override {
        SetCaption("Kesmo Marlop");
        SetClientSize(6000, 1800);
        SetFont({"Tahoma", 8.25f});
        SetBorderStyle(forms::vbFixedDialog);
        // The caption's What's This button shows up as Qt::WindowContextHelpButtonHint on the
        // form's window, and WhatsThisClickShowsTheText checks that flag.
        SetWhatsThisButton(true);
        cmdAction(0).Move(120, 1200, 1140, 330);
        cmdAction(0).SetCaption("&Next>>");
        // Each button's number must match a text registered in HelpTest::SetUp; 3005 and 3007 do,
        // and the check box and label get no number here.
        cmdAction(0).SetHelpContextID(3005);
        cmdAction(1).Move(1400, 1200, 1140, 330);
        cmdAction(1).SetCaption("Cancel");
        cmdAction(1).SetHelpContextID(3007);
        chkNoShow.Move(120, 240, 3000, 285);
        chkNoShow.SetCaption("&Don't show me this stage again");
        lblNone.Move(120, 700, 3000, 195);
        lblNone.SetCaption("No help here");
    }
};

// Help texts are registered before the form is created and shown. TearDown resets them to empty so
// no text carries over into the next test.
class HelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EnsureQtApplication();
        forms::SetHelpText(3005,
                           "Goes to the next step of the Wizard. On the product list it checks the ticked "
                           "products for upgrades first.");
        forms::SetHelpText(3007, "Closes the Wizard without storing anything.");
        forms::SetHelpText(4000, "The Wizard's main window.");
        form = rt::New<frmHelp>();
        form->Show();
    }
    void TearDown() override {
        // The popup is hidden before unloading, so the visible QWhatsThat found in
        // F1ShowsTheFocusedControlsText is the one this test opened.
        QWhatsThis::hideText();
        form->Unload();
        // An empty text counts as none: after forms::SetHelpText(4000, ""), forms::HelpText(4000)
        // reads back "" and F1 shows nothing.
        for (int32_t context : {3005, 3007, 4000}) forms::SetHelpText(context, "");
    }
    // Sends an unmodified F1 key press to the control's widget and reports the help it showed. It
    // returns "" only when LastHelpShown stayed the same and the event was not accepted. Pressing
    // F1 twice on the same button still returns its text, because that key is accepted.
    std::string F1On(forms::Control& control) {
        forms::SetHelpText(9999, "");  // nothing shown yet
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        const std::string before = forms::LastHelpShown();
        QApplication::sendEvent(control.Widget(), &f1);
        // For lblNone, which has no number, LastHelpShown keeps its earlier value and F1 is not
        // accepted, so the result is "".
        return forms::LastHelpShown() == before && !f1.isAccepted() ? "" : forms::LastHelpShown();
    }
    rt::ObjPtr<frmHelp> form;
};

TEST_F(HelpTest, F1ShowsTheFocusedControlsText) {
    // The first 36 characters are exactly the sentence "Goes to the next step of the Wizard.", so
    // the rest of the text is not compared.
    EXPECT_EQ(F1On(form->cmdAction(0)).substr(0, 36), "Goes to the next step of the Wizard.");
    QWidget* popup = nullptr;
    // The popup is found by Qt's class name for the What's This window; if several are visible,
    // the last one in the list is kept.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QString(w->metaObject()->className()) == "QWhatsThat") popup = w;
    ASSERT_NE(popup, nullptr);
    controltests::Shot(popup, "help_f1");
    EXPECT_EQ(F1On(form->cmdAction(1)), "Closes the Wizard without storing anything.");
}

// F1 on a control without a number, or whose number has no text, goes on to the control as a key.
TEST_F(HelpTest, ControlsWithoutATextShowNothing) {
    EXPECT_EQ(F1On(form->lblNone), "");
    EXPECT_EQ(F1On(form->chkNoShow), "");
    // Giving the check box number 4000 makes F1 show that text. Clearing the text at 4000 makes F1
    // show nothing again.
    form->chkNoShow.SetHelpContextID(4000);
    EXPECT_EQ(F1On(form->chkNoShow), "The Wizard's main window.");
    forms::SetHelpText(4000, "");
    EXPECT_EQ(forms::HelpText(4000), "");
    EXPECT_EQ(F1On(form->chkNoShow), "");
}

TEST_F(HelpTest, WhatsThisClickShowsTheText) {
    QWidget* button = form->cmdAction(1).Widget();
    // QueryWhatsThis asks first whether the button offers What's This; the WhatsThis event at the
    // same point then shows its text.
    QHelpEvent query(QEvent::QueryWhatsThis, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(QApplication::sendEvent(button, &query));
    QHelpEvent click(QEvent::WhatsThis, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(button, &click);
    EXPECT_EQ(forms::LastHelpShown(), "Closes the Wizard without storing anything.");
    EXPECT_TRUE(form->Window()->windowFlags() & Qt::WindowContextHelpButtonHint);
    // A control without a text takes no What's This click.
    QWidget* label = form->lblNone.Widget();
    QHelpEvent none(QEvent::QueryWhatsThis, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    // This passes if the label either leaves the query unhandled or does not accept it.
    EXPECT_FALSE(QApplication::sendEvent(label, &none) && none.isAccepted());
}

// Shift+F1, the desktop's key for What's This (X11 window managers draw no caption button for it): the
// next click shows that control's text, as after the caption's button.
TEST_F(HelpTest, ShiftF1EntersWhatsThisModeAndTheNextClickShowsTheText) {
    // F1 first puts the Cancel text into LastHelpShown. The check after Shift+F1 then sees that
    // text unchanged, and the later click must replace it with the Next text.
    EXPECT_EQ(F1On(form->cmdAction(1)), "Closes the Wizard without storing anything.");
    QWhatsThis::hideText();
    QKeyEvent shiftF1(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    QApplication::sendEvent(form->cmdAction(1).Widget(), &shiftF1);
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    EXPECT_EQ(forms::LastHelpShown(), "Closes the Wizard without storing anything.");  // nothing shown yet
    QWidget* next = form->cmdAction(0).Widget();
    const QPointF at(5, 5);
    // A full left press and release on the other button stands for the click that ends What's This
    // mode.
    QMouseEvent press(QEvent::MouseButtonPress, at, next->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(next, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, next->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(next, &release);
    EXPECT_EQ(forms::LastHelpShown().substr(0, 36), "Goes to the next step of the Wizard.");
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
}

}  // namespace
