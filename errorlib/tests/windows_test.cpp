// The library's windows on real offscreen widgets: places and sizes, captions from the string table, and
// each window's rules driven as a user drives them (clicks, close boxes, message boxes).
#include "errorlib/Error.h"
#include "errorlib/Registry.h"
#include "errorlib/frmCaptureDetails.h"
#include "errorlib/frmConnectError.h"
#include "errorlib/frmDiagnosis.h"
#include "errorlib/frmError.h"
#include "errorlib/frmProxy.h"
#include "errorlib/frmVariables.h"
#include "errorlib/modMain.h"
#include "errorlib/modMainWindows.h"
#include "errorlib/tests/Drive.h"
#include "errorlib/tests/Service.h"
#include "errorlib/tests/Settings.h"
#include "errorlib/tests/Watchdog.h"
#include "platform/forms/tests/FormState.h"
#include "platform/shell/tests/OpenerRecord.h"

#include <forms/ListView.h>
#include <forms/ListViewTestHooks.h>
#include <forms/Menu.h>
#include <forms/MsgBoxTestHooks.h>
#include <gdi/qtapp.h>
#include <algorithm>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Kesmo Software\\ErrorHandling";

std::string UserValue(const std::string& name) {
    return modMain::gRegistry().GetKeyValue(HKEY_CURRENT_USER, kKey, name);
}

class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = drive::UseTestFolder("orbalt-windows");
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
        modMain::gNotes.clear();
    }
    void TearDown() override {
        forms::SetMessageBoxHook(nullptr);
        for (forms::Form* f : forms::LoadedForms()) f->Unload();
        fs::remove_all(dir);
    }
    rt::ObjPtr<Error> Report(int32_t number = 91) {
        auto e = rt::New<Error>();
        e->ErrorHandler(number, "Marlop", "frmMarlop", "CheckProducts", "Object variable not set", 365,
                        "<Variables>\r\n</Variables>\r\n", "1.0.15");
        return e;
    }
    fs::path dir;
    std::vector<forms::MessageBoxRequest> boxes;
    int32_t answer = forms::vbOK;
};

forms::Control& Find(forms::Form& form, const std::string& name, int16_t index = -1) {
    for (forms::Control* c : form.Controls())
        if (c->Name() == name && c->Index() == index) return *c;
    throw std::runtime_error("no control " + name);
}

struct Place {
    forms::Form& (*form)();
    const char* name;
    int16_t index;
    int32_t left, top, width, height;
};

template <class T>
forms::Form& Of() {
    return T::Instance();
}

const Place kPlaces[] = {
    {Of<frmError>, "Image1", -1, 240, 165, 480, 480},
    {Of<frmError>, "Intro", -1, 915, 180, 4890, 795},
    {Of<frmError>, "Label2", -1, 210, 1095, 1380, 300},
    {Of<frmError>, "Label5", -1, 210, 1410, 1380, 300},
    {Of<frmError>, "Label3", -1, 210, 1725, 1380, 300},
    {Of<frmError>, "Label4", -1, 210, 2145, 1380, 300},
    {Of<frmError>, "Component", -1, 1620, 1095, 4335, 300},
    {Of<frmError>, "ErrorNumber", -1, 1620, 1410, 4335, 300},
    {Of<frmError>, "Location", -1, 1620, 1725, 4335, 405},
    {Of<frmError>, "Description", -1, 1620, 2145, 4335, 660},
    {Of<frmError>, "picYesNoContainer", -1, 15, 3180, 6015, 1380},
    {Of<frmError>, "lblYesNoCaption", -1, 705, -30, 5235, 825},
    {Of<frmError>, "Image2", -1, 120, 120, 480, 480},
    {Of<frmError>, "cmdYes", -1, 1830, 930, 1305, 390},
    {Of<frmError>, "cmdNo", -1, 3210, 930, 945, 390},
    {Of<frmError>, "picSeenBeforeContainer", -1, 30, 3195, 5985, 1380},
    {Of<frmError>, "Label1", -1, 870, 60, 4950, 675},
    {Of<frmError>, "Image3", -1, 135, 135, 480, 480},
    {Of<frmError>, "cmdRefresh", -1, 1335, 930, 945, 390},
    {Of<frmError>, "cmdView", -1, 2355, 930, 1140, 390},
    {Of<frmError>, "cmdClose", 1, 3570, 930, 1005, 390},
    {Of<frmError>, "picDefaultContainer", -1, 120, 3045, 5985, 1530},
    {Of<frmError>, "cmdVariableDump", -1, 0, 900, 1215, 555},
    {Of<frmError>, "cmdDiagnose", -1, 2130, 900, 1215, 555},
    {Of<frmError>, "cmdEmail", -1, 3420, 900, 1215, 555},
    {Of<frmError>, "cmdClose", 0, 4695, 900, 1215, 555},
    {Of<frmVariables>, "Image1", -1, 195, 195, 480, 480},
    // Its introduction needs three lines, 585 twips, and takes them from the free space under it.
    {Of<frmVariables>, "Label1", -1, 990, 135, 4335, 585},
    {Of<frmVariables>, "txtVariables", -1, 45, 900, 5385, 3540},
    {Of<frmVariables>, "cmdClose", -1, 4320, 4560, 1110, 360},
    {Of<frmDiagnosis>, "Image1", -1, 135, 180, 480, 480},
    {Of<frmDiagnosis>, "lblHeader", -1, 810, 150, 4710, 1125},
    {Of<frmDiagnosis>, "Label1", -1, 795, 1290, 2970, 240},
    {Of<frmDiagnosis>, "shpHistoryBullet", -1, 1110, 1680, 120, 75},
    {Of<frmDiagnosis>, "lblReportedBefore", -1, 1290, 1605, 4125, 390},
    {Of<frmDiagnosis>, "shpResolutionBullet", -1, 1110, 2100, 120, 75},
    {Of<frmDiagnosis>, "lblResolutionAvailable", -1, 1290, 2025, 4125, 390},
    {Of<frmDiagnosis>, "shpFixBullet", -1, 1110, 2520, 120, 75},
    {Of<frmDiagnosis>, "lblFixAvailable", -1, 1290, 2445, 4125, 375},
    {Of<frmDiagnosis>, "lblActionHeader", -1, 795, 2910, 4845, 270},
    {Of<frmDiagnosis>, "cmdClose", -1, 4440, 4155, 1110, 390},
    {Of<frmConnectError>, "Image1", -1, 135, 180, 480, 480},
    {Of<frmConnectError>, "lblCaption", -1, 810, 225, 4740, 720},
    {Of<frmConnectError>, "cmdRetry", -1, 1410, 1095, 690, 360},
    {Of<frmConnectError>, "cmdProxySettings", -1, 2175, 1095, 1380, 360},
    {Of<frmConnectError>, "cmdCancel", -1, 3645, 1095, 720, 360},
    {Of<frmCaptureDetails>, "Image1", -1, 165, 195, 480, 480},
    {Of<frmCaptureDetails>, "Label1", -1, 930, 150, 4455, 705},
    {Of<frmCaptureDetails>, "Label2", -1, 420, 1125, 1155, 225},
    {Of<frmCaptureDetails>, "txtFullName", -1, 1770, 1065, 2925, 315},
    {Of<frmCaptureDetails>, "Label3", -1, 420, 1530, 1155, 225},
    {Of<frmCaptureDetails>, "txtEmailAddress", -1, 1770, 1470, 2925, 315},
    {Of<frmCaptureDetails>, "Image2", -1, 75, 2040, 720, 720},
    {Of<frmCaptureDetails>, "Label4", -1, 930, 2175, 4455, 480},
    {Of<frmCaptureDetails>, "txtDescription", -1, 615, 2805, 4725, 1860},
    {Of<frmCaptureDetails>, "cmdProxy", -1, 540, 4875, 1455, 360},
    {Of<frmCaptureDetails>, "cmdOK", -1, 2100, 4875, 2310, 360},
    {Of<frmCaptureDetails>, "cmdCancel", -1, 4500, 4875, 870, 360},
    {Of<frmProxy>, "optSettingsType", 0, 240, 180, 4200, 285},
    {Of<frmProxy>, "optSettingsType", 1, 240, 525, 4200, 285},
    {Of<frmProxy>, "chkUseProxy", -1, 600, 900, 3840, 285},
    {Of<frmProxy>, "Label1", -1, 600, 1335, 855, 255},
    {Of<frmProxy>, "txtServer", -1, 1560, 1290, 2580, 315},
    {Of<frmProxy>, "Label2", -1, 600, 1770, 855, 255},
    {Of<frmProxy>, "txtPort", -1, 1560, 1725, 525, 315},
    {Of<frmProxy>, "cmdOK", -1, 2130, 2535, 1110, 360},
    {Of<frmProxy>, "cmdCancel", -1, 3375, 2535, 1110, 360},
};

int Px(int32_t twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

TEST_F(Windows, ControlsStandWhereTheirPlacesSay) {
    for (const Place& p : kPlaces) {
        forms::Control& c = Find(p.form(), p.name, p.index);
        SCOPED_TRACE(std::string(p.name) + "(" + std::to_string(p.index) + ")");
        EXPECT_EQ(c.Left(), p.left);
        EXPECT_EQ(c.Top(), p.top);
        EXPECT_EQ(c.Width(), p.width);
        EXPECT_EQ(c.Height(), p.height);
        QRect r = c.Widget()->geometry();
        EXPECT_EQ(r, QRect(Px(p.left), Px(p.top), Px(p.width), Px(p.height)));
    }
    struct Size {
        forms::Form& (*form)();
        int32_t width, height;
    } sizes[] = {{Of<frmError>, 6135, 4605},          {Of<frmVariables>, 5490, 5010},
                 {Of<frmDiagnosis>, 5655, 4635},      {Of<frmConnectError>, 5835, 1605},
                 {Of<frmCaptureDetails>, 5445, 5340}, {Of<frmProxy>, 4680, 3090}};
    for (const Size& s : sizes) {
        EXPECT_EQ(s.form().ScaleWidth(), s.width);
        EXPECT_EQ(s.form().ScaleHeight(), s.height);
    }
}

// Every caption fits its control in the mapped font (DejaVu Sans Condensed, sized like Tahoma): labels
// wrap within their box, buttons, option buttons and the check box hold their text on one line.
TEST_F(Windows, NoCaptionIsClipped) {
    for (const Place& p : kPlaces) {
        forms::Control& c = Find(p.form(), p.name, p.index);
        std::string caption = c.Caption();
        if (caption.empty() || c.Kind() == forms::ControlKind::TextBox) continue;
        QString text = QString::fromStdString(caption).remove('&');
        QFontMetrics m(c.Widget()->font());
        QRect box = c.Widget()->contentsRect();
        SCOPED_TRACE(std::string(p.name) + ": " + caption);
        if (c.Kind() == forms::ControlKind::Label) {
            QRect need = m.boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, text);
            EXPECT_LE(need.height(), box.height());
        } else {
            EXPECT_LE(m.horizontalAdvance(text) + 8, box.width());
            EXPECT_LE(m.height(), box.height());
        }
    }
}

TEST_F(Windows, CaptionsComeFromTheStringTable) {
    struct Caption {
        forms::Form& (*form)();
        const char* name;
        int16_t index;
        const char* text;
    } const table[] = {
        {Of<frmError>, "Intro", -1,
         "An unexpected error has occured in the application you were using, the details are displayed below "
         "for information.  "},
        {Of<frmError>, "cmdYes", -1, "Yes, &Diagnose"},
        {Of<frmError>, "cmdClose", 1, "&Close"},
        {Of<frmError>, "cmdEmail", -1, "Send &email"},
        {Of<frmError>, "lblBusy", -1, "Label6"},
        {Of<frmCaptureDetails>, "Label4", -1,
         "Please provide as much information as you can detailing the events leading to this error.  "},
        {Of<frmCaptureDetails>, "cmdOK", -1, "&Connect and diagnose error"},
        {Of<frmConnectError>, "lblCaption", -1, "An internet connection error occured"},
        {Of<frmDiagnosis>, "lblActionHeader", -1, "Recommended Actions"},
        {Of<frmDiagnosis>, "lblReportedBefore", -1,
         "No other users have as yet reported this specific error"},
        {Of<frmProxy>, "optSettingsType", 1, "Use these custom settings"},
        {Of<frmVariables>, "cmdClose", -1, "&Close"},
    };
    for (const Caption& c : table) EXPECT_EQ(Find(c.form(), c.name, c.index).Caption(), c.text) << c.name;
    EXPECT_EQ(frmError::Instance().Window()->windowTitle().toStdString(), "Unexpected Error");
    EXPECT_EQ(frmCaptureDetails::Instance().Window()->windowTitle().toStdString(), "Additional Details");
    EXPECT_EQ(frmProxy::Instance().Window()->windowTitle().toStdString(), "Proxy Settings");
    EXPECT_EQ(frmDiagnosis::Instance().Window()->windowTitle().toStdString(), "Error Diagnosis");
}

class Probe : public forms::Form {
  public:
    forms::Menu mnuA{this, "mnuA"};
    forms::Menu mnuB{this, "mnuB", -1, &mnuA};
    forms::ListView lvwA{this, "lvwA"};
    forms::CommandButton cmdA{this, "cmdA"};
    forms::Label lblB{this, "lblB"};
    forms::Label lblC{this, "lblC"};
    std::string title = " 108 ";
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("Probe", {});
        return info;
    }

  protected:
    void Design() override {
        SetCaption("design");
        SetTag(title);
        mnuA.SetCaption("109");
        mnuA.SetTag("107");
        mnuB.SetCaption("&Copy");
        lvwA.ColumnHeaders().Add(rt::Variant::Missing(), "", "first", -1)->SetTag("110");
        lvwA.ColumnHeaders().Add(rt::Variant::Missing(), "", "second", -1)->SetTag("x");
        lvwA.SetTag("107");
        cmdA.SetCaption("a");
        cmdA.SetTag("107");
        cmdA.SetToolTipText("123");
        lblB.SetCaption("b");
        lblB.SetTag("x107");
        lblB.SetToolTipText("999");
        lblC.SetCaption("c");
        lblC.SetTag("99999");
    }
};

TEST_F(Windows, LoadResStringsRules) {
    // Kept for the process: the window's last events may still arrive after the test.
    static Probe* probe = rt::New<Probe>().Detach();
    probe->Load();
    EXPECT_THROW(modMain::LoadResStrings(*probe), rt::Error);  // lblC names an id beyond 16 bits
    EXPECT_EQ(probe->Window()->windowTitle().toStdString(), "Additional Details");
    EXPECT_EQ(probe->cmdA.Caption(), "Cancel");
    EXPECT_EQ(probe->cmdA.ToolTipText(), "OK");
    EXPECT_EQ(probe->lblB.Caption(), "b");
    EXPECT_EQ(probe->lblB.ToolTipText(), "999");  // an id the table lacks: left, no message
    EXPECT_EQ(probe->lblC.Caption(), "c");
    // A menu's caption is its own carrier; a list view's column headers carry theirs in their Tag.
    EXPECT_EQ(probe->mnuA.Caption(), "Internet connection error");
    EXPECT_EQ(probe->mnuB.Caption(), "&Copy");
    const auto header = [](int column) {
        const QTreeView* list = forms::JoinedView(probe->lvwA);
        return list->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    };
    EXPECT_EQ(header(0), "An internet connection error occured");
    EXPECT_EQ(header(1), "second");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("block 'LoadResStrings', line number 2885."), std::string::npos);
    probe->Unload();
}

TEST_F(Windows, InteractiveCloseLeavesNoActionAndUnloadsEveryWindow) {
    frmError& dialog = frmError::Instance();
    rt::ObjPtr<Error> nested;
    drive::WhenShown(dialog, [&] {
        EXPECT_TRUE(dialog.picDefaultContainer.Visible());
        EXPECT_FALSE(dialog.cmdDiagnose.Visible());
        EXPECT_FALSE(dialog.cmdEmail.Visible());
        EXPECT_EQ(dialog.ErrorNumber.Caption(), "91");
        nested = Report(5);  // a nested report while the dialog shows
        drive::Click(dialog.cmdClose(0));
    });
    auto e = Report();
    EXPECT_EQ(e->Action, "");
    EXPECT_EQ(forms::Clipboard.GetText(), e->ErrorText);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->Action, "");
    EXPECT_EQ(nested->ErrorNumber, 0);
    EXPECT_TRUE(forms::LoadedForms().empty());
}

const char* const kRetryAnswer = "<!--\r\nincidentid:7\r\naction:Retry\r\nend error response -->\r\n";

// A new diagnosis that advises a retry: the answer to the retry question decides Action; the close box
// asks it as the Close button does.
TEST_F(Windows, RetryOnlyWhenConfirmed) {
    Service service(kRetryAnswer);
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    SetValue(HKEY_LOCAL_MACHINE, kKey, "OfferRetry", "True");
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    frmDiagnosis& diagnosis = frmDiagnosis::Instance();
    struct Case {
        int32_t answer;
        const char* action;
    } const cases[] = {{forms::vbNo, ""}, {forms::vbYes, "Retry"}};
    for (const Case& c : cases) {
        answer = c.answer;
        boxes.clear();
        drive::WhenShown(dialog, [&] {
            EXPECT_TRUE(dialog.picYesNoContainer.Visible());
            drive::WhenShown(details, [&] {
                drive::WhenShown(diagnosis, [&] {
                    EXPECT_TRUE(dialog.picBusy.Visible());
                    EXPECT_NE(diagnosis.lblHeader.Caption().find("'retry'"), std::string::npos);
                    drive::Click(diagnosis.cmdClose);
                });
                drive::Click(details.cmdOK);
            });
            drive::Click(dialog.cmdYes);
        });
        fs::remove_all(dir / "data");
        auto e = Report();
        EXPECT_EQ(e->Action, c.action);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Title, "Retry ?");
        EXPECT_TRUE(forms::LoadedForms().empty());
    }
}

// While the diagnosis request waits for a slow service (its answer comes a few bytes at a time), the busy
// panel still paints: a change of its text is on screen before the answer is complete.
TEST_F(Windows, TheBusyPanelPaintsWhileTheDiagnosisWaits) {
    Service service(kRetryAnswer, std::chrono::milliseconds(40));
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    frmDiagnosis& diagnosis = frmDiagnosis::Instance();
    drive::PaintCounter counter;
    int step = 0, paintsBefore = 0;
    bool paintedDuringTheWait = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        const bool waiting = service.posts > 0 && dialog.IsLoaded() && dialog.picBusy.Visible() &&
                             !(diagnosis.IsLoaded() && diagnosis.Window()->isVisible());
        if (step == 0 && waiting) {
            dialog.lblBusy.Widget()->installEventFilter(&counter);
            paintsBefore = counter.paints;
            dialog.lblBusy.SetCaption("Still waiting for the Kesmo Software diagnosis service to answer...");
            step = 1;
        } else if (step == 1 && counter.paints > paintsBefore) {
            paintedDuringTheWait = waiting;
            // Saved for looking at when KESMO_SHOT_DIR names a folder.
            if (const char* shots = std::getenv("KESMO_SHOT_DIR"))
                dialog.Window()->grab().save(QString::fromStdString(std::string(shots) + "/error-busy.png"));
            dialog.lblBusy.Widget()->removeEventFilter(&counter);
            step = 2;
        }
    });
    drive::WhenShown(dialog, [&] {
        drive::WhenShown(details, [&] {
            drive::WhenShown(diagnosis, [&] { drive::Click(diagnosis.cmdClose); });
            during.start(5);
            drive::Click(details.cmdOK);
        });
        drive::Click(dialog.cmdYes);
    });
    Report();
    during.stop();
    if (step == 1) dialog.lblBusy.Widget()->removeEventFilter(&counter);
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(paintedDuringTheWait);
    EXPECT_EQ(service.posts, 1);
    EXPECT_TRUE(forms::LoadedForms().empty());
}

// Runs `work` on a thread of its own while this thread, which owns the windows, runs its events until the
// work has ended.
void OnWorker(const std::function<void()>& work) {
    Watchdog watch("a report from a worker thread", std::chrono::seconds(60));
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
}

bool OnTheWindowThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A report with the user made on a worker thread: the dialog, the details, the diagnosis and the retry
// question are shown by the thread that owns the windows, the request the worker made is the one posted,
// and the worker gets the user's answer.
TEST_F(Windows, AReportFromAWorkerThreadIsShownOnTheWindowThread) {
    Service service(kRetryAnswer);
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    SetValue(HKEY_LOCAL_MACHINE, kKey, "OfferRetry", "True");
    platform::EnsureQtApplication();  // made by this thread, which owns the windows
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    frmDiagnosis& diagnosis = frmDiagnosis::Instance();
    answer = forms::vbYes;
    std::vector<bool> onWindowThread;
    drive::WhenShown(dialog, [&] {
        onWindowThread.push_back(OnTheWindowThread());
        EXPECT_EQ(dialog.ErrorNumber.Caption(), "91");
        EXPECT_TRUE(dialog.picYesNoContainer.Visible());
        drive::WhenShown(details, [&] {
            drive::WhenShown(diagnosis, [&] {
                onWindowThread.push_back(OnTheWindowThread());
                EXPECT_NE(diagnosis.lblHeader.Caption().find("'retry'"), std::string::npos);
                drive::Click(diagnosis.cmdClose);
            });
            drive::Click(details.cmdOK);
        });
        drive::Click(dialog.cmdYes);
    });
    rt::ObjPtr<Error> e;
    std::string action;
    OnWorker([&] {
        e = Report();
        action = e->Action;
    });
    EXPECT_EQ(action, "Retry");
    EXPECT_EQ(onWindowThread, (std::vector<bool>{true, true}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, "Retry ?");
    ASSERT_EQ(service.bodies.size(), 1u);
    EXPECT_NE(service.bodies[0].find("&LineNumber=%33%36%35"), std::string::npos) << service.bodies[0];
    EXPECT_TRUE(forms::LoadedForms().empty());
}

// While the window thread's own report is on screen, a worker's report waits its turn: it is neither
// nested in the first nor shown over it, and comes whole after it.
TEST_F(Windows, AWorkersReportWaitsForTheDialogOnScreen) {
    SetValue(HKEY_LOCAL_MACHINE, kKey, "LogFile", (dir / "log.txt").string());
    platform::EnsureQtApplication();
    frmError& dialog = frmError::Instance();
    std::atomic<bool> workerDone = false;
    rt::ObjPtr<Error> second;
    std::thread worker;
    std::vector<std::string> shown;
    drive::WhenShown(dialog, [&] {
        shown.push_back(dialog.ErrorNumber.Caption());
        worker = std::thread([&] {
            second = Report(92);
            workerDone = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_FALSE(workerDone);
        EXPECT_EQ(dialog.ErrorNumber.Caption(), "91");
        drive::Click(dialog.cmdClose(0));
    });
    auto first = Report(91);
    {
        Watchdog watch("a worker's report after the dialog", std::chrono::seconds(60));
        drive::WhenShown(dialog, [&] {
            shown.push_back(dialog.ErrorNumber.Caption());
            drive::Click(dialog.cmdClose(0));
        });
        while (!workerDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.join();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"91", "92"}));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ErrorNumber, 92);  // not taken for an error nested in the first
    std::ifstream in(dir / "log.txt", std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    const size_t firstAt = log.str().find("<Number>91</Number>");
    const size_t secondAt = log.str().find("<Number>92</Number>");
    ASSERT_NE(firstAt, std::string::npos) << log.str();
    ASSERT_NE(secondAt, std::string::npos) << log.str();
    EXPECT_LT(firstAt, secondAt);
    EXPECT_TRUE(forms::LoadedForms().empty());
}

TEST_F(Windows, CloseBoxOfTheErrorDialogRunsTheCloseStep) {
    Service service(kRetryAnswer);
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    SetValue(HKEY_LOCAL_MACHINE, kKey, "OfferRetry", "True");
    frmError& dialog = frmError::Instance();
    answer = forms::vbCancel;
    int closes = 0;
    std::function<void()> close = [&] {
        // Cancel keeps the dialog; the second time No lets it go with Action cleared.
        if (++closes == 2) answer = forms::vbNo;
        dialog.Report->Action = "Retry";
        drive::CloseBox(dialog);
        if (dialog.IsLoaded() && dialog.Window()->isVisible()) close();
    };
    drive::WhenShown(dialog, close);
    auto e = Report();
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(e->Action, "");
}

TEST_F(Windows, DetailsDialogCloseBoxCancelsAndNotesStartEmpty) {
    modMain::gNotes = "an earlier error's notes";
    SetValue(HKEY_CURRENT_USER, kKey, "FullName", "Ann Example");
    Service service(kRetryAnswer);
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    drive::WhenShown(dialog, [&] {
        drive::WhenShown(details, [&] {
            EXPECT_EQ(details.txtFullName.Text(), "Ann Example");
            EXPECT_EQ(details.txtDescription.Text(), "");
            EXPECT_EQ(modMain::gNotes, "");
            details.txtFullName.SetText("Bob");
            drive::CloseBox(details);
        });
        drive::Click(dialog.cmdYes);
        EXPECT_TRUE(details.Cancelled);
        EXPECT_TRUE(dialog.picYesNoContainer.Visible());
        drive::CloseBox(dialog);
    });
    Report();
    EXPECT_EQ(service.bodies.size(), 0u);
    EXPECT_EQ(modMain::gFullName, "Bob");
    EXPECT_EQ(UserValue("FullName"), "Ann Example");  // a cancelled dialog saves nothing
}

TEST_F(Windows, ProxyDialogDefaultsAndPortCheck) {
    rt::New<Error>();  // makes the user's key
    modMain::LoadProxySettings();
    frmProxy& proxy = frmProxy::Instance();
    EXPECT_NE(proxy.optSettingsType(0).Value(), 0);
    EXPECT_FALSE(proxy.chkUseProxy.Enabled());
    EXPECT_FALSE(proxy.txtServer.Enabled());
    EXPECT_EQ(proxy.txtPort.Text(), "80");
    struct Case {
        const char* server;
        const char* port;
        bool accepted;
    } const cases[] = {{"proxy", "8080", true},   {"  ", "8080", false},  {"proxy", "0", false},
                       {"proxy", "65536", false}, {"proxy", "-1", false}, {"proxy", "65535", true}};
    for (const Case& c : cases) {
        boxes.clear();
        proxy.Cancelled = true;
        drive::WhenShown(proxy, [&] {
            proxy.optSettingsType(1).SetValue(1);
            EXPECT_TRUE(proxy.chkUseProxy.Enabled());
            proxy.chkUseProxy.SetValue(forms::vbChecked);
            EXPECT_TRUE(proxy.txtServer.Enabled());
            proxy.txtServer.SetText(c.server);
            proxy.txtPort.SetText(c.port);
            drive::Click(proxy.cmdOK);
            if (proxy.Window()->isVisible()) drive::Click(proxy.cmdCancel);
        });
        proxy.Show(forms::vbModal);
        SCOPED_TRACE(c.port);
        EXPECT_EQ(proxy.Cancelled, !c.accepted);
        EXPECT_EQ(boxes.size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(boxes.at(0).Title, "Proxy information");
        } else {
            modMain::SaveProxySettings();
            EXPECT_EQ(UserValue("ProxyPort"), c.port);
            EXPECT_EQ(UserValue("CustomSettings"), "True");
        }
    }
    // A stored port out of range reads as 80.
    SetValue(HKEY_CURRENT_USER, kKey, "ProxyPort", "99999999999");
    modMain::LoadProxySettings();
    EXPECT_EQ(modMain::gProxyPort, 80);
    EXPECT_EQ(proxy.txtPort.Text(), "80");
}

TEST_F(Windows, ProxyCloseBoxCancelsAndKeepsTheWindow) {
    modMain::LoadProxySettings();
    frmProxy& proxy = frmProxy::Instance();
    drive::WhenShown(proxy, [&] { drive::CloseBox(proxy); });
    proxy.Show(forms::vbModal);
    EXPECT_TRUE(proxy.Cancelled);
    EXPECT_TRUE(proxy.IsLoaded());
}

// A failed request offers the connection error dialog; its close box gives up like Cancel.
TEST_F(Windows, ConnectionErrorCloseBoxGivesUp) {
    Service service("no marker");  // rejected answer
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    frmError& dialog = frmError::Instance();
    frmConnectError& connect = frmConnectError::Instance();
    int shown = 0;
    std::function<void()> onConnect = [&] {
        ++shown;
        EXPECT_EQ(connect.MessageText().rfind("An error occured contacting", 0), 0u);
        if (shown == 1) {
            drive::WhenShown(connect, onConnect);
            drive::Click(connect.cmdRetry);
        } else {
            drive::CloseBox(connect);
        }
    };
    drive::WhenShown(dialog, [&] {
        drive::WhenShown(frmCaptureDetails::Instance(), [&] {
            drive::WhenShown(connect, onConnect);
            drive::Click(frmCaptureDetails::Instance().cmdOK);
        });
        drive::Click(dialog.cmdYes);
        EXPECT_TRUE(connect.Cancelled);
        EXPECT_TRUE(dialog.picYesNoContainer.Visible());
        EXPECT_FALSE(dialog.picBusy.Visible());
        drive::CloseBox(dialog);
    });
    Report();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(service.bodies.size(), 2u);
}

// A failure inside a click handler is reported level by level; the toolkit drops the 65535 at the end.
TEST_F(Windows, HandlerFailureIsReportedAndTheProgramGoesOn) {
    Service service(kRetryAnswer);
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    // The saved page's folder cannot be made: a file stands where it would be.
    fs::remove_all(dir / "data");
    std::ofstream(dir / "data") << "x";
    frmError& dialog = frmError::Instance();
    drive::WhenShown(dialog, [&] {
        drive::WhenShown(frmCaptureDetails::Instance(),
                         [&] { drive::Click(frmCaptureDetails::Instance().cmdOK); });
        drive::Click(dialog.cmdYes);
        drive::CloseBox(dialog);
    });
    Report();
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_NE(boxes[0].Text.find("module 'frmDiagnosis', block 'Diagnose', line number 4265."),
              std::string::npos)
        << boxes[0].Text;
    EXPECT_NE(boxes[1].Text.find("module 'frmError', block 'Diagnose'"), std::string::npos);
    EXPECT_NE(boxes[2].Text.find("Error number 65535"), std::string::npos);
    EXPECT_NE(boxes[2].Text.find("block 'cmdYes_Click'"), std::string::npos);
}

// ---- the keyboard ----

// A key as the keyboard gives it in `window` (the active window when none is named): as Qt delivers it, to
// the window's focus widget (kept while it is hidden) or the window itself when it has none.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* window = nullptr) {
    if (!window) window = QApplication::activeWindow();
    ASSERT_TRUE(window);
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    const QString text = key == Qt::Key_Escape   ? QString(QChar(27))
                         : key == Qt::Key_Return ? QString(QChar(13))
                         : key == Qt::Key_Space  ? QStringLiteral(" ")
                                                 : QString();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    if (window->focusWidget() == target || window == target) QCoreApplication::sendEvent(target, &release);
}

// Runs the events until `done` holds, at most `patience`; whether it held.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The dark pixels of the dotted focus frame's top line inside `control`, read from its window's picture.
int FocusFramePixels(forms::Form& form, forms::Control& control) {
    QWidget* w = control.Widget();
    QWidget* window = form.Window();
    QRect frame = w->rect().adjusted(0, 0, -1, -1);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        frame = w->style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, w).adjusted(0, 0, -1, -1);
    }
    const QImage shot = window->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    int best = 0;
    for (int row = 0; row < std::max(1, int(ratio)); ++row) {
        int dark = 0;
        for (int x = frame.left() + 2; x <= frame.right() - 2; ++x) {
            const QPoint at = w->mapTo(window, QPoint(x, frame.top()));
            const QRgb pixel = shot.pixel(int(at.x() * ratio), int(at.y() * ratio) + row);
            if (qGray(pixel) < 80) ++dark;
        }
        best = std::max(best, dark);
    }
    return best;
}

// A window's picture with a control's place in it (device pixels), taken while the control has the focus
// or after it went on.
struct Shot {
    QImage image;
    QRect place;
};
Shot ShotOf(forms::Form& form, forms::Control& control) {
    QWidget* w = control.Widget();
    QImage image = form.Window()->grab().toImage();
    const int r = std::max(1, int(image.devicePixelRatio()));
    return {image, QRect(w->mapTo(form.Window(), QPoint(0, 0)) * r, w->size() * r)};
}

// The focus frame is what the focused picture has that the later one has not; the text is what the later
// one has besides the window's ground. Counts the text's pixels that touch the frame (closer than the
// frame's line is wide): none where the frame leaves the text room.
int InkTouchingFrame(const Shot& focused, const QImage& later) {
    const int r = std::max(1, int(later.devicePixelRatio()));
    const QRect place = focused.place;
    const QRect around = place.adjusted(-r, -r, r, r).intersected(later.rect());
    const QRgb ground = later.pixel(place.left() - 3 * r, place.center().y());
    const auto Frame = [&](int x, int y) {
        return around.contains(x, y) && focused.image.pixel(x, y) != later.pixel(x, y);
    };
    int ink = 0;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            if (Frame(x, y) || later.pixel(x, y) == ground) continue;
            bool touches = false;
            for (int dy = -r; dy <= r && !touches; ++dy)
                for (int dx = -r; dx <= r && !touches; ++dx) touches = Frame(x + dx, y + dy);
            ink += touches;
        }
    return ink;
}

// A main window of the program that reports the error.
class frmMainProbe : public forms::Form {
  public:
    forms::CommandButton cmdSave{this, "cmdSave"};

  protected:
    void Design() override {
        SetCaption("Customer accounts");
        SetClientSize(6000, 4000);
        cmdSave.Move(240, 240, 1200, 375);
        cmdSave.SetCaption("&Save");
    }
};

// The dialog comes up active with the focus on its panel's first button, the dotted frame drawn, on every
// panel and with or without a main window behind it: nothing activates it again. Escape then answers the
// question on screen (No on the yes/no panel) and closes the dialog on the other two.
TEST_F(Windows, TheDialogOpensWithTheFocusVisibleOnItsFirstButton) {
    platform::EnsureQtApplication();
    const std::string page = orbalt::SavedPagePath("Marlop_1.0.15_frmMarlop_CheckProducts_365_91");
    frmError& dialog = frmError::Instance();
    struct Case {
        const char* panel;
        bool service, saved, mainWindow;
        forms::Control& first;
        std::vector<forms::Control*> others;
    } const cases[] = {
        {"yes/no", true, false, false, dialog.cmdYes, {&dialog.cmdNo}},
        {"yes/no", true, false, true, dialog.cmdYes, {&dialog.cmdNo}},
        {"default", false, false, false, dialog.cmdEmail, {&dialog.cmdClose(0)}},
        {"default", false, false, true, dialog.cmdEmail, {&dialog.cmdClose(0)}},
        {"seen before", true, true, false, dialog.cmdRefresh, {&dialog.cmdView, &dialog.cmdClose(1)}},
        {"seen before", true, true, true, dialog.cmdRefresh, {&dialog.cmdView, &dialog.cmdClose(1)}},
    };
    SetValue(HKEY_LOCAL_MACHINE, kKey, "DefaultSupportAddress", "support@kesmo.example");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.panel) + (c.mainWindow ? " over a main window" : " alone"));
        SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", c.service ? "127.0.0.1:9/diagnose" : "");
        fs::remove(page);
        if (c.saved) std::ofstream(page) << "<!--\r\nend error response -->\r\n";
        auto main = rt::New<frmMainProbe>();
        if (c.mainWindow) {
            main->Show();
            EXPECT_TRUE(RunUntil([&] { return QApplication::activeWindow() == main->Window(); }));
        }
        bool active = false, focused = false, escaped = false;
        int frame = -1, otherFrames = 0, width = 0;
        drive::WhenShown(dialog, [&] {
            active = RunUntil([&] { return QApplication::activeWindow() == dialog.Window(); });
            // Whatever the activation set off has run.
            RunUntil([] { return false; }, std::chrono::milliseconds(100));
            active = active && QApplication::activeWindow() == dialog.Window();
            focused = QApplication::focusWidget() == c.first.Widget();
            frame = FocusFramePixels(dialog, c.first);
            width = c.first.Widget()->width();
            for (forms::Control* other : c.others) otherFrames += FocusFramePixels(dialog, *other);
            if (const char* shots = std::getenv("KESMO_SHOT_DIR"))
                dialog.Window()->grab().save(QString::fromStdString(std::string(shots) + "/focus-" + c.panel +
                                                                    (c.mainWindow ? "-main" : "") + ".png"));
            Press(Qt::Key_Escape);
            if (std::string(c.panel) == "yes/no") {
                escaped = dialog.picDefaultContainer.Visible() && !dialog.picYesNoContainer.Visible();
                if (escaped) Press(Qt::Key_Escape);
            } else {
                escaped = true;
            }
            if (dialog.IsLoaded() && dialog.Window()->isVisible()) {
                escaped = false;
                drive::CloseBox(dialog);
            }
        });
        auto e = Report();
        EXPECT_TRUE(active);
        EXPECT_TRUE(focused);
        // A dotted line: about every other pixel of the frame's top line.
        EXPECT_GE(frame, width / 4);
        EXPECT_GT(width, 0);
        EXPECT_EQ(otherFrames, 0);
        EXPECT_TRUE(escaped);
        EXPECT_EQ(e->Action, "");
        main->Unload();
    }
}

// A loopback service that takes requests and never answers them.
class SilentService {
  public:
    SilentService() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] {
            for (int client; (client = ::accept(listener, nullptr, nullptr)) >= 0;) {
                std::lock_guard<std::mutex> hold(lock);
                clients.push_back(client);
                ++requests;
            }
        });
    }
    ~SilentService() {
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
        for (int client : clients) ::close(client);
    }
    std::string URL() const { return "127.0.0.1:" + std::to_string(port) + "/diagnose"; }
    std::atomic<int> requests{0};

  private:
    int listener = -1, port = 0;
    std::thread thread;
    std::mutex lock;
    std::vector<int> clients;
};

// Every visible window of the library but the error dialog has its owner on screen (the program's own
// window, `program`, has none).
bool EveryWindowHasItsOwner(const forms::Form* program = nullptr) {
    for (forms::Form* f : forms::LoadedForms()) {
        if (f == &frmError::Instance() || f == program || !f->Window()->isVisible()) continue;
        QWindow* owner =
            f->Window()->windowHandle() ? f->Window()->windowHandle()->transientParent() : nullptr;
        if (!owner || !owner->isVisible()) return false;
    }
    return true;
}

// While the busy panel waits for a service that never answers, Escape ends the request at once and the
// connection error dialog follows over the dialog; closing the dialog ends the request and the dialog,
// with no window of the library left on screen. The request's time-out (60 s) is never waited for.
TEST_F(Windows, TheWaitForTheServiceCanBeLeft) {
    platform::EnsureQtApplication();
    SilentService service;
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    frmConnectError& connect = frmConnectError::Instance();
    for (const char* how : {"escape", "close"}) {
        SCOPED_TRACE(how);
        Watchdog watch(std::string("leaving the wait by ") + how, std::chrono::seconds(40));
        const int before = service.requests;
        bool waiting = false, connectOverDialog = false, ownersShown = true, panelBack = false;
        std::string lastError;
        QTimer owners;
        QObject::connect(&owners, &QTimer::timeout,
                         [&] { ownersShown = ownersShown && EveryWindowHasItsOwner(); });
        owners.start(5);
        // Once the request is under way (the service has it, the busy panel shows), the user leaves.
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (waiting || service.requests <= before || !dialog.IsLoaded() || !dialog.IsBusy()) return;
            waiting = true;
            if (std::string(how) == "escape") {
                drive::WhenShown(connect, [&] {
                    connectOverDialog =
                        dialog.Window()->isVisible() && connect.Window()->windowHandle()->transientParent() ==
                                                            dialog.Window()->windowHandle();
                    lastError = DiagnosisClient::Current().Failure;
                    drive::Click(connect.cmdCancel);
                });
                Press(Qt::Key_Escape, Qt::NoModifier, dialog.Window());
            } else {
                drive::CloseBox(dialog);
            }
        });
        during.start(5);
        drive::WhenShown(dialog, [&] {
            drive::WhenShown(details, [&] { drive::Click(details.cmdOK); });
            drive::Click(dialog.cmdYes);
            if (dialog.IsLoaded() && dialog.Window()->isVisible()) {
                panelBack = dialog.picYesNoContainer.Visible() && !dialog.IsBusy();
                drive::CloseBox(dialog);
            }
        });
        auto e = Report();
        owners.stop();
        during.stop();
        EXPECT_TRUE(waiting);
        EXPECT_TRUE(ownersShown);
        EXPECT_TRUE(forms::LoadedForms().empty());
        EXPECT_EQ(e->Action, "");
        if (std::string(how) == "escape") {
            EXPECT_TRUE(connectOverDialog);
            EXPECT_TRUE(panelBack);
            EXPECT_NE(lastError.find("canceled"), std::string::npos) << lastError;
        } else {
            EXPECT_FALSE(connect.IsLoaded());
        }
    }
}

// However the dialog goes while it waits for the service (the close box, its Close button, an Unload from
// code, the program unloading its forms as it ends), the request ends at once and nothing of the library
// stays on screen. The answer is the close step's: a retry advised by an earlier diagnosis and never
// confirmed is no answer. A request left running would end by its time-out (5 s here) instead.
TEST_F(Windows, EveryWayOfClosingTheDialogEndsItsRequest) {
    platform::EnsureQtApplication();
    SilentService service;
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", service.URL());
    const std::string page = orbalt::SavedPagePath("Marlop_1.0.15_frmMarlop_CheckProducts_365_91");
    frmError& dialog = frmError::Instance();
    frmDiagnosis& diagnosis = frmDiagnosis::Instance();
    frmConnectError& connect = frmConnectError::Instance();
    const struct Way {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"close box", [&] { drive::CloseBox(dialog); }},
        // A button under the busy panel starts no second request.
        {"Refresh again, then the close box",
         [&] {
             drive::Click(dialog.cmdRefresh);
             drive::CloseBox(dialog);
         }},
        {"Close button", [&] { drive::Click(dialog.cmdClose(1)); }},
        {"Unload from code", [&] { dialog.Unload(); }},
        {"program ending",
         [&] {
             for (forms::Form* f : forms::LoadedForms()) f->Unload();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Watchdog watch(std::string("closing the waiting dialog by ") + way.name, std::chrono::seconds(40));
        DiagnosisClient::Current().TimeOutSeconds = 5;
        // A saved diagnosis that advises a retry: viewing it leaves "Retry" in Action, unconfirmed.
        std::ofstream(page) << "<!--\r\naction:Retry\r\nend error response -->\r\n";
        auto main = rt::New<frmMainProbe>();
        main->Show();
        const int before = service.requests;
        bool waiting = false, ownersShown = true;
        std::string adviceBefore, failure;
        QTimer owners;
        QObject::connect(&owners, &QTimer::timeout,
                         [&] { ownersShown = ownersShown && EveryWindowHasItsOwner(main.Get()); });
        owners.start(5);
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            if (waiting || service.requests <= before || !dialog.IsLoaded() || !dialog.IsBusy()) return;
            waiting = true;
            way.close();
        });
        drive::WhenShown(dialog, [&] {
            drive::WhenShown(diagnosis, [&] { drive::Click(diagnosis.cmdClose); });
            drive::Click(dialog.cmdView);
            adviceBefore = dialog.Report->Action;
            during.start(5);
            drive::Click(dialog.cmdRefresh);
            failure = DiagnosisClient::Current().Failure;
            if (dialog.IsLoaded() && dialog.Window()->isVisible()) drive::CloseBox(dialog);
        });
        auto e = Report();
        owners.stop();
        during.stop();
        DiagnosisClient::Current().TimeOutSeconds = 60;
        EXPECT_EQ(adviceBefore, "Retry");
        EXPECT_TRUE(waiting);
        EXPECT_EQ(service.requests, before + 1);
        EXPECT_TRUE(ownersShown);
        EXPECT_NE(failure.find("canceled"), std::string::npos) << failure;
        EXPECT_FALSE(connect.IsLoaded());
        EXPECT_EQ(e->Action, "");
        main->Unload();
        EXPECT_TRUE(forms::LoadedForms().empty());
    }
}

// The dialog unloaded by code while a window of its diagnosis is up (the user's details, the connection
// error, the diagnosis advising a retry): that window goes with it, no further request or question
// follows, and the unconfirmed retry is no answer.
TEST_F(Windows, TheDiagnosisWindowsGoWithTheDialog) {
    platform::EnsureQtApplication();
    SetValue(HKEY_LOCAL_MACHINE, kKey, "WebHelpURL", "127.0.0.1:9/diagnose");
    SetValue(HKEY_LOCAL_MACHINE, kKey, "OfferRetry", "True");
    const std::string page = orbalt::SavedPagePath("Marlop_1.0.15_frmMarlop_CheckProducts_365_91");
    frmError& dialog = frmError::Instance();
    const struct Case {
        const char* over;
        forms::Form& window;
        bool saved;
    } cases[] = {
        {"the details dialog", frmCaptureDetails::Instance(), false},
        {"the connection error", frmConnectError::Instance(), false},
        {"the diagnosis window", frmDiagnosis::Instance(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        Watchdog watch(std::string("unloading the dialog over ") + c.over, std::chrono::seconds(40));
        fs::remove(page);
        if (c.saved) std::ofstream(page) << "<!--\r\naction:Retry\r\nend error response -->\r\n";
        boxes.clear();
        int shown = 0;
        bool goneWithIt = false;
        QTimer over;
        QObject::connect(&over, &QTimer::timeout, [&] {
            if (!c.window.IsLoaded() || !c.window.Window()->isVisible()) return;
            if (++shown > 1) return drive::CloseBox(c.window);
            dialog.Unload();
            goneWithIt = !c.window.IsLoaded();
        });
        over.start(5);
        drive::WhenShown(dialog, [&] {
            if (!c.saved) {
                drive::WhenShown(frmCaptureDetails::Instance(), [&] {
                    if (&c.window != &frmCaptureDetails::Instance())
                        drive::Click(frmCaptureDetails::Instance().cmdOK);
                });
            }
            drive::Click(c.saved ? dialog.cmdView : dialog.cmdYes);
        });
        auto e = Report();
        over.stop();
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(goneWithIt);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(e->Action, "");
        EXPECT_TRUE(forms::LoadedForms().empty());
    }
}

// WCAG's contrast ratio of two colours.
double Contrast(QRgb a, QRgb b) {
    const auto Luminance = [](QRgb c) {
        const auto Linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * Linear(qRed(c)) + 0.7152 * Linear(qGreen(c)) + 0.0722 * Linear(qBlue(c));
    };
    const double x = Luminance(a) + 0.05, y = Luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

// The proxy dialog opens with its proxy captions disabled: each is drawn in a grey with its white highlight
// one pixel down and right, as the platform draws disabled text, and the grey stands at least 3:1 from the
// face and from the highlight.
TEST_F(Windows, DisabledCaptionsStayReadable) {
    platform::EnsureQtApplication();
    rt::New<Error>();
    modMain::LoadProxySettings();
    frmProxy& proxy = frmProxy::Instance();
    drive::WhenShown(proxy, [&] {
        RunUntil([] { return false; }, std::chrono::milliseconds(50));
        const QImage shot = proxy.Window()->grab().toImage();
        if (const char* shots = std::getenv("KESMO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(shots) + "/proxy-disabled.png"));
        const qreal ratio = shot.devicePixelRatio();
        const QRgb face = qRgb(0xC0, 0xC0, 0xC0);
        for (forms::Control* caption :
             std::initializer_list<forms::Control*>{&proxy.chkUseProxy, &proxy.Label1, &proxy.Label2}) {
            SCOPED_TRACE(caption->Name());
            EXPECT_FALSE(caption->Enabled());
            QWidget* w = caption->Widget();
            const QRect place(w->mapTo(proxy.Window(), QPoint(0, 0)) * ratio, w->size() * ratio);
            QRgb darkest = face, lightest = face;
            int strokes = 0;
            for (int y = place.top(); y <= place.bottom(); ++y)
                for (int x = place.left(); x <= place.right(); ++x) {
                    const QRgb pixel = shot.pixel(x, y) | 0xFF000000u;
                    if (qGray(pixel) < qGray(darkest)) darkest = pixel;
                    if (qGray(pixel) > qGray(lightest)) lightest = pixel;
                    if (qGray(pixel) <= 0x90) ++strokes;
                }
            EXPECT_GE(Contrast(darkest, lightest), 3.0);
            EXPECT_GE(Contrast(darkest, face), 3.0);
            EXPECT_GE(qGray(lightest), 0xF0);  // the highlight (its edges smoothed)
            EXPECT_GE(strokes, 10);            // whole letters, not a faint trace
        }
        drive::Click(proxy.cmdCancel);
    });
    proxy.Show(forms::vbModal);
}

// The diagnosis window's links: Tab goes from Close to each link in turn, the focused one shows the
// dotted frame with room round its text, Enter and Space open its target through the desktop's opener, and
// screen readers are told of links named by their text.
TEST_F(Windows, DiagnosisLinksByKeyboard) {
    platform::EnsureQtApplication();
    const fs::path opener = dir / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                 (dir / "opened.txt").string() + "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    ::setenv("KESMO_OPENER", opener.c_str(), 1);
    auto e = rt::New<Error>();
    e->ProjectName = "Marlop";
    e->Module = "frmMain";
    e->Routine = "cmdSave_Click";
    e->ErrorNumber = 91;
    e->NotificationURL = "https://support.kesmo.example/notify";
    modMain::gEmailAddress = "ann@example.com";
    const std::string answer = "<!--\r\nincidentid:48213\r\narticlefound:True\r\nend error response -->\r\n";
    const std::string page = orbalt::SavedPagePath(e->ID());
    std::ofstream(page) << answer;
    e->Diagnosis = answer;
    frmDiagnosis& window = frmDiagnosis::Instance();
    window.Unload();
    ASSERT_TRUE(DiagnosisClient::Current().Diagnose(*e, page));
    window.ShowView(DiagnosisClient::Current().View);
    std::vector<std::string> focus, roles, names;
    std::vector<int> frames;
    std::vector<Shot> focusedShots;
    std::vector<QImage> laterShots;
    drive::WhenShown(window, [&] {
        RunUntil([&] { return QApplication::activeWindow() == window.Window(); });
        for (int step = 0; step < 4; ++step) {
            forms::Control* at = formstate::FocusedControl(window);
            focus.push_back(
                at ? at->Name() + (at->Index() >= 0 ? "(" + std::to_string(at->Index()) + ")" : "") : "none");
            if (at && at->Name() == "lblAction") {
                frames.push_back(FocusFramePixels(window, *at));
                focusedShots.push_back(ShotOf(window, *at));
                if (const char* shots = std::getenv("KESMO_SHOT_DIR"))
                    window.Window()->grab().save(QString::fromStdString(
                        std::string(shots) + "/link-focus-" + std::to_string(at->Index()) + ".png"));
                QAccessibleInterface* link = QAccessible::queryAccessibleInterface(at->Widget());
                roles.push_back(link && link->role() == QAccessible::Link ? "link" : "other");
                names.push_back(link ? link->text(QAccessible::Name).toStdString() : "");
                Press(at->Index() == 0 ? Qt::Key_Return : Qt::Key_Space);
                EXPECT_TRUE(window.Window()->isVisible());
            }
            Press(Qt::Key_Tab);
            if (laterShots.size() < focusedShots.size())
                laterShots.push_back(window.Window()->grab().toImage());
        }
        // Its access key takes the focus to the link itself.
        Press(Qt::Key_V, Qt::AltModifier);
        forms::Control* at = formstate::FocusedControl(window);
        focus.push_back(at ? at->Name() + "(" + std::to_string(at->Index()) + ")" : "none");
        drive::Click(window.cmdClose);
    });
    window.Show(forms::vbModal);
    EXPECT_EQ(focus, (std::vector<std::string>{"cmdClose", "lblAction(0)", "lblAction(1)", "cmdClose",
                                               "lblAction(0)"}));
    EXPECT_EQ(roles, (std::vector<std::string>{"link", "link"}));
    EXPECT_EQ(names, (std::vector<std::string>{"View the knowledge base article for this error",
                                               "Request notification when error is resolved (click here)"}));
    for (int frame : frames) EXPECT_GE(frame, 10);
    // The frame goes round the text with room: none of its letters touches it.
    ASSERT_EQ(laterShots.size(), 2u);
    for (size_t i = 0; i < laterShots.size(); ++i)
        EXPECT_EQ(InkTouchingFrame(focusedShots[i], laterShots[i]), 0);
    const std::vector<std::string> opened = openertest::WaitForLines(dir / "opened.txt", 2);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], page);
    EXPECT_EQ(opened[1],
              "https://support.kesmo.example/notify?IncidentID=48213&emailaddress=ann%40example.com");
    ::unsetenv("KESMO_OPENER");
}

}  // namespace
