// The reg tool as a child process on hives in a fresh folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RegTool : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kesmo-regtool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        useHives("first");
    }
    void TearDown() override {
        unsetenv("KESMO_REGISTRY_DIR");
        fs::remove_all(root_);
    }
    void useHives(const std::string& name) {
        fs::create_directories(root_ / name);
        setenv("KESMO_REGISTRY_DIR", (root_ / name).c_str(), 1);
    }

    // Runs reg with the arguments; standard input reads `input`.
    Result reg(std::vector<std::string> args, const std::string& input = "") {
        const char* bin = std::getenv("KESMO_BIN_DIR");
        std::string exe = std::string(bin ? bin : ".") + "/reg";
        fs::path in = root_ / "stdin", out = root_ / "stdout", err = root_ / "stderr";
        std::ofstream(in) << input;
        pid_t pid = fork();
        if (pid == 0) {
            int fi = open(in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fi, 0);
            dup2(fo, 1);
            dup2(fe, 2);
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

void ExpectOneLineFailure(const Result& r) {
    EXPECT_EQ(r.code, 1);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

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

    ExpectOneLineFailure(reg({"add", "HKCU\\Software\\Kesmo", "/v", "N", "/t", "REG_DWORD", "/d", "twelve"}));
    ExpectOneLineFailure(reg({"add", "HKCU\\Software\\Kesmo", "/v", "N", "/t", "REG_WHATEVER"}));
    ExpectOneLineFailure(reg({"add", "HKXX\\Software"}));

    EXPECT_EQ(reg({"delete", "HKCU\\Software\\Kesmo", "/v", "StartPage", "/f"}).code, 0);
    ExpectOneLineFailure(reg({"query", "HKCU\\Software\\Kesmo", "/v", "StartPage"}));
    ExpectOneLineFailure(reg({"delete", "HKCU\\Software\\Kesmo"}));  // no answer: nothing deleted
    EXPECT_EQ(reg({"query", "HKCU\\Software\\Kesmo"}).code, 0);
    EXPECT_EQ(reg({"delete", "HKCU\\Software\\Kesmo", "/f"}).code, 0);
    ExpectOneLineFailure(reg({"query", "HKCU\\Software\\Kesmo"}));
    ExpectOneLineFailure(reg({"delete", "HKCU", "/f"}));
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
    ExpectOneLineFailure(reg({"export", "HKCU\\Software\\None", file("x.reg")}));
    EXPECT_FALSE(fs::exists(file("x.reg")));
}

}  // namespace
