// .reg text: the platform editor's syntax, read leniently where it is unambiguous and strictly elsewhere,
// so a damaged file is refused as a whole before anything is written.
#include "registry/RegFile.h"

#include "core/Encoding.h"
#include "core/NoCase.h"
#include "registry/Hive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kesmo::regfile {
namespace {

// Compared with the first non-blank line after trimming its spaces and tabs, and written by Format
// as the file's first line.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// AppendHex breaks a hex line, ending it with a backslash, before a byte and its comma would take
// it past this many characters.
constexpr size_t kWrapColumn = 79;
// Checked per name between backslashes, in bytes, by KeyNameProblem.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
// Bytes of a name that Short keeps in a message.
constexpr size_t kQuotedPrefix = 40;

// The handle is kept as 32 bits and sign-extended through int32_t when made an HKEY, so
// 0x80000001u becomes 0xFFFFFFFF80000001 on a 64-bit build.
struct RootName {
    const char* shortName;
    const char* longName;
    uint32_t handle;
};
// The roots a file may name, by either spelling compared without case; StoredKeyName and Export
// write the long one.
constexpr RootName kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", 0x80000002u},
    {"HKCU", "HKEY_CURRENT_USER", 0x80000001u},
    {"HKCR", "HKEY_CLASSES_ROOT", 0x80000000u},
};

// UTF-16LE to UTF-8; a lone surrogate becomes U+FFFD.
std::string FromUtf16(const BYTE* p, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        // Little-endian: the low byte comes first.
        uint32_t u = p[2 * i] | (p[2 * i + 1] << 8);
        // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600, and both units are used up.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            uint32_t v = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (v >= 0xDC00 && v < 0xE000) {
                platform::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        // Either half of a surrogate alone, or a high one in the last unit, becomes U+FFFD.
        platform::AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    return out;
}

// UTF-8 to UTF-16LE; a byte that starts no valid sequence becomes U+FFFD.
std::vector<BYTE> ToUtf16(std::string_view s) {
    std::vector<BYTE> out;
    auto put = [&](uint32_t u) {
        out.push_back(static_cast<BYTE>(u));
        out.push_back(static_cast<BYTE>(u >> 8));
    };
    for (size_t i = 0; i < s.size();) {
        const platform::Utf8Char c = platform::DecodeUtf8(s, i);
        const char32_t cp = c.cp;
        // An invalid byte moves on by one byte, so a damaged sequence gives one U+FFFD per byte.
        i += c.valid ? c.length : 1;
        // Above the 16-bit range a pair is written: 0x1F600 gives 0xD800 + 0x3D and 0xDC00 +
        // 0x200, that is D83D DE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// A name as error messages quote it: a huge one by its first few characters only.
std::string Short(std::string_view name) {
    if (name.size() <= kQuotedPrefix) return std::string(name);
    // A 50-byte name keeps 40 bytes and gains "..."; when byte 40 is a continuation byte the cut
    // moves back to that character's lead byte, so no character is split.
    size_t cut = kQuotedPrefix;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return std::string(name.substr(0, cut)) + "...";
}

// Why a key's full name (root included) cannot be written, or "" when it can.
std::string KeyNameProblem(std::string_view name, bool remove) {
    HKEY root;
    std::string sub;
    // An unknown root is reported before anything else is looked at.
    if (!SplitKeyName(name, root, sub)) return "unknown root key in \"" + Short(name) + "\"";
    // A doubled backslash after the root, as in "HKCU\\Software", is refused here.
    if (!sub.empty() && sub.front() == '\\') return "key name starts with \"\\\": \"" + Short(name) + "\"";
    bool empty = true;
    // Each name between backslashes is measured, including the empty ones that doubled or trailing
    // backslashes make; only their length is refused. Running to start == sub.size() gives an
    // empty sub one pass, so a bare root leaves `empty` true.
    for (size_t start = 0; start <= sub.size();) {
        size_t end = sub.find('\\', start);
        if (end == std::string::npos) end = sub.size();
        if (end - start > kMaxKeyName)
            return "key name longer than 255 bytes: \"" + Short(std::string_view(sub).substr(start)) + "\"";
        if (end > start) empty = false;
        start = end + 1;
    }
    // A name that is the root alone, or the root and backslashes, may be written to but not
    // deleted.
    if (remove && empty) return "a root key cannot be deleted: \"" + Short(name) + "\"";
    return "";
}

// In a file these types' hex data is UTF-16LE; parseValue turns it into UTF-8 for the Document,
// and AppendValue turns it back.
bool TextInUtf16(DWORD type) {
    return type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Only spaces and tabs are trimmed; a lone carriage return is taken off by the Parser's
// constructor.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 1 to `maxDigits` hex digits, nothing else.
bool ParseHex(std::string_view s, size_t maxDigits, uint32_t& v) {
    // At most 8 digits fit in 32 bits, so the shifts never lose a digit.
    if (s.empty() || s.size() > maxDigits) return false;
    v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return true;
}

// A quoted text with \\ and \" escapes; `s` starts at the opening quote and is left after the closing one.
bool ParseQuoted(std::string_view& s, std::string& out) {
    out.clear();
    // Starts at 1 to skip the opening quote. A backslash before any other character is kept as it
    // is, so "C:\dir" reads as written; on false `s` is left unchanged.
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
        out += c;
    }
    return false;
}

bool RestIsBlank(std::string_view s) {
    s = Trim(s);
    // A ';' starts a comment, so "[HKCU\x] ; note" has a blank rest.
    return s.empty() || s.front() == ';';
}

// Holds views into the text it was built from, so that text must outlive the Parser; Parse keeps
// it in a local declared before the Parser.
class Parser {
  public:
    explicit Parser(std::string_view text) {
        // Running to start == text.size() makes one line for empty text and an empty last line
        // after a final newline, so lines_ is never empty.
        for (size_t start = 0; start <= text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            // A CRLF file's lines lose their carriage returns here.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.push_back(line);
            start = end + 1;
        }
    }

    // The header's line: the first that is not blank.
    size_t headerLine() const {
        // lines_.size() when every line is blank.
        size_t i = 0;
        while (i < lines_.size() && Trim(lines_[i]).empty()) ++i;
        return i;
    }
    bool hasHeader() const {
        const size_t i = headerLine();
        return i < lines_.size() && Trim(lines_[i]) == kHeader;
    }

    bool run(Document& doc, std::string& error) {
        size_t i = headerLine();
        if (!hasHeader())
            return fail(std::min(i, lines_.size() - 1),
                        "not a registry file: the first line must be \"" + std::string(kHeader) + "\"",
                        error);
        // parseValue may move `i` past continuation lines, so the loop resumes after the last line
        // a value used.
        for (++i; i < lines_.size(); ++i) {
            // A NUL would cut a name or a text short when written.
            if (lines_[i].find('\0') != std::string_view::npos)
                return fail(i, "NUL character in the line", error);
            std::string_view t = Trim(lines_[i]);
            if (t.empty() || t.front() == ';') continue;
            if (t.front() == '[') {
                // The last ']' closes the name, so a key name may itself hold ']'.
                size_t close = t.rfind(']');
                if (close == std::string_view::npos) return fail(i, "missing \"]\"", error);
                if (!RestIsBlank(t.substr(close + 1))) return fail(i, "text after \"]\"", error);
                Section section;
                std::string_view name = t.substr(1, close - 1);
                // "[-HKCU\x]" deletes the key and everything below it.
                if (!name.empty() && name.front() == '-') {
                    section.remove = true;
                    name.remove_prefix(1);
                }
                // A bare root is accepted here; ImportAll passes the section's flag and refuses
                // its deletion there.
                std::string problem = KeyNameProblem(name, false);
                if (!problem.empty()) return fail(i, problem, error);
                section.key = name;
                doc.sections.push_back(std::move(section));
            } else if (t.front() == '"' || t.front() == '@') {
                if (doc.sections.empty()) return fail(i, "value before the first [key]", error);
                Value value;
                size_t first = i;
                // parseValue leaves only its message in `error`; fail prefixes it with the value's
                // first line, even when the fault lay in a continuation line.
                if (!parseValue(t, i, value, error)) return fail(first, error, error);
                if (doc.sections.back().remove)
                    return fail(first, "value in a section that deletes its key", error);
                doc.sections.back().values.push_back(std::move(value));
            } else {
                return fail(i, "unrecognised line", error);
            }
        }
        return true;
    }

  private:
    bool fail(size_t line, const std::string& what, std::string& error) {
        error = "line " + std::to_string(line + 1) + ": " + what;
        return false;
    }

    bool parseValue(std::string_view t, size_t& line, Value& value, std::string& error) {
        if (t.front() == '@') {
            // The default value's name stays empty; a quoted "" name is empty too, and both are
            // written back as "@".
            t.remove_prefix(1);
        } else if (!ParseQuoted(t, value.name)) {
            error = "unterminated value name";
            return false;
        }
        if (value.name.size() > kMaxValueName) {
            error = "value name longer than 16383 bytes: \"" + Short(value.name) + "\"";
            return false;
        }
        t = Trim(t);
        if (t.empty() || t.front() != '=') {
            error = "missing \"=\" after the value name";
            return false;
        }
        t = Trim(t.substr(1));
        if (t == "-") {
            value.remove = true;
            return true;
        }
        // A quoted string is a REG_SZ holding the text's UTF-8 bytes and one terminating NUL byte.
        if (!t.empty() && t.front() == '"') {
            std::string text;
            if (!ParseQuoted(t, text)) {
                error = "unterminated string";
                return false;
            }
            if (!RestIsBlank(t)) {
                error = "text after the closing quote";
                return false;
            }
            value.type = REG_SZ;
            value.data.assign(text.begin(), text.end());
            value.data.push_back(0);
            return true;
        }
        size_t colon = t.find(':');
        // "dword:1f" gives kind "dword" and rest "1f"; without a colon the whole text is the kind.
        std::string_view kind = colon == std::string_view::npos ? t : t.substr(0, colon);
        std::string_view rest = colon == std::string_view::npos ? std::string_view() : t.substr(colon + 1);
        if (platform::SameTextNoCase(kind, "dword")) {
            uint32_t v;
            if (!ParseHex(Trim(rest), 8, v)) {
                error = "dword needs 1 to 8 hex digits";
                return false;
            }
            value.type = REG_DWORD;
            // Stored little-endian: "dword:1f" gives 1F 00 00 00.
            value.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                          static_cast<BYTE>(v >> 24)};
            return true;
        }
        if (platform::SameTextNoCase(kind, "hex")) {
            value.type = REG_BINARY;
        } else if (kind.size() > 5 && platform::StartsWithNoCase(kind, "hex(") && kind.back() == ')') {
            uint32_t type;
            if (!ParseHex(kind.substr(4, kind.size() - 5), 8, type)) {
                error = "bad type in hex(...)";
                return false;
            }
            value.type = type;
        } else {
            error = "unrecognised value data";
            return false;
        }
        // Hex data may go on over lines that end with a backslash.
        std::string joined(Trim(rest));
        // Each trailing backslash is dropped and the next line's trimmed text appended, and `line`
        // moves on so the caller resumes after it.
        while (!joined.empty() && joined.back() == '\\') {
            // A continuation promises more bytes: a file that ends there, or goes on with a blank line or
            // another entry, was cut.
            std::string_view next = line + 1 < lines_.size() ? Trim(lines_[line + 1]) : std::string_view();
            // A continuation line must begin with a hex digit.
            if (next.empty() || HexDigit(next.front()) < 0) {
                error = "hex data cut off after a continuation";
                return false;
            }
            if (next.find('\0') != std::string_view::npos) {
                error = "NUL character in the line";
                return false;
            }
            joined.pop_back();
            joined += next;
            ++line;
        }
        // "hex:" with nothing after it gives no bytes at all.
        std::vector<BYTE> bytes;
        std::string_view list = Trim(joined);
        // One trailing comma is allowed, as a line "00,01," ends.
        if (!list.empty() && list.back() == ',') list.remove_suffix(1);
        while (!list.empty()) {
            size_t comma = list.find(',');
            uint32_t b;
            // One digit is not a short byte but cut data ("00,0" at the end of a damaged file).
            std::string_view digits = Trim(list.substr(0, comma));
            // "0a,1" is refused at its "1", and an empty byte from ",," fails here too.
            if (digits.size() != 2 || !ParseHex(digits, 2, b)) {
                error = "bad hex byte \"" + Short(digits) + "\": each byte is two hex digits";
                return false;
            }
            bytes.push_back(static_cast<BYTE>(b));
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
            // A comma followed by blanks only, as "00, ," leaves once its last comma is dropped,
            // has no byte after it.
            if (Trim(list).empty()) {
                error = "bad hex byte \"\": each byte is two hex digits";
                return false;
            }
        }
        if (TextInUtf16(value.type)) {
            // The terminating NUL units come through as NUL bytes in the UTF-8 text.
            if (bytes.size() % 2) {
                error = "UTF-16 text with an odd number of bytes";
                return false;
            }
            std::string text = FromUtf16(bytes.data(), bytes.size() / 2);
            bytes.assign(text.begin(), text.end());
        }
        value.data = std::move(bytes);
        return true;
    }

    std::vector<std::string_view> lines_;
};

// Escapes exactly the two characters ParseQuoted unescapes, so the text reads back the same.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A REG_SZ that reads back identically from a quoted string (files are read as UTF-8 text only).
bool Quotable(const std::vector<BYTE>& d) {
    // It needs its terminating NUL, no NUL, CR or LF before it (they would end the string or the
    // line early), and valid UTF-8; anything else is written by AppendValue as hex(1) bytes.
    if (d.empty() || d.back() != 0) return false;
    for (size_t i = 0; i + 1 < d.size(); ++i)
        if (d[i] == 0 || d[i] == '\r' || d[i] == '\n') return false;
    return platform::InvalidUtf8At(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())) ==
           std::string_view::npos;
}

// `line` starts as the head, copied. A continuation line starts with two spaces; comparing with "
// " keeps at least one byte on each, so a head longer than the column ends its own line with a
// bare backslash, which the Parser joins.
void AppendHex(std::string& out, std::string line, const std::vector<BYTE>& bytes) {
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (line.size() + 3 > kWrapColumn && line != "  ") {
            out += line + "\\\r\n";
            line = "  ";
        }
        std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
        line += buf;
        if (i + 1 < bytes.size()) line += ',';
    }
    // The last byte has no comma, and empty data writes the head alone, such as "hex:".
    out += line + "\r\n";
}

void AppendValue(std::string& out, const Value& v) {
    // An empty name is written as "@", the default value.
    std::string head = v.name.empty() ? "@=" : Quote(v.name) + "=";
    if (v.remove) {
        out += head + "-\r\n";
        return;
    }
    if (v.type == REG_SZ && Quotable(v.data)) {
        // The terminating NUL, which Quotable requires, is left out of the quotes.
        out += head +
               Quote(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1)) +
               "\r\n";
        return;
    }
    // A REG_DWORD of any other size falls through and is written as "hex(4):" bytes.
    if (v.type == REG_DWORD && v.data.size() == 4) {
        char buf[16];
        std::snprintf(
            buf, sizeof buf, "dword:%08x",
            v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24));
        out += head + buf + "\r\n";
        return;
    }
    if (v.type == REG_BINARY) {
        AppendHex(out, head + "hex:", v.data);
        return;
    }
    char kind[24];
    // Lowercase hex without padding, which ParseHex reads back in "hex(...)".
    std::snprintf(kind, sizeof kind, "hex(%x):", v.type);
    if (TextInUtf16(v.type)) {
        AppendHex(out, head + kind,
                  ToUtf16(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size())));
    } else {
        AppendHex(out, head + kind, v.data);
    }
}

struct KeyCloser {
    void operator()(HKEY k) const { RegCloseKey(k); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

bool IsUtf8(std::string_view name) {
    return platform::InvalidUtf8At(name) == std::string_view::npos;
}

// The key's values in creation order.
LONG ReadValues(HKEY key, Section& section) {
    // The largest name and data sizes are measured once and again only after a value outgrew them;
    // one more character leaves room for the name's NUL.
    DWORD maxName = 0, maxData = 0;
    bool sized = false;
    for (DWORD i = 0;;) {
        if (!sized) {
            LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &maxName, &maxData, nullptr, nullptr);
            if (rc != ERROR_SUCCESS) return rc;
            sized = true;
        }
        std::string valueName(maxName + 1, '\0');
        std::vector<BYTE> data(maxData);
        DWORD cch = maxName + 1, cb = maxData, type = REG_NONE;
        LONG rc = RegEnumValueA(key, i, valueName.data(), &cch, nullptr, &type, data.data(), &cb);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // `i` is not advanced, so the same value is read again with the new sizes.
        if (rc == ERROR_MORE_DATA) {  // grew meanwhile: measure again
            sized = false;
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        // cch and cb now hold the lengths written, without the name's NUL.
        valueName.resize(cch);
        data.resize(cb);
        // Files are read as UTF-8 only: a name in another encoding would make a file no import accepts.
        if (!IsUtf8(valueName)) return ERROR_INVALID_NAME;
        section.values.push_back(Value{valueName, false, type, std::move(data)});
        ++i;
    }
    return ERROR_SUCCESS;
}

LONG ReadSubKeyNames(HKEY key, std::vector<std::string>& names) {
    for (DWORD i = 0;; ++i) {
        // 256 characters hold a 255-character name and its NUL; a longer one fails and its code is
        // returned.
        char sub[256];
        DWORD cch = sizeof sub;
        LONG rc = RegEnumKeyExA(key, i, sub, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        if (!IsUtf8(std::string_view(sub, cch))) return ERROR_INVALID_NAME;
        names.emplace_back(sub, cch);
    }
}

// The key and everything below it, depth first. Walked with a list of open keys rather than by
// recursion, as a tree may be thousands of levels deep; each level opens its keys from its parent's
// handle, so a level costs the same however deep it lies.
LONG ReadTree(HKEY top, const std::string& name, Document& doc) {
    struct Level {
        // Owns the level's handle and closes it when the level is popped; the top level holds
        // nothing, as its handle is the caller's.
        KeyPtr hold;
        HKEY key;
        size_t section;  // its section in `doc`: the full name is kept once
        std::vector<std::string> subKeys;
        size_t next = 0;
    };
    std::vector<Level> open;
    // A key's section is added before its subkeys are listed, so sections come in pre-order: each
    // key before everything below it.
    auto enter = [&](HKEY key, KeyPtr hold, std::string fullName) -> LONG {
        Section section;
        section.key = std::move(fullName);
        if (LONG rc = ReadValues(key, section)) return rc;
        doc.sections.push_back(std::move(section));
        open.push_back(Level{std::move(hold), key, doc.sections.size() - 1, {}});
        return ReadSubKeyNames(key, open.back().subKeys);
    };
    if (LONG rc = enter(top, nullptr, name)) return rc;
    while (!open.empty()) {
        // `level`, `sub` and `parentName` point into `open` and `doc.sections`, which enter's
        // push_back may move; none of them is used after enter is called.
        Level& level = open.back();
        if (level.next == level.subKeys.size()) {
            open.pop_back();
            continue;
        }
        // next is advanced first, so a subkey skipped as deleted is not tried again.
        const std::string& sub = level.subKeys[level.next++];
        HKEY child = nullptr;
        LONG rc = RegOpenKeyExA(level.key, sub.c_str(), 0, KEY_READ, &child);
        if (rc == ERROR_FILE_NOT_FOUND) continue;  // deleted meanwhile
        if (rc != ERROR_SUCCESS) return rc;
        KeyPtr hold(child);
        // Built in one piece: the names grow with the depth, and a temporary per level left the heap
        // with thousands of freed blocks to search.
        const std::string& parentName = doc.sections[level.section].key;
        std::string childName;
        childName.reserve(parentName.size() + 1 + sub.size());
        childName.append(parentName).append(1, '\\').append(sub);
        if ((rc = enter(child, std::move(hold), std::move(childName)))) return rc;
    }
    return ERROR_SUCCESS;
}

// The key's path with each name in its stored letter case.
LONG StoredPath(HKEY root, std::string_view sub, std::string& path) {
    // `hold` keeps only the current parent open; resetting it closes the one above, which the
    // child no longer needs.
    HKEY parent = root;
    KeyPtr hold;
    while (!sub.empty()) {
        size_t cut = sub.find('\\');
        std::string want(sub.substr(0, cut));
        sub = cut == std::string_view::npos ? std::string_view() : sub.substr(cut + 1);
        // Empty names from doubled or trailing backslashes are skipped.
        if (want.empty()) continue;
        std::string found = want;
        // The parent's subkeys are searched one by one for the one equal without case; when none
        // is, or the listing fails, the asked spelling is kept.
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD cch = sizeof name;
            if (RegEnumKeyExA(parent, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (platform::SameTextNoCase(std::string_view(name, cch), want)) {
                found.assign(name, cch);
                break;
            }
        }
        HKEY child = nullptr;
        // The asked spelling is opened, so a key that does not exist returns its error here.
        if (LONG rc = RegOpenKeyExA(parent, want.c_str(), 0, KEY_READ, &child)) return rc;
        hold.reset(child);
        parent = child;
        // Appended to whatever `path` held, which StoredKeyName sets to the root's long name.
        path += "\\" + found;
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool Parse(std::string_view bytes, Document& doc, std::string& error) {
    // The document is emptied even when parsing fails.
    doc = Document{};
    std::string text;
    size_t bad = std::string::npos;  // where the text stops being what its encoding allows
    std::string why;
    char code[8];
    // FF FE starts UTF-16LE text; anything else is read as UTF-8, with its own byte-order mark
    // dropped.
    if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
        const auto* units = reinterpret_cast<const BYTE*>(bytes.data()) + 2;
        const size_t count = (bytes.size() - 2) / 2;
        // Stops at the first lone surrogate; a well-formed pair is passed over whole.
        for (size_t i = 0; i < count && bad == std::string::npos; ++i) {
            const uint32_t u = units[2 * i] | (units[2 * i + 1] << 8);
            const uint32_t next = i + 1 < count ? units[2 * i + 2] | (units[2 * i + 3] << 8) : 0;
            if (u >= 0xD800 && u < 0xDC00 && next >= 0xDC00 && next < 0xE000) {
                ++i;
            } else if (u >= 0xD800 && u < 0xE000) {
                // The offset is the UTF-8 length of the units before the lone one, so the line
                // count at 731 finds its line in `text`.
                bad = FromUtf16(units, i).size();
                std::snprintf(code, sizeof code, "%04X", u);
                why = std::string("not UTF-16 text: a lone surrogate ") + code;
            }
        }
        // All of it is converted even after a fault, so the header can still be checked.
        text = FromUtf16(units, count);
        // An odd byte count leaves one byte out of `count`, reported at the text's end.
        if (bad == std::string::npos && bytes.size() % 2) {
            bad = text.size();
            why = "the file ends in half a UTF-16 character";
        }
    } else {
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        text = bytes;
        bad = platform::InvalidUtf8At(text);
        if (bad != std::string::npos) {
            std::snprintf(code, sizeof code, "%02X", static_cast<BYTE>(text[bad]));
            why = std::string("not UTF-8 text: byte ") + code;
        }
    }
    // Only the two encoding messages start with "not "; the half-character one gets no advice.
    if (bad != std::string::npos && why.starts_with("not ")) why += "; the file must be UTF-8 or UTF-16";
    Parser parser(text);
    // Text in another encoding (a Latin-1 file, say) would be stored as bytes no caller can read back; a
    // file without the header is no registry file at all, whatever its encoding.
    if (bad != std::string::npos && parser.hasHeader()) {
        // The line of the fault is one more than the newlines before its offset.
        error = "line " + std::to_string(std::count(text.begin(), text.begin() + bad, '\n') + 1) + ": " + why;
        return false;
    }
    return parser.run(doc, error);
}

std::string Format(const Document& doc) {
    // Lines end in CRLF, and a blank line follows the header and each section.
    std::string out = std::string(kHeader) + "\r\n\r\n";
    for (const auto& section : doc.sections) {
        out += (section.remove ? "[-" : "[") + section.key + "]\r\n";
        for (const auto& value : section.values) AppendValue(out, value);
        out += "\r\n";
    }
    return out;
}

bool SplitKeyName(std::string_view name, HKEY& root, std::string& subKey) {
    // With no backslash the whole name is the root and the subkey is empty.
    size_t cut = name.find('\\');
    std::string_view first = name.substr(0, cut);
    for (const auto& r : kRoots) {
        if (platform::SameTextNoCase(first, r.shortName) || platform::SameTextNoCase(first, r.longName)) {
            root = reinterpret_cast<HKEY>(static_cast<uintptr_t>(static_cast<int32_t>(r.handle)));
            subKey = cut == std::string_view::npos ? std::string() : std::string(name.substr(cut + 1));
            return true;
        }
    }
    return false;
}

namespace {
LONG ImportAll(const Document& doc, std::string& error) {
    // Everything that can be checked is checked before the first write.
    std::vector<registry::HiveId> hives;
    // Each hive is listed once, in the order first met.
    auto uses = [&](registry::HiveId hive) {
        if (std::find(hives.begin(), hives.end(), hive) == hives.end()) hives.push_back(hive);
    };
    for (const auto& section : doc.sections) {
        // The deletion flag lets a bare root's deletion be refused here too.
        std::string problem = KeyNameProblem(section.key, section.remove);
        if (!problem.empty()) {
            error = problem;
            // Deleting a root gives ERROR_ACCESS_DENIED; every other name problem
            // ERROR_INVALID_PARAMETER.
            return section.remove && problem.starts_with("a root key") ? ERROR_ACCESS_DENIED
                                                                       : ERROR_INVALID_PARAMETER;
        }
        for (const auto& v : section.values)
            if (v.name.size() > kMaxValueName || v.name.find('\0') != std::string::npos) {
                error = "bad value name in " + Short(section.key) + ": \"" + Short(v.name) + "\"";
                return ERROR_INVALID_PARAMETER;
            }
        HKEY root;
        std::string sub;
        // KeyNameProblem above already refused an unknown root, so this split succeeds.
        SplitKeyName(section.key, root, sub);
        // The root is told by its low 32 bits, as the kRoots handles are.
        const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root));
        // A section under the HKLM entry uses only the machine hive, one under the HKCU entry only
        // the user hive, and one under the HKCR entry both.
        if (low != 0x80000001u) uses(registry::HiveId::Machine);  // the classes may live in either hive
        if (low != 0x80000002u) uses(registry::HiveId::User);
    }
    // One transaction per hive: every section is written, or none.
    try {
        // Every hive the sections touch is listed before the first write.
        registry::HiveBatch batch(hives);
        for (const auto& section : doc.sections) {
            HKEY root;
            std::string sub;
            SplitKeyName(section.key, root, sub);
            auto failed = [&](LONG rc, const std::string& what) {
                error = "cannot " + what + ": " + ErrorText(rc);
                return rc;
            };
            if (section.remove) {
                // A key already missing is not an error.
                LONG rc = RegDeleteTreeA(root, sub.c_str());
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    return failed(rc, "delete " + Short(section.key));
                continue;
            }
            HKEY key = nullptr;
            // An existing key is opened; a missing one is made.
            LONG rc = RegCreateKeyExA(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
            if (rc != ERROR_SUCCESS) return failed(rc, "create " + Short(section.key));
            KeyPtr hold(key);
            for (const auto& v : section.values) {
                if (v.remove) {
                    rc = RegDeleteValueA(key, v.name.c_str());
                    // A value already missing is not an error.
                    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
                } else {
                    rc = RegSetValueExA(key, v.name.c_str(), 0, v.type, v.data.data(),
                                        static_cast<DWORD>(v.data.size()));
                }
                if (rc != ERROR_SUCCESS)
                    return failed(rc, "write " + Short(section.key) + " value \"" + Short(v.name) + "\"");
            }
        }
        // Reached only when every section was written; each early return skips it.
        batch.commit();
    } catch (const registry::RegError& e) {
        error = "cannot write the registry: " + ErrorText(e.code);
        return e.code;
    }
    return ERROR_SUCCESS;
}
}  // namespace

LONG Import(const Document& doc, std::string& error) {
    LONG rc = ImportAll(doc, error);
    // The hives' transactions commit together, so a failure anywhere leaves every hive as it was.
    if (rc != ERROR_SUCCESS) error += "; nothing was written";
    return rc;
}

// The root is written by its long spelling, and every name below it in the letter case stored in
// the registry.
LONG StoredKeyName(std::string_view keyName, std::string& stored) {
    HKEY root;
    std::string sub;
    if (!SplitKeyName(keyName, root, sub)) return ERROR_INVALID_PARAMETER;
    stored.clear();
    // `stored` becomes the long name of the kRoots entry whose sign-extended handle matches;
    // SplitKeyName found one, so it is never left empty.
    for (const auto& r : kRoots)
        if (reinterpret_cast<uintptr_t>(root) == static_cast<uintptr_t>(static_cast<int32_t>(r.handle)))
            stored = r.longName;
    return StoredPath(root, sub, stored);
}

// The top section is named with the stored spelling, so the file spells keys as the registry does,
// while the key is opened by the name as asked.
LONG Export(std::string_view keyName, Document& doc, std::string& error) {
    doc = Document{};
    HKEY root;
    std::string sub;
    if (!SplitKeyName(keyName, root, sub)) {
        error = "unknown root key in \"" + Short(keyName) + "\"";
        return ERROR_INVALID_PARAMETER;
    }
    std::string name;
    // Any failure, from finding the stored name to reading the tree, is reported below under the
    // name as asked.
    LONG rc = StoredKeyName(keyName, name);
    HKEY key = nullptr;
    if (rc == ERROR_SUCCESS) rc = RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS) {
        KeyPtr hold(key);
        rc = ReadTree(key, name, doc);
    }
    if (rc != ERROR_SUCCESS) error = "cannot read " + Short(keyName) + ": " + ErrorText(rc);
    return rc;
}

// Listed codes get their own text, and ERROR_INVALID_NAME names the UTF-8 refusal that ReadValues
// and ReadSubKeyNames return; any other code is given by its number.
std::string ErrorText(LONG code) {
    switch (code) {
        case ERROR_SUCCESS:
            return "The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND:
            return "The system was unable to find the specified registry key or value.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_INVALID_HANDLE:
            return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough memory to complete the operation.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case ERROR_BAD_PATHNAME:
            return "The key path is invalid.";
        case ERROR_INVALID_NAME:
            return "A key or value name is not UTF-8 text, which a .reg file cannot hold.";
        case ERROR_BADDB:
            return "The registry hive file is damaged or is not a registry hive.";
        case ERROR_CANTOPEN:
            return "The registry hive file could not be opened.";
        case ERROR_KEY_DELETED:
            return "The key has been deleted.";
        case ERROR_REGISTRY_IO_FAILED:
            return "Reading or writing the registry hive file failed.";
        default:
            return "Registry error " + std::to_string(code) + ".";
    }
}

}  // namespace kesmo::regfile
