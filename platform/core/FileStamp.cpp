#include "core/FileStamp.h"

#include <sys/vfs.h>

namespace platform {

namespace {
constexpr int64_t kSettledSeconds = 3;  // above the coarsest file time (two seconds) plus a tick
constexpr int64_t kNanoseconds = 1000000000;

// File systems on this machine's disks and memory, whose times come from this machine's clock: a
// network file system's come from the server's, which may run behind.
bool LocalTimes(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x01021994:  // tmpfs
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0xF2F52010:  // f2fs
        case 0x794C7630:  // overlayfs (its layers' times)
            return true;
        default:
            return false;
    }
}

// The file system's step is a power of ten that divides every time it keeps: the largest one dividing
// this time's fraction is at least that step.
int64_t StepAtMost(int64_t nsec) {
    int64_t step = 1;
    while (step < kNanoseconds / 10 && nsec % (step * 10) == 0) step *= 10;
    return step;
}
}  // namespace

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

timespec FileClock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool SettledSince(int fd, const struct stat& st, const timespec& clock) {
    // A file changed seconds ago (most files read) needs no look at its file system.
    if (Settled(st)) return true;
    // Every change sets the change time, and nothing sets it back; a time without a fraction may come
    // from a file system keeping whole seconds.
    const int64_t changedNsec = st.st_ctim.tv_nsec;
    if (changedNsec <= 0 || changedNsec >= kNanoseconds || !LocalTimes(fd)) return false;
    const int64_t changed = static_cast<int64_t>(st.st_ctim.tv_sec) * kNanoseconds + changedNsec;
    const int64_t now = static_cast<int64_t>(clock.tv_sec) * kNanoseconds + clock.tv_nsec;
    return now - changed >= StepAtMost(changedNsec);
}

}  // namespace platform
