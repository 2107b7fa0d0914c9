// The facade of the upgrade-check library's build against real servers on loopback.
#include "http/HTTPTransfer.h"

#include <rt/Dispatch.h>

#include <inet/FetchControl.h>

#include "HttpTestSupport.h"
#include "Recorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace httptest;
using Clock = std::chrono::steady_clock;

namespace {

class HTTPTransferTest : public HttpTest {
  protected:
    rt::ObjPtr<HTTPTransfer> h = rt::New<HTTPTransfer>();
};

std::string EveryByte(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7919) >> 3);
    return body;
}

TEST_F(HTTPTransferTest, FetchesTheBodyAndReportsStatusesOtherThan2xx) {
    const std::string body = EveryByte(5000);
    HttplibServer<> http;
    http.server.Get("/ok", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    http.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such page", "text/plain");
    });
    http.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    const int port = http.start();

    EXPECT_EQ(h->GetURLAsString(Url(port, "/ok")), body);
    EXPECT_EQ(h->LastError, "");
    EXPECT_EQ(h->GetURLAsString(Url(port, "/missing")), "");
    EXPECT_EQ(h->LastError, "404 Not Found");
    EXPECT_EQ(h->GetURLAsString(Url(port, "/broken")), "");
    EXPECT_EQ(h->LastError, "500 Internal Server Error");

    const rt::Variant bytes = h->GetURLAsBytes(Url(port, "/ok"));
    ASSERT_TRUE(bytes.IsArray());
    const rt::Array& array = bytes.AsArray();
    ASSERT_EQ(array.LBound(), 0);
    ASSERT_EQ(array.UBound(), static_cast<int32_t>(body.size()) - 1);
    for (size_t i = 0; i < body.size(); ++i)
        ASSERT_EQ(array(static_cast<int32_t>(i)).AsByte(), static_cast<uint8_t>(body[i])) << i;
    EXPECT_EQ(h->LastError, "");
    EXPECT_TRUE(h->GetURLAsBytes(Url(port, "/missing")).IsEmpty());
    EXPECT_EQ(h->LastError, "404 Not Found");
}

// Scheme and host are folded to lower case; path and query reach the server as written.
TEST_F(HTTPTransferTest, SendsTheAddressAsWrittenWithTheAgentName) {
    RawServer raw(RawServer::answer(Ok("fine")));
    const std::string port = std::to_string(raw.port());
    const struct {
        std::string address;
        std::string requestLine;
    } cases[] = {
        {"HTTP://127.0.0.1:" + port + "/Path/Page.ASP?Key=AbC&n=1",
         "GET /Path/Page.ASP?Key=AbC&n=1 HTTP/1.0"},
        {"http://127.0.0.1:" + port, "GET / HTTP/1.0"},
        {"http://127.0.0.1:" + port + "?q=Z", "GET /?q=Z HTTP/1.0"},
        {"127.0.0.1:" + port + "/NoScheme", "GET /NoScheme HTTP/1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(h->GetURLAsString(c.address), "fine") << c.address;
    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(RequestLine(requests[i]), cases[i].requestLine);
        EXPECT_NE(requests[i].find("\r\nUser-Agent: Kesmo Tessity 1.0.10\r\n"), std::string::npos)
            << requests[i];
        EXPECT_NE(requests[i].find("\r\nPragma: no-cache\r\n"), std::string::npos) << requests[i];
    }
}

TEST_F(HTTPTransferTest, PostItemsMakeAFormPostUntilReset) {
    RawServer raw(RawServer::answer(Ok("posted")));
    const std::string url = Url(raw.port(), "/Diagnose");
    h->PostItems()->Add(rt::Variant("ProjectName:Ab 1.0"));
    h->PostItems()->Add(rt::Variant("LineNumber:25"));
    EXPECT_EQ(h->GetURLAsString(url), "posted");
    EXPECT_TRUE(h->GetURLAsBytes(url).IsArray());  // bytes are always fetched with a GET
    const rt::ObjPtr<rt::Collection> before = h->PostItems();
    h->Reset();
    before->Add(rt::Variant("Late:1"));  // no longer the engine's
    EXPECT_EQ(h->GetURLAsString(url), "posted");

    const auto requests = raw.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(RequestLine(requests[0]), "POST /Diagnose HTTP/1.0");
    EXPECT_NE(requests[0].find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(requests[0]), "ProjectName=Ab%20%31%2E%30&LineNumber=%32%35");
    EXPECT_EQ(RequestLine(requests[1]), "GET /Diagnose HTTP/1.0");
    EXPECT_EQ(BodyOf(requests[1]), "");
    EXPECT_EQ(RequestLine(requests[2]), "GET /Diagnose HTTP/1.0");
    EXPECT_EQ(BodyOf(requests[2]), "");
}

TEST_F(HTTPTransferTest, RedirectsAreNotFollowed) {
    RawServer raw(RawServer::answer(
        "HTTP/1.0 301 Moved Permanently\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved"));
    EXPECT_EQ(h->GetURLAsString(Url(raw.port(), "/old")), "");
    EXPECT_EQ(h->LastError, "301 Moved Permanently");
    EXPECT_EQ(raw.requests().size(), 1u);
}

// Transport failures give the WinInet text alone, without a status code in front.
TEST_F(HTTPTransferTest, TransportFailuresGiveTheirText) {
    EXPECT_EQ(h->GetURLAsString(Url(ClosedPort(), "/x")), "");
    EXPECT_EQ(h->LastError, "The attempt to connect to the server failed.");

    RawServer cut(RawServer::answer("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly ten.."));
    EXPECT_EQ(h->GetURLAsString(Url(cut.port(), "/cut")), "");
    EXPECT_EQ(h->LastError, "The connection with the server has been terminated.");
    EXPECT_TRUE(h->GetURLAsBytes(Url(cut.port(), "/cut")).IsEmpty());
    EXPECT_EQ(h->LastError, "The connection with the server has been terminated.");
    EXPECT_FALSE(h->GetURLAsFile(Url(cut.port(), "/cut"), true, (dir / "cut.bin").string()));
    EXPECT_EQ(h->LastError, "The connection with the server has been terminated.");

    EXPECT_EQ(h->GetURLAsString(Url(cut.port(), "/bad\r\nX-Injected: 1")), "");
    EXPECT_EQ(h->LastError, "The URL is invalid.");
    EXPECT_EQ(h->GetURLAsString(std::string("http://127.0.0.1/a\0b", 20)), "");
    EXPECT_EQ(h->LastError, "The URL is invalid.");
    EXPECT_EQ(h->GetURLAsString("ftp://127.0.0.1/file"), "");
    EXPECT_EQ(h->LastError, "The URL scheme could not be recognized, or is not supported.");
    EXPECT_EQ(cut.requests().size(), 3u);  // the refused addresses never reached a server
}

TEST_F(HTTPTransferTest, ASilentServerTimesOutAfterTimeOutSeconds) {
    RawServer silent(Silent);
    h->SetTimeOut(1);
    EXPECT_EQ(h->TimeOut(), 1);
    EXPECT_EQ(h->GetURLAsString(Url(silent.port(), "/wait")), "");
    EXPECT_EQ(h->LastError, "The request has timed out.");
}

// TimeOut also bounds the whole answer from the request on: a slow answer that ends within it passes,
// one that keeps arriving past it is cut, though no gap between its bytes comes near TimeOut.
TEST_F(HTTPTransferTest, TimeOutBoundsTheWholeAnswer) {
    const struct {
        int gapMs;
        std::string body, lastError;
    } cases[] = {
        {100, "abcdef", ""},
        {300, "", "The request has timed out."},
    };
    for (const auto& c : cases) {
        RawServer slow([&](int fd, const std::string&, const std::atomic<bool>& stopping) {
            inettest::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n");
            for (int i = 0; i < 6 && !stopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
                inettest::sendAll(fd, std::string(1, static_cast<char>('a' + i)));
            }
        });
        h->SetTimeOut(1);
        EXPECT_EQ(h->GetURLAsString(Url(slow.port(), "/slow")), c.body) << c.gapMs;
        EXPECT_EQ(h->LastError, c.lastError) << c.gapMs;
    }
}

// The seconds of TimeOut become the milliseconds of the session's time-outs and answer deadline.
TEST_F(HTTPTransferTest, TimeOutIsAMinuteUnlessSet) {
    const struct {
        int32_t seconds;
        DWORD ms;
    } cases[] = {{0, 60000}, {-5, 60000}, {1, 1000}, {60, 60000}, {INT32_MAX, 0x7FFFFFFF}};
    for (const auto& c : cases) EXPECT_EQ(TimeOutMilliseconds(c.seconds), c.ms) << c.seconds;
}

// Two different lengths make the answer unusable: a failed fetch, never a guessed body.
TEST_F(HTTPTransferTest, TwoDifferentLengthsFailTheFetch) {
    RawServer raw(
        RawServer::answer("HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 6\r\n\r\nabcdef"));
    EXPECT_EQ(h->GetURLAsString(Url(raw.port(), "/twice")), "");
    EXPECT_EQ(h->LastError, "Error details not available.");
    EXPECT_TRUE(h->GetURLAsBytes(Url(raw.port(), "/twice")).IsEmpty());
}

// An abort made while the fetch waits (as a window's Cancel does from the event pump) fails it with the
// cancelled text in LastError.
TEST_F(HTTPTransferTest, AnAbortDuringTheWaitFailsTheFetch) {
    RawServer silent(Silent);
    static Clock::time_point began;
    static bool aborted;
    began = Clock::now();
    aborted = false;
    inet::SetEventPump({[] { return true; },
                        [] {
                            if (!aborted && Clock::now() - began > std::chrono::milliseconds(200)) {
                                aborted = true;
                                inet::AbortFetchesOnThisThread();
                            }
                        }});
    const std::string page = h->GetURLAsString(Url(silent.port(), "/wait"));
    inet::SetEventPump({});
    EXPECT_EQ(page, "");
    EXPECT_TRUE(aborted);
    EXPECT_EQ(h->LastError,
              "The operation was canceled, usually because the handle on which the request was operating was "
              "closed before the operation completed.");
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(700));
}

TEST_F(HTTPTransferTest, LargeBodiesAsTextAndIntoAFile) {
    const std::string body = EveryByte(5 * 1024 * 1024);
    HttplibServer<> http;
    http.server.Get("/large", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    const int port = http.start();
    EXPECT_TRUE(h->GetURLAsString(Url(port, "/large")) == body);

    // An older, longer file is replaced, not overwritten from its start.
    const auto file = dir / "large.bin";
    std::ofstream(file, std::ios::binary) << std::string(6 * 1024 * 1024, 'x');
    EXPECT_TRUE(h->GetURLAsFile(Url(port, "/large"), true, file.string()));
    EXPECT_EQ(h->LastError, "");
    EXPECT_TRUE(ReadFile(file) == body);

    // As bytes, the body is kept one byte per byte.
    const rt::Variant bytes = h->GetURLAsBytes(Url(port, "/large"));
    ASSERT_TRUE(bytes.IsArray());
    const std::string* kept = bytes.AsArray().Bytes();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(*kept == body);
    EXPECT_EQ(bytes.AsArray().UBound(), static_cast<int32_t>(body.size()) - 1);
}

// A limit on the answer fails a longer one as a fetch, with its reason; answers up to it pass whole.
TEST_F(HTTPTransferTest, AnAnswerBeyondTheLimitFailsTheFetch) {
    const std::string body = EveryByte(kServiceAnswerLimit + 1);
    HttplibServer<> http;
    http.server.Get("/large", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    });
    http.server.Get("/exact", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body.substr(1), "application/octet-stream");
    });
    const int port = http.start();
    h->AnswerLimit = kServiceAnswerLimit;
    const std::string reason = "The answer is longer than 4194304 bytes.";
    EXPECT_EQ(h->GetURLAsString(Url(port, "/large")), "");
    EXPECT_EQ(h->LastError, reason);
    EXPECT_TRUE(h->GetURLAsBytes(Url(port, "/large")).IsEmpty());
    EXPECT_EQ(h->LastError, reason);
    EXPECT_TRUE(h->GetURLAsString(Url(port, "/exact")) == body.substr(1));
    EXPECT_EQ(h->LastError, "");
    h->AnswerLimit = 0;
    EXPECT_TRUE(h->GetURLAsString(Url(port, "/large")) == body);
}

// The names in the test's folder: a file fetch leaves no half-written file behind.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fetch that fails half way keeps the old file whole; one that succeeds replaces it, keeping its mode
// and the link that names it.
TEST_F(HTTPTransferTest, AFailedFileFetchKeepsTheOldFile) {
    const std::string body = EveryByte(64 * 1024);
    RawServer halfWay([&](int fd, const std::string& request, const std::atomic<bool>& stopping) {
        if (RequestLine(request) == "GET /whole HTTP/1.0") {
            inettest::sendAll(fd, Ok(body));
            return;
        }
        inettest::sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\n\r\n" + body.substr(0, body.size() / 2));
        // "/stall" then sends nothing more until the client gives up; "/cut" closes the connection.
        if (RequestLine(request) == "GET /stall HTTP/1.0")
            for (char byte = 0; !stopping;) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 10) > 0 && ::recv(fd, &byte, 1, 0) <= 0) break;
            }
    });
    h->SetTimeOut(1);
    const auto file = dir / "product.dat";
    const std::string old = "the old, complete file";
    std::ofstream(file, std::ios::binary) << old;
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    const struct {
        const char* path;
        const char* lastError;
    } failures[] = {
        {"/stall", "The request has timed out."},
        {"/cut", "The connection with the server has been terminated."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(h->GetURLAsFile(Url(halfWay.port(), c.path), true, file.string()));
        EXPECT_EQ(h->LastError, c.lastError);
        EXPECT_EQ(ReadFile(file), old);
        EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"product.dat"});
    }

    const auto link = dir / "link.dat";
    std::filesystem::create_symlink(file.filename(), link);
    EXPECT_TRUE(h->GetURLAsFile(Url(halfWay.port(), "/whole"), true, link.string()));
    EXPECT_EQ(h->LastError, "");
    EXPECT_TRUE(ReadFile(file) == body);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"link.dat", "product.dat"}));
}

// A file fetch through a link that leads to no file yet makes the file it names and keeps the link, as an
// open that creates follows it; one into a missing folder, or planted by another user in a shared sticky
// folder, fails as that open fails. A file replaced keeps its owner and group (root may give any) with
// its mode.
TEST_F(HTTPTransferTest, AFileFetchFollowsALinkToNoFileAndKeepsTheOwner) {
    const std::string body = EveryByte(10000);
    RawServer raw(RawServer::answer(Ok(body)));
    const auto made = dir / "made.dat";
    const auto link = dir / "link.dat";
    std::filesystem::create_symlink(made.filename(), link);
    const auto chain = dir / "chain.dat";
    std::filesystem::create_symlink(link.filename(), chain);
    EXPECT_TRUE(h->GetURLAsFile(Url(raw.port(), "/f"), true, chain.string()));
    EXPECT_EQ(h->LastError, "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(chain));
    EXPECT_TRUE(ReadFile(made) == body);
    EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"chain.dat", "link.dat", "made.dat"}));

    const auto astray = dir / "astray.dat";
    std::filesystem::create_symlink(dir / "missing" / "f.dat", astray);
    EXPECT_FALSE(h->GetURLAsFile(Url(raw.port(), "/f"), true, astray.string()));
    EXPECT_EQ(h->LastError, "76 Open local file failed 'Path not found'");
    EXPECT_TRUE(std::filesystem::is_symlink(astray));
    const auto loop = dir / "loop.dat";
    std::filesystem::create_symlink(loop.filename(), loop);
    EXPECT_FALSE(h->GetURLAsFile(Url(raw.port(), "/f"), true, loop.string()));
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
    EXPECT_EQ(NamesIn(dir),
              (std::vector<std::string>{"astray.dat", "chain.dat", "link.dat", "loop.dat", "made.dat"}));

    if (geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
    // In a sticky folder anyone may write to, a link another user planted there is not followed (as the
    // kernel follows none for an open): nothing is made where it leads.
    const auto shared = dir / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const auto planted = shared / "product.dat";
    std::filesystem::create_symlink(dir / "victim.dat", planted);
    ASSERT_EQ(::lchown(planted.c_str(), 4242, 4242), 0);
    EXPECT_FALSE(h->GetURLAsFile(Url(raw.port(), "/f"), true, planted.string()));
    EXPECT_EQ(h->LastError, "75 Open local file failed 'Path/File access error'");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_FALSE(std::filesystem::exists(dir / "victim.dat"));
    EXPECT_EQ(NamesIn(shared), std::vector<std::string>{"product.dat"});

    const auto owned = dir / "owned.dat";
    std::ofstream(owned) << "old";
    ASSERT_EQ(::chown(owned.c_str(), 4242, 4343), 0);
    ASSERT_EQ(::chmod(owned.c_str(), 06750), 0);
    EXPECT_TRUE(h->GetURLAsFile(Url(raw.port(), "/f"), true, owned.string()));
    EXPECT_TRUE(ReadFile(owned) == body);
    struct stat st {};
    ASSERT_EQ(::stat(owned.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    EXPECT_EQ(st.st_mode & 07777, 06750u);
}

TEST_F(HTTPTransferTest, AFileThatCannotBeOpenedGivesItsError) {
    RawServer raw(RawServer::answer(Ok("content")));
    EXPECT_FALSE(h->GetURLAsFile(Url(raw.port(), "/f"), false, (dir / "missing" / "f.txt").string()));
    EXPECT_EQ(h->LastError, "76 Open local file failed 'Path not found'");
    EXPECT_FALSE(h->GetURLAsFile(Url(raw.port(), "/f"), false, dir.string()));
    EXPECT_EQ(h->LastError, "75 Open local file failed 'Path/File access error'");
    // A file that may not be written stays as it is, though its folder takes new files.
    const auto locked = dir / "locked.txt";
    std::ofstream(locked) << "kept";
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    if (geteuid() != 0) {
        EXPECT_FALSE(h->GetURLAsFile(Url(raw.port(), "/f"), false, locked.string()));
        EXPECT_EQ(h->LastError, "75 Open local file failed 'Path/File access error'");
        EXPECT_EQ(ReadFile(locked), "kept");
    }
}

// The named proxy receives the absolute address; the preconfigured setting is the environment's; a
// direct session ignores the environment.
TEST_F(HTTPTransferTest, ProxySettingsDecideTheRoute) {
    RawServer proxy(RawServer::answer(Ok("via proxy")));
    RawServer target(RawServer::answer(Ok("direct")));

    h->SetCustomProxySettings(true);
    h->SetUseProxy(true);
    h->SetProxyServer("127.0.0.1");
    h->SetProxyPort(proxy.port());
    EXPECT_EQ(h->ProxyPort(), proxy.port());
    EXPECT_EQ(h->ProxyServer(), "127.0.0.1");
    EXPECT_EQ(h->GetURLAsString("http://kesmo.example/Check?Id=7"), "via proxy");

    setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    h->SetUseProxy(false);
    EXPECT_EQ(h->GetURLAsString(Url(target.port(), "/direct")), "direct");
    h->SetCustomProxySettings(false);
    EXPECT_EQ(h->GetURLAsString("http://kesmo.example/Preconfigured"), "via proxy");

    const auto viaProxy = proxy.requests();
    ASSERT_EQ(viaProxy.size(), 2u);
    EXPECT_EQ(RequestLine(viaProxy[0]), "GET http://kesmo.example/Check?Id=7 HTTP/1.0");
    EXPECT_EQ(RequestLine(viaProxy[1]), "GET http://kesmo.example/Preconfigured HTTP/1.0");
    EXPECT_EQ(target.requests().size(), 1u);
}

TEST_F(HTTPTransferTest, HttpsTrustsTheTestAuthorityOnlyWhenTold) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
    GTEST_SKIP() << "cpp-httplib was built without OpenSSL; no TLS test server";
#else
    if (!MakeTestCertificates(dir)) GTEST_SKIP() << "no openssl command to make a test certificate";
    HttplibServer<httplib::SSLServer> https((dir / "server.pem").c_str(), (dir / "server.key").c_str());
    https.server.Get("/Secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    const std::string url = "https://127.0.0.1:" + std::to_string(https.start()) + "/Secure";
    EXPECT_EQ(h->GetURLAsString(url), "");
    EXPECT_EQ(h->LastError, "Error details not available.");  // 12045 has no text of its own
    setenv("KESMO_CA_FILE", (dir / "ca.pem").c_str(), 1);
    EXPECT_EQ(h->GetURLAsString(url), "secret");
    EXPECT_EQ(h->LastError, "");
#endif
}

TEST_F(HTTPTransferTest, MembersAreReachableByName) {
    RawServer raw(RawServer::answer(Ok("by name")));
    IDispatch* object = h.Get();
    rt::Let(object, "TimeOut", 60);
    EXPECT_EQ(rt::Get(object, "TimeOut").AsLong(), 60);
    rt::Invoke(rt::Get(object, "PostItems").AsObject(), "Add", "Name:x y");
    EXPECT_EQ(rt::Invoke(object, "GetURLAsString", Url(raw.port(), "/n")).AsString(), "by name");
    EXPECT_EQ(rt::Get(object, "LastError").AsString(), "");
    EXPECT_EQ(BodyOf(raw.requests().at(0)), "Name=x%20y");
}

// The session start fails (a named proxy with no name): reported once by the engine, then 65535 through
// OpenSession and the fetch, which raises it to the caller and leaves LastError as it was.
TEST_F(HTTPTransferTest, AFailedSessionStartIsReportedOnceAndRaises65535) {
    Recorder recorder(dir);
    RawServer raw(RawServer::answer(Ok("first")));
    const std::string url = Url(raw.port(), "/login?user=ann&password=secret");
    EXPECT_EQ(h->GetURLAsString(url), "first");
    h->LastError = "before";
    BreakSessionStart(*h);
    try {
        h->GetURLAsString(url);
        ADD_FAILURE() << "no error raised";
    } catch (const rt::Error& e) {
        EXPECT_EQ(e.Number(), 65535);
    }
    EXPECT_EQ(h->LastError, "before");

    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0][0], "-2147219503");
    EXPECT_EQ(calls[0][1], "KesmoTessity");
    EXPECT_EQ(calls[0][2], "Transfer");
    EXPECT_EQ(calls[0][3], "InitialiseSession");
    EXPECT_EQ(calls[0][4], "InternetOpen call failed, error 87");
    EXPECT_EQ(calls[0][5], "4570");
    EXPECT_EQ(calls[0][7], "1.0.10");
    EXPECT_EQ(calls[1][0], "65535");
    EXPECT_EQ(calls[1][2] + "." + calls[1][3], "HTTPTransfer.OpenSession");
    EXPECT_EQ(calls[2][0], "65535");
    EXPECT_EQ(calls[2][2] + "." + calls[2][3], "HTTPTransfer.GetURLAsString");
    const std::string& context = calls[2][6];
    EXPECT_NE(context.find("<LocalVariables>\r\n{None}</LocalVariables>"), std::string::npos) << context;
    EXPECT_NE(context.find("    <URL>" + Url(raw.port(), "/login?user=ann&password=") + "</URL>\r\n"),
              std::string::npos)
        << context;
    EXPECT_NE(context.find("    <mProxyPort>80</mProxyPort>\r\n"), std::string::npos) << context;
    for (const auto& call : calls) EXPECT_EQ(call[6].find("secret"), std::string::npos) << call[6];
}

// A post item that is not text fails in the form body: handed over once, then the fetch fails with the
// engine's text for a run-time failure.
TEST_F(HTTPTransferTest, APostItemThatIsNotTextFailsTheFetch) {
    Recorder recorder(dir);
    RawServer raw(RawServer::answer(Ok("never")));
    h->PostItems()->Add(rt::New<rt::Collection>().ToVariant());
    EXPECT_EQ(h->GetURLAsString(Url(raw.port(), "/p")), "");
    EXPECT_EQ(h->LastError, "Error 65535  occured.");
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][2] + "." + calls[0][3], "Transfer.PostData");
    EXPECT_EQ(raw.requests().size(), 0u);
}

}  // namespace
