#pragma once
// Device and application services. On the desktop they act for real (screen-saver inhibitor,
// browser, mail/file handler for sharing); headless and in tests they log what they would do. Every
// call is recorded so tests can check it.
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace platform {

struct ShareRequest {
  std::string file;
  std::string subject;
  std::string text;
};

struct DeviceEvent {
  enum class Kind { Vibrate, OpenUrl, Share, SleepTimeout, ShareLink, Clipboard, RestartForUpdate } kind;
  std::string detail;
  int value = 0;
};

// A backend's own forms of the services (the browser's); an empty member keeps the behaviour below.
struct DeviceServices {
  std::function<void()> vibrate;
  std::function<void(bool keepAwake)> keepAwake;
  std::function<void(const std::string& url)> openUrl;
  std::function<void(const ShareRequest& request)> share;
  std::function<bool(const std::string& text)> copyText;
  std::function<bool()> systemReducedMotion;  // the browser's prefers-reduced-motion
  std::function<void(const std::string& subject, const std::string& url)> shareLink;
  // A newer build of the app is waiting (the browser's service worker has it whole): start it.
  std::function<void()> restartForUpdate;
};

class Device {
 public:
  enum class Mode { Desktop, Headless };
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSetting = -2;

  Device(Mode mode, std::string dataDir, std::string cacheDir, unsigned seed);
  Mode mode() const { return mode_; }
  void setScreenSize(int w, int h) { width_ = w; height_ = h; }
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  void setServices(DeviceServices services) { services_ = std::move(services); }
  void setSleepTimeout(int value);
  int sleepTimeout() const { return sleepTimeout_; }
  void vibrate();
  void openURL(const std::string& url);
  // Hands the file to the system. On the desktop the picture opens in the desktop's default handler:
  // xdg-open with the file as its one argument, started with fork and exec (never through a shell) in
  // a process of its own that nobody has to reap. Returns false when the file does not exist or the
  // handler could not be started.
  // Hands a file on as the platform does (desktop: opens it with its default program; browser: Web
  // Share with the file where files can be shared, else a download). A request with no file and a
  // text shares the text alone (browser: Web Share with the text; desktop: nothing to open).
  bool share(const ShareRequest& request);
  // Hands a link to the system's share (the browser's share sheet, or its clipboard where it has
  // none); on the desktop the link goes to the clipboard. Headless it only logs.
  void shareLink(const std::string& subject, const std::string& url);
  // Puts a text on the clipboard (desktop: SDL's clipboard; headless: logged). False when there is
  // no clipboard to put it on.
  bool copyText(const std::string& text);
  // A newer build of the app has arrived and waits for a restart (the browser's updates); the hub
  // offers it. restartForUpdate() starts it where the platform can, and does nothing elsewhere.
  void setUpdateReady(bool ready) { updateReady_ = ready; }
  bool updateReady() const { return updateReady_; }
  void restartForUpdate();
  const std::string& persistentDataPath() const { return dataDir_; }
  const std::string& temporaryCachePath() const { return cacheDir_; }
  std::string version() const;
  float randomRange(float min, float max);  // uniform in [min, max]
  // Motion: the user's choice, and over it the system's wish when the choice is to follow it (the
  // browser's prefers-reduced-motion, asked each time; in a desktop window the desktop's animation
  // setting as the SDL backend last read it; otherwise what setSystemReducedMotion said, by default
  // full motion). With reduced motion, fades are cuts and nothing pulses,
  // zooms or springs.
  enum class Motion { System = 0, Reduced = 1, Full = 2 };
  void setMotion(Motion m) { motion_ = m; }
  Motion motion() const { return motion_; }
  void setSystemReducedMotion(bool on) { systemReducedMotion_ = on; }
  bool systemReducedMotion() const {
    return services_.systemReducedMotion ? services_.systemReducedMotion() : systemReducedMotion_;
  }
  bool reducedMotion() const {
    return motion_ == Motion::Reduced || (motion_ == Motion::System && systemReducedMotion());
  }
  // The calls above, kept only when recording (tests); a whole match would otherwise pile them up.
  void setRecording(bool on) { recording_ = on; }
  const std::vector<DeviceEvent>& events() const { return events_; }
  void clearEvents() { events_.clear(); }

 private:
  Mode mode_;
  std::string dataDir_, cacheDir_;
  int width_ = 1080, height_ = 2340;
  int sleepTimeout_ = kSystemSetting;
  std::mt19937 rng_;
  bool recording_ = false;
  Motion motion_ = Motion::System;
  bool systemReducedMotion_ = false;
  bool updateReady_ = false;
  DeviceServices services_;
  void record(DeviceEvent e) {
    if (recording_) events_.push_back(std::move(e));
  }
  std::vector<DeviceEvent> events_;
};

}  // namespace platform
