// A trapped library-flavoured component: `errorlib_probe` fails in a trapped statement, and the real
// orbalt.Error answers. Prints the error number that reached main.
#include "errortrap/Trap.h"

#include <rt/App.h>
#include <rt/Error.h>

#include <cstdio>
#include <string>

RT_DEFINE_APP(.Title = "Kesmo Probe", .Major = 1, .Minor = 0, .Revision = 7)

std::string qltComponentGlobals() {
    return {};
}

namespace {
int32_t Divide(int32_t a, int32_t b) {
    int32_t Result = 0;
    QLT_TRAP(10, "modProbe", "Divide", QLT_LOCALS(Result), QLT_NONE, QLT_PARAMS(a, b));
    QLT(15, if (b == 0) rt::Raise(11));
    QLT(20, Result = a / b);
    return Result;
}
}  // namespace

int main() {
    try {
        Divide(1, 0);
        std::puts("no failure");
    } catch (const rt::Error& e) {
        std::printf("error %d\n", e.Number());
    }
    return 0;
}
