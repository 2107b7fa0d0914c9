// ShellExecuteA against a stand-in opener that records what it was given.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using shelltest::ReadFile;
using shelltest::TempDir;

constexpr const char* kOpenerScript = R"(#!/bin/sh
pwd -P > "$OPENER_RECORD/cwd"
printf '%s\0' "$@" > "$OPENER_RECORD/args"
if [ -n "$OPENER_SLEEP" ]; then sleep "$OPENER_SLEEP"; fi
exit "${OPENER_EXIT:-0}"
)";

class ShellExecuteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("KESMO_OPENER", pTemp.Write("opener", kOpenerScript, true).c_str(), 1);
        std::filesystem::create_directory(pTemp / "record");
        setenv("OPENER_RECORD", (pTemp / "record").c_str(), 1);
        unsetenv("OPENER_EXIT");
        unsetenv("OPENER_SLEEP");
    }
    void TearDown() override { unsetenv("KESMO_OPENER"); }

    static intptr_t Open(const char* operation, const char* file, const char* parameters = "",
                         const char* directory = "") {
        return reinterpret_cast<intptr_t>(
            ShellExecuteA(GetDesktopWindow(), operation, file, parameters, directory, SW_SHOW));
    }

    bool OpenerRan() const { return std::filesystem::exists(pTemp / "record/args"); }

    std::vector<std::string> RecordedArgs() const {
        const std::string raw = ReadFile(pTemp / "record/args");
        std::vector<std::string> args;
        for (size_t start = 0, end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(raw.substr(start, end - start));
        return args;
    }

    std::string RecordedFolder() const {
        std::string folder = ReadFile(pTemp / "record/cwd");
        if (!folder.empty() && folder.back() == '\n') folder.pop_back();
        return folder;
    }

    TempDir pTemp;
};

TEST_F(ShellExecuteTest, OpenInAnyCaseOrNoOperationStartsTheOpenerWithTheFile) {
    for (const char* operation : {"open", "Open", "OPEN", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(operation ? operation : "(null)");
        std::filesystem::remove(pTemp / "record/args");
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
    EXPECT_FALSE(OpenerRan());
}

TEST_F(ShellExecuteTest, OpenerExitCodesGiveThePlatformsResults) {
    const struct {
        const char* exitCode;
        intptr_t result;
    } cases[] = {
        {"0", 42}, {"1", SE_ERR_FNF}, {"2", SE_ERR_FNF}, {"3", SE_ERR_NOASSOC}, {"4", SE_ERR_NOASSOC}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.exitCode);
        setenv("OPENER_EXIT", each.exitCode, 1);
        EXPECT_EQ(Open("open", "document.txt"), each.result);
    }
}

TEST_F(ShellExecuteTest, ArgumentsReachTheOpenerUntouchedWithoutAShell) {
    const std::string folder = pTemp / "a folder; with 'quotes'";
    std::filesystem::create_directory(folder);
    const std::string file = "it's a \"doc\"; touch pwned $(touch pwned) `touch pwned` | > * &.txt";
    EXPECT_EQ(Open("open", file.c_str(), "", folder.c_str()), 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{file});
    EXPECT_EQ(RecordedFolder(), std::filesystem::canonical(folder).string());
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

TEST_F(ShellExecuteTest, MissingFileFolderOrOpenerFail) {
    EXPECT_EQ(Open("open", ""), SE_ERR_FNF);
    EXPECT_EQ(Open("open", nullptr), SE_ERR_FNF);
    EXPECT_EQ(Open("open", "x.txt", "", (pTemp / "no such folder").c_str()), SE_ERR_PNF);
    EXPECT_FALSE(OpenerRan());
    setenv("KESMO_OPENER", (pTemp / "no-such-opener").c_str(), 1);
    EXPECT_EQ(Open("open", "x.txt"), SE_ERR_NOASSOC);
}

// Takes the full five seconds the opener is given.
TEST_F(ShellExecuteTest, AnOpenerStillRunningAfterTheWaitCountsAsStarted) {
    setenv("OPENER_SLEEP", "6", 1);
    setenv("OPENER_EXIT", "3", 1);
    EXPECT_EQ(Open("open", "slow.txt"), 42);
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"slow.txt"});
}

}  // namespace
