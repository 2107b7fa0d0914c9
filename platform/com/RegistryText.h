// Small registry readers and writers over <winreg.h> shared by creation and registration.
#pragma once
#include <objbase.h>
#include <winreg.h>

#include <optional>
#include <string>

namespace platform::com_detail {

// "{XXXXXXXX-...}" in UTF-8.
std::string GuidText(REFGUID guid);
// The default (unnamed) or named REG_SZ value of root\path; nullopt when missing or of another type.
std::optional<std::string> ReadString(HKEY root, const std::string& path, const char* name = nullptr);

}  // namespace platform::com_detail
