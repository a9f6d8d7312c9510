// Live follow's broker connection in the browser: the page's MQTT client over WebSocket
// (shell.js, Module.netball.live), loaded only when a match is published or followed. The page
// runs it on its own event loop, so the frames only hand over and take messages.
#include <emscripten.h>

#include <cstdlib>

#include "platform/io/crypto.h"
#include "platform/services/live.h"

namespace platform {
namespace {

EM_JS(int, jsLiveOpen, (const char* uri, const char* user, const char* password, const char* clientId, const char* topic), {
  return Module.netball.live.open(UTF8ToString(uri), UTF8ToString(user), UTF8ToString(password), UTF8ToString(clientId),
                                  UTF8ToString(topic));
});
EM_JS(void, jsLivePublish, (int h, const char* topic, const char* payload, int size), {
  Module.netball.live.publish(h, UTF8ToString(topic), UTF8ToString(payload, size));
});
EM_JS(int, jsLiveState, (int h), { return Module.netball.live.state(h); });
EM_JS(double, jsLivePublished, (int h), { return Module.netball.live.published(h); });
EM_JS(char*, jsLiveTake, (int h, int maxBytes), {
  var m = Module.netball.live.take(h);
  if (m === null) return 0;
  var n = lengthBytesUTF8(m);
  if (n > maxBytes) return 0;
  var p = _malloc(n + 1);
  stringToUTF8(m, p, n + 1);
  return p;
});
EM_JS(void, jsLiveClose, (int h), { Module.netball.live.close(h); });
// A text the page made (or 0 for none), on the wasm heap for the caller to free.
EM_JS(char*, jsLiveRefusal, (int h, const char* uri), {
  var m = h ? Module.netball.live.refused(h) : Module.netball.live.refusal(UTF8ToString(uri));
  if (!m) return 0;
  var n = lengthBytesUTF8(m);
  var p = _malloc(n + 1);
  stringToUTF8(m, p, n + 1);
  return p;
});

std::string takeText(char* p) {
  if (!p) return {};
  std::string s(p);
  std::free(p);
  return s;
}

class WebChannel : public LiveChannel {
 public:
  WebChannel(const BrokerUrl& broker, const std::string& clientId, const std::string& topic)
      : handle_(jsLiveOpen(broker.libraryUri().c_str(), broker.user.c_str(), broker.password.c_str(), clientId.c_str(),
                           topic.c_str())) {}
  ~WebChannel() override { jsLiveClose(handle_); }
  LiveState state() const override {
    switch (jsLiveState(handle_)) {
      case 2: return LiveState::Connected;
      case 1: return LiveState::Trying;
      default: return LiveState::Off;
    }
  }
  void publish(const std::string& topic, std::string payload) override {
    jsLivePublish(handle_, topic.c_str(), payload.data(), int(payload.size()));
  }
  std::optional<std::string> takeReceived() override {
    char* p = jsLiveTake(handle_, int(kMaxPayload));
    if (!p) return std::nullopt;
    std::string s(p);
    std::free(p);
    return s;
  }
  std::uint64_t published() const override { return std::uint64_t(jsLivePublished(handle_)); }
  std::string refusal() const override { return takeText(jsLiveRefusal(handle_, "")); }

 private:
  int handle_;
};

}  // namespace

std::string brokerRefusal(const BrokerUrl& broker) { return takeText(jsLiveRefusal(0, broker.libraryUri().c_str())); }

std::unique_ptr<LiveChannel> openLiveChannel(const BrokerUrl& broker, const std::string& clientPrefix,
                                             const std::string& subscribeTopic) {
  return std::make_unique<WebChannel>(broker, clientPrefix + crypto::base64UrlEncode(crypto::randomBytes(6)),
                                      subscribeTopic);
}

}  // namespace platform
