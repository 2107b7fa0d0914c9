// Which proxy a request goes through: a named proxy list with its bypass list, or the environment's
// proxy variables. The answer is a proxy URL for curl, or "" for a direct connection.
#pragma once
#include <string>

namespace inet {

// "host:port", "http=host:port https=host:port" and the like, separated by blanks or ";"; a bypass list
// of names with "*" wildcards and "<local>" (any name without a dot).
std::string proxyFromList(const std::string& list, const std::string& bypass, bool https,
                          const std::string& host);
// http_proxy (lower case only), https_proxy / HTTPS_PROXY, all_proxy / ALL_PROXY and no_proxy / NO_PROXY,
// read the way curl reads them.
std::string proxyFromEnvironment(bool https, const std::string& host);

}  // namespace inet
