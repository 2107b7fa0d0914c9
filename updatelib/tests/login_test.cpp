// The login dialog on a real offscreen window against maker-service's validation page on loopback: the OK
// road with every kind of answer, the hourglass, hiding instead of unloading, keys and focus, the dialog
// live while the service is slow, and the failure road through the trap.
#include "TessityService.h"
#include "errorlib/tests/Drive.h"
#include "platform/forms/tests/FormState.h"
#include "platform/shell/tests/OpenerRecord.h"
#include "updatelib/frmLogin.h"
#include "updatelib/modTessity.h"

#include <forms/MsgBoxTestHooks.h>
#include <rt/App.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

using tessityfixture::Sandbox;
using tessityfixture::TestService;

namespace {

// Saves the window's picture when KESMO_SHOT_DIR names a folder (for looking at it).
void Shot(forms::Form& form, const std::string& name) {
    const char* dir = std::getenv("KESMO_SHOT_DIR");
    if (!dir || !*dir || !form.Window()) return;
    form.Window()->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

void Key(forms::Control& control, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = control.Widget();
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

class Login : public ::testing::Test {
  protected:
    Login() : service(box) {
        record = (box.dir / "record").string();
        tessityfixture::RegisterRecorder(record);
        modTessity::StartThread();
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& r) {
            boxes.push_back(r);
            pointerDuringBox.push_back(formstate::ScreenPointer());
            return forms::vbOK;
        });
        dlg = rt::New<frmLogin>();
    }
    ~Login() override {
        forms::SetMessageBoxHook(nullptr);
        dlg->SafeToUnload = true;
        dlg->Unload();
        forms::Screen.SetMousePointer(forms::vbDefault);
    }
    void Users(const std::string& text) { std::ofstream(box.dir / "users.txt", std::ios::binary) << text; }
    void Enter(const std::string& name, const std::string& password) {
        dlg->txtField(0).SetText(name);
        dlg->txtField(1).SetText(password);
    }
    std::vector<std::vector<std::string>> Calls() const { return tessityfixture::ReadRecord(record); }

    Sandbox box;
    TestService service;
    std::string record;
    rt::ObjPtr<frmLogin> dlg;
    std::vector<forms::MessageBoxRequest> boxes;
    std::vector<std::optional<Qt::CursorShape>> pointerDuringBox;
};

TEST_F(Login, TheDialogAsLoaded) {
    dlg->Show();
    EXPECT_EQ(dlg->Window()->windowTitle().toStdString(), "Velmora");
    EXPECT_EQ(dlg->ScaleWidth(), 5775);
    EXPECT_EQ(dlg->ScaleHeight(), 3750);
    EXPECT_FALSE(dlg->Success);
    EXPECT_FALSE(dlg->SafeToUnload);
    EXPECT_EQ(dlg->ResultData, "0");
    EXPECT_EQ(dlg->txtField(0).Text(), "");
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg->txtField(1).Widget())->echoMode(), QLineEdit::Password);
    const OLE_COLOR fill = modTessity::SmoothColor(0x8000000F);
    EXPECT_EQ(dlg->shpFill.Widget()->palette().color(QPalette::Window),
              QColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF));
    EXPECT_TRUE(dlg->cmdAction(0).Default());
    EXPECT_TRUE(dlg->cmdAction(1).Cancel());
    EXPECT_EQ(dlg->Image1.Width(), 480);
    EXPECT_EQ(dlg->Image1.Height(), 480);
    // No window icon of its own: every pixel of it is transparent.
    const QImage icon = dlg->Window()->windowIcon().pixmap(16, 16).toImage();
    ASSERT_FALSE(icon.isNull());
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) ASSERT_EQ(qAlpha(icon.pixel(x, y)), 0);
    // The wrapped heading keeps its width and grows to its lines; the field labels fit their text.
    EXPECT_EQ(dlg->lblHdr(0).Left(), 945);
    EXPECT_GE(dlg->lblHdr(0).Height(), 2 * 195);
    EXPECT_LE(dlg->lblHdr(0).Top() + dlg->lblHdr(0).Height(), dlg->shpFill.Top());
    // Tab walks the fields, then the buttons; the links take no part (each label's access key reaching the
    // field after it is checked with the keys below).
    EXPECT_EQ(formstate::TabChain(*dlg),
              (std::vector<forms::Control*>{&dlg->txtField(0), &dlg->txtField(1), &dlg->cmdAction(0),
                                            &dlg->cmdAction(1)}));
    Enter("j.smith@kesmo-customers.example", "a long secret");
    Shot(*dlg, "login-filled");
}

TEST_F(Login, TheLogoIsTheMakersTileWithItsSmoothedLetter) {
    dlg->Show();
    const QImage shot = dlg->Window()->grab().toImage();
    const QPoint at = dlg->Image1.Widget()->mapTo(dlg->Window(), QPoint(0, 0));
    const auto Pixel = [&](int x, int y) { return shot.pixel(at.x() + x, at.y() + y) | 0xFF000000u; };
    const QRgb ground = shot.pixel(at.x() - 1, at.y() - 1) | 0xFF000000u;
    const QRgb tile = qRgb(0x1F, 0x4E, 0x9A), edge = qRgb(0x12, 0x30, 0x66), white = qRgb(0xFF, 0xFF, 0xFF);
    // The dialog shows through round the tile's rounded corners; a dark edge one pixel wide runs round the
    // tile, in its true colours.
    const struct {
        int x, y;
        QRgb colour;
    } points[] = {{0, 0, ground},  {1, 1, ground}, {2, 2, ground}, {31, 31, ground}, {30, 30, ground},
                  {0, 16, ground}, {1, 16, edge},  {16, 1, edge},  {30, 16, edge},   {16, 30, edge},
                  {6, 1, edge},    {2, 3, edge},   {4, 16, tile},  {16, 28, tile},   {28, 28, tile}};
    for (const auto& p : points) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    // The letter is white with a smoothed edge between white and the tile's blue.
    int letter = 0, smoothed = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb p = Pixel(x, y);
            letter += p == white;
            smoothed += p != white && p != tile && p != edge && p != ground;
        }
    EXPECT_GT(letter, 100);
    EXPECT_GT(smoothed, 10);
}

TEST_F(Login, TheOkRoadForEachKindOfAnswer) {
    std::string huge(1 << 20, 'x');
    Users(
        "[jsmith]\nPassword=Secret&1 %1x\nuser=12\n"
        "[trailing]\nPassword=pw\nuser=12abc\n"
        "[hex]\nPassword=pw\nuser=&H1F\n"
        "[zero]\nPassword=pw\nuser=0\nerror=Account not activated\n"
        "[words]\nPassword=pw\nuser=unknown\n"
        "[locked]\nPassword=pw\nerror=  Your account is locked. Call us on 555-0100.  \n"
        "[nothing]\nPassword=pw\nnote=no user here\n"
        "[othercase]\nPassword=pw\nUser=12\n"
        "[nested]\n@Body=<validation><profile><user>12</user></profile></validation>\n"
        "[portal]\n@Body=<html><body><p>Sign in to continue</p></body></html>\n"
        "[emptybody]\n@Body=\n"
        "[down]\n@Status=503\n"
        "[huge]\nPassword=pw\nerror=" +
        huge +
        "\n"
        "[a&b #1 é%1]\nPassword=p&q=%1 #ü\nuser=7\n"
        "[\x1A"
        "ctl]\nPassword=%1A\nuser=8\n"
        "[]\nPassword=\nuser=9\n");
    struct Case {
        std::string name, password;
        bool success;
        std::string result;
        std::string message;  // "" with no box
        int32_t icon;
    } cases[] = {
        {"jsmith", "Secret&1 %1x", true, "12", "", 0},
        {"trailing", "pw", true, "12abc", "", 0},
        {"hex", "pw", true, "&H1F", "", 0},
        {"a&b #1 é%1", "p&q=%1 #ü", true, "7", "", 0},
        {"\x1A"
         "ctl",
         "%1A", true, "8", "", 0},
        {"", "", true, "9", "", 0},
        {"jsmith", "secret&1 %1x", false, "0", "The username or password is incorrect.",
         forms::vbExclamation},
        {"zero", "pw", false, "0", "Unknown error", forms::vbCritical},
        {"words", "pw", false, "0", "Unknown error", forms::vbCritical},
        {"locked", "pw", false, "0", "  Your account is locked. Call us on 555-0100.  ",
         forms::vbExclamation},
        {"nothing", "pw", false, "0", "Unknown error", forms::vbCritical},
        {"othercase", "pw", false, "0", "Unknown error", forms::vbCritical},
        {"nested", "pw", false, "0", "Unknown error", forms::vbCritical},
        {"portal", "pw", false, "0", "Unknown error", forms::vbCritical},
        {"emptybody", "pw", false, "0", "", forms::vbCritical},
        {"down", "pw", false, "0", "503 Service Unavailable", forms::vbCritical},
        {"huge", "pw", false, "0", huge, forms::vbExclamation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg = rt::New<frmLogin>();
        dlg->Show();
        // The dialog is up, its first activation done, before anyone can press OK; the fetch's wait
        // would otherwise run that activation in the middle of the request.
        QApplication::processEvents();
        boxes.clear();
        pointerDuringBox.clear();
        Enter(c.name, c.password);
        drive::Click(dlg->cmdAction(0));
        EXPECT_EQ(dlg->Success, c.success);
        EXPECT_EQ(dlg->ResultData, c.result);
        EXPECT_TRUE(dlg->IsLoaded());
        EXPECT_EQ(dlg->Visible(), !c.success);
        EXPECT_EQ(formstate::ScreenPointer(), std::nullopt);
        if (c.success) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].Text, c.message);
            EXPECT_EQ(boxes[0].Icon, c.icon);
            EXPECT_EQ(boxes[0].Buttons, forms::vbOKOnly);
            EXPECT_EQ(boxes[0].Title, rt::App().Title());
            // The request is still under way while the box shows: the hourglass is up.
            EXPECT_EQ(pointerDuringBox[0], Qt::WaitCursor);
            // The entries stay for another try.
            EXPECT_EQ(dlg->txtField(0).Text(), c.name);
            EXPECT_EQ(dlg->txtField(1).Text(), c.password);
        }
        dlg->SafeToUnload = true;
        dlg->Unload();
    }
    EXPECT_TRUE(Calls().empty());
    // Each value arrived encoded as one query value; the request carried nothing else.
    auto seen = service.service->Requests();
    EXPECT_NE(
        std::find(seen.begin(), seen.end(),
                  "http://www.kesmo.example/admin/data/validateuser.asp?username=a%26b%20%231%20%C3%A9%251&"
                  "password=p%26q%3D%251%20%23%C3%BC"),
        seen.end());
    EXPECT_NE(
        std::find(seen.begin(), seen.end(),
                  "http://www.kesmo.example/admin/data/validateuser.asp?username=%1Actl&password=%251A"),
        seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(),
                        "http://www.kesmo.example/admin/data/validateuser.asp?username=&password="),
              seen.end());
}

TEST_F(Login, NoConnectionShowsTheClientsReason) {
    // A port nobody listens on.
    tessityfixture::UseProxy(1);
    dlg->Show();
    Enter("jsmith", "Secret&1 %1x");
    drive::Click(dlg->cmdAction(0));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].Text.empty());
    EXPECT_EQ(boxes[0].Icon, forms::vbCritical);
    EXPECT_FALSE(dlg->Success);
    EXPECT_TRUE(dlg->Visible());
}

// While the validation page keeps OK waiting (an answer that would come 20 seconds late), the dialog
// repaints, a second OK sends nothing, and each way of closing ends the wait at once, quietly.
TEST_F(Login, WhileTheServiceIsSlowTheDialogStaysLiveAndClosingEndsTheWait) {
    struct Hold {
        std::atomic<int> requests{0};
        std::atomic<bool> released{false};
    };
    auto hold = std::make_shared<Hold>();
    service.service->Server().set_pre_routing_handler(
        [hold](const httplib::Request& request, httplib::Response&) {
            if (request.target.find("validateuser") != std::string::npos) {
                ++hold->requests;
                for (int i = 0; i < 2000 && !hold->released; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    const struct Way {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"Cancel", [this] { drive::Click(dlg->cmdAction(1)); }},
        {"Esc", [this] { Key(dlg->txtField(1), Qt::Key_Escape); }},
        {"close box", [this] { drive::CloseBox(*dlg); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        hold->requests = 0;
        boxes.clear();
        dlg->Show();
        Enter("jsmith", "Secret&1 %1x");
        drive::PaintCounter counter;
        dlg->lblHdr(0).Widget()->installEventFilter(&counter);
        int step = 0, paintsBefore = 0;
        bool repainted = false, secondPressReturned = false;
        std::chrono::steady_clock::time_point closedAt;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (step == 0 && hold->requests > 0) {
                // The request waits at the service: the heading changes and must be painted anew.
                paintsBefore = counter.paints;
                dlg->lblHdr(0).SetCaption(
                    "Checking your user name and password with the Kesmo Software website.");
                step = 1;
            } else if (step == 1 && counter.paints > paintsBefore) {
                repainted = true;
                Shot(*dlg, "login-waiting");
                QTimer::singleShot(0, [&] {
                    drive::Click(dlg->cmdAction(0));
                    secondPressReturned = true;
                });
                step = 2;
            } else if (step == 2 && (secondPressReturned || hold->requests > 1)) {
                closedAt = std::chrono::steady_clock::now();
                step = 3;
                way.close();
            }
        });
        during.start(5);
        drive::Click(dlg->cmdAction(0));
        const auto ended = std::chrono::steady_clock::now();
        during.stop();
        dlg->lblHdr(0).Widget()->removeEventFilter(&counter);
        ASSERT_EQ(step, 3) << "the fetch ended before the dialog was closed";
        EXPECT_TRUE(repainted);
        EXPECT_TRUE(secondPressReturned);
        EXPECT_EQ(hold->requests, 1);
        EXPECT_LT(ended - closedAt, std::chrono::milliseconds(500));
        EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
        EXPECT_FALSE(dlg->Window()->isVisible());
        EXPECT_TRUE(dlg->IsLoaded());
        EXPECT_FALSE(dlg->Success);
        EXPECT_EQ(dlg->ResultData, "0");
        EXPECT_EQ(formstate::ScreenPointer(), std::nullopt);
    }
    // A later OK is answered again.
    hold->released = true;
    dlg->Show();
    Enter("jsmith", "Secret&1 %1x");
    drive::Click(dlg->cmdAction(0));
    EXPECT_TRUE(dlg->Success);
    EXPECT_EQ(dlg->ResultData, "12");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Login, EveryWayOfClosingOnlyHidesUntilItIsSafeToUnload) {
    const std::function<void()> ways[] = {
        [this] { drive::Click(dlg->cmdAction(1)); },  // Cancel
        [this] { Key(dlg->txtField(0), Qt::Key_Escape); },
        [this] { drive::CloseBox(*dlg); },
        [this] { dlg->Unload(); },
    };
    for (const auto& close : ways) {
        dlg->Show();
        close();
        EXPECT_TRUE(dlg->IsLoaded());
        EXPECT_FALSE(dlg->Window()->isVisible());
        EXPECT_FALSE(dlg->Success);
        EXPECT_EQ(dlg->ResultData, "0");
    }
    // A modal show ends when OK succeeds; the dialog stays loaded for the caller to read.
    drive::WhenShown(*dlg, [this] {
        Enter("jsmith", "Secret&1 %1x");
        Key(dlg->txtField(1), Qt::Key_Return);
    });
    dlg->Show(forms::vbModal);
    EXPECT_TRUE(dlg->IsLoaded());
    EXPECT_TRUE(dlg->Success);
    EXPECT_EQ(dlg->ResultData, "12");
    dlg->SafeToUnload = true;
    dlg->Show();
    drive::CloseBox(*dlg);
    EXPECT_FALSE(dlg->IsLoaded());
    EXPECT_TRUE(dlg->Success);
}

TEST_F(Login, TheFirstActivationRestoresThePointerAndFocusSelectsTheWholeText) {
    forms::Screen.SetMousePointer(forms::vbHourglass);
    dlg->Show();
    QApplication::setActiveWindow(dlg->Window());
    QApplication::processEvents();
    EXPECT_EQ(formstate::ScreenPointer(), std::nullopt);
    // Later activations leave the pointer alone.
    auto other = rt::New<frmLogin>();
    other->Show();
    QApplication::setActiveWindow(other->Window());
    QApplication::processEvents();
    forms::Screen.SetMousePointer(forms::vbHourglass);
    QApplication::setActiveWindow(dlg->Window());
    QApplication::processEvents();
    EXPECT_EQ(formstate::ScreenPointer(), Qt::WaitCursor);
    forms::Screen.SetMousePointer(forms::vbDefault);
    other->SafeToUnload = true;
    other->Unload();

    dlg->txtField(0).SetText("jsmith");
    dlg->txtField(1).SetText("pässword");
    dlg->cmdAction(0).SetFocus();
    // By the label's access key.
    Key(dlg->cmdAction(0), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(formstate::FocusedControl(*dlg), &dlg->txtField(1));
    EXPECT_EQ(dlg->txtField(1).SelStart(), 0);
    EXPECT_EQ(dlg->txtField(1).SelLength(), 8);
    Key(dlg->txtField(1), Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(formstate::FocusedControl(*dlg), &dlg->txtField(0));
    EXPECT_EQ(dlg->txtField(0).SelLength(), 6);
    // By Tab.
    dlg->txtField(1).SetSelStart(2);
    Key(dlg->txtField(0), Qt::Key_Tab);
    EXPECT_EQ(formstate::FocusedControl(*dlg), &dlg->txtField(1));
    EXPECT_EQ(dlg->txtField(1).SelLength(), 8);
    Shot(*dlg, "login-focus");
}

TEST_F(Login, AFailureIsReportedWithoutThePassword) {
    // A user id too big for the numeric test fails inside the OK branch.
    Users("[big]\nPassword=Secret&1\nuser=&H1FFFFFFFFF\n");
    dlg->Show();
    QApplication::processEvents();  // activated before the click, as with a user
    Enter("big", "Secret&1");
    drive::Click(dlg->cmdAction(0));
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0];
    // Number, module, procedure and line of the failing statement.
    EXPECT_EQ((std::vector<std::string>{call[0], call[2], call[3], call[5]}),
              (std::vector<std::string>{"6", "frmLogin", "cmdAction_Click", "9700"}));
    const std::string& context = call[6];
    EXPECT_NE(context.find(
                  "<URL>http://www.kesmo.example/admin/data/validateuser.asp?username=big&password=</URL>"),
              std::string::npos)
        << context;
    EXPECT_EQ(context.find("Secret"), std::string::npos);
    EXPECT_NE(context.find("<Data><?xml"), std::string::npos);
    EXPECT_NE(context.find("<IndexLoop>2</IndexLoop>"), std::string::npos);
    EXPECT_NE(
        context.find(
            "<ModuleVariables>\r\n    <Success>False</Success>\r\n    <SafeToUnload>False</SafeToUnload>\r\n"
            "    <ResultData>0</ResultData>\r\n</ModuleVariables>"),
        std::string::npos)
        << context;
    EXPECT_NE(context.find("<Parameters>\r\n    <Index>0</Index>\r\n</Parameters>"), std::string::npos);
    // Given up: the dialog stays, and the hourglass that the failed click set is left up.
    EXPECT_FALSE(dlg->Success);
    EXPECT_TRUE(dlg->Visible());
    EXPECT_EQ(formstate::ScreenPointer(), Qt::WaitCursor);
}

TEST_F(Login, TheLinksOpenTheirPagesAndStayOutOfTheTabOrder) {
    auto opener = box.dir / "opener";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (box.dir / "opened").string()
                          << "'\nexit 0\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("KESMO_OPENER", opener.c_str(), 1);
    dlg->Show();
    struct Link {
        const char* caption;
        const char* command;
    } links[] = {
        {"No profile? Click here to create one", "http://www.kesmo.example/apps/profiles/register.asp"},
        {"Email my password", "http://www.kesmo.example/apps/profiles/emailpassword.asp"},
        {"Contact Technical Support", "mailto:support@kesmo.example"}};
    for (int16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dlg->hypProfile(i)->Caption(), links[i].caption);
        EXPECT_EQ(dlg->hypProfile(i)->Command(), links[i].command);
        EXPECT_EQ(dlg->hypProfile(i)->ForeColor(), 0x80000008u);
        EXPECT_EQ(dlg->hypProfile(i)->Font()->Name(), "Tahoma");
        EXPECT_TRUE(dlg->hypProfile(i)->AutoSize());
        EXPECT_FALSE(dlg->hypProfile(i).Widget()->focusPolicy() & Qt::TabFocus);
        // Sized to the caption at its place.
        EXPECT_EQ(dlg->hypProfile(i).Width(), dlg->hypProfile(i)->TextWidth(links[i].caption) * 15);
        QWidget* surface = dlg->hypProfile(i).Widget();
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPoint(3, 3), surface->mapToGlobal(QPoint(3, 3)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(surface, &e);
        }
        // Each opener is let write before the next starts, so that the lines come in the links' order.
        EXPECT_EQ(openertest::WaitForLines(box.dir / "opened", i + 1u).size(), i + 1u);
    }
    EXPECT_EQ(openertest::CompleteLines(box.dir / "opened"),
              (std::vector<std::string>{links[0].command, links[1].command, links[2].command}));
    unsetenv("KESMO_OPENER");
    // Tab from the password box goes to OK, past the links.
    QApplication::processEvents();
    dlg->txtField(1).SetFocus();
    Key(dlg->txtField(1), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(formstate::FocusedControl(*dlg), &dlg->cmdAction(0));
}

}  // namespace
