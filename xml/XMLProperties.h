// The attributes of an element, filed by name (letter case ignored). A second attribute of a name fails
// with 457 and a missing name with 5; failures go to the caller.
#pragma once
#include <rt/Collection.h>

#include <cstdint>
#include <string>

#include "xml/Members.h"
#include "xml/Pool.h"

#include "xml/XMLProperty.h"

class XMLProperties : public rt::Object {
  public:
    static void* operator new(size_t size) { return xmlpool::TakeNode<sizeof(XMLProperties)>(size); }
    static void operator delete(void* p, size_t size) noexcept {
        xmlpool::GiveNode<sizeof(XMLProperties)>(p, size);
    }
    XMLProperties();
    ~XMLProperties() override;

    // Whether Item(Key) would succeed.
    bool Exists(const rt::Variant& Key);
    // By name or position; 5 for an absent name, 9 for a position out of range.
    rt::ObjPtr<XMLProperty> Item(const rt::Variant& Key);
    // Files the attribute under Key (without a key when Key is empty); 457 when the key is present.
    void Add(const rt::ObjPtr<XMLProperty>& Item, const std::string& Key);
    int32_t Count();
    void Remove(const rt::Variant& Key);
    rt::ComPtr<IUnknown> NewEnum();

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    friend class XMLElement;  // the writer walks the members in order
    xmlmembers::Members<XMLProperty, true> mItems;
};
