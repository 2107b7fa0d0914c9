// The maker's web server: catalogue reading, the answers, proxy-form requests, the program on port 0.
#include "Diagnosis.h"
#include "MakerService.h"
#include "Validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// Passed to posix_spawn so the child program gets the test's environment.
extern char** environ;

namespace {

using makerservice::MakerService;
using makerservice::Options;

// Each test gets its own temporary folder, named by process id and test name, and a catalogue that
// uses each directive once.
class MakerServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("maker-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        catalogue = (dir / "catalogue.txt").string();
        // The text mixes a comment line, a header ending in "\r\n", "&" and "#" in a code and a
        // name, and every "@" directive, all of which must parse.
        Write(
            "# products\n"
            "[MARLOP]\r\n"
            "Version=1.00.0011\n"
            "RequiresLicenseKey=1\n"
            "@Name=Kesmo Marlop & Co\n"
            "[A&B #1]\n"
            "Version=2.00.0000\n"
            "[BROKEN]\n"
            "@Status=500\n"
            "[PORTAL]\n"
            "@Body=<html><body>Sign in</body></html>\n"
            "[FAILING]\n"
            "Error=Product withdrawn\n"
            "Version=9.99.9999\n"
            "[SLOW]\n"
            "Version=1.2\n"
            "@Delay=50\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Binary mode keeps the "\r\n" line ends exactly as written.
    void Write(const std::string& text) { std::ofstream(catalogue, std::ios::binary) << text; }

    std::filesystem::path dir;
    std::string catalogue;
};

TEST_F(MakerServiceTest, CatalogueLinesAndTheirFaults) {
    // The expectations show that blanks around "=" stay in the value (" 1.0"), an indented "#"
    // line is skipped, and "[Y [2]]" keeps the inner brackets in its code.
    auto products = makerservice::ParseCatalogue("[X]\nVersion = 1.0\n  # note\n[Y [2]]\n@Status=404\n");
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products["X"].Fields.at(0), (std::pair<std::string, std::string>("Version", " 1.0")));
    EXPECT_EQ(products["Y [2]"].Status, 404);
    EXPECT_EQ(makerservice::ParseCatalogue("[Z]\n@Delay=250\n")["Z"].DelayMs, 250);

    // In order: a field before any header, a line without "=", an unknown directive, a duplicate
    // code, a non-numeric status, an unclosed header, and a delay that is not a number or is
    // negative.
    const char* broken[] = {"Version=1\n",        "[X]\nno equals sign\n", "[X]\n@Colour=red\n",
                            "[X]\n[X]\n",         "[X]\n@Status=many\n",   "[X\n",
                            "[X]\n@Delay=soon\n", "[X]\n@Delay=-5\n"};
    for (const char* text : broken)
        EXPECT_THROW(makerservice::ParseCatalogue(text), std::runtime_error) << text;
}

TEST_F(MakerServiceTest, AnswersCarryAnEmptyErrorAndAnEncodedVersion) {
    auto products = makerservice::ParseCatalogue("[X]\nVersion=1.00.0011\nNote=a<b\n");
    // The expected answer puts an empty Error element first, percent-encodes only the Version,
    // XML-escapes other values and ends every line with "\r\n".
    EXPECT_EQ(
        makerservice::UpgradeAnswer(&products["X"]),
        "<?xml version=\"1.0\"?>\r\n<marlop>\r\n  <Error></Error>\r\n  <Version>1%2E00%2E0011</Version>\r\n"
        "  <Note>a&lt;b</Note>\r\n</marlop>\r\n");
    EXPECT_NE(makerservice::UpgradeAnswer(nullptr).find("<Error>Unknown product</Error>"), std::string::npos);
    // EncodeAll works on bytes, so the UTF-8 "é" becomes its two bytes, %C3%A9.
    EXPECT_EQ(makerservice::EncodeAll("a-Z_9 é"), "a%2DZ%5F9%20%C3%A9");
}

// A diagnosis post carries the whole report and its context: long ones are answered like short ones, past
// the server library's own 8 KiB limit for form bodies.
TEST_F(MakerServiceTest, LongDiagnosisPostsAreAnswered) {
    const auto scenario = dir / "scenario.txt";
    std::ofstream(scenario) << "incidentid:42\naction:Retry\n";
    // The scenario path reaches the diagnosis routes through Options::Extra under the key
    // "diagnosis".
    MakerService service(Options{0, catalogue, {{"diagnosis", scenario.string()}}});
    service.SetLog(nullptr);
    const int port = service.Bind();
    service.Start();
    httplib::Client client("127.0.0.1", port);
    // The sizes run from short, to one byte past 8 KiB, to 200 KiB and 3 MiB, all below
    // kLargestPost.
    for (size_t size : {size_t(100), size_t(8193), size_t(200) * 1024, size_t(3) * 1024 * 1024}) {
        SCOPED_TRACE(size);
        // Variables as the error trap writes them, percent-encoded as the error library sends them.
        std::string context;
        // The loop appends until the context is at least the wanted size. The counter keeps every
        // variable name distinct.
        for (int i = 0; context.size() < size; ++i)
            context += "%3CVariable%20Name%3D%22strProduct" + std::to_string(i) + "%22%3Ex%3C%2FVariable%3E";
        const std::string body = "ProjectName=Marlop&Context=" + context + "&UserNotes=end";
        auto answer = client.Post(diagnosis::kDiagnosePath, body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        // The scenario lines come back with "\r\n" line ends before the marker, which shows the
        // whole file was sent.
        EXPECT_NE(answer->body.find("incidentid:42\r\naction:Retry\r\nend error response -->"),
                  std::string::npos);
        EXPECT_NE(answer->body.find("<li>UserNotes: end</li>"), std::string::npos);
        // The decoded context is HTML-escaped in the answer, so the quote and ">" after
        // "strProduct0" come back as entities.
        EXPECT_NE(answer->body.find("strProduct0&quot;&gt;x"), std::string::npos);
    }
}

TEST_F(MakerServiceTest, ServesDirectAndProxyFormRequests) {
    MakerService service(Options{0, catalogue, {}});
    service.SetLog(nullptr);
    int port = service.Bind();
    service.Start();

    httplib::Client direct("127.0.0.1", port);
    // The percent-encoded product id decodes to "A&B #1", the catalogue code with "&", a blank and
    // "#".
    auto answer = direct.Get("/apps/marlop/marlop.asp?productid=A%26B%20%231&userid=0");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find("<Version>2%2E00%2E0000</Version>"), std::string::npos);

    // Through it as a proxy: the request line carries the maker's absolute address.
    httplib::Client viaProxy("www.kesmo.example");
    // The connection goes to the loopback port, and the maker's host name appears only in the
    // request the proxy receives.
    viaProxy.set_proxy("127.0.0.1", port);
    auto page = viaProxy.Get("/products/showproduct.asp?productid=MARLOP");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<h1>Kesmo Marlop &amp; Co</h1>"), std::string::npos);

    // One case for each product directive and for the unknown product and path. An empty inBody
    // matches any body.
    struct Case {
        const char* target;
        int status;
        const char* inBody;
    } cases[] = {
        {"/apps/marlop/marlop.asp?productid=MARLOP&userid=0", 200,
         "<RequiresLicenseKey>1</RequiresLicenseKey>"},
        {"/apps/marlop/marlop.asp?productid=BROKEN&userid=0", 500, ""},
        {"/apps/marlop/marlop.asp?productid=PORTAL&userid=0", 200, "Sign in"},
        {"/apps/marlop/marlop.asp?productid=FAILING&userid=0", 200, "<Error>Product withdrawn</Error>"},
        {"/apps/marlop/marlop.asp?productid=NONE&userid=0", 200, "<Error>Unknown product</Error>"},
        {"/apps/marlop/marlop.asp?productid=SLOW&userid=0", 200, "<Version>1%2E2</Version>\r\n</marlop>"},
        {"/products/showproduct.asp?productid=NONE", 404, ""},
        {"/elsewhere", 404, ""},
    };
    for (const Case& c : cases) {
        auto res = viaProxy.Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, c.status) << c.target;
        EXPECT_NE(res->body.find(c.inBody), std::string::npos) << c.target;
    }
    auto seen = service.Requests();
    // Every request is recorded, 404s included: the two above plus one per case.
    ASSERT_EQ(seen.size(), 2 + std::size(cases));
    EXPECT_EQ(seen[0], "/apps/marlop/marlop.asp?productid=A%26B%20%231&userid=0");
    // The proxy-form target is recorded in its absolute form, as it was sent.
    EXPECT_EQ(seen[1].rfind("http://www.kesmo.example", 0), 0u) << seen[1];
}

TEST_F(MakerServiceTest, AnEditedCatalogueIsReadAgainAndABrokenEditKeepsTheLastGoodOne) {
    MakerService service(Options{0, catalogue, {}});
    service.SetLog(nullptr);
    int port = service.Bind();
    service.Start();
    httplib::Client client("127.0.0.1", port);
    // Rewritten while the server runs, so the next request must notice the new modification stamp
    // and reload.
    Write("[NEW]\nVersion=3\n");
    // A new modification time, even on a file system with coarse stamps.
    std::filesystem::last_write_time(catalogue,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    auto res = client.Get("/apps/marlop/marlop.asp?productid=NEW&userid=0");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("<Version>3</Version>"), std::string::npos);
    // This edit does not parse, so the service must keep serving the catalogue it read last.
    Write("[NEW]\nbroken\n");
    std::filesystem::last_write_time(catalogue,
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(2));
    res = client.Get("/apps/marlop/marlop.asp?productid=NEW&userid=0");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("<Version>3</Version>"), std::string::npos);
}

TEST_F(MakerServiceTest, TheProgramPrintsItsPortAndLogsEachRequest) {
    // KESMO_BIN_DIR locates the built program. Without it, the current folder is used.
    std::string program =
        std::string(std::getenv("KESMO_BIN_DIR") ? std::getenv("KESMO_BIN_DIR") : ".") + "/maker-service";
    std::string log = (dir / "log").string();
    int out[2];
    // The child's standard output goes into the pipe, and its standard error is opened as the log
    // file.
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child closes its copy of the read end. The parent closes the write end below, so a child
    // that dies before printing ends the read loop at end of file.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string portArg = "0";
    char* argv[] = {program.data(),   const_cast<char*>("--port"),
                    portArg.data(),   const_cast<char*>("--catalogue"),
                    catalogue.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    int port = std::atoi(line.c_str());
    // atoi gives 0 for an empty or non-numeric line, which this check rejects.
    ASSERT_GT(port, 0) << line;

    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/apps/marlop/marlop.asp?productid=MARLOP&userid=0");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The line is written after the answer went out.
    for (int i = 0; i < 500 && std::filesystem::file_size(log) == 0; ++i) usleep(10000);
    // SIGTERM ends the child, and waitpid reaps it before the log is read.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(log);
    std::string logged;
    std::getline(in, logged);
    // One log line is the method, the target as sent and the status.
    EXPECT_EQ(logged, "GET /apps/marlop/marlop.asp?productid=MARLOP&userid=0 200");
}

TEST_F(MakerServiceTest, CommandLineFaults) {
    auto parse = [](std::vector<std::string> args) {
        // The program name comes first, as in a real argv. The strings live in the lambda's own
        // args copy for the whole call.
        std::vector<char*> argv{const_cast<char*>("maker-service")};
        for (auto& a : args) argv.push_back(a.data());
        return makerservice::ParseOptions(static_cast<int>(argv.size()), argv.data());
    };
    Options options = parse({"--catalogue", "c.txt", "--port", "8080", "--diagnosis", "d.txt"});
    EXPECT_EQ(options.Port, 8080);
    EXPECT_EQ(options.Extra["diagnosis"], "d.txt");
    // In order: a missing --catalogue, --catalogue with no value, a non-numeric port, a port above
    // 65535 and a stray word with no option.
    std::vector<std::vector<std::string>> bad = {{"--port", "1"},
                                                 {"--catalogue"},
                                                 {"--port", "x", "--catalogue", "c"},
                                                 {"--port", "70000", "--catalogue", "c"},
                                                 {"stray", "--catalogue", "c"}};
    for (auto& args : bad) EXPECT_THROW(parse(args), std::invalid_argument);
}

TEST_F(MakerServiceTest, ValidationAnswersByNameAndPassword) {
    // The users text is in catalogue format. The Password value holds "&", a blank and "%" to show
    // that it is compared as plain text.
    const std::string users =
        "[jsmith]\nPassword=Secret&1 %1\nuser=12\n"
        "[zero]\nPassword=\nuser=0\nerror=Account not activated\n"
        "[locked]\nPassword=pw\nerror=Your account is <locked>\n"
        "[nobody]\nPassword=pw\n"
        "[portal]\n@Body=<html><body>Maintenance</body></html>\n"
        "[down]\n@Status=503\n";
    const std::string head = "<?xml version=\"1.0\"?>\r\n<validation>\r\n";
    const std::string tail = "</validation>\r\n";
    const std::string refused = head + "  <error>The username or password is incorrect.</error>\r\n" + tail;
    struct Case {
        const char* name;
        const char* password;
        int status;
        std::string body;
    } cases[] = {
        {"jsmith", "Secret&1 %1", 200, head + "  <user>12</user>\r\n" + tail},
        {"jsmith", "secret&1 %1", 200, refused},
        {"JSMITH", "Secret&1 %1", 200, refused},
        {"zero", "", 200, head + "  <user>0</user>\r\n  <error>Account not activated</error>\r\n" + tail},
        {"locked", "pw", 200, head + "  <error>Your account is &lt;locked&gt;</error>\r\n" + tail},
        {"nobody", "pw", 200, head + tail},
        {"portal", "", 200, "<html><body>Maintenance</body></html>"},
        {"down", "", 503, ""},
        {"", "", 200, refused},
    };
    for (const Case& c : cases) {
        auto answer = makerservice::ValidationAnswer(users, c.name, c.password);
        EXPECT_EQ(answer.Status, c.status) << c.name;
        EXPECT_EQ(answer.Body, c.body) << c.name;
    }
    // A users file that does not parse must throw, not refuse the login.
    EXPECT_THROW(makerservice::ValidationAnswer("[x]\nbroken\n", "x", ""), std::runtime_error);

    // Every key equal to "password" in any case loses its value. A key that only contains the
    // word, such as "mypassword", keeps its value.
    EXPECT_EQ(makerservice::BlankPasswordQuery("/a.asp?username=x&password=p%26q&Password=r"),
              "/a.asp?username=x&password=&Password=");
    EXPECT_EQ(makerservice::BlankPasswordQuery("/a.asp?mypassword=keep&x=1"), "/a.asp?mypassword=keep&x=1");
    // A key the server decodes to "password" is blanked as it was sent.
    const struct {
        const char* target;
        const char* logged;
    } encoded[] = {
        {"/a.asp?username=x&pass%77ord=secret", "/a.asp?username=x&pass%77ord="},
        {"/a.asp?%70%61%73%73%77%6F%72%64=secret&x=1", "/a.asp?%70%61%73%73%77%6F%72%64=&x=1"},
        {"/a.asp?PASS%57ORD=secret", "/a.asp?PASS%57ORD="},
        {"/a.asp?pass%2Bword=keep&pass+word=keep", "/a.asp?pass%2Bword=keep&pass+word=keep"},
        {"/a.asp?pass%7=keep&%=1", "/a.asp?pass%7=keep&%=1"},
        {"/a.asp", "/a.asp"},
    };
    for (const auto& c : encoded) EXPECT_EQ(makerservice::BlankPasswordQuery(c.target), c.logged) << c.target;
}

TEST_F(MakerServiceTest, TheValidationPageDecodesTheQueryAndItsLogLineHidesThePassword) {
    std::string users = (dir / "users.txt").string();
    // The user name and password hold "&", "#", "=", "%", blanks and non-ASCII letters, which the
    // query must carry percent-encoded.
    std::ofstream(users) << "[a&b #1 é]\nPassword=p&q=%1 ü\nuser=7\n";
    std::string log = (dir / "log").string();
    FILE* logFile = std::fopen(log.c_str(), "w");
    ASSERT_TRUE(logFile);
    MakerService service(Options{0, catalogue, {{"users", users}}});
    service.SetLog(logFile);
    int port = service.Bind();
    service.Start();
    httplib::Client viaProxy("www.kesmo.example");
    viaProxy.set_proxy("127.0.0.1", port);
    // The query is encoded by hand so that it is sent and logged exactly as written.
    const std::string target =
        "/admin/data/validateuser.asp?username=a%26b%20%231%20%C3%A9&password=p%26q%3D%251%20%C3%BC";
    auto res = viaProxy.Get(target);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<user>7</user>"), std::string::npos) << res->body;
    // The key sent percent-encoded still reaches the page as "password", and the log leaves it out too.
    auto encodedKey = viaProxy.Get(
        "/admin/data/validateuser.asp?username=a%26b%20%231%20%C3%A9&pass%77ord=p%26q%3D%251%20%C3%BC");
    ASSERT_TRUE(encodedKey);
    EXPECT_NE(encodedKey->body.find("<user>7</user>"), std::string::npos) << encodedKey->body;
    // The server is stopped before the log file is closed, so no handler writes to a closed file.
    service.Stop();
    std::fclose(logFile);
    // Each line is written once its answer has gone out, so the two requests may log in either order.
    std::ifstream in(log);
    std::vector<std::string> logged;
    for (std::string line; std::getline(in, line);) logged.push_back(line);
    // Sorted because the two lines may come in either order. "pass%77ord=" sorts first because '%'
    // comes before 'w'.
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(
        logged,
        (std::vector<std::string>{
            "GET http://www.kesmo.example:80/admin/data/validateuser.asp?username=a%26b%20%231%20%C3%A9&"
            "pass%77ord= 200",
            "GET http://www.kesmo.example:80/admin/data/validateuser.asp?username=a%26b%20%231%20%C3%A9&"
            "password= 200"}));

    // Without a users file every login is refused.
    MakerService bare(Options{0, catalogue, {}});
    bare.SetLog(nullptr);
    // Bind runs while the client is built and returns the port before Start.
    httplib::Client direct("127.0.0.1", bare.Bind());
    bare.Start();
    res = direct.Get("/admin/data/validateuser.asp?username=a&password=b");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find(makerservice::kBadLogin), std::string::npos);
}

}  // namespace
