// The reg tool as a child process on hives in a fresh folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// code stays -1 when the child did not exit normally; out and err are what it wrote to standard
// output and standard error.
struct Result {
    int code = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets its own folder, and KESMO_REGISTRY_DIR points reg at one hive folder in it;
// children started by reg inherit the variable because they are forked after setenv.
class RegTool : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kesmo-regtool-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so pattern becomes the folder's path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        useHives("first");
    }
    void TearDown() override {
        // Unset so that a later test in the same process never inherits this test's hives.
        unsetenv("KESMO_REGISTRY_DIR");
        fs::remove_all(root_);
    }
    // Switching to a new hive folder gives an empty registry. Files made by write and reg stay in
    // root_, outside every hive folder, so they outlive the switch.
    void useHives(const std::string& name) {
        fs::create_directories(root_ / name);
        setenv("KESMO_REGISTRY_DIR", (root_ / name).c_str(), 1);
    }

    // Runs reg with the arguments; standard input reads `input`.
    Result reg(std::vector<std::string> args, const std::string& input = "") {
        // KESMO_BIN_DIR names the folder of the binary; without it reg is looked for in the
        // current folder.
        const char* bin = std::getenv("KESMO_BIN_DIR");
        std::string exe = std::string(bin ? bin : ".") + "/reg";
        fs::path in = root_ / "stdin", out = root_ / "stdout", err = root_ / "stderr";
        // With empty input reg reads end of file at once, so any question it asks is answered no.
        std::ofstream(in) << input;
        pid_t pid = fork();
        // The child points its standard streams at the three files before exec; _exit keeps a
        // failed exec from running the copied test process's exit handlers and shows up as code
        // 127.
        if (pid == 0) {
            int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fi, 0);
            dup2(fo, 1);
            dup2(fe, 2);
            // args is a copy held by this call, so data() gives the writable char pointers execv
            // takes.
            std::vector<char*> argv{exe.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(root_ / name, std::ios::binary) << text;
    }
    std::string file(const std::string& name) { return (root_ / name).string(); }

    fs::path root_;
};

// Exit code 1 and standard error of exactly one line, whose only newline is its last character.
void ExpectOneLineFailure(const Result& r) {
    EXPECT_EQ(r.code, 1);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// A .reg text with one value of each kind Show prints differently: a non-ASCII value name, hex
// split over a continued line, hex(2) as UTF-16 "%HOME%", hex(7) holding "a" and "b", and a key
// with no values that export must keep.
const char* kSample =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software]\r\n"
    "@=\"Kesmo \\\"Software\\\" C:\\\\\"\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Versions]\r\n"
    "\"PROD1\"=\"/opt/prod1/bin/prod1\"\r\n"
    "\"Größe\"=dword:0000002a\r\n"
    "\"Icon\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,1a,\\\r\n"
    "  1b,1c,1d,1e,1f\r\n"
    "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
    "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Versions\\Empty Key]\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Products]\r\n"
    "\"PROD1\"=\"Product One\"\r\n";

// Imports the sample, exports it, moves to empty hives and imports that export again. The second
// export names the key by the root's long name in other case; byte-equal files show that export
// uses stored names and loses nothing.
TEST_F(RegTool, ExportImportExportGivesTheSameText) {
    write("sample.reg", kSample);
    Result loaded = reg({"import", file("sample.reg")});
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    Result first = reg({"export", "HKLM\\SOFTWARE\\Kesmo Software", file("first.reg")});
    ASSERT_EQ(first.code, 0) << first.err;
    useHives("second");
    Result imported = reg({"import", file("first.reg")});
    ASSERT_EQ(imported.code, 0) << imported.err;
    ASSERT_EQ(reg({"export", "HKEY_LOCAL_MACHINE\\software\\kesmo software", file("second.reg")}).code, 0);
    EXPECT_EQ(Slurp(file("second.reg")), Slurp(file("first.reg")));
    EXPECT_NE(
        Slurp(file("first.reg")).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Versions\\Empty Key]"),
        std::string::npos);
}

TEST_F(RegTool, QueryShowsValuesAndSubKeys) {
    write("sample.reg", kSample);
    Result loaded = reg({"import", file("sample.reg")});
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    // Keys and values print with the root's full name and the names as stored, however the query spells them.
    Result r = reg({"query", "hklm\\software\\KESMO SOFTWARE\\versions"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Versions\n"
              "    PROD1    REG_SZ    /opt/prod1/bin/prod1\n"
              "    Größe    REG_DWORD    0x2a\n"
              "    Icon    REG_BINARY    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
              "    Path    REG_EXPAND_SZ    %HOME%\n"
              "    List    REG_MULTI_SZ    a\\0b\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Versions\\Empty Key\n");
    // HKCU\Software does not exist in fresh hives, so the query fails.
    r = reg({"query", "hkcu\\Software"});
    ExpectOneLineFailure(r);
    r = reg({"query", "HKLM\\SOFTWARE\\Kesmo Software", "/ve"});
    EXPECT_EQ(r.out,
              "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\n    (Default)    REG_SZ    Kesmo \"Software\" "
              "C:\\\n");
    r = reg({"query", "HKLM\\SOFTWARE\\Kesmo Software", "/s"});
    EXPECT_NE(
        r.out.find("\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo Software\\Products\n    PROD1    REG_SZ    Product "
                   "One\n"),
        std::string::npos)
        << r.out;
}

// Values are added with hex numbers, to the unnamed value and as a lowercase-typed multi-string,
// then queried back by differently cased names.
TEST_F(RegTool, AddAndDelete) {
    EXPECT_EQ(reg({"add", "HKCU\\Software\\Kesmo", "/v", "StartPage", "/t", "REG_DWORD", "/d", "0x10"}).code,
              0);
    EXPECT_EQ(reg({"add", "HKCU\\Software\\Kesmo", "/ve", "/d", "text"}).code, 0);
    EXPECT_EQ(reg({"add", "HKCU\\Software\\Kesmo", "/v", "M", "/t", "reg_multi_sz", "/d", "a\\0b"}).code, 0);
    Result r = reg({"query", "HKCU\\SOFTWARE\\kesmo", "/v", "STARTPAGE"});
    EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\Kesmo\n    StartPage    REG_DWORD    0x10\n");
    EXPECT_NE(reg({"query", "HKCU\\Software\\Kesmo", "/v", "M"}).out.find("REG_MULTI_SZ    a\\0b"),
              std::string::npos);

    // Overwriting asks first; no answer keeps the value.
    ExpectOneLineFailure(
        reg({"add", "HKCU\\Software\\Kesmo", "/v", "StartPage", "/t", "REG_DWORD", "/d", "2"}));
    EXPECT_EQ(
        reg({"add", "HKCU\\Software\\Kesmo", "/v", "StartPage", "/t", "REG_DWORD", "/d", "2"}, "yes\n").code,
        0);
    EXPECT_EQ(
        reg({"add", "HKCU\\Software\\Kesmo", "/v", "StartPage", "/t", "REG_DWORD", "/d", "3", "/f"}).code, 0);
    EXPECT_NE(reg({"query", "HKCU\\Software\\Kesmo", "/v", "StartPage"}).out.find("0x3"), std::string::npos);

    // Bad number text, an unknown type and an unknown root each fail with one line.
    ExpectOneLineFailure(reg({"add", "HKCU\\Software\\Kesmo", "/v", "N", "/t", "REG_DWORD", "/d", "twelve"}));
    ExpectOneLineFailure(reg({"add", "HKCU\\Software\\Kesmo", "/v", "N", "/t", "REG_WHATEVER"}));
    ExpectOneLineFailure(reg({"add", "HKXX\\Software"}));

    EXPECT_EQ(reg({"delete", "HKCU\\Software\\Kesmo", "/v", "StartPage", "/f"}).code, 0);
    ExpectOneLineFailure(reg({"query", "HKCU\\Software\\Kesmo", "/v", "StartPage"}));
    // No answer to the question leaves the key in place, as the query after it shows.
    ExpectOneLineFailure(reg({"delete", "HKCU\\Software\\Kesmo"}));  // no answer: nothing deleted
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Kesmo"}).code, 0);
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\Kesmo", "/f"}).code, 0);
    ExpectOneLineFailure(reg({"query", "HKCU\\Software\\Kesmo"}));
    ExpectOneLineFailure(reg({"delete", "HKCU", "/f"}));
}

// ASCII .reg text as the platform's editor saves it: UTF-16LE with a byte order mark.
std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// Import takes a file whole or not at all: a bad file, whatever stands before its fault in either hive,
// leaves both hive files as they were and names its line.
TEST_F(RegTool, ImportTakesAFileWholeOrNotAtAll) {
    // Good cases run in order and build on each other: utf8 adds Count, utf16 adds Bin to the same
    // key, and delete removes Bin and the whole HKLM key while Count must stay. Each bad case ends
    // with a fault after both hives were named and must leave both hive files byte for byte as
    // they were.
    const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n";
    // Both hives first, so that a partial write of any case shows in either.
    const std::string both =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo]\r\n\"v\"=\"machine\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kesmo]\r\n\"v\"=\"user\"\r\n";
    struct Case {
        std::string name, bytes;
        std::string error;  // "" for a good file
        std::string key;    // a good file's key, queried
        std::string shows;  // in the query's output
    };
    const std::vector<Case> cases = {
        {"utf8", head + both + "\"Count\"=dword:0000002a\r\n", "", "HKCU\\Software\\Kesmo",
         "Count    REG_DWORD    0x2a"},
        {"bom",
         "\xEF\xBB\xBF" + head + "[HKLM\\SOFTWARE\\Kesmo]\r\n\"Gr\xC3\xB6\xC3\x9F\x65\"=\"\xE2\x82\xAC\"\r\n",
         "", "HKLM\\SOFTWARE\\Kesmo", "Gr\xC3\xB6\xC3\x9F\x65    REG_SZ    \xE2\x82\xAC"},
        {"utf16", Utf16(head + both + "\"Bin\"=hex:00,01,\\\r\n  fe,ff\r\n"), "", "HKCU\\Software\\Kesmo",
         "Bin    REG_BINARY    0001FEFF"},
        {"delete", head + "[HKCU\\Software\\Kesmo]\r\n\"Bin\"=-\r\n[-HKLM\\SOFTWARE\\Kesmo]\r\n", "",
         "HKCU\\Software\\Kesmo", "Count    REG_DWORD"},
        {"one-digit byte", head + both + "\"Cut\"=hex:00,0\r\n",
         "line 7: bad hex byte \"0\": each byte is two hex digits", "", ""},
        {"one-digit byte continued", head + both + "\"Cut\"=hex:00,\\\r\n  0\r\n",
         "line 7: bad hex byte \"0\"", "", ""},
        {"continuation cut off", head + both + "\"Cut\"=hex:00,\\\r\n", "line 7: hex data cut off", "", ""},
        {"latin-1 data", head + both + "\"Name\"=\"Caf\xE9\"\r\n", "line 7: not UTF-8 text: byte E9", "", ""},
        {"latin-1 key name", head + both + "[HKCU\\Software\\Gr\xF6\xDF\x65]\r\n",
         "line 7: not UTF-8 text: byte F6", "", ""},
        {"lone surrogate", Utf16(head + both + "\"v\"=\"x\"\r\n").insert(2 * 100, std::string("\x00\xDC", 2)),
         "line 5: not UTF-16 text: a lone surrogate DC00", "", ""},
        {"odd utf-16", Utf16(head + both) + "x", "line 7: the file ends in half a UTF-16 character", "", ""},
        {"nul", head + both + "\"v\"=\"a" + std::string(1, '\0') + "b\"\r\n", "line 7: NUL character", "",
         ""},
        {"unknown root", head + both + "[HKEY_USERS\\.DEFAULT]\r\n", "line 7: unknown root key", "", ""},
        {"root deleted", head + both + "[-HKEY_CURRENT_USER]\r\n", "a root key cannot be deleted", "", ""},
    };
    // The hive files are read again for each case, since every good case changes them.
    for (const auto& c : cases) {
        const std::string machine = Slurp(root_ / "first" / "machine.db"),
                          user = Slurp(root_ / "first" / "user.db");
        write(c.name + ".reg", c.bytes);
        const Result r = reg({"import", file(c.name + ".reg")});
        if (c.error.empty()) {
            EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
            const Result q = reg({"query", c.key});
            EXPECT_NE(q.out.find(c.shows), std::string::npos) << c.name << ":\n" << q.out << q.err;
            continue;
        }
        ExpectOneLineFailure(r);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("; nothing was written"), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(Slurp(root_ / "first" / "machine.db"), machine) << c.name;
        EXPECT_EQ(Slurp(root_ / "first" / "user.db"), user) << c.name;
    }
    // The delete case removed this key, so a query of it now fails.
    ExpectOneLineFailure(reg({"query", "HKLM\\SOFTWARE\\Kesmo"}));  // deleted by the good file above
}

// Sixteen imports started at once into hives that do not exist yet: every one makes or finds both hives
// whole, none is turned away busy, and every value is there.
TEST_F(RegTool, ImportsMakingTheSameNewHivesAtOnceAllSucceed) {
    // Sixteen imports at once into hive files that do not exist yet, four times over. Each import
    // writes its own p<i> value into both hives, so a lost write shows as a missing value in the
    // query.
    constexpr int kImports = 16, kRounds = 4;
    const char* bin = std::getenv("KESMO_BIN_DIR");
    std::string exe = std::string(bin ? bin : ".") + "/reg";
    for (int i = 0; i < kImports; ++i)
        write("p" + std::to_string(i) + ".reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kesmo]\r\n\"p" +
                  std::to_string(i) +
                  "\"=\"machine\"\r\n"
                  "[HKEY_CURRENT_USER\\Software\\Kesmo]\r\n\"p" +
                  std::to_string(i) + "\"=\"user\"\r\n");
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A new, empty hive folder each round, so the imports must make the hive files themselves.
        useHives("new" + std::to_string(round));
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kImports; ++i) {
            std::string path = file("p" + std::to_string(i) + ".reg"), err = file("err" + std::to_string(i));
            pid_t pid = fork();
            if (pid == 0) {
                // Each child closes its copy of the write end; with any copy left open its read
                // would never see end of file.
                close(start[1]);
                char go;
                (void)!read(start[0], &go, 1);  // all go when the parent closes the pipe
                // Only standard error is kept per import, to report a failing one.
                const int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fe, 2);
                std::vector<char*> argv{exe.data(), const_cast<char*>("import"), path.data(), nullptr};
                execv(exe.c_str(), argv.data());
                _exit(127);
            }
            children.push_back(pid);
        }
        close(start[0]);
        close(start[1]);
        for (size_t i = 0; i < children.size(); ++i) {
            int status = 0;
            waitpid(children[i], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "import " << i << ": " << Slurp(file("err" + std::to_string(i)));
        }
        for (const char* key : {"HKLM\\SOFTWARE\\Kesmo", "HKCU\\Software\\Kesmo"}) {
            const Result r = reg({"query", key});
            ASSERT_EQ(r.code, 0) << r.err;
            for (int i = 0; i < kImports; ++i)
                EXPECT_NE(r.out.find("    p" + std::to_string(i) + "    REG_SZ"), std::string::npos)
                    << key << " p" << i;
        }
    }
}

// A key 10,000 levels deep is queried by its whole path and printed with its stored name.
TEST_F(RegTool, QueriesAKeyTenThousandLevelsDeep) {
    // add makes all 10,000 levels; the query asks in lower case and must print the root's long
    // name with every level as stored, substr(4) dropping the "HKCU" prefix.
    std::string deepest = "HKCU\\Software\\Deep";
    for (int i = 0; i < 10000; ++i) deepest += "\\Level";
    ASSERT_EQ(reg({"add", deepest, "/v", "Leaf", "/d", "bottom"}).code, 0);
    std::string asked = deepest;
    for (char& c : asked) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Result r = reg({"query", asked});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER" + deepest.substr(4) + "\n    Leaf    REG_SZ    bottom\n");
}

TEST_F(RegTool, BadInputFailsWithOneLineAndWritesNothing) {
    write("bad.reg",
          "Windows Registry Editor Version "
          "5.00\n\n[HKEY_CURRENT_USER\\Software\\A]\n\"ok\"=\"1\"\n\"v\"=hex:zz\n");
    Result r = reg({"import", file("bad.reg")});
    ExpectOneLineFailure(r);
    EXPECT_NE(r.err.find("line 5"), std::string::npos) << r.err;
    ExpectOneLineFailure(reg({"query", "HKCU\\Software\\A"}));
    ExpectOneLineFailure(reg({"import", file("missing.reg")}));
    ExpectOneLineFailure(reg({}));
    ExpectOneLineFailure(reg({"frobnicate"}));
    // A failed export of a missing key leaves no file at the target.
    ExpectOneLineFailure(reg({"export", "HKCU\\Software\\None", file("x.reg")}));
    EXPECT_FALSE(fs::exists(file("x.reg")));
}

}  // namespace
