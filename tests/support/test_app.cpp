/*
 * Builds a headless engine on virtual time over a data directory and moves it only by whole
 * frames. Touches and the back key are queued on the input, and a frame is then run to take them
 * in. Log lines come in through a sink that lives as long as the app object, while sounds and
 * device events are read from the engine's own records.
 */
#include "support/test_app.h"

#include "scoreboard/match_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "app/registry.h"
#include "audio/sound.h"
#include "navigation/fade_manager.h"
#include "platform/base/log.h"
#include "settings/global_status.h"
#include "util/util.h"

namespace testing_support {

TestApp::TestApp(TestAppOptions o) {
  platform::log::setQuiet(true);
  sink_ = platform::log::addSink([this](platform::log::Level, const std::string& l) { logs_.push_back(l); });
  if (o.dataDir.empty()) {
    std::random_device rd;
    dataDir_ = std::filesystem::temp_directory_path() / ("netball-test-" + std::to_string(rd()) + std::to_string(rd()));
    // Only a directory made here is removed at the end; one given in the options stays, so a later
    // app can start on the same data.
    ownDir_ = true;
  } else {
    dataDir_ = o.dataDir;
  }
  std::filesystem::create_directories(dataDir_);
  // These statics outlive an app, so they are reset before the engine is built and no test sees
  // what an earlier one left.
  app::GlobalStatus::resetForTests();
  app::Sound::resetForTests();
  app::Util::resetForTests();
  app::FadeManager::resetForTests();
  platform::EngineConfig cfg;
  cfg.prefTextKeys = app::GlobalStatus::prefTextKeys();
  cfg.screenWidth = o.width;
  cfg.screenHeight = o.height;
  cfg.platform = o.platform;
  cfg.assetDir = o.assetDir.empty() ? std::filesystem::path(NETBALL_SOURCE_ASSETS) : o.assetDir;
  cfg.dataDir = dataDir_;
  cfg.render = o.render;
  cfg.openAudio = false;
  cfg.recordEvents = true;
  cfg.virtualTime = true;
  cfg.deviceMode = platform::Device::Mode::Headless;
  engine_ = std::make_unique<platform::Engine>(cfg);
  app::registerControllers(engine_->registry());
}

TestApp::~TestApp() {
  // The engine goes first, while the app's statics and the log sink are still there for whatever
  // its teardown calls.
  engine_.reset();
  // Its matches reach their files; the next app reads them as a new start would.
  app::MatchHistory::closeAll();
  app::Sound::resetForTests();
  app::Util::resetForTests();
  app::FadeManager::resetForTests();
  // The sink's lambda holds `this`, so it must be gone before the members are.
  platform::log::removeSink(sink_);
  if (ownDir_) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
}

void TestApp::frame(float dt) {
  engine_->setNextDeltaTime(dt);
  engine_->runFrame();
}
void TestApp::frames(int n, float dt) {
  for (int i = 0; i < n; ++i) frame(dt);
}
void TestApp::run(float seconds, float dt) {
  // The small slack in the loop keeps a sum of frame times that rounds to just under `end` from
  // costing another frame.
  double end = engine_->time() + seconds;
  while (engine_->time() + 1e-7 < end) frame(dt);
}

bool TestApp::load(const std::string& scene) {
  std::string err;
  bool ok = engine_->loadSceneNow(scene, &err);
  EXPECT_TRUE(ok) << err;
  return ok;
}

void TestApp::tap(const platform::SceneObject* obj, float dt) {
  // A failed ASSERT returns from tap only; the calling test goes on without the touch.
  ASSERT_NE(obj, nullptr);
  auto r = engine_->screenRect(*obj);
  ASSERT_TRUE(r.has_value()) << obj->path() << " is not on the canvas";
  platform::Vec2 p{r->x + r->w / 2, r->y + r->h / 2};
  input().pushDown(0, p);
  frame(dt);
  input().pushUp(0, p);
  frame(dt);
}

void TestApp::tapDesign(float x, float y, float dt) {
  platform::Vec2 p = engine_->design().designToPixel({x, y});
  input().pushDown(0, p);
  frame(dt);
  input().pushUp(0, p);
  frame(dt);
}

void TestApp::backKey(float dt) {
  input().pushBack();
  frame(dt);
}

platform::SceneObject* TestApp::object(const std::string& suffix) const {
  std::vector<platform::SceneObject*> found;
  std::function<void(platform::SceneObject&)> walk = [&](platform::SceneObject& o) {
    if (o.destroyed()) return;
    std::string p = o.path();
    // The suffix must start at a path segment: "ButtonUp" finds "Time2/ButtonUp" but not
    // "Time2/BigButtonUp".
    if (p == suffix || (p.size() > suffix.size() && p.compare(p.size() - suffix.size() - 1, suffix.size() + 1, "/" + suffix) == 0))
      found.push_back(&o);
    for (auto& c : o.children()) walk(*c);
  };
  for (auto& r : engine_->roots()) walk(*r);
  return found.size() == 1 ? found[0] : nullptr;
}

bool TestApp::logged(const std::string& s) const { return countLogged(s) > 0; }
int TestApp::countLogged(const std::string& s) const {
  int n = 0;
  for (auto& l : logs_)
    if (l.find(s) != std::string::npos) ++n;
  return n;
}

std::vector<std::string> TestApp::soundsPlayed() const {
  std::vector<std::string> out;
  for (auto& e : engine_->audio().events())
    if (e.kind == platform::AudioEvent::Kind::OneShot || e.kind == platform::AudioEvent::Kind::Play) out.push_back(e.clip);
  return out;
}

void TestApp::clearRecords() {
  logs_.clear();
  engine_->audio().clearEvents();
  engine_->device().clearEvents();
}

std::string screenBytes(platform::Engine& engine) {
  auto t = engine.captureScreen();
  std::string out;
  // Each row is copied without its padding, at three bytes a pixel, so two captures differ only
  // where their pixels do.
  for (int y = 0; y < t->height(); ++y)
    out.append(reinterpret_cast<const char*>(t->pixels() + std::size_t(y) * std::size_t(t->pitch())),
               std::size_t(t->width()) * 3);
  return out;
}

}  // namespace testing_support
