// Time-up capture and sharing: the PNG of the screen, the window with the picture, the arrow, the
// share guard and request, and an unwritable data directory; plus scene start, clear and menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "navigation/fade_manager.h"
#include "platform/io/png.h"
#include "scoreboard_fixture.h"
#include "util/app_settings.h"
#include "util/util.h"

using app::GlobalStatus;
using platform::DeviceEvent;
using scoreboard_test::Board;

namespace {

// The capture tests compare the decoded PNG against 360 by 640, so a change of size here has to be
// made in those checks too.
testing_support::TestAppOptions smallScreen() { return testing_support::TestAppOptions::drawing(360, 640); }

// Plays a one-second quarter to its time-up: the four digits 0 0 : 0 1 are the length, then START.
// The loop gives up after 100 frames of 0.05 s, 5 s in all, so a clock that never stops fails the
// assert instead of hanging. That assert only returns from this helper, and the calling test goes
// on. After a time-up the board ignores START, which is why tests that call this twice close the
// window and press ButtonReset in between.
void runOut(Board& b) {
  b.typeLength(0, 0, 0, 1);
  b.tap("ButtonStart");
  for (int i = 0; i < 100 && b.main->flgStart; ++i) b.app.frame(0.05f);
  ASSERT_FALSE(b.main->flgStart);
}

// Binary mode keeps the PNG bytes unchanged. A file that cannot be opened gives an empty vector,
// so the failure shows up in the caller's decode step.
std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(ScoreboardCapture, WritesTheScreenAndReplacesItOnTheNextTimeUp) {
  Board b(GlobalStatus::FAST5, smallScreen());
  auto& m = *b.main;
  EXPECT_EQ(m.pngPath, (b.app.dataDir() / "ss.png").string());
  runOut(b);
  ASSERT_TRUE(m.objWindowTimeup->activeSelf());
  EXPECT_EQ(m.txtTimeupFile->text(), "Picture saved as " + m.pngPath);
  auto bytes = readFile(m.pngPath);
  std::vector<std::uint8_t> rgb;
  int w = 0, h = 0;
  std::string err;
  ASSERT_TRUE(platform::png::decodeRgb24(bytes.data(), bytes.size(), rgb, w, h, &err)) << err;
  EXPECT_EQ(w, 360);
  EXPECT_EQ(h, 640);
  ASSERT_NE(app::Util::resultTexture, nullptr);
  // Compared by address: the window must show the shared capture itself, not a second copy of it.
  EXPECT_EQ(m.imgSSButton->texture(), app::Util::resultTexture.get());
  // The file holds the same picture as the window.
  auto& tex = *app::Util::resultTexture;
  // Steps of 37 rows and 41 columns sample 18 by 9 points, 162 of the 230400 pixels, spread over
  // the whole picture. The decoded buffer is tightly packed at w * 3 bytes a row, while the
  // texture has to be indexed by its own pitch.
  for (int y = 0; y < h; y += 37)
    for (int x = 0; x < w; x += 41)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(rgb[std::size_t((y * w + x) * 3 + c)], tex.pixels()[y * tex.pitch() + x * 3 + c]);
  // The window is hidden in the captured frame: the background colour shows at the very bottom.
  const std::uint8_t* bottom = &rgb[std::size_t(((h - 2) * w + w / 2) * 3)];
  EXPECT_NEAR(bottom[0], 0x0d, 2);
  EXPECT_NEAR(bottom[1], 0x1b, 2);
  EXPECT_NEAR(bottom[2], 0x2a, 2);
  // The picture keeps the screen's proportions.
  auto size = m.imgSSButton->object().size();
  EXPECT_NEAR(size.x / size.y, 360.0 / 640.0, 1e-3);

  // A weak pointer watches the first capture without keeping it alive. Once the second time-up has
  // replaced the shared texture, it can only have expired if nothing else still owns the old
  // picture.
  std::weak_ptr<platform::Texture> first = app::Util::resultTexture;
  b.tap("ButtonClose");
  b.app.run(0.3f);
  EXPECT_FALSE(m.objWindowTimeup->activeSelf());
  EXPECT_TRUE(std::filesystem::exists(m.pngPath));
  b.tap("ButtonReset");
  runOut(b);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(m.imgSSButton->texture(), app::Util::resultTexture.get());
}

TEST(ScoreboardCapture, ShareGuardAndRequest) {
  Board b(GlobalStatus::FAST5, smallScreen());
  // One three-point goal for the left team, which the expected text below repeats as 3 - 0, Q1 3-0
  // and "3pt 1" for RED.
  b.tap("PointF53L");
  b.app.run(0.3f);
  runOut(b);
  b.app.clearRecords();
  b.tap("ButtonLINE");
  b.tap("ButtonLINE");  // within the 0.2 s feedback: ignored
  // Nothing has been handed over yet: the request goes out when the press feedback ends. After the
  // run below the count is 1, not 2, which shows that the second tap was dropped rather than
  // queued.
  EXPECT_EQ(b.events(DeviceEvent::Kind::Share), 0);
  b.app.run(0.3f);
  EXPECT_EQ(b.events(DeviceEvent::Kind::Share), 1);
  EXPECT_FALSE(b.main->flgPushShare);
  EXPECT_EQ(b.main->shareMode, app::Main::ShareMode::LINE);
  // The score in words comes first, then the app's line.
  std::string text = "FAST5\nRED 3 - 0 BLUE (in progress, Q1)\nQ1 3-0 | Q2 0-0 | Q3 0-0 | Q4 0-0\n"
                     "RED 1pt 0 2pt 0 3pt 1 PP - | BLUE 1pt 0 2pt 0 3pt 0 PP -\n"
                     "Quorvel #netball " + app::appSettings().storeLink;
  // The recorded detail joins path, subject and text with "|", so this one comparison checks all
  // three and their order.
  EXPECT_EQ(b.app.engine().device().events().back().detail, b.main->pngPath + "|Quorvel #netball |" + text);
  EXPECT_TRUE(b.app.logged("Main: share file " + b.main->pngPath + " subject \"Quorvel #netball \" text \"FAST5"));
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se20"});
  // The other three buttons must hand over exactly the same content; only the share mode differs.
  // With the LINE request that makes four, and ButtonFB comes last so that the mode ends as
  // FACEBOOK.
  for (const char* n : {"ButtonShare", "ButtonTwitter", "ButtonFB"}) {
    b.tap(n);
    b.app.run(0.3f);
    EXPECT_EQ(b.app.engine().device().events().back().detail, b.main->pngPath + "|Quorvel #netball |" + text) << n;
  }
  EXPECT_EQ(b.events(DeviceEvent::Kind::Share), 4);
  EXPECT_EQ(b.main->shareMode, app::Main::ShareMode::FACEBOOK);
  // Called directly with a foreign object. The guard must stay clear, because a guard set here
  // with no feedback to end it would block later shares.
  b.main->PushSNS(b.obj("ButtonClose"));  // not a share button
  EXPECT_FALSE(b.main->flgPushShare);
}

TEST(ScoreboardCapture, ArrowStepsWhileTheWindowIsOpen) {
  Board b(GlobalStatus::FAST5);
  runOut(b);
  // Drops the time gathered while the quarter ran out, so that the first 0.125 s frame below makes
  // exactly one step. Each step adds 5 and the fourth wraps from 15 to 0; 0.125 is exact in
  // binary, so no rounding builds up.
  b.main->arrowTimerf = 0;
  for (float y : {5.0f, 10.0f, 15.0f, 0.0f, 5.0f}) {
    b.app.frame(0.125f);
    EXPECT_NEAR(b.main->objTimeupArrow->localPosition().y, y, 1e-4);
    EXPECT_FLOAT_EQ(b.main->objTimeupArrow->localPosition().x, 0);
  }
  // Hidden without going through the close button. The arrow must hold its last height of 5; a
  // step taken while hidden would move it to 10.
  b.main->objWindowTimeup->setActive(false);
  b.app.frame(0.125f);
  EXPECT_NEAR(b.main->objTimeupArrow->localPosition().y, 5, 1e-4);
}

// The data directory cannot take the file: the window still opens with the picture, the error
// names the path, the window says so and its share buttons are grey and refuse a press (nothing is
// handed over, not even an older capture). A later time-up that can write makes them usable again.
TEST(ScoreboardCapture, UnwritableDataDirectory) {
  Board b(GlobalStatus::FAST5, smallScreen());
  auto& m = *b.main;
  const char* shareButtons[] = {"ButtonFB", "ButtonLINE", "ButtonTwitter", "ButtonShare"};
  std::vector<platform::Color> own;
  // The colours are read before the failure greys the buttons, in the same order as shareButtons,
  // so that own[i] can be compared at the end.
  for (const char* n : shareButtons) own.push_back(b.obj(n)->getComponent<platform::Image>()->color());
  // An earlier capture sits in the directory; then the directory becomes read-only, and "ss.png" is
  // replaced by a directory so that the write fails even with root rights.
  std::filesystem::path png = m.pngPath;
  std::filesystem::create_directory(png);
  std::filesystem::permissions(b.app.dataDir(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  runOut(b);
  // Write access comes back right after the failed capture, since removing the blocking directory
  // and saving the later picture both need it.
  std::filesystem::permissions(b.app.dataDir(), std::filesystem::perms::owner_all);
  EXPECT_TRUE(m.objWindowTimeup->activeSelf());
  EXPECT_NE(m.imgSSButton->texture(), nullptr);
  EXPECT_TRUE(b.app.logged("could not be written to " + m.pngPath));
  EXPECT_FALSE(m.flgCaptureSaved);
  EXPECT_EQ(m.txtTimeupFile->text(), "The picture could not be saved, so it cannot be shared");
  for (const char* n : shareButtons) {
    SCOPED_TRACE(n);
    EXPECT_EQ(b.obj(n)->getComponent<platform::Image>()->color(), platform::Color::grey());
    b.app.clearRecords();
    b.tap(n);
    b.app.run(0.3f);
    // The whole list is compared, so the refusal sound must be the only one, with no ordinary
    // click beside it.
    EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se21"}) << "the refusal is heard";
    EXPECT_EQ(b.events(DeviceEvent::Kind::Share), 0);
    EXPECT_FALSE(m.flgPushShare);
  }

  // This removes the directory standing in the file's place, which works because it is empty. From
  // here the path can be written again.
  std::filesystem::remove(png);
  b.tap("ButtonClose");
  b.app.run(0.3f);
  b.tap("ButtonReset");
  runOut(b);
  EXPECT_TRUE(m.flgCaptureSaved);
  EXPECT_EQ(m.txtTimeupFile->text(), "Picture saved as " + m.pngPath);
  for (std::size_t i = 0; i < std::size(shareButtons); ++i)
    EXPECT_EQ(b.obj(shareButtons[i])->getComponent<platform::Image>()->color(), own[i]) << shareButtons[i];
  b.app.clearRecords();
  b.tap("ButtonShare");
  b.app.run(0.3f);
  EXPECT_EQ(b.events(DeviceEvent::Kind::Share), 1);
}

TEST(ScoreboardScreen, SceneStartColoursAndFrameRate) {
  // The colours are set the other way round, 1 on the left and 0 on the right, and the rate to 60,
  // so the 30 checked below must come from the scene's own start.
  Board b(GlobalStatus::FAST5, {}, [](platform::Engine& e) {
    e.prefs().setInt("colorL", 1);
    e.prefs().setInt("colorR", 0);
    e.setTargetFrameRate(60);
  });
  auto& m = *b.main;
  EXPECT_EQ(b.app.engine().targetFrameRate(), 30);
  auto colour = [&](platform::SceneObject* o) { return o->findChild("Color")->getComponent<platform::Image>()->color(); };
  for (auto* o : {m.objPointL, m.objPointGSL, m.objPointGAL, m.objPointF51L, m.objPointF52L, m.objPointF53L, m.objPointF5PL})
    EXPECT_EQ(colour(o), GlobalStatus::getColor(1)) << o->name();
  for (auto* o : {m.objPointR, m.objPointGSR, m.objPointGAR, m.objPointF51R, m.objPointF52R, m.objPointF53R, m.objPointF5PR})
    EXPECT_EQ(colour(o), GlobalStatus::getColor(0)) << o->name();
  EXPECT_NE(m.objPointL->getComponent<platform::Image>()->color(), platform::Color::grey());
  EXPECT_EQ(m.objPointF5PL->findChild("Text")->getComponentInChildren<platform::Text>()->text(), "OFF");
  EXPECT_EQ(b.text(m.txtPointMode), "POINT+");
  EXPECT_FALSE(m.objWindow->activeSelf());
  EXPECT_FALSE(m.objWindowTimeup->activeSelf());
  EXPECT_FALSE(m.sw.isRunning());  // reset by the first preset load
  EXPECT_NE(app::FadeManager::Instance(), nullptr);
}

TEST(ScoreboardScreen, ClearDuringARunningClockInQuarterThree) {
  Board b(GlobalStatus::NORMAL);
  auto& m = *b.main;
  // The order of these taps matters. The quarter moves to the third before START, because the mask
  // covers ButtonQ while the clock runs, and the goals come before the point mode switch, which
  // would turn them into corrections.
  b.tap("ButtonQ");
  b.tap("ButtonQ");
  b.tap("PointGSL");
  b.tap("PointGAR");
  b.tap("ButtonPointMode");
  b.tap("ButtonStart");
  b.app.run(1.0f);
  m.PushClear(b.obj("ButtonClear"));
  b.app.run(0.3f);
  EXPECT_FALSE(m.flgStart);
  EXPECT_EQ(b.text(m.txtTime), "15:00");
  EXPECT_EQ(b.text(m.txtQ), "1");
  EXPECT_EQ(b.text(m.txtPointL), "0");
  EXPECT_EQ(b.text(m.txtPointGAR), "GA 0");
  EXPECT_EQ(b.text(m.txtPointMode), "POINT+");
  EXPECT_TRUE(m.flgBarSideLeft);
  EXPECT_FLOAT_EQ(m.objBarSide->localPosition().x, -200);
  EXPECT_FLOAT_EQ(b.x("PointGSL"), -187);
  EXPECT_FLOAT_EQ(b.x("Teams/PointR"), 214);
  EXPECT_FALSE(m.objWindowButtonMask->activeSelf());
}

TEST(ScoreboardScreen, MenuLeavesOnceWhateverTheTapsAndNoBackKeyAction) {
  Board b(GlobalStatus::FAST5);
  b.app.backKey();
  b.app.run(0.5f);
  EXPECT_EQ(b.app.engine().sceneName(), "main");
  b.tap("ButtonStart");
  // Taken after the board's own scene has loaded, so the difference at the end counts only the
  // load caused by the menu.
  const int loads = b.app.engine().sceneLoads();
  b.app.clearRecords();
  b.main->PushMenu(b.obj("ButtonMenu"));  // while the clock runs
  auto* fader = app::FadeManager::Instance();
  ASSERT_NE(fader, nullptr);
  EXPECT_TRUE(fader->isFading);
  // The count is compared with itself rather than with a fixed number, so other routines running
  // at this moment do not matter.
  std::size_t routines = b.app.engine().routineCount();
  b.main->PushMenu(b.obj("ButtonMenu"));
  EXPECT_EQ(b.app.engine().routineCount(), routines) << "a second tap starts no second fade";
  b.tap("ButtonMenu");
  EXPECT_EQ(b.app.soundsPlayed(), std::vector<std::string>{"sound/se20"}) << "only the first tap answers";
  b.app.run(1.0f);
  EXPECT_EQ(b.app.engine().sceneName(), "select");
  EXPECT_EQ(b.app.engine().sceneLoads() - loads, 1) << "the hub is loaded once";
}
