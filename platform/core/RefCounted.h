// The reference count of a component object: AddRef, and a Release that destroys the object at the last
// reference, for a class implementing one interface or several (one count serves them all).
//
//     class Enumerator final : public platform::RefCounted<ULONG, IEnumVARIANT> { ...QueryInterface... };
//     IEnumVARIANT* e = new Enumerator;  // count 0
//     e->AddRef();                         // handed out: 1
#pragma once
#include <unknwn.h>

namespace platform {

// `Count` is ULONG for an object used on the thread that made it, std::atomic<ULONG> for one another
// thread may release. A new object, and a copy (a clone is a new object), starts at 0.
template <class Count, class... Interfaces>
class RefCounted : public Interfaces... {
  public:
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        const ULONG left = --mRefs;
        if (left == 0) delete this;
        return left;
    }

  protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) : Interfaces()... {}
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

  private:
    Count mRefs{0};
};

}  // namespace platform
