#include "updatelib/modTovRegistry.h"

#include "errortrap/Trap.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace modTovRegistry {

namespace {
HKEY KeyOf(int32_t handle) {
    return reinterpret_cast<HKEY>(static_cast<intptr_t>(handle));
}

// Room for the usual value, so that one query brings its type and data together; every registry call
// looks at the hive's file once, and asking for the size first doubled that.
constexpr DWORD kFirstRead = 512;

// The value's type and bytes; a value longer than the first read is asked for again at its size. The first
// read goes to the stack, so the usual value costs one copy of its own length.
LONG QueryValue(HKEY key, const std::string& name, DWORD& type, std::string& bytes) {
    char first[kFirstRead];
    DWORD size = kFirstRead;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(first), &size);
    if (rc == ERROR_SUCCESS) {
        bytes.assign(first, size);
        return rc;
    }
    while (rc == ERROR_MORE_DATA) {
        bytes.resize(size);
        rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(bytes.data()),
                              &size);
    }
    bytes.resize(rc == ERROR_SUCCESS ? size : 0);
    return rc;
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
            DWORD type = REG_NONE;
            // A value that cannot be read has no type: the default stands.
            QLT_PASS(6015, LRC = QueryValue(KeyOf(lhKey), EntryName, type, TempData));
            QLT_PASS(6020, lType = LRC == 0 ? static_cast<int32_t>(type) : REG_NONE;
                     cch = static_cast<int32_t>(TempData.size()));
            switch (lType) {
                case REG_SZ:
                    // cch - 1 characters: the terminator goes; a size of 0 fails here (no value returned).
                    // The buffer itself becomes the text, the last use of it.
                    QLT_PASS(6035, if (cch == 0) rt::Raise(rt::errInvalidProcedureCall);
                             TempData.resize(static_cast<size_t>(cch) - 1);
                             Value = rt::Variant(std::move(TempData)));
                    break;
                case REG_DWORD:
                    // Read into a Long: more than its four bytes does not fit and leaves the default.
                    QLT_PASS(
                        6045, if (cch <= static_cast<int32_t>(sizeof(LongData))) {
                            std::memcpy(&LongData, TempData.data(), static_cast<size_t>(cch));
                            Value = rt::Variant(LongData);
                        });
                    break;
                case REG_BINARY:
                    QLT_PASS(6055, ValueLength = cch);
                    QLT_PASS(6065, ByteData.ReDim({{0, ValueLength - 1}}));
                    for (int32_t i = 0; i < ValueLength; ++i)
                        QLT_PASS(6070, ByteData.Set(i, rt::Variant(static_cast<uint8_t>(TempData[i]))));
                    QLT_PASS(6075, Value = rt::Variant(ByteData));
                    break;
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
