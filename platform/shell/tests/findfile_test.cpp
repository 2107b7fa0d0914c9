// FindFirstFileA / FindClose on real folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using shelltest::TempDir;

// Each test gets a fresh TempDir with six files and one folder whose names differ in letter case
// and length, so wildcard and case rules can be told apart.
class FindFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Twelve bytes of content is what RecordDescribesSizeAttributesAndTimes checks
        // nFileSizeLow against.
        pTemp.Write("report.txt", "twelve bytes");
        // Differs from report.txt only in letter case, so a search that keeps case finds one and
        // not the other.
        pTemp.Write("Report.TXT", "");
        pTemp.Write("notes.md", "x");
        pTemp.Write("readme", "y");
        pTemp.Write("a1.txt", "");
        pTemp.Write("a22.txt", "");
        // A folder with a file-like name, so patterns such as "s*" can reach a directory entry.
        std::filesystem::create_directory(pTemp / "sub.txt");
    }

    // The name the search finds first; empty when it finds nothing.
    std::string Find(const std::string& pattern) {
        WIN32_FIND_DATAA data{};
        HANDLE search = FindFirstFileA(pattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            // Taken at once after the failed search, before any later call can change the thread's
            // last error.
            pLastError = GetLastError();
            return {};
        }
        // Closing right away means each Find leaves no open handle; only the first record's name
        // comes back.
        EXPECT_TRUE(FindClose(search));
        return data.cFileName;
    }

    TempDir pTemp;
    DWORD pLastError = 0;
};

// The first match by name, whatever order the folder lists its entries in.
TEST_F(FindFileTest, WildcardsInTheLastPartMatchWithLetterCase) {
    // The expected name is the smallest match in byte order: "*e*" gives Report.TXT over notes.md
    // and readme because uppercase R sorts before lowercase letters, and "*.*" gives "." because
    // the folder's own entry sorts before every name.
    const struct {
        const char* pattern;
        const char* first;
    } cases[] = {
        {"*.txt", "a1.txt"},       {"*.TXT", "Report.TXT"},   {"a?.txt", "a1.txt"},  {"a??.txt", "a22.txt"},
        {"r*", "readme"},          {"re*t", "report.txt"},    {"*e*", "Report.TXT"}, {"*s.m?", "notes.md"},
        {"*.t?t", "a1.txt"},       {"s*", "sub.txt"},         {"readme", "readme"},  {"*.*", "."},
        {"*port.*", "Report.TXT"}, {"?eport*", "Report.TXT"}, {"*2*", "a22.txt"},    {"a*2.txt", "a22.txt"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.pattern);
        EXPECT_EQ(Find(pTemp / each.pattern), each.first);
    }
}

// A case-only mismatch such as REPORT.txt is a missing file, while a missing folder or a file used
// as a folder (readme/x) gives ERROR_PATH_NOT_FOUND.
TEST_F(FindFileTest, NothingFoundGivesTheInvalidHandleAndAReason) {
    const struct {
        std::string pattern;
        DWORD error;
    } cases[] = {
        {pTemp / "*.doc", ERROR_FILE_NOT_FOUND},
        {pTemp / "REPORT.txt", ERROR_FILE_NOT_FOUND},
        {pTemp / "missing", ERROR_FILE_NOT_FOUND},
        {pTemp / "", ERROR_FILE_NOT_FOUND},
        {pTemp / "no folder/*.txt", ERROR_PATH_NOT_FOUND},
        {pTemp / "no folder/report.txt", ERROR_PATH_NOT_FOUND},
        {pTemp / "readme/x", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.pattern);
        // Reset so a stale error from an earlier case cannot pass the check.
        pLastError = 0;
        EXPECT_EQ(Find(each.pattern), "");
        EXPECT_EQ(pLastError, each.error);
    }
}

TEST_F(FindFileTest, RecordDescribesSizeAttributesAndTimes) {
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA((pTemp / "report.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "report.txt");
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 12u);
    struct stat info {};
    ASSERT_EQ(stat((pTemp / "report.txt").c_str(), &info), 0);
    const uint64_t written =
        (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks from 1601; dividing by 10,000,000 gives seconds and
    // subtracting 11,644,473,600 moves the origin to 1970, where stat's mtime counts from.
    EXPECT_EQ(written / 10000000u - 11644473600u, uint64_t(info.st_mtim.tv_sec));
    EXPECT_TRUE(FindClose(search));

    search = FindFirstFileA((pTemp / "sub.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Masked because a directory may carry other attribute bits as well.
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(FindClose(search));
}

TEST_F(FindFileTest, ReadOnlyAndHiddenFilesAreMarked) {
    // The leading dot should mark the file hidden and mode 0444 read-only; the exact match also
    // requires FILE_ATTRIBUTE_NORMAL to be absent.
    const std::string locked = pTemp.Write(".locked", "");
    chmod(locked.c_str(), 0444);
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA(locked.c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    FindClose(search);
}

TEST_F(FindFileTest, ClosedOrUnknownHandlesAreRejected) {
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA((pTemp / "*.md").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(search));
    // A second close of the same handle must fail and set ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
