#pragma once
// A stand-in for a banner-advertising SDK, called the way a real one is: initialise with a
// completion, create a banner view of a standard size at the top or bottom for an ad-unit id, load
// a request, destroy. It serves no ads: where no ad network is present the banner keeps its place
// over every scene as a quiet strip; the developer look marks it as a test placeholder instead.
// The advertising id arrives asynchronously, on a later frame.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Engine;

struct AdSize {
  int width = 320, height = 50;  // density-independent units
  static AdSize banner() { return {}; }
};
enum class AdPosition { Top, Bottom };
// How a banner without an ad network is drawn: a plain strip that keeps the banner's space, or the
// marked test placeholder (a developer option).
enum class BannerLook { Quiet, Placeholder };
struct AdRequest {
  class Builder {
   public:
    AdRequest build() const { return {}; }
  };
};

class BannerView {
 public:
  BannerView(std::string adUnitId, AdSize size, AdPosition position, int serial);
  void loadAd(const AdRequest& request);
  void destroy();
  bool loaded() const { return loaded_; }
  bool destroyedView() const { return destroyed_; }
  AdPosition position() const { return position_; }
  AdSize size() const { return size_; }
  const std::string& adUnitId() const { return adUnitId_; }
  std::string toString() const;  // the view's text form

 private:
  std::string adUnitId_;
  AdSize size_;
  AdPosition position_;
  int serial_;
  bool loaded_ = false;
  bool destroyed_ = false;
};

class AdSdk {
 public:
  explicit AdSdk(Engine& engine) : engine_(engine) {}
  void initialize(std::function<void()> onComplete);
  std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size, AdPosition position);
  // Asks for the advertising id; the callback runs on a later frame.
  void requestAdvertisingId(std::function<void(const std::string& id, bool tracking, const std::string& error)> cb);
  // The banner on screen (the most recent one created and loaded, not destroyed), or nullptr.
  std::shared_ptr<BannerView> visibleBanner() const;
  int liveBanners() const;
  void setBannerLook(BannerLook look);
  BannerLook bannerLook() const { return look_; }

 private:
  Engine& engine_;
  std::vector<std::weak_ptr<BannerView>> banners_;
  int serial_ = 0;
  BannerLook look_ = BannerLook::Quiet;
};

}  // namespace platform
