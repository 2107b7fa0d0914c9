// A holder of a non-owning link to an object: an element keeps its link to its parent in one, so the tree
// holds no ownership cycle.
#pragma once
#include <rt/Object.h>

#include <string>

class Reference : public rt::Object {
  public:
    // The linked object as a new counted reference; Nothing when none is linked or it is gone.
    rt::ObjPtr<rt::Object> GetReference();
    // Links `Obj` without taking a count on it; Nothing clears the link.
    void SetReference(const rt::ObjPtr<rt::Object>& Obj);

    std::string qltDumpMembers() const;
    const rt::ClassInfo& GetClass() const override;

  private:
    rt::WeakPtr<rt::Object> mObjPtr;
};
