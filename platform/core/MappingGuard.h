// Shared mappings of files that other processes may cut short. A touch of such a mapping past the file's
// new end faults (SIGBUS), and no check before the touch can rule that out: the file may be cut between the
// two. A guarded mapping that faults is replaced where it lies by zero-filled memory of its own, so the
// touch goes on (reading zeros, its writes reaching no one) and its owner finds the file cut at its next
// check, as it finds one cut before the touch.
#pragma once
#include <cstddef>

namespace platform {

// Guards [start, start + bytes); false when every place for one is taken (the mapping stays unguarded).
// Installs the fault handler on first use; a handler installed before it is passed every other fault.
bool GuardMapping(void* start, size_t bytes);
// Before the mapping at `start` is unmapped.
void UnguardMapping(void* start);
// For a fault handler installed later: true when `address` lies in a guarded mapping, now replaced; the
// faulting touch may then run again. Safe in a signal handler.
bool RecoverMappingFault(void* address);

}  // namespace platform
