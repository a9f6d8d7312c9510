// What the app does when its surroundings fail: a data directory it cannot write to or cannot
// create, a missing sound or picture, no audio device, no font, no display for the window. Each gives
// one clear message; the app keeps going where it can and exits with a clear message where it cannot.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/registry.h"
#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/ui.h"
#include "scoreboard/main.h"
#include "settings/global_status.h"
#include "support/run_binary.h"
#include "support/test_app.h"
#include "util/util.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TestApp;
using testing_support::TestAppOptions;

fs::path tempDir(const std::string& tag) {
  std::random_device rd;
  fs::path d = fs::temp_directory_path() / ("netball-fail-" + tag + "-" + std::to_string(rd()));
  fs::create_directories(d);
  return d;
}

struct DirGuard {
  fs::path dir;
  ~DirGuard() {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
};

// The scoreboard to a time-up on the 3:00 preset with taps, then a share press.
void runToTimeUpAndShare(TestApp& app) {
  app::GlobalStatus::scoreMode = app::GlobalStatus::NORMAL;
  ASSERT_TRUE(app.load("main"));
  app.frames(3);
  app.tap(app.object("PointGSL"));
  app.tap(app.object("TimeSet3"));
  app.tap(app.object("ButtonStart"));
  app.run(182.0f, 0.25f);
  app.run(0.5f);
  app.tap(app.object("ButtonShare"));
  app.run(1.0f);
}

// The data directory becomes unusable after the start (a plain file takes its place, so nothing can
// be written under it, not even by root): one message per kind of file, and the app keeps everything
// in memory: the settings read back, the capture shows in the time-up window, nothing stale is shared.
TEST(FailurePaths, UnwritableDataDirectoryKeepsSettingsAndCaptureInMemory) {
  TestApp app;
  fs::remove_all(app.dataDir());
  std::ofstream(app.dataDir()) << "not a directory";
  ASSERT_TRUE(app.load("menu"));
  app.frames(3);
  app.tap(app.object("ColorL"));
  app.run(0.5f);
  app.tap(app.object("Color3"));
  app.run(0.5f);
  app.tap(app.object("SoundSet"));
  app.run(0.5f);
  EXPECT_EQ(app.countLogged("cannot save preferences"), 1) << "one message, not one per change";
  EXPECT_TRUE(app.logged("changes are kept in memory only"));
  EXPECT_EQ(app::GlobalStatus::colorL, 2);
  EXPECT_FALSE(app::GlobalStatus::optionSE());

  runToTimeUpAndShare(app);
  auto* m = app.engine().findComponent<app::Main>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->txtButtonStart->text(), "TIME UP");
  EXPECT_TRUE(m->objWindowTimeup->activeInHierarchy());
  ASSERT_NE(app::Util::resultTexture, nullptr) << "the capture is kept in memory";
  EXPECT_EQ(app::Util::resultTexture->width(), 1080);
  EXPECT_EQ(app::Util::resultTexture->height(), 2340);
  EXPECT_EQ(m->imgSSButton->texture(), app::Util::resultTexture.get());
  EXPECT_EQ(app.countLogged("the capture could not be written"), 1);
  EXPECT_FALSE(m->flgCaptureSaved) << "the share buttons are off";
  for (auto& e : app.engine().device().events()) EXPECT_NE(e.kind, platform::DeviceEvent::Kind::Share);
  // The board still counts once the window is closed.
  app.tap(app.object("ButtonClose"));
  app.run(0.6f);
  app.tap(app.object("PointGSL"));
  EXPECT_EQ(m->txtPointGSL->text(), "GS 2");
}

// A data directory that cannot be created (a file stands in its way), and one that is missing but
// can be: the binary runs its script through the options screen either way.
TEST(FailurePaths, DataDirectoryMissingOrImpossible) {
  DirGuard g{tempDir("nodata")};
  std::ofstream(g.dir / "file") << "x";
  const char* script = "frames 3\ntap ColorR\nwait 0.5\ntap Color4\nwait 0.5\nexpect-text Menu.txtSound \"ON\"\nquit\n";
  auto blocked = testing_support::runBinary(g.dir, script,
                                            {"--fixed-dt", "0.0333", "--scene", "menu", "--data-dir", (g.dir / "file" / "data").string()});
  EXPECT_EQ(blocked.status, 0) << blocked.output;
  EXPECT_NE(blocked.output.find("cannot create the data directory"), std::string::npos) << blocked.output;
  EXPECT_NE(blocked.output.find("cannot save preferences"), std::string::npos) << blocked.output;

  fs::path fresh = g.dir / "new" / "deeper";
  auto created = testing_support::runBinary(g.dir, script, {"--fixed-dt", "0.0333", "--scene", "menu", "--data-dir", fresh.string()});
  EXPECT_EQ(created.status, 0) << created.output;
  EXPECT_TRUE(fs::exists(fresh / "prefs.json")) << created.output;
}

// An asset folder like the app's own with some files left out.
fs::path assetsWithout(const fs::path& root, const std::vector<std::string>& leftOut) {
  const fs::path src = NETBALL_SOURCE_ASSETS;
  for (auto& e : fs::recursive_directory_iterator(src)) {
    fs::path rel = fs::relative(e.path(), src);
    bool skip = false;
    for (auto& l : leftOut) skip = skip || rel == fs::path(l);
    if (skip) continue;
    if (e.is_directory()) fs::create_directories(root / rel);
    else fs::create_symlink(e.path(), root / rel);
  }
  return root;
}

// A missing sound effect: one warning naming it, the press works without it.
TEST(FailurePaths, MissingSoundWarnsOnceAndThePressStillWorks) {
  DirGuard g{tempDir("nosound")};
  TestAppOptions o;
  o.assetDir = assetsWithout(g.dir / "assets", {"sound/se20.wav"});
  TestApp app(o);
  app::GlobalStatus::scoreMode = app::GlobalStatus::NORMAL;
  ASSERT_TRUE(app.load("main"));
  app.frames(3);
  for (int i = 0; i < 3; ++i) {
    app.tap(app.object("PointGSL"));
    app.run(0.3f);  // three goals, not a double tap
  }
  EXPECT_EQ(app.countLogged("se20"), 1) << "one message for the missing sound";
  EXPECT_TRUE(app.logged("no sound at"));
  auto* m = app.engine().findComponent<app::Main>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->txtPointGSL->text(), "GS 3");
}

// A missing picture referenced by a scene: the load fails with a message naming the file, and the
// scene that was up stays up and keeps working.
TEST(FailurePaths, MissingPictureIsALoadErrorThatKeepsTheCurrentScene) {
  DirGuard g{tempDir("nopicture")};
  TestAppOptions o = TestAppOptions::drawing(360, 640);
  o.assetDir = assetsWithout(g.dir / "assets", {"images/coin_heads.png"});
  TestApp app(o);
  ASSERT_TRUE(app.load("select"));
  app.frames(3);
  std::string err;
  EXPECT_FALSE(app.engine().loadSceneNow("cointoss", &err));
  EXPECT_NE(err.find("coin_heads.png"), std::string::npos) << err;
  EXPECT_EQ(app.engine().sceneName(), "select");
  // Through the hub's button and the fader: the same error, the hub stays.
  app.tap(app.object("ModeCoinToss"));
  app.run(1.5f);
  EXPECT_EQ(app.engine().sceneName(), "select");
  EXPECT_TRUE(app.logged("coin_heads.png"));
}

// An asset folder like the app's own in which one scene file is damaged (cut short).
fs::path assetsWithBrokenScene(const fs::path& root, const std::string& scene) {
  std::string rel = "scenes/" + scene + ".json";
  assetsWithout(root, {rel});
  std::ofstream(root / rel) << "{\"objects\": [";
  return root;
}

// A screen that asked for a scene that cannot be loaded stays up with its controls: the press that
// failed shows a short message (the log has the file and the reason), and the same press works
// again, which it could not while the screen stayed in its leaving state.
TEST(FailurePaths, AFailedLoadGivesTheScreenItsControlsBackAndSaysSo) {
  struct Case {
    const char* screen;
    const char* press;  // an object to tap, or "back" for the back key
    const char* broken;
  };
  const Case cases[] = {
      {"select", "ModeCoinToss", "cointoss"}, {"select", "back", "signature"}, {"menu", "ButtonBack", "select"},
      {"menu", "back", "main"},               {"position", "ButtonBack", "select"}, {"position", "back", "select"},
      {"cointoss", "ButtonBack", "select"},   {"cointoss", "back", "select"},     {"main", "ButtonMenu", "select"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " / " + c.press + " -> " + c.broken);
    DirGuard g{tempDir("broken")};
    TestAppOptions o;
    o.assetDir = assetsWithBrokenScene(g.dir / "assets", c.broken);
    TestApp app(o);
    app::GlobalStatus::scoreMode = app::GlobalStatus::NORMAL;
    ASSERT_TRUE(app.load(c.screen));
    app::Sound::LoadSE("push_ok", "se20");  // the coin toss plays the key the hub registered
    app.frames(3);
    std::string failed = std::string("scene load failed: scenes/") + c.broken + ".json";
    for (int attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      app.clearRecords();
      if (std::string(c.press) == "back") app.backKey();
      else app.tap(app.object(c.press));
      EXPECT_EQ(app.soundsPlayed(), std::vector<std::string>{"sound/se20"}) << "the press is heard";
      app.run(1.0f);
      EXPECT_EQ(app.engine().sceneName(), c.screen);
      EXPECT_EQ(app.countLogged(failed), 1);
      EXPECT_TRUE(app.logged("malformed JSON")) << "the log keeps the reason";
      EXPECT_EQ(app.engine().notice(), app::FadeManager::kLoadFailedNotice);
    }
    app.run(3.0f);
    EXPECT_EQ(app.engine().notice(), "") << "the message goes after a few seconds";
  }
}

// The message stands over the screen as the user sees it (the capture of the screen leaves it out).
TEST(FailurePaths, TheLoadFailedMessageIsDrawnOverTheScreen) {
  DirGuard g{tempDir("broken-look")};
  TestAppOptions o = TestAppOptions::drawing(360, 640);
  o.assetDir = assetsWithBrokenScene(g.dir / "assets", "cointoss");
  TestApp app(o);
  ASSERT_TRUE(app.load("select"));
  app.frames(3);
  app.tap(app.object("ModeCoinToss"));
  app.run(1.0f);
  ASSERT_EQ(app.engine().notice(), app::FadeManager::kLoadFailedNotice);
  auto seen = app.engine().presentedFrame();
  auto captured = app.engine().captureScreen();
  app.run(3.0f);
  ASSERT_EQ(app.engine().notice(), "");
  auto after = app.engine().presentedFrame();
  auto capturedAfter = app.engine().captureScreen();
  ASSERT_TRUE(seen && captured && after && capturedAfter);
  EXPECT_TRUE(std::equal(captured->pixels(), captured->pixels() + std::size_t(captured->pitch()) * std::size_t(captured->height()), capturedAfter->pixels()))
      << "the capture leaves the message out";
  // With and without the message, the screen differs only in a box across the lower middle.
  int n = 0, x0 = seen->width(), x1 = -1, y0 = seen->height(), y1 = -1;
  for (int y = 0; y < seen->height(); ++y)
    for (int x = 0; x < seen->width(); ++x) {
      std::size_t at = std::size_t(y) * std::size_t(seen->pitch()) + std::size_t(x) * 3;
      if (std::equal(seen->pixels() + at, seen->pixels() + at + 3, after->pixels() + at)) continue;
      ++n;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  EXPECT_GT(n, 2000);
  EXPECT_NEAR(x0 + x1, seen->width(), 4) << "centred";
  EXPECT_GT(y0, seen->height() / 2) << "in the lower half";
  EXPECT_LT(y1 - y0, seen->height() / 8) << "one line high";
}

// A lasting notice (storage that fails) stays over every screen until it is cleared; a short one
// shows in its place for its seconds and the lasting one comes back after it.
TEST(FailurePaths, ALastingNoticeStaysUntilClearedAndOutlastsAShortOne) {
  TestApp app(TestAppOptions::drawing(360, 640));
  ASSERT_TRUE(app.load("select"));
  app.frames(3);
  auto blank = app.engine().presentedFrame();
  const std::string full = "Not saving: the browser's storage is full";
  app.engine().setLastingNotice(full);
  app.run(30.0f);
  EXPECT_EQ(app.engine().notice(), full) << "still there after half a minute";
  auto shown = app.engine().presentedFrame();
  ASSERT_TRUE(blank && shown);
  EXPECT_FALSE(std::equal(blank->pixels(), blank->pixels() + std::size_t(blank->pitch()) * std::size_t(blank->height()),
                          shown->pixels()))
      << "drawn over the screen";
  EXPECT_EQ(app.countLogged(full), 1) << "said once in the log";

  app.engine().showNotice(app::FadeManager::kLoadFailedNotice, 3.0f);
  app.frame();
  EXPECT_EQ(app.engine().notice(), app::FadeManager::kLoadFailedNotice);
  app.run(3.5f);
  EXPECT_EQ(app.engine().notice(), full) << "back after the short one";

  // Across a change of screen it stays; cleared, it goes, and a short notice ends with nothing after it.
  ASSERT_TRUE(app.load("menu"));
  app.frames(2);
  EXPECT_EQ(app.engine().notice(), full);
  app.engine().setLastingNotice("");
  app.frame();
  EXPECT_EQ(app.engine().notice(), "");
  app.engine().showNotice("short", 1.0f);
  app.run(1.5f);
  EXPECT_EQ(app.engine().notice(), "");
}

// The splash, whose hub cannot be opened, asks again later; once the file is mended the hub opens.
TEST(FailurePaths, TheSplashAsksForTheHubAgainAndOpensItOnceItLoads) {
  DirGuard g{tempDir("broken-hub")};
  TestAppOptions o;
  fs::path assets = assetsWithBrokenScene(g.dir / "assets", "select");
  o.assetDir = assets;
  TestApp app(o);
  ASSERT_TRUE(app.load("signature"));
  app.run(4.0f);
  EXPECT_EQ(app.engine().sceneName(), "signature");
  EXPECT_EQ(app.countLogged("scene load failed: scenes/select.json"), 1);
  EXPECT_EQ(app.engine().notice(), app::FadeManager::kLoadFailedNotice);
  app.run(3.0f);
  EXPECT_EQ(app.countLogged("scene load failed: scenes/select.json"), 2) << "asked again after about 2 s";
  fs::remove(assets / "scenes/select.json");
  fs::create_symlink(fs::path(NETBALL_SOURCE_ASSETS) / "scenes/select.json", assets / "scenes/select.json");
  app.run(6.0f);
  EXPECT_EQ(app.engine().sceneName(), "select");
}

// An engine made by hand, for the settings TestApp fixes (audio on, another font folder).
class HandMadeEngine {
 public:
  explicit HandMadeEngine(platform::EngineConfig cfg) {
    platform::log::setQuiet(true);
    sink_ = platform::log::addSink([this](platform::log::Level, const std::string& l) { logs.push_back(l); });
    app::GlobalStatus::resetForTests();
    app::Sound::resetForTests();
    app::Util::resetForTests();
    app::FadeManager::resetForTests();
    dir_ = tempDir("engine");
    cfg.assetDir = NETBALL_SOURCE_ASSETS;
    cfg.dataDir = dir_;
    cfg.virtualTime = true;
    cfg.recordEvents = true;
    engine = std::make_unique<platform::Engine>(cfg);
    app::registerControllers(engine->registry());
    app::GlobalStatus::scoreMode = app::GlobalStatus::NORMAL;
  }
  ~HandMadeEngine() {
    engine.reset();
    app::Sound::resetForTests();
    app::Util::resetForTests();
    app::FadeManager::resetForTests();
    platform::log::removeSink(sink_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  int count(const std::string& s) const {
    int n = 0;
    for (auto& l : logs) n += l.find(s) != std::string::npos;
    return n;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine->setNextDeltaTime(1.0f / 30.0f);
      engine->runFrame();
    }
  }
  void tap(const std::string& name) {
    platform::SceneObject* o = engine->find(name);
    ASSERT_NE(o, nullptr) << name;
    auto r = engine->screenRect(*o);
    ASSERT_TRUE(r.has_value());
    platform::Vec2 p{r->x + r->w / 2, r->y + r->h / 2};
    engine->input().pushDown(0, p);
    frames(1);
    engine->input().pushUp(0, p);
    frames(1);
  }
  std::unique_ptr<platform::Engine> engine;
  std::vector<std::string> logs;

 private:
  fs::path dir_;
  int sink_ = 0;
};

struct EnvGuard {
  std::string name;
  std::string old;
  bool had;
  EnvGuard(const char* n, const char* v) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    if (had) old = o;
    setenv(n, v, 1);
  }
  ~EnvGuard() {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// No audio device: one warning, then silence; sounds are asked for and the screens work.
TEST(FailurePaths, NoAudioDeviceWarnsOnceAndRunsSilent) {
  EnvGuard driver("SDL_AUDIODRIVER", "nonexistent");
  platform::EngineConfig cfg;
  cfg.render = false;
  cfg.openAudio = true;
  HandMadeEngine h(cfg);
  std::string err;
  ASSERT_TRUE(h.engine->loadSceneNow("main", &err)) << err;
  h.frames(3);
  for (int i = 0; i < 3; ++i) h.tap("PointGSL");
  h.tap("ButtonStart");
  h.frames(10);
  ASSERT_TRUE(h.engine->loadSceneNow("menu", &err)) << err;
  h.frames(3);
  h.tap("SoundSet");
  EXPECT_EQ(h.count("no audio device"), 1);
  EXPECT_EQ(h.count("runs silent"), 1);
  auto* m = h.engine->findComponent<app::Main>();
  EXPECT_EQ(m, nullptr) << "the menu replaced the board";
}

// No font: one error naming the folder; texts are not drawn (the frame still is) and nothing crashes.
TEST(FailurePaths, MissingFontErrorsOnceAndDrawsWithoutTexts) {
  platform::EngineConfig cfg;
  cfg.render = true;
  cfg.openAudio = false;
  cfg.screenWidth = 360;
  cfg.screenHeight = 640;
  cfg.fontDir = "/nonexistent/fonts";
  HandMadeEngine h(cfg);
  std::string err;
  for (const char* scene : {"signature", "select", "main", "menu", "position", "cointoss"}) {
    ASSERT_TRUE(h.engine->loadSceneNow(scene, &err)) << scene << ": " << err;
    h.frames(20);
  }
  ASSERT_TRUE(h.engine->loadSceneNow("main", &err)) << err;
  h.frames(3);
  h.tap("PointGSL");
  EXPECT_EQ(h.count("no font found"), 1);
  EXPECT_EQ(h.count("/nonexistent/fonts"), 1);
  EXPECT_TRUE(h.engine->frameWasDrawn() || h.engine->presentedFrame() != nullptr);
  auto* m = h.engine->findComponent<app::Main>();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->txtPointGSL->text(), "GS 1");
}

// On the desktop with no program to open the picture: the time-up window says so and where the
// picture is, instead of a share that seems to have worked.
TEST(FailurePaths, NoPictureHandlerOnTheDesktopIsSaidInTheTimeUpWindow) {
  DirGuard bin{tempDir("nohandler")};
  EnvGuard path("PATH", bin.dir.c_str());
  platform::EngineConfig cfg;
  cfg.render = false;
  cfg.openAudio = false;
  cfg.deviceMode = platform::Device::Mode::Desktop;
  HandMadeEngine h(cfg);
  std::string err;
  ASSERT_TRUE(h.engine->loadSceneNow("main", &err)) << err;
  h.frames(3);
  h.tap("TimeSet3");
  h.tap("ButtonStart");
  h.frames(182 * 30);
  auto* m = h.engine->findComponent<app::Main>();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->objWindowTimeup->activeInHierarchy());
  EXPECT_EQ(m->txtTimeupFile->text(), "Picture saved as " + m->pngPath);
  h.tap("ButtonShare");
  h.frames(10);
  EXPECT_EQ(m->txtTimeupFile->text(), "No app could open the picture; it is saved as " + m->pngPath);
  EXPECT_EQ(h.count("xdg-open was not found"), 1);
}

// No display for the window (and no --headless): a clear message and a non-zero status, at once.
TEST(FailurePaths, NoDisplayForTheWindowExitsWithAMessage) {
  DirGuard g{tempDir("nodisplay")};
  for (const char* driver : {"x11", ""}) {
    SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + driver);
    std::string env = *driver ? std::string("env SDL_VIDEODRIVER=") + driver : std::string("env -u SDL_VIDEODRIVER");
    std::string cmd = env + " DISPLAY=:999 WAYLAND_DISPLAY= SDL_AUDIODRIVER=dummy timeout 20 '" + std::string(NETBALL_BINARY) +
                      "' --data-dir '" + (g.dir / "data").string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = pclose(p);
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_NE(WEXITSTATUS(st), 0) << out;
    EXPECT_NE(WEXITSTATUS(st), 124) << "still running after 20 s: " << out;
    EXPECT_NE(out.find("cannot create the window"), std::string::npos) << out;
  }
}

}  // namespace
