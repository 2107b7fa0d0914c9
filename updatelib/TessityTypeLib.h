// The type information of the library: what registration writes (HKCR\TypeLib, HKCR\Interface) and what
// the type library served through Tessity's GetTypeInfo holds, with the help strings and flags of each item.
#pragma once
#include "updatelib/Tessity_i.h"

#include <array>
#include <cstdint>

namespace rt {
class ClassInfo;
}

namespace tessitytypes {

inline constexpr char kLibraryName[] = "KesmoTessity";
inline constexpr char kLibraryHelp[] = "Kesmo Tessity Library 1.0";
inline constexpr WORD kMajor = 1;
inline constexpr WORD kMinor = 2;
inline constexpr LCID kLocale = 0x409;
inline constexpr char kProgId[] = "KesmoTessity.Tessity";

struct TypeEntry {
    const char* Name;
    TYPEKIND Kind;
    GUID Id;
    WORD Major, Minor;
    WORD Flags;  // TYPEFLAG_...
};
// In declaration order; the aliases name the first.
inline constexpr std::array<TypeEntry, 5> kTypes{{
    {"_Tessity", TKIND_DISPATCH, IID__Tessity, 1, 2,
     TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION},
    {"Tessity", TKIND_COCLASS, CLSID_Tessity, 1, 2, TYPEFLAG_FCANCREATE},
    {"Tessity___v0", TKIND_ALIAS, IID_Tessity___v0, 1, 0, TYPEFLAG_FHIDDEN},
    {"Tessity___v1", TKIND_ALIAS, IID_Tessity___v1, 1, 1, TYPEFLAG_FHIDDEN},
    {"TSResultConstants", TKIND_ENUM, GUID_TSResultConstants, 1, 0, 0},
}};

struct MemberEntry {
    const char* Name;
    DISPID Id;
    const char* HelpString;
};
// _Tessity's members in slot order.
inline constexpr std::array<MemberEntry, 8> kMembers{{
    {"Data", DISPID_Tessity_Data, "Returns a field value from the returned data"},
    {"UpgradeVersion", DISPID_Tessity_UpgradeVersion, "Returns the version of the upgrade product"},
    {"CurrentVersion", DISPID_Tessity_CurrentVersion, "Returns the current version of the checked product"},
    {"LastError", DISPID_Tessity_LastError, "Returns a description of the last error to occur"},
    {"CheckForUpdate", DISPID_Tessity_CheckForUpdate,
     "Checks the Kesmo Software website for upgrades for the specified product code"},
    {"FormatVersion", DISPID_Tessity_FormatVersion, "Formats a version from it's component parts"},
    {"ShowProductPage", DISPID_Tessity_ShowProductPage,
     "Displays the website page for the specified product"},
    {"Login", DISPID_Tessity_Login, "Logs the user into the Kesmo website"},
}};

struct EnumEntry {
    const char* Name;
    int32_t Value;
};
// Each carries its own name as help string.
inline constexpr std::array<EnumEntry, 5> kResults{{
    {"tsrNotLoggedIn", tsrNotLoggedIn},
    {"tsrError", tsrError},
    {"tsrOutdatedVersionFound", tsrOutdatedVersionFound},
    {"tsrNoUpgradeFound", tsrNoUpgradeFound},
    {"tsrUpgradeFound", tsrUpgradeFound},
}};

// The section of libtessity.so holding the _IID_TESSITY resource (id 1): a 32-bit little-endian byte
// count (48), then the interface ids of versions 1.0, 1.1 and the current one, 16 bytes each.
inline constexpr char kIidResourceSection[] = ".kesmo_res_IID_TESSITY_1";

// The type library built from these tables, and its type number `index`, counted for the caller; null
// when out of memory (or no such type). `members` (the class's member table) gives the parameter names.
ITypeLib* NewTypeLib(const rt::ClassInfo* members);
ITypeInfo* NewTypeInfo(UINT index, const rt::ClassInfo* members);

}  // namespace tessitytypes
