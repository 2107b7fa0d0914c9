// Reading one registry value for the upgrade check.
#pragma once
#include <rt/Variant.h>

#include <windows.h>

#include <string>

namespace modTovRegistry {

// A REG_SZ value as text (its terminating NUL dropped), a REG_DWORD as Long, a REG_BINARY as a byte
// array; DefaultValue for a missing key or value or another type; Empty after an internal failure.
// Never raises. The key is opened for reading only.
rt::Variant GetRegistryValue(const std::string& KeyPath, const std::string& EntryName, HKEY Root,
                             const rt::Variant& DefaultValue);

}  // namespace modTovRegistry
