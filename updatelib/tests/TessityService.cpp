#include "TessityService.h"

#include <cstdlib>
#include <fstream>

namespace tessityfixture {

std::string TestCatalogue() {
    return "[UP]\nVersion=1.00.0011\nRequiresLicenseKey=1\n"
           "[SAME]\nVersion=1.00.0010\nRequiresLicenseKey=0\n"
           "[OLD]\nVersion=1.00.0009\n"
           "[TEN]\nVersion=10.00.0000\n"
           "[SHORT]\nVersion=1.0.0010\n"
           "[ERR]\nError=Product withdrawn\nVersion=9.00.0000\n"
           "[BLANKERR]\nError=  \nVersion=9.00.0000\n"
           "[BROKEN]\n@Status=500\n"
           "[PORTAL]\n@Body=<html><body>Sign in to continue</body></html>\n"
           "[NOVERSION]\nNote=nothing\n"
           "[PLAIN]\nVersion=1.00.0001\n"
           "[PLAINEMPTY]\nVersion=\n"
           "[A&B #1]\nVersion=1.00.0010\n";
}

std::string TestUsers() {
    return "[jsmith]\nPassword=Secret&1 %1x\nuser=12\n";
}

void RegisterTestProducts(const std::filesystem::path& dir) {
    struct Product {
        const char* code;
        const char* version;
    } products[] = {{"UP", "1.0.0.10"},        {"SAME", "1.0.0.10"},   {"OLD", "1.0.0.10"},
                    {"TEN", "9.0.0.0"},        {"SHORT", "1.0.0.10"},  {"ERR", "1.0.0.10"},
                    {"BLANKERR", "1.0.0.10"},  {"BROKEN", "1.0.0.10"}, {"PORTAL", "1.0.0.10"},
                    {"NOVERSION", "1.0.0.10"}, {"PLAIN", ""},          {"PLAINEMPTY", ""},
                    {"A&B #1", "1.0.0.10"}};
    int n = 0;
    for (const Product& p : products) {
        auto path = dir / ("product" + std::to_string(n++) + ".exe");
        WriteVersionFile(path, p.version);
        SetPrimaryVersionFile(p.code, path.string());
    }
    SetPrimaryVersionFile("FOLDER", dir.string());
    SetPrimaryVersionFile("GONE", (dir / "gone.exe").string());
}

void UseProxy(int port) {
    std::string proxy = "http://127.0.0.1:" + std::to_string(port);
    setenv("http_proxy", proxy.c_str(), 1);
    for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
}

TestService::TestService(const Sandbox& box, bool inProcess) {
    auto catalogue = box.dir / "catalogue.txt";
    std::ofstream(catalogue) << TestCatalogue();
    auto users = box.dir / "users.txt";
    std::ofstream(users) << TestUsers();
    RegisterTestProducts(box.dir);
    if (inProcess) {
        service = std::make_unique<makerservice::MakerService>(
            makerservice::Options{0, catalogue.string(), {{"users", users.string()}}});
        service->SetLog(nullptr);
        port = service->Bind();
        service->Start();
        UseProxy(port);
    }
}

TestService::~TestService() {
    if (service) service->Stop();
}

}  // namespace tessityfixture
