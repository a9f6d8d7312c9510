/*
 * Runs the logo splash as a state machine on one timer, then asks the fader for the hub. After
 * start() resets the sequence, update() moves proc on by at most one step a frame, and each change
 * of step sets timerf for the next. It rests in DONE once the hub is requested, and a failed load
 * sends it back to LASTWAIT.
 */
#include "navigation/signature.h"

#include <algorithm>
#include <limits>

#include "navigation/fade_manager.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "util/util.h"

namespace app {

Signature::Signature() { ref("cam", cam); }

void Signature::awake() {
  Util::ensureInit();
  if (cam) cam->setOrthographicSize(Util::CameraSize);
}

void Signature::start() {
  // The splash is where a browser's back gesture leaves the app (everywhere else it stays in it).
  engine().input().setBackLeavesApp(true);
  t1 = engine().find("logo01");
  t2 = engine().find("logo02");
  if (!t1 || !t2) platform::log::error("Signature: the scene needs active objects \"logo01\" and \"logo02\"");
  spr2 = t2 ? t2->getComponentInChildren<platform::SpriteRenderer>() : nullptr;
  if (spr2) {
    // Alpha alone is cleared, before the objects are activated; the tint stays for setAlpha() to
    // read back.
    platform::Color c = spr2->color();
    spr2->setColor({c.r, c.g, c.b, 0});
  }
  spr1 = t1 ? t1->getComponentInChildren<platform::SpriteRenderer>() : nullptr;
  if (spr1) {
    platform::Color c = spr1->color();
    spr1->setColor({c.r, c.g, c.b, 0});
  }
  proc = WAIT;
  timerf = 0;
  if (t1) t1->setActive(true);
  if (t2) t2->setActive(true);
}

// Both logos take logo01's tint and the same alpha (above 1 is drawn fully opaque).
void Signature::setAlpha(float a) {
  platform::Color c = spr1 ? spr1->color() : platform::Color{1, 1, 1, 1};
  c.a = a;
  if (spr1) spr1->setColor(c);
  if (spr2) spr2->setColor(c);
}

void Signature::onSceneLoadFailed(const std::string&) {
  // A failed load reported before the hub was requested must not cut the sequence short.
  if (proc != DONE) return;
  proc = LASTWAIT;
  // The negative start stretches LASTWAIT: its 0.2 s mark is reached after 2.2 s the first time,
  // then 4.2 s, 8.2 s and so on up to 60.2 s.
  timerf = -retryDelay;
  retryDelay = std::min(retryDelay * 2, 60.0f);
}

void Signature::update() {
  float dt = engine().deltaTime();
  switch (proc) {
    case WAIT:
      timerf += dt;
      if (timerf >= 0.5f) {
        proc = FADEIN;
        timerf = 0;
      }
      break;
    case FADEIN: {
      timerf += dt;
      // Reduced motion: the logos appear and go at once, and stay as long.
      float a = engine().device().reducedMotion() ? 1.0f : timerf / fadeTime;
      if (a >= 1) {
        a = 1;
        proc = HOLD;
        timerf = 0;
      }
      setAlpha(a);
      break;
    }
    case HOLD:
      timerf += dt;
      if (timerf >= stopTime) {
        proc = FADEOUT;
        // With fadeTime at 0.5, alpha starts at 2 and needs half a second to come down to 1, so
        // the visible fade is the second half.
        timerf = 1.0f;
      }
      break;
    case FADEOUT: {
      timerf -= dt;
      if (engine().device().reducedMotion()) timerf = 0;
      float a = timerf / fadeTime;
      bool ended = timerf <= std::numeric_limits<float>::denorm_min();
      if (ended) a = 0;
      setAlpha(a);
      if (ended) {
        timerf = 0;
        if (t2) t2->setActive(false);
        proc = LASTWAIT;
      }
      break;
    }
    case LASTWAIT:
      timerf += dt;
      if (timerf >= 0.2f) {
        // Set before the request, so later frames do not repeat it and onSceneLoadFailed() accepts
        // its failure.
        proc = DONE;
        timerf = 0;
        if (FadeManager* f = FadeManager::Instance()) f->LoadLevel("select", 0.3f, {0, 0, 0, 1});
      }
      break;
    default:
      break;
  }
}

}  // namespace app
