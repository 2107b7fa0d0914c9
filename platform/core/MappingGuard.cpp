/*
 * Keeps a fixed table of 64 guarded ranges and a SIGBUS handler, installed once, that looks the
 * faulting address up in it. GuardMapping claims a free slot and publishes its range;
 * UnguardMapping frees the slot holding that start. Through RecoverMappingFault the handler maps
 * anonymous zeroed memory over the whole range holding the address, and otherwise passes the fault
 * to the earlier handler or falls back to the default action.
 */
#include "core/MappingGuard.h"

#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

namespace {

// A place holds a mapping's start (0: free, 1: being filled) and size. Few mappings are guarded at once: a
// hive's commit file per open hive.
struct Place {
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> bytes{0};
};
constexpr uintptr_t kClaimed = 1;
Place gPlaces[64];

struct sigaction gPrevious {};

void OnBusError(int signal, siginfo_t* info, void* context) {
    // A positive si_code marks a fault the kernel raised; a SIGBUS sent by kill or sigqueue is
    // never recovered here.
    if (info->si_code > 0 && RecoverMappingFault(info->si_addr)) return;
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction) return gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        return gPrevious.sa_handler(signal);
    }
    // The default action: the touch runs again and faults without us.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
}

void InstallHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gPrevious);
    });
}

}  // namespace

bool GuardMapping(void* start, size_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(start);
    if (at <= kClaimed || bytes == 0) return false;
    InstallHandler();
    for (Place& place : gPlaces) {
        uintptr_t free = 0;
        // Moving 0 to kClaimed lets only one thread take a slot; bytes is written before start is
        // released, so a reader that acquires a real start sees its size.
        if (!place.start.compare_exchange_strong(free, kClaimed, std::memory_order_acq_rel)) continue;
        place.bytes.store(bytes, std::memory_order_relaxed);
        place.start.store(at, std::memory_order_release);
        return true;
    }
    return false;
}

void UnguardMapping(void* start) {
    const auto at = reinterpret_cast<uintptr_t>(start);
    for (Place& place : gPlaces) {
        uintptr_t held = at;
        if (at > kClaimed && place.start.compare_exchange_strong(held, 0, std::memory_order_acq_rel)) return;
    }
}

bool RecoverMappingFault(void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (Place& place : gPlaces) {
        const uintptr_t start = place.start.load(std::memory_order_acquire);
        if (start <= kClaimed) continue;
        const size_t bytes = place.bytes.load(std::memory_order_relaxed);
        // With unsigned arithmetic, an address at start + bytes or beyond fails the second test.
        if (at < start || at - start >= bytes) continue;
        return mmap(reinterpret_cast<void*>(start), bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
    }
    return false;
}

}  // namespace platform
