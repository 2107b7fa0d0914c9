// The start heap on this process's real heap: it grows at once, its whole huge pages are advised, and the
// small blocks made after it are served from them.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/MemoryChecks.h"
#include "core/StartHeap.h"
#include "core/tests/MemoryProbes.h"

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;

// The named fields of the mapping of /proc/self/smaps that holds `address`.
std::string MappingOf(uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line, found;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find(':') == std::string::npos || line.find(' ') < line.find(':')) {
            if (head >> std::hex >> from >> dash >> to && dash == '-') {
                if (inside) break;
                inside = address >= from && address < to;
                continue;
            }
        }
        if (inside) found += line + "\n";
    }
    return found;
}

bool HugePagesOff() {
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(enabled, setting);
    return setting.empty() || setting.find("[never]") != std::string::npos;
}

TEST(StartHeap, GrowsOnceAndServesSmallBlocksFromHugePages) {
    EXPECT_FALSE(platform::GrowHeapForStart(0));
    EXPECT_FALSE(platform::GrowHeapForStart(size_t(1) << 40));
    const auto before = reinterpret_cast<uintptr_t>(sbrk(0));
    const bool grown = platform::GrowHeapForStart(size_t(8) << 20);
    if (platform::kAddressSanitizer || platform::UnderValgrind()) {
        EXPECT_FALSE(grown);  // the checker's allocator is not the heap
        return;
    }
    ASSERT_TRUE(grown);
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    EXPECT_GE(after - before, (size_t(8) << 20) - kHugePage);
    const uintptr_t first = (before + kHugePage - 1) / kHugePage * kHugePage;
    EXPECT_NE(MappingOf(first).find(" hg"), std::string::npos) << MappingOf(first);
    // The first huge page, where the start's blocks begin, is in memory before any of them is written.
    if (memoryprobes::PopulateWorks()) {
        EXPECT_EQ(memoryprobes::ResidentPages(reinterpret_cast<void*>(first), kHugePage),
                  kHugePage / size_t(sysconf(_SC_PAGESIZE)));
    }

    // 4 MiB of small blocks, written: they lie in the grown part, and the kernel gave it huge pages.
    std::vector<char*> blocks;
    for (int i = 0; i < 4096; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(1000)));
        ASSERT_NE(blocks.back(), nullptr);
        blocks.back()[0] = char(i);
    }
    size_t inGrown = 0;
    for (char* b : blocks) inGrown += reinterpret_cast<uintptr_t>(b) >= first;
    EXPECT_GT(inGrown, blocks.size() * 9 / 10);
    if (!HugePagesOff()) {
        const std::string mapping = MappingOf(first + kHugePage);
        EXPECT_EQ(mapping.find("AnonHugePages:         0 kB"), std::string::npos) << mapping;
    }
    for (char* b : blocks) std::free(b);
    // Freed, the heap keeps its grown part for what comes next.
    EXPECT_GE(reinterpret_cast<uintptr_t>(sbrk(0)), first + kHugePage);
}

}  // namespace
