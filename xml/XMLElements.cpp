/*
 * Keeps an element's children in an xmlmembers::Members list and serves it as a scriptable
 * collection. The first member of a name is filed under that name as key, and any later ones stay
 * without a key. Every public method opens a trap. Lookups (Exists, Item and the keyed part of
 * Add) use skipping statements, so a failing lookup answers false or Nothing and reports nothing.
 * Add goes through AddFrom, which takes a key that may point into a reader's text.
 */
#include "xml/XMLElements.h"

#include <rt/Text.h>

#include "errortrap/Trap.h"
#include "xml/XMLElement.h"

// The members' list and collection come with the first member.
XMLElements::XMLElements() = default;

XMLElements::~XMLElements() {
    QLT_TRAP(2910, "XMLElements", "Class_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(2915, mItems.Clear());
}

// A key hit answers at once. On a miss, a scan compares lowercased names, which finds members
// filed without a key. For example, a child named "item" added with an empty key fails
// Has("ITEM"), but the scan matches "item" to "item".
bool XMLElements::Exists(const std::string& Key) {
    rt::ObjPtr<XMLElement> Element;
    bool Result = false;
    QLT_TRAP(2920, "XMLElements", "Exists", QLT_LOCALS(Element), qltDumpMembers(), QLT_PARAMS(Key));
    // Lookup and scan pass over their failures; the scan finds members filed without a key.
    QLT_SKIP(2925, Result = mItems.Has(Key));
    if (Result) return true;
    std::string folded;
    QLT_SKIP(2930, folded = rt::LCase(Key));
    const int32_t count = mItems.Count();
    // Positions are 1-based here. The loop stops at the first match because Result is part of its
    // condition.
    for (int32_t i = 1; i <= count && !Result; ++i) {
        QLT_SKIP(2935, Element = mItems.At(i));
        QLT_SKIP(2940, Result = Element && rt::LCase(Element->Name()) == folded);
    }
    return Result;
}

void XMLElements::Add(const rt::ObjPtr<XMLElement>& Element, const std::string& sKey) {
    // No reader source is passed, because the caller's key does not lie in a reader's copy of the
    // text.
    AddFrom(Element, sKey, nullptr);
}

void XMLElements::AddFrom(const rt::ObjPtr<XMLElement>& Element, std::string_view sKey,
                          xmltext::Source* from) {
    bool Filed = false;
    QLT_TRAP(2950, "XMLElements", "Add", QLT_NONE, qltDumpMembers(),
             ::qlt::List({::qlt::Param("Element", Element), ::qlt::Param("sKey", std::string(sKey))}));
    // A key already taken files the member without a key; asked first so no failure is raised for it.
    if (!sKey.empty()) {
        // AddIfAbsent answers false for a taken key, so the member is still added below without a
        // key. For example, after Add(x, "row") and Add(y, "row"), Item("row") gives x and y is
        // reachable only by position.
        QLT_SKIP(2955, Filed = mItems.AddIfAbsent(Element, sKey, from));
    }
    if (!Filed) QLT(2960, mItems.Add(Element));
}

rt::ObjPtr<XMLElement> XMLElements::Item(const rt::Variant& Key) {
    rt::ObjPtr<XMLElement> Result;
    QLT_TRAP(2970, "XMLElements", "Item", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Key));
    // An absent name or position answers Nothing, reported nowhere.
    if (Key.Kind() == rt::vbString) {
        QLT_SKIP(2975, Result = mItems.Find(Key.AsString()));
    } else if (Key.Kind() == rt::vbInteger || Key.Kind() == rt::vbLong) {
        // A whole position reads the members' own list: a walk over a tree files no child anywhere else.
        QLT_SKIP(2980, Result = mItems.At(Key.AsLong()));
    } else {
        QLT_SKIP(2985, Result = rt::ObjPtr<XMLElement>::From(mItems.Col().Item(Key)));
    }
    return Result;
}

int32_t XMLElements::Count() {
    int32_t Result = 0;
    QLT_TRAP(2990, "XMLElements", "Count", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(2995, Result = mItems.Count());
    return Result;
}

void XMLElements::Remove(const rt::Variant& Key) {
    QLT_TRAP(3000, "XMLElements", "Remove", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Key));
    // Unlike the lookups, a failure here is not skipped.
    QLT(3005, mItems.Col().Remove(Key));
}

rt::ComPtr<IUnknown> XMLElements::NewEnum() {
    rt::ComPtr<IUnknown> Result;
    QLT_TRAP(3010, "XMLElements", "NewEnum", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(3015, Result = mItems.Col().NewEnum());
    return Result;
}

std::string XMLElements::qltDumpMembers() const {
    QLT_NOTRAP(3020, "XMLElements", "qltDumpMembers");
    const rt::ObjPtr<rt::Collection> mCol(&mItems.Col());
    return QLT_MEMBERS(mCol);
}

const rt::ClassInfo& XMLElements::GetClass() const {
    // The ids 1 to 5 and DISPID_NEWENUM are what late-bound callers use; _NewEnum under
    // DISPID_NEWENUM lets them enumerate the members.
    static const rt::ClassInfo info("XMLElements",
                                    {
                                        rt::method("Exists", 1, &XMLElements::Exists, {"Key"}),
                                        rt::method("Add", 2, &XMLElements::Add, {"Element", "sKey"}),
                                        rt::method("Item", 3, &XMLElements::Item, {"Key"}),
                                        rt::method("Count", 4, &XMLElements::Count),
                                        rt::method("Remove", 5, &XMLElements::Remove, {"Key"}),
                                        rt::method("_NewEnum", DISPID_NEWENUM, &XMLElements::NewEnum),
                                    });
    return info;
}
