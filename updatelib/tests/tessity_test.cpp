// Class Tessity against a real maker-service on loopback (through http_proxy), real version files and a
// real registry hive: the outcomes of a check, the further members, the failure road through the trap,
// the dual interface and calls by name.
#include "updatelib/Tessity.h"
#include "TessityService.h"
#include "updatelib/TessityTypeLib.h"

#include "http/HTTPTransfer.h"
#include "platform/inet/tests/LoopbackServers.h"
#include "platform/shell/tests/OpenerRecord.h"

#include <core/Bstr.h>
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

// A stand-in opener that writes its first argument as a line of "opened".
std::string WriteOpener(const std::filesystem::path& dir) {
    auto path = dir / "opener";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir / "opened").string() << "'\n";
    chmod(path.c_str(), 0755);
    return path.string();
}

TEST_F(TessityTest, ShowProductPageOpensTheEncodedAddress) {
    setenv("KESMO_OPENER", WriteOpener(box.dir).c_str(), 1);
    auto tessity = rt::New<Tessity>();
    tessity->ShowProductPage("A&B #1");
    EXPECT_EQ(
        openertest::WaitForLines(box.dir / "opened", 1),
        std::vector<std::string>{"http://www.kesmo.example/products/showproduct.asp?productid=A%26B%20%231"});
    unsetenv("KESMO_OPENER");
}

// The shell cannot start its opener.
TEST_F(TessityTest, AFailedOpenIsReportedOnceAndLeavesAs65535) {
    setenv("KESMO_OPENER", (box.dir / "no-such-opener").c_str(), 1);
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

namespace {

// The name and help string GetDocumentation gives; "-" for a failure.
std::pair<std::string, std::string> Documentation(ITypeInfo* info, MEMBERID memid) {
    BSTR name = nullptr, doc = nullptr;
    if (FAILED(info->GetDocumentation(memid, &name, &doc, nullptr, nullptr))) return {"-", "-"};
    std::pair<std::string, std::string> result{platform::BstrToUtf8(name), platform::BstrToUtf8(doc)};
    SysFreeString(name);
    SysFreeString(doc);
    return result;
}

// The type library that holds the object's interface, as its first type.
ITypeLib* ContainingTypeLib(IDispatch* object) {
    ITypeInfo* itf = nullptr;
    ITypeLib* lib = nullptr;
    UINT index = 99;
    EXPECT_EQ(object->GetTypeInfo(0, 0x409, &itf), S_OK);
    if (!itf) return nullptr;
    EXPECT_EQ(itf->GetContainingTypeLib(&lib, &index), S_OK);
    EXPECT_EQ(index, 0u);
    itf->Release();
    return lib;
}

}  // namespace

// The interface: its attributes, its members' names and help strings, a method's parameter names.
TEST_F(TessityTest, TypeLibraryDescribesTheInterface) {
    auto tessity = rt::New<Tessity>();
    IDispatch* object = static_cast<_Tessity*>(tessity.Get());
    ITypeInfo* itf = nullptr;
    ASSERT_EQ(object->GetTypeInfo(0, 0x409, &itf), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(itf->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IID__Tessity);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->wTypeFlags,
              TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 2);
    EXPECT_EQ(attr->cFuncs, 8);
    itf->ReleaseTypeAttr(attr);

    struct Help {
        MEMBERID id;
        const char* name;
        const char* help;
    };
    const Help members[] = {
        {DISPID_Tessity_Data, "Data", "Returns a field value from the returned data"},
        {DISPID_Tessity_UpgradeVersion, "UpgradeVersion", "Returns the version of the upgrade product"},
        {DISPID_Tessity_CurrentVersion, "CurrentVersion",
         "Returns the current version of the checked product"},
        {DISPID_Tessity_LastError, "LastError", "Returns a description of the last error to occur"},
        {DISPID_Tessity_CheckForUpdate, "CheckForUpdate",
         "Checks the Kesmo Software website for upgrades for the specified product code"},
        {DISPID_Tessity_FormatVersion, "FormatVersion", "Formats a version from it's component parts"},
        {DISPID_Tessity_ShowProductPage, "ShowProductPage",
         "Displays the website page for the specified product"},
        {DISPID_Tessity_Login, "Login", "Logs the user into the Kesmo website"},
    };
    for (const Help& m : members)
        EXPECT_EQ(Documentation(itf, m.id), std::make_pair(std::string(m.name), std::string(m.help)))
            << m.name;
    EXPECT_EQ(Documentation(itf, MEMBERID_NIL).first, "_Tessity");
    EXPECT_EQ(Documentation(itf, 12345).first, "-");
    BSTR names[5] = {};
    UINT count = 0;
    ASSERT_EQ(itf->GetNames(DISPID_Tessity_FormatVersion, names, 5, &count), S_OK);
    ASSERT_EQ(count, 5u);
    EXPECT_EQ(platform::BstrToUtf8(names[0]), "FormatVersion");
    EXPECT_EQ(platform::BstrToUtf8(names[4]), "Delimiter");
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    itf->Release();
}

// The library's attributes and its five types (the interface, the class, two aliases of the interface,
// the results), each found by index and by GUID.
TEST_F(TessityTest, TypeLibraryListsTheClassItsAliasesAndTheResults) {
    auto tessity = rt::New<Tessity>();
    ITypeLib* lib = ContainingTypeLib(static_cast<_Tessity*>(tessity.Get()));
    ASSERT_NE(lib, nullptr);
    TLIBATTR* libAttr = nullptr;
    ASSERT_EQ(lib->GetLibAttr(&libAttr), S_OK);
    EXPECT_EQ(libAttr->guid, LIBID_KesmoTessity);
    EXPECT_EQ(libAttr->lcid, 0x409u);
    EXPECT_EQ(libAttr->wMajorVerNum, 1);
    EXPECT_EQ(libAttr->wMinorVerNum, 2);
    lib->ReleaseTLibAttr(libAttr);
    BSTR libName = nullptr, libHelp = nullptr;
    ASSERT_EQ(lib->GetDocumentation(-1, &libName, &libHelp, nullptr, nullptr), S_OK);
    EXPECT_EQ(platform::BstrToUtf8(libName), "KesmoTessity");
    EXPECT_EQ(platform::BstrToUtf8(libHelp), "Kesmo Tessity Library 1.0");
    SysFreeString(libName);
    SysFreeString(libHelp);

    struct Type {
        const char* name;
        TYPEKIND kind;
        GUID id;
        WORD major, minor, flags;
    };
    const Type types[] = {
        {"_Tessity", TKIND_DISPATCH, IID__Tessity, 1, 2,
         TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION},
        {"Tessity", TKIND_COCLASS, CLSID_Tessity, 1, 2, TYPEFLAG_FCANCREATE},
        {"Tessity___v0", TKIND_ALIAS, IID_Tessity___v0, 1, 0, TYPEFLAG_FHIDDEN},
        {"Tessity___v1", TKIND_ALIAS, IID_Tessity___v1, 1, 1, TYPEFLAG_FHIDDEN},
        {"TSResultConstants", TKIND_ENUM, GUID_TSResultConstants, 1, 0, 0},
    };
    ASSERT_EQ(lib->GetTypeInfoCount(), 5u);
    for (UINT i = 0; i < 5; ++i) {
        const Type& t = types[i];
        ITypeInfo* info = nullptr;
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, t.kind) << t.name;
        EXPECT_EQ(attr->guid, t.id) << t.name;
        EXPECT_EQ(attr->wMajorVerNum, t.major) << t.name;
        EXPECT_EQ(attr->wMinorVerNum, t.minor) << t.name;
        EXPECT_EQ(attr->wTypeFlags, t.flags) << t.name;
        EXPECT_EQ(attr->lcid, 0x409u) << t.name;
        if (t.kind == TKIND_ALIAS) {
            // An alias names _Tessity.
            EXPECT_EQ(attr->tdescAlias.vt, VT_USERDEFINED);
            ITypeInfo* named = nullptr;
            ASSERT_EQ(info->GetRefTypeInfo(attr->tdescAlias.hreftype, &named), S_OK);
            EXPECT_EQ(Documentation(named, MEMBERID_NIL).first, "_Tessity");
            named->Release();
        }
        info->ReleaseTypeAttr(attr);
        EXPECT_EQ(Documentation(info, MEMBERID_NIL).first, t.name);
        info->Release();
        ITypeInfo* byGuid = nullptr;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(t.id, &byGuid), S_OK);
        EXPECT_EQ(Documentation(byGuid, MEMBERID_NIL).first, t.name);
        byGuid->Release();
    }
    lib->Release();
}

// The class's default interface is _Tessity; the enumeration's constants carry their names as help.
TEST_F(TessityTest, TypeLibraryGivesTheClassDefaultAndTheResultConstants) {
    auto tessity = rt::New<Tessity>();
    ITypeLib* lib = ContainingTypeLib(static_cast<_Tessity*>(tessity.Get()));
    ASSERT_NE(lib, nullptr);
    ITypeInfo* cls = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_Tessity, &cls), S_OK);
    HREFTYPE ref = 0;
    INT implFlags = 0;
    ASSERT_EQ(cls->GetRefTypeOfImplType(0, &ref), S_OK);
    ASSERT_EQ(cls->GetImplTypeFlags(0, &implFlags), S_OK);
    EXPECT_EQ(implFlags, IMPLTYPEFLAG_FDEFAULT);
    ITypeInfo* dflt = nullptr;
    ASSERT_EQ(cls->GetRefTypeInfo(ref, &dflt), S_OK);
    EXPECT_EQ(Documentation(dflt, DISPID_Tessity_Login).first, "Login");
    dflt->Release();
    cls->Release();

    ITypeInfo* results = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(4, &results), S_OK);
    const std::pair<const char*, int32_t> constants[] = {{"tsrNotLoggedIn", -4},
                                                         {"tsrError", -3},
                                                         {"tsrOutdatedVersionFound", -2},
                                                         {"tsrNoUpgradeFound", 0},
                                                         {"tsrUpgradeFound", 1}};
    for (UINT i = 0; i < 5; ++i) {
        VARDESC* var = nullptr;
        ASSERT_EQ(results->GetVarDesc(i, &var), S_OK);
        EXPECT_EQ(var->varkind, VAR_CONST);
        ASSERT_TRUE(var->lpvarValue);
        EXPECT_EQ(var->lpvarValue->lVal, constants[i].second);
        EXPECT_EQ(Documentation(results, var->memid),
                  std::make_pair(std::string(constants[i].first), std::string(constants[i].first)));
        results->ReleaseVarDesc(var);
    }
    VARDESC* none = nullptr;
    EXPECT_EQ(results->GetVarDesc(5, &none), TYPE_E_ELEMENTNOTFOUND);
    results->Release();
    lib->Release();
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
