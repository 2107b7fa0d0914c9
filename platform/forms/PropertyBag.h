// A user control's stored settings: named values read and written with a default. Names are found
// without regard to letter case; a value equal to its default is not stored, so a reader gets the
// default back for it.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "rt/Object.h"

namespace forms {

class PropertyBag : public rt::Object {
  public:
    PropertyBag() = default;
    // Settings as a form's design gives them (name, value), in order.
    PropertyBag(std::initializer_list<std::pair<std::string, rt::Variant>> settings);

    // The stored value of Name, or DefaultValue when none is stored (Empty when that is left out too).
    rt::Variant ReadProperty(const std::string& Name,
                             const rt::Variant& DefaultValue = rt::Variant::Missing());
    // Stores Value under Name, or removes the setting when Value equals DefaultValue.
    void WriteProperty(const std::string& Name, const rt::Variant& Value,
                       const rt::Variant& DefaultValue = rt::Variant::Missing());

    // Stored settings in the order they were first written.
    const std::vector<std::pair<std::string, rt::Variant>>& Settings() const { return mSettings; }

    const rt::ClassInfo& GetClass() const override;

  private:
    std::vector<std::pair<std::string, rt::Variant>>::iterator Find(const std::string& name);
    std::vector<std::pair<std::string, rt::Variant>> mSettings;
};

// Whether a setting equals its default: objects by identity, other values as the language compares
// them; values that cannot be compared (text against an object) differ.
bool SameSetting(const rt::Variant& value, const rt::Variant& defaultValue);

}  // namespace forms
