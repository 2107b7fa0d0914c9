// The head of an HTTP answer (status line and header lines) read as the internet client reads what curl
// hands it, line by line: no crash, no over-read, and what is accepted is a sound status line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inet/CurlTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    inet::CurlTransfer transfer(inet::TransferSpec{});
    bool accepted = true;
    bool sawStatus = false;
    size_t at = 0;
    // curl gives each line with its line end, the last one possibly without.
    while (accepted && at < text.size() && !transfer.headersDone()) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, next - at);
        sawStatus = sawStatus || line.starts_with("HTTP/");
        accepted = transfer.takeHeaderLine(line);
        at = next;
    }
    if (accepted && sawStatus) {
        // An accepted status line carries three digits.
        if (transfer.statusCode() < 0 || transfer.statusCode() > 999) std::abort();
        if (transfer.statusLine().empty() || transfer.version().empty()) std::abort();
    }
    for (const auto& [name, value] : transfer.headers())
        if (name.find('\n') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
    return 0;
}
