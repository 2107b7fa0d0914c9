// No procedure here has an error tail: every failure goes to the calling procedure, whose tail reports it.
#include "xml/XMLProperties.h"

#include "errortrap/Trap.h"

XMLProperties::XMLProperties() {
    QLT_NOTRAP(3150, "XMLProperties", "Class_Initialise");
    QLT_PASS(3155, mCol = rt::New<rt::Collection>());
}

XMLProperties::~XMLProperties() {
    QLT_NOTRAP(3160, "XMLProperties", "Class_Terminate");
    QLT_PASS(3165, mCol = nullptr);
}

bool XMLProperties::Exists(const rt::Variant& Key) {
    QLT_NOTRAP(3170, "XMLProperties", "Exists");
    // A text key is a key lookup only, so the answer needs no failing lookup.
    if (Key.Kind() == rt::vbString) QLT_PASS(3175, return mCol->HasKey(Key.AsString()));
    try {
        QLT_PASS(3180, Item(Key));
        return true;
    } catch (...) {
        return false;
    }
}

rt::ObjPtr<XMLProperty> XMLProperties::Item(const rt::Variant& Key) {
    QLT_NOTRAP(3190, "XMLProperties", "Item");
    QLT_PASS(3195, return rt::ObjPtr<XMLProperty>::From(mCol->Item(Key)));
}

void XMLProperties::Add(const rt::ObjPtr<XMLProperty>& Item, const std::string& Key) {
    QLT_NOTRAP(3200, "XMLProperties", "Add");
    if (Key.empty())
        QLT_PASS(3205, mCol->Add(Item.ToVariant()));
    else
        QLT_PASS(3210, mCol->AddKeyed(Item.ToVariant(), Key));
}

int32_t XMLProperties::Count() {
    QLT_NOTRAP(3215, "XMLProperties", "Count");
    QLT_PASS(3220, return mCol->Count());
}

void XMLProperties::Remove(const rt::Variant& Key) {
    QLT_NOTRAP(3225, "XMLProperties", "Remove");
    QLT_PASS(3230, mCol->Remove(Key));
}

rt::ComPtr<IUnknown> XMLProperties::NewEnum() {
    QLT_NOTRAP(3235, "XMLProperties", "NewEnum");
    QLT_PASS(3240, return mCol->NewEnum());
}

std::string XMLProperties::qltDumpMembers() const {
    QLT_NOTRAP(3245, "XMLProperties", "qltDumpMembers");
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
