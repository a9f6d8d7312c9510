// Live follow's broker connection on the desktop: Eclipse Paho's MQTT C client (synchronous API)
// driven by one thread per connection, so the frame loop only swaps a message under a lock.
#include <MQTTClient.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/io/crypto.h"
#include "platform/services/live.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// What the frame loop and the connection's thread share. The thread holds it alive, so a channel
// closed while a connect is under way returns at once and the thread ends by itself.
struct Shared {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::optional<std::pair<std::string, std::string>> pending;  // topic, payload
  std::optional<std::string> received;
  std::atomic<LiveState> state{LiveState::Trying};
  std::atomic<std::uint64_t> published{0};
};

// Threads of closed channels, joined when the program ends (never on a frame). A channel closed
// after that (one held by a static that goes later) joins its own thread.
constinit std::atomic<bool> gExiting{false};
struct Retired {
  std::mutex mutex;
  std::vector<std::thread> threads;
  ~Retired() {
    std::lock_guard lock(mutex);
    for (auto& t : threads)
      if (t.joinable()) t.join();
    gExiting = true;
  }
};
Retired& retired() {
  static Retired r;
  return r;
}

std::string randomSuffix() {
  crypto::Bytes b = crypto::randomBytes(6);
  if (b.empty()) b = crypto::Bytes{1, 2, 3, 4, 5, 6};
  return crypto::base64UrlEncode(b);
}

// The thread's own work. It draws no random numbers itself (the client id and the jitter's seed
// come from the opening thread): OpenSSL keeps a generator per thread that draws, and one of a
// thread that has ended is not always freed.
void run(std::shared_ptr<Shared> sh, BrokerUrl broker, std::string clientId, std::string subscribeTopic,
         unsigned jitter) {
  const std::string uri = broker.libraryUri();
  const std::string shown = broker.shown();
  MQTTClient client = nullptr;
  if (MQTTClient_create(&client, uri.c_str(), clientId.c_str(), MQTTCLIENT_PERSISTENCE_NONE, nullptr) !=
      MQTTCLIENT_SUCCESS) {
    log::warning("live: the MQTT client for " + shown + " could not be made");
    sh->state = LiveState::Off;
    return;
  }
  // 1 s, 2 s, 4 s, then every 8 s, each try a little earlier or later (up to a fifth) so that many
  // clients of a broker that comes back do not all knock at once.
  std::chrono::milliseconds backoff(1000);
  const std::chrono::milliseconds maxBackoff(8000);
  bool connected = false;
  bool warned = false;
  auto sleepFor = [&](std::chrono::milliseconds d) {
    jitter = jitter * 1103515245u + 12345u;
    d = d * (80 + int((jitter >> 16) % 41)) / 100;
    std::unique_lock lock(sh->mutex);
    sh->wake.wait_for(lock, d, [&] { return sh->stop; });
    return !sh->stop;
  };
  for (;;) {
    {
      std::lock_guard lock(sh->mutex);
      if (sh->stop) break;
    }
    if (!connected) {
      sh->state = LiveState::Trying;
      MQTTClient_connectOptions opts = MQTTClient_connectOptions_initializer;
      if (broker.webSocket()) opts = MQTTClient_connectOptions_initializer_ws;
      opts.keepAliveInterval = 10;
      opts.cleansession = 1;
      opts.connectTimeout = 3;
      opts.retryInterval = 0;
      if (!broker.user.empty()) {
        opts.username = broker.user.c_str();
        opts.password = broker.password.c_str();
      }
      MQTTClient_SSLOptions ssl = MQTTClient_SSLOptions_initializer;
      if (broker.scheme == "mqtts" || broker.scheme == "wss") {
        ssl.enableServerCertAuth = 1;
        ssl.verify = 1;  // the host name too
        ssl.CApath = "/etc/ssl/certs";
        opts.ssl = &ssl;
      }
      int rc = MQTTClient_connect(client, &opts);
      if (rc == MQTTCLIENT_SUCCESS && !subscribeTopic.empty())
        rc = MQTTClient_subscribe(client, subscribeTopic.c_str(), 1);
      if (rc != MQTTCLIENT_SUCCESS) {
        if (MQTTClient_isConnected(client)) MQTTClient_disconnect(client, 0);
        if (!warned) log::warning("live: cannot reach the broker " + shown + " (" + MQTTClient_strerror(rc) +
                                  "); trying again with a back-off");
        warned = true;
        if (!sleepFor(backoff)) break;
        backoff = std::min(maxBackoff, backoff * 2);
        continue;
      }
      connected = true;
      warned = false;
      backoff = std::chrono::milliseconds(1000);
      sh->state = LiveState::Connected;
      log::info("live: connected to " + shown);
    }
    // Send the newest message, if one waits; it stays waiting until the broker acknowledged it.
    std::optional<std::pair<std::string, std::string>> out;
    {
      std::lock_guard lock(sh->mutex);
      out = sh->pending;
    }
    bool failed = false;
    if (out) {
      MQTTClient_deliveryToken token = 0;
      int rc = MQTTClient_publish(client, out->first.c_str(), int(out->second.size()), out->second.data(), 1, 1, &token);
      if (rc == MQTTCLIENT_SUCCESS) rc = MQTTClient_waitForCompletion(client, token, 5000);
      if (rc == MQTTCLIENT_SUCCESS) {
        ++sh->published;
        std::lock_guard lock(sh->mutex);
        if (sh->pending == out) sh->pending.reset();  // a newer one that came meanwhile still waits
      } else {
        failed = true;
      }
    }
    if (!failed) {
      // Waits for a message (a follower) or for the keep-alive's traffic; short, so a new message
      // to publish goes out within a tenth of a second.
      char* topic = nullptr;
      int topicLen = 0;
      MQTTClient_message* msg = nullptr;
      int rc = MQTTClient_receive(client, &topic, &topicLen, &msg, 100);
      if (msg) {
        if (std::size_t(msg->payloadlen) <= LiveChannel::kMaxPayload && !subscribeTopic.empty()) {
          std::lock_guard lock(sh->mutex);
          sh->received = std::string(static_cast<const char*>(msg->payload), std::size_t(msg->payloadlen));
        }
        MQTTClient_freeMessage(&msg);
      }
      if (topic) MQTTClient_free(topic);
      if (rc != MQTTCLIENT_SUCCESS && rc != MQTTCLIENT_TOPICNAME_TRUNCATED) failed = true;
      if (!MQTTClient_isConnected(client)) failed = true;
    }
    if (failed) {
      connected = false;
      sh->state = LiveState::Trying;
      log::warning("live: the connection to " + shown + " was lost; trying again");
      if (MQTTClient_isConnected(client)) MQTTClient_disconnect(client, 0);
      if (!sleepFor(backoff)) break;
      backoff = std::min(maxBackoff, backoff * 2);
      continue;
    }
    {
      // A publisher with nothing to send rests until there is (the receive above keeps the
      // connection's keep-alive going).
      std::unique_lock lock(sh->mutex);
      if (subscribeTopic.empty() && !sh->pending && !sh->stop)
        sh->wake.wait_for(lock, std::chrono::milliseconds(500), [&] { return sh->stop || sh->pending; });
    }
  }
  if (MQTTClient_isConnected(client)) MQTTClient_disconnect(client, 500);
  MQTTClient_destroy(&client);
  sh->state = LiveState::Off;
}

class PahoChannel : public LiveChannel {
 public:
  PahoChannel(const BrokerUrl& broker, const std::string& clientPrefix, const std::string& subscribeTopic)
      : shared_(std::make_shared<Shared>()) {
    retired();  // made before any channel that may outlive it
    crypto::Bytes seed = crypto::randomBytes(2);
    thread_ = std::thread(run, shared_, broker, clientPrefix + randomSuffix(), subscribeTopic,
                          seed.size() == 2 ? unsigned(seed[0] << 8 | seed[1]) : 0u);
  }
  ~PahoChannel() override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stop = true;
    }
    shared_->wake.notify_all();
    if (gExiting) {
      thread_.join();
      return;
    }
    std::lock_guard lock(retired().mutex);
    retired().threads.push_back(std::move(thread_));
  }
  LiveState state() const override { return shared_->state; }
  void publish(const std::string& topic, std::string payload) override {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->pending.emplace(topic, std::move(payload));
    }
    shared_->wake.notify_all();
  }
  std::optional<std::string> takeReceived() override {
    std::lock_guard lock(shared_->mutex);
    std::optional<std::string> r = std::move(shared_->received);
    shared_->received.reset();
    return r;
  }
  std::uint64_t published() const override { return shared_->published; }

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace

// The desktop opens any address it parses; a broker that cannot be reached is tried again.
std::string brokerRefusal(const BrokerUrl&) { return {}; }

std::unique_ptr<LiveChannel> openLiveChannel(const BrokerUrl& broker, const std::string& clientPrefix,
                                             const std::string& subscribeTopic) {
  return std::make_unique<PahoChannel>(broker, clientPrefix, subscribeTopic);
}

}  // namespace platform
