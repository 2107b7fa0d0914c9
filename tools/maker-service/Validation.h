// The user validation page of maker-service: a user name and a password in the query, answered with the
// user's fields (the id in "user") or an error text, as XML.
#pragma once
#include <httplib.h>

#include <string>

#include "MakerService.h"

namespace makerservice {

inline constexpr const char* kValidatePath = "/admin/data/validateuser.asp";
inline constexpr const char* kBadLogin = "The username or password is incorrect.";

struct PageAnswer {
    int Status = 200;
    std::string Body;
    std::string ContentType = "text/xml";
};

// The answer to a login against the users file's text (format: README.md). Throws std::runtime_error
// for a broken users file.
PageAnswer ValidationAnswer(const std::string& users, const std::string& name, const std::string& password);

// The request target with the value of every "password" query key left out, for the request log.
std::string BlankPasswordQuery(const std::string& target);

// Installs GET kValidatePath, answering from the file that --users names (read at every request; no
// file: every login is refused).
void RegisterValidationRoute(httplib::Server& server, const Options& options);

}  // namespace makerservice
