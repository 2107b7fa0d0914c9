// A maker-service on loopback with a catalogue of test products, reached through http_proxy, and the
// products' primary version files registered in the sandbox's registry.
#pragma once
#include "TessityFixture.h"

#include <MakerService.h>

#include <memory>
#include <string>

namespace tessityfixture {

// Products: UP (offers 1.00.0011 over 1.00.0010), SAME, OLD (1.00.0009), TEN (10.00.0000 over 9.00.0000),
// SHORT (1.0.0010 over 1.00.0010), ERR ("Product withdrawn"), BLANKERR ("  "), BROKEN (status 500),
// PORTAL (an HTML page), NOVERSION (empty Error, no Version), PLAIN and PLAINEMPTY (a file without
// version resource; offered 1.00.0001 and ""), "A&B #1" (offered 1.00.0010), FOLDER (a folder as path).
class TestService {
  public:
    explicit TestService(const Sandbox& box, bool inProcess = true);
    ~TestService();
    int port = 0;
    std::unique_ptr<makerservice::MakerService> service;

  private:
    std::string oldProxy;
};

// The catalogue text of the products above.
std::string TestCatalogue();
// The users the validation page knows (written to users.txt beside the catalogue; a test may rewrite it,
// the page reads it at every request).
std::string TestUsers();
// Registers the products' version files (written into `dir`).
void RegisterTestProducts(const std::filesystem::path& dir);
// Points http_proxy at 127.0.0.1:port and drops every proxy exception.
void UseProxy(int port);

}  // namespace tessityfixture
