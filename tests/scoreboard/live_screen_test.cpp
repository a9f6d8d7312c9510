// The scorer's side of live follow on the board, without a broker to reach: the LIVE control with
// no broker or a refused one, and the live window making the match's key, link and QR code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "scoreboard/live_session.h"
#include "scoreboard/scoreboard_fixture.h"
#include "util/app_settings.h"

namespace {

using app::GlobalStatus;
using scoreboard_test::Board;
namespace live = app::live;
namespace fs = std::filesystem;

struct LiveReset {
  LiveReset() {
    live::resetForTests();
    app::mutableAppSettings().liveBrokerUrl.clear();
  }
  ~LiveReset() {
    live::resetForTests();
    app::mutableAppSettings().liveBrokerUrl.clear();
  }
};

TEST(LiveScreen, WithNoBrokerOrARefusedOneLiveSaysSoAndDoesNothingElse) {
  struct Case {
    const char* broker;
    const char* notice;
  } cases[] = {
      {"", "No live broker is set: live follow is off"},
      {"http://broker.club.example", "The live broker's address is refused: the scheme must be"},
      {"mqtt://two words", "The live broker's address is refused: the address has blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broker);
    LiveReset reset;
    app::mutableAppSettings().liveBrokerUrl = c.broker;
    Board b(GlobalStatus::NORMAL);
    ASSERT_NE(b.main, nullptr);
    b.tap("ButtonLive");
    EXPECT_EQ(b.app.engine().notice().rfind(c.notice, 0), 0u) << b.app.engine().notice();
    EXPECT_FALSE(b.main->objWindowLive->activeSelf());
    EXPECT_FALSE(live::Publisher::instance().on());
    EXPECT_FALSE(fs::exists(b.app.dataDir() / "live.json"));
    EXPECT_EQ(b.app.soundsPlayed().back(), "sound/se21");  // push_ng
  }
}

TEST(LiveScreen, GoingLiveMakesTheMatchsKeyOwnerOnlyItsLinkAndQrCodeAndStopsAgain) {
  LiveReset reset;
  live::setBrokerOverride("mqtt://127.0.0.1:1");  // nobody listens: the app keeps trying
  Board b(GlobalStatus::NORMAL);
  ASSERT_NE(b.main, nullptr);
  b.tap("ButtonLive");
  ASSERT_TRUE(b.main->objWindowLive->activeSelf());
  EXPECT_FALSE(b.main->imgLiveQR->object().activeSelf());  // no link before going live
  EXPECT_EQ(b.text(b.main->txtLiveSwitch), "GO LIVE");
  b.tap("LiveSwitch");
  ASSERT_TRUE(live::Publisher::instance().on());
  EXPECT_EQ(b.text(b.main->txtLiveSwitch), "STOP LIVE");

  const fs::path file = b.app.dataDir() / "live.json";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
  const nlohmann::json& slot = j["modes"][0];
  ASSERT_TRUE(slot.is_object());
  EXPECT_TRUE(slot["on"].get<bool>());

  const std::string link = b.main->LiveLink();
  // The store keeps the whole point; the link carries it compressed.
  auto stored = platform::crypto::base64UrlDecode(slot["public"].get<std::string>());
  ASSERT_TRUE(stored);
  EXPECT_EQ(link, app::appSettings().liveSiteUrl + "#follow=" + slot["id"].get<std::string>() + "." +
                      platform::crypto::base64UrlEncode(platform::crypto::ecdsaP256CompressPublic(*stored)));
  EXPECT_TRUE(b.app.logged("live: follow " + link));
  for (const std::string& line : b.app.logs())
    EXPECT_EQ(line.find(slot["private"].get<std::string>()), std::string::npos) << line;
  std::string id;
  platform::crypto::Bytes key;
  EXPECT_TRUE(live::parseFollowTarget(link.substr(link.find("#follow=") + 8), id, key));
  EXPECT_EQ(key, *stored);
  EXPECT_TRUE(b.main->imgLiveQR->object().activeSelf());
  ASSERT_NE(b.main->imgLiveQR->texture(), nullptr);
  EXPECT_GE(b.main->liveQrModules(), 21);
  // The link broken into lines of the window, nothing lost.
  std::string shown = b.text(b.main->txtLiveLink);
  shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
  EXPECT_EQ(shown, link);

  b.app.run(1.0f);
  EXPECT_EQ(live::Publisher::instance().state(), platform::LiveState::Trying);
  EXPECT_EQ(b.text(b.main->txtLiveState), "trying to reach the broker");
  EXPECT_EQ(b.main->imgLiveDot->color().r, b.main->imgLiveWindowDot->color().r);

  b.tap("LiveSwitch");
  EXPECT_FALSE(live::Publisher::instance().on());
  EXPECT_EQ(b.text(b.main->txtLiveSwitch), "GO LIVE");
  EXPECT_FALSE(nlohmann::json::parse(std::ifstream(file))["modes"][0]["on"].get<bool>());
  b.tap("LiveClose");
  b.app.run(0.3f);
  EXPECT_FALSE(b.main->objWindowLive->activeSelf());
}

}  // namespace
