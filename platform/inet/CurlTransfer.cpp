#include "CurlTransfer.h"

#include <wininet.h>

#include "CurlLibrary.h"
#include "FetchControl.h"
#include "core/NoCase.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace inet {

namespace {

// Above this much unread body the transfer is paused, so a large answer never sits whole in memory.
constexpr size_t kMaxBuffered = 256 * 1024;
// A head (every answer's lines, 1xx ones included) longer than this is no valid answer: a server that
// sends header lines for ever is stopped here, below curl's own bound, whose refusal reads as a broken
// connection.
constexpr size_t kMaxHead = 256 * 1024;
constexpr int kPollSliceMs = 100;
// While a fetch waits on the window thread, the window events run whenever this long has passed since
// they last ran there, so a repaint or a Cancel is never held up for longer. Running them when nothing
// is due costs the event loop's own look at its sources on every wake-up of the wait.
constexpr int kEventSliceMs = 15;
// How often at most a wait reads the connection's count of bytes in.
constexpr int kLookEveryMs = 10;
// When this thread's wait last ran the window events.
thread_local std::chrono::steady_clock::time_point tEventsRan{};

// Every wait reads the pump, so it is read without a lock: each pump set is a new object that is never
// changed and is kept to the very end of the process (a wait may still be copying the one before), past
// the static destructors, where a late wait may still run.
std::mutex gPumpLock;  // guards the kept pumps
std::vector<std::unique_ptr<const EventPump>>& keptPumps() {
    static auto* pumps = new std::vector<std::unique_ptr<const EventPump>>;
    return *pumps;
}
constexpr EventPump kNoPump{};
std::atomic<const EventPump*> gPump{&kNoPump};

EventPump currentPump() {
    return *gPump.load(std::memory_order_acquire);
}

// The one way this client waits, for a fetch and for a file descriptor alike. On the thread that owns the
// windows the waiting window events run whenever kEventSliceMs have passed since a wait on that thread
// last ran them, and no wait lasts past that moment; on any other thread the wait is the plain one.
class EventWait {
  public:
    EventWait() : mEvents(currentPump()), mPumping(mEvents.onWindowThread && mEvents.onWindowThread()) {}

    bool pumping() const { return mPumping; }

    // Runs the window events when they are due and returns true without waiting: a handler may have
    // aborted, closed or ended what is waited for, so the caller looks again first. Otherwise waits through
    // `wait(ms)` for at most `longestMs`, cut short where the events fall due, and returns false.
    template <class Wait>
    bool runDueOrWait(std::chrono::steady_clock::time_point now, int64_t longestMs, Wait wait) {
        using namespace std::chrono;
        if (mPumping) {
            if (now - tEventsRan >= milliseconds(kEventSliceMs)) {
                tEventsRan = now;
                mEvents.runPending();
                return true;
            }
            const auto eventsDue = tEventsRan + milliseconds(kEventSliceMs);
            longestMs =
                std::min<int64_t>(longestMs, duration_cast<milliseconds>(eventsDue - now).count() + 1);
        }
        wait(static_cast<int>(std::max<int64_t>(longestMs, 0)));
        return false;
    }

  private:
    EventPump mEvents;
    bool mPumping;
};

// Every started transfer with the thread that started it, for an abort made from that thread.
struct LiveTransfer {
    CurlTransfer* transfer;
    std::thread::id owner;
};
std::mutex gLiveLock;
std::vector<LiveTransfer> gLive;

// Only reached once CurlLibrary() has answered: every handle and exchange comes after that.
const CurlCalls& lib() {
    return *CurlLibrary();
}

CURLM* makeMulti() {
    return lib().multi_init();
}
void cleanupMulti(CURLM* multi) {
    lib().multi_cleanup(multi);
}
CURL* makeEasy() {
    return lib().easy_init();
}
void cleanupEasy(CURL* easy) {
    lib().easy_cleanup(easy);
}

// One idle curl handle per thread, kept between exchanges because making one costs more than reusing it.
template <class Handle, auto Make, auto Cleanup>
class IdleHandle {
  public:
    ~IdleHandle() {
        if (mHandle) Cleanup(mHandle);
    }
    // The idle handle, or a new one; `fresh` tells which.
    Handle* take(bool& fresh) {
        Handle* handle = mHandle;
        mHandle = nullptr;
        fresh = !handle;
        return handle ? handle : Make();
    }
    void giveBack(Handle* handle, bool keep) {
        if (keep && !mHandle) {
            mHandle = handle;
        } else {
            Cleanup(handle);
        }
    }

  private:
    Handle* mHandle = nullptr;
};

// A multi handle costs a socket pair and its tables to make. Connections are never shared through it:
// every request asks for a fresh one.
thread_local IdleHandle<CURLM, makeMulti, cleanupMulti> tIdleMulti;

// An easy handle is reset to curl's defaults before its next exchange. Only one whose plain HTTP exchange
// ended normally is kept: a TLS handle would carry its session cache into the next handshake.
thread_local IdleHandle<CURL, makeEasy, cleanupEasy> tIdleEasy;

bool unlimited(DWORD ms) {
    return ms == 0 || ms == 0xFFFFFFFF;
}

DWORD mapCurlError(int code, long osErrno) {
    switch (static_cast<CURLcode>(code)) {
        case CURLE_OK:
            return 0;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_WEIRD_SERVER_REPLY:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return osErrno == ECONNRESET ? ERROR_INTERNET_CONNECTION_RESET
                                         : ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2_STREAM:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_PEER_FAILED_VERIFICATION:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_OUT_OF_MEMORY:
            return ERROR_NOT_ENOUGH_MEMORY;
        case CURLE_ABORTED_BY_CALLBACK:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// "HTTP/" version, a blank and a status of exactly three digits, then a blank or the end of the line.
bool ValidStatusLine(std::string_view line) {
    const size_t sp = line.find(' ');
    if (sp == std::string_view::npos || sp + 4 > line.size()) return false;
    for (size_t i = sp + 1; i < sp + 4; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    const char after = sp + 4 < line.size() ? line[sp + 4] : '\n';
    return after == ' ' || after == '\r' || after == '\n';
}

// Only digits, and a number that fits curl's 63-bit sizes: anything else would let curl guess.
bool ValidLength(std::string_view value, uint64_t& n) {
    if (value.empty() || value.size() > 19) return false;
    n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    return n <= static_cast<uint64_t>(INT64_MAX);
}

std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

// Only what the caller asked for goes out: curl's own Accept, Expect and form Content-Type are removed
// unless the caller gave them; the no-cache pair follows the caller's headers.
constexpr std::string_view kRemovals[] = {"Accept:", "Expect:", "Content-Type:"};

// Null when curl could not make it: a request never goes out with only part of its headers.
curl_slist* makeHeaderList(const CurlCalls& lib, const std::vector<std::string>& headers, bool pragmaNoCache,
                           bool cacheControlNoCache) {
    curl_slist* list = nullptr;
    bool made = true;
    auto append = [&](const char* line) {
        if (!made) return;
        curl_slist* longer = lib.slist_append(list, line);
        if (longer)
            list = longer;
        else
            made = false;
    };
    for (const std::string_view removal : kRemovals) {
        const bool given = std::any_of(headers.begin(), headers.end(), [&](const std::string& h) {
            return platform::StartsWithNoCase(h, removal);
        });
        if (!given) append(removal.data());
    }
    for (const std::string& h : headers) append(h.c_str());
    if (pragmaNoCache) append("Pragma: no-cache");
    if (cacheControlNoCache) append("Cache-Control: no-cache");
    if (made) return list;
    lib.slist_free_all(list);
    return nullptr;
}

// The list of a request without headers of its own, one for each choice of the no-cache pair, made once
// and shared: curl only reads a header list, so every transfer of every thread may use the same one, and
// it is never changed or freed. Null when it could not be made: the request then makes its own.
curl_slist* sharedHeaderList(const CurlCalls& lib, bool pragmaNoCache, bool cacheControlNoCache) {
    static curl_slist* const lists[4] = {
        makeHeaderList(lib, {}, false, false),
        makeHeaderList(lib, {}, false, true),
        makeHeaderList(lib, {}, true, false),
        makeHeaderList(lib, {}, true, true),
    };
    return lists[(pragmaNoCache ? 2 : 0) + (cacheControlNoCache ? 1 : 0)];
}

}  // namespace

void SetEventPump(EventPump pump) {
    std::lock_guard lock(gPumpLock);
    if (!pump.onWindowThread || !pump.runPending) {
        gPump.store(&kNoPump, std::memory_order_release);
        return;
    }
    auto& pumps = keptPumps();
    pumps.push_back(std::make_unique<const EventPump>(pump));
    gPump.store(pumps.back().get(), std::memory_order_release);
}

bool WaitReadable(int fd, int timeoutMs) {
    using namespace std::chrono;
    EventWait waiter;
    const auto deadline = steady_clock::now() + milliseconds(std::max(timeoutMs, 0));
    auto look = [fd](int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms);
    };
    for (;;) {
        // As a fetch does, what is waited for is looked at before the window events run.
        int ready = look(0);
        const auto now = steady_clock::now();
        const int64_t left = std::max<int64_t>(0, duration_cast<milliseconds>(deadline - now).count());
        if (ready == 0 && left > 0 && waiter.runDueOrWait(now, left, [&](int ms) { ready = look(ms); }))
            continue;
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        if (steady_clock::now() >= deadline) return false;
    }
}

void AbortFetchesOnThisThread() {
    CurlTransfer::abortOnThisThread();
}

void CurlTransfer::abortOnThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(gLiveLock);
    for (const LiveTransfer& live : gLive)
        if (live.owner == self) live.transfer->mAborted = true;
}

CurlTransfer::CurlTransfer(TransferSpec&& spec) : mSpec(std::move(spec)) {}

CurlTransfer::~CurlTransfer() {
    if (mListed) {
        std::lock_guard lock(gLiveLock);
        std::erase_if(gLive, [this](const LiveTransfer& live) { return live.transfer == this; });
    }
    CURLM* multi = static_cast<CURLM*>(mMulti);
    CURL* easy = static_cast<CURL*>(mEasy);
    if (mAttached) mLib->multi_remove_handle(multi, easy);
    if (easy) {
        const bool plain = !platform::StartsWithNoCase(mSpec.url, "https:") &&
                           !platform::StartsWithNoCase(mSpec.proxy, "https:");
        tIdleEasy.giveBack(easy, plain && mDone && mResult == CURLE_OK && !mPaused);
    }
    if (multi) tIdleMulti.giveBack(multi, true);
    if (mOwnsHeaderList) mLib->slist_free_all(mHeaderList);
}

DWORD CurlTransfer::start() {
    if (!unlimited(mSpec.answerDeadlineMs))
        mDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mSpec.answerDeadlineMs);
    {
        std::lock_guard lock(gLiveLock);
        gLive.push_back({this, std::this_thread::get_id()});
        mListed = true;
    }
    mLib = CurlLibrary();
    if (!mLib) return ERROR_INTERNET_INTERNAL_ERROR;
    bool fresh = false;
    CURLM* multi = tIdleMulti.take(fresh);
    mMulti = multi;
    CURL* e = tIdleEasy.take(fresh);
    mEasy = e;
    if (e && !fresh) mLib->easy_reset(e);
    if (!multi || !e) return ERROR_NOT_ENOUGH_MEMORY;

    mLib->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // One connection per request, as HTTP/1.0 has it, even though the multi handle outlives it.
    mLib->easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    mLib->easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    mLib->easy_setopt(e, CURLOPT_URL, mSpec.url.c_str());
    mLib->easy_setopt(e, CURLOPT_REQUEST_TARGET, mSpec.target.c_str());
    mLib->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    mLib->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // The proxy was chosen by the caller; curl must not add its own reading of the environment.
    mLib->easy_setopt(e, CURLOPT_PROXY, mSpec.proxy.c_str());
    mLib->easy_setopt(e, CURLOPT_NOPROXY, "");
    mLib->easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Bytes are handed over as they came. Decoding a transfer coding nobody asked for would let a small
    // answer unpack into curl's own buffers, far past the bound kept on unread body.
    mLib->easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    mLib->easy_setopt(e, CURLOPT_HTTP_VERSION, mSpec.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    if (mSpec.agent) mLib->easy_setopt(e, CURLOPT_USERAGENT, mSpec.agent);
    if (mSpec.referrer) mLib->easy_setopt(e, CURLOPT_REFERER, mSpec.referrer);
    if (!mSpec.caFile.empty()) mLib->easy_setopt(e, CURLOPT_CAINFO, mSpec.caFile.c_str());
    if (!unlimited(mSpec.connectTimeoutMs))
        mLib->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(mSpec.connectTimeoutMs));

    const bool isHead = mSpec.verb == "HEAD";
    if (isHead) {
        mLib->easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (mSpec.body) {
        mLib->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(mSpec.body->size()));
        mLib->easy_setopt(e, CURLOPT_POSTFIELDS, mSpec.body->data());
        if (mSpec.verb != "POST") mLib->easy_setopt(e, CURLOPT_CUSTOMREQUEST, mSpec.verb.c_str());
    } else if (mSpec.verb != "GET") {
        mLib->easy_setopt(e, CURLOPT_CUSTOMREQUEST, mSpec.verb.c_str());
    }

    if (mSpec.headers.empty())
        mHeaderList = sharedHeaderList(*mLib, mSpec.pragmaNoCache, mSpec.cacheControlNoCache);
    if (!mHeaderList) {
        mHeaderList = makeHeaderList(*mLib, mSpec.headers, mSpec.pragmaNoCache, mSpec.cacheControlNoCache);
        mOwnsHeaderList = true;
    }
    if (!mHeaderList) return ERROR_NOT_ENOUGH_MEMORY;
    mLib->easy_setopt(e, CURLOPT_HTTPHEADER, mHeaderList);

    mLib->easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
    mLib->easy_setopt(e, CURLOPT_HEADERDATA, this);
    mLib->easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::writeCallback);
    mLib->easy_setopt(e, CURLOPT_WRITEDATA, this);
    // The count of bytes sent only matters while there is a body to send; without one curl is spared
    // the progress reports.
    if (mSpec.body) {
        mLib->easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        mLib->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::progressCallback);
        mLib->easy_setopt(e, CURLOPT_XFERINFODATA, this);
    }
    // Notes every socket made for the request; the prerequest callback keeps the one that connected.
    curl_sockopt_callback sockopt = [](void* self, curl_socket_t fd, curlsocktype purpose) {
        if (purpose != CURLSOCKTYPE_IPCXN) return static_cast<int>(CURL_SOCKOPT_OK);
        auto* t = static_cast<CurlTransfer*>(self);
        if (t->mFirstTried < 0)
            t->mFirstTried = fd;
        else
            t->mMoreTried.push_back(fd);
        return static_cast<int>(CURL_SOCKOPT_OK);
    };
    mLib->easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, sockopt);
    mLib->easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
    mLib->easy_setopt(e, CURLOPT_PREREQFUNCTION, &CurlTransfer::prereqCallback);
    mLib->easy_setopt(e, CURLOPT_PREREQDATA, this);

    if (mLib->multi_add_handle(multi, e) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
    mAttached = true;
    mLastActivity = std::chrono::steady_clock::now();

    DWORD err = pump([this] { return mHeadersDone; });
    if (err) return err;
    if (!mHeadersDone) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return 0;
}

DWORD CurlTransfer::read(char* buffer, size_t size, size_t& got) {
    got = 0;
    if (cancelled()) return finishError();
    while (got < size) {
        const size_t available = mBody.size() - mBodyOffset;
        if (available == 0) {
            if (mDone) {
                // Bytes that arrived before a failure are handed out first; the failure comes next.
                if (got > 0) return 0;
                return finishError();
            }
            DWORD err = pump([this] { return mBody.size() > mBodyOffset; });
            if (err && cancelled()) {
                got = 0;
                return err;
            }
            if (err && mBody.size() == mBodyOffset) return got > 0 ? 0 : err;
            continue;
        }
        const size_t n = std::min(available, size - got);
        std::memcpy(buffer + got, mBody.data() + mBodyOffset, n);
        got += n;
        mBodyOffset += n;
        if (mBodyOffset == mBody.size()) {
            mBody.clear();
            mBodyOffset = 0;
        }
        if (mPaused && mBody.size() - mBodyOffset < kMaxBuffered) {
            mPaused = false;
            if (mBodyOffset > 0) {
                mBody.erase(0, mBodyOffset);
                mBodyOffset = 0;
            }
            mLib->easy_pause(static_cast<CURL*>(mEasy), CURLPAUSE_CONT);
        }
    }
    return 0;
}

DWORD CurlTransfer::finishError() const {
    if (cancelled()) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (mInvalidReply) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    // Once connected, curl's refusals of what the server sent (no status line, a header line beyond its
    // limit) are a bad answer, not an unknown scheme or a lack of memory.
    if (mConnected && !mHeadersDone &&
        (mResult == CURLE_UNSUPPORTED_PROTOCOL || mResult == CURLE_OUT_OF_MEMORY))
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return mapCurlError(mResult, mOsErrno);
}

DWORD CurlTransfer::endWith(int curlResult) {
    mDone = true;
    mResult = curlResult;
    return finishError();
}

template <class Ready>
DWORD CurlTransfer::pump(Ready ready) {
    using namespace std::chrono;
    EventWait waiter;
    while (!ready()) {
        if (cancelled()) return endWith(CURLE_ABORTED_BY_CALLBACK);
        if (mDone) return finishError();
        int running = 0;
        if (mLib->multi_perform(static_cast<CURLM*>(mMulti), &running) != CURLM_OK)
            return ERROR_INTERNET_INTERNAL_ERROR;
        int queued = 0;
        while (CURLMsg* msg = mLib->multi_info_read(static_cast<CURLM*>(mMulti), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            mDone = true;
            mResult = msg->data.result;
            mLib->easy_getinfo(static_cast<CURL*>(mEasy), CURLINFO_OS_ERRNO, &mOsErrno);
        }
        if (ready()) break;
        if (mDone) return finishError();

        const auto now = steady_clock::now();
        // The kernel's count of bytes in is read now and then, so a fetch that ends within a few
        // milliseconds never asks for it, and always before a wait is found idle.
        auto lookAtBytesIn = [&] {
            mLastLook = now;
            if (!bytesArrived()) return false;
            mLastActivity = now;
            return true;
        };
        if (mConnected && now - mLastLook >= milliseconds(kLookEveryMs)) lookAtBytesIn();
        int64_t waitMs = waiter.pumping() ? kEventSliceMs : kPollSliceMs;
        // The whole answer, however steadily it arrives, ends at the deadline.
        if (mDeadline) {
            if (now >= *mDeadline) return endWith(CURLE_OPERATION_TIMEDOUT);
            waitMs = std::min<int64_t>(waitMs, duration_cast<milliseconds>(*mDeadline - now).count() + 1);
        }
        // Until the connection stands, curl's connect time-out rules; after it, a wait in which no byte
        // moves may last at most the send or receive time-out.
        if (mConnected) {
            const bool sending = mSpec.body && mUploaded < static_cast<int64_t>(mSpec.body->size());
            const DWORD limit = sending ? mSpec.sendTimeoutMs : mSpec.receiveTimeoutMs;
            if (!unlimited(limit)) {
                auto idle = duration_cast<milliseconds>(now - mLastActivity).count();
                if (idle >= static_cast<int64_t>(limit) && lookAtBytesIn()) idle = 0;
                if (idle >= static_cast<int64_t>(limit)) return endWith(CURLE_OPERATION_TIMEDOUT);
                waitMs = std::min<int64_t>(waitMs, limit - idle);
            }
        }
        // Curl is never inside a call while the window events run, so a handler may start a fetch of its
        // own or abort this one.
        waiter.runDueOrWait(now, waitMs, [&](int ms) {
            mLib->multi_poll(static_cast<CURLM*>(mMulti), nullptr, 0, std::max(ms, 1), nullptr);
        });
    }
    return 0;
}

bool CurlTransfer::bytesArrived() {
    if (mSocket == CURL_SOCKET_BAD) return false;
    // The kernel's count of bytes in, so a head that comes a byte at a time is activity too (curl
    // only reports whole header lines).
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(mSocket, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return false;
    if (info.tcpi_bytes_received == mBytesIn) return false;
    mBytesIn = info.tcpi_bytes_received;
    return true;
}

bool CurlTransfer::onHeaderLine(const char* data, size_t size) {
    std::string_view line(data, size);
    mHeadBytes += size;
    if (mHeadBytes > kMaxHead) return false;
    if (line.starts_with("HTTP/")) {
        if (!ValidStatusLine(line)) return false;
        // A new answer (after a 1xx) replaces everything heard so far.
        mHeaders.clear();
        mHeaders.reserve(8);  // most answers carry fewer, so the list grows once
        mContentLength.reset();
        const std::string_view status = trim(line);
        mStatusLine.assign(status);
        const size_t sp = status.find(' ');
        mVersion.assign(status.substr(0, sp));
        mStatus = 0;
        mReason.clear();
        if (sp != std::string_view::npos) {
            size_t p = sp + 1;
            while (p < status.size() && status[p] >= '0' && status[p] <= '9')
                mStatus = mStatus * 10 + (status[p++] - '0');
            if (p < status.size() && status[p] == ' ') ++p;
            mReason.assign(status.substr(p));
        }
        return true;
    }
    if (line == "\r\n" || line == "\n") {
        if (mStatus >= 200 || mStatus == 101) mHeadersDone = true;
        return true;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (platform::SameTextNoCase(name, "Content-Length")) {
        uint64_t length = 0;
        if (!ValidLength(value, length)) return false;
        // Two different lengths leave the end of the body to a guess; a repeated one is harmless.
        if (mContentLength && *mContentLength != length) return false;
        mContentLength = length;
    }
    mHeaders.emplace_back(name, value);
    return true;
}

size_t CurlTransfer::onBody(const char* data, size_t size) {
    if (mBody.size() - mBodyOffset >= kMaxBuffered) {
        mPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (mBodyOffset > 0 && mBodyOffset >= mBody.size() / 2) {
        mBody.erase(0, mBodyOffset);
        mBodyOffset = 0;
    }
    mBody.append(data, size);
    mLastActivity = std::chrono::steady_clock::now();
    return size;
}

size_t CurlTransfer::headerCallback(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    t->mLastActivity = std::chrono::steady_clock::now();
    if (t->onHeaderLine(data, size * count)) return size * count;
    t->mInvalidReply = true;
    return 0;  // ends the transfer
}

size_t CurlTransfer::writeCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlTransfer*>(self)->onBody(data, size * count);
}

int CurlTransfer::progressCallback(void* self, int64_t, int64_t, int64_t, int64_t ulNow) {
    auto* t = static_cast<CurlTransfer*>(self);
    if (ulNow != t->mUploaded) {
        t->mUploaded = ulNow;
        t->mLastActivity = std::chrono::steady_clock::now();
    }
    return 0;
}

int CurlTransfer::prereqCallback(void* self, char*, char*, int, int localPort) {
    auto* t = static_cast<CurlTransfer*>(self);
    t->mConnected = true;
    // A single socket tried is the one that connected, as it is for an address given as a number. Of
    // several (one per address), the one that connected has the local port curl reports.
    if (t->mMoreTried.empty()) {
        t->mSocket = t->mFirstTried;
    } else {
        t->mMoreTried.insert(t->mMoreTried.begin(), t->mFirstTried);
        for (curl_socket_t fd : t->mMoreTried) {
            sockaddr_storage local{};
            socklen_t len = sizeof local;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
            const in_port_t port = local.ss_family == AF_INET6
                                       ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                       : reinterpret_cast<sockaddr_in&>(local).sin_port;
            if (ntohs(port) == localPort) t->mSocket = fd;
        }
    }
    t->mFirstTried = -1;
    t->mMoreTried.clear();
    t->mLastActivity = t->mLastLook = std::chrono::steady_clock::now();
    return CURL_PREREQFUNC_OK;
}

}  // namespace inet
