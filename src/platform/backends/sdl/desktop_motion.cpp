/*
 * Finds out whether the desktop asks for reduced motion and keeps that answer current from a
 * background thread. Each round asks the gsettings command first, run as a child process with a
 * time limit, and then looks through GTK settings files in order of precedence. The parsers return
 * an empty optional when the text gives no answer, which lets the search move on to the next
 * source. The thread publishes its result in an atomic, while the mutex and condition variable
 * serve to stop it promptly.
 */
#include "platform/backends/sdl/desktop_motion.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/log.h"
#include "platform/io/json.h"

extern char** environ;

namespace platform {

namespace {

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;
constexpr std::size_t kMaxOutputBytes = 4096;

}  // namespace

std::optional<bool> parseGsettingsBool(std::string_view output) {
  const std::string_view word = trimmed(output);
  if (word == "true") return true;
  if (word == "false") return false;
  return std::nullopt;
}

// Only keys under [Settings] count. A value that is neither 1, true, 0 nor false leaves an earlier
// answer standing, and the result is empty if none was found.
std::optional<bool> parseGtkAnimations(std::string_view iniText) {
  bool inSettings = false;
  std::optional<bool> found;
  while (!iniText.empty()) {
    const std::size_t end = iniText.find('\n');
    const std::string_view line = trimmed(iniText.substr(0, end));
    // The last line may have no newline; then the whole rest is consumed, which ends the loop.
    iniText.remove_prefix(end == std::string_view::npos ? iniText.size() : end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      inSettings = line == "[Settings]";
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inSettings || eq == std::string_view::npos) continue;
    if (trimmed(line.substr(0, eq)) != "gtk-enable-animations") continue;
    const std::string_view value = trimmed(line.substr(eq + 1));
    // The last one in the file counts, as GLib's key files read them.
    if (value == "1" || value == "true") found = true;
    else if (value == "0" || value == "false") found = false;
  }
  return found;
}

// Returns the child's standard output only if it reached end of file within the limit and the
// child exited with status 0. A failed start, a timeout, too much output or a read error gives an
// empty optional.
std::optional<std::string> runForOutput(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  if (args.empty()) return std::nullopt;
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 onto its standard
  // output does not carry the flag.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read below would not see end of file when the child
  // finishes.
  close(out[1]);
  if (started != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  bool complete = false;
  // A fixed deadline means that interrupted calls and output arriving in small pieces do not
  // extend the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    const int ready = poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    text.append(buf, std::size_t(n));
    if (text.size() > kMaxOutputBytes) break;
  }
  close(out[0]);
  // A child given up on is killed first, so that the wait below, which reaps it, does not last as
  // long as the child would.
  if (!complete) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

DesktopMotionSources systemDesktopMotionSources() {
  DesktopMotionSources s;
  s.gsettings = [] {
    return runForOutput({"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"},
                        std::chrono::seconds(2));
  };
  namespace fs = std::filesystem;
  std::vector<fs::path> folders;
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // HOME/.config stands in only when XDG_CONFIG_HOME is unset or not an absolute path.
  if (configHome && *configHome == '/') folders.emplace_back(configHome);
  else if (home && *home == '/') folders.push_back(fs::path(home) / ".config");
  const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
  const std::string dirs = configDirs && *configDirs ? configDirs : "/etc/xdg";
  // For "/a:/b" the pieces start at 0 and 3; start then becomes 6, past the length of 5, and the
  // loop ends.
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') folders.emplace_back(dir);  // relative entries are ignored
    start = end + 1;
  }
  folders.emplace_back("/etc");
  for (const fs::path& folder : folders)
    for (const char* gtk : {"gtk-3.0", "gtk-4.0"}) s.settingsFiles.push_back(folder / gtk / "settings.ini");
  return s;
}

bool desktopWantsReducedMotion(const DesktopMotionSources& sources) {
  if (sources.gsettings) {
    if (auto out = sources.gsettings()) {
      // Only an explicit false decides here. True, no answer or unreadable output falls through to
      // the files, which can still ask for reduced motion.
      if (parseGsettingsBool(*out) == false) return true;
    }
  }
  // The first file that sets the key decides, the user's before the system's.
  for (const auto& file : sources.settingsFiles) {
    std::string text, problem;
    if (readTextFile(file, kMaxSettingsFileBytes, text, problem) != FileReadStatus::Ok) continue;
    if (auto on = parseGtkAnimations(text)) return !*on;
  }
  return false;
}

// The thread starts during construction and uses the other members at once, so thread_ has to be
// initialised after them.
DesktopMotion::DesktopMotion(DesktopMotionSources sources, std::chrono::milliseconds every)
    : sources_(std::move(sources)), every_(every), thread_([this] { run(); }) {}

DesktopMotion::~DesktopMotion() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting the flag under the mutex keeps the wake-up from falling between the thread's check
    // of stop_ and its sleep. The join still waits for a reading in progress.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DesktopMotion::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // The lock is released while reading, since that can take seconds and the destructor needs the
    // mutex to set stop_.
    lock.unlock();
    const bool reduced = desktopWantsReducedMotion(sources_);
    if (reduced != reduced_.load(std::memory_order_relaxed))
      log::info(reduced ? "motion: the desktop has animations off; following it, motion is reduced"
                        : "motion: the desktop has animations on again; following it, motion is full");
    reduced_.store(reduced, std::memory_order_relaxed);
    ++reads_;
    lock.lock();
    // Sleeps for the interval, but returns early once stop_ is set; the predicate also absorbs
    // spurious wake-ups.
    wake_.wait_for(lock, every_, [this] { return stop_; });
  }
}

}  // namespace platform
