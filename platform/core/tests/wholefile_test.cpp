// Whole-file writes and reads on real files in a private folder.
#include "core/WholeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class WholeFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("wholefile-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir;
};

// Records of several processes appended at once stay whole and in one piece each.
TEST_F(WholeFile, RecordsOfProcessesWritingAtOnceNeverInterleave) {
    const fs::path log = dir / "log.txt";
    const int kWriters = 4, kRecords = 50;
    for (int w = 0; w < kWriters; ++w) {
        if (pid_t pid = ::fork(); pid == 0) {
            const std::string record(8000, static_cast<char>('a' + w));
            for (int i = 0; i < kRecords; ++i)
                if (platform::AppendRecord(log.string(), record + "\n") != platform::AppendResult::Written)
                    ::_exit(1);
            ::_exit(0);
        }
    }
    for (int w = 0; w < kWriters; ++w) {
        int status = 0;
        ::wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = Read(log);
    ASSERT_EQ(text.size(), size_t(kWriters * kRecords * 8001));
    for (size_t at = 0; at < text.size(); at += 8001)
        EXPECT_EQ(text.find_first_not_of(text[at], at), at + 8000) << at;
}

TEST_F(WholeFile, AFileIsReplacedWholeAndReadBack) {
    const fs::path page = dir / "page.html";
    ASSERT_TRUE(platform::ReplaceFile(page.string(), "first"));
    ASSERT_TRUE(platform::ReplaceFile(page.string(), "second"));
    std::string data;
    ASSERT_TRUE(platform::ReadWholeFile(page.string(), data));
    EXPECT_EQ(data, "second");
    std::time_t when = 0;
    EXPECT_TRUE(platform::FileModified(page.string(), when));
    EXPECT_NEAR(double(when), double(std::time(nullptr)), 5.0);
    EXPECT_FALSE(platform::ReadWholeFile((dir / "none").string(), data));
    EXPECT_FALSE(platform::FileModified((dir / "none").string(), when));
    EXPECT_FALSE(platform::ReplaceFile((dir / "no" / "page").string(), "x"));
}

TEST_F(WholeFile, ThePrivateDataFolderIsMadeForTheUserAlone) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string kept = old ? old : "";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EXPECT_EQ(platform::PrivateDataFolder({"maker", "product"}),
              (dir / "data" / "maker" / "product").string());
    EXPECT_EQ(fs::status(dir / "data" / "maker").permissions() & fs::perms::mask, fs::perms::owner_all);
    fs::permissions(dir / "data" / "maker", fs::perms::all);
    EXPECT_EQ(platform::PrivateDataFolder({"maker", "product"}), "");
    if (old)
        ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// A new log is the user's alone, and a link at its name is not followed into another of the user's files.
TEST_F(WholeFile, ANewRecordFileIsPrivateAndALinkIsNotFollowed) {
    const fs::path log = dir / "log.txt";
    ASSERT_EQ(platform::AppendRecord(log.string(), "one\n"), platform::AppendResult::Written);
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    const fs::path mine = dir / "mine.txt";
    { std::ofstream(mine) << "keep"; }
    fs::create_symlink(mine, dir / "link.txt");
    EXPECT_EQ(platform::AppendRecord((dir / "link.txt").string(), "x"), platform::AppendResult::NotOpened);
    EXPECT_EQ(Read(mine), "keep");
    // Named on purpose, the file itself takes the record.
    EXPECT_EQ(platform::AppendRecord(mine.string(), "+"), platform::AppendResult::Written);
    EXPECT_EQ(Read(mine), "keep+");
}

// Only a regular file takes a record, and nothing else at the name holds the call up: a FIFO with or
// without a reader, a device, a socket. A log others could read keeps its content and becomes private.
TEST_F(WholeFile, ARecordGoesOnlyIntoARegularFileThatBecomesPrivate) {
    const fs::path fifo = dir / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket = dir / "socket.log";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    for (const fs::path& path : {fifo, socket, fs::path("/dev/null")})
        EXPECT_EQ(platform::AppendRecord(path.string(), "x\n"), platform::AppendResult::NotOpened) << path;
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(platform::AppendRecord(fifo.string(), "x\n"), platform::AppendResult::NotOpened);
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing went down the pipe
    ::close(reader);
    ::close(listening);

    const fs::path shared = dir / "shared.log";
    { std::ofstream(shared) << "kept\n"; }
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read | fs::perms::others_write);
    EXPECT_EQ(platform::AppendRecord(shared.string(), "new\n"), platform::AppendResult::Written);
    EXPECT_EQ(Read(shared), "kept\nnew\n");
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A write that fails part way (here: beyond the size a process may write) leaves the file as it was.
TEST_F(WholeFile, ARecordThatDoesNotFitLeavesTheFileAsItWas) {
    const fs::path log = dir / "log.txt";
    ASSERT_EQ(platform::AppendRecord(log.string(), std::string(1000, 'a')), platform::AppendResult::Written);
    if (pid_t pid = ::fork(); pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1500, 1500};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(platform::AppendRecord(log.string(), std::string(2000, 'b')) ==
                        platform::AppendResult::WriteFailed
                    ? 0
                    : 1);
    } else {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Read(log), std::string(1000, 'a'));
}

}  // namespace
