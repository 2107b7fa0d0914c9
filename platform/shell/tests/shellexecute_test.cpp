// ShellExecuteA against a stand-in opener that records what it was given.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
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

    // The first argument of every start that has ended so far, after a last start of "sentinel" has
    // ended: a start made before it has had its time to show.
    std::vector<std::string> StartsUpToASentinel() {
        EXPECT_EQ(Open("open", "sentinel"), 42);
        return openertest::WaitForLines(Record("log"), pStarts);
    }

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
    EXPECT_EQ(StartsUpToASentinel(), std::vector<std::string>{"sentinel"});
}

// The call returns while the opener still runs, whatever the opener ends with later; the opener is not
// left to this process to reap: it is never its child.
TEST_F(ShellExecuteTest, TheOpenerIsStartedAndNotWaitedFor) {
    const std::string gate = pTemp / "gate";
    setenv("OPENER_GATE", gate.c_str(), 1);
    for (const char* exitCode : {"0", "1", "2", "3", "4"}) {
        SCOPED_TRACE(exitCode);
        setenv("OPENER_EXIT", exitCode, 1);
        ForgetRecord();
        std::filesystem::remove(gate);
        EXPECT_EQ(Open("open", "document.txt"), 42);
        EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"document.txt"});
        EXPECT_FALSE(std::filesystem::exists(Record("done"))) << "the call waited for the opener";
        pTemp.Write("gate", "");
        EXPECT_TRUE(openertest::WaitForFile(Record("done")));
        EXPECT_NE(std::stoi(ReadFile(Record("parent"))), getpid());
    }
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A child of the caller's own that has ended is still there for the caller's wait.
TEST_F(ShellExecuteTest, TheCallersOwnChildrenAreLeftToItsWaits) {
    const pid_t own = fork();
    if (own == 0) _exit(7);
    ASSERT_GT(own, 0);
    EXPECT_EQ(Open("open", "report.pdf"), 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"report.pdf"});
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
    EXPECT_EQ(Open("open", file.c_str(), "", folder.c_str()), 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{file});
    EXPECT_EQ(RecordedFolder(), std::filesystem::canonical(folder).string());
    EXPECT_TRUE(openertest::WaitForFile(Record("done")));
    EXPECT_FALSE(std::filesystem::exists(folder + "/pwned"));
}

TEST_F(ShellExecuteTest, AFileNameStartingWithADashIsNoOption) {
    EXPECT_EQ(Open("open", "--help"), 42);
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
    const intptr_t result = Open("open", "found.txt");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"found.txt"});
}

// Failures to start are told at once; so are a missing file name or folder, before anything starts.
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
        {"missing folder", opener, "x.txt", pTemp / "no such folder", SE_ERR_PNF},
        {"folder that is a file", opener, "x.txt", pTemp / "a file", SE_ERR_PNF},
        {"missing opener", pTemp / "no-such-opener", "x.txt", "", SE_ERR_NOASSOC},
        {"opener not on the path", "kesmo-no-such-opener", "x.txt", "", SE_ERR_NOASSOC},
        {"opener not runnable", pTemp / "not-runnable", "x.txt", "", SE_ERR_NOASSOC},
        {"opener's interpreter missing", pTemp / "no-interpreter", "x.txt", "", SE_ERR_NOASSOC},
        {"opener that is a folder", pTemp / "a folder", "x.txt", "", SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("KESMO_OPENER", c.opener.c_str(), 1);
        EXPECT_EQ(Open("open", c.file, "", c.folder.c_str()), c.result);
    }
    setenv("KESMO_OPENER", opener.c_str(), 1);
    EXPECT_EQ(StartsUpToASentinel(), std::vector<std::string>{"sentinel"});
}

}  // namespace
