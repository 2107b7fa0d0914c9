// ShellExecuteA against a stand-in opener that records what it was given and ends as it is told.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OpenerRecord.h"
#include "TestSupport.h"

namespace {

using shelltest::ReadFile;
using shelltest::TempDir;

// Each record file appears whole (written aside, then renamed). With OPENER_GATE set the opener then
// holds until that file exists (20 s at most) before it writes "done". Its last act is a line in "log".
constexpr const char* kOpenerScript = R"(#!/bin/sh
r="$OPENER_RECORD"
pwd -P > "$r/cwd.part"
printf '%s\0' "$@" > "$r/args.part"
echo "$PPID" > "$r/parent.part"
mv "$r/cwd.part" "$r/cwd"
mv "$r/parent.part" "$r/parent"
mv "$r/args.part" "$r/args"
if [ -n "$OPENER_GATE" ]; then
  n=0
  while [ ! -e "$OPENER_GATE" ] && [ $n -lt 2000 ]; do sleep 0.01; n=$((n+1)); done
fi
touch "$r/done"
printf '%s\n' "$1" >> "$r/log"
exit "${OPENER_EXIT:-0}"
)";

class ShellExecuteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("KESMO_OPENER", pTemp.Write("opener", kOpenerScript, true).c_str(), 1);
        std::filesystem::create_directory(pTemp / "record");
        setenv("OPENER_RECORD", (pTemp / "record").c_str(), 1);
        unsetenv("OPENER_EXIT");
        unsetenv("OPENER_GATE");
    }
    void TearDown() override {
        unsetenv("KESMO_OPENER");
        unsetenv("OPENER_GATE");
        // No opener of this test may outlive its folder.
        pTemp.Write("gate", "");
        openertest::WaitForLines(Record("log"), pStarts);
    }

    intptr_t Open(const char* operation, const char* file, const char* parameters = "",
                  const char* directory = "") {
        const auto result = reinterpret_cast<intptr_t>(
            ShellExecuteA(GetDesktopWindow(), operation, file, parameters, directory, SW_SHOW));
        if (result > 32) ++pStarts;
        return result;
    }

    std::string Record(const char* name) const { return pTemp / (std::string("record/") + name); }

    // Forgets the last start's record, so that the next one is waited for afresh.
    void ForgetRecord() const {
        for (const char* name : {"args", "cwd", "parent", "done"}) std::filesystem::remove(Record(name));
    }

    std::vector<std::string> RecordedArgs() const {
        if (!openertest::WaitForFile(Record("args"))) return {"(the opener wrote nothing)"};
        const std::string raw = ReadFile(Record("args"));
        std::vector<std::string> args;
        for (size_t start = 0, end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(raw.substr(start, end - start));
        return args;
    }

    std::string RecordedFolder() const {
        if (!openertest::WaitForFile(Record("cwd"))) return "(the opener wrote nothing)";
        std::string folder = ReadFile(Record("cwd"));
        if (!folder.empty() && folder.back() == '\n') folder.pop_back();
        return folder;
    }

    // The first argument of every start that has ended so far, after a last start of the sentinel
    // address has ended: a start made before it has had its time to show.
    std::vector<std::string> StartsUpToASentinel() {
        EXPECT_EQ(Open("open", kSentinel), 42);
        return openertest::WaitForLines(Record("log"), pStarts);
    }
    static constexpr const char* kSentinel = "https://example.com/sentinel";

    TempDir pTemp;
    size_t pStarts = 0;  // calls that reported a started opener
};

TEST_F(ShellExecuteTest, OpenInAnyCaseOrNoOperationStartsTheOpenerWithTheFile) {
    for (const char* operation : {"open", "Open", "OPEN", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(operation ? operation : "(null)");
        ForgetRecord();
        EXPECT_EQ(Open(operation, "https://example.com/products/showproduct.asp?productid=7"), 42);
        EXPECT_EQ(RecordedArgs(),
                  (std::vector<std::string>{"https://example.com/products/showproduct.asp?productid=7"}));
    }
}

TEST_F(ShellExecuteTest, OtherOperationsHaveNoAssociationAndStartNothing) {
    for (const char* operation : {"print", "edit", "explore", "opens"}) {
        SCOPED_TRACE(operation);
        EXPECT_EQ(Open(operation, "mailto:someone@example.com"), SE_ERR_NOASSOC);
    }
    EXPECT_EQ(StartsUpToASentinel(), std::vector<std::string>{kSentinel});
}

// The opener's end is told as the platform's shell tells it (xdg-open's codes: 1 bad arguments, 2 no such
// file, 3 a tool missing, 4 the action failed); one still running after five seconds has done its part
// (a browser it stays with). A local document that is not there is told before anything starts, and so
// is an opener that cannot start. The opener is never left to this process to reap.
TEST_F(ShellExecuteTest, TheOpenersEndIsAwaitedAndTold) {
    pTemp.Write("document.txt", "");
    const std::string document = pTemp / "document.txt";
    const std::string opener = std::getenv("KESMO_OPENER");
    const struct Case {
        const char* what;
        std::string file;
        const char* folder;
        const char* exitCode;  // nullptr: held until the call has returned
        std::string opener;
        intptr_t result;
        bool starts;
    } cases[] = {
        {"exit 0", document, "", "0", opener, 42, true},
        {"exit 1", document, "", "1", opener, SE_ERR_FNF, true},
        {"exit 2", "https://example.com/gone", "", "2", opener, SE_ERR_FNF, true},
        {"exit 3", document, "", "3", opener, SE_ERR_NOASSOC, true},
        {"exit 4", "mailto:support@example.com", "", "4", opener, SE_ERR_NOASSOC, true},
        {"still running after 5 s", document, "", nullptr, opener, 42, true},
        {"relative name found in the folder", "document.txt", pTemp.Path().c_str(), "0", opener, 42, true},
        {"missing file", pTemp / "no such document.txt", "", "0", opener, SE_ERR_FNF, false},
        {"missing file in the folder", "other.txt", pTemp.Path().c_str(), "0", opener, SE_ERR_FNF, false},
        {"missing file: address", "file://" + pTemp.Path() + "/no%20such.txt?x=1", "", "0", opener,
         SE_ERR_FNF, false},
        {"missing file: address on localhost", "FILE://localhost" + pTemp.Path() + "/gone.txt", "", "0",
         opener, SE_ERR_FNF, false},
        {"no opener", document, "", "0", pTemp / "no-such-opener", SE_ERR_NOASSOC, false},
    };
    const std::string gate = pTemp / "gate";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetRecord();
        std::filesystem::remove(gate);
        setenv("OPENER_EXIT", c.exitCode ? c.exitCode : "0", 1);
        if (c.exitCode)
            unsetenv("OPENER_GATE");
        else
            setenv("OPENER_GATE", gate.c_str(), 1);
        setenv("KESMO_OPENER", c.opener.c_str(), 1);
        EXPECT_EQ(Open("open", c.file.c_str(), "", c.folder), c.result);
        if (!c.starts) continue;
        if (c.result <= 32) ++pStarts;  // it ran, and will log its end
        EXPECT_EQ(RecordedArgs(), std::vector<std::string>{c.file});
        // The call returned after the opener's end, or without it when the opener is held.
        EXPECT_EQ(std::filesystem::exists(Record("done")), c.exitCode != nullptr);
        pTemp.Write("gate", "");
        EXPECT_TRUE(openertest::WaitForFile(Record("done")));
        EXPECT_NE(std::stoi(ReadFile(Record("parent"))), getpid());
    }
    setenv("KESMO_OPENER", opener.c_str(), 1);
    unsetenv("OPENER_GATE");
    unsetenv("OPENER_EXIT");
    const std::vector<std::string> starts = StartsUpToASentinel();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.back(), kSentinel);
    EXPECT_EQ(starts.size(), 8u) << "only the openers that were to start did";
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A child of the caller's own that has ended is still there for the caller's wait.
TEST_F(ShellExecuteTest, TheCallersOwnChildrenAreLeftToItsWaits) {
    const pid_t own = fork();
    if (own == 0) _exit(7);
    ASSERT_GT(own, 0);
    EXPECT_EQ(Open("open", "https://example.com/report.pdf"), 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"https://example.com/report.pdf"});
    int status = 0;
    ASSERT_EQ(waitpid(own, &status, 0), own);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

TEST_F(ShellExecuteTest, WithChildSignalsIgnoredTheOpenerStillStarts) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ignore, &before);
    EXPECT_EQ(Open("open", "mailto:someone@example.com"), 42);
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"mailto:someone@example.com"});
}

TEST_F(ShellExecuteTest, ArgumentsReachTheOpenerUntouchedWithoutAShell) {
    const std::string folder = pTemp / "a folder; with 'quotes'";
    std::filesystem::create_directory(folder);
    const std::string file = "it's a \"doc\"; touch pwned $(touch pwned) `touch pwned` | > * &.txt";
    std::ofstream(folder + "/" + file).put('x');
    EXPECT_EQ(Open("open", file.c_str(), "", folder.c_str()), 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{file});
    EXPECT_EQ(RecordedFolder(), std::filesystem::canonical(folder).string());
    EXPECT_TRUE(openertest::WaitForFile(Record("done")));
    EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
}

TEST_F(ShellExecuteTest, AFileNameStartingWithADashIsNoOption) {
    pTemp.Write("--help", "");
    EXPECT_EQ(Open("open", "--help", "", pTemp.Path().c_str()), 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"./--help"});
}

TEST_F(ShellExecuteTest, ParametersFollowTheFileAsOneArgument) {
    EXPECT_EQ(Open("open", "mailto:a@example.com?subject=Error%20report", "--one two \"three\""), 42);
    EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{"mailto:a@example.com?subject=Error%20report",
                                                        "--one two \"three\""}));
}

// An opener named without a folder is looked for along PATH, as the desktop would start it.
TEST_F(ShellExecuteTest, AnOpenerNamedWithoutAFolderIsFoundAlongThePath) {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ("/no/such/folder:" + pTemp.Path() + ":/usr/bin:/bin").c_str(), 1);
    setenv("KESMO_OPENER", "opener", 1);
    const intptr_t result = Open("open", "https://example.com/found");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"https://example.com/found"});
}

// Failures to start are told at once; so are a missing file name or folder, before anything starts.
constexpr const char* kPage = "https://example.com/x";
TEST_F(ShellExecuteTest, MissingFileFolderOrOpenerFail) {
    pTemp.Write("not-runnable", "#!/bin/sh\nexit 0\n");
    pTemp.Write("no-interpreter", "#!/no/such/shell\nexit 0\n", true);
    pTemp.Write("a file", "");
    std::filesystem::create_directory(pTemp / "a folder");
    const std::string opener = std::getenv("KESMO_OPENER");
    const struct Case {
        const char* what;
        std::string opener;
        const char* file;
        std::string folder;
        intptr_t result;
    } cases[] = {
        {"empty file name", opener, "", "", SE_ERR_FNF},
        {"no file name", opener, nullptr, "", SE_ERR_FNF},
        {"missing folder", opener, kPage, pTemp / "no such folder", SE_ERR_PNF},
        {"folder that is a file", opener, kPage, pTemp / "a file", SE_ERR_PNF},
        {"missing opener", pTemp / "no-such-opener", kPage, "", SE_ERR_NOASSOC},
        {"opener not on the path", "kesmo-no-such-opener", kPage, "", SE_ERR_NOASSOC},
        {"opener not runnable", pTemp / "not-runnable", kPage, "", SE_ERR_NOASSOC},
        {"opener's interpreter missing", pTemp / "no-interpreter", kPage, "", SE_ERR_NOASSOC},
        {"opener that is a folder", pTemp / "a folder", kPage, "", SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("KESMO_OPENER", c.opener.c_str(), 1);
        EXPECT_EQ(Open("open", c.file, "", c.folder.c_str()), c.result);
    }
    setenv("KESMO_OPENER", opener.c_str(), 1);
    EXPECT_EQ(StartsUpToASentinel(), std::vector<std::string>{kSentinel});
}

}  // namespace
