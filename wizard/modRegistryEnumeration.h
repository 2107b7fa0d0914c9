// The value names of one registry key.
#pragma once
#include <rt/Variant.h>

#include <windows.h>

#include <cstdint>
#include <string>

namespace modRegistryEnumeration {

// Stores the value names of KeyPath at positions 1 to the result (bounds 0 to result) in enumeration
// order; 0 and the array untouched when the key is missing, has no values or cannot be read.
int32_t RegEnumerateValues(rt::Array& ReturnData, const std::string& KeyPath, HKEY Root);

}  // namespace modRegistryEnumeration
