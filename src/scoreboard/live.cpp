/*
 * Turns a scoreboard into signed text for followers and back again, and keeps the keys that sign
 * it. To send, formatBody writes a Board as JSON and seal wraps that text with its signature; to
 * receive, open checks size, shape and signature before it lets parseBody read the body, then
 * compares the match id. followTarget and parseFollowTarget carry the id and public key that open
 * needs. KeyStore holds the identities of the three scoring modes in one file, so save reads the
 * file before it writes. Ordering by sequence number is left to the caller of open.
 */
#include "scoreboard/live.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/io/files.h"
#include "platform/io/json.h"

namespace app::live {

using nlohmann::json;
namespace crypto = platform::crypto;

namespace {

// The index is Board::mode and the text is what travels: formatBody and parseBody share this
// table, so sender and follower must agree on the names.
constexpr const char* kModeNames[3] = {"NORMAL", "SIMPLE", "FAST5"};
constexpr std::int32_t kMaxScore = 1'000'000;
constexpr std::int32_t kMaxLength = 100 * 6000 * 100;
constexpr std::size_t kMaxName = 64;
// Wall times from 2001 to 2286: anything else is not a clock of a real device.
constexpr std::int64_t kMinWallMs = 1'000'000'000'000, kMaxWallMs = 9'999'999'999'999;
constexpr std::size_t kMaxStoreBytes = 64 * 1024;

json scores(const std::array<std::int32_t, 4>& a) { return json::array({a[0], a[1], a[2], a[3]}); }

// A whole number from lo to hi (signed types); numbers of other kinds or beyond range are refused.
template <class T>
bool intIn(const json& j, T lo, T hi, T& out) {
  // Refuses 5.0 too, since the JSON library keeps it as a float. out is written only on success.
  if (!j.is_number_integer()) return false;
  // Above INT64_MAX the conversion below would turn negative: 18446744073709551615 would read as
  // -1 and pass a range that holds -1.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return false;
  std::int64_t v = j.get<std::int64_t>();
  if (v < std::int64_t(lo) || v > std::int64_t(hi)) return false;
  out = T(v);
  return true;
}

bool sequenceFrom(const json& j, std::uint64_t& out) {
  if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<std::int64_t>() >= 0)) return false;
  out = j.get<std::uint64_t>();
  return true;
}

bool scoresFrom(const json& j, std::array<std::int32_t, 4>& a) {
  if (!j.is_array() || j.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!intIn<std::int32_t>(j[i], 0, kMaxScore, a[i])) return false;
  return true;
}

bool pairOf(const json& j, const char* key, std::array<std::int32_t, 4>& l, std::array<std::int32_t, 4>& r) {
  // Indexing a const JSON object with a key it lacks is undefined in this library, so contains has
  // to come first, here and in parseBody.
  if (!j.contains(key)) return false;
  const json& v = j[key];
  return v.is_array() && v.size() == 2 && scoresFrom(v[0], l) && scoresFrom(v[1], r);
}

// Bytes that are not UTF-8 become the replacement character instead of raising an exception, so a
// badly encoded team name does not stop a board from being formatted.
std::string dumpText(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::int32_t Board::remainingAt(std::int64_t nowMs) const {
  if (!state.flgStart) return state.timerTime;
  // When nowMs is behind sinceMs the span is negative; holding it at 0 gives timerTime instead of
  // more time than was left. Otherwise 45000 left and 12340 ms run give 45000 - 1234 = 43766.
  std::int64_t ran = std::max<std::int64_t>(0, nowMs - sinceMs) / 10;
  return std::int32_t(std::max<std::int64_t>(0, std::int64_t(state.timerTime) - ran));
}

// Writes gameQ 0 to 3 as quarter 1 to 4, and a mode outside 0 to 2 as the nearest name. parseBody
// does not read the total; it takes the scores from the quarter arrays.
std::string formatBody(const Board& b) {
  const MatchState& s = b.state;
  json clock = {{"running", s.flgStart}, {"remaining", s.timerTime}, {"length", s.timerTimeS}, {"preset", s.selectTimeSet}};
  if (s.flgStart) clock["since"] = b.sinceMs;
  json j = {
      {"v", 1},
      {"id", b.id},
      {"seq", b.seq},
      {"time", b.timeMs},
      {"mode", kModeNames[std::clamp(b.mode, 0, 2)]},
      {"teams", json::array({json{{"name", b.nameL}, {"color", b.colorL}}, json{{"name", b.nameR}, {"color", b.colorR}}})},
      {"quarter", s.gameQ + 1},
      {"goalShooter", json::array({scores(s.scoreSL), scores(s.scoreSR)})},
      {"goalAttack", json::array({scores(s.scoreAL), scores(s.scoreAR)})},
      {"total", json::array({s.totalL(), s.totalR()})},
      {"powerPlay", json::array({s.powerplayL, s.powerplayR})},
      {"centrePass", s.flgBarSideLeft ? "left" : "right"},
      {"clock", clock},
      {"finished", b.finished},
  };
  return dumpText(j);
}

// Stops at the first field that fails and names it in problem; the half-filled Board is dropped.
// Unknown keys are ignored, so a field can be added without breaking this reader, while a changed
// meaning needs a new version number, as only 1 is accepted.
std::optional<Board> parseBody(std::string_view text, std::string& problem) {
  // The JSON reader ends a document at a NUL byte; a body is the document and nothing after it.
  if (text.find('\0') != std::string_view::npos) {
    problem = "a NUL byte in the body";
    return std::nullopt;
  }
  platform::JsonReadResult doc = platform::parseJson(text, {8, false});
  if (!doc.ok) {
    problem = "not JSON (" + doc.error + ")";
    return std::nullopt;
  }
  const json& j = doc.value;
  auto bad = [&](const char* what) {
    problem = std::string("a wrong or missing ") + what;
    return std::nullopt;
  };
  if (!j.is_object()) return bad("object");
  Board b;
  int version = 0;
  if (!j.contains("v") || !intIn(j["v"], 1, 1, version)) return bad("version");
  if (!j.contains("id") || !j["id"].is_string() || !isMatchId(j["id"].get_ref<const std::string&>())) return bad("id");
  b.id = j["id"].get<std::string>();
  if (!j.contains("seq") || !sequenceFrom(j["seq"], b.seq)) return bad("sequence number");
  if (!j.contains("time") || !intIn(j["time"], kMinWallMs, kMaxWallMs, b.timeMs)) return bad("time");
  if (!j.contains("mode") || !j["mode"].is_string()) return bad("mode");
  b.mode = -1;
  for (int m = 0; m < 3; ++m)
    if (j["mode"] == kModeNames[m]) b.mode = m;
  if (b.mode < 0) return bad("mode");
  if (!j.contains("teams") || !j["teams"].is_array() || j["teams"].size() != 2) return bad("teams");
  for (int side = 0; side < 2; ++side) {
    const json& t = j["teams"][std::size_t(side)];
    // The limit counts bytes, not characters: 21 characters of three bytes each fit in 64, a 22nd
    // does not. An over-long name refuses the whole message rather than being cut.
    if (!t.is_object() || !t.contains("name") || !t["name"].is_string() || t["name"].get_ref<const std::string&>().size() > kMaxName)
      return bad("team name");
    int color = 0;
    if (!t.contains("color") || !intIn(t["color"], 0, 6, color)) return bad("team colour");
    (side == 0 ? b.nameL : b.nameR) = t["name"].get<std::string>();
    (side == 0 ? b.colorL : b.colorR) = color;
  }
  MatchState& s = b.state;
  int quarter = 0;
  if (!j.contains("quarter") || !intIn(j["quarter"], 1, 4, quarter)) return bad("quarter");
  s.gameQ = quarter - 1;
  if (!pairOf(j, "goalShooter", s.scoreSL, s.scoreSR) || !pairOf(j, "goalAttack", s.scoreAL, s.scoreAR))
    return bad("score");
  if (!j.contains("powerPlay") || !j["powerPlay"].is_array() || j["powerPlay"].size() != 2 ||
      !j["powerPlay"][0].is_boolean() || !j["powerPlay"][1].is_boolean())
    return bad("power play");
  s.powerplayL = j["powerPlay"][0].get<bool>();
  s.powerplayR = j["powerPlay"][1].get<bool>();
  if (!j.contains("centrePass") || (j["centrePass"] != "left" && j["centrePass"] != "right")) return bad("centre pass");
  s.flgBarSideLeft = j["centrePass"] == "left";
  if (!j.contains("clock") || !j["clock"].is_object()) return bad("clock");
  const json& c = j["clock"];
  if (!c.contains("running") || !c["running"].is_boolean()) return bad("clock");
  s.flgStart = c["running"].get<bool>();
  if (!c.contains("remaining") || !intIn(c["remaining"], 0, kMaxLength, s.timerTime)) return bad("clock's time left");
  if (!c.contains("length") || !intIn(c["length"], 0, kMaxLength, s.timerTimeS)) return bad("clock's length");
  if (!c.contains("preset") || !intIn(c["preset"], 0, 2, s.selectTimeSet)) return bad("clock's preset");
  // A paused clock needs no start time: sinceMs keeps its 0, and remainingAt returns before it
  // would use it.
  if (s.flgStart && (!c.contains("since") || !intIn(c["since"], kMinWallMs, kMaxWallMs, b.sinceMs)))
    return bad("clock's start");
  if (!j.contains("finished") || !j["finished"].is_boolean()) return bad("finished flag");
  b.finished = j["finished"].get<bool>();
  // The message does not carry this flag, so a received board gets a fixed value.
  s.flgPointPlus = true;
  return b;
}

// The body goes in as a JSON string, whose escapes the parser in open undoes, so the check there
// runs on the same bytes that were signed here.
std::string seal(const std::string& body, const Bytes& privateKey) {
  Bytes sig = crypto::ecdsaP256Sign(privateKey, body);
  if (sig.empty()) return {};
  // The envelope carries the signed bytes exactly or not at all: text that is not UTF-8 would be
  // changed on the way (and then fail every follower's check).
  try {
    return json{{"body", body}, {"sig", crypto::base64UrlEncode(sig)}}.dump();
  } catch (const json::exception&) {
    return {};
  }
}

std::optional<Board> open(std::string_view payload, const std::string& id, const Bytes& publicKey, std::string& problem) {
  if (payload.size() > platform::LiveChannel::kMaxPayload) {
    problem = "too large";
    return std::nullopt;
  }
  platform::JsonReadResult doc = platform::parseJson(payload, {4, false});
  if (!doc.ok || !doc.value.is_object() || !doc.value.contains("body") || !doc.value["body"].is_string() ||
      !doc.value.contains("sig") || !doc.value["sig"].is_string()) {
    problem = "not a signed message";
    return std::nullopt;
  }
  const std::string& body = doc.value["body"].get_ref<const std::string&>();
  std::optional<Bytes> sig = crypto::base64UrlDecode(doc.value["sig"].get_ref<const std::string&>());
  if (!sig || !crypto::ecdsaP256Verify(publicKey, body, *sig)) {
    problem = "the signature does not match the match's key";
    return std::nullopt;
  }
  std::optional<Board> b = parseBody(body, problem);
  // The id is inside the signed body, so a message signed with the right key but for another match
  // does not pass for this one.
  if (b && b->id != id) {
    problem = "signed for another match";
    return std::nullopt;
  }
  return b;
}

std::string topicOf(const std::string& id) { return kTopicPrefix + id; }

std::string newMatchId() {
  Bytes bits = crypto::randomBytes(16);
  // Sixteen bytes are 128 bits, which at six bits a character make 22 characters without padding.
  // If the generator gives another length the result is "", which isMatchId refuses.
  return bits.size() == 16 ? crypto::base64UrlEncode(bits) : std::string();
}

bool isMatchId(std::string_view id) {
  if (id.size() != 22) return false;
  std::optional<Bytes> bits = crypto::base64UrlDecode(id);
  return bits && bits->size() == 16;
}

std::string followTarget(const std::string& id, const Bytes& publicKey) {
  // The compressed key keeps the link short, and so the QR code's modules large enough for a camera
  // across a court.
  return id + "." + crypto::base64UrlEncode(crypto::ecdsaP256CompressPublic(publicKey));
}

bool parseFollowTarget(std::string_view text, std::string& id, Bytes& publicKey) {
  // Base64url has no dot, so the first one ends the id. id and publicKey stay untouched unless the
  // whole text passes.
  std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || !isMatchId(text.substr(0, dot))) return false;
  std::optional<Bytes> key = crypto::base64UrlDecode(text.substr(dot + 1));
  if (!key) return false;
  // Links from before the compressed key carry the 65-byte point; either form must be a point of the
  // curve (the uncompressed one is, when its x gives back its y).
  std::optional<Bytes> full = key->size() == crypto::kEcPublicKeyBytes
                                  ? crypto::ecdsaP256DecompressPublic(crypto::ecdsaP256CompressPublic(*key))
                                  : crypto::ecdsaP256DecompressPublic(*key);
  // Compressing keeps x and only the parity of y, so a point with a wrong y could come back as a
  // different, valid one; the comparison with the original catches that.
  if (!full || (key->size() == crypto::kEcPublicKeyBytes && *full != *key)) return false;
  id = std::string(text.substr(0, dot));
  publicKey = std::move(*full);
  return true;
}

std::string followLink(const std::string& site, const std::string& id, const Bytes& publicKey) {
  std::string base = site.substr(0, site.find('#'));
  return base + "#follow=" + followTarget(id, publicKey);
}

KeyStore::KeyStore(std::filesystem::path file) : file_(std::move(file)) {}

// An empty slot has several causes. A missing file and a null entry are ordinary and give no
// warning; a failed read warns and leaves the file in place; bad content moves the file aside.
KeyStore::Slot KeyStore::load(int mode) {
  Slot slot;
  std::string text, problem;
  switch (platform::readTextFile(file_, kMaxStoreBytes, text, problem)) {
    case platform::FileReadStatus::Missing: return slot;
    case platform::FileReadStatus::Failed:
      platform::log::warning("live: " + file_.string() + " " + problem + "; a new match id and key are made");
      return slot;
    case platform::FileReadStatus::Ok: break;
  }
  platform::JsonReadResult doc = platform::parseJson(text, {8, false});
  auto damaged = [&](const std::string& why) {
    std::filesystem::path aside = file_;
    aside += ".corrupt";
    std::error_code ec;
    // The whole file moves, so one bad entry also takes the other two modes' identities out of
    // use. The error_code form keeps a failed rename from throwing; the warning then says so.
    std::filesystem::rename(file_, aside, ec);
    platform::log::warning("live: " + file_.string() + " is damaged (" + why + "); moved aside" +
                           (ec ? " failed" : "") + ", a new match id and key are made");
    return Slot{};
  };
  if (!doc.ok) return damaged(doc.error);
  const json& j = doc.value;
  if (!j.is_object() || !j.contains("modes") || !j["modes"].is_array() || j["modes"].size() != 3)
    return damaged("wrong shape");
  const json& m = j["modes"][std::size_t(std::clamp(mode, 0, 2))];
  if (m.is_null()) return slot;
  if (!m.is_object() || !m.contains("id") || !m["id"].is_string() || !m.contains("private") ||
      !m["private"].is_string() || !m.contains("public") || !m["public"].is_string() || !m.contains("on") ||
      !m["on"].is_boolean())
    return damaged("wrong shape");
  Identity id;
  id.id = m["id"].get<std::string>();
  std::optional<Bytes> priv = crypto::base64UrlDecode(m["private"].get_ref<const std::string&>());
  std::optional<Bytes> pub = crypto::base64UrlDecode(m["public"].get_ref<const std::string&>());
  if (!isMatchId(id.id) || !priv || !pub) return damaged("a bad id or key");
  id.keys = {*priv, *pub};
  // The link gives followers the public half, so a private key that does not fit it would sign
  // messages they refuse.
  if (!crypto::ecdsaP256PairMatches(id.keys)) return damaged("the keys do not belong together");
  slot.identity = std::move(id);
  slot.on = m["on"].get<bool>();
  return slot;
}

bool KeyStore::save(int mode, const Slot& slot) {
  // Starts from three empty entries. The other two modes are carried over as they stand when the
  // file reads and has three entries; otherwise they are written as null.
  json j = {{"version", 1}, {"modes", json::array({nullptr, nullptr, nullptr})}};
  std::string text, problem;
  if (platform::readTextFile(file_, kMaxStoreBytes, text, problem) == platform::FileReadStatus::Ok) {
    platform::JsonReadResult doc = platform::parseJson(text, {8, false});
    if (doc.ok && doc.value.is_object() && doc.value.contains("modes") && doc.value["modes"].is_array() &&
        doc.value["modes"].size() == 3)
      j["modes"] = doc.value["modes"];
  }
  json& m = j["modes"][std::size_t(std::clamp(mode, 0, 2))];
  // A slot without an identity is stored as null, which also drops its on flag; load reads null
  // back as an empty slot.
  if (slot.identity)
    m = {{"id", slot.identity->id},
         {"private", crypto::base64UrlEncode(slot.identity->keys.privateKey)},
         {"public", crypto::base64UrlEncode(slot.identity->keys.publicKey)},
         {"on", slot.on}};
  else
    m = nullptr;
  std::string out = dumpText(j);
  std::string error;
  bool ok = platform::writeFileAtomic(file_, out.data(), out.size(), &error, platform::FileAccess::OwnerOnly);
  std::fill(out.begin(), out.end(), '\0');
  if (!ok) platform::log::warning("live: " + error);
  return ok;
}

}  // namespace app::live
