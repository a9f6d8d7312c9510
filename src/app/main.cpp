// netball-scoreboard: the command line, the backend, the scene table and the start scene.
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "scoreboard/main.h"
#include "scoreboard/match_history.h"
#include "app/command_line.h"
#include "app/registry.h"
#include "platform/core/engine.h"
#include "platform/backends/backend.h"
#include "platform/base/log.h"
#include "platform/core/script.h"
#include "scoreboard/live_session.h"
#include "settings/global_status.h"
#include "util/app_settings.h"
// The backend this build links (its library names its header): platform::Backend.
#include NETBALL_BACKEND_HEADER
using Backend = platform::Backend;

namespace {

const char* kStartScene = "signature";

void usage() {
  std::printf(
      "netball-scoreboard %s: the score and game clock of a netball match\n"
      "\n"
      "usage: netball-scoreboard [options]\n"
      "  --headless           no display: offscreen rendering, audio to a null device; services that\n"
      "                       reach outside the app (pages, sharing, vibration) only log\n"
      "  --screen WxH         the phone screen in pixels, each side 16 to 8192 (default 1080x2340)\n"
      "  --platform P         android (default; the back key works) or desktop\n"
      "  --data-dir DIR       where prefs.json and the capture ss.png live (default: the per-user\n"
      "                       directory of SDL_GetPrefPath)\n"
      "  --settings FILE      the maker's settings (privacy-policy page, store link, ad-unit id,\n"
      "                       encryption password and salt); default assets/settings.json\n"
      "  --script FILE        drive the app with a script (see README; at most 1 MiB; a FIFO is\n"
      "                       waited for); exits 1 if a line fails\n"
      "  --fixed-dt S         every frame lasts S seconds of app time (0.001 to 1), as fast as the\n"
      "                       CPU allows\n"
      "  --scene NAME         start in another scene than \"%s\"\n"
      "  --mode M             open the scoreboard in scoring mode M (normal, simple or fast5) at once\n"
      "  --assets DIR         the asset folder (default: the one the binary was built from)\n"
      "  --seed N             seed of the app's random numbers (0 to 4294967295). Without it, a run\n"
      "                       with --fixed-dt uses the fixed seed %u, so a headless --fixed-dt run\n"
      "                       with the same script, options, assets and files repeats exactly (the\n"
      "                       same frames, texts, screenshots and coin tosses); every other run\n"
      "                       (windowed, or in real time) is seeded from the system's entropy\n"
      "  --live-broker URL    the MQTT broker of live follow (mqtt://, mqtts://, ws:// or wss://),\n"
      "                       instead of the settings' liveBrokerUrl\n"
      "  --follow ID.KEY      follow a match live (read-only scoreboard) from the broker of\n"
      "                       --live-broker; ID.KEY is what a follow link carries after #follow=\n"
      "  --live-site URL      the site the follow link opens (default: the settings' liveSiteUrl)\n"
      "  --ad-placeholder     developer look: the banner as a marked test placeholder (by default,\n"
      "                       with no ad network, a quiet strip keeps the banner's place)\n"
      "  --version            print the version\n"
      "  --help               this text\n"
      "\n"
      "SIGINT and SIGTERM end the run at the next frame, as closing the window does; a script they\n"
      "cut short (or the wait for a FIFO script's writer) ends with status 128 + the signal's number.\n",
      NETBALL_VERSION, kStartScene, app::cli::kDefaultSeed);
}

// SIGINT and SIGTERM end every loop at its next turn: the frame loops ask the engine, the wait for a
// script's writer asks the same flag. Without SA_RESTART, a blocking call they interrupt returns.
void onStopSignal(int signo) { platform::Engine::requestQuitFromSignal(signo); }
void installStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

// The status of a run that a signal ended: 128 + its number, as shells report it.
int stoppedStatus() {
  int sig = platform::Engine::quitSignal();
  return sig > 0 ? 128 + sig : 1;
}

void fail(const std::string& message) {
  std::fprintf(stderr, "netball-scoreboard: %s\n", platform::log::printable(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  installStopSignals();
  bool headless = false;
  bool seedGiven = false;
  platform::EngineConfig cfg;
  cfg.prefTextKeys = app::GlobalStatus::prefTextKeys();
  std::string dataDir, scriptFile, settingsFile, scene = kStartScene, assets;
  float fixedDt = 0;
  bool adPlaceholder = false;
  std::string liveBroker, followTarget, liveSite;
  bool liveBrokerGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        fail(a + " needs " + what);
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
      std::string error;
      auto size = app::cli::parseScreenSize(next("WxH"), error);
      if (!size) {
        fail(error);
        return 2;
      }
      cfg.screenWidth = size->first;
      cfg.screenHeight = size->second;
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
      std::string error;
      auto dt = app::cli::parseFixedDt(next("seconds"), error);
      if (!dt) {
        fail(error);
        return 2;
      }
      fixedDt = *dt;
    } else if (a == "--scene") {
      scene = next("a scene name");
    } else if (a == "--mode") {
      // Straight to the scoreboard in that scoring mode (the installed app's shortcuts).
      std::string m = next("normal, simple or fast5");
      if (m == "normal") app::GlobalStatus::scoreMode = app::GlobalStatus::NORMAL;
      else if (m == "simple") app::GlobalStatus::scoreMode = app::GlobalStatus::SIMPLE;
      else if (m == "fast5") app::GlobalStatus::scoreMode = app::GlobalStatus::FAST5;
      else {
        fail("mode must be normal, simple or fast5");
        return 2;
      }
      scene = "main";
    } else if (a == "--assets") {
      assets = next("a directory");
    } else if (a == "--live-broker") {
      liveBroker = next("a broker address");
      liveBrokerGiven = true;
    } else if (a == "--live-site") {
      liveSite = next("the site's address");
    } else if (a == "--follow") {
      followTarget = next("ID.KEY");
      if (!app::live::setFollowTarget(followTarget)) {
        fail("--follow needs the ID.KEY of a follow link (a 22-character id, a dot and the match's key)");
        return 2;
      }
    } else if (a == "--ad-placeholder") {
      adPlaceholder = true;
    } else if (a == "--seed") {
      std::string error;
      auto seed = app::cli::parseSeed(next("a number"), error);
      if (!seed) {
        fail(error);
        return 2;
      }
      cfg.seed = *seed;
      seedGiven = true;
    } else {
      fail("unknown option \"" + a + "\" (see --help)");
      return 2;
    }
  }

  // The script is read whole before anything starts: a bad file stops the run before a window opens.
  std::string scriptText;
  if (!scriptFile.empty()) {
    std::string error;
    if (!platform::readScriptFile(scriptFile, scriptText, error)) {
      fail(error);
      return platform::Engine::quitSignal() ? stoppedStatus() : 1;
    }
  }
  // Fixed-length frames without a seed repeat with the default one; everything else gets entropy.
  if (!seedGiven && fixedDt > 0) cfg.seed = app::cli::kDefaultSeed;
  if (!seedGiven && fixedDt <= 0) {
    try {
      cfg.seed = std::random_device{}();
    } catch (const std::exception&) {  // no entropy source: the clock differs from run to run too
      cfg.seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    platform::log::info("random numbers seeded from the system: " + std::to_string(cfg.seed) +
                        " (--seed repeats them)");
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
  if (liveBrokerGiven) {
    std::string problem;
    if (!platform::parseBrokerUrl(liveBroker, platform::backend::opensSockets(), problem)) {
      fail("--live-broker: " + problem);
      return 2;
    }
    app::live::setBrokerOverride(liveBroker);
  }
  if (!liveSite.empty()) {
    if (app::isWebAddress(liveSite)) app::mutableAppSettings().liveSiteUrl = liveSite;
    else fail("--live-site must be an http(s) address; the settings' site stays");
  }
  if (app::live::followMode()) {
    std::string problem;
    if (!app::live::broker(problem)) {
      fail("--follow needs a broker (--live-broker URL or liveBrokerUrl in the settings): " + problem);
      return 2;
    }
    scene = "main";  // the follower's board
  }

  if (const char* off = std::getenv("NETBALL_BENCH_NO_HISTORY"); off && std::string(off) == "1")
    app::Main::keepHistory = false;
  // However the run ends (the window closed, the script through, SIGINT or SIGTERM), the match
  // history's last writes reach the disk before the process goes.
  struct FlushHistory {
    ~FlushHistory() { app::MatchHistory::flushAll(); }
  } flushHistory;
  std::unique_ptr<platform::Engine> engine;
  try {
    engine = std::make_unique<platform::Engine>(cfg);
  } catch (const std::exception& e) {
    fail(std::string("cannot start: ") + e.what());
    return 1;
  }
  if (fixedDt > 0) engine->setFixedDeltaTime(fixedDt);
  if (adPlaceholder) engine->ads().setBannerLook(platform::BannerLook::Placeholder);
  app::registerControllers(engine->registry());
  auto backend = std::make_unique<Backend>(*engine, headless);
  std::string err;
  if (!backend->open(err)) {
    fail(err);
    return 1;
  }
  // The stored display settings (motion, theme) hold from the first screen on, whichever it is.
  app::GlobalStatus::loadData();
  if (!engine->loadSceneNow(scene, &err)) {
    fail(err);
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

  int status = 0;
  if (!scriptFile.empty()) {
    std::vector<platform::ScriptCommand> cmds;
    std::vector<std::string> errors;
    platform::parseScript(scriptText, cmds, errors);
    scriptText = std::string();
    for (auto& e : errors) std::fprintf(stderr, "script %s\n", e.c_str());
    platform::ScriptRunner runner(*engine);
    int failed = runner.run(cmds);
    status = (failed > 0 || !errors.empty()) ? 1 : 0;
    // A script that a signal cut short did not run through.
    if (platform::Engine::quitSignal()) return stoppedStatus();
    if (status == 0) platform::backend::reportScriptOutcome("script: passed");
    else if (!runner.failures().empty()) platform::backend::reportScriptOutcome(runner.failures().back());
    else platform::backend::reportScriptOutcome("script " + errors.back());
    if (headless || runner.quitRequested()) return status;
  }
  // The page runs the frames after main has been left (the browser owns the loop, and leaving
  // main unwinds its locals): the engine and the backend live on outside it. In the window a
  // signal asks the loop to quit, as closing the window does.
  static std::unique_ptr<platform::Engine> runEngine;
  static std::unique_ptr<Backend> runBackend;
  runEngine = std::move(engine);
  runBackend = std::move(backend);
  runBackend->run([] { return !runEngine->quitRequested() && !runBackend->quitRequested(); });
  // The window's loop came back: both end here, in the order they were made in reverse.
  runBackend.reset();
  runEngine.reset();
  return status;
}
