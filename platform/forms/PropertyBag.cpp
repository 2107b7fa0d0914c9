// Stored settings of user controls.
#include "forms/PropertyBag.h"

#include "rt/Text.h"

namespace forms {

PropertyBag::PropertyBag(std::initializer_list<std::pair<std::string, rt::Variant>> settings) {
    for (const auto& [name, value] : settings) WriteProperty(name, value);
}

std::vector<std::pair<std::string, rt::Variant>>::iterator PropertyBag::Find(const std::string& name) {
    const std::string key = rt::LCase(name);
    for (auto it = mSettings.begin(); it != mSettings.end(); ++it)
        if (rt::LCase(it->first) == key) return it;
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
