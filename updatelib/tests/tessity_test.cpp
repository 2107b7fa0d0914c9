// Class Tessity against a real maker-service on loopback (through http_proxy), real version files and a
// real registry hive: the outcomes of a check, the further members, the failure road through the trap,
// the dual interface and calls by name.
#include "updatelib/Tessity.h"
#include "TessityService.h"
#include "updatelib/TessityTypeLib.h"

#include "http/HTTPTransfer.h"
#include "platform/inet/tests/LoopbackServers.h"

#include <com/Bstr.h>
#include <rt/Dispatch.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

using tessityfixture::Sandbox;
using tessityfixture::TestService;

struct TessityTestAccess {
    static void LogOut(Tessity& t) { t.pLoggedIn = false; }
};

namespace {

class TessityTest : public ::testing::Test {
  protected:
    TessityTest() : service(box) {
        record = (box.dir / "record").string();
        tessityfixture::RegisterRecorder(record);
    }
    std::vector<std::vector<std::string>> Calls() const { return tessityfixture::ReadRecord(record); }

    Sandbox box;
    TestService service;
    std::string record;
};

TEST_F(TessityTest, OutcomesOfACheck) {
    struct Case {
        const char* code;
        TSResultConstants result;
        const char* lastError;
        const char* current;
        const char* upgrade;
    } cases[] = {
        {"UP", tsrUpgradeFound, "", "1.00.0010", "1.00.0011"},
        {"SAME", tsrNoUpgradeFound, "", "1.00.0010", "1.00.0010"},
        {"OLD", tsrOutdatedVersionFound, "", "1.00.0010", "1.00.0009"},
        {"TEN", tsrUpgradeFound, "", "9.00.0000", "10.00.0000"},
        {"SHORT", tsrNoUpgradeFound, "", "1.00.0010", "1.0.0010"},
        {"ERR", tsrError, "Product withdrawn", "1.00.0010", ""},
        {"BLANKERR", tsrError, "  ", "1.00.0010", ""},
        {"BROKEN", tsrError, "Error obtaining data", "1.00.0010", ""},
        {"PORTAL", tsrError, "Invalid return data", "1.00.0010", ""},
        {"NOVERSION", tsrError, "Invalid return data", "1.00.0010", ""},
        {"PLAIN", tsrUpgradeFound, "", "", "1.00.0001"},
        {"PLAINEMPTY", tsrNoUpgradeFound, "", "", ""},
        {"A&B #1", tsrNoUpgradeFound, "", "1.00.0010", "1.00.0010"},
        {"NOBODY", tsrError, "Primary version file not specified", "", ""},
        {"FOLDER", tsrError, "Primary version file not found", "", ""},
        {"GONE", tsrError, "Primary version file not found", "", ""},
    };
    auto tessity = rt::New<Tessity>();
    for (const Case& c : cases) {
        EXPECT_EQ(tessity->CheckForUpdate(c.code), c.result) << c.code;
        EXPECT_EQ(tessity->LastError(), c.lastError) << c.code;
        EXPECT_EQ(tessity->CurrentVersion(), c.current) << c.code;
        EXPECT_EQ(tessity->UpgradeVersion(), c.upgrade) << c.code;
    }
    // None of these is a fault: nothing was reported.
    EXPECT_TRUE(Calls().empty());
}

// An answer beyond what the service ever sends is not read on: a failed fetch, not a fault.
TEST_F(TessityTest, AnOverlongAnswerIsAFailedFetch) {
    inettest::RawServer huge(inettest::RawServer::answer("HTTP/1.0 200 OK\r\n\r\n<Result><Version>1.00.0011" +
                                                         std::string(kServiceAnswerLimit, ' ') +
                                                         "</Version></Result>"));
    tessityfixture::UseProxy(huge.port());
    auto tessity = rt::New<Tessity>();
    EXPECT_EQ(tessity->CheckForUpdate("UP"), tsrError);
    EXPECT_EQ(tessity->LastError(), "Error obtaining data");
    EXPECT_EQ(tessity->UpgradeVersion(), "");
    EXPECT_TRUE(Calls().empty());
}

// Checks read the registry and the version file afresh: what another process changed, even after a long
// quiet spell, is what the next check sees.
TEST_F(TessityTest, TheNextCheckSeesWhatAnotherProcessChanged) {
    auto tessity = rt::New<Tessity>();
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));  // registry and files have settled
    EXPECT_EQ(tessity->CheckForUpdate("UP"), tsrUpgradeFound);
    EXPECT_EQ(tessity->CheckForUpdate("UP"), tsrUpgradeFound);
    const auto newer = (box.dir / "newer.exe").string();
    tessityfixture::WriteVersionFile(newer, "1.0.0.11");
    const pid_t child = fork();
    if (child == 0) {
        tessityfixture::SetPrimaryVersionFile("UP", newer);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(tessity->CheckForUpdate("UP"), tsrNoUpgradeFound);
    EXPECT_EQ(tessity->CurrentVersion(), "1.00.0011");
    // The file itself replaced in place: its new version is read.
    tessityfixture::WriteVersionFile(newer, "1.0.0.12");
    EXPECT_EQ(tessity->CheckForUpdate("UP"), tsrOutdatedVersionFound);
    EXPECT_EQ(tessity->CurrentVersion(), "1.00.0012");
}

TEST_F(TessityTest, TheProductCodeIsSentEncodedAndTheAgentIsTheLibrary) {
    auto tessity = rt::New<Tessity>();
    tessity->CheckForUpdate("A&B #1");
    auto seen = service.service->Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "http://www.kesmo.example/apps/marlop/marlop.asp?productid=A%26B%20%231&userid=0");
}

TEST_F(TessityTest, DataReadsTheLastAnswerRaw) {
    auto tessity = rt::New<Tessity>();
    EXPECT_EQ(tessity->Data("Version"), "");
    EXPECT_TRUE(tessity->Login());
    ASSERT_EQ(tessity->CheckForUpdate("UP"), tsrUpgradeFound);
    EXPECT_EQ(tessity->Data("RequiresLicenseKey"), "1");
    EXPECT_EQ(tessity->Data("requireslicensekey"), "1");
    EXPECT_EQ(tessity->Data("Version"), "1%2E00%2E0011");
    EXPECT_EQ(tessity->Data("Missing"), "");
    // A check that ends before an answer leaves an empty document.
    tessity->CheckForUpdate("NOBODY");
    EXPECT_EQ(tessity->Data("Version"), "");
    tessity->CheckForUpdate("BROKEN");
    EXPECT_EQ(tessity->Data("Version"), "");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TessityTest, NotLoggedInChangesNothing) {
    auto tessity = rt::New<Tessity>();
    tessity->CheckForUpdate("ERR");
    TessityTestAccess::LogOut(*tessity);
    EXPECT_EQ(tessity->CheckForUpdate("UP"), tsrNotLoggedIn);
    EXPECT_EQ(tessity->LastError(), "Product withdrawn");
    EXPECT_EQ(tessity->Data("Version"), "9%2E00%2E0000");
}

TEST_F(TessityTest, FormatVersion) {
    auto tessity = rt::New<Tessity>();
    EXPECT_EQ(tessity->FormatVersion(1, 2, 3), "1.02.0003");
    EXPECT_EQ(tessity->FormatVersion(1, 2, 3, "-"), "1-02-0003");
    EXPECT_EQ(tessity->FormatVersion(12, 345, 67890), "12.345.67890");
    EXPECT_EQ(tessity->FormatVersion(1, -5, 0, ""), "1-050000");
    EXPECT_EQ(tessity->FormatVersion(1, 0, 10), "1.00.0010");
}

std::string WriteOpener(const std::filesystem::path& dir, int exitCode) {
    auto path = dir / ("opener" + std::to_string(exitCode));
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir / "opened").string() << "'\nexit "
                        << exitCode << "\n";
    chmod(path.c_str(), 0755);
    return path.string();
}

TEST_F(TessityTest, ShowProductPageOpensTheEncodedAddress) {
    setenv("KESMO_OPENER", WriteOpener(box.dir, 0).c_str(), 1);
    auto tessity = rt::New<Tessity>();
    tessity->ShowProductPage("A&B #1");
    std::string opened;
    std::getline(std::ifstream(box.dir / "opened"), opened);
    EXPECT_EQ(opened, "http://www.kesmo.example/products/showproduct.asp?productid=A%26B%20%231");
    unsetenv("KESMO_OPENER");
}

TEST_F(TessityTest, AFailedOpenIsReportedOnceAndLeavesAs65535) {
    setenv("KESMO_OPENER", WriteOpener(box.dir, 1).c_str(), 1);
    auto tessity = rt::New<Tessity>();
    int32_t number = 0;
    try {
        tessity->ShowProductPage("UP");
    } catch (const rt::Error& e) {
        number = e.Number();
    }
    EXPECT_EQ(number, 65535);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "-2147220003");
    EXPECT_EQ(calls[0][2], "Tessity");
    EXPECT_EQ(calls[0][3], "ShowProductPage");
    EXPECT_EQ(calls[0][4], "Operation Failed");
    EXPECT_EQ(calls[0][5], "1020");
    const std::string& context = calls[0][6];
    EXPECT_NE(context.find("<LocalVariables>\r\n    "
                           "<Data>http://www.kesmo.example/products/showproduct.asp?productid=UP</Data>"),
              std::string::npos)
        << context;
    EXPECT_NE(context.find("<ModuleVariables>\r\n    <pLastError></pLastError>\r\n"), std::string::npos)
        << context;
    EXPECT_NE(
        context.find("    <pLoggedIn>True</pLoggedIn>\r\n    <pUserId>0</pUserId>\r\n</ModuleVariables>"),
        std::string::npos)
        << context;
    EXPECT_NE(context.find("<GlobalVariables>\r\n    <OldFormat>"), std::string::npos) << context;
    EXPECT_NE(context.find("<Parameters>\r\n    <ProductCode>UP</ProductCode>\r\n</Parameters>"),
              std::string::npos)
        << context;

    // Through the dual interface the same failure is the HRESULT of 65535.
    BSTR code = platform::Utf8ToBstr("UP");
    EXPECT_EQ(static_cast<_Tessity*>(tessity.Get())->ShowProductPage(code), static_cast<HRESULT>(0x800AFFFF));
    SysFreeString(code);
    EXPECT_EQ(Calls().size(), 2u);
    unsetenv("KESMO_OPENER");
}

TEST_F(TessityTest, IdentityAndCallsByName) {
    auto tessity = rt::New<Tessity>();
    void* current = nullptr;
    for (const IID* iid : {&IID__Tessity, &IID_Tessity___v0, &IID_Tessity___v1}) {
        void* itf = nullptr;
        ASSERT_EQ(tessity->QueryInterface(*iid, &itf), S_OK);
        if (!current) current = itf;
        EXPECT_EQ(itf, current);
        static_cast<IUnknown*>(itf)->Release();
    }
    // The member table is the type information: names, ids and order as registered.
    const auto& members = tessity->GetClass().Members();
    ASSERT_EQ(members.size(), tessitytypes::kMembers.size());
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].Name, tessitytypes::kMembers[i].Name);
        EXPECT_EQ(members[i].Id, tessitytypes::kMembers[i].Id);
    }
    IDispatch* object = static_cast<rt::Object*>(tessity.Get());
    EXPECT_EQ(rt::Invoke(object, "FormatVersion", 1, 0, 10), rt::Variant("1.00.0010"));
    EXPECT_EQ(rt::Invoke(object, "CheckForUpdate", "OLD"), rt::Variant(int32_t{tsrOutdatedVersionFound}));
    EXPECT_EQ(rt::Get(object, "Data", "Version"), rt::Variant("1%2E00%2E0009"));
    EXPECT_EQ(rt::Get(object, "upgradeversion"), rt::Variant("1.00.0009"));
    EXPECT_EQ(rt::Invoke(object, "Login"), rt::Variant(true));
}

}  // namespace
