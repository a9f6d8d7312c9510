// The keyboard: Tab and Shift-Tab move a focus ring over the active controls in reading order,
// Enter or Space presses the control in the ring through the same path as a finger; controls hidden
// behind a window are skipped, a finger puts the ring away, stray keys do nothing, and the ring is
// drawn over the presented frame but never into a capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/script.h"
#include "platform/rendering/texture.h"
#include "platform/core/ui.h"
#include "scoreboard/scoreboard_fixture.h"

using app::GlobalStatus;
using platform::Key;
using scoreboard_test::Board;
using testing_support::TestApp;

namespace {

std::vector<std::string> order(TestApp& a) {
  std::vector<std::string> out;
  for (platform::Button* b : a.engine().focusOrder()) out.push_back(b->object().name());
  return out;
}

std::string focused(TestApp& a) {
  platform::Button* b = a.engine().focusedControl();
  return b ? b->object().name() : "";
}

void key(TestApp& a, Key k) {
  a.input().pushKey(k);
  a.frame();
}

// Tab until `name` is in the ring (at most once round the screen).
void tabTo(TestApp& a, const std::string& name) {
  for (std::size_t i = 0; i <= a.engine().focusOrder().size() && focused(a) != name; ++i) key(a, Key::FocusNext);
  ASSERT_EQ(focused(a), name);
}

int runScript(TestApp& a, const std::string& text) {
  std::vector<platform::ScriptCommand> cmds;
  std::vector<std::string> errors;
  EXPECT_TRUE(platform::parseScript(text, cmds, errors)) << (errors.empty() ? "" : errors[0]);
  platform::ScriptRunner runner(a.engine());
  return runner.run(cmds);
}

}  // namespace

TEST(KeyboardFocus, ReadingOrderOnEveryScreen) {
  struct Case {
    const char* scene;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      {"select", {"ModeNormal", "ModeSimple", "ModeFast5", "ModeCoinToss", "ButtonPosition", "ButtonOption", "ButtonMatches",
                  "ButtonPolicy"}},
      {"position", {"ButtonBack", "ButtonGS", "ButtonGA", "ButtonWA", "ButtonC", "ButtonWD", "ButtonGD", "ButtonGK"}},
      {"cointoss", {"ButtonBack"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    TestApp a;
    ASSERT_TRUE(a.load(c.scene));
    a.run(1.0f);
    EXPECT_EQ(order(a), c.order);
  }
  // The scoreboard in NORMAL: the top row left to right, then down the screen; the four shooter
  // buttons row by row (GS of both teams, then GA of both).
  Board b(GlobalStatus::NORMAL);
  ASSERT_NE(b.main, nullptr);
  std::vector<std::string> o = order(b.app);
  ASSERT_GE(o.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(o.begin(), o.begin() + 3), (std::vector<std::string>{"ButtonMenu", "ButtonPointMode", "ButtonClear"}));
  EXPECT_EQ(std::vector<std::string>(o.end() - 4, o.end()), (std::vector<std::string>{"PointGSL", "PointGSR", "PointGAL", "PointGAR"}));
}

TEST(KeyboardFocus, TabWrapsAndShiftTabGoesBack) {
  TestApp a;
  ASSERT_TRUE(a.load("select"));
  a.run(0.5f);
  EXPECT_EQ(focused(a), "");  // no ring before the keyboard is used
  key(a, Key::FocusPrevious);
  EXPECT_EQ(focused(a), "ButtonPolicy");  // Shift-Tab first: the last control
  key(a, Key::FocusNext);
  EXPECT_EQ(focused(a), "ModeNormal");  // and round again
  key(a, Key::FocusNext);
  EXPECT_EQ(focused(a), "ModeSimple");
  key(a, Key::FocusPrevious);
  EXPECT_EQ(focused(a), "ModeNormal");
}

TEST(KeyboardFocus, EnterAndSpacePressAsAFingerDoes) {
  Board b(GlobalStatus::NORMAL);
  ASSERT_NE(b.main, nullptr);
  // Enter with no ring presses nothing.
  key(b.app, Key::Press);
  b.app.frames(3);
  EXPECT_EQ(b.main->scoreSL[0], 0);
  tabTo(b.app, "PointGSL");
  b.app.clearRecords();
  key(b.app, Key::Press);
  b.app.frame();  // the finger's down frame, then its up frame
  b.app.frame();
  EXPECT_EQ(b.main->scoreSL[0], 1);
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se20"});
  // The press feedback runs on the button: it is smaller while it springs back.
  EXPECT_LT(b.obj("PointGSL")->localScale().x, 0.99f);
  b.app.run(0.5f);
  EXPECT_NEAR(b.obj("PointGSL")->localScale().x, 1.0f, 1e-3);
  EXPECT_EQ(b.main->scoreSL[0], 1);  // one stroke, one goal
  EXPECT_EQ(focused(b.app), "PointGSL");  // the ring stays for the next stroke
  key(b.app, Key::Press);
  b.app.run(0.1f);
  EXPECT_EQ(b.main->scoreSL[0], 2);
}

TEST(KeyboardFocus, AWindowTakesTheRingAndHidesWhatIsBehind) {
  Board b(GlobalStatus::NORMAL);
  ASSERT_NE(b.main, nullptr);
  tabTo(b.app, "Clock");
  key(b.app, Key::Press);
  b.app.run(0.5f);
  ASSERT_TRUE(b.main->objWindow->activeSelf());
  EXPECT_EQ(focused(b.app), "");  // the clock is behind the window now
  std::vector<std::string> o = order(b.app);
  for (const char* behind : {"ButtonMenu", "Clock", "PointGSL", "ButtonStart"})
    EXPECT_EQ(std::count(o.begin(), o.end(), behind), 0) << behind;
  key(b.app, Key::FocusPrevious);
  EXPECT_EQ(focused(b.app), "ButtonOK");  // the last control in the window
  key(b.app, Key::Press);
  b.app.run(0.5f);
  EXPECT_FALSE(b.main->objWindow->activeSelf());
}

TEST(KeyboardFocus, AFingerPutsTheRingAway) {
  TestApp a;
  ASSERT_TRUE(a.load("position"));
  a.run(0.5f);
  tabTo(a, "ButtonGA");
  a.tap(a.object("ButtonWD"));
  EXPECT_EQ(focused(a), "");
  key(a, Key::FocusNext);
  EXPECT_EQ(focused(a), "ButtonWA");  // on from where it was
}

TEST(KeyboardFocus, StrayKeysBookNothing) {
  Board b(GlobalStatus::FAST5);
  ASSERT_NE(b.main, nullptr);
  tabTo(b.app, "PointF51L");
  EXPECT_EQ(runScript(b.app, "key 1\nkey 2\nkey 3\nkey a\nkey 0\nwait 0.3\n"), 0);
  EXPECT_EQ(b.main->scoreSL[0], 0);
  EXPECT_EQ(runScript(b.app, "key enter\nwait 0.3\nkey space\nwait 0.3\n"), 0);
  EXPECT_EQ(b.main->scoreSL[0], 2);
  // Keys a script cannot press are refused when it is read.
  std::vector<platform::ScriptCommand> cmds;
  std::vector<std::string> errors;
  EXPECT_FALSE(platform::parseScript("key escape\nkey F1\nkey 12\n", cmds, errors));
  EXPECT_EQ(errors.size(), 3u);
}

TEST(KeyboardFocus, RingShowsOnScreenButNotInTheCapture) {
  TestApp a(testing_support::TestAppOptions::drawing(720, 1280));
  ASSERT_TRUE(a.load("position"));
  a.run(0.5f);
  tabTo(a, "ButtonGS");
  a.frame();
  auto r = a.engine().screenRect(*a.object("ButtonGS"));
  ASSERT_TRUE(r);
  auto seen = a.engine().presentedFrame();
  auto captured = a.engine().captureScreen();
  // Just outside the control's left edge, half way up: the ring's white band.
  const float d = a.engine().design().density();
  const int x = int(r->x - 3 * d), yUp = int(r->y + r->h * 0.5f);
  const int row = 1280 - 1 - yUp;
  auto px = [&](const platform::Texture& t) {
    const std::uint8_t* p = t.pixels() + std::size_t(row) * std::size_t(t.pitch()) + std::size_t(x) * 3;
    return int(p[0]) + int(p[1]) + int(p[2]);
  };
  EXPECT_GT(px(*seen), 3 * 240);
  EXPECT_LT(px(*captured), 3 * 200);
  // Away again after a touch.
  a.tapDesign(0, -600);
  a.frame();
  EXPECT_LT(px(*a.engine().presentedFrame()), 3 * 200);
}
