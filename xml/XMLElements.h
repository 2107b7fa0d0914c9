// The child elements of an element, or the comments of a document. The first member of a name is filed
// under it (letter case ignored); later ones of the same name stay without a key. Lookups of absent names
// answer Nothing.
#pragma once
#include <rt/Collection.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/Members.h"
#include "xml/Pool.h"

class XMLElement;

class XMLElements : public rt::Object {
  public:
    static void* operator new(size_t size) { return xmlpool::TakeNode<sizeof(XMLElements)>(size); }
    static void operator delete(void* p, size_t size) noexcept {
        xmlpool::GiveNode<sizeof(XMLElements)>(p, size);
    }
    XMLElements();
    ~XMLElements() override;

    // A member of that name is present, letter case ignored (also members filed without a key).
    bool Exists(const std::string& Key);
    // Appends Element under sKey, or without a key when sKey is empty or already taken.
    void Add(const rt::ObjPtr<XMLElement>& Element, const std::string& sKey);
    // By name or position; Nothing when there is none.
    rt::ObjPtr<XMLElement> Item(const rt::Variant& Key);
    int32_t Count();
    void Remove(const rt::Variant& Key);
    rt::ComPtr<IUnknown> NewEnum();

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    // Add, with a key that may lie in the reader's copy of the text, kept as a view into it then.
    void AddFrom(const rt::ObjPtr<XMLElement>& Element, std::string_view sKey, xmltext::Source* from);

    friend class XMLElement;  // the writer and the lookups walk the members in order
    friend class XMLDocument;
    xmlmembers::Members<XMLElement> mItems;
};
