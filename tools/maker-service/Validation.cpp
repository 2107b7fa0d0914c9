/*
 * Answers the user validation page from a users file in catalogue format and blanks password
 * values in logged request targets. ValidationAnswer parses the users text on every call and
 * builds the XML itself, reusing the catalogue's per-entry directives. BlankPasswordQuery decodes
 * each query key as the server would, so an encoded "password" key is still caught.
 * RegisterValidationRoute ties both together: it captures the --users path once and rereads the
 * file at each request.
 */
#include "Validation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "core/NoCase.h"

namespace makerservice {

namespace {

std::string ReadUsers(const std::string& path) {
    // With no --users option the text is empty, so no name is found and every login gets the
    // refusal.
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the users file " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PageAnswer ValidationAnswer(const std::string& users, const std::string& name, const std::string& password) {
    // The users text goes through the catalogue parser, so a broken users file throws
    // std::runtime_error here, and the route turns that into a 500.
    const auto table = ParseCatalogue(users);
    PageAnswer answer;
    const std::string head = "<?xml version=\"1.0\"?>\r\n<validation>\r\n";
    const std::string tail = "</validation>\r\n";
    auto it = table.find(name);
    // An unknown name gets status 200 with the same error body as a wrong password.
    if (it == table.end()) {
        answer.Body = head + "  <error>" + XmlEscape(kBadLogin) + "</error>\r\n" + tail;
        return answer;
    }
    const Product& user = it->second;
    // A user's "@Status" wins before any password is checked, and the answer has that status and
    // no body, as the "down" test case shows with 503.
    if (user.Status != 200) {
        answer.Status = user.Status;
        return answer;
    }
    // A user's "@Body" is sent as HTML in place of the XML, also without a password check.
    if (user.HasBody) {
        answer.Body = user.Body;
        answer.ContentType = "text/html";
        return answer;
    }
    std::string expected;
    // If "Password" appears more than once, the last value is the one compared.
    for (const auto& [field, value] : user.Fields)
        if (field == "Password") expected = value;
    // The comparison is exact and case-sensitive, so "secret&1 %1" fails against "Secret&1 %1".
    if (password != expected) {
        answer.Body = head + "  <error>" + XmlEscape(kBadLogin) + "</error>\r\n" + tail;
        return answer;
    }
    answer.Body = head;
    // Every field except Password is written in file order with its value XML-escaped. A user with
    // only a Password field gets an empty validation element.
    for (const auto& [field, value] : user.Fields)
        if (field != "Password")
            answer.Body += "  <" + field + ">" + XmlEscape(value) + "</" + field + ">\r\n";
    answer.Body += tail;
    return answer;
}

namespace {

// A query key as the server reads it: "%hh" decoded, "+" a blank.
std::string DecodedKey(std::string_view key) {
    // "%" is decoded only when two hex digits follow. "pass%7" and a lone "%" are copied as they
    // stand.
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        // i + 2 < size makes sure both digit positions exist before they are read.
        if (key[i] == '%' && i + 2 < key.size() && std::isxdigit(static_cast<unsigned char>(key[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(key[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(key.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += key[i] == '+' ? ' ' : key[i];
        }
    }
    return out;
}

bool IsPasswordKey(std::string_view key) {
    // The decoded key is compared without regard to case. "PASS%57ORD" and
    // "%70%61%73%73%77%6F%72%64" both match, but "pass%2Bword" decodes to "pass+word" and does
    // not.
    return platform::SameTextNoCase(DecodedKey(key), "password");
}

}  // namespace

// The key is compared as the server decodes it, so "pass%77ord" is blanked as well as "password".
std::string BlankPasswordQuery(const std::string& target) {
    const size_t query = target.find('?');
    // A target without "?" has no query and is returned as it is.
    if (query == std::string::npos) return target;
    std::string out = target.substr(0, query + 1);
    size_t at = query + 1;
    while (true) {
        // Each pass takes one "&"-separated field. The last field ends at the end of the target,
        // which also ends the loop.
        const size_t end = std::min(target.find('&', at), target.size());
        const std::string_view field = std::string_view(target).substr(at, end - at);
        const size_t equals = field.find('=');
        // For a password key, the key and its "=" are kept and the value is dropped:
        // "password=p%26q" becomes "password=". A field with no "=" is copied whole.
        if (equals != std::string_view::npos && IsPasswordKey(field.substr(0, equals)))
            out += field.substr(0, equals + 1);
        else
            out += field;
        if (end == target.size()) break;
        out += '&';
        at = end + 1;
    }
    return out;
}

void RegisterValidationRoute(httplib::Server& server, const Options& options) {
    auto found = options.Extra.find("users");
    const std::string path = found == options.Extra.end() ? std::string() : found->second;
    // PathPattern lets the same handler answer the direct path and the proxy's absolute form. The
    // path is captured by value, so the Options need not outlive the server.
    server.Get(PathPattern(kValidatePath), [path](const httplib::Request& req, httplib::Response& res) {
        try {
            // get_param_value returns the decoded values, and an empty string for a missing
            // parameter.
            PageAnswer answer = ValidationAnswer(ReadUsers(path), req.get_param_value("username"),
                                                 req.get_param_value("password"));
            res.status = answer.Status;
            // Only a non-empty body is set, so a "@Status" answer leaves the body empty.
            if (!answer.Body.empty()) res.set_content(answer.Body, answer.ContentType);
        } catch (const std::exception& e) {
            // The exception text goes to standard error, not to the client, and the 500 answer has
            // no body.
            res.status = 500;
            std::fprintf(stderr, "%s\n", e.what());
        }
    });
}

}  // namespace makerservice
