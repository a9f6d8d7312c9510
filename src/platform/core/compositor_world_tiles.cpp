// The world's pixels kept in tiles: a part of the UI redrawn over a world that did not change there
// (the coin toss's hint sliding over the court) copies the world from them instead of projecting
// and rasterising every mesh again within its rectangle. The meshes that change on a screen (the
// coin's half turns) are kept out of the tiles: where they are redrawn, the still world is copied
// and only their triangles are drawn over it.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/core/compositor.h"
#include "platform/core/engine.h"
#include "platform/core/render.h"
#include "platform/rendering/renderer.h"

namespace platform {

namespace {
bool meets(const Rect& a, const Rect& b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

// Kept world tiles: at most a quarter of the screen's pixels.
constexpr double kMostWorldTileShare = 0.25;
}  // namespace

bool Compositor::noteWorldMovers(const SceneObject& obj) {
  if (moversLoad_ != engine_.sceneLoads()) {
    worldMovers_.clear();
    moversLoad_ = engine_.sceneLoads();
  }
  bool any = false, added = false;
  std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
    for (auto& c : o.components()) {
      if (c->destroyed()) continue;
      if (auto* m = dynamic_cast<const MeshRenderer*>(c.get())) {
        any = true;
        if (!isMover(m)) {
          worldMovers_.push_back(m);
          added = true;
        }
      }
    }
    for (auto& ch : o.children()) walk(*ch);
  };
  walk(obj);
  // The tiles held the new movers.
  if (added) worldTiles_.clear();
  return any;
}

bool Compositor::isMover(const MeshRenderer* mr) const {
  return moversLoad_ == engine_.sceneLoads() && std::find(worldMovers_.begin(), worldMovers_.end(), mr) != worldMovers_.end();
}

bool Compositor::moversOnTop() const {
  int cameras = 0;
  for (Camera* c : engine_.findComponents<Camera>()) cameras += c->object().activeInHierarchy();
  if (cameras != 1) return false;
  bool still = false, movers = false;
  int stillTop = 0, moversBottom = 0;
  for (MeshRenderer* mr : engine_.findComponents<MeshRenderer>()) {
    if (!mr->object().activeInHierarchy()) continue;
    if (isMover(mr)) {
      moversBottom = movers ? std::min(moversBottom, mr->order) : mr->order;
      movers = true;
    } else {
      stillTop = still ? std::max(stillTop, mr->order) : mr->order;
      still = true;
    }
  }
  return !still || !movers || moversBottom > stillTop;
}

void Compositor::drawStillWorld() {
  if (!firstCameraCoversScreen()) renderer_->clear(Color::black());
  drawWorld(*renderer_, screenWidth(), screenHeight(), 1, WorldPart::Still);
}

void Compositor::takeWorldChanges() {
  if (dirty_ || alwaysRedraw_ || !renderer_) {
    worldTiles_.clear();
    return;
  }
  if (worldRects_.empty()) return;
  std::erase_if(worldTiles_, [&](const auto& kv) {
    const Rect tile{float(kv.first.first * kWorldTile), float(kv.first.second * kWorldTile), float(kWorldTile),
                    float(kWorldTile)};
    return std::any_of(worldRects_.begin(), worldRects_.end(), [&](const Rect& w) { return meets(w, tile); });
  });
}

bool Compositor::drawKeptWorld() {
  const std::optional<Rect> clip = renderer_->baseClip();
  if (!clip) return false;
  // Meshes only: a world sprite is placed by SDL's scaling blitter, whose texels may depend on the
  // clip it is drawn within.
  for (SpriteRenderer* sr : engine_.findComponents<SpriteRenderer>())
    if (sr->object().activeInHierarchy() && sr->sprite()) return false;
  auto cams = engine_.findComponents<Camera>();
  if (std::none_of(cams.begin(), cams.end(), [](Camera* c) { return c->object().activeInHierarchy(); })) return false;
  // Where the still world itself changed it is drawn; the movers are drawn over the tiles only when
  // that gives the whole world's picture.
  for (const Rect& w : worldRects_)
    if (meets(w, *clip)) return false;
  const bool movers = moversLoad_ == engine_.sceneLoads() && !worldMovers_.empty();
  if (movers && !moversOnTop()) return false;
  const int W = screenWidth(), H = screenHeight();
  const int x0 = std::max(0, int(std::floor(clip->x))), x1 = std::min(W, int(std::ceil(clip->x + clip->w)));
  const int y0 = std::max(0, int(std::floor(clip->y))), y1 = std::min(H, int(std::ceil(clip->y + clip->h)));
  if (x1 <= x0 || y1 <= y0) return false;
  const int tx0 = x0 / kWorldTile, tx1 = (x1 - 1) / kWorldTile, ty0 = y0 / kWorldTile, ty1 = (y1 - 1) / kWorldTile;
  std::size_t missing = 0;
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) missing += !worldTiles_.count({tx, ty});
  if (double(worldTiles_.size() + missing) * kWorldTile * kWorldTile > kMostWorldTileShare * double(W) * double(H))
    return false;
  auto tileRect = [&](int tx, int ty) {
    const int x = tx * kWorldTile, y = ty * kWorldTile;
    return Rect{float(x), float(y), float(std::min(kWorldTile, W - x)), float(std::min(kWorldTile, H - y))};
  };
  if (missing > 0) {
    // The missing tiles drawn where they lie in one drawing of the world over the rectangle that
    // holds them all, and read back; the screen there is left as it was.
    int mx0 = tx1, mx1 = tx0, my0 = ty1, my1 = ty0;
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx)
        if (!worldTiles_.count({tx, ty})) mx0 = std::min(mx0, tx), mx1 = std::max(mx1, tx), my0 = std::min(my0, ty), my1 = std::max(my1, ty);
    const Rect lo = tileRect(mx0, my0), hi = tileRect(mx1, my1);
    const Rect all{lo.x, lo.y, hi.x + hi.w - lo.x, hi.y + hi.h - lo.y};
    std::vector<std::uint32_t> saved;
    renderer_->takePixels(all, saved);
    renderer_->setBaseClip(all);
    drawStillWorld();
    for (int ty = my0; ty <= my1; ++ty)
      for (int tx = mx0; tx <= mx1; ++tx)
        if (!worldTiles_.count({tx, ty})) keepPixels(tileRect(tx, ty), worldTiles_[{tx, ty}]);
    renderer_->putPixels(all, saved);
  }
  renderer_->setBaseClip(*clip);
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) {
      const Rect tr = tileRect(tx, ty);
      const int px0 = std::max(x0, int(tr.x)), px1 = std::min(x1, int(tr.x + tr.w));
      const int py0 = std::max(y0, int(tr.y)), py1 = std::min(y1, int(tr.y + tr.h));
      if (px1 <= px0 || py1 <= py0) continue;
      const Rect part{float(px0), float(py0), float(px1 - px0), float(py1 - py0)};
      const std::vector<std::uint32_t>& px = worldTiles_[{tx, ty}];
      if (px.empty()) {
        putKeptPixels(part, px);
      } else {
        // The tile's rows run from its top; the part's top row is py1 - 1.
        const int rowOff = int(tr.y + tr.h) - py1, colOff = px0 - int(tr.x);
        renderer_->putPixels(part, px.data() + std::size_t(rowOff) * std::size_t(tr.w) + std::size_t(colOff), int(tr.w));
      }
    }
  if (movers) drawWorld(*renderer_, W, H, 1, WorldPart::Movers);
  return true;
}

}  // namespace platform
