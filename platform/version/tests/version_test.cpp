/*
 * Tests reading version blocks through GetFileVersionInfoA, GetFileVersionInfoSizeA and
 * VerQueryValueA. Blocks come from BuildBlock and are wrapped by verfixture::MakeFile into PE32,
 * PE64, ELF32 and ELF64 files inside a fresh temporary directory for each test. Load, Fixed, Text
 * and ErrorOf wrap the API calls and check their side results. The cases cover files changed after
 * a read, files without a block, every truncation, patched header fields, broken blocks, short
 * buffers, the fixture writer program and ParseVersion.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winbase.h>
#include <winver.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VerFixture.h"
#include "version/VersionBlock.h"

// Passed to posix_spawn in RunProgram so the child gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using verfixture::Format;

// The strings include non-ASCII text, a character outside the basic plane and an empty value, all
// read back by ExpectSample.
platform::version::VersionInfo SampleInfo() {
    platform::version::VersionInfo info;
    info.fileVersion = {1, 0, 0, 10};
    info.productVersion = {1, 0, 0, 10};
    info.fileFlags = VS_FF_PRERELEASE | VS_FF_PATCHED;
    info.fileType = VFT_DLL;
    info.strings = {{"CompanyName", "Kesmo Software"},
                    {"FileDescription", "Größe 😀 test"},
                    {"Comments", ""},
                    {"FileVersion", "1.0.0.10"}};
    return info;
}

class VersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so pattern then names the directory it
        // created.
        std::string pattern = (fs::temp_directory_path() / "version_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // EXPECT rather than ASSERT, because ASSERT can only return from a void function; the path is
    // returned even when writing failed.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir_ / name).string();
        EXPECT_TRUE(verfixture::WriteFile(path, bytes));
        return path;
    }

    fs::path dir_;
};

// The buffer GetFileVersionInfoA fills, or nothing with the last error.
std::optional<std::vector<uint8_t>> Load(const std::string& path) {
    // Seeded nonzero so that the check below shows the call itself writes 0 into handle.
    DWORD handle = 123;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    // Size 0 means failure, and the last error is left for the caller to read.
    if (size == 0) return std::nullopt;
    std::vector<uint8_t> buffer(size);
    if (!GetFileVersionInfoA(path.c_str(), handle, size, buffer.data())) return std::nullopt;
    return buffer;
}

std::optional<VS_FIXEDFILEINFO> Fixed(std::vector<uint8_t>& buffer) {
    void* p = nullptr;
    UINT len = 0;
    // The root sub-block "\\" selects the fixed info, whose length must be exactly the struct's
    // size.
    if (!VerQueryValueA(buffer.data(), "\\", &p, &len)) return std::nullopt;
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

std::optional<std::string> Text(std::vector<uint8_t>& buffer, const std::string& subBlock) {
    void* p = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(buffer.data(), subBlock.c_str(), &p, &len)) return std::nullopt;
    // len counts the text's bytes and its terminating NUL, so it is one more than the string's
    // size.
    std::string text(static_cast<const char*>(p));
    EXPECT_EQ(len, text.size() + 1);
    return text;
}

DWORD ErrorOf(const std::string& path) {
    DWORD handle = 0;
    // Cleared before each call, so the comparison shows that both calls set the error themselves
    // rather than leaving an earlier one in place.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), &handle), 0u);
    DWORD error = GetLastError();
    std::vector<uint8_t> buffer(4096);
    SetLastError(0);
    // The full read with handle 0 and a 4096-byte buffer must fail with the same error as the size
    // query.
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, buffer.size(), buffer.data()));
    EXPECT_EQ(GetLastError(), error);
    return error;
}

void ExpectSample(std::vector<uint8_t>& buffer) {
    auto f = Fixed(buffer);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(f->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(f->dwFileVersionLS, 0x0000000Au);
    EXPECT_EQ(f->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(f->dwProductVersionLS, 0x0000000Au);
    EXPECT_EQ(f->dwFileFlags, DWORD(VS_FF_PRERELEASE | VS_FF_PATCHED));
    EXPECT_EQ(f->dwFileOS, DWORD(VOS_NT_WINDOWS32));
    EXPECT_EQ(f->dwFileType, DWORD(VFT_DLL));
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\CompanyName"), "Kesmo Software");
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\FileDescription"), "Größe 😀 test");
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\Comments"), "");
    // Keys match without regard to case; repeated queries give the same text.
    EXPECT_EQ(Text(buffer, "\\stringfileinfo\\040904b0\\companyname"), "Kesmo Software");
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\CompanyName"), "Kesmo Software");
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\ProductName"), std::nullopt);
    // Language 0407 instead of 0409: only the table that was written exists.
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040704B0\\CompanyName"), std::nullopt);
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(buffer.data(), "\\VarFileInfo\\Translation", &p, &len));
    ASSERT_EQ(len, 4u);
    DWORD translation;
    std::memcpy(&translation, p, 4);
    // Language word 0x0409 then code page 0x04B0, read as one little-endian DWORD.
    EXPECT_EQ(translation, 0x04B00409u);
}

// The last number of the file's version, 0 when there is none.
DWORD VersionOf(const std::string& path) {
    // Every failure shows as 0, a value no fixture here uses as its last number.
    auto buffer = Load(path);
    if (!buffer) return 0;
    auto f = Fixed(*buffer);
    return f ? f->dwFileVersionLS : 0;
}

constexpr Format kFormats[] = {Format::Pe32, Format::Pe64, Format::Elf32, Format::Elf64};

TEST_F(VersionTest, ReadsBlockFromEveryFormat) {
    auto block = platform::version::BuildBlock(SampleInfo());
    for (Format format : kFormats) {
        SCOPED_TRACE(static_cast<int>(format));
        auto buffer = Load(Write("fixture", verfixture::MakeFile(format, block)));
        ASSERT_TRUE(buffer);
        ExpectSample(*buffer);
    }
}

// A file read again after it changed gives its new block, also when the change keeps its size, and also
// once its earlier block was kept in memory.
TEST_F(VersionTest, AChangedFileGivesItsNewBlock) {
    auto info = SampleInfo();
    const std::string path =
        Write("product.exe", verfixture::MakeFile(Format::Pe32, platform::version::BuildBlock(info)));
    // The wait lets the file count as settled, so the first read's block can be kept and the
    // rewrites below must replace a block held in memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));  // the file's times have settled
    EXPECT_EQ(VersionOf(path), 10u);
    EXPECT_EQ(VersionOf(path), 10u);
    for (uint16_t build : {11, 12}) {
        info.fileVersion[3] = build;
        const auto bytes = verfixture::MakeFile(Format::Pe32, platform::version::BuildBlock(info));
        // Only the build number changes, so the size stays the same; this check guards that
        // premise.
        ASSERT_EQ(bytes.size(), fs::file_size(path));
        // Opened for reading and writing, so the file is overwritten in place, with no truncation
        // and the same inode.
        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(VersionOf(path), build);
    }
    fs::remove(path);
    // After removal the lookup must report a missing file, not the last block read.
    EXPECT_EQ(ErrorOf(path), DWORD(ERROR_FILE_NOT_FOUND));
}

// A block kept a few milliseconds after its file was written is given up as soon as the file changes:
// rewritten in place at once with the same size, replaced by another file renamed over it, or written
// again within the same tick of the clock the kernel stamps changes with.
TEST_F(VersionTest, AFileChangedRightAfterItsBlockWasKeptGivesItsNewBlock) {
    auto info = SampleInfo();
    auto bytesOf = [&](uint16_t build) {
        info.fileVersion[3] = build;
        return verfixture::MakeFile(Format::Elf64, platform::version::BuildBlock(info));
    };
    const std::string path = Write("product.so", bytesOf(10));
    const std::string other = (dir_ / "other.so").string();
    // The short pause puts each read close to a change, before and after the file could count as
    // settled.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };
    settle();
    EXPECT_EQ(VersionOf(path), 10u);
    EXPECT_EQ(VersionOf(path), 10u);
    uint16_t build = 10;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // In place, same size, straight after a read.
        ++build;
        // bytesOf also updates info; the size stays the same because only one version part
        // changes.
        const auto bytes = bytesOf(build);
        ASSERT_EQ(bytes.size(), fs::file_size(path));
        std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(VersionOf(path), build);
        settle();
        EXPECT_EQ(VersionOf(path), build);
        // Another file renamed over it.
        ++build;
        // other is written whole and then renamed over path, so path switches to a different file
        // in a single step.
        verfixture::WriteFile(other, bytesOf(build));
        // The pause falls before the rename on even rounds and after the first read on odd rounds,
        // so both orders of keeping and replacing get covered.
        if (round % 2 == 0) settle();
        fs::rename(other, path);
        EXPECT_EQ(VersionOf(path), build);
        if (round % 2 == 1) settle();
        EXPECT_EQ(VersionOf(path), build);
    }
    fs::remove(path);
    EXPECT_EQ(ErrorOf(path), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(VersionTest, ReadsBlockEmbeddedInOurOwnModule) {
    auto buffer = Load(VERSION_TEST_MODULE);
    ASSERT_TRUE(buffer);
    auto f = Fixed(*buffer);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(f->dwFileVersionLS, 34u);
    EXPECT_EQ(f->dwFileFlags, 0u);
    EXPECT_EQ(f->dwFileOS, DWORD(VOS_NT_WINDOWS32));
    EXPECT_EQ(f->dwFileType, DWORD(VFT_DLL));
    const std::string table = "\\StringFileInfo\\040904B0\\";
    EXPECT_EQ(Text(*buffer, table + "CompanyName"), "Kesmo Software");
    EXPECT_EQ(Text(*buffer, table + "FileDescription"), "Version test module");
    EXPECT_EQ(Text(*buffer, table + "ProductName"), "Kesmo Version Test");
    // Compared with the module's own file name, not a fixed string.
    EXPECT_EQ(Text(*buffer, table + "OriginalFilename"), fs::path(VERSION_TEST_MODULE).filename().string());
    EXPECT_EQ(Text(*buffer, table + "Comments"), "Read back by version_test");
    EXPECT_EQ(Text(*buffer, table + "LegalCopyright"), "© Kesmo Software");
    EXPECT_EQ(Text(*buffer, table + "FileVersion"), "1.2.0.34");
    EXPECT_EQ(Text(*buffer, table + "ProductVersion"), "1.2.0.34");
}

TEST_F(VersionTest, FilesWithoutBlockReportWhy) {
    fs::create_directory(dir_ / "folder");
    // A FIFO with no writer is opened without blocking and, not being a regular file, gives the
    // no-data error.
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', '\n'};
    auto block = platform::version::BuildBlock(SampleInfo());
    // As long as a real block but filled with 'A' bytes, so the section or resource exists while
    // the root key check fails.
    std::vector<uint8_t> notABlock(block.size(), 0x41);
    // A path that runs through a regular file gives ENOTDIR and so path not found, an empty name
    // gives ENOENT, a folder is refused as access denied, and the running test program is an ELF
    // without the version section; a PE whose only resource type is 3 has no RT_VERSION and so
    // gives type not found.
    const struct {
        const char* what;
        std::string path;
        DWORD error;
    } cases[] = {
        {"missing", (dir_ / "missing.so").string(), ERROR_FILE_NOT_FOUND},
        {"empty name", "", ERROR_FILE_NOT_FOUND},
        {"below a file", Write("plain", text) + "/x", ERROR_PATH_NOT_FOUND},
        {"folder", (dir_ / "folder").string(), ERROR_ACCESS_DENIED},
        {"fifo without writer", (dir_ / "fifo").string(), ERROR_RESOURCE_DATA_NOT_FOUND},
        {"this test program", "/proc/self/exe", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"text", Write("text.txt", text), ERROR_RESOURCE_DATA_NOT_FOUND},
        {"empty", Write("empty", {}), ERROR_RESOURCE_DATA_NOT_FOUND},
        {"pe32 without resources", Write("a.dll", verfixture::MakeFile(Format::Pe32, {})),
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"pe64 with icons only", Write("b.dll", verfixture::MakeFile(Format::Pe64, block, 3)),
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"elf without section", Write("c.so", verfixture::MakeFile(Format::Elf64, {})),
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"elf section without block", Write("d.so", verfixture::MakeFile(Format::Elf64, notABlock)),
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"pe resource without block", Write("e.dll", verfixture::MakeFile(Format::Pe32, notABlock)),
         ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ErrorOf also checks that the size query and the full read report the same error.
        EXPECT_EQ(ErrorOf(c.path), c.error);
    }
}

TEST_F(VersionTest, EveryTruncationGivesNoVersionOrTheWholeBlock) {
    auto block = platform::version::BuildBlock(SampleInfo());
    for (Format format : kFormats) {
        auto file = verfixture::MakeFile(format, block);
        std::string path = (dir_ / "cut").string();
        // Every prefix length is tried, from empty up to one byte short of the whole file.
        for (size_t n = 0; n < file.size(); ++n) {
            SCOPED_TRACE(std::to_string(static_cast<int>(format)) + " cut at " + std::to_string(n));
            verfixture::WriteFile(path, std::span(file).first(n));
            auto buffer = Load(path);
            // PE sections are padded, so a cut in the padding still leaves the whole block.
            if (buffer) {
                ExpectSample(*buffer);
            } else {
                // A cut file must never give a partial block or any other error.
                EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
            }
        }
    }
}

// Little-endian writers that patch fixture fields in place.
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

TEST_F(VersionTest, LyingFieldsAndLoopsGiveNoVersion) {
    auto block = platform::version::BuildBlock(SampleInfo());
    constexpr size_t r = verfixture::kPeResourceOffset;
    constexpr size_t kOpt = 0x40 + 24;
    // The PE32+ optional header is 240 bytes, 112 of fields and sixteen 8-byte directory entries,
    // and it starts 24 bytes after the PE header at 0x40.
    const size_t sections = kOpt + 240;                         // PE32+
    const size_t shoff = 64 + (block.size() + 7) / 8 * 8 + 32;  // ELF64: after the block and the names
    const struct {
        const char* what;
        Format format;
        // Each patch gets the PE section table offset and the ELF section header offset, and uses
        // whichever one it needs.
        void (*patch)(std::vector<uint8_t>&, size_t, size_t);
    } cases[] = {
        {"name directory points at the root", Format::Pe64,
         [](auto& b, size_t, size_t) { Put32(b, r + 0x18 + 20, 0x80000000u); }},
        {"language directory points at itself", Format::Pe64,
         [](auto& b, size_t, size_t) { Put32(b, r + 0x30 + 20, 0x80000030u); }},
        {"type entry is data, not a directory", Format::Pe64,
         [](auto& b, size_t, size_t) { Put32(b, r + 20, 0x48); }},
        {"huge entry counts", Format::Pe64,
         [](auto& b, size_t, size_t) { Put16(b, r + 12, 0xFFFF), Put16(b, r + 14, 0xFFFF); }},
        {"data size 4 GB", Format::Pe64,
         [](auto& b, size_t, size_t) { Put32(b, r + 0x48 + 4, 0xFFFFFFFFu); }},
        {"data size too small", Format::Pe64, [](auto& b, size_t, size_t) { Put32(b, r + 0x48 + 4, 20); }},
        {"data outside every section", Format::Pe64,
         [](auto& b, size_t, size_t) { Put32(b, r + 0x48, 0x7FFFFFF0u); }},
        {"block longer than its data", Format::Pe64,
         [](auto& b, size_t, size_t) { Put16(b, r + 0x58, 0xFFFF); }},
        {"section data beyond the file", Format::Pe64,
         [](auto& b, size_t s, size_t) { Put32(b, s + 20, 0xFFFFF000u); }},
        {"section raw size 4 GB", Format::Pe64,
         [](auto& b, size_t s, size_t) {
             // Both sizes are raised so that the section's own bounds no longer stop the read; the
             // capped read then reaches past the file, and the file's size rejects it.
             Put32(b, s + 16, 0xFFFFFFFFu), Put32(b, r + 0x48 + 4, 0xFFFFFFF0u);
         }},
        {"65535 sections", Format::Pe64, [](auto& b, size_t, size_t) { Put16(b, 0x40 + 6, 0xFFFF); }},
        {"PE header beyond the file", Format::Pe64,
         [](auto& b, size_t, size_t) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
        {"optional header too short", Format::Pe64,
         [](auto& b, size_t, size_t) { Put16(b, 0x40 + 20, 100); }},
        {"section headers beyond the file", Format::Elf64,
         [](auto& b, size_t, size_t) { Put32(b, 0x28, 0xFFFFFFF0u); }},
        {"65535 sections", Format::Elf64, [](auto& b, size_t, size_t) { Put16(b, 0x3C, 0xFFFF); }},
        {"name table index out of range", Format::Elf64, [](auto& b, size_t, size_t) { Put16(b, 0x3E, 7); }},
        {"section size 4 GB", Format::Elf64,
         [](auto& b, size_t, size_t o) {
             // Both 32-bit halves of the 64-bit size field in the second 64-byte section header
             // are set.
             Put32(b, o + 64 + 0x20, 0xFFFFFFFFu), Put32(b, o + 64 + 0x24, 0xFFFFFFFFu);
         }},
        {"section offset beyond the file", Format::Elf64,
         [](auto& b, size_t, size_t o) { Put32(b, o + 64 + 0x1C, 0x7FFFFFFFu); }},
        {"section name beyond the names", Format::Elf64,
         [](auto& b, size_t, size_t o) { Put32(b, o + 64, 0xFFFFFFF0u); }},
        {"block longer than its section", Format::Elf64,
         [](auto& b, size_t, size_t) { Put16(b, 64, 0xFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = verfixture::MakeFile(c.format, block);
        c.patch(file, sections, shoff);
        DWORD error = ErrorOf(Write("lying", file));
        // Either resource error is accepted: what matters is that reading fails instead of looping
        // or reading outside the file.
        EXPECT_TRUE(error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND)
            << error;
    }
}

TEST_F(VersionTest, QueriesOnABrokenBlockFailWithoutReadingOutside) {
    auto pristine = Load(
        Write("ok.so", verfixture::MakeFile(Format::Elf64, platform::version::BuildBlock(SampleInfo()))));
    ASSERT_TRUE(pristine);
    // The 6 header bytes and the 32-byte key come to 38, padded to 40; the 52 bytes of fixed info
    // then end at 92.
    constexpr size_t kStringFileInfo = 40 + 52;  // after the root header, key and fixed info
    // Offsets 0 and 2 are the root's wLength and wValueLength, 40 is the low word of the fixed
    // info's signature, and kStringFileInfo is the StringFileInfo node's wLength.
    const struct {
        const char* what;
        size_t at;
        uint16_t value;
        bool fixed, company;
    } cases[] = {
        // A value length that lies moves the children too, so they become unreadable.
        {"no fixed info", 2, 0, false, false},
        {"fixed info shorter than its record", 2, 40, false, false},
        {"bad signature", 40, 0x1234, false, true},
        {"string table longer than the block", kStringFileInfo, 0xFFFF, true, false},
        {"string table of length zero", kStringFileInfo, 0, true, false},
        {"root shorter than its header", 0, 4, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case patches a fresh copy of the good buffer.
        auto buffer = *pristine;
        Put16(buffer, c.at, c.value);
        EXPECT_EQ(Fixed(buffer).has_value(), c.fixed);
        EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\CompanyName").has_value(), c.company);
    }
    // A text whose value length reaches past its node is cut at the node's end.
    auto buffer = *pristine;
    std::u16string key = u"FileVersion";
    auto at = std::search(buffer.begin(), buffer.end(), reinterpret_cast<const uint8_t*>(key.data()),
                          reinterpret_cast<const uint8_t*>(key.data() + key.size()));
    ASSERT_NE(at, buffer.end());
    // The key starts 6 bytes into its node, so 4 bytes before it lies that node's wValueLength.
    Put16(buffer, at - buffer.begin() - 4, 0xFFFF);
    EXPECT_EQ(Text(buffer, "\\StringFileInfo\\040904B0\\FileVersion"), "1.0.0.10");
    void* p = nullptr;
    UINT len = 0;
    // A null sub-block and a null buffer are both refused.
    EXPECT_FALSE(VerQueryValueA(buffer.data(), nullptr, &p, &len));
    EXPECT_FALSE(VerQueryValueA(nullptr, "\\", &p, &len));
}

TEST_F(VersionTest, ShortBufferIsRefused) {
    std::string path =
        Write("v.dll", verfixture::MakeFile(Format::Pe32, platform::version::BuildBlock(SampleInfo())));
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> buffer(size);
    SetLastError(0);
    // One byte short of the size the query reported must fail with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, size - 1, buffer.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

// Starts argv[0] by its path, with no PATH search, waits for it and returns its exit status, or -1
// when it cannot start or does not exit normally.
int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers point into args, which outlives the spawn; the list must end with nullptr.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(VersionTest, FixtureWriterCommandMakesReadableFiles) {
    for (const char* format : {"--pe32", "--pe64", "--elf", "--elf32"}) {
        SCOPED_TRACE(format);
        std::string path = (dir_ / "product.bin").string();
        ASSERT_EQ(
            RunProgram({VERFIXTURE_PROGRAM, format, path, "--version", "1.0.0.15", "--type", "app", "--flags",
                        "0x21", "--string", "CompanyName=Kesmo Software", "--string", "Comments=a=b"}),
            0);
        auto buffer = Load(path);
        ASSERT_TRUE(buffer);
        auto f = Fixed(*buffer);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->dwFileVersionMS, 0x00010000u);
        EXPECT_EQ(f->dwFileVersionLS, 15u);
        EXPECT_EQ(f->dwFileFlags, DWORD(VS_FF_DEBUG | VS_FF_SPECIALBUILD));
        EXPECT_EQ(f->dwFileType, DWORD(VFT_APP));
        EXPECT_EQ(Text(*buffer, "\\StringFileInfo\\040904B0\\Comments"), "a=b");
    }
    std::string path = (dir_ / "bad.bin").string();
    // Exit status 2 for a part above 65535, for a string with an empty name and for a call with no
    // version.
    EXPECT_EQ(RunProgram({VERFIXTURE_PROGRAM, "--pe32", path, "--version", "1.70000"}), 2);
    EXPECT_EQ(RunProgram({VERFIXTURE_PROGRAM, "--pe32", path, "--version", "1", "--string", "=x"}), 2);
    EXPECT_EQ(RunProgram({VERFIXTURE_PROGRAM, "--pe32", path}), 2);
}

TEST(VersionBlockTest, ParsesVersionText) {
    std::array<uint16_t, 4> v{};
    EXPECT_TRUE(platform::version::ParseVersion("12.10.0.12345", v));
    EXPECT_EQ(v, (std::array<uint16_t, 4>{12, 10, 0, 12345}));
    // Parts that are not given become 0.
    EXPECT_TRUE(platform::version::ParseVersion("3", v));
    EXPECT_EQ(v, (std::array<uint16_t, 4>{3, 0, 0, 0}));
    // Each fails on one rule: empty text, a dot with nothing after it, a fifth part, a value above
    // 65535, a sign, a letter or a leading space.
    for (const char* bad : {"", "1.", "1..2", "1.2.3.4.5", "65536", "-1", "1.a", " 1"})
        EXPECT_FALSE(platform::version::ParseVersion(bad, v)) << bad;
}

}  // namespace
