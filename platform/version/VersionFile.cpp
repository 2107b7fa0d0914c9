// The file is untrusted: every field is range-checked before use, every read is a bounded pread (no
// mapping, so a file shrinking underneath cannot fault), and the resource tree is walked exactly three
// levels deep, so a directory that points back at itself cannot loop.
#include "version/VersionFile.h"

#include "core/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <winerror.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::version {
namespace {

using platform::FileStamp;
using platform::StampOf;

constexpr DWORD kNoData = ERROR_RESOURCE_DATA_NOT_FOUND;
constexpr DWORD kNoType = ERROR_RESOURCE_TYPE_NOT_FOUND;
constexpr uint32_t kRtVersion = 16;

// Bytes read from the file: the headers and directories are small, so they stay inline and a file's
// reading needs no allocation but the block's own.
class Bytes {
  public:
    // Left unset: every byte is read into at once.
    explicit Bytes(size_t size) : size_(size) {
        if (size > kInline) heap_.reset(new uint8_t[size]);
    }
    uint8_t* data() { return size_ > kInline ? heap_.get() : inline_; }
    const uint8_t* data() const { return size_ > kInline ? heap_.get() : inline_; }
    size_t size() const { return size_; }
    uint8_t operator[](size_t i) const { return data()[i]; }

  private:
    static constexpr size_t kInline = 256;
    size_t size_;
    uint8_t inline_[kInline];
    std::unique_ptr<uint8_t[]> heap_;
};

class File {
  public:
    explicit File(int fd) : fd_(fd) {}
    ~File() { ::close(fd_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    void SetSize(uint64_t size) { size_ = size; }
    uint64_t Size() const { return size_; }

    // Exactly len bytes at off, or nothing. Headers, directories and the block are small reads close
    // together, so they are served from one window read ahead instead of a system call each.
    std::optional<Bytes> Read(uint64_t off, uint64_t len) const {
        if (off > size_ || len > size_ - off || len > 64 * 1024 * 1024) return std::nullopt;
        if (off < windowOff_ || off - windowOff_ + len > windowSize_) {
            if (len > kWindow) return ReadAt(off, len);
            windowOff_ = off;
            // Read into as it is: zeroing it first would cost as much again.
            windowSize_ = Fill(window_, static_cast<size_t>(std::min<uint64_t>(kWindow, size_ - off)), off);
            if (windowSize_ < len) return std::nullopt;
        }
        Bytes out(static_cast<size_t>(len));
        if (len > 0) std::memcpy(out.data(), window_ + (off - windowOff_), static_cast<size_t>(len));
        return out;
    }

  private:
    static constexpr uint64_t kWindow = 4096;

    // Up to len bytes at off; fewer only at the end of the file or on an error.
    size_t Fill(uint8_t* out, size_t len, uint64_t off) const {
        size_t done = 0;
        while (done < len) {
            ssize_t n = ::pread(fd_, out + done, len - done, static_cast<off_t>(off + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

    std::optional<Bytes> ReadAt(uint64_t off, uint64_t len) const {
        Bytes buf(static_cast<size_t>(len));
        if (Fill(buf.data(), buf.size(), off) < len) return std::nullopt;
        return buf;
    }

  private:
    int fd_;
    uint64_t size_ = 0;
    mutable uint8_t window_[kWindow];
    mutable size_t windowSize_ = 0;
    mutable uint64_t windowOff_ = 0;
};

// Little- or big-endian field access with bounds checks folded into the callers' size tests.
struct Fields {
    const Bytes& b;
    bool big = false;
    uint64_t Get(size_t off, size_t width) const {
        const uint8_t* p = b.data() + off;
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i) v = (v << 8) | p[big ? i : width - 1 - i];
        return v;
    }
    uint32_t U16(size_t off) const { return static_cast<uint32_t>(Get(off, 2)); }
    uint32_t U32(size_t off) const { return static_cast<uint32_t>(Get(off, 4)); }
    uint64_t U64(size_t off) const { return Get(off, 8); }
};

// Keeps the block when its root node is sound: a length that fits and the key "VS_VERSION_INFO".
bool TakeBlock(const Bytes& bytes, std::vector<uint8_t>& block, DWORD& error) {
    static const char kKey[] = "VS_VERSION_INFO";
    constexpr size_t kHeader = 6 + sizeof kKey * 2;
    if (bytes.size() < kHeader) return error = kNoData, false;
    size_t length = bytes[0] | size_t(bytes[1]) << 8;
    if (length < kHeader || length > bytes.size()) return error = kNoData, false;
    for (size_t i = 0; i < sizeof kKey; ++i)
        if (bytes[6 + 2 * i] != static_cast<uint8_t>(kKey[i]) || bytes[7 + 2 * i] != 0)
            return error = kNoData, false;
    block.assign(bytes.data(), bytes.data() + length);
    return true;
}

struct Section {
    uint32_t va, rawSize, rawPtr;
};

class PeImage {
  public:
    PeImage(const File& f, std::vector<Section> sections) : f_(f), sections_(std::move(sections)) {}

    // len bytes at rva, all within one section's file data.
    std::optional<Bytes> ReadRva(uint64_t rva, uint64_t len) const {
        for (const auto& s : sections_) {
            if (rva < s.va || rva - s.va >= s.rawSize) continue;
            uint64_t inSection = rva - s.va;
            if (len > s.rawSize - inSection) return std::nullopt;
            return f_.Read(uint64_t(s.rawPtr) + inSection, len);
        }
        return std::nullopt;
    }

  private:
    const File& f_;
    std::vector<Section> sections_;
};

struct DirEntry {
    uint32_t name, offset;
};

// The entries of the resource directory at rsrc + off.
std::optional<std::vector<DirEntry>> ReadDirectory(const PeImage& img, uint32_t rsrc, uint32_t off) {
    auto head = img.ReadRva(uint64_t(rsrc) + off, 16);
    if (!head) return std::nullopt;
    Fields h{*head};
    uint32_t count = h.U16(12) + h.U16(14);
    auto raw = img.ReadRva(uint64_t(rsrc) + off + 16, uint64_t(count) * 8);
    if (!raw) return std::nullopt;
    Fields e{*raw};
    std::vector<DirEntry> out(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = {e.U32(i * 8), e.U32(i * 8 + 4)};
    return out;
}

constexpr uint32_t kSubdir = 0x80000000u;

bool ReadPe(const File& f, const Bytes& dos, std::vector<uint8_t>& block, DWORD& error) {
    uint32_t peOff = Fields{dos}.U32(0x3C);
    auto coffBytes = f.Read(peOff, 24);
    if (!coffBytes || std::memcmp(coffBytes->data(), "PE\0\0", 4) != 0) return error = kNoData, false;
    Fields coff{*coffBytes};
    uint32_t sectionCount = coff.U16(4 + 2);
    uint32_t optSize = coff.U16(4 + 16);
    uint64_t optOff = uint64_t(peOff) + 24;
    auto optBytes = f.Read(optOff, optSize);
    if (!optBytes || optSize < 2) return error = kNoData, false;
    Fields opt{*optBytes};
    size_t dirs;
    switch (opt.U16(0)) {
        case 0x10B:
            dirs = 96;
            break;  // PE32
        case 0x20B:
            dirs = 112;
            break;  // PE32+
        default:
            return error = kNoData, false;
    }
    if (optSize < dirs + 3 * 8 || opt.U32(dirs - 4) < 3) return error = kNoData, false;
    uint32_t rsrc = opt.U32(dirs + 2 * 8);
    if (rsrc == 0 || opt.U32(dirs + 2 * 8 + 4) == 0) return error = kNoData, false;

    auto table = f.Read(optOff + optSize, uint64_t(sectionCount) * 40);
    if (!table) return error = kNoData, false;
    Fields t{*table};
    std::vector<Section> sections;
    for (uint32_t i = 0; i < sectionCount; ++i)
        sections.push_back({t.U32(i * 40 + 12), t.U32(i * 40 + 16), t.U32(i * 40 + 20)});
    PeImage img(f, std::move(sections));

    // Type, then name, then language; the first two levels must lead to directories, the third to data.
    auto types = ReadDirectory(img, rsrc, 0);
    if (!types) return error = kNoData, false;
    std::optional<uint32_t> next;
    for (const auto& e : *types)
        if (e.name == kRtVersion && (e.offset & kSubdir)) next = e.offset & ~kSubdir;
    if (!next) return error = kNoType, false;
    for (int level = 0; level < 2; ++level) {
        auto entries = ReadDirectory(img, rsrc, *next);
        if (!entries || entries->empty()) return error = kNoData, false;
        uint32_t o = entries->front().offset;
        bool wantDir = level == 0;
        if (bool(o & kSubdir) != wantDir) return error = kNoData, false;
        next = o & ~kSubdir;
    }
    auto dataEntry = img.ReadRva(uint64_t(rsrc) + *next, 16);
    if (!dataEntry) return error = kNoData, false;
    Fields d{*dataEntry};
    uint32_t size = d.U32(4);
    auto bytes = img.ReadRva(d.U32(0), std::min<uint64_t>(size, kMaxBlock));
    if (!bytes) return error = kNoData, false;
    return TakeBlock(*bytes, block, error);
}

bool ReadElf(const File& f, const Bytes& ident, std::vector<uint8_t>& block, DWORD& error) {
    bool is64 = ident[4] == 2;
    if ((ident[4] != 1 && !is64) || (ident[5] != 1 && ident[5] != 2)) return error = kNoData, false;
    auto head = f.Read(0, is64 ? 64 : 52);
    if (!head) return error = kNoData, false;
    Fields h{*head, ident[5] == 2};
    uint64_t shoff = is64 ? h.U64(0x28) : h.U32(0x20);
    uint32_t entSize = h.U16(is64 ? 0x3A : 0x2E);
    uint32_t count = h.U16(is64 ? 0x3C : 0x30);
    uint32_t strIndex = h.U16(is64 ? 0x3E : 0x32);
    if (entSize < (is64 ? 64u : 40u) || strIndex >= count) return error = kNoData, false;
    auto table = f.Read(shoff, uint64_t(count) * entSize);
    if (!table) return error = kNoData, false;
    Fields t{*table, h.big};
    struct Header {
        uint32_t name, type;
        uint64_t offset, size;
    };
    auto header = [&](uint32_t i) {
        size_t at = size_t(i) * entSize;
        if (is64) return Header{t.U32(at), t.U32(at + 4), t.U64(at + 0x18), t.U64(at + 0x20)};
        return Header{t.U32(at), t.U32(at + 4), t.U32(at + 0x10), t.U32(at + 0x14)};
    };
    constexpr uint32_t kNoBits = 8;
    static const char kName[] = ".kesmo_version";
    Header names = header(strIndex);
    // The section names are read at once (a few hundred bytes), as far as the file holds them.
    if (names.offset > f.Size()) return error = kNoData, false;
    auto nameTable =
        f.Read(names.offset, std::min<uint64_t>({names.size, f.Size() - names.offset, uint64_t{kMaxBlock}}));
    if (!nameTable) return error = kNoData, false;
    for (uint32_t i = 0; i < count; ++i) {
        // The name and type first: the rest is read for the one section that matches.
        const uint32_t name = t.U32(size_t(i) * entSize), type = t.U32(size_t(i) * entSize + 4);
        if (type == kNoBits || nameTable->size() < sizeof kName || name > nameTable->size() - sizeof kName)
            continue;
        if (std::memcmp(nameTable->data() + name, kName, sizeof kName) != 0) continue;
        const Header s = header(i);
        auto bytes = f.Read(s.offset, std::min<uint64_t>(s.size, kMaxBlock));
        if (!bytes) return error = kNoData, false;
        return TakeBlock(*bytes, block, error);
    }
    return error = kNoData, false;
}

DWORD ErrorFromErrno(int e) {
    switch (e) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        default:
            return ERROR_FILE_NOT_FOUND;
    }
}

}  // namespace

namespace {

// Blocks read from files that have not changed since: a check reads the same file's version each time.
struct CachedBlock {
    FileStamp stamp;
    bool found = false;
    std::vector<uint8_t> block;
    DWORD error = 0;
};
constexpr size_t kMaxCachedFiles = 256;

// Looked up by the path as given, without making a string of it.
struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
};
using CachedBlocks = std::unordered_map<std::string, CachedBlock, PathHash, std::equal_to<>>;

std::mutex& CacheLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

CachedBlocks& Cached() {
    static auto* cached = new CachedBlocks;
    return *cached;
}

bool ReadFromFile(const File& f, const struct stat& st, std::vector<uint8_t>& block, DWORD& error);

// The kept block of the file at `path` while the file there has the stamp it was read with; a block whose
// file changed is dropped.
bool FromCache(const char* path, BlockUse use, void* context, DWORD& error, bool& found) {
    std::lock_guard lock(CacheLock());
    auto it = Cached().find(std::string_view(path));
    if (it == Cached().end()) return false;
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode) || StampOf(st) != it->second.stamp) {
        // Changed: read afresh from now on, without a look at the status first.
        Cached().erase(it);
        return false;
    }
    error = it->second.error;
    found = it->second.found;
    if (found) use(it->second.block.data(), it->second.block.size(), context);
    return true;
}

// Reads the file's block, kept for the next read once the file is settled.
bool ReadAndKeep(const char* path, std::vector<uint8_t>& block, DWORD& error);

void CopyInto(const uint8_t* data, size_t size, void* context) {
    static_cast<std::vector<uint8_t>*>(context)->assign(data, data + size);
}

}  // namespace

// One open, one status and one read for a file not read before. A block read once no later change could
// leave the file's stamp as it was (SettledSince) is kept with that stamp, and served while the file at
// the path shows it: one status and no open. A block read while the file was written is never kept.
bool ReadVersionBlock(const char* path, BlockUse use, void* context, DWORD& error) {
    if (!path) return error = ERROR_INVALID_PARAMETER, false;
    bool found = false;
    if (FromCache(path, use, context, error, found)) return found;
    std::vector<uint8_t> block;
    found = ReadAndKeep(path, block, error);
    if (found) use(block.data(), block.size(), context);
    return found;
}

bool ReadVersionBlock(const char* path, std::vector<uint8_t>& block, DWORD& error) {
    if (!path) return error = ERROR_INVALID_PARAMETER, false;
    bool found = false;
    if (FromCache(path, CopyInto, &block, error, found)) return found;
    return ReadAndKeep(path, block, error);
}

namespace {

bool ReadAndKeep(const char* path, std::vector<uint8_t>& block, DWORD& error) {
    bool found = false;
    const timespec clock = platform::FileClock();
    // O_NONBLOCK so that a FIFO given as a file name cannot block the open.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return error = ErrorFromErrno(errno), false;
    File f(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return error = ERROR_FILE_NOT_FOUND, false;
    f.SetSize(static_cast<uint64_t>(st.st_size));
    found = ReadFromFile(f, st, block, error);
    if (S_ISREG(st.st_mode) && platform::SettledSince(fd, st, clock)) {
        std::lock_guard lock(CacheLock());
        if (Cached().size() >= kMaxCachedFiles) Cached().clear();
        Cached().insert_or_assign(
            path, CachedBlock{StampOf(st), found, found ? block : std::vector<uint8_t>(), error});
    }
    return found;
}

bool ReadFromFile(const File& f, const struct stat& st, std::vector<uint8_t>& block, DWORD& error) {
    if (S_ISDIR(st.st_mode)) return error = ERROR_ACCESS_DENIED, false;
    if (!S_ISREG(st.st_mode)) return error = kNoData, false;
    auto start = f.Read(0, std::min<uint64_t>(64, f.Size()));
    if (!start || start->size() < 16) return error = kNoData, false;
    if ((*start)[0] == 'M' && (*start)[1] == 'Z' && start->size() == 64)
        return ReadPe(f, *start, block, error);
    if (std::memcmp(start->data(),
                    "\x7F"
                    "ELF",
                    4) == 0)
        return ReadElf(f, *start, block, error);
    return error = kNoData, false;
}

}  // namespace
}  // namespace platform::version
