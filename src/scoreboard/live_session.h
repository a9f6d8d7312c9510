#pragma once
// The live-follow connections of a run, kept across scene changes: the scorer's publisher (one
// match at a time) and the follower of --follow / #follow=. The scoreboard drives them from its
// frames; both only swap messages with the connection's own thread, so no frame waits.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "scoreboard/live.h"

namespace app::live {

// The wall clock (Unix epoch, milliseconds) that messages carry; tests may set it.
std::int64_t wallMs();
void setWallClockForTests(std::int64_t (*clock)());

// The broker: --live-broker, else the one chosen in the options (the preferences'
// "liveBrokerUrl"), else the maker's settings. "" when none is set.
void setBrokerOverride(const std::string& url);
std::string brokerText();
// The options' choice as the preferences hold it ("" for none); a stored text that is not a broker
// address this build takes is not used (logged).
void setBrokerPreference(const std::string& url);
// The scorer's choice in the options: from now on the broker, in place of --live-broker and the
// settings'; "" goes back to the settings' broker. A refused address (a bad one, or one with a
// password, which the preferences would keep in the clear) changes nothing: false with the reason.
// The preference itself is written by the caller with what `kept` returns.
bool chooseBroker(const std::string& text, std::string& problem, std::string& kept);
// brokerText() as a screen may show it: without a login's password; a refused one says why.
std::string brokerShown();
// The broker as an address the app may use; nullopt with the reason when none is set or it is
// refused (also when this platform cannot connect to it at all: the page's security policy).
std::optional<platform::BrokerUrl> broker(std::string& problem);

// --follow ID.KEY: this run follows that match instead of scoring.
bool setFollowTarget(const std::string& target);
bool followMode();
void clearFollowForTests();
// No override, no follow target, nothing published or followed (tests).
void resetForTests();

class Publisher {
 public:
  static Publisher& instance();
  // Starts publishing the match of `identity` (a running publisher of another match stops first).
  void start(const Identity& identity, const platform::BrokerUrl& broker);
  void stop();
  bool on() const { return channel_ != nullptr; }
  const std::string& matchId() const { return identity_.id; }
  platform::LiveState state() const;
  // Why the platform refused the connection for good ("" while nothing refused it).
  std::string refusal() const;
  // The board as it stands: published when it differs from the last one sent or a heartbeat is
  // due. `board`'s id, seq and time are filled here. True when a message went to the connection.
  bool offer(Board board, std::int64_t nowMs);
  // Milliseconds until the next heartbeat is due (for the frame loop's sleep).
  std::int64_t untilHeartbeat(std::int64_t nowMs) const;
  std::uint64_t published() const;

 private:
  std::unique_ptr<platform::LiveChannel> channel_;
  Identity identity_;
  std::string lastContent_;  // the last body sent without its seq and time
  std::int64_t lastSentMs_ = 0;
  std::int64_t lastEnd_ = -1;  // the last sent running clock's end (wall ms), -1 when paused
  std::uint64_t seq_ = 0;
};

class Follower {
 public:
  static Follower& instance();
  // Opens the connection for the --follow target (once per run).
  bool start(const platform::BrokerUrl& broker);
  void stop();
  bool started() const { return channel_ != nullptr; }
  platform::LiveState state() const;
  // Why the platform refused the connection for good ("" while nothing refused it).
  std::string refusal() const;
  // Takes what arrived: true when a new, valid, newer board is now the current one. Refused
  // messages are counted and logged (the first few), never shown.
  bool poll(std::int64_t nowMs);
  const std::optional<Board>& board() const { return board_; }
  // The follower's wall time when the current board arrived.
  std::int64_t receivedMs() const { return receivedMs_; }
  std::uint64_t refused() const { return refused_; }
  const std::string& matchId() const { return id_; }

 private:
  std::unique_ptr<platform::LiveChannel> channel_;
  std::string id_;
  Bytes key_;
  std::optional<Board> board_;
  std::int64_t receivedMs_ = 0;
  std::uint64_t refused_ = 0;
};

}  // namespace app::live
