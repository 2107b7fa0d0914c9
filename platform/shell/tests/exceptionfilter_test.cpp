// The unhandled-exception filter over processor faults, each case in a forked child.
#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <setjmp.h>

#include <cstdio>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "core/MappingGuard.h"
#include "rt/Error.h"
#include "shell/ExceptionFilter.h"

namespace {

using shelltest::RunInChild;
using shelltest::Say;

// Opaque to the optimiser, so that the faults really happen where written.
int* volatile gNull = nullptr;
volatile int gZero = 0;
volatile int gSink = 0;
volatile int gDepthLimit = 1 << 30;

// What the tests' filter throws: the record's code and address, as an exception filter of the system
// would raise them as a run-time error.
struct Fault {
    DWORD code;
    ULONG_PTR address;
};

LONG WINAPI ThrowingFilter(PEXCEPTION_POINTERS pointers) {
    throw Fault{pointers->ExceptionRecord->ExceptionCode, pointers->ExceptionRecord->ExceptionInformation[1]};
}

LONG WINAPI OtherFilter(PEXCEPTION_POINTERS pointers) {
    throw rt::Error(int32_t(10000 | (pointers->ExceptionRecord->ExceptionCode & 0x8EF)), "other");
}

LONG WINAPI SearchingFilter(PEXCEPTION_POINTERS) {
    return EXCEPTION_CONTINUE_SEARCH;
}
LONG WINAPI HandlingFilter(PEXCEPTION_POINTERS) {
    return EXCEPTION_EXECUTE_HANDLER;
}
SHELLTEST_FAULTS LONG WINAPI FaultingFilter(PEXCEPTION_POINTERS) {
    gNull[1] = 1;
    return EXCEPTION_EXECUTE_HANDLER;
}

SHELLTEST_FAULTS void WriteNull() {
    gNull[4] = 1;
}
SHELLTEST_FAULTS void DivideByZero() {
    gSink = 1 / gZero;
}
#if defined(__aarch64__)
SHELLTEST_FAULTS void IllegalInstruction() {
    asm volatile("udf #0");
}
SHELLTEST_FAULTS void Breakpoint() {
    asm volatile("brk #0");
}
#else
SHELLTEST_FAULTS void IllegalInstruction() {
    asm volatile("ud2");
}
SHELLTEST_FAULTS void Breakpoint() {
    asm volatile("int3");
}
#endif
SHELLTEST_FAULTS int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth >= gDepthLimit) return frame[0];
    return Recurse(depth + 1) + frame[0];
}
SHELLTEST_FAULTS void OverflowStack() {
    gSink = Recurse(0);
}

#if defined(__x86_64__)
// An unaligned read with the processor's alignment checking on (the AC flag), which stays on while the
// signal handler runs.
SHELLTEST_FAULTS void MisalignedUnderAlignmentChecks() {
    alignas(8) static char buffer[16];
    asm volatile(
        "pushfq\n\torq $0x40000, (%%rsp)\n\tpopfq\n\t"
        "movl 1(%0), %%eax\n\t"
        "pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::"r"(buffer)
        : "eax", "memory", "cc");
}
#endif

// Reading a mapped page past the end of its file.
SHELLTEST_FAULTS void ReadPastMappedFile() {
    char path[] = "/tmp/kesmo-sigbus-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    close(fd);
    gSink = page[0];
}

std::string Hex(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", code);
    return text;
}

// Runs `fault` under the throwing filter and says which code came back.
std::string CodeOfFault(void (*fault)()) {
    return RunInChild([fault](int fd) {
               SetUnhandledExceptionFilter(ThrowingFilter);
               try {
                   fault();
                   Say(fd, "no fault");
               } catch (const Fault& caught) {
                   Say(fd, Hex(caught.code));
               }
           })
        .output;
}

TEST(ExceptionFilterTest, FaultsArriveWithThePlatformsCodes) {
    const struct {
        const char* name;
        void (*fault)();
        const char* code;
    } cases[] = {
        {"null write", WriteNull, "C0000005"},
        {"integer divide by zero", DivideByZero, "C0000094"},
        {"illegal instruction", IllegalInstruction, "C000001D"},
        {"breakpoint", Breakpoint, "80000003"},
        {"read past a mapped file", ReadPastMappedFile, "C0000006"},
        {"stack overflow", OverflowStack, "C00000FD"},
#if defined(__x86_64__)
        {"misaligned read under alignment checks", MisalignedUnderAlignmentChecks, "80000002"},
#endif
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(CodeOfFault(each.fault), each.code);
    }
}

// A guarded mapping of a file cut short reads zeros where it would fault, whether the filter was set before
// the guard's handler came or after: the filter sees no fault. A mapping not guarded still faults into the
// filter, and without a filter the process dies of the signal.
TEST(ExceptionFilterTest, AGuardedMappingOfAFileCutShortReadsZerosAndTheRestStillFaults) {
    const auto CutMapping = [](bool guard) {
        char path[] = "/tmp/kesmo-guarded-XXXXXX";
        const int fd = mkstemp(path);
        unlink(path);
        if (fd < 0 || ftruncate(fd, 8192) != 0) _exit(98);
        auto* page =
            static_cast<volatile char*>(mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        page[5000] = 7;
        if (guard && !platform::GuardMapping(const_cast<char*>(page), 8192)) _exit(97);
        if (ftruncate(fd, 100) != 0) _exit(96);
        close(fd);
        return page;
    };
    for (const bool filterFirst : {true, false}) {
        SCOPED_TRACE(filterFirst ? "filter set first" : "filter set after the guard");
        const auto child = RunInChild([&](int fd) {
            if (filterFirst) SetUnhandledExceptionFilter(ThrowingFilter);
            volatile char* guarded = CutMapping(true);
            if (!filterFirst) SetUnhandledExceptionFilter(ThrowingFilter);
            try {
                Say(fd, "read " + std::to_string(guarded[5000]) + ";");
                guarded[6000] = 1;
                Say(fd, "wrote;");
                gSink = CutMapping(false)[5000];
                Say(fd, "no fault");
            } catch (const Fault& caught) {
                Say(fd, "filter " + Hex(caught.code));
            }
            platform::UnguardMapping(const_cast<char*>(guarded));
        });
        EXPECT_EQ(child.output, "read 0;wrote;filter C0000006");
    }
    const auto plain = RunInChild([&](int fd) {
        volatile char* guarded = CutMapping(true);
        Say(fd, "read " + std::to_string(guarded[5000]) + ";");
        gSink = CutMapping(false)[5000];
        Say(fd, "no fault");
    });
    EXPECT_EQ(plain.output, "read 0;");
    EXPECT_TRUE(WIFSIGNALED(plain.status) && WTERMSIG(plain.status) == SIGBUS) << plain.status;
}

// The fault inside the try block itself: only the faulting instruction's own unwind entry leads here.
SHELLTEST_FAULTS void WriteNullTwiceInsideTry(int fd) {
    SetUnhandledExceptionFilter(ThrowingFilter);
    for (int round = 0; round < 2; ++round) {
        try {
            gNull[4] = round;
            Say(fd, "no fault;");
        } catch (const Fault& caught) {
            Say(fd, Hex(caught.code) + "@" + std::to_string(caught.address) + ";");
        }
    }
}

// The process's own abort() while a trap is armed reaches the filter as a non-continuable fail-fast
// exception (the filter reports and ends the process; it cannot throw). Without an armed trap, or when the
// filter comes back, the abort ends the process by its signal as before.
LONG WINAPI SayingFilter(PEXCEPTION_POINTERS pointers) {
    const auto* record = pointers->ExceptionRecord;
    Say(3, Hex(record->ExceptionCode) + " flags " + std::to_string(record->ExceptionFlags));
    _exit(0);
}
LONG WINAPI ReturningFilter(PEXCEPTION_POINTERS) {
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST(ExceptionFilterTest, AnAbortUnderAnArmedTrapReachesTheFilterOnce) {
    static const platform::TrapOwner owner{nullptr, nullptr};
    static const platform::TrapSite site{&owner};
    const struct {
        const char* name;
        LPTOP_LEVEL_EXCEPTION_FILTER filter;
        bool armed;
        const char* said;
        int signal;
    } cases[] = {
        {"armed", SayingFilter, true, "C0000409 flags 1", 0},
        {"no trap armed", SayingFilter, false, "", SIGABRT},
        {"the filter comes back", ReturningFilter, true, "", SIGABRT},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto child = RunInChild([&](int fd) {
            dup2(fd, 3);
            SetUnhandledExceptionFilter(each.filter);
            platform::TrapFrame frame{nullptr, &site, 5, 0};
            if (each.armed) platform::tInnermostTrap = &frame;
            std::abort();
        });
        EXPECT_EQ(child.output, each.said);
        if (each.signal)
            EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == each.signal) << child.status;
        else
            EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
    }
}

// A fault while a guard is set comes back to the guard with its code, before the filter sees it; the guard
// is taken down, so the next fault goes to the filter again.
TEST(ExceptionFilterTest, AFaultUnderAGuardComesBackToTheGuard) {
    const auto child = RunInChild([](int fd) {
        SetUnhandledExceptionFilter(ThrowingFilter);
        for (void (*fault)() : {WriteNull, DivideByZero}) {
            platform::FaultGuard guard;
            guard.outer = platform::tFaultGuard;
            if (sigsetjmp(guard.place, 1) != 0) {
                Say(fd, "back " + Hex(guard.code) + (platform::tFaultGuard ? " set;" : ";"));
                continue;
            }
            platform::tFaultGuard = &guard;
            fault();
            platform::tFaultGuard = guard.outer;
        }
        try {
            WriteNull();
        } catch (const Fault& caught) {
            Say(fd, "filter " + Hex(caught.code));
        }
    });
    EXPECT_EQ(child.output, "back C0000005;back C0000094;filter C0000005");
}

TEST(ExceptionFilterTest, AccessViolationBecomesAnExceptionTwiceInOneProcess) {
    const auto child = RunInChild(WriteNullTwiceInsideTry);
    EXPECT_EQ(child.output, "C0000005@16;C0000005@16;");
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
}

TEST(ExceptionFilterTest, StackOverflowIsCaughtAndTheProcessGoesOn) {
    const auto child = RunInChild([](int fd) {
        SetUnhandledExceptionFilter(ThrowingFilter);
        for (void (*fault)() : {OverflowStack, OverflowStack, WriteNull}) {
            try {
                fault();
            } catch (const Fault& caught) {
                Say(fd, Hex(caught.code) + ";");
            }
        }
        Say(fd, "done");
    });
    EXPECT_EQ(child.output, "C00000FD;C00000FD;C0000005;done");
}

// A process forked from a thread other than the first runs on that thread's stack, not on the process's
// first one: its overflow is still told from other faults.
TEST(ExceptionFilterTest, AProcessForkedFromAnotherThreadKnowsItsStack) {
    std::thread([] {
        const auto child = RunInChild([](int fd) {
            SetUnhandledExceptionFilter(ThrowingFilter);
            for (void (*fault)() : {OverflowStack, WriteNull}) {
                try {
                    fault();
                } catch (const Fault& caught) {
                    Say(fd, Hex(caught.code) + ";");
                }
            }
        });
        EXPECT_EQ(child.output, "C00000FD;C0000005;");
    }).join();
}

TEST(ExceptionFilterTest, OtherThreadsWithTheirOwnSignalStackAreServedToo) {
    const auto child = RunInChild([](int fd) {
        SetUnhandledExceptionFilter(ThrowingFilter);
        std::thread([fd] {
            platform::PrepareThreadForFaults();
            for (void (*fault)() : {OverflowStack, DivideByZero}) {
                try {
                    fault();
                } catch (const Fault& caught) {
                    Say(fd, Hex(caught.code) + ";");
                }
            }
        }).join();
    });
    EXPECT_EQ(child.output, "C00000FD;C0000094;");
}

// Dies by SIGSEGV where the platform would show its crash report; quiet exit with the code's low byte
// where the filter asks for the handler (the platform's exit code is the whole code).
TEST(ExceptionFilterTest, FilterAnswersThatDoNotThrowEndTheProcess) {
    const struct {
        const char* name;
        LPTOP_LEVEL_EXCEPTION_FILTER filter;
        int signal;
        int exitCode;
    } cases[] = {
        {"no filter", nullptr, SIGSEGV, -1},
        {"continue search", SearchingFilter, SIGSEGV, -1},
        {"a fault inside the filter", FaultingFilter, SIGSEGV, -1},
        {"execute handler", HandlingFilter, 0, 0x05},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto child = RunInChild([&each](int) {
            SetUnhandledExceptionFilter(each.filter);
            WriteNull();
        });
        if (each.signal) {
            ASSERT_TRUE(WIFSIGNALED(child.status));
            EXPECT_EQ(WTERMSIG(child.status), each.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(child.status));
            EXPECT_EQ(WEXITSTATUS(child.status), each.exitCode);
        }
    }
}

TEST(ExceptionFilterTest, ASignalSentByAnotherProcessIsNoFault) {
    const auto child = RunInChild([](int) {
        SetUnhandledExceptionFilter(ThrowingFilter);
        kill(getpid(), SIGSEGV);
        pause();
    });
    EXPECT_TRUE(WIFSIGNALED(child.status));
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
}

TEST(ExceptionFilterTest, TheLastFilterWinsAndTheCallReturnsThePreviousOne) {
    const auto child = RunInChild([](int fd) {
        Say(fd, SetUnhandledExceptionFilter(ThrowingFilter) == nullptr ? "first;" : "not first;");
        Say(fd, SetUnhandledExceptionFilter(OtherFilter) == ThrowingFilter ? "previous;" : "not previous;");
        try {
            WriteNull();
        } catch (const Fault&) {
            Say(fd, "old filter");
        } catch (const rt::Error& error) {
            Say(fd, std::to_string(error.Number()));
        }
    });
    EXPECT_EQ(child.output, "first;previous;10005");
}

sigjmp_buf gEscape;
LONG WINAPI JumpingFilter(PEXCEPTION_POINTERS) {
    siglongjmp(gEscape, 1);
}

// A filter may leave by siglongjmp, as a host's own recovery does; the next fault still reaches it.
TEST(ExceptionFilterTest, AFilterLeftBySiglongjmpServesTheNextFaultToo) {
    const auto child = RunInChild([](int fd) {
        SetUnhandledExceptionFilter(JumpingFilter);
        for (int round = 0; round < 3; ++round) {
            if (sigsetjmp(gEscape, 1) == 0)
                WriteNull();
            else
                Say(fd, "escaped;");
        }
    });
    EXPECT_EQ(child.output, "escaped;escaped;escaped;");
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
}

int gHostFd = -1;
void HostInfoHandler(int signal, siginfo_t* info, void*) {
    Say(gHostFd, "host " + std::to_string(signal) + (info->si_code > 0 ? " fault;" : " sent;"));
    _exit(3);
}
void HostPlainHandler(int signal) {
    Say(gHostFd, "plain " + std::to_string(signal) + ";");
    _exit(4);
}
// Comes back without mending anything: the fault comes straight back.
void HostReturningHandler(int) {
    Say(gHostFd, "returned;");
}

// Faults the filter does not take, and signals that are no fault, go to the handler the host installed
// before, as crash reporters chain; one that comes back without mending the fault gets the default action.
TEST(ExceptionFilterTest, WhatTheFilterLeavesGoesToTheHandlerInstalledBefore) {
    const struct {
        const char* name;
        LPTOP_LEVEL_EXCEPTION_FILTER filter;
        bool info;
        void (*plain)(int);
        bool sent;
        const char* output;
        int exitCode;  // -1: killed by SIGSEGV
    } cases[] = {
        {"no filter, handler with information", nullptr, true, nullptr, false, "host 11 fault;", 3},
        {"continue search, plain handler", SearchingFilter, false, HostPlainHandler, false, "plain 11;", 4},
        {"a fault inside the filter", FaultingFilter, true, nullptr, false, "host 11 fault;", 3},
        {"a signal sent by kill", ThrowingFilter, true, nullptr, true, "host 11 sent;", 3},
        {"a handler that comes back", SearchingFilter, false, HostReturningHandler, false, "returned;", -1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto child = RunInChild([&each](int fd) {
            gHostFd = fd;
            struct sigaction host {};
            if (each.info) {
                host.sa_sigaction = HostInfoHandler;
                host.sa_flags = SA_SIGINFO;
            } else {
                host.sa_handler = each.plain;
            }
            sigaction(SIGSEGV, &host, nullptr);
            SetUnhandledExceptionFilter(each.filter);
            if (each.sent)
                kill(getpid(), SIGSEGV);
            else
                WriteNull();
        });
        EXPECT_EQ(child.output, each.output);
        if (each.exitCode < 0) {
            ASSERT_TRUE(WIFSIGNALED(child.status));
            EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
        } else {
            ASSERT_TRUE(WIFEXITED(child.status));
            EXPECT_EQ(WEXITSTATUS(child.status), each.exitCode);
        }
    }
}

}  // namespace
