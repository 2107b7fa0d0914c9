// Creation of in-process servers: class id -> HKCR\CLSID\{id}\InprocServer32 -> dlopen -> DllGetClassObject.
#include <objbase.h>
#include <winreg.h>

#include "com/RegistryText.h"
#include "core/Bstr.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

namespace platform::com_detail {

std::string GuidText(REFGUID guid) {
    OLECHAR text[39];
    StringFromGUID2(guid, text, 39);
    return Utf16ToUtf8(std::u16string_view(text, 38));
}

std::optional<std::string> ReadString(HKEY root, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
    std::optional<std::string> result;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<BYTE> data(size + 1, 0);
        if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            std::string text(reinterpret_cast<const char*>(data.data()), size);
            while (!text.empty() && text.back() == '\0') text.pop_back();
            result = text;
        }
    }
    RegCloseKey(key);
    return result;
}

}  // namespace platform::com_detail

namespace {

using platform::com_detail::GuidText;
using platform::com_detail::ReadString;

typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);

// Servers are loaded once per process and never unloaded: their module data outlives any one object, and
// handlers they install (such as an exception filter) point into their code.
class LibraryCache {
  public:
    HRESULT load(const std::string& path, void*& handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = loaded_.find(path);
        if (it != loaded_.end()) {
            handle = it->second;
            return S_OK;
        }
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            struct stat info;
            bool exists = path.find('/') == std::string::npos || stat(path.c_str(), &info) == 0;
            return exists ? CO_E_ERRORINDLL : CO_E_DLLNOTFOUND;
        }
        loaded_.emplace(path, handle);
        return S_OK;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, void*> loaded_;
};

LibraryCache& cache() {
    static LibraryCache* instance = new LibraryCache();  // never destroyed: servers stay loaded until exit
    return *instance;
}

}  // namespace

extern "C" {

// Keeps CoGetClassObject for in-process servers: REGDB_E_CLASSNOTREG for an unknown class, CO_E_DLLNOTFOUND
// for a missing library, CO_E_ERRORINDLL for one that cannot be loaded or lacks DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID /*pvReserved*/, REFIID riid,
                         LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    std::optional<std::string> path =
        ReadString(HKEY_CLASSES_ROOT, "CLSID\\" + GuidText(rclsid) + "\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    void* handle = nullptr;
    HRESULT hr = cache().load(*path, handle);
    if (FAILED(hr)) return hr;
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (!getClassObject) return CO_E_ERRORINDLL;
    return getClassObject(rclsid, riid, ppv);
}

// Keeps CoCreateInstance: the class factory's CreateInstance; no aggregation (CLASS_E_NOAGGREGATION).
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(nullptr, riid, ppv);
    factory->Release();
    return hr;
}

// Keeps CLSIDFromProgID: HKCR\<ProgID>\CLSID, or through \CurVer for a version-independent name;
// CO_E_CLASSSTRING when the name is unknown or its class id is not valid text.
HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    std::string progId = platform::Utf16ToUtf8(lpszProgID);
    if (progId.empty() || progId.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    std::optional<std::string> text = ReadString(HKEY_CLASSES_ROOT, progId + "\\CLSID");
    if (!text) {
        std::optional<std::string> current = ReadString(HKEY_CLASSES_ROOT, progId + "\\CurVer");
        if (current && !current->empty() && current->find('\\') == std::string::npos)
            text = ReadString(HKEY_CLASSES_ROOT, *current + "\\CLSID");
    }
    if (!text) return CO_E_CLASSSTRING;
    std::u16string wide = platform::Utf8ToUtf16(*text);
    CLSID id;
    if (FAILED(CLSIDFromString(wide.c_str(), &id))) return CO_E_CLASSSTRING;
    *lpclsid = id;
    return S_OK;
}

}  // extern "C"
