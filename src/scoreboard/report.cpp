// The match record: the report made from a match's state and change log, its share text and CSV.
#include "scoreboard/report.h"

#include <cstdio>
#include <ctime>
#include <numeric>

namespace app {

namespace {

int sum(const std::array<int, 4>& a) { return std::accumulate(a.begin(), a.end(), 0); }

// The state keeps its quarter counts as fixed-width integers and the reports keep plain int, so
// the four values are copied across one by one.
std::array<int, 4> widen(const std::array<std::int32_t, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// Writes all four quarters, played or not, so an unplayed one reads "0-0". With the joiner " | "
// and the prefix on, 8-7 and 9-6 start the line as "Q1 8-7 | Q2 9-6"; the joiner goes before each
// quarter but the first.
std::string quarterScores(const MatchReport& r, const char* joiner, bool prefix) {
  std::string out;
  for (std::size_t q = 0; q < 4; ++q) {
    if (q) out += joiner;
    if (prefix) out += "Q" + std::to_string(q + 1) + " ";
    out += std::to_string(r.left.quarters[q]) + "-" + std::to_string(r.right.quarters[q]);
  }
  return out;
}

// Local time with the year first, so the dates of a CSV column sort as text. A missing time, or
// one that localtime_r can't convert, gives an empty field instead of a made-up date.
std::string isoDate(std::optional<std::int64_t> t) {
  if (!t) return {};
  std::time_t tt = static_cast<std::time_t>(*t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return {};
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// The comma goes before each field except the first, so an empty field still holds its column.
// Quoting is left to csvField, which each field passes through.
void row(std::string& out, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) out += ',';
    first = false;
    out += csvField(f);
  }
  out += "\r\n";
}

}  // namespace

std::vector<LoggedChange> changeLogOf(const Match& match) {
  std::vector<LoggedChange> log;
  log.reserve(match.history.size());
  for (std::size_t i = 0; i < match.history.size(); ++i) {
    const Change& c = match.history[i];
    // The skipped entry still does its work: the lookup below goes by the index in the history,
    // not in the log, so the change before it takes its "after" from this entry's "before".
    if (c.kind == ChangeKind::Earlier) continue;
    // With three entries, change 0 ends where change 1 begins, change 1 where change 2 begins, and
    // change 2 at match.state. The bound check keeps the last one from reading past the end.
    const MatchState& after = i + 1 < match.history.size() ? match.history[i + 1].before : match.state;
    log.push_back(LoggedChange{c.kind, c.before, after, false});
  }
  return log;
}

// Builds the totals from the state and the goals from the change log, two separate paths. A log
// that starts late or is empty leaves the totals and quarter scores right and only shortens the
// list of goals.
MatchReport buildReport(const ReportSource& src) {
  MatchReport r;
  r.mode = src.mode;
  r.id = src.id;
  r.startedAt = src.startedAt;
  r.finished = src.finished;
  r.quarter = src.state.gameQ;
  // A team without a name goes by its colour, and this name is the one used in the score line, the
  // share text and the CSV.
  r.left.name = src.nameL.empty() ? colourName(src.colourL) : src.nameL;
  r.right.name = src.nameR.empty() ? colourName(src.colourR) : src.nameR;
  r.left.colour = src.colourL;
  r.right.colour = src.colourR;

  // The scores come from the state itself, which is what the board shows.
  const MatchState& s = src.state;
  r.left.gs = widen(s.scoreSL);
  r.left.ga = widen(s.scoreAL);
  r.right.gs = widen(s.scoreSR);
  r.right.ga = widen(s.scoreAR);
  for (std::size_t q = 0; q < 4; ++q) {
    // A quarter is the shooter's points plus the attack's, and the totals below add up these
    // quarters, so the two can't disagree.
    r.left.quarters[q] = s.scoreSL[q] + s.scoreAL[q];
    r.right.quarters[q] = s.scoreSR[q] + s.scoreAR[q];
  }
  r.left.total = sum(r.left.quarters);
  r.right.total = sum(r.right.quarters);

  // The progressive score: the log's changes that still count, from the last CLEAR on.
  std::vector<const LoggedChange*> live;
  // The order of the tests matters: an undone CLEAR is skipped before it can empty the list, so
  // the changes before it still count. The pointers lead into src.changes, which stays unchanged
  // for the whole call.
  for (const LoggedChange& c : src.changes) {
    if (c.undone) continue;
    if (c.kind == ChangeKind::Clear) live.clear();
    else live.push_back(&c);
  }
  // A power play counts for a quarter in which points were booked with it on, or in which it was
  // switched on and left on; switched on and off again without a shot, it is none.
  unsigned usedL = 0, usedR = 0, onL = 0, onR = 0;
  // Sets the bit of the state's quarter for each side with its power play on: gameQ 2 gives 1 << 2
  // = 4, the third quarter. The range check comes first because a shift by a negative count is
  // undefined.
  auto markUsed = [&](const MatchState& st) {
    if (st.gameQ < 0 || st.gameQ > 3) return;
    if (st.powerplayL) usedL |= 1u << st.gameQ;
    if (st.powerplayR) usedR |= 1u << st.gameQ;
  };
  std::array<std::array<int, 3>, 4> shotsL{}, shotsR{};
  int runL = 0, runR = 0;
  // The running score starts from what stood before the first live change, not from 0-0. If that
  // was 5-3, a left goal reads 6-3.
  if (!live.empty()) {
    runL = live.front()->before.totalL();
    runR = live.front()->before.totalR();
  }
  const bool fast5 = src.mode == 2;
  const bool normal = src.mode == 0;
  for (const LoggedChange* c : live) {
    if (fast5) {
      // The state before the point tells whether the power play was on when it was booked.
      // Corrections are Point changes too and mark the quarter in the same way.
      if (c->kind == ChangeKind::Point) markUsed(c->before);
      if (c->kind == ChangeKind::PowerPlay && c->after.gameQ >= 0 && c->after.gameQ <= 3) {
        const unsigned bit = 1u << c->after.gameQ;
        // Only the side whose flag moved is touched, and only in the quarter of the switch. On and
        // then off within Q2 sets and clears bit 1; a point booked in between has already set it
        // in usedL, which is not cleared here.
        if (c->after.powerplayL != c->before.powerplayL) onL = c->after.powerplayL ? onL | bit : onL & ~bit;
        if (c->after.powerplayR != c->before.powerplayR) onR = c->after.powerplayR ? onR | bit : onR & ~bit;
      }
    }
    // The other kinds matter only for the power play bits above; they add no row to the
    // progressive score.
    if (c->kind != ChangeKind::Point) continue;
    struct Line {
      const std::array<std::int32_t, 4>& b;
      const std::array<std::int32_t, 4>& a;
      bool left;
      const char* shooter;
    };
    // Compares the four score arrays before and after the change. Each quarter that moved becomes
    // its own goal, so the report needs no record of which button was pressed. The references
    // point into the logged change, which outlives the loop.
    for (Line line : {Line{c->before.scoreSL, c->after.scoreSL, true, "GS"},
                      Line{c->before.scoreAL, c->after.scoreAL, true, "GA"},
                      Line{c->before.scoreSR, c->after.scoreSR, false, "GS"},
                      Line{c->before.scoreAR, c->after.scoreAR, false, "GA"}}) {
      for (std::size_t q = 0; q < 4; ++q) {
        const int d = line.a[q] - line.b[q];
        if (d == 0) continue;
        ReportGoal g;
        g.left = line.left;
        g.points = d;
        g.quarter = int(q);
        g.clock = c->before.timerTime;
        if (normal) g.shooter = line.shooter;
        if (fast5) {
          // The shot's own points: a power play doubles what it books.
          const bool pp = line.left ? c->before.powerplayL : c->before.powerplayR;
          int shot = d < 0 ? -d : d;
          // With the power play on, booked 2, 4 and 6 become shots of 1, 2 and 3. An odd
          // difference can't be a doubled shot and stays as it is, such as -1 when a correction of
          // 2 met a quarter with 1 point and stopped at zero.
          if (pp && shot % 2 == 0) shot /= 2;
          // A difference outside 1 to 3 belongs to no shot: the goal is kept with an empty
          // shooter, and no shot is counted.
          if (shot >= 1 && shot <= 3) {
            g.shooter = std::to_string(shot);
            int& n = (line.left ? shotsL : shotsR)[q][std::size_t(shot - 1)];
            // A correction takes one shot of that size back, but never below zero, since the shot
            // it cancels may lie before the start of the log.
            n = d > 0 ? n + 1 : (n > 0 ? n - 1 : 0);
          }
        }
        (line.left ? runL : runR) += d;
        // Read after this goal's points were added, so the row shows the score as it stood once
        // the goal counted.
        g.runningL = runL;
        g.runningR = runR;
        r.goals.push_back(std::move(g));
      }
    }
  }
  if (fast5) {
    // A quarter counts by either rule: points booked with the power play on, or switched on and
    // left on.
    r.left.powerPlayQuarters = usedL | onL;
    r.right.powerPlayQuarters = usedR | onR;
    r.left.shots = shotsL;
    r.right.shots = shotsR;
  }
  return r;
}

std::string modeName(int mode) {
  switch (mode) {
    case 0: return "NORMAL";
    case 1: return "SIMPLE";
    case 2: return "FAST5";
    default: return "MATCH";
  }
}

std::string formatDate(std::optional<std::int64_t> startedAt) {
  if (!startedAt) return {};
  std::time_t tt = static_cast<std::time_t>(*startedAt);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return {};
  // tm_mon runs from 0 to 11 and tm_year counts from 1900, so the month indexes the table directly
  // and the year needs 1900 added.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d %s %d %02d:%02d", tm.tm_mday, kMonths[tm.tm_mon % 12], tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min);
  return buf;
}

// Drops the part of a second: 4399 hundredths give 43 s and "0:43". Minutes are not padded and not
// wrapped at an hour, and a negative time reads "0:00".
std::string formatClock(std::int32_t hundredths) {
  if (hundredths < 0) hundredths = 0;
  const int s = int(hundredths / 100);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

// Bit q stands for quarter q + 1, so 10 (binary 1010) gives "Q2 Q4". Bits above the fourth are
// ignored.
std::string powerPlayText(unsigned quarters) {
  std::string out;
  for (int q = 0; q < 4; ++q) {
    if (!(quarters & (1u << q))) continue;
    if (!out.empty()) out += ' ';
    out += "Q" + std::to_string(q + 1);
  }
  return out;
}

std::string scoreLine(const MatchReport& r) {
  return r.left.name + " " + std::to_string(r.left.total) + " - " + std::to_string(r.right.total) + " " +
         r.right.name;
}

// The first three lines are the same for each mode; the last line depends on it. A SIMPLE match,
// which tells no shooters apart, ends after the quarter scores.
std::string shareText(const MatchReport& r) {
  std::string out = modeName(r.mode);
  const std::string date = formatDate(r.startedAt);
  if (!date.empty()) out += " - " + date;
  out += "\n" + scoreLine(r) + " (" +
         (r.finished ? std::string("final") : "in progress, Q" + std::to_string(r.quarter + 1)) + ")\n";
  out += quarterScores(r, " | ", true) + "\n";
  if (r.mode == 0) {
    auto shooters = [](const TeamReport& t) {
      return t.name + " GS " + std::to_string(sum(t.gs)) + " GA " + std::to_string(sum(t.ga));
    };
    out += shooters(r.left) + " | " + shooters(r.right) + "\n";
  } else if (r.mode == 2) {
    // Adds up the shots over the quarters by their own size, so the counts don't give the points
    // directly: a 2 point shot under a power play booked 4 but counts once under "2pt". A team
    // without a power play shows "-".
    auto team = [](const TeamReport& t) {
      std::array<int, 3> n{};
      for (const auto& q : t.shots)
        for (std::size_t k = 0; k < 3; ++k) n[k] += q[k];
      std::string line = t.name + " 1pt " + std::to_string(n[0]) + " 2pt " + std::to_string(n[1]) + " 3pt " +
                         std::to_string(n[2]);
      const std::string pp = powerPlayText(t.powerPlayQuarters);
      line += " PP " + (pp.empty() ? std::string("-") : pp);
      return line;
    };
    out += team(r.left) + " | " + team(r.right) + "\n";
  }
  return out;
}

// The apostrophe goes in before the test for quoting, so it ends up inside the quotes: =1,2
// becomes "'=1,2" with its quotes. Inner quotes are doubled. Numbers pass through here as well, so
// a negative one would get the apostrophe; matchesCsv writes points without a sign.
std::string csvField(std::string_view text) {
  std::string f(text);
  if (!f.empty() && (f[0] == '=' || f[0] == '+' || f[0] == '-' || f[0] == '@' || f[0] == '\t' || f[0] == '\r'))
    f.insert(f.begin(), '\'');
  if (f.find_first_of(",\"\r\n") == std::string::npos) return f;
  std::string out = "\"";
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// The header, the match row and the goal row must keep the same 22 columns in the same order. A
// new column needs a value or an empty field in all three.
std::string matchesCsv(const std::vector<MatchReport>& reports) {
  std::string out;
  // Quarter scores are two number columns each: "8-7" in one field reads as a date in spreadsheets.
  row(out, {"record", "match_id", "date", "mode", "team_left", "team_right", "team", "shooter_or_points", "points",
            "quarter", "clock", "score_left", "score_right", "status", "q1_left", "q1_right", "q2_left", "q2_right",
            "q3_left", "q3_right", "q4_left", "q4_right"});
  for (const MatchReport& r : reports) {
    const std::string date = isoDate(r.startedAt);
    const std::string mode = modeName(r.mode);
    std::array<std::string, 8> q;
    for (std::size_t i = 0; i < 4; ++i) {
      // Left and right alternate as in the header: the third quarter (i = 2) fills q[4] and q[5].
      q[2 * i] = std::to_string(r.left.quarters[i]);
      q[2 * i + 1] = std::to_string(r.right.quarters[i]);
    }
    row(out, {"match", r.id, date, mode, r.left.name, r.right.name, "", "", "", "Q" + std::to_string(r.quarter + 1),
              "", std::to_string(r.left.total), std::to_string(r.right.total), r.finished ? "final" : "in progress",
              q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7]});
    for (const ReportGoal& g : r.goals) {
      // A correction (POINT-) is its own row with the points it took off; the running score shows it.
      const int points = g.points < 0 ? -g.points : g.points;
      // SIMPLE goals have no shooter, so this column falls back to the points, which is also what
      // its header name allows for.
      const std::string what = g.shooter.empty() ? std::to_string(points) : g.shooter;
      row(out, {g.points < 0 ? "correction" : "goal", r.id, date, mode, r.left.name, r.right.name,
                g.left ? r.left.name : r.right.name, what, std::to_string(points), "Q" + std::to_string(g.quarter + 1),
                formatClock(g.clock), std::to_string(g.runningL), std::to_string(g.runningR), "", "", "", "", "", "",
                "", "", ""});
    }
  }
  return out;
}

}  // namespace app
