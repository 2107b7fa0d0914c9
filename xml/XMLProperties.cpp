// No procedure here has an error tail: every failure goes to the calling procedure, whose tail reports it.
#include "xml/XMLProperties.h"

#include "errortrap/Trap.h"

// The members' list and collection come with the first member.
XMLProperties::XMLProperties() = default;

XMLProperties::~XMLProperties() {
    QLT_NOTRAP(3160, "XMLProperties", "Class_Terminate");
    QLT_PASS(3165, mItems.Clear());
}

bool XMLProperties::Exists(const rt::Variant& Key) {
    QLT_NOTRAP(3170, "XMLProperties", "Exists");
    // A text key is a key lookup only, so the answer needs no failing lookup.
    if (Key.Kind() == rt::vbString) QLT_PASS(3175, return mItems.Has(Key.AsString()));
    try {
        QLT_PASS(3180, Item(Key));
        return true;
    } catch (...) {
        return false;
    }
}

rt::ObjPtr<XMLProperty> XMLProperties::Item(const rt::Variant& Key) {
    QLT_NOTRAP(3190, "XMLProperties", "Item");
    // A name present is found without the collection; anything else gets the collection's answer.
    if (Key.Kind() == rt::vbString)
        if (rt::ObjPtr<XMLProperty> found = mItems.Find(Key.AsString())) return found;
    QLT_PASS(3195, return rt::ObjPtr<XMLProperty>::From(mItems.Col().Item(Key)));
}

void XMLProperties::Add(const rt::ObjPtr<XMLProperty>& Item, const std::string& Key) {
    QLT_NOTRAP(3200, "XMLProperties", "Add");
    if (Key.empty())
        QLT_PASS(3205, mItems.Add(Item));
    else if (!mItems.AddIfAbsent(Item, Key))
        QLT_PASS(3210, rt::Raise(rt::errKeyAlreadyAssociated));
}

int32_t XMLProperties::Count() {
    QLT_NOTRAP(3215, "XMLProperties", "Count");
    QLT_PASS(3220, return mItems.Count());
}

void XMLProperties::Remove(const rt::Variant& Key) {
    QLT_NOTRAP(3225, "XMLProperties", "Remove");
    QLT_PASS(3230, mItems.Col().Remove(Key));
}

rt::ComPtr<IUnknown> XMLProperties::NewEnum() {
    QLT_NOTRAP(3235, "XMLProperties", "NewEnum");
    QLT_PASS(3240, return mItems.Col().NewEnum());
}

std::string XMLProperties::qltDumpMembers() const {
    QLT_NOTRAP(3245, "XMLProperties", "qltDumpMembers");
    const rt::ObjPtr<rt::Collection> mCol(&mItems.Col());
    return QLT_MEMBERS(mCol);
}

const rt::ClassInfo& XMLProperties::GetClass() const {
    static const rt::ClassInfo info("XMLProperties",
                                    {
                                        rt::method("Exists", 1, &XMLProperties::Exists, {"Key"}),
                                        rt::method("Item", 2, &XMLProperties::Item, {"Key"}),
                                        rt::method("Add", 3, &XMLProperties::Add, {"Item", "Key"}),
                                        rt::method("Count", 4, &XMLProperties::Count),
                                        rt::method("Remove", 5, &XMLProperties::Remove, {"Key"}),
                                        rt::method("_NewEnum", DISPID_NEWENUM, &XMLProperties::NewEnum),
                                    });
    return info;
}
