// libcurl, loaded at the first exchange instead of with the platform library: a program that never
// fetches (or not yet) never maps curl and its long tail of TLS, LDAP and Kerberos libraries.
#pragma once

#include <curl/curl.h>

namespace inet {

// The few calls the internet client makes, typed as curl declares them.
struct CurlCalls {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_pause) easy_pause;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The calls, curl initialised once for the process; null when the library or one of its calls is missing.
const CurlCalls* CurlLibrary();

}  // namespace inet
