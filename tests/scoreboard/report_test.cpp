// The match record: the report made from change logs (taken-back goals, POINT- corrections, FAST5
// power plays, a quarter changed back, CLEAR), the share text, team names made fit to keep, and the
// CSV against hostile team names; and the report of a match played on the real board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "scoreboard/match_history.h"
#include "scoreboard/report.h"
#include "scoreboard_fixture.h"

using app::ChangeKind;
using app::LoggedChange;
using app::MatchState;
using app::ReportSource;

namespace {

// Keeps a match state and logs every change made to it, the way the board does.
struct Scorer {
  ReportSource src;
  MatchState s;
  explicit Scorer(int mode) {
    src.mode = mode;
    s.timerTime = s.timerTimeS = 600 * 100;
  }
  void log(ChangeKind kind, const MatchState& before) { src.changes.push_back(LoggedChange{kind, before, s, false}); }
  // A goal (or, with negative points, a POINT- correction) for the left or right team, to the
  // shooter ('S') or the attack ('A'), at the clock's time left in seconds.
  Scorer& goal(bool left, char who, int points, int clockSeconds = 0) {
    const MatchState before = [&] {
      MatchState b = s;
      if (clockSeconds) b.timerTime = clockSeconds * 100;
      return b;
    }();
    s.timerTime = before.timerTime;
    auto& a = who == 'S' ? (left ? s.scoreSL : s.scoreSR) : (left ? s.scoreAL : s.scoreAR);
    auto& cell = a[std::size_t(s.gameQ)];
    cell = points > 0 ? cell + points : (cell > -points ? cell + points : 0);
    log(ChangeKind::Point, before);
    return *this;
  }
  // A FAST5 shot as the board books it: doubled by the team's power play.
  Scorer& shot(bool left, int points) { return goal(left, 'S', (left ? s.powerplayL : s.powerplayR) ? 2 * points : points); }
  Scorer& quarter(int q) {
    const MatchState before = s;
    s.gameQ = q;
    log(ChangeKind::Quarter, before);
    return *this;
  }
  Scorer& powerPlay(bool left, bool on) {
    const MatchState before = s;
    (left ? s.powerplayL : s.powerplayR) = on;
    log(ChangeKind::PowerPlay, before);
    return *this;
  }
  Scorer& clear() {
    const MatchState before = s;
    s.scoreSL = s.scoreSR = s.scoreAL = s.scoreAR = {};
    s.gameQ = 0;
    log(ChangeKind::Clear, before);
    return *this;
  }
  // Takes back the newest change that still counts, as a history that keeps taken-back entries
  // does: the entry stays, marked.
  Scorer& undo() {
    for (auto it = src.changes.rbegin(); it != src.changes.rend(); ++it) {
      if (it->undone) continue;
      it->undone = true;
      s = it->before;
      break;
    }
    return *this;
  }
  app::MatchReport report() {
    src.state = s;
    return app::buildReport(src);
  }
};

struct UtcZone {
  UtcZone() {
    const char* tz = std::getenv("TZ");
    if (tz) old = tz, had = true;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had) setenv("TZ", old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string old;
  bool had = false;
};

// 25 Dec 2026 10:30 UTC.
constexpr std::int64_t kChristmasMorning = 1798194600;

std::string goalsText(const app::MatchReport& r) {
  std::string out;
  for (const auto& g : r.goals)
    out += std::string(g.left ? "L" : "R") + g.shooter + (g.points > 0 ? "+" : "") + std::to_string(g.points) + " Q" +
           std::to_string(g.quarter + 1) + " " + app::formatClock(g.clock) + " " + std::to_string(g.runningL) + "-" +
           std::to_string(g.runningR) + ";";
  return out;
}

}  // namespace

// The progressive score of NORMAL: taken-back goals are no goals, a POINT- correction is a row
// of its own that lowers the running score, and a quarter changed back books into that quarter.
TEST(MatchReport, ProgressiveScoreFollowsTheLogThatStillCounts) {
  struct Case {
    const char* what;
    void (*play)(Scorer&);
    const char* goals;
    std::array<int, 4> quartersL, quartersR;
  };
  const Case cases[] = {
      {"goals with their quarter and clock",
       [](Scorer& m) { m.goal(true, 'S', 1, 590).goal(false, 'A', 1, 432).quarter(1).goal(true, 'A', 1, 65); },
       "LGS+1 Q1 9:50 1-0;RGA+1 Q1 7:12 1-1;LGA+1 Q2 1:05 2-1;", {1, 1, 0, 0}, {1, 0, 0, 0}},
      {"an undone goal is no goal",
       [](Scorer& m) { m.goal(true, 'S', 1, 500).goal(false, 'S', 1, 400).undo().goal(false, 'A', 1, 300); },
       "LGS+1 Q1 8:20 1-0;RGA+1 Q1 5:00 1-1;", {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"undo of everything leaves no goal",
       [](Scorer& m) { m.goal(true, 'S', 1).goal(true, 'S', 1).undo().undo(); }, "", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"a POINT- correction",
       [](Scorer& m) { m.goal(true, 'S', 1, 500).goal(true, 'S', 1, 400).goal(true, 'S', -1, 300); },
       "LGS+1 Q1 8:20 1-0;LGS+1 Q1 6:40 2-0;LGS-1 Q1 5:00 1-0;", {1, 0, 0, 0}, {0, 0, 0, 0}},
      {"a quarter changed back books into that quarter",
       [](Scorer& m) { m.quarter(1).quarter(2).quarter(1).goal(false, 'S', 1, 100); },
       "RGS+1 Q2 1:40 0-1;", {0, 0, 0, 0}, {0, 1, 0, 0}},
      {"a quarter change taken back",
       [](Scorer& m) { m.quarter(1).undo().goal(true, 'S', 1, 100); }, "LGS+1 Q1 1:40 1-0;", {1, 0, 0, 0},
       {0, 0, 0, 0}},
      {"CLEAR starts the match again",
       [](Scorer& m) { m.goal(true, 'S', 1, 500).clear().goal(false, 'S', 1, 400); }, "RGS+1 Q1 6:40 0-1;",
       {0, 0, 0, 0}, {1, 0, 0, 0}},
      {"a CLEAR taken back keeps what came before",
       [](Scorer& m) { m.goal(true, 'S', 1, 500).clear().undo().goal(false, 'S', 1, 400); },
       "LGS+1 Q1 8:20 1-0;RGS+1 Q1 6:40 1-1;", {1, 0, 0, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Scorer m(0);
    c.play(m);
    const app::MatchReport r = m.report();
    EXPECT_EQ(goalsText(r), c.goals) << c.what;
    EXPECT_EQ(r.left.quarters, c.quartersL) << c.what;
    EXPECT_EQ(r.right.quarters, c.quartersR) << c.what;
    if (!r.goals.empty()) {
      EXPECT_EQ(r.goals.back().runningL, r.left.total) << c.what << ": the running score ends at the total";
      EXPECT_EQ(r.goals.back().runningR, r.right.total) << c.what;
    }
  }
}

// FAST5: the shots by their own points (a power play doubles what they book) and each team's
// power-play quarter; a power play switched on and off again in a quarter without a shot is none.
TEST(MatchReport, Fast5ShotsAndPowerPlays) {
  Scorer m(2);
  m.shot(true, 1).shot(true, 3).shot(false, 2);  // Q1
  m.quarter(1).powerPlay(true, true).shot(true, 2).shot(true, 3).shot(false, 1);  // Q2, left power play
  m.powerPlay(true, false).quarter(2).powerPlay(false, true).powerPlay(false, false);  // Q3: switched back at once
  m.quarter(3).powerPlay(false, true).shot(false, 3);  // Q4, right power play
  m.shot(false, 2).undo();  // taken back
  const app::MatchReport r = m.report();
  EXPECT_EQ(r.left.quarters, (std::array<int, 4>{4, 10, 0, 0}));
  EXPECT_EQ(r.right.quarters, (std::array<int, 4>{2, 1, 0, 6}));
  EXPECT_EQ(r.left.shots[0], (std::array<int, 3>{1, 0, 1}));
  EXPECT_EQ(r.left.shots[1], (std::array<int, 3>{0, 1, 1}));
  EXPECT_EQ(r.right.shots[3], (std::array<int, 3>{0, 0, 1}));
  EXPECT_EQ(app::powerPlayText(r.left.powerPlayQuarters), "Q2");
  EXPECT_EQ(app::powerPlayText(r.right.powerPlayQuarters), "Q4");
  ASSERT_EQ(r.goals.size(), 7u);
  EXPECT_EQ(r.goals[3].shooter, "2");
  EXPECT_EQ(r.goals[3].points, 4);
  EXPECT_EQ(r.goals.back().runningR, 9);

  const std::string text = (m.src.nameL = "Hawks", m.src.nameR = "Owls", app::shareText(m.report()));
  EXPECT_EQ(text,
            "FAST5\nHawks 14 - 9 Owls (in progress, Q4)\nQ1 4-2 | Q2 10-1 | Q3 0-0 | Q4 0-6\n"
            "Hawks 1pt 1 2pt 1 3pt 2 PP Q2 | Owls 1pt 1 2pt 1 3pt 1 PP Q4\n");
}

// The share text of a finished NORMAL match, as a chat shows it; without names the teams are their
// colours, and a match without a start time has no date.
TEST(MatchReport, ShareText) {
  UtcZone utc;
  Scorer m(0);
  for (int q = 0; q < 4; ++q) {
    if (q) m.quarter(q);
    const int l[4][2] = {{5, 3}, {6, 3}, {4, 4}, {5, 4}}, r[4][2] = {{4, 3}, {4, 2}, {5, 3}, {5, 2}};
    for (int i = 0; i < l[q][0]; ++i) m.goal(true, 'S', 1);
    for (int i = 0; i < l[q][1]; ++i) m.goal(true, 'A', 1);
    for (int i = 0; i < r[q][0]; ++i) m.goal(false, 'S', 1);
    for (int i = 0; i < r[q][1]; ++i) m.goal(false, 'A', 1);
  }
  m.src.finished = true;
  m.src.startedAt = kChristmasMorning;
  m.src.colourL = 0;
  m.src.colourR = 1;
  const app::MatchReport r = m.report();
  EXPECT_EQ(app::scoreLine(r), "RED 34 - 28 BLUE");
  EXPECT_EQ(app::shareText(r),
            "NORMAL - 25 Dec 2026 10:30\nRED 34 - 28 BLUE (final)\nQ1 8-7 | Q2 9-6 | Q3 8-8 | Q4 9-7\n"
            "RED GS 20 GA 14 | BLUE GS 18 GA 10\n");

  Scorer simple(1);
  simple.goal(false, 'S', 1);
  simple.src.colourL = 5;
  simple.src.colourR = 6;
  EXPECT_EQ(app::shareText(simple.report()),
            "SIMPLE\nYELLOW 0 - 1 ORANGE (in progress, Q1)\nQ1 0-1 | Q2 0-0 | Q3 0-0 | Q4 0-0\n");
}

// A typed name is trimmed, cut to 20 characters of any script (never inside a character), loses
// control characters, and is refused when nothing is left or it is not UTF-8.
TEST(TeamName, TypedNamesAreMadeFitToKeep) {
  const std::string cjk20 = "北京上海广州深圳成都重庆天津南京武汉杭州";
  struct Case {
    std::string typed, kept;
  };
  const Case cases[] = {
      {"  Hawks  ", "Hawks"},
      {"\t Owls\n", "Owls"},
      {"A very long team name indeed", "A very long team nam"},
      {"Twenty chars exactly", "Twenty chars exactly"},
      {"Nineteen chars and  more", "Nineteen chars and"},  // the cut's trailing space goes too
      {cjk20 + "多", cjk20},
      {"\u3000全角\u3000", "全角"},  // ideographic spaces
      {"Red\nStars", "Red Stars"},
      {"Bell\x07", "Bell"},
      {"\xF0\x9F\x8F\x90 Netball \xF0\x9F\x8F\x90", "\xF0\x9F\x8F\x90 Netball \xF0\x9F\x8F\x90"},
      {"\u05E0\u05E9\u05E8\u05D9\u05DD", "\u05E0\u05E9\u05E8\u05D9\u05DD"},
      {"   ", ""},
      {"", ""},
      {"bad\xC3", ""},
      {"over\xC0\xAFlong", ""},
      {"\xED\xA0\x80surrogate", ""},
  };
  for (const Case& c : cases) {
    const std::string kept = app::cleanTeamName(c.typed);
    EXPECT_EQ(kept, c.kept) << c.typed;
    EXPECT_LE(app::utf8Length(kept), 20) << c.typed;
  }
  EXPECT_EQ(app::utf8Length(cjk20), 20);
  EXPECT_EQ(app::colourName(0), "RED");
  EXPECT_EQ(app::colourName(1), "BLUE");
}

// The CSV against hostile names: RFC 4180 quoting, UTF-8 kept byte for byte, and nothing a
// spreadsheet would run as a formula. Every row parses back into the fields that were written.
TEST(MatchesCsv, HostileNamesStayData) {
  UtcZone utc;
  // A small RFC 4180 reader: the records and fields of the text.
  auto parse = [](const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted) {
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += '"', ++i;
        else if (c == '"') quoted = false;
        else rows.back().back() += c;
      } else if (c == '"') {
        quoted = true;
      } else if (c == ',') {
        rows.back().emplace_back();
      } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        rows.emplace_back(1);
        ++i;
      } else {
        rows.back().back() += c;
      }
    }
    rows.pop_back();  // after the last line end
    return rows;
  };
  struct Case {
    std::string name, field;  // the name, and what its CSV field holds once read back
  };
  const Case cases[] = {
      {"Plain", "Plain"},
      {"Say \"Hi\"", "Say \"Hi\""},
      {"Smith, Jones", "Smith, Jones"},
      {"Line\nBreak", "Line\nBreak"},
      {"=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
      {"+1 Club", "'+1 Club"},
      {"-Stars", "'-Stars"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tTab", "'\tTab"},
      {"\rReturn", "'\rReturn"},
      {"\u05D4\u05E0\u05E9\u05E8\u05D9\u05DD", "\u05D4\u05E0\u05E9\u05E8\u05D9\u05DD"},
      {"\u202EcilpeR", "\u202EcilpeR"},
      {"\xF0\x9F\x8F\x90\xF0\x9F\x94\xA5", "\xF0\x9F\x8F\x90\xF0\x9F\x94\xA5"},
      {"北京上海广州深圳成都重庆天津南京武汉杭州", "北京上海广州深圳成都重庆天津南京武汉杭州"},
  };
  std::vector<app::MatchReport> reports;
  for (const Case& c : cases) {
    Scorer m(0);
    m.src.nameL = c.name;
    m.src.nameR = "Owls";
    m.src.id = "m-" + std::to_string(reports.size());
    m.src.startedAt = kChristmasMorning;
    m.goal(true, 'S', 1, 300).goal(false, 'A', 1, 200).goal(false, 'A', -1, 100);
    reports.push_back(m.report());
  }
  const std::string csv = app::matchesCsv(reports);
  const auto rows = parse(csv);
  ASSERT_EQ(rows.size(), 1 + 4 * std::size(cases));
  const std::vector<std::string>& header = rows[0];
  EXPECT_EQ(header[0], "record");
  for (const auto& row : rows) ASSERT_EQ(row.size(), header.size()) << row[0];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& match = rows[1 + 4 * i];
    const std::string& what = cases[i].name;
    EXPECT_EQ(match[0], "match") << what;
    EXPECT_EQ(match[1], "m-" + std::to_string(i)) << what;
    EXPECT_EQ(match[2], "2026-12-25 10:30") << what;
    EXPECT_EQ(match[3], "NORMAL") << what;
    EXPECT_EQ(match[4], cases[i].field) << what;
    EXPECT_EQ(match[11], "1") << what;
    EXPECT_EQ(match[12], "0") << what;
    EXPECT_EQ(match[13], "in progress") << what;
    const auto& goal = rows[2 + 4 * i];
    EXPECT_EQ(goal[0], "goal") << what;
    EXPECT_EQ(goal[6], cases[i].field) << what;
    EXPECT_EQ(goal[7], "GS") << what;
    EXPECT_EQ(goal[10], "5:00") << what;
    const auto& correction = rows[4 + 4 * i];
    EXPECT_EQ(correction[0], "correction") << what;
    EXPECT_EQ(correction[6], "Owls") << what;
    EXPECT_EQ(correction[8], "1") << what;
    EXPECT_EQ(correction[12], "0") << what;  // the running score after it
  }
  // No field of any row starts as a formula.
  for (const auto& row : rows)
    for (const auto& f : row)
      if (!f.empty()) {
        EXPECT_EQ(std::string("=+-@\t\r").find(f[0]), std::string::npos) << f;
      }
  EXPECT_EQ(csv.rfind("record,", 0), 0u) << "the header comes first, with no byte-order mark";
}

// A match played on the real board: the report of its state and change log (UNDO taken, a POINT-
// correction, a quarter changed) agrees with what the board shows.
TEST(MatchReport, OfAMatchPlayedOnTheBoard) {
  scoreboard_test::Board b(app::GlobalStatus::NORMAL);
  ASSERT_NE(b.main, nullptr);
  b.tap("PointGSL");
  b.app.run(0.3f);
  b.tap("PointGAR");
  b.app.run(0.3f);
  b.tap("PointGSR");
  b.app.run(0.3f);
  b.tap("ButtonUndo");  // the GS goal of the right team is taken back
  b.app.run(0.3f);
  b.tap("ButtonQ");
  b.app.run(0.3f);
  b.tap("PointGSL");
  b.app.run(0.3f);
  b.tap("PointGSL");
  b.app.run(0.3f);
  b.tap("ButtonPointMode");
  b.app.run(0.3f);
  b.tap("PointGSL");  // POINT-: one off
  b.app.run(0.3f);
  app::Match match{b.main->CaptureState(), b.main->history()};
  ReportSource src;
  src.mode = 0;
  src.state = match.state;
  src.changes = app::changeLogOf(match);
  const app::MatchReport r = app::buildReport(src);
  EXPECT_EQ(app::scoreLine(r), "RED 2 - 1 BLUE");
  EXPECT_EQ(r.left.quarters, (std::array<int, 4>{1, 1, 0, 0}));
  EXPECT_EQ(r.right.ga[0], 1);
  EXPECT_EQ(r.right.gs[0], 0);
  std::string kinds;
  for (const auto& g : r.goals) kinds += std::string(g.left ? "L" : "R") + g.shooter + std::to_string(g.points) + " ";
  EXPECT_EQ(kinds, "LGS1 RGA1 LGS1 LGS1 LGS-1 ");
  EXPECT_EQ(b.text(b.main->txtPointL), std::to_string(r.left.total));
  EXPECT_EQ(b.text(b.main->txtPointR), std::to_string(r.right.total));
}

// A kept match carries its teams' names through its file: read back as written; a file without
// names (written before they existed) or with a name that is no team name keeps the match, with
// that team named after its colour; and its report uses them.
TEST(MatchReport, KeptMatchesCarryTheirNames) {
  app::MatchRecord r;
  r.id = app::MatchHistory::newId();
  r.mode = 0;
  r.startedWallMs = kChristmasMorning * 1000;
  r.colorL = 2;
  r.colorR = 5;
  r.nameL = "Hawks, \"A\"";
  r.nameR = "フクロウ";
  r.match.state.scoreSL[0] = 3;
  const std::string text = app::MatchHistory::format(r);
  app::MatchRecord back;
  std::string problem;
  ASSERT_TRUE(app::MatchHistory::parse(text, back, problem)) << problem;
  EXPECT_EQ(back.nameL, r.nameL);
  EXPECT_EQ(back.nameR, r.nameR);
  EXPECT_EQ(app::scoreLine(buildReport([&] {
              ReportSource s;
              s.nameL = back.nameL;
              s.nameR = back.nameR;
              s.state = back.match.state;
              return s;
            }())),
            "Hawks, \"A\" 3 - 0 フクロウ");

  struct Case {
    std::string from, to;  // the names member of the file, and what it becomes
    std::string left, right;
  };
  const std::string names = text.substr(text.find("\"names\":"), text.find("],\"saved\"") - text.find("\"names\":") + 1);
  const Case cases[] = {
      {names + ",", "", "", ""},                                    // no names at all: an older file
      {names, "\"names\":[\"  padded\",\"Owls\"]", "", "Owls"},      // a bad name goes alone
      {names, "\"names\":[7,\"Owls\"]", "", "Owls"},
      {names, "\"names\":[\"" + std::string(21, 'x') + "\",\"\"]", "", ""},
      {names, "\"names\":\"Hawks\"", "", ""},
  };
  for (const Case& c : cases) {
    std::string edited = text;
    const std::size_t at = edited.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    edited.replace(at, c.from.size(), c.to);
    app::MatchRecord m;
    ASSERT_TRUE(app::MatchHistory::parse(edited, m, problem)) << c.to << ": " << problem;
    EXPECT_EQ(m.nameL, c.left) << c.to;
    EXPECT_EQ(m.nameR, c.right) << c.to;
    EXPECT_EQ(m.match.state.scoreSL[0], 3) << c.to;
  }
}
