// The ErrorHandler road without windows: settings per component, the report, the log file, unattended
// diagnosis requests against a loopback service, and a trapped program answered by the registered library.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/Error.h"
#include "errorlib/WindowThread.h"
#include "errorlib/frmCaptureDetails.h"
#include "errorlib/frmDiagnosis.h"
#include "errorlib/frmError.h"
#include "errorlib/modMain.h"
#include "errorlib/tests/Drive.h"
#include "errorlib/tests/Service.h"
#include "errorlib/tests/Settings.h"
#include "errorlib/tests/Watchdog.h"
#include "http/HTTPTransfer.h"

#include <core/MemoryChecks.h>
#include <forms/MsgBoxTestHooks.h>
#include <gdi/qtapp.h>
#include <rt/Convert.h>
#include <rt/DateTime.h>
#include <rt/DateTimeTestHooks.h>
#include <rt/Dispatch.h>
#include <rt/Error.h>
#include <windows.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <new>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Kesmo Software\\ErrorHandling";

class Handler : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = drive::UseTestFolder("orbalt-handler");
        // The windows' thread is this one, as in a program that shows windows; reports need none.
        platform::EnsureQtApplication();
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& r) {
            boxes.push_back(r);
            return forms::vbOK;
        });
        SetMachine(kKey, "Unattended", "True");
    }
    void TearDown() override {
        forms::SetMessageBoxHook(nullptr);
        rt::SetClockForTesting(nullptr);
        DiagnosisClient::Current().TimeOutSeconds = 60;
        fs::remove_all(dir);
    }
    rt::ObjPtr<Error> Report(int32_t number, const std::string& project = "Marlop",
                             const std::string& context = "<Variables>\r\n    <a>1</a>\r\n</Variables>\r\n",
                             const std::string& description = "Object variable not set") {
        auto e = rt::New<Error>();
        e->ErrorHandler(number, project, "frmMarlop", "CheckProducts", description, 365, context, "1.0.15");
        return e;
    }
    // The number of the error that leaves the handler, 0 when none does.
    int32_t Raised(int32_t number) {
        try {
            Report(number);
        } catch (const rt::Error& e) {
            return e.Number();
        }
        return 0;
    }
    fs::path dir;
    std::vector<forms::MessageBoxRequest> boxes;
};

TEST_F(Handler, ReportExactTextAndLog) {
    SetMachine(kKey, "LogFile", (dir / "log.txt").string());
    rt::SetClockForTesting([] {
        return std::chrono::system_clock::from_time_t(1780000000);  // fixed clock
    });
    auto e = Report(91);
    EXPECT_EQ(e->Action, "Cancel");
    EXPECT_EQ(e->Component, "Marlop, Version 1.0.15");
    EXPECT_EQ(e->Location, "Module 'frmMarlop', Routine 'CheckProducts', Line Number 365");
    EXPECT_EQ(e->ID(), "Marlop_1.0.15_frmMarlop_CheckProducts_365_91");
    const std::string expected = ExpectedReport(91);
    EXPECT_EQ(e->ErrorText, expected);
    EXPECT_EQ(ReadFile(dir / "log.txt"), expected + "\r\n");
    Report(5);
    std::string log = ReadFile(dir / "log.txt");
    EXPECT_EQ(log.rfind(expected + "\r\n<ErrorDetail>", 0), 0u);  // appended, never truncated
    EXPECT_FALSE(frmError::Instance().IsLoaded());                // windows unloaded
}

TEST_F(Handler, ValuesAreEscapedAndContextKeepsEmptyLines) {
    auto e = Report(13, "Marlop", "<L>a]]>b</L>\r\n\r\n<M>\x01\xff</M>", "a < b & \"c\"");
    EXPECT_NE(e->ErrorText.find("<Description>a &lt; b &amp; \"c\"</Description>"), std::string::npos);
    EXPECT_NE(e->ErrorText.find(
                  "<![CDATA[<L>a]]]]><![CDATA[>b</L>\r\n    \r\n    <M>\xEF\xBF\xBD\xEF\xBF\xBD</M>]]>"),
              std::string::npos);
}

TEST_F(Handler, AlreadyReportedAnswersCancelAndReadsNothing) {
    SetMachine(kKey, "LogFile", (dir / "log.txt").string());
    auto e = Report(65535);
    EXPECT_EQ(e->Action, "Cancel");
    EXPECT_EQ(e->RootKey, "");
    EXPECT_EQ(e->Component, "Marlop, Version 1.0.15");
    EXPECT_FALSE(fs::exists(dir / "log.txt"));
}

TEST_F(Handler, ComponentKeyWinsWithoutFallback) {
    SetMachine(kKey, "LogFile", (dir / "log.txt").string());
    SetMachine(std::string(kKey) + "\\Marlop", "Unattended", "true");
    SetMachine(kKey, "Unattended", "True");
    frmError& dialog = frmError::Instance();
    drive::WhenShown(dialog, [&] { drive::Click(dialog.cmdClose(0)); });
    auto e = Report(91);
    EXPECT_EQ(e->RootKey, std::string(kKey) + "\\Marlop");
    EXPECT_FALSE(e->Unattended);  // "true" is not "True"
    EXPECT_FALSE(fs::exists(dir / "log.txt"));
}

// The log's failure message: a box with the user present; in unattended mode a line on standard error, as
// nobody is there to close a box. Either way the report goes on.
TEST_F(Handler, LogInMissingFolderShowsMessageAndGoesOn) {
    std::string path = (dir / "missing" / "log.txt").string();
    SetMachine(kKey, "LogFile", path);
    const std::string text = "Error details could not be written to the error log file '" + path +
                             "'.  Error details will be copied to the clipboard.";
    ::testing::internal::CaptureStderr();
    auto e = Report(91);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("orbalt: Log file error: " + text + "\n"),
              std::string::npos);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(e->Action, "Cancel");

    SetMachine(kKey, "Unattended", "False");
    frmError& dialog = frmError::Instance();
    drive::WhenShown(dialog, [&] { drive::Click(dialog.cmdClose(0)); });
    e = Report(91);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, "Log file error");
    EXPECT_EQ(boxes[0].Text, text);
    EXPECT_EQ(e->Action, "");
}

TEST_F(Handler, TwoProcessesLogAtOnce) {
    SetMachine(kKey, "LogFile", (dir / "log.txt").string());
    constexpr int kEach = 40;
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        pid_t pid = fork();
        if (pid == 0) {
            forms::SetMessageBoxHook([](const forms::MessageBoxRequest&) { return forms::vbOK; });
            for (int i = 0; i < kEach; ++i) Report(1000 + c);
            std::_Exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string log = ReadFile(dir / "log.txt");
    size_t count = 0;
    for (size_t at = 0; (at = log.find("<ErrorDetail>\r\n", at)) != std::string::npos; ++at) {
        size_t end = log.find("</ErrorDetail>\r\n", at);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(log.find("<ErrorDetail>", at + 1) > end, true) << "interleaved";
        ++count;
    }
    EXPECT_EQ(count, 2u * kEach);
}

// The whole entries of a log, each "<ErrorDetail>" to "</ErrorDetail>" CR LF; an entry that another one
// interrupts, or a tail that does not end an entry, fails the test.
std::vector<std::string> LogEntries(const std::string& log) {
    std::vector<std::string> entries;
    const std::string end = "</ErrorDetail>\r\n";
    for (size_t at = 0; at < log.size();) {
        EXPECT_EQ(log.compare(at, 13, "<ErrorDetail>"), 0) << "not an entry at " << at;
        const size_t stop = log.find(end, at);
        if (stop == std::string::npos) {
            ADD_FAILURE() << "a cut entry at " << at;
            break;
        }
        entries.push_back(log.substr(at, stop + end.size() - at));
        EXPECT_EQ(entries.back().find("<ErrorDetail>", 1), std::string::npos) << "interleaved at " << at;
        at = stop + end.size();
    }
    return entries;
}

// Eight threads report at once, unattended, without and with a diagnosis service: eight whole entries in
// the log, each with its own error, line and variables, each thread's own request, and every caller gets
// "Cancel". None of them waits for another or for the thread that owns the windows.
TEST_F(Handler, EightThreadsReportAtOnce) {
    Service service("<!--\r\nincidentid:42\r\nend error response -->\r\n");
    const struct {
        const char* name;
        bool diagnose;
    } cases[] = {{"log only", false}, {"log and diagnosis request", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path log = dir / (std::string(c.diagnose ? "diagnosed" : "plain") + ".log");
        SetMachine(kKey, "LogFile", log.string());
        SetMachine(kKey, "WebHelpURL", c.diagnose ? service.URL() : "");
        service.bodies.clear();
        std::string actions[8], failures[8];
        {
            Watchdog watch(std::string("eight reports, ") + c.name, std::chrono::seconds(60));
            std::latch start(8);
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    try {
                        auto e = rt::New<Error>();
                        start.arrive_and_wait();
                        e->ErrorHandler(1000 + i, "Marlop", "frmMarlop", "CheckProducts", "Thread failed",
                                        100 + 5 * i,
                                        "<Variables>\r\n    <Thread>" + std::to_string(i) +
                                            "</Thread>\r\n</Variables>\r\n",
                                        "1.0.15");
                        actions[i] = e->Action;
                    } catch (const rt::Error& failure) {
                        failures[i] = failure.Description();
                    }
                });
            for (auto& t : threads) t.join();
        }
        std::map<std::string, std::string> byNumber;
        for (const std::string& entry : LogEntries(ReadFile(log))) {
            const size_t at = entry.find("<Number>");
            ASSERT_NE(at, std::string::npos) << entry;
            byNumber[entry.substr(at + 8, 4)] = entry;
        }
        ASSERT_EQ(byNumber.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(failures[i], "");
            EXPECT_EQ(actions[i], "Cancel");
            const std::string& entry = byNumber[std::to_string(1000 + i)];
            EXPECT_NE(entry.find("<LineNumber>" + std::to_string(100 + 5 * i) + "</LineNumber>"),
                      std::string::npos)
                << entry;
            EXPECT_NE(entry.find("<Thread>" + std::to_string(i) + "</Thread>"), std::string::npos) << entry;
        }
        if (!c.diagnose) {
            EXPECT_TRUE(service.bodies.empty());
            continue;
        }
        ASSERT_EQ(service.bodies.size(), 8u);
        std::map<std::string, int> lines;
        for (const std::string& body : service.bodies) {
            const size_t at = body.find("&LineNumber=");
            ASSERT_NE(at, std::string::npos) << body;
            ++lines[body.substr(at, body.find('&', at + 1) - at)];
        }
        EXPECT_EQ(lines.size(), 8u);  // one request per thread, each with its own error
    }
    EXPECT_TRUE(boxes.empty());
}

// Many short-lived threads report, unattended, with and without a diagnosis request: once a thread has
// ended, the dialog object and request it made are released, so the report it held is gone with them. The
// window thread's own dialog object stays the same one throughout.
TEST_F(Handler, ThreadsThatEndedKeepNothing) {
    Service service("<!--\r\nincidentid:42\r\nend error response -->\r\n");
    frmError* const Own = &frmError::Instance();
    for (const bool diagnose : {false, true}) {
        SCOPED_TRACE(diagnose ? "with a request" : "without a request");
        SetMachine(kKey, "WebHelpURL", diagnose ? service.URL() : "");
        Watchdog watch("short-lived reporting threads", std::chrono::seconds(60));
        for (int round = 0; round < 8; ++round) {
            std::vector<rt::WeakPtr<Error>> reports(4);
            std::string actions[4];
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i)
                threads.emplace_back([&, i] {
                    auto e = rt::New<Error>();
                    reports[i] = e;
                    e->ErrorHandler(2000 + i, "Marlop", "frmMarlop", "CheckProducts", "Thread failed", 10, "",
                                    "1.0.15");
                    actions[i] = e->Action;
                });
            for (auto& t : threads) t.join();
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(actions[i], "Cancel");
                EXPECT_TRUE(reports[i].Expired()) << "round " << round << ", thread " << i;
            }
        }
    }
    EXPECT_EQ(&frmError::Instance(), Own);
    EXPECT_TRUE(boxes.empty());
}

// What another thread leaves with a window goes on the window thread, once it runs its events; what has
// none goes at once on the thread that ends.
TEST_F(Handler, ReleaseAtThreadEndKeepsWidgetsOnTheWindowThread) {
    const struct {
        const char* name;
        bool hasWindow;
        bool onWindowThread;
    } cases[] = {{"no window", false, false}, {"a window", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> released{0};
        std::thread::id releasedOn;
        std::thread worker([&] {
            orbalt::ReleaseAtThreadEnd(
                [&] {
                    releasedOn = std::this_thread::get_id();
                    ++released;
                },
                c.hasWindow);
        });
        const std::thread::id workerId = worker.get_id();
        worker.join();
        for (int i = 0; i < 100 && !released; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(released, 1);
        EXPECT_EQ(releasedOn, c.onWindowThread ? std::this_thread::get_id() : workerId);
    }
    // The window thread's own objects stay to the end of the process.
    bool kept = true;
    orbalt::ReleaseAtThreadEnd([&] { kept = false; }, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept);
}

TEST_F(Handler, UnattendedPostsOneRequestAndSavesThePage) {
    Service service("<!--\r\nincidentid:42\r\naction:Retry\r\nend error response -->\r\n\r\n<p>detail</p>");
    SetMachine(kKey, "WebHelpURL", service.URL());
    auto e = Report(91);
    EXPECT_EQ(e->Action, "Cancel");
    ASSERT_EQ(service.bodies.size(), 1u);
    const std::string& body = service.bodies[0];
    EXPECT_EQ(body.rfind("ProjectName=Marlop&ProjectVersion=%31%2E%30%2E%31%35&Module=frmMarlop", 0), 0u)
        << body;
    for (const char* field : {"&Context=", "&DLLVersions=&", "&OS_Name=Windows%20NT",
                              "&XML=", "&UserFullName=", "&ProxyPort=%38%30", "&IsRefresh=False"})
        EXPECT_NE(body.find(field), std::string::npos) << field;
    std::string page = ReadFile(orbalt::SavedPagePath(e->ID()));
    EXPECT_EQ(page.rfind("<meta http-equiv=\"Content-Security-Policy\"", 0), 0u);
    EXPECT_NE(page.find("<p>detail</p>\r\n"), std::string::npos);
    EXPECT_FALSE(frmError::Instance().Visible());
    // The second report of the same error finds its saved page.
    auto again = Report(91);
    EXPECT_TRUE(again->IsRefresh);
    EXPECT_EQ(again->Diagnosis.rfind("<meta http-equiv=", 0), 0u);
    EXPECT_EQ(service.bodies.size(), 2u);
}

// An answer beyond what the service ever sends is not read on: the request failed, nothing is saved and
// its advice is not followed.
TEST_F(Handler, AnOverlongDiagnosisIsAFailedRequest) {
    Service service("<!--\r\nincidentid:42\r\naction:Retry\r\nend error response -->\r\n\r\n<p>" +
                    std::string(kServiceAnswerLimit, 'x') + "</p>");
    SetMachine(kKey, "WebHelpURL", service.URL());
    auto e = Report(91);
    EXPECT_EQ(service.bodies.size(), 1u);
    EXPECT_EQ(e->Action, "Cancel");
    EXPECT_FALSE(fs::exists(orbalt::SavedPagePath(e->ID())));
    EXPECT_EQ(DiagnosisClient::Current().Failure, "The answer is longer than 4194304 bytes.");
}

TEST_F(Handler, ErrorWithoutServiceNeverPostsAnEarlierRequest) {
    Service service("end error response -->");
    SetMachine(std::string(kKey) + "\\Marlop", "WebHelpURL", service.URL());
    SetMachine(std::string(kKey) + "\\Marlop", "Unattended", "True");
    Report(91, "Marlop");
    Report(92, "Other");
    EXPECT_EQ(service.bodies.size(), 1u);
    EXPECT_FALSE(DiagnosisClient::Current().HasRequest());
}

TEST_F(Handler, EveryErrorSendsTheUserDetails) {
    Service service("end error response -->");
    SetMachine(kKey, "WebHelpURL", service.URL());
    Report(91);
    Report(92);
    ASSERT_EQ(service.bodies.size(), 2u);
    for (const auto& body : service.bodies) EXPECT_NE(body.find("&UserEmailAddress="), std::string::npos);
}

TEST_F(Handler, TrappedProgramAnsweredByTheRegisteredLibrary) {
    std::string bin = std::getenv("KESMO_BIN_DIR");
    std::string tests = bin + "/../tests";
    ASSERT_EQ(std::system((bin + "/regsvr " + bin + "/liborbalt.so > /dev/null").c_str()), 0);
    SetMachine(kKey, "LogFile", (dir / "probe.log").string());
    FILE* out = popen((tests + "/errorlib_probe").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[128] = {};
    std::string printed = fgets(line, sizeof line, out) ? line : "";
    pclose(out);
    EXPECT_EQ(printed, "error 65535\n");
    std::string log = ReadFile(dir / "probe.log");
    EXPECT_NE(log.find("<ProjectName>KesmoProbe</ProjectName>"), std::string::npos) << log;
    EXPECT_NE(log.find("<Routine>Divide</Routine>"), std::string::npos);
    EXPECT_NE(log.find("<Number>11</Number>"), std::string::npos);
    EXPECT_NE(log.find("<b>0</b>"), std::string::npos);
}

TEST_F(Handler, CallableByName) {
    auto e = rt::New<Error>();
    IDispatch* d = e.Get();
    rt::Invoke(d, "ErrorHandler", int32_t{65535}, "P", "M", "R", "D", int32_t{5}, "C", "1.0.0");
    EXPECT_EQ(rt::Get(d, "Action").AsString(), "Cancel");
    EXPECT_EQ(rt::Get(d, "ID").AsString(), "P_1.0.0_M_R_5_65535");
    rt::Let(d, "Action", rt::Variant("Retry"));
    EXPECT_EQ(e->Action, "Retry");
}

}  // namespace

namespace {
void SetUser(const std::string& name, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              0);
    RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}
}  // namespace

// Notes typed into the details dialog for one error never travel with the next error's request, whichever
// road that request takes.
TEST_F(Handler, NotesOfOneErrorNeverTravelWithTheNext) {
    Service service("end error response -->");
    SetMachine(kKey, "WebHelpURL", service.URL());
    frmCaptureDetails::Instance().txtDescription.SetText("the printer was off");
    ASSERT_EQ(modMain::gNotes, "the printer was off");
    frmCaptureDetails::Instance().Unload();
    Report(91);
    ASSERT_EQ(service.bodies.size(), 1u);
    EXPECT_NE(service.bodies[0].find("&UserNotes=&"), std::string::npos) << service.bodies[0];
}

// The stored proxy settings are read once, before the first request; values the proxy dialog put in place
// afterwards stand for later requests even when storing them failed.
TEST_F(Handler, ProxyValuesAreReadOnceAndTheDialogsValuesStand) {
    Service service("end error response -->");
    SetMachine(kKey, "WebHelpURL", service.URL());
    Report(91);
    SetUser("ProxyServer", "stored.example");
    SetUser("ProxyPort", "3128");
    modMain::gProxyServer = "chosen.example";
    modMain::gProxyPort = 8080;
    Report(92);
    ASSERT_EQ(service.bodies.size(), 2u);
    EXPECT_NE(service.bodies[1].find("&ProxyServer=chosen%2Eexample&ProxyPort=%38%30%38%30"),
              std::string::npos)
        << service.bodies[1];
    modMain::gProxyServer.clear();
    modMain::gProxyPort = 80;
}

// The saved page of an earlier report disappears before its date is read: the library's own failure
// message names the statement that reads it.
TEST_F(Handler, ASavedPageGoneBeforeItsDateIsReadFailsAtItsStatement) {
    auto e = rt::New<Error>();
    try {
        DiagnosisClient::Current().Diagnose(*e, (dir / "gone.htm").string());
        ADD_FAILURE() << "no failure";
    } catch (const rt::Error& failure) {
        EXPECT_EQ(failure.Number(), 65535);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("3785"), std::string::npos) << boxes[0].Text;
    EXPECT_NE(boxes[0].Text.find("Diagnose"), std::string::npos) << boxes[0].Text;
}

// A window that a report unloads is gone by the next report: a long-running program that reports many
// errors keeps the same number of windows.
TEST_F(Handler, ManyReportsKeepTheNumberOfWindows) {
    Report(91);
    Report(91);
    const auto windows = QApplication::topLevelWidgets().size();
    for (int i = 0; i < 40; ++i) Report(91);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

// Reports that survive faults: an error raised during a report, a service that trickles its answer, a log
// on a full device or behind a link, a data folder that is not the user's own.

// A second error while the first is on screen is written to the log after it; its caller still gets an
// empty answer and an object as it made it, and an already reported error is not written again.
TEST_F(Handler, AnErrorDuringAReportIsLoggedAfterIt) {
    SetMachine(kKey, "Unattended", "False");
    SetMachine(kKey, "LogFile", (dir / "log.txt").string());
    frmError& dialog = frmError::Instance();
    ASSERT_FALSE(dialog.Visible());  // loads the window, so the toolkit runs before the step is timed
    rt::ObjPtr<Error> nested, reported;
    drive::WhenShown(dialog, [&] {
        nested = Report(13, "Marlop", "<Timer/>\r\n", "Type mismatch");
        reported = Report(65535, "Marlop", "<Timer/>\r\n", "Type mismatch");
        drive::Click(dialog.cmdClose(0));
    });
    auto first = Report(91);
    ASSERT_TRUE(nested && reported);
    EXPECT_EQ(nested->Action, "");
    EXPECT_EQ(nested->Description, "");
    EXPECT_EQ(nested->ErrorText, "");
    EXPECT_EQ(reported->Action, "");
    const std::string log = ReadFile(dir / "log.txt");
    const size_t second = log.find("<Description>Type mismatch</Description>");
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.rfind(first->ErrorText + "\r\n<ErrorDetail>", 0), 0u);
    EXPECT_NE(log.rfind("<Number>13</Number>", second), std::string::npos);
    EXPECT_EQ(log.find("<Number>65535</Number>"), std::string::npos);
    EXPECT_TRUE(log.ends_with("</ErrorDetail>\r\n"));
    EXPECT_TRUE(boxes.empty());
}

// An unattended report ends within the request's time-out however slowly the service sends its answer,
// and nothing waits for a person.
TEST_F(Handler, AnUnattendedReportEndsWithinItsTimeOutWhenTheServiceTrickles) {
    const std::string answer =
        "<!--\r\nincidentid:42\r\n" + std::string(400, 'x') + "\r\nend error response -->\r\n";
    Service service(answer, std::chrono::milliseconds(100));
    SetMachine(kKey, "WebHelpURL", service.URL());
    DiagnosisClient::Current().TimeOutSeconds = 2;
    const auto start = std::chrono::steady_clock::now();
    auto e = Report(91);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(e->Action, "Cancel");
    EXPECT_EQ(service.bodies.size(), 1u);
    EXPECT_LT(took, std::chrono::seconds(6));  // the whole answer would take ten
    EXPECT_FALSE(fs::exists(orbalt::SavedPagePath(e->ID())));
    EXPECT_FALSE(frmError::Instance().Visible());
    EXPECT_TRUE(boxes.empty());
}

// A log on a full device: the record that does not fit is cut off again, the failure message goes to
// standard error in unattended mode, and the library gives up with 65535.
TEST_F(Handler, ALogOnAFullDeviceStaysWholeAndTheLibraryGivesUp) {
    const fs::path device = dir / "device";
    fs::create_directories(device);
    const bool mounted = ::mount("tmpfs", device.c_str(), "tmpfs", 0, "size=64k") == 0;
    const fs::path log = device / "log.txt";
    SetMachine(kKey, "LogFile", log.string());
    ASSERT_EQ(Raised(91), 0);
    // Padded to the end of its block, so that the next record needs a block of its own.
    {
        std::ofstream(log, std::ios::app)
            << std::string(4096 - ReadFile(log).size() % 4096 - 2, '.') << "\r\n";
    }
    const std::string before = ReadFile(log);
    if (mounted) {
        // Filled up to a few hundred bytes below the device's end: the next record cannot fit.
        std::ofstream fill(device / "fill", std::ios::binary);
        const std::string block(1024, 'f');
        while (fill.write(block.data(), block.size()) && fill.flush()) {
        }
        fill.close();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(Raised(91), 65535);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(
            told.find("Error number 57, 'Device I/O error' in module 'Error', block 'ErrorHandler', line "
                      "number 705."),
            std::string::npos)
            << told;
        EXPECT_EQ(ReadFile(log), before);
        ::umount(device.c_str());
    } else {
        // No file system to fill here: a process that may write no further than the log's end.
        if (pid_t pid = ::fork(); pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(Raised(91) == 65535 ? 0 : 1);
        } else {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(ReadFile(log), before);
    }
    EXPECT_TRUE(boxes.empty());
}

// A new log is the user's alone; a link at the log's name is not followed into another of the user's
// files (the message says the log could not be written), while naming that file itself writes to it.
TEST_F(Handler, ALogIsPrivateAndALinkAtItsNameIsNotFollowed) {
    SetMachine(kKey, "LogFile", (dir / "log.txt").string());
    Report(91);
    EXPECT_EQ(fs::status(dir / "log.txt").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    { std::ofstream(dir / "notes.txt") << "my notes"; }
    fs::create_symlink(dir / "notes.txt", dir / "link.log");
    SetMachine(kKey, "LogFile", (dir / "link.log").string());
    ::testing::internal::CaptureStderr();
    auto e = Report(91);
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find("orbalt: Log file error: Error details could not be "
                                                      "written to the error log file '" +
                                                      (dir / "link.log").string() + "'."),
        std::string::npos);
    EXPECT_EQ(e->Action, "Cancel");
    EXPECT_EQ(ReadFile(dir / "notes.txt"), "my notes");
    SetMachine(kKey, "LogFile", (dir / "notes.txt").string());
    Report(91);
    EXPECT_EQ(ReadFile(dir / "notes.txt").rfind("my notes<ErrorDetail>", 0), 0u);
}

// A log is a regular file or nothing: a FIFO (which no one reads, or someone does) and a device at the log's
// name take no record and hold nothing up; the log's failure message says so and the report goes on. A log
// that others could read keeps its records and is the user's alone from the next record on.
TEST_F(Handler, ALogIsARegularFileOrNothing) {
    const fs::path fifo = dir / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* what;
        fs::path log;
        bool reading;
    } cases[] = {
        {"a FIFO without reader", fifo, false},
        {"a FIFO being read", fifo, true},
        {"a device", "/dev/null", false},
    };
    Watchdog watch("a report with a log that is no file", std::chrono::seconds(60));
    for (const auto& c : cases) {
        const int reader = c.reading ? ::open(c.log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        SetMachine(kKey, "LogFile", c.log.string());
        ::testing::internal::CaptureStderr();
        auto e = Report(91);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                      "orbalt: Log file error: Error details could not be written to the error log file '" +
                      c.log.string() + "'."),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(e->Action, "Cancel") << c.what;
        if (reader >= 0) {
            char byte;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << c.what;  // nothing went down the pipe
            ::close(reader);
        }
    }

    const fs::path log = dir / "shared.log";
    { std::ofstream(log) << "earlier\r\n"; }
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read);
    SetMachine(kKey, "LogFile", log.string());
    Report(91);
    EXPECT_EQ(ReadFile(log).rfind("earlier\r\n<ErrorDetail>", 0), 0u);
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(boxes.empty());
}

// The address space this process has taken, in bytes.
size_t AddressSpace() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// A huge error (a description and a context of 20 MB each) costs the report no more than 3 times its text:
// under that much memory beyond the caller's, the whole record is logged. With less, the log gets what fits
// (number, source, line, the description's first 1024 bytes) and the caller gets the failed report's 65535
// after the failure message, never a raw std::bad_alloc. Each case runs in a new process of this test
// (ORBALT_HUGE_ROOM, ORBALT_HUGE_LOG), whose heap holds no free room left by earlier tests, under
// RLIMIT_AS; its exit status says what left ErrorHandler (0 nothing, 1 65535, 2 another error, 3 bad_alloc).
TEST_F(Handler, AHugeErrorIsReportedWithinItsMemory) {
    if (platform::kAddressSanitizer || platform::UnderValgrind())
        GTEST_SKIP() << "a memory checker reserves address space of its own";
    constexpr size_t kText = 20u << 20;
    std::string description(kText, 'd');
    description.replace(0, 8, "<first> ");
    if (const char* room = std::getenv("ORBALT_HUGE_ROOM")) {
        SetMachine(kKey, "LogFile", std::getenv("ORBALT_HUGE_LOG"));
        std::string context;
        context.reserve(kText + 32);
        while (context.size() < kText) context += "<Variable>a & b</Variable>\r\n";
        auto e = rt::New<Error>();
        // Every large block from a mapping of its own, so that each counts against the limit.
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        const rlim_t limit = AddressSpace() + std::stoull(room);
        const rlimit most{limit, limit};
        ::setrlimit(RLIMIT_AS, &most);
        int outcome = 0;
        try {
            e->ErrorHandler(7, "Marlop", "frmMarlop", "CheckProducts", description, 365, context, "1.0.15");
        } catch (const rt::Error& failed) {
            outcome = failed.Number() == 65535 ? 1 : 2;
        } catch (const std::bad_alloc&) {
            outcome = 3;
        }
        // Before the settings are read a failure is told in a box (answered here), after them on standard
        // error.
        for (const auto& box : boxes) std::fprintf(stderr, "%s\n", box.Text.c_str());
        std::fflush(stderr);
        ::_exit(outcome);
    }
    const fs::path log = dir / "log.txt";
    const struct {
        const char* what;
        size_t room;      // address space beyond the caller's own
        int outcome;      // the exit status
        int32_t failing;  // the statement that ran out (0: none)
    } cases[] = {
        {"three times the text", 3 * 2 * kText, 0, 0},
        {"room for two copies", 5 * kText / 2, 1, 70},
        {"room for no copy", kText / 2, 1, 25},
    };
    for (const auto& c : cases) {
        fs::remove(log);
        ::testing::internal::CaptureStderr();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("ORBALT_HUGE_ROOM", std::to_string(c.room).c_str(), 1);
            ::setenv("ORBALT_HUGE_LOG", log.c_str(), 1);
            ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
            ::execl("/proc/self/exe", "errorlib_handler_test",
                    "--gtest_filter=Handler.AHugeErrorIsReportedWithinItsMemory",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::string told = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        EXPECT_EQ(WEXITSTATUS(status), c.outcome) << c.what << "\n" << told;
        const std::string logged = ReadFile(log);
        if (c.failing == 0) {
            EXPECT_NE(logged.find("<Description>&lt;first&gt; " + description.substr(8) + "</Description>"),
                      std::string::npos)
                << c.what;
            EXPECT_NE(logged.find("<![CDATA[<Variable>a & b</Variable>\r\n    <Variable>"), std::string::npos)
                << c.what;
            continue;
        }
        EXPECT_NE(told.find("Error number 7, 'Out of memory' in module 'Error', block 'ErrorHandler', line "
                            "number " +
                            std::to_string(c.failing) + "."),
                  std::string::npos)
            << c.what << "\n"
            << told;
        EXPECT_LT(logged.size(), 4096u) << c.what;
        for (const std::string& line :
             {std::string("  <Routine>CheckProducts</Routine>\r\n"),
              std::string("  <LineNumber>365</LineNumber>\r\n"), std::string("    <Number>7</Number>\r\n"),
              "    <Description>&lt;first&gt; " + std::string(1024 - 8, 'd') + "...</Description>\r\n",
              std::string("  <Context>\r\n  </Context>\r\n</ErrorDetail>\r\n")})
            EXPECT_NE(logged.find(line), std::string::npos) << c.what << ": " << line;
    }
}

// A data folder that is not the user's own: the diagnosis cannot be saved, the failure is told on standard
// error and the library gives up with 65535.
TEST_F(Handler, AnUnusableDataFolderEndsTheReportWith65535) {
    Service service("<!--\r\nincidentid:42\r\nend error response -->\r\n");
    SetMachine(kKey, "WebHelpURL", service.URL());
    fs::create_directories(dir / "data" / "kesmo");
    fs::permissions(dir / "data" / "kesmo", fs::perms::all);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Raised(91), 65535);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        told.find("Error number 75, 'Path/File access error' in module 'frmDiagnosis', block 'Diagnose'"),
        std::string::npos)
        << told;
    EXPECT_EQ(service.bodies.size(), 1u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(frmError::Instance().Visible());
}
