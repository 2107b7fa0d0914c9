// Self-registration helpers for in-process servers: what a server's DllRegisterServer and
// DllUnregisterServer write under HKEY_CLASSES_ROOT (so to the machine hive unless the user has the key).
#pragma once
#include <objbase.h>

#include <string>

namespace platform {

struct ComClass {
    CLSID clsid{};
    std::string description;               // default value of HKCR\CLSID\{id}
    std::string modulePath;                // absolute path of the .so (see ModulePathOf)
    std::string progId;                    // "orbalt.Error.1", or "" for none
    std::string versionIndependentProgId;  // "orbalt.Error", or "" for none
    GUID typeLib{};                        // IID_NULL for none
    std::string version;                   // "1.0", or "" for none
    std::string threadingModel = "Apartment";
};

struct ComTypeLib {
    GUID libid{};
    WORD major = 1;
    WORD minor = 0;
    LCID lcid = 0;     // the locale its names and help strings are in (0: neutral)
    std::string name;  // the library's help string
    std::string path;  // file holding the type information (the server's .so)
    std::string helpDir;
    WORD flags = 0;
};

struct ComInterface {
    IID iid{};
    std::string name;
    GUID typeLib{};
    std::string typeLibVersion;  // "1.2"
    // The automation marshaller's class, as a dual or dispatch interface registers.
    CLSID proxyStub = {0x00020424, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
};

// HKCR\CLSID\{id} with InprocServer32 (path, ThreadingModel), ProgID, VersionIndependentProgID, TypeLib,
// Version; and the class's ProgIDs (the version-independent one with CurVer). Registry failures come back
// as HRESULT_FROM_WIN32 of the registry's error.
HRESULT RegisterComClass(const ComClass& cls);
// Removes HKCR\CLSID\{id} and those of the class's ProgIDs that still name this class.
HRESULT UnregisterComClass(const ComClass& cls);

// HKCR\<progId> default = description, \CLSID = class id, \CurVer when `currentVersion` is given.
HRESULT RegisterProgId(const std::string& progId, REFCLSID clsid, const std::string& description,
                       const std::string& currentVersion = {});
// Removes HKCR\<progId> when it names `clsid` (a name taken over by another class is left alone).
HRESULT UnregisterProgId(const std::string& progId, REFCLSID clsid);

// HKCR\TypeLib\{libid}\<major.minor> default = name, \<lcid in hex>\linux64 = path, \FLAGS, \HELPDIR.
HRESULT RegisterComTypeLib(const ComTypeLib& lib);
// Removes that version, and the library's key when no version is left.
HRESULT UnregisterComTypeLib(const ComTypeLib& lib);

// HKCR\Interface\{iid} default = name, \ProxyStubClsid32, \TypeLib (default = libid, value Version).
HRESULT RegisterComInterface(const ComInterface& itf);
HRESULT UnregisterComInterface(const ComInterface& itf);

// The absolute path of the loaded file holding `addressInside` (a function or variable of the caller's
// own .so); "" when it cannot be told.
std::string ModulePathOf(const void* addressInside);

}  // namespace platform
