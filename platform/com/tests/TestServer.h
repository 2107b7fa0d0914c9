// The test server's identity and early-bound interface, shared by the server and the tests that call it.
//
// Class TestObject, ProgID "KesmoTest.Object.1" (version independent "KesmoTest.Object"), in
// libcomtestserver.so. Members of ITestObject (dual), in vtable order after IDispatch, with dispatch ids:
//   1 Name       property get/put, String
//   2 Subtract   method (A Long, B Long) -> Long, A - B (shows the argument order)
//   3 Decorate   method (Text String by reference): Text becomes "[" & Text & "]"
//   4 Fail       method: always fails with 0x800A0005 "Invalid procedure call or argument", source
//                "KesmoTest.Object"; by name it answers DISP_E_EXCEPTION with that EXCEPINFO, and in both
//                cases sets the thread's error info.
#pragma once
#include <objbase.h>
#include <oleauto.h>

namespace testserver {

// {6B1E4F2A-93C5-4D8E-A1B7-2C3D4E5F6071}
inline constexpr CLSID CLSID_TestObject = {
    0x6B1E4F2A, 0x93C5, 0x4D8E, {0xA1, 0xB7, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
// {6B1E4F2B-93C5-4D8E-A1B7-2C3D4E5F6071}
inline constexpr IID IID_ITestObject = {
    0x6B1E4F2B, 0x93C5, 0x4D8E, {0xA1, 0xB7, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};
// {6B1E4F2C-93C5-4D8E-A1B7-2C3D4E5F6071}, version 1.0
inline constexpr GUID LIBID_TestServer = {
    0x6B1E4F2C, 0x93C5, 0x4D8E, {0xA1, 0xB7, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71}};

inline constexpr const char* kProgId = "KesmoTest.Object.1";
inline constexpr const char* kVersionIndependentProgId = "KesmoTest.Object";
inline constexpr const char* kLibraryFile = "libcomtestserver.so";
inline constexpr HRESULT kFailCode = static_cast<HRESULT>(0x800A0005);

enum : DISPID { DISPID_Name = 1, DISPID_Subtract = 2, DISPID_Decorate = 3, DISPID_Fail = 4 };

struct ITestObject : public IDispatch {
    virtual HRESULT get_Name(BSTR* value) = 0;
    virtual HRESULT put_Name(BSTR value) = 0;
    virtual HRESULT Subtract(LONG a, LONG b, LONG* result) = 0;
    virtual HRESULT Decorate(BSTR* text) = 0;
    virtual HRESULT Fail() = 0;
};

}  // namespace testserver
