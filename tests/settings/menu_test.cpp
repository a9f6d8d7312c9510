// The options screen driven through its scene: taps go through the real input path, press
// feedback completions arrive from the tweens, and stored values are read back from the store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "settings/global_status.h"
#include "settings/menu.h"
#include "support/test_app.h"
#include "util/app_settings.h"
#include "util/digit_wheel.h"
#include "util/util.h"

using testing_support::TestApp;
using testing_support::TestAppOptions;

namespace {

const std::string kClick = "sound/se20";
const std::string kCancel = "sound/se21";

class MenuScreen : public ::testing::Test {
 protected:
  // Opens the screen; `stored` is written into the preference store before the scene starts.
  void open(std::vector<std::pair<std::string, int>> stored = {}, std::string platform = "android") {
    TestAppOptions o;
    o.platform = std::move(platform);
    menu = nullptr;
    app.reset();  // one engine at a time
    app = std::make_unique<TestApp>(o);
    for (auto& [k, v] : stored) app->engine().prefs().setInt(k, v);
    ASSERT_TRUE(app->load("menu"));
    // The shared helpers start the advertising SDK on first use, whose start-up routines end after
    // a frame; start them now so that the only routine a press can leave running is a fade.
    app::Util::ensureInit();
    app->frames(3);
    ASSERT_EQ(app->engine().routineCount(), 0u);
    menu = dynamic_cast<app::Menu*>(app->engine().findBehaviour("Menu"));
    ASSERT_NE(menu, nullptr);
    app->clearRecords();
  }
  platform::SceneObject* obj(const std::string& path) {
    platform::SceneObject* o = app->object(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  std::string text(const std::string& path) { return obj(path)->getComponentInChildren<platform::Text>()->text(); }
  // Taps and lets the press feedback run out, so its completion has happened.
  void press(const std::string& path) {
    app->tap(obj(path));
    app->run(0.3f);
  }
  std::vector<int> wheels() {
    std::vector<int> d;
    for (int i = 1; i <= 4; ++i) d.push_back(app::digit_wheel::read(*app::digit_wheel::wheel(*menu->objWindow, i)));
    return d;
  }
  void setWheels(int d1, int d2, int d3, int d4) { app::digit_wheel::show(*menu->objWindow, d1, d2, d3, d4); }
  bool stored(const std::string& key) { return app->engine().prefs().hasKey(key); }
  int storedInt(const std::string& key) { return app->engine().prefs().getInt(key, -12345); }
  // Fades under way (the fader runs each as a routine; nothing else on this screen does).
  std::size_t fades() { return app->engine().routineCount(); }
  // The scene a fade went to: loaded, or tried (a scene file another screen has not shipped yet).
  bool wentTo(const std::string& scene) {
    return app->engine().sceneName() == scene || app->logged("scenes/" + scene + ".json");
  }

  std::unique_ptr<TestApp> app;
  app::Menu* menu = nullptr;
};

TEST_F(MenuScreen, StartShowsTheStoredSettings) {
  open();
  EXPECT_EQ(menu->txtTimer[0]->text(), "15:00");
  EXPECT_EQ(menu->txtTimer[1]->text(), "5:00");
  EXPECT_EQ(menu->txtTimer[2]->text(), "3:00");
  EXPECT_EQ(menu->imgColorL->color(), platform::Color(1, 0, 0, 1));
  EXPECT_EQ(menu->imgColorR->color(), platform::Color(0, 0, 1, 1));
  EXPECT_EQ(menu->txtSound->text(), "ON");
  EXPECT_EQ(menu->txtVersion->text(), "Ver:" + app->engine().device().version());
  EXPECT_FALSE(menu->objWindow->activeSelf());
  EXPECT_FALSE(menu->objWindowColor->activeSelf());
  for (int i = 0; i < 8; ++i) {
    auto* paint = menu->objColor[std::size_t(i)]->findChild("Color")->getComponent<platform::Image>();
    EXPECT_EQ(paint->color(), app::GlobalStatus::getColor(i)) << "swatch " << i;
  }
  EXPECT_EQ(menu->objColor[7]->findChild("Color")->getComponent<platform::Image>()->color(), platform::Color::black());

  // A store written earlier shows through, with a preset beyond 10 minutes and one under a minute.
  open({{"timeSet1", 5999}, {"timeSet2", 450}, {"timeSet3", 45}, {"colorL", 6}, {"optSE", 0}});
  EXPECT_EQ(menu->txtTimer[0]->text(), "99:59");
  EXPECT_EQ(menu->txtTimer[1]->text(), "7:30");
  EXPECT_EQ(menu->txtTimer[2]->text(), "0:45");
  EXPECT_EQ(menu->imgColorL->color(), platform::Color(1, 0.6f, 0, 1));
  EXPECT_EQ(menu->txtSound->text(), "OFF");
}

TEST_F(MenuScreen, PresetOpensTheWindowWithItsDigitsAfterTheFeedback) {
  open();
  app->tap(obj("TimeSet1"));
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  EXPECT_FALSE(menu->objWindow->activeSelf()) << "opens only when the spring-back ends";
  app->run(0.3f);
  ASSERT_TRUE(menu->objWindow->activeSelf());
  EXPECT_EQ(wheels(), (std::vector<int>{1, 5, 0, 0}));
  EXPECT_EQ(menu->objTimeButtonOK->getComponent<platform::Image>()->color(),
            platform::Color(47 / 255.0f, 1, 100 / 255.0f, 1));
  EXPECT_EQ(menu->objTimeButtonOK->getComponentInChildren<platform::Text>()->color(), platform::Color::white());
}

// The wheels move the length like an odometer: a step on one wheel carries into and borrows from
// the wheels to its left, and the length runs round between 0:00 and 99:59.
TEST_F(MenuScreen, WheelsCarryAndBorrow) {
  struct Case {
    const char* wheel;
    bool up;
    std::array<int, 4> from, to;
  };
  const Case cases[] = {
      {"Time4", false, {0, 5, 1, 2}, {0, 5, 1, 1}}, {"Time4", false, {0, 5, 1, 0}, {0, 5, 0, 9}},
      {"Time4", true, {0, 9, 5, 9}, {1, 0, 0, 0}},  {"Time4", false, {1, 0, 0, 0}, {0, 9, 5, 9}},
      {"Time3", true, {0, 0, 5, 5}, {0, 1, 0, 5}},  {"Time3", false, {0, 1, 0, 5}, {0, 0, 5, 5}},
      {"Time3", true, {0, 0, 2, 0}, {0, 0, 3, 0}},  {"Time2", true, {0, 9, 3, 0}, {1, 0, 3, 0}},
      {"Time2", false, {1, 0, 3, 0}, {0, 9, 3, 0}}, {"Time1", true, {9, 5, 0, 0}, {0, 5, 0, 0}},
      {"Time1", false, {0, 0, 3, 0}, {9, 0, 3, 0}}, {"Time4", true, {9, 9, 5, 9}, {0, 0, 0, 0}},
      {"Time4", false, {0, 0, 0, 0}, {9, 9, 5, 9}},
  };
  open();
  press("TimeSet2");
  ASSERT_TRUE(menu->objWindow->activeSelf());
  auto digits = [&] {
    std::array<int, 4> d{};
    for (int n = 0; n < 4; ++n) d[std::size_t(n)] = app::digit_wheel::read(*obj("Time" + std::to_string(n + 1)));
    return d;
  };
  for (const Case& c : cases) {
    app::digit_wheel::show(*menu->objWindow, c.from[0], c.from[1], c.from[2], c.from[3]);
    app->clearRecords();
    std::string button = std::string(c.wheel) + (c.up ? "/ButtonUp" : "/ButtonDown");
    app->tap(obj(button));
    EXPECT_EQ(digits(), c.to) << button << " from " << c.from[0] << c.from[1] << ":" << c.from[2] << c.from[3];
    EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick}) << button;
    EXPECT_LT(obj(button)->localScale().x, 1.0f) << "the arrow itself shows the press";
    app->run(0.3f);
  }
}

TEST_F(MenuScreen, OkIsRefusedAtZeroAndTurnsGrey) {
  open();
  press("TimeSet3");  // 3:00
  for (int i = 0; i < 3; ++i) app->tap(obj("Time2/ButtonDown"));
  ASSERT_EQ(wheels(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(menu->objTimeButtonOK->getComponent<platform::Image>()->color(), platform::Color::grey());
  EXPECT_EQ(menu->objTimeButtonOK->getComponentInChildren<platform::Text>()->color(), platform::Color::grey());

  app->run(0.3f);
  app->clearRecords();
  app->tap(obj("ButtonOK"));
  app->run(0.5f);
  EXPECT_TRUE(app->soundsPlayed().empty());
  EXPECT_EQ(obj("ButtonOK")->localScale(), platform::Vec3(1, 1, 1)) << "no press feedback";
  EXPECT_TRUE(menu->objWindow->activeSelf());
  EXPECT_FALSE(stored("timeSet3"));
  EXPECT_EQ(menu->txtTimer[2]->text(), "3:00");

  app->tap(obj("Time4/ButtonUp"));
  EXPECT_EQ(menu->objTimeButtonOK->getComponent<platform::Image>()->color(),
            platform::Color(47 / 255.0f, 1, 100 / 255.0f, 1));
}

TEST_F(MenuScreen, OkStoresOnlyAChangedLength) {
  open();
  press("TimeSet2");
  app->clearRecords();
  app->tap(obj("ButtonOK"));
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  EXPECT_TRUE(menu->objWindow->activeSelf()) << "stays up during the spring-back";
  app->run(0.3f);
  EXPECT_FALSE(menu->objWindow->activeSelf());
  EXPECT_EQ(menu->txtTimer[1]->text(), "5:00");
  EXPECT_FALSE(stored("timeSet2")) << "an unchanged length is not written";

  // The longest length the wheels hold.
  press("TimeSet1");
  setWheels(9, 9, 5, 9);
  press("ButtonOK");
  EXPECT_EQ(app::GlobalStatus::timeSet[0], 5999);
  EXPECT_EQ(storedInt("timeSet1"), 5999);
  EXPECT_EQ(menu->txtTimer[0]->text(), "99:59");
  EXPECT_FALSE(stored("timeSet2"));
  EXPECT_FALSE(stored("timeSet3"));
}

TEST_F(MenuScreen, CancelDropsTheDigits) {
  open();
  press("TimeSet2");
  app->tap(obj("Time2/ButtonUp"));
  app->tap(obj("Time2/ButtonUp"));
  app->tap(obj("Time3/ButtonUp"));
  app->tap(obj("Time3/ButtonUp"));
  app->tap(obj("Time3/ButtonUp"));
  ASSERT_EQ(wheels(), (std::vector<int>{0, 7, 3, 0}));
  app->run(0.3f);
  app->clearRecords();
  press("ButtonCancel");
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kCancel});
  EXPECT_FALSE(menu->objWindow->activeSelf());
  EXPECT_EQ(menu->txtTimer[1]->text(), "5:00");
  EXPECT_EQ(app::GlobalStatus::timeSet[1], 300);
  EXPECT_FALSE(stored("timeSet2"));
  press("TimeSet2");
  EXPECT_EQ(wheels(), (std::vector<int>{0, 5, 0, 0})) << "refilled from the preset";
}

TEST_F(MenuScreen, SoundSwitchIsSilentGoingOffAndClicksGoingOn) {
  open();
  press("SoundSet");
  EXPECT_EQ(menu->txtSound->text(), "OFF");
  EXPECT_EQ(app::GlobalStatus::optionSE(), 0);
  EXPECT_EQ(storedInt("optSE"), 0);
  EXPECT_TRUE(app->soundsPlayed().empty());
  press("SoundSet");
  EXPECT_EQ(menu->txtSound->text(), "ON");
  EXPECT_EQ(storedInt("optSE"), 1);
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  EXPECT_FALSE(menu->objWindow->activeSelf()) << "the switch opens no window";

  // Any non-zero stored value counts as on, and the switch turns it off.
  open({{"optSE", 2}});
  EXPECT_EQ(menu->txtSound->text(), "ON");
  press("SoundSet");
  EXPECT_EQ(storedInt("optSE"), 0);
}

TEST_F(MenuScreen, SwatchStoresTheTeamColour) {
  open();
  press("ColorR");
  ASSERT_TRUE(menu->objWindowColor->activeSelf());
  EXPECT_EQ(menu->objColorCursor->localPosition(), menu->objColor[1]->localPosition()) << "on blue";
  app->clearRecords();
  app->tap(obj("Color8"));
  EXPECT_EQ(app::GlobalStatus::colorR, 7);
  EXPECT_EQ(storedInt("colorR"), 7);
  EXPECT_EQ(menu->imgColorR->color(), platform::Color::black());
  EXPECT_EQ(menu->imgColorL->color(), platform::Color(1, 0, 0, 1));
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  EXPECT_LT(menu->objColorCursor->localScale().x, 1.0f) << "the cursor shows the press too";
  EXPECT_EQ(menu->objColorCursor->localPosition(), menu->objColor[1]->localPosition())
      << "the cursor stays on the previous colour while the window closes";
  EXPECT_TRUE(menu->objWindowColor->activeSelf());
  app->run(0.3f);
  EXPECT_FALSE(menu->objWindowColor->activeSelf());

  press("ColorL");
  press("Color3");
  EXPECT_EQ(app::GlobalStatus::colorL, 2);
  EXPECT_EQ(storedInt("colorL"), 2);
  EXPECT_EQ(menu->imgColorL->color(), platform::Color(0, 1, 0, 1));
  EXPECT_EQ(storedInt("colorR"), 7);
  press("ColorL");
  EXPECT_EQ(menu->objColorCursor->localPosition(), menu->objColor[2]->localPosition()) << "on the new colour";
}

// Both teams in one colour are warned about, whichever way they came to be alike: stored so, picked
// so, or two stored indices that both show black.
TEST_F(MenuScreen, SameColourForBothTeamsIsWarnedAbout) {
  struct Case {
    int left, right;
    bool warned;
  };
  for (Case c : {Case{1, 1, true}, Case{0, 1, false}, Case{7, 12, true}, Case{6, 7, false}}) {
    open({{"colorL", c.left}, {"colorR", c.right}});
    EXPECT_EQ(menu->objColorWarning->activeInHierarchy(), c.warned) << c.left << " and " << c.right;
  }
  open();  // red and blue
  EXPECT_FALSE(menu->objColorWarning->activeInHierarchy());
  press("ColorR");
  press("Color1");  // red too
  EXPECT_TRUE(menu->objColorWarning->activeInHierarchy());
  press("ColorL");
  press("Color3");
  EXPECT_FALSE(menu->objColorWarning->activeInHierarchy());
}

TEST_F(MenuScreen, CursorBlinksWithTheRemainderCarriedOver) {
  open({{"colorL", 4}});
  app->tap(obj("ColorL"));
  EXPECT_EQ(menu->objColorCursor->localPosition(), menu->objColor[4]->localPosition());
  int guard = 0;
  while (!menu->objWindowColor->activeSelf() && ++guard < 40) app->frame(0.02f);
  ASSERT_TRUE(menu->objWindowColor->activeSelf());
  platform::SceneObject* cursor = menu->objColorCursor;
  ASSERT_TRUE(cursor->activeSelf());
  app->frame(0.2f);
  EXPECT_TRUE(cursor->activeSelf()) << "0.20 s";
  app->frame(0.2f);
  EXPECT_FALSE(cursor->activeSelf()) << "0.40 s: toggled, 0.15 s carried";
  app->frame(0.1f);
  EXPECT_TRUE(cursor->activeSelf()) << "0.15 + 0.10 reaches the next step";
  app->frame(0.6f);
  EXPECT_FALSE(cursor->activeSelf()) << "a long frame toggles once";
  app->frame(0.01f);
  EXPECT_TRUE(cursor->activeSelf()) << "the 0.35 s left over toggles on the next frame";
  app->frame(0.01f);
  EXPECT_TRUE(cursor->activeSelf()) << "0.11 s left over: no toggle";
}

TEST_F(MenuScreen, StoredColourWithoutASwatchPutsTheCursorOnBlack) {
  for (int bad : {-1, 8, 100000}) {
    SCOPED_TRACE(bad);
    open({{"colorL", bad}});
    EXPECT_EQ(menu->imgColorL->color(), platform::Color::black());
    press("ColorL");
    ASSERT_TRUE(menu->objWindowColor->activeSelf());
    EXPECT_EQ(menu->objColorCursor->localPosition(), menu->objColor[7]->localPosition());
    press("Color6");
    EXPECT_EQ(storedInt("colorL"), 5);
    EXPECT_EQ(menu->imgColorL->color(), app::GlobalStatus::getColor(5));
  }
}

TEST_F(MenuScreen, BackButtonFadesOnceToTheHub) {
  open();
  std::size_t before = fades();
  app->tap(obj("ButtonBack"));
  app->tap(obj("ButtonBack"));
  app->tap(obj("ButtonPosition"));
  app->backKey();
  EXPECT_EQ(fades(), before + 1);
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  app->run(0.6f);
  EXPECT_TRUE(wentTo("select"));
  EXPECT_FALSE(wentTo("position"));
  EXPECT_FALSE(wentTo("main"));
}

TEST_F(MenuScreen, OtherNavigationButtonFadesToThePositionGuide) {
  open();
  std::size_t before = fades();
  app->tap(obj("ButtonPosition"));
  EXPECT_EQ(fades(), before + 1);
  app->run(0.6f);
  EXPECT_TRUE(wentTo("position"));
}

TEST_F(MenuScreen, PolicyOpensThePageAndTheScreenStaysUsable) {
  open();
  std::size_t before = fades();
  press("ButtonPolicy");
  const auto& events = app->engine().device().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, platform::DeviceEvent::Kind::OpenUrl);
  EXPECT_EQ(events[0].detail, app::appSettings().privacyPolicyUrl);
  EXPECT_EQ(fades(), before);
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});

  press("TimeSet1");
  EXPECT_TRUE(menu->objWindow->activeSelf());
  press("ButtonCancel");
  app->tap(obj("ButtonBack"));
  EXPECT_EQ(fades(), before + 1) << "navigation still works after the page";
}

TEST_F(MenuScreen, PolicyAddressThatIsNotAWebPageIsNotOpened) {
  open();
  auto saved = app::appSettings();
  app::mutableAppSettings().privacyPolicyUrl = "file:///etc/passwd";
  press("ButtonPolicy");
  app::mutableAppSettings() = saved;
  EXPECT_TRUE(app->engine().device().events().empty());
  EXPECT_TRUE(app->logged("not an http(s) page"));
  EXPECT_EQ(fades(), 0u);
}

TEST(PolicyAddress, OnlyWebPagesWithAHost) {
  struct Case {
    const char* url;
    bool web;
  };
  for (const Case& c : {Case{"https://quorvel.app/privacy", true}, Case{"http://example.org", true},
                        Case{"HTTPS://Example.org/p?q=1", true}, Case{"file:///etc/passwd", false},
                        Case{"javascript:alert(1)", false}, Case{"", false}, Case{"https://", false},
                        Case{"http:///path", false}, Case{"ftp://example.org", false},
                        Case{"https://example.org/a b", false}, Case{"https://example.org/\n--x", false},
                        Case{" https://example.org", false}, Case{"httpsx://example.org", false}})
    EXPECT_EQ(app::isWebAddress(c.url), c.web) << c.url;
}

// Nothing of the scene file's look reaches a touch: the screen's start hides both windows before the
// first frame's touches are handled, so a tap that begins in that frame works.
TEST_F(MenuScreen, ATapThatBeginsInTheFirstFrameIsNotLost) {
  app = std::make_unique<TestApp>();
  ASSERT_TRUE(app->load("menu"));
  platform::SceneObject* back = app->object("ButtonBack");
  ASSERT_NE(back, nullptr);
  auto r = app->engine().screenRect(*back);
  ASSERT_TRUE(r.has_value());
  platform::Vec2 centre{r->x + r->w / 2, r->y + r->h / 2};
  app->input().pushDown(0, centre);
  app->frame();  // the scene's first frame
  app->input().pushUp(0, centre);
  app->frame();
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  app->run(0.6f);
  EXPECT_TRUE(wentTo("select"));
}

TEST_F(MenuScreen, BackKeyLeadsToTheScoreboardOnAndroidOnly) {
  open({}, "desktop");
  std::size_t before = fades();
  app->backKey();
  app->frame();
  EXPECT_EQ(fades(), before);
  EXPECT_TRUE(app->soundsPlayed().empty());

  open({}, "android");
  before = fades();
  app->backKey();
  app->backKey();
  app->tap(obj("ButtonBack"));
  EXPECT_EQ(fades(), before + 1);
  EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  app->run(0.6f);
  EXPECT_TRUE(wentTo("main"));
  EXPECT_FALSE(wentTo("select"));
}

TEST_F(MenuScreen, WindowsBlockTheScreenUnderThem) {
  open();
  press("ColorL");
  app->clearRecords();
  std::size_t before = fades();
  app->tap(obj("ButtonBack"));  // under the colour window
  app->run(0.3f);
  EXPECT_EQ(fades(), before);
  EXPECT_TRUE(app->soundsPlayed().empty());
  EXPECT_TRUE(menu->objWindowColor->activeSelf());
}

}  // namespace

TEST_F(MenuScreen, MotionAndThemeSwitchesAreStoredAndTakeEffect) {
  open();
  EXPECT_EQ(menu->txtMotion->text(), "SYSTEM");
  EXPECT_EQ(menu->txtTheme->text(), "DARK");
  EXPECT_EQ(app->engine().device().motion(), platform::Device::Motion::System);
  EXPECT_EQ(app->engine().theme(), platform::Theme::Dark);
  // Motion goes round: follow the system, reduced, full, and back.
  struct Step {
    const char* label;
    int stored;
    platform::Device::Motion motion;
  };
  for (const Step& s : {Step{"REDUCED", 1, platform::Device::Motion::Reduced}, Step{"FULL", 2, platform::Device::Motion::Full},
                        Step{"SYSTEM", 0, platform::Device::Motion::System}}) {
    app->clearRecords();
    press("MotionSet");
    EXPECT_EQ(menu->txtMotion->text(), s.label);
    EXPECT_EQ(storedInt("optMotion"), s.stored);
    EXPECT_EQ(app->engine().device().motion(), s.motion);
    EXPECT_EQ(app->soundsPlayed(), std::vector<std::string>{kClick});
  }
  press("ThemeSet");
  EXPECT_EQ(menu->txtTheme->text(), "SUN");
  EXPECT_EQ(storedInt("optTheme"), 1);
  EXPECT_EQ(app->engine().theme(), platform::Theme::Sun);
  press("ThemeSet");
  EXPECT_EQ(storedInt("optTheme"), 0);
  EXPECT_EQ(app->engine().theme(), platform::Theme::Dark);
  EXPECT_FALSE(menu->objWindow->activeSelf()) << "the switches open no window";

  // Stored values show on the next start; values no switch position stands for fall back.
  open({{"optMotion", 1}, {"optTheme", 1}});
  EXPECT_EQ(menu->txtMotion->text(), "REDUCED");
  EXPECT_EQ(menu->txtTheme->text(), "SUN");
  EXPECT_TRUE(app->engine().device().reducedMotion());
  EXPECT_EQ(app->engine().theme(), platform::Theme::Sun);
  open({{"optMotion", 7}, {"optTheme", -3}});
  EXPECT_EQ(menu->txtMotion->text(), "SYSTEM");
  EXPECT_EQ(menu->txtTheme->text(), "DARK");
  EXPECT_EQ(app->engine().theme(), platform::Theme::Dark);
}

TEST(MenuSwitches, ChoicesSurviveARestart) {
  const auto dir = std::filesystem::temp_directory_path() / ("netball-switches-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    TestAppOptions o;
    o.dataDir = dir;
    TestApp a(o);
    ASSERT_TRUE(a.load("menu"));
    a.frames(2);
    a.tap(a.object("MotionSet"));
    a.tap(a.object("ThemeSet"));
    a.run(0.3f);
  }
  {
    TestAppOptions o;
    o.dataDir = dir;
    TestApp a(o);
    // The first screen of the run (not the options screen) already draws in the stored theme and
    // moves as stored, as the app reads the settings before its first screen.
    app::GlobalStatus::loadData();
    ASSERT_TRUE(a.load("position"));
    EXPECT_EQ(a.engine().theme(), platform::Theme::Sun);
    EXPECT_TRUE(a.engine().device().reducedMotion());
  }
  std::filesystem::remove_all(dir);
}

// The two breaks are edited like the presets, in the same window: 0:00 (none, shown "OFF") is a
// length OK accepts, anything above 20:00 is not; each is stored the moment it is confirmed.
TEST_F(MenuScreen, BreaksAreEditedLikeThePresetsFromNoneToTwentyMinutes) {
  open();
  EXPECT_EQ(menu->txtBreak[0]->text(), "OFF");
  EXPECT_EQ(menu->txtBreak[1]->text(), "OFF");
  auto* okImage = menu->objTimeButtonOK->getComponentInChildren<platform::Image>();
  const platform::Color green(47 / 255.0f, 1, 100 / 255.0f, 1);

  press("BreakSetHalf");
  ASSERT_TRUE(menu->objWindow->activeSelf());
  EXPECT_EQ(menu->txtWindowTitle->text(), "HALF-TIME BREAK");
  EXPECT_EQ(wheels(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(okImage->color(), green) << "0:00 is a length a break may have";
  // Above 20:00: grey, and OK stores nothing.
  setWheels(2, 0, 0, 1);
  app->tap(obj("Time4/ButtonDown"));
  app->tap(obj("Time4/ButtonUp"));
  EXPECT_EQ(okImage->color(), platform::Color::grey());
  app->clearRecords();
  press("ButtonOK");
  EXPECT_TRUE(menu->objWindow->activeSelf());
  EXPECT_TRUE(app->soundsPlayed().empty());
  EXPECT_FALSE(stored("breakSet2"));
  // 20:00 exactly is taken.
  app->tap(obj("Time4/ButtonDown"));
  EXPECT_EQ(okImage->color(), green);
  press("ButtonOK");
  EXPECT_FALSE(menu->objWindow->activeSelf());
  EXPECT_EQ(storedInt("breakSet2"), 1200);
  EXPECT_EQ(menu->txtBreak[1]->text(), "20:00");
  EXPECT_FALSE(stored("breakSet1"));

  press("BreakSetQuarter");
  EXPECT_EQ(menu->txtWindowTitle->text(), "QUARTER BREAK");
  setWheels(0, 2, 0, 0);
  press("ButtonOK");
  EXPECT_EQ(storedInt("breakSet1"), 120);
  EXPECT_EQ(menu->txtBreak[0]->text(), "2:00");
  // Back to none.
  press("BreakSetQuarter");
  EXPECT_EQ(wheels(), (std::vector<int>{0, 2, 0, 0}));
  setWheels(0, 0, 0, 0);
  press("ButtonOK");
  EXPECT_EQ(storedInt("breakSet1"), 0);
  EXPECT_EQ(menu->txtBreak[0]->text(), "OFF");

  // A preset opened after a break has its own title and refuses 0:00 again.
  press("TimeSet1");
  EXPECT_EQ(menu->txtWindowTitle->text(), "SET GAME LENGTH");
  setWheels(0, 0, 0, 0);
  app->tap(obj("Time4/ButtonUp"));
  app->tap(obj("Time4/ButtonDown"));
  EXPECT_EQ(okImage->color(), platform::Color::grey());
  press("ButtonOK");
  EXPECT_TRUE(menu->objWindow->activeSelf());
  EXPECT_EQ(app::GlobalStatus::timeSet[0], 900);
  EXPECT_EQ(app::GlobalStatus::breakSet, (std::array<int, 2>{0, 1200}));

  // Stored values come back, and ones no break can have (a hand-edited store) are no break.
  open({{"breakSet1", 90}, {"breakSet2", 1201}});
  EXPECT_EQ(menu->txtBreak[0]->text(), "1:30");
  EXPECT_EQ(menu->txtBreak[1]->text(), "OFF");
  open({{"breakSet1", -5}, {"breakSet2", 600}});
  EXPECT_EQ(menu->txtBreak[0]->text(), "OFF");
  EXPECT_EQ(menu->txtBreak[1]->text(), "10:00");
}
