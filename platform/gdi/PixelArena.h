// Memory for bitmap pixels. A window's images are large, live as long as the window and are mostly written
// whole as soon as they are made (one of a single colour may never be); taken from malloc, each 4 KiB of them
// is a fresh page the kernel must fault in, which on a start-up costs more than drawing them. Blocks from
// PixelArena come from one region aligned to 2 MiB and marked for transparent huge pages, so one fault serves
// 2 MiB; where the kernel gives none, a block about to be written whole has its pages faulted in by one call
// (Populate).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace platform::gdi::detail {

class PixelArena {
  public:
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kAlignment = 64;

    // `reserve`: the address space the arena may grow to; nothing is mapped before the first block.
    explicit PixelArena(size_t reserve);
    ~PixelArena();
    PixelArena(const PixelArena&) = delete;
    PixelArena& operator=(const PixelArena&) = delete;

    // A block of `bytes`, aligned to 64 bytes; null when the arena cannot give it (its address space could
    // not be had or is full), so the caller takes the memory elsewhere.
    void* Allocate(size_t bytes);
    // Takes back a block of Allocate with the size asked for; false when `p` is not the arena's.
    bool Free(void* p, size_t bytes) noexcept;
    bool Holds(const void* p) const noexcept;
    // Faults in the pages of [p, p + bytes), part of a block, before it is written whole.
    void Populate(void* p, size_t bytes) const noexcept;

    struct Figures {
        size_t committed = 0;  // bytes usable without growing (whole huge pages)
        size_t inUse = 0;      // bytes of live blocks, rounded to the alignment
        size_t freeBlocks = 0;
        bool hugePages = false;  // the kernel took the huge-page advice
    };
    Figures Measure() const;

  private:
    bool Reserve();
    bool Grow(size_t end);
    void TakeFree(size_t offset, size_t size);
    void PutFree(size_t offset, size_t size);
    void Settle(size_t offset, size_t size);
    void Release(size_t from, size_t to) noexcept;

    mutable std::mutex mutex_;
    const size_t reserve_;
    char* base_ = nullptr;
    bool failed_ = false;
    bool hugePages_ = false;
    size_t committed_ = 0;  // [0, committed_) is mapped read-write
    size_t top_ = 0;        // [top_, committed_) was never handed out or came back from the end
    size_t inUse_ = 0;
    size_t freeBytes_ = 0;                        // in the free blocks below top_
    std::map<size_t, size_t> byOffset_;           // free blocks below top_: offset to size
    std::set<std::pair<size_t, size_t>> bySize_;  // the same as (size, offset), for the best fit
};

// The process's pixel memory: blocks of kArenaMinimum bytes and up from one PixelArena made at the first such
// block, smaller ones and anything the arena cannot give from operator new. Under AddressSanitizer and
// valgrind every block is operator new's, so they see each one on its own. Throws std::bad_alloc.
inline constexpr size_t kArenaMinimum = size_t(8) << 10;
void* AllocatePixels(size_t bytes);
// Faults in a block's pages before it is written whole: one call for the lot where the kernel has it.
void PopulatePixels(void* p, size_t bytes) noexcept;
void FreePixels(void* p, size_t bytes) noexcept;

}  // namespace platform::gdi::detail
