// The live-follow broker typed on the options screen: an address live follow takes is kept in the
// preferences and is the broker from then on (in place of --live-broker and the settings'), also
// after a restart; a refused one (another scheme, blanks, a password) changes nothing and says why
// under the field; an empty one goes back to the settings' broker; the LIVE control follows it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/engine.h"
#include "scoreboard/live_session.h"
#include "scoreboard/scoreboard_fixture.h"
#include "settings/global_status.h"
#include "settings/menu.h"
#include "support/test_app.h"
#include "util/app_settings.h"

using app::GlobalStatus;
using testing_support::TestApp;
using testing_support::TestAppOptions;
namespace live = app::live;

namespace {

struct LiveReset {
  LiveReset() { clear(); }
  ~LiveReset() { clear(); }
  static void clear() {
    live::resetForTests();
    app::mutableAppSettings().liveBrokerUrl.clear();
  }
};

struct Options {
  TestApp app;
  app::Menu* menu = nullptr;
  explicit Options(TestAppOptions options = {}) : app(std::move(options)) {
    if (!app.load("menu")) return;
    app.frame();
    menu = dynamic_cast<app::Menu*>(app.engine().findBehaviour("Menu"));
    app.run(0.3f);
  }
  platform::Input& in() { return app.engine().input(); }
  // Types TEXT into the broker's field and presses Enter.
  void typeBroker(const std::string& text) {
    app.tap(app.object("LiveBroker"));
    ASSERT_TRUE(in().textEntryActive());
    in().pushText(text);
    in().pushEnter();
    app.frame();
    ASSERT_FALSE(in().textEntryActive());
  }
  std::string field() const { return menu->txtBroker->text(); }
  bool problemShown() const { return menu->txtBrokerProblem->object().activeInHierarchy(); }
  std::string problem() const { return menu->txtBrokerProblem->text(); }
  std::string stored() { return app.engine().prefs().getText("liveBrokerUrl", "<none>"); }
};

}  // namespace

TEST(LiveBrokerOption, TypedAddressesKeptOrRefusedWithTheReason) {
  struct Case {
    const char* typed;
    bool kept;
    const char* field;    // what the field shows afterwards
    const char* problem;  // the start of the text under it, "" when none shows
  } cases[] = {
      {"wss://broker.club.example/mqtt", true, "wss://broker.club.example/mqtt", ""},
      {"wss://broker.club.example:443/mqtt", true, "wss://broker.club.example:443/mqtt", ""},
      {"  ws://127.0.0.1:9001  ", true, "ws://127.0.0.1:9001", ""},
      {"mqtt://10.0.0.5", true, "mqtt://10.0.0.5", ""},
      {"mqtts://broker.club.example:8883", true, "mqtts://broker.club.example:8883", ""},
      {"http://broker.club.example", false, "wss://settings.example/", "\u26a0 Not kept: the scheme must be"},
      {"broker.club.example", false, "wss://settings.example/", "\u26a0 Not kept: the address has no scheme"},
      {"ws://two words", false, "wss://settings.example/", "\u26a0 Not kept: the address has blanks"},
      {"wss://scorer:secret@broker.club.example/mqtt", false, "wss://settings.example/",
       "\u26a0 Not kept: no password is kept here"},
      {"wss://broker.club.example/mqtt?x=1", false, "wss://settings.example/", "\u26a0 Not kept: the address may not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LiveReset reset;
    app::mutableAppSettings().liveBrokerUrl = "wss://settings.example/";
    Options o;
    ASSERT_NE(o.menu, nullptr);
    EXPECT_EQ(o.field(), "wss://settings.example/");
    o.typeBroker(c.typed);
    EXPECT_EQ(o.field(), c.field);
    EXPECT_EQ(o.problemShown(), *c.problem != '\0');
    if (*c.problem) {
      EXPECT_EQ(o.problem().rfind(c.problem, 0), 0u) << o.problem();
    }
    std::string problem;
    auto broker = live::broker(problem);
    ASSERT_TRUE(broker.has_value()) << problem;
    EXPECT_EQ(broker->shown(), c.field);
    if (c.kept) {
      EXPECT_NE(o.stored(), "<none>");
    } else {
      EXPECT_EQ(o.stored(), "<none>") << "a refused address is never stored";
    }
  }
}

TEST(LiveBrokerOption, TheChoiceOutranksTheCommandLineAndSurvivesARestartAndEmptyGoesBackToTheSettings) {
  LiveReset reset;
  app::mutableAppSettings().liveBrokerUrl = "wss://settings.example/";
  live::setBrokerOverride("ws://127.0.0.1:1111");
  TestAppOptions first;
  first.dataDir = std::filesystem::temp_directory_path() / ("netball-live-broker-" + std::to_string(::getpid()));
  std::filesystem::remove_all(first.dataDir);
  std::filesystem::create_directories(first.dataDir);
  {
    Options o(first);
    ASSERT_NE(o.menu, nullptr);
    EXPECT_EQ(o.field(), "ws://127.0.0.1:1111") << "the field shows the broker in use: --live-broker's";
    // Left as it was: nothing is stored.
    o.app.tap(o.app.object("LiveBroker"));
    o.in().pushEnter();
    o.app.frame();
    EXPECT_EQ(o.stored(), "<none>");
    o.typeBroker("ws://127.0.0.1:2222/mqtt");
    EXPECT_EQ(live::brokerText(), "ws://127.0.0.1:2222/mqtt");
  }
  // A new run without --live-broker: the stored choice, read with the preferences.
  live::resetForTests();
  {
    Options o(first);
    ASSERT_NE(o.menu, nullptr);
    EXPECT_EQ(o.field(), "ws://127.0.0.1:2222/mqtt");
    EXPECT_EQ(live::brokerText(), "ws://127.0.0.1:2222/mqtt");
    o.typeBroker("");
    EXPECT_EQ(o.stored(), "<none>");
    EXPECT_EQ(live::brokerText(), "wss://settings.example/");
    EXPECT_EQ(o.field(), "wss://settings.example/");
  }
  std::filesystem::remove_all(first.dataDir);
}

TEST(LiveBrokerOption, AStoredAddressThatIsNotABrokerIsNotUsed) {
  for (const char* stored : {"http://x.example", "wss://u:p@x.example/", "ws://"}) {
    SCOPED_TRACE(stored);
    LiveReset reset;
    live::setBrokerPreference(stored);
    EXPECT_EQ(live::brokerText(), "") << "no broker: live follow stays off";
  }
}

TEST(LiveBrokerOption, TheLiveControlFollowsTheChoice) {
  LiveReset reset;
  std::string problem;
  ASSERT_FALSE(live::broker(problem).has_value());
  TestAppOptions options;
  options.dataDir = std::filesystem::temp_directory_path() / ("netball-live-control-" + std::to_string(::getpid()));
  std::filesystem::remove_all(options.dataDir);
  std::filesystem::create_directories(options.dataDir);
  {
    Options o(options);
    ASSERT_NE(o.menu, nullptr);
    o.typeBroker("mqtt://127.0.0.1:1");  // nobody listens: the app keeps trying
  }
  {
    scoreboard_test::Board b(GlobalStatus::NORMAL, options);
    ASSERT_NE(b.main, nullptr);
    b.tap("ButtonLive");
    EXPECT_TRUE(b.main->objWindowLive->activeSelf()) << b.app.engine().notice();
    b.tap("LiveSwitch");
    EXPECT_TRUE(live::Publisher::instance().on());
    live::Publisher::instance().stop();
  }
  std::filesystem::remove_all(options.dataDir);
}
