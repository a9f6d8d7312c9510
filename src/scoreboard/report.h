#pragma once
// The record of one match as a league or a team chat receives it, made from the match's state and
// its change log: the score by quarter, the shooters' goals (NORMAL), the shots and power plays
// (FAST5), and the progressive score, every goal with its quarter and the clock time it was booked
// at. From it: the share text, the CSV rows and the scoresheet's content. Pure code: no engine.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scoreboard/match.h"
#include "util/team_name.h"

namespace app {

// One entry of a match's change log as the report reads it.
struct LoggedChange {
  ChangeKind kind = ChangeKind::Point;
  MatchState before;
  MatchState after;
  bool undone = false;  // taken back later: not part of the match
};

// Everything a report is made of.
struct ReportSource {
  int mode = 0;  // 0 NORMAL, 1 SIMPLE, 2 FAST5
  std::string id;  // the match's id, "" when it has none
  std::optional<std::int64_t> startedAt;  // wall clock, seconds since 1970
  bool finished = false;
  std::string nameL, nameR;
  int colourL = 0, colourR = 1;
  MatchState state;  // as it stands now
  std::vector<LoggedChange> changes;  // oldest first
};

// The change log of today's match: each change's "after" is the next change's "before", and the
// last change's is the match's state.
std::vector<LoggedChange> changeLogOf(const Match& match);

struct ReportGoal {
  bool left = true;
  // NORMAL: "GS" or "GA"; FAST5: "1", "2" or "3" (the shot's points); SIMPLE: "".
  std::string shooter;
  int points = 0;  // what the score moved by (negative for a correction)
  int quarter = 0;  // 0..3
  std::int32_t clock = 0;  // the clock's time left when it was booked, hundredths of a second
  int runningL = 0, runningR = 0;  // the score after it
};

struct TeamReport {
  std::string name;
  int colour = 0;
  int total = 0;
  std::array<int, 4> quarters{};  // the team's points in each quarter
  std::array<int, 4> gs{}, ga{};  // NORMAL: the shooters' goals per quarter
  // FAST5: the 1, 2 and 3 point shots scored in each quarter.
  std::array<std::array<int, 3>, 4> shots{};
  // FAST5: the quarters with this team's power play on (bit q for quarter q + 1).
  unsigned powerPlayQuarters = 0;
};

struct MatchReport {
  int mode = 0;
  std::string id;
  std::optional<std::int64_t> startedAt;
  bool finished = false;
  int quarter = 0;  // the quarter the match stands in
  TeamReport left, right;
  std::vector<ReportGoal> goals;  // the progressive score, oldest first
};

MatchReport buildReport(const ReportSource& source);

// "NORMAL", "SIMPLE", "FAST5".
std::string modeName(int mode);
// "25 Dec 2026 10:30" in local time; "" without a time.
std::string formatDate(std::optional<std::int64_t> startedAt);
// The clock's time left as the report writes it: "7:12", "0:05".
std::string formatClock(std::int32_t hundredths);
// "Q2" or "Q2 Q4"; "" for none.
std::string powerPlayText(unsigned quarters);
// "RED 34 - 28 BLUE".
std::string scoreLine(const MatchReport& report);

// The share text, plain lines for any chat:
//   NORMAL - 25 Dec 2026 10:30
//   RED 34 - 28 BLUE (final)
//   Q1 8-7 | Q2 9-6 | Q3 8-8 | Q4 9-7
//   RED GS 20 GA 14 | BLUE GS 18 GA 10
std::string shareText(const MatchReport& report);

// A CSV field: RFC 4180 quoting where needed; a field a spreadsheet would run as a formula (one that
// starts with '=', '+', '-', '@', a tab or a carriage return) starts with "'".
std::string csvField(std::string_view text);
// The CSV of the matches: a header, then per match one row of totals and quarter scores and one row
// per goal. CRLF line ends, UTF-8 with no byte-order mark.
std::string matchesCsv(const std::vector<MatchReport>& reports);

}  // namespace app
