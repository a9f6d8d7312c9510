#include "navigation/fade_manager.h"

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "scoreboard/match_history.h"

namespace app {

using platform::Engine;
using platform::Routine;

FadeManager* FadeManager::Instance() {
  Engine& e = Engine::current();
  if (instance && instanceEngine == &e && e.componentById(instanceId) == instance && !instance->destroyed())
    return instance;
  instance = e.findComponent<FadeManager>();
  if (!instance) {
    platform::log::error("FadeManager" + std::string("is nothing"));
    return nullptr;
  }
  instanceId = instance->id();
  instanceEngine = &e;
  return instance;
}

void FadeManager::awake() {
  if (Instance() != this) {
    engine().destroy(&object());
    return;
  }
  engine().dontDestroyOnLoad(&object());
}

void FadeManager::onGUI() {
  if (!isFading) return;
  fadeColor.a = fadeAlpha;
  engine().guiSetColor(fadeColor);
  engine().guiDrawTexture({0, 0, float(engine().screenWidth()), float(engine().screenHeight())}, nullptr);
}

void FadeManager::onSceneLoadFailed(const std::string&) {
  // The log has the file and the reason; the user sees that the press was not lost.
  engine().showNotice(kLoadFailedNotice, 3.0f);
}

void FadeManager::LoadLevel(const std::string& scene, float interval, platform::Color col) {
  TransScene(scene, interval, col);
}

namespace {

// The screens that show the kept matches, and how long a fade's frame may read them ahead.
bool readsHistory(const std::string& scene) { return scene == "select" || scene == "history" || scene == "main"; }
constexpr double kReadAheadMs = 3.0;

// One transition: fade out, load, fade in. Each request is its own routine on the fader's object.
class TransSceneRoutine : public Routine {
 public:
  TransSceneRoutine(FadeManager& f, std::string scene, float interval, platform::Color col)
      : fader_(f), scene_(std::move(scene)), interval_(interval), col_(col) {}

  Resume step() override {
    Engine& e = fader_.engine();
    if (step_ == Step::NotStarted) {
      // Reduced motion: a cut. The next screen loads at the end of this frame, with no cover.
      if (e.device().reducedMotion()) {
        e.loadScene(scene_);
        step_ = Step::Finished;
        return Resume::Done;
      }
      fader_.fadeColor = col_;
      fader_.isFading = true;
      time_ = 0;
      step_ = Step::Out;
    }
    if (step_ == Step::Out) {
      // The next screen's file is asked for while this one fades (in the second frame: the first
      // is the tap's), so the frame at black only builds it.
      if (!prefetched_ && time_ > 0) {
        e.prefetchScene(scene_);
        prefetched_ = true;
      } else if (prefetched_) {
        // Its pictures decoded meanwhile on a worker, one after the other (the first visit
        // decodes the coin's faces and the guide's masks: 3-10 ms each).
        e.warmPrefetchedPictures();
        // The kept matches the next screen shows, read in the frames after, a few ms each, so the
        // frame that builds it has them (the first visit reads every file); the screen's own
        // refresh still takes in any change made meanwhile.
        if (readsHistory(scene_)) MatchHistory::readAhead(e.device().persistentDataPath(), kReadAheadMs);
      }
      if (time_ <= interval_) {
        fader_.fadeAlpha = lerp(0, 1, time_ / interval_);
        time_ += e.deltaTime();
        return Resume::NextFrame;
      }
      e.loadScene(scene_);
      time_ = 0;
      step_ = Step::In;
    }
    if (step_ == Step::In) {
      // The new screen is still being drawn behind the cover (a page spreads that over frames):
      // the fade in waits for it, so it shows whole.
      if (e.drawingInParts()) return Resume::NextFrame;
      if (time_ <= interval_) {
        fader_.fadeAlpha = lerp(1, 0, time_ / interval_);
        time_ += e.deltaTime();
        return Resume::NextFrame;
      }
      fader_.isFading = false;
      step_ = Step::Finished;
    }
    return Resume::Done;
  }

 private:
  static float lerp(float a, float b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + (b - a) * t;
  }
  enum class Step { NotStarted, Out, In, Finished };
  FadeManager& fader_;
  std::string scene_;
  float interval_;
  platform::Color col_;
  float time_ = 0;
  Step step_ = Step::NotStarted;
  bool prefetched_ = false;
};

}  // namespace

void FadeManager::TransScene(const std::string& scene, float interval, platform::Color col) {
  engine().startRoutine(object(), std::make_unique<TransSceneRoutine>(*this, scene, interval, col));
}

}  // namespace app
