#pragma once
// What the desktop says about animations, for the motion choice "follow the system" in a window.
// GNOME keeps it in org.gnome.desktop.interface enable-animations (read with gsettings), GTK in
// gtk-enable-animations of its settings.ini files. Either one saying "no animations" means reduced
// motion; a desktop that says nothing (no gsettings, no schema, no file) means full motion.
//
// Reading the setting starts a program, so it never happens on the frame loop: DesktopMotion reads
// it on a thread of its own at start and again every few seconds (the user may change it while the
// app runs), and the frame loop only loads the last answer.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// Where the setting is read from; tests put fakes here.
struct DesktopMotionSources {
  // The output of `gsettings get org.gnome.desktop.interface enable-animations`, or nothing when it
  // cannot be had (no gsettings, no such schema, a failed or hung run).
  std::function<std::optional<std::string>()> gsettings;
  // GTK's settings.ini files, the user's first.
  std::vector<std::filesystem::path> settingsFiles;
};

// The sources of this machine: gsettings on the PATH, and GTK 3's and 4's settings.ini under
// $XDG_CONFIG_HOME (default ~/.config) and the folders of $XDG_CONFIG_DIRS (default /etc/xdg), then
// /etc.
DesktopMotionSources systemDesktopMotionSources();

// gsettings' answer for a boolean key: "true" or "false" (with white space around it); anything
// else is no answer.
std::optional<bool> parseGsettingsBool(std::string_view output);

// gtk-enable-animations in the [Settings] group of a GTK settings.ini text ("0", "1", "true",
// "false", as GLib's key files write booleans); nothing when the key is not there or not a boolean.
std::optional<bool> parseGtkAnimations(std::string_view iniText);

// Whether the desktop asks for reduced motion: true when gsettings or a settings file says that
// animations are off, false otherwise (on, or nothing said). Reads files of at most 64 KiB.
bool desktopWantsReducedMotion(const DesktopMotionSources& sources);

// Runs a program with an argument vector (never through a shell), its standard output captured, at
// most `limit`; nothing when it cannot be started, fails, or has not finished by then (it is killed).
std::optional<std::string> runForOutput(const std::vector<std::string>& args, std::chrono::milliseconds limit);

class DesktopMotion {
 public:
  // Starts the reading thread; the first answer is there within about the time of one gsettings
  // run. Until then (and if nothing is known) the answer is full motion.
  explicit DesktopMotion(DesktopMotionSources sources,
                         std::chrono::milliseconds every = std::chrono::seconds(5));
  ~DesktopMotion();
  DesktopMotion(const DesktopMotion&) = delete;
  DesktopMotion& operator=(const DesktopMotion&) = delete;

  // The last answer; costs one atomic load.
  bool reducedMotion() const { return reduced_.load(std::memory_order_relaxed); }
  // How many times the setting has been read (for tests that wait for an answer).
  int reads() const { return reads_.load(); }

 private:
  void run();
  DesktopMotionSources sources_;
  std::chrono::milliseconds every_;
  std::atomic<bool> reduced_{false};
  std::atomic<int> reads_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace platform
