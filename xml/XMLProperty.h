// One attribute of an element: a name and a value.
#pragma once
#include <rt/Object.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/Pool.h"
#include "xml/Text.h"

namespace xmlmembers {
template <class, bool>
class Members;
}

class XMLProperty : public rt::Object {
  public:
    static void* operator new(size_t size) { return xmlpool::TakeNode<sizeof(XMLProperty)>(size); }
    static void operator delete(void* p, size_t size) noexcept {
        xmlpool::GiveNode<sizeof(XMLProperty)>(p, size);
    }
    // The value as text; "" while none was ever assigned.
    std::string Value() const;
    void SetValue(const std::string& vData);
    std::string Name() const;
    void SetName(const std::string& vData);

    // Reads one attribute from `s` (which starts where the attribute starts and runs to the end of the
    // input): fills Name and Value and returns the 1-based byte position of the value's closing quote, or
    // the length of `s` plus 1 when the text ends first.
    int32_t Parse(std::string_view s);
    // The attribute as name="value", reserved characters encoded.
    std::string Save();

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    friend class XMLElement;  // the reader files attributes by name without copying it
    // The reader keeps an attribute as its name and value until the property is asked for.
    template <class, bool>
    friend class xmlmembers::Members;

    // Parse within one reading, into the name and value given (a property's own, or those of an attribute
    // its collection keeps): `s` lies in the reading's copy of the text, which they then point into.
    static int32_t Read(std::string_view s, const xmltext::Reading& reading, xmltext::Str& mName,
                        xmltext::Str& mValue, bool& mHasValue);
    // Read for the common attribute, where nothing can fail and so no trap is needed (no legacy form, every
    // entity name plain ASCII): the same result, or 0 with nothing read or changed for any other.
    static int32_t ReadPlain(std::string_view s, xmltext::Str& mName, xmltext::Str& mValue, bool& mHasValue);
    // The property of an attribute read from `source`.
    static rt::ObjPtr<XMLProperty> Made(std::string_view name, xmltext::Str&& value, bool hasValue,
                                        xmltext::Source* source);
    static std::string DumpMembers(const xmltext::Str& Name, const xmltext::Str& Value, bool HasValue);
    // Lets name and value point into `source` (what pointed elsewhere becomes a copy of its own).
    void Use(xmltext::Source* source);
    // Lets go of the reader's text once nothing points into it.
    void Unpin() noexcept {
        if (!mName.IsView() && !mValue.IsView()) mSource.Reset();
    }

    xmltext::Str mName;
    // The text alone rather than a Variant (a third of the attribute's size); dumps still show the Variant
    // it stands for, Empty until the first assignment.
    xmltext::Str mValue;
    bool mHasValue = false;
    xmltext::SourceRef mSource;
};
