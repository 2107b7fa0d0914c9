// Whether a memory checker watches this process: code that hands out memory of its own (pools, arenas)
// steps aside then, so the checker sees every block on its own.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KESMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESMO_ADDRESS_SANITIZER 1
#endif
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace platform {

#if KESMO_ADDRESS_SANITIZER
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline bool UnderValgrind() {
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

}  // namespace platform
