// Trapped sample procedures and helpers shared by the trap's test program and its program-flavoured probe.
#pragma once
#include "errortrap/Trap.h"

#include <rt/Object.h>

#include <functional>
#include <string>
#include <vector>

namespace trapfixture {

// A class with members, a dump and trapped methods.
class Sample : public rt::Object {
  public:
    int32_t pCount = 3;
    std::string pName = "probe";
    int32_t Failures = 0;  // how many more times Flaky fails
    int32_t Attempts = 0;

    // Fails (error 11) when Divisor is 0.
    int32_t Divide(int32_t Dividend, int32_t Divisor);
    // Fails with error 5 while Failures > 0; counts attempts.
    std::string Flaky(const std::string& Text);
    // Steps through three statements; the middle one fails once with error 13.
    std::string Steps();
    // A processor fault in a trapped statement.
    int32_t Fault(int32_t* Pointer);
    // Calls Divide: a failure there is reported there, then again here as 65535.
    int32_t Outer(int32_t Divisor);
    // A failure in a procedure without a tail, reported by this caller's statement.
    int32_t CallsUntrapped();
    // Calls itself until the stack runs out.
    int32_t Deeper(int32_t Depth);
    // The length of Text through the C library, which the compiler takes never to throw.
    size_t Length(const char* Text);
    // Reads through a function declared never to throw.
    int32_t ReadNoexcept(int32_t* Pointer);
    // Walks 1..Limit with `continue` and `break` inside trapped statements: multiples of 3 are skipped, the
    // walk stops after 7; appending item 4 fails while Failures > 0. Gives the items taken, "|" and the
    // item the walk stopped at.
    std::string Walk(int32_t Limit);
    // The same with `break` in a switch and `continue` in a while loop.
    std::string Choose(int32_t Limit);
    // Ways the process dies inside a trapped statement: abort(), a double free the C library's heap check
    // catches, error 5 raised inside a function declared never to throw.
    int32_t Abort();
    int32_t FreeTwice();
    int32_t RaiseNoexcept();
    // Fails (error 5) with damaged values among its variables: a stale object, one whose default member
    // faults, between two plain numbers.
    int32_t Damaged(IDispatch* Gone);
    // Fails with a failure whose text is ready only once `Ready` has run: the trap reads the text as it
    // takes the failure, before its report begins.
    int32_t FailLate(const std::function<void()>& Ready);
    // A property whose reader and writer report under the property's name.
    int32_t Size() const;
    void SetSize(int32_t Value);

    // A writer in five steps run by the trap's `Run` (315-335): a check, leaving when Value is pCount,
    // storing it, announcing "Count", repainting. Each run of a step adds its number to Trail; while
    // Failures > 0 the step numbered FailAt fails (error 5, or a processor fault with Faults).
    void SetCount(int32_t Value);
    void PropertyChanged(const std::string& Name);
    void Refresh();
    int32_t FailAt = 0;
    bool Faults = false;
    std::string Trail;

    std::string qltDumpMembers() const { return QLT_MEMBERS(pCount, pName); }
    const rt::ClassInfo& GetClass() const override;

  private:
    void Mark(int32_t Line);
    int32_t* pNowhere = nullptr;
};

int32_t ReadQuietly(const int32_t* Pointer) noexcept;

// An object whose default member faults.
class Faulty : public rt::Object {
  public:
    int32_t Value() const;
    const rt::ClassInfo& GetClass() const override;
};

// A pointer to an object whose memory is gone, as a freed object's may be.
IDispatch* StaleObject();

// Eight threads start together; each installs the filter for itself and calls Divide(Thread, 0) on an
// object of its own (pCount = Thread), which (answered "RetryNext") reports error 11 and then the
// division's fault; or, `Faulting`, Fault(nullptr). Gives the eight results (a give-up's error number)
// joined by ",".
std::string EightThreads(bool Faulting = false);

// Two threads fail: the first in FailLate, whose text is ready only once the log `Log` holds the second's
// report (and a moment after, for that thread to give up); the second in Divide, once the first's failure
// has been caught. Gives the two results joined by ",".
std::string CaughtWhileAnotherGivesUp(const std::string& Log);

// A trapped procedure always inlined into its caller, reading through a function that may not throw.
[[gnu::always_inline]] inline int32_t InlinedRead(int32_t* Pointer) {
    int32_t Value = 7;
    QLT_TRAP(240, "modFixture", "InlinedRead", QLT_LOCALS(Value), QLT_NONE, QLT_NONE);
    QLT(245, Value += ReadQuietly(Pointer));
    return Value;
}

// An object whose end fails in its first statement; the second one marks the release as done.
class Ending {
  public:
    explicit Ending(bool* Released) : pReleased(Released) {}
    ~Ending();
    std::string qltDumpMembers() const { return QLT_MEMBERS(pName); }

  private:
    bool* pReleased;
    std::string pName = "ending";
};

}  // namespace trapfixture
