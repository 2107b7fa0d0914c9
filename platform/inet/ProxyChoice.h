// Which proxy a request goes through: a named proxy list with its bypass list, or the environment's
// proxy variables. The answer is a proxy URL for curl, or "" for a direct connection.
#pragma once
#include <string>

namespace inet {

// "host:port", "http=host:port https=host:port" and the like, separated by blanks or ";"; a bypass list
// of names with "*" wildcards and "<local>" (any name without a dot).
std::string proxyFromList(const std::string& list, const std::string& bypass, bool https,
                          const std::string& host);
// The environment's proxy variables and KESMO_CA_FILE as they stand now, found in one walk over the
// environment rather than one search per name (a request reads them all). Each is null when unset or empty.
struct RequestEnvironment {
    const char* http_proxy = nullptr;
    const char* https_proxy = nullptr;
    const char* HTTPS_PROXY = nullptr;
    const char* all_proxy = nullptr;
    const char* ALL_PROXY = nullptr;
    const char* no_proxy = nullptr;
    const char* NO_PROXY = nullptr;
    const char* caFile = nullptr;

    static RequestEnvironment read();
};

// http_proxy (lower case only), https_proxy / HTTPS_PROXY, all_proxy / ALL_PROXY and no_proxy / NO_PROXY,
// read the way curl reads them.
std::string proxyFromEnvironment(const RequestEnvironment& environment, bool https, const std::string& host);

}  // namespace inet
