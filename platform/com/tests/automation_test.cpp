// BSTR, VARIANT, GUID text and error info: the C-level automation calls.
#include <objbase.h>
#include <oleauto.h>

#include "core/Bstr.h"
#include "core/RefCounted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using platform::BstrToUtf8;
using platform::Utf8ToBstr;

namespace {

// A counted object to watch what VariantCopy and VariantClear do to references.
class Counted final : public IDispatch {
  public:
    // Starts at 1 for the test's own ownership, since the object lives on the stack; with one
    // AddRef for the VARIANT's pointer the test then reads 2, and each further copy adds 1.
    std::atomic<ULONG> refs{1};
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        // Hands out this for IUnknown and IDispatch only, adding a reference as the caller now
        // holds one; every other IID gets NULL and E_NOINTERFACE.
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only decrements and never deletes, because the object belongs to the stack frame of the test
    // that made it, so the count can still be read after it falls.
    ULONG Release() override { return --refs; }
    // Reports no type information, and the remaining IDispatch members refuse every call; only the
    // reference count is under watch here.
    HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Initialised on construction and cleared on destruction, so whatever a test leaves in v, whether
// a BSTR or an interface reference, is released when the holder leaves scope.
struct VariantHolder {
    VARIANT v;
    VariantHolder() { VariantInit(&v); }
    ~VariantHolder() { VariantClear(&v); }
};

}  // namespace

namespace {

// Two interfaces on one count; the destructor reports when the last reference went.
class TwoFaced final : public platform::RefCounted<std::atomic<ULONG>, ICreateErrorInfo, IErrorInfo> {
  public:
    // destroyed_ refers to the test's own counter, which the private destructor increments.
    explicit TwoFaced(int& destroyed) : destroyed_(destroyed) {}
    // The test expects the copy's count to start at zero rather than take over the original's,
    // which the first AddRef on the copy returning 1 checks.
    TwoFaced(const TwoFaced& other) : RefCounted(other), destroyed_(other.destroyed_) {}
    // Refuses every IID; the test reaches both interfaces by implicit upcast, never by querying.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // These setters and getters succeed without storing or returning anything, because only the
    // shared reference count matters to the test.
    HRESULT SetGUID(REFGUID) override { return S_OK; }
    HRESULT SetSource(LPOLESTR) override { return S_OK; }
    HRESULT SetDescription(LPOLESTR) override { return S_OK; }
    HRESULT SetHelpFile(LPOLESTR) override { return S_OK; }
    HRESULT SetHelpContext(DWORD) override { return S_OK; }
    HRESULT GetGUID(GUID*) override { return S_OK; }
    HRESULT GetSource(BSTR*) override { return S_OK; }
    HRESULT GetDescription(BSTR*) override { return S_OK; }
    HRESULT GetHelpFile(BSTR*) override { return S_OK; }
    HRESULT GetHelpContext(DWORD*) override { return S_OK; }

  private:
    // Private, so the object can only go through the last Release; the increment is how the test
    // sees that moment.
    ~TwoFaced() override { ++destroyed_; }
    int& destroyed_;
};

}  // namespace

// The new object starts at 0. AddRef through create gives 1, through info 2, through create 3;
// Release through info gives 2, through create 1. Both interface pointers move one count, and
// nothing is destroyed while it stays above zero.
TEST(RefCounted, OneCountForEveryInterfaceAndTheLastReleaseDestroys) {
    int destroyed = 0;
    auto* object = new TwoFaced(destroyed);
    ICreateErrorInfo* create = object;
    IErrorInfo* info = object;
    struct Step {
        IUnknown* through;
        bool add;
        ULONG count;
    } steps[] = {
        {create, true, 1}, {info, true, 2}, {create, true, 3}, {info, false, 2}, {create, false, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.add ? s.through->AddRef() : s.through->Release(), s.count);
        EXPECT_EQ(destroyed, 0);
    }
    // A copy is a new object with its own count.
    auto* copy = new TwoFaced(*object);
    // The copy's first AddRef returns 1, independent of the original, which still holds 1.
    EXPECT_EQ(static_cast<IErrorInfo*>(copy)->AddRef(), 1u);
    // The original's last reference goes through info; only it is destroyed, so the counter reads
    // 1 and the copy is untouched.
    EXPECT_EQ(info->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(static_cast<ICreateErrorInfo*>(copy)->Release(), 0u);
    EXPECT_EQ(destroyed, 2);
}

// "abc" is copied up to its NUL: 3 characters and 6 bytes, both read from the length prefix.
TEST(Bstr, LengthPrefixAndTerminator) {
    BSTR b = SysAllocString(u"abc");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(SysStringByteLen(b), 6u);
    DWORD prefix;
    // The 4 bytes just before the returned pointer hold the byte count, 6, not the character count
    // 3.
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    // A NUL character follows the characters but is not counted in the length.
    EXPECT_EQ(b[3], u'\0');
    SysFreeString(b);
    // Freeing NULL does nothing, allocating from NULL returns NULL, and a NULL BSTR has length 0.
    SysFreeString(nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

// The length comes from the prefix, so a NUL inside the text survives both SysStringLen and
// conversion to UTF-8: 3 characters become the 3 bytes "a\0b".
TEST(Bstr, EmbeddedNulAndByteLength) {
    const char16_t text[] = {u'a', 0, u'b'};
    BSTR b = SysAllocStringLen(text, 3);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], u'b');
    EXPECT_EQ(BstrToUtf8(b), std::string("a\0b", 3));
    SysFreeString(b);

    // Three raw bytes are stored unconverted; SysStringLen rounds 3 / 2 down to 1 character, and
    // the memcmp also checks that a NUL byte follows the data.
    BSTR raw = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(raw), 3u);
    EXPECT_EQ(SysStringLen(raw), 1u);
    EXPECT_EQ(std::memcmp(raw, "xyz\0", 4), 0);
    SysFreeString(raw);

    // With a NULL source the 4 characters are still allocated and left zeroed.
    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(zeroed), 4u);
    SysFreeString(zeroed);
}

TEST(Bstr, Utf8RoundTrips) {
    for (std::string text :
         {std::string(""), std::string("plain"), std::string("Grüße, ¥€"), std::string("日本語"),
          std::string("emoji \xF0\x9F\x98\x80 end"), std::string("nul\0in", 6)}) {
        // The ASSERT holds for the empty case too: empty text still gives a non-NULL BSTR of
        // length 0.
        BSTR b = Utf8ToBstr(text);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(BstrToUtf8(b), text);
        SysFreeString(b);
    }
    // A four-byte UTF-8 sequence encodes a code point above U+FFFF, which Utf8ToUtf16 splits into
    // a high and a low surrogate, giving a length of 2.
    BSTR b = Utf8ToBstr("\xF0\x9F\x98\x80");
    EXPECT_EQ(SysStringLen(b), 2u);  // one surrogate pair
    SysFreeString(b);
}

// A broken sequence yields one U+FFFD and decoding resumes at the offending byte: "\xE2\x82x"
// gives one replacement followed by x, while the overlong, surrogate and out-of-range forms give
// one replacement per byte (2, 3 and 4), as the table expects.
TEST(Bstr, InvalidTextBecomesReplacementCharacter) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                                     // byte that never starts a sequence
        {"a\xC3", "a\xEF\xBF\xBD"},                                // truncated at the end
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
        {"\xE2\x82x", "\xEF\xBF\xBDx"},                            // broken three-byte sequence
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        BSTR b = Utf8ToBstr(c.in);
        // The check runs on the UTF-8 round trip, and a mismatch prints the input.
        EXPECT_EQ(BstrToUtf8(b), c.out) << c.in;
        SysFreeString(b);
    }
    // In the other direction, a high surrogate followed by a non-surrogate and a low surrogate
    // with no high one before it each become U+FFFD, while x and y pass through.
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00};
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string_view(lone, 4)), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

TEST(Variant, CopyDuplicatesStringsAndCountsReferences) {
    // Declared before the holders so it outlives them; the holders clear their VARIANTs on
    // destruction while the object still exists.
    Counted object;
    VariantHolder a, b;
    a.v.vt = VT_DISPATCH;
    a.v.pdispVal = &object;
    object.AddRef();
    // The counts go 1 at construction, 2 after the AddRef standing for a's pointer, then 3 after
    // the copy takes its own reference; clearing b returns to 2 and leaves VT_EMPTY.
    ASSERT_EQ(VariantCopy(&b.v, &a.v), S_OK);
    EXPECT_EQ(object.refs, 3u);
    ASSERT_EQ(VariantClear(&b.v), S_OK);
    EXPECT_EQ(object.refs, 2u);
    EXPECT_EQ(b.v.vt, VT_EMPTY);

    // Copying over a destination releases what it held.
    VariantHolder text;
    text.v.vt = VT_BSTR;
    // The embedded NUL shows that the copy follows the length prefix and not the first NUL.
    text.v.bstrVal = Utf8ToBstr(std::string("x\0y", 3));
    // Overwriting a releases its interface reference, 2 to 1, and the string is duplicated rather
    // than shared.
    ASSERT_EQ(VariantCopy(&a.v, &text.v), S_OK);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_NE(a.v.bstrVal, text.v.bstrVal);
    EXPECT_EQ(BstrToUtf8(a.v.bstrVal), std::string("x\0y", 3));
}

TEST(Variant, ByReferenceIsNotOwned) {
    BSTR owned = SysAllocString(u"kept");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &owned;
    VariantHolder copy;
    // VariantCopyInd follows the VT_BYREF pointer, so copy gets a plain VT_BSTR holding its own
    // duplicate of the string.
    ASSERT_EQ(VariantCopyInd(&copy.v, &ref), S_OK);
    EXPECT_EQ(copy.v.vt, VT_BSTR);
    EXPECT_NE(copy.v.bstrVal, owned);
    EXPECT_EQ(BstrToUtf8(copy.v.bstrVal), "kept");
    // Clearing a by-reference VARIANT does not free what it points at; owned still reads "kept",
    // and the test frees it itself.
    EXPECT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(BstrToUtf8(owned), "kept");
    SysFreeString(owned);
}

TEST(Guid, TextForms) {
    CLSID id;
    // Lowercase hex is accepted on input, while StringFromGUID2 writes uppercase in braces and
    // returns 39, the count including the terminating NUL.
    ASSERT_EQ(CLSIDFromString(u"{00020400-0000-0000-c000-000000000046}", &id), S_OK);
    EXPECT_EQ(id, IID_IDispatch);
    OLECHAR out[39];
    EXPECT_EQ(StringFromGUID2(IID_IErrorInfo, out, 39), 39);
    EXPECT_EQ(std::u16string(out), u"{1CF2B120-547D-101B-8E65-08002B2BD119}");
    // A 38-character buffer has no room for the NUL, so nothing is reported as written and the
    // call returns 0.
    EXPECT_EQ(StringFromGUID2(IID_IErrorInfo, out, 38), 0);

    struct {
        const IID& iid;
        const char16_t* text;
    } known[] = {
        {IID_IUnknown, u"{00000000-0000-0000-C000-000000000046}"},
        {IID_IClassFactory, u"{00000001-0000-0000-C000-000000000046}"},
        {IID_ITypeInfo, u"{00020401-0000-0000-C000-000000000046}"},
        {IID_IEnumVARIANT, u"{00020404-0000-0000-C000-000000000046}"},
        {IID_ICreateErrorInfo, u"{22F03340-547D-101B-8E65-08002B2BD119}"},
        {IID_ISupportErrorInfo, u"{DF0B3D60-548F-101B-8E65-08002B2BD119}"},
        {IID_NULL, u"{00000000-0000-0000-0000-000000000000}"},
    };
    for (const auto& k : known) {
        IID parsed;
        ASSERT_EQ(CLSIDFromString(k.text, &parsed), S_OK);
        EXPECT_EQ(parsed, k.iid);
    }
}

TEST(Guid, BadTextIsRefused) {
    const char16_t* bad[] = {
        u"",
        u"00020400-0000-0000-C000-000000000046",     // no braces
        u"{00020400-0000-0000-C000-000000000046",    // no closing brace
        u"{00020400-0000-0000-C000-000000000046}x",  // trailing text
        u"{0002040-00000-0000-C000-000000000046}",   // dash misplaced
        u"{00020400-0000-0000-C000-00000000004G}",   // not hex
        u"{00020400-0000-0000-C0000-00000000046}",   // group sizes
        u"orbalt.Error",
    };
    for (const char16_t* text : bad) {
        // Preset to a known id, so any write by a refused parse would show.
        CLSID id = IID_IDispatch;
        EXPECT_EQ(CLSIDFromString(text, &id), CO_E_CLASSSTRING);
        EXPECT_EQ(id, IID_IDispatch);  // untouched
    }
}

TEST(ErrorInfo, SlotIsPerThreadAndHandedOver) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetSource(const_cast<LPOLESTR>(u"Source"));
    create->SetDescription(const_cast<LPOLESTR>(u"Went wrong"));
    create->SetHelpContext(7);
    IErrorInfo* info = nullptr;
    // After SetErrorInfo the slot holds its own reference, so the test drops both of its own and
    // the object lives on only through the slot.
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    create->Release();
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    info->Release();

    // Another thread sees nothing.
    HRESULT other = S_OK;
    // A fresh thread has an empty slot: GetErrorInfo answers S_FALSE there.
    std::thread([&] {
        IErrorInfo* none = nullptr;
        other = GetErrorInfo(0, &none);
    }).join();
    EXPECT_EQ(other, S_FALSE);

    IErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    ASSERT_NE(got, nullptr);
    BSTR description = nullptr, source = nullptr;
    got->GetDescription(&description);
    got->GetSource(&source);
    DWORD context = 0;
    got->GetHelpContext(&context);
    EXPECT_EQ(BstrToUtf8(description), "Went wrong");
    EXPECT_EQ(BstrToUtf8(source), "Source");
    EXPECT_EQ(context, 7u);
    SysFreeString(description);
    SysFreeString(source);
    EXPECT_EQ(got->Release(), 0u);  // the slot gave its reference away

    // A nonzero sentinel shows that a second GetErrorInfo on the emptied slot writes NULL besides
    // answering S_FALSE.
    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
}
