// A program-flavoured component for the trap tests: `errortrap_probe giveup` fails in a trapped statement.
#include "TrapFixture.h"

#include <rt/App.h>
#include <rt/Untrapped.h>

#include <cstdio>
#include <string>

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15)

namespace {
struct Noisy {
    ~Noisy() { std::puts("destroyed"); }
};
}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    return rt::RunMain([&] {
        modQuilletSupport::qltInitialise();
        Noisy noisy;
        if (mode == "giveup") {
            auto sample = rt::New<trapfixture::Sample>();
            sample->Divide(1, 0);
            std::puts("after");
            std::fflush(stdout);
        }
    });
}
