// The error trap of one component. Built into each component with its own settings:
//   QLT_PROJECT_NAME   the project name handed to the error reporting library
//   QLT_GIVE_UP_RAISES 1: a refused retry raises 65535 (libraries); 0: it ends the program
//   QLT_INSTALLS_FILTER 0: qltInitialise only sets the flag (the error reporting library)
//   QLT_REPORTS_ITSELF 1: a failed statement is not handed over but shown by the component's own
//                      qltLibraryFailure, which raises 65535 (the error reporting library)
#include "errortrap/Trap.h"

#include <rt/App.h>
#include <rt/Boundary.h>
#include <rt/Dispatch.h>
#include <rt/Untrapped.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#ifndef QLT_PROJECT_NAME
#error "QLT_PROJECT_NAME must name the component"
#endif
#ifndef QLT_GIVE_UP_RAISES
#define QLT_GIVE_UP_RAISES 1
#endif
#ifndef QLT_INSTALLS_FILTER
#define QLT_INSTALLS_FILTER 1
#endif
#ifndef QLT_REPORTS_ITSELF
#define QLT_REPORTS_ITSELF 0
#endif

namespace qlt {
// The fault raised for the frame marked pending, until its tail takes it.
thread_local std::exception_ptr tPendingFault;

int32_t FaultNumber(DWORD code) {
    return static_cast<int32_t>((code & 0x8EFu) | 10000u);
}

}  // namespace qlt

namespace modQuilletSupport {

thread_local std::string qltComponentID;
thread_local bool qltHasInitialised = false;
thread_local int32_t qltErrorNumber = 0;
thread_local std::string qltErrorDescription;
thread_local int32_t qltErrorLine = 0;
thread_local std::string qltErrorSource;

namespace {

const char kCrLf[] = "\r\n";

// Objects being rendered on this thread, so a collection that holds itself is not entered again. A
// rendering abandoned on a fault cuts it back to where it was.
thread_local std::vector<IUnknown*> tRenderPath;

std::string FormattingError(int32_t number) {
    return "{Error " + std::to_string(number) + " formatting for output}";
}

std::string TagName(const std::string& name) {
    auto blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

std::string ReplaceNul(const std::string& text) {
    if (text.find('\0') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\0')
            out += "{Null}";
        else
            out += c;
    }
    return out;
}

// The object's enumerator, or nullptr when it is not a collection.
rt::ComPtr<IEnumVARIANT> Enumerator(IDispatch* object) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = object->Invoke(DISPID_NEWENUM, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none,
                                &result, nullptr, nullptr);
    rt::ComPtr<IEnumVARIANT> enumerator;
    if (SUCCEEDED(hr) && (result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) && result.punkVal) {
        IEnumVARIANT* raw = nullptr;
        if (SUCCEEDED(result.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&raw))))
            enumerator = rt::ComPtr<IEnumVARIANT>::Attach(raw);
    }
    VariantClear(&result);
    return enumerator;
}

IUnknown* Identity(IDispatch* object) {
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return object;
    unknown->Release();  // only the address is kept, to compare identities
    return unknown;
}

void AppendArray(std::string& out, const std::string& name, const rt::Variant& value, int32_t depth,
                 int32_t indent) {
    const rt::Array& array = value.AsArray();
    out.append(indent, ' ');
    out += '<';
    out += name;
    out += '>';
    out += kCrLf;
    if (qltDimensionUninitialised(value, 1)) {
        out += "{UnInitialised Array}";
    } else {
        int32_t dims = 0;
        while (dims < 64 && !qltDimensionUninitialised(value, dims + 1)) ++dims;
        // Every index tuple with the first index slowest: rows, then columns.
        std::vector<int32_t> index(dims);
        bool empty = false;
        for (int32_t d = 0; d < dims; ++d) {
            index[d] = array.LBound(d + 1);
            if (array.UBound(d + 1) < index[d]) empty = true;
        }
        while (!empty) {
            std::string element = name + " Index=\"";
            for (int32_t d = 0; d < dims; ++d) {
                if (d) element += ',';
                element += std::to_string(index[d]);
            }
            element += '"';
            out += qltFormatVariable(element, array.At(index), depth - 1, indent + 2);
            int32_t d = dims - 1;
            while (d >= 0 && index[d] == array.UBound(d + 1)) {
                index[d] = array.LBound(d + 1);
                --d;
            }
            if (d < 0) break;
            ++index[d];
        }
    }
    out.append(indent, ' ');
    out += "</";
    out += TagName(name);
    out += '>';
    out += kCrLf;
}

std::string ValueText(const std::string& name, const rt::Variant& value, int32_t indent) {
    switch (value.Kind()) {
        case rt::vbEmpty:
            return "{Empty}";
        case rt::vbNull:
            return "{Null}";
        case rt::vbError:
            return "";
        case rt::vbUserDefinedType:
            return "{UDT - " + value.RecordTypeName() + "}";
        case rt::vbDataObject:
            return value.AsUnknown() ? "{DataObject}" : "{Nothing}";
        default:
            break;
    }
    IDispatch* object = value.AsObject();
    if (!object) return "{Nothing}";
    IUnknown* identity = Identity(object);
    if (std::find(tRenderPath.begin(), tRenderPath.end(), identity) != tRenderPath.end())
        return "{" + value.TypeName() + "}";
    rt::ComPtr<IEnumVARIANT> items = Enumerator(object);
    if (!items) return "{" + value.TypeName() + "}";

    tRenderPath.push_back(identity);
    struct Leave {
        ~Leave() { tRenderPath.pop_back(); }
    } leave;
    std::string out = kCrLf;
    int32_t position = 0;
    for (;;) {
        VARIANT item;
        VariantInit(&item);
        ULONG fetched = 0;
        if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) {
            VariantClear(&item);
            break;
        }
        rt::Variant itemValue;
        try {
            itemValue = rt::FromVARIANT(item);
        } catch (...) {
            VariantClear(&item);
            throw;
        }
        VariantClear(&item);
        ++position;
        out += qltFormatVariable(name + "[" + std::to_string(position) + "]", itemValue, 3, indent + 2);
    }
    out.append(indent, ' ');
    return out;
}

}  // namespace

void qltSaveError(const rt::Error& err, int32_t line) {
    qltErrorNumber = err.Number();
    qltErrorDescription = err.Description();
    qltErrorLine = line;
    qltErrorSource = err.Source();
}

// Runs `render(context)` so that no failure of it leaves: an exception gives the formatting-error text of
// its number, and so does a processor fault on a damaged value (a freed or stale object, a default member
// that faults), which the fault handler brings back here before any filter sees it. What the abandoned
// rendering held is not released: the value was damaged already.
std::string Guarded(std::string (*render)(const void*), const void* context) {
    platform::FaultGuard guard;
    guard.outer = platform::tFaultGuard;
    const size_t path = tRenderPath.size();
    if (sigsetjmp(guard.place, 1) != 0) {
        tRenderPath.resize(path);
        return FormattingError(qlt::FaultNumber(guard.code));
    }
    platform::tFaultGuard = &guard;
    std::string text;
    try {
        text = render(context);
    } catch (...) {
        text = FormattingError(qlt::CurrentError().Number());
    }
    platform::tFaultGuard = guard.outer;
    return text;
}

namespace {

struct Entry {
    const std::string& Name;
    const rt::Variant& Value;
    int32_t Depth;
    int32_t Indent;
};

std::string FormatEntry(const void* context) {
    const auto& [Name, Value, Depth, Indent] = *static_cast<const Entry*>(context);
    {
        rt::Variant value = Value;
        // An object with a default value readable without arguments counts as that value.
        if (value.IsObject() && !value.IsNothing()) {
            try {
                rt::Variant inner = value.DefaultValue();
                value = std::move(inner);
            } catch (...) {
            }
        }
        if (value.IsArray()) {
            std::string out;
            AppendArray(out, Name, value, Depth, Indent);
            return out;
        }
        std::string out(static_cast<size_t>(Indent > 0 ? Indent : 0), ' ');
        out += '<';
        out += Name;
        out += '>';
        switch (value.Kind()) {
            case rt::vbEmpty:
            case rt::vbNull:
            case rt::vbObject:
            case rt::vbDataObject:
            case rt::vbUserDefinedType:
            case rt::vbError:
                out += ValueText(Name, value, Indent);
                break;
            default:
                out += ReplaceNul(value.AsString());
                break;
        }
        out += "</";
        out += TagName(Name);
        out += '>';
        out += kCrLf;
        return out;
    }
}

}  // namespace

std::string qltFormatVariable(const std::string& Name, const rt::Variant& Value, int32_t Depth,
                              int32_t Indent) {
    const Entry entry{Name, Value, Depth, Indent};
    return Guarded(&FormatEntry, &entry);
}

bool qltDimensionUninitialised(const rt::Variant& Value, int32_t Dimension) {
    try {
        (void)Value.AsArray().LBound(Dimension);
        return false;
    } catch (const rt::Error& e) {
        return e.Number() == rt::errSubscriptOutOfRange;
    } catch (...) {
        return false;
    }
}

std::string qltDumpGlobals() {
    std::string out = qltComponentGlobals();
    out += qltFormatVariable("qltComponentID", rt::Variant(qltComponentID), 99, 4);
    out += qltFormatVariable("qltHasInitialised", rt::Variant(qltHasInitialised), 99, 4);
    out += qltFormatVariable("qltErrorNumber", rt::Variant(qltErrorNumber), 99, 4);
    out += qltFormatVariable("qltErrorDescription", rt::Variant(qltErrorDescription), 99, 4);
    out += qltFormatVariable("qltErrorLine", rt::Variant(qltErrorLine), 99, 4);
    out += qltFormatVariable("qltErrorSource", rt::Variant(qltErrorSource), 99, 4);
    return out;
}

std::string qltHandleError(int32_t ErrorNumber, const std::string& ModuleName, const std::string& RoutineName,
                           const std::string& Description, int32_t LineNumber, const std::string& LocalsText,
                           const std::string& MembersText, const std::string& ParametersText) {
    rt::ComPtr<IDispatch> handler = rt::CreateObject("orbalt.Error");
    std::string context;
    context.reserve(LocalsText.size() + MembersText.size() + ParametersText.size() + 512);
    context += "<Variables>\r\n<LocalVariables>\r\n";
    context += LocalsText;
    context += "</LocalVariables>\r\n<ModuleVariables>\r\n";
    context += MembersText;
    context += "</ModuleVariables>\r\n<GlobalVariables>\r\n";
    context += qltDumpGlobals();
    context += "</GlobalVariables>\r\n</Variables>\r\n<Parameters>\r\n";
    context += ParametersText;
    context += "</Parameters>";
    const rt::Application& app = rt::App();
    std::string version = std::to_string(app.Major()) + "." + std::to_string(app.Minor()) + "." +
                          std::to_string(app.Revision());
    rt::Invoke(handler.Get(), "ErrorHandler", rt::Variant(ErrorNumber), rt::Variant(QLT_PROJECT_NAME),
               rt::Variant(ModuleName), rt::Variant(RoutineName), rt::Variant(Description),
               rt::Variant(LineNumber), rt::Variant(context), rt::Variant(version));
    return rt::Get(handler.Get(), "Action").AsString();
}

void qltInitialise() {
    if (qltHasInitialised) return;
#if QLT_INSTALLS_FILTER
    SetUnhandledExceptionFilter(&qltExceptionFilter);
#endif
    qltHasInitialised = true;
}

LONG qltExceptionFilter(EXCEPTION_POINTERS* ExceptionInfo) {
    // Whichever component installed last, the innermost armed trap's own component takes the fault.
    platform::TrapFrame* frame = platform::tInnermostTrap;
    if (frame && frame->site->owner != &qlt::kOwner) return frame->site->owner->filter(ExceptionInfo);
    const EXCEPTION_RECORD* record = ExceptionInfo->ExceptionRecord;
    while (record->ExceptionRecord) record = record->ExceptionRecord;
    DWORD code = record->ExceptionCode;
    rt::Error failure(qlt::FaultNumber(code), qltExceptionName(code), "qltExceptionFilter");
    if (!frame) {
#if QLT_GIVE_UP_RAISES
        // The host's own code: its fault is none of this library's business.
        return EXCEPTION_CONTINUE_SEARCH;
#else
        rt::ReportUntrapped(failure);
#endif
    }
    qlt::tPendingFault = std::make_exception_ptr(failure);
    frame->faultPending = 1;
    // Where no exception can reach the statement's tail (no stack left, a frame that may not throw, code
    // the compiler took never to fail, an exception that may not be continued such as an abort), the
    // procedure reports from here and the program ends.
    if ((ExceptionInfo->ExceptionRecord->ExceptionFlags & EXCEPTION_NONCONTINUABLE) ||
        (ExceptionInfo->ContextRecord &&
         (code == EXCEPTION_STACK_OVERFLOW || !platform::FaultReachesTrap(frame))))
        qlt::kOwner.lastResort(frame);
    std::rethrow_exception(qlt::tPendingFault);
}

std::string qltExceptionName(DWORD Code) {
    struct Name {
        DWORD code;
        const char* name;
    };
    static const Name kNames[] = {
        {0x80000001u, "Guard Page Violation"},
        {0x80000002u, "Data Type Misalignment"},
        {0x80000003u, "Breakpoint"},
        {0x80000004u, "Single Step"},
        {0xC0000005u, "Access Violation"},
        {0xC0000006u, "In Page Error"},
        {0xC0000008u, "Invalid Handle"},
        {0xC000001Du, "Illegal Instruction"},
        {0xC0000025u, "Non Continuable Exception"},
        {0xC0000026u, "Invalid Disposition"},
        {0xC000008Cu, "Array Bounds Exceeded"},
        {0xC000008Du, "Float Denormal Operand"},
        {0xC000008Eu, "Divide By Zero"},
        {0xC000008Fu, "Floating Point Inexact Result"},
        {0xC0000090u, "Invalid Operation"},
        {0xC0000091u, "Float Overflow"},
        {0xC0000092u, "Float Stack Check"},
        {0xC0000093u, "Float Underflow"},
        {0xC0000094u, "Integer Divide By Zero"},
        {0xC0000095u, "Integer Overflow"},
        {0xC0000096u, "Privileged Instruction"},
        {0xC00000FDu, "Stack Overflow"},
        {0xC000013Au, "Control-C Exit"},
    };
    for (const Name& n : kNames)
        if (n.code == Code) return n.name;
    char text[32];
    std::snprintf(text, sizeof text, "Unknown (&H%08X)", static_cast<unsigned>(Code));
    return text;
}

}  // namespace modQuilletSupport

namespace qlt {

namespace {

struct Variable {
    const char* name;
    const void* value;
    rt::Variant (*convert)(const void*);
};

std::string FormatVariable(const void* context) {
    const auto& variable = *static_cast<const Variable*>(context);
    return modQuilletSupport::qltFormatVariable(variable.name, variable.convert(variable.value), 99, 4);
}

}  // namespace

std::string Rendered(const char* name, const void* value, rt::Variant (*convert)(const void*)) {
    const Variable variable{name, value, convert};
    return modQuilletSupport::Guarded(&FormatVariable, &variable);
}

std::string FixedEntry(std::string_view name, std::string_view text) {
    std::string out;
    out.reserve(name.size() * 2 + text.size() + 5);
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
    return out;
}

std::string Dump(std::initializer_list<std::string> entries) {
    size_t size = 0;
    for (const auto& e : entries) size += e.size();
    std::string out;
    out.reserve(size);
    for (const auto& e : entries) out += e;
    return out;
}

std::string List(std::initializer_list<std::string> entries) {
    if (entries.size() == 0) return "{None}";
    return Dump(entries);
}

rt::Error CurrentError() {
    try {
        throw;
    } catch (const rt::Error& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return rt::Error(rt::errOutOfMemory, rt::ErrorText(rt::errOutOfMemory));
    } catch (const std::exception& e) {
        return rt::Error(51, e.what());
    } catch (...) {
        return rt::Error(51, rt::ErrorText(51));
    }
}

namespace {
// Errors on their way to a report on the threads of the component, counted from the moment a trap caught
// them, so a give-up waits also for a report that has not begun yet; and those of this thread.
std::mutex gUnderWayLock;
std::condition_variable gUnderWayEnded;
int gUnderWay = 0;
thread_local int tUnderWay = 0;

struct UnderWay {
    UnderWay() {
        const std::lock_guard hold(gUnderWayLock);
        ++gUnderWay;
        ++tUnderWay;
    }
    ~UnderWay() {
        {
            const std::lock_guard hold(gUnderWayLock);
            --gUnderWay;
            --tUnderWay;
        }
        gUnderWayEnded.notify_all();
    }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
};

// The program ends: no window's closing handler and no object's destructor runs. Reports other threads
// are making are made first, or their log entries would be lost half written; a report never takes longer
// than its diagnosis request may.
[[noreturn]] void EndProgram() {
    {
        std::unique_lock hold(gUnderWayLock);
        // This thread's own reports go no further, and the threads giving up with it wait for them no more.
        gUnderWay -= std::exchange(tUnderWay, 0);
        gUnderWayEnded.notify_all();
        gUnderWayEnded.wait_for(hold, std::chrono::seconds(60), [] { return gUnderWay == 0; });
    }
    std::fflush(nullptr);
    std::_Exit(1);
}
}  // namespace

void GiveUp() {
#if QLT_GIVE_UP_RAISES
    throw rt::Error(rt::errAlreadyReported);
#else
    EndProgram();
#endif
}

namespace {

rt::Error PendingFault() {
    try {
        std::rethrow_exception(tPendingFault);
    } catch (...) {
        return CurrentError();
    }
}

void SettleFault(platform::TrapFrame* frame) {
    frame->faultPending = 0;
    tPendingFault = nullptr;
}

// The process ends after a hand-over failed where nothing can take its failure (inside a catch block): the
// default treatment shows it, unless it is the error reporting library's 65535, whose failure message
// has been shown already.
[[noreturn]] void EndAfterFailedHandOver() {
    rt::Error failure = CurrentError();
    if (failure.Number() != rt::errAlreadyReported) rt::ReportUntrapped(failure);
    EndProgram();
}

// Inside a catch block, for a hand-over that failed: in a program, the error reporting library's 65535
// means it could not report and has shown its failure message; the program gives up there, rather than
// run on and fail into a library that cannot report. Any other failure leaves the tail as it is.
void HandOverFailed() {
#if !QLT_GIVE_UP_RAISES
    if (CurrentError().Number() == rt::errAlreadyReported) GiveUp();
#endif
}

// What ends the process where no fault was raised for the trap: the exception on its way to
// std::terminate, or else a fail-fast end.
rt::Error EndingFailure() {
    if (std::current_exception()) return CurrentError();
    const DWORD code = STATUS_STACK_BUFFER_OVERRUN;
    return rt::Error(FaultNumber(code), modQuilletSupport::qltExceptionName(code), "qltExceptionFilter");
}

// A failure that cannot go on to its statement's tail (a fault no exception can carry there, an abort, an
// exception ending in std::terminate): reported, then the program ends.
[[noreturn]] void LastResort(platform::TrapFrame* frame) {
    const UnderWay busy;
    auto* trap = static_cast<Trap*>(frame);
    rt::Error failure = tPendingFault ? PendingFault() : EndingFailure();
    SettleFault(frame);
    try {
        trap->Report(failure, frame->line);
    } catch (...) {
        EndAfterFailedHandOver();
    }
    EndProgram();
}

}  // namespace

const platform::TrapOwner kOwner{&modQuilletSupport::qltExceptionFilter, &LastResort};

void FailureSkipped() noexcept {
    platform::TrapFrame* frame = platform::tInnermostTrap;
    if (frame && frame->site->owner == &kOwner && frame->faultPending) SettleFault(frame);
}

#if !QLT_REPORTS_ITSELF
namespace {

// A failure raised inside the component without a source of its own comes from the component, or from
// the component and class (standard modules are named "mod...").
rt::Error WithSource(const rt::Error& failure, const char* module) {
    if (!failure.Source().empty() || failure.Number() == rt::errAlreadyReported) return failure;
    rt::Error named = failure;
    std::string source = QLT_PROJECT_NAME;
    if (std::strncmp(module, "mod", 3) != 0) source += std::string(".") + module;
    named.SetSource(std::move(source));
    return named;
}

}  // namespace
#endif

std::string Trap::Report(const rt::Error& failure, int32_t line) const {
#if QLT_REPORTS_ITSELF
    qltLibraryFailure(site().module, site().procedure, line, failure);
#else
    modQuilletSupport::qltSaveError(WithSource(failure, site().module), line);
    std::string locals = site().render(mContext, 0);
    std::string members = site().render(mContext, 1);
    std::string params = site().render(mContext, 2);
    return modQuilletSupport::qltHandleError(modQuilletSupport::qltErrorNumber, site().module,
                                             site().procedure, modQuilletSupport::qltErrorDescription,
                                             modQuilletSupport::qltErrorLine, locals, members, params);
#endif
}

Answer Trap::Fail(int32_t line) {
    // Under way from here, before anything of the report runs: a give-up on another thread waits for it.
    const UnderWay busy;
    if (faultPending) SettleFault(this);
    if (std::strcmp(site().procedure, "Class_Terminate") == 0) return EndFailed(line);
    std::string answer;
    try {
        answer = Report(CurrentError(), line);
    } catch (...) {
        HandOverFailed();
        throw;
    }
    if (answer == "Retry") return Answer::Retry;
    if (answer == "RetryNext") return Answer::RetryNext;
    GiveUp();
}

Answer Trap::EndFailed(int32_t line) {
    // The end runs inside a destructor, which nothing may leave by an exception: neither a give-up nor a
    // failed hand-over passes it. The rest of the release still runs, as after "RetryNext".
    std::string answer;
    try {
        answer = Report(CurrentError(), line);
    } catch (...) {
        HandOverFailed();
        return Answer::RetryNext;
    }
    if (answer == "Retry") return Answer::Retry;
#if !QLT_GIVE_UP_RAISES
    if (answer != "RetryNext") GiveUp();
#endif
    return Answer::RetryNext;
}

void Trap::TailSkipped() noexcept {
    // Only while the fault is on its way out: a fault some callee settled itself is no failure here.
    if (std::uncaught_exceptions() == 0) {
        SettleFault(this);
        return;
    }
    const UnderWay busy;
    rt::Error failure = PendingFault();
    std::exception_ptr inFlight = tPendingFault;
    SettleFault(this);
    try {
        (void)Report(failure, line);
    } catch (...) {
#if !QLT_GIVE_UP_RAISES
        EndAfterFailedHandOver();
#endif
    }
    // The statement cannot be run again nor gone past from here: the give-up follows. A library's callers
    // receive the failure already reported, as 65535.
#if QLT_GIVE_UP_RAISES
    try {
        std::rethrow_exception(inFlight);
    } catch (rt::Error& travelling) {
        travelling = rt::Error(rt::errAlreadyReported);
    } catch (...) {
    }
#else
    EndProgram();
#endif
}

}  // namespace qlt
