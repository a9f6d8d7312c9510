/*
 * Picks the broker address for a live match and holds the two ends that use it, a publisher that
 * sends boards and a follower that receives them. Broker and follow target sit in variables shared
 * by the functions here, so the target has to be set before the follower starts. On the way out, a
 * board offered each frame is compared with the last one sent, then numbered, signed and
 * published. On the way in, a payload is opened with the followed match's id and key and replaces
 * the current board only if its number is higher.
 */
#include "scoreboard/live_session.h"

#include <chrono>
#include <cstdlib>

#include "platform/backends/backend.h"
#include "platform/base/log.h"
#include "util/app_settings.h"

namespace app::live {

namespace {

std::int64_t systemWallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
std::int64_t (*gWallClock)() = systemWallMs;

std::string gBrokerOverride;
// Kept apart from the text because an empty override still counts: brokerText() then returns ""
// and does not fall back to the preference or the settings.
bool gBrokerOverridden = false;
std::string gBrokerPreference;  // the options' choice
// Whether an address carries a login with a password (user:password@host).
bool hasPassword(const std::string& url) {
  std::string problem;
  auto parsed = platform::parseBrokerUrl(url, platform::backend::opensSockets(), problem);
  return parsed && !parsed->password.empty();
}
std::string gFollowId;
Bytes gFollowKey;

// A running clock's end (wall time at zero): moves by a few milliseconds from frame to frame as the
// frames fall, so only a real change of it (a pause, a new length) counts as a change.
constexpr std::int64_t kClockToleranceMs = 250;
// The clock counts hundredths, hence the factor 10: sinceMs 1,000,000 with timerTime 4320 ends at
// 1,043,200. A stopped clock gives -1.
std::int64_t endOf(const Board& b) { return b.state.flgStart ? b.sinceMs + std::int64_t(b.state.timerTime) * 10 : -1; }

}  // namespace

std::int64_t wallMs() { return gWallClock(); }
void setWallClockForTests(std::int64_t (*clock)()) { gWallClock = clock ? clock : systemWallMs; }

void setBrokerOverride(const std::string& url) {
  gBrokerOverride = url;
  gBrokerOverridden = true;
}

std::string brokerText() {
  if (gBrokerOverridden) return gBrokerOverride;
  if (!gBrokerPreference.empty()) return gBrokerPreference;
  return appSettings().liveBrokerUrl;
}

std::optional<platform::BrokerUrl> broker(std::string& problem) {
  std::string text = brokerText();
  if (text.empty()) {
    problem = "no live broker is set";
    return std::nullopt;
  }
  auto parsed = platform::parseBrokerUrl(text, platform::backend::opensSockets(), problem);
  if (parsed) {
    // Overwrites whatever parsing left in `problem`, so a usable address comes back with an empty
    // reason.
    problem = platform::brokerRefusal(*parsed);
    if (!problem.empty()) return std::nullopt;
  }
  return parsed;
}

void setBrokerPreference(const std::string& url) {
  static std::string refused;  // said once, not at every screen that reads the preferences
  if (url == gBrokerPreference) return;
  std::string problem;
  if (!url.empty() && (!platform::parseBrokerUrl(url, platform::backend::opensSockets(), problem) || hasPassword(url))) {
    if (url != refused)
      platform::log::warning("live: the broker kept in the preferences is not used (" +
                             (problem.empty() ? std::string("it carries a password") : problem) + ")");
    refused = url;
    // A refused text also drops the earlier preference, so brokerText() falls through to the
    // settings unless an override is set.
    gBrokerPreference.clear();
    return;
  }
  gBrokerPreference = url;
}

// Every check comes before the first assignment to the shared variables, so a false return leaves
// the broker in use and `kept` as they were.
bool chooseBroker(const std::string& text, std::string& problem, std::string& kept) {
  // What a phone's keyboard adds around a pasted address goes.
  std::size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
  const std::string url = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
  if (!url.empty()) {
    auto parsed = platform::parseBrokerUrl(url, platform::backend::opensSockets(), problem);
    if (!parsed) return false;
    if (!parsed->password.empty()) {
      problem = "no password is kept here (put it in the settings file)";
      return false;
    }
    // An address this platform can never connect to (in the page: what its security policy or
    // an https page's ban on ws:// to another device refuses) is said now, not when LIVE is tapped.
    problem = platform::brokerRefusal(*parsed);
    if (!problem.empty()) return false;
  }
  gBrokerPreference = url;
  // brokerText() looks at the override first, so the new choice would have no effect while one
  // stayed set.
  gBrokerOverride.clear();
  gBrokerOverridden = false;
  kept = url;
  platform::log::info(url.empty() ? "live: the broker of the options is cleared (the settings' applies)"
                                  : "live: broker " + url + " chosen in the options");
  return true;
}

std::string brokerShown() {
  std::string text = brokerText(), problem;
  if (text.empty()) return text;
  auto parsed = platform::parseBrokerUrl(text, platform::backend::opensSockets(), problem);
  return parsed ? parsed->shown() : "(not a broker address: " + problem + ")";
}

bool setFollowTarget(const std::string& target) { return parseFollowTarget(target, gFollowId, gFollowKey); }
bool followMode() { return !gFollowId.empty(); }
void clearFollowForTests() {
  gFollowId.clear();
  gFollowKey.clear();
  Follower::instance().stop();
}

void resetForTests() {
  gBrokerOverride.clear();
  gBrokerOverridden = false;
  gBrokerPreference.clear();
  clearFollowForTests();
  Publisher::instance().stop();
  setWallClockForTests(nullptr);
}

// --- the scorer

Publisher& Publisher::instance() {
  static Publisher p;
  return p;
}

void Publisher::start(const Identity& identity, const platform::BrokerUrl& broker) {
  stop();
  identity_ = identity;
  channel_ = platform::openLiveChannel(broker, "netball-scorer-", "");
  // An empty last content makes the first offer count as changed, so a new match is sent without
  // waiting for a heartbeat. seq_ is not reset and keeps rising across matches.
  lastContent_.clear();
  lastSentMs_ = 0;
  lastEnd_ = -1;
}

void Publisher::stop() {
  channel_.reset();  // the connection's thread ends by itself
  lastContent_.clear();
}

platform::LiveState Publisher::state() const { return channel_ ? channel_->state() : platform::LiveState::Off; }
std::string Publisher::refusal() const { return channel_ ? channel_->refusal() : std::string(); }
std::uint64_t Publisher::published() const { return channel_ ? channel_->published() : 0; }

std::int64_t Publisher::untilHeartbeat(std::int64_t nowMs) const {
  // Before the first send this is 0, which asks for a frame at once.
  return lastSentMs_ == 0 ? 0 : std::max<std::int64_t>(0, lastSentMs_ + kHeartbeatMs - nowMs);
}

bool Publisher::offer(Board board, std::int64_t nowMs) {
  if (!channel_) return false;
  board.id = identity_.id;
  Board key = board;
  key.seq = 0;
  key.timeMs = 0;
  key.sinceMs = 0;
  // A running clock's count differs at nearly every frame and would make each board look new. Its
  // end time is compared instead.
  if (key.state.flgStart) key.state.timerTime = 0;
  std::string content = formatBody(key);
  const std::int64_t end = endOf(board);
  // With a last end of 1,043,200, a frame giving 1,043,210 is no change, while ten seconds added
  // to the clock give 1,053,200 and are sent. After a pause lastEnd_ is -1, so a restarted clock
  // always exceeds the tolerance.
  const bool changed = content != lastContent_ || (end >= 0 && std::llabs(end - lastEnd_) > kClockToleranceMs);
  const bool heartbeat = lastSentMs_ != 0 && nowMs - lastSentMs_ >= kHeartbeatMs;
  if (!changed && !heartbeat) return false;
  // Higher than any message of this match before, also one sent before the app was restarted.
  seq_ = std::max<std::uint64_t>(seq_ + 1, std::uint64_t(std::max<std::int64_t>(nowMs, 0)));
  board.seq = seq_;
  board.timeMs = nowMs;
  std::string payload = seal(formatBody(board), identity_.keys.privateKey);
  // Returning before the last-sent fields are updated means the next offer tries the same board
  // again. The number used up leaves a gap, which a follower accepts because it only asks for a
  // higher one.
  if (payload.empty()) {
    platform::log::error("live: the message could not be signed");
    return false;
  }
  channel_->publish(topicOf(identity_.id), std::move(payload));
  lastContent_ = std::move(content);
  lastEnd_ = end;
  lastSentMs_ = nowMs;
  return true;
}

// --- the follower

Follower& Follower::instance() {
  static Follower f;
  return f;
}

bool Follower::start(const platform::BrokerUrl& broker) {
  // An open connection is kept and the broker passed in is ignored; changing broker or target
  // takes a stop() first. Without a target the result is false.
  if (channel_ || gFollowId.empty()) return channel_ != nullptr;
  id_ = gFollowId;
  key_ = gFollowKey;
  channel_ = platform::openLiveChannel(broker, "netball-follower-", topicOf(id_));
  platform::log::info("live: following match " + id_ + " on " + broker.shown());
  return true;
}

void Follower::stop() {
  channel_.reset();
  // With no board held, the first valid message after a new start is taken whatever its number.
  board_.reset();
  refused_ = 0;
}

platform::LiveState Follower::state() const { return channel_ ? channel_->state() : platform::LiveState::Off; }
std::string Follower::refusal() const { return channel_ ? channel_->refusal() : std::string(); }

// Takes at most one payload a call. On false the current board stays as it was, so the caller can
// go on showing it.
bool Follower::poll(std::int64_t nowMs) {
  if (!channel_) return false;
  std::optional<std::string> payload = channel_->takeReceived();
  if (!payload) return false;
  std::string problem;
  std::optional<Board> b = open(*payload, id_, key_, problem);
  // With 1001 shown, a repeated 1001 or a late 1000 is dropped and 1002 passes.
  if (b && board_ && b->seq <= board_->seq) problem = "not newer than the board shown";
  if (!b || !problem.empty()) {
    if (problem.empty()) problem = "refused";
    // Logs the first five refusals, then the 100th, 200th and so on, so a stream of bad messages
    // does not flood the log.
    if (++refused_ <= 5 || refused_ % 100 == 0)
      platform::log::warning("live: a message was ignored (" + problem + "); " + std::to_string(refused_) +
                             " so far");
    return false;
  }
  board_ = std::move(b);
  receivedMs_ = nowMs;
  return true;
}

}  // namespace app::live
