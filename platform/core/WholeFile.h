// Files written or read as a whole: a record appended to a shared log, a file replaced at once, a user's
// private data folder. Callers keep no descriptor and never see a half-written state of their own making.
#pragma once
#include <ctime>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class AppendResult { Written, NotOpened, WriteFailed };

// Appends `data` (or the pieces, one after the other) to the file at `path` as one locked write, so records
// of processes writing at once never interleave. A missing file is created for the user alone (0600), and an
// existing one that others may read or write is made so (its content kept); a link at `path` is not followed,
// and anything but a regular file there (a FIFO, a device, a socket) takes nothing, without waiting
// (NotOpened). A write that fails part way leaves the file as it was before (WriteFailed).
AppendResult AppendRecord(const std::string& path, std::initializer_list<std::string_view> pieces);
inline AppendResult AppendRecord(const std::string& path, std::string_view data) {
    const std::initializer_list<std::string_view> whole{data};
    return AppendRecord(path, whole);
}

// Replaces the file at `path` as a whole: written to a new file beside it, then renamed over it, so that
// nothing planted at the name is followed or written through. False when it cannot be done.
bool ReplaceFile(const std::string& path, const std::string& data);

// The whole content of a file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string& data);

// The file's last change as seconds since the epoch; false when the file cannot be asked.
bool FileModified(const std::string& path, std::time_t& when);

// A folder of the user's own data below $XDG_DATA_HOME (else ~/.local/share), the `parts` made for the
// user alone when missing. Empty when it or its parent is not the user's own (another owner, a link,
// writable by others) or no home is known.
std::string PrivateDataFolder(const std::vector<std::string>& parts);

}  // namespace platform
