#include "updatelib/modInternetData.h"

#include "errortrap/Trap.h"

#include <core/Encoding.h>

#include <algorithm>
#include <string_view>

namespace modInternetData {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Decoding restarts where the last "%" was found rather than at the first character: everything before
// it holds no "%", so the result is the same and a text of many "%" is not quadratic. The text is read
// where it lies, copied only when a decoded "%" has to be written back into it.
std::string DecodeData(const std::string& Data) {
    int32_t Position = 0;
    std::string copy, out;
    std::string_view text = Data;
    size_t read = 0;
    QLT_TRAP(9600, "modInternetData", "DecodeData", QLT_LOCALS(Position), QLT_NONE, QLT_PARAMS(Data));
    QLT(9605, out.reserve(text.size()));
    while (true) {
        size_t at = std::string::npos;
        QLT(9610, at = text.find('%', read));
        if (at == std::string::npos) break;
        QLT(9615, Position = static_cast<int32_t>(out.size() + (at - read)) + 1);
        size_t taken = 0;
        int code = 0;
        QLT(9620, {
            out.append(text.substr(read, at - read));
            taken = std::min<size_t>(2, text.size() - at - 1);
            bool hex = true;
            for (size_t i = 1; i <= taken && hex; ++i) {
                const char c = text[at + i];
                if (c == ' ' || c == '\t' || c == '\n') continue;
                const int digit = HexDigit(c);
                hex = digit >= 0;
                if (hex) code = code * 16 + digit;
            }
        });
        // A decoded "%" goes back into the text to be read again, in place of the last character taken.
        QLT(
            9625,
            if (code == '%' && taken > 0) {
                if (text.data() != copy.data()) {
                    copy.assign(text);
                    text = copy;
                }
                copy[at + taken] = '%';
                read = at + taken;
            } else {
                out += static_cast<char>(code);
                read = at + 1 + taken;
            });
    }
    QLT(9630, out.append(text.substr(read)));
    return out;
}

std::string EncodeData(const std::string& Data) {
    std::string Result;
    // The login dialog encodes its password here: the error context shows neither it nor its encoding, as
    // the dialog's own context leaves the password out of the address.
    QLT_TRAP(9635, "modInternetData", "EncodeData", ::qlt::List({::qlt::Local("Result", std::string())}),
             QLT_NONE, ::qlt::List({::qlt::Param("Data", std::string())}));
    QLT(9640, Result = platform::PercentEncode(Data, platform::kUnreserved));
    return Result;
}

}  // namespace modInternetData
