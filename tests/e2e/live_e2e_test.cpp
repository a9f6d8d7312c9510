// Live follow end to end through a real mosquitto: the scorer's binary publishes, follower binaries
// show it; forged, replayed and garbage messages put on the topic by this test change nothing; a
// follower that comes late gets the retained state; the broker going away and coming back is
// survived by both sides; the live window's QR code reads back, also through a simulated phone
// camera. The broker is the run's (NETBALL_LIVE_BROKER, started by scripts/run-tests
// through scripts/live-broker) or, for the restart, one of the test's own from the same script.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/io/crypto.h"
#include "platform/services/live.h"
#include "scoreboard/live.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
namespace live = app::live;
namespace crypto = platform::crypto;
using namespace std::chrono_literals;

const fs::path kScripts = fs::path(NETBALL_SOURCE_ASSETS).parent_path() / "scripts";

struct Dir {
  fs::path path;
  explicit Dir(const std::string& name)
      : path(fs::temp_directory_path() / ("live-e2e-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Dir() { fs::remove_all(path); }
};

// A match set up for publishing in FAST5 (the scene's own mode) in `dataDir`: the scorer starts
// publishing as the scoreboard opens.
live::Identity liveMatchIn(const fs::path& dataDir) {
  auto keys = crypto::ecdsaP256Generate();
  EXPECT_TRUE(keys);
  live::Identity id{live::newMatchId(), *keys};
  fs::create_directories(dataDir);
  EXPECT_TRUE(live::KeyStore(dataDir / "live.json").save(2, {id, true}));
  return id;
}

std::string brokerOrSkip() {
  const char* b = std::getenv("NETBALL_LIVE_BROKER");
  return b ? b : "";
}

testing_support::BinaryResult runAsync(const fs::path& dir, const std::string& script, std::vector<std::string> args) {
  return testing_support::runBinary(dir, script, args);
}

// The newest message a subscriber of `topic` gets within `wait`.
std::optional<std::string> receive(platform::LiveChannel& ch, std::chrono::milliseconds wait) {
  auto until = std::chrono::steady_clock::now() + wait;
  std::optional<std::string> got;
  while (std::chrono::steady_clock::now() < until) {
    if (auto m = ch.takeReceived()) got = m;
    else if (got) break;
    std::this_thread::sleep_for(50ms);
  }
  return got;
}

TEST(LiveFollowE2E, AGoalShowsOnBothFollowersAndForgedReplayedOrGarbageMessagesChangeNothing) {
  const std::string broker = brokerOrSkip();
  if (broker.empty()) GTEST_SKIP() << "no NETBALL_LIVE_BROKER (scripts/run-tests starts one)";
  Dir dir("goal");
  const live::Identity id = liveMatchIn(dir.path / "scorer");
  const std::string target = live::followTarget(id.id, id.keys.publicKey);
  std::string problem;
  auto url = platform::parseBrokerUrl(broker, true, problem);
  ASSERT_TRUE(url) << problem;
  auto watcher = platform::openLiveChannel(*url, "test-watcher-", live::topicOf(id.id));

  // The scorer: live from the start, a two-point shot at 1.5 s, a heartbeat's worth of quiet after.
  auto scorer = std::async(std::launch::async, runAsync, dir.path / "s",
                           "wait 1.5\ntap PointF52L\nwait 9\nexpect-text Main.txtPointL \"2\"\n",
                           std::vector<std::string>{"--data-dir", (dir.path / "scorer").string(), "--scene", "main",
                                                    "--live-broker", broker});
  // Two followers. Each waits for the goal, then sees it through the test's bad messages (sent from
  // 5 s on), and still shows the scorer's board at the end.
  const std::string followScript =
      "wait 4\n"
      "expect-text Main.txtPointL \"2\"\n"
      "expect-text Main.txtPointR \"0\"\n"
      "expect-log \"live: connected\"\n"
      "wait 4.5\n"
      "expect-text Main.txtPointL \"2\"\n"
      "expect-text Main.txtPointR \"0\"\n"
      "expect-text Main.txtPointQL[0] \"2\"\n"
      "expect-active ButtonStart false\n"
      "expect-log \"a message was ignored (the signature does not match\"\n"
      "expect-log \"a message was ignored (not newer than the board shown)\"\n"
      "expect-log \"a message was ignored (not a signed message)\"\n";
  std::vector<std::future<testing_support::BinaryResult>> followers;
  for (const char* name : {"f1", "f2"})
    followers.push_back(std::async(std::launch::async, runAsync, dir.path / name, followScript,
                                   std::vector<std::string>{"--data-dir", (dir.path / name / "data").string(),
                                                            "--live-broker", broker, "--follow", target}));

  // The genuine messages as a subscriber sees them: the first (0-0) and the goal's.
  std::optional<std::string> first = receive(*watcher, 1500ms);
  ASSERT_TRUE(first) << "the scorer published nothing within 1.5 s";
  std::this_thread::sleep_for(3500ms);
  auto genuine = watcher->takeReceived();
  ASSERT_TRUE(genuine) << "no message after the goal";
  ASSERT_NE(genuine->find("\\\"total\\\":[2,0]"), std::string::npos) << *genuine;

  // Someone who knows the topic posts: a good-looking board with a wrong key, the first genuine
  // message again, and garbage; each retained, as a real overwrite would be.
  auto forgerKeys = crypto::ecdsaP256Generate();
  nlohmann::json body = nlohmann::json::parse(nlohmann::json::parse(*genuine)["body"].get<std::string>());
  body["seq"] = body["seq"].get<std::uint64_t>() + 1000;
  body["goalShooter"][1] = {40, 0, 0, 0};
  // (mosquitto's own client, another process: an outsider, not the app's code)
  const std::string topic = live::topicOf(id.id);
  auto post = [&](const std::string& payload) {
    const fs::path file = dir.path / "payload";
    std::ofstream(file, std::ios::binary) << payload;
    const std::string cmd = "mosquitto_pub -h " + url->host + " -p " + std::to_string(url->port) + " -q 1 -r -t '" +
                            topic + "' -f '" + file.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::this_thread::sleep_for(300ms);
  };
  post(live::seal(body.dump(), forgerKeys->privateKey));
  post(*first);
  post(std::string("\x00\xff garbage {\"body\":", 19));

  for (auto& f : followers) {
    auto r = f.get();
    EXPECT_EQ(r.status, 0) << r.output;
  }
  auto s = scorer.get();
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_NE(s.output.find("live: follow https://"), std::string::npos) << s.output;
  EXPECT_NE(s.output.find("#follow=" + target), std::string::npos) << s.output;
  // The private key is nowhere in what the scorer printed.
  EXPECT_EQ(s.output.find(crypto::base64UrlEncode(id.keys.privateKey)), std::string::npos);

  // A follower that opens after the scorer has gone: the retained message is the garbage, so it
  // waits; the scorer's next run (its heartbeat or any change) puts the real board back.
  auto late = runAsync(dir.path / "late", "wait 2\nexpect-text LiveStatus/Text \"waiting for the scorer\"\n",
                       {"--data-dir", (dir.path / "late" / "data").string(), "--live-broker", broker, "--follow", target});
  EXPECT_EQ(late.status, 0) << late.output;
}

TEST(LiveFollowE2E, AFollowerOpenedLateGetsTheRetainedBoard) {
  const std::string broker = brokerOrSkip();
  if (broker.empty()) GTEST_SKIP() << "no NETBALL_LIVE_BROKER (scripts/run-tests starts one)";
  Dir dir("late");
  const live::Identity id = liveMatchIn(dir.path / "scorer");
  auto s = runAsync(dir.path / "s", "wait 0.5\ntap PointF53R\ntap PointF51R\nwait 1.5\n",
                    {"--data-dir", (dir.path / "scorer").string(), "--scene", "main", "--live-broker", broker});
  ASSERT_EQ(s.status, 0) << s.output;
  // The scorer is gone; the broker kept its last message.
  auto f = runAsync(dir.path / "f",
                    "wait 2\nexpect-text Main.txtPointR \"4\"\nexpect-text Main.txtPointL \"0\"\n"
                    "expect-text Main.txtTime \"15:00\"\n",
                    {"--data-dir", (dir.path / "f" / "data").string(), "--live-broker", broker, "--follow",
                     live::followTarget(id.id, id.keys.publicKey)});
  EXPECT_EQ(f.status, 0) << f.output;
}

TEST(LiveFollowE2E, BothSidesComeBackByThemselvesAfterTheBrokerWasAway) {
  Dir dir("restart");
  const fs::path brokerDir = dir.path / "broker";
  auto sh = [&](const std::string& cmd) {
    return std::system(("'" + (kScripts / "live-broker").string() + "' " + cmd + " '" + brokerDir.string() + "' >'" +
                        (dir.path / "broker.out").string() + "' 2>&1")
                           .c_str());
  };
  if (sh("start") != 0) {
    if (std::getenv("NETBALL_LIVE_BROKER")) FAIL() << "scripts/live-broker could not start mosquitto";
    GTEST_SKIP() << "no mosquitto here";
  }
  std::string env;
  std::getline(std::ifstream(brokerDir / "env"), env);
  const std::string broker = env.substr(env.find('=') + 1);
  const live::Identity id = liveMatchIn(dir.path / "scorer");
  // The broker is away for 20 s, from 2 s to about 22 s; the scorer scores at 1 s and at 4 s (while
  // it is away); the follower keeps the board it had and says the connection is lost; both try
  // again at most 8 s apart, so the follower has the second goal by about 31 s.
  auto scorer = std::async(std::launch::async, runAsync, dir.path / "s",
                           "wait 1\ntap PointF52L\nwait 3\ntap PointF53L\nwait 34\n"
                           "expect-log \"live: the connection to\"\n",
                           std::vector<std::string>{"--data-dir", (dir.path / "scorer").string(), "--scene", "main",
                                                    "--live-broker", broker});
  auto follower = std::async(std::launch::async, runAsync, dir.path / "f",
                             "wait 1.8\nexpect-text Main.txtPointL \"2\"\n"
                             "wait 3.5\nexpect-log \"live: the connection to\"\n"
                             "expect-text Main.txtPointL \"2\"\n"
                             "wait 10\nexpect-text Main.txtPointL \"2\"\n"
                             "wait 20\nexpect-text Main.txtPointL \"5\"\nexpect-log \"live: connected\"\n",
                             std::vector<std::string>{"--data-dir", (dir.path / "f" / "data").string(), "--live-broker",
                                                      broker, "--follow", live::followTarget(id.id, id.keys.publicKey)});
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(sh("stop"), 0);
  std::this_thread::sleep_for(20s);
  EXPECT_EQ(sh("restart"), 0);
  auto f = follower.get();
  auto s = scorer.get();
  sh("stop");
  EXPECT_EQ(f.status, 0) << f.output;
  EXPECT_EQ(s.status, 0) << s.output;
}

}  // namespace

namespace {

// The live window's QR code, as the binary draws it on a phone's screen, reads back as the link
// the log gives (zbarimg, the ZBar reader, decodes the screenshot).
TEST(LiveFollowE2E, TheLiveWindowsQrCodeReadsBackAsTheFollowLink) {
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) {
    if (std::getenv("NETBALL_LIVE_BROKER")) FAIL() << "zbarimg is missing (scripts/setup installs zbar-tools)";
    GTEST_SKIP() << "no zbarimg here";
  }
  Dir dir("qr");
  for (const char* screen : {"720x1280", "1080x2340"}) {
    SCOPED_TRACE(screen);
    const fs::path shot = dir.path / (std::string(screen) + ".png");
    auto r = runAsync(dir.path / screen, "wait 0.5\ntap ButtonLive\nwait 0.4\ntap LiveSwitch\nwait 0.5\nshot " + shot.string() + "\n",
                      {"--data-dir", (dir.path / screen / "data").string(), "--scene", "main", "--screen", screen,
                       "--fixed-dt", "0.0333", "--live-broker", "mqtt://127.0.0.1:1"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::size_t at = r.output.find("live: follow ");
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string link = r.output.substr(at + 13, r.output.find('\n', at) - at - 13);
    const fs::path out = dir.path / "decoded.txt";
    ASSERT_EQ(std::system(("zbarimg --quiet --raw '" + shot.string() + "' >'" + out.string() + "' 2>/dev/null").c_str()), 0);
    std::string decoded;
    std::getline(std::ifstream(out), decoded);
    EXPECT_EQ(decoded, link);
  }
}

// The same code seen by another phone's camera across the bench: the scorer's screen is 65 mm
// wide (1080 pixels), the camera a 12 MP phone's main one (4032 pixels across a 69 degree field
// of view, so 4032 / (2 d tan 34.5 degrees) pixels per mm at d), its optics and demosaicing a
// Gaussian blur of 0.7 pixels, its sensor noise Gaussian (ImageMagick's +noise at 0.3). The
// picture is scaled to those pixels per mm, blurred and noised (three noise seeds each), and
// ZBar must read the link from every one.
TEST(LiveFollowE2E, TheLiveWindowsQrCodeReadsThroughASimulatedPhoneCameraAtAMetreAndAHalf) {
  if (std::system("command -v zbarimg >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0) {
    if (std::getenv("NETBALL_LIVE_BROKER")) FAIL() << "zbarimg or convert is missing (scripts/setup installs them)";
    GTEST_SKIP() << "no zbarimg or ImageMagick here";
  }
  Dir dir("qr-camera");
  const fs::path shot = dir.path / "window.png";
  auto r = runAsync(dir.path / "run", "wait 0.5\ntap ButtonLive\nwait 0.4\ntap LiveSwitch\nwait 0.5\nshot " + shot.string() + "\n",
                    {"--data-dir", (dir.path / "data").string(), "--scene", "main", "--screen", "1080x2340", "--fixed-dt",
                     "0.0333", "--live-broker", "mqtt://127.0.0.1:1"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::size_t at = r.output.find("live: follow ");
  ASSERT_NE(at, std::string::npos) << r.output;
  const std::string link = r.output.substr(at + 13, r.output.find('\n', at) - at - 13);
  constexpr double kScreenPxPerMm = 1080.0 / 65.0;
  for (double metres : {0.5, 1.0, 1.25, 1.5}) {
    const double cameraPxPerMm = 4032.0 / (2.0 * metres * 1000.0 * std::tan(34.5 * 3.14159265358979 / 180.0));
    for (int seed : {1, 2, 3}) {
      SCOPED_TRACE(std::to_string(metres) + " m, noise seed " + std::to_string(seed));
      const fs::path seen = dir.path / "seen.png", out = dir.path / "decoded.txt";
      const std::string cmd = "convert '" + shot.string() + "' -colorspace gray -resize " +
                              std::to_string(100.0 * cameraPxPerMm / kScreenPxPerMm) + "% -gaussian-blur 0x0.7 -seed " +
                              std::to_string(seed) + " -attenuate 0.3 +noise Gaussian '" + seen.string() + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
      ASSERT_EQ(std::system(("zbarimg --quiet --raw '" + seen.string() + "' >'" + out.string() + "' 2>/dev/null").c_str()), 0)
          << "not read at " << metres << " m";
      std::string decoded;
      std::getline(std::ifstream(out), decoded);
      EXPECT_EQ(decoded, link);
    }
  }
}

}  // namespace
