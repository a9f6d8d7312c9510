#pragma once
// Live follow's link to an MQTT broker: the broker's address as the app accepts it, and one
// connection that runs off the frame loop. A publisher hands it the newest retained message of its
// topic (only the newest waits while the broker is down; it is sent on reconnect, with a back-off
// between tries); a follower subscribes to a topic and takes the newest message received. Every
// call returns at once: no frame ever waits for the network.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// mqtt://, mqtts://, ws:// or wss:// with a host, an optional port, user and password, and for
// WebSocket an optional path. Anything else (other schemes, blanks or control bytes, a port out of
// range, no host) is refused.
struct BrokerUrl {
  std::string scheme;  // lower case
  std::string host;
  int port = 0;        // the scheme's usual port when none is written
  bool portWritten = false;  // the address names its port (shown then, also the usual one)
  std::string path;    // WebSocket only, "" or "/..."
  std::string user, password;

  // The address with the password left out: the only form that goes to a log or a screen. It
  // reads as written (the port only when the address names it), with the scheme in lower case.
  std::string shown() const;
  // The address as the MQTT library takes it (tcp://, ssl://, ws://, wss://), without the login.
  std::string libraryUri() const;
  bool webSocket() const { return scheme == "ws" || scheme == "wss"; }
};

// `native`: the schemes of the desktop build (all four); the browser speaks WebSocket only.
// On refusal `problem` says why in a few words ("the scheme must be ...").
std::optional<BrokerUrl> parseBrokerUrl(std::string_view text, bool native, std::string& problem);

enum class LiveState { Off, Trying, Connected };

class LiveChannel {
 public:
  // The largest message a follower takes; larger ones are dropped unread.
  static constexpr std::size_t kMaxPayload = 16 * 1024;

  virtual ~LiveChannel() = default;
  virtual LiveState state() const = 0;
  // The newest retained message of `topic`: replaces one not yet sent.
  virtual void publish(const std::string& topic, std::string payload) = 0;
  // The newest message of the subscribed topic received since the last call.
  virtual std::optional<std::string> takeReceived() = 0;
  // How many publishes reached the broker (acknowledged), for tests and the log.
  virtual std::uint64_t published() const = 0;
  // Why the platform refused this connection for good (in the browser: the page's security policy,
  // or an insecure address from a secure page), in a few plain words; "" while nothing refused it.
  // A refused channel is Off and tries no more.
  virtual std::string refusal() const { return {}; }
};

// Why this platform cannot open a connection to `broker` at all, in a few plain words ("" when it
// may try): natively always "", in the browser what the page's security policy or an https page's
// ban on insecure connections to other devices refuses.
std::string brokerRefusal(const BrokerUrl& broker);

// Opens a connection to `broker` at once in the background (a thread natively, the page's
// WebSocket in the browser). With a non-empty `subscribeTopic` it follows that topic. A client id
// is made of `clientPrefix` and random characters.
std::unique_ptr<LiveChannel> openLiveChannel(const BrokerUrl& broker, const std::string& clientPrefix,
                                             const std::string& subscribeTopic);

}  // namespace platform
