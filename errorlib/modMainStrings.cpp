// modMain, the string table's texts and their parameters.
#include "errorlib/StringTable.h"
#include "errorlib/modMain.h"
#include "errortrap/Trap.h"

#include <rt/Convert.h>
#include <rt/Int.h>

namespace modMain {

std::string LS(int32_t Id) {
    const char* Text = nullptr;
    QLT_TRAP(3170, "modMain", "LS", QLT_NONE, QLT_NONE, QLT_NONE);
    // The id is narrowed to 16 bits for the table lookup. A null result throws error 326 naming
    // the id.
    QLT(3175, Text = strings::Lookup(rt::ToInt16(static_cast<int64_t>(Id)));
        if (!Text) throw rt::Error(326, "Resource with identifier '" + std::to_string(Id) + "' not found"));
    QLT(3180, return Text);
    return {};
}

// Replaces each %n% with the n-th argument. For example, "Hi %1%, %2%" with the single argument
// "Ann" gives "Hi Ann, ", because a number past the last argument adds nothing.
std::string ParseForParameters(const std::string& Text, const std::vector<rt::Variant>& Args) {
    std::string Result, Rest = Text, Name;
    size_t First = 0, Second = 0;
    int32_t n = 0;
    QLT_TRAP(3195, "modMain", "ParseForParameters", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(
        3200, for (;;) {
            First = Rest.find('%');
            Second = First == std::string::npos ? std::string::npos : Rest.find('%', First + 1);
            // Without a closing '%', the rest is copied as it is, so a lone "50%" stays unchanged.
            if (Second == std::string::npos) {
                Result += Rest;
                return Result;
            }
            Name = Rest.substr(First + 1, Second - First - 1);
            n = rt::ToInt32(rt::Val(Name));
            // A name whose value is below 1, such as "%0%", throws error 9.
            if (n < 1) throw rt::Error(9, "Subscript out of range");
            Result += Rest.substr(0, First);
            if (static_cast<size_t>(n) <= Args.size()) Result += rt::CStr(Args[n - 1]);
            Rest = Rest.substr(Second + 1);
        });
    return Result;
}

}  // namespace modMain
