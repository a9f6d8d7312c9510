#pragma once
// The match history: every match that had at least one change, kept in the data directory across
// visits, kills and restarts, newest first, up to kMaxKept over all scoring modes (only past that is
// the oldest dropped).
//
// Files: one file per match, "matches/m-<start ms>-<id>.json" in the data directory, each written
// whole and atomically (temporary file, fsync, rename) by a writer thread. One file per match rather
// than one file for all: a change rewrites only its own match (a few KB) instead of 200 matches with
// their change logs (tens of MB), a damaged file costs one match and not the whole history, and two
// instances on one data directory each write only the matches they changed, so neither overwrites
// the other's. No index is needed: each file names its match's start in its name (so the listing
// is in order) and holds all of its match. Reading is bounded like every reader of the app (size,
// nesting depth, number of values); a damaged file is moved aside ("....corrupt-<N>") and never
// written over; a file that could not be opened for a passing reason (permission denied, too many
// open files, an I/O error) is kept, said in the log, and read again at the next refresh.
//
// Within a process the history in memory wins: a match this process stored is never replaced by
// what the file holds (a full or read-only directory keeps the board through a MENU trip); matches
// of other instances are read in at every refresh().
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/io/background_writer.h"
#include "platform/io/files.h"
#include "scoreboard/match.h"

namespace app {

// One kept match.
struct MatchRecord {
  std::string id;                 // 128 random bits, base64url (22 characters); stable for its life
  int mode = 0;                   // GlobalStatus::SCORE_MODE: NORMAL 0, SIMPLE 1, FAST5 2
  std::int64_t startedWallMs = 0; // wall clock of its first change, ms since 1970 (UTC)
  bool finished = false;          // the fourth quarter's time-up was reached
  std::int32_t colorL = 0, colorR = 1;  // the teams' colour indexes while it was scored
  // The teams' names while it was scored ("" for a team named after its colour). Optional in the
  // file: files without them, or with a bad one, read as the colours' names.
  std::string nameL, nameR;
  Match match;                    // the board as last stored, and its change log (oldest first)
  // When it was last stored: the wall clock (ms since 1970) and the monotonic clock (microseconds
  // since boot). A clock that ran then runs on from these.
  std::int64_t savedWallMs = 0;
  std::int64_t savedMonoMicros = 0;
  // The file name (in the history's folder) of the capture of its last time-up ("" when none).
  std::string capture;
  // Stored by this process: match.state.takenAtMicros and the changes' before-states are times of
  // this process's engine clock. False for a match read from a file.
  bool local = false;

  std::int32_t totalL() const { return match.state.totalL(); }
  std::int32_t totalR() const { return match.state.totalR(); }
};

class MatchHistory {
 public:
  static constexpr std::size_t kMaxKept = 200;
  // A match longer than this keeps its newest changes (a real match has a few hundred).
  static constexpr std::size_t kMaxChanges = 2000;
  // The reader's bounds for one match file: far above a match of kMaxChanges changes (about 300 KB).
  static constexpr std::size_t kMaxFileBytes = 2u << 20;
  static constexpr std::size_t kMaxValues = 200000;
  static constexpr int kMaxDepth = 16;
  // Scores and lengths: the writer caps where the reader refuses.
  static constexpr std::int32_t kMaxScore = 1'000'000;
  static constexpr std::int32_t kMaxLength = 100 * 6000 * 100;

  // The process's history of the data directory `dataDir` (made and read at its first use).
  static MatchHistory& of(const std::filesystem::path& dataDir);
  // Flushes the writes of every history made so far (the app's end, SIGINT, SIGTERM).
  static void flushAll();
  // Flushes and forgets every history: the next of() reads the files again, as a new start of the
  // app would (for tests).
  static void closeAll();

  // Reads, for about `budgetMs`, kept matches of `dataDir` that this process has not read yet, so
  // that the screen which first shows the history (after a fade, whose frames call this) finds them
  // read; its of() reads the rest. Nothing once the history was read whole: from then on of()'s
  // users refresh it (as they do after of(): a file changed or gone since it was read is seen then).
  static void readAhead(const std::filesystem::path& dataDir, double budgetMs);

  explicit MatchHistory(std::filesystem::path dataDir);
  ~MatchHistory();

  // Reads the files that are new or changed since the last refresh (other instances' matches,
  // files kept after a passing failure); this process's own matches stay as they are in memory.
  void refresh();

  // Every kept match, newest start first. The pointers stay valid until the history changes.
  std::vector<const MatchRecord*> newestFirst() const;
  const MatchRecord* find(const std::string& id) const;
  // The newest match of `mode`, or the newest that started before `than` (by start, then id).
  const MatchRecord* latest(int mode) const;
  const MatchRecord* olderThan(int mode, const MatchRecord& than) const;

  // Stores a match (new or changed), written off the frame. A match beyond kMaxChanges keeps its
  // newest changes; scores beyond kMaxScore are stored as kMaxScore.
  void put(MatchRecord record);
  // Stores the picture of a match's time-up beside it; the record names it from then on.
  void putCapture(const std::string& id, std::vector<std::uint8_t> png);
  // Deletes a kept match and its files; returns the record (for a restore), or nullopt.
  std::optional<MatchRecord> remove(const std::string& id);
  // Puts a removed match back as it was.
  void restore(MatchRecord record) { put(std::move(record)); }

  // Waits for every write posted so far.
  void flush();
  std::size_t pendingWrites() const { return writer_.pending(); }
  // "" while storing works; otherwise what is wrong, worded for the scorer ("the data directory is
  // full", "... is read-only", "... cannot be written"): set by a failed write, cleared by the next
  // write that succeeds.
  std::string storeProblem();

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path fileOf(const MatchRecord& r) const;

  // The text of a match's file and its careful reading; `problem` says what is wrong.
  static std::string format(const MatchRecord& r);
  static bool parse(const std::string& text, MatchRecord& out, std::string& problem);
  // 128 random bits from the system, base64url without padding.
  static std::string newId();
  static std::int64_t wallNowMs();
  // Tests move the wall clock (a phone restarted later, a clock set back): ms added to it.
  static inline std::int64_t wallOffsetMsForTests = 0;
  static std::int64_t monoNowMicros();

 private:
  struct Entry {
    MatchRecord record;
    std::filesystem::path file;  // where it is (or will be) stored
    std::optional<platform::FileStamp> stamp;  // when it was read (none: read again at the next refresh)
  };
  struct Deferred {};
  // Made with nothing read yet: readAhead reads in parts, the first of() reads the rest.
  MatchHistory(std::filesystem::path dataDir, Deferred);
  // The first of() after readAhead: what is left read, and the legacy file taken in.
  void finishFirstRead();
  // Reads unread files until `until`; true when none is left.
  bool readSome(std::chrono::steady_clock::time_point until);
  void importLegacyFile();
  void readFile(const std::filesystem::path& file);
  void trim();
  void write(MatchRecord record, std::filesystem::path file);
  void noteWrite(bool ok, int err, const std::string& error);
  Entry* entry(const std::string& id);

  std::filesystem::path dataDir_, folder_;
  // Made by readAhead and not yet read whole; whether its folder was missing when it was made.
  bool readInParts_ = false, freshFolder_ = false;
  std::vector<Entry> entries_;  // unordered; sorted on demand
  // Matches this process deleted: their files may still be there until the writer removes them.
  std::set<std::string> removed_;
  // Files kept after a passing failure, read again at the next refresh (and logged once).
  std::vector<std::filesystem::path> retry_;
  mutable std::mutex statusMutex_;
  std::string storeProblem_;
  std::vector<std::pair<bool, std::string>> pendingLog_;  // (info, line), from the writer's thread
  void drainLog();
  bool lastWriteOk_ = true;
  platform::BackgroundWriter writer_;
};

}  // namespace app
