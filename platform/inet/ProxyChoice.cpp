#include "ProxyChoice.h"

#include "core/NoCase.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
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

RequestEnvironment RequestEnvironment::read() {
    static constexpr struct {
        std::string_view prefix;
        const char* RequestEnvironment::*field;
    } kNames[] = {
        {"http_proxy=", &RequestEnvironment::http_proxy},
        {"https_proxy=", &RequestEnvironment::https_proxy},
        {"HTTPS_PROXY=", &RequestEnvironment::HTTPS_PROXY},
        {"all_proxy=", &RequestEnvironment::all_proxy},
        {"ALL_PROXY=", &RequestEnvironment::ALL_PROXY},
        {"no_proxy=", &RequestEnvironment::no_proxy},
        {"NO_PROXY=", &RequestEnvironment::NO_PROXY},
        {"KESMO_CA_FILE=", &RequestEnvironment::caFile},
    };
    // For each first letter, the names that begin with it (the list keeps such names together). A desktop
    // session or a build runner carries a hundred variables and more, and this runs at each send: one look
    // at an entry's first letter turns most away, and the rest meet one or two names.
    struct Range {
        uint8_t begin = 0, end = 0;
    };
    static constexpr auto kByFirst = [] {
        std::array<Range, 256> byFirst{};
        for (uint8_t i = 0; i < std::size(kNames); ++i) {
            Range& range = byFirst[static_cast<unsigned char>(kNames[i].prefix[0])];
            if (range.begin == range.end) range.begin = i;
            range.end = i + 1;
        }
        return byFirst;
    }();
    // As getenv answers: the first entry of a name counts, even when it is empty.
    const char* found[std::size(kNames)] = {};
    for (char** at = environ; at && *at; ++at) {
        const char* entry = *at;
        const Range range = kByFirst[static_cast<unsigned char>(entry[0])];
        for (uint8_t i = range.begin; i < range.end; ++i) {
            const std::string_view prefix = kNames[i].prefix;
            // The second letter turns HOME, NVM_DIR and the like away without a call.
            if (!found[i] && entry[1] == prefix[1] &&
                std::strncmp(entry, prefix.data(), prefix.size()) == 0) {
                found[i] = entry + prefix.size();
                break;
            }
        }
    }
    RequestEnvironment e;
    for (size_t i = 0; i < std::size(kNames); ++i)
        e.*kNames[i].field = found[i] && *found[i] ? found[i] : nullptr;
    return e;
}

std::string proxyFromEnvironment(const RequestEnvironment& environment, bool https, const std::string& host) {
    const char* noProxy = environment.no_proxy ? environment.no_proxy : environment.NO_PROXY;
    if (noProxy && noProxyMatches(noProxy, host)) return "";
    // Upper-case HTTP_PROXY is ignored on purpose: a CGI environment lets a client set it.
    const char* proxy = https ? environment.https_proxy : environment.http_proxy;
    if (!proxy && https) proxy = environment.HTTPS_PROXY;
    if (!proxy) proxy = environment.all_proxy;
    if (!proxy) proxy = environment.ALL_PROXY;
    return proxy ? asProxyUrl(proxy) : "";
}

}  // namespace inet
