// Test fixtures for the registry: a fresh hive folder per test, named by KESMO_REGISTRY_DIR.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace kesmo::registry::testing {

class HiveFolder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string machineFile() const { return dir_ + "/machine.db"; }
    std::string userFile() const { return dir_ + "/user.db"; }

    // Loads .reg text (the header is added) through the importer.
    void load(const std::string& body);
    // Exports the key as .reg text.
    std::string dump(const std::string& key);

    std::string dir_;
};

// Creates a key (and its path), sets one value, closes it.
void SetString(HKEY root, const char* key, const char* name, const std::string& text);
std::string ReadString(HKEY root, const char* key, const char* name, LONG* rc = nullptr);
std::vector<std::string> ValueNames(HKEY key);
std::vector<std::string> SubKeyNames(HKEY key);
std::vector<unsigned char> FileBytes(const std::string& path);

}  // namespace kesmo::registry::testing
