/*
 * Hands out banner views and answers the SDK's asynchronous requests through engine routines. The
 * SDK keeps only weak references, so a view lives as long as its caller holds it; loading and
 * destroying just set flags on the view, which visibleBanner and liveBanners read on each call.
 * Each request gets a holder object of its own, kept across scene loads, that carries the routine
 * until the callback has run.
 */
#include "platform/core/ads.h"

#include "platform/core/engine.h"
#include "platform/base/log.h"

namespace platform {

BannerView::BannerView(std::string adUnitId, AdSize size, AdPosition position, int serial)
    : adUnitId_(std::move(adUnitId)), size_(size), position_(position), serial_(serial) {}

void BannerView::loadAd(const AdRequest&) {
  // Loading after destroy has no effect.
  if (!destroyed_) loaded_ = true;
}
void BannerView::destroy() { destroyed_ = true; }

std::string BannerView::toString() const {
  return "BannerView#" + std::to_string(serial_) + "(" + adUnitId_ + ", " + std::to_string(size_.width) + "x" +
         std::to_string(size_.height) + ", " + (position_ == AdPosition::Top ? "Top" : "Bottom") + ")";
}

void AdSdk::initialize(std::function<void()> onComplete) {
  // The stand-in is ready at once; the completion arrives on a later frame, as from a real SDK.
  auto* holder = engine_.createObject("AdSdkInit");
  engine_.dontDestroyOnLoad(holder);
  // `first` lives in the lambda, hence mutable: the first step only waits, the second calls back
  // and ends. The holder goes after the callback, which may be empty.
  engine_.startRoutine(*holder, makeRoutine([this, holder, cb = std::move(onComplete), first = true]() mutable {
    if (first) {
      first = false;
      return Routine::Resume::NextFrame;
    }
    if (cb) cb();
    engine_.destroy(holder);
    return Routine::Resume::Done;
  }));
}

std::shared_ptr<BannerView> AdSdk::createBanner(const std::string& adUnitId, AdSize size, AdPosition position) {
  auto b = std::make_shared<BannerView>(adUnitId, size, position, ++serial_);
  banners_.push_back(b);
  engine_.markDirty();
  return b;
}

void AdSdk::requestAdvertisingId(std::function<void(const std::string&, bool, const std::string&)> cb) {
  auto* holder = engine_.createObject("AdvertisingIdRequest");
  engine_.dontDestroyOnLoad(holder);
  engine_.startRoutine(*holder, makeRoutine([this, holder, cb = std::move(cb), first = true]() mutable {
    if (first) {
      first = false;
      return Routine::Resume::NextFrame;
    }
    // A desktop has no advertising id; report the zero id with tracking off, as a limited device does.
    if (cb) cb("00000000-0000-0000-0000-000000000000", false, "");
    engine_.destroy(holder);
    return Routine::Resume::Done;
  }));
}

std::shared_ptr<BannerView> AdSdk::visibleBanner() const {
  // Newest first: of three loaded banners with the third destroyed, the second is returned.
  for (auto it = banners_.rbegin(); it != banners_.rend(); ++it)
    if (auto b = it->lock(); b && b->loaded() && !b->destroyedView()) return b;
  return nullptr;
}

void AdSdk::setBannerLook(BannerLook look) {
  look_ = look;
  engine_.markDirty();
}

int AdSdk::liveBanners() const {
  int n = 0;
  // Unlike visibleBanner, this counts views that have not loaded yet.
  for (auto& w : banners_)
    if (auto b = w.lock(); b && !b->destroyedView()) ++n;
  return n;
}

}  // namespace platform
