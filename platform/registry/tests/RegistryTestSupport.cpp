#include "RegistryTestSupport.h"

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "registry/RegFile.h"

namespace kesmo::registry::testing {

void HiveFolder::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesmo-reg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setenv("KESMO_REGISTRY_DIR", dir_.c_str(), 1);
}

void HiveFolder::TearDown() {
    unsetenv("KESMO_REGISTRY_DIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void HiveFolder::load(const std::string& body) {
    regfile::Document doc;
    std::string error;
    ASSERT_TRUE(regfile::Parse("Windows Registry Editor Version 5.00\n\n" + body, doc, error)) << error;
    ASSERT_EQ(regfile::Import(doc, error), ERROR_SUCCESS) << error;
}

std::string HiveFolder::dump(const std::string& key) {
    regfile::Document doc;
    std::string error;
    EXPECT_EQ(regfile::Export(key, doc, error), ERROR_SUCCESS) << error;
    return regfile::Format(doc);
}

void SetString(HKEY root, const char* key, const char* name, const std::string& text) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(k);
}

std::string ReadString(HKEY root, const char* key, const char* name, LONG* rc) {
    HKEY k = nullptr;
    LONG r = RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &k);
    std::string text;
    if (r == ERROR_SUCCESS) {
        char buf[4096];
        DWORD size = sizeof buf, type = 0;
        r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        if (r == ERROR_SUCCESS && size > 0) text.assign(buf, size - 1);
        RegCloseKey(k);
    }
    if (rc) *rc = r;
    return text;
}

std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD cch = sizeof name;
        if (RegEnumValueA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, cch);
    }
    return names;
}

std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD cch = sizeof name;
        if (RegEnumKeyExA(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, cch);
    }
    return names;
}

std::vector<unsigned char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int WriteAtOnce(int processes, int each, const char* before) {
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < each; ++i) {
                const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
                HKEY k = nullptr;
                LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_WRITE,
                                          nullptr, &k, nullptr);
                if (rc == ERROR_SUCCESS)
                    rc = RegSetValueExA(k, name.c_str(), 0, REG_SZ, Bytes(name.c_str()),
                                        static_cast<DWORD>(name.size() + 1));
                if (rc == ERROR_SUCCESS && before)
                    ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", before, &rc);
                if (rc != ERROR_SUCCESS && failures++ < 3)
                    std::fprintf(stderr, "writer %d, value %d: error %d\n", p, i, static_cast<int>(rc));
                RegCloseKey(k);
            }
            _exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    return FailedChildren(children);
}

int FailedChildren(const std::vector<pid_t>& children) {
    int failed = 0;
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed;
}

pid_t StartBigWriter(size_t size) {
    pid_t pid = fork();
    if (pid == 0) {
        HKEY k = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kesmo", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                        nullptr);
        std::vector<BYTE> big(size);
        for (int n = 1;; ++n) {
            std::fill(big.begin(), big.end(), static_cast<BYTE>(n));
            RegSetValueExA(k, "Big", 0, REG_BINARY, big.data(), static_cast<DWORD>(size));
        }
    }
    return pid;
}

uint64_t CommitWord(const std::string& hive, int word) {
    uint64_t value = 0;
    const int fd = open((hive + "-commit").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (pread(fd, &value, sizeof value, word * 8) != sizeof value) value = 0;
        close(fd);
    }
    return value;
}

}  // namespace kesmo::registry::testing
