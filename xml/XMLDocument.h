// An XML document: the root element and the comments before it. Load reads a whole text, Save writes it
// back with an XML declaration.
#pragma once
#include <rt/Object.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xml/Pool.h"
#include "xml/XMLElement.h"
#include "xml/XMLElements.h"

class XMLDocument : public rt::Object {
  public:
    // A program reads one answer after another into a new document each: its memory comes back from
    // the thread's pool.
    static void* operator new(size_t size) { return xmlpool::TakeNode<sizeof(XMLDocument)>(size); }
    static void operator delete(void* p, size_t size) noexcept {
        xmlpool::GiveNode<sizeof(XMLDocument)>(p, size);
    }
    XMLDocument();

    // Always holds an element: an empty one until Load finds one.
    rt::ObjPtr<XMLElement> Root;

    // File operations are not supported: they return False and touch nothing.
    bool SaveToFile(std::string Filename);
    bool LoadFromFile(std::string Filename);
    // The comments read before the root, created empty on first use.
    rt::ObjPtr<XMLElements> Comments();
    // Reads Source: processing instructions are dropped, comments kept, the first element becomes Root.
    // Malformed text is read as far as it goes; returns True.
    bool Load(const std::string& Source);
    std::string Save();

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    // Raises ErrNumber with Message ("%1".."%n" replaced by Values) and the source "<component>.XMLDocument";
    // number 0 raises the error being handled again under that source.
    [[noreturn]] void RaiseFormattedError(int32_t ErrNumber, std::string Message,
                                          const std::vector<rt::Variant>& Values);
    friend struct XMLDocumentTestAccess;

    rt::ObjPtr<XMLElements> mComments;
};
