#include "wizard/TessityClient.h"

#include <core/Bstr.h>
#include <rt/Boundary.h>
#include <rt/Error.h>

#include <oleauto.h>

namespace TessityClient {

namespace {

void Check(HRESULT hr) {
    if (FAILED(hr)) throw rt::ErrorFromHRESULT(hr);
}

// A BSTR argument freed when the call is over.
struct Text {
    explicit Text(const std::string& value) : bstr(platform::Utf8ToBstr(value)) {}
    ~Text() { SysFreeString(bstr); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR bstr;
};

std::string Take(BSTR value) {
    std::string text = platform::BstrToUtf8(value);
    SysFreeString(value);
    return text;
}

void Require(_Tessity* Update) {
    if (!Update) rt::Raise(91);
}

}  // namespace

rt::ComPtr<_Tessity> Create() {
    rt::ComPtr<_Tessity> object;
    if (FAILED(
            CoCreateInstance(CLSID_Tessity, nullptr, CLSCTX_INPROC_SERVER, IID__Tessity, object.PutVoid())))
        rt::Raise(429);
    return object;
}

bool Login(_Tessity* Update) {
    Require(Update);
    VARIANT_BOOL result = VARIANT_FALSE;
    Check(Update->Login(&result));
    return result != VARIANT_FALSE;
}

TSResultConstants CheckForUpdate(_Tessity* Update, const std::string& ProductCode) {
    Require(Update);
    Text code(ProductCode);
    TSResultConstants result = tsrNotLoggedIn;
    Check(Update->CheckForUpdate(code.bstr, &result));
    return result;
}

std::string Data(_Tessity* Update, const std::string& FieldName) {
    Require(Update);
    Text name(FieldName);
    BSTR result = nullptr;
    Check(Update->get_Data(name.bstr, &result));
    return Take(result);
}

std::string UpgradeVersion(_Tessity* Update) {
    Require(Update);
    BSTR result = nullptr;
    Check(Update->get_UpgradeVersion(&result));
    return Take(result);
}

std::string LastError(_Tessity* Update) {
    Require(Update);
    BSTR result = nullptr;
    Check(Update->get_LastError(&result));
    return Take(result);
}

}  // namespace TessityClient
