// What a file's status says about its content, for caches of what was read from a file.
#pragma once
#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace platform {

struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = -1;
    int64_t modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st);

// True when the file was last changed long enough ago that any later change must give it another stamp.
// File times come from a coarse clock, and some file systems keep whole or even two seconds, so two
// changes close together can leave the same times behind: a stamp younger than that proves nothing.
bool Settled(const struct stat& st);

// The clock the kernel stamps file changes with, read before taking a status for SettledSince.
timespec FileClock();

// True when no change after `clock` (FileClock, read before `st` was taken from the open file `fd`) can
// leave the file with the same stamp, so what was read from it after the status stays true while the
// stamp does. On a local file system keeping fractions of a second, a change gets the kernel's clock
// cut to the file system's step, so once that clock had passed the change time by a step, any later
// change gets a later time; elsewhere (whole seconds, or times from another machine's clock) as Settled.
bool SettledSince(int fd, const struct stat& st, const timespec& clock);

}  // namespace platform
