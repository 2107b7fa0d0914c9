// The work registry calls do, counted: a key kept whole is read without the file, an import's work grows
// with its size alone.
#pragma once
#include <cstdint>

namespace kesmo::registry {

// Statements this process has run on hive files.
uint64_t StatementsRun();

}  // namespace kesmo::registry
