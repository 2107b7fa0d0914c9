// The error tail of a trapped procedure, as macros:
//
//   QLT_TRAP(540, "Tessity", "CheckForUpdate", QLT_LOCALS(Data, URL, (Version, "{VS_FIXEDFILEINFO}")),
//            qltDumpMembers(), QLT_PARAMS(ProductCode));
//   QLT(545, if (!pLoggedIn) return tsrNotLoggedIn);
//   QLT(550, URL = FillTemplate(DataURL, ProductCode, pUserId));
//
// The renderers run only on failure; on the normal path a statement costs nothing but its own code.
// See errortrap/README.md.
#pragma once
#include "errortrap/modQuilletSupport.h"

#include <rt/ObjPtr.h>
#include <rt/Variant.h>
#include <shell/ExceptionFilter.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qlt {

enum class Answer { Retry, RetryNext };

// Values the renderer takes. Anything else is a record, enumeration or outside type and gets a fixed entry.
inline rt::Variant ToVariant(const rt::Variant& v) {
    return v;
}
inline rt::Variant ToVariant(const std::string& v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(const char* v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(bool v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(int16_t v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(int32_t v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(uint8_t v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(float v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(double v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(const rt::Array& v) {
    return rt::Variant(v);
}
inline rt::Variant ToVariant(IDispatch* v) {
    return rt::Variant(v);
}
template <class T>
rt::Variant ToVariant(const rt::ObjPtr<T>& v) {
    return v.ToVariant();
}
// Other whole numbers (DWORD, COLORREF, size_t, 64-bit): their value, as text where it leaves the 32-bit
// range.
template <std::integral T>
requires(!std::is_same_v<T, bool>) rt::Variant ToVariant(T v) {
    if (std::in_range<int32_t>(v)) return rt::Variant(static_cast<int32_t>(v));
    return rt::Variant(std::to_string(v));
}
// Handles (HDC, HWND, HKEY, ...) and other plain pointers: their number; a handle is its low 32 bits.
template <class T>
requires(!std::is_convertible_v<T*, const IUnknown*> &&
         !std::is_same_v<std::remove_cv_t<T>, char>) rt::Variant ToVariant(T* v) {
    return rt::Variant(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v))));
}

template <class T>
concept Renderable = !std::is_enum_v<T> && requires(const T& v) {
    { ToVariant(v) } -> std::same_as<rt::Variant>;
};

std::string FixedEntry(std::string_view name, std::string_view text);

// One variable's entry, depth 99 and indent 4. Nothing leaves it: a failure, or a fault on a damaged
// value, gives the formatting-error text in place of the entry.
std::string Rendered(const char* name, const void* value, rt::Variant (*convert)(const void*));
template <class T>
rt::Variant Convert(const void* value) {
    return ToVariant(*static_cast<const T*>(value));
}

// A local or member variable.
template <class T>
std::string Local(const char* name, const T& value) {
    if constexpr (Renderable<T>)
        return Rendered(name, &value, &Convert<T>);
    else
        return FixedEntry(name, "{Cannot dump external UDTs}");
}

// A parameter: records, enumerations and outside classes are not rendered.
template <class T>
std::string Param(const char* name, const T& value) {
    if constexpr (Renderable<T>)
        return Rendered(name, &value, &Convert<T>);
    else
        return FixedEntry(name, "{Can't dump UDT parameters}");
}

// Entries joined with nothing between; "{None}" when there are none.
std::string List(std::initializer_list<std::string> entries);
// Member dumps join the same way but an empty dump is empty.
std::string Dump(std::initializer_list<std::string> entries);

// What every trap of this component does with a fault (the same table for all its procedures).
extern const platform::TrapOwner kOwner;

// The fixed part of one procedure's trap, a constant: the component's table, the module and procedure
// names and the renderer of its three texts (0 locals, 1 members, 2 parameters), which runs only when a
// statement fails.
struct Site : platform::TrapSite {
    using Renderer = std::string (*)(const void* context, int part);
    const char* module;
    const char* procedure;
    Renderer render;
};

template <class R>
std::string Render(const void* context, int part) {
    return (*static_cast<const R*>(context))(part);
}

// The armed trap of one procedure, in the thread's chain of armed traps for as long as the procedure runs.
// On the normal path it costs the chain link and a store of the running statement's number.
class Trap : public platform::TrapFrame {
  public:
    Trap(int32_t firstLine, const Site* site, const void* context)
        : platform::TrapFrame{platform::tInnermostTrap, site, firstLine, 0}, mContext(context) {
        platform::tInnermostTrap = this;
        // The frame must be complete in memory before any statement runs, even where the optimiser sees no
        // call that could read it (a callee it takes never to throw can still fault).
        asm volatile("" ::: "memory");
    }
    ~Trap() {
        platform::tInnermostTrap = outer;
        // A fault meant for this procedure left it without passing its tail.
        if (__builtin_expect(faultPending != 0, 0)) TailSkipped();
    }
    Trap(const Trap&) = delete;
    Trap& operator=(const Trap&) = delete;

    // The statement about to run.
    void At(int32_t statement) { *static_cast<volatile int32_t*>(&line) = statement; }

    // Runs the tail for the exception being handled (call only inside a catch block). Returns what to do,
    // or gives up: ends the program or raises 65535, as the component's build decides.
    Answer Fail(int32_t line);

    // Reports `failure` at the running statement and returns the answer of the error reporting library.
    std::string Report(const rt::Error& failure, int32_t line) const;

    // Several statements of one shape under the trap, step i numbered lines[i] (write the numbers with
    // QLT_STEPS). Each step runs as QLT would run it: a failure reports its own number, "Retry" runs that
    // step again, "RetryNext" goes on with the next step, any other answer gives up. A step returning false
    // leaves: no later step runs and Run returns false, for the procedure to return.
    template <size_t N, class... Step>
    requires(sizeof...(Step) == N) bool Run(const std::array<int32_t, N>& lines, Step&&... steps) {
        return RunSteps(lines, std::index_sequence_for<Step...>{}, steps...);
    }

  private:
    template <size_t N, size_t... I, class... Step>
    bool RunSteps(const std::array<int32_t, N>& lines, std::index_sequence<I...>, Step&... steps) {
        return (RunStep(lines[I], steps) && ...);
    }
    template <class Step>
    bool RunStep(int32_t line, Step& step) {
        for (;;) {
            At(line);
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
                    std::invoke(step);
                    return true;
                } else {
                    return static_cast<bool>(std::invoke(step));
                }
            } catch (...) {
                if (Fail(line) != Answer::Retry) return true;
            }
        }
    }

    void TailSkipped() noexcept;
    // A failure in an object's end: reported, and it goes no further than the object's release.
    Answer EndFailed(int32_t line);

    const Site& site() const { return *static_cast<const Site*>(platform::TrapFrame::site); }

    // A component that reports its failures itself renders no variables, and so never reads it.
    [[maybe_unused]] const void* mContext;
};

// The exception being handled as a run-time error (processor faults arrive as rt::Error already).
rt::Error CurrentError();

// The run-time error number of a processor exception code: (code And &H8EF) Or 10000.
int32_t FaultNumber(DWORD code);

// A failure passed silently: a fault raised for the innermost procedure is settled.
void FailureSkipped() noexcept;

// Gives up after a failure was reported and not retried.
[[noreturn]] void GiveUp();

}  // namespace qlt

// --- Macro plumbing --------------------------------------------------------------------------------------

#define QLT_CAT_(a, b) a##b
#define QLT_CAT(a, b) QLT_CAT_(a, b)

// An argument in parentheses, "(Name, "fixed text")", is a fixed entry; a plain name is rendered.
#define QLT_IS_PAREN(x) QLT_IS_PAREN_CHECK_(QLT_IS_PAREN_PROBE_ x)
#define QLT_IS_PAREN_PROBE_(...) ~, 1,
#define QLT_IS_PAREN_CHECK_(...) QLT_IS_PAREN_PICK_(__VA_ARGS__, 0, ~)
#define QLT_IS_PAREN_PICK_(x, n, ...) n

#define QLT_FIXED_(name, text) ::qlt::FixedEntry(#name, text)
#define QLT_LOCAL_0(x) ::qlt::Local(#x, x)
#define QLT_LOCAL_1(x) QLT_FIXED_ x
#define QLT_LOCAL_ENTRY(x) QLT_CAT(QLT_LOCAL_, QLT_IS_PAREN(x))(x)
#define QLT_PARAM_0(x) ::qlt::Param(#x, x)
#define QLT_PARAM_1(x) QLT_FIXED_ x
#define QLT_PARAM_ENTRY(x) QLT_CAT(QLT_PARAM_, QLT_IS_PAREN(x))(x)

#define QLT_EXPAND_(x) x
#define QLT_FE_1(m, x) m(x)
#define QLT_FE_2(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_1(m, __VA_ARGS__))
#define QLT_FE_3(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_2(m, __VA_ARGS__))
#define QLT_FE_4(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_3(m, __VA_ARGS__))
#define QLT_FE_5(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_4(m, __VA_ARGS__))
#define QLT_FE_6(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_5(m, __VA_ARGS__))
#define QLT_FE_7(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_6(m, __VA_ARGS__))
#define QLT_FE_8(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_7(m, __VA_ARGS__))
#define QLT_FE_9(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_8(m, __VA_ARGS__))
#define QLT_FE_10(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_9(m, __VA_ARGS__))
#define QLT_FE_11(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_10(m, __VA_ARGS__))
#define QLT_FE_12(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_11(m, __VA_ARGS__))
#define QLT_FE_13(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_12(m, __VA_ARGS__))
#define QLT_FE_14(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_13(m, __VA_ARGS__))
#define QLT_FE_15(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_14(m, __VA_ARGS__))
#define QLT_FE_16(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_15(m, __VA_ARGS__))
#define QLT_FE_17(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_16(m, __VA_ARGS__))
#define QLT_FE_18(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_17(m, __VA_ARGS__))
#define QLT_FE_19(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_18(m, __VA_ARGS__))
#define QLT_FE_20(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_19(m, __VA_ARGS__))
#define QLT_FE_21(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_20(m, __VA_ARGS__))
#define QLT_FE_22(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_21(m, __VA_ARGS__))
#define QLT_FE_23(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_22(m, __VA_ARGS__))
#define QLT_FE_24(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_23(m, __VA_ARGS__))
#define QLT_FE_25(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_24(m, __VA_ARGS__))
#define QLT_FE_26(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_25(m, __VA_ARGS__))
#define QLT_FE_27(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_26(m, __VA_ARGS__))
#define QLT_FE_28(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_27(m, __VA_ARGS__))
#define QLT_FE_29(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_28(m, __VA_ARGS__))
#define QLT_FE_30(m, x, ...) m(x), QLT_EXPAND_(QLT_FE_29(m, __VA_ARGS__))
#define QLT_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, \
                   _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, n, ...)                        \
    n
#define QLT_COUNT(...)                                                                                      \
    QLT_EXPAND_(QLT_COUNT_(__VA_ARGS__, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, \
                           13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0))
#define QLT_FOR_EACH(m, ...) QLT_EXPAND_(QLT_CAT(QLT_FE_, QLT_COUNT(__VA_ARGS__))(m, __VA_ARGS__))

// --- The macros procedures use ----------------------------------------------------------------------------

// Nothing to list: the locals, members or parameters text "{None}".
#define QLT_NONE ::std::string("{None}")

// The locals (or parameters) in declaration order; "(Name, "text")" stands for a fixed entry.
#define QLT_LOCALS(...) ::qlt::List({QLT_FOR_EACH(QLT_LOCAL_ENTRY, __VA_ARGS__)})
#define QLT_PARAMS(...) ::qlt::List({QLT_FOR_EACH(QLT_PARAM_ENTRY, __VA_ARGS__)})

// The body of a generated member dump: `std::string qltDumpMembers() const { return QLT_MEMBERS(a, b); }`.
#define QLT_MEMBERS(...) ::qlt::Dump({QLT_FOR_EACH(QLT_LOCAL_ENTRY, __VA_ARGS__)})

// Arms the procedure's trap; `line` is the procedure's first number. `locals`, `members` and `params` are
// expressions giving their texts; they are evaluated only when a statement fails, with the values the
// variables have then.
#define QLT_TRAP(line, module, procedure, locals, members, params)                  \
    const auto qltRender_ = [&](int qltPart_) -> ::std::string {                    \
        if (qltPart_ == 0) return locals;                                           \
        if (qltPart_ == 1) return members;                                          \
        return params;                                                              \
    };                                                                              \
    static constexpr ::qlt::Site qltSite_{                                          \
        {&::qlt::kOwner}, module, procedure, &::qlt::Render<decltype(qltRender_)>}; \
    ::qlt::Trap qltTrap_(line, &qltSite_, &qltRender_)

// One statement under the trap. "Retry" runs it again, "RetryNext" goes on after it. The retry is a jump
// back to the statement's own label rather than a loop, so that a `break` or `continue` in the statement
// acts on the procedure's own loop. The number is stored where the statement can fail, so that a fault the
// compiler did not expect still finds its statement.
#define QLT(line, ...) QLT_STATEMENT_(line, QLT_CAT(qltRetry_, __COUNTER__), __VA_ARGS__)
#define QLT_STATEMENT_(line, label, ...)                                 \
    label : {                                                            \
        qltTrap_.At(line);                                               \
        try {                                                            \
            __VA_ARGS__;                                                 \
        } catch (...) {                                                  \
            if (qltTrap_.Fail(line) == ::qlt::Answer::Retry) goto label; \
        }                                                                \
    }

// The numbers of the steps of one `Trap::Run`, in the order the steps run:
//   qltTrap_.Run(QLT_STEPS(32025, 32030), [&] { return Value != pValue; }, [&] { pValue = Value; });
// scripts/check-lines reads each number as a statement's.
#define QLT_STEPS(...) (::std::array<int32_t, QLT_COUNT(__VA_ARGS__)>{__VA_ARGS__})

// Marks where a procedure without a tail begins, for the numbering.
#define QLT_NOTRAP(line, module, procedure) static_assert(true)

// A number of a file that two components share: an offset added to the build's base.
#define QLT_L(offset) (QLT_LINE_BASE + (offset))

// One statement of a stretch whose failures pass silently (a fault raised for the procedure is settled).
#define QLT_SKIP(line, ...)      \
    try {                        \
        __VA_ARGS__;             \
    } catch (...) {              \
        ::qlt::FailureSkipped(); \
    }

// One statement outside the trap (a procedure without a tail, or a stretch under its own handler): a
// failure leaves the procedure and the caller's statement reports it.
#define QLT_PASS(line, ...) __VA_ARGS__
