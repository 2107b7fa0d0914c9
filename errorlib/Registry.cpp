#include "errorlib/Registry.h"

#include "errortrap/Trap.h"

#include <rt/Convert.h>

#include <vector>

namespace {
HKEY RootOf(int32_t key) {
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(key));
}
}  // namespace

void Registry::DeleteKey(HKEY PreDefinedKey, const std::string& KeyName) {
    QLT_TRAP(4385, "Registry", "DeleteKey", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4390, RegDeleteKeyA(PreDefinedKey, KeyName.c_str()));
}

void Registry::DeleteValue(HKEY PreDefinedKey, const std::string& KeyName, const std::string& ValueName) {
    HKEY hKey = nullptr;
    QLT_TRAP(4410, "Registry", "DeleteValue", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4415,
        if (RegOpenKeyExA(PreDefinedKey, KeyName.c_str(), 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS) return );
    QLT(4420, RegDeleteValueA(hKey, ValueName.c_str()));
    QLT(4425, RegCloseKey(hKey));
}

LONG Registry::SetValueEx(HKEY hKey, const std::string& sValueName, DWORD lType, const rt::Variant& vValue) {
    std::string sValue;
    DWORD lValue = 0;
    QLT_TRAP(4445, "Registry", "SetValueEx", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4450, if (lType != REG_SZ && lType != REG_DWORD) return 0);
    QLT(
        4455, if (lType == REG_SZ) {
            sValue = vValue.AsString();
            // The size counts the terminating NUL.
            return RegSetValueExA(hKey, sValueName.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(sValue.c_str()),
                                  static_cast<DWORD>(sValue.size() + 1));
        });
    QLT(4460, lValue = static_cast<DWORD>(vValue.AsLong()));
    QLT(4465, return RegSetValueExA(hKey, sValueName.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&lValue), sizeof lValue));
    return 0;
}

LONG Registry::QueryValueEx(HKEY lhKey, const std::string& szValueName, rt::Variant& vValue) {
    // Never reports: any failure ends it with the last registry result.
    LONG lrc = ERROR_INVALID_HANDLE;
    try {
        DWORD lType = 0;
        DWORD cch = 0;
        lrc = RegQueryValueExA(lhKey, szValueName.c_str(), nullptr, &lType, nullptr, &cch);
        if (lrc != ERROR_SUCCESS) return lrc;
        if (lType == REG_SZ) {
            std::vector<char> buffer(cch + 1, '\0');
            lrc = RegQueryValueExA(lhKey, szValueName.c_str(), nullptr, &lType,
                                   reinterpret_cast<BYTE*>(buffer.data()), &cch);
            if (lrc == ERROR_SUCCESS)
                vValue = rt::Variant(std::string(buffer.data()));  // up to the first NUL
            else
                vValue = rt::Variant(std::string());
            return lrc;
        }
        if (lType == REG_DWORD) {
            DWORD value = 0;
            cch = sizeof value;
            lrc = RegQueryValueExA(lhKey, szValueName.c_str(), nullptr, &lType,
                                   reinterpret_cast<BYTE*>(&value), &cch);
            if (lrc == ERROR_SUCCESS) vValue = rt::Variant(static_cast<int32_t>(value));
            return lrc;
        }
        return -1;
    } catch (...) {
        return lrc;
    }
}

void Registry::CreateNewKey(HKEY PreDefinedKey, const std::string& sNewKeyName) {
    HKEY hNewKey = nullptr;
    DWORD lRetVal = 0;
    QLT_TRAP(4625, "Registry", "CreateNewKey", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4630, if (RegCreateKeyExA(PreDefinedKey, sNewKeyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_CREATE_SUB_KEY, nullptr, &hNewKey, &lRetVal) != ERROR_SUCCESS) return );
    QLT(4635, RegCloseKey(hNewKey));
}

void Registry::SetKeyValue(HKEY PreDefinedKey, const std::string& KeyName, const std::string& ValueName,
                           const rt::Variant& ValueSetting, DWORD ValueType) {
    HKEY hKey = nullptr;
    rt::Variant Text;
    QLT_TRAP(4655, "Registry", "SetKeyValue", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4660,
        if (RegOpenKeyExA(PreDefinedKey, KeyName.c_str(), 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS) return );
    QLT(4665, Text = rt::Variant(rt::CStr(ValueSetting)));
    QLT(4670, SetValueEx(hKey, ValueName, ValueType, Text));
    QLT(4675, RegCloseKey(hKey));
}

std::string Registry::zPresetPath(const std::string& GroupName) const {
    if (GroupName.empty()) return pPresetKeyName;
    if (pPresetKeyName.empty()) return GroupName;
    return pPresetKeyName + "\\" + GroupName;
}

std::string Registry::GetPresetValue(const std::string& ValueName, const std::string& GroupName) {
    QLT_TRAP(4690, "Registry", "GetPresetValue", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4695, return GetKeyValue(RootOf(pPresetPreDefinedKey), zPresetPath(GroupName), ValueName));
    return {};
}

void Registry::SetPresetValue(const std::string& ValueName, const rt::Variant& ValueSetting, DWORD ValueType,
                              const std::string& GroupName) {
    std::string Path;
    QLT_TRAP(4735, "Registry", "SetPresetValue", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4740, Path = zPresetPath(GroupName));
    QLT(4745, CreateNewKey(RootOf(pPresetPreDefinedKey), Path));
    QLT(4750, SetKeyValue(RootOf(pPresetPreDefinedKey), Path, ValueName, ValueSetting, ValueType));
}

std::string Registry::GetKeyValue(HKEY PreDefinedKey, const std::string& KeyName,
                                  const std::string& ValueName) {
    HKEY hKey = nullptr;
    rt::Variant vValue;
    std::string Result;
    QLT_TRAP(4790, "Registry", "GetKeyValue", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4795, if (RegOpenKeyExA(PreDefinedKey, KeyName.c_str(), 0, KEY_QUERY_VALUE, &hKey) !=
                  ERROR_SUCCESS) return {});
    QLT(4800, QueryValueEx(hKey, ValueName, vValue));
    QLT(4805, RegCloseKey(hKey));
    QLT(4810, if (!vValue.IsEmpty()) Result = rt::CStr(vValue));
    return Result;
}

bool Registry::DoesKeyExist(HKEY PreDefinedKey, const std::string& KeyName) {
    HKEY hKey = nullptr;
    QLT_TRAP(4845, "Registry", "DoesKeyExist", QLT_NONE, QLT_NONE, QLT_NONE);
    QLT(4850,
        if (RegOpenKeyExA(PreDefinedKey, KeyName.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false);
    QLT(4855, RegCloseKey(hKey));
    return true;
}
