#include "CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>

namespace inet {

namespace {

// The run-time name of the library the client is built against (libcurl4-openssl-dev links libcurl.so.4).
constexpr const char* kCurlSoname = "libcurl.so.4";

template <class Call>
bool Bind(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

const CurlCalls* Load() {
    // Kept loaded for the life of the process: idle handles outlive every exchange.
    void* library = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "inet: cannot load %s: %s\n", kCurlSoname, dlerror());
        return nullptr;
    }
    static CurlCalls calls;
    const bool bound = Bind(library, "curl_global_init", calls.global_init) &&
                       Bind(library, "curl_easy_init", calls.easy_init) &&
                       Bind(library, "curl_easy_cleanup", calls.easy_cleanup) &&
                       Bind(library, "curl_easy_reset", calls.easy_reset) &&
                       Bind(library, "curl_easy_setopt", calls.easy_setopt) &&
                       Bind(library, "curl_easy_getinfo", calls.easy_getinfo) &&
                       Bind(library, "curl_easy_pause", calls.easy_pause) &&
                       Bind(library, "curl_multi_init", calls.multi_init) &&
                       Bind(library, "curl_multi_cleanup", calls.multi_cleanup) &&
                       Bind(library, "curl_multi_add_handle", calls.multi_add_handle) &&
                       Bind(library, "curl_multi_remove_handle", calls.multi_remove_handle) &&
                       Bind(library, "curl_multi_perform", calls.multi_perform) &&
                       Bind(library, "curl_multi_info_read", calls.multi_info_read) &&
                       Bind(library, "curl_multi_poll", calls.multi_poll) &&
                       Bind(library, "curl_slist_append", calls.slist_append) &&
                       Bind(library, "curl_slist_free_all", calls.slist_free_all);
    if (!bound) {
        std::fprintf(stderr, "inet: %s lacks a call the client needs\n", kCurlSoname);
        return nullptr;
    }
    if (calls.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &calls;
}

}  // namespace

const CurlCalls* CurlLibrary() {
    static const CurlCalls* const calls = Load();
    return calls;
}

}  // namespace inet
