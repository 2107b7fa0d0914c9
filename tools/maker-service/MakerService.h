// The maker's web server on loopback, for the demo and the end-to-end tests: the upgrade check, the
// product page, and the same pages asked for through it as an HTTP proxy (absolute address in the request
// line), so that a client reaches it with http_proxy set and its host name unchanged.
#pragma once
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace makerservice {

// The longest request body the service takes (a diagnosis post with a long report and its context).
inline constexpr size_t kLargestPost = size_t(64) << 20;

// Command line: --port N --catalogue FILE; any further "--name value" pair lands in Extra for the
// route installers (the diagnosis service reads its own there).
struct Options {
    int Port = 0;
    std::string Catalogue;
    std::map<std::string, std::string> Extra;
};

// Parses the command line; throws std::invalid_argument with a message for the user.
Options ParseOptions(int argc, char** argv);

// One product of the catalogue: its answer fields in file order, and what the service does instead.
struct Product {
    std::string Code;
    std::vector<std::pair<std::string, std::string>>
        Fields;            // Name, Value (Version plain, encoded on the way out)
    int Status = 200;      // "@Status": another status, with an empty body
    bool HasBody = false;  // "@Body": this text instead of the XML answer
    std::string Body;
    std::string Name;  // "@Name": the product page's title
    int DelayMs = 0;   // "@Delay": milliseconds between the answer's head and its body
};

// Reads the catalogue text (format: README.md); throws std::runtime_error with the line for a bad one.
std::map<std::string, Product> ParseCatalogue(const std::string& text);

// The XML answer of the upgrade check for a product, or for an unknown one.
std::string UpgradeAnswer(const Product* product);

// The text with &, <, > and " written as XML entities.
std::string XmlEscape(const std::string& text);

// Percent-encodes every byte but ASCII letters and digits, upper-case hexadecimal ("1.0" -> "1%2E0").
std::string EncodeAll(const std::string& text);

// A route pattern that also matches the absolute form a proxy receives ("http://host/path").
std::string PathPattern(const std::string& path);

// Installs further routes before the server starts. The default does nothing; Diagnosis.cpp in this
// folder, when present, supplies the diagnosis service's routes.
void RegisterDiagnosisRoutes(httplib::Server& server, const Options& options);

class MakerService {
  public:
    explicit MakerService(Options options);
    ~MakerService();
    MakerService(const MakerService&) = delete;
    MakerService& operator=(const MakerService&) = delete;

    // Binds 127.0.0.1 (Options::Port, 0 = any free port) and returns the port; throws on failure.
    int Bind();
    // Serves until Stop(); Start() does the same on a thread of its own.
    void Listen();
    void Start();
    void Stop();

    // The request targets seen so far (as sent, not decoded), oldest first; the last 1000 are kept.
    std::vector<std::string> Requests() const;
    // Where one line per request goes (standard error by default; nullptr = nowhere).
    void SetLog(std::FILE* log) { mLog = log; }
    httplib::Server& Server() { return mServer; }

  private:
    const Product* Find(const std::string& code, Product& copy);
    void Load();

    Options mOptions;
    httplib::Server mServer;
    std::thread mThread;
    mutable std::mutex mMutex;
    std::map<std::string, Product> mCatalogue;
    int64_t mCatalogueStamp = -1;
    std::vector<std::string> mRequests;
    std::FILE* mLog = stderr;
    std::atomic<bool> mStopping{false};
};

}  // namespace makerservice
