// The keyboard in real (offscreen) windows: access keys of labels and user controls, keys reaching a
// focused user control, and pop-up menus opened with Shift+F10 or the menu key on the control that has the
// focus.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <string>
#include <vector>

#include "ControlTests.h"
#include "FormState.h"
#include "forms/Form.h"
#include "forms/ListView.h"
#include "forms/ListViewTestHooks.h"
#include "forms/Menu.h"
#include "forms/UserControl.h"
#include "gdi/qtapp.h"

namespace {

using controltests::Shot;

// A user control set up as its container asks: access keys, forwarding or taking the focus, a right
// click passed on as an event.
class ucKeyed : public forms::UserControl {
  public:
    struct Events {
        std::function<void(int16_t& KeyAscii)> AccessKeyPress;
        std::function<void(int16_t& Button, int16_t& Shift, float& x, float& y)> MouseUp;
        std::function<void(int16_t& KeyCode, int16_t& Shift)> KeyDown;
        std::function<void()> ExitFocus;
    };
    using UserControl::SetAccessKeys;
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("ucKeyed", {});
        return info;
    }

  protected:
    void UserControl_AccessKeyPress(int16_t& KeyAscii) override {
        RaiseEvent(&Events::AccessKeyPress, KeyAscii);
    }
    void UserControl_MouseUp(int16_t& Button, int16_t& Shift, float& x, float& y) override {
        RaiseEvent(&Events::MouseUp, Button, Shift, x, y);
    }
    void UserControl_KeyDown(int16_t& KeyCode, int16_t& Shift) override {
        RaiseEvent(&Events::KeyDown, KeyCode, Shift);
    }
    void UserControl_ExitFocus() override { RaiseEvent(&Events::ExitFocus); }
};

class frmKeys : public forms::Form {
  public:
    forms::Label lblName{this, "lblName"};
    forms::TextBox txtName{this, "txtName"};
    forms::UserControlSite<ucKeyed> ucHeader{this, "ucHeader"};  // "Available &Products:", forwards
    forms::ListView lvwProducts{this, "lvwProducts"};
    forms::UserControlSite<ucKeyed> ucKnob{this, "ucKnob"};  // takes the focus itself
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::Menu mnuSelect{this, "mnuSelect"};
    forms::Menu mnuSelectAll{this, "mnuSelectAll", -1, &mnuSelect};
    forms::Menu mnuSelectNone{this, "mnuSelectNone", -1, &mnuSelect};
    std::vector<std::string> Log;
    bool logKeys = false;     // ucKnob's KeyDown and ExitFocus are logged
    int16_t takenKey = 0;     // the key code ucKnob takes (sets to 0)
    bool logPresses = false;  // the form's and txtName's KeyPress are logged
    int16_t previewAs = -1;   // what the form's KeyPress makes of each key (-1: leaves it)

    frmKeys() {
        const auto RightClick = [this](const std::string& who, int16_t Button) {
            Log.push_back(who + " MouseUp " + std::to_string(Button));
            if (Button == forms::vbRightButton) forms::PopupMenu(*this, mnuSelect);
        };
        lvwProducts.MouseUp = [=](int16_t Button, int16_t, float, float) {
            RightClick("lvwProducts", Button);
        };
        ucKnob.Events.MouseUp = [=](int16_t& Button, int16_t&, float&, float&) {
            RightClick("ucKnob", Button);
        };
        ucKnob.Events.AccessKeyPress = [this](int16_t& KeyAscii) {
            Log.push_back("ucKnob AccessKeyPress " + std::string(1, static_cast<char>(KeyAscii)));
        };
        ucKnob.Events.KeyDown = [this](int16_t& KeyCode, int16_t& Shift) {
            if (logKeys)
                Log.push_back("ucKnob KeyDown " + std::to_string(KeyCode) + " " + std::to_string(Shift));
            if (KeyCode == takenKey) KeyCode = 0;
        };
        ucKnob.Events.ExitFocus = [this] {
            if (logKeys) Log.push_back("ucKnob ExitFocus");
        };
        txtName.KeyPress = [this](int16_t& KeyAscii) {
            if (logPresses) Log.push_back("txtName KeyPress " + std::to_string(KeyAscii));
        };
        cmdOK.Click = [this] { Log.push_back("cmdOK"); };
        mnuSelect.Click = [this] { Log.push_back("mnuSelect"); };
        mnuSelectAll.Click = [this] { Log.push_back("mnuSelectAll"); };
    }

  protected:
    void Form_KeyPress(int16_t& KeyAscii) override {
        if (!logPresses) return;
        Log.push_back("Form KeyPress " + std::to_string(KeyAscii));
        if (previewAs >= 0) KeyAscii = previewAs;
    }
    void Design() override {
        SetCaption("Keys");
        SetClientSize(6000, 4500);
        SetFont({"Tahoma", 8.25f});
        lblName.Move(150, 150, 1200, 255);
        lblName.SetCaption("&Name:");
        txtName.Move(1500, 120, 3000, 300);
        ucHeader.Move(150, 600, 4500, 255);
        lvwProducts.Move(150, 900, 5500, 2000);
        lvwProducts.SetView(forms::lvwReport);
        lvwProducts.ColumnHeaders().Add(rt::Variant::Missing(), "", "Name:", 3500);
        ucKnob.Move(150, 3100, 1500, 600);
        cmdOK.Move(4500, 3900, 1140, 360);
        cmdOK.SetCaption("OK");
        mnuSelect.SetCaption("{select}");
        mnuSelect.SetVisible(false);
        mnuSelectAll.SetCaption("Select &All");
        mnuSelectNone.SetCaption("Select &None");
    }
    void Form_Load() override {
        ucHeader->SetAccessKeys("P");
        ucHeader->SetForwardFocus(true);
        ucKnob->SetAccessKeys("k");
        ucKnob->SetCanGetFocus(true);
        for (const char* name : {"Kesmo Office Suite", "Kesmo Backup Manager", "Kesmo Paint Studio"})
            lvwProducts.ListItems().Add()->SetText(name);
    }
};

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EnsureQtApplication();
        form = rt::New<frmKeys>();
        form->Show();
        QApplication::setActiveWindow(form->Window());
        forms::DoEvents();
        form->cmdOK.SetFocus();
    }
    void TearDown() override { form->Unload(); }
    QWidget* Focused() { return QApplication::focusWidget(); }
    rt::ObjPtr<frmKeys> form;
};

TEST_F(KeysTest, AltAndAnAccessKeyMovesTheFocusAsLabelsAndUserControlsAsk) {
    struct Case {
        const char* what;
        Qt::Key key;
        std::function<void()> before;
        forms::Control* focus;  // where the focus ends
        std::vector<std::string> log;
    } cases[] = {
        {"plain label: the control after it", Qt::Key_N, nullptr, &form->txtName, {}},
        {"forwarding user control: the control after it", Qt::Key_P, nullptr, &form->lvwProducts, {}},
        {"user control taking the focus: itself, and its event",
         Qt::Key_K,
         nullptr,
         &form->ucKnob,
         {"ucKnob AccessKeyPress k"}},
        {"disabled user control: nothing",
         Qt::Key_P,
         [&] { form->ucHeader.SetEnabled(false); },
         &form->cmdOK,
         {}},
        {"hidden user control: nothing",
         Qt::Key_P,
         [&] { form->ucHeader.SetVisible(false); },
         &form->cmdOK,
         {}},
        {"no such key: nothing", Qt::Key_Z, nullptr, &form->cmdOK, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->ucHeader.SetEnabled(true);
        form->ucHeader.SetVisible(true);
        form->cmdOK.SetFocus();
        form->Log.clear();
        if (c.before) c.before();
        QTest::keyClick(Focused(), c.key, Qt::AltModifier);
        EXPECT_EQ(formstate::FocusedControl(*form), c.focus);
        EXPECT_EQ(form->Log, c.log);
    }
}

// Keys on a focused user control reach its KeyDown before the form's: Enter it takes presses no Default
// button, Enter it leaves does; Shift comes as a key of its own (16); a held key goes where its first press
// went; Tab is not offered.
TEST_F(KeysTest, AFocusedUserControlGetsItsKeysBeforeTheForm) {
    form->cmdOK.SetDefault(true);
    form->logKeys = true;
    struct Case {
        const char* what;
        int16_t taken;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> log;
    } cases[] = {
        {"Enter taken", 13, Qt::Key_Return, Qt::NoModifier, {"ucKnob KeyDown 13 0"}},
        {"Enter left to the form", 0, Qt::Key_Return, Qt::NoModifier, {"ucKnob KeyDown 13 0", "cmdOK"}},
        {"Shift and Space",
         32,
         Qt::Key_Space,
         Qt::ShiftModifier,
         {"ucKnob KeyDown 16 1", "ucKnob KeyDown 32 1"}},
        {"a letter", 0, Qt::Key_Q, Qt::NoModifier, {"ucKnob KeyDown 81 0"}},
        {"Tab", 9, Qt::Key_Tab, Qt::NoModifier, {"ucKnob ExitFocus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->ucKnob.SetFocus();
        form->Log.clear();
        form->takenKey = c.taken;
        QTest::keyClick(Focused(), c.key, c.modifiers);
        EXPECT_EQ(form->Log, c.log);
    }
    // A held Enter: its repeats are not offered again and follow the first press.
    for (int16_t taken : {int16_t(13), int16_t(0)}) {
        SCOPED_TRACE(taken);
        form->ucKnob.SetFocus();
        form->Log.clear();
        form->takenKey = taken;
        QTest::keyPress(Focused(), Qt::Key_Return);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(Focused(), &repeat);
        QTest::keyRelease(Focused(), Qt::Key_Return);
        const std::vector<std::string> taking{"ucKnob KeyDown 13 0"},
            leaving{"ucKnob KeyDown 13 0", "cmdOK", "cmdOK"};
        EXPECT_EQ(form->Log, taken ? taking : leaving);
    }
}

// With KeyPreview a key goes to a focused user control's KeyDown first (one it takes goes no further),
// then to the form's KeyPress, then to the control's KeyPress with what the form made of it: another
// character is the one typed, 0 swallows it.
TEST_F(KeysTest, WithKeyPreviewTheFormsKeyPressComesAfterKeyDownAndItsKeyIsDelivered) {
    form->SetKeyPreview(true);
    form->logKeys = true;
    form->logPresses = true;
    struct Case {
        const char* what;
        forms::Control* focus;
        int16_t taken;
        int16_t previewAs;
        std::vector<std::string> log;
        std::string typed;  // what txtName holds afterwards
    } cases[] = {
        {"a user control's key", &form->ucKnob, 0, -1, {"ucKnob KeyDown 81 0", "Form KeyPress 113"}, ""},
        {"a key the user control takes", &form->ucKnob, 81, -1, {"ucKnob KeyDown 81 0"}, ""},
        {"a key the form leaves", &form->txtName, 0, -1, {"Form KeyPress 113", "txtName KeyPress 113"}, "q"},
        {"a key the form changes", &form->txtName, 0, 'Z', {"Form KeyPress 113", "txtName KeyPress 90"}, "Z"},
        {"a key the form swallows", &form->txtName, 0, 0, {"Form KeyPress 113"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->txtName.SetText("");
        c.focus->SetFocus();
        form->Log.clear();
        form->takenKey = c.taken;
        form->previewAs = c.previewAs;
        QTest::keyClick(Focused(), Qt::Key_Q);
        EXPECT_EQ(form->Log, c.log);
        EXPECT_EQ(form->txtName.Text(), c.typed);
    }
}

TEST_F(KeysTest, ShiftF10AndTheMenuKeyOpenTheFocusedControlsMenuWhereItsItemIsAndEscapeClosesIt) {
    auto* tree = forms::JoinedView(form->lvwProducts);
    ASSERT_NE(tree, nullptr);
    struct Case {
        const char* what;
        forms::Control* control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;       // the list's current row, -1 for none
        QRect anchor;  // in the target's own coordinates: where the menu's corner must be
        std::string who;
    } cases[] = {
        {"Shift+F10 on the list's third row", &form->lvwProducts, Qt::Key_F10, Qt::ShiftModifier, 2,
         tree->visualRect(tree->model()->index(2, 0)), "lvwProducts"},
        {"menu key on the list's second row", &form->lvwProducts, Qt::Key_Menu, Qt::NoModifier, 1,
         tree->visualRect(tree->model()->index(1, 0)), "lvwProducts"},
        {"menu key on a list without a current row: the first", &form->lvwProducts, Qt::Key_Menu,
         Qt::NoModifier, -1, tree->visualRect(tree->model()->index(0, 0)), "lvwProducts"},
        {"Shift+F10 on a user control: its middle", &form->ucKnob, Qt::Key_F10, Qt::ShiftModifier, -1,
         QRect(form->ucKnob.Widget()->rect().center(), QSize(1, 1)), "ucKnob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->Log.clear();
        c.control->SetFocus();
        tree->setCurrentIndex(c.row >= 0 ? tree->model()->index(c.row, 0) : QModelIndex());
        QWidget* target = c.control == &form->lvwProducts ? tree->viewport() : c.control->Widget();
        const QRect expected(target->mapToGlobal(c.anchor.topLeft()), c.anchor.size());
        QPoint shownAt(-1, -1);
        QTimer::singleShot(0, [&] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            shownAt = menu->pos();
            Shot(form->Window(), "keyboard_menu_window");
            Shot(menu, "keyboard_menu");
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QTest::keyClick(Focused(), c.key, c.modifiers);
        EXPECT_TRUE(expected.contains(shownAt)) << shownAt.x() << "," << shownAt.y();
        // The handler saw a plain right click; Escape chose nothing; the focus stayed.
        EXPECT_EQ(form->Log, (std::vector<std::string>{c.who + " MouseUp 2", "mnuSelect"}));
        EXPECT_EQ(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
        // The window gets its focus back on the control (offscreen, activation does not return by itself).
        EXPECT_EQ(form->Window()->focusWidget(), c.control->Widget());
        QApplication::setActiveWindow(form->Window());
    }
    // A text box, whose events pop nothing up, shows its own editing menu.
    form->Log.clear();
    form->txtName.SetFocus();
    QTest::keyClick(Focused(), Qt::Key_F10, Qt::ShiftModifier);
    QWidget* popup = QApplication::activePopupWidget();  // the text box's menu does not wait for a choice
    EXPECT_NE(qobject_cast<QMenu*>(popup), nullptr);
    if (popup) popup->close();
    EXPECT_TRUE(form->Log.empty());
    EXPECT_EQ(form->Window()->focusWidget(), form->txtName.Widget());
}

TEST_F(KeysTest, TheMenuOpenedByKeyboardChoosesLikeTheMouseOne) {
    form->lvwProducts.SetFocus();
    QTimer::singleShot(0, [] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_A);
    });
    QTest::keyClick(Focused(), Qt::Key_Menu);
    EXPECT_EQ(form->Log, (std::vector<std::string>{"lvwProducts MouseUp 2", "mnuSelect", "mnuSelectAll"}));
}

}  // namespace
