// One attribute of an element: a name and a value.
#pragma once
#include <rt/Object.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/Pool.h"

class XMLProperty : public rt::Object {
  public:
    static void* operator new(size_t size) { return xmlpool::Pool<sizeof(XMLProperty)>::Take(size); }
    static void operator delete(void* p, size_t size) noexcept {
        xmlpool::Pool<sizeof(XMLProperty)>::Give(p, size);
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
    std::string mName;
    // The text alone rather than a Variant (a third of the attribute's size); dumps still show the Variant
    // it stands for, Empty until the first assignment.
    std::string mValue;
    bool mHasValue = false;
};
