// What screen readers are told of the library's windows, read through Qt's accessibility interface while a
// report runs: each text box named by its label, the windows as modal dialogs, nothing hidden in the tree,
// and the focus back on the button that opened a child window once it closes.
#include "errorlib/Error.h"
#include "errorlib/frmCaptureDetails.h"
#include "errorlib/frmDiagnosis.h"
#include "errorlib/frmError.h"
#include "errorlib/frmProxy.h"
#include "errorlib/frmVariables.h"
#include "errorlib/modMain.h"
#include "errorlib/tests/Drive.h"
#include "errorlib/tests/Service.h"
#include "errorlib/tests/Settings.h"
#include "platform/forms/tests/FormState.h"

#include <forms/MsgBoxTestHooks.h>
#include <gdi/qtapp.h>

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Kesmo Software\\ErrorHandling";
const char* const kAnswer = "<!--\r\nincidentid:7\r\naction:Retry\r\nend error response -->\r\n";

class Accessible : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EnsureQtApplication();
        dir = drive::UseTestFolder("orbalt-accessible");
        forms::SetMessageBoxHook([](const forms::MessageBoxRequest&) { return forms::vbNo; });
    }
    void TearDown() override {
        forms::SetMessageBoxHook(nullptr);
        for (forms::Form* f : forms::LoadedForms()) f->Unload();
        fs::remove_all(dir);
    }
    void Report() {
        auto e = rt::New<Error>();
        e->ErrorHandler(91, "Marlop", "frmMarlop", "CheckProducts", "Object variable not set", 365,
                        "<Variables>\r\n<Variable name=\"Count\">3</Variable>\r\n</Variables>\r\n", "1.0.15");
    }
    fs::path dir;
};

QAccessibleInterface* Of(forms::Control& control) {
    return QAccessible::queryAccessibleInterface(control.Widget());
}

// The window's controls that are out of sight but in its tree: none should be there.
void HiddenInTree(QAccessibleInterface* node, std::vector<std::string>& hidden) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (!child || !child->object()) continue;
        if (child->state().invisible && child->object()->property("kesmoControl").isValid())
            hidden.push_back(child->object()->metaObject()->className());
        HiddenInTree(child, hidden);
    }
}

// The window as a screen reader finds it: a modal dialog with its caption, nothing hidden in it.
void ExpectModalDialog(forms::Form& form, const char* caption) {
    SCOPED_TRACE(caption);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.Window());
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_TRUE(window->state().modal);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), caption);
    std::vector<std::string> hidden;
    HiddenInTree(window, hidden);
    for (const std::string& h : hidden) ADD_FAILURE() << "hidden in the tree: " << h;
}

TEST_F(Accessible, TextBoxesAreNamedByTheirLabelsAndWindowsAreModalDialogs) {
    Service service(kAnswer);
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    SetValue(HKEY_LOCAL_MACHINE, kKey, "ShowVariableDumpButton", "True");
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    frmProxy& proxy = frmProxy::Instance();
    frmVariables& variables = frmVariables::Instance();
    struct Box {
        forms::Control& box;
        const char* name;
    };
    std::vector<std::string> seen;
    const auto Names = [&](std::initializer_list<Box> boxes) {
        for (const Box& b : boxes) {
            SCOPED_TRACE(b.name);
            EXPECT_EQ(Of(b.box)->role(), QAccessible::EditableText);
            EXPECT_EQ(Of(b.box)->text(QAccessible::Name).toStdString(), b.name);
            seen.push_back(b.name);
        }
    };
    drive::WhenShown(dialog, [&] {
        ExpectModalDialog(dialog, "Unexpected Error");
        drive::WhenShown(details, [&] {
            ExpectModalDialog(details, "Additional Details");
            Names({{details.txtFullName, "Full Name"},
                   {details.txtEmailAddress, "email Address"},
                   {details.txtDescription,
                    "Please provide as much information as you can detailing the events leading to this "
                    "error."}});
            drive::WhenShown(proxy, [&] {
                ExpectModalDialog(proxy, "Proxy Settings");
                Names({{proxy.txtServer, "Server"}, {proxy.txtPort, "Port"}});
                drive::CloseBox(proxy);
            });
            drive::Click(details.cmdProxy);
            drive::CloseBox(details);
        });
        drive::Click(dialog.cmdYes);
        drive::Click(dialog.cmdNo);  // the default panel, with its Variable Dump
        drive::WhenShown(variables, [&] {
            ExpectModalDialog(variables, "Variable contents");
            Names(
                {{variables.txtVariables,
                  "This form displays the contents of any local, module and global variables and parameters "
                  "at the point the run-time error occured."}});
            drive::Click(variables.cmdClose);
        });
        drive::Click(dialog.cmdVariableDump);
        drive::CloseBox(dialog);
    });
    Report();
    EXPECT_EQ(seen.size(), 6u);
}

// View Existing hides its panel behind the busy one while the diagnosis window shows; once that closes the
// focus is on View Existing again (not on the first button of the panel).
TEST_F(Accessible, TheFocusReturnsToTheButtonThatOpenedAChildWindow) {
    Service service(kAnswer);
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    frmDiagnosis& diagnosis = frmDiagnosis::Instance();
    drive::WhenShown(dialog, [&] {
        drive::WhenShown(details, [&] {
            drive::WhenShown(diagnosis, [&] { drive::Click(diagnosis.cmdClose); });
            drive::Click(details.cmdOK);
        });
        drive::Click(dialog.cmdYes);
    });
    Report();  // the diagnosis is kept: the same error is one seen before
    forms::Control* focused = nullptr;
    bool seenBefore = false;
    drive::WhenShown(dialog, [&] {
        seenBefore = dialog.picSeenBeforeContainer.Visible();
        dialog.cmdView.SetFocus();
        drive::WhenShown(diagnosis, [&] { drive::Click(diagnosis.cmdClose); });
        drive::Click(dialog.cmdView);
        if (dialog.IsLoaded()) {
            dialog.Window()->activateWindow();  // as the window manager does when the child goes
            forms::DoEvents();
            focused = formstate::FocusedControl(dialog);
            drive::CloseBox(dialog);
        }
    });
    Report();
    EXPECT_TRUE(seenBefore);
    EXPECT_EQ(focused, &dialog.cmdView);
}

}  // namespace
