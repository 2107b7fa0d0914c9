// What the wizard's tests share: a folder of the test's own whose registry holds the recording stand-in
// for orbalt.Error, and small helpers to write and read hive values.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wizardtest {

class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The ErrorHandler calls recorded so far, eight fields each.
    std::vector<std::vector<std::string>> Calls() const;

    std::filesystem::path dir;
};

void PutString(HKEY root, const std::string& key, const std::string& name, const std::string& value);
void PutDword(HKEY root, const std::string& key, const std::string& name, DWORD value);
// The value's kind and raw bytes; kind 0 when missing.
std::pair<DWORD, std::string> ReadRaw(HKEY root, const std::string& key, const std::string& name);
bool Has(const std::string& text, const std::string& part);

}  // namespace wizardtest
