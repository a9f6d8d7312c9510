#pragma once
// Live follow: the scorer's board published as one signed, retained MQTT message per match, and a
// follower's read-only board fed by them.
//
// A message is a JSON envelope {"body": "<the board as JSON text>", "sig": "<base64url r||s>"}:
// the signature (ECDSA P-256 over SHA-256) covers the body's exact bytes, so nothing has to be put
// in a canonical form again. Each match has its own key pair, made on the scorer's device and kept
// in the data directory ("live.json", owner-only); the follow link carries the match id and the
// public key in its fragment: <site>#follow=<id>.<key>. A follower shows only a body that is
// signed by that key, names the same match and has a higher sequence number than the last one it
// showed, so a forged, replayed or damaged message changes nothing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io/crypto.h"
#include "platform/services/live.h"
#include "scoreboard/match.h"

namespace app::live {

using platform::crypto::Bytes;

inline constexpr const char* kTopicPrefix = "netball/v1/";
// A heartbeat puts the state on the broker again this often while nothing changes.
inline constexpr std::int64_t kHeartbeatMs = 30'000;

// What one message says about the board.
struct Board {
  std::string id;            // the match: 128 random bits, base64url (22 characters)
  std::uint64_t seq = 0;     // higher in every message of the match
  std::int64_t timeMs = 0;   // wall time of the message (Unix epoch, milliseconds)
  int mode = 0;              // GlobalStatus::SCORE_MODE
  std::string nameL, nameR;  // team names
  int colorL = 0, colorR = 1;
  MatchState state;          // scores, quarter, centre pass, power play, the clock's setting
  // The clock: paused at state.timerTime, or running with state.timerTime left at wall time sinceMs.
  std::int64_t sinceMs = 0;
  bool finished = false;     // the last quarter's time is up

  // The hundredths left at wall time nowMs (a running clock counted down, never below zero).
  std::int32_t remainingAt(std::int64_t nowMs) const;
};

std::string formatBody(const Board& board);
// Bounded and strict: a body that is not one of ours (wrong shape, values out of range) is nullopt.
std::optional<Board> parseBody(std::string_view text, std::string& problem);

// The envelope of a body signed with `privateKey`; "" when signing failed or the body is not UTF-8.
std::string seal(const std::string& body, const Bytes& privateKey);
// The board of a payload that is at most LiveChannel::kMaxPayload bytes, signed by `publicKey`,
// and of match `id`; nullopt (with the reason) for anything else.
std::optional<Board> open(std::string_view payload, const std::string& id, const Bytes& publicKey,
                          std::string& problem);

std::string topicOf(const std::string& id);
// A new match id: 128 bits from the system's generator, base64url.
std::string newMatchId();
bool isMatchId(std::string_view id);

// "<id>.<key>" as the follow link's fragment and --follow carry it: the key is written compressed
// (33 bytes, base64url); the reader also takes the 65-byte point of older links, and gives the key
// uncompressed either way. False for a key that is no point of the curve.
std::string followTarget(const std::string& id, const Bytes& publicKey);
bool parseFollowTarget(std::string_view text, std::string& id, Bytes& publicKey);
// The whole link: the site, then #follow=<id>.<key>.
std::string followLink(const std::string& site, const std::string& id, const Bytes& publicKey);

// A match's identity on this device: its id and key pair.
struct Identity {
  std::string id;
  platform::crypto::EcKeyPair keys;
};

// "live.json" in the data directory, written atomically with owner-only permissions: per scoring
// mode the match being published (id, key pair, whether publishing is on). The private key never
// leaves this file; nothing of it is logged. A damaged file is moved aside with a warning.
class KeyStore {
 public:
  explicit KeyStore(std::filesystem::path file);
  struct Slot {
    std::optional<Identity> identity;
    bool on = false;
  };
  // The slot of a scoring mode (0..2) as stored; a missing or damaged file has empty slots.
  Slot load(int mode);
  bool save(int mode, const Slot& slot);
  const std::filesystem::path& path() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace app::live
