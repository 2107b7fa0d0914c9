// End to end: the built maker-service as a child process answering diagnosis requests, the registered
// liborbalt.so created by ProgID on the unattended road, the interactive road driven by code, and a
// trapped program whose failed statement the real orbalt.Error answers.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/Error.h"
#include "errorlib/frmCaptureDetails.h"
#include "errorlib/frmDiagnosis.h"
#include "errorlib/frmError.h"
#include "errorlib/tests/Drive.h"
#include "errorlib/tests/Settings.h"

#include <forms/MsgBoxTestHooks.h>
#include <gdi/qtapp.h>
#include <rt/Dispatch.h>
#include <windows.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Registry key that every test writes its settings under through SetMachine; the handler picks up
// WebHelpURL, NotificationURL, Unattended, OfferRetry and LogFile from it.
const char* const kKey = "Software\\Kesmo Software\\ErrorHandling";

// maker-service logs a request after its answer has gone out, so the client may be ahead of the log:
// wait a bounded time for the line.
std::string LogWith(const fs::path& p, const std::string& line) {
    // The file is read again on each pass, at most 500 times with 10 ms between reads, so the wait
    // is about five seconds at most. The last text read comes back whether or not it holds `line`,
    // so callers still search it themselves.
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text = ReadFile(p);
        if (text.find(line) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string BinDir() {
    const char* bin = std::getenv("KESMO_BIN_DIR");
    return bin ? bin : "";
}

// Reads what `fd` gives until `stop` says enough, the other end closes, or `seconds` pass.
std::string ReadUntil(int fd, int seconds, const std::function<bool(const std::string&)>& stop) {
    std::string text;
    // The deadline is fixed once, and each poll below waits only for the time still left. With
    // `seconds` = 20, all the polls together wait at most 20000 ms.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!stop(text)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        // A timeout or a poll error ends the read, as does a read giving 0 (the writer closed) or
        // less (an error) just below.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Starts `argv` with standard output on a pipe and standard error into `errFile`.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& errFile, int& out) {
    int fds[2];
    // O_CLOEXEC closes both pipe ends in the child when it execs. The copy that dup2 makes onto
    // descriptor 1 does not carry that flag, so only standard output stays connected.
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    // The child points standard output at the pipe and standard error at `errFile`. If that file
    // cannot be opened, standard error stays where it was.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        // Reached only when execv fails. _Exit leaves at once with 127, without running the
        // parent's cleanup that the forked copy inherited.
        std::_Exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
    return pid;
}

void Stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// Runs a program to its end (killed after `seconds`) and returns its standard output.
std::string RunProgram(const std::vector<std::string>& argv, const fs::path& errFile, int seconds = 60) {
    int out = -1;
    pid_t pid = Spawn(argv, errFile, out);
    if (pid < 0) return "";
    // The stop test never says enough, so reading ends only at end of file, on a read error, or
    // after `seconds`.
    std::string text = ReadUntil(out, seconds, [](const std::string&) { return false; });
    ::close(out);
    int status = 0;
    // WNOHANG returns 0 while the child still runs; such a child is killed and reaped. A child
    // that ended, but not through exit, marks the output with "[abnormal end]".
    if (::waitpid(pid, &status, WNOHANG) == 0)
        Stop(pid);
    else if (!WIFEXITED(status))
        text += "[abnormal end]";
    return text;
}

// The built maker-service on a free loopback port with a scenario file; stopped at the end.
struct MakerService {
    pid_t pid = -1;
    int port = 0;
    fs::path log;
    MakerService(const fs::path& dir, const std::string& scenario) : log(dir / "maker-service.log") {
        // The catalogue file is written empty, and the scenario text is written as given, before
        // the service starts.
        WriteFile(dir / "catalogue.txt", "");
        WriteFile(dir / "scenario.txt", scenario);
        int out = -1;
        // Port 0 lets the service pick a free port. Its standard error is sent to `log`, which the
        // tests read back on failure and for request lines.
        pid = Spawn({BinDir() + "/maker-service", "--port", "0", "--catalogue",
                     (dir / "catalogue.txt").string(), "--diagnosis", (dir / "scenario.txt").string()},
                    log, out);
        if (pid < 0) return;
        // The service prints its port as its first output line; reading stops at the first
        // newline, or after 20 seconds.
        std::string line =
            ReadUntil(out, 20, [](const std::string& t) { return t.find('\n') != std::string::npos; });
        ::close(out);
        // atoi reads the leading digits. An empty or non-numeric line gives 0, which the tests'
        // ASSERT_GT(service.port, 0) rejects.
        port = std::atoi(line.c_str());
    }
    ~MakerService() {
        // A failed start leaves pid at -1, so no kill is sent.
        if (pid > 0) Stop(pid);
    }
    std::string DiagnoseURL() const { return "127.0.0.1:" + std::to_string(port) + "/support/diagnose.asp"; }
    std::string NotifyURL() const {
        return "http://127.0.0.1:" + std::to_string(port) + "/support/notify.asp";
    }
};

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::EnsureQtApplication();  // the windows' thread is this one
        dir = drive::UseTestFolder("orbalt-e2e");
        // Every message box request is recorded in `boxes` and answered with the current `answer`.
        // Tests change `answer` before the report runs.
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
    }
    void TearDown() override {
        // The hook is removed and every loaded form unloaded, so no window or hook carries over
        // into the next test.
        forms::SetMessageBoxHook(nullptr);
        for (forms::Form* f : forms::LoadedForms()) f->Unload();
        fs::remove_all(dir);
    }
    void Register() {
        std::string bin = BinDir();
        // Registration output goes to regsvr.log and the result is not checked here. The later
        // CreateObject assertion shows whether registration worked.
        RunProgram({bin + "/regsvr", bin + "/liborbalt.so"}, dir / "regsvr.log");
    }
    fs::path dir;
    std::vector<forms::MessageBoxRequest> boxes;
    // Defaults to OK; the interactive test sets Yes so that the retry question is confirmed.
    int32_t answer = forms::vbOK;
};

// Incident 7 with a Retry advice, shared by the interactive and the trapped-program tests.
const char* const kRetryScenario = "incidentid:7\r\naction:Retry\r\n";

TEST_F(EndToEnd, MakerServiceAnswersDiagnosisAndNotification) {
    // The scenario also holds an unknown key and a blank line, to show which scenario lines reach
    // the answer.
    MakerService service(dir,
                         "IncidentID:42\r\nunknown:dropped\r\n\r\nrepeatincident:True\r\naction:Retry\r\n");
    ASSERT_GT(service.port, 0) << ReadFile(service.log);
    httplib::Client client("127.0.0.1", service.port);
    client.set_connection_timeout(10);
    client.set_read_timeout(20);
    // The form fields are percent-encoded. `Mar%3Clop%3E` arrives as `Mar<lop>`, and the Context
    // as `<a>&"x"`; the page must show both HTML-escaped.
    auto res = client.Post("/support/diagnose.asp",
                           "ProjectName=Mar%3Clop%3E&Context=%3Ca%3E%26%22x%22&ErrorNumber=91",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const std::string& page = res->body;
    // The answer opens with a comment block holding only the known keys, in scenario order.
    // "unknown:dropped" and the blank line are gone, so IncidentID is followed directly by
    // repeatincident.
    EXPECT_EQ(page.rfind("<!--\r\nIncidentID:42\r\nrepeatincident:True\r\naction:Retry\r\nend error response "
                         "-->\r\n<!-- start detail page -->\r\n",
                         0),
              0u)
        << page;
    EXPECT_EQ(page.find("dropped"), std::string::npos);
    EXPECT_NE(page.find("<li>ProjectName: Mar&lt;lop&gt;</li>"), std::string::npos) << page;
    EXPECT_NE(page.find("<li>Context: &lt;a&gt;&amp;&quot;x&quot;</li>"), std::string::npos) << page;
    EXPECT_NE(page.find("<li>ErrorNumber: 91</li>"), std::string::npos);
    // No raw `<a>` anywhere shows that the posted Context was escaped, not inserted as markup.
    EXPECT_EQ(page.find("<a>"), std::string::npos);

    // The scenario is read at every request.
    WriteFile(dir / "scenario.txt", "action:Cancel\r\n");
    // An empty body is still answered, now with the rewritten scenario's single action line.
    res = client.Post("/support/diagnose.asp", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.rfind("<!--\r\naction:Cancel\r\nend error response -->\r\n", 0), 0u) << res->body;

    // `a%3Cb%3E%40example.com` decodes to `a<b>@example.com` and is echoed escaped as
    // `a&lt;b&gt;@example.com`.
    res = client.Get("/support/notify.asp?IncidentID=42&emailaddress=a%3Cb%3E%40example.com");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("Notification requested for incident 42 to a&lt;b&gt;@example.com"),
              std::string::npos)
        << res->body;
    // LogWith is needed because the request line is logged only after the answer was sent.
    EXPECT_NE(LogWith(service.log, "/support/notify.asp").find("/support/notify.asp"), std::string::npos);
}

TEST_F(EndToEnd, UnattendedRoadThroughTheRegisteredLibrary) {
    MakerService service(dir, "incidentid:77\r\naction:Retry\r\n");
    ASSERT_GT(service.port, 0) << ReadFile(service.log);
    Register();
    SetMachine(kKey, "WebHelpURL", service.DiagnoseURL());
    SetMachine(kKey, "NotificationURL", service.NotifyURL());
    SetMachine(kKey, "ManufacturerName", "Kesmo Software");
    // Unattended mode is set, so the Retry advice from the scenario is not followed; the Action
    // check below expects Cancel.
    SetMachine(kKey, "Unattended", "True");
    SetMachine(kKey, "OfferRetry", "True");
    SetMachine(kKey, "LogFile", (dir / "errors.log").string());

    // Created through the registered name, so the library loaded is the one Register just
    // recorded.
    rt::ComPtr<IDispatch> handler = rt::CreateObject("orbalt.Error");
    ASSERT_TRUE(handler);
    rt::Invoke(handler.Get(), "ErrorHandler", rt::Named("ErrorCode", rt::Variant(int32_t{13})),
               rt::Named("theProjectName", rt::Variant("KesmoEndToEnd")),
               rt::Named("theModule", rt::Variant("modOrders")), rt::Named("theRoutine", rt::Variant("Post")),
               rt::Named("theDescription", rt::Variant("Type mismatch <&>")),
               rt::Named("theLineNumber", rt::Variant(int32_t{120})),
               rt::Named("theContext", rt::Variant("<Variables>\r\n<Total>12</Total>\r\n</Variables>")),
               rt::Named("theVersion", rt::Variant("3.2.1")));
    EXPECT_EQ(rt::Get(handler.Get(), "Action").AsString(), "Cancel");
    // The ID joins project, version, module, routine, line and error number with underscores:
    // KesmoEndToEnd, 3.2.1, modOrders, Post, 120, 13.
    EXPECT_EQ(rt::Get(handler.Get(), "ID").AsString(), "KesmoEndToEnd_3.2.1_modOrders_Post_120_13");

    std::string log = ReadFile(dir / "errors.log");
    EXPECT_EQ(log.rfind("<ErrorDetail>\r\n", 0), 0u) << log;
    for (const char* part : {"<ProjectName>KesmoEndToEnd</ProjectName>", "<Version>3.2.1</Version>",
                             "<Module>modOrders</Module>", "<Routine>Post</Routine>",
                             "<LineNumber>120</LineNumber>", "<Number>13</Number>",
                             "<Description>Type mismatch &lt;&amp;&gt;</Description>", "<Total>12</Total>"})
        EXPECT_NE(log.find(part), std::string::npos) << part;
    EXPECT_EQ(log.size() >= 16 && log.compare(log.size() - 16, 16, "</ErrorDetail>\r\n"), 0);

    // maker-service saw one diagnosis post.
    std::string requests = LogWith(service.log, "POST /support/diagnose.asp 200");
    EXPECT_NE(requests.find("POST /support/diagnose.asp 200"), std::string::npos) << requests;

    // The saved page: the policy line, the scenario's answer, and the items maker-service received.
    fs::path saved = dir / "data" / "kesmo" / "orbalt" / "KesmoEndToEnd_3.2.1_modOrders_Post_120_13.html";
    std::string page = ReadFile(saved);
    // The saved page starts with a Content-Security-Policy line that allows no scripts, objects or
    // base URL. After it comes the scenario's comment block, with the key case kept as the
    // scenario wrote it.
    EXPECT_EQ(page.rfind("<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; "
                         "object-src 'none'; base-uri 'none'\">\r\n<!--\r\nincidentid:77\r\naction:Retry\r\n",
                         0),
              0u)
        << page;
    for (const char* item :
         {"<li>ProjectName: KesmoEndToEnd</li>", "<li>ProjectVersion: 3.2.1</li>",
          "<li>Module: modOrders</li>", "<li>Routine: Post</li>", "<li>LineNumber: 120</li>",
          "<li>ErrorNumber: 13</li>", "<li>ErrorDescription: Type mismatch &lt;&amp;&gt;</li>",
          "<li>OS_Name: Windows NT</li>", "<li>IsRefresh: False</li>", "&lt;Total&gt;12&lt;/Total&gt;"})
        EXPECT_NE(page.find(item), std::string::npos) << item;
}

// The interactive road: the user asks for a diagnosis, gives the details, closes the diagnosis that
// advises a retry and answers the retry question; only OfferRetry "True" lets "Retry" through.
TEST_F(EndToEnd, InteractiveRoadRetriesWhenOfferedAndConfirmed) {
    MakerService service(dir, kRetryScenario);
    ASSERT_GT(service.port, 0) << ReadFile(service.log);
    SetMachine(kKey, "WebHelpURL", service.DiagnoseURL());
    SetMachine(kKey, "NotificationURL", service.NotifyURL());
    frmError& dialog = frmError::Instance();
    frmCaptureDetails& details = frmCaptureDetails::Instance();
    frmDiagnosis& diagnosis = frmDiagnosis::Instance();
    // Each case gives the OfferRetry value, the Action the caller must get, and how many message
    // boxes must have been asked for.
    struct Case {
        const char* offerRetry;
        const char* action;
        size_t boxes;
    } const cases[] = {{"True", "Retry", 1}, {"False", "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offerRetry);
        SetMachine(kKey, "OfferRetry", c.offerRetry);
        // Saved pages from the previous case are removed, so each case makes a fresh diagnosis
        // request.
        fs::remove_all(dir / "data");
        boxes.clear();
        answer = forms::vbYes;
        bool diagnosed = false;
        // Each inner handler is registered before the click that opens its window, so it is in
        // place when that window shows.
        drive::WhenShown(dialog, [&] {
            drive::WhenShown(details, [&] {
                drive::WhenShown(diagnosis, [&] {
                    diagnosed = true;
                    EXPECT_EQ(DiagnosisClient::Current().Action, "Retry");
                    drive::Click(diagnosis.cmdClose);
                });
                drive::Click(details.cmdOK);
            });
            drive::Click(dialog.cmdYes);
        });
        auto e = rt::New<Error>();
        e->ErrorHandler(5, "KesmoEndToEnd", "modOrders", "Post", "Invalid procedure call", 40,
                        "<Variables>\r\n</Variables>", "3.2.1");
        EXPECT_TRUE(diagnosed);
        EXPECT_EQ(e->Action, c.action);
        // A second guard on the outcome: with a box expected, Action must not be empty; without
        // one, it must not be Retry.
        EXPECT_NE(e->Action, c.boxes ? "" : "Retry");
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes[0].Title, "Retry ?");
        }
        // The report leaves no form loaded, whichever case ran.
        EXPECT_TRUE(forms::LoadedForms().empty());
    }
    EXPECT_NE(LogWith(service.log, "POST /support/diagnose.asp 200").find("POST /support/diagnose.asp 200"),
              std::string::npos);
}

// A trapped program's failed statement answered by the registered library: "Retry" runs it again, the
// unattended "Cancel" gives up with 65535.
TEST_F(EndToEnd, TrappedProgramRetriesOrGivesUp) {
    MakerService service(dir, kRetryScenario);
    ASSERT_GT(service.port, 0) << ReadFile(service.log);
    Register();
    SetMachine(kKey, "WebHelpURL", service.DiagnoseURL());
    SetMachine(kKey, "OfferRetry", "True");
    SetMachine(kKey, "LogFile", (dir / "errors.log").string());
    // The trapped test program is found next to the binary folder, under tests.
    std::string program = BinDir() + "/../tests/errorlib_end_to_end_trapped";

    // In "drive" mode the child clicks through the windows and says Yes to the retry question. The
    // statement fails once and runs again, so two attempts are printed.
    std::string out = RunProgram({program, "drive"}, dir / "drive.err");
    EXPECT_EQ(out, "fetched after 2\n") << ReadFile(dir / "drive.err");
    // The child's message box hook prints each box title on its standard error, which is captured
    // in drive.err.
    EXPECT_NE(ReadFile(dir / "drive.err").find("box Retry ?"), std::string::npos);
    std::string log = ReadFile(dir / "errors.log");
    EXPECT_NE(log.find("<ProjectName>KesmoTest</ProjectName>"), std::string::npos) << log;
    EXPECT_NE(log.find("<Version>2.1.4</Version>"), std::string::npos);
    EXPECT_NE(log.find("<Routine>Fetch</Routine>"), std::string::npos);
    EXPECT_NE(log.find("<Number>5</Number>"), std::string::npos);

    // Pages and log from the first run are removed, so the unattended run's log is checked on its
    // own.
    fs::remove_all(dir / "data");
    fs::remove(dir / "errors.log");
    SetMachine(kKey, "Unattended", "True");
    out = RunProgram({program}, dir / "cancel.err");
    // Unattended, the Retry advice is not followed: the library gives up with 65535 after the
    // single failed attempt.
    EXPECT_EQ(out, "error 65535 after 1\n") << ReadFile(dir / "cancel.err");
    EXPECT_NE(ReadFile(dir / "errors.log").find("<Routine>Fetch</Routine>"), std::string::npos);
}

}  // namespace
