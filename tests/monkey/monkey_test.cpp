// The monkey: long random streams of input to every screen (taps anywhere and on buttons, drags,
// several fingers at once, the back key, frame times from 0 to 0.8 s, scene changes in the middle of
// fades and animations), with the invariants checked after every frame. The seed is printed at the
// start; MONKEY_SEED replays a run and MONKEY_EVENTS sets its length. A failure prints the seed and
// the last 50 events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "navigation/fade_manager.h"
#include "platform/core/ads.h"
#include "platform/core/ui.h"
#include "scoreboard/main.h"
#include "support/test_app.h"
#include "util/util.h"

namespace {

using testing_support::TestApp;
using testing_support::TestAppOptions;

const std::vector<std::string> kScenes = {"signature", "select", "main", "menu", "position", "cointoss", "history", "report"};

// Put into every scene the monkey sees: counts the probes alive and any update of a probe whose
// scene has been replaced (the engine must have deleted it with its scene).
struct Probe : platform::Component {
  static inline int alive = 0;
  static inline int staleCalls = 0;
  int sceneLoad = 0;
  Probe() { ++alive; }
  ~Probe() override { --alive; }
  void update() override {
    if (engine().sceneLoads() != sceneLoad) ++staleCalls;
  }
};

unsigned envNumber(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  return unsigned(std::strtoul(v, nullptr, 10));
}

class Monkey {
 public:
  Monkey(unsigned seed, TestApp& app) : rng_(seed), seed_(seed), app_(app) {}

  // Runs `events` random events; returns false (with the failure recorded) at the first broken
  // invariant.
  bool run(unsigned events) {
    probeScene();
    for (unsigned i = 0; i < events && failure_.empty(); ++i) {
      ++events_;
      oneEvent();
    }
    return failure_.empty();
  }

  const std::string& failure() const { return failure_; }
  unsigned long frames() const { return frames_; }
  unsigned long events() const { return events_; }
  int loads() const { return app_.engine().sceneLoads(); }
  std::string lastEvents() const {
    std::ostringstream o;
    for (auto& e : log_) o << "  " << e << "\n";
    return o.str();
  }
  const std::map<std::string, std::size_t>& baseline() const { return baseline_; }

 private:
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  platform::Vec2 anywhere() {
    return {uniform(0, float(app_.engine().screenWidth())), uniform(0, float(app_.engine().screenHeight()))};
  }
  // Mostly short frames, sometimes none at all, sometimes a long stall.
  float frameTime() {
    int k = pick(10);
    if (k == 0) return 0.0f;
    if (k == 1) return uniform(0.1f, 0.8f);
    return uniform(0.005f, 0.05f);
  }
  void note(std::string e) {
    log_.push_back(std::to_string(events_) + ": " + e);
    if (log_.size() > 50) log_.pop_front();
  }
  static std::string at(platform::Vec2 p) {
    char b[48];
    std::snprintf(b, sizeof b, "(%.0f,%.0f)", p.x, p.y);
    return b;
  }

  void frame(float dt) {
    app_.frame(dt);
    ++frames_;
    check();
  }

  // A button on screen now, or nullptr.
  platform::Button* someButton() {
    std::vector<platform::Button*> live;
    for (auto* b : app_.engine().findComponents<platform::Button>())
      if (b->object().activeInHierarchy()) live.push_back(b);
    return live.empty() ? nullptr : live[std::size_t(pick(int(live.size())))];
  }

  void oneEvent() {
    auto& in = app_.input();
    int k = pick(100);
    if (k < 25) {  // a tap anywhere
      auto p = anywhere();
      note("tap " + at(p));
      in.pushDown(0, p);
      frame(frameTime());
      in.pushUp(0, p);
      frame(frameTime());
    } else if (k < 50) {  // a tap on a button that is on screen
      platform::Button* b = someButton();
      auto r = b ? app_.engine().screenRect(b->object()) : std::nullopt;
      if (!r) return frame(frameTime());
      platform::Vec2 p{r->x + r->w * uniform(0.1f, 0.9f), r->y + r->h * uniform(0.1f, 0.9f)};
      note("tap button " + b->object().path() + " " + at(p));
      in.pushDown(0, p);
      frame(frameTime());
      in.pushUp(0, p);
      frame(frameTime());
    } else if (k < 60) {  // a drag or flick
      auto a = anywhere(), z = anywhere();
      int steps = 1 + pick(12);
      note("drag " + at(a) + " -> " + at(z) + " in " + std::to_string(steps));
      in.pushDown(0, a);
      frame(frameTime());
      for (int s = 1; s <= steps; ++s) {
        in.pushMove(0, a + (z - a) * (float(s) / float(steps)));
        frame(frameTime());
      }
      in.pushUp(0, z);
      frame(frameTime());
    } else if (k < 68) {  // several fingers, lifted in another order
      int n = 2 + pick(3);
      std::vector<platform::Vec2> ps;
      std::string d = "fingers";
      for (int f = 0; f < n; ++f) {
        ps.push_back(anywhere());
        d += " " + std::to_string(f + 1) + at(ps.back());
        in.pushDown(f + 1, ps.back());
        if (pick(2)) frame(frameTime());
      }
      note(d);
      frame(frameTime());
      for (int f = 0; f < n; ++f) in.pushMove(f + 1, ps[std::size_t(f)] + platform::Vec2{uniform(-40, 40), uniform(-40, 40)});
      frame(frameTime());
      for (int f = n; f-- > 0;) {
        in.pushUp(f + 1, ps[std::size_t(f)]);
        if (pick(2)) frame(frameTime());
      }
      frame(frameTime());
    } else if (k < 74) {
      note("back key");
      in.pushBack();
      frame(frameTime());
    } else if (k < 89) {
      float dt = frameTime();
      int n = 1 + pick(8);
      note("frames " + std::to_string(n) + " of " + std::to_string(dt));
      for (int i = 0; i < n; ++i) frame(dt);
    } else if (k < 93) {  // a fade to another scene, possibly over a fade already running
      const std::string& s = kScenes[std::size_t(pick(int(kScenes.size())))];
      note("fade to " + s);
      if (auto* f = app::FadeManager::Instance()) f->LoadLevel(s, uniform(0.05f, 0.5f), {0, 0, 0, 1});
      frame(frameTime());
    } else if (k < 97) {  // a scene change at once, whatever is animating
      const std::string& s = kScenes[std::size_t(pick(int(kScenes.size())))];
      note("load " + s);
      app_.engine().loadScene(s);
      frame(frameTime());
    } else {
      note("load a scene that does not exist");
      app_.engine().loadScene("no-such-scene");
      frame(frameTime());
    }
  }

  // A probe in the scene that is up now.
  void probeScene() {
    auto* o = app_.engine().createObject("MonkeyProbe");
    o->addComponent<Probe>()->sceneLoad = app_.engine().sceneLoads();
    probedLoad_ = app_.engine().sceneLoads();
  }

  void fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
  }

  void check() {
    auto& e = app_.engine();
    if (e.sceneLoads() != probedLoad_) {
      // A new scene: the old scene's objects are gone, and this scene holds as many components as
      // on its first visit (nothing piles up across visits).
      if (Probe::alive != 0) fail("a probe of a replaced scene is still alive");
      // The scene's own components are counted apart from those kept across loads (the fader, the
      // sound holder made on the first effect), which must stay few.
      std::size_t n = 0, kept = 0;
      e.forEachComponent([&](platform::Component& c) { ++(c.object().dontDestroyOnLoad() ? kept : n); });
      auto [it, fresh] = baseline_.try_emplace(e.sceneName(), n);
      if (!fresh && n > it->second + 4)
        fail("scene " + e.sceneName() + " holds " + std::to_string(n) + " components after a load, " +
             std::to_string(it->second) + " on its first visit");
      if (kept > 12) fail(std::to_string(kept) + " components kept across scene loads");
      probeScene();
    }
    if (Probe::staleCalls) fail("a component of a replaced scene was called");
    int faders = 0;
    for (auto* f : e.findComponents<app::FadeManager>())
      if (!f->destroyed()) ++faders;
    if (faders != 1) fail(std::to_string(faders) + " faders alive");
    if (e.ads().liveBanners() > 1) fail(std::to_string(e.ads().liveBanners()) + " banners alive");
    if (app::Util::resultTexture.use_count() > 3)
      fail("the capture texture has " + std::to_string(app::Util::resultTexture.use_count()) + " holders");
    if (auto* m = e.findComponent<app::Main>(); m && m->started()) {
      if (m->gameQ < 0 || m->gameQ > 3) fail("quarter index " + std::to_string(m->gameQ));
      for (auto* a : {&m->scoreSL, &m->scoreSR, &m->scoreAL, &m->scoreAR})
        for (int v : *a)
          if (v < 0) fail("a score of " + std::to_string(v));
      if (m->txtQ) {
        const std::string& q = m->txtQ->text();
        if (q != "1" && q != "2" && q != "3" && q != "4") fail("the quarter reads \"" + q + "\"");
      }
      for (auto* t : {m->txtPointL, m->txtPointR})
        if (t && (t->text().empty() || t->text()[0] == '-')) fail("a total reads \"" + t->text() + "\"");
    }
  }

  std::mt19937 rng_;
  unsigned seed_;
  TestApp& app_;
  std::deque<std::string> log_;
  std::string failure_;
  std::map<std::string, std::size_t> baseline_;
  unsigned long frames_ = 0, events_ = 0;
  int probedLoad_ = -1;
};

TEST(Monkey, RandomInputOnEveryScreenKeepsTheInvariants) {
  const unsigned seed = envNumber("MONKEY_SEED", 20261223u);  // fixed, so every CI run is the same
  const unsigned events = envNumber("MONKEY_EVENTS", 3000);
  std::printf("Monkey: seed %u (replay with MONKEY_SEED=%u), %u events\n", seed, seed, events);
  TestAppOptions opts;
  opts.width = 216;
  opts.height = 384;
  opts.render = true;
  TestApp app(opts);
  Probe::alive = 0;
  Probe::staleCalls = 0;
  std::mt19937 first(seed);
  ASSERT_TRUE(app.load(kScenes[first() % kScenes.size()]));
  Monkey monkey(seed, app);
  bool ok = monkey.run(events);
  std::printf("Monkey: %lu events, %lu frames, %d scene loads, scenes visited:", monkey.events(), monkey.frames(),
              monkey.loads());
  for (auto& [name, n] : monkey.baseline()) std::printf(" %s(%zu components)", name.c_str(), n);
  std::printf("\n");
  EXPECT_TRUE(ok) << "seed " << seed << ": " << monkey.failure() << "\nlast events:\n" << monkey.lastEvents();
}

}  // namespace
