// The match history: one file per kept match, read with bounds, written by a writer thread.
#include "scoreboard/match_history.h"

#include "util/team_name.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/io/files.h"
#include "platform/io/json.h"
#include "platform/io/prefs.h"
#include "util/team_name.h"

namespace app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Holds the kept matches of a data directory in entries_ and mirrors each one as a JSON file, with
// an optional PNG capture beside it. Reading happens on the calling thread, through readFile and
// parse; writes and deletions are handed to writer_, whose results come back through noteWrite
// under statusMutex_ and reach the log in drainLog. A registry keeps one history per directory:
// readAhead may load part of it within a time budget, and of completes the load before handing it
// out. Call flush or closeAll when the files must be on disk.
constexpr int kVersion = 1;
// In bytes. format cuts longer labels to this size and parse refuses them, so the two must use the
// same limit.
constexpr std::size_t kMaxLabel = 64;
// Four rows of 4 scores make 16, then quarter, flags, preset, length and time left.
constexpr std::size_t kStateValues = 21;
constexpr const char* kFolder = "matches";

struct KindName {
  ChangeKind kind;
  const char* name;
};
// The names are stored in the files, so changing one makes parse refuse existing matches that use
// it. Earlier is left out on purpose: kindName then returns null for it and format skips the
// entry.
constexpr KindName kKinds[] = {
    {ChangeKind::Point, "point"},   {ChangeKind::PowerPlay, "powerplay"}, {ChangeKind::Quarter, "quarter"},
    {ChangeKind::Clear, "clear"},   {ChangeKind::Preset, "preset"},       {ChangeKind::Reset, "reset"},
    {ChangeKind::Length, "length"}, {ChangeKind::Start, "start"},         {ChangeKind::Pause, "pause"},
    {ChangeKind::CentrePass, "centrepass"},
};

std::string quoted(const fs::path& p) { return "'" + platform::printableText(p.string(), 200) + "'"; }

void putNumber(std::string& out, std::int64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Negative values become 0, in line with the lower bound the reader applies.
std::int32_t capped(std::int32_t v, std::int32_t max) { return std::clamp(v, 0, max); }

// A board as 21 numbers: the four score rows, the quarter, the flags, the preset, the length and
// the time left. The writer caps each where the reader refuses, so every file it writes reads back.
void putState(std::string& out, const MatchState& s) {
  out += '[';
  // The row order fixes the positions: SL at 0, SR at 4, AL at 8, AR at 12. Reader::state relies
  // on exactly these offsets.
  for (const auto* row : {&s.scoreSL, &s.scoreSR, &s.scoreAL, &s.scoreAR})
    for (std::int32_t v : *row) {
      putNumber(out, capped(v, MatchHistory::kMaxScore));
      out += ',';
    }
  // Point-plus on, bar on the left and a running clock, without power plays, give 1 + 2 + 16 = 19.
  // A new flag would need a new bit here, a larger limit than 31 in the reader and its own line
  // there.
  const int flags = (s.flgPointPlus ? 1 : 0) | (s.flgBarSideLeft ? 2 : 0) | (s.powerplayL ? 4 : 0) |
                    (s.powerplayR ? 8 : 0) | (s.flgStart ? 16 : 0);
  // Capped first because the time left is then capped to this result: a length of 90000 with 95000
  // left is written as 90000 and 90000, which the reader accepts.
  const std::int32_t length = capped(s.timerTimeS, MatchHistory::kMaxLength);
  for (std::int64_t v : {std::int64_t(std::clamp(s.gameQ, 0, 3)), std::int64_t(flags),
                         std::int64_t(std::clamp(s.selectTimeSet, 0, 2)), std::int64_t(length)}) {
    putNumber(out, v);
    out += ',';
  }
  putNumber(out, capped(s.timerTime, length));
  out += ']';
}

const char* kindName(ChangeKind k) {
  for (const KindName& n : kKinds)
    if (n.kind == k) return n.name;
  return nullptr;
}

// Reading: each helper returns false with `problem` naming what is wrong (foreign values only ever
// by their short description).
struct Reader {
  std::string problem;
  // The first problem stays; what fails afterwards as a consequence does not replace it.
  bool fail(const std::string& what) {
    if (problem.empty()) problem = what;
    return false;
  }
  bool integer(const json& v, std::int64_t min, std::int64_t max, std::int64_t& out, const std::string& what) {
    if (!v.is_number_integer()) return fail(what + " is " + platform::describeJson(v) + ", not a whole number");
    // A JSON number above INT64_MAX would turn negative when read as signed. Taking it as
    // INT64_MAX keeps it positive, so an upper limit below that refuses it as too large.
    const std::int64_t n = v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                               ? INT64_MAX
                               : v.get<std::int64_t>();
    if (n < min || n > max)
      return fail(what + " is " + std::to_string(n) + ", outside " + std::to_string(min) + " to " + std::to_string(max));
    out = n;
    return true;
  }
  // Sets `out` only on success, and then to a place inside the parsed document, so the document
  // must outlive it.
  bool member(const json& obj, const char* key, const json*& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return fail(std::string("has no \"") + key + "\"");
    out = &*it;
    return true;
  }
  bool state(const json& j, MatchState& s, const std::string& where) {
    if (!j.is_array() || j.size() != kStateValues)
      return fail(where + " is " + platform::describeJson(j) + ", not a board of " + std::to_string(kStateValues) + " numbers");
    std::int64_t v[kStateValues];
    // Upper limits by position, the lower one being 0 throughout. 31 is all five flag bits set: 1
    // + 2 + 4 + 8 + 16.
    static constexpr std::int64_t kMax[kStateValues] = {
        MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore,
        MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore,
        MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore,
        MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore, MatchHistory::kMaxScore,
        3, 31, 2, MatchHistory::kMaxLength, MatchHistory::kMaxLength};
    for (std::size_t i = 0; i < kStateValues; ++i)
      if (!integer(j[i], 0, kMax[i], v[i], where + " value " + std::to_string(i + 1))) return false;
    // Checked here because the table can only limit each value by itself. Without it the stopwatch
    // below could come out negative.
    if (v[20] > v[19]) return fail(where + " has more time left than its length");
    for (std::size_t q = 0; q < 4; ++q) {
      s.scoreSL[q] = std::int32_t(v[q]);
      s.scoreSR[q] = std::int32_t(v[4 + q]);
      s.scoreAL[q] = std::int32_t(v[8 + q]);
      s.scoreAR[q] = std::int32_t(v[12 + q]);
    }
    s.gameQ = std::int32_t(v[16]);
    const auto flags = v[17];
    s.flgPointPlus = flags & 1;
    s.flgBarSideLeft = flags & 2;
    s.powerplayL = flags & 4;
    s.powerplayR = flags & 8;
    // The clock comes back marked as running if it ran when saved; no time is taken off here for
    // the while since then. The record's saved times are there for a caller to work that out.
    s.flgStart = flags & 16;
    s.selectTimeSet = std::int32_t(v[18]);
    s.timerTimeS = std::int32_t(v[19]);
    s.timerTime = std::int32_t(v[20]);
    // One hundredth is 10,000 microseconds: length 90000 with 60000 left gives 300,000,000, five
    // minutes on the stopwatch.
    s.elapsedMicros = std::int64_t(s.timerTimeS - s.timerTime) * 10000;
    s.takenAtMicros = 0;
    return true;
  }
};

// 22 characters are what newId produces. Since neither a dot nor a slash gets through, an id can
// become part of a file name without leading to another folder.
bool validId(const std::string& id) {
  if (id.size() != 22) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

// "m-<13 digits>-<id>.json": the start and the id, from a file name of the history's folder.
bool nameOf(const std::string& name, std::int64_t& started, std::string& id) {
  // The sizes add up to 43: "m-", 13 digits, a dash, the 22 of the id and ".json". With that
  // length settled, the fixed positions 15 and 16 used here exist.
  if (name.size() != 2 + 13 + 1 + 22 + 5 || name.rfind("m-", 0) != 0 || name[15] != '-' ||
      name.compare(name.size() - 5, 5, ".json") != 0)
    return false;
  auto r = std::from_chars(name.data() + 2, name.data() + 15, started);
  // The number must use up all 13 characters; a stray letter in the middle would otherwise end it
  // early and still count as a start time.
  if (r.ec != std::errc() || r.ptr != name.data() + 15) return false;
  id = name.substr(16, 22);
  return validId(id);
}

// Errors that say something about the moment or the permissions and nothing about the content.
// readFile leaves such a file in place, where any other named problem gets it moved aside.
bool passing(int err) {
  return err == EACCES || err == EPERM || err == EMFILE || err == ENFILE || err == EIO || err == EAGAIN ||
         err == EINTR || err == ENOMEM || err == EBUSY || err == ETIMEDOUT;
}

// What a failed write means to the scorer.
std::string problemFor(const std::string& error) {
  // The writer hands over only a message, so the cause is found by looking for the system's own
  // error texts in it. A wording that matches none of them falls through to the general sentence
  // at the end.
  if (error.find(std::strerror(ENOSPC)) != std::string::npos || error.find(std::strerror(EDQUOT)) != std::string::npos ||
      error.find(std::strerror(EFBIG)) != std::string::npos)
    return "the data directory is full";
  if (error.find(std::strerror(EROFS)) != std::string::npos || error.find(std::strerror(EACCES)) != std::string::npos ||
      error.find(std::strerror(EPERM)) != std::string::npos)
    return "the data directory is read-only";
  return "the data directory cannot be written";
}

// Matches started in the same millisecond are ordered by id, so the order is definite and does not
// depend on how the folder was listed.
bool newer(const MatchRecord& a, const MatchRecord& b) {
  return a.startedWallMs != b.startedWallMs ? a.startedWallMs > b.startedWallMs : a.id > b.id;
}

// Guards the registry map. Both live inside functions and are therefore built at first use,
// whatever order other static objects are set up in.
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::map<fs::path, std::unique_ptr<MatchHistory>>& registry() {
  static std::map<fs::path, std::unique_ptr<MatchHistory>> r;
  return r;
}

}  // namespace

// Brings each value into the range parse accepts, so a record with odd values still gives a
// readable file; an id that is not valid is the exception, as it is written unchanged and parse
// refuses it.
std::string MatchHistory::format(const MatchRecord& r) {
  std::string out = "{\"version\":";
  putNumber(out, kVersion);
  out += ",\"id\":";
  platform::appendJsonString(out, r.id);
  out += ",\"mode\":";
  putNumber(out, std::clamp(r.mode, 0, 2));
  out += ",\"started\":";
  putNumber(out, std::max<std::int64_t>(0, r.startedWallMs));
  out += ",\"finished\":";
  out += r.finished ? "true" : "false";
  out += ",\"colors\":[";
  putNumber(out, std::clamp(r.colorL, 0, 99));
  out += ',';
  putNumber(out, std::clamp(r.colorR, 0, 99));
  out += "],\"names\":[";
  platform::appendJsonString(out, cleanTeamName(r.nameL));
  out += ',';
  platform::appendJsonString(out, cleanTeamName(r.nameR));
  out += "],\"saved\":[";
  putNumber(out, std::max<std::int64_t>(0, r.savedWallMs));
  out += ',';
  putNumber(out, std::max<std::int64_t>(0, r.savedMonoMicros));
  out += "],\"capture\":";
  // A capture is written only under the record's own name, the id plus ".png". Anything else
  // becomes an empty string, since parse refuses a foreign name together with the whole match.
  platform::appendJsonString(out, validId(r.id) && r.capture == r.id + ".png" ? r.capture : std::string());
  out += ",\"state\":";
  putState(out, r.match.state);
  out += ",\"changes\":[";
  const auto& h = r.match.history;
  // Keeps the newest changes, which stand at the end of the list; at or below the limit it starts
  // from 0.
  std::size_t from = h.size() > kMaxChanges ? h.size() - kMaxChanges : 0;
  bool first = true;
  for (std::size_t i = from; i < h.size(); ++i) {
    const Change& c = h[i];
    const char* kind = kindName(c.kind);
    if (!kind) continue;  // an Earlier entry points at another match, never inside this one
    if (!first) out += ',';
    first = false;
    out += "[\"";
    out += kind;
    out += "\",";
    platform::appendJsonString(out, c.label.size() > kMaxLabel ? c.label.substr(0, kMaxLabel) : c.label);
    out += ',';
    putNumber(out, std::max<std::int64_t>(0, c.wallMs));
    out += ',';
    putNumber(out, capped(c.clock, kMaxLength));
    out += ',';
    putState(out, c.before);
    out += ']';
  }
  out += "]}\n";
  return out;
}

// Works on a local record and moves it to `out` at the very end, so on failure `out` keeps what it
// had and `problem` says why.
bool MatchHistory::parse(const std::string& text, MatchRecord& out, std::string& problem) {
  problem.clear();
  if (text.size() > kMaxFileBytes) {
    problem = "is too large (" + std::to_string(text.size()) + " bytes)";
    return false;
  }
  platform::JsonOptions options;
  options.maxDepth = kMaxDepth;
  options.maxElements = kMaxValues;
  platform::JsonReadResult read = platform::parseJson(text, options);
  if (!read.ok) {
    problem = "is not a match file (" + read.error + ")";
    return false;
  }
  const json& doc = read.value;
  if (!doc.is_object()) {
    problem = "does not hold a JSON object (its top level is " + platform::describeJson(doc) + ")";
    return false;
  }
  Reader r;
  // These stay unset until member finds them. Each later use is behind `ok`, and that test must
  // come first in every condition added here.
  const json *version, *id, *mode, *started, *finished, *colors, *saved, *capture, *state, *changes;
  std::int64_t n = 0;
  MatchRecord m;
  // Looks up the required members before reading any values except the version, which goes first
  // so that a file in another format is refused for that reason.
  bool ok = r.member(doc, "version", version) && r.integer(*version, kVersion, kVersion, n, "its version") &&
            r.member(doc, "id", id) && r.member(doc, "mode", mode) && r.member(doc, "started", started) &&
            r.member(doc, "finished", finished) && r.member(doc, "colors", colors) && r.member(doc, "saved", saved) &&
            r.member(doc, "capture", capture) && r.member(doc, "state", state) && r.member(doc, "changes", changes);
  if (ok && (!id->is_string() || !validId(id->get<std::string>())))
    ok = r.fail("has the id " + platform::describeJson(*id) + ", not one of 22 base64url characters");
  if (ok) m.id = id->get<std::string>();
  ok = ok && r.integer(*mode, 0, 2, n, "its mode");
  // Runs after a failure as well, which is harmless: the local record is thrown away then.
  m.mode = int(n);
  // Half of the 64-bit range, so that even the sum of two such times cannot overflow.
  ok = ok && r.integer(*started, 0, INT64_MAX / 2, m.startedWallMs, "its start");
  if (ok && !finished->is_boolean()) ok = r.fail("has \"finished\" " + platform::describeJson(*finished) + ", not true or false");
  if (ok) m.finished = finished->get<bool>();
  if (ok && (!colors->is_array() || colors->size() != 2)) ok = r.fail("has colours " + platform::describeJson(*colors) + ", not two");
  std::int64_t cl = 0, cr = 0;
  ok = ok && r.integer((*colors)[0], 0, 99, cl, "its left colour") && r.integer((*colors)[1], 0, 99, cr, "its right colour");
  m.colorL = std::int32_t(cl);
  m.colorR = std::int32_t(cr);
  // The names came later: a file without them, or with names that are not team names, keeps the
  // match with its teams named after their colours.
  if (auto names = doc.find("names"); ok && names != doc.end() && names->is_array() && names->size() == 2) {
    for (std::size_t k = 0; k < 2; ++k) {
      const json& n = (*names)[k];
      if (!n.is_string()) continue;
      const std::string& text = n.get_ref<const std::string&>();
      // Accepts a name only if cleaning leaves it unchanged. Another one is ignored without
      // failing the match, and the side keeps its empty name.
      if (cleanTeamName(text) == text) (k == 0 ? m.nameL : m.nameR) = text;
    }
  }
  if (ok && (!saved->is_array() || saved->size() != 2)) ok = r.fail("has \"saved\" " + platform::describeJson(*saved) + ", not two times");
  ok = ok && r.integer((*saved)[0], 0, INT64_MAX / 2, m.savedWallMs, "its save time") &&
       r.integer((*saved)[1], 0, INT64_MAX / 2, m.savedMonoMicros, "its monotonic save time");
  if (ok && !capture->is_string()) ok = r.fail("has the capture " + platform::describeJson(*capture) + ", not a name");
  if (ok) {
    m.capture = capture->get<std::string>();
    // Must come after the id is read. It prevents one match from naming another's picture, which
    // remove would then delete.
    if (!m.capture.empty() && m.capture != m.id + ".png") ok = r.fail("names a capture that is not its own");
  }
  ok = ok && r.state(*state, m.match.state, "its board");
  if (ok && !changes->is_array()) ok = r.fail("has changes " + platform::describeJson(*changes) + ", not a list");
  if (ok) {
    // A longer change log than the app keeps: its newest changes are kept.
    const std::size_t total = changes->size();
    const std::size_t from = total > kMaxChanges ? total - kMaxChanges : 0;
    m.match.history.reserve(total - from);
    for (std::size_t i = from; ok && i < total; ++i) {
      const json& c = (*changes)[i];
      const std::string at = "change " + std::to_string(i + 1);
      // Five parts in fixed order, as format writes them: kind, label, wall time, clock and the
      // board before the change.
      if (!c.is_array() || c.size() != 5) {
        ok = r.fail(at + " is " + platform::describeJson(c) + ", not a change");
        break;
      }
      Change change;
      bool known = false;
      if (c[0].is_string())
        for (const KindName& k : kKinds)
          if (c[0].get_ref<const std::string&>() == k.name) {
            change.kind = k.kind;
            known = true;
          }
      if (!known) {
        ok = r.fail(at + " is of an unknown kind " + platform::describeJson(c[0]));
        break;
      }
      if (!c[1].is_string() || c[1].get_ref<const std::string&>().size() > kMaxLabel) {
        ok = r.fail(at + " has the label " + platform::describeJson(c[1]));
        break;
      }
      change.label = c[1].get<std::string>();
      std::int64_t wall = 0, clock = 0;
      // The && stops at the first bad part, and `ok` also ends the loop, so a single damaged
      // change refuses the whole match.
      ok = r.integer(c[2], 0, INT64_MAX / 2, wall, at + " time") && r.integer(c[3], 0, kMaxLength, clock, at + " clock") &&
           r.state(c[4], change.before, at);
      change.wallMs = wall;
      change.clock = std::int32_t(clock);
      if (ok) m.match.history.push_back(std::move(change));
    }
  }
  if (!ok) {
    problem = "is damaged: it " + r.problem;
    return false;
  }
  out = std::move(m);
  return true;
}

// Draws 16 random bytes, four from each 32-bit number, and spells them six bits at a time in the
// base64url alphabet. Ids need no check against existing ones, as a repeat among 128 random bits
// is not to be expected.
std::string MatchHistory::newId() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::random_device device;
  unsigned char bytes[16];
  for (std::size_t i = 0; i < sizeof bytes; i += 4) {
    const std::uint32_t v = device();
    for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(v >> (8 * k));
  }
  std::string id;
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    // Older bits fall off the top of the 32-bit accumulator; only the lowest `bits` ones are still
    // needed, and there are never more than 12 of those.
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      id += kAlphabet[(acc >> bits) & 63];
    }
  }
  // 128 bits fill 21 characters with 126 and leave 2. Shifted up by 4 they can only be 0, 16, 32
  // or 48, so the last character is A, Q, g or w.
  if (bits > 0) id += kAlphabet[(acc << (6 - bits)) & 63];
  return id;  // 128 bits: 21 full characters and one of 2 bits
}

std::int64_t MatchHistory::wallNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + wallOffsetMsForTests;
}

std::int64_t MatchHistory::monoNowMicros() {
#ifdef CLOCK_BOOTTIME
  // On Linux this clock also counts the time the machine is suspended, which the steady clock used
  // as the fallback does not. Both start afresh with a boot, so the values only compare within
  // one.
  timespec ts{};
  if (::clock_gettime(CLOCK_BOOTTIME, &ts) == 0) return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
#endif
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Creates the history on first request, under the registry lock, so two threads asking for the
// same directory share one object. Directories are compared as paths are spelled: "data" and
// "./data" would give two histories. The reference holds until closeAll.
MatchHistory& MatchHistory::of(const fs::path& dataDir) {
  std::lock_guard lock(registryMutex());
  auto& slot = registry()[dataDir];
  if (!slot) slot = std::make_unique<MatchHistory>(dataDir);
  else if (slot->readInParts_) slot->finishFirstRead();
  return *slot;
}

// Loads as many files as fit in the budget and can be called repeatedly; 4.0 ms becomes 4,000
// microseconds and a negative budget counts as 0. Once of has handed the history out, readInParts_
// is false and nothing more happens here.
void MatchHistory::readAhead(const fs::path& dataDir, double budgetMs) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(std::int64_t(std::max(0.0, budgetMs) * 1000));
  std::lock_guard lock(registryMutex());
  auto& slot = registry()[dataDir];
  if (!slot) slot.reset(new MatchHistory(dataDir, Deferred{}));
  if (slot->readInParts_) slot->readSome(until);
}

MatchHistory::MatchHistory(fs::path dataDir, Deferred)
    : dataDir_(std::move(dataDir)), folder_(dataDir_ / kFolder), readInParts_(true) {
  std::error_code ec;
  // Remembered now, though the import waits for finishFirstRead: a folder missing at this point
  // means there is no history yet and the old file may be taken over.
  freshFolder_ = !fs::exists(folder_, ec);
}

void MatchHistory::finishFirstRead() {
  // Cleared first, so that of completes the load once and readAhead leaves the history alone from
  // then on.
  readInParts_ = false;
  // The files not read ahead, as the first read would read them; the screens that show the
  // history refresh it as they open (a file changed or gone since it was read ahead).
  readSome(std::chrono::steady_clock::time_point::max());
  if (freshFolder_) importLegacyFile();
}

// Goes through the folder from the start on each call and passes over matches already loaded,
// which is how the work continues where the last call stopped. Returns false when time ran out.
bool MatchHistory::readSome(std::chrono::steady_clock::time_point until) {
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    // Tested before each file and not during one, so a large file can overrun the budget, but no
    // new one is begun after it.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::int64_t started = 0;
    std::string id;
    const fs::path file = it->path();
    if (!nameOf(file.filename().string(), started, id) || entry(id) || removed_.count(id)) continue;
    readFile(file);
  }
  return true;
}

void MatchHistory::flushAll() {
  std::lock_guard lock(registryMutex());
  for (auto& [dir, h] : registry()) h->flush();
}

// Takes the histories out of the registry under its lock and flushes them without it, so slow disk
// writes do not hold up other users of the registry. The objects end with this function, and
// references obtained from of end with them.
void MatchHistory::closeAll() {
  std::map<fs::path, std::unique_ptr<MatchHistory>> gone;
  {
    std::lock_guard lock(registryMutex());
    gone.swap(registry());
  }
  for (auto& [dir, h] : gone) h->flush();
}

MatchHistory::MatchHistory(fs::path dataDir) : dataDir_(std::move(dataDir)), folder_(dataDir_ / kFolder) {
  std::error_code ec;
  // Has to be asked before anything is written, because the first write creates the folder and the
  // old file would then never be imported.
  const bool fresh = !fs::exists(folder_, ec);
  refresh();
  if (fresh) importLegacyFile();
}

// Queued jobs use this object, so they must finish before its members go.
MatchHistory::~MatchHistory() { writer_.flush(); }

fs::path MatchHistory::fileOf(const MatchRecord& r) const {
  char start[16];
  // Padded and clamped to 13 digits, the width nameOf insists on: a start of 5 becomes
  // 0000000000005. A longer number would give a file that the next listing ignores.
  std::snprintf(start, sizeof start, "%013lld", static_cast<long long>(std::clamp<std::int64_t>(r.startedWallMs, 0, 9999999999999)));
  return folder_ / ("m-" + std::string(start) + "-" + r.id + ".json");
}

MatchHistory::Entry* MatchHistory::entry(const std::string& id) {
  for (Entry& e : entries_)
    if (e.record.id == id) return &e;
  return nullptr;
}

// The result points into entries_, null when the id is unknown. Calls that add, replace or drop
// matches may invalidate it, as they may the pointers from newestFirst, latest and olderThan.
const MatchRecord* MatchHistory::find(const std::string& id) const {
  for (const Entry& e : entries_)
    if (e.record.id == id) return &e.record;
  return nullptr;
}

std::vector<const MatchRecord*> MatchHistory::newestFirst() const {
  std::vector<const MatchRecord*> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) out.push_back(&e.record);
  std::sort(out.begin(), out.end(), [](const MatchRecord* a, const MatchRecord* b) { return newer(*a, *b); });
  return out;
}

const MatchRecord* MatchHistory::latest(int mode) const {
  const MatchRecord* best = nullptr;
  for (const Entry& e : entries_)
    if (e.record.mode == mode && (!best || newer(e.record, *best))) best = &e.record;
  return best;
}

// Takes the newest of those that come strictly before `than`, so passing each result back in walks
// a mode's matches from new to old, without repeats even for equal start times. `than` itself need
// not be in the list.
const MatchRecord* MatchHistory::olderThan(int mode, const MatchRecord& than) const {
  const MatchRecord* best = nullptr;
  for (const Entry& e : entries_)
    if (e.record.mode == mode && newer(than, e.record) && (!best || newer(e.record, *best))) best = &e.record;
  return best;
}

void MatchHistory::refresh() {
  platform::sweepStaleTemporaries(folder_);
  std::vector<fs::path> seen;
  std::error_code ec;
  fs::directory_iterator it(folder_, ec), end;
  // A folder that cannot be listed now (too many open files) forgets nothing.
  const bool listed = !ec || ec == std::errc::no_such_file_or_directory;
  for (; !ec && it != end; it.increment(ec)) {
    std::int64_t started = 0;
    std::string id;
    const fs::path file = it->path();
    if (!nameOf(file.filename().string(), started, id)) continue;
    seen.push_back(file);
    // The deletion may still be waiting in the writer's queue; without this test the file would
    // bring the removed match back.
    if (removed_.count(id)) continue;
    Entry* known = entry(id);
    if (known && known->record.local) continue;  // this process's own match: memory wins
    // An unchanged stamp saves reading the file again. An empty stamp proves nothing, so such a
    // file is read.
    if (known && known->stamp && known->stamp == platform::fileStamp(file)) continue;
    readFile(file);
  }
  // Matches of other instances whose file is gone (deleted, or dropped past the cap) go too.
  if (!listed || ec) return;
  // (Sorted: a look-up each, not a pass over every file for every match.)
  std::sort(seen.begin(), seen.end());
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) {
                                  // Local matches stay even without a file, because their first
                                  // write may still be pending.
                                  return !e.record.local && !std::binary_search(seen.begin(), seen.end(), e.file);
                                }),
                 entries_.end());
}

void MatchHistory::readFile(const fs::path& file) {
  std::string text, problem;
  int err = 0;
  platform::FileReadStatus status = platform::readTextFile(file, kMaxFileBytes, text, problem, &err);
  // The file can disappear between the listing and the reading, for instance when another instance
  // deletes it; that is no problem to report.
  if (status == platform::FileReadStatus::Missing) return;
  if (status == platform::FileReadStatus::Failed && passing(err)) {
    // Not damaged: it could not be read now. It stays where it is and is read again later.
    if (std::find(retry_.begin(), retry_.end(), file) == retry_.end()) {
      retry_.push_back(file);
      platform::log::warning("history: " + quoted(file) + " " + problem + "; keeping it and trying again later");
    }
    return;
  }
  // The file could be read this time or has failed for good, so a later passing error may be
  // logged anew.
  retry_.erase(std::remove(retry_.begin(), retry_.end(), file), retry_.end());
  MatchRecord record;
  std::int64_t started = 0;
  std::string id;
  nameOf(file.filename().string(), started, id);
  // The id in the name decides whether a match is loaded, skipped or removed, so a copy under
  // another name must not enter the list under the id it holds. When parse itself fails, it has
  // already set `problem`.
  if (status == platform::FileReadStatus::Ok && parse(text, record, problem) && record.id != id)
    problem = "is damaged: it holds the match " + platform::printableText(record.id, 40) + ", not the one its name says";
  if (!problem.empty()) {
    fs::path aside;
    const int moved = platform::moveDataFileAside(file, aside);
    if (moved == 0)
      platform::log::warning("history: " + quoted(file) + " " + problem + "; moved it to " + quoted(aside));
    else
      platform::log::error("history: " + quoted(file) + " " + problem + " and cannot be moved aside (" +
                           std::strerror(moved) + "); leaving it untouched");
    return;
  }
  Entry e;
  e.file = file;
  e.stamp = platform::fileStamp(file);
  e.record = std::move(record);
  // Replaces an entry with the same id, so a file changed by another instance updates its match
  // instead of appearing twice.
  if (Entry* known = entry(e.record.id)) *known = std::move(e);
  else entries_.push_back(std::move(e));
}

void MatchHistory::importLegacyFile() {
  // The file of earlier versions: per mode the match of the last visit and one earlier match.
  const fs::path legacy = dataDir_ / "match.json";
  std::string text, problem;
  // Returns quietly, since a missing file is the normal case for a new data directory.
  if (!platform::readDataFile(legacy, MatchFile::kMaxBytes, text, problem)) return;
  StoredMatches stored = MatchFile::parse(text, problem);
  if (!problem.empty()) {
    platform::log::warning("history: the earlier match file " + quoted(legacy) + " " + problem + "; not imported");
    return;
  }
  const std::int64_t now = wallNowMs();
  // Gives each imported match its own start, one millisecond after the previous: the first gets
  // now - 19, and with six matches the last gets now - 14. As the earlier match of a mode is taken
  // before the current one, latest finds the current one.
  std::int64_t started = now - 10;
  for (int mode = 0; mode < 3; ++mode)
    for (const auto* m : {&stored[std::size_t(mode)].earlier, &stored[std::size_t(mode)].current}) {
      // A match without changes has nothing worth keeping and uses up no start time.
      if (!*m || (*m)->history.empty()) continue;
      MatchRecord r;
      r.id = newId();
      r.mode = mode;
      r.startedWallMs = ++started - 10;
      r.match = **m;
      r.savedWallMs = now;
      r.savedMonoMicros = monoNowMicros();
      // The old file has no times for its changes, so all get the moment of the import.
      for (Change& c : r.match.history) c.wallMs = now;
      put(std::move(r));
    }
}

// Adds a match or replaces the one with the same id, queues its file and then enforces the cap.
// Memory is up to date on return, the disk only after the writer has run.
void MatchHistory::put(MatchRecord record) {
  if (record.match.history.size() > kMaxChanges)
    record.match.history.erase(record.match.history.begin(),
                               record.match.history.end() - std::ptrdiff_t(kMaxChanges));
  // Marks the match as this process's own, which makes refresh prefer memory to the file and keep
  // the entry while no file exists.
  record.local = true;
  // Allows a removed match to be put back; otherwise refresh would go on skipping its file.
  removed_.erase(record.id);
  const fs::path file = fileOf(record);
  Entry* e = entry(record.id);
  if (!e) {
    entries_.push_back(Entry{});
    e = &entries_.back();
  }
  e->file = file;
  // Copied here and moved into the write below, so the writer has a record of its own while this
  // one goes on changing.
  e->record = record;
  write(std::move(record), file);
  trim();
}

void MatchHistory::write(MatchRecord record, fs::path file) {
  // The job owns its record and path and touches the history only through noteWrite, which locks.
  // Reading entries_ from here would race with the calling thread.
  writer_.post(file.string(), [this, record = std::move(record), file] {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const std::string text = format(record);
    std::string error;
    // Under the match's lock, as the preferences write under theirs: two instances' writes of one
    // match queue instead of crossing.
    platform::FileLock lock(file);
    const bool ok = platform::writeFileAtomic(file, text.data(), text.size(), &error);
    noteWrite(ok, 0, error);
  });
}

// Queues the picture under its own file name and then the record again, since the record has to
// name it. An unknown id or an empty picture changes nothing.
void MatchHistory::putCapture(const std::string& id, std::vector<std::uint8_t> png) {
  Entry* e = entry(id);
  if (!e || png.empty()) return;
  e->record.capture = id + ".png";
  const fs::path file = folder_ / e->record.capture;
  writer_.post(file.string(), [this, png = std::move(png), file] {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string error;
    noteWrite(platform::writeFileAtomic(file, png.data(), png.size(), &error), 0, error);
  });
  write(e->record, e->file);
}

// Takes the match out of memory at once and leaves the files to the writer. The record is returned
// so that a caller can hand it to put again; nothing is returned for an unknown id.
std::optional<MatchRecord> MatchHistory::remove(const std::string& which) {
  const std::string id = which;  // `which` may be the id of the record that goes
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.record.id == id; });
  if (it == entries_.end()) return std::nullopt;
  // Everything needed later is taken from the entry before erase destroys it.
  MatchRecord out = std::move(it->record);
  const fs::path file = it->file;
  const fs::path capture = out.capture.empty() ? fs::path() : folder_ / out.capture;
  entries_.erase(it);
  removed_.insert(id);
  // Posted under the same name as the match's writes, and with copies of both paths, as the entry
  // no longer exists when the job runs.
  writer_.post(file.string(), [file, capture] {
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(platform::FileLock::lockFileFor(file), ec);
    if (!capture.empty()) fs::remove(capture, ec);
  });
  return out;
}

// The order under `newer` decides what goes, not the order of insertion, so a match just put with
// a very old start can itself be dropped.
void MatchHistory::trim() {
  while (entries_.size() > kMaxKept) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return newer(b.record, a.record); });
    platform::log::info("history: more than " + std::to_string(kMaxKept) + " matches kept; dropping the oldest, " +
                        oldest->record.id);
    remove(oldest->record.id);
  }
}

void MatchHistory::noteWrite(bool ok, int, const std::string& error) {
  // On the writer's thread: the lines wait for the main thread (drainLog), where the log's sinks live.
  std::lock_guard lock(statusMutex_);
  // Only a change of outcome adds a line, so a full disk does not fill the log with one error per
  // change.
  if (!ok && lastWriteOk_)
    pendingLog_.emplace_back(false, "history: cannot store the match (" + platform::printableText(error, 400) +
                                        "); it is kept on screen only");
  else if (ok && !lastWriteOk_)
    pendingLog_.emplace_back(true, "history: storing matches in " + quoted(folder_) + " works again");
  lastWriteOk_ = ok;
  // Updated on every write, unlike the log lines, so the text shown reflects the latest result and
  // clears with the next success.
  storeProblem_ = ok ? std::string() : problemFor(error);
}

void MatchHistory::drainLog() {
  std::vector<std::pair<bool, std::string>> lines;
  {
    // The lock covers the swap alone. Logging happens after it, so the writer never waits for the
    // log's output.
    std::lock_guard lock(statusMutex_);
    lines.swap(pendingLog_);
  }
  for (auto& [info, line] : lines) {
    if (info) platform::log::info(line);
    else platform::log::error(line);
  }
}

void MatchHistory::flush() {
  // The writer must finish first, otherwise the messages of the last writes would miss the drain
  // that follows.
  writer_.flush();
  drainLog();
}

std::string MatchHistory::storeProblem() {
  // Stands before the lock because drainLog takes statusMutex_ itself; calling it with the lock
  // held would block this thread on its own mutex.
  drainLog();
  std::lock_guard lock(statusMutex_);
  return storeProblem_;
}

}  // namespace app
