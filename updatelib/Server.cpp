// What only libtessity.so holds: the component's identity, its shared variables for error reports, the
// _IID_TESSITY resource and the four server entry points.
#include "updatelib/Tessity.h"
#include "updatelib/TessityTypeLib.h"
#include "updatelib/modTessity.h"
#include "xml/modXMLParser.h"

#include "errortrap/Trap.h"

#include <com/ClassFactory.h>
#include <com/Registration.h>
#include <rt/App.h>

#include <filesystem>

RT_DEFINE_APP(.Title = "Kesmo Tessity", .Major = 1, .Minor = 0, .Revision = 10,
              .CompanyName = "Kesmo Software", .FileDescription = "Kesmo Tessity Library",
              .ProductName = "Kesmo Tessity")

std::string qltComponentGlobals() {
    // Joins both modules' dumps, the XML parser's first.
    return modXMLParser::qltDumpMembers() + modTessity::qltDumpMembers();
}

namespace {

// Writes Data1, Data2 and Data3 lowest byte first, then copies the 8 bytes of Data4 unchanged: 16
// bytes per GUID.
constexpr void PutGuid(unsigned char* out, const GUID& g) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(g.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<unsigned char>(g.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<unsigned char>(g.Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) out[8 + i] = g.Data4[i];
}

struct IidResource {
    unsigned char bytes[52];
};

// The bytes are zeroed first; byte 0 holds 48, which equals the three 16-byte GUIDs placed at
// offsets 4, 20 and 36, ending at byte 52.
constexpr IidResource MakeIidResource() {
    IidResource r{};
    r.bytes[0] = 48;
    PutGuid(r.bytes + 4, IID_Tessity___v0);
    PutGuid(r.bytes + 20, IID_Tessity___v1);
    PutGuid(r.bytes + 36, IID__Tessity);
    return r;
}

// The used attribute keeps the constant in the binary although no code refers to it.
__attribute__((section(".kesmo_res_IID_TESSITY_1"), used)) const IidResource kIidResource = MakeIidResource();

std::string ModulePath() {
    // Passes the address of a function defined in this file.
    return platform::ModulePathOf(reinterpret_cast<const void*>(&ModulePath));
}

platform::ComTypeLib TypeLib() {
    platform::ComTypeLib lib;
    lib.libid = LIBID_KesmoTessity;
    lib.major = tessitytypes::kMajor;
    lib.minor = tessitytypes::kMinor;
    lib.lcid = tessitytypes::kLocale;
    lib.name = tessitytypes::kLibraryHelp;
    lib.path = ModulePath();
    // The help directory is the folder holding the module; for "/opt/k/libtessity.so" it is
    // "/opt/k".
    lib.helpDir = std::filesystem::path(lib.path).parent_path().string();
    return lib;
}

platform::ComClass Class() {
    platform::ComClass cls;
    cls.clsid = CLSID_Tessity;
    cls.description = "Tessity";
    cls.modulePath = ModulePath();
    cls.progId = tessitytypes::kProgId;
    cls.typeLib = LIBID_KesmoTessity;
    cls.version = "1.2";
    return cls;
}

platform::ComInterface Interface(const IID& iid) {
    platform::ComInterface itf;
    itf.iid = iid;
    // All three interfaces in kInterfaces are registered under this one name.
    itf.name = "_Tessity";
    itf.typeLib = LIBID_KesmoTessity;
    itf.typeLibVersion = "1.2";
    return itf;
}

constexpr const IID* kInterfaces[] = {&IID__Tessity, &IID_Tessity___v0, &IID_Tessity___v1};

}  // namespace

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_Tessity) return CLASS_E_CLASSNOTAVAILABLE;
    // Created once, on the first call for the right class. An unknown class leaves *ppv null.
    static platform::ClassFactory<Tessity> factory;
    return factory.QueryInterface(riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return platform::ServerCount::CanUnloadNow();
}

HRESULT DllRegisterServer() {
    HRESULT hr = platform::RegisterComTypeLib(TypeLib());
    if (SUCCEEDED(hr)) hr = platform::RegisterComClass(Class());
    // Once a step fails, every later step is skipped and that failure is returned.
    for (const IID* iid : kInterfaces)
        if (SUCCEEDED(hr)) hr = platform::RegisterComInterface(Interface(*iid));
    return hr;
}

HRESULT DllUnregisterServer() {
    HRESULT result = S_OK;
    // Removes entries in the reverse of registration order and tries every step even after a
    // failure, returning the last failure found.
    for (const IID* iid : kInterfaces) {
        HRESULT hr = platform::UnregisterComInterface(Interface(*iid));
        if (FAILED(hr)) result = hr;
    }
    // The braced list evaluates both calls in order, the class before the type library.
    for (HRESULT hr : {platform::UnregisterComClass(Class()), platform::UnregisterComTypeLib(TypeLib())})
        if (FAILED(hr)) result = hr;
    return result;
}
