// The wizard's registry access, its per-user settings, its machine-wide registration at start, the
// program's folder and the screen's mouse pointer.
#pragma once
#include <rt/Variant.h>

#include <windows.h>

#include <cstdint>
#include <string>

namespace modTovApplication {

// Optional sub-key put after the maker's key in the per-user key; empty, or ending with one backslash.
extern thread_local std::string pRegistryRootKey;

// Sets the root key and registers the program: mode 0 nothing, 1 App Paths and Install Paths, any
// other mode Install Paths only. Write failures are not looked at.
void InitApp(int32_t AppRegMode, const std::string& RegistryRootKey);
// The per-user setting EntryName, DefaultValue when it cannot be read, Empty after a failure.
rt::Variant GetAppValue(const std::string& EntryName, const rt::Variant& DefaultValue,
                        const std::string& ExtraPath);
// Stores the per-user setting (kind 0: by the data; 1 REG_SZ; 4 REG_DWORD), creating the key.
void SetAppValue(const std::string& EntryName, const rt::Variant& Data, const std::string& ExtraPath,
                 int32_t DataType);
// A REG_SZ value as text, a REG_DWORD as Long; the default for anything missing or of another kind;
// Empty for a REG_SZ of size 0 and after a failure. Never raises. The key is opened for reading only.
rt::Variant GetRegistryValue(const std::string& KeyPath, const std::string& EntryName, HKEY Root,
                             const rt::Variant& DefaultValue);
// True when written, False when the write failed, Empty when nothing was attempted.
rt::Variant SetRegistryValue(const std::string& KeyPath, const std::string& EntryName,
                             const rt::Variant& Data, HKEY Root, int32_t ValType);
// The "ApplicationPath" setting or the program's folder, ending with "/".
std::string AppPath();
// Data with RightData appended unless it already ends with it (letter case ignored).
std::string AddRight(const std::string& Data, const std::string& RightData);
// The screen-wide mouse pointer (0 default, 11 hourglass).
void Pointer(int32_t MousePointer);

// The per-user key: "SOFTWARE\Kesmo Software\" root key, shortened title, "\Version " major "\" extra.
std::string zDefineKeyPath(const std::string& ExtraPath);
// Whether the program runs hosted by its development environment (never on this platform's files).
bool zIsInIDE();

std::string qltDumpMembers();

}  // namespace modTovApplication
