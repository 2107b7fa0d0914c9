// The whole road of an in-process server: regsvr registers it into a temporary registry, clients create
// it by class id and by ProgID, call it early bound and by name, see its error info, release it, and
// regsvr removes it again.
#include <objbase.h>
#include <oleauto.h>
#include <winreg.h>

#include "TestServer.h"
#include "com/Registration.h"
#include "core/Bstr.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Passed to posix_spawn, so regsvr inherits KESMO_REGISTRY_DIR as set by the suite setup.
extern char** environ;

using namespace testserver;
using platform::BstrToUtf8;
using platform::Utf8ToBstr;

namespace {

namespace fs = std::filesystem;

std::string binDir() {
    // regsvr, the server library and libplatform.so are all looked for in this directory, or in
    // the current one when the variable is unset.
    const char* dir = std::getenv("KESMO_BIN_DIR");
    return dir ? dir : ".";
}
std::string serverPath() {
    // canonical gives an absolute path and throws if the file is absent; the registration tests
    // compare registry values against this exact string.
    return fs::canonical(binDir() + "/" + kLibraryFile).string();
}

struct ToolRun {
    // Stays -1 when the pipe or the spawn fails, or when the child does not exit normally.
    int exitCode = -1;
    std::string output;
};

// Runs regsvr as a child process with the given arguments; stdout and stderr together.
ToolRun regsvr(std::vector<std::string> args) {
    std::string program = binDir() + "/regsvr";
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of args, a by-value parameter that lives until return, so the
    // pointers remain valid through the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    // On pipe failure the default ToolRun comes back, with exit code -1 and no output.
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr both go to the write end, and its copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or read would never see end of file while a writer
    // remained open.
    close(pipeFds[1]);
    ToolRun run;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    // When the spawn failed there is no child to wait for; the read above still ended at once, as
    // no write end remained open.
    if (rc != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Reads the named value, or the key's default value when name is NULL; a missing key or value
// gives nullopt, which the unregister tests rely on.
std::optional<std::string> readValue(const std::string& path, const char* name = nullptr) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char data[1024] = {};
    // One byte is held back in the zeroed buffer, so even a value that fills it still ends in a
    // NUL; the string is cut at the first NUL.
    DWORD size = sizeof data - 1, type = 0;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return std::string(data);
}

std::string guid(REFGUID g) {
    OLECHAR text[39];
    // The braced uppercase form, which is how the class, type library and interface keys are
    // named.
    StringFromGUID2(g, text, 39);
    return platform::Utf16ToUtf8(text);
}

HRESULT serverCanUnloadNow() {
    // RTLD_NOLOAD finds the library only if something has already loaded it, without loading it;
    // the dlclose balances the reference that dlopen took.
    void* handle = dlopen(serverPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    // E_UNEXPECTED stands for both "not loaded" and "no such export".
    if (!handle) return E_UNEXPECTED;
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
    HRESULT hr = canUnload ? canUnload() : E_UNEXPECTED;
    dlclose(handle);
    return hr;
}

class ComServer : public ::testing::Test {
  protected:
    // One registry folder for the whole program, made before the first registry call.
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "comrt-registry-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern then holds the created
        // directory's name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        registryDir_ = pattern;
        // The 1 overwrites any inherited value; regsvr children receive it through environ.
        setenv("KESMO_REGISTRY_DIR", registryDir_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The error_code overload keeps a cleanup failure from throwing.
        fs::remove_all(registryDir_, ignored);
    }
    void SetUp() override {
        // Each test starts with a fresh silent registration into the shared folder; /s must print
        // nothing, so any output fails the test.
        ToolRun run = regsvr({"/s", serverPath()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "");
    }

    static std::string registryDir_;
};
std::string ComServer::registryDir_;

TEST_F(ComServer, RegistrationWritesTheClassKeys) {
    const std::string cls = "CLSID\\" + guid(CLSID_TestObject);
    // With no value name, readValue reads each key's default value.
    EXPECT_EQ(readValue(cls), "Kesmo test object");
    EXPECT_EQ(readValue(cls + "\\InprocServer32"), serverPath());
    EXPECT_EQ(readValue(cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(readValue(cls + "\\ProgID"), kProgId);
    EXPECT_EQ(readValue(cls + "\\VersionIndependentProgID"), kVersionIndependentProgId);
    EXPECT_EQ(readValue(cls + "\\TypeLib"), guid(LIBID_TestServer));
    EXPECT_EQ(readValue(std::string(kProgId) + "\\CLSID"), guid(CLSID_TestObject));
    EXPECT_EQ(readValue(std::string(kVersionIndependentProgId) + "\\CurVer"), kProgId);
    const std::string lib = "TypeLib\\" + guid(LIBID_TestServer) + "\\1.0";
    EXPECT_EQ(readValue(lib), "Kesmo Test Server 1.0");
    EXPECT_EQ(readValue(lib + "\\0\\linux64"), serverPath());
    EXPECT_EQ(readValue(lib + "\\FLAGS"), "0");
    const std::string itf = "Interface\\" + guid(IID_ITestObject);
    EXPECT_EQ(readValue(itf), "ITestObject");
    EXPECT_EQ(readValue(itf + "\\ProxyStubClsid32"), "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(readValue(itf + "\\TypeLib", "Version"), "1.0");

    // The machine hive received it, as the user had no class keys of their own.
    EXPECT_TRUE(fs::exists(fs::path(registryDir_) / "machine.db"));
}

TEST_F(ComServer, CreatedByClassIdAndCalledEarlyBound) {
    // COM is initialised on this thread before creation and uninitialised at the end of the test.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ITestObject* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    // While the object lives, DllCanUnloadNow answers S_FALSE; after the last Release it answers
    // S_OK.
    EXPECT_EQ(serverCanUnloadNow(), S_FALSE);

    // Non-ASCII text shows the name making the trip through UTF-16 and back unchanged.
    BSTR name = Utf8ToBstr("Grüße");
    EXPECT_EQ(object->put_Name(name), S_OK);
    SysFreeString(name);
    // Reset so that the already freed string is not left in the out parameter.
    name = nullptr;
    EXPECT_EQ(object->get_Name(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "Grüße");
    SysFreeString(name);

    LONG difference = 0;
    // 7 and 3 give 4, which is a - b; this fixes the argument order the by-name test has to
    // reproduce.
    EXPECT_EQ(object->Subtract(7, 3, &difference), S_OK);
    EXPECT_EQ(difference, 4);

    BSTR text = Utf8ToBstr("x");
    // The server replaces the string behind the pointer, and the test frees the new string it gets
    // back.
    EXPECT_EQ(object->Decorate(&text), S_OK);
    EXPECT_EQ(BstrToUtf8(text), "[x]");
    SysFreeString(text);

    // The failure's details cross the boundary in the thread's error info.
    EXPECT_EQ(object->Fail(), kFailCode);
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR description = nullptr, source = nullptr;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_EQ(BstrToUtf8(description), "Invalid procedure call or argument");
    EXPECT_EQ(BstrToUtf8(source), "KesmoTest.Object");
    SysFreeString(description);
    SysFreeString(source);
    info->Release();

    ISupportErrorInfo* support = nullptr;
    // ISupportErrorInfo confirms that failures on ITestObject carry error info.
    ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITestObject), S_OK);
    support->Release();

    // A return of 0 means this was the object's last reference.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(serverCanUnloadNow(), S_OK);
    CoUninitialize();
}

class Dispatch {
  public:
    explicit Dispatch(IDispatch* object) : object_(object) {}
    // Looked up afresh for each call, so every invoke also exercises GetIDsOfNames.
    DISPID id(const char16_t* name) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // EXPECT rather than ASSERT: an unknown name fails the test but still hands DISPID_UNKNOWN
        // to Invoke.
        EXPECT_EQ(object_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
        return id;
    }
    // Arguments in the order the caller writes them; reversed here as the platform passes them.
    HRESULT invoke(const char16_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result,
                   EXCEPINFO* excep = nullptr) {
        // {10, 4} becomes rgvarg {4, 10}; the last element is the first argument, so the server
        // computes 10 - 4 = 6.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // A property put must name its value DISPID_PROPERTYPUT in the named arguments, with a
        // count of 1.
        DISPID put = DISPID_PROPERTYPUT;
        // params points into reversed and put, both of which live until Invoke returns.
        DISPPARAMS params{reversed.data(), (flags & DISPATCH_PROPERTYPUT) ? &put : nullptr,
                          static_cast<UINT>(reversed.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
        UINT argErr = 0;
        return object_->Invoke(id(name), IID_NULL, 0, flags, &params, result, excep, &argErr);
    }

  private:
    IDispatch* object_;
};

// Holds a plain VT_I4 and owns nothing, so it needs no VariantClear.
VARIANT longValue(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

TEST_F(ComServer, CreatedByProgIdAndCalledByName) {
    CLSID id;
    ASSERT_EQ(CLSIDFromProgID(u"kesmotest.object", &id), S_OK);  // names match without regard to case
    EXPECT_EQ(id, CLSID_TestObject);
    // The versioned ProgID maps to the same class id, which is then used to create the object.
    ASSERT_EQ(CLSIDFromProgID(u"KesmoTest.Object.1", &id), S_OK);
    IDispatch* object = nullptr;
    ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&object)),
              S_OK);
    Dispatch call(object);
    // Name lookup ignores case: "SUBTRACT" finds DISPID_Subtract.
    EXPECT_EQ(call.id(u"SUBTRACT"), DISPID_Subtract);

    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(call.invoke(u"Subtract", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {longValue(10), longValue(4)},
                          &result),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 6);  // 10 - 4: the first argument written is the last passed

    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = Utf8ToBstr("widget");
    // Only the VARIANT struct is copied into the vector, so the BSTR stays owned by name, which
    // frees it once the call is done.
    ASSERT_EQ(call.invoke(u"name", DISPATCH_PROPERTYPUT, {name}, nullptr), S_OK);
    VariantClear(&name);
    // result still holds the VT_I4 from Subtract, which needs no clearing before reuse.
    ASSERT_EQ(call.invoke(u"Name", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(BstrToUtf8(result.bstrVal), "widget");
    VariantClear(&result);

    // By reference: the server replaces the caller's string.
    BSTR text = Utf8ToBstr("in");
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    // ref points at text, so the server's new string lands in text, and the test frees what text
    // holds afterwards.
    ASSERT_EQ(call.invoke(u"Decorate", DISPATCH_METHOD, {ref}, nullptr), S_OK);
    EXPECT_EQ(BstrToUtf8(text), "[in]");
    SysFreeString(text);

    EXCEPINFO excep{};
    // By name, a failure comes back as DISP_E_EXCEPTION: wCode is 0, scode carries the code, and
    // the caller owns and frees the two strings.
    ASSERT_EQ(call.invoke(u"Fail", DISPATCH_METHOD, {}, &result, &excep), DISP_E_EXCEPTION);
    EXPECT_EQ(excep.wCode, 0);
    EXPECT_EQ(excep.scode, kFailCode);
    EXPECT_EQ(BstrToUtf8(excep.bstrSource), "KesmoTest.Object");
    EXPECT_EQ(BstrToUtf8(excep.bstrDescription), "Invalid procedure call or argument");
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    IErrorInfo* info = nullptr;
    // The thread's error info is set as well, and the reference taken from the slot is released.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->Release();

    DISPID unknown;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Nothing")};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &unknown), DISP_E_UNKNOWNNAME);

    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(serverCanUnloadNow(), S_OK);
}

TEST_F(ComServer, OnlyTheFourEntryPointsAreExported) {
    // The library is loaded directly rather than through COM, to inspect which symbols dlsym can
    // see.
    void* handle = dlopen(serverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    for (const char* name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    // The object counter is internal; only the four COM entry points are visible.
    EXPECT_EQ(dlsym(handle, "TestServerObjectCount"), nullptr);
    dlclose(handle);
}

TEST_F(ComServer, UnregisterRemovesTheKeys) {
    // Without /s, regsvr prints a one-line success message that names the full path.
    ToolRun run = regsvr({"/u", serverPath()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "DllUnregisterServer in " + serverPath() + " succeeded.\n");
    EXPECT_FALSE(readValue("CLSID\\" + guid(CLSID_TestObject)));
    EXPECT_FALSE(readValue(kProgId));
    EXPECT_FALSE(readValue(kVersionIndependentProgId));
    EXPECT_FALSE(readValue("TypeLib\\" + guid(LIBID_TestServer) + "\\1.0"));
    EXPECT_FALSE(readValue("Interface\\" + guid(IID_ITestObject)));
    CLSID id;
    // Once the keys are gone, both the ProgID lookup and creation by class id fail.
    EXPECT_EQ(CLSIDFromProgID(u"KesmoTest.Object", &id), CO_E_CLASSSTRING);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ComServer, UnregisterLeavesAProgIdTakenOverByAnotherClass) {
    // Another class takes over the version-independent ProgID, and unregistering the server leaves
    // it in place because it names that other class.
    ASSERT_EQ(platform::RegisterProgId(kVersionIndependentProgId, IID_IDispatch, "someone else's"), S_OK);
    ASSERT_EQ(regsvr({"/u", "/s", serverPath()}).exitCode, 0);
    EXPECT_EQ(readValue(std::string(kVersionIndependentProgId) + "\\CLSID"), guid(IID_IDispatch));
    // Removed here so that later tests in the shared registry do not see it.
    EXPECT_EQ(platform::UnregisterProgId(kVersionIndependentProgId, IID_IDispatch), S_OK);
    EXPECT_FALSE(readValue(kVersionIndependentProgId));
}

TEST_F(ComServer, RegsvrRefusesWhatIsNotAServer) {
    const std::string platformLib = binDir() + "/libplatform.so";
    const std::string textFile = (fs::path(registryDir_) / "not-a-library.so").string();
    std::ofstream(textFile) << "plain text\n";
    const std::string missing = (fs::path(registryDir_) / "missing.so").string();

    // A missing file and a non-library both exit with 3; the loader's wording for the text file is
    // not fixed, so only the prefix is compared.
    ToolRun run = regsvr({missing});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output,
              "LoadLibrary(\"" + missing + "\") failed - The specified module could not be found.\n");

    run = regsvr({textFile});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output.rfind("LoadLibrary(\"" + textFile + "\") failed - ", 0), 0u) << run.output;

    run = regsvr({platformLib});
    // A library that loads but lacks DllRegisterServer exits with 4, with or without /s.
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.output,
              platformLib + " was loaded, but the DllRegisterServer entry point was not found.\n");

    EXPECT_EQ(regsvr({"/s", platformLib}).exitCode, 4);
    // Usage errors, whether no arguments or an unknown switch, exit with 1.
    EXPECT_EQ(regsvr({}).exitCode, 1);
    EXPECT_EQ(regsvr({"/x", serverPath()}).exitCode, 1);
}

// A class whose registration names `library`.
void registerClassAt(REFCLSID clsid, const std::string& library) {
    // The class entry has only a description and a module path; an ASSERT failure here returns
    // from this helper only, and the test carries on.
    platform::ComClass cls;
    cls.clsid = clsid;
    cls.description = "broken";
    cls.modulePath = library;
    ASSERT_EQ(platform::RegisterComClass(cls), S_OK);
}

TEST_F(ComServer, CreationFailuresAreTold) {
    // Only noLibrary and noEntry get registered: no registration gives REGDB_E_CLASSNOTREG, a
    // missing file CO_E_DLLNOTFOUND, and a library without the entry point CO_E_ERRORINDLL.
    const CLSID unknown = {0x0BADC0DE, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID noLibrary = {0x0BADC0DE, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    const CLSID noEntry = {0x0BADC0DE, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
    registerClassAt(noLibrary, (fs::path(registryDir_) / "gone.so").string());
    registerClassAt(noEntry, binDir() + "/libplatform.so");

    // A nonzero preset shows that each failing call writes NULL.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    struct {
        const CLSID& clsid;
        HRESULT expected;
    } cases[] = {{unknown, REGDB_E_CLASSNOTREG}, {noLibrary, CO_E_DLLNOTFOUND}, {noEntry, CO_E_ERRORINDLL}};
    for (const auto& c : cases) {
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  c.expected);
        EXPECT_EQ(object, nullptr);
    }
    // A non-null outer unknown asks for aggregation, which the test class refuses.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              CLASS_E_NOAGGREGATION);

    CLSID id = IID_NULL;
    // Unknown and empty ProgIDs both give CO_E_CLASSSTRING.
    EXPECT_EQ(CLSIDFromProgID(u"No.Such.Thing", &id), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"", &id), CO_E_CLASSSTRING);
}

}  // namespace
