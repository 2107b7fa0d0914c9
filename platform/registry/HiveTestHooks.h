// The work registry calls do, counted: a key kept whole is read without the file, an import's work grows
// with its size alone. And the file layer under the hives', which tests replace to watch every write.
#pragma once
#include <cstdint>

struct sqlite3_vfs;

namespace kesmo::registry {

// Statements this process has run on hive files.
uint64_t StatementsRun();

// Puts `lower` under the hives' file layer in place of SQLite's unix layer (nullptr: back to it), for the
// files opened from now on (the connections open are closed first); `lower` passes every call on to the
// unix layer in the end.
void SetLowerFileLayer(sqlite3_vfs* lower);

}  // namespace kesmo::registry
