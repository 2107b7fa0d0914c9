// The internet client calls: argument checks, handle bookkeeping and request assembly; the exchange
// itself is CurlTransfer's.
#include <winbase.h>
#include <wininet.h>

#include "CurlTransfer.h"
#include "FetchControl.h"
#include "Handles.h"
#include "ProxyChoice.h"
#include "core/NoCase.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using inet::HandleKind;
using inet::InternetObject;

// The root handle's state: the agent, access mode, proxy list and bypass list fixed by
// InternetOpenA. Connections reach it through their parent pointer, and HttpSendRequestA reads it
// on each send.
struct Session : InternetObject {
    Session() : InternetObject(HandleKind::Session, nullptr) {}
    std::optional<std::string> agent;
    // InternetOpenA folds PRECONFIG_WITH_NO_AUTOPROXY into PRECONFIG, so the switch in
    // HttpSendRequestA only meets DIRECT, PROXY and PRECONFIG.
    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string proxy, bypass;
};

// A server and port under a session; the shared parent pointer keeps the session object alive for
// as long as the connection exists.
struct Connection : InternetObject {
    explicit Connection(std::shared_ptr<InternetObject> s)
        : InternetObject(HandleKind::Connection, std::move(s)) {}
    // The static_cast matches the real type because InternetConnectA builds a Connection only from
    // a handle that lookup confirmed to be of Session kind.
    const Session& session() const { return static_cast<const Session&>(*parent); }
    std::string server;
    // Kept as given; when it equals INTERNET_INVALID_PORT_NUMBER, HttpSendRequestA picks 80 or 443
    // from the scheme at send time.
    INTERNET_PORT port = 0;
    DWORD flags = 0;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One call at a time drives a request's exchange. A call on the thread that already holds it can only come
// from a window event run while that call waits; it is refused rather than left waiting for itself.
class CallLock {
  public:
    // A second thread blocks on the mutex until the current call leaves, so it waits rather than
    // being refused. Only the owning thread itself gets false, and it gets it without blocking.
    bool tryEnter() {
        // The owner is atomic because other threads read it here while the owner writes it. A
        // thread can find its own id stored only while it is inside a call.
        if (mOwner.load() == std::this_thread::get_id()) return false;
        mLock.lock();
        mOwner = std::this_thread::get_id();
        return true;
    }
    // The owner is cleared before unlocking, so this thread's next call is not taken for a
    // re-entry and refused.
    void leave() {
        mOwner = std::thread::id();
        mLock.unlock();
    }

  private:
    std::mutex mLock;
    std::atomic<std::thread::id> mOwner{};
};

class CallGuard {
  public:
    // tryEnter runs during construction, so the guard may block here until another thread's call
    // on the same request finishes.
    explicit CallGuard(CallLock& lock) : mLock(lock), mEntered(lock.tryEnter()) {}
    ~CallGuard() {
        if (mEntered) mLock.leave();
    }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    bool entered() const { return mEntered; }

  private:
    CallLock& mLock;
    const bool mEntered;
};

// The per-request state. Headers build up through HttpAddRequestHeadersA, each send replaces the
// transfer, and reads and queries use that transfer only while answered is set.
struct Request : InternetObject {
    explicit Request(std::shared_ptr<InternetObject> c) : InternetObject(HandleKind::Request, std::move(c)) {}
    const Connection& connection() const { return static_cast<const Connection&>(*parent); }
    CallLock lock;
    std::string verb, target;
    bool http10 = false;
    std::optional<std::string> referrer;
    DWORD flags = 0;
    HeaderList headers;
    std::optional<inet::CurlTransfer> transfer;
    // Set only after a transfer has started without error. HttpQueryInfoA and InternetReadFile
    // refuse to run without it, so they never touch an empty or failed transfer.
    bool answered = false;
};

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

HINTERNET failHandle(DWORD error) {
    SetLastError(error);
    return nullptr;
}

// The handle's object when it is open and of the wanted kind; otherwise the last error is set. Given an
// array, the object's time-outs are read with it, under the same lock.
template <class T, class... Timeouts>
std::shared_ptr<T> lookup(HINTERNET handle, HandleKind kind, Timeouts&... ms) {
    // The time-out array is filled by the same call that finds the object, so the values belong to
    // that handle as it was when found.
    auto object = inet::findHandle(handle, ms...);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (object->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    // The kind check above is what makes this downcast match the object's real type.
    return std::static_pointer_cast<T>(std::move(object));
}

HINTERNET publish(std::shared_ptr<InternetObject> object) {
    HINTERNET handle = inet::addHandle(std::move(object));
    if (!handle) SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
    return handle;
}

// Tab counts as a control byte here, so a caller that allows tabs, as parseHeaders does for
// values, has to exempt it itself.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool hasControl(const char* text) {
    for (; *text; ++text)
        if (isControl(static_cast<unsigned char>(*text))) return true;
    return false;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isTokenChar(unsigned char c) {
    // The zero test is needed because strchr would match a NUL byte against the string's own
    // terminator.
    return isAsciiAlnum(c) || (c && std::strchr("!#$%&'*+-.^_`|~", c));
}

bool isToken(std::string_view text) {
    // An empty text is not a token, so an empty header name such as ": x" is refused.
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!isTokenChar(c)) return false;
    return true;
}

bool sameName(std::string_view a, std::string_view b) {
    return platform::SameTextNoCase(a, b);
}

// A header text is a list of "Name: value" lines separated by CR LF (or LF). Anything that would end
// the header block early or smuggle further lines onto the wire is refused as a whole.
DWORD parseHeaders(const char* text, DWORD length, HeaderList& out) {
    // A length of 0xFFFFFFFF means the text ends at its NUL. Any other length caps the text, and
    // an earlier NUL still ends it: "A: 1\r\nB" with length 4 reads as "A: 1".
    std::string_view all(text, length == 0xFFFFFFFF ? std::strlen(text) : strnlen(text, length));
    bool blankSeen = false;
    size_t start = 0;
    // Blank lines only count as an end marker. "A: 1\r\n\r\n" passes, but "A: 1\r\n\r\nB: 2" is
    // refused because a line follows the blank one.
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(start, end - start);
        // After the last line, start passes the end of the text, which ends the loop.
        start = end + 1;
        // Only a CR just before the LF is removed. A lone CR elsewhere stays in the line, where
        // the token or control check below refuses it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) {
            blankSeen = true;
            continue;
        }
        if (blankSeen) return ERROR_HTTP_INVALID_HEADER;
        const size_t colon = line.find(':');
        // The name runs up to the first colon and has to be a token, so "A : 1" fails because of
        // the space.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return ERROR_HTTP_INVALID_HEADER;
        std::string_view value = line.substr(colon + 1);
        for (unsigned char c : value)
            if (isControl(c) && c != '\t') return ERROR_HTTP_INVALID_HEADER;
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        // Entries are appended as they are parsed, so on an error the list may hold some of them.
        // Both callers parse into a fresh local list and drop it on failure.
        out.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return 0;
}

// Only the first entry with the same name, compared without case, takes part. ADD_IF_NEW is
// checked before REPLACE, and REPLACE before the coalesce flags. Without any of these, the header
// is appended, even when one of that name already exists.
DWORD addHeader(HeaderList& list, std::pair<std::string, std::string> header, DWORD modifiers) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const auto& h) { return sameName(h.first, header.first); });
    const bool exists = found != list.end();
    if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
        if (exists) return ERROR_HTTP_HEADER_ALREADY_EXISTS;
    } else if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
        // REPLACE without a match fails unless ADD is also set, in which case control falls
        // through to the append at the end.
        if (!exists && !(modifiers & HTTP_ADDREQ_FLAG_ADD)) return ERROR_HTTP_HEADER_NOT_FOUND;
        if (exists) {
            // An empty value with REPLACE removes the header.
            if (header.second.empty())
                list.erase(found);
            else
                found->second = std::move(header.second);
            return 0;
        }
    } else if (exists && (modifiers & (HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA |
                                       HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON))) {
        // For example, an existing "Accept: a" coalesced with "b" using the comma flag becomes
        // "Accept: a, b".
        found->second += (modifiers & HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON) ? "; " : ", ";
        found->second += header.second;
        return 0;
    }
    // This line is reached by a plain add, by ADD_IF_NEW with no match, by REPLACE|ADD with no
    // match, or by a coalesce flag with no match. Under REPLACE an empty value is never appended.
    if (!header.second.empty() || !(modifiers & HTTP_ADDREQ_FLAG_REPLACE)) list.push_back(std::move(header));
    return 0;
}

// A server name that can never resolve (a port glued to it, percent signs, brackets around a non-address)
// fails the way resolution would, before curl reads anything else into it. An IPv6 address is bracketed.
DWORD hostForUrl(const std::string& server, std::string& out) {
    std::string_view host = server;
    // The brackets are stripped only when something lies between them. For example, "[::1]"
    // becomes "::1", while "[]" keeps its brackets and fails the character check below.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Every IPv6 address has a colon; a name or an IPv4 address is spared the parse.
    if (host.find(':') != std::string_view::npos) {
        const std::string text(host);
        in6_addr address;
        // For example, "::1" parses and is written as "[::1]". "host:80" does not parse and then
        // fails the character check because of its colon.
        if (inet_pton(AF_INET6, text.c_str(), &address) == 1) {
            out = "[" + text + "]";
            return 0;
        }
    }
    // Bytes from 0x80 up pass through unchanged; only ASCII punctuation other than dot, hyphen and
    // underscore is refused.
    for (unsigned char c : host)
        if (c < 0x80 && !isAsciiAlnum(c) && c != '.' && c != '-' && c != '_')
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
    out.assign(host);
    return 0;
}

// Maps query levels to header names for HttpQueryInfoA. Any level not listed here, and not handled
// by name in that function, is refused.
constexpr struct {
    DWORD level;
    const char* name;
} kHeaderNames[] = {
    {1, "Content-Type"},      {5, "Content-Length"}, {9, "Date"},    {11, "Last-Modified"},
    {29, "Content-Encoding"}, {33, "Location"},      {37, "Server"},
};

const char* headerNameOf(DWORD level) {
    for (const auto& entry : kHeaderNames)
        if (level == entry.level) return entry.name;
    return nullptr;
}

// Which time-out (or the answer's deadline) an option names; false for any other option.
bool timeoutOption(DWORD option, inet::TimeoutOption& which) {
    switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT:
            which = inet::kConnectTimeout;
            return true;
        case INTERNET_OPTION_SEND_TIMEOUT:
            which = inet::kSendTimeout;
            return true;
        case INTERNET_OPTION_RECEIVE_TIMEOUT:
            which = inet::kReceiveTimeout;
            return true;
        case inet::kAnswerDeadlineOption:
            which = inet::kAnswerDeadline;
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" {

// Access modes other than the four listed fail. A proxy mode needs a non-empty proxy list with no
// control bytes. The bypass list is copied as given, and the flags are ignored.
HINTERNET InternetOpenA(LPCSTR lpszAgent, DWORD dwAccessType, LPCSTR lpszProxy, LPCSTR lpszProxyBypass,
                        DWORD /*dwFlags*/) {
    auto session = std::make_shared<Session>();
    switch (dwAccessType) {
        case INTERNET_OPEN_TYPE_PRECONFIG:
        case INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY:
            session->accessType = INTERNET_OPEN_TYPE_PRECONFIG;
            break;
        case INTERNET_OPEN_TYPE_DIRECT:
            session->accessType = INTERNET_OPEN_TYPE_DIRECT;
            break;
        case INTERNET_OPEN_TYPE_PROXY:
            if (!lpszProxy || !*lpszProxy || hasControl(lpszProxy))
                return failHandle(ERROR_INVALID_PARAMETER);
            session->accessType = INTERNET_OPEN_TYPE_PROXY;
            session->proxy = lpszProxy;
            if (lpszProxyBypass) session->bypass = lpszProxyBypass;
            break;
        default:
            return failHandle(ERROR_INVALID_PARAMETER);
    }
    // The agent goes into a header line; a line break in it would start another header.
    if (lpszAgent) {
        if (hasControl(lpszAgent)) return failHandle(ERROR_INVALID_PARAMETER);
        session->agent = lpszAgent;
    }
    return publish(std::move(session));
}

// Only the HTTP service is accepted, and the user name, password and context are ignored. The
// server name is stored as given, once it passes the checks below.
HINTERNET InternetConnectA(HINTERNET hInternet, LPCSTR lpszServerName, INTERNET_PORT nServerPort,
                           LPCSTR /*lpszUserName*/, LPCSTR /*lpszPassword*/, DWORD dwService, DWORD dwFlags,
                           DWORD_PTR /*dwContext*/) {
    auto session = lookup<Session>(hInternet, HandleKind::Session);
    if (!session) return nullptr;
    if (dwService != INTERNET_SERVICE_HTTP) return failHandle(ERROR_NOT_SUPPORTED);
    if (!lpszServerName || !*lpszServerName) return failHandle(ERROR_INTERNET_INVALID_URL);
    // Characters that would make the name part of a URL's user, path, query or fragment.
    for (const char* p = lpszServerName; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isControl(c) || c == ' ' || c == '@' || c == '/' || c == '?' || c == '#' || c == '\\')
            return failHandle(ERROR_INTERNET_INVALID_URL);
    }
    auto connection = std::make_shared<Connection>(session);
    connection->server = lpszServerName;
    connection->port = nServerPort;
    connection->flags = dwFlags;
    return publish(std::move(connection));
}

// The verb defaults to "GET" and has to be a token. The object becomes the target path. The accept
// types are joined into a single Accept header, and the request's flags are combined with the
// connection's flags.
HINTERNET HttpOpenRequestA(HINTERNET hConnect, LPCSTR lpszVerb, LPCSTR lpszObjectName, LPCSTR lpszVersion,
                           LPCSTR lpszReferrer, LPCSTR* lplpszAcceptTypes, DWORD dwFlags,
                           DWORD_PTR /*dwContext*/) {
    auto connection = lookup<Connection>(hConnect, HandleKind::Connection);
    if (!connection) return nullptr;
    auto request = std::make_shared<Request>(connection);
    request->verb = lpszVerb && *lpszVerb ? lpszVerb : "GET";
    if (!isToken(request->verb)) return failHandle(ERROR_INVALID_PARAMETER);

    // The object goes out byte for byte; only a line break or another control byte, which would end the
    // request line, is refused, and a blank, which would split it, is sent as %20.
    const std::string_view object = lpszObjectName ? lpszObjectName : "";
    if (hasControl(object.data())) return failHandle(ERROR_INTERNET_INVALID_URL);
    std::string& target = request->target;
    target.reserve(object.size() + 1);
    // A leading slash is added when missing. For example, "a b" becomes "/a%20b", and an empty
    // object becomes "/".
    if (object.empty() || object.front() != '/') target = "/";
    for (char c : object) {
        if (c == ' ')
            target += "%20";
        else
            target += c;
    }

    // Only the exact text "HTTP/1.0" selects 1.0; a null pointer or any other text leaves it
    // unset.
    request->http10 = lpszVersion && std::strcmp(lpszVersion, "HTTP/1.0") == 0;
    if (lpszReferrer) {
        if (hasControl(lpszReferrer)) return failHandle(ERROR_INVALID_PARAMETER);
        request->referrer = lpszReferrer;
    }
    std::string accept;
    for (LPCSTR* type = lplpszAcceptTypes; type && *type; ++type) {
        if (hasControl(*type)) return failHandle(ERROR_INVALID_PARAMETER);
        accept += (accept.empty() ? "" : ", ") + std::string(*type);
    }
    if (!accept.empty()) request->headers.emplace_back("Accept", accept);
    request->flags = dwFlags | connection->flags;
    return publish(std::move(request));
}

// Parsing happens before the lock is taken. The headers are merged into a copy, and the copy
// replaces the list only when every header succeeds, so a failure partway leaves the request's
// headers unchanged.
BOOL HttpAddRequestHeadersA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength,
                            DWORD dwModifiers) {
    auto request = lookup<Request>(hRequest, HandleKind::Request);
    if (!request) return FALSE;
    if (!lpszHeaders) return fail(ERROR_INVALID_PARAMETER);
    HeaderList parsed;
    if (DWORD err = parseHeaders(lpszHeaders, dwHeadersLength, parsed)) return fail(err);
    const CallGuard guard(request->lock);
    if (!guard.entered()) return fail(ERROR_INTERNET_REQUEST_PENDING);
    HeaderList updated = request->headers;
    for (auto& header : parsed)
        if (DWORD err = addHeader(updated, std::move(header), dwModifiers)) return fail(err);
    request->headers = std::move(updated);
    return TRUE;
}

// The time-outs come with the lookup. Each send builds a fresh transfer from the request,
// connection and session, and starts it while holding the request's lock.
BOOL HttpSendRequestA(HINTERNET hRequest, LPCSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength) {
    DWORD timeouts[inet::kTimeoutCount];
    auto request = lookup<Request>(hRequest, HandleKind::Request, timeouts);
    if (!request) return FALSE;
    const CallGuard guard(request->lock);
    if (!guard.entered()) return fail(ERROR_INTERNET_REQUEST_PENDING);
    // The request's own headers, with those given to this call when there are any.
    const HeaderList* headers = &request->headers;
    HeaderList combined;
    // Headers passed with the send are merged as plain adds into a copy, so they apply to this
    // send only and can add duplicate names. A zero length means there are none.
    if (lpszHeaders && dwHeadersLength) {
        HeaderList extra;
        if (DWORD err = parseHeaders(lpszHeaders, dwHeadersLength, extra)) return fail(err);
        combined = request->headers;
        for (auto& header : extra) addHeader(combined, std::move(header), HTTP_ADDREQ_FLAG_ADD);
        headers = &combined;
    }

    const Connection& connection = request->connection();
    const Session& session = connection.session();
    // The scheme is https when the SECURE flag is set or the port is 443. For example, port 0
    // without the flag gives http on port 80.
    const bool https =
        (request->flags & INTERNET_FLAG_SECURE) || connection.port == INTERNET_DEFAULT_HTTPS_PORT;
    const INTERNET_PORT port = connection.port != INTERNET_INVALID_PORT_NUMBER
                                   ? connection.port
                                   : (https ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    std::string host;
    if (DWORD err = hostForUrl(connection.server, host)) return fail(err);

    inet::TransferSpec spec;
    const std::string portText = std::to_string(port);
    spec.url.reserve(16 + host.size() + portText.size());
    spec.url.append(https ? "https://" : "http://").append(host).append(":").append(portText).append("/");
    const char* caFile = nullptr;
    // DIRECT and PROXY take the CA file from an environment variable. The preconfigured mode reads
    // the environment again on every send, for both the proxy and the CA file.
    switch (session.accessType) {
        case INTERNET_OPEN_TYPE_DIRECT:
            caFile = std::getenv("KESMO_CA_FILE");
            break;
        case INTERNET_OPEN_TYPE_PROXY:
            spec.proxy = inet::proxyFromList(session.proxy, session.bypass, https, connection.server);
            caFile = std::getenv("KESMO_CA_FILE");
            break;
        default: {
            const inet::RequestEnvironment environment = inet::RequestEnvironment::read();
            spec.proxy = inet::proxyFromEnvironment(environment, https, connection.server);
            caFile = environment.caFile;
        }
    }
    // A plain request through a proxy names the absolute address; a secure one is tunnelled.
    if (!spec.proxy.empty() && !https) {
        const bool defaultPort = port == INTERNET_DEFAULT_HTTP_PORT;
        spec.target = "http://" + host + (defaultPort ? "" : ":" + portText) + request->target;
    } else {
        spec.target = request->target;
    }
    spec.verb = request->verb;
    spec.http10 = request->http10;
    spec.agent = session.agent ? session.agent->c_str() : nullptr;
    spec.referrer = request->referrer ? request->referrer->c_str() : nullptr;
    // curl computes Content-Length from the body; a second, different one would let a server misread it.
    for (const auto& [name, value] : *headers)
        if (!sameName(name, "Content-Length")) spec.headers.push_back(name + ": " + value);
    // Bypassing caches adds what the caller has not given already.
    if (request->flags & (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE)) {
        auto given = [&](std::string_view name) {
            return std::any_of(headers->begin(), headers->end(),
                               [&](const auto& h) { return sameName(h.first, name); });
        };
        spec.pragmaNoCache = !given("Pragma");
        spec.cacheControlNoCache = !given("Cache-Control");
    }
    // The optional data is taken byte for byte, embedded NULs included. POST and PUT without data
    // still get an empty body, while other verbs get none. The verb comparison is case-sensitive.
    if (lpOptional)
        spec.body = std::string(static_cast<const char*>(lpOptional), dwOptionalLength);
    else if (request->verb == "POST" || request->verb == "PUT")
        spec.body = std::string();
    if (caFile && *caFile) spec.caFile = caFile;
    spec.connectTimeoutMs = timeouts[inet::kConnectTimeout];
    spec.sendTimeoutMs = timeouts[inet::kSendTimeout];
    spec.receiveTimeoutMs = timeouts[inet::kReceiveTimeout];
    spec.answerDeadlineMs = timeouts[inet::kAnswerDeadline];
    spec.closed = &request->closed;

    // Clearing the flag before replacing the transfer means a failed start leaves the request
    // unanswered and without a transfer.
    request->answered = false;
    request->transfer.emplace(std::move(spec));
    if (DWORD err = request->transfer->start()) {
        request->transfer.reset();
        return fail(err);
    }
    request->answered = true;
    return TRUE;
}

// Status code, status text, version, raw head, or a header found by level or by custom name. Only
// the NUMBER modifier is accepted. The value is written as text, or as a DWORD when NUMBER is set.
BOOL HttpQueryInfoA(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD lpdwIndex) {
    auto request = lookup<Request>(hRequest, HandleKind::Request);
    if (!request) return FALSE;
    if (!lpdwBufferLength) return fail(ERROR_INVALID_PARAMETER);
    const CallGuard guard(request->lock);
    if (!guard.entered()) return fail(ERROR_INTERNET_REQUEST_PENDING);
    if (!request->answered) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    const inet::CurlTransfer& answer = *request->transfer;
    const DWORD level = dwInfoLevel & HTTP_QUERY_HEADER_MASK;
    const DWORD modifiers = dwInfoLevel & HTTP_QUERY_MODIFIER_FLAGS_MASK;
    if (modifiers & ~static_cast<DWORD>(HTTP_QUERY_FLAG_NUMBER))
        return fail(ERROR_HTTP_INVALID_QUERY_REQUEST);

    // The answer's own text where it has one; only the status number and the raw head are made here.
    std::string_view text;
    char code[16];
    std::string made;
    bool isHeader = false;
    switch (level) {
        case HTTP_QUERY_STATUS_CODE: {
            const auto end = std::to_chars(std::begin(code), std::end(code), answer.statusCode()).ptr;
            text = std::string_view(code, static_cast<size_t>(end - code));
            break;
        }
        case HTTP_QUERY_STATUS_TEXT:
            text = answer.statusText();
            break;
        case HTTP_QUERY_VERSION:
            text = answer.version();
            break;
        case HTTP_QUERY_RAW_HEADERS:
        case HTTP_QUERY_RAW_HEADERS_CRLF: {
            // RAW_HEADERS ends each line, and the block, with a NUL. The CRLF form turns status
            // "HTTP/1.1 200 OK" and a header "A: b" into "HTTP/1.1 200 OK\r\nA: b\r\n\r\n".
            const std::string end = level == HTTP_QUERY_RAW_HEADERS ? std::string(1, '\0') : "\r\n";
            made = answer.statusLine() + end;
            for (const auto& [name, value] : answer.headers()) made += name + ": " + value + end;
            made += end;
            text = made;
            break;
        }
        default: {
            std::string_view name;
            if (level == HTTP_QUERY_CUSTOM) {
                // For HTTP_QUERY_CUSTOM the buffer holds the header name on entry, read up to its
                // length or first NUL, and receives the value on return.
                if (!lpBuffer) return fail(ERROR_INVALID_PARAMETER);
                // The name is taken out of the buffer before the buffer takes the value.
                made.assign(static_cast<const char*>(lpBuffer),
                            strnlen(static_cast<const char*>(lpBuffer), *lpdwBufferLength));
                name = made;
            } else if (const char* known = headerNameOf(level)) {
                name = known;
            } else {
                return fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
            }
            // The index picks the nth match, counting from zero. With two Set-Cookie headers,
            // index 1 returns the second one, and index 2 fails with HEADER_NOT_FOUND.
            const DWORD wanted = lpdwIndex ? *lpdwIndex : 0;
            DWORD seen = 0;
            bool found = false;
            for (const auto& [headerName, value] : answer.headers()) {
                if (!sameName(headerName, name)) continue;
                if (seen++ == wanted) {
                    text = value;
                    found = true;
                    break;
                }
            }
            if (!found) return fail(ERROR_HTTP_HEADER_NOT_FOUND);
            isHeader = true;
        }
    }

    // The whole text has to be a decimal number no larger than 0xFFFFFFFF. strtoull skips leading
    // white space, but a trailing space fails, and so does "-1", because it wraps past the limit.
    if (modifiers & HTTP_QUERY_FLAG_NUMBER) {
        if (*lpdwBufferLength < sizeof(DWORD) || !lpBuffer) {
            *lpdwBufferLength = sizeof(DWORD);
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        const std::string digits(text);
        char* end = nullptr;
        const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
        if (digits.empty() || *end || value > 0xFFFFFFFFull) return fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
        const DWORD number = static_cast<DWORD>(value);
        std::memcpy(lpBuffer, &number, sizeof number);
        *lpdwBufferLength = sizeof number;
    } else {
        // On a short buffer the size asked for counts the closing NUL; on success the length does not.
        if (!lpBuffer || *lpdwBufferLength < text.size() + 1) {
            *lpdwBufferLength = static_cast<DWORD>(text.size() + 1);
            return fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(lpBuffer, text.data(), text.size());
        static_cast<char*>(lpBuffer)[text.size()] = '\0';
        *lpdwBufferLength = static_cast<DWORD>(text.size());
    }
    // The index advances only after a successful header lookup, so repeated calls step through
    // headers that share a name.
    if (isHeader && lpdwIndex) ++*lpdwIndex;
    return TRUE;
}

// The byte count is zeroed before any check, so every failure reports zero bytes read, or the
// bytes actually read when the transfer itself fails.
BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead) {
    if (!lpdwNumberOfBytesRead) return fail(ERROR_INVALID_PARAMETER);
    *lpdwNumberOfBytesRead = 0;
    DWORD timeouts[inet::kTimeoutCount];
    auto request = lookup<Request>(hFile, HandleKind::Request, timeouts);
    if (!request) return FALSE;
    // A read of zero bytes may pass a null buffer.
    if (!lpBuffer && dwNumberOfBytesToRead) return fail(ERROR_INVALID_PARAMETER);
    const CallGuard guard(request->lock);
    if (!guard.entered()) return fail(ERROR_INTERNET_REQUEST_PENDING);
    if (!request->answered) return fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // The time-outs are applied again on every read, so a time-out option set after the send takes
    // effect on the reads that follow.
    request->transfer->setIdleTimeouts(timeouts[inet::kSendTimeout], timeouts[inet::kReceiveTimeout]);
    size_t got = 0;
    const DWORD err = request->transfer->read(static_cast<char*>(lpBuffer), dwNumberOfBytesToRead, got);
    *lpdwNumberOfBytesRead = static_cast<DWORD>(got);
    if (err) return fail(err);
    return TRUE;
}

// Only the time-out options can be set, and only with a value exactly one DWORD long. A null
// handle skips the handle check on the refusal path.
BOOL InternetSetOptionA(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
    inet::TimeoutOption which{};
    const bool known = timeoutOption(dwOption, which);
    if (known && lpBuffer && dwBufferLength == sizeof(DWORD)) {
        DWORD ms;
        std::memcpy(&ms, lpBuffer, sizeof ms);
        if (!inet::setTimeout(hInternet, which, ms)) return fail(ERROR_INVALID_HANDLE);
        return TRUE;
    }
    // Refused: the handle is looked at first, then the option, then its value.
    if (hInternet && !inet::findHandle(hInternet)) return fail(ERROR_INVALID_HANDLE);
    if (!known) return fail(ERROR_INTERNET_INVALID_OPTION);
    if (!lpBuffer) return fail(ERROR_INVALID_PARAMETER);
    return fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
}

// Fails with ERROR_INVALID_HANDLE when closeHandle reports that the handle was not closed.
BOOL InternetCloseHandle(HINTERNET hInternet) {
    if (!inet::closeHandle(hInternet)) return fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

}  // extern "C"
