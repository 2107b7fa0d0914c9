// The four server entry points of liborbalt.so: the class object of Error and its registration.
#include "errorlib/Error.h"
#include "errorlib/ErrorIds.h"

#include <com/ClassFactory.h>
#include <com/Registration.h>

#include <objbase.h>

namespace {

platform::ClassFactory<Error> gFactory;

platform::ComClass ClassEntry() {
    platform::ComClass cls;
    cls.clsid = orbalt::CLSID_Error;
    cls.description = "Kesmo Orbalt error reporting";
    cls.modulePath = platform::ModulePathOf(reinterpret_cast<const void*>(&ClassEntry));
    cls.progId = orbalt::kProgId;
    cls.versionIndependentProgId = orbalt::kVersionIndependentProgId;
    cls.typeLib = orbalt::LIBID_Orbalt;
    cls.version = "1.0";
    return cls;
}

platform::ComTypeLib TypeLibEntry() {
    platform::ComTypeLib lib;
    lib.libid = orbalt::LIBID_Orbalt;
    lib.name = "Kesmo Orbalt";
    lib.path = platform::ModulePathOf(reinterpret_cast<const void*>(&ClassEntry));
    return lib;
}

platform::ComInterface InterfaceEntry() {
    platform::ComInterface itf;
    itf.iid = orbalt::IID__Error;
    itf.name = "_Error";
    itf.typeLib = orbalt::LIBID_Orbalt;
    itf.typeLibVersion = "1.0";
    return itf;
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (rclsid != orbalt::CLSID_Error) return CLASS_E_CLASSNOTAVAILABLE;
    return gFactory.QueryInterface(riid, ppv);
}

HRESULT DllCanUnloadNow() {
    return platform::ServerCount::CanUnloadNow();
}

HRESULT DllRegisterServer() {
    HRESULT hr = platform::RegisterComTypeLib(TypeLibEntry());
    if (SUCCEEDED(hr)) hr = platform::RegisterComInterface(InterfaceEntry());
    if (SUCCEEDED(hr)) hr = platform::RegisterComClass(ClassEntry());
    return hr;
}

HRESULT DllUnregisterServer() {
    platform::UnregisterComClass(ClassEntry());
    platform::UnregisterComInterface(InterfaceEntry());
    platform::UnregisterComTypeLib(TypeLibEntry());
    return S_OK;
}
}
