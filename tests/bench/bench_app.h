#pragma once
// The app as the benchmarks run it: one engine at a time on a virtual clock (frames of a chosen
// length), headless, silent, with a fresh data directory, and the app's statics reset. The engine
// is kept between benchmarks and rebuilt only when the drawing switch changes.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/registry.h"
#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "scoreboard/main.h"
#include "scoreboard/match_history.h"
#include "settings/global_status.h"
#include "util/util.h"

namespace bench {

class BenchApp {
 public:
  BenchApp(bool render, int width, int height) : render_(render), width_(width), height_(height) {
    platform::log::setQuiet(true);
    dir_ = std::filesystem::temp_directory_path() / "netball-bench";
    std::filesystem::create_directories(dir_);
    std::filesystem::remove(dir_ / "prefs.json");
    app::GlobalStatus::resetForTests();
    app::Sound::resetForTests();
    app::Util::resetForTests();
    app::FadeManager::resetForTests();
    platform::EngineConfig cfg;
  cfg.prefTextKeys = app::GlobalStatus::prefTextKeys();
    cfg.screenWidth = width;
    cfg.screenHeight = height;
    cfg.assetDir = NETBALL_SOURCE_ASSETS;
    cfg.dataDir = dir_;
    cfg.render = render;
    cfg.openAudio = false;
    cfg.virtualTime = true;
    cfg.deviceMode = platform::Device::Mode::Headless;
    engine_ = std::make_unique<platform::Engine>(cfg);
    app::registerControllers(engine_->registry());
  }
  ~BenchApp() {
    engine_.reset();
    app::Sound::resetForTests();
    app::Util::resetForTests();
    app::FadeManager::resetForTests();
  }

  platform::Engine& engine() { return *engine_; }
  const std::filesystem::path& dir() const { return dir_; }
  bool render() const { return render_; }
  int width() const { return width_; }
  int height() const { return height_; }

  void frame(float dt = 1.0f / 30.0f) {
    engine_->setNextDeltaTime(dt);
    engine_->runFrame();
  }
  void frames(int n, float dt = 1.0f / 30.0f) {
    for (int i = 0; i < n; ++i) frame(dt);
  }
  // Loads a scene and lets its start-up (fades, first layout) settle; false on a load error.
  bool load(const std::string& scene, int settleFrames = 30) {
    engine_->setAlwaysRedraw(false);
    if (!engine_->loadSceneNow(scene, &error_)) return false;
    frames(settleFrames);
    return true;
  }
  const std::string& error() const { return error_; }

  app::Main* main() { return engine_->findComponent<app::Main>(); }

  // Loads a new length into the scoreboard's clock and starts it, as the time window's OK and the
  // START button do, then lets the press animation end.
  void startClock(int seconds) {
    app::Main* m = main();
    if (!m) return;
    platform::SceneObject* start = engine_->find("ButtonStart");
    if (m->flgStart) m->PushStart(start);
    m->sw.reset();
    m->timerTime = m->timerTimeS = seconds * 100;
    m->ChangeTime();
    m->PushStart(start);
    frames(15);
  }

 private:
  bool render_;
  int width_, height_;
  std::filesystem::path dir_;
  std::unique_ptr<platform::Engine> engine_;
  std::string error_;
};

inline std::unique_ptr<BenchApp>& currentApp() {
  static std::unique_ptr<BenchApp> current;
  return current;
}

// The one app of this process, rebuilt when a benchmark needs another configuration.
inline BenchApp& app(bool render = true, int width = 1080, int height = 2340) {
  std::unique_ptr<BenchApp>& current = currentApp();
  if (!current || current->render() != render || current->width() != width || current->height() != height) {
    current.reset();
    current = std::make_unique<BenchApp>(render, width, height);
  }
  return *current;
}

// A new app in place of the one of this process, with nothing of the earlier one kept (its
// caches, the match history read in): the process's first visit of every screen.
inline BenchApp& freshApp(int width, int height) {
  std::unique_ptr<BenchApp>& current = currentApp();
  current.reset();
  app::MatchHistory::closeAll();
  current = std::make_unique<BenchApp>(true, width, height);
  return *current;
}

// Whether two 24-bit captures hold the same pixels (a row's padding aside).
inline bool samePicture(const platform::Texture& a, const platform::Texture& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.pixels() + std::size_t(y) * std::size_t(a.pitch()), b.pixels() + std::size_t(y) * std::size_t(b.pitch()),
                    std::size_t(a.width()) * 3) != 0)
      return false;
  return true;
}

}  // namespace bench
