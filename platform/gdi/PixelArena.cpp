#include "gdi/PixelArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#include "core/MemoryChecks.h"

#if KESMO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace platform::gdi::detail {

namespace {

constexpr size_t RoundUp(size_t n, size_t unit) {
    return (n + unit - 1) / unit * unit;
}
constexpr size_t RoundDown(size_t n, size_t unit) {
    return n / unit * unit;
}

// Free memory kept resident for the next blocks: at most as much as is in use, and 4 MiB whatever that is.
// Beyond it, whole huge pages inside free blocks go back to the kernel.
constexpr size_t kKeptFree = size_t(4) << 20;
constexpr size_t kPage = 4096;

}  // namespace

PixelArena::PixelArena(size_t reserve) : reserve_(RoundUp(std::max(reserve, kHugePage), kHugePage)) {}

PixelArena::~PixelArena() {
    if (base_) {
        UNPOISON(base_, committed_);
        munmap(base_, reserve_);
    }
}

// Address space only (no access, no memory), aligned to a huge page so that every huge page of it is whole.
bool PixelArena::Reserve() {
    const size_t span = reserve_ + kHugePage;
    void* at = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) return false;
    char* start = static_cast<char*>(at);
    char* aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(start), kHugePage));
    if (aligned > start) munmap(start, size_t(aligned - start));
    if (char* end = start + span; aligned + reserve_ < end)
        munmap(aligned + reserve_, size_t(end - aligned - reserve_));
    base_ = aligned;
    return true;
}

// Makes [0, end) usable, a whole huge page at a time. Without huge pages (advice refused) the memory is
// ordinary pages, still good.
bool PixelArena::Grow(size_t end) {
    end = RoundUp(end, kHugePage);
    if (end <= committed_) return true;
    if (end > reserve_) return false;
    char* from = base_ + committed_;
    if (mprotect(from, end - committed_, PROT_READ | PROT_WRITE) != 0) return false;
    if (madvise(from, end - committed_, MADV_HUGEPAGE) == 0) hugePages_ = true;
    POISON(from, end - committed_);
    committed_ = end;
    return true;
}

void PixelArena::TakeFree(size_t offset, size_t size) {
    byOffset_.erase(offset);
    bySize_.erase({size, offset});
    freeBytes_ -= size;
}

void PixelArena::PutFree(size_t offset, size_t size) {
    byOffset_.emplace(offset, size);
    bySize_.emplace(size, offset);
    freeBytes_ += size;
}

void* PixelArena::Allocate(size_t bytes) {
    if (bytes > reserve_) return nullptr;
    const size_t size = RoundUp(std::max<size_t>(bytes, 1), kAlignment);
    char* block = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!base_) {
            if (failed_) return nullptr;
            if (!Reserve()) {
                failed_ = true;  // no address space now; the caller's memory serves from here on
                return nullptr;
            }
        }
        size_t offset = 0;
        // The smallest free block that holds it, else new space at the top.
        if (auto fit = bySize_.lower_bound({size, 0}); fit != bySize_.end()) {
            const auto [had, at] = *fit;
            TakeFree(at, had);
            if (had > size) PutFree(at + size, had - size);
            offset = at;
        } else {
            if (top_ + size > reserve_ || !Grow(top_ + size)) return nullptr;
            offset = top_;
            top_ += size;
        }
        inUse_ += size;
        block = base_ + offset;
    }
    UNPOISON(block, bytes);
    return block;
}

// Its maker is about to write the whole block: its pages are faulted in by one call rather than one fault
// per 4 KiB where huge pages are not given (several microseconds each on a virtual machine). Pages already
// there cost only the look. A kernel without the call leaves the pages to the writes.
void PixelArena::Populate(void* p, size_t bytes) const noexcept {
    if (!Holds(p) || bytes == 0) return;
    const uintptr_t from = RoundDown(reinterpret_cast<uintptr_t>(p), kPage),
                    to = RoundUp(reinterpret_cast<uintptr_t>(p) + bytes, kPage);
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

bool PixelArena::Holds(const void* p) const noexcept {
    const auto* c = static_cast<const char*>(p);
    return base_ && c >= base_ && c < base_ + reserve_;
}

bool PixelArena::Free(void* p, size_t bytes) noexcept {
    std::lock_guard lock(mutex_);
    if (!Holds(p)) return false;
    size_t offset = size_t(static_cast<char*>(p) - base_);
    size_t size = RoundUp(std::max<size_t>(bytes, 1), kAlignment);
    POISON(p, size);
    inUse_ -= size;
    // Joined with the free blocks on either side.
    if (auto next = byOffset_.find(offset + size); next != byOffset_.end()) {
        const size_t nextSize = next->second;
        TakeFree(next->first, nextSize);
        size += nextSize;
    }
    if (auto before = byOffset_.lower_bound(offset); before != byOffset_.begin()) {
        --before;
        if (before->first + before->second == offset) {
            const auto [at, had] = *before;
            TakeFree(at, had);
            offset = at;
            size += had;
        }
    }
    try {
        Settle(offset, size);
    } catch (const std::bad_alloc&) {
        // No room to note the free block: it stays out of use, which is only memory.
    }
    return true;
}

// A free block at the top lowers it, and the huge pages above the top but one are unmapped; one below is
// kept for reuse, and its whole huge pages are given back when the free memory is more than the arena keeps.
void PixelArena::Settle(size_t offset, size_t size) {
    if (offset + size == top_) {
        top_ = offset;
        const size_t keep = RoundUp(top_, kHugePage) + kHugePage;
        if (committed_ > keep) {
            Release(keep, committed_);
            mprotect(base_ + keep, committed_ - keep, PROT_NONE);
            committed_ = keep;
        }
        return;
    }
    PutFree(offset, size);
    if (freeBytes_ > std::max(kKeptFree, inUse_))
        Release(RoundUp(offset, kHugePage), RoundDown(offset + size, kHugePage));
}

void PixelArena::Release(size_t from, size_t to) noexcept {
    if (from < to) madvise(base_ + from, to - from, MADV_DONTNEED);
}

PixelArena::Figures PixelArena::Measure() const {
    std::lock_guard lock(mutex_);
    return {committed_, inUse_, byOffset_.size(), hugePages_};
}

namespace {

// Address space for every large bitmap a process may hold at once (each is at most 256 MiB).
constexpr size_t kProcessReserve = size_t(16) << 30;

PixelArena* ProcessArena() {
    if (kAddressSanitizer) return nullptr;
    // Made at the first large block and never destroyed: bitmaps may be freed by other objects' destructors
    // at exit.
    static PixelArena* const arena = UnderValgrind() ? nullptr : new PixelArena(kProcessReserve);
    return arena;
}

}  // namespace

void* AllocatePixels(size_t bytes) {
    if (bytes >= kArenaMinimum)
        if (PixelArena* arena = ProcessArena())
            if (void* p = arena->Allocate(bytes)) return p;
    return ::operator new(bytes);
}

void PopulatePixels(void* p, size_t bytes) noexcept {
    if (bytes >= kArenaMinimum)
        if (PixelArena* arena = ProcessArena()) arena->Populate(p, bytes);
}

void FreePixels(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (bytes >= kArenaMinimum)
        if (PixelArena* arena = ProcessArena(); arena && arena->Free(p, bytes)) return;
    ::operator delete(p);
}

}  // namespace platform::gdi::detail
