// When a file's stamp vouches for what was read from it, on real files in a private folder.
#include "core/FileStamp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

class FileStampTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "filestamp_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The file, written now, open for reading.
    int WriteAndOpen(const char* text) {
        const std::string path = (dir / "file").string();
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(out, 0);
        EXPECT_EQ(::write(out, text, std::char_traits<char>::length(text)),
                  static_cast<ssize_t>(std::char_traits<char>::length(text)));
        ::close(out);
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }

    fs::path dir;
};

// A status taken with the clock read before the last write vouches for nothing; one taken with the clock
// read a few ticks after it does on a local file system keeping fractions of a second (this machine's
// temporary folder), and otherwise only once the times are 3 s old.
TEST_F(FileStampTest, AStampVouchesOnlyOnceTheClockHasPassedTheLastChange) {
    struct statfs fs {};
    ASSERT_EQ(::statfs(dir.c_str(), &fs), 0);
    if (fs.f_type != 0xEF53 && fs.f_type != 0x01021994)
        GTEST_SKIP() << "the temporary folder is not ext4 or tmpfs";
    const timespec before = platform::FileClock();
    const int fd = WriteAndOpen("one");
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_FALSE(platform::SettledSince(fd, st, before));

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const timespec later = platform::FileClock();
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(platform::SettledSince(fd, st, later), st.st_ctim.tv_nsec != 0 || platform::Settled(st));
    EXPECT_FALSE(platform::Settled(st));

    // A change after that clock reading gives another stamp.
    const platform::FileStamp kept = platform::StampOf(st);
    const int again = WriteAndOpen("two");
    ASSERT_GE(again, 0);
    struct stat now {};
    ASSERT_EQ(::fstat(again, &now), 0);
    EXPECT_NE(platform::StampOf(now), kept);
    ::close(again);
    ::close(fd);
}

}  // namespace
