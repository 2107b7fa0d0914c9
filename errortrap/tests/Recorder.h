// For tests of trapped code: the recording stand-in for orbalt.Error (libqltrecorder.so).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qlttest {

// Registers libqltrecorder.so from the build's bin/ folder (KESMO_BIN_DIR) into the registry folder that
// KESMO_REGISTRY_DIR names. What it records and answers is set by KESMO_ERROR_RECORD and
// KESMO_ERROR_ANSWERS. Throws std::runtime_error when the stand-in cannot be loaded or registered.
void RegisterRecorder();

// A fresh folder of the running test's own (prefix, process id, test name) whose registry holds the
// registered stand-in, recording into <folder>/record with no scripted answers; returns the folder.
std::filesystem::path UseRecorder(const std::string& prefix);

// The ErrorHandler calls the stand-in appended to `recordFile`, eight fields each.
std::vector<std::vector<std::string>> ReadRecord(const std::string& recordFile);

}  // namespace qlttest
