// What screen readers are told, read through Qt's accessibility interface from real offscreen windows: the
// role and name of each control, text boxes and lists named by their labels, windows as frames and dialogs,
// controls hidden by code left out, row states in words.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "forms/Form.h"
#include "forms/ListView.h"
#include "forms/UserControl.h"
#include "gdi/qtapp.h"
#include "rt/ObjPtr.h"

namespace {

// A self-drawn control that says what it draws: a label passing its access key on, a link, a panel.
class pucDrawn : public forms::UserControl {
  public:
    // Sets what a screen reader is told and the access keys; only the Label role forwards the
    // focus, and only the Link role can take it, which the link tests check as focusable.
    void Describe(forms::AccessibleRole role, const std::string& text, const std::string& keys = {}) {
        SetAccessible(role, text);
        SetAccessKeys(keys);
        SetForwardFocus(role == forms::AccessibleRole::Label);
        SetCanGetFocus(role == forms::AccessibleRole::Link);
    }
    struct Events {};
    // A function-local static, so every call returns the same class info, named pucDrawn.
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("pucDrawn", {});
        return info;
    }
};

// One control per case of the role-and-name test: lblEmail has no access key, lblHint sits between
// lblDescription and its box, and cmdHidden lives inside picBusy.
class frmDetails : public forms::Form {
  public:
    forms::Label lblIntro{this, "lblIntro"};
    forms::Label lblFullName{this, "lblFullName"};
    forms::TextBox txtFullName{this, "txtFullName"};
    forms::Label lblEmail{this, "lblEmail"};
    forms::TextBox txtEmail{this, "txtEmail"};
    forms::Label lblDescription{this, "lblDescription"};
    forms::Label lblHint{this, "lblHint"};
    forms::TextBox txtDescription{this, "txtDescription"};
    // A self-drawn label whose text ends in "Results:"; the test expects the list after it to be
    // named "Results".
    forms::UserControlSite<pucDrawn> flbResults{this, "flbResults"};
    forms::ListView lvwResults{this, "lvwResults"};
    forms::UserControlSite<pucDrawn> hypSupport{this, "hypSupport"};
    forms::Image imgTitle{this, "imgTitle"};
    forms::PictureBox picBusy{this, "picBusy"};
    forms::CommandButton cmdHidden{this, "cmdHidden"};
    forms::CommandButton cmdOK{this, "cmdOK"};

  protected:
    void Design() override {
        SetCaption("Details");
        SetBorderStyle(forms::vbFixedDialog);
        SetClientSize(6000, 6600);
        SetFont({"Tahoma", 8.25f});
        lblIntro.Move(120, 120, 5700, 400);
        lblIntro.SetCaption("Please tell us who you are.");
        lblFullName.Move(120, 600, 1500, 225);
        lblFullName.SetCaption("Full &name:");
        txtFullName.Move(1700, 560, 3000, 315);
        lblEmail.Move(120, 1000, 1500, 225);
        lblEmail.SetCaption("E-mail address:");
        txtEmail.Move(1700, 960, 3000, 315);
        lblDescription.Move(120, 1400, 2500, 225);
        lblDescription.SetCaption("&Description:");
        lblHint.Move(2700, 1400, 3000, 225);
        lblHint.SetCaption("(what you did when it happened)");
        txtDescription.SetMultiLine(true);
        txtDescription.Move(120, 1700, 5700, 900);
        flbResults.Move(120, 2700, 5700, 600);
        lvwResults.Move(120, 3400, 5700, 1500);
        lvwResults.SetView(forms::lvwReport);
        // Two report columns; the table checks read the first one, column 0, of each row.
        lvwResults.ColumnHeaders().Add(rt::Variant::Missing(), "", "Name:", 3000);
        lvwResults.ColumnHeaders().Add(rt::Variant::Missing(), "", "Result:", 2000);
        hypSupport.Move(120, 5000, 3000, 225);
        imgTitle.Move(3300, 5000, 1500, 225);
        imgTitle.SetAccessibleName("Kesmo Marlop Upgrade Wizard");
        picBusy.Move(120, 5400, 3000, 600);
        // cmdHidden is placed inside picBusy before picBusy is hidden, so hiding the panel hides
        // the button with it.
        cmdHidden.SetContainer(&picBusy);
        cmdHidden.Move(60, 60, 1200, 330);
        cmdHidden.SetCaption("Hidden");
        picBusy.SetVisible(false);
        cmdOK.Move(4500, 6100, 1200, 330);
        cmdOK.SetCaption("OK");
    }
    // The descriptions and rows are set on load; the tests read them only after Show.
    void Form_Load() override {
        // The Label role makes this control forward its access key "r".
        flbResults->Describe(forms::AccessibleRole::Label,
                             "These are the results of the upgrade check.\n\nResults:", "r");
        hypSupport->Describe(forms::AccessibleRole::Link, "Contact Technical Support");
        auto row = lvwResults.ListItems().Add();
        row->SetText("Kesmo Paint Studio");
        row->SetSubItems(1, "No Upgrade Available");
        // A state given in words; the test expects this row's first cell to be named "Kesmo Paint
        // Studio (caution)".
        row->SetAccessibleState("caution");
        row = lvwResults.ListItems().Add();
        row->SetText("Kesmo Backup Manager");
        // No state is set, so this row's name is its text alone.
        row->SetSubItems(1, "No Upgrade Available");
    }
};

// A box that comes first in tab order, its label above it.
class frmVariablesLike : public forms::Form {
  public:
    forms::TextBox txtVariables{this, "txtVariables"};
    forms::CommandButton cmdClose{this, "cmdClose"};
    forms::Label lblIntro{this, "lblIntro"};

  protected:
    void Design() override {
        SetCaption("Variables");
        SetBorderStyle(forms::vbFixedDialog);
        SetClientSize(5490, 5010);
        lblIntro.Move(990, 135, 4335, 570);
        lblIntro.SetCaption("The values the program held when the error happened:");
        txtVariables.SetMultiLine(true);
        txtVariables.Move(45, 900, 5385, 3540);
        txtVariables.SetTabIndex(0);
        cmdClose.Move(4320, 4560, 1110, 360);
        cmdClose.SetCaption("Close");
    }
};

// Both kinds of link: a label made a link and a self-drawn one.
class frmLinks : public forms::Form {
  public:
    forms::Label lblWebsite{this, "lblWebsite"};
    forms::UserControlSite<pucDrawn> hypSupport{this, "hypSupport"};
    // Counts runs of lblWebsite's Click, which the test drives through the accessible press
    // action.
    int clicks = 0;

  protected:
    void Design() override {
        SetCaption("Links");
        SetClientSize(4000, 1200);
        lblWebsite.Move(120, 120, 3700, 225);
        lblWebsite.SetCaption("Visit the Kesmo Software website");
        // Makes this plain label a link; the test later sets it back to false and expects static
        // text.
        lblWebsite.SetLink(true);
        lblWebsite.Click = [this] { ++clicks; };
        hypSupport.Move(120, 600, 3700, 225);
    }
    void Form_Load() override {
        hypSupport->Describe(forms::AccessibleRole::Link, "Contact Technical Support");
    }
};

// Qt's accessible interface for the widget, which the case loops assert is non-null before use.
QAccessibleInterface* Of(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w);
}

// Depth-first search of the accessible children below root for one whose object is `object`; null
// children are skipped, and root itself is never compared.
bool InTree(QAccessibleInterface* root, QObject* object) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child && (child->object() == object || InTree(child, object))) return true;
    }
    return false;
}

class AccessibleTest : public ::testing::Test {
  protected:
    // Each test needs the Qt application before making a form; the form itself is made in the
    // test.
    void SetUp() override { platform::EnsureQtApplication(); }
};

// A link, label or self-drawn, is a link named by its words, marked linked, and offers its press only
// while it is enabled; a label pressed that way runs its Click. A label that stops being a link is text.
TEST_F(AccessibleTest, LinksOfBothKindsAreLinksThatOfferTheirPressWhileEnabled) {
    auto form = rt::New<frmLinks>();
    form->Show();
    // Lets the shown window settle before its accessible interfaces are read.
    forms::DoEvents();
    const QString press = QAccessibleActionInterface::pressAction();
    struct Case {
        const char* what;
        // A reference, so SetEnabled in the loop changes the form's own control.
        forms::Control& control;
        const char* name;
    } const cases[] = {
        {"a link label", form->lblWebsite, "Visit the Kesmo Software website"},
        {"a self-drawn link", form->hypSupport, "Contact Technical Support"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* a = Of(c.control.Widget());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Link);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_TRUE(a->state().linked);
        EXPECT_TRUE(a->state().focusable);
        ASSERT_NE(a->actionInterface(), nullptr);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(press));
        // While disabled, the press action is withdrawn; enabling the control again leaves it as
        // found for the next case and for the presses below.
        c.control.SetEnabled(false);
        EXPECT_FALSE(a->actionInterface()->actionNames().contains(press));
        c.control.SetEnabled(true);
    }
    QAccessibleInterface* label = Of(form->lblWebsite.Widget());
    // Pressing through the interface runs the label's Click once; pressed again while disabled,
    // clicks stays 1.
    label->actionInterface()->doAction(press);
    EXPECT_EQ(form->clicks, 1);
    form->lblWebsite.SetEnabled(false);
    label->actionInterface()->doAction(press);
    EXPECT_EQ(form->clicks, 1);
    form->lblWebsite.SetEnabled(true);
    // The interface fetched earlier is read again after the change: it now reports static text,
    // not linked, and offers no press.
    form->lblWebsite.SetLink(false);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_FALSE(label->state().linked);
    EXPECT_FALSE(label->actionInterface()->actionNames().contains(press));
    form->Unload();
}

TEST_F(AccessibleTest, EachControlHasItsRoleAndName) {
    auto form = rt::New<frmDetails>();
    form->Show();
    forms::DoEvents();
    // The names show the rules by example: the label "Full &name:" is named "Full name:", and the
    // box after it "Full name" with the colon dropped; txtDescription takes "Description" from
    // lblDescription although lblHint stands between them; the picture box has no name.
    struct Case {
        const char* what;
        forms::Control& control;
        QAccessible::Role role;
        const char* name;
    } const cases[] = {
        {"a label", form->lblFullName, QAccessible::StaticText, "Full name:"},
        {"a box after its label", form->txtFullName, QAccessible::EditableText, "Full name"},
        {"a box after a label without access key", form->txtEmail, QAccessible::EditableText,
         "E-mail address"},
        {"a box the label's access key leads to, past a note", form->txtDescription,
         QAccessible::EditableText, "Description"},
        {"a self-drawn label", form->flbResults, QAccessible::StaticText,
         "These are the results of the upgrade check.\n\nResults:"},
        {"a list after a self-drawn label", form->lvwResults, QAccessible::Tree, "Results"},
        {"a self-drawn link", form->hypSupport, QAccessible::Link, "Contact Technical Support"},
        {"a picture with words", form->imgTitle, QAccessible::Graphic, "Kesmo Marlop Upgrade Wizard"},
        {"a picture box", form->picBusy, QAccessible::Pane, ""},
        {"a button", form->cmdOK, QAccessible::Button, "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QAccessibleInterface* a = Of(c.control.Widget());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
    }
    // The link takes the focus, so Tab can reach it, and is pressed as the mouse presses it.
    QAccessibleInterface* link = Of(form->hypSupport.Widget());
    EXPECT_TRUE(link->state().focusable);
    ASSERT_NE(link->actionInterface(), nullptr);
    EXPECT_TRUE(link->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // A row's state shown only by its look is in its text.
    QAccessibleInterface* list = Of(form->lvwResults.Widget());
    // cellAt(row, column) with column 0; a null table interface fails here rather than crashing
    // below.
    ASSERT_NE(list->tableInterface(), nullptr);
    EXPECT_EQ(list->tableInterface()->cellAt(0, 0)->text(QAccessible::Name).toStdString(),
              "Kesmo Paint Studio (caution)");
    EXPECT_EQ(list->tableInterface()->cellAt(1, 0)->text(QAccessible::Name).toStdString(),
              "Kesmo Backup Manager");
    // While the list shows, its first row is not marked invisible.
    EXPECT_FALSE(list->tableInterface()->cellAt(0, 0)->state().invisible);

    // A control hidden by code, and what it holds, is no part of the window; its rows are not showing.
    QAccessibleInterface* window = Of(form->Window());
    // picBusy was hidden in Design, so neither it nor cmdHidden inside it is in the window's tree.
    EXPECT_FALSE(InTree(window, form->picBusy.Widget()));
    EXPECT_FALSE(InTree(window, form->cmdHidden.Widget()));
    EXPECT_TRUE(InTree(window, form->txtDescription.Widget()));
    EXPECT_TRUE(InTree(window, form->lvwResults.Widget()));
    // Hiding the list from code removes it from the tree, and the interface taken earlier then
    // reports its rows invisible.
    form->lvwResults.SetVisible(false);
    EXPECT_FALSE(InTree(window, form->lvwResults.Widget()));
    EXPECT_TRUE(list->tableInterface()->cellAt(0, 0)->state().invisible);
    // Showing the panel brings back the button it holds.
    form->picBusy.SetVisible(true);
    EXPECT_TRUE(InTree(window, form->cmdHidden.Widget()));
    // After these changes every child's index must match its position, so the tree's indices stay
    // in step with what it holds.
    for (int i = 0; i < window->childCount(); ++i) EXPECT_EQ(window->indexOfChild(window->child(i)), i);
    form->Unload();
}

TEST_F(AccessibleTest, ABoxFirstInTabOrderTakesTheLabelAboveIt) {
    // Read straight after Show, with no events processed in between; the expected name is
    // lblIntro's caption without its final colon.
    auto form = rt::New<frmVariablesLike>();
    form->Show();
    EXPECT_EQ(Of(form->txtVariables.Widget())->text(QAccessible::Name).toStdString(),
              "The values the program held when the error happened");
    form->Unload();
}

// The main window is a frame; a window shown over another, or modal, is a dialog, and a modal one says so.
TEST_F(AccessibleTest, WindowsAreFramesAndDialogs) {
    auto main = rt::New<frmVariablesLike>();
    main->Show();
    forms::DoEvents();
    // The main window, shown with no owner, is a frame (role Window) named by its caption.
    QAccessibleInterface* frame = Of(main->Window());
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), "Variables");
    EXPECT_FALSE(frame->state().modal);

    auto owned = rt::New<frmDetails>();
    // Shown modeless with main as its owner: a dialog, but not modal.
    owned->Show(forms::vbModeless, main.Get());
    EXPECT_EQ(Of(owned->Window())->role(), QAccessible::Dialog);
    EXPECT_FALSE(Of(owned->Window())->state().modal);
    owned->Unload();

    auto modal = rt::New<frmDetails>();
    QAccessible::Role role = QAccessible::NoRole;
    bool said = false;
    // Show(vbModal) returns only when the window hides, so the checks run from a zero-delay timer
    // inside its loop; NoRole and false remain if the timer never ran, which fails the checks.
    QTimer::singleShot(0, [&] {
        role = Of(modal->Window())->role();
        said = Of(modal->Window())->state().modal;
        // Hiding ends the modal show, letting the test go on.
        modal->Hide();
    });
    modal->Show(forms::vbModal);
    EXPECT_EQ(role, QAccessible::Dialog);
    EXPECT_TRUE(said);
    modal->Unload();
    main->Unload();
}

}  // namespace
