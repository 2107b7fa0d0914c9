// The object base: counting, weak links, QueryInterface, the name table and Invoke.
#include <gtest/gtest.h>
#include <oleauto.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/Bstr.h"
#include "rt/App.h"
#include "rt/Boundary.h"
#include "rt/Object.h"

namespace {

// Names of destroyed Nodes in destruction order, each with "+parent" when its weak parent link
// still resolved at that moment.
std::vector<std::string> gDestroyed;

// A tree node: owns its children, links to its parent weakly.
class Node : public rt::Object {
  public:
    explicit Node(std::string name) : mName(std::move(name)) {}
    ~Node() override {
        // The parent is already out of reach while its children go.
        gDestroyed.push_back(mName + (mParent.Lock() ? "+parent" : ""));
    }
    // The parent holds the child strongly in mChildren, and the child holds the parent only
    // through a WeakPtr, so releasing the root frees the whole tree without a cycle. The returned
    // pointer is an extra strong reference.
    rt::ObjPtr<Node> AddChild(std::string name) {
        auto child = rt::New<Node>(std::move(name));
        child->mParent = this;
        mChildren.push_back(child);
        return child;
    }
    rt::WeakPtr<Node> mParent;
    std::vector<rt::ObjPtr<Node>> mChildren;
    std::string mName;
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info("Node", {});
        return info;
    }
};

TEST(ObjectTest, ReleasingTheRootFreesTheTreeAndWeakLinksReadNothing) {
    gDestroyed.clear();
    rt::WeakPtr<Node> weakRoot, weakLeaf;
    {
        auto root = rt::New<Node>("root");
        auto child = root->AddChild("child");
        auto leaf = child->AddChild("leaf");
        weakRoot = root;
        weakLeaf = leaf;
        EXPECT_EQ(root->RefCount(), 1u);  // weak links hold no count
        EXPECT_TRUE(rt::Is(leaf->mParent.Lock(), child));
        EXPECT_NE(weakLeaf.Address(), 0);
    }
    // The root's destructor body runs before its members are destroyed, so it logs first;
    // releasing its mChildren then frees child, whose own mChildren frees leaf.
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"root", "child", "leaf"}));
    EXPECT_TRUE(weakRoot.Lock().IsNothing());
    EXPECT_TRUE(weakLeaf.Expired());
    EXPECT_EQ(weakLeaf.Address(), 0);
}

TEST(ObjectTest, AChildHeldElsewhereOutlivesItsParentAndSeesNoParent) {
    gDestroyed.clear();
    rt::ObjPtr<Node> kept;
    {
        auto root = rt::New<Node>("root");
        kept = root->AddChild("kept");
    }
    // Only root goes: kept still has the test's reference after root's mChildren drops its own.
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"root"}));
    EXPECT_TRUE(kept->mParent.Lock().IsNothing());
    // Dropping the last reference runs kept's destructor at once.
    kept = nullptr;
    EXPECT_EQ(gDestroyed.back(), "kept");
}

// A class with a second, dual interface and two earlier interface ids.
const IID IID_Dual = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
// Differs from IID_Dual only in the last byte; FindInterface answers both with the same IDual
// pointer.
const IID IID_DualOld = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
struct IDual : IDispatch {
    virtual HRESULT get_Value(LONG* out) = 0;
};

// Derives from both rt::Object and IDual, so it has two IDispatch bases; the tests cast through
// rt::Object to pick one.
class Widget : public rt::Object, public IDual {
  public:
    RT_DUAL_FORWARDERS
    HRESULT get_Value(LONG* out) override {
        *out = mValue;
        return S_OK;
    }

    // Members reached by name.
    int32_t Value() const { return mValue; }
    void SetValue(int32_t v) { mValue = v; }
    std::string Join(const std::string& a, int16_t b, const rt::Variant& c) {
        return a + "|" + std::to_string(b) + "|" + (c.IsMissing() ? "missing" : c.AsString());
    }
    // Reads the argument as a long and writes the doubled value back into the caller's Variant.
    void Twice(rt::Variant& v) { v = v.AsLong() * 2; }
    double Fail(int32_t number) { throw rt::Error(number, "went wrong", "Test.Widget"); }
    std::string Format(int32_t major, const std::string& delimiter) {
        return std::to_string(major) + delimiter;
    }
    std::string Caption() const { return "caption"; }

    // Caption at DISPID_VALUE is the default member read when the object is converted to a value.
    // The get and put of Value share one id. Delimiter defaults to "." when it is left out.
    const rt::ClassInfo& GetClass() const override {
        static const rt::ClassInfo info(
            "Widget",
            {
                rt::propget("Caption", DISPID_VALUE, &Widget::Caption),
                rt::propget("Value", 0x68030000, &Widget::Value),
                rt::propput("Value", 0x68030000, &Widget::SetValue, {"RHS"}),
                rt::method("Join", 0x60030001, &Widget::Join, {"First", "Second", rt::Opt("Third")}),
                rt::method("Twice", 0x60030002, &Widget::Twice, {"Number"}),
                rt::method("Fail", 0x60030003, &Widget::Fail, {"Number"}),
                rt::method("Format", 0x60030004, &Widget::Format, {"Major", rt::Opt("Delimiter", ".")}),
            });
        return info;
    }

  protected:
    // Answers only the extra interface ids. The test expects IUnknown and IDispatch to be answered
    // without this override, and E_NOINTERFACE when it returns nullptr.
    void* FindInterface(REFIID riid) override {
        if (riid == IID_Dual || riid == IID_DualOld) return static_cast<IDual*>(this);
        return nullptr;
    }

  private:
    // Starts at 7, which get_Value must report.
    int32_t mValue = 7;
};

TEST(ObjectTest, QueryInterfaceKeepsIdentityAndCounts) {
    auto w = rt::New<Widget>();
    IDispatch* asDispatch = static_cast<rt::Object*>(w.Get());
    void* unk1 = nullptr;
    void* unk2 = nullptr;
    void* dual = nullptr;
    void* old = nullptr;
    void* none = reinterpret_cast<void*>(1);
    ASSERT_EQ(asDispatch->QueryInterface(IID_IUnknown, &unk1), S_OK);
    ASSERT_EQ(asDispatch->QueryInterface(IID_IDispatch, &unk2), S_OK);
    ASSERT_EQ(asDispatch->QueryInterface(IID_Dual, &dual), S_OK);
    ASSERT_EQ(static_cast<IDual*>(dual)->QueryInterface(IID_DualOld, &old), S_OK);
    EXPECT_EQ(asDispatch->QueryInterface(IID_IEnumVARIANT, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(asDispatch->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Both IUnknown and IDispatch come back as the same pointer, and so do both dual ids, so
    // identity compares hold.
    EXPECT_EQ(unk1, unk2);
    EXPECT_EQ(dual, old);
    EXPECT_TRUE(rt::Is(static_cast<IUnknown*>(unk1), static_cast<IDual*>(dual)));
    LONG value = 0;
    EXPECT_EQ(static_cast<IDual*>(dual)->get_Value(&value), S_OK);
    EXPECT_EQ(value, 7);
    // One reference comes from w, plus one for each of the four successful QueryInterface calls;
    // the failed call adds none and nulls its out pointer.
    EXPECT_EQ(w->RefCount(), 5u);
    static_cast<IUnknown*>(unk1)->Release();
    static_cast<IUnknown*>(unk2)->Release();
    static_cast<IDual*>(dual)->Release();
    static_cast<IDual*>(old)->Release();
    EXPECT_EQ(w->RefCount(), 1u);
}

TEST(ObjectTest, CheckedDowncastFromVariant) {
    auto w = rt::New<Widget>();
    rt::Variant v = w.ToVariant();
    EXPECT_TRUE(rt::Is(rt::ObjPtr<Widget>::From(v), w));
    EXPECT_TRUE(rt::ObjPtr<Widget>::From(rt::Variant(nullptr)).IsNothing());
    auto other = rt::New<Node>("n");
    // A Nothing object Variant gives a Nothing pointer, while an object of another class or a
    // non-object raises 13.
    for (const rt::Variant& bad : {other.ToVariant(), rt::Variant(int32_t(3))}) {
        try {
            rt::ObjPtr<Widget>::From(bad);
            FAIL();
        } catch (const rt::Error& e) {
            EXPECT_EQ(e.Number(), 13);
        }
    }
}

// GetIDsOfNames takes non-const name pointers, so the name is copied into a local buffer; the
// HRESULT is returned through hr when it is asked for.
DISPID idOf(IDispatch* d, const std::u16string& name, HRESULT* hr = nullptr) {
    std::u16string n = name;
    LPOLESTR names[] = {n.data()};
    DISPID id = 0;
    HRESULT r = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (hr) *hr = r;
    return id;
}

TEST(ObjectTest, GetIDsOfNamesIgnoresCaseAndMapsParameterNames) {
    auto w = rt::New<Widget>();
    IDispatch* d = static_cast<rt::Object*>(w.Get());
    for (auto name : {u"join", u"JOIN", u"Join", u"jOiN"}) EXPECT_EQ(idOf(d, name), 0x60030001);
    HRESULT hr = S_OK;
    EXPECT_EQ(idOf(d, u"Nope", &hr), DISPID_UNKNOWN);
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);

    std::u16string a = u"format", b = u"DELIMITER", c = u"major", x = u"bogus";
    LPOLESTR names[] = {a.data(), b.data(), c.data(), x.data()};
    DISPID ids[4] = {};
    // One unknown name fails the whole call with DISP_E_UNKNOWNNAME, but the known ones are still
    // filled in. The member id comes first, then parameter names as zero-based positions: Major is
    // 0 and Delimiter is 1.
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 4, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 0x60030004);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(ids[3], DISPID_UNKNOWN);
}

TEST(ObjectTest, TypeInfoGivesTheClassName) {
    auto w = rt::New<Widget>();
    rt::Variant v = w.ToVariant();
    EXPECT_EQ(v.TypeName(), "Widget");
    EXPECT_EQ(w->TypeName(), "Widget");
    ITypeInfo* ti = nullptr;
    ASSERT_EQ(static_cast<rt::Object*>(w.Get())->GetTypeInfo(0, 0, &ti), S_OK);
    BSTR name = nullptr;
    // The type info documents members by the same dispatch ids as the class table.
    ASSERT_EQ(ti->GetDocumentation(0x60030002, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(platform::BstrToUtf8(name), "Twice");
    SysFreeString(name);
    ti->Release();
}

TEST(ObjectTest, DefaultMemberIsReadByConversion) {
    auto w = rt::New<Widget>();
    EXPECT_EQ(w.ToVariant().AsString(), "caption");
}

// Calls Invoke with arguments given in source order (they are passed reversed, as the platform does).
struct Call {
    std::vector<VARIANT> args;  // reversed
    std::vector<DISPID> named;
    VARIANT result;
    EXCEPINFO excep{};
    // 99 is not a valid argument index in these calls, so a changed value shows that Invoke wrote
    // it.
    UINT argErr = 99;
    Call() { VariantInit(&result); }
    // Frees whatever ToVARIANT or Invoke left in the arguments, the result and the exception info;
    // SysFreeString ignores null BSTRs.
    ~Call() {
        for (VARIANT& v : args) VariantClear(&v);
        VariantClear(&result);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrSource);
    }
    Call& arg(const rt::Variant& v) {
        VARIANT x;
        rt::ToVARIANT(v, &x);
        // Positional arguments go just after the named ones, each new one ahead of the earlier
        // ones: arg("a").arg(2) leaves [2, "a"], as rgvarg lists them last to first.
        args.insert(args.begin() + static_cast<ptrdiff_t>(named.size()), x);
        return *this;
    }
    Call& namedArg(DISPID id, const rt::Variant& v) {
        VARIANT x;
        rt::ToVARIANT(v, &x);
        // Named arguments sit at the front of rgvarg, and named[i] describes args[i], so both
        // vectors grow at index 0 together.
        args.insert(args.begin(), x);
        named.insert(named.begin(), id);
        return *this;
    }
    HRESULT invoke(IDispatch* d, DISPID id, WORD flags) {
        DISPPARAMS dp{args.data(), named.data(), static_cast<UINT>(args.size()),
                      static_cast<UINT>(named.size())};
        return d->Invoke(id, IID_NULL, 0, flags, &dp, &result, &excep, &argErr);
    }
};

TEST(ObjectTest, InvokeMethodsPropertiesOptionalAndNamedArguments) {
    auto w = rt::New<Widget>();
    IDispatch* d = static_cast<rt::Object*>(w.Get());
    {
        Call c;
        c.arg("a").arg(int16_t(2)).arg("c");
        ASSERT_EQ(c.invoke(d, 0x60030001, DISPATCH_METHOD), S_OK);
        EXPECT_EQ(rt::FromVARIANT(c.result).AsString(), "a|2|c");
    }
    {
        Call c;  // the optional third left out; the second converted from text
        c.arg("a").arg("5");
        // Combining the get flag with the method flag still calls Join.
        ASSERT_EQ(c.invoke(d, 0x60030001, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
        EXPECT_EQ(rt::FromVARIANT(c.result).AsString(), "a|5|missing");
    }
    {
        Call c;  // explicitly left out, as a caller skipping an argument does
        c.arg("a").arg(int16_t(1)).arg(rt::Variant::Missing());
        ASSERT_EQ(c.invoke(d, 0x60030001, DISPATCH_METHOD), S_OK);
        EXPECT_EQ(rt::FromVARIANT(c.result).AsString(), "a|1|missing");
    }
    {
        Call c;  // Join(Third:="z", Second:=4, First:="f") with positions from the parameter names
        // DISPIDs 2, 1 and 0 are the parameter positions that GetIDsOfNames gives for Third,
        // Second and First.
        c.namedArg(2, "z").namedArg(1, int32_t(4)).namedArg(0, "f");
        ASSERT_EQ(c.invoke(d, 0x60030001, DISPATCH_METHOD), S_OK);
        EXPECT_EQ(rt::FromVARIANT(c.result).AsString(), "f|4|z");
    }
    {
        Call c;  // Format(3) takes the default delimiter; Format(3, Delimiter:="-") a named one
        c.arg(int32_t(3));
        ASSERT_EQ(c.invoke(d, 0x60030004, DISPATCH_METHOD), S_OK);
        EXPECT_EQ(rt::FromVARIANT(c.result).AsString(), "3.");
        Call n;
        n.arg(int32_t(3)).namedArg(1, "-");
        ASSERT_EQ(n.invoke(d, 0x60030004, DISPATCH_METHOD), S_OK);
        EXPECT_EQ(rt::FromVARIANT(n.result).AsString(), "3-");
    }
    {
        Call put;
        // A property put passes its value as the one named argument DISPID_PROPERTYPUT.
        put.namedArg(DISPID_PROPERTYPUT, int32_t(42));
        ASSERT_EQ(put.invoke(d, 0x68030000, DISPATCH_PROPERTYPUT), S_OK);
        Call get;
        ASSERT_EQ(get.invoke(d, 0x68030000, DISPATCH_PROPERTYGET), S_OK);
        EXPECT_EQ(rt::FromVARIANT(get.result).AsLong(), 42);
        EXPECT_EQ(w->Value(), 42);
    }
}

TEST(ObjectTest, ByReferenceArgumentsComeBack) {
    auto w = rt::New<Widget>();
    IDispatch* d = static_cast<rt::Object*>(w.Get());
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_I4;
    inner.lVal = 21;
    LONG typed = 5;
    for (VARIANT target : {VARIANT{}, VARIANT{}}) {
        (void)target;
    }
    VARIANT byVariant;
    VariantInit(&byVariant);
    byVariant.vt = VT_BYREF | VT_VARIANT;
    byVariant.pvarVal = &inner;
    VARIANT byLong;
    VariantInit(&byLong);
    byLong.vt = VT_BYREF | VT_I4;
    byLong.plVal = &typed;
    // Twice writes back through either kind of reference: 21 in a referenced VARIANT becomes 42
    // and keeps VT_I4, and a referenced LONG 5 becomes 10.
    for (VARIANT* arg : {&byVariant, &byLong}) {
        DISPPARAMS dp{arg, nullptr, 1, 0};
        ASSERT_EQ(d->Invoke(0x60030002, IID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr), S_OK);
    }
    EXPECT_EQ(inner.vt, VT_I4);
    EXPECT_EQ(inner.lVal, 42);
    EXPECT_EQ(typed, 10);
}

TEST(ObjectTest, InvokeFailuresGiveTheDispatchCodes) {
    auto w = rt::New<Widget>();
    IDispatch* d = static_cast<rt::Object*>(w.Get());
    struct Case {
        DISPID id;
        WORD flags;
        std::vector<rt::Variant> args;
        HRESULT expected;
    };
    // Join declares two required parameters and one optional, so one argument is too few and four
    // are too many. 100000 does not fit the int16_t Second. Value has no putref, and the default
    // member Caption has only a get.
    const std::vector<Case> cases = {
        {0x12345, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        {0x60030001, DISPATCH_METHOD, {"a"}, DISP_E_BADPARAMCOUNT},
        {0x60030001, DISPATCH_METHOD, {"a", int16_t(1), "c", "d"}, DISP_E_BADPARAMCOUNT},
        {0x60030001, DISPATCH_METHOD, {"a", "not a number", "c"}, DISP_E_TYPEMISMATCH},
        {0x60030001, DISPATCH_METHOD, {"a", int32_t(100000), "c"}, DISP_E_OVERFLOW},
        {0x68030000, DISPATCH_PROPERTYPUTREF, {int32_t(1)}, DISP_E_MEMBERNOTFOUND},
        {DISPID_VALUE, DISPATCH_PROPERTYPUT, {int32_t(1)}, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& k : cases) {
        Call c;
        if (k.flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
            c.namedArg(DISPID_PROPERTYPUT, k.args[0]);
        else
            for (const rt::Variant& a : k.args) c.arg(a);
        EXPECT_EQ(c.invoke(d, k.id, k.flags), k.expected) << std::hex << k.id;
    }
    // The three arguments are stored reversed as c, x, a, so the failing x is at index 1.
    Call mismatch;
    mismatch.arg("a").arg("x").arg("c");
    mismatch.invoke(d, 0x60030001, DISPATCH_METHOD);
    EXPECT_EQ(mismatch.argErr, 1u);  // rgvarg index of the second argument
    // A riid other than IID_NULL is refused.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(d->Invoke(0x60030001, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
}

TEST(ObjectTest, RunTimeErrorsLeaveAsExceptionWithErrorInfo) {
    auto w = rt::New<Widget>();
    IDispatch* d = static_cast<rt::Object*>(w.Get());
    const std::vector<std::pair<int32_t, HRESULT>> cases = {
        {5, static_cast<HRESULT>(0x800A0005)},
        {65535, static_cast<HRESULT>(0x800AFFFF)},
        {rt::vbObjectError + 1501, static_cast<HRESULT>(0x800405DD)},
        {100000, E_FAIL},  // not a failure code as it stands
    };
    for (auto [number, scode] : cases) {
        Call c;
        c.arg(number);
        // A thrown rt::Error leaves Invoke as DISP_E_EXCEPTION. The number is turned into an
        // scode, 5 as 0x800A0005 and vbObjectError + 1501 as its own value 0x800405DD. The
        // description and source are copied, and the same text is left as the thread's error info.
        ASSERT_EQ(c.invoke(d, 0x60030003, DISPATCH_METHOD), DISP_E_EXCEPTION);
        EXPECT_EQ(c.excep.scode, scode);
        EXPECT_EQ(platform::BstrToUtf8(c.excep.bstrDescription), "went wrong");
        EXPECT_EQ(platform::BstrToUtf8(c.excep.bstrSource), "Test.Widget");
        IErrorInfo* info = nullptr;
        ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
        BSTR text = nullptr;
        info->GetDescription(&text);
        EXPECT_EQ(platform::BstrToUtf8(text), "went wrong");
        SysFreeString(text);
        info->Release();
    }
}

TEST(ObjectTest, TableFaultsAreFoundAtFirstUse) {
    struct Bad : rt::Object {
        int32_t A() const { return 1; }
        const rt::ClassInfo& GetClass() const override {
            static const rt::ClassInfo info("Bad",
                                            {rt::method("A", 1, &Bad::A), rt::method("B", 1, &Bad::A)});
            return info;
        }
    };
    auto b = rt::New<Bad>();
    // A static initializer that throws leaves the variable unbuilt, so the next GetClass call
    // builds it again and throws again.
    EXPECT_THROW(b->GetClass(), std::logic_error);
    HRESULT hr = S_OK;
    // Through GetIDsOfNames, the same throw is caught and returned as E_UNEXPECTED.
    idOf(static_cast<rt::Object*>(b.Get()), u"A", &hr);
    EXPECT_EQ(hr, E_UNEXPECTED);  // never an exception through the interface
}

}  // namespace

// Sets this program's identity, which rt::App() returns in the tests below.
RT_DEFINE_APP(.Title = "Kesmo Object Test", .Major = 1, .Minor = 0, .Revision = 15,
              .CompanyName = "Kesmo Software")

namespace {

TEST(AppTest, TheProgramsOwnIdentity) {
    const rt::Application& app = rt::App();
    EXPECT_EQ(app.Title(), "Kesmo Object Test");
    EXPECT_EQ(app.Revision(), 15);
    // EXEName comes from the executable's file name, since the definition gives no EXEName.
    EXPECT_EQ(app.EXEName(), "rt_object_test");
    char self[4096] = {};
    // readlink does not terminate the string, hence the zeroed buffer and the one byte kept free.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(app.Path() + "/rt_object_test", std::string(self));
    EXPECT_NE(app.hInstance(), nullptr);
}

// A program named in its definition keeps that name, whatever its file is called.
TEST(AppTest, AGivenProgramNameWinsOverTheFileName) {
    // An explicit EXEName is used as given, while the expected Path is still the running program's
    // directory.
    const rt::Application named(rt::AppInfo{.Title = "Kesmo Marlop Wizard", .EXEName = "Marlop"},
                                reinterpret_cast<const void*>(&rt::App));
    EXPECT_EQ(named.EXEName(), "Marlop");
    EXPECT_EQ(named.Path(), rt::App().Path());
}

}  // namespace
