// The component boundary of the error reporting library: class, interface and type library ids of
// `Error` and the dispatch ids of `_Error`, in interface order (each field a get and a put).
#pragma once
#include <objbase.h>

namespace orbalt {

// {B4E1C0A2-6D3F-4A58-9E21-7C0F5A9D3E10}
inline constexpr CLSID CLSID_Error = {
    0xB4E1C0A2, 0x6D3F, 0x4A58, {0x9E, 0x21, 0x7C, 0x0F, 0x5A, 0x9D, 0x3E, 0x10}};
// {B4E1C0A2-6D3F-4A58-9E21-7C0F5A9D3E11}
inline constexpr IID IID__Error = {
    0xB4E1C0A2, 0x6D3F, 0x4A58, {0x9E, 0x21, 0x7C, 0x0F, 0x5A, 0x9D, 0x3E, 0x11}};
// {B4E1C0A2-6D3F-4A58-9E21-7C0F5A9D3E12}
inline constexpr GUID LIBID_Orbalt = {
    0xB4E1C0A2, 0x6D3F, 0x4A58, {0x9E, 0x21, 0x7C, 0x0F, 0x5A, 0x9D, 0x3E, 0x12}};

inline constexpr const char* kProgId = "orbalt.Error.1";
inline constexpr const char* kVersionIndependentProgId = "orbalt.Error";

enum ErrorDispId : DISPID {
    dispRootKey = 1,
    dispUnattended,
    dispWebHelpURL,
    dispNotificationURL,
    dispManufacturerName,
    dispProjectName,
    dispComponent,
    dispDescription,
    dispVersion,
    dispModule,
    dispRoutine,
    dispLineNumber,
    dispLocation,
    dispLocals,
    dispErrorNumber,
    dispErrorText,
    dispDiagnosis,
    dispAction,
    dispContext,
    dispNewDiagnosis,
    dispIsRefresh,
    dispErrorHandler,
    dispID,
};

}  // namespace orbalt
