#include "xml/Reference.h"

#include "errortrap/Trap.h"

void Reference::SetReference(const rt::ObjPtr<rt::Object>& Obj) {
    QLT_TRAP(3900, "Reference", "Reference", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Obj));
    QLT(3905, mObjPtr = rt::WeakPtr<rt::Object>(Obj));
}

rt::ObjPtr<rt::Object> Reference::GetReference() {
    rt::ObjPtr<rt::Object> Obj;
    QLT_TRAP(3920, "Reference", "Reference", QLT_LOCALS(Obj), qltDumpMembers(), QLT_NONE);
    // Building the reference passes over its own failures: what was built so far is returned.
    QLT_SKIP(3925, Obj = mObjPtr.Lock());
    return Obj;
}

std::string Reference::qltDumpMembers() const {
    QLT_NOTRAP(3940, "Reference", "qltDumpMembers");
    // The link is shown as the object's address, 0 for none.
    return qlt::Dump({qlt::Local("mObjPtr", std::to_string(mObjPtr.Address()))});
}

const rt::ClassInfo& Reference::GetClass() const {
    static const rt::ClassInfo info("Reference", {
                                                     rt::propget("Reference", 1, &Reference::GetReference),
                                                     rt::propputref("Reference", 1, &Reference::SetReference),
                                                 });
    return info;
}
