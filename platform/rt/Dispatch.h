// Late binding: calls by name through IDispatch, with failures back as run-time errors, and CreateObject.
#pragma once
#include <oaidl.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "rt/ObjPtr.h"
#include "rt/Variant.h"

namespace rt {

class Object;

enum VbCallType : int32_t { VbMethod = 1, VbGet = 2, VbLet = 4, VbSet = 8 };

// One argument of a late-bound call: a value or a named value.
class __attribute__((visibility("default"))) Arg {
  public:
    Arg(Variant value) : mValue(std::move(value)) {}
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, Arg> &&
             !std::is_same_v<std::remove_cvref_t<T>, Variant> && std::is_constructible_v<Variant, T>)
        Arg(T&& value)
        : mValue(std::forward<T>(value)) {}
    const std::string& Name() const noexcept { return mName; }
    const Variant& Value() const noexcept { return mValue; }

  private:
    friend Arg Named(std::string name, Variant value);
    Variant mValue;
    std::string mName;
};
// A named argument (name:=value); named arguments follow the positional ones.
inline Arg Named(std::string name, Variant value) {
    Arg a{std::move(value)};
    a.mName = std::move(name);
    return a;
}

// CallByName(object, name, callType, args): GetIDsOfNames + Invoke. Failures come back as rt::Error with
// the language's numbers (91 for Nothing; see ErrorNumberOf in Boundary.h).
__attribute__((visibility("default"))) Variant CallByName(IDispatch* object, std::string_view name,
                                                          VbCallType callType, std::vector<Arg> args = {});

namespace detail {
inline Arg ToArg(Arg a) {
    return a;
}
template <class T>
Arg ToArg(const ObjPtr<T>& object) {
    return Arg(object.ToVariant());
}
template <class T>
Arg ToArg(T&& value) {
    return Arg(Variant(std::forward<T>(value)));
}
}  // namespace detail

// obj.Name a1, a2, ... (a method; its result, Empty for none).
template <class... A>
Variant Invoke(IDispatch* object, std::string_view name, A&&... args) {
    return CallByName(object, name, VbMethod, {detail::ToArg(std::forward<A>(args))...});
}
// x = obj.Name(a1, ...)
template <class... A>
Variant Get(IDispatch* object, std::string_view name, A&&... args) {
    return CallByName(object, name, VbGet, {detail::ToArg(std::forward<A>(args))...});
}
// obj.Name = value
template <class V>
void Let(IDispatch* object, std::string_view name, V&& value) {
    CallByName(object, name, VbLet, {detail::ToArg(std::forward<V>(value))});
}
// Set obj.Name = value
template <class V>
void Set(IDispatch* object, std::string_view name, V&& value) {
    CallByName(object, name, VbSet, {detail::ToArg(std::forward<V>(value))});
}

// CreateObject(progId): CLSIDFromProgID + CoCreateInstance for IDispatch; 429 whenever that fails.
__attribute__((visibility("default"))) ComPtr<IDispatch> CreateObject(std::string_view progId);

}  // namespace rt
