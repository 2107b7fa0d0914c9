// The baseline of the fetch benchmarks: one fetch with libcurl alone, configured as the internet client
// configures curl for the same request (same options, same headers on the wire): the thread's one easy
// handle reset before each fetch, a new connection per fetch, HTTP/1.0, no signals. What it leaves out is the
// client's own work: its handles, time-out watching, status and header bookkeeping and read loop.
#pragma once
#include <curl/curl.h>
#include <rt/App.h>

#include <string>

namespace barecurl {

inline size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

inline size_t Ignore(char*, size_t size, size_t count, void*) {
    return size * count;
}

// The User-Agent the internet client sends for an application: its title and version.
inline std::string AgentOf(const rt::Application& app) {
    return app.Title() + " " + std::to_string(app.Major()) + "." + std::to_string(app.Minor()) + "." +
           std::to_string(app.Revision());
}

// The thread's easy handle, reset: the client too keeps one idle handle per thread rather than make one
// per fetch.
inline CURL* ThreadHandle() {
    struct Kept {
        CURL* curl = curl_easy_init();
        ~Kept() { curl_easy_cleanup(curl); }
    };
    thread_local Kept kept;
    curl_easy_reset(kept.curl);
    return kept.curl;
}

// Fetches url ("http://host:port/path") directly or through proxy ("http://host:port") with the given
// User-Agent; false on failure.
inline bool Fetch(const std::string& url, const std::string& proxy, std::string& body,
                  const std::string& agent) {
    CURL* curl = ThreadHandle();
    curl_slist* headers = nullptr;
    for (const char* h :
         {"Accept:", "Expect:", "Content-Type:", "Pragma: no-cache", "Cache-Control: no-cache"})
        headers = curl_slist_append(headers, h);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Ignore);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_slist_free_all(headers);
    return ok;
}

}  // namespace barecurl
