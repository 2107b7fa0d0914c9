#include "core/FileStamp.h"

#include <time.h>

namespace platform {

namespace {
constexpr int64_t kSettledSeconds = 3;  // above the coarsest file time (two seconds) plus a tick
}

FileStamp StampOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev),
            static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size),
            st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

bool Settled(const struct stat& st) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t latest = st.st_mtim.tv_sec > st.st_ctim.tv_sec ? st.st_mtim.tv_sec : st.st_ctim.tv_sec;
    return now.tv_sec - latest >= kSettledSeconds;
}

}  // namespace platform
