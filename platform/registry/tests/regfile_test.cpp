// .reg reading, writing, import and export.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "RegistryTestSupport.h"
#include "registry/Hive.h"
#include "registry/HiveTestHooks.h"
#include "registry/RegFile.h"

using namespace kesmo::registry::testing;
using namespace kesmo::regfile;

namespace {

const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n";

// Copies the characters into a byte vector. Callers pass std::string built with an explicit
// length, so embedded and trailing NULs are kept: std::string("plain\0", 6) gives six bytes ending
// in the terminator.
std::vector<BYTE> B(std::string_view s) {
    return std::vector<BYTE>(s.begin(), s.end());
}

// Parses text that the test expects to be valid. A failure is a non-fatal expectation carrying the
// parser's message, and the document is still returned, so the caller's comparison reports what
// was read.
Document ParseOk(const std::string& text) {
    Document doc;
    std::string error;
    EXPECT_TRUE(Parse(text, doc, error)) << error;
    return doc;
}

// Each case puts one value line under a single section and compares the whole parsed Value: name,
// deletion flag, type and data bytes.
TEST(RegFileParse, ValueForms) {
    struct Case {
        const char* line;
        Value expected;
    };
    // String data keeps its terminator: "" becomes the one byte {0}, while "hex:" gives no bytes
    // at all. A dword is stored little-endian, so 0000002A becomes 2A,00,00,00. hex(2) and hex(7)
    // data are UTF-16LE in the file but UTF-8 once read: the 14 bytes of "%HOME%" shrink to 7, and
    // the code unit 00C3 becomes the two bytes C3,83. "=-" marks a deletion with type REG_NONE and
    // no data. A trailing backslash continues hex data onto the next, indented line.
    const std::vector<Case> cases = {
        {R"("Name"="plain")", {"Name", false, REG_SZ, B(std::string("plain\0", 6))}},
        {R"("a\"b\\c"="x\\y\"z")", {"a\"b\\c", false, REG_SZ, B(std::string("x\\y\"z\0", 6))}},
        {R"(@="default")", {"", false, REG_SZ, B(std::string("default\0", 8))}},
        {R"("Path"="C:\\")", {"Path", false, REG_SZ, B(std::string("C:\\\0", 4))}},
        {R"("Empty"="")", {"Empty", false, REG_SZ, {0}}},
        {R"("Count" = dword:0000002A)", {"Count", false, REG_DWORD, {0x2A, 0, 0, 0}}},
        {R"("Neg"=dword:ffffffff)", {"Neg", false, REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}},
        {R"("Bin"=hex:00,01,fe,FF)", {"Bin", false, REG_BINARY, {0, 1, 0xFE, 0xFF}}},
        {R"("NoBytes"=hex:)", {"NoBytes", false, REG_BINARY, {}}},
        {R"("Exp"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00)",
         {"Exp", false, REG_EXPAND_SZ, B(std::string("%HOME%\0", 7))}},
        {R"("Multi"=hex(7):61,00,00,00,c3,00,00,00,00,00)",
         {"Multi", false, REG_MULTI_SZ, B(std::string("a\0\xC3\x83\0\0", 6))}},
        {R"("Q"=hex(b):01,00,00,00,00,00,00,00)", {"Q", false, REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}}},
        {R"("Gone"=-)", {"Gone", true, REG_NONE, {}}},
        {"\"Wrapped\"=hex:01,02,\\\r\n  03,04", {"Wrapped", false, REG_BINARY, {1, 2, 3, 4}}},
    };
    for (const auto& c : cases) {
        Document doc = ParseOk(kHead + "[HKEY_CURRENT_USER\\Software\\T]\r\n" + c.line + "\r\n");
        // Exactly one section and one value each time shows that a case produces no extra section
        // or value beside the expected one.
        ASSERT_EQ(doc.sections.size(), 1u) << c.line;
        ASSERT_EQ(doc.sections[0].values.size(), 1u) << c.line;
        EXPECT_EQ(doc.sections[0].values[0], c.expected) << c.line;
    }
}

// A blank line before the header is accepted. Comment lines, indented or not, and a comment after
// a section's "]" produce no section or value.
TEST(RegFileParse, SectionsCommentsAndDeletion) {
    Document doc = ParseOk("\n" + kHead +
                           "; a comment\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n"
                           "  ; indented comment\n"
                           "\"v\"=\"1\"\n\n"
                           "[-HKCU\\Software\\Old]\n"
                           "[hkcr\\.txt]  ; trailing comment\n");
    // Three sections, in file order; blank lines and comments add none.
    ASSERT_EQ(doc.sections.size(), 3u);
    EXPECT_EQ(doc.sections[0].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\A");
    EXPECT_EQ(doc.sections[0].values.size(), 1u);
    // "[-...]" sets the section's remove flag and the key is stored without the dash.
    EXPECT_TRUE(doc.sections[1].remove);
    EXPECT_EQ(doc.sections[1].key, "HKCU\\Software\\Old");
    // Root abbreviations keep the spelling and case they were written in; they are not expanded to
    // the full root name.
    EXPECT_EQ(doc.sections[2].key, "hkcr\\.txt");
}

// The same text read as UTF-16LE with a BOM, or as UTF-8 with a BOM, must give the same document
// as plain UTF-8.
TEST(RegFileParse, Utf16WithBomReadsLikeUtf8) {
    std::string utf8 = kHead + "[HKEY_CURRENT_USER\\Software\\Größe]\r\n\"Name\"=\"Zürich €\"\r\n";
    std::vector<BYTE> units;
    // Encode as UTF-16LE by hand (all characters here are in the basic plane).
    std::u16string wide;
    // Decodes one UTF-8 sequence per step: a lead below 0x80 is one byte, below 0xE0 two bytes,
    // otherwise three. For "ö" (C3 B6): (0x03 << 6) | 0x36 = 0xF6. For "€" (E2 82 AC): (0x2 << 12)
    // | (0x02 << 6) | 0x2C = 0x20AC.
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        char16_t u;
        if (c < 0x80) {
            u = c;
            i += 1;
        } else if (c < 0xE0) {
            u = static_cast<char16_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F));
            i += 2;
        } else {
            u = static_cast<char16_t>(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) |
                                      (utf8[i + 2] & 0x3F));
            i += 3;
        }
        wide += u;
    }
    // FF FE is the little-endian BOM, and each code unit follows it low byte first, so 0x20AC is
    // written AC 20.
    std::string bytes = "\xFF\xFE";
    for (char16_t u : wide) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    // Document equality covers every section and value, so the UTF-16 path must also convert the
    // non-ASCII key name and data exactly.
    EXPECT_EQ(ParseOk(bytes), ParseOk(utf8));
    // EF BB BF is the UTF-8 BOM; it must be skipped rather than read as part of the header.
    EXPECT_EQ(ParseOk("\xEF\xBB\xBF" + utf8), ParseOk(utf8));
}

// Every malformed input must fail with a message that starts with the line number where the
// problem is found.
TEST(RegFileParse, ErrorsNameTheLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"", "line 1: not a registry file"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n", "line 1: not a registry file"},
        // Another encoding of a file that is no registry file anyway: the header is what is missing.
        {"REGEDIT4\n[HKEY_CURRENT_USER\\Caf\xE9]\n", "line 1: not a registry file"},
        {"\x89PNG\r\n\x1A\n", "line 1: not a registry file"},
        {kHead + "\"v\"=\"x\"\n", "line 3: value before the first [key]"},
        {kHead + "[HKEY_USERS\\A]\n", "line 3: unknown root key"},
        {kHead + "[HKCU\\A\n", "line 3: missing \"]\""},
        {kHead + "[HKCU\\A]\n\"v\"=\"open\n", "line 4: unterminated string"},
        {kHead + "[HKCU\\A]\n\"v\"=dword:123456789\n", "line 4: dword needs 1 to 8 hex digits"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,zz\n", "line 4: bad hex byte"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,,02\n", "line 4: bad hex byte"},
        {kHead + "[HKCU\\A]\n\"v\"=hex(2):41,00,42\n", "line 4: UTF-16 text with an odd number of bytes"},
        {kHead + "[HKCU\\A]\n\"v\"=qword:1\n", "line 4: unrecognised value data"},
        {kHead + "[HKCU\\A]\n\"v\" \"x\"\n", "line 4: missing \"=\""},
        {kHead + "[HKCU\\A]\nstray\n", "line 4: unrecognised line"},
        {kHead + "[-HKCU\\A]\n\"v\"=\"x\"\n", "line 4: value in a section that deletes its key"},
        // Damage: a file cut inside a continuation, NULs that would cut names and texts short, names
        // longer than the registry holds.
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,02,\\\n", "line 4: hex data cut off"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,02,\\", "line 4: hex data cut off"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,\\\n\n\"w\"=\"x\"\n", "line 4: hex data cut off"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,\\\n\"w\"=\"x\"\n", "line 4: hex data cut off"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,\\\n  02,\\\n", "line 4: hex data cut off"},
        {kHead + "[HKCU\\A]\n\"na" + std::string(1, '\0') + "me\"=\"x\"\n", "line 4: NUL character"},
        {kHead + "[HKCU\\A]\n\"v\"=\"te" + std::string(1, '\0') + "xt\"\n", "line 4: NUL character"},
        {kHead + "[HKCU\\A" + std::string(1, '\0') + "B]\n", "line 3: NUL character"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:01,\\\n  0" + std::string(1, '\0') + "2\n", "line 4: NUL character"},
        {kHead + "[HKCU\\A\\" + std::string(256, 'k') + "]\n", "line 3: key name longer than 255 bytes"},
        {kHead + "[HKCU\\\\A]\n", "line 3: key name starts with"},
        {kHead + "[HKCU\\A]\n\"" + std::string(16384, 'n') + "\"=\"x\"\n",
         "line 4: value name longer than 16383 bytes"},
        // A byte of one digit is a byte cut in half, wherever it stands.
        {kHead + "[HKCU\\A]\n\"v\"=hex:00,0\n", "line 4: bad hex byte \"0\": each byte is two hex digits"},
        {kHead + "[HKCU\\A]\n\"v\"=hex:0,00\n", "line 4: bad hex byte \"0\""},
        {kHead + "[HKCU\\A]\n\"v\"=hex(7):61,00,\\\n  0\n", "line 4: bad hex byte \"0\""},
        {kHead + "[HKCU\\A]\n\"v\"=hex:001\n", "line 4: bad hex byte \"001\""},
        // Text in another encoding is refused at the line it stands on, names and data alike.
        {kHead + "[HKCU\\A]\n\"v\"=\"caf\xE9\"\n", "line 4: not UTF-8 text: byte E9"},
        {kHead + "[HKCU\\Caf\xE9]\n", "line 3: not UTF-8 text: byte E9"},
        {kHead + "[HKCU\\A]\n; r\xE9sum\xE9\n", "line 4: not UTF-8 text: byte E9"},
        {kHead + "[HKCU\\A]\n\"v\"=\"\xC0\xAF\"\n", "line 4: not UTF-8 text: byte C0"},      // overlong "/"
        {kHead + "[HKCU\\A]\n\"v\"=\"\xED\xA0\x80\"\n", "line 4: not UTF-8 text: byte ED"},  // a surrogate
        {kHead + "[HKCU\\A]\n\"v\"=\"\xF4\x90\x80\x80\"\n",
         "line 4: not UTF-8 text: byte F4"},                                             // past U+10FFFF
        {kHead + "[HKCU\\A]\n\"v\"=\"\xE2\x82\"\n", "line 4: not UTF-8 text: byte E2"},  // cut short
    };
    // The same Document and error objects are not reused between cases, so each case starts from
    // empty state.
    for (const auto& c : cases) {
        Document doc;
        std::string error;
        EXPECT_FALSE(Parse(c.text, doc, error)) << c.text;
        // rfind(prefix, 0) == 0 means the error begins with the expected text. Messages may go on
        // past it, for instance to quote the bad byte.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got \"" << error << "\" for:\n" << c.text;
    }
}

// Widens each ASCII character to a two-byte unit (the character, then 0), giving well-formed
// UTF-16LE that must parse.
TEST(RegFileParse, DamagedUtf16AndHugeNamesAreQuotedShort) {
    std::string utf8 = kHead + "[HKCU\\A]\r\n\"v\"=\"x\"\r\n";
    std::string bytes = "\xFF\xFE";
    for (char c : utf8) bytes += std::string{c, '\0'};
    Document doc;
    std::string error;
    EXPECT_TRUE(Parse(bytes, doc, error)) << error;
    EXPECT_FALSE(Parse(bytes + "x", doc, error));
    EXPECT_EQ(error, "line 5: the file ends in half a UTF-16 character");
    // A UTF-16 NUL character is refused like a NUL byte.
    std::string nul =
        bytes.substr(0, bytes.size() - 10) + std::string(2, '\0') + bytes.substr(bytes.size() - 10);
    EXPECT_FALSE(Parse(nul, doc, error));
    EXPECT_EQ(error.rfind("line 4: NUL character", 0), 0u) << error;

    // A lone surrogate is no UTF-16 text; a pair is one character.
    const size_t at = bytes.find(std::string{'x', '\0'});
    std::string lone = bytes;
    // Bytes 00 D8 are the unit D800, a high surrogate with no low surrogate after it.
    lone.replace(at, 2, std::string("\x00\xD8", 2));
    EXPECT_FALSE(Parse(lone, doc, error));
    EXPECT_EQ(error, "line 4: not UTF-16 text: a lone surrogate D800; the file must be UTF-8 or UTF-16");
    std::string pair = bytes;
    // D83D followed by DE00 is one character, U+1F600. Read back, it is the four UTF-8 bytes F0 9F
    // 98 80 plus the string terminator.
    pair.replace(at, 2, std::string("\x3D\xD8\x00\xDE", 4));  // U+1F600
    ASSERT_TRUE(Parse(pair, doc, error)) << error;
    EXPECT_EQ(doc.sections[0].values[0].data, B("\xF0\x9F\x98\x80" + std::string(1, '\0')));

    // A key under a root, a section with no root, and a value name, each 100000 characters long,
    // must all fail with a message under 120 characters that quotes only the start of the name,
    // followed by "...".
    const std::string huge(100000, 'h');
    for (const std::string& text : {kHead + "[HKCU\\" + huge + "]\n", kHead + "[" + huge + "]\n",
                                    kHead + "[HKCU\\A]\n\"" + huge + "\"=\"x\"\n"}) {
        EXPECT_FALSE(Parse(text, doc, error));
        EXPECT_LT(error.size(), 120u) << error.substr(0, 200);
        EXPECT_NE(error.find("hhhh..."), std::string::npos) << error.substr(0, 200);
    }
}

// Format writes CRLF lines, the header, and a blank line after every section. Text that a quoted
// string can hold gets its backslashes and quotes escaped; the default value is written as "@". A
// dword becomes eight lowercase hex digits.
TEST(RegFileFormat, WritesTheEditorsLayoutAndReadsBack) {
    Document doc;
    Section s;
    s.key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo";
    s.values = {
        {"", false, REG_SZ, B(std::string("C:\\Program Files\\\"Kesmo\"\0", 25))},
        {"Count", false, REG_DWORD, {0x2A, 0, 0, 0}},
        {"Lines", false, REG_SZ, B(std::string("a\nb\0", 4))},  // not expressible as a quoted string
        {"Exp", false, REG_EXPAND_SZ, B(std::string("%A%\0", 4))},
        {"Old", true, REG_NONE, {}},
    };
    doc.sections.push_back(s);
    doc.sections.push_back(Section{"HKEY_CURRENT_USER\\Software\\Gone", true, {}});
    std::string text = Format(doc);
    // A REG_SZ holding a newline goes out as hex(1) with its stored bytes unchanged (61,0a,62,00),
    // while REG_EXPAND_SZ goes out as hex(2) in UTF-16LE: the 4 bytes of "%A%" become 8. A deleted
    // value is written "=-", and a removed key gets a "[-...]" line with an empty body.
    EXPECT_EQ(text, kHead +
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo]\r\n"
                        "@=\"C:\\\\Program Files\\\\\\\"Kesmo\\\"\"\r\n"
                        "\"Count\"=dword:0000002a\r\n"
                        "\"Lines\"=hex(1):61,0a,62,00\r\n"
                        "\"Exp\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                        "\"Old\"=-\r\n"
                        "\r\n"
                        "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n"
                        "\r\n");
    // Parsing the formatted text must give back the very document that was formatted.
    EXPECT_EQ(ParseOk(text), doc);

    // A REG_SZ that is not UTF-8 text is written as bytes, as a quoted string of it could not be read.
    Document latin{{Section{"HKCU\\L", false, {{"v", false, REG_SZ, B(std::string("caf\xE9\0", 5))}}}}};
    EXPECT_NE(Format(latin).find("\"v\"=hex(1):63,61,66,e9,00\r\n"), std::string::npos) << Format(latin);
    EXPECT_EQ(ParseOk(Format(latin)), latin);

    // Long data is wrapped within 80 columns and reads back whole.
    Document big;
    big.sections.push_back(
        Section{"HKCU\\B", false, {{"Blob", false, REG_BINARY, std::vector<BYTE>(300, 0xAB)}}});
    std::string wrapped = Format(big);
    std::istringstream lines(wrapped);
    // getline splits at '\n' and leaves the '\r', so 81 allows 80 visible columns plus the
    // carriage return.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 81u) << line;
    EXPECT_EQ(ParseOk(wrapped), big);
}

class RegFileImport : public HiveFolder {};

// Deleting a tree takes its subkeys with it (Old\Deep goes with Old). Deleting a key or value that
// never existed does not fail the import. dump is given a lowercase path yet writes the names in
// their stored case, and a key with no values still gets its own empty section.
TEST_F(RegFileImport, AppliesSectionsAndDeletions) {
    load(R"([HKEY_LOCAL_MACHINE\SOFTWARE\Kesmo Software\Versions]
"PROD1"="/opt/prod1/bin/prod1"
"PROD2"="/opt/prod2/bin/prod2"
[HKEY_LOCAL_MACHINE\SOFTWARE\Kesmo Software\Old\Deep]
"x"=dword:00000001
)");
    load(R"([-HKEY_LOCAL_MACHINE\SOFTWARE\Kesmo Software\Old]
[-HKEY_LOCAL_MACHINE\SOFTWARE\Never There]
[HKEY_LOCAL_MACHINE\SOFTWARE\Kesmo Software\Versions]
"PROD1"=-
"Absent"=-
)");
    EXPECT_EQ(dump("HKLM\\software\\kesmo software"),
              kHead +
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software]\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Versions]\r\n"
                  "\"PROD2\"=\"/opt/prod2/bin/prod2\"\r\n\r\n");
}

// Deleting a whole root is refused with ERROR_ACCESS_DENIED, and the message names the root.
TEST_F(RegFileImport, RefusesToDeleteARootKey) {
    Document doc = ParseOk(kHead + "[-HKEY_LOCAL_MACHINE]\r\n");
    std::string error;
    EXPECT_EQ(Import(doc, error), ERROR_ACCESS_DENIED);
    EXPECT_NE(error.find("HKEY_LOCAL_MACHINE"), std::string::npos);
}

// A document that fails anywhere writes nothing, in either hive.
TEST_F(RegFileImport, AllOrNothing) {
    load("[HKCU\\Software\\Kept]\n\"v\"=\"old\"\n");
    const std::string before = dump("HKCU\\Software");

    // Checks that the import failed with a short, non-empty message, that HKCU\Software dumps
    // exactly as before, and that the machine-hive key was never created.
    auto refused = [&](const Document& doc) {
        std::string error;
        EXPECT_NE(Import(doc, error), ERROR_SUCCESS);
        EXPECT_FALSE(error.empty());
        EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
        EXPECT_EQ(dump("HKCU\\Software"), before);
        HKEY k = nullptr;
        EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, KEY_READ, &k), ERROR_SUCCESS);
        return error;
    };
    Section good{
        "HKEY_CURRENT_USER\\Software\\Kept", false, {{"v", false, REG_SZ, B(std::string("new\0", 4))}}};
    Section machine{"HKEY_LOCAL_MACHINE\\SOFTWARE\\New", false, {{"w", false, REG_DWORD, {1, 0, 0, 0}}}};
    // Checked before writing: a key name of 300 characters, a value name with a NUL, a root deleted.
    refused(Document{{good, machine, Section{"HKCU\\Software\\" + std::string(300, 'x'), false, {}}}});
    refused(Document{{good, machine,
                      Section{"HKCU\\Software\\B", false, {{std::string("a\0b", 3), false, REG_SZ, {0}}}}}});
    refused(Document{{good, machine, Section{"HKCU", true, {}}}});
    // A damaged machine hive fails the import; the user hive's part is not written either.
    { std::ofstream(machineFile(), std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); }
    const std::string error = refused(Document{{good, machine}});
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

// A hive refusing a write halfway through undoes what was already written to the other one.
TEST_F(RegFileImport, FailureWhileWritingUndoesTheOtherHive) {
    // The child process drops to uid and gid 65534. Only root can make that switch, so other users
    // skip the test.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the importer as user nobody";
    load("[HKCU\\Software\\Kept]\n\"v\"=\"old\"\n[HKLM\\SOFTWARE\\Machine]\n");
    // The directory and the user hive become writable by anyone, while the machine hive stays
    // read-only to others. The child can therefore write the user hive but is denied on the
    // machine hive.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(userFile().c_str(), 0666), 0);
    ASSERT_EQ(chmod(machineFile().c_str(), 0644), 0);
    const auto user = FileBytes(userFile());
    // The privileges are dropped in a forked child, so the test process keeps its own identity.
    pid_t pid = fork();
    if (pid == 0) {
        // Each failure point exits with its own code (100 for the identity switch, 101 for the
        // parse, 102 for the import), so the parent's exit-status check shows which step went
        // wrong.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        Document doc;
        std::string error;
        if (!Parse(kHead + "[HKCU\\Software\\Kept]\n\"v\"=\"new\"\n[HKCU\\Software\\Added]\n"
                           "[HKLM\\SOFTWARE\\Machine]\n\"w\"=\"x\"\n",
                   doc, error))
            _exit(101);
        // The child passes only if the import was denied and the message names HKLM. _exit skips
        // atexit handlers and static destructors in the child.
        _exit(Import(doc, error) == ERROR_ACCESS_DENIED && error.find("HKLM") != std::string::npos ? 0 : 102);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The user hive was written before the machine hive refused, so the old value, the missing
    // Added key and the byte-identical user file together show the earlier writes were undone.
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Kept", "v"), "old");
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Added", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileBytes(userFile()), user);
}

// Whichever hive an import names first, every change reaches the other one too: keys made, values set and
// deleted, trees deleted.
TEST_F(RegFileImport, EveryChangeReachesBothHivesInEitherOrder) {
    // Builds identical trees under HKLM\SOFTWARE\K and HKCU\Software\K. The change texts then
    // delete Old with everything below it, delete "gone", add "new" and create K\New with a
    // default value. "dword:2" shows a single hex digit is enough.
    const std::string setUp =
        "[HKLM\\SOFTWARE\\K\\Old\\Deep]\n\"a\"=\"1\"\n[HKLM\\SOFTWARE\\K]\n\"gone\"=\"1\"\n"
        "[HKCU\\Software\\K\\Old\\Deep]\n\"a\"=\"1\"\n[HKCU\\Software\\K]\n\"gone\"=\"1\"\n";
    const std::string machine =
        "[-HKLM\\SOFTWARE\\K\\Old]\n[HKLM\\SOFTWARE\\K]\n\"gone\"=-\n\"new\"=dword:2\n"
        "[HKLM\\SOFTWARE\\K\\New]\n@=\"d\"\n";
    const std::string user =
        "[-HKCU\\Software\\K\\Old]\n[HKCU\\Software\\K]\n\"gone\"=-\n\"new\"=dword:2\n"
        "[HKCU\\Software\\K\\New]\n@=\"d\"\n";
    const std::string expected = "[K]\r\n\"new\"=dword:00000002\r\n\r\n[K\\New]\r\n@=\"d\"\r\n\r\n";
    // The same changes are applied machine-first, then user-first. The second pass loads the setup
    // again, which puts Old and "gone" back before the changes run.
    for (const std::string& changes : {machine + user, user + machine}) {
        load(setUp);
        load(changes);
        // Strips every occurrence of the root prefix, so "[HKEY_LOCAL_MACHINE\SOFTWARE\K]" becomes
        // "[K]" and both hives can be compared with one expected text.
        auto relative = [](std::string text, const std::string& root) {
            for (size_t at; (at = text.find(root)) != std::string::npos;) text.erase(at, root.size());
            return text;
        };
        EXPECT_EQ(relative(dump("HKLM\\SOFTWARE\\K"), "HKEY_LOCAL_MACHINE\\SOFTWARE\\"), kHead + expected);
        EXPECT_EQ(relative(dump("HKCU\\Software\\K"), "HKEY_CURRENT_USER\\Software\\"), kHead + expected);
    }
}

// One COMMIT writes every hive of an import: the second hive failing to write its pages at the commit
// leaves the first, already written to its file, as it was too.
TEST_F(RegFileImport, CommitFailingInTheSecondHiveKeepsNeither) {
    // 128 KiB. Both hive files start below it, and the 256 KiB value added later cannot fit under
    // it.
    constexpr rlim_t kFileLimit = 128 * 1024;
    load("[HKLM\\SOFTWARE\\Machine]\n\"v\"=\"old\"\n[HKCU\\Software\\Kept]\n\"v\"=\"old\"\n");
    const auto machine = FileBytes(machineFile()), user = FileBytes(userFile());
    ASSERT_LT(machine.size(), kFileLimit);
    ASSERT_LT(user.size(), kFileLimit);
    pid_t pid = fork();
    if (pid == 0) {
        // No file this process writes may grow past the limit, so the user hive's pages for the big value
        // fail to be written when the transaction commits, after the machine hive's.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kFileLimit, kFileLimit};
        // The limit applies only to the child, so the parent can still check and rewrite the hives
        // afterwards.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        // The machine section comes first and is small. Only the user section's 2 * kFileLimit
        // value pushes past the limit.
        const Document doc{{
            Section{"HKEY_LOCAL_MACHINE\\SOFTWARE\\Machine",
                    false,
                    {{"v", false, REG_SZ, B(std::string("new\0", 4))}}},
            Section{"HKEY_CURRENT_USER\\Software\\Kept",
                    false,
                    {{"big", false, REG_BINARY, std::vector<BYTE>(2 * kFileLimit, 7)}}},
        }};
        std::string error;
        const LONG rc = Import(doc, error);
        std::fprintf(stderr, "import: %ld %s\n", static_cast<long>(rc), error.c_str());
        // The child passes only if Import failed and its message ends with "; nothing was
        // written". The result is also printed to stderr for diagnosis.
        _exit(rc != ERROR_SUCCESS && error.ends_with("; nothing was written") ? 0 : 101);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Both hive files must be byte-identical to their state before the failed commit.
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Machine", "v"), "old");
    EXPECT_EQ(FileBytes(machineFile()), machine);
    EXPECT_EQ(FileBytes(userFile()), user);
    std::vector<std::string> files;
    // Lists the folder by file name, sorted, so the comparison does not depend on directory order.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    // No journal or super-journal is left, and each hive keeps its commit file.
    EXPECT_EQ(files,
              (std::vector<std::string>{"machine.db", "machine.db-commit", "user.db", "user.db-commit"}));
    // Nothing is left locked or half-done: the next import writes both.
    load("[HKLM\\SOFTWARE\\Machine]\n\"v\"=\"new\"\n[HKCU\\Software\\Kept]\n\"v\"=\"new\"\n");
    EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Machine", "v"), "new");
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, "Software\\Kept", "v"), "new");
}

// A key 10,000 levels deep exports whole and is found by its stored name; each level opens below the
// one above it, so the walk is as long as the tree, not its square.
TEST_F(RegFileImport, TenThousandLevelsExportAndQuery) {
    // Builds Software\Deep followed by 10000 "\k" components, so the deepest key is 10001 levels
    // below Software.
    constexpr int kLevels = 10000;
    std::string deepest = "Software\\Deep";
    for (int i = 0; i < kLevels; ++i) deepest += "\\k";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, deepest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    SetString(HKEY_CURRENT_USER, deepest.c_str(), "Leaf", "bottom");
    // "Software\Deep" plus 2 * 10000 / 2 = 10000 characters, which is 5000 "\k" components, so
    // "Level" is set on the key at level 5000.
    const std::string middle = deepest.substr(0, std::string("Software\\Deep").size() + 2 * kLevels / 2);
    SetString(HKEY_CURRENT_USER, middle.c_str(), "Level", "5000");

    Document doc;
    std::string error;
    // The path is given in mixed case. The export has one section for Deep and one per level,
    // 10001 in all, each named in stored case with the full root name.
    ASSERT_EQ(Export("hkcu\\software\\DEEP", doc, error), ERROR_SUCCESS) << error;
    ASSERT_EQ(doc.sections.size(), kLevels + 1u);
    std::string expected = "HKEY_CURRENT_USER\\Software\\Deep";
    int wrongNames = 0, withValues = 0;
    // Section i should be Deep followed by i "\k" components. Counting mismatches rather than
    // asserting per section avoids up to 10001 separate failure messages.
    for (const auto& section : doc.sections) {
        wrongNames += section.key != expected;
        withValues += !section.values.empty();
        expected += "\\k";
    }
    EXPECT_EQ(wrongNames, 0);
    EXPECT_EQ(withValues, 2);
    // Section 5000 holds "Level" and section 10000 holds "Leaf"; withValues == 2 shows no other
    // section has values.
    EXPECT_EQ(doc.sections[kLevels / 2].values,
              (std::vector<Value>{{"Level", false, REG_SZ, B(std::string("5000\0", 5))}}));
    EXPECT_EQ(doc.sections[kLevels].values,
              (std::vector<Value>{{"Leaf", false, REG_SZ, B(std::string("bottom\0", 7))}}));

    std::string upper = deepest, stored;
    // Upper-cases the whole path so that both the stored-name lookup and the value read have to
    // match names without regard to case.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    ASSERT_EQ(StoredKeyName("HKCU\\" + upper, stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, "HKEY_CURRENT_USER\\" + deepest);
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, upper.c_str(), "LEAF"), "bottom");
}

// Sections nested one below the other ([HKCU\\...\\k], [HKCU\\...\\k\\k], ...) are each walked from the
// previous section's key, not from the root: the statements an import runs grow with the number of
// sections, so 10,000 levels cost twice what 5,000 do, not four times. Every level's value is there.
TEST_F(RegFileImport, NestedSectionsImportInStepsLinearInTheirNumber) {
    // Builds `levels` nested sections, each one "\k" deeper than the last and each holding its
    // level as a DWORD. It then returns how much the statement counter grew during the import.
    const auto import = [&](int levels) -> uint64_t {
        const std::string folder = dir_ + "/" + std::to_string(levels);
        // Each run uses its own folder, dir_/5000 or dir_/10000.
        setenv("KESMO_REGISTRY_DIR", folder.c_str(), 1);
        Document doc;
        std::string key = "HKEY_CURRENT_USER\\Software\\Nested";
        for (int i = 0; i < levels; ++i) {
            key += "\\k";
            const DWORD level = static_cast<DWORD>(i);
            // The DWORD's four bytes are copied from memory and read back into a DWORD the same
            // way, so the comparison below holds whatever the byte order.
            const auto* bytes = reinterpret_cast<const BYTE*>(&level);
            doc.sections.push_back({key, false, {{"Level", false, REG_DWORD, {bytes, bytes + 4}}}});
        }
        std::string error;
        const uint64_t before = kesmo::registry::StatementsRun();
        EXPECT_EQ(Import(doc, error), ERROR_SUCCESS) << error;
        const uint64_t steps = kesmo::registry::StatementsRun() - before;
        for (int level : {0, levels / 2, levels - 1}) {
            // "HKEY_CURRENT_USER\" is 18 characters, so sub is the path under HKEY_CURRENT_USER,
            // such as "Software\Nested\k".
            const std::string sub = doc.sections[static_cast<size_t>(level)].key.substr(18);
            HKEY k = nullptr;
            DWORD value = 0, size = sizeof value;
            EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS) << level;
            EXPECT_EQ(RegQueryValueExA(k, "Level", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS);
            RegCloseKey(k);
            EXPECT_EQ(value, static_cast<DWORD>(level));
        }
        return steps;
    };
    const uint64_t half = import(5000), whole = import(10000);
    std::printf("statements: %llu for 5,000 levels, %llu for 10,000\n", static_cast<unsigned long long>(half),
                static_cast<unsigned long long>(whole));
    // Linear cost gives about twice the statements; 2.2 leaves 10% slack, while a walk from the
    // root for every section would give about four times.
    EXPECT_LT(static_cast<double>(whole), 2.2 * static_cast<double>(half));
}

// A name in another encoding cannot be written to a file that import reads: export refuses it, and data
// that is not UTF-8 text goes out as bytes and reads back the same.
TEST_F(RegFileImport, ExportRefusesNamesThatAreNotUtf8) {
    // The value data is not UTF-8, yet export succeeds and its formatted text parses back to an
    // equal document, since such data is written as bytes.
    SetString(HKEY_CURRENT_USER, "Software\\Latin", "Text", "caf\xE9");
    std::string error;
    Document doc;
    ASSERT_EQ(Export("HKCU\\Software\\Latin", doc, error), ERROR_SUCCESS) << error;
    Document again;
    ASSERT_TRUE(Parse(Format(doc), again, error)) << error;
    EXPECT_EQ(again, doc);
    struct Case {
        const char* key;
        const char* value;
    };
    // First a key name, then a value name holding the byte E9. Each makes the export fail with
    // ERROR_INVALID_NAME.
    for (const Case& c : {Case{"Software\\Latin\\Caf\xE9", "ok"}, Case{"Software\\Latin", "r\xE9sum\xE9"}}) {
        SetString(HKEY_CURRENT_USER, c.key, c.value, "x");
        EXPECT_EQ(Export("HKCU\\Software\\Latin", doc, error), ERROR_INVALID_NAME) << c.key;
        EXPECT_NE(error.find("not UTF-8 text"), std::string::npos) << error;
        // Removes the tree so the first case's bad key name is not present when the second case
        // exports.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Latin");
    }
}

TEST_F(RegFileImport, ExportOfAMissingKeyFails) {
    Document doc;
    std::string error;
    // A key that does not exist gives ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Export("HKCU\\Software\\Nothing", doc, error), ERROR_FILE_NOT_FOUND);
    // HKEY_USERS is not an accepted root (the parser also calls it unknown), so export gives
    // ERROR_INVALID_PARAMETER instead of "not found".
    EXPECT_EQ(Export("HKEY_USERS\\x", doc, error), ERROR_INVALID_PARAMETER);
}

}  // namespace
