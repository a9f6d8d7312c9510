// The banner advertisement: SDK start-up and the advertising id (from the class-load
// initialisation), one banner at the top or bottom that stays until it is destroyed.
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "util/app_settings.h"
#include "util/util.h"

namespace app {

using platform::Engine;

namespace {
const char* trueFalse(bool b) { return b ? "True" : "False"; }
}  // namespace

// Called from ensureInit, which has already found a running engine. Neither request is waited for:
// the advertising id is only logged when its callback runs.
void Util::startAdvertising() {
  Engine& e = Engine::current();
  e.ads().initialize([] {});
  platform::log::warning("### MobileAds.Initialize: started");
  e.ads().requestAdvertisingId([](const std::string& id, bool tracking, const std::string& error) {
    platform::log::info("### advertisingId " + id + " " + trueFalse(tracking) + " " + error);
  });
}

void Util::bannerViewTop(bool flgNew) { RequestBanner(platform::AdPosition::Top, flgNew); }
void Util::bannerViewBottom(bool flgNew) { RequestBanner(platform::AdPosition::Bottom, flgNew); }

// With flgNew false an existing banner stays as it is, even when `pos` asks for the other edge;
// pass true to move it. Otherwise the old banner is destroyed before the new one is created, so
// Util holds one at a time.
void Util::RequestBanner(platform::AdPosition pos, bool flgNew) {
  ensureInit();
  platform::log::warning("### Banner: Init");
  if (!flgNew && bannerView) {
    platform::log::warning(std::string("### Banner: Stop ") + trueFalse(flgNew) + " " + bannerView->toString());
    return;
  }
  bannerDestroy();
  Engine& e = Engine::current();
  bannerView = e.ads().createBanner(appSettings().adUnitId, platform::AdSize::banner(), pos);
  adReq = platform::AdRequest::Builder().build();
  bannerView->loadAd(adReq);
  platform::log::warning("### Banner: Start");
}

// Does nothing without a banner, so it can be called repeatedly. Pointers obtained from banner()
// before this call must not be used after it.
void Util::bannerDestroy() {
  ensureInit();
  if (!bannerView) return;
  bannerView->destroy();
  bannerView.reset();
}

}  // namespace app
