// The match file: the JSON form of the stored matches, and its careful reading and atomic writing.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/io/json.h"
#include "platform/base/log.h"
#include "platform/io/prefs.h"
#include "scoreboard/match.h"

namespace app {

namespace fs = std::filesystem;
using nlohmann::json;

// Compares and sums board states, and turns the stored matches into JSON text and back. Saving
// runs from format through putMatch and putState, which append straight to one string that then
// replaces the file in a single write. Loading runs from parse through a Reader, which checks each
// member it reads and stops at the first problem; one bad match refuses the whole text, so callers
// get everything or nothing. When load cannot move a damaged file aside it clears writable_, and
// save then writes nothing until that file is out of the way.
bool MatchState::sameAs(const MatchState& o) const {
  bool board = scoreSL == o.scoreSL && scoreSR == o.scoreSR && scoreAL == o.scoreAL && scoreAR == o.scoreAR &&
               gameQ == o.gameQ && flgPointPlus == o.flgPointPlus && flgBarSideLeft == o.flgBarSideLeft &&
               powerplayL == o.powerplayL && powerplayR == o.powerplayR;
  // The first part has already made both flgStart equal, so testing this side's flag answers for
  // both clocks.
  bool clock = selectTimeSet == o.selectTimeSet && timerTimeS == o.timerTimeS && flgStart == o.flgStart &&
               (flgStart || (timerTime == o.timerTime && elapsedMicros == o.elapsedMicros));
  return board && clock;
}

// Adds the two left rows over their four entries. Scores as the reader admits them stay far inside
// 32 bits: 8 entries of 1,000,000 make 8,000,000.
std::int32_t MatchState::totalL() const {
  return std::accumulate(scoreSL.begin(), scoreSL.end(), 0) + std::accumulate(scoreAL.begin(), scoreAL.end(), 0);
}
std::int32_t MatchState::totalR() const {
  return std::accumulate(scoreSR.begin(), scoreSR.end(), 0) + std::accumulate(scoreAR.begin(), scoreAR.end(), 0);
}

namespace {

// Indexed by scoring mode and used as the keys of the file, so the order must follow StoredMatches
// and a renamed entry would no longer be found in existing files.
constexpr const char* kModeNames[3] = {"NORMAL", "SIMPLE", "FAST5"};
// parse accepts exactly this number; after a raise, load would treat files written before it as
// damaged and move them aside.
constexpr int kVersion = 1;
// Far above any match (a few hundred changes); a file claiming more is not one of ours. Of a
// longer one the newest kKeptHistory changes are kept, as the board keeps them.
constexpr std::size_t kMaxHistory = 20000;
// Tied to kMaxValues: a board is 30 JSON values (the object, 4 lists of 4 scores, 9 single fields)
// and a change 33, so 6 x 2000 x 33 gives 396,000. Raising one calls for raising the other.
constexpr std::size_t kKeptHistory = 2000;
// Values the reader builds at most: six matches of kKeptHistory changes are about 400,000.
constexpr std::size_t kMaxValues = 450000;
// In bytes, not characters: a label with accented letters reaches it sooner.
constexpr std::size_t kMaxLabel = 64;
constexpr std::int32_t kMaxScore = 1'000'000;
constexpr std::int32_t kMaxLength = 100 * 6000 * 100;  // hundredths; the wheels stop at 99:59

struct KindName {
  ChangeKind kind;
  const char* name;
};
// Shared by writer and reader, so these names are part of the file format. Earlier has no row,
// which is how putMatch recognises and skips it and why the reader can never produce one.
constexpr KindName kKinds[] = {
    {ChangeKind::Point, "point"},   {ChangeKind::PowerPlay, "powerplay"}, {ChangeKind::Quarter, "quarter"},
    {ChangeKind::Clear, "clear"},   {ChangeKind::Preset, "preset"},       {ChangeKind::Reset, "reset"},
    {ChangeKind::Length, "length"}, {ChangeKind::Start, "start"},         {ChangeKind::Pause, "pause"},
    {ChangeKind::CentrePass, "centrepass"},
};

// The file is written straight as text: it is rewritten after every change, and building a JSON
// tree of a whole match first costs many times more.
void put(std::string& out, std::int64_t n) {
  // The longest 64-bit number takes 20 characters with its sign. to_chars writes no terminating
  // zero, hence the append by range.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}
// With this overload beside the 64-bit one, a plain 32-bit argument would be ambiguous; that is
// why callers cast their numbers to std::int64_t first.
void put(std::string& out, bool b) { out += b ? "true" : "false"; }
void putString(std::string& out, const std::string& text) {
  out += '"';
  // Unsigned on purpose: where char is signed, the bytes of UTF-8 text would be negative, fall
  // under 0x20 and be escaped as control characters. As it is they pass through unchanged.
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += char(ch);
    } else if (ch < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", ch);
      out += buf;
    } else {
      out += char(ch);
    }
  }
  out += '"';
}
void putScores(std::string& out, const char* key, const std::array<std::int32_t, 4>& a) {
  out += '"';
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    put(out, std::int64_t(a[i]));
  }
  // Ends with a comma unconditionally, so a score row can never be the last member of its object.
  out += "],";
}
template <class T>
void putField(std::string& out, const char* key, T value, bool last = false) {
  out += '"';
  out += key;
  out += "\":";
  put(out, value);
  if (!last) out += ',';
}

// The stopwatch and takenAtMicros are not written; the reader works the stopwatch out again from
// the length and the time left. The keys here must match those in Reader::state, which requires
// every one of them.
void putState(std::string& out, const MatchState& s) {
  out += '{';
  putScores(out, "scoreSL", s.scoreSL);
  putScores(out, "scoreSR", s.scoreSR);
  putScores(out, "scoreAL", s.scoreAL);
  putScores(out, "scoreAR", s.scoreAR);
  putField(out, "quarter", std::int64_t(s.gameQ));
  putField(out, "pointPlus", s.flgPointPlus);
  putField(out, "centrePassLeft", s.flgBarSideLeft);
  putField(out, "powerplayL", s.powerplayL);
  putField(out, "powerplayR", s.powerplayR);
  putField(out, "preset", std::int64_t(s.selectTimeSet));
  putField(out, "length", std::int64_t(s.timerTimeS));
  putField(out, "timeLeft", std::int64_t(s.timerTime));
  putField(out, "running", s.flgStart, true);
  out += '}';
}

void putMatch(std::string& out, const Match& m) {
  out += "{\"state\":";
  putState(out, m.state);
  out += ",\"history\":[";
  // A flag rather than the index decides on the comma, because a skipped entry at the front would
  // otherwise leave the list starting with one.
  bool first = true;
  for (const Change& c : m.history) {
    const char* kind = nullptr;
    for (const KindName& k : kKinds)
      if (k.kind == c.kind) kind = k.name;
    if (!kind) continue;  // an Earlier entry is kept beside the match, never inside it
    if (!first) out += ',';
    first = false;
    out += "{\"kind\":\"";
    out += kind;
    out += "\",\"label\":";
    putString(out, c.label);
    out += ",\"before\":";
    putState(out, c.before);
    out += '}';
  }
  out += "]}";
}

// Reading: every helper returns false with `problem` naming what is wrong.
struct Reader {
  std::string problem;

  // Keeps the first message only, so a later failure in the same reading cannot cover up the
  // original cause. Returning false lets callers write "return fail(...)".
  bool fail(const std::string& what) {
    if (problem.empty()) problem = what;
    return false;
  }
  // The pointer leads into the parsed document and is good only as long as that document lives.
  // Null means the problem is already recorded.
  const json* member(const json& obj, const char* key, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      fail(where + " has no \"" + key + "\"");
      return nullptr;
    }
    return &*it;
  }
  bool integer(const json& obj, const char* key, std::int32_t min, std::int32_t max, std::int32_t& out,
               const std::string& where) {
    const json* v = member(obj, key, where);
    if (!v) return false;
    if (!v->is_number_integer()) return fail(where + ": \"" + key + "\" is not an integer");
    std::int64_t n = v->get<std::int64_t>();
    if (n < min || n > max)
      return fail(where + ": \"" + key + "\" is " + std::to_string(n) + ", outside " + std::to_string(min) + " to " +
                  std::to_string(max));
    // The range was tested on the 64-bit value, so 4294967297 is refused above instead of being
    // cut down to 1 here.
    out = std::int32_t(n);
    return true;
  }
  bool flag(const json& obj, const char* key, bool& out, const std::string& where) {
    const json* v = member(obj, key, where);
    if (!v) return false;
    if (!v->is_boolean()) return fail(where + ": \"" + key + "\" is not true or false");
    out = v->get<bool>();
    return true;
  }
  // Requires exactly four whole numbers from 0 to kMaxScore. On failure some of `out` may already
  // be filled, which does no harm since parse then drops the whole match.
  bool scores(const json& obj, const char* key, std::array<std::int32_t, 4>& out, const std::string& where) {
    const json* v = member(obj, key, where);
    if (!v) return false;
    if (!v->is_array() || v->size() != 4) return fail(where + ": \"" + key + "\" is not a list of 4 scores");
    for (std::size_t i = 0; i < 4; ++i) {
      const json& e = (*v)[i];
      if (!e.is_number_integer() || e.get<std::int64_t>() < 0 || e.get<std::int64_t>() > kMaxScore)
        return fail(where + ": \"" + key + "\" holds " + platform::describeJson(e) + ", not a score");
      out[i] = std::int32_t(e.get<std::int64_t>());
    }
    return true;
  }
  // The && chain fixes the order of reading: "length" has to come before "timeLeft", whose upper
  // limit is the length just read. A length of 90000 with 90001 left is refused. "running" must be
  // present and a boolean, though its value is not used.
  bool state(const json& j, MatchState& s, const std::string& where) {
    if (!j.is_object()) return fail(where + " is not an object");
    bool running = false;
    bool ok = scores(j, "scoreSL", s.scoreSL, where) && scores(j, "scoreSR", s.scoreSR, where) &&
              scores(j, "scoreAL", s.scoreAL, where) && scores(j, "scoreAR", s.scoreAR, where) &&
              integer(j, "quarter", 0, 3, s.gameQ, where) && flag(j, "pointPlus", s.flgPointPlus, where) &&
              flag(j, "centrePassLeft", s.flgBarSideLeft, where) && flag(j, "powerplayL", s.powerplayL, where) &&
              flag(j, "powerplayR", s.powerplayR, where) && integer(j, "preset", 0, 2, s.selectTimeSet, where) &&
              integer(j, "length", 0, kMaxLength, s.timerTimeS, where) &&
              integer(j, "timeLeft", 0, s.timerTimeS, s.timerTime, where) && flag(j, "running", running, where);
    if (!ok) return false;
    // A clock that ran when this was written comes back paused at the time it showed.
    s.flgStart = false;
    // Hundredths to microseconds: length 90000 with 60000 left gives 30000 x 10000 = 300,000,000,
    // or five minutes played. The cast comes before the multiplication because the product can
    // exceed 32 bits.
    s.elapsedMicros = std::int64_t(s.timerTimeS - s.timerTime) * 10000;
    s.takenAtMicros = 0;
    return true;
  }
  bool match(const json& j, Match& m, const std::string& where) {
    if (!j.is_object()) return fail(where + " is not an object");
    const json* st = member(j, "state", where);
    const json* hist = member(j, "history", where);
    if (!st || !hist || !state(*st, m.state, where + " state")) return false;
    if (!hist->is_array()) return fail(where + " history is not a list");
    if (hist->size() > kMaxHistory) return fail(where + " history is too long");
    // With 2,500 changes in the file this is 500, so the oldest 500 are skipped without being
    // checked and the newest 2,000 are read.
    const std::size_t from = hist->size() > kKeptHistory ? hist->size() - kKeptHistory : 0;
    m.history.reserve(hist->size() - from);
    for (std::size_t i = from; i < hist->size(); ++i) {
      const json& c = (*hist)[i];
      // Counts from 1 over the whole list in the file, skipped changes included, so the message
      // points at the real position.
      const std::string at = where + " change " + std::to_string(i + 1);
      if (!c.is_object()) return fail(at + " is not an object");
      Change change;
      const json* kind = member(c, "kind", at);
      const json* label = member(c, "label", at);
      const json* before = member(c, "before", at);
      if (!kind || !label || !before) return false;
      bool known = false;
      for (const KindName& k : kKinds)
        if (kind->is_string() && kind->get<std::string>() == k.name) {
          change.kind = k.kind;
          known = true;
        }
      if (!known) return fail(at + " is of an unknown kind " + platform::describeJson(*kind));
      if (!label->is_string() || label->get<std::string>().size() > kMaxLabel) return fail(at + " has a bad label");
      change.label = label->get<std::string>();
      if (!state(*before, change.before, at)) return false;
      m.history.push_back(std::move(change));
    }
    return true;
  }
};

}  // namespace

// A mode without matches is still written, as an empty object, and parse reads that back as no
// match. The text is built in memory in full before save touches the disk.
std::string MatchFile::format(const StoredMatches& matches) {
  std::string out = "{\"version\":";
  put(out, std::int64_t(kVersion));
  for (std::size_t i = 0; i < matches.size(); ++i) {
    out += ",\"";
    out += kModeNames[i];
    out += "\":{";
    if (matches[i].current) {
      out += "\"current\":";
      putMatch(out, *matches[i].current);
    }
    if (matches[i].earlier) {
      if (matches[i].current) out += ',';
      out += "\"earlier\":";
      putMatch(out, *matches[i].earlier);
    }
    out += '}';
  }
  out += "}\n";
  return out;
}

// An empty `problem` on return is the sign of success; the returned value alone cannot tell a
// refused text from a file without matches.
StoredMatches MatchFile::parse(const std::string& text, std::string& problem) {
  problem.clear();
  platform::JsonOptions options;
  options.maxDepth = kMaxDepth;
  options.maxElements = kMaxValues;
  platform::JsonReadResult read = platform::parseJson(text, options);
  if (!read.ok) {
    problem = "is not valid JSON (" + read.error + ")";
    return {};
  }
  const json& doc = read.value;
  if (!doc.is_object()) {
    problem = std::string("does not hold a JSON object (its top level is ") + doc.type_name() + ")";
    return {};
  }
  Reader r;
  std::int32_t version = 0;
  // Minimum and maximum are the same, so the range check doubles as an equality test, and a
  // missing version is refused too.
  if (!r.integer(doc, "version", kVersion, kVersion, version, "the file")) {
    problem = "is not a match file of this version: " + r.problem;
    return {};
  }
  StoredMatches out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto it = doc.find(kModeNames[i]);
    // A missing mode is no error, and neither is a missing slot below; both just stay empty.
    if (it == doc.end()) continue;
    if (!it->is_object()) {
      problem = std::string("holds a ") + kModeNames[i] + " entry that is not an object";
      return {};
    }
    for (const char* slot : {"current", "earlier"}) {
      auto m = it->find(slot);
      if (m == it->end()) continue;
      Match match;
      if (!r.match(*m, match, std::string(kModeNames[i]) + " " + slot)) {
        problem = "is damaged: " + r.problem;
        return {};
      }
      (std::string(slot) == "current" ? out[i].current : out[i].earlier) = std::move(match);
    }
  }
  return out;
}

MatchFile::MatchFile(fs::path file) : file_(std::move(file)) {}

// Stray temporary files go first. A read that fails without naming a problem returns empty matches
// and leaves saving allowed; any named problem, from the reading or the parsing, leads to the file
// being moved aside.
StoredMatches MatchFile::load() {
  platform::removeStaleTemporaryFiles(file_);
  std::string text, problem;
  StoredMatches matches;
  if (platform::readDataFile(file_, kMaxBytes, text, problem)) matches = parse(text, problem);
  if (problem.empty()) return matches;

  fs::path aside;
  int err = platform::moveDataFileAside(file_, aside);
  if (err == 0) {
    platform::log::warning("match: '" + file_.string() + "' " + problem + "; moved it to '" + aside.string() +
                           "'; no earlier match to bring back");
  } else {
    platform::log::error("match: '" + file_.string() + "' " + problem + " and cannot be moved to '" +
                         aside.string() + "' (" + std::strerror(err) +
                         "); leaving it untouched, this visit's match is not stored");
    // From here save refuses to write, since its atomic write would replace the damaged file that
    // could not be kept elsewhere.
    writable_ = false;
  }
  return {};
}

bool MatchFile::save(const StoredMatches& matches) {
  std::string error;
  bool ok = false;
  if (!writable_) {
    // The damaged file is still in the way: try once more to move it aside (or it is gone by now).
    fs::path aside;
    int err = platform::moveDataFileAside(file_, aside);
    if (err == 0) platform::log::warning("match: moved the damaged '" + file_.string() + "' to '" + aside.string() + "'");
    // ENOENT means that somebody else has removed the file, so nothing is left to protect and
    // writing may resume.
    if (err == 0 || err == ENOENT) writable_ = true;
    else error = "the damaged match file cannot be moved to '" + aside.string() + "' (" + std::strerror(err) + ")";
  }
  if (writable_) {
    const std::string text = format(matches);
    if (file_.has_parent_path()) {
      std::error_code ec;
      fs::create_directories(file_.parent_path(), ec);  // a failure shows up in the write below
    }
    ok = platform::writeFileAtomic(file_, text.data(), text.size(), &error);
  }
  // Logs only when the outcome changes: ten failures in a row give one error line, and the next
  // success gives one line saying that it works again.
  if (!ok && lastWriteOk_)
    platform::log::error("match: cannot store the match in '" + file_.string() + "' (" + error +
                         "); it is kept on screen only");
  else if (ok && !lastWriteOk_)
    platform::log::info("match: storing the match in '" + file_.string() + "' works again");
  lastWriteOk_ = ok;
  return ok;
}

}  // namespace app
