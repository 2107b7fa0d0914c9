// Diagnosis routes: POST kDiagnosePath answers from the scenario file named by --diagnosis (read at every
// request, so a test may change it); GET kNotifyPath confirms a notification request.
#include "Diagnosis.h"

#include "MakerService.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace diagnosis {
namespace {

const char* const kFields[] = {"incidentid", "repeatincident",        "articlefound", "isfixavailable",
                               "fixurl",     "isresolutionavailable", "action"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string AnswerPage(const std::string& scenario, const std::string& postedBody) {
    std::string page = "<!--\r\n";
    std::istringstream lines(scenario);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = Lower(line.substr(0, colon));
        // "-->" would end the comment block early.
        if (line.find("-->") != std::string::npos) continue;
        if (std::find(std::begin(kFields), std::end(kFields), name) == std::end(kFields)) continue;
        page += line + "\r\n";
    }
    page +=
        "end error response -->\r\n<!-- start detail page -->\r\n<html><body><h1>Error "
        "diagnosis</h1><ul>\r\n";
    httplib::Params items;
    httplib::detail::parse_query_text(postedBody, items);
    for (const auto& [name, value] : items)
        page += "<li>" + makerservice::XmlEscape(name) + ": " + makerservice::XmlEscape(value) + "</li>\r\n";
    return page + "</ul></body></html>\r\n";
}

}  // namespace diagnosis

namespace makerservice {

void RegisterDiagnosisRoutes(httplib::Server& server, const Options& options) {
    auto found = options.Extra.find("diagnosis");
    const std::string scenarioPath = found == options.Extra.end() ? "" : found->second;
    // The body is read here, not by the server library, whose own limit for a form body (8 KiB, built
    // into it) would refuse a real report with 413.
    server.Post(
        PathPattern(diagnosis::kDiagnosePath), [scenarioPath](const httplib::Request&, httplib::Response& res,
                                                              const httplib::ContentReader& content) {
            std::string body;
            content([&body](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            const std::string scenario = scenarioPath.empty() ? "" : diagnosis::ReadFile(scenarioPath);
            res.set_content(diagnosis::AnswerPage(scenario, body), "text/html");
        });
    server.Get(PathPattern(diagnosis::kNotifyPath), [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("<html><body>Notification requested for incident " +
                            makerservice::XmlEscape(req.get_param_value("IncidentID")) + " to " +
                            makerservice::XmlEscape(req.get_param_value("emailaddress")) +
                            "</body></html>\r\n",
                        "text/html");
    });
}

}  // namespace makerservice
