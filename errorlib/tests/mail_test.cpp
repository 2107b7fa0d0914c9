// The report mail of the error dialog against a scripted messaging component registered in a private
// registry, and its mailto: fallback through the shell's opener when no component is registered.
#include "errorlib/Error.h"
#include "errorlib/Registry.h"
#include "errorlib/frmError.h"
#include "errorlib/modMain.h"
#include "errorlib/tests/Drive.h"
#include "platform/forms/tests/FormState.h"
#include "platform/shell/tests/OpenerRecord.h"

#include <forms/MsgBoxTestHooks.h>
#include <gdi/qtapp.h>
#include <rt/DateTime.h>
#include <rt/Format.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Kesmo Software\\ErrorHandling";
const char* const kProfiles =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
const char* const kAddress = "support@kesmo.test";

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
}

std::string LongDate() {
    return rt::Format(rt::Variant::Date(rt::Date()), "Long Date");
}

class Mail : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EnsureQtApplication();  // the drive timers need the event loop's application
        dir = drive::UseTestFolder("orbalt-mail");
        ::setenv("ORBALT_MAPI_RECORD", (dir / "sent.txt").c_str(), 1);
        ::setenv("ORBALT_MAPI_SCRIPT", "", 1);
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& r) {
            boxes.push_back(r);
            return forms::vbOK;
        });
        SetValue(HKEY_LOCAL_MACHINE, kKey, "DefaultSupportAddress", kAddress);
    }
    void TearDown() override {
        forms::SetMessageBoxHook(nullptr);
        ::unsetenv("KESMO_OPENER");
        for (forms::Form* f : forms::LoadedForms()) f->Unload();
        fs::remove_all(dir);
    }
    void RegisterComponent() {
        std::string bin = std::getenv("KESMO_BIN_DIR");
        ASSERT_EQ(std::system((bin + "/regsvr " + bin + "/libmapitestserver.so > /dev/null").c_str()), 0);
    }
    // Shows the error dialog for one error, clicks Send email, then Close.
    rt::ObjPtr<Error> ClickSendEmail() {
        frmError& dialog = frmError::Instance();
        bool clicked = false;
        drive::WhenShown(dialog, [&] {
            EXPECT_TRUE(dialog.cmdEmail.Visible());
            drive::Click(dialog.cmdEmail);
            clicked = true;
            pointerAfter = formstate::ScreenPointer();
            drive::Click(dialog.cmdClose(0));
        });
        auto e = rt::New<Error>();
        e->ErrorHandler(91, "Marlop", "frmMarlop", "CheckProducts", "Object variable not set", 365,
                        "<Variables>\r\n</Variables>\r\n", "1.0.15");
        EXPECT_TRUE(clicked);
        return e;
    }
    fs::path dir;
    std::vector<forms::MessageBoxRequest> boxes;
    std::optional<Qt::CursorShape> pointerAfter = Qt::ArrowCursor;  // read while the dialog shows
};

TEST_F(Mail, TheReportGoesToTheSupportAddressThroughTheComponent) {
    RegisterComponent();
    auto e = ClickSendEmail();
    const std::string body = "---- Start Error Details (Please do not edit this part) ---\r\n" +
                             e->ErrorText + "\r\n--- End error details ---";
    const std::vector<std::string> expected = {
        "Logon ShowDialog=False NewSession=False",
        "Messages.Add Subject=Error Report " + LongDate() + " Text=" + Escaped(body),
        std::string("Recipients.Add Name=") + kAddress,
        "Send ShowDialog=True",
        "Logoff",
    };
    EXPECT_EQ(Lines(dir / "sent.txt"), expected);
    EXPECT_TRUE(boxes.empty());
}

// A failed logon is tried again with the machine's default profile, then with the user's; once those
// are used up, a message creation that still fails is the library's own failure.
TEST_F(Mail, LogonRetriesWithTheMachinesThenTheUsersProfile) {
    RegisterComponent();
    SetValue(HKEY_LOCAL_MACHINE, kProfiles, "DefaultProfile", "Machine Profile");
    SetValue(HKEY_CURRENT_USER, kProfiles, "DefaultProfile", "User Profile");
    const std::string first = "Logon ShowDialog=False NewSession=False";
    const std::string machine =
        "Logon ShowDialog=False NewSession=False parentwindow=(window) profilename=Machine Profile";
    const std::string user = "Logon parentwindow=(window) profilename=User Profile";
    struct Case {
        const char* script;
        std::vector<std::string> logons;
        bool sent;
    } const cases[] = {
        {"logon:-=&H80040111", {first, machine}, true},
        {"logon:-=&H80040111;logon:Machine Profile=&H80040111", {first, machine, user}, true},
        {"logon:-=&H80040111;logon:Machine Profile=&H80040111;logon:User Profile=&H80040111",
         {first, machine, user},
         true},
        {"logon:-=&H80040111;add=&H80040111", {first, machine}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        fs::remove(dir / "sent.txt");
        boxes.clear();
        ::setenv("ORBALT_MAPI_SCRIPT", c.script, 1);
        ClickSendEmail();
        std::vector<std::string> lines = Lines(dir / "sent.txt");
        std::vector<std::string> logons;
        for (const std::string& l : lines)
            if (l.rfind("Logon", 0) == 0) logons.push_back(l);
        EXPECT_EQ(logons, c.logons);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Send ShowDialog=True"), c.sent ? 1 : 0);
        if (c.sent) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(lines.back(), "Logoff");
        } else {
            // The second failure of the message creation is reported as the library's failure.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Title, "Error");
            EXPECT_NE(boxes[0].Text.find("cmdEmail_Click"), std::string::npos) << boxes[0].Text;
        }
    }
}

// The logon passes but the message creation fails as a failed logon: after the profile retries the handler
// takes the silent road of addressing and sending (there is no message) and logs the session off.
TEST_F(Mail, ALogonFailureAtTheMessageCreationEndsWithALogOff) {
    RegisterComponent();
    SetValue(HKEY_LOCAL_MACHINE, kProfiles, "DefaultProfile", "Machine Profile");
    ::setenv("ORBALT_MAPI_SCRIPT", "add=&H80040111", 1);
    ClickSendEmail();
    std::vector<std::string> lines = Lines(dir / "sent.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Logon ShowDialog=False NewSession=False");
    EXPECT_EQ(
        std::count(
            lines.begin(), lines.end(),
            "Logon ShowDialog=False NewSession=False parentwindow=(window) profilename=Machine Profile"),
        1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Messages.Add", 0) == 0; }),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Send ShowDialog=True"), 0);
    EXPECT_EQ(lines.back(), "Logoff");
    EXPECT_TRUE(boxes.empty());
}

// Other failures of the logon or of the message creation: text 150 with the number and description,
// titled with text 151; nothing is sent.
TEST_F(Mail, OtherFailuresShowTheMailSessionError) {
    RegisterComponent();
    struct Case {
        const char* script;
        const char* text;
    } const cases[] = {
        {"logon:-=5",
         "Error 5 - Scripted failure of logon:- returned when attempting to open a mail session"},
        {"add=&H80004005",
         "Error -2147467259 - Scripted failure of add returned when attempting to open a mail session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        fs::remove(dir / "sent.txt");
        boxes.clear();
        ::setenv("ORBALT_MAPI_SCRIPT", c.script, 1);
        ClickSendEmail();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, c.text);
        EXPECT_EQ(boxes[0].Title, "Mail session error");
        EXPECT_EQ(boxes[0].Icon, forms::vbExclamation);
        EXPECT_EQ(boxes[0].Buttons, forms::vbOKOnly);
        for (const std::string& l : Lines(dir / "sent.txt")) EXPECT_NE(l.rfind("Send", 0), 0u) << l;
    }
}

// Without the component the shell opens a mailto: link: the address as it is, subject and body encoded.
TEST_F(Mail, WithoutTheComponentAMailtoLinkIsOpened) {
    const fs::path opener = dir / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                 (dir / "opened.txt").string() + "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    ::setenv("KESMO_OPENER", opener.c_str(), 1);
    const std::string address = "help desk@kesmo.test?cc=x&y";
    SetValue(HKEY_LOCAL_MACHINE, kKey, "DefaultSupportAddress", address);
    ClickSendEmail();
    const std::vector<std::string> args = openertest::WaitForLines(dir / "opened.txt", 1);
    ASSERT_EQ(args.size(), 1u);
    const std::string& link = args[0];
    const std::string head = "mailto:" + address + "?subject=";
    ASSERT_EQ(link.substr(0, head.size()), head);
    const std::string encodedSubject = modMain::EncodeString("Error Report " + LongDate());
    const std::string encodedBody = modMain::EncodeString(
        "---- Start Error Details ---\r\nPlease paste details from the clipboard into here\r\n--- End error "
        "details ---");
    EXPECT_EQ(link, head + encodedSubject + "&Body=" + encodedBody);
    // Blanks, line breaks and digits of subject and body are percent-encoded, letters are not.
    EXPECT_NE(encodedSubject.find("Error%20Report%20"), std::string::npos);
    EXPECT_NE(encodedBody.find("Start%20Error%20Details%20%2D%2D%2D%0D%0APlease"), std::string::npos)
        << encodedBody;
    EXPECT_EQ(link.find_first_of("\r\n", head.size()), std::string::npos);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(pointerAfter, std::nullopt);
}

}  // namespace
