// The library's forgiving registry wrapper: a missing key or value reads as "", a failed write writes
// nothing, and neither raises. Each operation opens and closes its own key.
#pragma once
#include <rt/Variant.h>

#include <windows.h>

#include <cstdint>
#include <string>

class Registry {
  public:
    int32_t PresetPreDefinedKey() const { return pPresetPreDefinedKey; }
    void SetPresetPreDefinedKey(int32_t value) { pPresetPreDefinedKey = value; }
    const std::string& PresetKeyName() const { return pPresetKeyName; }
    void SetPresetKeyName(const std::string& value) { pPresetKeyName = value; }

    void DeleteKey(HKEY PreDefinedKey, const std::string& KeyName);
    void DeleteValue(HKEY PreDefinedKey, const std::string& KeyName, const std::string& ValueName);
    // Creates the key and any missing keys above it; an existing key keeps its values.
    void CreateNewKey(HKEY PreDefinedKey, const std::string& sNewKeyName);
    // Writes into an existing key only; the setting is converted to text first.
    void SetKeyValue(HKEY PreDefinedKey, const std::string& KeyName, const std::string& ValueName,
                     const rt::Variant& ValueSetting, DWORD ValueType);
    std::string GetPresetValue(const std::string& ValueName, const std::string& GroupName);
    void SetPresetValue(const std::string& ValueName, const rt::Variant& ValueSetting, DWORD ValueType,
                        const std::string& GroupName);
    // REG_SZ as its text, REG_DWORD as decimal text, anything else or missing as "".
    std::string GetKeyValue(HKEY PreDefinedKey, const std::string& KeyName, const std::string& ValueName);
    bool DoesKeyExist(HKEY PreDefinedKey, const std::string& KeyName);

  private:
    LONG SetValueEx(HKEY hKey, const std::string& sValueName, DWORD lType, const rt::Variant& vValue);
    LONG QueryValueEx(HKEY lhKey, const std::string& szValueName, rt::Variant& vValue);
    std::string zPresetPath(const std::string& GroupName) const;

    int32_t pPresetPreDefinedKey = 0;
    std::string pPresetKeyName;
};
