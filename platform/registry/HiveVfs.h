// The file layer hives are opened through (internal to the registry area): SQLite's own, plus the commit
// file beside each hive ("<hive>-commit") that orders writers, marks a commit under way and shares a
// change sequence between processes without a system call per read.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_vfs;

namespace kesmo::registry {

// Puts `lower` under this layer in place of SQLite's unix layer (nullptr: back to it), for files opened from
// now on (tests watch every write this way). No connection may be open across the change: its journal's
// space was sized for the old layer.
void UseLowerFileLayer(sqlite3_vfs* lower);

// One registry call on this thread, while it lives: a commit file found whole once in it is not asked
// again by the layer's own checks (taking SQLite's lock, reading the sequence) until the call waits for a
// lock or its turn; a commit's touches of the words (first page, sync, unlock) still ask each time.
class RegistryCall {
  public:
    RegistryCall();
    ~RegistryCall();
    RegistryCall(const RegistryCall&) = delete;
    RegistryCall& operator=(const RegistryCall&) = delete;

  private:
    uint64_t outer_;
};

// The commit file of a hive file.
std::string CommitFileOf(const std::string& hive);

// Creates the commit file of an existing hive when it is missing, with the hive's mode and owner; false
// (errno set) when it cannot be made.
bool EnsureCommitFile(const std::string& hive, const struct stat& hiveStat);

// `schema` names the hive on its connection: "main", or the name a hive attached to another hive's
// connection goes by (SQLite opens an attached database as a main database file, so it has its own
// commit file here as well).

// The hive's change sequence: moves at every commit through this layer, in any process, and is odd while
// a commit is under way or after a writer died in one. Nothing when the hive has no commit file, or the one
// mapped was cut short or left the folder.
std::optional<uint64_t> CommitSequence(sqlite3* db, const char* schema = "main");

// The same sequence read straight from the mapped commit file, without a call into SQLite: the word stays
// valid until the next call here. First the mapping is checked (one fstat; the file's name too for
// CommitCheck::Name): a commit file removed, replaced or cut short is dropped and the one in the folder now,
// if whole, mapped instead, and `moved` is set, since what the old words said tells nothing of the hive
// since. nullptr when the hive has no commit file (yet).
enum class CommitCheck { Mapping, Name };
const uint64_t* CommitSequenceWord(sqlite3* db, bool& moved, CommitCheck check);
uint64_t ReadSequence(const uint64_t* word);

// Waits until no other writer of the hive's file holds it, in about the order writers asked, as long as the
// turn keeps passing from one writer to the next (the turn is taken on the commit file in the folder now; a
// writer's first page write also moves that one's words, never those of a file removed or replaced): Busy
// when one writer kept it longer than `bound` (one stopped in its write, say), Unused when the hive has no
// commit file this process may write (it then relies on SQLite's busy wait alone).
enum class Turn { Taken, Unused, Busy };
Turn AcquireWriteTurn(sqlite3* db, const char* schema, std::chrono::milliseconds bound);
void ReleaseWriteTurn(sqlite3* db, const char* schema = "main");

}  // namespace kesmo::registry
