/*
 * Opens the key for querying, asks for the length of its longest value name, then reads the names
 * one index at a time into ReturnData until a call does not succeed. The key is closed on both the
 * normal and the exception path.
 */
#include "wizard/modRegistryEnumeration.h"

#include <vector>

namespace modRegistryEnumeration {

int32_t RegEnumerateValues(rt::Array& ReturnData, const std::string& KeyPath, HKEY Root) {
    HKEY hKey = nullptr;
    try {
        int32_t Index = 0, Count = 0;
        DWORD Max = 0;
        LONG Result = RegOpenKeyExA(Root, KeyPath.c_str(), 0, KEY_QUERY_VALUE, &hKey);
        if (Result != ERROR_SUCCESS) hKey = nullptr;
        if (Result == ERROR_SUCCESS)
            Result = RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &Max, nullptr, nullptr, nullptr);
        while (Result == ERROR_SUCCESS) {
            // Max is the longest name in characters without its terminator, so one more fits every
            // name; on return Size holds the name's length, which the copy below uses.
            DWORD Size = Max + 1;
            std::vector<char> Name(Size);
            Result = RegEnumValueA(hKey, static_cast<DWORD>(Index), Name.data(), &Size, nullptr, nullptr,
                                   nullptr, nullptr);
            if (Result == ERROR_SUCCESS) {
                ++Count;
                // Element 0 is never filled: the first name goes to position 1, the second grows
                // the bounds to 0..2.
                ReturnData.ReDimPreserve({{0, Count}});
                ReturnData(Count) = std::string(Name.data(), Size);
            }
            ++Index;
        }
        if (hKey) RegCloseKey(hKey);
        return Count;
    } catch (...) {
        if (hKey) RegCloseKey(hKey);
        return 0;
    }
}

}  // namespace modRegistryEnumeration
