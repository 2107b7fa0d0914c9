#include "updatelib/modTovRegistry.h"

#include "errortrap/Trap.h"

#include <cstdint>

namespace modTovRegistry {

namespace {
HKEY KeyOf(int32_t handle) {
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(handle));
}
}  // namespace

rt::Variant GetRegistryValue(const std::string& KeyPath, const std::string& EntryName, HKEY Root,
                             const rt::Variant& DefaultValue) {
    rt::Array ByteData(rt::vbByte);
    int32_t ValueLength = 0, cch = 0, LRC = 0, lType = 0, LongData = 0, lhKey = 0;
    std::string TempData;
    rt::Variant Value;
    QLT_TRAP(6000, "modTovRegistry", "GetRegistryValue",
             QLT_LOCALS(ByteData, ValueLength, cch, LRC, lType, LongData, lhKey, TempData, Value), QLT_NONE,
             QLT_PARAMS(KeyPath, EntryName, (Root, "{Can't dump UDT parameters}"), DefaultValue));
    // The whole body settles its own failures: the key is closed and nothing is returned.
    try {
        QLT_PASS(6005, Value = DefaultValue);
        HKEY opened = nullptr;
        // Read access only: a user who may not write the machine hive still reads it.
        QLT_PASS(6010, if (RegOpenKeyExA(Root, KeyPath.c_str(), 0, KEY_QUERY_VALUE, &opened) == ERROR_SUCCESS)
                           lhKey = static_cast<int32_t>(reinterpret_cast<intptr_t>(opened)));
        if (lhKey != 0) {
            DWORD type = 0, size = 0;
            QLT_PASS(6015, RegQueryValueExA(KeyOf(lhKey), EntryName.c_str(), nullptr, &type, nullptr, &size));
            QLT_PASS(6020, lType = static_cast<int32_t>(type); cch = static_cast<int32_t>(size));
            switch (lType) {
                case REG_SZ: {
                    QLT_PASS(6025, TempData.assign(static_cast<size_t>(cch), '\0'));
                    DWORD n = size;
                    QLT_PASS(6030, LRC = RegQueryValueExA(KeyOf(lhKey), EntryName.c_str(), nullptr, nullptr,
                                                          reinterpret_cast<LPBYTE>(TempData.data()), &n));
                    // n - 1 characters: the terminator goes; a size of 0 fails here (no value returned).
                    QLT_PASS(
                        6035, if (LRC == 0) {
                            if (n == 0) rt::Raise(rt::errInvalidProcedureCall);
                            Value = rt::Variant(TempData.substr(0, n - 1));
                        });
                    break;
                }
                case REG_DWORD: {
                    DWORD n = sizeof(LongData);
                    QLT_PASS(6040, LRC = RegQueryValueExA(KeyOf(lhKey), EntryName.c_str(), nullptr, nullptr,
                                                          reinterpret_cast<LPBYTE>(&LongData), &n));
                    QLT_PASS(6045, if (LRC == 0) Value = rt::Variant(LongData));
                    break;
                }
                case REG_BINARY: {
                    DWORD n = 0;
                    QLT_PASS(6050, RegQueryValueExA(KeyOf(lhKey), EntryName.c_str(), nullptr, nullptr,
                                                    nullptr, &n));
                    QLT_PASS(6055, ValueLength = static_cast<int32_t>(n));
                    std::string bytes(n, '\0');
                    QLT_PASS(6060, RegQueryValueExA(KeyOf(lhKey), EntryName.c_str(), nullptr, nullptr,
                                                    reinterpret_cast<LPBYTE>(bytes.data()), &n));
                    QLT_PASS(6065, ByteData.ReDim({{0, ValueLength - 1}}));
                    for (int32_t i = 0; i < ValueLength; ++i)
                        QLT_PASS(6070, ByteData.Set(i, rt::Variant(static_cast<uint8_t>(bytes[i]))));
                    QLT_PASS(6075, Value = rt::Variant(ByteData));
                    break;
                }
                default:
                    break;
            }
        }
        QLT_PASS(6080, if (lhKey != 0) RegCloseKey(KeyOf(lhKey)));
        return Value;
    } catch (...) {
        QLT_PASS(6085, if (lhKey != 0) RegCloseKey(KeyOf(lhKey)));
        return rt::Variant();
    }
}

}  // namespace modTovRegistry
