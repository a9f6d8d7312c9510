#pragma once
// The match as undo and the match file know it: the whole state of the board, the changes that led
// to it (newest last, each with the state just before it), and the file in the data directory that
// keeps, per scoring mode, the match of the last visit and one earlier match.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Everything an undo restores.
struct MatchState {
  std::array<std::int32_t, 4> scoreSL{}, scoreSR{}, scoreAL{}, scoreAR{};
  std::int32_t gameQ = 0;
  bool flgPointPlus = true;
  bool flgBarSideLeft = true;
  bool powerplayL = false, powerplayR = false;
  // The clock: the selected preset, the length last loaded, the time left and whether it runs.
  std::int32_t selectTimeSet = 0;
  std::int32_t timerTimeS = 0;
  std::int32_t timerTime = 0;
  bool flgStart = false;
  std::int64_t elapsedMicros = 0;  // the stopwatch
  // The engine clock when the state was taken; a running clock restored later counts the time since.
  std::int64_t takenAtMicros = 0;

  // Same board and clock. The stopwatch of a clock that runs in both is not compared: it moves on
  // by itself and no change keeps it running while moving it.
  bool sameAs(const MatchState& o) const;
  std::int32_t totalL() const;
  std::int32_t totalR() const;
};

enum class ChangeKind {
  Point,       // a point added or taken away
  PowerPlay,   // a FAST5 power-play switch
  Quarter,     // the quarter button
  Clear,       // the clear button
  Preset,      // a preset length loaded
  Reset,       // the reset button
  Length,      // a length typed on the wheels
  Start,       // the clock started
  Pause,       // the clock paused
  CentrePass,  // the centre-pass marker moved by hand
  Earlier,     // the match of an earlier visit, at the bottom of the history
};

struct Match;

// One change that undo can take back: what it was, the short text the undo control shows for it,
// and the state just before it. An Earlier entry holds the earlier match instead.
struct Change {
  ChangeKind kind = ChangeKind::Point;
  std::string label;
  MatchState before;
  std::shared_ptr<const Match> earlier;
  // When the change was made: the wall clock (milliseconds since 1970, UTC) and the game clock as
  // it showed then (hundredths left; the quarter is before.gameQ).
  std::int64_t wallMs = 0;
  std::int32_t clock = 0;
  // An Earlier entry: the id of that match in the match history.
  std::string earlierId;
};

struct Match {
  MatchState state;
  std::vector<Change> history;  // never holds an Earlier entry
};

// What the match file keeps for one scoring mode.
struct StoredMode {
  std::optional<Match> current;  // the match of the last visit, as it stood when last written
  std::optional<Match> earlier;  // the one earlier match
};
using StoredMatches = std::array<StoredMode, 3>;  // by scoring mode: NORMAL, SIMPLE, FAST5

// The file "match.json" that earlier versions kept in the data directory; the match history
// (match_history.h) imports it once and never writes it again. Written whole and atomically (the same writer as
// the preferences) after every change; read with the same care: a missing file is no match, a
// damaged one (unreadable, not JSON, nested too deeply, wrong shape or values out of range) is moved
// aside to "match.json.corrupt-<N>" with a warning and no match is restored. A clock that was
// running when the file was written comes back paused at the time it showed then.
class MatchFile {
 public:
  static constexpr std::size_t kMaxBytes = 16u << 20;
  static constexpr int kMaxDepth = 64;

  explicit MatchFile(std::filesystem::path file);
  StoredMatches load();
  // false when the write failed (logged once per failure streak) or when a damaged file that could
  // not be moved aside is in the way (it is never written over).
  bool save(const StoredMatches& matches);
  const std::filesystem::path& path() const { return file_; }

  // The JSON text of the file and its reading; `problem` says what is wrong ("" when it is fine).
  static std::string format(const StoredMatches& matches);
  static StoredMatches parse(const std::string& text, std::string& problem);

 private:
  std::filesystem::path file_;
  bool writable_ = true;
  bool lastWriteOk_ = true;
};

}  // namespace app
