#include "ProxyChoice.h"

#include "core/NoCase.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace inet {

namespace {

std::vector<std::string> split(const std::string& text, std::string_view separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "*" matches any run of characters, letter case ignored.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && platform::LowerAscii(pattern[p]) == platform::LowerAscii(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string asProxyUrl(const std::string& entry) {
    return entry.find("://") == std::string::npos ? "http://" + entry : entry;
}

const char* env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool noProxyMatches(const std::string& list, const std::string& host) {
    for (std::string entry : split(list, ", \t")) {
        if (entry == "*") return true;
        if (entry.front() == '.') entry.erase(0, 1);
        if (platform::SameTextNoCase(entry, host)) return true;
        if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
            platform::SameTextNoCase(std::string_view(host).substr(host.size() - entry.size()), entry))
            return true;
    }
    return false;
}

}  // namespace

std::string proxyFromList(const std::string& list, const std::string& bypass, bool https,
                          const std::string& host) {
    for (const std::string& entry : split(bypass, "; \t")) {
        if (platform::SameTextNoCase(entry, "<local>") ? host.find('.') == std::string::npos
                                                       : wildcardMatch(entry, host))
            return "";
    }
    const std::string_view scheme = https ? "https=" : "http=";
    std::string plain;
    for (const std::string& entry : split(list, "; \t")) {
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            if (plain.empty()) plain = entry;
        } else if (platform::SameTextNoCase(std::string_view(entry).substr(0, eq + 1), scheme) &&
                   eq + 1 < entry.size()) {
            return asProxyUrl(entry.substr(eq + 1));
        }
    }
    return plain.empty() ? "" : asProxyUrl(plain);
}

std::string proxyFromEnvironment(bool https, const std::string& host) {
    const char* noProxy = env("no_proxy");
    if (!noProxy) noProxy = env("NO_PROXY");
    if (noProxy && noProxyMatches(noProxy, host)) return "";
    // Upper-case HTTP_PROXY is ignored on purpose: a CGI environment lets a client set it.
    const char* proxy = https ? env("https_proxy") : env("http_proxy");
    if (!proxy && https) proxy = env("HTTPS_PROXY");
    if (!proxy) proxy = env("all_proxy");
    if (!proxy) proxy = env("ALL_PROXY");
    return proxy ? asProxyUrl(proxy) : "";
}

}  // namespace inet
