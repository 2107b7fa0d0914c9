// Threads other than the one that installed the exception filter call this once to get their own
// signal stack, without which a stack overflow on that thread cannot be caught.
#pragma once

namespace platform {

// Gives the calling thread its alternate signal stack (idempotent; freed when the thread ends).
void PrepareThreadForFaults();

}  // namespace platform
