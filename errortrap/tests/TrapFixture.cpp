#include "TrapFixture.h"

#include "errortrap/Property.h"

#include <rt/Dispatch.h>

#include <sys/mman.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <latch>
#include <new>
#include <thread>

// The shared module-level variables of this test component.
namespace {
thread_local bool OldFormat = false;
thread_local int32_t Indent = 2;

__attribute__((noinline)) void RaiseQuietly() noexcept {
    rt::Raise(rt::errInvalidProcedureCall);
}

int32_t RaiseUntrapped() {
    QLT_NOTRAP(300, "Sample", "RaiseUntrapped");
    QLT_PASS(305, throw rt::Error(rt::errInvalidPropertyValue, "Invalid property value", "Test.Sample"));
}
}  // namespace

__attribute__((noinline, no_sanitize("undefined"))) int32_t trapfixture::ReadQuietly(
    const int32_t* Pointer) noexcept {
    return *static_cast<const volatile int32_t*>(Pointer);
}

std::string qltComponentGlobals() {
    return QLT_MEMBERS(OldFormat, Indent);
}

namespace trapfixture {

// The division by zero and the null read below are meant to fault, also in sanitizer builds.
__attribute__((no_sanitize("undefined"))) int32_t Sample::Divide(int32_t Dividend, int32_t Divisor) {
    int32_t Result = 0;
    rt::Variant Note;
    QLT_TRAP(10, "Sample", "Divide", QLT_LOCALS(Result, Note), qltDumpMembers(),
             QLT_PARAMS(Dividend, Divisor));
    QLT(15, Note = rt::Variant("dividing"));
    QLT(20, if (Divisor == 0) rt::Raise(rt::errDivisionByZero));
    QLT(25, Result = Dividend / Divisor);
    return Result;
}

std::string Sample::Flaky(const std::string& Text) {
    QLT_TRAP(30, "Sample", "Flaky", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Text));
    QLT(35, ++Attempts);
    QLT(
        40, if (Failures > 0) {
            --Failures;
            rt::Raise(rt::errInvalidProcedureCall);
        });
    return Text + " after " + std::to_string(Attempts);
}

std::string Sample::Steps() {
    std::string Trail;
    bool Failed = false;
    QLT_TRAP(45, "Sample", "Steps", QLT_LOCALS(Trail), qltDumpMembers(), QLT_NONE);
    QLT(50, Trail += "a");
    QLT(
        55, if (!Failed) {
            Failed = true;
            rt::Raise(rt::errTypeMismatch);
        } Trail += "b");
    QLT(60, Trail += "c");
    return Trail;
}

__attribute__((no_sanitize("undefined"))) int32_t Sample::Fault(int32_t* Pointer) {
    int32_t Value = 0;
    QLT_TRAP(65, "Sample", "Fault", QLT_LOCALS(Value), qltDumpMembers(), QLT_NONE);
    QLT(70, Value = *static_cast<volatile int32_t*>(Pointer));
    QLT(75, Value += 1);
    return Value;
}

int32_t Sample::Outer(int32_t Divisor) {
    int32_t Result = -1;
    QLT_TRAP(80, "Sample", "Outer", QLT_LOCALS(Result), qltDumpMembers(), QLT_PARAMS(Divisor));
    QLT(85, Result = Divide(10, Divisor));
    return Result;
}

int32_t Sample::CallsUntrapped() {
    int32_t Result = 0;
    QLT_TRAP(90, "Sample", "CallsUntrapped", QLT_LOCALS(Result), qltDumpMembers(), QLT_NONE);
    QLT(95, Result = RaiseUntrapped());
    return Result;
}

int32_t Sample::Size() const {
    QLT_TRAP(100, "Sample", "Size", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(105, if (pCount < 0) rt::Raise(rt::errInvalidPropertyValue));
    return pCount;
}

void Sample::SetSize(int32_t Value) {
    QLT_TRAP(110, "Sample", "Size", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Value));
    QLT(115, if (Value < 0) rt::Raise(rt::errInvalidPropertyValue));
    QLT(120, pCount = Value);
}

void Sample::SetCount(int32_t Value) {
    QLT_TRAP(310, "Sample", "Count", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Value));
    const qlt::Property p(*this, "Count", pCount, Value);
    qltTrap_.Run(
        QLT_STEPS(315, 320, 325, 330, 335), [&] { Mark(315); },
        [&] {
            Mark(320);
            return p.Unchanged()();
        },
        [&] {
            Mark(325);
            p.Store()();
        },
        p.Announce(), p.Refresh());
}

void Sample::PropertyChanged(const std::string& Name) {
    Mark(330);
    Trail += Name + " ";
}

void Sample::Refresh() {
    Mark(335);
}

// The null read below is meant to fault, also in sanitizer builds.
__attribute__((no_sanitize("undefined"))) void Sample::Mark(int32_t Line) {
    Trail += std::to_string(Line) + " ";
    if (Line != FailAt || Failures <= 0) return;
    --Failures;
    if (Faults) Attempts += *static_cast<volatile int32_t*>(pNowhere);
    rt::Raise(rt::errInvalidProcedureCall);
}

int32_t Sample::Deeper(int32_t Depth) {
    int32_t Result = 0;
    volatile char Frame[256];
    QLT_TRAP(125, "Sample", "Deeper", QLT_LOCALS(Result), qltDumpMembers(), QLT_PARAMS(Depth));
    QLT(130, Frame[Depth % 256] = char(Depth); Result = Deeper(Depth + 1) + Frame[Depth % 256]);
    return Result;
}

__attribute__((no_sanitize("undefined"))) size_t Sample::Length(const char* Text) {
    size_t Result = 0;
    QLT_TRAP(135, "Sample", "Length", QLT_LOCALS(Result), qltDumpMembers(), QLT_NONE);
    QLT(140, Result = std::strlen(Text));
    QLT(145, Result += 1);
    return Result;
}

int32_t Sample::ReadNoexcept(int32_t* Pointer) {
    int32_t Value = 0;
    QLT_TRAP(150, "Sample", "ReadNoexcept", QLT_LOCALS(Value), qltDumpMembers(), QLT_NONE);
    QLT(155, Value = ReadQuietly(Pointer));
    QLT(160, Value += 1);
    return Value;
}

Ending::~Ending() {
    QLT_TRAP(165, "Ending", "Class_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(170, rt::Raise(rt::errPermissionDenied));
    QLT(175, *pReleased = true);
}

std::string Sample::Walk(int32_t Limit) {
    std::string Trail;
    int32_t Item = 0;
    QLT_TRAP(180, "Sample", "Walk", QLT_LOCALS(Trail, Item), qltDumpMembers(), QLT_PARAMS(Limit));
    for (Item = 1; Item <= Limit; ++Item) {
        QLT(185, if (Item % 3 == 0) continue);
        QLT(190, if (Item > 7) break);
        QLT(
            195, ++Attempts; if (Item == 4 && Failures > 0) {
                --Failures;
                rt::Raise(rt::errInvalidProcedureCall);
            } Trail += std::to_string(Item));
    }
    QLT(200, Trail += "|" + std::to_string(Item));
    return Trail;
}

std::string Sample::Choose(int32_t Limit) {
    std::string Trail;
    int32_t Item = 0;
    QLT_TRAP(205, "Sample", "Choose", QLT_LOCALS(Trail, Item), qltDumpMembers(), QLT_PARAMS(Limit));
    while (Item < Limit) {
        QLT(210, ++Item);
        QLT(
            215, switch (Item % 4) {
                case 0:
                    continue;
                case 1:
                    Trail += "a";
                    break;
                default:
                    if (Item == 2 && Failures > 0) {
                        --Failures;
                        rt::Raise(rt::errInvalidProcedureCall);
                    }
                    Trail += "b";
                    break;
            });
        QLT(220, Trail += std::to_string(Item));
    }
    return Trail;
}

int32_t Sample::Abort() {
    int32_t Result = 1;
    QLT_TRAP(225, "Sample", "Abort", QLT_LOCALS(Result), qltDumpMembers(), QLT_NONE);
    QLT(230, if (Result > 0) std::abort());
    return Result;
}

int32_t Sample::FreeTwice() {
    int32_t Result = 2;
    void* Block = nullptr;
    QLT_TRAP(250, "Sample", "FreeTwice", QLT_LOCALS(Result), qltDumpMembers(), QLT_NONE);
    QLT(255, Block = std::malloc(24));
    QLT(260, std::free(Block));
    QLT(265, std::free(*static_cast<void* volatile*>(&Block)));
    return Result;
}

int32_t Sample::RaiseNoexcept() {
    int32_t Result = 3;
    QLT_TRAP(270, "Sample", "RaiseNoexcept", QLT_LOCALS(Result), qltDumpMembers(), QLT_NONE);
    QLT(275, RaiseQuietly());
    return Result;
}

int32_t Sample::Damaged(IDispatch* Gone) {
    int32_t Before = 1;
    IDispatch* Stale = Gone;
    // One object for the process: the rendering abandoned on its fault keeps the reference it took.
    static const rt::ObjPtr<Faulty> kFaulty = rt::New<Faulty>();
    rt::ObjPtr<Faulty> Odd = kFaulty;
    int32_t After = 2;
    QLT_TRAP(280, "Sample", "Damaged", QLT_LOCALS(Before, Stale, Odd, After), qltDumpMembers(),
             QLT_PARAMS(Gone));
    QLT(285, rt::Raise(rt::errInvalidProcedureCall));
    return After;
}

namespace {
// A failure whose text is made when it is read.
class LateText : public std::exception {
  public:
    explicit LateText(const std::function<void()>& Ready) : mReady(Ready) {}
    const char* what() const noexcept override {
        mReady();
        return "Late text";
    }

  private:
    std::function<void()> mReady;
};
}  // namespace

int32_t Sample::FailLate(const std::function<void()>& Ready) {
    int32_t Result = 4;
    QLT_TRAP(290, "Sample", "FailLate", QLT_LOCALS(Result), qltDumpMembers(), QLT_NONE);
    QLT(295, throw LateText(Ready));
    return Result;
}

__attribute__((no_sanitize("undefined"))) int32_t Faulty::Value() const {
    return *static_cast<const volatile int32_t*>(nullptr);
}

const rt::ClassInfo& Faulty::GetClass() const {
    static const rt::ClassInfo info("Faulty", {rt::propget("Value", 0, &Faulty::Value)});
    return info;
}

IDispatch* StaleObject() {
    const size_t size = 1 << 16;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    IDispatch* object = new (memory) Sample;
    munmap(memory, size);
    return object;
}

namespace {
bool WholeEntryIn(const std::string& Log) {
    std::ifstream in(Log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find("</ErrorDetail>") != std::string::npos;
}
}  // namespace

std::string EightThreads(bool Faulting) {
    std::latch start(8);
    int32_t results[8] = {};
    std::vector<std::thread> threads;
    for (int32_t each = 0; each < 8; ++each)
        threads.emplace_back([&start, &results, each, Faulting] {
            modQuilletSupport::qltInitialise();
            auto sample = rt::New<Sample>();
            sample->pCount = each;
            start.arrive_and_wait();
            try {
                results[each] = Faulting ? sample->Fault(nullptr) : sample->Divide(each, 0);
            } catch (const rt::Error& Failure) {
                results[each] = Failure.Number();  // given up in a library
            }
        });
    std::string text;
    for (int32_t each = 0; each < 8; ++each) {
        threads[size_t(each)].join();
        text += (each ? "," : "") + std::to_string(results[each]);
    }
    return text;
}

std::string CaughtWhileAnotherGivesUp(const std::string& Log) {
    std::latch caught(1);
    int32_t results[2] = {};
    auto run = [&results](int32_t each, const std::function<int32_t(Sample&)>& fail) {
        modQuilletSupport::qltInitialise();
        auto sample = rt::New<Sample>();
        sample->pCount = each;
        try {
            results[each] = fail(*sample);
        } catch (const rt::Error& Failure) {
            results[each] = Failure.Number();  // given up in a library
        }
    };
    std::thread late(run, 0, [&](Sample& sample) {
        return sample.FailLate([&] {
            caught.count_down();
            // Read only once the other report is whole in the log, and that thread has had time to give up.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!WholeEntryIn(Log) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        });
    });
    std::thread other(run, 1, [&](Sample& sample) {
        caught.wait();
        return sample.Divide(1, 0);
    });
    late.join();
    other.join();
    return std::to_string(results[0]) + "," + std::to_string(results[1]);
}

const rt::ClassInfo& Sample::GetClass() const {
    static const rt::ClassInfo info("Sample", {rt::propget("Size", 1, &Sample::Size)});
    return info;
}

}  // namespace trapfixture
