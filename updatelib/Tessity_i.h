// The component boundary of the upgrade-check library for early-bound callers: class Tessity (type
// library KesmoTessity 1.2), its dual interface _Tessity in slot order, the dispatch ids and the result
// enum. Create it with CoCreateInstance(CLSID_Tessity, nullptr, CLSCTX_INPROC_SERVER, IID__Tessity, ...).
//
// Every member returns an HRESULT; the result is the last, out parameter. Strings are BSTRs: the caller
// frees what it receives. A failure inside a member arrives as 0x800AFFFF (error 65535) with error info,
// after the library has reported it.
#pragma once
#include <oaidl.h>
#include <objbase.h>

// Type library KesmoTessity 1.2, locale 0x409.
inline constexpr GUID LIBID_KesmoTessity = {
    0xC3B3D578, 0x6302, 0x4A2D, {0xBB, 0xCF, 0xF8, 0x2C, 0xF1, 0x58, 0xE1, 0xDC}};
// Class Tessity.
inline constexpr CLSID CLSID_Tessity = {
    0xA5637306, 0xEB37, 0x401E, {0x9D, 0xCC, 0x08, 0x67, 0xDF, 0x1E, 0xCE, 0xF1}};
// The dual interface _Tessity (1.2), and the ids of its two earlier versions, which the class answers to
// with the same interface.
inline constexpr IID IID__Tessity = {
    0xEBF17D33, 0x47A2, 0x4944, {0x9A, 0x31, 0x70, 0x29, 0x2E, 0x41, 0x49, 0x79}};
inline constexpr IID IID_Tessity___v0 = {
    0xC9698486, 0xDE25, 0x46F0, {0x81, 0x20, 0x9A, 0x8D, 0xBC, 0x77, 0x3F, 0x75}};
inline constexpr IID IID_Tessity___v1 = {
    0x9F1DD7F0, 0x102A, 0x4038, {0x93, 0xE2, 0x99, 0x0E, 0xBF, 0x0A, 0xB9, 0xF6}};
// Enumeration TSResultConstants.
inline constexpr GUID GUID_TSResultConstants = {
    0x0E9DABD7, 0x02FA, 0x421E, {0x97, 0x5B, 0x38, 0xE0, 0xD9, 0x69, 0x24, 0xBB}};

// The result of CheckForUpdate.
enum TSResultConstants : int32_t {
    tsrNotLoggedIn = -4,
    tsrError = -3,
    tsrOutdatedVersionFound = -2,
    tsrNoUpgradeFound = 0,
    tsrUpgradeFound = 1,
};

// Dispatch ids of _Tessity's members.
enum : DISPID {
    DISPID_Tessity_Data = 0x68030003,
    DISPID_Tessity_UpgradeVersion = 0x68030002,
    DISPID_Tessity_CurrentVersion = 0x68030001,
    DISPID_Tessity_LastError = 0x68030000,
    DISPID_Tessity_CheckForUpdate = 0x60030004,
    DISPID_Tessity_FormatVersion = 0x60030005,
    DISPID_Tessity_ShowProductPage = 0x60030008,
    DISPID_Tessity_Login = 0x60030009,
};

// Slots 8 to 15, after the seven of IUnknown and IDispatch.
struct _Tessity : public IDispatch {
    // The raw text of the last answer's field FieldName; "" when there is none. Never fails.
    virtual HRESULT get_Data(BSTR FieldName, BSTR* Result) = 0;
    // The offered version of the last check, percent-decoded.
    virtual HRESULT get_UpgradeVersion(BSTR* Result) = 0;
    // The installed version found by the last check.
    virtual HRESULT get_CurrentVersion(BSTR* Result) = 0;
    // Why the last check returned tsrError.
    virtual HRESULT get_LastError(BSTR* Result) = 0;
    // Asks the maker's web service whether it offers a newer version of the product.
    virtual HRESULT CheckForUpdate(BSTR ProductCode, TSResultConstants* Result) = 0;
    // Major "#0", Minor "#00", Revision "#0000" joined by Delimiter. Late-bound callers may leave
    // Delimiter out ("."); early-bound ones pass it.
    virtual HRESULT FormatVersion(LONG Major, LONG Minor, LONG Revision, BSTR Delimiter, BSTR* Result) = 0;
    // Opens the product's page on the maker's web site in the browser.
    virtual HRESULT ShowProductPage(BSTR ProductCode) = 0;
    // VARIANT_TRUE at once.
    virtual HRESULT Login(VARIANT_BOOL* Result) = 0;
};
