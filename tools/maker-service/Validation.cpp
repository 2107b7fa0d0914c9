#include "Validation.h"

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace makerservice {

namespace {

std::string ReadUsers(const std::string& path) {
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the users file " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

PageAnswer ValidationAnswer(const std::string& users, const std::string& name, const std::string& password) {
    const auto table = ParseCatalogue(users);
    PageAnswer answer;
    const std::string head = "<?xml version=\"1.0\"?>\r\n<validation>\r\n";
    const std::string tail = "</validation>\r\n";
    auto it = table.find(name);
    if (it == table.end()) {
        answer.Body = head + "  <error>" + XmlEscape(kBadLogin) + "</error>\r\n" + tail;
        return answer;
    }
    const Product& user = it->second;
    if (user.Status != 200) {
        answer.Status = user.Status;
        return answer;
    }
    if (user.HasBody) {
        answer.Body = user.Body;
        answer.ContentType = "text/html";
        return answer;
    }
    std::string expected;
    for (const auto& [field, value] : user.Fields)
        if (field == "Password") expected = value;
    if (password != expected) {
        answer.Body = head + "  <error>" + XmlEscape(kBadLogin) + "</error>\r\n" + tail;
        return answer;
    }
    answer.Body = head;
    for (const auto& [field, value] : user.Fields)
        if (field != "Password")
            answer.Body += "  <" + field + ">" + XmlEscape(value) + "</" + field + ">\r\n";
    answer.Body += tail;
    return answer;
}

std::string BlankPasswordQuery(const std::string& target) {
    static const std::regex password("([?&]password=)[^&]*", std::regex::icase);
    return std::regex_replace(target, password, "$1");
}

void RegisterValidationRoute(httplib::Server& server, const Options& options) {
    auto found = options.Extra.find("users");
    const std::string path = found == options.Extra.end() ? std::string() : found->second;
    server.Get(PathPattern(kValidatePath), [path](const httplib::Request& req, httplib::Response& res) {
        try {
            PageAnswer answer = ValidationAnswer(ReadUsers(path), req.get_param_value("username"),
                                                 req.get_param_value("password"));
            res.status = answer.Status;
            if (!answer.Body.empty()) res.set_content(answer.Body, answer.ContentType);
        } catch (const std::exception& e) {
            res.status = 500;
            std::fprintf(stderr, "%s\n", e.what());
        }
    });
}

}  // namespace makerservice
