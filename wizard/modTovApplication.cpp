/*
 * Keeps the wizard's per-user settings under a key built from the program's title and major
 * version, and wraps single reads and writes of REG_SZ and REG_DWORD values. InitApp sets
 * pRegistryRootKey, which zDefineKeyPath reads for each GetAppValue and SetAppValue, so it comes
 * first; it also writes the program's location into machine-wide keys. GetRegistryValue catches
 * its own failures, and the procedures with an error trap pass qltDumpMembers so each report
 * carries the root key.
 */
#include "wizard/modTovApplication.h"

#include <forms/Form.h>
#include <rt/App.h>
#include <rt/Convert.h>
#include <rt/Like.h>
#include <rt/Text.h>

#include "errortrap/Trap.h"

#include <cstring>
#include <vector>

namespace modTovApplication {

thread_local std::string pRegistryRootKey;

namespace {

constexpr REGSAM AccessMask = 0x3F;

}  // namespace

std::string qltDumpMembers() {
    return QLT_MEMBERS(pRegistryRootKey);
}

std::string AddRight(const std::string& Data, const std::string& RightData) {
    QLT_TRAP(5000, "modTovApplication", "AddRight", QLT_NONE, qltDumpMembers(), QLT_PARAMS(Data, RightData));
    QLT(5005, if (RightData.empty()) return Data);
    // Compares the last Len(RightData) characters case-blind: AddRight("C:/App", "/") gives
    // "C:/App/", while AddRight("x\KEY", "\key") returns its input unchanged.
    QLT(5010, if (rt::UCase(rt::Right(Data, rt::Len(RightData))) == rt::UCase(RightData)) return Data);
    return Data + RightData;
}

void Pointer(int32_t MousePointer) {
    QLT_TRAP(5015, "modTovApplication", "Pointer", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS((MousePointer, "{Can't dump UDT parameters}")));
    QLT(5020, forms::Screen.SetMousePointer(rt::ToInt16(int64_t{MousePointer})));
}

std::string AppPath() {
    std::string Path;
    QLT_TRAP(5025, "modTovApplication", "AppPath", QLT_LOCALS(Path), qltDumpMembers(), QLT_NONE);
    // The default "" makes a missing setting look like an empty one, and both fall back to the
    // program's folder.
    QLT(5030, Path = GetAppValue("ApplicationPath", rt::Variant(""), "").AsString());
    QLT(5035, if (Path.empty()) Path = rt::App().Path());
    return AddRight(Path, "/");
}

rt::Variant SetRegistryValue(const std::string& KeyPath, const std::string& EntryName,
                             const rt::Variant& Data, HKEY Root, int32_t ValType) {
    HKEY key = nullptr;
    int32_t hKey = 0;  // the handle as the number a dump shows
    int32_t TrueValue = 0;
    std::string TrueData;
    rt::Variant Value = Data;
    rt::Variant Result;
    QLT_TRAP(5040, "modTovApplication", "SetRegistryValue", QLT_LOCALS(hKey, TrueValue, TrueData),
             qltDumpMembers(),
             QLT_PARAMS(KeyPath, EntryName, Data, (Root, "{Can't dump UDT parameters}"), ValType));
    QLT(
        5045, if (ValType == 0) {
            if (Value.Kind() == rt::vbString) {
                ValType = REG_SZ;
            } else {
                ValType = REG_DWORD;
                if (Value.Kind() == rt::vbBoolean)
                    Value = rt::Variant(static_cast<int16_t>(Value.AsBoolean() ? 1 : 0));
            }
        });
    // The create only makes sure the key exists and is closed at once; its result is not checked,
    // since the open below decides.
    QLT(5050, HKEY created = nullptr;
        if (RegCreateKeyExA(Root, KeyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, AccessMask, nullptr,
                            &created, nullptr) == ERROR_SUCCESS) RegCloseKey(created));
    // A key that cannot be opened returns Empty before any write, which a caller can tell apart
    // from False.
    QLT(5055, if (RegOpenKeyExA(Root, KeyPath.c_str(), 0, AccessMask, &key) != ERROR_SUCCESS) return {};
        hKey = static_cast<int32_t>(reinterpret_cast<intptr_t>(key)));
    try {
        // A kind other than REG_SZ or REG_DWORD writes nothing and leaves Result Empty; the key is
        // still closed below.
        if (ValType == REG_SZ) {
            QLT(5060, TrueData = Value.AsString());
            // The byte count includes the terminating NUL: "abc" is written as 4 bytes.
            QLT(5065, Result = RegSetValueExA(key, EntryName.c_str(), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(TrueData.c_str()),
                                              static_cast<DWORD>(TrueData.size() + 1)) == ERROR_SUCCESS);
        } else if (ValType == REG_DWORD) {
            QLT(5070, TrueValue = Value.AsLong());
            QLT(5075, Result = RegSetValueExA(key, EntryName.c_str(), 0, REG_DWORD,
                                              reinterpret_cast<const BYTE*>(&TrueValue), 4) == ERROR_SUCCESS);
        }
    } catch (...) {
        // The close below would be skipped by the exception, so the key is closed here first.
        RegCloseKey(key);
        throw;
    }
    QLT(5080, RegCloseKey(key));
    return Result;
}

rt::Variant GetRegistryValue(const std::string& KeyPath, const std::string& EntryName, HKEY Root,
                             const rt::Variant& DefaultValue) {
    HKEY lhKey = nullptr;
    try {
        rt::Variant Value = DefaultValue;
        // Read access only: a machine-wide key the user may not write is still read.
        if (RegOpenKeyExA(Root, KeyPath.c_str(), 0, KEY_READ, &lhKey) != ERROR_SUCCESS) return Value;
        // Most values fit the first buffer, so one call reads type and data; a longer text is read again
        // at its size.
        std::vector<char> TempData(256);
        DWORD lType = 0, cch = static_cast<DWORD>(TempData.size());
        LONG LRC = RegQueryValueExA(lhKey, EntryName.c_str(), nullptr, &lType,
                                    reinterpret_cast<BYTE*>(TempData.data()), &cch);
        // A missing value or another failure clears the type, so neither branch runs and the
        // default comes back.
        if (LRC != ERROR_SUCCESS && LRC != ERROR_MORE_DATA) lType = 0;
        if (lType == REG_SZ) {
            // A REG_SZ of zero bytes raises error 5, which the catch below turns into Empty.
            if (cch == 0) throw rt::Error(5);
            // ERROR_MORE_DATA leaves in cch the size needed, terminator included, so the buffer is
            // grown to it and read again without asking for the type.
            if (LRC == ERROR_MORE_DATA) {
                TempData.resize(cch);
                LRC = RegQueryValueExA(lhKey, EntryName.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(TempData.data()), &cch);
            }
            // cch counts the terminating NUL, so one byte is dropped: "abc" comes back with cch 4
            // and gives three characters.
            if (LRC == ERROR_SUCCESS) Value = std::string(TempData.data(), cch > 0 ? cch - 1 : 0);
        } else if (lType == REG_DWORD) {
            // Four bytes at most, as a four-byte read takes them.
            int32_t LongData = 0;
            if (LRC == ERROR_SUCCESS && cch <= 4) {
                std::memcpy(&LongData, TempData.data(), cch);
                Value = LongData;
            }
        }
        RegCloseKey(lhKey);
        return Value;
    } catch (...) {
        if (lhKey) RegCloseKey(lhKey);
        return {};
    }
}

bool zIsInIDE() {
    std::string sAPIRet(261, '\0');
    int32_t lAPIRet = 0;
    rt::Array Data(rt::vbString);
    QLT_TRAP(5085, "modTovApplication", "zIsInIDE", QLT_LOCALS(sAPIRet, lAPIRet, Data), qltDumpMembers(),
             QLT_NONE);
    // Only 255 characters of the buffer are offered; the result is the count written, 0 on
    // failure.
    QLT(5090, lAPIRet = static_cast<int32_t>(
                  GetModuleFileNameA(reinterpret_cast<HMODULE>(rt::App().hInstance()), sAPIRet.data(), 255)));
    QLT(5095, if (lAPIRet == 0) return false);
    QLT(5100, sAPIRet.resize(static_cast<size_t>(lAPIRet)));
    // Everything from the first NUL on is dropped; the last "/"-separated piece is then matched
    // against "VB?.EXE", where ? is any one character.
    QLT(5105, sAPIRet = sAPIRet.substr(0, sAPIRet.find('\0')));
    QLT(5110, Data = rt::Split(sAPIRet, "/"));
    return rt::Like(Data(Data.UBound()).AsString(), "VB?.EXE");
}

std::string zDefineKeyPath(const std::string& ExtraPath) {
    std::string Path, Title, Data;
    QLT_TRAP(5115, "modTovApplication", "zDefineKeyPath", QLT_LOCALS(Path, Title, Data), qltDumpMembers(),
             QLT_PARAMS(ExtraPath));
    QLT(5120, Title = rt::App().Title());
    QLT(5125, if (Title.starts_with("Kesmo ")) Title = Title.substr(6));
    QLT(
        5130, if (!pRegistryRootKey.empty()) {
            // The root key without its backslash, plus a space, is also stripped from the title's
            // front: with root "Marlop\" the title "Marlop Wizard" becomes "Wizard".
            Data = pRegistryRootKey.substr(0, pRegistryRootKey.size() - 1) + " ";
            if (Title.starts_with(Data)) Title = Title.substr(Data.size());
        });
    // With an empty root key and major 1 this gives "SOFTWARE\Kesmo Software\Marlop Wizard\Version
    // 1\"; ExtraPath is appended as given.
    QLT(5135, Path = AddRight("SOFTWARE\\Kesmo Software\\" + pRegistryRootKey + Title + "\\Version " +
                                  std::to_string(rt::App().Major()),
                              "\\"));
    QLT(5140, if (!ExtraPath.empty()) Path += ExtraPath);
    return Path;
}

rt::Variant GetAppValue(const std::string& EntryName, const rt::Variant& DefaultValue,
                        const std::string& ExtraPath) {
    QLT_TRAP(5145, "modTovApplication", "GetAppValue", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(EntryName, DefaultValue, ExtraPath));
    rt::Variant Result;
    QLT(5150,
        Result = GetRegistryValue(zDefineKeyPath(ExtraPath), EntryName, HKEY_CURRENT_USER, DefaultValue));
    return Result;
}

void SetAppValue(const std::string& EntryName, const rt::Variant& Data, const std::string& ExtraPath,
                 int32_t DataType) {
    std::string Path;
    QLT_TRAP(5155, "modTovApplication", "SetAppValue", QLT_LOCALS(Path), qltDumpMembers(),
             QLT_PARAMS(EntryName, Data, ExtraPath, DataType));
    QLT(5160, Path = zDefineKeyPath(ExtraPath));
    QLT(5165, SetRegistryValue(Path, EntryName, Data, HKEY_CURRENT_USER, DataType));
}

void InitApp(int32_t AppRegMode, const std::string& RegistryRootKey) {
    std::string ApplicationName, ApplicationPath;
    int32_t ReturnLength = 0;
    QLT_TRAP(5170, "modTovApplication", "InitApp", QLT_LOCALS(ApplicationName, ApplicationPath, ReturnLength),
             qltDumpMembers(), QLT_PARAMS(AppRegMode, RegistryRootKey));
    QLT(5175, pRegistryRootKey = RegistryRootKey);
    // The backslash is added once, so "Marlop" and "Marlop\" give the same key.
    QLT(5180, if (!pRegistryRootKey.empty() && !pRegistryRootKey.ends_with("\\")) pRegistryRootKey += "\\");
    QLT(5185, ApplicationPath.assign(260, '\0'));
    QLT(5190, ReturnLength = static_cast<int32_t>(GetModuleFileNameA(
                  reinterpret_cast<HMODULE>(rt::App().hInstance()), ApplicationPath.data(), 260)));
    QLT(5195, if (ReturnLength == 0) return );
    QLT(5200, ApplicationPath.resize(static_cast<size_t>(ReturnLength)));
    // One past the last "/" splits the path so the folder keeps its slash; with no "/", npos plus
    // one wraps to 0 and the whole path becomes the name.
    QLT(5205, ReturnLength = static_cast<int32_t>(ApplicationPath.rfind('/') + 1));
    QLT(5210, ApplicationName = ApplicationPath.substr(static_cast<size_t>(ReturnLength)));
    QLT(5215, ApplicationPath = ApplicationPath.substr(0, static_cast<size_t>(ReturnLength)));
    // Mode 0 and a run inside the development environment stop here, with only the root key set.
    QLT(5220, if (zIsInIDE() || AppRegMode == 0) return );
    QLT(
        5225, if (AppRegMode == 1) {
            // Mode 1 writes the full file path as the key's default value and its folder as
            // "Path", both REG_SZ through kind 0.
            std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + ApplicationName;
            SetRegistryValue(key, "", rt::Variant(ApplicationPath + ApplicationName), HKEY_LOCAL_MACHINE, 0);
            SetRegistryValue(key, "Path", rt::Variant(ApplicationPath), HKEY_LOCAL_MACHINE, 0);
        });
    // Every mode but 0 records AppPath() under a value named by title and major version, such as
    // "Kesmo Marlop Wizard 1".
    QLT(5230, SetRegistryValue("Software\\Kesmo Software\\Install Paths",
                               rt::App().Title() + " " + std::to_string(rt::App().Major()),
                               rt::Variant(AppPath()), HKEY_LOCAL_MACHINE, 0));
}

}  // namespace modTovApplication
