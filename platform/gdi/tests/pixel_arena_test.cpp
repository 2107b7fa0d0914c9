// The pixel arena on real mappings: blocks are aligned, apart and reused, the arena grows and shrinks in huge
// pages, and what it cannot give falls back to the caller.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "core/MemoryChecks.h"
#include "core/tests/MemoryProbes.h"
#include "gdi/PixelArena.h"

#if KESMO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

using platform::gdi::detail::PixelArena;
constexpr size_t kHuge = PixelArena::kHugePage;
constexpr size_t kMiB = size_t(1) << 20;

using memoryprobes::ResidentPages;

TEST(PixelArena, BlocksAreAlignedWritableAndCounted) {
    PixelArena arena(64 * kMiB);
    const struct {
        size_t bytes, counted;
    } cases[] = {{1, 64}, {63, 64}, {64, 64}, {4097, 4160}, {12288, 12288}, {3 * kMiB + 5, 3 * kMiB + 64}};
    size_t counted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto* p = static_cast<unsigned char*>(arena.Allocate(c.bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % PixelArena::kAlignment, 0u);
        EXPECT_TRUE(arena.Holds(p));
        EXPECT_TRUE(arena.Holds(p + c.bytes - 1));
        std::memset(p, 0xAB, c.bytes);
        counted += c.counted;
        EXPECT_EQ(arena.Measure().inUse, counted);
    }
    const PixelArena::Figures f = arena.Measure();
    EXPECT_EQ(f.committed % kHuge, 0u);
    EXPECT_GE(f.committed, counted);
    EXPECT_LT(f.committed, counted + kHuge);
}

// A block is only address space until its maker says it writes it whole: then its pages are in memory
// before the writes, as huge pages or, where the kernel gives none (here: turned off for this process), as
// small ones faulted in by one call. A block never populated (a bitmap still one colour) costs no page.
TEST(PixelArena, BlocksArePopulatedOnlyWhenAskedWithOrWithoutHugePages) {
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "small pages" : "huge pages allowed");
        ASSERT_EQ(prctl(PR_SET_THP_DISABLE, small ? 1 : 0, 0, 0, 0), 0);
        PixelArena arena(64 * kMiB);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const bool canPopulate = memoryprobes::PopulateWorks();
        auto* first = static_cast<unsigned char*>(arena.Allocate(kMiB + 100));
        auto* second = static_cast<unsigned char*>(arena.Allocate(3 * kMiB));
        auto* unused = static_cast<unsigned char*>(arena.Allocate(4 * kMiB));
        ASSERT_TRUE(first && second && unused);
        // Every page the block touches, whole or in part.
        const auto Pages = [page](const unsigned char* p, size_t bytes) {
            const uintptr_t from = reinterpret_cast<uintptr_t>(p) / page * page,
                            to = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
            return std::pair{ResidentPages(reinterpret_cast<const void*>(from), to - from),
                             (to - from) / page};
        };
        if (small) {
            EXPECT_EQ(Pages(unused, 4 * kMiB).first, 0u);
        }
        // Past the page it may share with the block before it.
        const auto UnusedPages = [&] { return Pages(unused + page, 3 * kMiB).first; };
        arena.Populate(first, kMiB + 100);
        arena.Populate(second, 3 * kMiB);
        if (!canPopulate) {
            prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
            GTEST_SKIP() << "the kernel has no call to fault pages in";
        }
        for (const auto& [resident, pages] : {Pages(first, kMiB + 100), Pages(second, 3 * kMiB)})
            EXPECT_EQ(resident, pages);
        if (small) {
            EXPECT_EQ(UnusedPages(), 0u);
        }
        std::memset(first, 0x5A, kMiB + 100);
        std::memset(second, 0xA5, 3 * kMiB);
        EXPECT_EQ(first[kMiB + 99], 0x5A);
        EXPECT_EQ(second[0], 0xA5);
    }
    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0), 0);
}

TEST(PixelArena, FreedBlocksAreReusedAndJoined) {
    PixelArena arena(64 * kMiB);
    void* a = arena.Allocate(100 * 1024);
    void* b = arena.Allocate(200 * 1024);
    void* c = arena.Allocate(300 * 1024);
    void* last = arena.Allocate(64 * 1024);  // keeps the others below the top
    ASSERT_TRUE(a && b && c && last);

    // A smaller block takes the freed one's place; the best fit wins over a larger free block.
    ASSERT_TRUE(arena.Free(c, 300 * 1024));
    ASSERT_TRUE(arena.Free(a, 100 * 1024));
    EXPECT_EQ(arena.Allocate(90 * 1024), a);
    EXPECT_EQ(arena.Measure().freeBlocks, 2u);  // a's rest and c
    ASSERT_TRUE(arena.Free(a, 90 * 1024));

    // a, b and c freed are one block again: a block of their three sizes lands where a was.
    ASSERT_TRUE(arena.Free(b, 200 * 1024));
    EXPECT_EQ(arena.Measure().freeBlocks, 1u);
    EXPECT_EQ(arena.Allocate(600 * 1024), a);
    EXPECT_EQ(arena.Measure().freeBlocks, 0u);
}

TEST(PixelArena, GrowsAHugePageAtATimeAndShrinksWhenTheTopIsFreed) {
    PixelArena arena(64 * kMiB);
    EXPECT_EQ(arena.Measure().committed, 0u);  // nothing is mapped before the first block
    std::vector<void*> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(arena.Allocate(kMiB));
        ASSERT_NE(blocks.back(), nullptr);
        EXPECT_EQ(arena.Measure().committed, (size_t(i) / 2 + 1) * kHuge) << i;
    }
    // The last blocks freed lower the top: the huge pages above it but one are unmapped.
    for (int i = 9; i >= 3; --i) ASSERT_TRUE(arena.Free(blocks[size_t(i)], kMiB));
    EXPECT_EQ(arena.Measure().committed, 2 * kHuge + kHuge);
    EXPECT_EQ(arena.Measure().freeBlocks, 0u);
    // ... and they are had again.
    void* again = arena.Allocate(7 * kMiB);
    EXPECT_EQ(again, blocks[3]);
    std::memset(again, 1, 7 * kMiB);
}

TEST(PixelArena, LargeFreeBlocksGiveTheirMemoryBack) {
    PixelArena arena(64 * kMiB);
    void* small = arena.Allocate(64 * 1024);
    auto* large = static_cast<unsigned char*>(arena.Allocate(12 * kMiB));
    void* above = arena.Allocate(64 * 1024);
    ASSERT_TRUE(small && large && above);
    std::memset(large, 7, 12 * kMiB);
    ASSERT_GT(ResidentPages(large, 12 * kMiB), 0u);
    ASSERT_TRUE(arena.Free(large, 12 * kMiB));
    // Only its whole huge pages go: the edges share pages with the blocks beside it.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    EXPECT_LE(ResidentPages(large, 12 * kMiB), 2 * kHuge / page);
    // A small free block is kept as it is.
    ASSERT_TRUE(arena.Free(small, 64 * 1024));
    void* reused = arena.Allocate(64 * 1024);
    EXPECT_EQ(reused, small);
}

TEST(PixelArena, WhatItCannotGiveIsRefused) {
    {
        PixelArena arena(8 * kMiB);
        void* most = arena.Allocate(6 * kMiB);
        ASSERT_NE(most, nullptr);
        EXPECT_EQ(arena.Allocate(3 * kMiB), nullptr);  // beyond its address space
        EXPECT_EQ(arena.Allocate(64 * kMiB), nullptr);
        EXPECT_NE(arena.Allocate(2 * kMiB), nullptr);  // up to its end still is
    }
    {
        // Address space the kernel cannot give: every block is refused, and nothing is the arena's.
        PixelArena arena(size_t(1) << 62);
        EXPECT_EQ(arena.Allocate(64 * 1024), nullptr);
        EXPECT_EQ(arena.Allocate(64 * 1024), nullptr);
        int outside = 0;
        EXPECT_FALSE(arena.Holds(&outside));
        EXPECT_FALSE(arena.Free(&outside, sizeof outside));
    }
    PixelArena arena(8 * kMiB);
    std::vector<char> elsewhere(100);
    ASSERT_NE(arena.Allocate(100), nullptr);
    EXPECT_FALSE(arena.Free(elsewhere.data(), elsewhere.size()));
}

// Blocks of many sizes made and freed in a random order keep their contents: none overlaps another.
TEST(PixelArena, BlocksNeverOverlap) {
    PixelArena arena(256 * kMiB);
    std::mt19937 random(12345);
    std::map<unsigned char*, std::pair<size_t, unsigned char>> live;
    auto check = [](unsigned char* p, size_t bytes, unsigned char mark) {
        for (size_t i = 0; i < bytes; i += 509)
            if (p[i] != mark) return false;
        return p[bytes - 1] == mark;
    };
    unsigned char mark = 0;
    for (int step = 0; step < 3000; ++step) {
        if (live.empty() || (live.size() < 300 && random() % 2 == 0)) {
            const size_t bytes = random() % 16 == 0 ? 1 + random() % (3 * kMiB) : 1 + random() % 70000;
            auto* p = static_cast<unsigned char*>(arena.Allocate(bytes));
            ASSERT_NE(p, nullptr);
            std::memset(p, ++mark, bytes);
            live[p] = {bytes, mark};
        } else {
            auto it = live.begin();
            std::advance(it, random() % live.size());
            ASSERT_TRUE(check(it->first, it->second.first, it->second.second)) << step;
            ASSERT_TRUE(arena.Free(it->first, it->second.first));
            live.erase(it);
        }
    }
    for (auto& [p, block] : live) {
        ASSERT_TRUE(check(p, block.first, block.second));
        ASSERT_TRUE(arena.Free(p, block.first));
    }
    EXPECT_EQ(arena.Measure().inUse, 0u);
    EXPECT_EQ(arena.Measure().freeBlocks, 0u);
    EXPECT_LE(arena.Measure().committed, kHuge);
}

TEST(PixelArena, ThreadsShareIt) {
    PixelArena arena(256 * kMiB);
    std::vector<std::thread> threads;
    std::vector<int> failures(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const size_t bytes = 8192 + size_t(i % 7) * 40000;
                auto* p = static_cast<unsigned char*>(arena.Allocate(bytes));
                if (!p) {
                    ++failures[size_t(t)];
                    continue;
                }
                std::memset(p, t + 1, bytes);
                if (p[bytes / 2] != t + 1 || p[bytes - 1] != t + 1) ++failures[size_t(t)];
                arena.Free(p, bytes);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(arena.Measure().inUse, 0u);
}

TEST(PixelArena, ProcessPixelsComeBackWhereverTheyCameFrom) {
    using platform::gdi::detail::AllocatePixels;
    using platform::gdi::detail::FreePixels;
    using platform::gdi::detail::kArenaMinimum;
    for (size_t bytes : {size_t(16), kArenaMinimum - 4, kArenaMinimum, 5 * kMiB, size_t(300) * kMiB}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<unsigned char*>(AllocatePixels(bytes));
        ASSERT_NE(p, nullptr);
        p[0] = 1;
        p[bytes - 1] = 2;
        FreePixels(p, bytes);
    }
}

#if KESMO_ADDRESS_SANITIZER
TEST(PixelArena, AddressSanitizerSeesOnlyLiveBlocks) {
    PixelArena arena(16 * kMiB);
    auto* a = static_cast<char*>(arena.Allocate(10000));
    auto* b = static_cast<char*>(arena.Allocate(10000));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(__asan_address_is_poisoned(a));
    EXPECT_FALSE(__asan_address_is_poisoned(a + 9999));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 10000));       // the rounding between blocks
    EXPECT_TRUE(__asan_address_is_poisoned(b + 10000 + 64));  // never handed out
    arena.Free(a, 10000);
    EXPECT_TRUE(__asan_address_is_poisoned(a));
}
#endif

}  // namespace
