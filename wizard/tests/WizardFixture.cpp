/*
 * Defines the application the tests link against and the base fixture every wizard test derives
 * from. The About box and the error log read back the app info declared here; its Major, Minor and
 * Revision give version 1.0.15. SetUp takes a fresh recorder folder for each test and TearDown
 * deletes it, so anything under dir, the record included, lasts for one test only. The free
 * helpers create or open a registry key and then write or read a single value.
 */
#include "WizardFixture.h"

#include <rt/App.h>

#include "Recorder.h"
#include "wizard/modTovApplication.h"

RT_DEFINE_APP(.Title = "Kesmo Marlop Wizard", .Major = 1, .Minor = 0, .Revision = 15,
              .Comments = "Checks the Kesmo Software products installed on this computer for upgrades.",
              .LegalCopyright = "Copyright (c) 2026 Kesmo Software. All rights reserved.",
              .EXEName = "Marlop")

std::string qltComponentGlobals() {
    return modTovApplication::qltDumpMembers();
}

namespace wizardtest {

void WizardTest::SetUp() {
    // A throwing UseRecorder fails the test through ASSERT_NO_THROW and does not abort the run.
    ASSERT_NO_THROW(dir = qlttest::UseRecorder("wizard"));
}

void WizardTest::TearDown() {
    std::filesystem::remove_all(dir);
}

std::vector<std::vector<std::string>> WizardTest::Calls() const {
    return qlttest::ReadRecord((dir / "record").string());
}

void PutString(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
    RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
}

void PutDword(HKEY root, const std::string& key, const std::string& name, DWORD value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), 0);
    RegSetValueExA(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(h);
}

std::pair<DWORD, std::string> ReadRaw(HKEY root, const std::string& key, const std::string& name) {
    HKEY h = nullptr;
    // A missing key and a missing value both give kind 0 with empty data.
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != 0) return {0, ""};
    DWORD type = 0, size = 0;
    // This first query passes no buffer and only learns the size; the second fills a string of
    // exactly that size, so a value written by PutString comes back with its trailing NUL.
    if (RegQueryValueExA(h, name.c_str(), nullptr, &type, nullptr, &size) != 0) {
        RegCloseKey(h);
        return {0, ""};
    }
    std::string data(size, '\0');
    RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(h);
    return {type, data};
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace wizardtest
