// The internet client against real servers on loopback.
#include <gtest/gtest.h>

#include <winbase.h>
#include <wininet.h>

#include <zlib.h>

#include "LoopbackServers.h"
#include "inet/CurlTransfer.h"
#include "inet/FetchControl.h"
#include "inet/Handles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using inettest::HttplibServer;
using inettest::RawServer;

namespace {

// The value a call on the handle would use: its own, else its parents', else the process default.
DWORD Effective(HINTERNET h, inet::TimeoutOption option) {
    // A null handle is passed on as a null object, so `inet::timeout` falls back to the process
    // default (the deadline test reads 60000 this way). The expectation fails when a non-null
    // handle has no registered object, for example one that has already been closed.
    const std::shared_ptr<inet::InternetObject> object = h ? inet::findHandle(h) : nullptr;
    EXPECT_TRUE(!h || object);
    return inet::timeout(object.get(), option);
}

// Builds an HTTP/1.0 200 answer whose Content-Length matches the body exactly, so the client knows
// where the body ends. For example, ok("done") gives "HTTP/1.0 200 OK\r\nContent-Length:
// 4\r\n\r\ndone".
std::string ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Records what fetch saw at each stage. When sent is FALSE, sendError holds the failure of
// connect, open or send, and the other fields stay at their defaults. When sent is TRUE, status
// and statusText come from the head, body gathers every read, and readOk is the result of the last
// InternetReadFile, so FALSE there means the read loop stopped on readError.
struct Answer {
    BOOL sent = FALSE;
    DWORD sendError = 0;
    DWORD status = 0;
    std::string statusText;
    std::string body;
    BOOL readOk = FALSE;
    DWORD readError = 0;
};

struct Options {
    std::string verb = "GET";
    std::string object = "/";
    std::string version = "HTTP/1.0";
    DWORD flags = INTERNET_FLAG_RELOAD;
    std::string headers;
    // The optional tells "no body" (a null pointer handed to HttpSendRequestA) apart from an empty
    // body (a pointer with zero length).
    std::optional<std::string> body;
    DWORD receiveTimeoutMs = 0;
    DWORD deadlineMs = 0;

    // Each setter assigns through the comma operator and then returns *this, so calls chain, as in
    // at("/post").method("POST").withBody(form).
    Options& method(std::string v) { return verb = std::move(v), *this; }
    Options& withFlags(DWORD f) { return flags = f, *this; }
    Options& withHeaders(std::string h) { return headers = std::move(h), *this; }
    Options& withBody(std::string b) { return body = std::move(b), *this; }
    Options& idleLimit(DWORD ms) { return receiveTimeoutMs = ms, *this; }
    Options& deadline(DWORD ms) { return deadlineMs = ms, *this; }
    Options& withVersion(std::string v) { return version = std::move(v), *this; }
};

// Options for one request target, with every other field left at its default.
Options at(std::string object) {
    Options o;
    o.object = std::move(object);
    return o;
}

class InetTest : public ::testing::Test {
  protected:
    // The CA-file variable is cleared as well, so the HTTPS test starts with only the default
    // authorities and adds its own CA on purpose.
    void SetUp() override {
        // The tests decide the proxy themselves, whatever the machine's environment says.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY", "KESMO_CA_FILE"})
            unsetenv(name);
    }

    // The access type, proxy list and bypass list go straight to InternetOpenA. A failed open is
    // reported through the expectation but still returned as null, so the test's later calls fail
    // too instead of crashing here.
    static HINTERNET open(DWORD access = INTERNET_OPEN_TYPE_DIRECT, const char* proxy = nullptr,
                          const char* bypass = nullptr) {
        HINTERNET session = InternetOpenA("Kesmo Test 1.0.9", access, proxy, bypass, 0);
        EXPECT_NE(session, nullptr) << GetLastError();
        return session;
    }

    // Connect, open, send, query the status and read the whole body in pieces of 2048 bytes.
    static Answer fetch(HINTERNET session, const std::string& host, INTERNET_PORT port,
                        const Options& o = at("/")) {
        // Each stage that fails sets sendError and returns early. A failed HttpOpenRequestA closes
        // the connect handle it already has, so nothing stays open under the session.
        Answer a;
        HINTERNET connect =
            InternetConnectA(session, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        if (!connect) {
            a.sendError = GetLastError();
            return a;
        }
        HINTERNET request = HttpOpenRequestA(connect, o.verb.c_str(), o.object.c_str(), o.version.c_str(),
                                             nullptr, nullptr, o.flags, 0);
        if (!request) {
            a.sendError = GetLastError();
            InternetCloseHandle(connect);
            return a;
        }
        // Time-outs set here land on the request handle only. They override whatever the session
        // or connect handle would pass down, and only for this exchange.
        if (o.receiveTimeoutMs)
            InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT,
                               const_cast<DWORD*>(&o.receiveTimeoutMs), sizeof(DWORD));
        if (o.deadlineMs)
            InternetSetOptionA(request, inet::kAnswerDeadlineOption, const_cast<DWORD*>(&o.deadlineMs),
                               sizeof(DWORD));
        // The copy gives HttpSendRequestA a pointer that outlives the call. The pointer is null
        // when Options carries no body; the length is the body's size either way, so it is 0 when
        // there is no body.
        std::string body = o.body.value_or("");
        // The header block's length is passed explicitly, and an empty block is sent as null
        // rather than as an empty string.
        a.sent = HttpSendRequestA(request, o.headers.empty() ? nullptr : o.headers.c_str(),
                                  static_cast<DWORD>(o.headers.size()), o.body ? body.data() : nullptr,
                                  static_cast<DWORD>(body.size()));
        if (!a.sent) {
            a.sendError = GetLastError();
        } else {
            // With HTTP_QUERY_FLAG_NUMBER the code is written as a DWORD, so len must be at least
            // sizeof(DWORD); the QueryInfo test shows that a shorter len fails.
            DWORD len = sizeof a.status;
            EXPECT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &a.status,
                                       &len, nullptr));
            char text[1024];
            len = sizeof text;
            // On success len is the text length without its NUL, so assign copies exactly the
            // reason phrase. On failure statusText stays empty.
            if (HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, text, &len, nullptr))
                a.statusText.assign(text, len);
            char buf[2048];
            // A read of 0 bytes marks the end of the body; a failed read keeps its error. The
            // guard stops after 100000 reads of 2048 bytes, about 195 MB, so a client that never
            // reports the end cannot hold the test for ever.
            for (int guard = 0; guard < 100000; ++guard) {
                DWORD got = 0;
                a.readOk = InternetReadFile(request, buf, sizeof buf, &got);
                if (!a.readOk) {
                    a.readError = GetLastError();
                    break;
                }
                if (got == 0) break;
                a.body.append(buf, got);
            }
        }
        // The request is closed before its connect handle. The session is left for the caller, who
        // often reuses it for several fetches.
        InternetCloseHandle(request);
        InternetCloseHandle(connect);
        return a;
    }

    static std::string requestLine(const std::string& request) {
        // Everything before the first CRLF; a string without any CRLF comes back whole.
        return request.substr(0, request.find("\r\n"));
    }
    static int countOf(const std::string& text, const std::string& part) {
        int n = 0;
        // Each search restarts one byte past the last hit, so overlapping matches count: "aa"
        // occurs twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

// Every byte value, and a body of 5 MB that passes through the client's bounded buffer many times over.
TEST_F(InetTest, GetReturnsEveryByteOfTheBody) {
    std::string small;
    // 5000 bytes cycling through 0 to 255, so every byte value, NUL, CR and LF included, appears
    // at least nineteen times.
    for (int i = 0; i < 5000; ++i) small += static_cast<char>(i % 256);
    std::string large(5 * 1024 * 1024, '\0');
    // (i * 7919) >> 3, truncated to a char, varies along the body. A duplicated, dropped or
    // reordered piece therefore shows up as a difference, which a constant fill would hide.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
    for (const std::string* body : {&small, &large}) {
        // A fresh server per body. The route's lambda reads *body through the loop variable, which
        // lives as long as the server in this iteration.
        HttplibServer<> http;
        http.server.Get("/bin", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(*body, "application/octet-stream");
        });
        const int port = http.start();
        HINTERNET session = open();
        Answer a = fetch(session, "127.0.0.1", port, at("/bin"));
        ASSERT_TRUE(a.sent) << a.sendError;
        EXPECT_EQ(a.status, 200u);
        EXPECT_EQ(a.statusText, "OK");
        EXPECT_TRUE(a.readOk) << a.readError;
        // Sizes are compared first so a failure reports the two lengths; the comparison below uses
        // EXPECT_TRUE so that a mismatch does not print megabytes of body.
        EXPECT_EQ(a.body.size(), body->size());
        EXPECT_TRUE(a.body == *body);
        InternetCloseHandle(session);
    }
}

TEST_F(InetTest, PostSendsHeadersAndBodyAsGiven) {
    // RawServer keeps the request exactly as it arrived, so the test can check the wire bytes, not
    // a parsed view of them.
    RawServer raw(RawServer::answer(ok("done")));
    HINTERNET session = open();
    // Percent escapes, a '+', and the raw bytes 0x01 and 0xff must all reach the server unchanged,
    // with no re-encoding by the client.
    const std::string form = "name=J%C3%A9r%C3%B4me&note=a+b&raw=\x01\xff";
    Answer a = fetch(session, "127.0.0.1", raw.port(),
                     at("/post")
                         .method("POST")
                         .withHeaders("Content-Type: application/x-www-form-urlencoded\r\n")
                         .withBody(form));
    ASSERT_TRUE(a.sent) << a.sendError;
    EXPECT_EQ(a.body, "done");
    ASSERT_EQ(raw.requests().size(), 1u);
    const std::string request = raw.requests()[0];
    // The head includes its blank line, so everything after head.size() is the body.
    const std::string head = request.substr(0, request.find("\r\n\r\n") + 4);
    EXPECT_EQ(requestLine(request), "POST /post HTTP/1.0");
    // The Host line carries the port, since it is not the scheme's default.
    EXPECT_NE(head.find("\r\nHost: 127.0.0.1:" + std::to_string(raw.port()) + "\r\n"), std::string::npos)
        << head;
    // The User-Agent line is the agent string given to InternetOpenA.
    EXPECT_NE(head.find("\r\nUser-Agent: Kesmo Test 1.0.9\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(form.size()) + "\r\n"), std::string::npos)
        << head;
    // Exactly one Content-Type: the caller's. The client adds none of its own.
    EXPECT_EQ(countOf(head, "Content-Type:"), 1) << head;
    EXPECT_NE(head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // The default INTERNET_FLAG_RELOAD from Options is what brings in the no-cache pair.
    EXPECT_NE(head.find("\r\nPragma: no-cache\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
    // No Expect line appears, so the server never has to send an interim answer before the body
    // follows the head.
    EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
    // The body after the head must equal the form byte for byte.
    EXPECT_EQ(request.substr(head.size()), form);
    InternetCloseHandle(session);
}

TEST_F(InetTest, PostWithoutBodyAndPutSendZeroLength) {
    // Each verb is sent with no body at all. The client must still state Content-Length: 0 and
    // must not invent a Content-Type.
    for (const char* verb : {"POST", "PUT"}) {
        RawServer raw(RawServer::answer(ok("")));
        HINTERNET session = open();
        Answer a = fetch(session, "127.0.0.1", raw.port(), at("/x").method(verb));
        ASSERT_TRUE(a.sent) << verb << " " << a.sendError;
        ASSERT_EQ(raw.requests().size(), 1u);
        const std::string request = raw.requests()[0];
        EXPECT_EQ(requestLine(request), std::string(verb) + " /x HTTP/1.0");
        EXPECT_NE(request.find("\r\nContent-Length: 0\r\n"), std::string::npos) << request;
        EXPECT_EQ(request.find("Content-Type:"), std::string::npos) << request;
        InternetCloseHandle(session);
    }
}

// A request without headers of its own sends only the lines the client makes: no Accept, Expect or
// Content-Type of curl's, and the no-cache pair exactly when a flag asks for it, on every thread alike.
TEST_F(InetTest, AGetWithoutHeadersSendsOnlyTheClientsLines) {
    const struct {
        DWORD flags;
        std::vector<std::string> names;
    } cases[] = {
        {INTERNET_FLAG_RELOAD, {"Host", "User-Agent", "Pragma", "Cache-Control"}},
        {INTERNET_FLAG_PRAGMA_NOCACHE, {"Host", "User-Agent", "Pragma", "Cache-Control"}},
        {0, {"Host", "User-Agent"}},
    };
    for (const auto& c : cases) {
        RawServer raw(RawServer::answer(ok("x")));
        // The same GET runs once on the test thread and once on a new thread. The two recorded
        // requests must match byte for byte, so no per-thread state changes what is sent.
        auto get = [&] {
            HINTERNET session = open();
            EXPECT_TRUE(fetch(session, "127.0.0.1", raw.port(), at("/g").withFlags(c.flags)).sent);
            InternetCloseHandle(session);
        };
        get();
        std::thread(get).join();
        const auto requests = raw.requests();
        ASSERT_EQ(requests.size(), 2u) << c.flags;
        EXPECT_EQ(requests[1], requests[0]) << c.flags;
        std::vector<std::string> names;
        const std::string head = requests[0].substr(0, requests[0].find("\r\n\r\n"));
        // The request line is skipped: each name runs from just after a CRLF up to the next colon.
        // For example, "GET /g HTTP/1.0\r\nHost: x" yields "Host". The head was cut before its
        // blank line, so no empty name is added at the end.
        for (size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2))
            names.push_back(head.substr(at + 2, head.find(':', at) - at - 2));
        EXPECT_EQ(names, c.names) << head;
    }
}

// What a thread keeps between exchanges carries nothing over: a plain GET after a POST with its own agent,
// headers and body goes out byte for byte as it does first thing on a new thread.
TEST_F(InetTest, ARequestAfterOthersGoesOutAsTheFirstDoes) {
    // One server records three requests: a plain GET on one thread, then a different POST and the
    // plain GET again on a second thread.
    RawServer raw(RawServer::answer(ok("x")));
    auto plainGet = [&] {
        HINTERNET session = open();
        EXPECT_TRUE(fetch(session, "127.0.0.1", raw.port(), at("/plain")).sent);
        InternetCloseHandle(session);
    };
    std::thread(plainGet).join();
    std::thread([&] {
        // A session with another agent, flags 0, extra headers and a body. Anything of this
        // exchange that the thread kept would show up in the GET that follows it.
        HINTERNET other = InternetOpenA("Other Agent 2.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        Answer a = fetch(other, "127.0.0.1", raw.port(),
                         at("/form")
                             .method("POST")
                             .withFlags(0)
                             .withHeaders("X-Extra: 1\r\nReferer: http://elsewhere/\r\nAccept: */*\r\n")
                             .withBody("a=b"));
        EXPECT_TRUE(a.sent) << a.sendError;
        InternetCloseHandle(other);
        plainGet();
    }).join();
    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requestLine(requests[1]), "POST /form HTTP/1.0");
    // The third request matches the first exactly: agent, header lines and Content-Length have all
    // gone back to what a fresh thread sends.
    EXPECT_EQ(requests[2], requests[0]);
}

TEST_F(InetTest, ObjectIsTheRequestTargetByteForByte) {
    // In these cases, percent escapes and bytes above 0x7F pass as given, and dot segments and the
    // fragment stay. A target without a slash gains one, an empty target becomes "/", and a space
    // is the one byte escaped, as %20.
    const struct {
        const char* object;
        const char* line;
    } cases[] = {
        {"/a%20b?x=%2F&y=\xc3\xa9", "GET /a%20b?x=%2F&y=\xc3\xa9 HTTP/1.0"},
        {"/a/../b/./c?q=A%2fB#frag", "GET /a/../b/./c?q=A%2fB#frag HTTP/1.0"},
        {"upgrade.asp?productid=abc&userid=", "GET /upgrade.asp?productid=abc&userid= HTTP/1.0"},
        {"", "GET / HTTP/1.0"},
        {"/with space", "GET /with%20space HTTP/1.0"},
    };
    for (const auto& c : cases) {
        RawServer raw(RawServer::answer(ok("x")));
        HINTERNET session = open();
        Answer a = fetch(session, "127.0.0.1", raw.port(), at(c.object));
        ASSERT_TRUE(a.sent) << c.object << " " << a.sendError;
        ASSERT_EQ(raw.requests().size(), 1u);
        EXPECT_EQ(requestLine(raw.requests()[0]), c.line);
        InternetCloseHandle(session);
    }
}

TEST_F(InetTest, StatusCodeAndTextAsTheServerGivesThem) {
    // Reason phrases are kept as sent, double space included. A status line ending in a space
    // after the code gives an empty text, not a failure.
    const struct {
        const char* statusLine;
        DWORD code;
        const char* text;
    } cases[] = {
        {"HTTP/1.1 200 OK", 200, "OK"},
        {"HTTP/1.0 404 Not Found", 404, "Not Found"},
        {"HTTP/1.1 500 Custom  Failure Reason", 500, "Custom  Failure Reason"},
        {"HTTP/1.0 203 ", 203, ""},
    };
    for (const auto& c : cases) {
        // Every case answers with a 3-byte body, so the read is checked alongside the status.
        RawServer raw(RawServer::answer(std::string(c.statusLine) + "\r\nContent-Length: 3\r\n\r\nabc"));
        HINTERNET session = open();
        Answer a = fetch(session, "127.0.0.1", raw.port());
        ASSERT_TRUE(a.sent) << c.statusLine << " " << a.sendError;
        EXPECT_EQ(a.status, c.code);
        EXPECT_EQ(a.statusText, c.text);
        EXPECT_EQ(a.body, "abc");
        InternetCloseHandle(session);
    }
}

TEST_F(InetTest, QueryInfoTextNumberHeadersAndShortBuffer) {
    RawServer raw(RawServer::answer(
        "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nX-Many: one\r\nX-Many: two\r\n\r\nnope!"));
    HINTERNET session = open();
    HINTERNET connect =
        InternetConnectA(session, "127.0.0.1", raw.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connect, "GET", "/", "HTTP/1.0", nullptr, nullptr, 0, 0);
    char text[64];
    DWORD len = sizeof text;
    // Before the request is sent there is no answer to query, so the call fails with
    // ERROR_INTERNET_INCORRECT_HANDLE_STATE.
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &len, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();

    len = sizeof text;
    // Without the number flag the code comes back as text. len is the character count without the
    // NUL, and the buffer is NUL-terminated, as the strlen check shows.
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &len, nullptr));
    EXPECT_EQ(std::string(text, len), "404");
    EXPECT_EQ(std::strlen(text), len);

    DWORD number = 0;
    len = sizeof number;
    // Content-Length read as a number: the string "5" from the head becomes the DWORD 5.
    ASSERT_TRUE(
        HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &len, nullptr));
    EXPECT_EQ(number, 5u);

    len = 3;  // "Not Found" needs 10 with its NUL
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, text, &len, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A buffer that is too short fails with ERROR_INSUFFICIENT_BUFFER and sets len to the size
    // needed, NUL included: 9 characters plus 1 gives 10.
    EXPECT_EQ(len, 10u);
    len = 0;
    // A null buffer with len 0 is how a caller asks for the size first; it reports the same 10.
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, nullptr, &len, nullptr));
    EXPECT_EQ(len, 10u);
    len = 2;
    // A numeric query with a len below sizeof(DWORD) fails and reports the 4 bytes it needs.
    EXPECT_FALSE(
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &len, nullptr));
    EXPECT_EQ(len, sizeof(DWORD));

    char raw_headers[256];
    len = sizeof raw_headers;
    // HTTP_QUERY_RAW_HEADERS_CRLF gives the head exactly as received, duplicate lines and final
    // blank line included.
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, raw_headers, &len, nullptr));
    EXPECT_EQ(std::string(raw_headers, len),
              "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nX-Many: one\r\nX-Many: two\r\n\r\n");

    // index starts at 0 and each successful HTTP_QUERY_CUSTOM call advances it, so repeated calls
    // walk the duplicate X-Many lines. The buffer holds the name on input and the value on output,
    // which is why the name is copied back in before each call. After "two", the call fails with
    // ERROR_HTTP_HEADER_NOT_FOUND; the loop bound of 5 caps the walk.
    DWORD index = 0;
    std::vector<std::string> values;
    for (int i = 0; i < 5; ++i) {
        std::strcpy(text, "x-many");
        len = sizeof text;
        if (!HttpQueryInfoA(request, HTTP_QUERY_CUSTOM, text, &len, &index)) break;
        values.emplace_back(text, len);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
    EXPECT_EQ(values, (std::vector<std::string>{"one", "two"}));
    InternetCloseHandle(session);
}

TEST_F(InetTest, RedirectComesBackUnfollowed) {
    HttplibServer<> http;
    // The /new route exists so that a followed redirect would show up as a 200 with "new". The
    // client must instead return the 301 and its Location as sent.
    http.server.Get("/old",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new", 301); });
    http.server.Get("/new", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("new", "text/plain");
    });
    const int port = http.start();
    HINTERNET session = open();
    HINTERNET connect =
        InternetConnectA(session, "127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request =
        HttpOpenRequestA(connect, "GET", "/old", "HTTP/1.0", nullptr, nullptr, INTERNET_FLAG_RELOAD, 0);
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
    DWORD status = 0, len = sizeof status;
    ASSERT_TRUE(
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr));
    EXPECT_EQ(status, 301u);
    char location[256];
    len = sizeof location;
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_LOCATION, location, &len, nullptr));
    EXPECT_EQ(std::string(location, len), "/new");
    InternetCloseHandle(session);
}

TEST_F(InetTest, NoServerListeningCannotConnect) {
    // The port comes from a server that is destroyed before the fetch, so nothing listens there. A
    // refused connection maps to ERROR_INTERNET_CANNOT_CONNECT.
    int port = 0;
    {
        RawServer gone(RawServer::answer(""));
        port = gone.port();
    }
    HINTERNET session = open();
    Answer a = fetch(session, "127.0.0.1", port);
    EXPECT_FALSE(a.sent);
    EXPECT_EQ(a.sendError, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    InternetCloseHandle(session);
}

TEST_F(InetTest, UnknownNameIsNotResolved) {
    HINTERNET session = open();
    // The .invalid top-level name is reserved and never resolves, so this checks the mapping to
    // ERROR_INTERNET_NAME_NOT_RESOLVED without depending on the network.
    Answer a = fetch(session, "no-such-host.kesmo.invalid", 80);
    EXPECT_FALSE(a.sent);
    EXPECT_EQ(a.sendError, static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED));
    // A port glued to the name (as an address split at its first "/" gives it) names no host either.
    Answer b = fetch(session, "127.0.0.1:8080", 80);
    EXPECT_FALSE(b.sent);
    EXPECT_EQ(b.sendError, static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED));
    InternetCloseHandle(session);
}

TEST_F(InetTest, BadHostsAreInvalidUrls) {
    HINTERNET session = open();
    // Each host has something a bare host name cannot hold: user info, a path, a query, a
    // fragment, a space, CR or LF, a tab, a backslash, or nothing at all. InternetConnectA must
    // refuse each one with ERROR_INTERNET_INVALID_URL.
    for (const char* host : {"user@127.0.0.1", "127.0.0.1/path", "host?q", "host#frag", "two words",
                             "host\r\nX: y", "tab\there", "back\\slash", ""}) {
        // Clearing the last error first means a stale value from an earlier call cannot satisfy
        // the check.
        SetLastError(0);
        EXPECT_EQ(InternetConnectA(session, host, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr)
            << host;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL)) << host;
    }
    InternetCloseHandle(session);
}

TEST_F(InetTest, InjectionThroughObjectOrHeadersNeverReachesTheWire) {
    RawServer raw(RawServer::answer(ok("x")));
    HINTERNET session = open();
    HINTERNET connect =
        InternetConnectA(session, "127.0.0.1", raw.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    // A CR or LF anywhere in the object, alone or as a pair, is refused when the request is
    // opened, so it can never split the request line.
    for (const char* object : {"/a\r\nX-Evil: 1", "/a\nb", "/a\rb"}) {
        EXPECT_EQ(HttpOpenRequestA(connect, "GET", object, "HTTP/1.0", nullptr, nullptr, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL));
    }
    // A verb carrying spaces and a CRLF is refused as well.
    EXPECT_EQ(HttpOpenRequestA(connect, "GET /x HTTP/1.1\r\n", "/", "HTTP/1.0", nullptr, nullptr, 0, 0),
              nullptr);

    HINTERNET request = HttpOpenRequestA(connect, "GET", "/ok", "HTTP/1.0", nullptr, nullptr, 0, 0);
    // The blocks hold, in turn, a blank line followed by a second request, a lone CR between two
    // headers, a line without a colon, and a name with a space. Each is refused by
    // HttpAddRequestHeadersA (length -1 meaning NUL-terminated) and by HttpSendRequestA.
    for (const char* headers : {"X-A: 1\r\n\r\nGET /smuggled HTTP/1.0\r\n", "X-A: 1\rX-B: 2\r\n",
                                "No colon here\r\n", "X-A: 1\r\nBad Name: 2\r\n"}) {
        EXPECT_FALSE(HttpAddRequestHeadersA(request, headers, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD))
            << headers;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_INVALID_HEADER));
        EXPECT_FALSE(
            HttpSendRequestA(request, headers, static_cast<DWORD>(std::strlen(headers)), nullptr, 0));
    }
    // No refused call sent a single byte: the server recorded nothing.
    EXPECT_TRUE(raw.requests().empty());

    // The first call adds both lines. The second, with REPLACE, changes X-One's value in place, so
    // it still comes before X-Two and appears only once.
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "X-One: 1\r\nX-Two: 2\r\n", static_cast<DWORD>(-1),
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    ASSERT_TRUE(HttpAddRequestHeadersA(request, "X-One: 3\r\n", static_cast<DWORD>(-1),
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    ASSERT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)) << GetLastError();
    ASSERT_EQ(raw.requests().size(), 1u);
    const std::string head = raw.requests()[0];
    EXPECT_EQ(requestLine(head), "GET /ok HTTP/1.0");
    EXPECT_NE(head.find("\r\nX-One: 3\r\nX-Two: 2\r\n"), std::string::npos) << head;
    EXPECT_EQ(countOf(head, "X-One"), 1);
    InternetCloseHandle(session);
}

TEST_F(InetTest, ServerThatNeverAnswersTimesOut) {
    // The handler stays silent for up to 10 s (1000 sleeps of 10 ms), or until the server's
    // destructor sets stopping, so the client's wait for a head is what ends the exchange.
    RawServer silent([](int, const std::string&, const std::atomic<bool>& stopping) {
        for (int i = 0; i < 1000 && !stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    HINTERNET session = open();
    const DWORD receive = 300;
    // 300 ms set on the session reaches the request through inheritance. With no head arriving,
    // the send fails with ERROR_INTERNET_TIMEOUT.
    ASSERT_TRUE(InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, const_cast<DWORD*>(&receive),
                                   sizeof receive));
    Answer a = fetch(session, "127.0.0.1", silent.port());
    EXPECT_FALSE(a.sent);
    EXPECT_EQ(a.sendError, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    InternetCloseHandle(session);
}

TEST_F(InetTest, SlowButSteadyBodyIsNotCut) {
    // The handler sends 8 body bytes 100 ms apart, about 800 ms in all, against a 400 ms limit on
    // idleness.
    RawServer slow([](int fd, const std::string&, const std::atomic<bool>& stopping) {
        inettest::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n");
        for (int i = 0; i < 8 && !stopping; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            inettest::sendAll(fd, std::string(1, static_cast<char>('a' + i)));
        }
    });
    HINTERNET session = open();
    // Each gap is well under the time-out; the whole transfer is well over it.
    Answer a = fetch(session, "127.0.0.1", slow.port(), at("/").idleLimit(400));
    ASSERT_TRUE(a.sent) << a.sendError;
    EXPECT_TRUE(a.readOk) << a.readError;
    EXPECT_EQ(a.body, "abcdefgh");
    InternetCloseHandle(session);
}

// A body the server takes a piece at a time keeps moving, so the send time-out, shorter than the whole
// upload, never cuts it; a body the server never takes fails at that time-out.
TEST_F(InetTest, ABodyTakenSlowlyIsNotCutButOneNeverTakenIs) {
    using namespace std::chrono_literals;
    // 12 MiB (12 << 20) is far more than the socket buffers hold, so the client has to wait on the
    // server's reads.
    const std::string body(12 << 20, 'b');
    for (const bool takes : {true, false}) {
        int port = 0;
        const int listener = inettest::listenOnLoopback(port);
        // A fixed window (taken over by the connection at its accept), so that most of the body waits for
        // the server's reads.
        const int window = 256 * 1024;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
        // The test sets finished once fetch has returned; the server thread then leaves its loops
        // and closes the connection.
        std::atomic<bool> finished{false};
        std::thread server([&] {
            pollfd p{listener, POLLIN, 0};
            // If no connection arrives within 5 s, the thread ends and the fetch fails on its own.
            if (::poll(&p, 1, 5000) <= 0) return;
            const int fd = ::accept(listener, nullptr, nullptr);
            std::string head;
            size_t headSize = std::string::npos, got = 0;
            std::vector<char> chunk(64 * 1024);
            // The loop runs until the head and the whole body have arrived, or until the test
            // finishes. When the server does not take, recv is never called and the loop just
            // waits for finished.
            while (!finished && (headSize == std::string::npos || got < headSize + body.size())) {
                std::this_thread::sleep_for(40ms);
                // A little of what has arrived, then a pause: the sender waits between them.
                ssize_t n = 0;
                // Each 40 ms wake-up reads at most 4 pieces of 64 KiB without blocking, at most
                // 256 KiB in all. 12 MiB then needs at least 48 wake-ups, about 1.9 s, which is
                // well over twice the 400 ms send time-out.
                for (int piece = 0;
                     takes && piece < 4 && (n = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0;
                     ++piece) {
                    // Bytes go into head only until its blank line is found. got counts every
                    // byte, head included, which is why the loop compares it with headSize plus
                    // the body size.
                    if (headSize == std::string::npos) {
                        head.append(chunk.data(), static_cast<size_t>(n));
                        if (const size_t end = head.find("\r\n\r\n"); end != std::string::npos)
                            headSize = end + 4;
                    }
                    got += static_cast<size_t>(n);
                }
            }
            // The server answers only when it has taken the whole upload; the server that never
            // reads never answers.
            if (takes) inettest::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
            while (!finished) std::this_thread::sleep_for(10ms);
            ::close(fd);
        });
        HINTERNET session = open();
        // 400 ms is set on the session and inherited by the request; it bounds each stall of the
        // upload, not the whole upload.
        const DWORD send = 400;
        ASSERT_TRUE(InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, const_cast<DWORD*>(&send),
                                       sizeof send));
        const auto started = std::chrono::steady_clock::now();
        Answer a = fetch(session, "127.0.0.1", port, at("/up").method("POST").withBody(body));
        const auto took = std::chrono::steady_clock::now() - started;
        finished = true;
        server.join();
        ::close(listener);
        InternetCloseHandle(session);
        if (takes) {
            ASSERT_TRUE(a.sent) << a.sendError;
            EXPECT_EQ(a.body, "ok");
            EXPECT_GT(took, 2 * std::chrono::milliseconds(send));  // else the server took it all at once
        } else {
            // With nothing read, the buffers fill, the upload stalls for the send time-out, and
            // the send fails with ERROR_INTERNET_TIMEOUT.
            EXPECT_FALSE(a.sent);
            EXPECT_EQ(a.sendError, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
        }
    }
}

// A server that sends a little now and then, each gap well under the receive time-out, is cut at the
// answer's deadline, whether it trickles the head (a header line at a time) or the body (a byte at a time).
TEST_F(InetTest, ATrickleEndsAtTheAnswersDeadline) {
    using Clock = std::chrono::steady_clock;
    const struct {
        const char* what;
        std::string head;   // sent at once
        std::string piece;  // then sent every 100 ms, a hundred times
        bool headersArrive;
    } cases[] = {
        {"head", "HTTP/1.0 200 OK\r\n", "X-Slow: a\r\n", false},
        {"body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", "b", true},
    };
    HINTERNET session = open();
    for (const auto& c : cases) {
        // The handler sends the head, then a piece every 100 ms up to 100 times (10 s). It stops
        // early once a send fails after the client has closed.
        RawServer trickle([&](int fd, const std::string&, const std::atomic<bool>& stopping) {
            inettest::sendAll(fd, c.head);
            for (int i = 0; i < 100 && !stopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!inettest::sendAll(fd, c.piece)) return;
            }
        });
        const auto began = Clock::now();
        // An idle limit of 400 ms is never reached by 100 ms gaps, so only the 1000 ms deadline
        // can end the exchange. In the head case the head never completes and the send fails; in
        // the body case the headers arrive, the send succeeds, and the read fails.
        Answer a = fetch(session, "127.0.0.1", trickle.port(), at("/").idleLimit(400).deadline(1000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        EXPECT_EQ(a.sent, c.headersArrive) << c.what;
        EXPECT_FALSE(a.readOk) << c.what;
        EXPECT_EQ(a.sent ? a.readError : a.sendError, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT)) << c.what;
        // The lower bound of 950 ms leaves slack for timer granularity just under the 1000 ms
        // deadline.
        EXPECT_GE(took.count(), 950) << c.what;
        EXPECT_LT(took.count(), 3000) << c.what;  // far below the 10 s the trickle would take
    }
    InternetCloseHandle(session);
}

// Every byte of a head is activity, even where no line is complete yet: a head trickled a byte at a time,
// each gap well under the receive time-out, runs until the answer's deadline; a head that stops midway
// ends at the receive time-out.
TEST_F(InetTest, AHeadTrickledByteByByteIsActivity) {
    using Clock = std::chrono::steady_clock;
    // The head is 17 + 8 + 100 + 4 = 129 bytes. Sent a byte every 300 ms, it would need 128 gaps,
    // about 38 s, so the "steady" case can only end at the 3 s deadline.
    const std::string head = "HTTP/1.0 200 OK\r\nX-Slow: " + std::string(100, 'a') + "\r\n\r\n";
    const struct {
        const char* what;
        size_t bytes;  // how many bytes of the head go out, one every 300 ms
        long atLeastMs, belowMs;
    } cases[] = {
        {"steady", head.size(), 2950, 3900},  // the 3 s deadline ends it
        {"stops", 4, 1900, 2800},             // 3 gaps of 300 ms, then the 1 s receive time-out
    };
    HINTERNET session = open();
    for (const auto& c : cases) {
        // The handler sends c.bytes bytes of the head, then stays silent. For "stops", 4 bytes
        // with 3 gaps take about 900 ms, and the 1 s receive time-out then gives the 1.9 to 2.8 s
        // window.
        RawServer trickle([&](int fd, const std::string&, const std::atomic<bool>& stopping) {
            for (size_t i = 0; i < c.bytes && !stopping; ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (!inettest::sendAll(fd, head.substr(i, 1))) return;
            }
            // Holds the connection open, silent, until the client gives up.
            for (int i = 0; i < 1000 && !stopping; ++i) {
                // Up to 1000 polls of 10 ms keep the connection open. MSG_PEEK notices the
                // client's close (recv of 0) without consuming any bytes, so the handler returns
                // as soon as the client gives up.
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0) {
                    char byte;
                    if (::recv(fd, &byte, 1, MSG_PEEK) <= 0) return;
                }
            }
        });
        const auto began = Clock::now();
        Answer a = fetch(session, "127.0.0.1", trickle.port(), at("/").idleLimit(1000).deadline(3000));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
        EXPECT_FALSE(a.sent) << c.what;
        EXPECT_EQ(a.sendError, static_cast<DWORD>(ERROR_INTERNET_TIMEOUT)) << c.what;
        EXPECT_GE(took.count(), c.atLeastMs) << c.what;
        EXPECT_LT(took.count(), c.belowMs) << c.what;
    }
    InternetCloseHandle(session);
}

// A server that sends the lines of a head for ever (headers, or interim answers one after the other) is
// stopped at the head's bound with a bad answer, long before the answer's deadline.
TEST_F(InetTest, AHeadWithoutEndIsAnInvalidAnswer) {
    // In one case a single status line is followed by header lines without end. In the other, each
    // piece is a complete interim 100 answer, so no single head ever grows large, yet the series
    // never ends. The sender stops on its own after 64 MiB.
    const struct {
        const char* what;
        std::string first, each;
    } cases[] = {
        {"header lines", "HTTP/1.1 200 OK\r\n", "X-More: " + std::string(60, 'a') + "\r\n"},
        {"interim answers", "", "HTTP/1.1 100 Continue\r\nX-More: " + std::string(60, 'a') + "\r\n\r\n"},
    };
    HINTERNET session = open();
    for (const auto& c : cases) {
        RawServer endless([&](int fd, const std::string&, const std::atomic<bool>& stopping) {
            if (!inettest::sendAll(fd, c.first)) return;
            for (size_t bytes = c.first.size(); !stopping && bytes < (size_t{64} << 20);
                 bytes += c.each.size()) {
                if (!inettest::sendAll(fd, c.each)) return;
            }
        });
        // The deadline of 60 s is far longer than the test, so only the client's bound on the head
        // can produce ERROR_HTTP_INVALID_SERVER_RESPONSE.
        Answer a = fetch(session, "127.0.0.1", endless.port(), at("/").deadline(60000));
        EXPECT_FALSE(a.sent) << c.what;
        EXPECT_EQ(a.sendError, static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE)) << c.what;
    }
    InternetCloseHandle(session);
}

// The deadline is an option like the time-outs: a minute unless set, inherited along the handles, and
// "none" with 0.
TEST_F(InetTest, TheAnswersDeadlineIsAMinuteUnlessSet) {
    // Effective resolves the value the way a call would: the handle's own value, else its
    // parents', else the process default.
    const auto query = [](HINTERNET h) { return Effective(h, inet::kAnswerDeadline); };
    HINTERNET session = open();
    HINTERNET connect =
        InternetConnectA(session, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connect, "GET", "/", "HTTP/1.0", nullptr, nullptr, 0, 0);
    // With no handle at all, the process default of 60000 ms applies, and a fresh request inherits
    // it.
    EXPECT_EQ(query(nullptr), 60000u);
    EXPECT_EQ(query(request), 60000u);
    DWORD value = 2500;
    ASSERT_TRUE(InternetSetOptionA(connect, inet::kAnswerDeadlineOption, &value, sizeof value));
    // A value set on the connect handle flows down to its request but not up to the session.
    EXPECT_EQ(query(request), 2500u);
    EXPECT_EQ(query(session), 60000u);
    InternetCloseHandle(session);

    // With none, a slow answer takes as long as it needs.
    RawServer slow([](int fd, const std::string&, const std::atomic<bool>&) {
        inettest::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n");
        for (char c : std::string("xyz")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            inettest::sendAll(fd, std::string(1, c));
        }
    });
    // A new session replaces the one just closed; its deadline of 0 means none. The three bytes
    // come 200 ms apart, each gap under the 400 ms idle limit.
    session = open();
    value = 0;
    ASSERT_TRUE(InternetSetOptionA(session, inet::kAnswerDeadlineOption, &value, sizeof value));
    Answer a = fetch(session, "127.0.0.1", slow.port(), at("/").idleLimit(400));
    EXPECT_TRUE(a.readOk) << a.readError;
    EXPECT_EQ(a.body, "xyz");
    InternetCloseHandle(session);
}

std::string Gzip(const std::string& data) {
    // windowBits 15 + 16 asks zlib for a gzip wrapper rather than a raw zlib stream.
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // The output is sized with deflateBound, so a single deflate call with Z_FINISH can finish the
    // stream; the string is then cut down to total_out.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Chunked(const std::string& data) {
    // The data is framed as 4096-byte chunks, each with a hex size line, and ended by a zero-size
    // chunk and an empty trailer. For 5000 bytes this gives "1000\r\n" with 4096 bytes, then
    // "388\r\n" with 904 bytes, then "0\r\n\r\n".
    std::string out;
    for (size_t at = 0; at < data.size(); at += 4096) {
        const std::string piece = data.substr(at, 4096);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A small answer that would unpack to 16 MB: nothing asked for a transfer coding, so the bytes are handed
// over as they came, through the same bounded buffer as any other body, and never unpacked.
TEST_F(InetTest, ATransferCodedAnswerIsHandedOverAsItCame) {
    // 16 MiB of zeros packs into less than 100 KiB, as the assertion checks.
    const std::string bomb = Gzip(std::string(16 * 1024 * 1024, '\0'));
    ASSERT_LT(bomb.size(), 100u * 1024);
    const struct {
        const char* coding;
        std::string body;
    } cases[] = {
        {"gzip", bomb},
        {"gzip, chunked", Chunked(bomb)},
    };
    HINTERNET session = open();
    for (const auto& c : cases) {
        // The answer has no length and Connection: close, so the body ends when the server closes.
        // The expected body is bomb in both cases: the chunked framing is removed, the gzip bytes
        // are left as they are.
        RawServer server(RawServer::answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: " + std::string(c.coding) +
                                           "\r\nConnection: close\r\n\r\n" + c.body));
        // HTTP/1.1 is requested here, since chunked framing is an HTTP/1.1 coding.
        Answer a = fetch(session, "127.0.0.1", server.port(), at("/").withVersion("HTTP/1.1"));
        ASSERT_TRUE(a.sent) << c.coding << ": " << a.sendError;
        EXPECT_TRUE(a.readOk) << c.coding << ": " << a.readError;
        EXPECT_EQ(a.body.size(), bomb.size()) << c.coding;
        EXPECT_TRUE(a.body == bomb) << c.coding;
    }
    InternetCloseHandle(session);
}

// Lengths are read as the head arrives: two different ones make the answer invalid, the same one twice
// is harmless, and an interim answer's length does not count against the final one's.
TEST_F(InetTest, ContentLengthsMustAgree) {
    const struct {
        std::vector<std::string> lines;
        bool accepted;
    } cases[] = {
        {{"HTTP/1.0 200 OK\r\n", "Content-Length: 3\r\n", "Content-Length: 4\r\n"}, false},
        {{"HTTP/1.0 200 OK\r\n", "Content-Length: 3\r\n", "content-length: 03\r\n"}, true},
        {{"HTTP/1.1 100 Continue\r\n", "Content-Length: 9\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
          "Content-Length: 3\r\n"},
         true},
    };
    for (const auto& c : cases) {
        // Header lines go straight into a CurlTransfer with no network involved. Because of &&,
        // feeding stops at the first line that takeHeaderLine rejects.
        inet::CurlTransfer transfer{inet::TransferSpec{}};
        bool accepted = true;
        for (const std::string& line : c.lines) accepted = accepted && transfer.takeHeaderLine(line);
        // The second line labels each case.
        EXPECT_EQ(accepted, c.accepted) << c.lines[1];
    }
}

TEST_F(InetTest, ServerClosingMidBodyFailsTheRead) {
    // The server sends 100 of the 1000 promised bytes, then closes.
    RawServer halfway(
        RawServer::answer("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'z')));
    HINTERNET session = open();
    Answer a = fetch(session, "127.0.0.1", halfway.port());
    ASSERT_TRUE(a.sent) << a.sendError;
    EXPECT_FALSE(a.readOk);
    // The cut-off fails the read with ERROR_INTERNET_CONNECTION_ABORTED, yet the 100 bytes that
    // did arrive are handed over before the failure.
    EXPECT_EQ(a.readError, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
    EXPECT_EQ(a.body, std::string(100, 'z'));
    InternetCloseHandle(session);
}

TEST_F(InetTest, NamedProxyGetsTheAbsoluteAddress) {
    // In order, the cases are: one proxy for every scheme; an http= entry; a per-scheme list whose
    // https entry points at a dead port and whose http entry carries a scheme prefix; a bypass
    // wildcard matching the origin; and a list with only an https entry.
    const struct {
        std::string proxyList;  // {port} stands for the proxy's port
        const char* bypass;
        bool viaProxy;
    } cases[] = {
        {"127.0.0.1:{port}", nullptr, true},
        {"http=127.0.0.1:{port}", nullptr, true},
        {"https=127.0.0.1:1 http=http://127.0.0.1:{port}", nullptr, true},
        {"127.0.0.1:{port}", "*.kesmo.invalid", false},
        {"https=127.0.0.1:{port}", nullptr, false},
    };
    for (const auto& c : cases) {
        RawServer proxy(RawServer::answer(ok("via proxy")));
        std::string list = c.proxyList;
        // Six characters, the length of "{port}", are replaced by the proxy's port.
        list.replace(list.find("{port}"), 6, std::to_string(proxy.port()));
        HINTERNET session = open(INTERNET_OPEN_TYPE_PROXY, list.c_str(), c.bypass);
        // The origin name never resolves, so only a proxied request can succeed, and a direct one
        // fails with ERROR_INTERNET_NAME_NOT_RESOLVED. The proxy must receive the absolute form,
        // with host, port and target unchanged.
        Answer a = fetch(session, "origin.kesmo.invalid", 8081, at("/a%20b?x=1"));
        if (c.viaProxy) {
            ASSERT_TRUE(a.sent) << list << " " << a.sendError;
            EXPECT_EQ(a.body, "via proxy");
            ASSERT_EQ(proxy.requests().size(), 1u);
            EXPECT_EQ(requestLine(proxy.requests()[0]),
                      "GET http://origin.kesmo.invalid:8081/a%20b?x=1 HTTP/1.0");
        } else {
            EXPECT_FALSE(a.sent) << list;
            EXPECT_EQ(a.sendError, static_cast<DWORD>(ERROR_INTERNET_NAME_NOT_RESOLVED)) << list;
            EXPECT_TRUE(proxy.requests().empty());
        }
        InternetCloseHandle(session);
    }
}

TEST_F(InetTest, PreconfiguredUsesTheEnvironmentAndDirectIgnoresIt) {
    RawServer proxy(RawServer::answer(ok("via proxy")));
    RawServer origin(RawServer::answer(ok("direct")));
    // Only the lower-case http_proxy is set, and the preconfigured session is expected to use it.
    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);

    HINTERNET preconfig = open(INTERNET_OPEN_TYPE_PRECONFIG);
    Answer a = fetch(preconfig, "127.0.0.1", origin.port(), at("/p"));
    ASSERT_TRUE(a.sent) << a.sendError;
    EXPECT_EQ(a.body, "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(requestLine(proxy.requests()[0]),
              "GET http://127.0.0.1:" + std::to_string(origin.port()) + "/p HTTP/1.0");

    HINTERNET direct = open(INTERNET_OPEN_TYPE_DIRECT);
    // A direct session goes straight to the origin despite http_proxy.
    Answer b = fetch(direct, "127.0.0.1", origin.port(), at("/d"));
    EXPECT_EQ(b.body, "direct");

    // The same preconfigured session switches to direct after no_proxy is set, so the environment
    // is read again for each request, not once at open.
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    Answer c = fetch(preconfig, "127.0.0.1", origin.port(), at("/n"));
    EXPECT_EQ(c.body, "direct");
    // The proxy still has its single request; the origin now has two, /d and /n.
    EXPECT_EQ(proxy.requests().size(), 1u);
    ASSERT_EQ(origin.requests().size(), 2u);
    EXPECT_EQ(requestLine(origin.requests()[1]), "GET /n HTTP/1.0");
    InternetCloseHandle(preconfig);
    InternetCloseHandle(direct);
}

// The environment as curl reads it: an empty variable counts as unset, upper-case HTTP_PROXY never counts,
// and the lower-case name wins over the upper-case one.
TEST_F(InetTest, TheEnvironmentsProxyVariablesReadAsCurlReadsThem) {
    RawServer proxy(RawServer::answer(ok("via proxy")));
    RawServer origin(RawServer::answer(ok("direct")));
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    // Each case sets its variables, fetches, then unsets them; SetUp cleared everything else. The
    // last two cases show that only exact names count: names that merely begin like a proxy
    // variable are ignored.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::string>> variables;
        const char* body;
    } cases[] = {
        {"nothing set", {}, "direct"},
        {"upper-case HTTP_PROXY", {{"HTTP_PROXY", proxyUrl}}, "direct"},
        {"empty http_proxy, then all_proxy", {{"http_proxy", ""}, {"all_proxy", proxyUrl}}, "via proxy"},
        {"ALL_PROXY", {{"ALL_PROXY", proxyUrl}}, "via proxy"},
        {"https_proxy is for secure requests", {{"https_proxy", proxyUrl}}, "direct"},
        {"no_proxy naming the host",
         {{"http_proxy", proxyUrl}, {"no_proxy", "example.org, 127.0.0.1"}},
         "direct"},
        {"empty no_proxy, then NO_PROXY",
         {{"http_proxy", proxyUrl}, {"no_proxy", ""}, {"NO_PROXY", "127.0.0.1"}},
         "direct"},
        {"no_proxy before NO_PROXY",
         {{"http_proxy", proxyUrl}, {"no_proxy", "example.org"}, {"NO_PROXY", "127.0.0.1"}},
         "via proxy"},
        {"no_proxy of a star", {{"all_proxy", proxyUrl}, {"no_proxy", "*"}}, "direct"},
        {"names that only begin like one",
         {{"http_proxy_old", proxyUrl}, {"h", proxyUrl}, {"all_proxyx", proxyUrl}, {"ALL", proxyUrl}},
         "direct"},
        {"a longer name beside no_proxy",
         {{"http_proxy", proxyUrl}, {"no_proxy_list", "127.0.0.1"}},
         "via proxy"},
    };
    // One preconfigured session serves every case, since the environment is read per request.
    HINTERNET session = open(INTERNET_OPEN_TYPE_PRECONFIG);
    for (const auto& c : cases) {
        for (const auto& [name, value] : c.variables) setenv(name, value.c_str(), 1);
        Answer a = fetch(session, "127.0.0.1", origin.port(), at("/e"));
        EXPECT_EQ(a.body, c.body) << c.what;
        for (const auto& [name, value] : c.variables) unsetenv(name);
    }
    InternetCloseHandle(session);
}

TEST_F(InetTest, HandlesAreTypedAndClosingAParentClosesItsChildren) {
    HINTERNET session = open();
    // Handle values are positive and no larger than 0x7FFFFFFF.
    const uintptr_t value = reinterpret_cast<uintptr_t>(session);
    EXPECT_GT(value, 0u);
    EXPECT_LE(value, 0x7FFFFFFFu);
    HINTERNET connect =
        InternetConnectA(session, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connect, nullptr);
    // A null verb and a null version are accepted when the request is opened.
    HINTERNET request = HttpOpenRequestA(connect, nullptr, "/", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(request, nullptr);

    // A connect handle cannot be sent, and a request handle cannot connect: each fails with
    // ERROR_INTERNET_INCORRECT_HANDLE_TYPE rather than ERROR_INVALID_HANDLE.
    EXPECT_FALSE(HttpSendRequestA(connect, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_EQ(InternetConnectA(request, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    DWORD got = 0;
    char buf[4];
    // A value in the handle range that the test expects to be unknown is refused with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(InternetReadFile(reinterpret_cast<HINTERNET>(uintptr_t{0x7FFFFFF0}), buf, sizeof buf, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    EXPECT_TRUE(InternetCloseHandle(session));
    // A second close of the same handle fails. The request under the session was closed along with
    // it, so both closing it and sending on it fail with ERROR_INVALID_HANDLE, as does closing
    // null.
    EXPECT_FALSE(InternetCloseHandle(session));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(InternetCloseHandle(nullptr));
}

// Whatever order handles are closed in, closing one closes exactly what is still open under it.
TEST_F(InetTest, ClosingInAnyOrderClosesWhatIsStillUnder) {
    auto connectTo = [](HINTERNET session) {
        return InternetConnectA(session, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    };
    auto requestOn = [](HINTERNET connect) {
        return HttpOpenRequestA(connect, nullptr, "/", nullptr, nullptr, nullptr, 0, 0);
    };
    // A handle counts as open when setting an option on it succeeds; the value set is not used
    // otherwise.
    auto isOpen = [](HINTERNET h) {
        DWORD ms = 5000;
        return InternetSetOptionA(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms) == TRUE;
    };
    HINTERNET session = open();
    // Two connects under one session, each with two requests, plus a second session that must
    // never be touched by closes in the first.
    HINTERNET first = connectTo(session), second = connectTo(session);
    HINTERNET firstRequest = requestOn(first), secondRequest = requestOn(second);
    HINTERNET lastRequest = requestOn(second), laterRequest = requestOn(first);
    HINTERNET other = open();
    HINTERNET otherConnect = connectTo(other);
    const struct {
        HINTERNET closed;
        std::vector<HINTERNET> stillOpen, goneWithIt;
    } steps[] = {
        {secondRequest, {second, lastRequest}, {}},
        {second, {session, first, firstRequest}, {lastRequest}},
        {firstRequest, {first, laterRequest}, {}},
        {session, {other, otherConnect}, {first, laterRequest}},
        {otherConnect, {other}, {}},
        {other, {}, {}},
    };
    // The steps are followed in order. Closing secondRequest leaves second and lastRequest open.
    // Closing second takes lastRequest with it. Closing session takes first and laterRequest,
    // while the other session and its connect stay open.
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_TRUE(InternetCloseHandle(steps[i].closed)) << "step " << i;
        EXPECT_FALSE(isOpen(steps[i].closed)) << "step " << i;
        for (HINTERNET h : steps[i].stillOpen) EXPECT_TRUE(isOpen(h)) << "step " << i;
        for (HINTERNET h : steps[i].goneWithIt) EXPECT_FALSE(isOpen(h)) << "step " << i;
    }
}

// The handles are shared by every thread: opened, set and closed by many at once they stay sound, and a
// call on a request whose exchange another thread drives waits for that exchange, then answers.
TEST_F(InetTest, HandlesServeManyThreadsAtOnce) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // 8 threads each build 300 chains of session, connect and request. Each sets a value of its
    // own (1000 + i) and expects to read that value back through inheritance. Closing the session
    // must already have closed the request; short-circuiting means GetLastError is read right
    // after that failing close.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&failures] {
            for (int i = 0; i < 300; ++i) {
                HINTERNET session =
                    InternetOpenA("Kesmo Test 1.0.9", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
                HINTERNET connect =
                    InternetConnectA(session, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
                HINTERNET request = HttpOpenRequestA(connect, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
                DWORD ms = 1000 + static_cast<DWORD>(i);
                const bool sound =
                    session && connect && request &&
                    InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms) &&
                    Effective(request, inet::kReceiveTimeout) == ms && InternetCloseHandle(session) &&
                    !InternetCloseHandle(request) && GetLastError() == ERROR_INVALID_HANDLE;
                if (!sound) ++failures;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);

    // The server answers only after 300 ms, long after it has recorded the request.
    RawServer late([](int fd, const std::string&, const std::atomic<bool>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        inettest::sendAll(fd, ok("late"));
    });
    HINTERNET session = open();
    HINTERNET connect =
        InternetConnectA(session, "127.0.0.1", late.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connect, "GET", "/", "HTTP/1.0", nullptr, nullptr, 0, 0);
    // One thread drives the send while the test thread polls, for up to about 1 s, until the
    // server holds the request, then queries the same request. The query must wait for the
    // exchange and see 200, not report the handle as unsent.
    std::thread sender([request] { EXPECT_TRUE(HttpSendRequestA(request, nullptr, 0, nullptr, 0)); });
    // Once the server has the request, the send waits for its answer.
    for (int i = 0; i < 500 && late.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    DWORD status = 0, len = sizeof status;
    EXPECT_TRUE(
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr))
        << GetLastError();
    EXPECT_EQ(status, 200u);
    sender.join();
    InternetCloseHandle(session);
}

TEST_F(InetTest, TimeOutsAreInheritedAndOverridden) {
    HINTERNET session = open();
    HINTERNET connect =
        InternetConnectA(session, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connect, "GET", "/", "HTTP/1.0", nullptr, nullptr, 0, 0);
    DWORD value = 1234;
    // Set on the session: the connect time-out, 1234. Set on the request: the receive time-out,
    // 777.
    ASSERT_TRUE(InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &value, sizeof value));
    value = 777;
    ASSERT_TRUE(InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &value, sizeof value));

    EXPECT_EQ(Effective(request, inet::kConnectTimeout), 1234u);
    EXPECT_EQ(Effective(connect, inet::kConnectTimeout), 1234u);
    EXPECT_EQ(Effective(request, inet::kReceiveTimeout), 777u);
    // The session does not see its request's value; settings flow only downward.
    EXPECT_NE(Effective(session, inet::kReceiveTimeout), 777u);

    // A buffer length of 2 for a DWORD option gives ERROR_INTERNET_BAD_OPTION_LENGTH, an unknown
    // option number gives ERROR_INTERNET_INVALID_OPTION, and a null buffer gives
    // ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, &value, 2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_BAD_OPTION_LENGTH));
    EXPECT_FALSE(InternetSetOptionA(session, 9999, &value, sizeof value));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_OPTION));
    EXPECT_FALSE(InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, nullptr, sizeof value));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    InternetCloseHandle(session);
}

// A throw-away CA and a server certificate for 127.0.0.1, made with the openssl command.
class TestCertificates {
  public:
    TestCertificates() {
        char pattern[] = "/tmp/inet-tls-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir = pattern;
        const std::string d = dir.string();
        std::ofstream(d + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
        const std::string script =
            "cd '" + d +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
            "-subj '/CN=Kesmo Test CA' && openssl req -newkey rsa:2048 -nodes -keyout server.key -out "
            "server.csr "
            "-subj '/CN=127.0.0.1' && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key "
            "-CAcreateserial "
            "-out server.pem -days 2 -extfile ext.cnf";
        // The commands run in a subshell with all output silenced. made is true only when the CA,
        // the server key and request, and the signing all succeeded.
        made = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
    }
    ~TestCertificates() {
        std::error_code ignored;
        // Removal errors are ignored; an empty dir means nothing was made.
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
    bool made = false;
};

TEST_F(InetTest, HttpsTrustsOnlyKnownAuthorities) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
    GTEST_SKIP() << "cpp-httplib was built without OpenSSL; no TLS test server";
#else
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no openssl command to make a test certificate";
    TestCertificates certs;
    ASSERT_TRUE(certs.made);
    // The TLS server serves the certificate signed by the throw-away CA, along with its key.
    HttplibServer<httplib::SSLServer> https((certs.dir / "server.pem").c_str(),
                                            (certs.dir / "server.key").c_str());
    https.server.Get("/secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    const int port = https.start();
    HINTERNET session = open();
    const Options secure = at("/secure").withFlags(INTERNET_FLAG_RELOAD | INTERNET_FLAG_SECURE);

    // Without the CA file, the server's certificate chains to an authority the client does not
    // know, and the send fails with ERROR_INTERNET_INVALID_CA.
    Answer refused = fetch(session, "127.0.0.1", port, secure);
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.sendError, static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));

    // Pointing the CA-file variable at the test CA is enough for the same session, since the
    // environment is read again for the next request.
    setenv("KESMO_CA_FILE", (certs.dir / "ca.pem").c_str(), 1);
    Answer fetched = fetch(session, "127.0.0.1", port, secure);
    ASSERT_TRUE(fetched.sent) << fetched.sendError;
    EXPECT_EQ(fetched.status, 200u);
    EXPECT_EQ(fetched.body, "secret");
    InternetCloseHandle(session);
#endif
}

}  // namespace

// Whatever is not a well-formed HTTP answer head is an invalid server response, never a transport or
// memory failure, and never a successful shorter body.
TEST_F(InetTest, MalformedAnswersAreInvalidServerResponses) {
    // The cases are: a status line that is not one; codes of four and of two digits; a header line
    // of 300 KiB; lengths that overflow, exceed 2^63 - 1, hold a non-digit, are negative or are
    // empty; and two lengths that disagree.
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {
        {"garbage instead of a status line", "garbage\r\n\r\nbody"},
        {"status of four digits", "HTTP/1.0 2000 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"status of two digits", "HTTP/1.0 20 OK\r\nContent-Length: 2\r\n\r\nok"},
        {"header line beyond any limit",
         "HTTP/1.0 200 OK\r\nX-Long: " + std::string(300 * 1024, 'a') + "\r\n\r\nok"},
        {"overflowing length", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc"},
        {"length beyond 2^63", "HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nabc"},
        {"length not a number", "HTTP/1.0 200 OK\r\nContent-Length: 3x\r\n\r\nabc"},
        {"negative length", "HTTP/1.0 200 OK\r\nContent-Length: -3\r\n\r\nabc"},
        {"empty length", "HTTP/1.0 200 OK\r\nContent-Length: \r\n\r\nabc"},
        {"two different lengths", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
    };
    HINTERNET session = open();
    for (const auto& c : cases) {
        RawServer server(RawServer::answer(c.reply));
        Answer a = fetch(session, "127.0.0.1", server.port());
        // The fault may surface while the head is read or while the body is read, so the error is
        // taken from whichever stage failed.
        const DWORD error = a.sent ? a.readError : a.sendError;
        // The one outcome never allowed is a send and a read that both succeed.
        EXPECT_FALSE(a.sent && a.readOk) << c.what << ": body " << a.body.size() << " bytes";
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE)) << c.what;
    }
    // The largest length that fits is still an ordinary length: a short body is cut off mid-answer.
    RawServer big(RawServer::answer("HTTP/1.0 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nabc"));
    // 2^63 - 1 is accepted as a length. The 3-byte body then ends when the server closes, which
    // fails the read with ERROR_INTERNET_CONNECTION_ABORTED rather than an invalid answer.
    Answer a = fetch(session, "127.0.0.1", big.port());
    ASSERT_TRUE(a.sent) << a.sendError;
    EXPECT_EQ(a.readError, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
    InternetCloseHandle(session);
}
