// Calls by name: the round trip through IDispatch and the error mapping back to run-time errors.
#include <gtest/gtest.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "rt/Boundary.h"
#include "rt/Dispatch.h"
#include "rt/Object.h"

namespace {

using rt::Variant;

// Stands in for the error object the trap calls: ErrorHandler with eight arguments, Action.
class Handler : public rt::Object {
  public:
    // Records all eight arguments joined by '|' so one string compare checks their order and
    // conversion, then picks the Action the caller reads next: Cancel for 65535, Retry for any
    // other number.
    void ErrorHandler(int32_t number, const std::string& project, const std::string& module,
                      const std::string& procedure, const std::string& description, int32_t line,
                      const std::string& context, const std::string& version) {
        mSeen = std::to_string(number) + "|" + project + "|" + module + "|" + procedure + "|" + description +
                "|" + std::to_string(line) + "|" + context + "|" + version;
        mAction = number == 65535 ? "Cancel" : "Retry";
    }
    std::string Action() const { return mAction; }
    void SetAction(const std::string& a) { mAction = a; }
    // Takes both Variants by reference, so a client passing VT_BYREF arguments sees the exchange
    // in its own variables.
    void Swap(Variant& a, Variant& b) { std::swap(a, b); }
    void Raise(int32_t number) {
        throw rt::Error(number, "raised " + std::to_string(number), "Test.Handler");
    }
    // A left-out Greeting arrives as a Missing variant, not as an empty string, and falls back to
    // Hello.
    std::string Greet(const std::string& name, const Variant& greeting) {
        return (greeting.IsMissing() ? std::string("Hello") : greeting.AsString()) + ", " + name;
    }
    rt::ObjPtr<Handler> Self() { return rt::ObjPtr<Handler>(this); }
    std::string mSeen, mAction;

    // Built once on first call. The dispatch ids are what GetIDsOfNames hands out. The Action get
    // and put share id 2, so one name serves both reading and assignment. Opt marks Greeting as a
    // parameter a caller may leave out.
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info(
            "Handler", {
                           rt::method("ErrorHandler", 1, &Handler::ErrorHandler,
                                      {"Number", "Project", "Module", "Procedure", "Description", "Line",
                                       "Context", "Version"}),
                           rt::propget("Action", 2, &Handler::Action),
                           rt::propput("Action", 2, &Handler::SetAction, {"RHS"}),
                           rt::method("Swap", 3, &Handler::Swap, {"A", "B"}),
                           rt::method("Raise", 4, &Handler::Raise, {"Number"}),
                           rt::method("Greet", 5, &Handler::Greet, {"Name", rt::Opt("Greeting")}),
                           rt::propget("Self", 6, &Handler::Self),
                       });
        return info;
    }
};

// Runs f and returns the number of the rt::Error it throws, or 0 when it returns normally; any
// other exception passes through to the test.
int32_t errorOf(const std::function<void()>& f, std::string* description = nullptr) {
    try {
        f();
    } catch (const rt::Error& e) {
        if (description) *description = e.Description();
        return e.Number();
    }
    return 0;
}

TEST(DispatchTest, ErrorHandlerWithEightArgumentsThenAction) {
    auto h = rt::New<Handler>();
    IDispatch* d = h.ToVariant().AsObject();
    rt::Invoke(d, "ErrorHandler", int32_t(13), "KesmoTessity", "Tessity", "CheckForUpdate", "Type mismatch",
               int32_t(545), "<Variables>", "1.0.10");
    EXPECT_EQ(h->mSeen, "13|KesmoTessity|Tessity|CheckForUpdate|Type mismatch|545|<Variables>|1.0.10");
    // The lower-case name still finds Action, because names are matched without regard to case.
    EXPECT_EQ(rt::Get(d, "action").AsString(), "Retry");
    rt::Let(d, "Action", "RetryNext");
    EXPECT_EQ(h->Action(), "RetryNext");
}

TEST(DispatchTest, NamedByRefAndObjectResults) {
    auto h = rt::New<Handler>();
    IDispatch* d = h.ToVariant().AsObject();
    EXPECT_EQ(rt::Invoke(d, "Greet", "Ann").AsString(), "Hello, Ann");
    // Named arguments may come in any order and in any case; each is placed by its parameter name.
    EXPECT_EQ(rt::Invoke(d, "Greet", rt::Named("greeting", "Hi"), rt::Named("Name", "Bo")).AsString(),
              "Hi, Bo");
    // A client passing variables by reference (VT_BYREF) gets back what the member assigned.
    VARIANT a, b, refs[2];
    rt::ToVARIANT(Variant("left"), &a);
    rt::ToVARIANT(Variant(int32_t(2)), &b);
    refs[0].vt = refs[1].vt = VT_BYREF | VT_VARIANT;
    refs[0].pvarVal = &b;  // arguments travel last to first
    refs[1].pvarVal = &a;
    DISPPARAMS params{refs, nullptr, 2, 0};
    DISPID swap = DISPID_UNKNOWN;
    std::u16string swapName = u"Swap";
    LPOLESTR names[] = {swapName.data()};
    // GetIDsOfNames takes mutable wide strings, so the name lives in a u16string whose buffer is
    // passed.
    ASSERT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &swap), S_OK);
    ASSERT_EQ(d->Invoke(swap, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(rt::FromVARIANT(a).AsLong(), 2);
    EXPECT_EQ(rt::FromVARIANT(b).AsString(), "left");
    // The test owns a and b after ToVARIANT, so it clears them itself.
    VariantClear(&a);
    VariantClear(&b);
    Variant self = rt::Get(d, "Self");
    EXPECT_TRUE(rt::Is(rt::ObjPtr<Handler>::From(self), h));
}

TEST(DispatchTest, FailuresMapToTheLanguagesNumbers) {
    auto h = rt::New<Handler>();
    IDispatch* d = h.ToVariant().AsObject();
    std::string text;
    EXPECT_EQ(errorOf([&] { rt::Invoke(d, "NoSuchMember"); }), 438);
    // Swap declares two parameters and gets only one here.
    EXPECT_EQ(errorOf([&] { rt::CallByName(d, "Swap", rt::VbGet, {int32_t(1)}); }), 450);
    // "seven" cannot become the int32_t Number, so the call fails with 13 instead of reaching
    // Raise.
    EXPECT_EQ(errorOf([&] { rt::Invoke(d, "Raise", "seven"); }), 13);
    EXPECT_EQ(errorOf([&] { rt::Set(d, "Greet", int32_t(1)); }), 438);
    // Nope names no parameter of Greet, which gives 448.
    EXPECT_EQ(errorOf([&] { rt::Invoke(d, "Greet", rt::Named("Nope", 1)); }), 448);
    EXPECT_EQ(errorOf([&] { rt::Invoke(nullptr, "Greet"); }), 91);
    EXPECT_EQ(errorOf([&] { rt::Invoke(d, "Raise", int32_t(65535)); }, &text), 65535);
    EXPECT_EQ(text, "raised 65535");
    // Numbers built on vbObjectError pass through unchanged, just as 65535 above kept both its
    // number and its description.
    EXPECT_EQ(errorOf([&] { rt::Invoke(d, "Raise", rt::vbObjectError + 1501); }), rt::vbObjectError + 1501);
}

TEST(DispatchTest, HResultTable) {
    const std::vector<std::pair<HRESULT, int32_t>> cases = {
        {static_cast<HRESULT>(0x800A0005), 5},
        {static_cast<HRESULT>(0x800AFFFF), 65535},
        {REGDB_E_CLASSNOTREG, 429},
        {CO_E_CLASSSTRING, 429},
        {CO_E_DLLNOTFOUND, 429},
        {DISP_E_UNKNOWNNAME, 438},
        {DISP_E_MEMBERNOTFOUND, 438},
        {DISP_E_TYPEMISMATCH, 13},
        {DISP_E_BADPARAMCOUNT, 450},
        {E_NOINTERFACE, 430},
        {CLASS_E_CLASSNOTAVAILABLE, static_cast<int32_t>(0x80040111)},
        {static_cast<HRESULT>(0x800405DD), static_cast<int32_t>(0x800405DD)},
    };
    for (auto [hr, number] : cases) {
        // Clears the thread's error object, so ErrorFromHRESULT cannot pick up text left by an
        // earlier call and must produce its own description.
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(rt::ErrorNumberOf(hr), number) << std::hex << hr;
        EXPECT_EQ(rt::ErrorFromHRESULT(hr).Number(), number);
        EXPECT_FALSE(rt::ErrorFromHRESULT(hr).Description().empty());
    }
    // Each number survives the trip to an HRESULT and back: 5 goes through 0x800A0005 as in the
    // table above, and vbObjectError + 1 keeps its own value.
    for (int32_t n : {1, 5, 457, 65535, rt::vbObjectError + 1})
        EXPECT_EQ(rt::ErrorNumberOf(rt::ErrorToHRESULT(n)), n);
}

TEST(DispatchTest, ErrorInfoTextComesBackWithAPlainHresult) {
    // Puts the error on the thread as error info; the next ErrorFromHRESULT takes its description
    // and source instead of the stock text for 457.
    rt::ReportErrorInfo(rt::Error(457, "This key is already associated", "Test"));
    rt::Error e = rt::ErrorFromHRESULT(rt::ErrorToHRESULT(457));
    EXPECT_EQ(e.Number(), 457);
    EXPECT_EQ(e.Description(), "This key is already associated");
    EXPECT_EQ(e.Source(), "Test");
    EXPECT_EQ(rt::ErrorFromHRESULT(E_NOINTERFACE).Source(), "");  // taken once, not left behind
}

// A ProgID that is not registered fails with 429, the number for a component that cannot be
// created.
TEST(DispatchTest, CreateObjectOfAnUnknownProgIdIs429) {
    EXPECT_EQ(errorOf([] { rt::CreateObject("kesmo.NoSuchClass.ForTests"); }), 429);
}

}  // namespace
