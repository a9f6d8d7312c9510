#pragma once
// Shared helpers of every screen: screen metrics for the 720 x 1280 design size, touch input,
// press feedback, the banner, small helpers, and the last time-up capture.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/ads.h"
#include "platform/core/render.h"
#include "platform/core/scene.h"
#include "platform/rendering/texture.h"

namespace app {

enum class TouchInfo : int { None = 99, Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

class Util {
 public:
  // Screen metrics (computed once by the class-load initialisation).
  static inline float ScreenWidth = 720;
  static inline float ScreenHeight = 1280;
  static inline float ScreenSizeX = 0;
  static inline float ScreenSizeY = 0;
  static inline float CameraSize = 5;

  // The most recent time-up capture; each new capture destroys the previous one first.
  static inline std::shared_ptr<platform::Texture> resultTexture;

  // The class-load initialisation: runs once per run, on the first use of any of the functions
  // below (metrics, then the advertising SDK start and the advertising-id request). Code that reads
  // the metric fields directly calls it first.
  static void ensureInit();

  static TouchInfo GetTouch();
  static platform::Vec3 GetTouchPosition();
  static platform::Vec2 GetTouchScreenPosition();
  static platform::Vec3 GetTouchWorldPosition(platform::Camera* camera);

  // Press feedback: obj shrinks to `size` of its rest scale at once (the frame of the press shows
  // it so) and springs back to the rest scale over `time` seconds with the exponential ease-out,
  // however quickly presses follow each other; with a live `callback` object, the handler
  // `callbackName` of that object's controller runs when the animation ends.
  static void pushAnim(platform::SceneObject* obj, platform::SceneObject* callback, const std::string& callbackName,
                       float size, float time);

  static void bannerViewTop(bool flgNew);
  static void bannerViewBottom(bool flgNew);
  static void bannerDestroy();
  static platform::BannerView* banner() { return bannerView.get(); }

  // AES-256-CBC with a key and iv from PBKDF2-HMAC-SHA1 (password and salt are settings). Both
  // report failure (no settings, malformed Base64, bad padding) as an empty result, never a partial one.
  static std::optional<std::string> Encrypt(const std::string& sourceString);
  static std::optional<std::string> Decrypt(const std::string& sourceString);
  static int calcDigit(int data);
  static std::string getFilePath(const std::string& filename);
  static std::string getTempFilePath(const std::string& filename);
  static std::string getVersion();
  // Sets `text` on `t`, shortened with "…" at the end (never inside a character) so that it fits
  // the width of the text's object; a text that fits is set whole. With `minFontSize`, the text's
  // size first goes down (to no less than that) until it fits. Without a renderer (tests that draw
  // nothing) the text is set whole.
  static void setFittedText(platform::Text* t, const std::string& text, float minFontSize = 0);
  static void changeToTitle();

  static void resetForTests();

 private:
  static void computeMetrics(int W, int H);
  static void startAdvertising();
  static void RequestBanner(platform::AdPosition pos, bool flgNew);
  static void resetMetrics();  // the first-use values of the metrics and the touch position
  static void GenerateKeyFromPassword(int keySize, std::string& key, int blockSize, std::string& iv);
  static inline platform::Vec3 TouchPosition{0, 0, 0};
  static inline std::shared_ptr<platform::BannerView> bannerView;
  static inline platform::AdRequest adReq;
  static inline bool initialised = false;
};

// Fits the viewport of the camera on its object (or the first one below it) to the 9:16 design
// area, centred with bars, once when it comes alive; then it removes itself.
class Aspect : public platform::Behaviour {
 public:
  void awake() override;
  double nextFrameIn() const override { return platform::kNoFrameNeeded; }
};

// A component with two logging entry points that do nothing; the app logs through the platform log.
class DebugLog : public platform::Behaviour {
 public:
  double nextFrameIn() const override { return platform::kNoFrameNeeded; }
  template <class T>
  static void Log(const T&) {}
  template <class T>
  static void ErrLog(const T&) {}
};

}  // namespace app
