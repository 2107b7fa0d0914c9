// The component boundary: rt::Variant <-> VARIANT and rt::Error <-> HRESULT, EXCEPINFO and error info.
// Text crosses as BSTR (UTF-16); arrays do not cross (SAFEARRAY is not part of this platform): error 13.
#pragma once
#include <oaidl.h>

#include "rt/Error.h"
#include "rt/Variant.h"

namespace rt {

// A Variant as a VARIANT that the receiver owns (free it with VariantClear); `out` is overwritten without
// being cleared. 13 for an array, a record or a value kind that has no VARIANT form.
__attribute__((visibility("default"))) void ToVARIANT(const Variant& value, VARIANT* out);
// A VARIANT as a Variant; VT_BYREF is read through. Integer kinds without a Variant kind of their own
// (VT_I1, VT_UI2, VT_UI4, VT_UINT, VT_I8, VT_UI8) become Integer or Long, or Double when they do not fit,
// as the language widens a number that outgrows its kind; 13 for an array, 458 for kinds the language
// cannot hold.
__attribute__((visibility("default"))) Variant FromVARIANT(const VARIANT& value);
// Writes a value back through a VT_BYREF argument, converted to the argument's kind (13 or 6 when it
// cannot be); a by-value argument is left as it is.
__attribute__((visibility("default"))) void StoreByRef(const Variant& value, VARIANT& target);

// The HRESULT that carries a run-time error number: 0x800A0000 + n for 1..65535, a failure HRESULT as it
// is; any other number (0 or above 65535) would read as success, so it travels as E_FAIL.
__attribute__((visibility("default"))) HRESULT ErrorToHRESULT(int32_t number);
// The language's mapping of an HRESULT to an error number (without error info): 0x800A0000 + n gives n,
// DISP_E_UNKNOWNNAME and DISP_E_MEMBERNOTFOUND 438, DISP_E_TYPEMISMATCH 13, DISP_E_BADPARAMCOUNT 450,
// E_NOINTERFACE 430, class-not-registered, unknown ProgID and missing library 429, others the HRESULT.
__attribute__((visibility("default"))) int32_t ErrorNumberOf(HRESULT hr);

// A server's failure leaving through IDispatch::Invoke: fills EXCEPINFO (when given) and this thread's
// error info, and returns DISP_E_EXCEPTION.
__attribute__((visibility("default"))) HRESULT ReportError(const Error& error, EXCEPINFO* excepInfo);
// A server's failure leaving through an interface method: sets error info and returns ErrorToHRESULT.
__attribute__((visibility("default"))) HRESULT ReportErrorInfo(const Error& error);
// The run-time error a DISP_E_EXCEPTION carries; frees the strings of `info`.
__attribute__((visibility("default"))) Error ErrorFromExcepInfo(EXCEPINFO& info);
// The run-time error of a failed HRESULT, with the text of this thread's error info when there is some
// (the error info is taken and cleared).
__attribute__((visibility("default"))) Error ErrorFromHRESULT(HRESULT hr);

// One IDispatch::Invoke of a late-bound call: its result as a Variant (FromVARIANT; Empty when
// `wantResult` is false), or its failure thrown as the run-time error (ErrorFromExcepInfo for
// DISP_E_EXCEPTION, ErrorFromHRESULT otherwise). Error info left from an earlier failure is dropped first.
__attribute__((visibility("default"))) Variant InvokeMember(IDispatch* object, DISPID member, WORD flags,
                                                            DISPPARAMS& params, bool wantResult = true);

}  // namespace rt
