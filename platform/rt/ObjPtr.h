// Reference-counted pointers: ObjPtr (our objects), WeakPtr (non-owning link), ComPtr (any interface).
#pragma once
#include <oaidl.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "rt/Variant.h"

namespace rt {

class Object;

namespace detail {
// Shared by an object and the weak pointers to it; the object clears `target` before it is destroyed.
struct WeakLink {
    Object* target;
    ULONG refs;
};
__attribute__((visibility("default"))) WeakLink* LinkOf(Object* object);
__attribute__((visibility("default"))) void ReleaseLink(WeakLink* link);
__attribute__((visibility("default"))) void AddRefObject(Object* object);
__attribute__((visibility("default"))) void ReleaseObject(Object* object);
// The rt::Object behind a reference (nullptr for Nothing, a foreign object or a non-object).
__attribute__((visibility("default"))) Object* ObjectOf(IUnknown* unknown);
__attribute__((visibility("default"))) Object* ObjectOf(const Variant& value);
[[noreturn]] __attribute__((visibility("default"))) void RaiseWrongClass();
}  // namespace detail

// An object variable holding one of our objects: Nothing when null, one counted reference otherwise.
template <class T>
class ObjPtr {
  public:
    ObjPtr() noexcept = default;
    ObjPtr(std::nullptr_t) noexcept {}
    ObjPtr(T* object) : p(object) { addRef(); }
    ObjPtr(const ObjPtr& other) : p(other.p) { addRef(); }
    ObjPtr(ObjPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> ObjPtr(const ObjPtr<U>& other) : p(other.Get()) { addRef(); }
    ~ObjPtr() { release(); }
    ObjPtr& operator=(ObjPtr other) noexcept {
        std::swap(p, other.p);
        return *this;
    }

    T* Get() const noexcept { return p; }
    T* operator->() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    explicit operator bool() const noexcept { return p != nullptr; }
    bool IsNothing() const noexcept { return p == nullptr; }
    // Hands the reference over without releasing it (a server returning an interface pointer).
    T* Detach() noexcept { return std::exchange(p, nullptr); }

    // The object as a Variant object reference (Nothing when null).
    Variant ToVariant() const { return Variant(static_cast<IDispatch*>(asObject())); }

    // Set x = value: Nothing stays Nothing; 13 for a value that is not an object of class T (or derived).
    static ObjPtr From(const Variant& value) {
        if (value.IsNothing()) return {};
        return cast(detail::ObjectOf(value));
    }
    static ObjPtr From(IUnknown* object) {
        if (!object) return {};
        return cast(detail::ObjectOf(object));
    }

  private:
    Object* asObject() const noexcept { return p ? static_cast<Object*>(p) : nullptr; }
    void addRef() const {
        if (p) detail::AddRefObject(asObject());
    }
    void release() noexcept {
        if (p) detail::ReleaseObject(asObject());
    }
    static ObjPtr cast(Object* object) {
        T* typed = object ? dynamic_cast<T*>(object) : nullptr;
        if (!typed) detail::RaiseWrongClass();
        return ObjPtr(typed);
    }

    T* p = nullptr;
};

template <class T, class U>
bool operator==(const ObjPtr<T>& a, const ObjPtr<U>& b) noexcept {
    return static_cast<const void*>(static_cast<Object*>(a.Get())) ==
           static_cast<const void*>(static_cast<Object*>(b.Get()));
}

// The language's `Is`: both refer to the same object (or both are Nothing).
template <class T, class U>
bool Is(const ObjPtr<T>& a, const ObjPtr<U>& b) noexcept {
    return a == b;
}
// `Is` for any two references: compared through their IUnknown identity.
__attribute__((visibility("default"))) bool Is(IUnknown* a, IUnknown* b);

// New: the object created and held (the count is 1 once the pointer holds it).
template <class T, class... A>
ObjPtr<T> New(A&&... args) {
    return ObjPtr<T>(new T(std::forward<A>(args)...));
}

// A non-owning link: it keeps no count, and reads Nothing once the object has been destroyed.
template <class T>
class WeakPtr {
  public:
    WeakPtr() noexcept = default;
    WeakPtr(std::nullptr_t) noexcept {}
    WeakPtr(T* object) { assign(object); }
    WeakPtr(const ObjPtr<T>& object) { assign(object.Get()); }
    WeakPtr(const WeakPtr& other) : link(other.link), p(other.p) {
        if (link) ++link->refs;
    }
    WeakPtr(WeakPtr&& other) noexcept
        : link(std::exchange(other.link, nullptr)), p(std::exchange(other.p, nullptr)) {}
    ~WeakPtr() { Reset(); }
    WeakPtr& operator=(WeakPtr other) noexcept {
        std::swap(link, other.link);
        std::swap(p, other.p);
        return *this;
    }

    // A counted reference, or Nothing when nothing is linked or the object is gone.
    ObjPtr<T> Lock() const { return Expired() ? ObjPtr<T>() : ObjPtr<T>(p); }
    bool Expired() const noexcept { return !link || !link->target; }
    // The object's address while it lives, 0 otherwise (what a dump shows).
    intptr_t Address() const noexcept { return Expired() ? 0 : reinterpret_cast<intptr_t>(p); }
    void Reset() noexcept {
        if (link) detail::ReleaseLink(link);
        link = nullptr;
        p = nullptr;
    }

  private:
    void assign(T* object) {
        if (!object) return;
        link = detail::LinkOf(static_cast<Object*>(object));
        p = object;
    }

    detail::WeakLink* link = nullptr;
    T* p = nullptr;
};

// A counted pointer to any interface, ours or another module's.
template <class I>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    explicit ComPtr(I* object) : p(object) {
        if (p) p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p) {}
    ComPtr(ComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p, other.p);
        return *this;
    }
    // Takes over a reference the caller already owns (an out parameter just filled).
    static ComPtr Attach(I* object) noexcept {
        ComPtr result;
        result.p = object;
        return result;
    }
    I* Detach() noexcept { return std::exchange(p, nullptr); }
    void Reset() noexcept {
        if (p) std::exchange(p, nullptr)->Release();
    }
    // For an out parameter: drops the current reference and gives the slot.
    I** Put() noexcept {
        Reset();
        return &p;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    I* Get() const noexcept { return p; }
    I* operator->() const noexcept { return p; }
    explicit operator bool() const noexcept { return p != nullptr; }

    // QueryInterface; null when the object does not answer to the id.
    template <class J>
    ComPtr<J> Query(REFIID iid) const {
        ComPtr<J> result;
        if (p && FAILED(p->QueryInterface(iid, result.PutVoid()))) result.Reset();
        return result;
    }

  private:
    I* p = nullptr;
};

}  // namespace rt
