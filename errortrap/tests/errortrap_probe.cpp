// A component for the trap tests, run as a child process; built in both flavours from this source.
//   giveup    fails in a trapped statement
//   overflow  a trapped procedure recurses until the stack runs out
//   noexcept  a fault inside a function declared never to throw, called from a trapped statement
//   strlen    a fault inside the C library, called from a trapped statement
//   host      a fault in the host's own code, whose handler was installed before the component's
//   abort     abort() inside a trapped statement
//   heap      a double free inside a trapped statement, which the C library's heap check ends
//   terminate error 5 raised in a function declared never to throw, ending in std::terminate
//   inlined   a fault in a callee that may not throw, inside a trapped procedure inlined into main's body
//   damaged   a failure reported with a stale object and a faulting default member among the variables
//   threads   eight threads failing and faulting at once
//   faults    eight threads faulting at once
//   caught    two threads failing, one giving up while the other's failure is caught but not yet reported;
//             the log the real library writes is the second argument
//   loops     break and continue in trapped statements that fail once each
//   timer     a form's timer whose handler calls a failing trapped procedure, for up to 3 s
#include "TrapFixture.h"

#include <forms/Form.h>
#include <rt/App.h>
#include <rt/Untrapped.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15)

namespace {
struct Noisy {
    ~Noisy() { std::puts("destroyed"); }
};

int* volatile gNull = nullptr;

// A real fault, not the undefined-behaviour checker's report of one.
__attribute__((noinline, no_sanitize("undefined"))) void WriteNull() {
    *gNull = 1;
}

class frmTicker : public forms::Form {
  public:
    forms::Timer tmrTick{this, "tmrTick"};

  protected:
    void Design() override {
        tmrTick.SetInterval(10);
        tmrTick.SetEnabled(true);
    }
};

// Lets the timer fire until it has 20 times or 3 s have passed.
void RunTimer(trapfixture::Sample& sample) {
    auto ticker = rt::New<frmTicker>();
    int ticks = 0;
    ticker->tmrTick.Tick = [&] {
        std::printf("tick %d\n", ++ticks);
        std::fflush(stdout);
        sample.Divide(1, 0);
    };
    ticker->Load();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (ticks < 20 && std::chrono::steady_clock::now() < end) {
        forms::DoEvents();
        usleep(1000);
    }
    std::printf("ticks %d\n", ticks);
    ticker->Unload();
}

void HostHandler(int, siginfo_t*, void*) {
    const char text[] = "host handler\n";
    (void)!write(1, text, sizeof text - 1);
    _exit(7);
}

// The program's main body: a run-time error escaping it gets the platform's default treatment.
template <class Body>
int Untrapped(Body body) {
    try {
        body();
    } catch (const rt::Error& error) {
        rt::ReportUntrapped(error);
    } catch (const std::bad_alloc&) {
        rt::ReportUntrapped(rt::Error(rt::errOutOfMemory, "Out of memory"));
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "host") {
        struct sigaction action {};
        action.sa_sigaction = HostHandler;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &action, nullptr);
    }
    return Untrapped([&] {
        modQuilletSupport::qltInitialise();
        Noisy noisy;
        auto sample = rt::New<trapfixture::Sample>();
        if (mode == "giveup") sample->Divide(1, 0);
        if (mode == "overflow") sample->Deeper(0);
        if (mode == "noexcept") sample->ReadNoexcept(nullptr);
        if (mode == "strlen") std::printf("length %zu\n", sample->Length(nullptr));
        if (mode == "host") WriteNull();
        if (mode == "timer") RunTimer(*sample);
        if (mode == "abort") sample->Abort();
        if (mode == "threads") std::printf("threads %s\n", trapfixture::EightThreads().c_str());
        if (mode == "faults") std::printf("threads %s\n", trapfixture::EightThreads(true).c_str());
        if (mode == "caught")
            std::printf("threads %s\n",
                        trapfixture::CaughtWhileAnotherGivesUp(argc > 2 ? argv[2] : "").c_str());
        if (mode == "damaged") sample->Damaged(trapfixture::StaleObject());
        if (mode == "heap") sample->FreeTwice();
        if (mode == "terminate") sample->RaiseNoexcept();
        if (mode == "inlined") std::printf("read %d\n", trapfixture::InlinedRead(nullptr));
        if (mode == "loops") {
            sample->Failures = 1;
            std::printf("walk %s\n", sample->Walk(10).c_str());
            sample->Failures = 1;
            std::printf("choose %s\n", sample->Choose(6).c_str());
        }
        std::puts("after");
        std::fflush(stdout);
    });
}
