// The wizard window by keyboard (offscreen, real key events): Tab in reading order on each page, the
// headers' access keys, and the product list's Select menu by Shift+F10 and the menu key.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include <forms/Menu.h>

#include "WindowsFixture.h"
#include "platform/forms/tests/FormState.h"

using namespace wizardtest;

namespace {

class WizardKeys : public WindowsTest {
  protected:
    // Of the three products, OFFICE has an upgrade, BACKUP matches the catalogue, and PAINT is
    // older in the catalogue; making the window active lets the key events reach its focus widget.
    rt::ObjPtr<frmMarlop> Open() {
        AddProduct("OFFICE", "Kesmo Office Suite", "2.0.0.40", "office");
        AddProduct("BACKUP", "Kesmo Backup Manager", "3.10.0.5", "backup");
        AddProduct("PAINT", "Kesmo Paint Studio", "5.0.0.120", "paint");
        SetCatalogue(
            "[OFFICE]\nVersion=2.00.0041\n[BACKUP]\nVersion=3.10.0005\n[PAINT]\nVersion=5.00.0100\n");
        auto wizard = OpenWizard();
        QApplication::setActiveWindow(wizard->Window());
        forms::DoEvents();
        return wizard;
    }
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to whichever widget holds focus, and the events are drained so the next
        // focus query sees the result.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
        forms::DoEvents();
    }
    // The controls Tab visits from the current one until it comes back.
    static std::vector<std::string> TabRound(frmMarlop& wizard) {
        std::vector<std::string> seen;
        forms::Control* first = formstate::FocusedControl(wizard);
        // The cap of 20 ends the loop if focus never returns to the first control, and a null
        // focus ends it at once.
        for (int i = 0; i < 20; ++i) {
            forms::Control* c = formstate::FocusedControl(wizard);
            if (!c) break;
            if (i > 0 && c == first) break;
            // Members of control arrays get their index, as in "cmdAction(3)".
            seen.push_back(c->Name() + (c->Index() >= 0 ? "(" + std::to_string(c->Index()) + ")" : ""));
            Key(Qt::Key_Tab);
        }
        return seen;
    }
    std::string Ticks(frmMarlop& wizard) {
        std::string out;
        // Gives one character per product row: "x" for ticked and "." for unticked.
        for (const auto& item : wizard.lvwProducts.ListItems()) out += item->Checked() ? "x" : ".";
        return out;
    }
};

TEST_F(WizardKeys, TabGoesInReadingOrderOnEveryPage) {
    auto wizard = Open();
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 1);
    // Back and Finish are disabled on page 1, Next on page 3: Tab passes them over.
    EXPECT_EQ(TabRound(*wizard),
              (std::vector<std::string>{"cmdAction(3)", "chkNoShow", "cmdAction(0)", "cmdAction(1)"}));
    Key(Qt::Key_Return);  // Next
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 2);
    EXPECT_EQ(TabRound(*wizard), (std::vector<std::string>{"cmdAction(3)", "lvwProducts", "cmdAction(0)",
                                                           "cmdAction(1)", "cmdAction(2)"}));
    Key(Qt::Key_Return);  // the check run, then page 3
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 3);
    EXPECT_EQ(TabRound(*wizard), (std::vector<std::string>{"lvwResults", "cmdResults", "cmdAction(0)",
                                                           "cmdAction(1)", "cmdAction(2)", "cmdAction(4)"}));
}

TEST_F(WizardKeys, HeaderAccessKeysFocusTheListsBelowThem) {
    auto wizard = Open();
    wizard->cmdAction(3).Click();
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 2);
    // After the click, focus stays on Next.
    ASSERT_EQ(formstate::FocusedControl(*wizard), &wizard->cmdAction(3));
    Key(Qt::Key_P, Qt::AltModifier);  // "Available &Products:"
    EXPECT_EQ(formstate::FocusedControl(*wizard), &wizard->lvwProducts);
    Snap(*wizard, "page2-alt-p");

    // Focus goes back to Next first, because Return on the list would not run the check.
    wizard->cmdAction(3).SetFocus();
    Key(Qt::Key_Return);  // the check run, then page 3
    ASSERT_EQ(wizard->PageController()->CurrentPage(), 3);
    // Focus is moved away first, so the test shows Alt+R carrying focus to the list.
    wizard->cmdAction(4).SetFocus();
    Key(Qt::Key_R, Qt::AltModifier);  // "&Results:"
    EXPECT_EQ(formstate::FocusedControl(*wizard), &wizard->lvwResults);
}

TEST_F(WizardKeys, SelectMenuOpensByKeyboardAtTheProductAndEscapeLeavesTheTicks) {
    auto wizard = Open();
    wizard->cmdAction(3).Click();
    wizard->lvwProducts.SetFocus();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);  // the second row is current
    // The cases run in order on the same list, so their ticks carry over: Escape leaves "xxx",
    // Select None gives "...", and Invert turns that back into "xxx".
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Qt::Key choose;  // Escape: nothing
        std::string ticks;
    } cases[] = {
        {"Shift+F10, Escape", Qt::Key_F10, Qt::ShiftModifier, Qt::Key_Escape, "xxx"},
        {"menu key, Select None", Qt::Key_Menu, Qt::NoModifier, Qt::Key_N, "..."},
        {"Shift+F10, Invert", Qt::Key_F10, Qt::ShiftModifier, Qt::Key_I, "xxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> entries;
        // The zero timer fires once the event loop runs while the popup is open, so the entries
        // are read and the choice is keyed into the menu itself.
        QTimer::singleShot(0, [&] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // This ASSERT returns only from the lambda; the EXPECTs after Key still run.
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions())
                entries.push_back(a->isSeparator() ? "-" : a->text().toStdString());
            SnapForm(*wizard, "page2-select-menu");
            QTest::keyClick(menu, c.choose);
        });
        Key(c.key, c.modifiers);
        EXPECT_EQ(entries,
                  (std::vector<std::string>{"Select &All", "Select &None", "-", "&Invert Selection"}));
        // After the choice or Escape, no popup is left open.
        EXPECT_EQ(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
        EXPECT_EQ(Ticks(*wizard), c.ticks);
        // The window is made active again so that the next case's key reaches the list.
        QApplication::setActiveWindow(wizard->Window());
    }
}

}  // namespace
