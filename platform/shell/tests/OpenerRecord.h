// What a stand-in opener wrote; the tests of every folder that opens pages use it. ShellExecuteA does
// not wait for the opener, so a test waits for the opener's record instead, a bounded time.
//
//     setenv("KESMO_OPENER", scriptThatAppendsALine, 1);
//     ShellExecuteA(...);
//     EXPECT_EQ(openertest::WaitForLines(record, 1), (std::vector<std::string>{"http://..."}));
#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace openertest {

// The complete lines of `file` (a line still being written is left out).
inline std::vector<std::string> CompleteLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream raw;
    raw << in.rdbuf();
    const std::string text = raw.str();
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The complete lines of `file` once there are at least `count`, or whatever is there when `patience`
// has passed.
inline std::vector<std::string> WaitForLines(const std::filesystem::path& file, size_t count,
                                             std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        std::vector<std::string> lines = CompleteLines(file);
        if (lines.size() >= count || std::chrono::steady_clock::now() >= deadline) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Whether `file` exists by the time `patience` has passed.
inline bool WaitForFile(const std::filesystem::path& file,
                        std::chrono::milliseconds patience = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace openertest
