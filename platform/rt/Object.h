// The one base of every object of the system: reference counting, weak links, IDispatch over a case-blind
// member table (fixed dispatch ids, declaration order, parameter names), type name, default member and
// _NewEnum.
//
// A class derives from rt::Object, writes ordinary C++ members (called directly when early bound) and lists
// the ones reachable by name in GetClass():
//
//   const rt::ClassInfo& Tessity::GetClass() const {
//       static const rt::ClassInfo info("Tessity", {
//           rt::propget("Data", 0x68030003, &Tessity::Data, {"FieldName"}),
//           rt::method("FormatVersion", 0x60030005, &Tessity::FormatVersion,
//                      {"Major", "Minor", "Revision", rt::Opt("Delimiter", ".")}),
//       });
//       return info;
//   }
//
// Parameter types: int16_t, int32_t, uint8_t, float, double, bool, enums (as 32-bit), std::string,
// rt::Variant, IDispatch* (borrowed), ObjPtr<T>, and `Variant&` for an argument passed by reference (what
// the member assigns goes back to the caller). Results: the same, void, or ComPtr<IUnknown>/
// ComPtr<IEnumVARIANT> (an enumerator, as _NewEnum returns it).
//
// Objects are used on the thread that made them (single-threaded apartment), so the count is a plain
// counter. They live on the heap: create them with rt::New<T>(...) or hand `new T` to a counted pointer.
#pragma once
#include <oaidl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "rt/Error.h"
#include "rt/ObjPtr.h"
#include "rt/Variant.h"

namespace rt {

// One parameter of a member: its name (for named arguments) and whether a caller may leave it out.
struct Param {
    Param(const char* name) : Name(name) {}
    std::string Name;
    bool Optional = false;
    bool HasDefault = false;
    Variant Default;
};
// Optional parameter; left out it is Missing (a typed parameter gets its type's initial value).
Param Opt(const char* name);
// Optional parameter with a default value.
Param Opt(const char* name, Variant defaultValue);

enum class MemberKind : uint8_t { Method, PropGet, PropPut, PropPutRef };

namespace detail {
// The arguments of one late-bound call, in parameter order.
struct CallArgs {
    std::vector<Variant> values;
    std::vector<bool> assigned;  // a `Variant&` parameter that goes back to the caller
};
// A conversion of argument `index` that failed: reported as DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
struct ArgError {
    size_t index;
    HRESULT hr;
};
[[noreturn]] __attribute__((visibility("default"))) void ThrowArgError(size_t index, const Error& error);
}  // namespace detail

// One entry of a member table.
struct Member {
    std::string Name;
    DISPID Id;
    MemberKind Kind;
    std::vector<Param> Params;
    size_t Arity;
    std::function<Variant(class Object&, detail::CallArgs&)> Call;
    std::string Help;  // the member's description in the type information (GetDocumentation)
};

// A class's name and member table, built once per class.
class __attribute__((visibility("default"))) ClassInfo {
  public:
    // Checks the table: a name keeps one dispatch id, a dispatch id one name, parameter lists fit the
    // functions (std::logic_error otherwise: a fault of the table, found at its first use).
    ClassInfo(std::string name, std::vector<Member> members);
    const std::string& Name() const noexcept { return mName; }
    const std::vector<Member>& Members() const noexcept { return mMembers; }
    // Dispatch id of a member name, letter case ignored; DISPID_UNKNOWN when there is none.
    DISPID IdOf(std::string_view name) const;
    // The member a call with these DISPATCH_ flags reaches; nullptr when none.
    const Member* Find(DISPID id, WORD flags, bool valueIsObject = false) const;
    // Position of a parameter name of member `id`, letter case ignored; -1 when there is none.
    int32_t ParamIndex(DISPID id, std::string_view name) const;

  private:
    std::string mName;
    std::vector<Member> mMembers;
};

class __attribute__((visibility("default"))) Object : public IDispatch {
  public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // IUnknown: IUnknown, IDispatch and the ids FindInterface adds.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;  // destroys the object at the last release
    // IDispatch over GetClass(); a run-time error thrown by a member becomes DISP_E_EXCEPTION with
    // EXCEPINFO and error info. No C++ exception leaves these calls.
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // The class name ("Collection", "XMLElement").
    std::string TypeName() const { return GetClass().Name(); }
    virtual const ClassInfo& GetClass() const = 0;
    ULONG RefCount() const noexcept { return mRefs; }

  protected:
    Object() = default;
    virtual ~Object();
    // Further interface ids the class answers to (a dual interface and its earlier ids): the interface
    // pointer, not yet counted; nullptr for any id it does not know.
    virtual void* FindInterface(REFIID /*riid*/) { return nullptr; }
    // The type information GetTypeInfo gives, already counted, for a class that has a type library of
    // its own; nullptr gives the names and ids of the member table.
    virtual ITypeInfo* DescribeType() { return nullptr; }

  private:
    friend detail::WeakLink* detail::LinkOf(Object*);
    ULONG mRefs = 0;
    detail::WeakLink* mLink = nullptr;
};

// The interface id only rt::Object answers to; QueryInterface gives the rt::Object* (counted).
extern "C" __attribute__((visibility("default"))) const IID IID_RtObject;

// For a class that also derives from a dual interface (a second IDispatch base): routes the seven
// IUnknown and IDispatch calls of both bases to rt::Object.
#define RT_DUAL_FORWARDERS                                                                               \
    HRESULT QueryInterface(REFIID riid, void** ppv) override {                                           \
        return ::rt::Object::QueryInterface(riid, ppv);                                                  \
    }                                                                                                    \
    ULONG AddRef() override {                                                                            \
        return ::rt::Object::AddRef();                                                                   \
    }                                                                                                    \
    ULONG Release() override {                                                                           \
        return ::rt::Object::Release();                                                                  \
    }                                                                                                    \
    HRESULT GetTypeInfoCount(UINT* n) override {                                                         \
        return ::rt::Object::GetTypeInfoCount(n);                                                        \
    }                                                                                                    \
    HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {                                        \
        return ::rt::Object::GetTypeInfo(i, l, t);                                                       \
    }                                                                                                    \
    HRESULT GetIDsOfNames(REFIID r, LPOLESTR* s, UINT c, LCID l, DISPID* d) override {                   \
        return ::rt::Object::GetIDsOfNames(r, s, c, l, d);                                               \
    }                                                                                                    \
    HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) \
        override {                                                                                       \
        return ::rt::Object::Invoke(d, r, l, f, p, v, e, a);                                             \
    }

// ---- member table adapters ----

namespace detail {

template <class T>
struct IsObjPtr : std::false_type {};
template <class T>
struct IsObjPtr<ObjPtr<T>> : std::true_type {};
template <class T>
struct IsComPtr : std::false_type {};
template <class T>
struct IsComPtr<ComPtr<T>> : std::true_type {};

// Converts a Variant argument to a parameter type; a left-out argument gives the type's initial value.
template <class T>
T FromArg(const Variant& v) {
    if constexpr (std::is_same_v<T, Variant>) {
        return v;
    } else {
        if (v.IsMissing()) return T{};
        if constexpr (std::is_same_v<T, int16_t>)
            return v.AsInteger();
        else if constexpr (std::is_same_v<T, int32_t>)
            return v.AsLong();
        else if constexpr (std::is_same_v<T, uint8_t>)
            return v.AsByte();
        else if constexpr (std::is_same_v<T, float>)
            return v.AsSingle();
        else if constexpr (std::is_same_v<T, double>)
            return v.AsDouble();
        else if constexpr (std::is_same_v<T, bool>)
            return v.AsBoolean();
        else if constexpr (std::is_same_v<T, std::string>)
            return v.AsString();
        else if constexpr (std::is_same_v<T, IDispatch*>)
            return v.AsObject();
        else if constexpr (std::is_enum_v<T>)
            return static_cast<T>(v.AsLong());
        else if constexpr (IsObjPtr<T>::value)
            return T::From(v);
        else
            static_assert(sizeof(T) == 0, "parameter type not supported by the member table");
    }
}

// Holds one converted argument for the duration of the call.
template <class A>
struct Holder {
    using Value = std::remove_cvref_t<A>;
    Holder(CallArgs& args, size_t i) {
        try {
            value = FromArg<Value>(args.values[i]);
        } catch (const Error& e) {
            ThrowArgError(i, e);
        }
    }
    A get() { return static_cast<A>(value); }
    Value value{};
};
template <>
struct Holder<Variant&> {
    Holder(CallArgs& args, size_t i) : ref(args.values[i]) { args.assigned[i] = true; }
    Variant& get() { return ref; }
    Variant& ref;
};

template <class R>
Variant ToResult(R&& r) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<T, Variant>)
        return std::forward<R>(r);
    else if constexpr (std::is_enum_v<T>)
        return Variant(static_cast<int32_t>(r));
    else if constexpr (IsObjPtr<T>::value)
        return r.ToVariant();
    else if constexpr (IsComPtr<T>::value)
        return Variant::Unknown(r.Get());
    else
        return Variant(std::forward<R>(r));
}

template <class C, class R, class... A, class F, size_t... I>
Variant CallWith(F&& call, CallArgs& args, std::index_sequence<I...>) {
    std::tuple<Holder<A>...> held{Holder<A>(args, I)...};
    if constexpr (std::is_void_v<R>) {
        call(std::get<I>(held).get()...);
        return Variant();
    } else {
        return ToResult(call(std::get<I>(held).get()...));
    }
}

// The class, result and parameter types of a member function pointer.
template <class F>
struct MemberFn;
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...)> {
    using Class = C;
    template <template <class, class, class...> class T>
    using Apply = T<C, R, A...>;
};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const> : MemberFn<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) noexcept> : MemberFn<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberFn<R (C::*)(A...) const noexcept> : MemberFn<R (C::*)(A...)> {};

template <class C, class R, class... A>
struct Maker {
    template <class Fn>
    static Member Make(std::string name, DISPID id, MemberKind kind, Fn fn, std::vector<Param> params) {
        Member m{std::move(name), id, kind, std::move(params), sizeof...(A), {}, {}};
        m.Call = [fn](Object& self, CallArgs& args) -> Variant {
            C& obj = static_cast<C&>(self);
            return CallWith<C, R, A...>(
                [&](auto&&... xs) -> R { return (obj.*fn)(std::forward<decltype(xs)>(xs)...); }, args,
                std::index_sequence_for<A...>{});
        };
        return m;
    }
};

template <class Fn>
Member MakeMember(std::string name, DISPID id, MemberKind kind, Fn fn, std::vector<Param> params) {
    using Make = typename MemberFn<Fn>::template Apply<Maker>;
    return Make::Make(std::move(name), id, kind, fn, std::move(params));
}

}  // namespace detail

// Table entries: a method, a property's reader, its writer (Let; the value is the writer's last parameter)
// and its object writer (Set).
template <class Fn>
Member method(std::string name, DISPID id, Fn fn, std::vector<Param> params = {}) {
    return detail::MakeMember(std::move(name), id, MemberKind::Method, fn, std::move(params));
}
template <class Fn>
Member propget(std::string name, DISPID id, Fn fn, std::vector<Param> params = {}) {
    return detail::MakeMember(std::move(name), id, MemberKind::PropGet, fn, std::move(params));
}
template <class Fn>
Member propput(std::string name, DISPID id, Fn fn, std::vector<Param> params = {}) {
    return detail::MakeMember(std::move(name), id, MemberKind::PropPut, fn, std::move(params));
}
template <class Fn>
Member propputref(std::string name, DISPID id, Fn fn, std::vector<Param> params = {}) {
    return detail::MakeMember(std::move(name), id, MemberKind::PropPutRef, fn, std::move(params));
}

// A table entry with its description, as a type browser shows it.
inline Member described(Member member, std::string help) {
    member.Help = std::move(help);
    return member;
}

}  // namespace rt
