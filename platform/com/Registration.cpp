// Self-registration: keys under HKEY_CLASSES_ROOT written and removed for a server.
#include "com/Registration.h"

#include <winreg.h>

#include "com/RegistryText.h"
#include "core/Bstr.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

using com_detail::GuidText;
using com_detail::ReadString;

HRESULT fromRegistry(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

// Creates HKCR\path (and its parents) and sets one REG_SZ value (nullptr name = the default value).
HRESULT setString(const std::string& path, const char* name, const std::string& value) {
    HKEY key = nullptr;
    LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return fromRegistry(error);
    error = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return fromRegistry(error);
}

// Deletes a key with everything below it; a missing key is not an error.
HRESULT deleteTree(const std::string& path) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
    if (error == ERROR_FILE_NOT_FOUND) return S_OK;
    if (error != ERROR_SUCCESS) return fromRegistry(error);
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name, size);
    }
    RegCloseKey(key);
    for (const std::string& child : children) {
        HRESULT hr = deleteTree(path + "\\" + child);
        if (FAILED(hr)) return hr;
    }
    error = RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromRegistry(error);
}

bool hasSubKeys(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char name[256];
    DWORD size = sizeof name;
    bool any = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return any;
}

std::string versionText(WORD major, WORD minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

// Runs the writes in order and stops at the first failure.
template <typename... Steps>
HRESULT inOrder(Steps... steps) {
    HRESULT hr = S_OK;
    ((SUCCEEDED(hr) ? (hr = steps(), 0) : 0), ...);
    return hr;
}

}  // namespace

HRESULT RegisterProgId(const std::string& progId, REFCLSID clsid, const std::string& description,
                       const std::string& currentVersion) {
    if (progId.empty() || progId.find('\\') != std::string::npos) return E_INVALIDARG;
    return inOrder(
        [&] { return setString(progId, nullptr, description); },
        [&] { return setString(progId + "\\CLSID", nullptr, GuidText(clsid)); },
        [&] {
            return currentVersion.empty() ? S_OK : setString(progId + "\\CurVer", nullptr, currentVersion);
        });
}

HRESULT UnregisterProgId(const std::string& progId, REFCLSID clsid) {
    if (progId.empty() || progId.find('\\') != std::string::npos) return E_INVALIDARG;
    std::optional<std::string> named = ReadString(HKEY_CLASSES_ROOT, progId + "\\CLSID");
    if (named) {
        CLSID id;
        std::u16string wide = Utf8ToUtf16(*named);
        if (FAILED(CLSIDFromString(wide.c_str(), &id)) || id != clsid) return S_OK;
    }
    return deleteTree(progId);
}

HRESULT RegisterComClass(const ComClass& cls) {
    if (cls.modulePath.empty()) return E_INVALIDARG;
    const std::string key = "CLSID\\" + GuidText(cls.clsid);
    const bool typeLib = cls.typeLib != IID_NULL;
    return inOrder(
        [&] { return setString(key, nullptr, cls.description); },
        [&] { return setString(key + "\\InprocServer32", nullptr, cls.modulePath); },
        [&] { return setString(key + "\\InprocServer32", "ThreadingModel", cls.threadingModel); },
        [&] { return cls.progId.empty() ? S_OK : setString(key + "\\ProgID", nullptr, cls.progId); },
        [&] {
            return cls.versionIndependentProgId.empty()
                       ? S_OK
                       : setString(key + "\\VersionIndependentProgID", nullptr, cls.versionIndependentProgId);
        },
        [&] { return typeLib ? setString(key + "\\TypeLib", nullptr, GuidText(cls.typeLib)) : S_OK; },
        [&] { return cls.version.empty() ? S_OK : setString(key + "\\Version", nullptr, cls.version); },
        [&] { return cls.progId.empty() ? S_OK : RegisterProgId(cls.progId, cls.clsid, cls.description); },
        [&] {
            return cls.versionIndependentProgId.empty()
                       ? S_OK
                       : RegisterProgId(cls.versionIndependentProgId, cls.clsid, cls.description, cls.progId);
        });
}

HRESULT UnregisterComClass(const ComClass& cls) {
    return inOrder([&] { return cls.progId.empty() ? S_OK : UnregisterProgId(cls.progId, cls.clsid); },
                   [&] {
                       return cls.versionIndependentProgId.empty()
                                  ? S_OK
                                  : UnregisterProgId(cls.versionIndependentProgId, cls.clsid);
                   },
                   [&] { return deleteTree("CLSID\\" + GuidText(cls.clsid)); });
}

namespace {

// The locale's key under a type library version: hexadecimal without leading zeros ("0", "409").
std::string localeText(LCID lcid) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(lcid));
    return text;
}

}  // namespace

HRESULT RegisterComTypeLib(const ComTypeLib& lib) {
    const std::string key = "TypeLib\\" + GuidText(lib.libid) + "\\" + versionText(lib.major, lib.minor);
    return inOrder(
        [&] { return setString(key, nullptr, lib.name); },
        [&] { return setString(key + "\\" + localeText(lib.lcid) + "\\linux64", nullptr, lib.path); },
        [&] { return setString(key + "\\FLAGS", nullptr, std::to_string(lib.flags)); },
        [&] { return setString(key + "\\HELPDIR", nullptr, lib.helpDir); });
}

HRESULT UnregisterComTypeLib(const ComTypeLib& lib) {
    const std::string libKey = "TypeLib\\" + GuidText(lib.libid);
    HRESULT hr = deleteTree(libKey + "\\" + versionText(lib.major, lib.minor));
    if (FAILED(hr) || hasSubKeys(libKey)) return hr;
    return deleteTree(libKey);
}

HRESULT RegisterComInterface(const ComInterface& itf) {
    const std::string key = "Interface\\" + GuidText(itf.iid);
    const bool typeLib = itf.typeLib != IID_NULL;
    return inOrder(
        [&] { return setString(key, nullptr, itf.name); },
        [&] { return setString(key + "\\ProxyStubClsid32", nullptr, GuidText(itf.proxyStub)); },
        [&] { return typeLib ? setString(key + "\\TypeLib", nullptr, GuidText(itf.typeLib)) : S_OK; },
        [&] {
            return typeLib && !itf.typeLibVersion.empty()
                       ? setString(key + "\\TypeLib", "Version", itf.typeLibVersion)
                       : S_OK;
        });
}

HRESULT UnregisterComInterface(const ComInterface& itf) {
    return deleteTree("Interface\\" + GuidText(itf.iid));
}

std::string ModulePathOf(const void* addressInside) {
    Dl_info info{};
    if (!dladdr(addressInside, &info) || !info.dli_fname || !*info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return info.dli_fname;
    return resolved;
}

}  // namespace platform
