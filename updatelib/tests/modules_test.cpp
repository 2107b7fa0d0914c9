// The library's modules: registry values, file versions, percent-decoding and encoding, version
// comparison, start-up templates, colours, file tests, and a module failure through the trap.
#include "TessityFixture.h"
#include "updatelib/modFileVersion.h"
#include "updatelib/modInternetData.h"
#include "updatelib/modTessity.h"
#include "updatelib/modTovRegistry.h"

#include <VerFixture.h>
#include <rt/Error.h>
#include <version/VersionBlock.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <thread>

using tessityfixture::Sandbox;

namespace {

// Every GetRegistryValue test here writes its values under this one key of the machine hive and
// reads them back. Each test first builds a Sandbox, so no test sees another's values.
const char kKey[] = "SOFTWARE\\Kesmo Software\\Versions";

// Reads one value from kKey. The fallback defaults to the text "default", so a returned fallback
// is easy to tell from any stored value.
rt::Variant Read(const std::string& name, const rt::Variant& fallback = rt::Variant("default")) {
    return modTovRegistry::GetRegistryValue(kKey, name, HKEY_LOCAL_MACHINE, fallback);
}

// Covers the stored types: REG_SZ comes back as text less its last byte, REG_DWORD as a 32-bit
// number and REG_BINARY as a byte array. REG_EXPAND_SZ, a missing value and a missing key all give
// the caller's fallback.
TEST(GetRegistryValue, EachValueType) {
    Sandbox box;
    // Values are built with an explicit length so that the trailing NUL is stored. "C:/x\0" is 5
    // bytes and reads back as the 4-character "C:/x".
    tessityfixture::SetMachineValue(kKey, "Text", REG_SZ, std::string("C:/x\0", 5));
    // Embedded NULs survive: of the 4 bytes "a\0b\0" only the last goes, giving the 3-byte "a\0b".
    tessityfixture::SetMachineValue(kKey, "Embedded", REG_SZ, std::string("a\0b\0", 4));
    tessityfixture::SetMachineValue(kKey, "Unterminated", REG_SZ, "abc");
    // Four little-endian bytes, 05 00 00 00, read back as the Long 5.
    tessityfixture::SetMachineValue(kKey, "Number", REG_DWORD, std::string("\x05\0\0\0", 4));
    tessityfixture::SetMachineValue(kKey, "Bytes", REG_BINARY, "\x01\x02\xFF");
    tessityfixture::SetMachineValue(kKey, "Expand", REG_EXPAND_SZ, std::string("%HOME%\0", 7));
    tessityfixture::SetMachineValue(kKey, "Empty", REG_SZ, "");

    EXPECT_EQ(Read("Text"), rt::Variant("C:/x"));
    EXPECT_EQ(Read("Embedded"), rt::Variant(std::string("a\0b", 3)));
    // Only the last byte goes, whatever it is.
    EXPECT_EQ(Read("Unterminated"), rt::Variant("ab"));
    EXPECT_EQ(Read("Number"), rt::Variant(int32_t{5}));
    rt::Variant bytes = Read("Bytes");
    ASSERT_TRUE(bytes.IsArray());
    ASSERT_EQ(bytes.AsArray().Count(), 3u);
    // Index 2 of a count of 3 shows the array is zero-based. The byte 0xFF keeps its value as an
    // unsigned byte.
    EXPECT_EQ(bytes.AsArray()(2), rt::Variant(uint8_t{0xFF}));
    EXPECT_EQ(Read("Expand"), rt::Variant("default"));
    EXPECT_EQ(Read("Missing"), rt::Variant("default"));
    // A key that does not exist also yields the fallback, here the number 7 rather than text.
    EXPECT_EQ(
        modTovRegistry::GetRegistryValue("SOFTWARE\\Nobody", "Text", HKEY_LOCAL_MACHINE, rt::Variant(7)),
        rt::Variant(7));
    // A size of 0 is an internal failure: no value, not the default.
    EXPECT_TRUE(Read("Empty").IsEmpty());
}

// Values of every length read whole, however the reading is split; a number stored in more than four bytes
// does not fit a Long and leaves the default, one in fewer fills its low bytes.
TEST(GetRegistryValue, LongAndOddSizedValues) {
    Sandbox box;
    // The lengths lie around 512 and one far past it. Each text is a repeating a-to-z run, so a
    // lost, doubled or shifted chunk changes the result.
    for (size_t length : {510u, 511u, 512u, 513u, 5000u}) {
        std::string text(length, 'x');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
        // One NUL is appended to the stored REG_SZ and then dropped by the read, so the expected
        // value is the bare text.
        tessityfixture::SetMachineValue(kKey, "Text", REG_SZ, text + std::string(1, '\0'));
        EXPECT_EQ(Read("Text"), rt::Variant(text)) << length;
        // The same bytes stored as REG_BINARY come back whole, with no byte dropped: the count
        // equals the length and the last element equals text.back().
        tessityfixture::SetMachineValue(kKey, "Bytes", REG_BINARY, text);
        rt::Variant bytes = Read("Bytes");
        ASSERT_TRUE(bytes.IsArray());
        ASSERT_EQ(bytes.AsArray().Count(), length);
        EXPECT_EQ(bytes.AsArray()(static_cast<int32_t>(length - 1)),
                  rt::Variant(static_cast<uint8_t>(text.back())));
    }
    // Eight bytes still exceed four even though every byte past the first is zero, so the default
    // comes back.
    tessityfixture::SetMachineValue(kKey, "Wide", REG_DWORD, std::string("\x05\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(Read("Wide"), rt::Variant("default"));
    tessityfixture::SetMachineValue(kKey, "Huge", REG_DWORD, std::string(600, '\x01'));
    EXPECT_EQ(Read("Huge"), rt::Variant("default"));
    // Two bytes fill the low end little-endian: 0x02 + 0x01 * 256 = 0x0102 = 258.
    tessityfixture::SetMachineValue(kKey, "Short", REG_DWORD, std::string("\x02\x01", 2));
    EXPECT_EQ(Read("Short"), rt::Variant(int32_t{0x0102}));
    // An empty REG_BINARY gives an empty array, unlike the empty REG_SZ above, which gives no
    // value at all.
    tessityfixture::SetMachineValue(kKey, "NoBytes", REG_BINARY, "");
    rt::Variant none = Read("NoBytes");
    ASSERT_TRUE(none.IsArray());
    EXPECT_EQ(none.AsArray().Count(), 0u);
}

TEST(GetRegistryValue, AReadOnlyMachineHiveIsRead) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write every file";
    Sandbox box;
    tessityfixture::SetMachineValue(kKey, "Text", REG_SZ, std::string("C:/x\0", 5));
    // The files lose their write bits and the folder keeps only read and exec, so its entries can
    // still be opened. The read must succeed without write access to the hive.
    for (const auto& entry : std::filesystem::directory_iterator(box.registry))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_read);
    std::filesystem::permissions(box.registry,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_EQ(Read("Text"), rt::Variant("C:/x"));
}

TEST(GetFileVersion, VersionTexts) {
    Sandbox box;
    struct Case {
        const char* version;
        const char* text;
    } cases[] = {{"1.0.0.10", "1.00.0010"},
                 {"40000.1.0.2", "40000.01.0002"},
                 {"2.5.7.123", "2.05.0123"},
                 {"12.10.0.12345", "12.10.12345"},
                 {"65535.65535.65535.65535", "65535.65535.65535"},
                 {"0.0.0.0", "0.00.0000"},
                 {"", ""}};
    for (const Case& c : cases) {
        auto path = box.dir / "product.exe";
        tessityfixture::WriteVersionFile(path, c.version);
        EXPECT_EQ(modFileVersion::GetFileVersion(path.string()), c.text) << c.version;
    }
    // A file without a version block, a missing file, an empty path and a folder each give the
    // empty string.
    std::ofstream(box.dir / "notes.txt") << "no version here";
    EXPECT_EQ(modFileVersion::GetFileVersion((box.dir / "notes.txt").string()), "");
    EXPECT_EQ(modFileVersion::GetFileVersion((box.dir / "missing.exe").string()), "");
    EXPECT_EQ(modFileVersion::GetFileVersion(""), "");
    EXPECT_EQ(modFileVersion::GetFileVersion(box.dir.string()), "");
}

// A block with many texts is larger than the first read and is read at its size.
TEST(GetFileVersion, LargeBlock) {
    Sandbox box;
    platform::version::VersionInfo info;
    info.fileVersion = {7, 8, 0, 9};
    for (int i = 0; i < 40; ++i) info.strings.emplace_back("Note" + std::to_string(i), std::string(60, 'n'));
    auto block = platform::version::BuildBlock(info);
    // Forty 60-character strings push the block past 4000 bytes; the assertion makes sure the
    // built block really is large enough for this case.
    ASSERT_GT(block.size(), 4000u);
    auto path = (box.dir / "big.exe").string();
    verfixture::WriteFile(path, verfixture::MakeFile(verfixture::Format::Pe32, block));
    EXPECT_EQ(modFileVersion::GetFileVersion(path), "7.08.0009");
}

TEST(GetFileVersion, ElfFilesAndABlockWithoutFixedInformation) {
    Sandbox box;
    platform::version::VersionInfo info;
    info.fileVersion = {3, 4, 0, 56};
    auto block = platform::version::BuildBlock(info);
    auto path = (box.dir / "libproduct.so").string();
    verfixture::WriteFile(path, verfixture::MakeFile(verfixture::Format::Elf64, block));
    EXPECT_EQ(modFileVersion::GetFileVersion(path), "3.04.0056");

    // wValueLength 0: the block exists, but its fixed information does not.
    block[2] = 0;
    block[3] = 0;
    verfixture::WriteFile(path, verfixture::MakeFile(verfixture::Format::Elf64, block));
    EXPECT_EQ(modFileVersion::GetFileVersion(path), "");
}

// The cases show that a percent sign produced by decoding is decoded again with what follows
// ("%2541" gives "A"). The two characters after a percent sign are read as hex up to the first
// non-digit, and a leading space is allowed. Invalid or missing digits give a NUL byte, '+' stays
// as it is and UTF-8 bytes pass through.
TEST(DecodeData, Table) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"1%2E00%2E0010", "1.00.0010"},
        {"%2541", "A"},
        {"%252541", "A"},
        {"a%2Bb", "a+b"},
        {"a+b", "a+b"},
        {"abc%", std::string("abc\0", 4)},
        {"%4", std::string("\x04", 1)},
        {"%zz", std::string("\0", 1)},
        {"%4z", std::string(1, '\x04')},
        {"%2e", "."},
        {"% 41", std::string("\x04", 1) + "1"},
        {"%C3%A9", "\xC3\xA9"},
        {"%25", std::string("\0", 1)},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(modInternetData::DecodeData(c.in), c.out) << c.in;
}

TEST(DecodeData, ManyPercentSignsAreNotQuadratic) {
    std::string text;
    // 200000 escapes make an input of 600000 characters; the expected result is 200000 letters
    // 'A'.
    for (int i = 0; i < 200000; ++i) text += "%41";
    EXPECT_EQ(modInternetData::DecodeData(text), std::string(200000, 'A'));
}

TEST(EncodeAndFill, TheProductCodeArrivesAsItWasGiven) {
    // EncodeData keeps letters, digits and "-._~" as they are. Every other byte becomes upper-case
    // percent hex, including '%' itself and each UTF-8 byte of é (C3 A9).
    EXPECT_EQ(modInternetData::EncodeData("A&B #1"), "A%26B%20%231");
    EXPECT_EQ(modInternetData::EncodeData("az-09._~%2é"), "az-09._~%252%C3%A9");
    const std::string tmpl = "http://h/p?productid=%1&userid=%2";
    EXPECT_EQ(modTessity::FillTemplate(tmpl, "A&B #1", 0), "http://h/p?productid=A%26B%20%231&userid=0");
    // The product code is encoded before it is placed, so its own "%2" becomes "%252" and is never
    // taken for the user-id slot.
    EXPECT_EQ(modTessity::FillTemplate(tmpl, "X%2Y", 7), "http://h/p?productid=X%252Y&userid=7");
    // Only the "%1" is replaced; the percent signs around it stay as they are.
    EXPECT_EQ(modTessity::FillTemplate("%%1%", "c", -1), "%c%");
}

// A missing part equals a zero part ("1.00" against "1.00.0000" gives 0). A trailing empty part
// ranks above a missing one ("1.2." is above "1.2"). Numeric parts compare by value, so "007"
// equals "7" and 23-digit parts compare without overflow.
TEST(CompareVersions, NumbersWhereBothAreNumbersTextOtherwise) {
    struct Case {
        const char *offered, *installed;
        int32_t result;
    } cases[] = {
        {"1.00.0011", "1.00.0010", 1},
        {"1.00.0009", "1.00.0010", -1},
        {"1.00.0010", "1.00.0010", 0},
        {"10.00.0000", "9.00.0000", 1},
        {"1.0.0010", "1.00.0010", 0},
        {"1.00", "1.00.0000", 0},
        {"1.00", "1.00.0001", -1},
        {"99999999999999999999999.1", "99999999999999999999998.9", 1},
        {"007", "7", 0},
        {"", "1.00.0010", -1},
        {"1.00.0010", "", 1},
        {"", "", 0},
        {"1.00.0010b", "1.00.0010a", 1},
        {"1..2", "1.2", -1},
        {"1.2.", "1.2", 1},
        {"v2", "1.00", 1},
        {"1.00.0000.0000", "1", 0},
        {"2", "1.99.9999", 1},
        {"1", "1.0.0.1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modFileVersion::CompareVersions(c.offered, c.installed), c.result)
            << c.offered << " / " << c.installed;
}

TEST(Main, TemplatesPerThread) {
    modTessity::StartThread();
    EXPECT_EQ(modTessity::DataURL, "http://www.kesmo.example/apps/marlop/marlop.asp?productid=%1&userid=%2");
    EXPECT_EQ(modTessity::ProductURL, "http://www.kesmo.example/products/showproduct.asp?productid=%1");
    // The user name goes in at %0 and the password at %1, as in the requests the login tests
    // check.
    EXPECT_EQ(modTessity::VersionURL,
              "http://www.kesmo.example/admin/data/validateuser.asp?username=%0&password=%1");
    EXPECT_EQ(modTessity::FillTemplate(modTessity::ProductURL, "MARLOP", 0),
              "http://www.kesmo.example/products/showproduct.asp?productid=MARLOP");
    std::string other = "unset";
    // The templates are per thread: a thread that never called StartThread sees an empty DataURL.
    std::thread([&] { other = modTessity::DataURL; }).join();
    EXPECT_EQ(other, "");
}

// Each channel is mapped on its own: 0x00 gives 0x4C, 0x1F gives 0x6B, 0x20 gives 0x59, 0xC0 gives
// 0xD3 and 0xFF stays 0xFF. So 0x1F and 0x20 lie in different bands, and 0x0000FF keeps its 0xFF
// byte. The high-bit value 0x8000000F gives the same result as 0xC0C0C0.
TEST(SmoothColor, Bands) {
    struct Case {
        OLE_COLOR in;
        int32_t out;
    } cases[] = {
        {0xC0C0C0, 0xD3D3D3}, {0, 0x4C4C4C},          {0xFFFFFF, 0xFFFFFF}, {0x1F1F1F, 0x6B6B6B},
        {0x202020, 0x595959}, {0x8000000F, 0xD3D3D3}, {0x0000FF, 0x4C4CFF},
    };
    for (const Case& c : cases) EXPECT_EQ(modTessity::SmoothColor(c.in), c.out) << std::hex << c.in;
}

TEST(FileExist, FilesFoldersAndWildcards) {
    Sandbox box;
    std::ofstream(box.dir / "b.txt") << "x";
    std::filesystem::create_directory(box.dir / "a.dir");
    const auto d = box.dir.string();
    struct Case {
        std::string name;
        bool exists;
    } cases[] = {
        {d + "/b.txt", true}, {d, false},         {d + "/missing", false}, {"", false},
        {d + "/*.txt", true}, {d + "/a*", false}, {d + "/?.txt", true},    {d + "/nothing/x", false}};
    // Only a regular file counts. The folder itself is false, and so is "a*", which matches only
    // the folder a.dir. "*" and "?" patterns that match b.txt are true.
    for (const Case& c : cases) EXPECT_EQ(modTessity::FileExist(c.name), c.exists) << c.name;
}

TEST(Trap, AFailedModuleStatementIsReportedAndRaises65535) {
    Sandbox box;
    const std::string record = (box.dir / "record").string();
    tessityfixture::RegisterRecorder(record);
    // StartThread comes first so that the module variables, DataURL among them, are set and appear
    // in the dumped context.
    modTessity::StartThread();
    int32_t number = 0;
    try {
        // The high-bit value 0x800000FF makes SmoothColor fail. The failure is written once to the
        // record and then raised as error 65535.
        modTessity::SmoothColor(0x800000FF);
    } catch (const rt::Error& e) {
        number = e.Number();
    }
    EXPECT_EQ(number, 65535);
    auto calls = tessityfixture::ReadRecord(record);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1], "KesmoTessity");
    EXPECT_EQ(calls[0][2], "modTessity");
    EXPECT_EQ(calls[0][3], "SmoothColor");
    EXPECT_EQ(calls[0][5], "9195");
    EXPECT_NE(calls[0][6].find(
                  "<LocalVariables>\r\n    <Red>0</Red>\r\n    <Green>0</Green>\r\n    <Blue>0</Blue>\r\n"),
              std::string::npos)
        << calls[0][6];
    EXPECT_NE(calls[0][6].find("<ModuleVariables>\r\n    <DataURL>http://www.kesmo.example/apps/"),
              std::string::npos);
    // SourceColor is a user-defined type, which the dump shows only by a placeholder text.
    EXPECT_NE(calls[0][6].find(
                  "<Parameters>\r\n<SourceColor>{Can't dump UDT parameters}</SourceColor></Parameters>"),
              std::string::npos)
        << calls[0][6];
    EXPECT_EQ(calls[0][7], "1.0.10");
}

}  // namespace
