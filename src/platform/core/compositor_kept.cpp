// What the compositor keeps of its screens between frames and screens: parts of the screen kept
// to be put back (under tinted elements, the world's tiles), held in the GUI pass's screen while no
// fade uses it, and the drawn forms of pictures, let go once the screen that drew them is left.
#include <algorithm>
#include <cmath>

#include "platform/core/compositor.h"
#include "platform/core/engine.h"
#include "platform/core/render.h"
#include "platform/core/ui.h"
#include "platform/rendering/renderer.h"
#include "platform/rendering/sprite.h"
#include "platform/rendering/texture.h"

namespace platform {

namespace {
bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
}  // namespace

Renderer& Compositor::guiScreen() {
  if (!guiRenderer_) guiRenderer_ = std::make_unique<Renderer>(screenWidth(), screenHeight(), engine_.config().fontDir);
  return *guiRenderer_;
}

namespace {
// The first pixel of a whole-pixel area (bottom-left origin) in a picture's rows (top row first).
const std::uint32_t* pixelAt(const Texture& t, const Rect& area) {
  const int x = std::max(0, int(std::floor(area.x)));
  const int top = std::max(0, t.height() - int(std::ceil(area.y + area.h)));
  return reinterpret_cast<const std::uint32_t*>(t.pixels() + std::size_t(top) * std::size_t(t.pitch())) + x;
}
}  // namespace

void Compositor::keepPixels(const Rect& area, std::vector<std::uint32_t>& own) {
  if (!guiRenderer_) {
    renderer_->takePixels(area, own);
    return;
  }
  // What was kept in the GUI pass's screen where these pixels go is lost.
  std::erase_if(backdrops_, [&](const Backdrop& b) { return &b.pixels != &own && b.pixels.empty() && overlap(b.area, area); });
  std::erase_if(worldTiles_, [&](const auto& kv) {
    const auto& [t, px] = kv;
    return &px != &own && px.empty() &&
           overlap(area, Rect{float(t.first * kWorldTile), float(t.second * kWorldTile), float(kWorldTile), float(kWorldTile)});
  });
  std::vector<std::uint32_t>().swap(own);
  renderer_->flush();
  const Texture& screen = renderer_->screen();
  guiRenderer_->putPixels(area, pixelAt(screen, area), screen.pitch() / 4);
  guiScreenLent_ = true;
}

void Compositor::putKeptPixels(const Rect& area, const std::vector<std::uint32_t>& own) {
  if (!own.empty() || !guiRenderer_) {
    renderer_->putPixels(area, own);
    return;
  }
  const Texture& kept = guiRenderer_->screen();
  renderer_->putPixels(area, pixelAt(kept, area), kept.pitch() / 4);
}

void Compositor::dropKeptPixels() {
  backdrops_.clear();
  worldTiles_.clear();
  guiScreenLent_ = false;
}

void Compositor::noteSceneForPictures() {
  if (!renderer_ || engine_.sceneLoads() == picturesLoad_) return;
  picturesLoad_ = engine_.sceneLoads();
  picturesMark_ = renderer_->frameCount();
  leftPicturesPending_ = true;
  newScreenDrawn_ = false;
}

void Compositor::dropLeftPictures(bool drewWhole) {
  // Once the new screen is drawn whole (not in bands still to come), the drawn forms of pictures
  // none of its objects shows, shown or hidden, are the last screen's. The decoded pictures stay
  // with the picture store for a return.
  newScreenDrawn_ = newScreenDrawn_ || drewWhole;
  if (!leftPicturesPending_ || !newScreenDrawn_ || !renderer_ || !partsToDraw_.empty() || worldScaled_ || screenPartial_)
    return;
  std::vector<std::uint64_t> shown;
  auto add = [&](const Texture* t) {
    if (t) shown.push_back(t->uid());
  };
  engine_.forEachComponent([&](Component& c) {
    if (auto* img = dynamic_cast<Image*>(&c); img && img->sprite()) add(img->sprite()->picture.get());
    else if (auto* raw = dynamic_cast<RawImage*>(&c)) add(raw->texture());
    else if (auto* sr = dynamic_cast<SpriteRenderer*>(&c); sr && sr->sprite()) add(sr->sprite()->picture.get());
  });
  renderer_->dropPictureFormsExcept(shown, picturesMark_);
  leftPicturesPending_ = false;
}

}  // namespace platform
