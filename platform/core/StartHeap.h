// A program that will take a few MiB of heap as it starts (a window program: the font configuration, the
// widgets) has it grown once and marked for transparent huge pages, so the start costs a page fault per
// 2 MiB of heap instead of one per 4 KiB. The first huge page is faulted in at once, which also spares its
// 512 faults where the kernel gives no huge pages.
#pragma once
#include <cstddef>

namespace platform {

// Grows the malloc heap by about `bytes` (2 MiB to 1 GiB) now and advises its whole huge pages; later growth
// takes `bytes` at a time, and blocks below 4 MiB come from the heap. False where the heap did not grow:
// under a memory checker (its allocator is not the heap), or when it would not.
bool GrowHeapForStart(size_t bytes);

}  // namespace platform
