// netball-scoreboard: the command line, the backend, the scene table and the start scene.
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/registry.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/script.h"
#include "util/app_settings.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/backend.h"
using Backend = platform::WebBackend;
#else
#include "platform/sdl/backend.h"
using Backend = platform::SdlBackend;
#endif

namespace {

const char* kStartScene = "signature";

void usage() {
  std::printf(
      "netball-scoreboard %s: the score and game clock of a netball match\n"
      "\n"
      "usage: netball-scoreboard [options]\n"
      "  --headless           no display: offscreen rendering, audio to a null device; services that\n"
      "                       reach outside the app (pages, sharing, vibration) only log\n"
      "  --screen WxH         the phone screen in pixels (default 1080x2340)\n"
      "  --platform P         android (default; the back key works) or desktop\n"
      "  --data-dir DIR       where prefs.json and the capture ss.png live (default: the per-user\n"
      "                       directory of SDL_GetPrefPath)\n"
      "  --settings FILE      the maker's settings (privacy-policy page, store link, ad-unit id,\n"
      "                       encryption password and salt); default assets/settings.json\n"
      "  --script FILE        drive the app with a script (see README); exits 1 if a line fails\n"
      "  --fixed-dt S         every frame lasts S seconds of app time, as fast as the CPU allows\n"
      "  --scene NAME         start in another scene than \"%s\"\n"
      "  --assets DIR         the asset folder (default: the one the binary was built from)\n"
      "  --seed N             seed of the app's random numbers\n"
      "  --version            print the version\n"
      "  --help               this text\n",
      NETBALL_VERSION, kStartScene);
}

bool parseSize(const std::string& s, int& w, int& h) {
  auto x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    w = std::stoi(s.substr(0, x));
    h = std::stoi(s.substr(x + 1));
  } catch (...) {
    return false;
  }
  return w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
}

volatile std::sig_atomic_t gStop = 0;

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  platform::EngineConfig cfg;
  std::string dataDir, scriptFile, settingsFile, scene = kStartScene, assets;
  float fixedDt = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "netball-scoreboard: %s needs %s\n", a.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (a == "--version") {
      std::printf("netball-scoreboard %s\n", NETBALL_VERSION);
      return 0;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--screen") {
      std::string s = next("WxH");
      if (!parseSize(s, cfg.screenWidth, cfg.screenHeight)) {
        std::fprintf(stderr, "netball-scoreboard: bad screen size \"%s\" (expected e.g. 1080x2340)\n", s.c_str());
        return 2;
      }
    } else if (a == "--platform") {
      cfg.platform = next("android or desktop");
      if (cfg.platform != "android" && cfg.platform != "desktop") {
        std::fprintf(stderr, "netball-scoreboard: platform must be android or desktop\n");
        return 2;
      }
    } else if (a == "--data-dir") {
      dataDir = next("a directory");
    } else if (a == "--settings") {
      settingsFile = next("a file");
    } else if (a == "--script") {
      scriptFile = next("a file");
    } else if (a == "--fixed-dt") {
      std::string s = next("seconds");
      char* end = nullptr;
      fixedDt = std::strtof(s.c_str(), &end);
      if (!end || *end || !(fixedDt > 0 && fixedDt <= 1)) {
        std::fprintf(stderr, "netball-scoreboard: --fixed-dt takes seconds between 0 and 1\n");
        return 2;
      }
    } else if (a == "--scene") {
      scene = next("a scene name");
    } else if (a == "--assets") {
      assets = next("a directory");
    } else if (a == "--seed") {
      cfg.seed = unsigned(std::strtoul(next("a number").c_str(), nullptr, 10));
    } else {
      std::fprintf(stderr, "netball-scoreboard: unknown option \"%s\" (see --help)\n", a.c_str());
      return 2;
    }
  }

  Backend::prepare(headless);
  if (assets.empty()) {
    const char* env = std::getenv("NETBALL_ASSETS");
    assets = env ? env : NETBALL_SOURCE_ASSETS;
  }
  cfg.assetDir = assets;
  if (dataDir.empty()) {
    char* p = SDL_GetPrefPath("Quorvel", "NetballScoreboard");
    dataDir = p ? p : ".";
    SDL_free(p);
  }
  cfg.dataDir = dataDir;
  cfg.deviceMode = headless ? platform::Device::Mode::Headless : platform::Device::Mode::Desktop;
  cfg.virtualTime = fixedDt > 0;
  app::loadAppSettings(settingsFile.empty() ? cfg.assetDir / "settings.json" : std::filesystem::path(settingsFile));

  std::unique_ptr<platform::Engine> engine;
  try {
    engine = std::make_unique<platform::Engine>(cfg);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "netball-scoreboard: cannot start: %s\n", e.what());
    return 1;
  }
  if (fixedDt > 0) engine->setFixedDeltaTime(fixedDt);
  app::registerControllers(engine->registry());
  Backend backend(*engine, headless);
  std::string err;
  if (!backend.open(err)) {
    std::fprintf(stderr, "netball-scoreboard: %s\n", err.c_str());
    return 1;
  }
  if (!engine->loadSceneNow(scene, &err)) {
    std::fprintf(stderr, "netball-scoreboard: %s\n", err.c_str());
    return 1;
  }
  // NETBALL_TIMING=1: timing lines on stderr for the start-up and clock benchmarks (scripts/bench):
  // the wall time (Unix epoch, microseconds) of the first presented frame and of every log line.
  if (const char* timing = std::getenv("NETBALL_TIMING"); timing && std::string(timing) == "1") {
    auto epochMicros = [] {
      return (long long)std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
    auto present = engine->onPresent;
    auto first = std::make_shared<bool>(true);
    engine->onPresent = [present, first, epochMicros] {
      if (present) present();
      if (*first) {
        *first = false;
        std::fprintf(stderr, "timing: first-frame %lld\n", epochMicros());
      }
    };
    platform::log::addSink([epochMicros](platform::log::Level, const std::string& line) {
      std::fprintf(stderr, "timing: log %lld %s\n", epochMicros(), line.c_str());
    });
  }
  std::signal(SIGINT, [](int) { gStop = 1; });
  std::signal(SIGTERM, [](int) { gStop = 1; });

  int status = 0;
  if (!scriptFile.empty()) {
    std::ifstream in(scriptFile);
    if (!in) {
      std::fprintf(stderr, "netball-scoreboard: cannot read script %s\n", scriptFile.c_str());
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<platform::ScriptCommand> cmds;
    std::vector<std::string> errors;
    platform::parseScript(ss.str(), cmds, errors);
    for (auto& e : errors) std::fprintf(stderr, "script %s\n", e.c_str());
    platform::ScriptRunner runner(*engine);
    int failed = runner.run(cmds);
    status = (failed > 0 || !errors.empty()) ? 1 : 0;
#ifdef __EMSCRIPTEN__
    // The page's last word on the script, for whoever drives the browser.
    if (status == 0) std::printf("script: passed\n");
    else if (!runner.failures().empty()) std::printf("%s\n", runner.failures().back().c_str());
    else std::printf("script %s\n", errors.back().c_str());
    std::fflush(stdout);
#endif
    if (headless || runner.quitRequested()) return status;
  }
#ifdef __EMSCRIPTEN__
  backend.run([&] { return !engine->quitRequested() && !backend.quitRequested(); });
#else
  while (!gStop && !engine->quitRequested() && !backend.quitRequested()) engine->runFrame();
#endif
  return status;
}
