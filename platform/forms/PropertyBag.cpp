// Stored settings of user controls.
#include "forms/PropertyBag.h"

#include "core/NoCase.h"
#include "rt/Text.h"

namespace forms {

namespace {
bool Ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Names match as the run time's LCase makes them; ASCII names, nearly all, without making lower-case copies:
// a control reads its dozens of settings from the bag as it loads.
bool SameName(std::string_view a, std::string_view b) {
    if (Ascii(a) && Ascii(b)) return platform::SameTextNoCase(a, b);
    return rt::LCase(a) == rt::LCase(b);
}
}  // namespace

PropertyBag::PropertyBag(std::initializer_list<std::pair<std::string, rt::Variant>> settings) {
    for (const auto& [name, value] : settings) WriteProperty(name, value);
}

std::vector<std::pair<std::string, rt::Variant>>::iterator PropertyBag::Find(const std::string& name) {
    for (auto it = mSettings.begin(); it != mSettings.end(); ++it)
        if (SameName(it->first, name)) return it;
    return mSettings.end();
}

rt::Variant PropertyBag::ReadProperty(const std::string& Name, const rt::Variant& DefaultValue) {
    auto it = Find(Name);
    if (it != mSettings.end()) return it->second;
    return DefaultValue.IsMissing() ? rt::Variant() : DefaultValue;
}

void PropertyBag::WriteProperty(const std::string& Name, const rt::Variant& Value,
                                const rt::Variant& DefaultValue) {
    auto it = Find(Name);
    if (!DefaultValue.IsMissing() && SameSetting(Value, DefaultValue)) {
        if (it != mSettings.end()) mSettings.erase(it);
        return;
    }
    if (it != mSettings.end())
        it->second = Value;
    else
        mSettings.emplace_back(Name, Value);
}

// Numbers of different widths (a 16-bit margin against a 32-bit default) compare by value.
bool SameSetting(const rt::Variant& value, const rt::Variant& defaultValue) {
    if (value.IsObject() || defaultValue.IsObject())
        return value.IsObject() && defaultValue.IsObject() && value.AsObject() == defaultValue.AsObject();
    const auto numeric = [](const rt::Variant& v) {
        switch (v.Kind()) {
            case rt::vbInteger:
            case rt::vbLong:
            case rt::vbByte:
            case rt::vbSingle:
            case rt::vbDouble:
            case rt::vbCurrency:
            case rt::vbBoolean:
                return true;
            default:
                return false;
        }
    };
    if (numeric(value) && numeric(defaultValue)) return value.AsDouble() == defaultValue.AsDouble();
    return value == defaultValue;
}

const rt::ClassInfo& PropertyBag::GetClass() const {
    static const rt::ClassInfo info("PropertyBag",
                                    {
                                        rt::method("ReadProperty", 0x60030000, &PropertyBag::ReadProperty,
                                                   {"Name", rt::Opt("DefaultValue")}),
                                        rt::method("WriteProperty", 0x60030001, &PropertyBag::WriteProperty,
                                                   {"Name", "Value", rt::Opt("DefaultValue")}),
                                    });
    return info;
}

}  // namespace forms
