#include "platform/core/engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/io/files.h"
#include "platform/base/log.h"
#include "platform/core/render.h"
#include "platform/rendering/renderer.h"

namespace platform {
namespace {
Engine* gCurrent = nullptr;
std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the quit signal is stored from a signal handler");
}  // namespace

void Engine::requestQuitFromSignal(int signo) noexcept { gQuitSignal.store(signo == 0 ? -1 : signo); }
int Engine::quitSignal() noexcept { return gQuitSignal.load(); }
void Engine::clearQuitSignal() noexcept { gQuitSignal.store(0); }

// --- design space

float DesignSpace::scale() const { return std::min(float(screenW) / kWidth, float(screenH) / kHeight); }
Vec2 DesignSpace::offset() const {
  float s = scale();
  return {(float(screenW) - kWidth * s) * 0.5f, (float(screenH) - kHeight * s) * 0.5f};
}
Vec2 DesignSpace::designToPixel(Vec2 d) const { return offset() + d * scale(); }
Vec2 DesignSpace::pixelToDesign(Vec2 px) const { return (px - offset()) / scale(); }
float DesignSpace::density() const {
  // A phone is about 360 density-independent units wide; very wide screens are held to 640 high.
  return std::max(1.0f, std::min(float(screenW) / 360.0f, float(screenH) / 640.0f));
}

std::unique_ptr<Behaviour> SceneRegistry::create(const std::string& className) const {
  auto it = factories_.find(className);
  if (it == factories_.end()) return nullptr;
  auto b = it->second();
  b->setClassName(className);
  return b;
}

// --- engine

Engine::Engine(EngineConfig config) : config_(std::move(config)), tweens_(*this) {
  design_.screenW = config_.screenWidth;
  design_.screenH = config_.screenHeight;
  if (config_.virtualTime) {
    auto vc = std::make_unique<VirtualClock>();
    virtualClock_ = vc.get();
    clock_ = std::move(vc);
  } else {
    clock_ = std::make_unique<SteadyClock>();
  }
  std::error_code ec;
  std::filesystem::create_directories(config_.dataDir, ec);
  if (ec) log::error("cannot create the data directory " + config_.dataDir.string() + ": " + ec.message());
  // Temporaries of writes that a kill cut short (preferences, capture, any file written there).
  if (int swept = sweepStaleTemporaries(config_.dataDir); swept > 0)
    log::info("removed " + std::to_string(swept) + " temporary file(s) left by an interrupted write in " +
              config_.dataDir.string());
  if (config_.cacheDir.empty()) config_.cacheDir = config_.dataDir / "cache";
  device_ = std::make_unique<Device>(config_.deviceMode, config_.dataDir.string(), config_.cacheDir.string(),
                                     config_.seed);
  device_->setScreenSize(config_.screenWidth, config_.screenHeight);
  device_->setRecording(config_.recordEvents);
  audio_ = std::make_unique<AudioDevice>();
  audio_->setAssetRoot(config_.assetDir.string());
  audio_->setRecording(config_.recordEvents);
  if (config_.openAudio) audio_->openOnDemand();
  prefs_ = std::make_unique<PrefStore>(config_.dataDir / "prefs.json", config_.prefTextKeys);
  ads_ = std::make_unique<AdSdk>(*this);
  physics_ = std::make_unique<PhysicsWorld>();
  if (config_.render) renderer_ = std::make_unique<Renderer>(config_.screenWidth, config_.screenHeight, config_.fontDir);
  input_.setPlatform(config_.platform);
  gCurrent = this;
}

Engine::~Engine() {
  // Objects go first, while the services they use still exist.
  for (auto& r : roots_) r->markDestroyed();
  routines_.clear();
  roots_.clear();
  sprites_.clear();
  sceneSprites_.clear();
  if (gCurrent == this) gCurrent = nullptr;
}

Engine& Engine::current() {
  if (!gCurrent) throw std::logic_error("no engine is running");
  return *gCurrent;
}
Engine* Engine::currentOrNull() { return gCurrent; }

void Engine::setFixedDeltaTime(float dt) { fixedDt_ = dt; }

SceneObject* Engine::createObject(const std::string& name) {
  // An empty object draws nothing: the frame is redrawn when it gets something that may draw.
  roots_.push_back(std::make_unique<SceneObject>(*this, name));
  treeChanged();
  return roots_.back().get();
}

void Engine::destroy(SceneObject* obj) {
  if (!obj || obj->destroyed()) return;
  obj->markDestroyed();
  treeChanged();
  anyDestroyed_ = true;
  markDirty();
}
void Engine::destroy(Component* c) {
  if (!c || c->destroyed_) return;
  c->destroyed_ = true;
  treeChanged();
  anyDestroyed_ = true;
  markDirty();
}

void Engine::dontDestroyOnLoad(SceneObject* obj) {
  if (!obj) return;
  SceneObject* root = obj;
  while (root->parent()) root = root->parent();
  root->keepOnLoad_ = true;
}

SceneObject* Engine::find(std::string_view name) const {
  for (auto& r : roots_)
    if (r->activeInHierarchy() && r->name() == name) return r.get();
  std::function<SceneObject*(const SceneObject&)> walk = [&](const SceneObject& o) -> SceneObject* {
    for (auto& c : o.children()) {
      if (!c->activeInHierarchy()) continue;
      if (c->name() == name) return c.get();
      if (auto* d = walk(*c)) return d;
    }
    return nullptr;
  };
  for (auto& r : roots_)
    if (r->activeInHierarchy())
      if (auto* d = walk(*r)) return d;
  return nullptr;
}

void Engine::forEachComponent(const std::function<void(Component&)>& f) const {
  std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
    if (o.destroyed()) return;
    for (auto& c : o.components())
      if (!c->destroyed()) f(*c);
    for (auto& ch : o.children()) walk(*ch);
  };
  for (auto& r : roots_) walk(*r);
}

SceneObject* Engine::objectById(ObjectId id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}
Component* Engine::componentById(ObjectId id) const {
  auto it = components_.find(id);
  return it == components_.end() ? nullptr : it->second;
}
void Engine::registerComponent(Component* c) {
  components_[c->id()] = c;
  treeChanged();
  // Scripts draw only through the GUI pass (compared on its own) and sound draws nothing.
  if (!dynamic_cast<Behaviour*>(c) && !dynamic_cast<AudioSource*>(c)) markDirty();
}
void Engine::unregisterComponent(Component* c) {
  components_.erase(c->id());
  treeChanged();
}
void Engine::registerObject(SceneObject* o) {
  objects_[o->id()] = o;
  treeChanged();
}
void Engine::unregisterObject(SceneObject* o) {
  objects_.erase(o->id());
  treeChanged();
  tweens_.removeFor(o->id());
}

Behaviour* Engine::behaviourWithHandler(SceneObject* obj, const std::string& name) const {
  if (!obj) return nullptr;
  for (auto& c : obj->components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (b && !b->destroyed() && b->hasHandler(name)) return b;
  }
  return nullptr;
}

Behaviour* Engine::findBehaviour(const std::string& className) const {
  Behaviour* found = nullptr;
  forEachComponent([&](Component& c) {
    auto* b = dynamic_cast<Behaviour*>(&c);
    if (!found && b && b->className() == className) found = b;
  });
  return found;
}

void Engine::loadScene(const std::string& name) { pendingScene_ = name; }

Routine* Engine::startRoutine(SceneObject& owner, std::unique_ptr<Routine> routine) {
  Routine* raw = routine.get();
  Routine::Resume r = routine->step();
  if (r == Routine::Resume::Done) {
    raw->state_ = Routine::State::Succeeded;
    return nullptr;
  }
  routines_.push_back(RoutineEntry{owner.id(), std::move(routine), r, frame_});
  return raw;
}

std::size_t Engine::routineCount() const { return routines_.size(); }

void Engine::runRoutines(Routine::Resume kind) {
  // Routines started during this pass wait for their next turn.
  std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
    auto& e = routines_[i];
    if (!e.routine || e.resume != kind) continue;
    if (kind == Routine::Resume::NextFrame && e.addedFrame == frame_) continue;
    SceneObject* owner = objectById(e.owner);
    if (!owner || owner->destroyed()) {
      e.routine->state_ = Routine::State::Aborted;
      e.routine.reset();
      continue;
    }
    Routine* r = e.routine.get();
    Routine::Resume next = r->step();
    auto& e2 = routines_[i];  // the vector may have grown
    if (next == Routine::Resume::Done) {
      r->state_ = Routine::State::Succeeded;
      e2.routine.reset();
    } else {
      e2.resume = next;
      e2.addedFrame = next == Routine::Resume::EndOfFrame ? frame_ : frame_ - 1;
    }
  }
  std::erase_if(routines_, [](const RoutineEntry& e) { return !e.routine; });
}

namespace {
void collectLive(const SceneObject& o, std::vector<Component*>& out) {
  if (o.destroyed() || !o.activeSelf()) return;
  for (auto& c : o.components())
    if (!c->destroyed()) out.push_back(c.get());
  for (auto& ch : o.children()) collectLive(*ch, out);
}
}  // namespace

std::shared_ptr<const std::vector<Component*>> Engine::liveComponentsSnapshot() const {
  if (snapshot_ && snapshotVersion_ == treeVersion_) return snapshot_;
  auto out = std::make_shared<std::vector<Component*>>();
  for (auto& r : roots_) collectLive(*r, *out);
  snapshot_ = std::move(out);
  snapshotVersion_ = treeVersion_;
  return snapshot_;
}

// A component of a snapshot taken at tree version `version` is still on an active object when the
// tree has not changed since; otherwise its object is asked.
bool Engine::stillLive(const Component& c, std::uint64_t version) const {
  return version == treeVersion_ || c.object().activeInHierarchy();
}

void Engine::runStarts() {
  auto live = liveComponentsSnapshot();
  std::uint64_t version = snapshotVersion_;
  for (Component* c : *live) {
    if (c->destroyed_ || c->started_ || !stillLive(*c, version)) continue;
    if (!c->awoken_) {
      // Added at run time: it comes alive just before its first frame.
      c->awoken_ = true;
      c->awake();
      if (c->destroyed_) continue;
    }
    c->started_ = true;
    c->start();
  }
}

void Engine::runUpdates() {
  auto live = liveComponentsSnapshot();
  std::uint64_t version = snapshotVersion_;
  for (Component* c : *live) {
    if (c->destroyed_ || !c->started_ || !stillLive(*c, version)) continue;
    c->update();
  }
}

void Engine::processInput() {
  input_.beginFrame();
  // Components that came alive since the last frame (a scene just loaded) start before any touch
  // reaches them: a screen's start sets up what its buttons act on (hides its windows, loads its
  // values), so a touch in a scene's first frame meets the screen as it is meant to be seen.
  runStarts();
  processKeys();
  for (const Touch& t : input_.touches()) {
    if (t.phase == TouchPhase::Began) {
      Button* b = buttonAt(t.position);
      if (b) pressedButton_[t.fingerId] = b->id();
      else pressedButton_.erase(t.fingerId);
    } else if (t.phase == TouchPhase::Ended) {
      auto it = pressedButton_.find(t.fingerId);
      if (it == pressedButton_.end()) continue;
      ObjectId pressed = it->second;
      pressedButton_.erase(it);
      Button* b = buttonAt(t.position);
      if (b && b->id() == pressed) b->press();
    } else if (t.phase == TouchPhase::Canceled) {
      pressedButton_.erase(t.fingerId);
    }
  }
}

void Engine::wakeWithin(std::int64_t micros) {
  std::int64_t at = clock_->nowMicros() + std::max<std::int64_t>(micros, 0);
  if (!wakeAt_ || at < *wakeAt_) wakeAt_ = at;
}

void Engine::runFrame() {
  wakeAt_.reset();
  drewPart_ = false;
  // Frame time.
  if (virtualClock_) {
    float dt = nextDt_ ? *nextDt_ : (fixedDt_ > 0 ? fixedDt_ : 1.0f / float(std::max(1, targetFrameRate_)));
    nextDt_.reset();
    virtualClock_->advance(std::llround(double(dt) * 1e6));
    deltaTime_ = dt;
  } else {
    std::int64_t now = clock_->nowMicros();
    if (lastFrameMicros_ < 0) deltaTime_ = 1.0f / float(std::max(1, targetFrameRate_));
    else deltaTime_ = std::min(float(double(now - lastFrameMicros_) / 1e6), 1.0f / 3.0f);
    lastFrameMicros_ = now;
  }
  time_ += deltaTime_;
  ++frame_;
  // The frame's own work is timed from here (a virtual clock stands still within a frame).
  frameStartMicros_ = clock_->nowMicros();
  if (noticeShort_ && time_ >= noticeUntil_) {
    noticeShort_ = false;
    notice_ = lastingNotice_;
  }

  if (onPollInput) onPollInput();
  processInput();
  physics_->stepFrame(deltaTime_);
  runStarts();
  runUpdates();
  runRoutines(Routine::Resume::NextFrame);
  tweens_.update(deltaTime_);

  // The GUI pass is recorded first; the frame is redrawn when anything changed.
  gui_.clear();
  auto live = liveComponentsSnapshot();
  std::uint64_t version = snapshotVersion_;
  for (Component* c : *live)
    if (!c->destroyed_ && c->started_ && stillLive(*c, version)) c->onGUI();
  auto banner = ads_->visibleBanner();
  std::string bannerKey = (banner ? banner->toString() : "") + "\n" + notice_;
  if (auto ring = focusRingArea()) {
    char where[96];
    std::snprintf(where, sizeof where, "\nring %.1f %.1f %.1f %.1f", ring->x, ring->y, ring->w, ring->h);
    bannerKey += where;
  }
  bool bannerChanged = bannerKey != lastBanner_;
  lastBanner_ = bannerKey;
  // The scene (world and UI) is drawn into the renderer's screen, and only where it changed; the
  // GUI pass goes over a copy of it, so a fade changes no pixel of the scene and costs one pass.
  // A presenter that lays covers itself gets the scene and the cover apart (no pass at all).
  coverDeferred_ = presenterCovers_ && isCover(gui_);
  if (coverDeferred_) {
    cover_ = gui_.front().color;
    gui_.clear();
  }
  bool guiChanged = gui_ != lastGui_;
  drewLastFrame_ = false;
  lastRedrawn_.clear();
  // A world redrawn whole frame after frame (a moving camera) may be drawn at a lower resolution;
  // the first frame after the motion draws it in full again.
  const bool whole = dirty_ || alwaysRedraw_;
  // The first frame of a motion already when only the world's motion asks for a whole redraw.
  const bool worldMotionOnly = dirty_ && dirtyByWorld_ && !dirtyByOther_;
  const bool scaleWorld = renderer_ && movingWorldScale_ < 1 && whole && (prevWhole_ || worldMotionOnly) &&
                          !alwaysRedraw_ && !findComponents<MeshRenderer>().empty();
  // The world sharp again after the motion (with, at most, a few parts of the UI changed).
  const bool sharpen = worldScaled_ && !scaleWorld && !dirty_;
  if (worldScaled_ && !scaleWorld) dirty_ = true;
  prevWhole_ = whole;
  worldScaled_ = scaleWorld;
  // A screen drawn in parts is drawn whole when all of it changed again; one behind a cover is
  // finished at once when the cover goes (a slow device: the fade ended first).
  if (!partsToDraw_.empty() && (dirty_ || alwaysRedraw_)) partsToDraw_.clear();
  std::vector<Rect> partsDrawn;
  if (!partsToDraw_.empty() && partsUnderCover_ && !coverDeferred_) partsDrawn = drawParts(true, false);
  bool partsStarted = false;
  const Rect screen{0, 0, float(screenWidth()), float(screenHeight())};
  if (renderer_ && (dirty_ || alwaysRedraw_ || !dirtyRects_.empty())) {
    const bool newScreenCovered = coverDeferred_ && cover_.a >= 0.5f && coveredLoad_ != sceneLoads_ && !worldScaled_;
    if (dirty_ && !alwaysRedraw_ && partsBudgetMs_ && (newScreenCovered || sharpen)) {
      // The first drawing of a new screen behind a fade, or the sharp world over its scaled
      // picture: in bands, over the frames to come.
      if (newScreenCovered) coveredLoad_ = sceneLoads_;
      partsUnderCover_ = newScreenCovered;
      partsStarted = true;
      lastBandMicros_ = 0;
      const int bands = 16, H = screenHeight();
      for (int i = 0; i < bands; ++i) {
        const int top = H - H * i / bands, bottom = H - H * (i + 1) / bands;  // from the top down
        partsToDraw_.push_back(Rect{0, float(bottom), float(screenWidth()), float(top - bottom)});
      }
      // What else changed is drawn now (sharp, over the scaled picture), not when its band comes.
      for (const Rect& r : dirtyRects_)
        if (Rect on = r.meet(screen); !on.empty()) lastRedrawn_.push_back(on);
    } else if (dirty_ || alwaysRedraw_) {
      lastRedrawn_.push_back(Rect{0, 0, float(screenWidth()), float(screenHeight())});
    } else {
      // Merge overlapping areas; many small ones become their bounding box.
      std::vector<Rect> rects;
      for (Rect r : dirtyRects_) {
        bool merged = true;
        while (merged) {
          merged = false;
          for (std::size_t i = 0; i < rects.size(); ++i) {
            Rect& o = rects[i];
            if (r.x <= o.x + o.w && o.x <= r.x + r.w && r.y <= o.y + o.h && o.y <= r.y + r.h) {
              float x0 = std::min(r.x, o.x), y0 = std::min(r.y, o.y);
              float x1 = std::max(r.x + r.w, o.x + o.w), y1 = std::max(r.y + r.h, o.y + o.h);
              r = Rect{x0, y0, x1 - x0, y1 - y0};
              rects.erase(rects.begin() + long(i));
              merged = true;
              break;
            }
          }
        }
        rects.push_back(r);
      }
      if (rects.size() > 6) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (auto& r : rects) {
          x0 = std::min(x0, r.x), y0 = std::min(y0, r.y), x1 = std::max(x1, r.x + r.w), y1 = std::max(y1, r.y + r.h);
        }
        rects = {Rect{x0, y0, x1 - x0, y1 - y0}};
      }
      for (auto& r : rects)
        if (Rect on = r.meet(screen); !on.empty()) lastRedrawn_.push_back(on);
    }
    for (const Rect& r : lastRedrawn_) {
      bool full = r.w >= float(screenWidth()) && r.h >= float(screenHeight());
      if (full) screenPartial_ = false;
      renderer_->setBaseClip(full ? std::nullopt : std::optional<Rect>(r));
      render();
    }
    renderer_->setBaseClip(std::nullopt);
    drewLastFrame_ = !lastRedrawn_.empty();
  }
  if (!partsToDraw_.empty()) partsDrawn = drawParts(false, partsStarted);
  if (!partsDrawn.empty()) {
    // Each band is presented as it is drawn, under the opaque cover.
    lastRedrawn_.insert(lastRedrawn_.end(), partsDrawn.begin(), partsDrawn.end());
    drewLastFrame_ = true;
  }
  if (partsFinishedForPicture_) {
    partsFinishedForPicture_ = false;
    lastRedrawn_.assign(1, Rect{0, 0, float(screenWidth()), float(screenHeight())});
    drewLastFrame_ = true;
  }
  trackWorldLayer();
  if (renderer_ && (guiChanged || (drewLastFrame_ && !gui_.empty()))) {
    if (!gui_.empty()) composeGui(guiChanged);
    if (guiChanged) lastRedrawn_.assign(1, Rect{0, 0, float(screenWidth()), float(screenHeight())});
    drewLastFrame_ = true;
  }
  dirtyRects_.clear();
  lastGui_ = gui_;
  dirty_ = false;
  dirtyByWorld_ = dirtyByOther_ = false;

  runRoutines(Routine::Resume::EndOfFrame);
  const bool drewNothing = lastRedrawn_.empty();
  // A cover the presenter lays is presented whenever it changes, even over an unchanged scene.
  const Color coverNow = shownCover();
  bool coverChanged = coverDeferred_ != lastCoverDeferred_ || (coverDeferred_ && !(coverNow == lastCover_));
  lastCoverDeferred_ = coverDeferred_;
  lastCover_ = coverNow;
  if (renderer_ && (drewLastFrame_ || bannerChanged || coverChanged)) {
    // A new banner changes its part of the presented frame: the whole frame counts as redrawn.
    if (bannerChanged) lastRedrawn_.assign(1, Rect{0, 0, float(screenWidth()), float(screenHeight())});
    drewLastFrame_ = true;
    if (presentPending_.size() + lastRedrawn_.size() > 16) presentWhole_ = true;
    if (!presentWhole_) presentPending_.insert(presentPending_.end(), lastRedrawn_.begin(), lastRedrawn_.end());
    if (onPresent) onPresent();
  }
  if (renderer_) renderer_->endFrame();
  if (anyDestroyed_) deleteDestroyed();
  if (!prefetchWanted_.empty() && drewNothing) readPrefetch(std::exchange(prefetchWanted_, std::string()));
  applyPendingLoad();
  if (onWait && !virtualClock_) onWait();
}

void Engine::guiDrawTexture(const Rect& r, const Texture* texture) {
  gui_.push_back(GuiCommand{r, guiColor_, texture ? texture->uid() : 0, texture});
}

void Engine::deleteDestroyed() {
  anyDestroyed_ = false;
  std::function<void(SceneObject&)> sweep = [&](SceneObject& o) {
    std::erase_if(o.components_, [&](const std::unique_ptr<Component>& c) {
      if (!c->destroyed_) return false;
      unregisterComponent(c.get());
      return true;
    });
    std::erase_if(o.children_, [](const std::unique_ptr<SceneObject>& c) { return c->destroyed(); });
    for (auto& ch : o.children_) sweep(*ch);
  };
  std::erase_if(roots_, [](const std::unique_ptr<SceneObject>& r) { return r->destroyed(); });
  for (auto& r : roots_) sweep(*r);
  std::erase_if(routines_, [&](const RoutineEntry& e) { return !objectById(e.owner); });
  markDirty();
}

// --- the UI on screen: drawing order, rectangles, hit tests

namespace {
struct UiItem {
  Graphic* g;
  Rect rect;
};
}  // namespace

void Engine::collectUi(std::vector<Graphic*>& out) const {
  std::vector<std::pair<int, SceneObject*>> canvases;
  for (auto& r : roots_)
    if (auto* c = r->getComponent<Canvas>(); c && r->activeInHierarchy()) canvases.emplace_back(c->sortOrder, r.get());
  std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
    if (!o.activeSelf() || o.destroyed()) return;
    for (auto& c : o.components())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && !c->destroyed()) out.push_back(g);
    for (auto& ch : o.children()) walk(*ch);
  };
  for (auto& [order, root] : canvases) walk(*root);
}

std::optional<Rect> Engine::screenRect(const SceneObject& obj) const {
  // Compose positions and scales up to the canvas root.
  Vec2 pos{0, 0};
  Vec2 scale{1, 1};
  std::vector<const SceneObject*> chain;
  for (const SceneObject* o = &obj; o; o = o->parent()) chain.push_back(o);
  const SceneObject* root = chain.back();
  if (!root->getComponent<Canvas>()) return std::nullopt;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const SceneObject* o = *it;
    if (o == root) continue;
    pos += scale * Vec2(o->localPosition().x, o->localPosition().y);
    scale *= Vec2(o->localScale().x, o->localScale().y);
  }
  Vec2 size = obj.size() * glm::abs(scale);
  Vec2 centre = pos + Vec2(DesignSpace::kWidth, DesignSpace::kHeight) * 0.5f;
  Vec2 px = design_.designToPixel(centre - size * 0.5f);
  float s = design_.scale();
  return Rect{px.x, px.y, size.x * s, size.y * s};
}

Graphic* Engine::raycast(Vec2 pixel) const {
  std::vector<Graphic*> items;
  collectUi(items);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    Graphic* g = *it;
    if (!g->raycastTarget || !g->object().activeInHierarchy()) continue;
    if (auto* img = dynamic_cast<Image*>(g); img && img->fillScreen) continue;
    auto r = screenRect(g->object());
    if (r && r->contains(pixel.x, pixel.y)) return g;
  }
  return nullptr;
}

Button* Engine::buttonAt(Vec2 pixel) const {
  Graphic* g = raycast(pixel);
  for (SceneObject* o = g ? &g->object() : nullptr; o; o = o->parent())
    if (auto* b = o->getComponent<Button>(); b && b->interactable) return b;
  return nullptr;
}

}  // namespace platform
