// The process-wide unhandled-exception filter over processor-fault signals.
//
// The filter runs inside the signal handler, on the faulting thread, with the faulting frames still in
// place; what it throws unwinds from the faulting instruction (built with -fnon-call-exceptions, and
// the unwinder knows the kernel's signal frame). SA_NODEFER and an explicit unblock keep the signal
// open after such an exit, so the next fault is caught too; the alternate stack lets the handler run
// when the thread's own stack is exhausted, and is large enough for a filter that reports from there.
//
// Faults the filter does not take (no filter, or it answers to go on searching) and signals that are no
// fault go to the handler that was installed before ours, as crash reporters chain, or get the default
// action.
//
// The process's own abort() (the C library's heap checks call it) reaches the filter too, while a trap is
// armed on the thread, as a non-continuable fail-fast exception: the filter reports and ends the process,
// it cannot throw. So does an exception that ends in std::terminate.
#include "shell/ExceptionFilter.h"
#include "core/MappingGuard.h"

#include <windows.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

// Set by the dynamic loader: an address near the top of the process's first stack.
extern "C" void* __libc_stack_end;

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
// Pages are only committed when touched; a report made from the handler (after a stack overflow) runs here.
constexpr size_t kAltStackSize = 4 * 1024 * 1024;
// A fault this close below the stack's lowest usable address (or into its guard) is an overflow.
constexpr uintptr_t kOverflowMargin = 64 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> gFilter{nullptr};
std::once_flag gHandlersInstalled;
struct sigaction gPrevious[NSIG];
std::terminate_handler gPreviousTerminate = nullptr;

// Plain data so that the handler can read it without running any initialisation.
struct ThreadStack {
    uintptr_t low = 0;    // lowest address the stack may grow to
    uintptr_t guard = 0;  // size of the guard area below it
};
thread_local ThreadStack tStack;
// The frame of the handler whose filter runs now. A filter may leave by an exception or by siglongjmp;
// a later handler frame that is not below this one is no fault inside the filter.
thread_local uintptr_t tFilterFrame = 0;
// The frame of the fault handler running now, the same way: a fault in the handler's own code before its
// filter runs must not enter it again.
thread_local uintptr_t tHandlerFrame = 0;
// An abort is reported once; an abort during that report takes the default action.
thread_local bool tAborting = false;
// The last fault handed on to the previous handler, to see it come straight back.
thread_local uintptr_t tPassedAddress = 0;
thread_local uintptr_t tPassedInstruction = 0;

// Reads one hexadecimal number at `at`, moving past it; false when there is none.
bool ReadHex(const std::string& text, size_t& at, uintptr_t& value) {
    const size_t start = at;
    value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        value = value * 16 + uintptr_t(digit);
    }
    return at > start;
}

// The lowest address the process's first stack may grow to, when this thread runs on it: the same bound
// the C library gives for it (its stack end's page and the pages up to the stack limit below, not into the
// mapping below), found by one read of /proc/self/maps instead of the library's parse of every line, which
// cost a start more than the rest of the filter's set-up.
bool MainThreadStackLow(uintptr_t& low) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string maps;
    char buffer[16384];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        maps.append(buffer, size_t(n));
    }
    close(fd);
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t end = reinterpret_cast<uintptr_t>(__libc_stack_end);
    const uintptr_t top = (end & ~(page - 1)) + page;
    uintptr_t previousTo = 0;
    for (size_t at = 0; at < maps.size();) {
        size_t line = maps.find('\n', at);
        if (line == std::string::npos) line = maps.size();
        uintptr_t from = 0, to = 0;
        if (ReadHex(maps, at, from) && at < line && maps[at++] == '-' && ReadHex(maps, at, to)) {
            if (from <= end && end < to) {
                uintptr_t size = (uintptr_t(limit.rlim_cur) - (to - top)) & ~(page - 1);
                size = std::min(size, top - previousTo);
                // Only for the thread on that stack: a process forked from another thread runs on that
                // thread's stack.
                const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
                if (here < top - size || here >= top) return false;
                low = top - size;
                return true;
            }
            previousTo = to;
        }
        at = line + 1;
    }
    return false;
}

class AltStack {
  public:
    AltStack() {
        const size_t size = std::max<size_t>(kAltStackSize, size_t(SIGSTKSZ));
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = size;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, size);
            return;
        }
        pMemory = memory;
        pSize = size;
        tStack.guard = size_t(sysconf(_SC_PAGESIZE));
        if (MainThreadStackLow(tStack.low)) return;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            void* address = nullptr;
            size_t stackSize = 0, guardSize = 0;
            pthread_attr_getstack(&attributes, &address, &stackSize);
            pthread_attr_getguardsize(&attributes, &guardSize);
            tStack.low = reinterpret_cast<uintptr_t>(address);
            tStack.guard = std::max<size_t>(guardSize, tStack.guard);
            pthread_attr_destroy(&attributes);
        }
    }
    ~AltStack() {
        if (!pMemory) return;
        stack_t stack{};
        stack.ss_flags = SS_DISABLE;
        sigaltstack(&stack, nullptr);
        munmap(pMemory, pSize);
    }
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

  private:
    void* pMemory = nullptr;
    size_t pSize = 0;
};

uintptr_t StackPointer(const ucontext_t* context) {
#if defined(__x86_64__)
    return uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uintptr_t(context->uc_mcontext.sp);
#else
    return 0;
#endif
}

void* InstructionPointer(const ucontext_t* context, [[maybe_unused]] const siginfo_t* info) {
#if defined(__x86_64__)
    return reinterpret_cast<void*>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(context->uc_mcontext.pc);
#else
    return info->si_addr;
#endif
}

// 0 read, 1 write, as the platform's access-violation parameters say.
ULONG_PTR AccessKind(const ucontext_t* context) {
#if defined(__x86_64__)
    return (context->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#else
    (void)context;
    return 0;
#endif
}

bool IsStackOverflow(uintptr_t address, const ucontext_t* context) {
    if (tStack.low && address < tStack.low + kOverflowMargin &&
        address + tStack.guard + kOverflowMargin >= tStack.low)
        return true;
    // Threads whose bounds are unknown: a fault right around the stack pointer cannot be anything else.
    const uintptr_t sp = StackPointer(context);
    return sp && address < sp + kOverflowMargin && address + kOverflowMargin >= sp;
}

DWORD ExceptionCodeOf(int signal, const siginfo_t* info, const ucontext_t* context) {
    switch (signal) {
        case SIGSEGV:
            return IsStackOverflow(reinterpret_cast<uintptr_t>(info->si_addr), context)
                       ? EXCEPTION_STACK_OVERFLOW
                       : EXCEPTION_ACCESS_VIOLATION;
        case SIGBUS:
            // A mapped file's page that cannot be read is the platform's in-page error.
            return info->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
        case SIGILL:
            return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                              : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGTRAP:
            return info->si_code == TRAP_TRACE ? EXCEPTION_SINGLE_STEP : EXCEPTION_BREAKPOINT;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV:
                    return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV:
                    return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND:
                    return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES:
                    return EXCEPTION_FLT_INEXACT_RESULT;
                case FPE_FLTSUB:
                    return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
                default:
                    return EXCEPTION_FLT_INVALID_OPERATION;
            }
        default:
            return EXCEPTION_ILLEGAL_INSTRUCTION;
    }
}

// Ends the process by the signal itself, as if no handler had been installed.
[[noreturn]] void DieBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // A fault signal whose default is ignored cannot happen; make sure anyway.
    _exit(128 + signal);
}

// Marks a frame as running for as long as it is in place (left by return or by an exception).
struct Running {
    uintptr_t& slot;
    uintptr_t saved;
    Running(uintptr_t& which, uintptr_t frame) : slot(which), saved(which) { slot = frame; }
    ~Running() { slot = saved; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

// Alignment checking (the x86 AC flag) stays on inside a signal handler, where the handler's own code and
// the C library make unaligned accesses: the handler would fault on itself. Its faults are reported
// through the handler, which needs it off.
inline void StopAlignmentChecks() {
#if defined(__x86_64__)
    asm volatile("pushfq\n\tandq $~0x40000, (%%rsp)\n\tpopfq" ::: "memory", "cc");
#endif
}

// Hands the signal to the handler installed before ours. One that comes back for the same fault at the
// same place has not mended it: the default action follows rather than an endless loop.
void PassOn(int signal, siginfo_t* info, void* rawContext) {
    const struct sigaction& previous = gPrevious[signal];
    const bool fault = info->si_code > 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t instruction =
        reinterpret_cast<uintptr_t>(InstructionPointer(static_cast<const ucontext_t*>(rawContext), info));
    const bool again = fault && address == tPassedAddress && instruction == tPassedInstruction;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction && !again) {
            tPassedAddress = address;
            tPassedInstruction = instruction;
            previous.sa_sigaction(signal, info, rawContext);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && !again) {
        tPassedAddress = address;
        tPassedInstruction = instruction;
        previous.sa_handler(signal);
        return;
    }
    DieBySignal(signal);
}

void OnFault(int signal, siginfo_t* info, void* rawContext) {
    StopAlignmentChecks();
    const auto* context = static_cast<const ucontext_t*>(rawContext);
    // A shared file's mapping faulting because another process cut the file is no fault of the program.
    if (signal == SIGBUS && info->si_code > 0 && platform::RecoverMappingFault(info->si_addr)) return;
    // Code that looks into damaged values asked to come back on a fault, wherever the fault happened below
    // it (also inside a filter that reports). The jump restores the signal mask saved with the place.
    if (platform::FaultGuard* guard = platform::tFaultGuard; guard && info->si_code > 0) {
        platform::tFaultGuard = guard->outer;
        guard->code = ExceptionCodeOf(signal, info, context);
        siglongjmp(guard->place, 1);
    }
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = gFilter.load();
    const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Signals sent by kill() are no processor fault: there is no faulting instruction to throw from. A fault
    // inside the handler or the filter itself must not loop.
    if (!filter || info->si_code <= 0 || (tHandlerFrame && frame < tHandlerFrame) ||
        (tFilterFrame && frame < tFilterFrame)) {
        PassOn(signal, info, rawContext);
        return;
    }
    Running handling(tHandlerFrame, frame);

    sigset_t faults;
    sigemptyset(&faults);
    for (int each : kFaultSignals) sigaddset(&faults, each);
    pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);

    EXCEPTION_RECORD record{};
    record.ExceptionCode = ExceptionCodeOf(signal, info, context);
    record.ExceptionAddress = InstructionPointer(context, info);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
        record.ExceptionCode == EXCEPTION_STACK_OVERFLOW || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = AccessKind(context);
        record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
    }
    EXCEPTION_POINTERS pointers{&record, static_cast<PCONTEXT>(rawContext)};

    LONG answer;
    {
        Running running(tFilterFrame, frame);
        answer = filter(&pointers);  // may throw: that is the point
    }
    if (answer == EXCEPTION_CONTINUE_EXECUTION) return;
    // The platform ends the process quietly with the exception code as its exit code.
    if (answer == EXCEPTION_EXECUTE_HANDLER) _exit(int(record.ExceptionCode));
    PassOn(signal, info, rawContext);
}

// The process's own abort() while a trap is armed on the thread: the filter gets a non-continuable
// fail-fast exception, reports it through the innermost trap and ends the process. An abort sent from
// outside, one with no trap armed, or one during that report gets what it would have got without us.
void OnAbort(int signal, siginfo_t* info, void* rawContext) {
    StopAlignmentChecks();
    const LPTOP_LEVEL_EXCEPTION_FILTER filter = gFilter.load();
    const bool own = info->si_code > 0 || info->si_pid == getpid();
    if (filter && own && platform::tInnermostTrap && !tAborting) {
        tAborting = true;
        EXCEPTION_RECORD record{};
        record.ExceptionCode = STATUS_STACK_BUFFER_OVERRUN;
        record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
        record.ExceptionAddress = InstructionPointer(static_cast<const ucontext_t*>(rawContext), info);
        EXCEPTION_POINTERS pointers{&record, static_cast<PCONTEXT>(rawContext)};
        const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        Running running(tFilterFrame, frame);
        try {
            filter(&pointers);
        } catch (...) {
            // A filter that raises anyway cannot be obeyed: the abort goes on.
        }
    }
    PassOn(signal, info, rawContext);
}

// An exception that ends in std::terminate (raised for a fault that found no way to its trap, or any other
// that met a frame that may not throw) ends here: the innermost trap still reports it before the process
// ends. The trap takes the exception being handled, if any, as the failure.
[[noreturn]] void OnTerminate() {
    for (platform::TrapFrame* each = platform::tInnermostTrap; each; each = each->outer)
        if (each->faultPending) each->site->owner->lastResort(each);
    if (platform::TrapFrame* innermost = platform::tInnermostTrap; innermost && !tAborting) {
        tAborting = true;
        innermost->site->owner->lastResort(innermost);
    }
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kFaultSignals) sigaction(signal, &action, &gPrevious[signal]);
    action.sa_sigaction = OnAbort;
    sigaction(SIGABRT, &action, &gPrevious[SIGABRT]);
    gPreviousTerminate = std::set_terminate(OnTerminate);
}

}  // namespace

namespace platform {

__thread TrapFrame* tInnermostTrap __attribute__((tls_model("initial-exec"))) = nullptr;
__thread FaultGuard* tFaultGuard __attribute__((tls_model("initial-exec"))) = nullptr;

void PrepareThreadForFaults() {
    thread_local AltStack stack;
}

}  // namespace platform

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(
    LPTOP_LEVEL_EXCEPTION_FILTER lpTopLevelExceptionFilter) {
    platform::PrepareThreadForFaults();
    std::call_once(gHandlersInstalled, InstallHandlers);
    return gFilter.exchange(lpTopLevelExceptionFilter);
}
