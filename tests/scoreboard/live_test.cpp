// Live follow's pieces that need no broker: broker addresses, the message and its signature, the
// follow link and the key store.
#include "scoreboard/live.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/services/live.h"

namespace {

namespace live = app::live;
namespace crypto = platform::crypto;
namespace fs = std::filesystem;

TEST(LiveBrokerUrl, TakesTheFourSchemesAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    bool native, ok;
    const char* library;  // the library's URI, or the start of the problem
  } cases[] = {
      {"mqtt://127.0.0.1:1883", true, true, "tcp://127.0.0.1:1883"},
      {"MQTT://broker.club.example", true, true, "tcp://broker.club.example:1883"},
      {"mqtts://broker.club.example", true, true, "ssl://broker.club.example:8883"},
      {"ws://localhost:9001", true, true, "ws://localhost:9001/"},
      {"wss://broker.club.example/mqtt", false, true, "wss://broker.club.example:443/mqtt"},
      {"ws://[::1]:9001/mqtt", true, true, "ws://[::1]:9001/mqtt"},
      {"mqtts://scorer1:secret@broker.club.example:8883", true, true, "ssl://broker.club.example:8883"},
      {"mqtt://127.0.0.1:1883", false, false, "the scheme must be ws:// or wss://"},
      {"http://broker.club.example", true, false, "the scheme must be"},
      {"file:///etc/passwd", true, false, "the scheme must be"},
      {"javascript://x", false, false, "the scheme must be"},
      {"broker.club.example", true, false, "the address has no scheme"},
      {"ws://", true, false, "the address has no host"},
      {"ws://:9001", true, false, "the address has no host"},
      {"ws://host:0", true, false, "the port must be"},
      {"ws://host:65536", true, false, "the port must be"},
      {"ws://host:12ab", true, false, "the port must be"},
      {"ws://host:", true, false, "the port must be"},
      {"ws://ho st", true, false, "the address has blanks"},
      {"ws://host/\x01", true, false, "the address has blanks"},
      {"ws://host/x?y=1", true, false, "the address may not carry"},
      {"mqtt://host/topic", true, false, "an mqtt address has no path"},
      {"ws://ho$t", true, false, "the host has characters"},
      {"ws://:pw@host", true, false, "the login has no user name"},
      {"", true, false, "no address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    auto url = platform::parseBrokerUrl(c.text, c.native, problem);
    ASSERT_EQ(url.has_value(), c.ok) << problem;
    if (c.ok) EXPECT_EQ(url->libraryUri(), c.library);
    else EXPECT_EQ(problem.rfind(c.library, 0), 0u) << problem;
  }
  std::string problem;
  auto login = platform::parseBrokerUrl("mqtts://scorer1:secret@broker.club.example", true, problem);
  ASSERT_TRUE(login);
  EXPECT_EQ(login->user, "scorer1");
  EXPECT_EQ(login->password, "secret");
  EXPECT_EQ(login->shown().find("secret"), std::string::npos) << login->shown();
  EXPECT_FALSE(platform::parseBrokerUrl("ws://" + std::string(600, 'a'), true, problem));
}

// What the options field, the notices and the log show: the address as written (no port added
// where none was written, a written one kept even when it is the usual one), the scheme in lower
// case, never the password; the library still gets the whole address with its port.
TEST(LiveBrokerUrl, ShowsTheAddressAsWrittenWithoutThePassword) {
  struct Case {
    const char* text;
    const char* shown;
    const char* library;
  } cases[] = {
      {"wss://broker.club.example/mqtt", "wss://broker.club.example/mqtt", "wss://broker.club.example:443/mqtt"},
      {"wss://broker.club.example:443/mqtt", "wss://broker.club.example:443/mqtt", "wss://broker.club.example:443/mqtt"},
      {"WSS://broker.club.example:8081/", "wss://broker.club.example:8081/", "wss://broker.club.example:8081/"},
      {"ws://127.0.0.1:9001", "ws://127.0.0.1:9001", "ws://127.0.0.1:9001/"},
      {"mqtt://10.0.0.5", "mqtt://10.0.0.5", "tcp://10.0.0.5:1883"},
      {"mqtts://scorer1:secret@broker.club.example", "mqtts://scorer1@broker.club.example",
       "ssl://broker.club.example:8883"},
      {"ws://[::1]:9001/mqtt", "ws://[::1]:9001/mqtt", "ws://[::1]:9001/mqtt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    auto url = platform::parseBrokerUrl(c.text, true, problem);
    ASSERT_TRUE(url) << problem;
    EXPECT_EQ(url->shown(), c.shown);
    EXPECT_EQ(url->libraryUri(), c.library);
  }
}

live::Board sampleBoard() {
  live::Board b;
  b.id = live::newMatchId();
  b.seq = 1766650000123;
  b.timeMs = 1766650000123;
  b.mode = 0;
  b.nameL = "RED";
  b.nameR = "BLUE";
  b.colorL = 0;
  b.colorR = 1;
  b.state.scoreSL = {5, 3, 0, 0};
  b.state.scoreAL = {2, 1, 0, 0};
  b.state.scoreSR = {4, 4, 0, 0};
  b.state.scoreAR = {1, 0, 0, 0};
  b.state.gameQ = 1;
  b.state.flgBarSideLeft = false;
  b.state.powerplayR = true;
  b.state.selectTimeSet = 1;
  b.state.timerTimeS = 90000;
  b.state.timerTime = 43210;
  b.state.flgStart = true;
  b.sinceMs = 1766650000000;
  return b;
}

TEST(LiveMessage, ABodyReadsBackAsTheSameBoard) {
  const live::Board b = sampleBoard();
  std::string problem;
  auto back = live::parseBody(live::formatBody(b), problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->id, b.id);
  EXPECT_EQ(back->seq, b.seq);
  EXPECT_EQ(back->timeMs, b.timeMs);
  EXPECT_EQ(back->mode, b.mode);
  EXPECT_EQ(back->nameR, "BLUE");
  EXPECT_EQ(back->colorR, 1);
  EXPECT_EQ(back->sinceMs, b.sinceMs);
  app::MatchState s = back->state;
  s.flgPointPlus = b.state.flgPointPlus;
  EXPECT_TRUE(s.sameAs(b.state));
  EXPECT_EQ(back->state.timerTime, 43210);
  // The clock as a follower runs it: counted down from `since`, never below zero, and a paused one
  // stays where it is.
  EXPECT_EQ(back->remainingAt(b.sinceMs + 10'000), 43210 - 1000);
  EXPECT_EQ(back->remainingAt(b.sinceMs - 5'000), 43210);
  EXPECT_EQ(back->remainingAt(b.sinceMs + 1'000'000), 0);
  live::Board paused = b;
  paused.state.flgStart = false;
  EXPECT_EQ(paused.remainingAt(b.sinceMs + 10'000), 43210);
  nlohmann::json j = nlohmann::json::parse(live::formatBody(b));
  EXPECT_EQ(j["total"], nlohmann::json::array({11, 9}));
}

TEST(LiveMessage, ABodyThatIsNotOneOfOursIsRefused) {
  const nlohmann::json good = nlohmann::json::parse(live::formatBody(sampleBoard()));
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> change;
  } cases[] = {
      {"another version", [](auto& j) { j["v"] = 2; }},
      {"a short id", [](auto& j) { j["id"] = "abc"; }},
      {"a negative sequence", [](auto& j) { j["seq"] = -1; }},
      {"a sequence as text", [](auto& j) { j["seq"] = "5"; }},
      {"a time in 1970", [](auto& j) { j["time"] = 5; }},
      {"an unknown mode", [](auto& j) { j["mode"] = "NETBALL"; }},
      {"one team", [](auto& j) { j["teams"].erase(1); }},
      {"a long team name", [](auto& j) { j["teams"][0]["name"] = std::string(65, 'x'); }},
      {"a colour out of the palette", [](auto& j) { j["teams"][1]["color"] = 7; }},
      {"quarter 5", [](auto& j) { j["quarter"] = 5; }},
      {"quarter 0", [](auto& j) { j["quarter"] = 0; }},
      {"a negative score", [](auto& j) { j["goalShooter"][0][1] = -3; }},
      {"a fractional score", [](auto& j) { j["goalAttack"][1][0] = 1.5; }},
      {"three quarters of scores", [](auto& j) { j["goalShooter"][0].erase(3); }},
      {"a score beyond range", [](auto& j) { j["goalShooter"][1][0] = 1e12; }},
      {"a power play as a number", [](auto& j) { j["powerPlay"][0] = 1; }},
      {"a centre pass of no side", [](auto& j) { j["centrePass"] = "middle"; }},
      {"a running clock with no start", [](auto& j) { j["clock"].erase("since"); }},
      {"a clock beyond 100 minutes", [](auto& j) { j["clock"]["remaining"] = 60'000'001; }},
      {"preset 4", [](auto& j) { j["clock"]["preset"] = 3; }},
      {"no finished flag", [](auto& j) { j.erase("finished"); }},
      {"an array", [](auto& j) { j = nlohmann::json::array({1, 2}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json j = good;
    c.change(j);
    std::string problem;
    EXPECT_FALSE(live::parseBody(j.dump(), problem));
    EXPECT_FALSE(problem.empty());
  }
  std::string problem;
  EXPECT_FALSE(live::parseBody(std::string(200, '[') + std::string(200, ']'), problem));
  EXPECT_NE(problem.find("nested"), std::string::npos) << problem;
  EXPECT_FALSE(live::parseBody("{\"v\":1", problem));
}

TEST(LiveMessage, OnlyASignatureOfTheMatchsKeyOverThisMatchOpens) {
  auto keys = crypto::ecdsaP256Generate();
  auto other = crypto::ecdsaP256Generate();
  ASSERT_TRUE(keys && other);
  const live::Board b = sampleBoard();
  const std::string body = live::formatBody(b);
  const std::string sealed = live::seal(body, keys->privateKey);
  std::string problem;
  auto opened = live::open(sealed, b.id, keys->publicKey, problem);
  ASSERT_TRUE(opened) << problem;
  EXPECT_EQ(opened->seq, b.seq);

  live::Board otherMatch = b;
  otherMatch.id = live::newMatchId();
  nlohmann::json tampered = nlohmann::json::parse(sealed);
  tampered["body"] = live::formatBody([&] {
    live::Board t = b;
    t.state.scoreSR[0] = 40;
    return t;
  }());
  struct Case {
    const char* what;
    std::string payload;
  } cases[] = {
      {"signed by another key (good JSON)", live::seal(body, other->privateKey)},
      {"a body changed after signing", tampered.dump()},
      {"signed for another match", live::seal(live::formatBody(otherMatch), keys->privateKey)},
      {"garbage", "\x89PNG\r\n\x1a\n garbage"},
      {"an empty payload", ""},
      {"JSON without a signature", nlohmann::json{{"body", body}}.dump()},
      {"a signature that is not base64url", nlohmann::json{{"body", body}, {"sig", "!!"}}.dump()},
      {"too large", std::string(platform::LiveChannel::kMaxPayload + 1, ' ') + sealed},
      {"nested deeply", std::string(5000, '[')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(live::open(c.payload, b.id, keys->publicKey, problem));
  }
}

TEST(LiveLink, TheFollowLinkCarriesTheIdAndKeyInItsFragment) {
  auto keys = crypto::ecdsaP256Generate();
  ASSERT_TRUE(keys);
  const std::string id = live::newMatchId();
  EXPECT_EQ(id.size(), 22u);
  EXPECT_TRUE(live::isMatchId(id));
  EXPECT_NE(id, live::newMatchId());
  const std::string link = live::followLink("https://club.example/scores/#old", id, keys->publicKey);
  EXPECT_EQ(link.rfind("https://club.example/scores/#follow=" + id + ".", 0), 0u) << link;
  std::string readId;
  crypto::Bytes readKey;
  ASSERT_TRUE(live::parseFollowTarget(link.substr(link.find('=') + 1), readId, readKey));
  EXPECT_EQ(readId, id);
  EXPECT_EQ(readKey, keys->publicKey);
  // The key goes compressed (44 characters), which keeps the QR code readable across a court.
  const std::string key = crypto::base64UrlEncode(crypto::ecdsaP256CompressPublic(keys->publicKey));
  EXPECT_EQ(link.substr(link.find('.', link.find("#follow=")) + 1), key);
  EXPECT_EQ(key.size(), 44u);
  // A link from before, with the 65-byte point, still opens the same match and key.
  const std::string oldKey = crypto::base64UrlEncode(keys->publicKey);
  readKey.clear();
  ASSERT_TRUE(live::parseFollowTarget(id + "." + oldKey, readId, readKey));
  EXPECT_EQ(readId, id);
  EXPECT_EQ(readKey, keys->publicKey);

  auto keyOf = [](crypto::Bytes b) { return crypto::base64UrlEncode(b); };
  crypto::Bytes small = crypto::ecdsaP256CompressPublic(keys->publicKey);
  crypto::Bytes noPoint(33, 0);  // x = 1 has no point of the curve
  noPoint[0] = 0x02;
  noPoint[32] = 0x01;
  crypto::Bytes prefix4 = small, prefix5 = small, oldPrefix = keys->publicKey, offCurve = keys->publicKey;
  prefix4[0] = 0x04;
  prefix5[0] = 0x05;
  oldPrefix[0] = 0x03;
  offCurve[64] ^= 0x01;
  crypto::Bytes aboveP(33, 0xff);
  aboveP[0] = 0x02;
  struct Case {
    const char* what;
    std::string text;
  } bad[] = {
      {"no key", id},
      {"no id", "." + key},
      {"a key a character short", id + "." + key.substr(1)},
      {"an id a character short", id.substr(1) + "." + key},
      {"padding", id + "." + key + "="},
      {"the private key's length", id + "." + keyOf(keys->privateKey)},
      {"nothing", std::string()},
      {"a compressed key a byte short", id + "." + keyOf(crypto::Bytes(small.begin(), small.end() - 1))},
      {"a compressed key a byte long", id + "." + keyOf([&] { auto b = small; b.push_back(0); return b; }())},
      {"prefix 0x04 on 33 bytes", id + "." + keyOf(prefix4)},
      {"prefix 0x05", id + "." + keyOf(prefix5)},
      {"an x with no point", id + "." + keyOf(noPoint)},
      {"an x above the field", id + "." + keyOf(aboveP)},
      {"a 65-byte key with a compressed prefix", id + "." + keyOf(oldPrefix)},
      {"an old key off the curve", id + "." + keyOf(offCurve)},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(live::parseFollowTarget(c.text, readId, readKey));
  }
  EXPECT_EQ(live::topicOf(id), "netball/v1/" + id);
}

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("live-test-" + std::to_string(::getpid()) + "-" +
                                               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(LiveKeyStore, KeepsEachModesMatchOwnerOnlyAndRefusesADamagedFile) {
  TempDir dir;
  const fs::path file = dir.path / "live.json";
  std::vector<std::string> logs;
  int sink = platform::log::addSink([&](platform::log::Level, const std::string& line) { logs.push_back(line); });
  live::KeyStore store(file);
  EXPECT_FALSE(store.load(0).identity);
  auto keys = crypto::ecdsaP256Generate();
  ASSERT_TRUE(keys);
  live::Identity id{live::newMatchId(), *keys};
  // An earlier file readable by all is made owner-only by the first write of a key.
  std::ofstream(file) << "{}";
  fs::permissions(file, fs::perms(0644));
  ASSERT_TRUE(store.save(2, {id, true}));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  live::KeyStore::Slot back = live::KeyStore(file).load(2);
  ASSERT_TRUE(back.identity);
  EXPECT_TRUE(back.on);
  EXPECT_EQ(back.identity->id, id.id);
  EXPECT_EQ(back.identity->keys.privateKey, keys->privateKey);
  EXPECT_FALSE(live::KeyStore(file).load(0).identity);  // another mode's slot
  ASSERT_TRUE(store.save(0, {id, false}));
  EXPECT_TRUE(live::KeyStore(file).load(2).on);  // a save keeps the other modes

  // A key pair that does not belong together (a changed public key) is not used.
  nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
  auto otherKeys = crypto::ecdsaP256Generate();
  j["modes"][2]["public"] = crypto::base64UrlEncode(otherKeys->publicKey);
  std::ofstream(file) << j.dump();
  EXPECT_FALSE(live::KeyStore(file).load(2).identity);
  EXPECT_TRUE(fs::exists(dir.path / "live.json.corrupt"));
  std::ofstream(file) << "{\"modes\": [1,";
  EXPECT_FALSE(live::KeyStore(file).load(1).identity);
  platform::log::removeSink(sink);
  // Nothing of a private key reaches the log.
  const std::string secret = crypto::base64UrlEncode(keys->privateKey);
  for (const std::string& line : logs) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

}  // namespace
