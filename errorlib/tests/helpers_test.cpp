// The string table, text helpers, registry wrapper and failure message of the error reporting library.
#include "errorlib/DiagnosisClient.h"
#include "errorlib/Error.h"
#include "errorlib/Registry.h"
#include "errorlib/StringTable.h"
#include "errorlib/modMain.h"
#include "errorlib/modStartup.h"

#include <rt/Error.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace modMain;

namespace {

// A message of the library as its sink is given it.
struct Told {
    std::string Text, Title;
    uint32_t Type;
};

// A private registry folder per test, and the library's messages recorded.
class Helpers : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orbalt-helpers-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::setenv("KESMO_REGISTRY_DIR", dir.c_str(), 1);
        modStartup::SetMessageSink([this](const std::string& Text, const std::string& Title, uint32_t Type) {
            boxes.push_back({Text, Title, Type});
        });
    }
    void TearDown() override {
        modStartup::SetMessageSink(nullptr);
        fs::remove_all(dir);
    }
    fs::path dir;
    std::vector<Told> boxes;
};

TEST(StringTable, EveryIdFrom101To171HasAText) {
    for (int32_t id = 101; id <= 171; ++id) EXPECT_NE(strings::Lookup(id), nullptr) << id;
    EXPECT_EQ(strings::Lookup(100), nullptr);
    EXPECT_EQ(strings::Lookup(172), nullptr);
}

TEST(StringTable, TextsAsShownWithTheirBlanksAndTypos) {
    struct Case {
        int32_t id;
        const char* text;
    } cases[] = {
        {104, "Please provide as much information as you can detailing the events leading to this error.  "},
        {110, "An internet connection error occured"},
        {127,
         "An unexpected error has occured in the application you were using, the details are displayed "
         "below for information.  "},
        {135,
         "You have encountered this error before.  You can either refresh the diagnosis information (to see "
         "if a resolution or fix is now availabe) or view the existing diagnosis."},
        {149, "Error Report "},
        {156, "This diagnosis was obtained on %1%.\""},
        {157, "  The status of this error may have changed since then."},
        {169,
         "Please specify a Server name and port number.  If you unsure what port number to use, leave the "
         "default of 80."},
        {171, "Please do not edit this part"},
    };
    for (const auto& c : cases) EXPECT_EQ(LS(c.id), c.text) << c.id;
}

TEST_F(Helpers, LSOfAnUnknownIdShowsTheFailureAndRaises65535) {
    try {
        LS(172);
        FAIL();
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 65535);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, "Error");
    EXPECT_EQ(boxes[0].Type, 16u);  // critical icon, OK only
    EXPECT_NE(boxes[0].Text.find("in module 'modMain', block 'LS', line number 3175."), std::string::npos);
}

TEST(ParseForParameters, FillsPlaceholders) {
    struct Case {
        std::string text;
        std::vector<rt::Variant> args;
        std::string expected;
    } cases[] = {
        {"%2% before %1%", {rt::Variant("a"), rt::Variant("b")}, "b before a"},
        {LS(150), {rt::Variant(int32_t{5})}, "Error 5 -  returned when attempting to open a mail session"},
        {"no percent", {}, "no percent"},
        {"single % sign", {rt::Variant("x")}, "single % sign"},
        {"%1%%1%", {rt::Variant("%1%")}, "%1%%1%"},
        {"%1% and %1%", {rt::Variant("x")}, "x and x"},
        {LS(156), {rt::Variant("1/2/2026")}, "This diagnosis was obtained on 1/2/2026.\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseForParameters(c.text, c.args), c.expected) << c.text;
}

TEST_F(Helpers, ParseForParametersRefusesPlaceholderZero) {
    EXPECT_THROW(ParseForParameters("a %% b", {}), rt::Error);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text.find("block 'ParseForParameters'"), std::string::npos);
}

TEST(Field, CutsAtTheDelimiter) {
    struct Case {
        std::string text, delim;
        int32_t n;
        std::string expected;
    } cases[] = {
        {"abc", ",", 1, "abc"}, {"abc", ",", 2, ""},   {"a,b,c", ",", 0, "a"},     {"a,b,c", ",", -3, "a"},
        {"a,,c", ",", 2, ""},   {"a,,c", ",", 3, "c"}, {"a\r\nb", "\r\n", 2, "b"}, {"", ",", 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Field(c.text, c.delim, c.n), c.expected) << c.text << " " << c.n;
}

TEST(Field, LongFieldsHaveNoLimit) {
    std::string big(100000, 'x');
    EXPECT_EQ(Field("a," + big + ",b", ",", 2), big);
}

TEST(Split, StopsAtTheFirstEmptyField) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"a,b,,c", {"a", "b"}}, {"a,b,", {"a", "b"}}, {"", {}}, {",a", {}}, {"one", {"one"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list{"stale"};
        Split(c.text, ",", list);
        EXPECT_EQ(list, c.expected) << c.text;
    }
}

TEST(Split, ManyFieldsInLinearTime) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "x\r\n";
    std::vector<std::string> list;
    Split(text, "\r\n", list);
    EXPECT_EQ(list.size(), 200000u);
}

TEST(EncodeString, KeepsAToZAndEqualsOnly) {
    EXPECT_EQ(EncodeString("Az=_\\[]^`"), "Az=_\\[]^`");
    EXPECT_EQ(EncodeString(" 7\n%&"), "%20%37%0A%25%26");
    EXPECT_EQ(EncodeString("\xC3\xA9"), "%C3%A9");
}

TEST_F(Helpers, FileInfoOfAMissingBareNameGivesEmptyAndTheSystemPath) {
    std::string name = "no-such-kesmo-file.dll";
    rt::Variant info = FileInfo(name, ".");
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_EQ(name, "/usr/lib/no-such-kesmo-file.dll");
}

TEST_F(Helpers, FileInfoDescribesAVersionedFile) {
    struct Case {
        const char* version;
        const char* flags;
        const char* os;
        const char* expected;
    } cases[] = {
        {"1.0.0.15", "0", "0x40004", "Ver 1.0.0.15, Status , target NT-Win32"},
        {"40000.2.3.4", "0x21", "0x10001", "Ver 40000.2.3.4, Status Debug Special , target DOS-Win16"},
        {"1.2.3.4", "0x3F", "0x7",
         "Ver 1.2.3.4, Status Debug PreRel Patched Private Info Special , target Unknown"},
    };
    std::string tool = std::string(std::getenv("KESMO_BIN_DIR")) + "/verfixture";
    for (const auto& c : cases) {
        std::string name = (dir / "fixture.dll").string();
        std::string cmd = tool + " --pe32 " + name + " --version " + c.version + " --flags " + c.flags +
                          " --os " + c.os + " > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        EXPECT_EQ(FileInfo(name, ".").AsString(), c.expected);
        EXPECT_EQ(name, (dir / "fixture.dll").string());  // a path keeps its name
    }
}

TEST(GetWindowsUserName, GivesTheAccountName) {
    EXPECT_FALSE(GetWindowsUserName().empty());
}

TEST_F(Helpers, RegistryReadsAndWritesForgivingly) {
    Registry reg;
    const std::string key = "Software\\Kesmo Test";
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "V"), "");
    EXPECT_FALSE(reg.DoesKeyExist(HKEY_CURRENT_USER, key));
    reg.SetKeyValue(HKEY_CURRENT_USER, key, "V", rt::Variant("x"), REG_SZ);  // no key: nothing written
    reg.CreateNewKey(HKEY_CURRENT_USER, key);
    EXPECT_TRUE(reg.DoesKeyExist(HKEY_CURRENT_USER, key));
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "V"), "");
    reg.SetKeyValue(HKEY_CURRENT_USER, key, "V", rt::Variant("text"), REG_SZ);
    reg.SetKeyValue(HKEY_CURRENT_USER, key, "Empty", rt::Variant(""), REG_SZ);
    reg.SetKeyValue(HKEY_CURRENT_USER, key, "B", rt::Variant(true), REG_SZ);
    reg.SetKeyValue(HKEY_CURRENT_USER, key, "D", rt::Variant(int32_t{1234}), REG_DWORD);
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "V"), "text");
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "Empty"), "");
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "B"), "True");
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "D"), "1234");
    // REG_SZ counts its NUL; binary values read as "".
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &h), 0);
    DWORD type = 0, size = 0;
    RegQueryValueExA(h, "V", nullptr, &type, nullptr, &size);
    EXPECT_EQ(size, 5u);
    const BYTE bin[] = {1, 2};
    RegSetValueExA(h, "Bin", 0, REG_BINARY, bin, 2);
    RegCloseKey(h);
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "Bin"), "");
    reg.CreateNewKey(HKEY_CURRENT_USER, key);  // keeps the values
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "V"), "text");
    reg.DeleteValue(HKEY_CURRENT_USER, key, "V");
    EXPECT_EQ(reg.GetKeyValue(HKEY_CURRENT_USER, key, "V"), "");
}

TEST_F(Helpers, RegistryPresetPaths) {
    Registry reg;
    reg.CreateNewKey(HKEY_CURRENT_USER, "Software\\A\\G");
    reg.SetKeyValue(HKEY_CURRENT_USER, "Software\\A\\G", "V", rt::Variant("in group"), REG_SZ);
    reg.SetKeyValue(HKEY_CURRENT_USER, "Software\\A", "V", rt::Variant("in A"), REG_SZ);
    reg.SetPresetPreDefinedKey(static_cast<int32_t>(reinterpret_cast<intptr_t>(HKEY_CURRENT_USER)));
    reg.SetPresetKeyName("Software\\A");
    EXPECT_EQ(reg.GetPresetValue("V", "G"), "in group");
    EXPECT_EQ(reg.GetPresetValue("V", ""), "in A");
    reg.SetPresetKeyName("");
    EXPECT_EQ(reg.GetPresetValue("V", "Software\\A\\G"), "in group");
}

TEST(FailureMessage, ThreeParagraphsSeparatedByTwoCRs) {
    rt::Error e(91, "It's \"broken\"");
    EXPECT_EQ(
        modStartup::FailureMessage("Error", "ErrorHandler", 365, e),
        "An unexpected error has occured in the Kesmo Software Error Handling component.\r\r"
        "Error number 91, 'It's \"broken\"' in module 'Error', block 'ErrorHandler', line number 365.\r\r"
        "Please report this error to support@kesmo.example");
}

TEST_F(Helpers, ProxySettingsRead) {
    Registry reg;
    reg.CreateNewKey(HKEY_CURRENT_USER, kUserKey);
    struct Case {
        const char* port;
        int32_t expected;
    } cases[] = {{"", 80},       {"0", 80},         {"abc", 80},
                 {"8080", 8080}, {"8080xyz", 8080}, {"99999999999", 80},
                 {"-5", 80},     {"65536", 80},     {"65535", 65535}};
    for (const auto& c : cases) {
        reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "ProxyPort", rt::Variant(c.port), REG_SZ);
        reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "CustomSettings", rt::Variant("true"), REG_SZ);
        reg.SetKeyValue(HKEY_CURRENT_USER, kUserKey, "UseProxy", rt::Variant("True"), REG_SZ);
        ReadProxySettings();
        EXPECT_EQ(gProxyPort, c.expected) << c.port;
        EXPECT_FALSE(gCustomSettings);
        EXPECT_TRUE(gUseProxy);
    }
}

}  // namespace

namespace {
// Restores an environment variable at the end of a test.
struct KeepEnv {
    std::string name;
    std::optional<std::string> value;
    explicit KeepEnv(std::string n) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) value = v;
    }
    ~KeepEnv() {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

fs::perms Mode(const fs::path& p) {
    return fs::symlink_status(p).permissions() & fs::perms::mask;
}
}  // namespace

// The folder of saved pages is the user's alone: made with mode 0700 under the data home, else under the
// home the password database names; a folder of another shape (a link, writable by others) is refused.
TEST_F(Helpers, SavedPagesLiveInAFolderOfTheUsersOwn) {
    KeepEnv xdg("XDG_DATA_HOME"), home("HOME");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const std::string folder = orbalt::DiagnosisFolder();
    EXPECT_EQ(folder, (dir / "data" / "kesmo" / "orbalt").string());
    EXPECT_EQ(Mode(dir / "data" / "kesmo" / "orbalt"), fs::perms::owner_all);
    EXPECT_EQ(Mode(dir / "data" / "kesmo"), fs::perms::owner_all);
    EXPECT_EQ(orbalt::SavedPagePath("a/b c"), folder + "/a_b_c.html");

    // Writable by others, or a link to somewhere else: no folder, no page.
    fs::permissions(dir / "data" / "kesmo" / "orbalt", fs::perms::all);
    EXPECT_EQ(orbalt::DiagnosisFolder(), "");
    EXPECT_EQ(orbalt::SavedPagePath("x"), "");
    fs::remove_all(dir / "data" / "kesmo" / "orbalt");
    fs::create_directories(dir / "elsewhere");
    fs::permissions(dir / "elsewhere", fs::perms::owner_all);
    fs::create_directory_symlink(dir / "elsewhere", dir / "data" / "kesmo" / "orbalt");
    EXPECT_EQ(orbalt::DiagnosisFolder(), "");

    // A relative data home and no HOME: the password database's home, never /tmp.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::unsetenv("HOME");
    const std::string fallback = orbalt::DiagnosisFolder();
    EXPECT_EQ(fallback.rfind("/tmp/", 0), std::string::npos) << fallback;
    if (!fallback.empty()) {
        EXPECT_TRUE(fallback.ends_with("/.local/share/kesmo/orbalt")) << fallback;
    }
}

// A page is replaced whole through a new file: a link planted at its name is replaced, not written through.
TEST_F(Helpers, ASavedPageIsWrittenThroughANewFileAndRenamed) {
    fs::create_directories(dir / "pages");
    const fs::path page = dir / "pages" / "e.html";
    const fs::path victim = dir / "victim.txt";
    { std::ofstream(victim) << "keep"; }
    fs::create_symlink(victim, page);
    ASSERT_TRUE(orbalt::WriteSavedPage(page.string(), "<p>page</p>"));
    EXPECT_FALSE(fs::is_symlink(page));
    std::ifstream in(page);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "<p>page</p>");
    std::ifstream kept(victim);
    std::string still((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(still, "keep");
    EXPECT_EQ(Mode(page), fs::perms::owner_read | fs::perms::owner_write);
    // Nothing is left beside it, and a missing folder is a plain failure.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pages"), fs::directory_iterator{}), 1);
    EXPECT_FALSE(orbalt::WriteSavedPage((dir / "missing" / "e.html").string(), "x"));
    EXPECT_FALSE(orbalt::WriteSavedPage("", "x"));
}
