/*
 * Serves a product catalogue over HTTP on 127.0.0.1. ParseOptions turns the command line into
 * Options, and ParseCatalogue turns the catalogue text into products keyed by code, each with
 * ordered Name=Value fields and @ settings. The constructor loads the catalogue and registers the
 * upgrade query, the product page and the validation and diagnosis routes, plus a pre-routing hook
 * that records every request target. Find reloads the catalogue when its modification time changes
 * and hands out a copy, both under mMutex, which also guards the request list. Bind must precede
 * Start, and Stop ends the listener thread.
 */
#include "MakerService.h"

#include "Validation.h"

#include <core/Encoding.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace makerservice {

// Only & < > and " are replaced; an apostrophe passes through, so the result suits element text
// and double-quoted attributes, e.g. "a<b" becomes "a&lt;b".
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

namespace {

std::string RegexEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each regex metacharacter gets a backslash, so "/a.asp" becomes "/a\.asp" and the dot
        // matches only a dot.
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // Every argument is a "--name" followed by a value; a bare "--", a word without dashes or
        // a trailing name throws.
        if (name.rfind("--", 0) != 0 || name.size() == 2)
            throw std::invalid_argument("unknown argument " + name);
        if (i + 1 >= argc) throw std::invalid_argument(name + " needs a value");
        std::string value = argv[++i];
        if (name == "--port") {
            size_t used = 0;
            int port = -1;
            try {
                // A failed stoi leaves used 0 and port -1, and "80x" stops with used 2 of 3, so
                // both are rejected below; "0" is accepted and Bind treats it as any free port.
                port = std::stoi(value, &used);
            } catch (const std::exception&) {
            }
            if (used != value.size() || port < 0 || port > 65535)
                throw std::invalid_argument("--port takes a number from 0 to 65535");
            options.Port = port;
        } else if (name == "--catalogue") {
            options.Catalogue = value;
        } else {
            // Other names are kept without their dashes, e.g. "--diagnosis f" under "diagnosis"; a
            // repeated name keeps its last value.
            options.Extra[name.substr(2)] = value;
        }
    }
    if (options.Catalogue.empty()) throw std::invalid_argument("--catalogue FILE is required");
    return options;
}

std::map<std::string, Product> ParseCatalogue(const std::string& text) {
    std::map<std::string, Product> products;
    Product* current = nullptr;
    std::istringstream in(text);
    std::string line;
    // Skipped lines are still counted, so an error names the line as it stands in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("catalogue line " + std::to_string(number) + ": " + why);
        };
        if (trimmed[0] == '[') {
            // Text after the last ']' is ignored: "[AB] x" gives code "AB".
            size_t close = trimmed.rfind(']');
            if (close == 0 || close == std::string::npos) fail("a product line is [CODE]");
            std::string code = trimmed.substr(1, close - 1);
            if (products.count(code)) fail("product " + code + " appears twice");
            // The pointer stays valid while later products are inserted, because std::map never
            // moves its elements.
            current = &products[code];
            current->Code = code;
            continue;
        }
        // The '=' is found in the untrimmed line and only the name is trimmed, so "  Version =
        // 2.0" gives "Version" and " 2.0".
        size_t equals = line.find('=');
        if (equals == std::string::npos) fail("a field line is Name=Value");
        if (!current) fail("a field before the first [CODE] line");
        std::string name = Trim(line.substr(0, equals));
        std::string value = line.substr(equals + 1);
        if (name.empty()) fail("a field without a name");
        if (name == "@Status") {
            try {
                // stoi reads a leading number and ignores the rest, so "200 OK" gives 200.
                current->Status = std::stoi(value);
            } catch (const std::exception&) {
                fail("@Status takes a number");
            }
        } else if (name == "@Body") {
            current->HasBody = true;
            current->Body = value;
        } else if (name == "@Delay") {
            try {
                current->DelayMs = std::stoi(value);
            } catch (const std::exception&) {
                fail("@Delay takes a number of milliseconds");
            }
            // A negative delay is refused; zero means the answer goes out at once.
            if (current->DelayMs < 0) fail("@Delay takes a number of milliseconds");
        } else if (name == "@Name") {
            current->Name = value;
        } else if (name[0] == '@') {
            fail("unknown setting " + name);
        } else {
            // Plain fields keep file order and duplicates; each becomes one XML element.
            current->Fields.emplace_back(name, value);
        }
    }
    return products;
}

std::string EncodeAll(const std::string& text) {
    return platform::PercentEncode(text, platform::kLettersAndDigits);
}

std::string UpgradeAnswer(const Product* product) {
    std::string body = "<?xml version=\"1.0\"?>\r\n<marlop>\r\n";
    if (!product) return body + "  <Error>Unknown product</Error>\r\n</marlop>\r\n";
    bool hasError = false;
    // An empty Error element is added only when the product has no Error field, so every known
    // product's answer carries one.
    for (const auto& field : product->Fields) hasError = hasError || field.first == "Error";
    if (!hasError) body += "  <Error></Error>\r\n";
    for (const auto& [name, value] : product->Fields) {
        // Version goes through EncodeAll instead of XmlEscape; field names are written into the
        // tags as they stand.
        std::string text = name == "Version" ? EncodeAll(value) : XmlEscape(value);
        body += "  <" + name + ">" + text + "</" + name + ">\r\n";
    }
    return body + "</marlop>\r\n";
}

std::string PathPattern(const std::string& path) {
    return "(?:http://[^/]+)?" + RegexEscape(path);
}

// A strong definition, such as the one in Diagnosis.cpp, replaces this empty one at link time.
void __attribute__((weak)) RegisterDiagnosisRoutes(httplib::Server&, const Options&) {}

MakerService::MakerService(Options options) : mOptions(std::move(options)) {
    // Here a missing or malformed catalogue throws, so the service never starts without one.
    Load();
    mServer.set_keep_alive_max_count(100);
    // A longer body is refused with 413 before it is read.
    mServer.set_payload_max_length(kLargestPost);
    mServer.Get(
        PathPattern("/apps/marlop/marlop.asp"), [this](const httplib::Request& req, httplib::Response& res) {
            Product copy;
            // The copy outlives the lock, so a reload by another request cannot change the product
            // in use.
            const Product* product = Find(req.get_param_value("productid"), copy);
            // A non-200 status is sent with no body; an unknown product still gets a 200 XML
            // answer with an Error element.
            if (product && product->Status != 200) {
                res.status = product->Status;
                return;
            }
            std::string body = product && product->HasBody ? product->Body : UpgradeAnswer(product);
            const char* type = product && product->HasBody ? "text/html" : "text/xml";
            if (!product || product->DelayMs == 0) {
                res.set_content(body, type);
                return;
            }
            // A slow answer: the head goes out at once, the body after the delay, so a client
            // waits in the middle of the answer. Stop() or a gone client ends the wait early.
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(product->DelayMs);
            res.set_chunked_content_provider(type, [this, body, until](size_t, httplib::DataSink& sink) {
                while (std::chrono::steady_clock::now() < until && !mStopping && sink.is_writable())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // Returning false ends the response without its body.
                if (mStopping || !sink.is_writable()) return false;
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            });
        });
    mServer.Get(PathPattern("/products/showproduct.asp"),
                [this](const httplib::Request& req, httplib::Response& res) {
                    Product copy;
                    const Product* product = Find(req.get_param_value("productid"), copy);
                    if (!product) {
                        res.status = 404;
                        res.set_content("<html><body>No such product</body></html>\r\n", "text/html");
                        return;
                    }
                    std::string title = XmlEscape(product->Name.empty() ? product->Code : product->Name);
                    res.set_content("<html><head><title>" + title + "</title></head><body><h1>" + title +
                                        "</h1></body></html>\r\n",
                                    "text/html");
                });
    // Recorded before the answer goes out, so a client that has its answer finds its request listed.
    mServer.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        std::lock_guard<std::mutex> lock(mMutex);
        // Only the last 1000 targets are kept, oldest dropped first; returning Unhandled lets
        // routing go on.
        if (mRequests.size() >= 1000) mRequests.erase(mRequests.begin());
        mRequests.push_back(req.target);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    mServer.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (mLog) {
            std::fprintf(mLog, "%s %s %d\n", req.method.c_str(), BlankPasswordQuery(req.target).c_str(),
                         res.status);
            std::fflush(mLog);
        }
    });
    RegisterValidationRoute(mServer, mOptions);
    RegisterDiagnosisRoutes(mServer, mOptions);
}

MakerService::~MakerService() {
    Stop();
}

void MakerService::Load() {
    struct stat info {};
    // Modification time in nanoseconds, or -1 when stat fails.
    int64_t stamp = stat(mOptions.Catalogue.c_str(), &info) == 0
                        ? static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec
                        : -1;
    // An unchanged stamp skips the read; a failed stat always tries to read, and so throws when
    // the file cannot be opened.
    if (stamp == mCatalogueStamp && stamp != -1) return;
    std::ifstream in(mOptions.Catalogue, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the catalogue " + mOptions.Catalogue);
    std::stringstream text;
    text << in.rdbuf();
    // The map is replaced only after a full parse succeeds, so a throw leaves the previous
    // catalogue.
    mCatalogue = ParseCatalogue(text.str());
    mCatalogueStamp = stamp;
}

// Reads the catalogue again when the file changed, so a demo can edit it while the service runs; a
// broken edit keeps the last good catalogue.
const Product* MakerService::Find(const std::string& code, Product& copy) {
    std::lock_guard<std::mutex> lock(mMutex);
    try {
        // Load runs under mMutex, so two requests never reload at once or copy from a map being
        // replaced.
        Load();
    } catch (const std::exception& e) {
        if (mLog) std::fprintf(mLog, "%s\n", e.what());
    }
    auto it = mCatalogue.find(code);
    if (it == mCatalogue.end()) return nullptr;
    copy = it->second;
    return &copy;
}

int MakerService::Bind() {
    // Port 0 takes whatever free port the system picks and returns it; a fixed port returns itself
    // or -1.
    int port = mOptions.Port == 0 ? mServer.bind_to_any_port("127.0.0.1")
                                  : (mServer.bind_to_port("127.0.0.1", mOptions.Port) ? mOptions.Port : -1);
    if (port <= 0)
        throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(mOptions.Port));
    return port;
}

void MakerService::Listen() {
    mServer.listen_after_bind();
}

void MakerService::Start() {
    // Bind() already listens, so connections made before the thread runs wait in the backlog.
    mThread = std::thread([this] { Listen(); });
}

void MakerService::Stop() {
    // Set before stopping the server, so a slow answer still waiting sees it within about 5 ms and
    // gives up instead of holding the listener.
    mStopping = true;
    mServer.stop();
    // The check lets Stop run twice (explicitly, then from the destructor) or without Start.
    if (mThread.joinable()) mThread.join();
}

std::vector<std::string> MakerService::Requests() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests;
}

}  // namespace makerservice
