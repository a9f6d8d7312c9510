/*
 * Carries out the app's requests to the platform: screen sleep, vibration, web pages, clipboard,
 * sharing and random numbers. A request is recorded and logged, and goes to the matching function
 * in services_ when one is set. Without one, SDL or a started program serves it in Desktop mode,
 * while in Headless mode it ends at the log.
 */
#include "platform/services/device.h"

#include <SDL.h>

#include <filesystem>

#include "platform/backends/backend.h"
#include "platform/base/log.h"

namespace platform {

Device::Device(Mode mode, std::string dataDir, std::string cacheDir, unsigned seed)
    : mode_(mode), dataDir_(std::move(dataDir)), cacheDir_(std::move(cacheDir)), rng_(seed) {}

// Only kNeverSleep keeps the screen on. Any other value gives the choice back to the system,
// though sleepTimeout_ and the event keep the value as passed.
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

// The log gets only the size, while the event holds the whole text. A service's answer is returned
// unchanged, in either mode.
bool Device::copyText(const std::string& text) {
  record({DeviceEvent::Kind::Clipboard, text, 0});
  log::info("clipboard: " + std::to_string(text.size()) + " bytes");
  if (services_.copyText) return services_.copyText(text);
  if (mode_ == Mode::Headless) return true;  // no clipboard: the log says what was put there
  if (SDL_SetClipboardText(text.c_str()) != 0) {
    log::warning(std::string("clipboard: cannot put the text there (") + SDL_GetError() + ")");
    return false;
  }
  return true;
}

// The call is recorded even when no update waits, but the service is reached only after
// setUpdateReady(true).
void Device::restartForUpdate() {
  record({DeviceEvent::Kind::RestartForUpdate, "", 0});
  if (!updateReady_) return;
  log::info("device: restart for the waiting update");
  if (services_.restartForUpdate) services_.restartForUpdate();
}

bool Device::share(const ShareRequest& r) {
  std::error_code ec;
  // The empty place before the first bar keeps the event's file|subject|text order: subject A with
  // text B gives "|A|B". A request with neither file nor text goes on to the file check and fails
  // there.
  if (r.file.empty() && !r.text.empty()) {
    record({DeviceEvent::Kind::Share, "|" + r.subject + "|" + r.text, 0});
    log::info("share: text \"" + r.text + "\"");
    if (services_.share) services_.share(r);
    return true;
  }
  // With ec, exists() does not throw, and an error counts as a missing file. The check precedes
  // record(), so a refused file leaves no event.
  if (!std::filesystem::exists(r.file, ec)) {
    log::error("share: no file to hand over at " + r.file);
    return false;
  }
  record({DeviceEvent::Kind::Share, r.file + "|" + r.subject + "|" + r.text, 0});
  log::info("share: file " + r.file + " subject \"" + r.subject + "\" text \"" + r.text + "\"");
  // The service returns nothing, so true means handed over, not that the sharing was completed.
  if (services_.share) {
    services_.share(r);
  } else if (mode_ == Mode::Desktop) {
    std::string error;
    // An absolute path, so that a file name cannot read as an option.
    std::string file = std::filesystem::absolute(r.file, ec).string();
    // On an error absolute() gives an empty path, so the path is used as it came.
    if (ec) file = r.file;
    if (!backend::startProgram({"xdg-open", file}, error)) {
      log::warning("share: the picture " + r.file + " could not be opened: " + error);
      return false;
    }
  }
  return true;
}

void Device::shareLink(const std::string& subject, const std::string& url) {
  record({DeviceEvent::Kind::ShareLink, subject + "|" + url, 0});
  log::info("share: link \"" + subject + "\" " + url);
  if (services_.shareLink) {
    services_.shareLink(subject, url);
  } else if (mode_ == Mode::Desktop) {
    if (SDL_SetClipboardText(url.c_str()) == 0) log::info("share: the link is on the clipboard");
    else log::warning(std::string("share: the link could not be put on the clipboard: ") + SDL_GetError());
  }
}

std::string Device::version() const { return NETBALL_VERSION; }

// All draws share the generator seeded in the constructor, so their order affects the results. min
// must not exceed max.
float Device::randomRange(float min, float max) {
  std::uniform_real_distribution<float> d(min, max);
  return d(rng_);
}

}  // namespace platform
