// The hub: each button's scene and scoring mode, the leaving guard, the privacy page, the banner
// on every start, the effect keys and the back key per platform.
#include <gtest/gtest.h>

#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "navigation/select.h"
#include "settings/global_status.h"
#include "support/test_app.h"
#include "util/app_settings.h"
#include "util/util.h"

using app::GlobalStatus;
using app::Select;
using app::Sound;
using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {
// Keeps the log lines that begin with "### Banner", in the order they were written, so a test can
// compare a whole banner sequence at once. Searching backwards from position 0 can match only at
// the very start, so a line that mentions the words later on is left out.
std::vector<std::string> bannerLines(const TestApp& app) {
  std::vector<std::string> out;
  for (auto& l : app.logs())
    if (l.rfind("### Banner", 0) == 0) out.push_back(l);
  return out;
}
// Counts the page openings in the device's event list; a refused address shows up as a count of 0.
int urlOpens(TestApp& app) {
  int n = 0;
  for (auto& e : app.engine().device().events())
    if (e.kind == platform::DeviceEvent::Kind::OpenUrl) ++n;
  return n;
}
}  // namespace

TEST(Select, StartLoadsSettingsAndRegistersTheEffectsInOrder) {
  TestApp app;
  // Stored before the scene loads, because the hub's start is what carries saved settings into
  // GlobalStatus.
  app.engine().prefs().setInt("colorL", 3);
  ASSERT_TRUE(app.load("select"));
  app.frame();
  EXPECT_EQ(GlobalStatus::colorL, 3);
  // This test stores no time, so 900 is what the start leaves there by itself.
  EXPECT_EQ(GlobalStatus::timeSet[0], 900);
  auto& pool = Sound::GetInstance().sePool();
  ASSERT_EQ(pool.size(), 3u);
  EXPECT_EQ(pool.at("se_end").ResName, "sound/se01");
  EXPECT_EQ(pool.at("push_ok").ResName, "sound/se20");
  EXPECT_EQ(pool.at("push_ng").ResName, "sound/se21");
  auto* sel = app.engine().findComponent<Select>();
  EXPECT_FALSE(sel->flgEnd);
}

// Runs every row in a fresh app and checks three stages: the state straight after the tap, the
// state after more input while leaving, and the scene once the fade is over.
TEST(Select, EachButtonLeavesForItsSceneOnce) {
  struct Case {
    const char* button;
    const char* scene;
    int mode;  // -1: the mode is left alone
  } cases[] = {{"ModeNormal", "main", GlobalStatus::NORMAL}, {"ModeSimple", "main", GlobalStatus::SIMPLE},
               {"ModeFast5", "main", GlobalStatus::FAST5},   {"ButtonPosition", "position", -1},
               {"ModeCoinToss", "cointoss", -1},             {"ButtonOption", "menu", -1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.button);
    TestApp app;
    ASSERT_TRUE(app.load("select"));
    app.frame();
    // The starting mode always differs from the one the button sets: FAST5 before ModeNormal,
    // NORMAL before ModeFast5. A mode left over from an earlier row therefore can't pass for a
    // change, and the rows with -1 must still show FAST5 afterwards.
    GlobalStatus::scoreMode = c.mode == GlobalStatus::FAST5 ? GlobalStatus::NORMAL : GlobalStatus::FAST5;
    auto before = GlobalStatus::scoreMode;
    auto* button = app.object(c.button);
    ASSERT_NE(button, nullptr);
    app.clearRecords();
    // A press and release on empty space comes first. Had it triggered anything, the check below
    // for exactly one sound would fail.
    app.input().pushDown(0, app.engine().design().designToPixel({360, 640}));  // not a button
    app.frame();
    app.input().pushUp(0, app.engine().design().designToPixel({360, 640}));
    app.frame();
    app.tap(button);
    auto* sel = app.engine().findComponent<Select>();
    EXPECT_TRUE(sel->flgEnd);
    // The target is already recorded in next while the hub is still the loaded scene; the load
    // itself comes with the fade.
    EXPECT_EQ(sel->next, c.scene);
    EXPECT_EQ(int(GlobalStatus::scoreMode), c.mode >= 0 ? c.mode : int(before));
    EXPECT_EQ(app.soundsPlayed(), std::vector<std::string>{"sound/se20"});
    // Read straight after the tap, while the feedback is still playing; the scale goes back to 1
    // later.
    EXPECT_LT(button->localScale().x, 1.0f) << "press feedback on the pressed button";
    EXPECT_TRUE(app::FadeManager::Instance()->isFading);
    // Everything is ignored while leaving: every button, the same button again, the back key.
    auto routines = app.engine().routineCount();
    // Push is called directly rather than through a tap, so it is the guard in Select that is
    // tested and not whether a touch can reach the button during the fade.
    for (const char* other : {"ModeNormal", "ModeSimple", "ModeFast5", "ButtonPosition", "ModeCoinToss", "ButtonOption",
                              "ButtonPolicy"})
      sel->Push(app.object(other));
    app.backKey();
    // An unchanged routine count means none of these calls started another fade or press
    // animation. The checks after it cover the other effects a call could have: a sound, an opened
    // page and a changed mode.
    EXPECT_EQ(app.engine().routineCount(), routines);
    EXPECT_EQ(app.soundsPlayed().size(), 1u);
    EXPECT_EQ(urlOpens(app), 0);
    EXPECT_EQ(int(GlobalStatus::scoreMode), c.mode >= 0 ? c.mode : int(before));
    EXPECT_NE(app::Util::banner(), nullptr) << "leaving for another screen keeps the banner";
    // Long enough for the fade to reach the point where the next scene is loaded.
    app.run(0.7f);
    // The scene file on disk decides which outcome is expected: for "menu" the test looks for
    // scenes/menu.json in the source assets.
    if (std::filesystem::exists(std::filesystem::path(NETBALL_SOURCE_ASSETS) / "scenes" / (std::string(c.scene) + ".json"))) {
      EXPECT_EQ(app.engine().sceneName(), c.scene);
    } else {
      // The screen is not there yet: the load error is logged and the hub stays, leaving.
      EXPECT_TRUE(app.logged("scene load failed"));
      EXPECT_EQ(app.engine().sceneName(), "select");
      EXPECT_TRUE(sel->flgEnd);
    }
  }
}

TEST(Select, UnknownNamesAndThePolicyButtonKeepTheScreenOpen) {
  TestApp app;
  ASSERT_TRUE(app.load("select"));
  app.frame();
  auto* sel = app.engine().findComponent<Select>();
  app.clearRecords();
  sel->Push(app.object("Title"));  // an object that is not a button name
  // A null object has to be accepted and ignored just like an unknown name: no sound, and the hub
  // doesn't start leaving.
  sel->Push(nullptr);
  EXPECT_TRUE(app.soundsPlayed().empty());
  EXPECT_FALSE(sel->flgEnd);
  auto* policy = app.object("ButtonPolicy");
  // The policy button doesn't set flgEnd, so it has to work repeatedly. The 0.3 s after each tap
  // lets the feedback finish, and the scale must be back at exactly 1 before the next round.
  for (int i = 0; i < 3; ++i) {
    app.tap(policy);
    EXPECT_LT(policy->localScale().x, 1.0f);
    app.run(0.3f);
    EXPECT_EQ(policy->localScale(), platform::Vec3(1, 1, 1));
  }
  EXPECT_FALSE(sel->flgEnd);
  EXPECT_EQ(urlOpens(app), 3);
  // The address travels in the event's detail, and it must be the one from the app settings.
  EXPECT_EQ(app.engine().device().events().back().detail, app::appSettings().privacyPolicyUrl);
  EXPECT_EQ(app.soundsPlayed().size(), 3u);
  EXPECT_FALSE(app::FadeManager::Instance()->isFading);
  app.tap(app.object("ButtonOption"));
  EXPECT_TRUE(sel->flgEnd) << "the screen is still usable after the policy page";
}

TEST(Select, PolicyAddressThatIsNotAWebPageIsNotOpened) {
  TestApp app;
  // The settings are shared by the whole process, so a full copy is kept to undo the change.
  auto saved = app::appSettings();
  app::mutableAppSettings().privacyPolicyUrl = "file:///etc/passwd";
  ASSERT_TRUE(app.load("select"));
  app.frame();
  app.tap(app.object("ButtonPolicy"));
  // Put back before the checks, so later tests see the usual address whatever the result here.
  app::mutableAppSettings() = saved;
  EXPECT_EQ(urlOpens(app), 0);
  EXPECT_TRUE(app.logged("not an http(s) page"));
}

TEST(Select, SoundsOffStillNavigates) {
  TestApp app;
  // Stored before the load so that the hub starts with effects off; the tap must still set the
  // mode and begin the fade.
  app.engine().prefs().setInt("optSE", 0);
  ASSERT_TRUE(app.load("select"));
  app.frame();
  app.tap(app.object("ModeSimple"));
  EXPECT_TRUE(app.soundsPlayed().empty());
  EXPECT_EQ(GlobalStatus::scoreMode, GlobalStatus::SIMPLE);
  EXPECT_TRUE(app::FadeManager::Instance()->isFading);
}

TEST(Select, BackKeyOnAndroidRemovesTheBannerAndReturnsToTheSplash) {
  TestApp app;
  ASSERT_TRUE(app.load("select"));
  app.frame();
  // Without a banner at this point, the null check after the back key would prove nothing.
  ASSERT_NE(app::Util::banner(), nullptr);
  // Also drops the banner lines logged by this first start, so the comparison at the end sees
  // those of the second start alone.
  app.clearRecords();
  app.backKey();
  auto* sel = app.engine().findComponent<Select>();
  EXPECT_TRUE(sel->flgEnd);
  EXPECT_EQ(app::Util::banner(), nullptr);
  // Checked apart from Util's pointer: clearing the pointer alone would leave a live banner behind
  // in the ads service.
  EXPECT_EQ(app.engine().ads().liveBanners(), 0);
  EXPECT_EQ(app.soundsPlayed(), std::vector<std::string>{"sound/se20"});
  app.backKey();  // ignored while leaving
  EXPECT_EQ(app.soundsPlayed().size(), 1u);
  app.run(0.7f);
  EXPECT_EQ(app.engine().sceneName(), "signature");
  // The splash leads back to the hub, which asks for a new banner.
  app.run(3.6f);
  // The splash asks for its own fade about 2.7 s in, so 3.6 s covers the sequence and the fade
  // back to the hub.
  EXPECT_EQ(app.engine().sceneName(), "select");
  EXPECT_EQ(bannerLines(app), (std::vector<std::string>{"### Banner: Init", "### Banner: Start"}));
  EXPECT_NE(app::Util::banner(), nullptr);
}

TEST(Select, BackKeyDoesNothingOffAndroid) {
  TestAppOptions o;
  o.platform = "desktop";
  TestApp app(o);
  ASSERT_TRUE(app.load("select"));
  app.frame();
  app.clearRecords();
  app.backKey();
  // Gives a fade started by mistake the time to change the scene before the checks.
  app.run(0.5f);
  auto* sel = app.engine().findComponent<Select>();
  EXPECT_FALSE(sel->flgEnd);
  EXPECT_NE(app::Util::banner(), nullptr);
  EXPECT_TRUE(app.soundsPlayed().empty());
  EXPECT_EQ(app.engine().sceneName(), "select");
}

TEST(Select, SecondStartKeepsTheBanner) {
  TestApp app;
  ASSERT_TRUE(app.load("select"));
  app.frame();
  auto* first = app::Util::banner();
  ASSERT_NE(first, nullptr);
  // Taken before the second load, since the banner's text is part of the log line expected from
  // that start.
  std::string form = first->toString();
  ASSERT_TRUE(app.load("select"));
  app.frame();
  EXPECT_EQ(app::Util::banner(), first);
  EXPECT_EQ(app.engine().ads().liveBanners(), 1);
  // The second start logs Init again but no second Start: it finds the existing banner and logs
  // the Stop line with that banner's text.
  EXPECT_EQ(bannerLines(app), (std::vector<std::string>{"### Banner: Init", "### Banner: Start", "### Banner: Init",
                                                        "### Banner: Stop False " + form}));
}

TEST(Select, ModeChosenLivesOnThroughTheNextStart) {
  TestApp app;
  ASSERT_TRUE(app.load("select"));
  app.frame();
  // The scene is loaded again without waiting for the fade. The mode is static, so it outlives the
  // Select object that set it, and the new start must not reset it.
  app.tap(app.object("ModeNormal"));
  ASSERT_TRUE(app.load("select"));
  app.frame();
  EXPECT_EQ(GlobalStatus::scoreMode, GlobalStatus::NORMAL);
}

// A newer build waiting: the hub's line under the title offers it (in place of the hint), a tap
// restarts into it once, and the line goes when nothing waits.
TEST(Select, AWaitingUpdateIsOfferedUnderTheTitleAndRestartsOnATap) {
  TestApp app;
  app.engine().device().setRecording(true);
  ASSERT_TRUE(app.load("select"));
  app.frame();
  auto* sel = app.engine().findComponent<Select>();
  ASSERT_NE(sel->objUpdateReady, nullptr);
  EXPECT_FALSE(sel->objUpdateReady->activeInHierarchy()) << "nothing waits yet";
  EXPECT_TRUE(sel->objHint->activeInHierarchy());

  // The update arrives while the hub is open: the line shows on the next frame.
  app.engine().device().setUpdateReady(true);
  app.frame();
  ASSERT_TRUE(sel->objUpdateReady->activeInHierarchy());
  EXPECT_FALSE(sel->objHint->activeInHierarchy());
  EXPECT_EQ(app.object("UpdateReady/Label")->getComponent<platform::Text>()->text(), "Update ready: tap to restart");

  // Reads the device's event list anew on each call, so it can be used after any step.
  auto restarts = [&] {
    int n = 0;
    for (auto& e : app.engine().device().events())
      if (e.kind == platform::DeviceEvent::Kind::RestartForUpdate) ++n;
    return n;
  };
  app.clearRecords();
  app.tap(sel->objUpdateReady);
  EXPECT_EQ(restarts(), 1);
  EXPECT_TRUE(sel->flgEnd) << "the hub leaves for the new build";
  // flgEnd is already set by the restart, so this tap has to be dropped like any other input while
  // leaving.
  app.tap(app.object("ModeNormal"));
  EXPECT_FALSE(app::FadeManager::Instance()->isFading) << "no scene is opened over the restart";

  // A hub opened again with the update waiting shows the line at once; without, the hint.
  TestApp again;
  again.engine().device().setUpdateReady(true);
  ASSERT_TRUE(again.load("select"));
  again.frame();
  EXPECT_TRUE(again.engine().findComponent<Select>()->objUpdateReady->activeInHierarchy());
  // Withdrawing the update must swap the two lines back on the next frame, without a new load.
  again.engine().device().setUpdateReady(false);
  again.frame();
  EXPECT_FALSE(again.engine().findComponent<Select>()->objUpdateReady->activeInHierarchy());
  EXPECT_TRUE(again.engine().findComponent<Select>()->objHint->activeInHierarchy());
}
