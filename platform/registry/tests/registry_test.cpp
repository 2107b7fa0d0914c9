// The registry calls on real hive files in a fresh folder per test.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "RegistryTestSupport.h"

using namespace kesmo::registry::testing;
namespace fs = std::filesystem;

namespace {

// Exercises the registry calls against real hive files, with each test working in its own folder
// from the HiveFolder fixture. The tests check return codes, stored bytes, case-blind name
// matching, enumeration order, the merged classes root, handle numbers and access masks. They also
// check how reads follow changes made by other threads, by child processes and by plain SQLite
// connections. Most tests make keys through Create, which wraps RegCreateKeyExA with full access
// by default. Create records a failure as a non-fatal expectation tagged with the path and still
// returns whatever handle came back. Child-process checks count on InChild handing back the
// child's returned number, so zero means every step held.
HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, sam, nullptr, &k, disposition), ERROR_SUCCESS)
        << path;
    return k;
}

class Registry : public HiveFolder {};

// Walks the size-probing protocol: a null buffer returns only type and size, a too-small buffer
// fails but still reports the full size and type, and an exact buffer succeeds.
TEST_F(Registry, QueryValueProbesSizeAndReportsShortBuffers) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software");
    ASSERT_EQ(RegSetValueExA(k, "Name", 0, REG_SZ, Bytes("hello"), 6), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // "hello" plus its terminator gives 6, so this is the size every later call must report.
    EXPECT_EQ(size, 6u);  // the terminating NUL is counted

    // Prefilled with non-zero bytes, so the string check after the successful read passes only if
    // that read copied the terminator as well.
    char buf[16] = "xxxxxxxxxxxxxxx";
    // A 3-byte buffer is short of the 6 needed, so the call must fail with ERROR_MORE_DATA yet
    // still fill in size and type.
    size = 3;
    type = 0;
    EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // A zero size with a non-null buffer is handled the same way as a short buffer, not as a
    // probe.
    size = 0;
    EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    size = 6;
    EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buf, "hello");
    // With neither a data nor a size pointer, the call only confirms that the value exists and
    // fills in the type.
    EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(k);
}

// Checks one documented error code per misuse or missing item, then the order of deleting keys and
// closing handles.
TEST_F(Registry, ReturnCodes) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo");
    HKEY child = Create(k, "Child");
    RegCloseKey(child);
    DWORD size = 4, reserved = 0;
    BYTE buf[4];
    char name[4];
    DWORD cch = sizeof name;
    // Starts as a non-null dummy so the failed open is seen to clear it to null.
    HKEY out = reinterpret_cast<HKEY>(1);

    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_READ, &out),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(out, nullptr);
    // A null result pointer is rejected before the path is looked at.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // A path that begins with a backslash is refused as a bad path name, not reported as missing.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\SOFTWARE", 0, KEY_READ, &out), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A non-null reserved pointer is rejected even when the rest of the call would be a valid
    // probe.
    EXPECT_EQ(RegQueryValueExA(k, "", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
    // A data buffer with no size pointer is rejected, because the call could not know how much to
    // copy.
    EXPECT_EQ(RegQueryValueExA(k, "", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    // Null data with a non-zero length is refused instead of storing anything.
    EXPECT_EQ(RegSetValueExA(k, "x", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValueA(k, "Missing"), ERROR_FILE_NOT_FOUND);
    // The key has no values yet, so index 0 is already past the end.
    EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // The key has exactly one sub-key, so index 1 is past the end, while index 0 below is in
    // range.
    EXPECT_EQ(RegEnumKeyExA(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    cch = 3;  // "Child" needs 6
    EXPECT_EQ(RegEnumKeyExA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo"), ERROR_ACCESS_DENIED);  // has a sub-key
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Nothing"), ERROR_FILE_NOT_FOUND);
    // A null sub-key name for delete is rejected rather than taken to mean the key itself.
    EXPECT_EQ(RegDeleteKeyA(k, nullptr), ERROR_INVALID_PARAMETER);
    // The empty path names the predefined root itself, and deleting a root is refused.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, KEY_QUERY_VALUE, &readOnly),
              ERROR_SUCCESS);
    // This handle was opened with only the query right, so a write through it is denied even
    // though the key allows writes.
    EXPECT_EQ(RegSetValueExA(readOnly, "x", 0, REG_SZ, Bytes("a"), 2), ERROR_ACCESS_DENIED);

    // The child goes first; only then is the parent empty enough to delete.
    EXPECT_EQ(RegDeleteKeyA(k, "Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo"), ERROR_SUCCESS);
    // k is still open, but its key was deleted through another path, so calls on it report a
    // deleted key instead of an invalid handle.
    EXPECT_EQ(RegQueryValueExA(k, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // A handle closes once; a second close, or any later call with it, finds no such handle.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(k, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    // A number that was never handed out is reported as an invalid handle.
    EXPECT_EQ(
        RegQueryValueExA(reinterpret_cast<HKEY>(uintptr_t{0x7654321}), "x", nullptr, nullptr, nullptr, &size),
        ERROR_INVALID_HANDLE);
    // HKEY_USERS is not served as a root here, so even the empty path under it fails as an invalid
    // handle.
    EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    // Closing a predefined root key succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// Each case pairs a type with raw bytes, including empty data and a string without a terminator.
// All are written first, then each is read back through a 64-byte buffer and compared byte for
// byte, so the stored bytes are neither padded nor trimmed for any type.
TEST_F(Registry, ValueTypesKeepTheirBytes) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const std::vector<Case> cases = {
        {"sz", REG_SZ, {'a', 'b', 0}},
        {"sz without NUL", REG_SZ, {'a', 'b'}},  // kept as given; a reader loses the last character
        {"empty sz", REG_SZ, {}},
        {"expand", REG_EXPAND_SZ, {'%', 'H', 'O', 'M', 'E', '%', 0}},
        {"dword", REG_DWORD, {5, 0, 0, 0}},
        {"binary", REG_BINARY, {0, 1, 2, 0xFF}},
        {"empty binary", REG_BINARY, {}},
        {"multi", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Types");
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(k, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    for (const auto& c : cases) {
        std::vector<BYTE> got(64);
        DWORD type = 0, size = static_cast<DWORD>(got.size());
        ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, &type, got.data(), &size), ERROR_SUCCESS) << c.name;
        // Trims to the reported size so the comparison covers the length as well; for "dword" the
        // 64 bytes shrink to 4.
        got.resize(size);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(got, c.data) << c.name;
    }
    RegCloseKey(k);
}

// A null name on write and an empty name on read or delete all reach the same default value.
TEST_F(Registry, DefaultValueByEmptyOrNullName) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\App Paths\\marlop");
    // 12 is the 11 characters of the path plus its terminator.
    ASSERT_EQ(RegSetValueExA(k, nullptr, 0, REG_SZ, Bytes("/opt/marlop"), 12), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\App Paths\\marlop", ""), "/opt/marlop");
    EXPECT_EQ(RegDeleteValueA(k, ""), ERROR_SUCCESS);
    // After the delete by empty name, a query by null name, with no size pointer, finds nothing.
    EXPECT_EQ(RegQueryValueExA(k, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

TEST_F(Registry, NamesMatchWithoutCaseAndKeepTheirCase) {
    DWORD disposition = 0;
    // The trailing backslash is accepted and the key still counts as newly made.
    HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Kesmo Software\\Versions\\", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    ASSERT_EQ(RegSetValueExA(k, "StartPage", 0, REG_SZ, Bytes("1"), 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "Other", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
    // Same name in other case: this replaces StartPage's data rather than adding a third value.
    ASSERT_EQ(RegSetValueExA(k, "STARTPAGE", 0, REG_SZ, Bytes("2"), 2), ERROR_SUCCESS);
    RegCloseKey(k);

    // Every part of the path is in a different case, yet the existing key is opened, as the
    // disposition shows.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\KESMO SOFTWARE\\versions", KEY_READ, &disposition));
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    // The value name is matched without case too, and the data is the "2" from the upper-case
    // write.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "software\\kesmo software\\VERSIONS", "startpage"), "2");

    HKEY root = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &root), ERROR_SUCCESS);
    // The sub-key is listed with the case it was first made with, not the case of later opens.
    EXPECT_EQ(SubKeyNames(root), std::vector<std::string>{"Kesmo Software"});
    RegCloseKey(root);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(k),
              (std::vector<std::string>{"StartPage", "Other"}));  // an update keeps name and place
    RegCloseKey(k);
}

// Values and sub-keys are listed in the order they were made, not sorted; deleting a value and
// adding it again moves it to the end.
TEST_F(Registry, EnumerationFollowsCreationOrder) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions");
    for (const char* name : {"zeta", "alpha", "Mid", "beta"})
        ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, Bytes("v"), 2), ERROR_SUCCESS);
    for (const char* name : {"Zulu", "Alpha", "mike"}) RegCloseKey(Create(k, name));
    EXPECT_EQ(ValueNames(k), (std::vector<std::string>{"zeta", "alpha", "Mid", "beta"}));
    EXPECT_EQ(SubKeyNames(k), (std::vector<std::string>{"Zulu", "Alpha", "mike"}));
    // Deleted by a differently cased name; the same value is removed.
    ASSERT_EQ(RegDeleteValueA(k, "ALPHA"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "alpha", 0, REG_SZ, Bytes("v"), 2), ERROR_SUCCESS);
    // The re-added "alpha" now comes last, after the three untouched values.
    EXPECT_EQ(ValueNames(k), (std::vector<std::string>{"zeta", "Mid", "beta", "alpha"}));
    RegCloseKey(k);
}

// Checks that RegEnumValueA gives back name, type and data length, and applies the same
// short-buffer rules to both the name and the data.
TEST_F(Registry, EnumValueReturnsNameTypeAndData) {
    HKEY k = Create(HKEY_CURRENT_USER, "Software\\Kesmo");
    DWORD five = 5;
    ASSERT_EQ(RegSetValueExA(k, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&five), 4), ERROR_SUCCESS);
    char name[16];
    DWORD cch = sizeof name, type = 0, size = 0;
    // With a null data buffer, size still receives the data length, and cch receives the name
    // length without its terminator (5 for "Count").
    EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Count");
    EXPECT_EQ(cch, 5u);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(size, 4u);
    DWORD value = 0;
    cch = sizeof name;
    // 2 bytes cannot hold the 4-byte DWORD, so the call fails and reports the 4 it needs.
    size = 2;
    EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    cch = 5;  // no room for the NUL
    EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = sizeof name;
    // size still holds the 4 reported by the failed call, so the buffer is now an exact fit.
    EXPECT_EQ(RegEnumValueA(k, 0, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    RegCloseKey(k);
}

// Lengths from RegQueryInfoKeyA are counted in UTF-8 bytes, not characters, so buffers sized from
// them hold every non-ASCII name.
TEST_F(Registry, QueryInfoCountsUtf8Bytes) {
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Info");
    ASSERT_EQ(RegSetValueExA(k, "Größe", 0, REG_SZ, Bytes("0123456789"), 11), ERROR_SUCCESS);  // 7 bytes
    ASSERT_EQ(RegSetValueExA(k, "abc", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
    RegCloseKey(Create(k, "Überweisung"));  // 12 bytes
    RegCloseKey(Create(k, "short"));
    // maxClass starts at 9 so that the call is seen to overwrite it with 0, since no key here has
    // a class.
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0, maxClass = 9;
    FILETIME written{};
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                               &maxName, &maxData, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    EXPECT_EQ(maxSubKey, 12u);
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 7u);
    // The longest data is "0123456789" with its terminator, 11 bytes.
    EXPECT_EQ(maxData, 11u);
    // A non-zero high half shows a real last-write time was filled in.
    EXPECT_NE(written.dwHighDateTime, 0u);
    // The loop the wizard runs: buffers of the longest name plus one get every name.
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        // cch is counted in bytes, so 7 + 1 holds "Größe" and its terminator.
        std::string buf(maxName + 1, '\0');
        DWORD cch = maxName + 1;
        if (RegEnumValueA(k, i, buf.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(buf.substr(0, cch));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Größe", "abc"}));
    RegCloseKey(k);
}

// Handle numbers stay between 1 and 0x7FFFFFFF, and a predefined key works whether its 32-bit
// value arrives sign-extended or zero-extended in a pointer-sized handle.
TEST_F(Registry, HandlesAreSmallNumbersAndPredefinedKeysMatchOnLow32Bits) {
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "v", "machine");
    // The same 32-bit value in both forms; both must reach the hive that SetString wrote through
    // HKEY_LOCAL_MACHINE.
    const HKEY forms[] = {reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(0x80000002))),
                          reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u))};
    for (HKEY root : forms) {
        EXPECT_EQ(ReadString(root, "SOFTWARE\\Kesmo", "v"), "machine");
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExA(root, "SOFTWARE\\Kesmo", 0, KEY_READ, &k), ERROR_SUCCESS);
        auto number = reinterpret_cast<uintptr_t>(k);
        // Keeping handles within 1..0x7FFFFFFF means a cut to 32 bits followed by sign extension
        // gives the same pointer back.
        EXPECT_GE(number, 1u);
        EXPECT_LE(number, 0x7FFFFFFFu);
        // Code that kept the handle in a 32-bit field gets it back the same.
        HKEY again = reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(number)));
        // An empty sub-key path reads the value through the rebuilt handle itself.
        EXPECT_EQ(ReadString(again, "", "v"), "machine");
        RegCloseKey(k);
    }
}

// An open succeeds whatever rights are asked for, including none and 0x3F, and MAXIMUM_ALLOWED
// grants enough to write.
TEST_F(Registry, EveryAccessMaskOpens) {
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "v", "x");
    for (REGSAM sam :
         {REGSAM(KEY_QUERY_VALUE), REGSAM(KEY_SET_VALUE), REGSAM(KEY_CREATE_SUB_KEY), REGSAM(KEY_READ),
          REGSAM(KEY_WRITE), REGSAM(KEY_ALL_ACCESS), REGSAM(0x3F), REGSAM(0)}) {
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, sam, &k), ERROR_SUCCESS) << sam;
        // Closing inside the loop returns each handle before the next mask is tried.
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    }
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, MAXIMUM_ALLOWED, &k), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(k, "w", 0, REG_SZ, Bytes("y"), 2), ERROR_SUCCESS);
    RegCloseKey(k);
    // RegCreateKeyExA also accepts MAXIMUM_ALLOWED, together with an explicit non-volatile option.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Old", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              MAXIMUM_ALLOWED, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

// HKEY_CLASSES_ROOT merges the user's classes over the machine's. Reads prefer the user's key and
// fall back to the machine's values, lists show the user's entries first, and writes land in
// whichever hive already has the key.
TEST_F(Registry, ClassesRootReadsUserOverMachine) {
    load(R"([HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.txt]
@="txtfile"
"Content Type"="text/plain"
[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.doc]
@="docfile"
[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\CLSID]
[HKEY_CURRENT_USER\Software\Classes\.TXT]
@="mytxt"
"Editor"="vi"
[HKEY_CURRENT_USER\Software\Classes\.md]
@="markdown"
)");
    // The user's ".TXT" matches ".txt" without case and its default value wins over the machine's.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ".txt", ""), "mytxt");
    // "Content Type" exists only in the machine's key, so it still shows through the merged key.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ".txt", "Content Type"), "text/plain");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ".doc", ""), "docfile");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ".md", ""), "markdown");

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".txt", 0, KEY_READ, &k), ERROR_SUCCESS);
    // The merged list gives the user's values first, then the machine's values the user lacks; the
    // machine's default is hidden by the user's.
    EXPECT_EQ(ValueNames(k), (std::vector<std::string>{"", "Editor", "Content Type"}));
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The count matches the merged list: the default value shared by both hives is counted once.
    EXPECT_EQ(values, 3u);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &k), ERROR_SUCCESS);
    // The user's keys come first, keeping their own spelling ".TXT", and then the machine's keys
    // that the user does not shadow.
    EXPECT_EQ(SubKeyNames(k), (std::vector<std::string>{".TXT", ".md", ".doc", "CLSID"}));
    RegCloseKey(k);

    // Writes go to the user's classes where the key is there, else to the machine's.
    SetString(HKEY_CLASSES_ROOT, ".txt", "Editor", "emacs");
    // ".doc" exists only in the machine's classes, so the write goes there.
    SetString(HKEY_CLASSES_ROOT, ".doc", "Editor", "word");
    // The sub-keys below CLSID do not exist yet; CLSID itself is only in the machine's hive, so
    // the whole new path is made there.
    SetString(HKEY_CLASSES_ROOT, "CLSID\\{1234}\\InprocServer32", "", "/usr/lib/libtessity.so");
    // ".md" exists in the user's classes, so its new sub-key is made there.
    SetString(HKEY_CLASSES_ROOT, ".md\\ShellNew", "", "new");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Classes\\.txt", "Editor"), "emacs");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.doc", "Editor"), "word");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{1234}\\InprocServer32", ""),
              "/usr/lib/libtessity.so");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Classes\\.md\\ShellNew", ""), "new");
    LONG rc = 0;
    // The machine's ".txt" is left untouched by the write through the merged key.
    ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.txt", "Editor", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

// Reads and enumerations on hives that have no file yet behave as empty, and neither file is made
// by them.
TEST_F(Registry, ReadingAMissingHiveFindsNoKeysAndCreatesNothing) {
    HKEY k = nullptr;
    // Mask 0x3F is asked for here; the open still fails only because the key is missing.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", 0, 0x3F, &k),
              ERROR_FILE_NOT_FOUND);
    char name[8];
    DWORD cch = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(HKEY_CURRENT_USER, 0, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_FALSE(fs::exists(machineFile()));
    EXPECT_FALSE(fs::exists(userFile()));
}

// The folder variable is read again by later calls, so changing it moves reads and writes to
// another set of hive files.
TEST_F(Registry, FolderSettingIsFollowedWhenItChanges) {
    SetString(HKEY_CURRENT_USER, "Software\\Kesmo", "where", "first");
    std::string first = dir_;
    std::string second = dir_ + "/second";
    // Once the variable points at a subfolder, the value written to the first folder is no longer
    // found.
    setenv("KESMO_REGISTRY_DIR", second.c_str(), 1);
    LONG rc = 0;
    ReadString(HKEY_CURRENT_USER, "Software\\Kesmo", "where", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    SetString(HKEY_CURRENT_USER, "Software\\Kesmo", "where", "second");
    // The write under the new setting made a user hive file in the new folder.
    EXPECT_TRUE(fs::exists(second + "/user.db"));
    setenv("KESMO_REGISTRY_DIR", first.c_str(), 1);
    // Back in the first folder, the old value is still there, untouched by the write made under
    // the second setting.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Kesmo", "where"), "first");
}

// A handle opened before another process writes sees that write, and sees its key deleted, on the
// next call.
TEST_F(Registry, ReadsAgainSeeWhatAnotherProcessWrote) {
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", "UP", "before");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", 0, KEY_QUERY_VALUE, &k),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadString(k, "", "UP"), "before");
    // The child starts with this process's connection already open.
    EXPECT_EQ(InChild([] {
                  SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", "UP", "after");
                  SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", "NEW", "added");
                  return ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", "UP") == "after"
                             ? 0
                             : 1;
              }),
              0);
    // The handle opened before the child ran reads the child's new data, not an earlier copy.
    EXPECT_EQ(ReadString(k, "", "UP"), "after");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Versions", "NEW"), "added");
    EXPECT_EQ(InChild([] {
                  return RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software") == ERROR_SUCCESS ? 0
                                                                                                         : 1;
              }),
              0);
    DWORD size = 0;
    // The tree was deleted by the child, so the handle still held here reports a deleted key.
    EXPECT_EQ(RegQueryValueExA(k, "UP", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(k);
}

// A key opened again and again by the same text, as a program reading one value per open does, follows
// the key as it is deleted and made again, whether this process or another one does it, and whatever case
// the text uses.
TEST_F(Registry, OpeningTheSameTextAgainFollowsTheKeyDeletedAndMadeAgain) {
    const char* path = "SOFTWARE\\Kesmo\\Product";
    // here runs the change in this process; inChild runs it in a child and asserts that the child
    // returned 0.
    const auto here = [](const std::function<void()>& change) { change(); };
    const auto inChild = [](const std::function<void()>& change) {
        ASSERT_EQ(InChild([&] {
                      change();
                      return 0;
                  }),
                  0);
    };
    // The same script runs twice, once with each writer, so both must give the same answers.
    for (const auto& [who, write] :
         std::vector<std::pair<const char*, std::function<void(const std::function<void()>&)>>>{
             {"this process", here}, {"another process", inChild}}) {
        SCOPED_TRACE(who);
        SetString(HKEY_LOCAL_MACHINE, path, "Version", "1");
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "Version"), "1");
        // The lower-case text opens the same key and reads the same value.
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "software\\KESMO\\product", "Version"), "1");
        write([&] {
            // The tree is deleted and made again, with a sibling created before the key under
            // test, which gets a new value.
            ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo"), ERROR_SUCCESS);
            SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Other", "Version", "other");
            SetString(HKEY_LOCAL_MACHINE, path, "Version", "2");
        });
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "Version"), "2");
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "software\\KESMO\\product", "Version"), "2");
        write([&] { ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS); });
        HKEY k = nullptr;
        // After the key is deleted, opening by the same text finds nothing.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
        write([&] { SetString(HKEY_LOCAL_MACHINE, path, "Version", "3"); });
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "Version"), "3");
        // Deletes the tree so the next writer's round starts from nothing.
        ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo"), ERROR_SUCCESS);
    }
}

// Three rounds of switching the folder variable back and forth; each read must follow the current
// setting.
TEST_F(Registry, FolderSwitchesBackAndForthBetweenReads) {
    std::string first = dir_;
    std::string second = dir_ + "/second";
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "where", "first");
    for (int round = 0; round < 3; ++round) {
        setenv("KESMO_REGISTRY_DIR", second.c_str(), 1);
        // Each round's text differs, so a read served from the previous round would be caught.
        SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "where", "second " + std::to_string(round));
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "where"),
                  "second " + std::to_string(round));
        setenv("KESMO_REGISTRY_DIR", first.c_str(), 1);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "where"), "first");
    }
}

TEST_F(Registry, UserHiveFollowsXdgDataHomeWithoutTheFolderSetting) {
    // With the folder setting removed, the user hive's place is built from XDG_DATA_HOME.
    unsetenv("KESMO_REGISTRY_DIR");
    const char* old = getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    SetString(HKEY_CURRENT_USER, "Software\\Kesmo", "v", "xdg");
    EXPECT_TRUE(fs::exists(dir_ + "/kesmo/registry/user.db"));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Kesmo", "v"), "xdg");
    // Restores XDG_DATA_HOME as it was, unset if it had been unset.
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

// Four threads each write 25 distinctly named values to one key, so all 100 names must be present
// afterwards.
TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                SetString(HKEY_CURRENT_USER, "Software\\Threads", name.c_str(), name);
            }
        });
    for (auto& t : threads) t.join();
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Threads", 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(k).size(), 100u);
    RegCloseKey(k);
}

// WriteAtOnce returns how many writers had a failed call, so 0 means every write succeeded.
TEST_F(Registry, ProcessesWritingOneHiveAtOnceLoseNothing) {
    constexpr int kProcesses = 6, kEach = 40;
    EXPECT_EQ(WriteAtOnce(kProcesses, kEach), 0) << "writers with a failed call";
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, &k), ERROR_SUCCESS);
    auto names = ValueNames(k);
    // 6 × 40 gives 240 values; each one's data equals its name, which the loop below checks.
    EXPECT_EQ(names.size(), size_t(kProcesses * kEach));
    for (const auto& name : names) EXPECT_EQ(ReadString(k, "", name.c_str()), name);
    RegCloseKey(k);
}

// Kills a writer while its transaction is open and checks that the earlier value survives, that
// the big value is either whole or absent, and that the hive still takes writes.
TEST_F(Registry, WriterKilledMidTransactionLeavesHiveIntact) {
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep", "kept");
    // 16 MiB, large enough that the transaction stays open long enough to be caught.
    constexpr size_t kBig = 16u << 20;
    for (int round = 0; round < 3; ++round) {
        const pid_t pid = StartBigWriter(kBig);
        // A journal beside the hive means a write transaction is under way.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits up to 60 seconds for the journal to appear.
        while (!fs::exists(machineFile() + "-journal") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        // 0, 5 and 10 ms extra in the three rounds, so the kill lands at a different point of the
        // write each time.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);

        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep"), "kept");
        HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo");
        std::vector<BYTE> got(kBig);
        DWORD size = kBig;
        LONG rc = RegQueryValueExA(k, "Big", nullptr, nullptr, got.data(), &size);
        if (rc == ERROR_SUCCESS) {  // a committed value is whole
            EXPECT_EQ(size, kBig);
            // A whole value has every byte equal to the first one.
            EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](BYTE b) { return b == got[0]; }));
        } else {
            EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
        }
        // The hive still accepts a write after the crash.
        EXPECT_EQ(RegSetValueExA(k, "After", 0, REG_SZ, Bytes("ok"), 3), ERROR_SUCCESS);
        RegCloseKey(k);
    }
}

// Fixture whose tests spoil the machine hive file in different ways and then check that calls on
// it report ERROR_BADDB and leave it as it was.
class DamagedHive : public HiveFolder {
  protected:
    // Checks, in a fresh process, that every call on HKLM reports the damage.
    void expectBadDb() {
        // Captures the file first, so it can be shown afterwards that reporting the damage changed
        // no byte.
        auto before = FileBytes(machineFile());
        int failed = InChild([] {
            HKEY k = nullptr;
            DWORD size = 0;
            char name[8];
            DWORD cch = sizeof name;
            int step = 0;
            // All five calls run while the list is built, in order; the loop then returns the
            // 1-based position of the first that did not report the damage.
            for (LONG rc :
                 {RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, KEY_READ, &k),
                  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &k, nullptr),
                  RegSetValueExA(HKEY_LOCAL_MACHINE, "v", 0, REG_SZ, Bytes("x"), 2),
                  RegQueryValueExA(HKEY_LOCAL_MACHINE, "v", nullptr, nullptr, nullptr, &size),
                  RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &cch, nullptr, nullptr, nullptr, nullptr)}) {
                ++step;
                if (rc != ERROR_BADDB) return step;
            }
            return 0;
        });
        EXPECT_EQ(failed, 0) << "call " << failed << " did not report ERROR_BADDB";
        EXPECT_EQ(FileBytes(machineFile()), before) << "the damaged file was changed";
        // No journal means no write transaction was even started on the damaged file.
        EXPECT_FALSE(fs::exists(machineFile() + "-journal"));
        // The user's hive is unaffected.
        SetString(HKEY_CURRENT_USER, "Software\\Kesmo", "v", "fine");
        EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Kesmo", "v"), "fine");
    }

    // Opens for both reading and writing so the file is not truncated, then writes count copies of
    // fill starting at offset.
    void overwrite(size_t offset, size_t count, char fill) {
        std::fstream f(machineFile(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        std::string junk(count, fill);
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }

    // Fifty keys, each with a 200-byte string, so the file grows well past its first page.
    void makeHive() {
        for (int i = 0; i < 50; ++i)
            SetString(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Kesmo\\K" + std::to_string(i)).c_str(), "v",
                      std::string(200, 'a'));
    }
};

TEST_F(DamagedHive, HeaderOverwritten) {
    makeHive();
    // Spoils the first 100 bytes, the size of the SQLite database header.
    overwrite(0, 100, 'X');
    expectBadDb();
}

TEST_F(DamagedHive, PagesOverwritten) {
    makeHive();
    // Overwrites the 12288 bytes starting at offset 4096 and leaves the header alone.
    overwrite(4096, 3 * 4096, '\xAB');
    expectBadDb();
}

TEST_F(DamagedHive, TextFileInItsPlace) {
    // The text is written straight into the hive file's place.
    std::ofstream(machineFile()) << "[HKEY_LOCAL_MACHINE]\nnot a database at all\n";
    expectBadDb();
}

// A valid SQLite database that lacks the registry's tables must also be reported as damaged.
TEST_F(DamagedHive, AnotherProgramsDatabaseInItsPlace) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(machineFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    expectBadDb();
}

TEST_F(Registry, EmptyFileIsAFreshHive) {
    // A zero-length hive file is taken as a new, empty hive that can be read and written.
    std::ofstream(machineFile()).close();
    LONG rc = 0;
    ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE", "v", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE", "v", "set");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE", "v"), "set");
}

// Run only as root, because the child must switch to an unprivileged user. It checks that such a
// reader can read the machine hive while every write, or every open that asks for a write right,
// is denied without changing the file.
TEST_F(Registry, ReaderWithoutWriteAccessReadsButCannotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the reader as user nobody";
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo Software\\Products", "P1", "Product one");
    // The folder and the file become readable but not writable for other users.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chmod(machineFile().c_str(), 0644), 0);
    auto before = FileBytes(machineFile());
    int failed = InChild([] {
        // Drops group first, then user; if either fails the child returns 100, which no check step
        // uses.
        if (setgid(65534) != 0 || setuid(65534) != 0) return 100;
        const char* path = "SOFTWARE\\Kesmo Software\\Products";
        int step = 0;
        // Counts each check and ends the child with its number at the first failure, so the
        // parent's message names the failed step.
        auto check = [&](bool ok) {
            ++step;
            if (!ok) _exit(step);
        };
        HKEY k = reinterpret_cast<HKEY>(1);
        check(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &k) == ERROR_SUCCESS);
        check(ReadString(k, "", "P1") == "Product one");
        RegCloseKey(k);
        // Each of these masks includes a write right, so the open is denied and the result handle
        // is cleared.
        for (REGSAM sam : {REGSAM(KEY_SET_VALUE), REGSAM(KEY_CREATE_SUB_KEY), REGSAM(KEY_WRITE),
                           REGSAM(KEY_ALL_ACCESS), REGSAM(0x3F)}) {
            check(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, sam, &k) == ERROR_ACCESS_DENIED);
            check(k == nullptr);
        }
        // Asking only to query succeeds, but a write through that handle is still denied.
        check(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS);
        check(RegSetValueExA(k, "P2", 0, REG_SZ, Bytes("x"), 2) == ERROR_ACCESS_DENIED);
        RegCloseKey(k);
        check(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_READ, nullptr, &k,
                              nullptr) == ERROR_ACCESS_DENIED);
        check(RegSetValueExA(HKEY_LOCAL_MACHINE, "v", 0, REG_SZ, Bytes("x"), 2) == ERROR_ACCESS_DENIED);
        check(RegDeleteKeyA(HKEY_LOCAL_MACHINE, path) == ERROR_ACCESS_DENIED);
        check(RegDeleteValueA(HKEY_LOCAL_MACHINE, "v") == ERROR_ACCESS_DENIED);
        return 0;
    });
    EXPECT_EQ(failed, 0) << "check " << failed << " failed in the unprivileged reader";
    // The reader's failed writes left the file byte for byte as it was.
    EXPECT_EQ(FileBytes(machineFile()), before);
}

}  // namespace

namespace {

// Making a new sub-key needs a create right on the parent handle, but opening an existing one
// through RegCreateKeyExA needs only read.
TEST_F(Registry, MakingAKeyNeedsACreateRightOnTheHandle) {
    SetString(HKEY_CURRENT_USER, "Software\\Kesmo\\Old", "v", "x");
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kesmo", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    HKEY k = nullptr;
    DWORD disposition = 0;
    // The parent handle has only read rights, so making "New" is denied and the result handle is
    // cleared.
    EXPECT_EQ(RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_READ, nullptr, &k, &disposition),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(k, nullptr);
    // Confirms the refused call made no key.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kesmo\\New", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    // An existing key is only opened, which reading allows.
    ASSERT_EQ(RegCreateKeyExA(readOnly, "old", 0, nullptr, 0, KEY_READ, nullptr, &k, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(k);
    RegCloseKey(readOnly);
    // Each of these masks includes the create right, so each makes a new key.
    for (REGSAM sam : {REGSAM(KEY_CREATE_SUB_KEY), REGSAM(KEY_WRITE), REGSAM(KEY_ALL_ACCESS)}) {
        HKEY parent = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kesmo", 0, sam, &parent), ERROR_SUCCESS);
        // The mask's number is part of the name, so each round makes a fresh key.
        EXPECT_EQ(RegCreateKeyExA(parent, ("New" + std::to_string(sam)).c_str(), 0, nullptr, 0, KEY_READ,
                                  nullptr, &k, &disposition),
                  ERROR_SUCCESS)
            << sam;
        EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
        RegCloseKey(k);
        RegCloseKey(parent);
    }
}

// Tens of thousands of values and keys enumerate whole and in order.
TEST_F(Registry, LargeKeysEnumerateCompletely) {
    // 20000 values and 3000 sub-keys, loaded in one go, must all enumerate in the order they were
    // loaded.
    constexpr int kValues = 20000, kKeys = 3000;
    std::string text = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Big]\n";
    for (int i = 0; i < kValues; ++i)
        text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    for (int i = 0; i < kKeys; ++i)
        text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Big\\k" + std::to_string(i) + "]\n";
    load(text);
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", KEY_READ);
    auto values = ValueNames(k);
    ASSERT_EQ(values.size(), size_t(kValues));
    // Samples every 997th name, checking order without reading every entry.
    for (int i = 0; i < kValues; i += 997) EXPECT_EQ(values[i], "v" + std::to_string(i));
    // 16 bytes hold the longest name, "v19999", with its terminator.
    DWORD data = 0, size = sizeof data, cch = 16;
    char name[16];
    ASSERT_EQ(
        RegEnumValueA(k, kValues - 1, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
        ERROR_SUCCESS);
    // The last index is 19999, so its data is 19999 % 10 = 9.
    EXPECT_EQ(data, DWORD((kValues - 1) % 10));
    auto keys = SubKeyNames(k);
    ASSERT_EQ(keys.size(), size_t(kKeys));
    EXPECT_EQ(keys.back(), "k" + std::to_string(kKeys - 1));
    RegCloseKey(k);
}

// A key 10,000 levels deep opens level by level from the handle above it, whatever was closed on the way,
// and a handle whose key was deleted and made again, here or by another process, finds the new one.
TEST_F(Registry, DeepKeysOpenBelowTheirParentAndFollowItsPath) {
    // 10000 levels, each named "k", so the path is long but every step is the same.
    constexpr int kLevels = 10000;
    std::string deepest = "Software\\Deep";
    for (int i = 0; i < kLevels; ++i) deepest += "\\k";
    SetString(HKEY_CURRENT_USER, deepest.c_str(), "Leaf", "bottom");

    HKEY top = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Deep", 0, KEY_READ, &top), ERROR_SUCCESS);
    HKEY key = top, third = nullptr;
    for (int i = 1; i <= kLevels; ++i) {
        HKEY child = nullptr;
        // Each level opens from the handle above it, using an upper-case "K" against the stored
        // "k".
        ASSERT_EQ(RegOpenKeyExA(key, "K", 0, KEY_READ, &child), ERROR_SUCCESS) << i;
        // The level-3 handle is kept for the delete-and-remake checks at the end.
        if (i == 3) {
            third = child;
        } else if (key != third) {
            RegCloseKey(key);  // the child's path outlives its parent's handle
        }
        key = child;
    }
    // A null sub-key name reads the value of the key the handle names.
    EXPECT_EQ(ReadString(key, nullptr, "Leaf"), "bottom");
    HKEY none = nullptr;
    // Nothing exists below the deepest level.
    EXPECT_EQ(RegOpenKeyExA(key, "k", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    for (const char* writer : {"this process", "another process"}) {
        // Drops the whole tree and builds only four levels, with the writer's name as the value at
        // level 4.
        auto remake = [&] {
            RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Deep");
            SetString(HKEY_CURRENT_USER, "Software\\Deep\\k\\k\\k\\k", "By", writer);
            return 0;
        };
        if (std::string(writer) == "this process") {
            remake();
        } else {
            ASSERT_EQ(InChild(remake), 0);
        }
        HKEY child = nullptr;
        // The kept level-3 handle opens the new level 4 from the remade tree, not the deleted one.
        ASSERT_EQ(RegOpenKeyExA(third, "k", 0, KEY_READ, &child), ERROR_SUCCESS) << writer;
        EXPECT_EQ(ReadString(child, nullptr, "By"), writer);
        // The remade tree stops at level 4, so nothing lies below it.
        EXPECT_EQ(RegOpenKeyExA(child, "k", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND) << writer;
        RegCloseKey(child);
    }
    RegCloseKey(third);
}

// The first read of a key reads its small values together, but never a big one: learning that it is too
// big to keep takes its length only.
TEST_F(Registry, SmallValueBesideAHugeOneIsReadAlone) {
    // 100 MiB of 0x5A bytes in a single value.
    constexpr DWORD kHuge = 100 * 1024 * 1024;
    {
        std::vector<BYTE> huge(kHuge, 0x5A);
        HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Blobs");
        ASSERT_EQ(RegSetValueExA(k, "Huge", 0, REG_BINARY, huge.data(), kHuge), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Blobs", "Small", "little");
    // Memory use cannot be measured when SQLite keeps no statistics.
    if (sqlite3_memory_used() == 0) GTEST_SKIP() << "SQLite keeps no memory statistics";
    // Resets the high-water mark, so the next reading measures only the small value's read.
    sqlite3_memory_highwater(1);
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Blobs", "Small"), "little");
    // The peak stays under 8 MiB, far below the 100 MiB that reading the big value with the small
    // one would need.
    EXPECT_LT(sqlite3_memory_highwater(0), sqlite3_int64{8 * 1024 * 1024});
    // The huge one still reads whole when asked for.
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Blobs", KEY_READ);
    // One spare byte, so the reported size of exactly kHuge shows nothing was cut off; the
    // lower-case name also checks matching without case.
    std::vector<BYTE> back(kHuge + 1);
    DWORD size = kHuge + 1, type = 0;
    ASSERT_EQ(RegQueryValueExA(k, "huge", nullptr, &type, back.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, kHuge);
    EXPECT_EQ(std::count(back.begin(), back.begin() + kHuge, 0x5A), static_cast<std::ptrdiff_t>(kHuge));
    RegCloseKey(k);
}

// An enumeration in progress sees what was written meanwhile, by this process or another one.
TEST_F(Registry, EnumerationSeesChangesMadeBetweenCalls) {
    // Values named a, b and c; later changes by this process and by a child must show at the next
    // index asked for.
    HKEY k = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo");
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(RegSetValueExA(k, name, 0, REG_SZ, Bytes("v"), 2), ERROR_SUCCESS);
    // Gives the name at index i, or "rc" with the error number, so a missing entry shows as a
    // readable mismatch.
    auto at = [&](DWORD i) {
        char name[16];
        DWORD cch = sizeof name;
        LONG rc = RegEnumValueA(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        return rc == ERROR_SUCCESS ? std::string(name, cch) : "rc " + std::to_string(rc);
    };
    EXPECT_EQ(at(0), "a");
    ASSERT_EQ(RegDeleteValueA(k, "a"), ERROR_SUCCESS);
    // Once "a" is deleted, index 0 moves on to "b".
    EXPECT_EQ(at(0), "b");
    // The child adds value "d" and sub-key "Sub"; it returns the create's result, which is 0 on
    // success.
    EXPECT_EQ(InChild([] {
                  SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "d", "x");
                  HKEY sub = nullptr;
                  return RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo\\Sub", 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &sub, nullptr);
              }),
              0);
    // The values are now b, c, d, so index 2 is "d".
    EXPECT_EQ(at(2), "d");
    EXPECT_EQ(at(3), "rc " + std::to_string(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(SubKeyNames(k), std::vector<std::string>{"Sub"});
    DWORD values = 0, subKeys = 0;
    ASSERT_EQ(RegQueryInfoKeyA(k, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // b, c and d give three values, and Sub is the one sub-key.
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(subKeys, 1u);
    // Each commit of another process, one right after the other, is listed at the next call.
    for (int i = 0; i < 4; ++i) {
        // Each round the value count stays at four, with the newest name at index 3.
        const std::string name = "e" + std::to_string(i);
        EXPECT_EQ(InChild([&] {
                      HKEY key = nullptr;
                      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, KEY_ALL_ACCESS, &key);
                      // Deletes the previous round's value; in round 0, "e-1" does not exist, so
                      // the delete just fails.
                      RegDeleteValueA(key, ("e" + std::to_string(i - 1)).c_str());
                      RegCloseKey(key);
                      SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", name.c_str(), "x");
                      return 0;
                  }),
                  0);
        // The child's delete and add, committed one right after the other, are both seen at once:
        // the new name sits at index 3.
        EXPECT_EQ(at(3), name);
        EXPECT_EQ(at(4), "rc " + std::to_string(ERROR_NO_MORE_ITEMS));
    }
    RegCloseKey(k);
}

}  // namespace

namespace {

// Reads of a hive whose file has not changed for a while are answered from memory; a change by another
// process, even one that keeps the file's size, is read at the next call, and so is one right after it.
TEST_F(Registry, UnchangedHiveAnswersFromMemoryAndSeesTheNextChange) {
    const char* path = "SOFTWARE\\Kesmo Software\\Versions";
    SetString(HKEY_LOCAL_MACHINE, path, "UP", "before1");
    // Long enough that the hive file's times count as settled, so later reads may be answered from
    // memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));  // the file's times have settled
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(k, "", "UP"), "before1");
    // The lower-case name is found too, matched without case.
    EXPECT_EQ(ReadString(k, "", "up"), "before1");
    LONG rc = 0;
    // The miss is checked as well, so a later add is seen to replace a remembered absence.
    ReadString(k, "", "Missing", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    // "after01" and "again01" have the same seven characters as "before1", so each change keeps
    // the file's size.
    for (const char* text : {"after01", "again01"}) {
        EXPECT_EQ(InChild([&] {
                      SetString(HKEY_LOCAL_MACHINE, path, "UP", text);
                      SetString(HKEY_LOCAL_MACHINE, path, "Missing", "found");
                      return 0;
                  }),
                  0);
        EXPECT_EQ(ReadString(k, "", "UP"), text);
        // The name missing a moment ago is now found.
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "Missing"), "found");
    }
    RegCloseKey(k);
    // This process's own writes are seen at once too.
    SetString(HKEY_LOCAL_MACHINE, path, "UP", "mine001");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "UP"), "mine001");
}

// The first read of a key takes all its values at once: the others, in any case, and names it does not
// have answer as the file says, also after another process adds one; a key with more values than are kept
// answers each read from the file.
TEST_F(Registry, ValuesOfAKeyReadTogetherAnswerAsTheFileSays) {
    // The small key holds three values and the large one 300, so one is read as a whole set and
    // the other value by value.
    const char* small = "SOFTWARE\\Kesmo Software\\Products";
    const char* large = "SOFTWARE\\Kesmo Software\\Catalogue";
    // Each value's data equals its name, and the names are in mixed case.
    for (const char* name : {"P001", "p002", "P003"}) SetString(HKEY_LOCAL_MACHINE, small, name, name);
    for (int i = 0; i < 300; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "v%03d", i);
        SetString(HKEY_LOCAL_MACHINE, large, name, std::string(name) + "-data");
    }
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, small, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
    EXPECT_EQ(ReadString(k, "", "P001"), "P001");
    // "P002" finds the value stored as "p002".
    EXPECT_EQ(ReadString(k, "", "P002"), "p002");
    EXPECT_EQ(ReadString(k, "", "p003"), "P003");
    LONG rc = 0;
    ReadString(k, "", "P004", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(InChild([&] {
                  SetString(HKEY_LOCAL_MACHINE, small, "P004", "added");
                  return 0;
              }),
              0);
    // Found although the same name was missing just before the child added it.
    EXPECT_EQ(ReadString(k, "", "P004"), "added");
    RegCloseKey(k);
    // Reads from both ends and the middle, then index 0 again, all through upper-case names.
    for (int i : {0, 299, 150, 0}) {
        char name[8];
        std::snprintf(name, sizeof name, "V%03d", i);
        // name + 1 skips the upper-case "V", so the expected data keeps the stored lower-case "v".
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, large, name), "v" + std::string(name + 1) + "-data");
    }
    // "v300" is one past the last index, so it must not exist.
    ReadString(HKEY_LOCAL_MACHINE, large, "v300", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

// Builds "v" plus three digits of n mod 1000, such as 7 → "v007" and 1000 → "v000"; every result
// is four characters long, so updates never change the data's length.
std::string Numbered(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "v%03d", n % 1000);
    return text;
}

// Writes the value straight through SQLite, as another program on the hive would, without syncing: commits
// this close together often leave the file with the same times and size.
class RawWriter {
  public:
    // SQLITE_OPEN_READWRITE without the create flag means the hive file must already exist; vfs
    // picks a registered VFS by name, or the default when null.
    explicit RawWriter(const std::string& file, const char* vfs = nullptr) {
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, vfs), SQLITE_OK);
        sqlite3_busy_timeout(db_, 30000);
        sqlite3_exec(db_, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }
    ~RawWriter() { sqlite3_close_v2(db_); }
    // Stores the text with its terminator as the blob, hence size + 1. The update succeeds only
    // when exactly one row matched, so the value must already exist.
    bool set(const char* name, const std::string& text) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "UPDATE vals SET data=?1 WHERE name=?2", -1, &s, nullptr);
        sqlite3_bind_blob(s, 1, text.c_str(), static_cast<int>(text.size() + 1), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, name, -1, SQLITE_TRANSIENT);
        const bool done = sqlite3_step(s) == SQLITE_DONE && sqlite3_changes(db_) == 1;
        sqlite3_finalize(s);
        return done;
    }

  private:
    sqlite3* db_ = nullptr;
};

// A hive written a moment ago answers from memory only while nothing was committed since: every commit of
// another connection or process, however close to the last, is read by the next call.
TEST_F(Registry, FreshHiveSeesEachCommitOfAnotherWriterRightAfterIt) {
    // Each of 100 numbered commits, made either by a raw connection in this process or by a forked
    // writer, must be read right after it, both through an open handle and by opening the path
    // again.
    const char* path = "SOFTWARE\\Kesmo Software\\Versions";
    for (bool otherProcess : {false, true}) {
        SCOPED_TRACE(otherProcess ? "another process" : "another connection");
        SetString(HKEY_LOCAL_MACHINE, path, "n", Numbered(0));
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
        EXPECT_EQ(ReadString(k, "", "n"), Numbered(0));
        // ask carries the round number to the child; done echoes it back, so the parent reads only
        // after the child's write has committed.
        int ask[2], done[2];
        ASSERT_EQ(pipe(ask), 0);
        ASSERT_EQ(pipe(done), 0);
        pid_t pid = -1;
        if (otherProcess) {
            pid = fork();
            if (pid == 0) {
                int n = 0;
                // The child writes until the pipe closes or a number that is not positive arrives;
                // the parent sends 0 to stop it.
                while (read(ask[0], &n, sizeof n) == sizeof n && n > 0) {
                    SetString(HKEY_LOCAL_MACHINE, path, "n", Numbered(n));
                    if (write(done[1], &n, sizeof n) != sizeof n) break;
                }
                // _exit skips the atexit handlers and static destructors inherited from the test
                // process.
                _exit(0);
            }
        }
        // Opened in both rounds, though only the in-process round writes through it.
        RawWriter raw(machineFile());
        for (int n = 1; n <= 100; ++n) {
            if (otherProcess) {
                int got = 0;
                ASSERT_EQ(write(ask[1], &n, sizeof n), static_cast<ssize_t>(sizeof n));
                ASSERT_EQ(read(done[0], &got, sizeof got), static_cast<ssize_t>(sizeof got));
            } else {
                ASSERT_TRUE(raw.set("n", Numbered(n)));
            }
            ASSERT_EQ(ReadString(k, "", "n"), Numbered(n)) << "round " << n;
            ASSERT_EQ(ReadString(HKEY_LOCAL_MACHINE, path, "n"), Numbered(n)) << "round " << n;
        }
        if (otherProcess) {
            int stop = 0;
            EXPECT_EQ(write(ask[1], &stop, sizeof stop), static_cast<ssize_t>(sizeof stop));
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {ask[0], ask[1], done[0], done[1]}) close(fd);
        RegCloseKey(k);
    }
}

// A file system that lets a writer die at its commit point: its pages, with the moved change counter, are
// in the hive file and the journal that undoes them is still beside it.
sqlite3_vfs gDiesAtCommit;
sqlite3_vfs* gUnix = nullptr;

// Forwards every delete except that of a journal. Deleting the journal is the point where a
// rollback-journal commit becomes final, so ending the process there leaves the new pages in the
// hive and a hot journal beside it.
int DeleteOrDie(sqlite3_vfs*, const char* name, int syncDir) {
    const std::string_view file(name);
    // "-journal" has 8 characters; the child ends with status 0 right there.
    if (file.size() > 8 && file.substr(file.size() - 8) == "-journal") _exit(0);
    return gUnix->xDelete(gUnix, name, syncDir);
}

// Reads the big-endian 32-bit file change counter at offsets 24 to 27 of the SQLite header; a file
// shorter than 28 bytes gives 0.
uint32_t CounterInFile(const std::string& file) {
    auto bytes = FileBytes(file);
    return bytes.size() < 28
               ? 0
               : static_cast<uint32_t>(bytes[24]) << 24 | static_cast<uint32_t>(bytes[25]) << 16 |
                     static_cast<uint32_t>(bytes[26]) << 8 | bytes[27];
}

// A reader whose memory holds the hive's values meets a writer that died mid-commit: the hot journal is
// rolled back and the values from before are read, and the next commit, which moves the change counter to
// the very number the dead writer had left in the file, is read at once.
TEST_F(Registry, WriterDeadAtItsCommitPointIsUndoneAndTheNextCommitRead) {
    // Copies the default VFS, renames it, swaps in the dying delete, and registers it without
    // making it the default.
    gUnix = sqlite3_vfs_find(nullptr);
    gDiesAtCommit = *gUnix;
    gDiesAtCommit.zName = "dies-at-commit";
    gDiesAtCommit.xDelete = DeleteOrDie;
    ASSERT_EQ(sqlite3_vfs_register(&gDiesAtCommit, 0), SQLITE_OK);
    SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", "Keep", "kept001");
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
    // One call each, so that nothing but the reads under test touches the hive in between.
    auto keep = [k] {
        // 15 bytes of room in a zeroed 16-byte buffer, so the text always stays terminated.
        char text[16] = {};
        DWORD size = sizeof text - 1;
        LONG rc = RegQueryValueExA(k, "Keep", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        return rc == ERROR_SUCCESS ? std::string(text) : "error " + std::to_string(rc);
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(keep(), "kept001");
        EXPECT_EQ(keep(), "kept001");
        // Records the counter before the torn write.
        const uint32_t counter = CounterInFile(machineFile());
        // A set that returned normally would give 1 (true); 0 means the child ended inside the
        // journal delete, at the commit point.
        EXPECT_EQ(InChild([&] { return RawWriter(machineFile(), "dies-at-commit").set("Keep", "torn001"); }),
                  0);
        ASSERT_TRUE(fs::exists(machineFile() + "-journal"));
        // The dead writer's pages are in the file, so the counter has already moved by one.
        ASSERT_EQ(CounterInFile(machineFile()), counter + 1);
        // The read finds the hot journal, rolls it back, and answers with the old value.
        EXPECT_EQ(keep(), "kept001");
        EXPECT_FALSE(fs::exists(machineFile() + "-journal"));
        // The rollback put the counter back where it was.
        EXPECT_EQ(CounterInFile(machineFile()), counter);
        EXPECT_EQ(InChild([&] { return RawWriter(machineFile()).set("Keep", "after01") ? 0 : 1; }), 0);
        // This commit moves the counter to the same number the dead writer had left, so only the
        // read itself can tell the change.
        EXPECT_EQ(CounterInFile(machineFile()), counter + 1);
        EXPECT_EQ(keep(), "after01");
        // Restores "kept001" so the second round starts from the same state.
        EXPECT_EQ(InChild([&] { return RawWriter(machineFile()).set("Keep", "kept001") ? 0 : 1; }), 0);
    }
    RegCloseKey(k);
    // Unregisters the dying VFS after the last write through it.
    sqlite3_vfs_unregister(&gDiesAtCommit);
}

}  // namespace
