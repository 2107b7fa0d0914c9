// modMain, encoding and splitting.
#include "errorlib/modMain.h"
#include "errortrap/Trap.h"

#include <core/Encoding.h>

namespace modMain {

std::string EncodeString(const std::string& Text) {
    std::string Result;
    QLT_TRAP(2720, "modMain", "EncodeString", QLT_NONE, QLT_NONE, QLT_NONE);
    // The bytes left unencoded are those in platform::kEncodeStringKept. Every other byte becomes
    // %XX.
    QLT(2730, Result = platform::PercentEncode(Text, platform::kEncodeStringKept));
    return Result;
}

// Linear: walks the text once; stops at the first empty field as before.
void Split(const std::string& Text, const std::string& Delimiter, std::vector<std::string>& List) {
    size_t Start = 0;
    size_t Found = 0;
    QLT_TRAP(2805, "modMain", "Split", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(2810, List.clear());
    // An empty delimiter leaves the list empty.
    QLT(2815, if (Delimiter.empty()) return );
    QLT(
        2820, while (Start < Text.size()) {
            Found = Text.find(Delimiter, Start);
            // A final field with no delimiter after it runs to the end, and a trailing delimiter
            // adds no empty field.
            if (Found == std::string::npos) Found = Text.size();
            // A delimiter right at Start means an empty field, and the list stops there. For
            // example, "a,,b" gives ["a"] and ",a" gives nothing.
            if (Found == Start) break;
            List.push_back(Text.substr(Start, Found - Start));
            Start = Found + Delimiter.size();
        });
}

}  // namespace modMain
