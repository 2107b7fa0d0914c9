/*
 * Checks an installed product's version against the version an HTTP service reports for it, and
 * opens the product's web page. CheckForUpdate reads the product's file path from the registry and
 * takes that file's version. It then fetches an XML answer from a URL built from the product code
 * and user id. It keeps the answer, both versions and any error text in members that Data,
 * CurrentVersion, UpgradeVersion and LastError return afterwards. Each C++ member has an HRESULT
 * twin for the _Tessity interface that converts BSTR text to UTF-8 and back, and turns exceptions
 * into codes through AtBoundary.
 */
#include "updatelib/Tessity.h"
#include "updatelib/TessityTypeLib.h"

#include "errortrap/Trap.h"
#include "http/HTTPTransfer.h"
#include "updatelib/modFileVersion.h"
#include "updatelib/modInternetData.h"
#include "updatelib/modTessity.h"
#include "updatelib/modTovRegistry.h"
#include "xml/XMLDocument.h"
#include "xml/XMLElement.h"
#include "xml/XMLElements.h"

#include <core/Bstr.h>
#include <rt/Boundary.h>
#include <rt/Format.h>
#include <rt/Text.h>

#include <shellapi.h>
#include <windows.h>

#include <exception>
#include <new>
#include <utility>

namespace {

// A member called through _Tessity: a run-time error goes back as its HRESULT with error info.
template <class F>
HRESULT AtBoundary(F&& body) {
    // The catch order matters: rt::Error first keeps its number and description, bad_alloc becomes
    // E_OUTOFMEMORY, and anything else becomes E_UNEXPECTED, so no C++ exception crosses the
    // interface.
    try {
        body();
        return S_OK;
    } catch (const rt::Error& e) {
        return rt::ReportErrorInfo(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The root's children of an answer, or Nothing when there is no answer.
rt::ObjPtr<XMLElements> FieldsOf(const rt::ObjPtr<XMLDocument>& document) {
    // A missing document and a document with no root both read as no fields, so a failed load and
    // an empty document behave alike.
    if (!document || !document->Root) return {};
    return document->Root->Children();
}

// The root's child `Name`, or Nothing when the answer has no such child.
rt::ObjPtr<XMLElement> FieldOf(const rt::ObjPtr<XMLElements>& fields, const rt::Variant& Name) {
    // A null collection passes through as null, so FieldOf(FieldsOf(...)) can be chained without
    // checks in between.
    if (!fields) return {};
    return fields->Item(Name);
}

// What every check asks for by the same name, made once.
const std::string& VersionsKey() {
    static const std::string key = "SOFTWARE\\Kesmo Software\\Versions";
    return key;
}
const rt::Variant& NoPath() {
    static const rt::Variant none("");
    return none;
}
const rt::Variant& ErrorField() {
    static const rt::Variant name("Error");
    return name;
}
const rt::Variant& VersionField() {
    static const rt::Variant name("Version");
    return name;
}

}  // namespace

// pLoggedIn is false until Class_Initialise runs, so an object is logged in as soon as
// construction finishes.
Tessity::Tessity() {
    modTessity::StartThread();
    Class_Initialise();
}

// A destructor is implicitly noexcept, so an exception escaping Class_Terminate would end the
// process; it is swallowed here instead.
Tessity::~Tessity() {
    // Nothing can reach a caller from a release; the failure was reported by the tail.
    try {
        Class_Terminate();
    } catch (...) {
    }
}

// No state changes here; the logged-in flag comes only from Class_Initialise.
bool Tessity::Login() {
    QLT_TRAP(10, "Tessity", "Login", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(15, return true);
    return true;
}

// Reads a child of the root of the last answer kept by CheckForUpdate. The result is empty when no
// check has run, the load failed, or the named child is absent.
std::string Tessity::Data(const std::string& FieldName) {
    std::string Result;
    QLT_TRAP(20, "Tessity", "Data", QLT_NONE, qltDumpMembers(), QLT_PARAMS(FieldName));
    QLT_SKIP(25,
             if (auto field = FieldOf(FieldsOf(pDocument), rt::Variant(FieldName))) Result = field->Text());
    return Result;
}

std::string Tessity::UpgradeVersion() {
    QLT_TRAP(30, "Tessity", "UpgradeVersion", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(35, return pUpgradeVersion);
    return {};
}

std::string Tessity::CurrentVersion() {
    QLT_TRAP(40, "Tessity", "CurrentVersion", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(45, return pCurrentVersion);
    return {};
}

std::string Tessity::LastError() {
    QLT_TRAP(50, "Tessity", "LastError", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(55, return pLastError);
    return {};
}

// Returns tsrNotLoggedIn before anything changes. Otherwise it resets the kept results, reads the
// current version, fetches and parses the answer, and maps it to one of the result constants.
// Every failure returns tsrError with LastError set, except that errors raised inside the steps
// take the trap's path.
TSResultConstants Tessity::CheckForUpdate(const std::string& ProductCode) {
    std::string Data, URL, Filename;
    int32_t Result = 0;
    rt::ObjPtr<HTTPTransfer> Transfer;
    rt::ObjPtr<XMLElements> fields;
    rt::ObjPtr<XMLElement> field;
    rt::Variant path;
    QLT_TRAP(540, "Tessity", "CheckForUpdate", QLT_LOCALS(Data, URL, Filename, Result, Transfer),
             qltDumpMembers(), QLT_PARAMS(ProductCode));
    QLT(545, if (!pLoggedIn) return tsrNotLoggedIn);
    QLT(550, URL = modTessity::FillTemplate(modTessity::DataURL, ProductCode, pUserId));
    // Cleared before any early return, so after a failed check LastError holds only this check's
    // message and the versions never show an earlier product's values.
    QLT(555, pLastError.clear(); pCurrentVersion.clear(); pUpgradeVersion.clear());
    // A fresh document replaces the earlier answer before any early return, so Data cannot read
    // fields from a previous check after this one fails.
    QLT(560, pDocument = rt::New<XMLDocument>());
    QLT(565,
        path = modTovRegistry::GetRegistryValue(VersionsKey(), ProductCode, HKEY_LOCAL_MACHINE, NoPath()));
    // A binary value is no path; a number reads as its text, as any value assigned to a string would.
    QLT(570, Filename = path.IsArray() ? std::string() : std::move(path).AsString());
    QLT(
        575, if (Filename.empty()) {
            pLastError = "Primary version file not specified";
            return tsrError;
        });
    QLT(
        580, if (!modTessity::FileExist(Filename)) {
            pLastError = "Primary version file not found";
            return tsrError;
        });
    // Taken before the request, so CurrentVersion holds the installed version even when the fetch
    // or the parse fails.
    QLT(585, pCurrentVersion = modFileVersion::GetFileVersion(Filename));
    // The transfer's answer is bounded by kServiceAnswerLimit.
    QLT(590, Transfer = rt::New<HTTPTransfer>(); Transfer->AnswerLimit = kServiceAnswerLimit);
    QLT(595, Data = Transfer->GetURLAsString(URL));
    QLT(
        600,
        if (Data.empty()) {
            pLastError = "Error obtaining data";
            Result = tsrError;
        } else if (!pDocument->Load(Data)) {
            pLastError = "Invalid return data";
            Result = tsrError;
        } else {
            fields = FieldsOf(pDocument);
            // The Error child must be present; an empty Error means success, and non-empty text is
            // passed on as LastError as the service wrote it.
            field = FieldOf(fields, ErrorField());
            // An answer that is not the service's (a proxy's or portal's page) is unusable data, not a fault.
            if (!field) {
                pLastError = "Invalid return data";
                Result = tsrError;
            } else if (!field->Text().empty()) {
                pLastError = field->Text();
                Result = tsrError;
            } else {
                field = FieldOf(fields, VersionField());
                if (!field) {
                    pLastError = "Invalid return data";
                    Result = tsrError;
                } else {
                    // UpgradeVersion keeps the decoded text, and the comparison uses that decoded
                    // form.
                    pUpgradeVersion = modInternetData::DecodeData(field->Text());
                    // Only 0 and 1 are mapped by value: 0 gives tsrNoUpgradeFound, 1 gives
                    // tsrUpgradeFound, and any other result gives tsrOutdatedVersionFound.
                    switch (modFileVersion::CompareVersions(pUpgradeVersion, pCurrentVersion)) {
                        case 0:
                            Result = tsrNoUpgradeFound;
                            break;
                        case 1:
                            Result = tsrUpgradeFound;
                            break;
                        default:
                            Result = tsrOutdatedVersionFound;
                            break;
                    }
                }
            }
        });
    QLT(605, Transfer = {});
    return static_cast<TSResultConstants>(Result);
}

// Joins Major, Minor and Revision with Delimiter, formatted with the patterns #0, #00 and #0000 in
// turn. Callers by name get "." when Delimiter is omitted, as in the member table.
std::string Tessity::FormatVersion(int32_t Major, int32_t Minor, int32_t Revision,
                                   const std::string& Delimiter) {
    std::string Result;
    QLT_TRAP(1000, "Tessity", "FormatVersion", QLT_NONE, qltDumpMembers(),
             QLT_PARAMS(Major, Minor, Revision, Delimiter));
    QLT(1005, Result = rt::Format(rt::Variant(Major), "#0") + Delimiter +
                       rt::Format(rt::Variant(Minor), "#00") + Delimiter +
                       rt::Format(rt::Variant(Revision), "#0000"));
    return Result;
}

// The URL comes from the ProductURL template, filled with the product code and pUserId; zRunURL
// opens it.
void Tessity::ShowProductPage(const std::string& ProductCode) {
    std::string Data;
    QLT_TRAP(1010, "Tessity", "ShowProductPage", QLT_LOCALS(Data), qltDumpMembers(), QLT_PARAMS(ProductCode));
    QLT(1015, Data = modTessity::FillTemplate(modTessity::ProductURL, ProductCode, pUserId));
    QLT(1020, zRunURL(Data));
}

// Never returns. It replaces %1, %2 and so on in Message with Values, then throws an rt::Error
// whose source is this class.
void Tessity::RaiseFormattedError(int32_t ErrNumber, const std::string& Message,
                                  const std::vector<rt::Variant>& Values) {
    QLT_NOTRAP(1025, "Tessity", "RaiseFormattedError");
    std::string text = Message;
    // An empty message skips the substitution and falls through to the standard text for
    // ErrNumber.
    if (!text.empty())
        for (size_t i = Values.size(); i-- > 0;)
            text = rt::Replace(text, "%" + std::to_string(i + 1), Values[i].AsString(), 1, -1);
    const std::string source = "Tessity.Tessity";
    // current_exception is non-null only inside a handler, so ErrNumber 0 there re-raises the
    // error being handled; an exception of another type leaves unchanged.
    if (ErrNumber == 0 && std::current_exception()) {
        // The current error again, with this class as its source.
        try {
            throw;
        } catch (const rt::Error& current) {
            throw rt::Error(current.Number(), current.Description(), source);
        }
    }
    if (!text.empty()) throw rt::Error(ErrNumber, text, source);
    throw rt::Error(ErrNumber, rt::ErrorText(ErrNumber), source);
}

// Opens Data through the shell; any failure leaves as an rt::Error carrying this class's source.
void Tessity::zRunURL(const std::string& Data) {
    int32_t Result = 0;
    QLT_TRAP(1030, "Tessity", "zRunURL", QLT_LOCALS(Result), qltDumpMembers(), QLT_PARAMS(Data));
    // Every failure leaves with this class's source, for the caller's tail to report.
    try {
        QLT_PASS(1035, Result = static_cast<int32_t>(reinterpret_cast<intptr_t>(
                           ShellExecuteA(GetDesktopWindow(), "Open", Data.c_str(), "", "", 5))));
        // ShellExecute returns a value above 32 on success, so 32 or less is taken as failure.
        QLT_PASS(1040, if (Result <= 32)
                           RaiseFormattedError(static_cast<int32_t>(0x800405DDu), "Operation Failed", {}));
    } catch (const rt::Error& e) {
        // The number and description are kept; only the source changes.
        QLT_PASS(1045, RaiseFormattedError(e.Number(), e.Description(), {}));
    }
}

void Tessity::Class_Initialise() {
    QLT_TRAP(1050, "Tessity", "Class_Initialise", QLT_NONE, qltDumpMembers(), QLT_NONE);
    QLT(1055, pLoggedIn = true);
}

void Tessity::Class_Terminate() {
    QLT_TRAP(1060, "Tessity", "Class_Terminate", QLT_NONE, qltDumpMembers(), QLT_NONE);
    // Releasing the document drops the last answer that Data would read.
    QLT(1065, pDocument = {});
}

std::string Tessity::qltDumpMembers() const {
    QLT_NOTRAP(1070, "Tessity", "qltDumpMembers");
    // Every trap in this class passes this dump of the fields.
    return QLT_MEMBERS(pLastError, pCurrentVersion, pUpgradeVersion, pDocument, pLoggedIn, pUserId);
}

// ---- the dual interface ----

void* Tessity::FindInterface(REFIID riid) {
    // The current interface id and the two older ones all get the same _Tessity table, so clients
    // built against earlier versions reach the current members.
    if (riid == IID__Tessity || riid == IID_Tessity___v0 || riid == IID_Tessity___v1)
        return static_cast<_Tessity*>(this);
    return nullptr;
}

HRESULT Tessity::get_Data(BSTR FieldName, BSTR* Result) {
    // The out value is nulled first, so a failure leaves it null.
    if (!Result) return E_POINTER;
    *Result = nullptr;
    return AtBoundary([&] { *Result = platform::Utf8ToBstr(Data(platform::BstrToUtf8(FieldName))); });
}

HRESULT Tessity::get_UpgradeVersion(BSTR* Result) {
    if (!Result) return E_POINTER;
    *Result = nullptr;
    return AtBoundary([&] { *Result = platform::Utf8ToBstr(UpgradeVersion()); });
}

HRESULT Tessity::get_CurrentVersion(BSTR* Result) {
    if (!Result) return E_POINTER;
    *Result = nullptr;
    return AtBoundary([&] { *Result = platform::Utf8ToBstr(CurrentVersion()); });
}

HRESULT Tessity::get_LastError(BSTR* Result) {
    if (!Result) return E_POINTER;
    *Result = nullptr;
    return AtBoundary([&] { *Result = platform::Utf8ToBstr(LastError()); });
}

HRESULT Tessity::CheckForUpdate(BSTR ProductCode, TSResultConstants* Result) {
    // Unlike the text getters, *Result is not preset and stays untouched on failure.
    if (!Result) return E_POINTER;
    return AtBoundary([&] { *Result = CheckForUpdate(platform::BstrToUtf8(ProductCode)); });
}

HRESULT Tessity::FormatVersion(LONG Major, LONG Minor, LONG Revision, BSTR Delimiter, BSTR* Result) {
    if (!Result) return E_POINTER;
    *Result = nullptr;
    return AtBoundary([&] {
        *Result =
            platform::Utf8ToBstr(FormatVersion(Major, Minor, Revision, platform::BstrToUtf8(Delimiter)));
    });
}

HRESULT Tessity::ShowProductPage(BSTR ProductCode) {
    return AtBoundary([&] { ShowProductPage(platform::BstrToUtf8(ProductCode)); });
}

HRESULT Tessity::Login(VARIANT_BOOL* Result) {
    if (!Result) return E_POINTER;
    // The C++ bool becomes VARIANT_TRUE or VARIANT_FALSE, the only values an automation boolean
    // should hold.
    return AtBoundary([&] { *Result = Login() ? VARIANT_TRUE : VARIANT_FALSE; });
}

ITypeInfo* Tessity::DescribeType() {
    // Type 0 of the library is _Tessity; the member table is passed so the description can report
    // parameter names.
    return tessitytypes::NewTypeInfo(0, &GetClass());
}

const rt::ClassInfo& Tessity::GetClass() const {
    using T = Tessity;
    // Built once on first call. The DISPIDs and parameter names here are what calls by name use,
    // and what the type description reports from GetNames and GetIDsOfNames.
    static const rt::ClassInfo info(
        "Tessity",
        {
            rt::propget("Data", DISPID_Tessity_Data,
                        static_cast<std::string (T::*)(const std::string&)>(&T::Data), {"FieldName"}),
            rt::propget("UpgradeVersion", DISPID_Tessity_UpgradeVersion,
                        static_cast<std::string (T::*)()>(&T::UpgradeVersion)),
            rt::propget("CurrentVersion", DISPID_Tessity_CurrentVersion,
                        static_cast<std::string (T::*)()>(&T::CurrentVersion)),
            rt::propget("LastError", DISPID_Tessity_LastError,
                        static_cast<std::string (T::*)()>(&T::LastError)),
            rt::method("CheckForUpdate", DISPID_Tessity_CheckForUpdate,
                       static_cast<TSResultConstants (T::*)(const std::string&)>(&T::CheckForUpdate),
                       {"ProductCode"}),
            rt::method("FormatVersion", DISPID_Tessity_FormatVersion,
                       static_cast<std::string (T::*)(int32_t, int32_t, int32_t, const std::string&)>(
                           &T::FormatVersion),
                       {"Major", "Minor", "Revision", rt::Opt("Delimiter", rt::Variant("."))}),
            rt::method("ShowProductPage", DISPID_Tessity_ShowProductPage,
                       static_cast<void (T::*)(const std::string&)>(&T::ShowProductPage), {"ProductCode"}),
            rt::method("Login", DISPID_Tessity_Login, static_cast<bool (T::*)()>(&T::Login)),
        });
    return info;
}
