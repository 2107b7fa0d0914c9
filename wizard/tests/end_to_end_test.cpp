// The built marlop program as a child process: a trapped procedure that fails hands its report to the
// registered error reporting library, whose log holds the procedure, the line and the variables.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WizardFixture.h"

using namespace wizardtest;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MarlopProgram : public WizardTest {};

}  // namespace

TEST_F(MarlopProgram, UnregisteredLibraryIsReportedFromTheLoadStepAndEndsTheProgram) {
    std::string bin = std::getenv("KESMO_BIN_DIR");
    // The error reporting library is registered, the upgrade-check library is not.
    ASSERT_EQ(std::system(("\"" + bin + "/regsvr\" /s \"" + bin + "/liborbalt.so\"").c_str()), 0);
    const std::string key = "Software\\Kesmo Software\\ErrorHandling";
    PutString(HKEY_LOCAL_MACHINE, key, "Unattended", "True");
    PutString(HKEY_LOCAL_MACHINE, key, "LogFile", (dir / "errors.log").string());
    PutString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", "OFFICE", "/nowhere/office.exe");

    int status = std::system(
        ("QT_QPA_PLATFORM=offscreen \"" + bin + "/marlop\" >\"" + (dir / "out").string() + "\" 2>&1")
            .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << ReadFile(dir / "out");
    std::string log = ReadFile(dir / "errors.log");
    for (const char* part :
         {"<ProjectName>Marlop</ProjectName>", "<Version>1.0.15</Version>", "<Module>frmMarlop</Module>",
          "<Routine>Form_Load</Routine>", "<LineNumber>110</LineNumber>", "<Number>429</Number>",
          "<IndexLoop>0</IndexLoop>", "{UnInitialised Array}", "<Cancelled>False</Cancelled>",
          "<pRegistryRootKey></pRegistryRootKey>"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
}
