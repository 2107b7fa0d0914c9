// The wizard's registry helpers, settings, registration, file test and file-version copy on real hives.
#include <forms/CommandButton.h>
#include <forms/Form.h>
#include <forms/ImageList.h>
#include <gdi/qtapp.h>
#include <rt/App.h>
#include <rt/Error.h>
#include <version/VersionBlock.h>

#include <QWidget>

#include <fstream>

#include "VerFixture.h"
#include "WizardFixture.h"
#include "updatelib/modFileVersion.h"
#include "wizard/modMarlop.h"
#include "wizard/modRegistryEnumeration.h"
#include "wizard/modTovApplication.h"
#include "wizard/modTovFileBasic.h"

using namespace wizardtest;
using modTovApplication::pRegistryRootKey;

namespace {

class ModulesTest : public WizardTest {
  protected:
    void TearDown() override {
        rt::App().SetTitle("Kesmo Marlop Wizard");
        pRegistryRootKey.clear();
        WizardTest::TearDown();
    }
    std::string WriteVersionFile(const std::string& name, const std::string& version) {
        platform::version::VersionInfo info;
        platform::version::ParseVersion(version, info.fileVersion);
        info.productVersion = info.fileVersion;
        auto block = platform::version::BuildBlock(info);
        std::string path = (dir / name).string();
        verfixture::WriteFile(path, verfixture::MakeFile(verfixture::Format::Pe32, block));
        return path;
    }
};

const char* const Machine = "SOFTWARE\\Kesmo Software\\Test";

class frmTagged : public forms::Form {
  public:
    forms::CommandButton cmdLower{this, "cmdLower"};
    forms::CommandButton cmdUpper{this, "cmdUpper"};
    forms::CommandButton cmdPadded{this, "cmdPadded"};
    forms::CommandButton cmdOther{this, "cmdOther"};
    forms::ImageList imlIcons{this, "imlIcons"};

  protected:
    void Design() override {
        cmdLower.SetTag("e");
        cmdUpper.SetTag("E");
        cmdPadded.SetTag(" e");
        cmdOther.SetTag("x");
        imlIcons.SetTag("e");
    }
};

}  // namespace

// Tags match whole in any letter case; a control already in the state asked for stays in it, and the
// image list, which has no enabled state, is passed over.
TEST_F(ModulesTest, SetTagControlsSetsTheControlsTaggedAlikeInAnyLetterCase) {
    platform::EnsureQtApplication();
    auto form = rt::New<frmTagged>();
    form->Load();
    form->cmdUpper.SetEnabled(false);
    struct Step {
        bool enabled;
        const char* tag;
        bool lower, upper, padded, other;
    } const steps[] = {
        {false, "e", false, false, true, true}, {false, "E", false, false, true, true},
        {true, "E", true, true, true, true},    {false, "X", true, true, true, false},
        {true, " e", true, true, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.tag) + (s.enabled ? " enabled" : " disabled"));
        modMarlop::SetTagControls(*form, s.enabled, rt::Variant(s.tag));
        EXPECT_EQ(form->cmdLower.Enabled(), s.lower);
        EXPECT_EQ(form->cmdUpper.Enabled(), s.upper);
        EXPECT_EQ(form->cmdPadded.Enabled(), s.padded);
        EXPECT_EQ(form->cmdOther.Enabled(), s.other);
        EXPECT_EQ(form->cmdLower.Widget()->isEnabled(), s.lower);
        EXPECT_EQ(form->cmdUpper.Widget()->isEnabled(), s.upper);
    }
    form->Unload();
}

TEST_F(ModulesTest, AddRightAppendsOnlyWhatIsMissing) {
    struct Case {
        const char *data, *right, *expected;
    } cases[] = {
        {"/opt/kesmo/", "/", "/opt/kesmo/"},
        {"/opt/kesmo", "/", "/opt/kesmo/"},
        {"report.TXT", ".txt", "report.TXT"},
        {"abc", "", "abc"},
        {"", "/", "/"},
        {"x", "long tail", "xlong tail"},
    };
    for (const auto& c : cases) EXPECT_EQ(modTovApplication::AddRight(c.data, c.right), c.expected) << c.data;
}

TEST_F(ModulesTest, PerUserKeyFollowsTitleRootKeyAndExtraPath) {
    struct Case {
        const char *title, *root, *extra, *expected;
    } cases[] = {
        {"Kesmo Marlop Wizard", "", "", "SOFTWARE\\Kesmo Software\\Marlop Wizard\\Version 1\\"},
        {"KESMO Marlop Wizard", "", "", "SOFTWARE\\Kesmo Software\\KESMO Marlop Wizard\\Version 1\\"},
        {"Kesmo Marlop Wizard", "", "Columns", "SOFTWARE\\Kesmo Software\\Marlop Wizard\\Version 1\\Columns"},
        {"Kesmo Tools Marlop", "Tools", "", "SOFTWARE\\Kesmo Software\\Tools\\Marlop\\Version 1\\"},
        {"Kesmo Marlop", "Tools\\", "", "SOFTWARE\\Kesmo Software\\Tools\\Marlop\\Version 1\\"},
    };
    for (const auto& c : cases) {
        rt::App().SetTitle(c.title);
        modTovApplication::InitApp(0, c.root);
        EXPECT_EQ(modTovApplication::zDefineKeyPath(c.extra), c.expected) << c.title << " / " << c.root;
    }
    modTovApplication::InitApp(0, "Tools");
    EXPECT_EQ(pRegistryRootKey, "Tools\\");
    modTovApplication::InitApp(0, "");
    EXPECT_EQ(pRegistryRootKey, "");
}

TEST_F(ModulesTest, InitAppRegistersByMode) {
    const std::string appPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wizard_test";
    const std::string installPaths = "Software\\Kesmo Software\\Install Paths";
    const std::string folder = rt::App().Path() + "/";

    modTovApplication::InitApp(0, "");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, installPaths, "Kesmo Marlop Wizard 1").first, 0u);

    modTovApplication::InitApp(2, "");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, appPaths, "").first, 0u);
    auto install = ReadRaw(HKEY_LOCAL_MACHINE, installPaths, "Kesmo Marlop Wizard 1");
    EXPECT_EQ(install.first, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(install.second, folder + std::string(1, '\0'));

    modTovApplication::InitApp(1, "");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, appPaths, "").second,
              folder + "wizard_test" + std::string(1, '\0'));
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, appPaths, "Path").second, folder + std::string(1, '\0'));

    // An "ApplicationPath" setting replaces the program's folder, with a slash added.
    modTovApplication::SetAppValue("ApplicationPath", rt::Variant("/srv/kesmo"), "", 0);
    EXPECT_EQ(modTovApplication::AppPath(), "/srv/kesmo/");
    modTovApplication::InitApp(2, "");
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, installPaths, "Kesmo Marlop Wizard 1").second,
              std::string("/srv/kesmo/") + '\0');
}

TEST_F(ModulesTest, RegistryValuesByKind) {
    PutString(HKEY_LOCAL_MACHINE, Machine, "Text", "Kesmo Tessity");
    PutDword(HKEY_LOCAL_MACHINE, Machine, "Number", 0xFFFFFFFF);
    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, Machine, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    const BYTE bin[] = {1, 2, 3};
    RegSetValueExA(h, "Binary", 0, REG_BINARY, bin, 3);
    RegSetValueExA(h, "EmptyText", 0, REG_SZ, bin, 0);
    RegSetValueExA(h, "Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcd"), 4);
    const std::string longText(1000, 'k');
    RegSetValueExA(h, "LongText", 0, REG_SZ, reinterpret_cast<const BYTE*>(longText.c_str()), 1001);
    const BYTE eight[] = {7, 0, 0, 0, 1, 0, 0, 0};
    RegSetValueExA(h, "ShortNumber", 0, REG_DWORD, eight, 2);
    RegSetValueExA(h, "LongNumber", 0, REG_DWORD, eight, 8);
    RegCloseKey(h);

    auto get = [](const char* key, const char* name) {
        return modTovApplication::GetRegistryValue(key, name, HKEY_LOCAL_MACHINE, rt::Variant("default"));
    };
    EXPECT_EQ(get(Machine, "Text").AsString(), "Kesmo Tessity");
    EXPECT_EQ(get(Machine, "Number").Kind(), rt::vbLong);
    EXPECT_EQ(get(Machine, "Number").AsLong(), -1);
    EXPECT_EQ(get(Machine, "Binary").AsString(), "default");
    EXPECT_EQ(get(Machine, "Missing").AsString(), "default");
    EXPECT_EQ(get("SOFTWARE\\Nowhere", "Text").AsString(), "default");
    EXPECT_TRUE(get(Machine, "EmptyText").IsEmpty());
    EXPECT_EQ(get(Machine, "Unterminated").AsString(), "abc");
    EXPECT_EQ(get(Machine, "LongText").AsString(), longText);
    // A number is read into four bytes: fewer are taken, more leave the default.
    EXPECT_EQ(get(Machine, "ShortNumber").AsLong(), 7);
    EXPECT_EQ(get(Machine, "LongNumber").AsString(), "default");
}

TEST_F(ModulesTest, SetRegistryValueKinds) {
    using modTovApplication::SetRegistryValue;
    EXPECT_TRUE(SetRegistryValue(Machine, "Text", rt::Variant("abc"), HKEY_LOCAL_MACHINE, 0).AsBoolean());
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Machine, "Text"),
              std::make_pair(DWORD(REG_SZ), std::string("abc\0", 4)));
    SetRegistryValue(Machine, "Short", rt::Variant(int16_t{2}), HKEY_LOCAL_MACHINE, 0);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Machine, "Short"),
              std::make_pair(DWORD(REG_DWORD), std::string("\2\0\0\0", 4)));
    SetRegistryValue(Machine, "True0", rt::Variant(true), HKEY_LOCAL_MACHINE, 0);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Machine, "True0").second, std::string("\1\0\0\0", 4));
    SetRegistryValue(Machine, "True4", rt::Variant(true), HKEY_LOCAL_MACHINE, 4);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Machine, "True4").second, std::string("\xFF\xFF\xFF\xFF", 4));
    SetRegistryValue(Machine, "", rt::Variant("default value"), HKEY_LOCAL_MACHINE, 1);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, Machine, "").second, std::string("default value\0", 14));
    // Kind 2 makes the key and writes nothing.
    EXPECT_TRUE(SetRegistryValue("SOFTWARE\\Kesmo Software\\Made", "X", rt::Variant(1), HKEY_LOCAL_MACHINE, 2)
                    .IsEmpty());
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Made", 0, KEY_READ, &h), 0);
    RegCloseKey(h);
    EXPECT_EQ(ReadRaw(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Made", "X").first, 0u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(ModulesTest, NumberThatIsNotOneReachesTheTailWithTheProceduresContext) {
    EXPECT_THROW(
        modTovApplication::SetRegistryValue(Machine, "Page", rt::Variant("two"), HKEY_LOCAL_MACHINE, 4),
        rt::Error);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], "13");
    EXPECT_EQ(calls[0][1], "Marlop");
    EXPECT_EQ(calls[0][2], "modTovApplication");
    EXPECT_EQ(calls[0][3], "SetRegistryValue");
    EXPECT_EQ(calls[0][5], "5070");
    EXPECT_EQ(calls[0][7], "1.0.15");
    const std::string& context = calls[0][6];
    EXPECT_TRUE(
        Has(context, "<ModuleVariables>\r\n    <pRegistryRootKey></pRegistryRootKey>\r\n</ModuleVariables>"))
        << context;
    EXPECT_TRUE(Has(context, "<Root>{Can't dump UDT parameters}</Root>    <ValType>4</ValType>")) << context;
    EXPECT_TRUE(Has(context, "<TrueValue>0</TrueValue>")) << context;
    // The key that was opened is closed again: a second writer gets through.
    EXPECT_TRUE(modTovApplication::SetRegistryValue(Machine, "Page", rt::Variant(2), HKEY_LOCAL_MACHINE, 4)
                    .AsBoolean());
}

TEST_F(ModulesTest, AppValuesRoundTripUnderThePerUserKey) {
    EXPECT_EQ(modTovApplication::GetAppValue("StartPage", rt::Variant(1), "").AsLong(), 1);
    modTovApplication::SetAppValue("StartPage", rt::Variant(int16_t{2}), "", 0);
    auto raw =
        ReadRaw(HKEY_CURRENT_USER, "SOFTWARE\\Kesmo Software\\Marlop Wizard\\Version 1\\", "StartPage");
    EXPECT_EQ(raw.first, static_cast<DWORD>(REG_DWORD));
    rt::Variant page = modTovApplication::GetAppValue("StartPage", rt::Variant(1), "");
    EXPECT_EQ(page.Kind(), rt::vbLong);
    EXPECT_EQ(page.AsLong(), 2);
}

TEST_F(ModulesTest, EnumerationKeepsRegistryOrder) {
    rt::Array names(rt::vbString);
    EXPECT_EQ(modRegistryEnumeration::RegEnumerateValues(names, "SOFTWARE\\Nowhere", HKEY_LOCAL_MACHINE), 0);
    EXPECT_FALSE(names.IsSized());
    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, Machine, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    RegCloseKey(h);
    EXPECT_EQ(modRegistryEnumeration::RegEnumerateValues(names, Machine, HKEY_LOCAL_MACHINE), 0);
    const std::string longName(300, 'Q');
    for (const std::string& n : {std::string("ZETA"), std::string("alpha & beta"), longName})
        PutString(HKEY_LOCAL_MACHINE, Machine, n, "x");
    ASSERT_EQ(modRegistryEnumeration::RegEnumerateValues(names, Machine, HKEY_LOCAL_MACHINE), 3);
    EXPECT_EQ(names.LBound(), 0);
    EXPECT_EQ(names.UBound(), 3);
    EXPECT_EQ(names(0).AsString(), "");
    EXPECT_EQ(names(1).AsString(), "ZETA");
    EXPECT_EQ(names(2).AsString(), "alpha & beta");
    EXPECT_EQ(names(3).AsString(), longName);
}

TEST_F(ModulesTest, FileExistsOnlyForFiles) {
    std::ofstream(dir / "product.exe") << "x";
    std::filesystem::create_directories(dir / "folder");
    EXPECT_TRUE(modTovFileBasic::FileExists((dir / "product.exe").string()));
    EXPECT_TRUE(modTovFileBasic::FileExists((dir / "prod*.exe").string()));
    EXPECT_FALSE(modTovFileBasic::FileExists((dir / "folder").string()));
    EXPECT_FALSE(modTovFileBasic::FileExists((dir / "missing.exe").string()));
    EXPECT_FALSE(modTovFileBasic::FileExists(""));
}

TEST_F(ModulesTest, FileVersionShowsMajorMinorAndRevision) {
    EXPECT_EQ(modFileVersion::GetFileVersion(WriteVersionFile("a.exe", "1.0.0.15")), "1.00.0015");
    EXPECT_EQ(modFileVersion::GetFileVersion(WriteVersionFile("b.exe", "12.34.56.7890")), "12.34.7890");
    std::ofstream(dir / "notes.txt") << "not an executable";
    EXPECT_EQ(modFileVersion::GetFileVersion((dir / "notes.txt").string()), "");
    EXPECT_TRUE(Calls().empty());
}
