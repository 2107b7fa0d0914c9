// What the client's tests share: loopback servers, a private folder per test, a port nobody listens on,
// the environment cleared of proxy settings, and a throw-away certificate authority.
#pragma once
#include <gtest/gtest.h>

#include "http/HTTPTransfer.h"
#include "platform/inet/tests/LoopbackServers.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace httptest {

using inettest::HttplibServer;
using inettest::RawServer;

inline std::string Ok(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string Url(int port, const std::string& path = "/") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

inline std::string RequestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

inline std::string BodyOf(const std::string& request) {
    const size_t end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A loopback port that was free a moment ago and has nothing listening on it.
inline int ClosedPort() {
    int port = 0;
    ::close(inettest::bindToLoopback(port));
    return port;
}

// Holds the connection open without a byte of answer until the server stops.
inline void Silent(int, const std::string&, const std::atomic<bool>& stopping) {
    while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A named proxy without a name: the session start fails (InternetOpen error 87).
inline void BreakSessionStart(HTTPTransfer& h) {
    h.SetCustomProxySettings(true);
    h.SetUseProxy(true);
    h.SetProxyServer("");
    h.SetProxyPort(80);
}

// Each test gets its own folder and an environment without proxy settings or extra authorities.
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY", "KESMO_CA_FILE"})
            unsetenv(name);
        dir = std::filesystem::temp_directory_path() /
              ("http-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path dir;
};

// A throw-away authority and a certificate for 127.0.0.1 signed by it, made with the openssl command in
// the given folder; false when that cannot be done.
inline bool MakeTestCertificates(const std::filesystem::path& folder) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) return false;
    std::ofstream(folder / "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
    const std::string script =
        "cd '" + folder.string() +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Kesmo "
        "Http Test CA' && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "
        "'/CN=127.0.0.1' && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out "
        "server.pem -days 2 -extfile ext.cnf";
    return std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace httptest
