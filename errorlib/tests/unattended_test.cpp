// The report road of the core alone, in a program without the windows library: the report, the log, one
// diagnosis request and "Cancel", whether or not the component asks for a user; the library's messages go
// to standard error unless a sink takes them.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/Error.h"
#include "errorlib/Reporting.h"
#include "errorlib/modStartup.h"
#include "errorlib/tests/Service.h"
#include "errorlib/tests/Settings.h"

#include <rt/DateTimeTestHooks.h>
#include <rt/ObjPtr.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kKey = "Software\\Kesmo Software\\ErrorHandling";

// A private registry and data home per test, and a fixed clock.
class Core : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = drive::UseTestFolder("orbalt-core");
        rt::SetClockForTesting([] { return std::chrono::system_clock::from_time_t(1780000000); });
    }
    void TearDown() override {
        modStartup::SetMessageSink(nullptr);
        rt::SetClockForTesting(nullptr);
        fs::remove_all(dir);
    }
    rt::ObjPtr<Error> Report(int32_t number) {
        auto e = rt::New<Error>();
        e->ErrorHandler(number, "Marlop", "frmMarlop", "CheckProducts", "Object variable not set", 365,
                        "<Variables>\r\n    <a>1</a>\r\n</Variables>\r\n", "1.0.15");
        return e;
    }
    fs::path dir;
};

TEST_F(Core, NoWindowsLibraryIsLinkedIn) {
    EXPECT_EQ(orbalt::Windows(), nullptr);
}

// Unattended, or wanting a user the program cannot show: the same road, which waits for nobody.
TEST_F(Core, AReportIsLoggedDiagnosedOnceAndCancelled) {
    for (const char* unattended : {"True", "False"}) {
        SCOPED_TRACE(unattended);
        Service service(
            "<!--\r\nincidentid:42\r\naction:Retry\r\nend error response -->\r\n\r\n<p>detail</p>");
        const fs::path log = dir / (std::string(unattended) + ".log");
        SetMachine(kKey, "Unattended", unattended);
        SetMachine(kKey, "LogFile", log.string());
        SetMachine(kKey, "WebHelpURL", service.URL());
        fs::remove_all(dir / "data");
        auto e = Report(91);
        EXPECT_EQ(e->Action, "Cancel");
        EXPECT_EQ(e->ErrorText, ExpectedReport(91));
        EXPECT_EQ(ReadFile(log), ExpectedReport(91) + "\r\n");
        ASSERT_EQ(service.bodies.size(), 1u);
        EXPECT_EQ(service.bodies[0].rfind("ProjectName=Marlop&ProjectVersion=%31%2E%30%2E%31%35", 0), 0u);
        EXPECT_NE(service.bodies[0].find("&IsRefresh=False"), std::string::npos);
        EXPECT_EQ(DiagnosisClient::Current().Action, "Retry");  // advice read, not followed
        const std::string page = ReadFile(orbalt::SavedPagePath(e->ID()));
        EXPECT_NE(page.find("<p>detail</p>\r\n"), std::string::npos);
    }
}

// The log's failure message: standard error without a sink; the sink when someone is there to read it,
// never in an unattended report.
TEST_F(Core, MessagesGoToTheSinkOnlyWithAUser) {
    const std::string path = (dir / "missing" / "log.txt").string();
    const std::string line =
        "orbalt: Log file error: Error details could not be written to the error log file '" + path +
        "'.  Error details will be copied to the clipboard.\n";
    SetMachine(kKey, "LogFile", path);
    const struct {
        const char* unattended;
        bool sink;
        bool told;
    } cases[] = {{"False", false, false}, {"True", true, false}, {"False", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.unattended) + (c.sink ? " with a sink" : " without a sink"));
        SetMachine(kKey, "Unattended", c.unattended);
        std::vector<std::string> told;
        if (c.sink)
            modStartup::SetMessageSink([&](const std::string& Text, const std::string& Title, uint32_t) {
                told.push_back(Title + ": " + Text);
            });
        ::testing::internal::CaptureStderr();
        auto e = Report(91);
        const std::string written = ::testing::internal::GetCapturedStderr();
        modStartup::SetMessageSink(nullptr);
        EXPECT_EQ(e->Action, "Cancel");
        EXPECT_EQ(written.find(line) != std::string::npos, !c.told) << written;
        ASSERT_EQ(told.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ("orbalt: " + told[0] + "\n", line);
        }
    }
}

}  // namespace
