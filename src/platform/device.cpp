/*
 * Carries out requests to the device: screen sleep, vibration, opening pages and sharing files.
 * The request is recorded as an event, then goes to the matching callback in services_ if one is
 * set. Without one, desktop mode falls back on SDL or a helper program for sleep, pages and
 * sharing, and in other modes only the record and the log line remain.
 */
#include "platform/device.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/log.h"

extern char** environ;

namespace platform {
namespace {

// Starts a program with an argument vector (no shell) and does not wait for it.
bool spawnDetached(const std::vector<std::string>& args) {
#ifdef __EMSCRIPTEN__
  (void)args;
  return false;  // a page starts no programs
#else
  // The pointers in argv refer into the strings of args, so they hold only while args does; the
  // closing null marks the end of the vector.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns the error number itself, so zero here means the program
  // was started, not that it succeeded.
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return false;
  // Reap it in the background so it leaves no zombie.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
  return true;
#endif
}

}  // namespace

Device::Device(Mode mode, std::string dataDir, std::string cacheDir, unsigned seed)
    : mode_(mode), dataDir_(std::move(dataDir)), cacheDir_(std::move(cacheDir)), rng_(seed) {}

void Device::setSleepTimeout(int value) {
  sleepTimeout_ = value;
  record({DeviceEvent::Kind::SleepTimeout, "", value});
  if (services_.keepAwake) {
    services_.keepAwake(value == kNeverSleep);
  } else if (mode_ == Mode::Desktop) {
    if (value == kNeverSleep) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }
  log::info(std::string("device: sleep timeout ") + (value == kNeverSleep ? "never sleep" : "system setting"));
}

void Device::vibrate() {
  record({DeviceEvent::Kind::Vibrate, "", 0});
  log::info("device: vibrate");
  if (services_.vibrate) services_.vibrate();
}

void Device::openURL(const std::string& url) {
  record({DeviceEvent::Kind::OpenUrl, url, 0});
  if (services_.openUrl) {
    log::info("device: open page " + url);
    services_.openUrl(url);
  } else if (mode_ == Mode::Desktop) {
    if (SDL_OpenURL(url.c_str()) != 0) log::warning("cannot open " + url + ": " + SDL_GetError());
  } else {
    log::info("device: open page " + url);
  }
}

bool Device::share(const ShareRequest& r) {
  // With an error code given, exists() reports a failed lookup as false instead of throwing.
  std::error_code ec;
  if (!std::filesystem::exists(r.file, ec)) {
    log::error("share: no file to hand over at " + r.file);
    return false;
  }
  record({DeviceEvent::Kind::Share, r.file + "|" + r.subject + "|" + r.text, 0});
  log::info("share: file " + r.file + " subject \"" + r.subject + "\" text \"" + r.text + "\"");
  if (services_.share) {
    services_.share(r);
  } else if (mode_ == Mode::Desktop) {
    // xdg-open is tried only if xdg-email could not be started; a mail helper that starts and then
    // fails does not lead to it.
    if (!spawnDetached({"xdg-email", "--subject", r.subject, "--body", r.text, "--attach", r.file}) &&
        !spawnDetached({"xdg-open", r.file})) {
      log::warning("share: no mail or file handler found for " + r.file);
    }
  }
  return true;
}

std::string Device::version() const { return NETBALL_VERSION; }

float Device::randomRange(float min, float max) {
  std::uniform_real_distribution<float> d(min, max);
  return d(rng_);
}

}  // namespace platform
