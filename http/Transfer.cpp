#include "http/Transfer.h"

#include "errortrap/Trap.h"
#include "http/modTransferSupport.h"

#include <rt/App.h>
#include <rt/Convert.h>
#include <rt/Like.h>
#include <rt/Text.h>

#include <core/Encoding.h>
#include <core/NoCase.h>
#include <inet/FetchControl.h>

#include <winbase.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#undef QLT_LINE_BASE
#define QLT_LINE_BASE HTTP_LINE_BASE

namespace {

constexpr DWORD kReadSize = 2048;

int32_t HandleNumber(HINTERNET handle) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle));
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// CR, LF, NUL and the other control bytes would end the request line or start a header.
bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

struct Address {
    std::string Host;
    INTERNET_PORT Port = INTERNET_DEFAULT_HTTP_PORT;
    std::string Object;
    bool Secure = false;
};

// Where the address's path, query or fragment starts.
size_t PathStart(std::string_view address) {
    for (size_t i = 0; i < address.size(); ++i)
        if (address[i] == '/' || address[i] == '?' || address[i] == '#') return i;
    return std::string_view::npos;
}

// "http://" or "https://" (or no scheme: http), then host[:port], then the object after the first "/".
// The scheme and host are folded to lower case; the object keeps its case.
DWORD SplitAddress(const std::string& URL, Address& a) {
    if (HasControl(URL)) return ERROR_INTERNET_INVALID_URL;
    std::string_view rest = URL;
    const size_t mark = rest.find("://");
    if (mark != std::string_view::npos && mark < PathStart(rest)) {
        const std::string_view scheme = rest.substr(0, mark);
        if (platform::SameTextNoCase(scheme, "https")) {
            a.Secure = true;
            a.Port = INTERNET_DEFAULT_HTTPS_PORT;
        } else if (!platform::SameTextNoCase(scheme, "http")) {
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        }
        rest.remove_prefix(mark + 3);
    }
    const size_t end = PathStart(rest);
    std::string_view authority = rest.substr(0, end);
    if (end != std::string_view::npos) a.Object = rest.substr(rest[end] == '/' ? end + 1 : end);
    size_t colon = std::string_view::npos;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return ERROR_INTERNET_INVALID_URL;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return ERROR_INTERNET_INVALID_URL;
            colon = close + 1;
        }
    } else {
        colon = authority.rfind(':');
    }
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        if (!digits.empty()) {
            if (digits.size() > 5 ||
                !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return ERROR_INTERNET_INVALID_URL;
            int port = 0;
            for (char c : digits) port = port * 10 + (c - '0');
            if (port < 1 || port > 65535) return ERROR_INTERNET_INVALID_URL;
            a.Port = static_cast<INTERNET_PORT>(port);
        }
    }
    if (authority.empty()) return ERROR_INTERNET_INVALID_URL;
    a.Host.resize(authority.size());
    std::transform(authority.begin(), authority.end(), a.Host.begin(), platform::LowerAscii);
    return 0;
}

// The application's title and version. The version never changes and the title seldom does: the text is
// made again only when the title has changed.
const std::string& AgentName() {
    thread_local std::string title, agent;
    const rt::Application& app = rt::App();
    if (agent.empty() || title != app.Title()) {
        title = app.Title();
        agent = app.Title() + " " + std::to_string(app.Major()) + "." + std::to_string(app.Minor()) + "." +
                std::to_string(app.Revision());
    }
    return agent;
}

// The run time's file error for a failed open, as Open ... For Binary reports it.
int32_t FileErrorNumber(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return rt::errPathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return 75;
        case EMFILE:
        case ENFILE:
            return 67;
        case ENOSPC:
            return 61;
        default:
            return rt::errDeviceIO;
    }
}

// The read loops' buffer is kept for the thread's next fetch: a block of 2 KiB costs the allocator far
// more than a fetch's small ones. A fetch started while another waits on the same thread makes its own.
class KeptReadBuffer {
  public:
    // The buffer starts empty, as a new one would: only its room is kept, never a former answer's bytes.
    explicit KeptReadBuffer(std::string& buffer) : mBuffer(buffer) {
        mBuffer.swap(kept());
        mBuffer.clear();
    }
    ~KeptReadBuffer() { mBuffer.swap(kept()); }
    KeptReadBuffer(const KeptReadBuffer&) = delete;
    KeptReadBuffer& operator=(const KeptReadBuffer&) = delete;

  private:
    static std::string& kept() {
        thread_local std::string buffer;
        return buffer;
    }
    std::string& mBuffer;
};

template <class F>
struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <class F>
AtExit(F) -> AtExit<F>;

// Whether a link may be followed, by the rule the kernel keeps for an open (protected_symlinks): in a
// sticky folder anyone may write to (/tmp), only a link of the follower's own or of the folder's owner, so
// that nobody can plant one there that leads another user's fetch onto a file of that user's.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
    const size_t slash = link.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_ISVTX) || !(st.st_mode & S_IWOTH)) return true;
    return linkStat.st_uid == ::geteuid() || linkStat.st_uid == st.st_uid;
}

// The file an open that creates would write for `name`: the file itself, or the one its links lead to,
// which may not exist yet (the open would make it). False, with errno set, for a loop of links or a link
// the open would not follow.
bool FollowLinks(const std::string& name, std::string& target) {
    target = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // Anything but a link is the open's to take or refuse.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!MayFollow(target, st)) {
            errno = EACCES;
            return false;
        }
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
        if (n < 0) return false;
        to.resize(static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        if (!to.starts_with('/') && slash != std::string::npos) to.insert(0, target, 0, slash + 1);
        target = std::move(to);
    }
    errno = ELOOP;
    return false;
}

// The body of a file fetch goes to a new file beside the old one, which it replaces only once the whole
// body is written: a fetch that fails half way leaves the old file as it was.
class ReplacingFile {
  public:
    ReplacingFile() = default;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { Discard(); }

    // False, with errno set, when the file could not be written or its folder takes no new file.
    bool Open(const std::string& FileName) {
        // A link is followed, so that the file it names is replaced and the link stays; a link to a file
        // not there yet makes that file, in its folder.
        if (!FollowLinks(FileName, mTarget)) return false;
        // The old file must be one we may write, as an open for writing would ask.
        struct stat old {};
        const int existing = ::open(mTarget.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (existing < 0 && errno != ENOENT) return false;
        const bool replacing = existing >= 0 && ::fstat(existing, &old) == 0;
        if (existing >= 0) ::close(existing);
        if (replacing && !S_ISREG(old.st_mode)) {
            errno = EACCES;
            return false;
        }
        const size_t slash = mTarget.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : mTarget.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? mTarget : mTarget.substr(slash + 1);
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            mTemp = folder + "." + base.substr(0, 160) + "." + std::to_string(::getpid()) + "." +
                    std::to_string(counter++) + ".part";
            // 0666 as a new file gets it (less the umask); the old file's mode is taken below.
            const int fd = ::open(mTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                mTemp.clear();
                return false;
            }
            if (replacing) {
                // The old file's owner and group, as far as this process may give them (root both, an
                // owner a group it belongs to), before its mode, which a change of owner would clear.
                if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                    (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
                ::fchmod(fd, old.st_mode & 07777);
            }
            mFile = ::fdopen(fd, "wb");
            if (!mFile) {
                const int error = errno;
                ::close(fd);
                Discard();
                errno = error;
                return false;
            }
            return true;
        }
        mTemp.clear();
        errno = EEXIST;
        return false;
    }

    FILE* get() const { return mFile; }

    // Closes the new file and puts it in the old one's place; false, with errno set, when either fails.
    bool Commit() {
        FILE* file = std::exchange(mFile, nullptr);
        if (std::fclose(file) != 0 || ::rename(mTemp.c_str(), mTarget.c_str()) != 0) {
            const int error = errno;
            Discard();
            errno = error;
            return false;
        }
        mTemp.clear();
        return true;
    }

  private:
    void Discard() {
        if (mFile) std::fclose(std::exchange(mFile, nullptr));
        if (!mTemp.empty()) ::unlink(mTemp.c_str());
        mTemp.clear();
    }

    std::string mTarget, mTemp;
    FILE* mFile = nullptr;
};

}  // namespace

// 0 or less is the usual minute, and the largest value stays below what the platform reads as "no limit".
DWORD TimeOutMilliseconds(int32_t seconds) {
    const int64_t s = seconds > 0 ? seconds : 60;
    return static_cast<DWORD>(std::min<int64_t>(s * 1000, 0x7FFFFFFF));
}

std::string BlankPassword(const std::string& URL) {
    const size_t query = URL.find('?');
    if (query == std::string::npos) return URL;
    std::string out = URL.substr(0, query + 1);
    size_t at = query + 1;
    while (at <= URL.size()) {
        size_t next = URL.find('&', at);
        if (next == std::string::npos) next = URL.size();
        std::string pair = URL.substr(at, next - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos && LowerAscii(pair.substr(0, eq)) == "password") pair.erase(eq + 1);
        out += pair;
        if (next < URL.size()) out += '&';
        at = next + 1;
    }
    return out;
}

bool Transfer::GetURL(const std::string& URL, int32_t DataType, const std::string& RequiredStatus) {
    bool bDoLoop = false;
    std::string sReadBuffer;
    int32_t lNumberOfBytesRead = 0;
    std::string sBuffer;
    QLT_TRAP(QLT_L(460), "Transfer", "GetURL", QLT_LOCALS(bDoLoop, sReadBuffer, lNumberOfBytesRead, sBuffer),
             qltDumpMembers(),
             ::qlt::List({::qlt::Param("URL", BlankPassword(URL)), ::qlt::Param("DataType", DataType),
                          ::qlt::Param("RequiredStatus", RequiredStatus)}));
    const AtExit closeAtEnd{[this] { CloseRequest(); }};
    const KeptReadBuffer keptBuffer(sReadBuffer);
    try {
        QLT_PASS(QLT_L(465), if (!StartRequest(URL, RequiredStatus)) return false);
        while (true) {
            DWORD got = 0;
            QLT_PASS(QLT_L(470), sReadBuffer.assign(kReadSize, ' '));
            QLT_PASS(QLT_L(475),
                     bDoLoop = InternetReadFile(hHttpOpenRequest, sReadBuffer.data(), kReadSize, &got));
            lNumberOfBytesRead = static_cast<int32_t>(got);
            // A body cut off in the middle is a failed request, not a shorter answer.
            QLT_PASS(QLT_L(480), if (!bDoLoop) return Fail(GetLastError()));
            if (got == 0) break;
            // An answer beyond the caller's limit is not read on: it fails the fetch.
            QLT_PASS(
                QLT_L(485),
                if (AnswerLimit > 0 && sBuffer.size() + got > static_cast<uint64_t>(AnswerLimit)) {
                    StatusCode = -1;
                    StatusText = "The answer is longer than " + std::to_string(AnswerLimit) + " bytes.";
                    return false;
                } sBuffer.append(sReadBuffer, 0, got));
        }
        // Bytes stay bytes: one byte each, not one Variant each.
        QLT_PASS(QLT_L(490), Buffer = DataType == 0 ? rt::Variant(std::move(sBuffer))
                                                    : rt::Variant(rt::Array::FromBytes(std::move(sBuffer))));
        return true;
    } catch (...) {
        return CaughtFailure();
    }
}

bool Transfer::GetURLToFile(const std::string& URL, const std::string& FileName,
                            const std::string& RequiredStatus) {
    bool bDoLoop = false;
    std::string sReadBuffer;
    int32_t lNumberOfBytesRead = 0;
    std::string sBuffer;
    int32_t ErrNo = 0;
    ReplacingFile file;
    QLT_TRAP(QLT_L(505), "Transfer", "GetURLToFile",
             QLT_LOCALS(bDoLoop, sReadBuffer, lNumberOfBytesRead, sBuffer, ErrNo), qltDumpMembers(),
             ::qlt::List({::qlt::Param("URL", BlankPassword(URL)), ::qlt::Param("FileName", FileName),
                          ::qlt::Param("RequiredStatus", RequiredStatus)}));
    const AtExit closeAtEnd{[this] { CloseRequest(); }};
    const KeptReadBuffer keptBuffer(sReadBuffer);
    try {
        QLT_PASS(QLT_L(510), if (!StartRequest(URL, RequiredStatus)) return false);
        // The old file stays until the new body is complete.
        bool opened = false;
        QLT_PASS(QLT_L(515), opened = file.Open(FileName));
        QLT_PASS(
            QLT_L(520), if (!opened) {
                ErrNo = FileErrorNumber(errno);
                StatusCode = ErrNo;
                StatusText = "Open local file failed '" + rt::ErrorText(ErrNo) + "'";
                return false;
            });
    } catch (...) {
        return CaughtFailure();
    }
    while (true) {
        DWORD got = 0;
        QLT(QLT_L(525), sReadBuffer.assign(kReadSize, ' '));
        QLT(QLT_L(530), bDoLoop = InternetReadFile(hHttpOpenRequest, sReadBuffer.data(), kReadSize, &got));
        lNumberOfBytesRead = static_cast<int32_t>(got);
        if (!bDoLoop) return Fail(GetLastError());
        if (got == 0) break;
        QLT(QLT_L(535), if (std::fwrite(sReadBuffer.data(), 1, got, file.get()) != got)
                            rt::Raise(FileErrorNumber(errno)));
    }
    QLT(QLT_L(540), if (!file.Commit()) rt::Raise(FileErrorNumber(errno)));
    return true;
}

bool Transfer::StartRequest(const std::string& URL, const std::string& RequiredStatus) {
    if (!hInternetSession) InitialiseSession();
    Buffer = rt::Variant();
    if (const DWORD error = ParseURL(URL)) return Fail(error);
    if (!GetStatus()) return false;
    return rt::Like(std::to_string(StatusCode), RequiredStatus);
}

bool Transfer::CaughtFailure() {
    const rt::Error e = ::qlt::CurrentError();
    StatusText = "Error " + std::to_string(e.Number()) + " " + e.Description() + " occured.";
    if (e.Number() >= ERROR_INTERNET_OUT_OF_HANDLES && e.Number() <= ERROR_INTERNET_HANDLE_EXISTS)
        StatusText += "  (" + TranslateErrorCode(e.Number()) + ")";
    StatusCode = -1;
    return false;
}

bool Transfer::Fail(DWORD errorCode) {
    StatusCode = -1;
    StatusText = TranslateErrorCode(static_cast<int32_t>(errorCode));
    return false;
}

void Transfer::InitialiseSession() {
    QLT_TRAP(QLT_L(555), "Transfer", "InitialiseSession", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // A second start replaces the first session; the old one is not left open.
    QLT(QLT_L(560), TerminateSession());
    QLT(QLT_L(565), if (!CustomProxySettings) hInternetSession =
                        InternetOpenA(AgentName().c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        else if (!UseProxy) hInternetSession =
            InternetOpenA(AgentName().c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        else hInternetSession = InternetOpenA(
            AgentName().c_str(), INTERNET_OPEN_TYPE_PROXY,
            (ProxyPort == 80 ? ProxyServer : ProxyServer + ":" + std::to_string(ProxyPort)).c_str(), nullptr,
            0));
    QLT(QLT_L(570),
        if (!hInternetSession) throw rt::Error(
            rt::vbObjectError + 2001, "InternetOpen call failed, error " + std::to_string(GetLastError()),
            rt::App().Title()));
    // The same bound for the connect, for a wait without a byte and for the whole answer.
    QLT(QLT_L(575), DWORD ms = TimeOutMilliseconds(TimeOut);
        for (DWORD option
             : {DWORD{INTERNET_OPTION_CONNECT_TIMEOUT}, DWORD{INTERNET_OPTION_SEND_TIMEOUT},
                DWORD{INTERNET_OPTION_RECEIVE_TIMEOUT}, inet::kAnswerDeadlineOption})
            InternetSetOptionA(hInternetSession, option, &ms, sizeof ms));
    QLT(QLT_L(580), RequestMethod = 1);
}

void Transfer::TerminateSession() {
    QLT_TRAP(QLT_L(595), "Transfer", "TerminateSession", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(600), CloseRequest());
    QLT(
        QLT_L(605), if (hInternetSession) {
            InternetCloseHandle(hInternetSession);
            hInternetSession = nullptr;
        });
}

std::string Transfer::EncodeString(const std::string& Source) {
    std::string sTmp;
    QLT_TRAP(QLT_L(620), "Transfer", "EncodeString", QLT_LOCALS(sTmp), qltDumpMembers(), QLT_PARAMS(Source));
    // Byte by byte: the code page is UTF-8, so a character above 127 goes as its bytes.
    QLT(QLT_L(630), sTmp = platform::PercentEncode(Source, platform::kEncodeStringKept));
    return sTmp;
}

std::string Transfer::PostData() {
    rt::Variant v;
    std::string s;
    int32_t Count = 0;
    QLT_TRAP(QLT_L(645), "Transfer", "PostData", QLT_LOCALS(v, s), qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(650), Count = PostItems->Count());
    for (int32_t i = 1; i <= Count; ++i) {
        QLT(QLT_L(655), v = rt::Variant(PostItems->At(i).AsString()));
        QLT(QLT_L(660), if (!s.empty()) s += "&");
        QLT(QLT_L(665), s += HTTP_SUPPORT_MODULE::TagClass(v.AsString()) + "=" +
                             EncodeString(HTTP_SUPPORT_MODULE::TagField(v.AsString())));
    }
    return s;
}

void Transfer::Reset() {
    QLT_TRAP(QLT_L(680), "Transfer", "Reset", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(685), PostItems = rt::New<rt::Collection>());
    QLT(QLT_L(690), RequestMethod = 1);
}

std::string Transfer::TranslateErrorCode(int32_t lErrorCode) {
    static const char* const kTexts[] = {
        "No more handles could be generated at this time",
        "The request has timed out.",
        "An extended error was returned from the server.",
        "An internal error has occurred.",
        "The URL is invalid.",
        "The URL scheme could not be recognized, or is not supported.",
        "The server name could not be resolved.",
        "The requested protocol could not be located.",
        "A request to InternetQueryOption or InternetSetOption specified an invalid option value.",
        "The length of an option supplied to InternetQueryOption or InternetSetOption is incorrect for the "
        "type "
        "of option specified.",
        "The request option can not be set, only queried. ",
        "The Win32 Internet support is being shutdown or unloaded.",
        "The request to connect and login to an FTP server could not be completed because the supplied user "
        "name is incorrect.",
        "The request to connect and login to an FTP server could not be completed because the supplied "
        "password is incorrect. ",
        "The request to connect to and login to an FTP server failed.",
        "The requested operation is invalid. ",
        "The operation was canceled, usually because the handle on which the request was operating was "
        "closed "
        "before the operation completed.",
        "The type of handle supplied is incorrect for this operation.",
        "The requested operation can not be carried out because the handle supplied is not in the correct "
        "state.",
        "The request can not be made via a proxy.",
        "A required registry value could not be located. ",
        "A required registry value was located but is an incorrect type or has an invalid value.",
        "Direct network access cannot be made at this time. ",
        "An asynchronous request could not be made because a zero context value was supplied.",
        "An asynchronous request could not be made because a callback function has not been set.",
        "The required operation could not be completed because one or more requests are pending.",
        "The format of the request is invalid.",
        "The requested item could not be located.",
        "The attempt to connect to the server failed.",
        "The connection with the server has been terminated.",
        "The connection with the server has been reset.",
    };
    static_assert(std::size(kTexts) == 12031 - 12001 + 1);
    std::string Text = "Error details not available.";
    QLT_TRAP(QLT_L(705), "Transfer", "TranslateErrorCode", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(lErrorCode));
    QLT(QLT_L(710), if (lErrorCode >= 12001 && lErrorCode <= 12031) Text = kTexts[lErrorCode - 12001]);
    QLT(QLT_L(715), if (lErrorCode == 12036) Text = "The request failed because the handle already exists.");
    return Text;
}

Transfer::Transfer() {
    QLT_TRAP(QLT_L(730), "Transfer", "Class_Initialise", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(QLT_L(735), PostItems = rt::New<rt::Collection>());
}

bool Transfer::GetStatus() {
    QLT_NOTRAP(QLT_L(750), "Transfer", "GetStatus");
    const char* verb = nullptr;
    std::string body;
    QLT_PASS(QLT_L(755), verb = RequestMethod == 1   ? "GET"
                                : RequestMethod == 2 ? "POST"
                                : RequestMethod == 3 ? "PUT"
                                                     : nullptr);
    QLT_PASS(QLT_L(760), if (!hInternetSession) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    QLT_PASS(QLT_L(765), CloseRequest());
    QLT_PASS(QLT_L(770), hInternetConnect = InternetConnectA(hInternetSession, Host.c_str(), Port, nullptr,
                                                             nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    QLT_PASS(QLT_L(775), if (HandleNumber(hInternetConnect) <= 0) return Fail(GetLastError()));
    QLT_PASS(QLT_L(780), hHttpOpenRequest = HttpOpenRequestA(
                             hInternetConnect, verb, Object.c_str(), "HTTP/1.0", nullptr, nullptr,
                             INTERNET_FLAG_RELOAD | (Secure ? INTERNET_FLAG_SECURE : 0), 0));
    QLT_PASS(QLT_L(785), if (!hHttpOpenRequest) return Fail(GetLastError()));
    if (verb && std::strcmp(verb, "POST") == 0) {
        static constexpr char kFormHeader[] = "Content-Type: application/x-www-form-urlencoded\r\n";
        QLT_PASS(QLT_L(790), HttpAddRequestHeadersA(hHttpOpenRequest, kFormHeader, sizeof kFormHeader - 1,
                                                    HTTP_ADDREQ_FLAG_REPLACE | HTTP_ADDREQ_FLAG_ADD));
        QLT_PASS(QLT_L(795), body = PostData());
    }
    QLT_PASS(QLT_L(800),
             if (!HttpSendRequestA(hHttpOpenRequest, nullptr, 0, body.empty() ? nullptr : body.data(),
                                   static_cast<DWORD>(body.size()))) return Fail(GetLastError()));
    QLT_PASS(QLT_L(805), StatusCode = static_cast<int32_t>(std::clamp(
                             rt::Val(GetQueryInfo(hHttpOpenRequest, HTTP_QUERY_STATUS_CODE).AsString()),
                             -2147483648.0, 2147483647.0)));
    QLT_PASS(QLT_L(810), StatusText = GetQueryInfo(hHttpOpenRequest, HTTP_QUERY_STATUS_TEXT).AsString());
    return true;
}

rt::Variant Transfer::GetQueryInfo(HINTERNET hHttpRequest, int32_t iInfoLevel) {
    // Only the text up to its NUL is read: a query that fails leaves the buffer as it was, an empty text.
    char sBuffer[1024];
    sBuffer[0] = '\0';
    DWORD lBufferLength = sizeof sBuffer;
    std::string Text;
    QLT_TRAP(QLT_L(825), "Transfer", "GetQueryInfo",
             ::qlt::List({::qlt::Param("sBuffer", std::string(sBuffer, strnlen(sBuffer, sizeof sBuffer))),
                          ::qlt::Param("lBufferLength", static_cast<int32_t>(lBufferLength))}),
             qltDumpMembers(),
             ::qlt::List({::qlt::Param("hHttpRequest", HandleNumber(hHttpRequest)),
                          ::qlt::Param("iInfoLevel", iInfoLevel)}));
    QLT(QLT_L(830),
        HttpQueryInfoA(hHttpRequest, static_cast<DWORD>(iInfoLevel), sBuffer, &lBufferLength, nullptr));
    QLT(QLT_L(835), Text = rt::Trim(std::string_view(sBuffer, strnlen(sBuffer, sizeof sBuffer))));
    return rt::Variant(std::move(Text));
}

DWORD Transfer::ParseURL(const std::string& URL) {
    Address parts;
    DWORD Error = 0;
    QLT_TRAP(QLT_L(850), "Transfer", "ParseURL", QLT_NONE, qltDumpMembers(),
             ::qlt::List({::qlt::Param("URL", BlankPassword(URL))}));
    QLT(QLT_L(855), Error = SplitAddress(URL, parts));
    QLT(QLT_L(860), Host = std::move(parts.Host); Port = parts.Port; Object = std::move(parts.Object);
        Secure = parts.Secure);
    return Error;
}

Transfer::~Transfer() {
    // A destructor cannot raise: a failure has been reported by the time it arrives here.
    try {
        QLT_TRAP(QLT_L(875), "Transfer", "Class_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
        QLT(QLT_L(880), TerminateSession());
    } catch (...) {
    }
}

void Transfer::CloseRequest() {
    // Closing the connection closes the request opened under it.
    if (hHttpOpenRequest) InternetCloseHandle(hHttpOpenRequest);
    if (hInternetConnect) InternetCloseHandle(hInternetConnect);
    hHttpOpenRequest = nullptr;
    hInternetConnect = nullptr;
}

std::string Transfer::qltDumpMembers() const {
    QLT_NOTRAP(QLT_L(895), "Transfer", "qltDumpMembers");
    return ::qlt::Dump({
        ::qlt::Local("hInternetSession", HandleNumber(hInternetSession)),
        ::qlt::Local("hInternetConnect", HandleNumber(hInternetConnect)),
        ::qlt::Local("hHttpOpenRequest", HandleNumber(hHttpOpenRequest)),
        ::qlt::Local("Host", Host),
        ::qlt::Local("Object", BlankPassword(Object)),
        ::qlt::Local("StatusCode", StatusCode),
        ::qlt::Local("StatusText", StatusText),
        ::qlt::Local("RequestMethod", RequestMethod),
        ::qlt::Local("PostItems", PostItems),
        ::qlt::Local("Buffer", Buffer),
        ::qlt::Local("CustomProxySettings", CustomProxySettings),
        ::qlt::Local("UseProxy", UseProxy),
        ::qlt::Local("ProxyServer", ProxyServer),
        ::qlt::Local("ProxyPort", ProxyPort),
    });
}

const rt::ClassInfo& Transfer::GetClass() const {
    static const rt::ClassInfo info(
        "Transfer",
        {
            rt::propget("StatusCode", 1, &Transfer::getStatusCode),
            rt::propput("StatusCode", 1, &Transfer::letStatusCode, {"RHS"}),
            rt::propget("StatusText", 2, &Transfer::getStatusText),
            rt::propput("StatusText", 2, &Transfer::letStatusText, {"RHS"}),
            rt::propget("RequestMethod", 3, &Transfer::getRequestMethod),
            rt::propput("RequestMethod", 3, &Transfer::letRequestMethod, {"RHS"}),
            rt::propget("PostItems", 4, &Transfer::getPostItems),
            rt::propput("PostItems", 4, &Transfer::setPostItems, {"RHS"}),
            rt::propputref("PostItems", 4, &Transfer::setPostItems, {"RHS"}),
            rt::propget("Buffer", 5, &Transfer::getBuffer),
            rt::propput("Buffer", 5, &Transfer::letBuffer, {"RHS"}),
            rt::propputref("Buffer", 5, &Transfer::letBuffer, {"RHS"}),
            rt::propget("CustomProxySettings", 6, &Transfer::getCustomProxySettings),
            rt::propput("CustomProxySettings", 6, &Transfer::letCustomProxySettings, {"RHS"}),
            rt::propget("UseProxy", 7, &Transfer::getUseProxy),
            rt::propput("UseProxy", 7, &Transfer::letUseProxy, {"RHS"}),
            rt::propget("ProxyServer", 8, &Transfer::getProxyServer),
            rt::propput("ProxyServer", 8, &Transfer::letProxyServer, {"RHS"}),
            rt::propget("ProxyPort", 9, &Transfer::getProxyPort),
            rt::propput("ProxyPort", 9, &Transfer::letProxyPort, {"RHS"}),
            rt::method("GetURL", 10, &Transfer::GetURL, {"URL", "DataType", "RequiredStatus"}),
            rt::method("GetURLToFile", 11, &Transfer::GetURLToFile, {"URL", "FileName", "RequiredStatus"}),
            rt::method("InitialiseSession", 12, &Transfer::InitialiseSession),
            rt::method("TerminateSession", 13, &Transfer::TerminateSession),
            rt::method("EncodeString", 14, &Transfer::EncodeString, {"Source"}),
            rt::propget("PostData", 15, &Transfer::getPostData),
            rt::method("Reset", 16, &Transfer::Reset),
            rt::method("TranslateErrorCode", 17, &Transfer::TranslateErrorCode, {"lErrorCode"}),
        });
    return info;
}
