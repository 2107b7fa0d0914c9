// What the kernel holds and can do for a range of memory, for the tests of the heap and pixel memory.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace memoryprobes {

// Pages of [p, p + bytes) the kernel holds memory for; SIZE_MAX when it cannot tell.
inline size_t ResidentPages(const void* p, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(p), bytes, in.data()) != 0) return SIZE_MAX;
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

// Whether this kernel faults pages in by one call (Linux 5.14 and later).
inline bool PopulateWorks() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    const bool works = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
    munmap(probe, page);
    return works;
}

}  // namespace memoryprobes
