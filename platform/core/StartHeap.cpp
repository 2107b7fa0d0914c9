#include "core/StartHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "core/MemoryChecks.h"

namespace platform {

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
// Below glibc's smallest threshold for blocks of their own mapping, so these come from the heap.
constexpr size_t kPiece = size_t(64) << 10;
// Setting the top pad stops glibc from raising its mapping threshold to the blocks a program frees, which
// keeps freed window images for reuse instead of mapping fresh pages for each: this threshold stands in.
constexpr int kMappedFrom = 4 << 20;

uintptr_t Break() {
    return reinterpret_cast<uintptr_t>(sbrk(0));
}

}  // namespace

bool GrowHeapForStart(size_t bytes) {
    if (kAddressSanitizer || UnderValgrind() || bytes < kHugePage || bytes > (size_t(1) << 30)) return false;
    const uintptr_t before = Break();
    if (before == uintptr_t(-1)) return false;
    // The heap's free top is kept at `bytes` when it shrinks and grows by `bytes` beyond a request: one
    // growth now, by pieces cut past the free top (the pad is added to the first).
    if (!mallopt(M_TOP_PAD, static_cast<int>(bytes)) || !mallopt(M_MMAP_THRESHOLD, kMappedFrom)) return false;
    void* pieces[64];
    size_t count = 0;
    while (count < std::size(pieces) && Break() <= before) {
        if (!(pieces[count] = malloc(kPiece))) break;
        ++count;
    }
    while (count) free(pieces[--count]);
    const uintptr_t after = Break();
    if (after <= before) return false;
    const uintptr_t from = (before + kHugePage - 1) / kHugePage * kHugePage,
                    to = after / kHugePage * kHugePage;
    if (from >= to) return true;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    // Blocks are cut from the free top upwards, and its start is seldom a huge page's: the part below the
    // first huge page is taken by blocks kept for good, so that what follows comes from huge pages. Only
    // their headers are ever written, a page each.
    static void* below[48];
    for (size_t kept = 0; kept < std::size(below);) {
        const uintptr_t start = Break() - mallinfo2().keepcost;
        if (start + kPiece / 2 > from) break;
        void* piece = malloc(std::min<size_t>(kPiece, from - start - 32));
        if (!piece) break;
        if (reinterpret_cast<uintptr_t>(piece) >= from) {
            free(piece);
            break;
        }
        below[kept++] = piece;
    }
    // The start's blocks begin at the first huge page, which it fills: faulted in by one call, as one huge
    // page or, where the kernel gives none, as 512 small ones without a fault for each.
    madvise(reinterpret_cast<void*>(from), kHugePage, MADV_POPULATE_WRITE);
    return true;
}

}  // namespace platform
