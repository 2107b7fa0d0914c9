// reg: the platform's registry tool on our hives.
//   reg query KEY [/v NAME | /ve] [/s]
//   reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/s SEP] [/f]
//   reg delete KEY [/v NAME | /ve] [/f]
//   reg import FILE.reg
//   reg export KEY FILE.reg [/y]
// Exit code 0 on success, 1 with one line on standard error on failure.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/NoCase.h"
#include "registry/RegFile.h"

namespace {

using kesmo::regfile::ErrorText;

// Carries one message from any failing step up to main, which prints it as the single "ERROR: "
// line on standard error and exits with 1.
struct Failure {
    std::string message;
};

// Every error leaves by this throw, so open keys held in KeyPtr are closed as the stack unwinds
// and nothing after the failing step runs.
[[noreturn]] void Fail(const std::string& message) {
    throw Failure{message};
}
// A registry status is turned into its message text by ErrorText.
[[noreturn]] void Fail(LONG rc) {
    Fail(ErrorText(rc));
}

// Deleter for KeyPtr, so a key is closed on every way out of a scope, thrown Failure included.
struct KeyCloser {
    void operator()(HKEY k) const { RegCloseKey(k); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Arguments that are not known switches stay in positional, in their order. An unset optional
// means the switch was absent. valueName set to "" selects the unnamed default value, which
// differs from no /v at all, where the command works on the whole key.
struct Options {
    std::vector<std::string> positional;
    std::optional<std::string> valueName;  // /v NAME, or "" for /ve
    std::optional<std::string> type, data, separator;
    bool recurse = false, force = false;
};

// sMeansSeparator decides what /s means: for add it takes the next argument as the multi-string
// separator, otherwise it asks for recursion. A later switch overwrites an earlier one, so "/v A
// /ve" ends with the default value.
Options ParseOptions(const std::vector<std::string>& args, bool sMeansSeparator) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current switch by advancing i, so the main loop skips it; a
        // switch given last fails instead.
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) Fail("Invalid syntax: " + a + " needs an argument.");
            return args[++i];
        };
        // File paths start with "/" too, so only the known switches are switches.
        static constexpr const char* kSwitches[] = {"v", "ve", "s", "t", "d", "f", "y"};
        bool isSwitch = false;
        // A lone "/" or "-" stays positional; a switch may use either prefix and any case, so
        // "-VE" and "/ve" are the same.
        if (a.size() >= 2 && (a[0] == '/' || a[0] == '-'))
            for (const char* sw : kSwitches) isSwitch = isSwitch || platform::SameTextNoCase(a.substr(1), sw);
        if (!isSwitch) {
            o.positional.push_back(a);
        } else if (platform::SameTextNoCase(a.substr(1), "v")) {
            o.valueName = next();
        } else if (platform::SameTextNoCase(a.substr(1), "ve")) {
            o.valueName = "";
        } else if (platform::SameTextNoCase(a.substr(1), "s")) {
            if (sMeansSeparator)
                o.separator = next();
            else
                o.recurse = true;
        } else if (platform::SameTextNoCase(a.substr(1), "t")) {
            o.type = next();
        } else if (platform::SameTextNoCase(a.substr(1), "d")) {
            o.data = next();
        } else if (platform::SameTextNoCase(a.substr(1), "f") || platform::SameTextNoCase(a.substr(1), "y")) {
            // /f (add, delete) and /y (export) both skip the question.
            o.force = true;
        }
    }
    return o;
}

// The platform's tool asks before it overwrites or deletes; the answer comes from standard input.
void Confirm(const std::string& question) {
    // The question goes to standard error so standard output holds only results, and is flushed so
    // it shows before the read blocks.
    std::cerr << question << " (Yes/No)? " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Anything but "y" or "yes" in any case cancels, and so does end of input, which leaves answer
    // empty; the tests rely on that to check that nothing is written.
    if (!platform::SameTextNoCase(answer, "y") && !platform::SameTextNoCase(answer, "yes"))
        Fail("The operation was cancelled.");
}

// Splits a key name into a root handle and the path below it, failing on an unknown root.
void SplitKey(const std::string& name, HKEY& root, std::string& sub) {
    if (!kesmo::regfile::SplitKeyName(name, root, sub))
        Fail("Invalid key name \"" + name + "\": it must start with HKLM, HKCU or HKCR.");
}

// Add also matches /t against these names, so they are the accepted type names too; REG_UNKNOWN is
// only ever printed.
const char* TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return "REG_UNKNOWN";
    }
}

// The first byte is the least significant, so bytes are folded in from the last to the first; {2A,
// 00, 00, 00} gives 0x2a.
uint64_t LittleEndian(const std::vector<BYTE>& d) {
    uint64_t v = 0;
    for (size_t i = d.size(); i-- > 0;) v = (v << 8) | d[i];
    return v;
}

// Renders value data for query output. Strings stop at their first NUL; numbers print as hex; a
// multi-string drops its trailing NULs and shows each inner NUL as \0, so "a", NUL, "b", NUL, NUL
// prints as a\0b. Every other type is a run of uppercase hex pairs.
std::string Show(DWORD type, const std::vector<BYTE>& d) {
    std::string text(d.begin(), d.end());
    char buf[32];
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return text.substr(0, text.find('\0'));
        case REG_DWORD:
        case REG_QWORD:
            // A number whose data has the wrong length leaves the switch and is dumped as hex
            // bytes below.
            if (d.size() == (type == REG_DWORD ? 4u : 8u)) {
                std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(LittleEndian(d)));
                return buf;
            }
            break;
        case REG_MULTI_SZ: {
            while (!text.empty() && text.back() == '\0') text.pop_back();
            std::string out;
            for (char c : text) out += c ? std::string(1, c) : std::string("\\0");
            return out;
        }
        default:
            break;
    }
    std::string out;
    for (BYTE b : d) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

// Four spaces around each field, as the tests expect; the unnamed value prints as (Default).
void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
    std::cout << "    " << (name.empty() ? "(Default)" : name) << "    " << TypeName(type) << "    "
              << Show(type, data) << "\n";
}

// The first call only asks for the size, the second fills the buffer. The second reports the
// length it really wrote, hence the resize after it. Any failure gives false, and QueryKey then
// leaves that value out.
bool ReadValue(HKEY key, const std::string& name, DWORD& type, std::vector<BYTE>& data) {
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return true;
}

// cch goes in as the buffer size and comes back as the name's length without its NUL. Any status
// other than the end of the list fails the whole command.
std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD cch = sizeof name;
        LONG rc = RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) Fail(rc);
        names.emplace_back(name, cch);
    }
    return names;
}

// Prints the key's path, then its values, then its subkeys. Without recurse the subkeys are listed
// by full path after one blank line; with it each subkey is printed in full, depth first, and a
// subkey that cannot be opened is skipped.
void QueryKey(HKEY key, const std::string& path, bool recurse) {
    std::cout << "\n" << path << "\n";
    // The longest name is asked for once, and again only when a longer one appears meanwhile: asking at
    // every value made a key of n values cost n^2.
    DWORD maxName = 0;
    bool sized = false;
    // i advances only after a value is read, so the retry after ERROR_MORE_DATA reads the same
    // index again with the larger length.
    for (DWORD i = 0;;) {
        if (!sized) {
            if (LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           &maxName, nullptr, nullptr, nullptr))
                Fail(rc);
            sized = true;
        }
        // The reported longest length leaves out the terminating NUL, hence the extra character.
        std::string name(maxName + 1, '\0');
        DWORD cch = maxName + 1;
        LONG rc = RegEnumValueA(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) {
            sized = false;
            continue;
        }
        if (rc != ERROR_SUCCESS) Fail(rc);
        ++i;
        name.resize(cch);
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (ReadValue(key, name, type, data)) PrintValue(name, type, data);
    }
    auto subs = SubKeyNames(key);
    if (!recurse) {
        if (!subs.empty()) std::cout << "\n";
        for (auto& s : subs) std::cout << path << "\\" << s << "\n";
        return;
    }
    for (auto& s : subs) {
        HKEY child = nullptr;
        if (RegOpenKeyExA(key, s.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        // Closes the child when its subtree is done, or when the recursion throws.
        KeyPtr hold(child);
        QueryKey(child, path + "\\" + s, true);
    }
}

// Fails on an unknown root or a key that cannot be opened with that access; the caller owns the
// handle it returns.
KeyPtr OpenKey(const std::string& name, REGSAM access) {
    HKEY root, key = nullptr;
    std::string sub;
    SplitKey(name, root, sub);
    if (LONG rc = RegOpenKeyExA(root, sub.c_str(), 0, access, &key)) Fail(rc);
    return KeyPtr(key);
}

// The value's name as stored (names match without regard to case, and print as created).
std::string StoredValueName(HKEY key, const std::string& name) {
    // Scans values by index, asking for the longest name at each step; any failure, running past
    // the last value included, falls back to the name as typed, which is only printed.
    for (DWORD i = 0;; ++i) {
        DWORD maxName = 0;
        if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return name;
        std::string found(maxName + 1, '\0');
        DWORD cch = maxName + 1;
        if (RegEnumValueA(key, i, found.data(), &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return name;
        found.resize(cch);
        if (platform::SameTextNoCase(found, name)) return found;
    }
}

// The key is opened before its stored name is looked up, so a missing key fails first. With /v or
// /ve one value is printed under the key's header; a missing value fails with the not-found text.
int Query(const Options& o) {
    if (o.positional.size() != 1) Fail("Invalid syntax: reg query KEY [/v NAME | /ve] [/s]");
    KeyPtr key = OpenKey(o.positional[0], KEY_READ);
    // Printed as the platform's tool does: the root's full name and every name as stored.
    std::string path;
    if (LONG rc = kesmo::regfile::StoredKeyName(o.positional[0], path)) Fail(rc);
    if (o.valueName) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (!ReadValue(key.get(), *o.valueName, type, data)) Fail(ERROR_FILE_NOT_FOUND);
        std::cout << "\n" << path << "\n";
        PrintValue(StoredValueName(key.get(), *o.valueName), type, data);
        return 0;
    }
    QueryKey(key.get(), path, o.recurse);
    return 0;
}

// Turns the /d text into the bytes stored for the type. Numbers are decimal or 0x hex and are
// stored least significant byte first: "0x10" as a DWORD gives 10 00 00 00.
std::vector<BYTE> Encode(DWORD type, const std::string& text, const std::string& separator) {
    std::vector<BYTE> d;
    auto number = [&](unsigned bytes) {
        const char* s = text.c_str();
        // More than two characters are needed for hex, so "0x" alone is parsed as decimal, stops
        // at 'x' and fails.
        bool hex = text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        char* end = nullptr;
        errno = 0;
        unsigned long long v = std::strtoull(s + (hex ? 2 : 0), &end, hex ? 16 : 10);
        // strtoull would wrap a leading minus, hence its own check; errno catches values past 64
        // bits, and the size check values past 32 bits for a DWORD.
        if (text.empty() || *end || errno || text[0] == '-' || (bytes == 4 && v > 0xFFFFFFFFull))
            Fail("Invalid number \"" + text + "\".");
        for (unsigned i = 0; i < bytes; ++i) d.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    switch (type) {
        case REG_DWORD:
            number(4);
            break;
        case REG_QWORD:
            number(8);
            break;
        case REG_BINARY:
        case REG_NONE:
            // Two hex digits per byte, "0A1B" giving 0A 1B; empty text stores no bytes.
            if (text.size() % 2) Fail("Binary data needs an even number of hex digits.");
            for (size_t i = 0; i < text.size(); i += 2) {
                char* end = nullptr;
                std::string pair = text.substr(i, 2);
                unsigned long v = std::strtoul(pair.c_str(), &end, 16);
                // strtoul would accept a sign or a leading space, which the check turns away, so
                // "+1" and " 1" fail.
                if (*end || pair[0] == '+' || pair[0] == '-' || pair[0] == ' ')
                    Fail("Invalid hex data \"" + text + "\".");
                d.push_back(static_cast<BYTE>(v));
            }
            break;
        // Each piece between separators ends in a NUL and one more NUL ends the list: "a\0b" gives
        // a, NUL, b, NUL, NUL, a trailing separator adds no empty piece, and empty text is one
        // NUL.
        case REG_MULTI_SZ: {
            size_t start = 0;
            while (start < text.size()) {
                size_t cut = text.find(separator, start);
                if (cut == std::string::npos) cut = text.size();
                d.insert(d.end(), text.begin() + static_cast<std::ptrdiff_t>(start),
                         text.begin() + static_cast<std::ptrdiff_t>(cut));
                d.push_back(0);
                start = cut + separator.size();
            }
            d.push_back(0);
            break;
        }
        // REG_SZ and REG_EXPAND_SZ store the text and one NUL.
        default:
            d.assign(text.begin(), text.end());
            d.push_back(0);
            break;
    }
    return d;
}

// Without /t the value is REG_SZ; the type name matches in any case. The multi-string separator
// defaults to the two characters backslash and zero.
int Add(const Options& o) {
    if (o.positional.size() != 1)
        Fail("Invalid syntax: reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]");
    DWORD type = REG_SZ;
    if (o.type) {
        static constexpr DWORD kTypes[] = {REG_NONE,  REG_SZ,       REG_EXPAND_SZ, REG_BINARY,
                                           REG_DWORD, REG_MULTI_SZ, REG_QWORD};
        bool known = false;
        for (DWORD t : kTypes)
            if (platform::SameTextNoCase(*o.type, TypeName(t))) type = t, known = true;
        if (!known) Fail("Invalid type \"" + *o.type + "\".");
    }
    std::string separator = o.separator.value_or("\\0");
    // An empty separator would be found at every position and the split in Encode would never
    // advance.
    if (separator.empty()) Fail("Invalid syntax: /s needs a separator.");
    HKEY root, key = nullptr;
    std::string sub;
    SplitKey(o.positional[0], root, sub);
    // Creates the key with any missing parents, or opens it when it exists; without /v or /ve only
    // the key is made.
    if (LONG rc = RegCreateKeyExA(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_READ | KEY_WRITE, nullptr, &key, nullptr))
        Fail(rc);
    KeyPtr hold(key);
    if (o.valueName) {
        // Bad data fails here, before any question is asked.
        std::vector<BYTE> data = Encode(type, o.data.value_or(""), separator);
        // A probe with no buffer only checks that the value exists, so the question comes only for
        // a real overwrite.
        if (!o.force &&
            RegQueryValueExA(key, o.valueName->c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            Confirm("Value " + (o.valueName->empty() ? std::string("(Default)") : *o.valueName) +
                    " exists, overwrite");
        if (LONG rc = RegSetValueExA(key, o.valueName->c_str(), 0, type, data.data(),
                                     static_cast<DWORD>(data.size())))
            Fail(rc);
    }
    // Success prints the message text of ERROR_SUCCESS.
    std::cout << ErrorText(ERROR_SUCCESS) << "\n";
    return 0;
}

// With /v or /ve one value goes, and a missing value fails before the question. Otherwise the key
// goes with all its subkeys and values.
int Delete(const Options& o) {
    if (o.positional.size() != 1) Fail("Invalid syntax: reg delete KEY [/v NAME | /ve] [/f]");
    const std::string& path = o.positional[0];
    if (o.valueName) {
        KeyPtr key = OpenKey(path, KEY_READ | KEY_SET_VALUE);
        if (RegQueryValueExA(key.get(), o.valueName->c_str(), nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            Fail(ERROR_FILE_NOT_FOUND);
        if (!o.force)
            Confirm("Delete the registry value " +
                    (o.valueName->empty() ? std::string("(Default)") : *o.valueName));
        if (LONG rc = RegDeleteValueA(key.get(), o.valueName->c_str())) Fail(rc);
    } else {
        HKEY root;
        std::string sub;
        SplitKey(path, root, sub);
        // An empty path below the root, or one of backslashes only, would name the root itself.
        if (sub.find_first_not_of('\\') == std::string::npos) Fail("A root key cannot be deleted.");
        OpenKey(path, KEY_READ);  // a missing key fails before the question
        if (!o.force) Confirm("Permanently delete the registry key " + path);
        if (LONG rc = RegDeleteTreeA(root, sub.c_str())) Fail(rc);
    }
    std::cout << ErrorText(ERROR_SUCCESS) << "\n";
    return 0;
}

// The file is read whole as bytes and handed to Parse as it is. Parse runs to the end before
// Import writes anything, and its error names the file and says nothing was written.
int Import(const Options& o) {
    if (o.positional.size() != 1) Fail("Invalid syntax: reg import FILE.reg");
    const std::string& file = o.positional[0];
    std::ifstream in(file, std::ios::binary);
    if (!in) Fail("Cannot open \"" + file + "\".");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kesmo::regfile::Document doc;
    std::string error;
    if (!kesmo::regfile::Parse(bytes, doc, error)) Fail(file + ": " + error + "; nothing was written");
    if (kesmo::regfile::Import(doc, error) != ERROR_SUCCESS) Fail(error);
    std::cout << ErrorText(ERROR_SUCCESS) << "\n";
    return 0;
}

// Export fills the document before the question, so a missing key fails without asking and without
// touching the target file.
int Export(const Options& o) {
    if (o.positional.size() != 2) Fail("Invalid syntax: reg export KEY FILE.reg [/y]");
    const std::string& file = o.positional[1];
    kesmo::regfile::Document doc;
    std::string error;
    if (kesmo::regfile::Export(o.positional[0], doc, error) != ERROR_SUCCESS) Fail(error);
    if (!o.force && std::ifstream(file)) Confirm("File " + file + " already exists. Overwrite");
    // Written beside the target and renamed, so a failed write never leaves half a file.
    std::string temp = file + ".tmp";
    {
        // This scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << kesmo::regfile::Format(doc);
        if (!out.flush()) {
            std::remove(temp.c_str());
            Fail("Cannot write \"" + file + "\".");
        }
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        Fail("Cannot write \"" + file + "\".");
    }
    std::cout << ErrorText(ERROR_SUCCESS) << "\n";
    return 0;
}

// The first argument picks the command in any case; only add reads /s as a separator. No command
// or an unknown one fails with the usage line.
int Run(const std::vector<std::string>& args) {
    const char* usage = "Usage: reg query|add|delete|import|export ...";
    if (args.empty()) Fail(usage);
    const std::string& command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (platform::SameTextNoCase(command, "query")) return Query(ParseOptions(rest, false));
    if (platform::SameTextNoCase(command, "add")) return Add(ParseOptions(rest, true));
    if (platform::SameTextNoCase(command, "delete")) return Delete(ParseOptions(rest, false));
    if (platform::SameTextNoCase(command, "import")) return Import(ParseOptions(rest, false));
    if (platform::SameTextNoCase(command, "export")) return Export(ParseOptions(rest, false));
    Fail(usage);
}

}  // namespace

// argv[0] is dropped before Run sees the arguments.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure& f) {
        // Output already printed, such as a key header before a later failure, is flushed so it
        // comes before the error line.
        std::cout.flush();
        std::cerr << "ERROR: " << f.message << "\n";
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << "\n";
    }
    return 1;
}
