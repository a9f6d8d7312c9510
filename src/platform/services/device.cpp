#include "platform/services/device.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/base/log.h"

extern char** environ;

namespace platform {
namespace {

#ifndef __EMSCRIPTEN__
// The program's path: `name` itself when it has a slash, else the first executable of that name on
// PATH. Empty when there is none.
std::string findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* env = std::getenv("PATH");
  std::string path = env && *env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A fork in the child of a process with threads: the async-signal-safe form where glibc has it.
pid_t forkInChild() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();
#else
  return fork();
#endif
}

// Starts a program with an argument vector (no shell) without waiting for it to end. A child forks
// the program's process and ends at once; the child is reaped here, and the program, whose parent is
// gone, belongs to init, which reaps it when it ends: no zombie is left behind. Whether the program
// could be started comes back through a pipe that closes on its exec.
bool spawnDetached(const std::vector<std::string>& args, std::string& error) {
  std::string program = findProgram(args.at(0));
  if (program.empty()) {
    error = args[0] + " was not found";
    return false;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  pid_t child = fork();
  if (child < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    close(report[0]);
    pid_t grandchild = forkInChild();
    if (grandchild == 0) {
      execve(program.c_str(), argv.data(), environ);
      int e = errno;
      ssize_t written = write(report[1], &e, sizeof e);
      (void)written;
      _exit(127);
    }
    if (grandchild < 0) {
      int e = errno;
      ssize_t written = write(report[1], &e, sizeof e);
      (void)written;
    }
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int e = 0;
  ssize_t n = 0;
  do n = read(report[0], &e, sizeof e);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == ssize_t(sizeof e)) {
    error = program + ": " + std::strerror(e);
    return false;
  }
  return true;
}
#else
bool spawnDetached(const std::vector<std::string>& args, std::string& error) {
  error = args.at(0) + " cannot be started from a page";
  return false;
}
#endif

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

void Device::restartForUpdate() {
  record({DeviceEvent::Kind::RestartForUpdate, "", 0});
  if (!updateReady_) return;
  log::info("device: restart for the waiting update");
  if (services_.restartForUpdate) services_.restartForUpdate();
}

bool Device::share(const ShareRequest& r) {
  std::error_code ec;
  if (r.file.empty() && !r.text.empty()) {
    record({DeviceEvent::Kind::Share, "|" + r.subject + "|" + r.text, 0});
    log::info("share: text \"" + r.text + "\"");
    if (services_.share) services_.share(r);
    return true;
  }
  if (!std::filesystem::exists(r.file, ec)) {
    log::error("share: no file to hand over at " + r.file);
    return false;
  }
  record({DeviceEvent::Kind::Share, r.file + "|" + r.subject + "|" + r.text, 0});
  log::info("share: file " + r.file + " subject \"" + r.subject + "\" text \"" + r.text + "\"");
  if (services_.share) {
    services_.share(r);
  } else if (mode_ == Mode::Desktop) {
    std::string error;
    // An absolute path, so that a file name cannot read as an option.
    std::string file = std::filesystem::absolute(r.file, ec).string();
    if (ec) file = r.file;
    if (!spawnDetached({"xdg-open", file}, error)) {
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

float Device::randomRange(float min, float max) {
  std::uniform_real_distribution<float> d(min, max);
  return d(rng_);
}

}  // namespace platform
