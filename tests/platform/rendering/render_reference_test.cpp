// Every screen and state rendered headless and compared pixel for pixel with the reference renders
// in tests/render/ (720 x 1280), so a change to the drawing code cannot change what the user sees
// unnoticed. A state's frame is the one presented (the banner included), read back as RGB24.
//
// On a difference the test names the state and the number of differing pixels and writes the
// actual render beside the reference (NAME.actual.png). After a deliberate change of the look:
// scripts/render-references (NETBALL_UPDATE_REFERENCES=1 on this test) writes them anew.
//
// The renders depend on the text stack as much as on the code: tests/render/versions.txt records the
// SDL2, SDL2_ttf and FreeType versions and the fonts they were made with, and a state whose build
// renders with others says so first, before any pixel is compared.
#include <SDL.h>
#include <SDL_ttf.h>
#include <openssl/evp.h>

#include <cstring>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cointoss/coin_toss.h"
#include "platform/io/png.h"
#include "platform/core/script.h"
#include "support/test_app.h"

namespace {

constexpr int kW = 720, kH = 1280;
constexpr float kDt = 1.0f / 30.0f;

std::filesystem::path referenceDir() {
  return (std::filesystem::path(NETBALL_SOURCE_ASSETS) / ".." / "tests" / "render").lexically_normal();
}

struct Case {
  const char* name;
  const char* scene;
  std::string script;
  // Frames run after the script until this holds (at most 600), then `extraFrames` more.
  std::function<bool(platform::Engine&)> until = nullptr;
  int extraFrames = 0;
  // Written into the preference store before the scene loads.
  std::vector<std::pair<const char*, int>> stored = {};
};

// The state's name in gtest's messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

int coinProc(platform::Engine& e) {
  auto* c = e.findComponent<app::CoinToss>();
  return c ? c->proc : -1;
}

const char* kThrow = "frames 5\ndown 360 300\nframes 3\nmove 360 340\nframes 1\nmove 360 420\nframes 1\nmove 360 520\nup\nframes 1\n";

// The time window set to 0:20, then the clock started.
const char* kTwentySeconds =
    "wait 1.0\ntap Main.txtTime\nwait 0.3\ntap Time1/ButtonDown\ntap Time2/ButtonDown\ntap Time2/ButtonDown\n"
    "tap Time2/ButtonDown\ntap Time2/ButtonDown\ntap Time2/ButtonDown\ntap Time3/ButtonUp\ntap Time3/ButtonUp\n"
    "wait 0.2\ntap ButtonOK\nwait 0.5\nexpect-text Main.txtTime \"20.00\"\ntap ButtonStart\n";

std::vector<Case> cases() {
  return {
      {"splash-logos", "signature", "wait 1.4"},
      {"splash-start", "signature", "frames 2"},
      {"hub", "select", "wait 0.6"},
      // A newer build waiting: the line under the title.
      {"hub-update-ready", "select", "wait 0.6",
       [](platform::Engine& e) {
         e.device().setUpdateReady(true);
         return true;
       },
       3},
      // Storing fails: the lasting notice over the screen.
      {"scoreboard-not-saving", "main", "wait 1.0",
       [](platform::Engine& e) {
         e.setLastingNotice("Not saving: the browser's storage is full");
         return true;
       },
       3},
      {"fade-hub-out", "select", "wait 0.6\ntap ModeNormal\nframes 5"},
      {"fade-scoreboard-in", "select", "wait 0.6\ntap ModeNormal\nframes 14"},
      {"fade-coin-in", "select", "wait 0.6\ntap ModeCoinToss\nframes 15"},
      {"fade-coin-out", "cointoss", "frames 5\ntap ButtonBack\nframes 6"},
      {"scoreboard", "main", "wait 1.0\ntap PointL\ntap PointR\ntap PointR\nwait 0.4"},
      {"scoreboard-time-window-opening", "main", "wait 1.0\ntap Main.txtTime\nframes 3"},
      {"scoreboard-time-window", "main", "wait 1.0\ntap Main.txtTime\nwait 0.5\ntap Time2/ButtonUp\nwait 0.3"},
      {"scoreboard-running", "main", std::string(kTwentySeconds) + "wait 10.3"},
      {"scoreboard-time-up", "main", std::string(kTwentySeconds) + "wait 20.2"},
      {"scoreboard-time-up-window", "main", std::string(kTwentySeconds) + "wait 20.9"},
      {"scoreboard-break", "main", std::string(kTwentySeconds) + "wait 20.9\ntap ButtonClose\nwait 1.2", nullptr, 0,
       {{"breakSet1", 180}}},
      {"options", "menu", "wait 0.6"},
      {"options-time-window", "menu", "wait 0.6\ntap TimeSet2\nwait 0.4"},
      {"options-break-window", "menu", "wait 0.6\ntap BreakSetHalf\nwait 0.4", nullptr, 0, {{"breakSet2", 300}}},
      {"options-colour-window-opening", "menu", "wait 0.6\ntap ColorL\nframes 9"},
      {"options-name-typing", "menu", "wait 0.6\ntap NameR\ntype \"Kestrels\"\ntap NameL\nframes 3"},
      {"position", "position", "wait 0.4\ntap ButtonC\nwait 0.3"},
      {"position-pulse", "position", "wait 0.4\ntap ButtonC\nwait 1.1"},
      {"coin-idle", "cointoss", "wait 0.6"},
      {"coin-idle-turning", "cointoss", "wait 1.1"},
      {"coin-flight", "cointoss", std::string(kThrow) + "frames 12"},
      {"coin-zoom", "cointoss", kThrow, [](platform::Engine& e) { return coinProc(e) == app::CoinToss::ZOOM; }, 7},
      {"coin-result", "cointoss", kThrow, [](platform::Engine& e) { return coinProc(e) == app::CoinToss::RESULT; }, 5},
  };
}

std::string fileDigest(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "missing";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr)) return "unreadable";
  std::ostringstream hex;
  for (unsigned int i = 0; i < len; ++i) hex << std::hex << std::setw(2) << std::setfill('0') << int(md[i]);
  return hex.str();
}

// One line per part of the text stack: the libraries as linked at run time, each font by content.
std::string renderingVersions() {
  std::ostringstream out;
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  out << "SDL2 " << int(sdl.major) << '.' << int(sdl.minor) << '.' << int(sdl.patch) << '\n';
  const SDL_version* ttf = TTF_Linked_Version();
  out << "SDL2_ttf " << int(ttf->major) << '.' << int(ttf->minor) << '.' << int(ttf->patch) << '\n';
  int ftMajor = 0, ftMinor = 0, ftPatch = 0;
  TTF_GetFreeTypeVersion(&ftMajor, &ftMinor, &ftPatch);
  out << "FreeType " << ftMajor << '.' << ftMinor << '.' << ftPatch << '\n';
  for (const char* font : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}) {
    out << font << " sha256 " << fileDigest(std::filesystem::path(NETBALL_FONT_DIR) / font) << '\n';
  }
  return out.str();
}

const std::filesystem::path& versionsFile() {
  static const std::filesystem::path p = referenceDir() / "versions.txt";
  return p;
}

// Empty when the renders were made with this build's text stack, else what differs, line by line.
std::string versionMismatch() {
  std::ifstream in(versionsFile());
  if (!in) return "\n  no record of what they were made with (" + versionsFile().string() + ")";
  const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string now = renderingVersions();
  if (recorded == now) return "";
  std::istringstream a(recorded), b(now);
  std::string la, lb, out;
  while (true) {
    const bool moreA = bool(std::getline(a, la)), moreB = bool(std::getline(b, lb));
    if (!moreA && !moreB) break;
    if (!moreA) la = "(nothing)";
    if (!moreB) lb = "(nothing)";
    if (la != lb) out += "\n  made with: " + la + "\n  this build: " + lb;
  }
  return out.empty() ? "the record differs in its layout" : out;
}

bool readPng(const std::filesystem::path& p, std::vector<std::uint8_t>& rgb, int& w, int& h) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  return platform::png::decodeRgb24(file.data(), file.size(), rgb, w, h, nullptr);
}

bool writePng(const std::filesystem::path& p, const platform::Texture& t) {
  auto bytes = platform::png::encodeRgb24(t.pixels(), t.width(), t.height(), t.pitch());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out) && !bytes.empty();
}

class RenderReference : public testing::TestWithParam<Case> {};

TEST_P(RenderReference, MatchesTheReferenceRender) {
  const Case& c = GetParam();
  // A data directory of a fixed name per state: the time-up window shows where the picture is saved,
  // so the path is part of the render.
  auto options = testing_support::TestAppOptions::drawing(kW, kH);
  options.dataDir = std::filesystem::temp_directory_path() / ("netball-render-reference-" + std::string(c.name));
  std::filesystem::remove_all(options.dataDir);
  std::filesystem::create_directories(options.dataDir);
  struct RemoveDir {
    std::filesystem::path dir;
    ~RemoveDir() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } removeDir{options.dataDir};
  testing_support::TestApp app(options);
  platform::Engine& e = app.engine();
  for (const auto& [key, value] : c.stored) e.prefs().setInt(key, value);
  ASSERT_TRUE(app.load(c.scene));
  e.setFixedDeltaTime(kDt);
  std::vector<platform::ScriptCommand> cmds;
  std::vector<std::string> errors;
  ASSERT_TRUE(platform::parseScript(c.script, cmds, errors)) << (errors.empty() ? "" : errors.front());
  platform::ScriptRunner runner(e);
  ASSERT_EQ(runner.run(cmds), 0) << c.name << ": " << (runner.failures().empty() ? "" : runner.failures().front());
  if (c.until) {
    int n = 0;
    while (!c.until(e) && n++ < 600) e.runFrame();
    ASSERT_TRUE(c.until(e)) << c.name << ": the state never came";
    for (int i = 0; i < c.extraFrames; ++i) e.runFrame();
  }
  std::shared_ptr<platform::Texture> frame = e.presentedFrame();
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->width(), kW);
  ASSERT_EQ(frame->height(), kH);

  const auto ref = referenceDir() / (std::string(c.name) + ".png");
  const auto actual = referenceDir() / (std::string(c.name) + ".actual.png");
  if (std::getenv("NETBALL_UPDATE_REFERENCES")) {
    std::filesystem::create_directories(referenceDir());
    ASSERT_TRUE(writePng(ref, *frame)) << "cannot write " << ref;
    std::filesystem::remove(actual);
    std::ofstream(versionsFile(), std::ios::binary) << renderingVersions();
    return;
  }
  // A different text stack moves glyph edges everywhere: say so before any pixel difference, so
  // that a library update is not read as a drawing fault (nor re-rendered away unseen).
  static const std::string mismatch = versionMismatch();
  if (!mismatch.empty()) {
    ADD_FAILURE() << "state " << c.name << ": the reference renders were made with another text stack:" << mismatch
                  << "\n  look at the renders (any .actual.png), then re-render with scripts/render-references";
  }
  std::vector<std::uint8_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(readPng(ref, want, w, h)) << c.name << ": no reference render at " << ref
                                        << " (scripts/render-references makes them)";
  ASSERT_EQ(w, kW);
  ASSERT_EQ(h, kH);
  long differing = 0;
  int maxDelta = 0;
  for (int y = 0; y < kH; ++y) {
    const std::uint8_t* got = frame->pixels() + std::size_t(y) * std::size_t(frame->pitch());
    const std::uint8_t* exp = want.data() + std::size_t(y) * std::size_t(kW) * 3;
    for (int x = 0; x < kW; ++x) {
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(got[x * 3 + k]) - int(exp[x * 3 + k])));
      if (d > 0) ++differing;
      maxDelta = std::max(maxDelta, d);
    }
  }
  if (differing > 0) writePng(actual, *frame);
  else std::filesystem::remove(actual);
  EXPECT_EQ(differing, 0) << "state " << c.name << ": " << differing << " of " << kW * kH
                          << " pixels differ from the reference (largest channel difference " << maxDelta
                          << "); the actual render is in " << actual;
}

// The moving world's resolution, the rest of the presentation as it is.
void setMovingWorldScale(platform::Engine& e, float scale) {
  platform::PresentationPolicy policy = e.compositor().policy();
  policy.movingWorldScale = scale;
  e.compositor().setPolicy(policy);
}

// The coin toss thrown by script, with the moving world drawn at half the resolution.
bool throwWithMovingWorld(testing_support::TestApp& app) {
  platform::Engine& e = app.engine();
  if (!app.load("cointoss")) return false;
  e.setFixedDeltaTime(kDt);
  setMovingWorldScale(e, 0.5f);
  std::vector<platform::ScriptCommand> cmds;
  std::vector<std::string> errors;
  if (!platform::parseScript(kThrow, cmds, errors)) return false;
  platform::ScriptRunner runner(e);
  return runner.run(cmds) == 0;
}

// A moving camera's world may be drawn at half the resolution and scaled up (the browser does):
// the frames of the coin's zoom stay close to the full-resolution picture of the same state, the
// UI over them is drawn at full resolution, and once the coin lies still the screen is the
// reference render again, pixel for pixel.
TEST(MovingWorld, HalfResolutionWhileTheCameraMovesFullAtRest) {
  testing_support::TestApp app(testing_support::TestAppOptions::drawing(kW, kH));
  platform::Engine& e = app.engine();
  ASSERT_TRUE(throwWithMovingWorld(app));
  auto rgb = [&] {
    auto t = e.presentedFrame();
    std::vector<std::uint8_t> out;
    for (int y = 0; y < kH; ++y) out.insert(out.end(), t->pixels() + y * t->pitch(), t->pixels() + y * t->pitch() + kW * 3);
    return out;
  };
  int scaled = 0, checked = 0;
  bool zoomBegun = false;
  for (int n = 0; n < 600 && coinProc(e) != app::CoinToss::RESULT; ++n) {
    const bool zooming = coinProc(e) == app::CoinToss::ZOOM;
    e.runFrame();
    if (zooming && !zoomBegun) {
      zoomBegun = true;
      EXPECT_TRUE(e.compositor().worldWasScaled()) << "the zoom's first frame, where the camera moves and its lens changes";
    }
    if (!e.compositor().worldWasScaled()) continue;
    ++scaled;
    if (scaled % 4 != 1) continue;
    // The same state drawn in full: a frame of no time at full resolution.
    auto half = rgb();
    setMovingWorldScale(e, 1);
    e.markDirty();
    app.frame(0.0f);
    auto full = rgb();
    setMovingWorldScale(e, 0.5f);
    long off = 0;
    for (std::size_t i = 0; i < full.size(); ++i) off += std::abs(int(half[i]) - int(full[i])) > 40;
    EXPECT_LT(double(off) / double(full.size()), 0.03) << "zoom frame " << scaled;
    // The back button (UI, top left) is drawn at full resolution over the world.
    long ui = 0;
    for (int y = 20; y < 100; ++y)
      for (int x = 20 * 3; x < 170 * 3; ++x) ui += half[std::size_t(y * kW * 3 + x)] != full[std::size_t(y * kW * 3 + x)];
    EXPECT_EQ(ui, 0) << "zoom frame " << scaled;
    ++checked;
  }
  EXPECT_GE(scaled, 5) << "the zoom's frames are drawn at half resolution";
  EXPECT_GE(checked, 2);
  ASSERT_EQ(coinProc(e), app::CoinToss::RESULT);
  for (int i = 0; i < 5; ++i) e.runFrame();
  EXPECT_FALSE(e.compositor().worldWasScaled());
  std::vector<std::uint8_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(readPng(referenceDir() / "coin-result.png", want, w, h));
  EXPECT_TRUE(rgb() == want) << "at rest the world is drawn in full again";
}

// With drawing in parts (the browser does), the first sharp frame after the zoom comes in bands
// over the scaled picture, each presented as it is drawn: what the presenter put together is then
// the screen, and the screen the reference render. On the way, the world layer a presenter may
// show (the world at its own resolution scaled up, the frame only over the sharp parts) makes up
// the frame exactly, with sharp parts that do not overlap.
TEST(MovingWorld, TheSharpWorldAfterTheMotionComesInBands) {
  testing_support::TestApp app(testing_support::TestAppOptions::drawing(kW, kH));
  platform::Engine& e = app.engine();
  platform::PresentationPolicy policy;
  policy.drawInPartsBudgetMs = 0.0;
  policy.presenterShowsWorldLayer = true;
  e.compositor().setPolicy(policy);
  ASSERT_TRUE(throwWithMovingWorld(app));
  std::vector<std::uint32_t> canvas(std::size_t(kW) * kH, 0);
  auto present = [&] {
    auto parts = e.compositor().presentedParts();
    for (const platform::Rect& r : e.lastRedrawn())
      for (int y = kH - int(r.y + r.h); y < kH - int(r.y); ++y)
        for (int x = int(r.x); x < int(r.x + r.w); ++x)
          canvas[std::size_t(y) * kW + std::size_t(x)] =
              reinterpret_cast<const std::uint32_t*>(parts.scene->pixels() + std::size_t(y) * std::size_t(parts.scene->pitch()))[x];
  };
  present();
  // The page's picture of a scaled frame with the world layer: the frame where it is sharp, else
  // the world's texel as the scaling picks it.
  int layered = 0;
  auto layerMakesUpTheFrame = [&] {
    auto layer = e.compositor().presentedWorldLayer();
    if (!layer) return true;
    ++layered;
    if (!e.compositor().worldWasScaled()) return true;  // the sharp screen coming in bands: checked at the end
    // The screen as the presenter takes it (made only over the sharp parts while the world is
    // scaled), then whole, as a picture of it makes it.
    const platform::Texture& screen = *e.compositor().presentedParts().scene;
    std::vector<std::uint32_t> taken(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&taken[std::size_t(y) * kW], screen.pixels() + std::size_t(y) * std::size_t(screen.pitch()), std::size_t(kW) * 4);
    const platform::Texture& frame = *e.presentedScreen();
    const platform::Texture& world = *layer->world;
    std::vector<int> cover(std::size_t(kW) * kH, 0);
    for (const platform::Rect& r : layer->sharp)
      for (int y = kH - int(r.y + r.h); y < kH - int(r.y); ++y)
        for (int x = int(r.x); x < int(r.x + r.w); ++x) ++cover[std::size_t(y) * kW + std::size_t(x)];
    long off = 0, overlap = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int c = cover[std::size_t(y) * kW + std::size_t(x)];
        overlap += c > 1;
        const std::uint32_t want = reinterpret_cast<const std::uint32_t*>(frame.pixels() + std::size_t(y) * std::size_t(frame.pitch()))[x];
        const int tx = std::min(world.width() - 1, x * world.width() / kW), ty = std::min(world.height() - 1, y * world.height() / kH);
        const std::uint32_t seen = c > 0 ? taken[std::size_t(y) * kW + std::size_t(x)]
                                         : reinterpret_cast<const std::uint32_t*>(world.pixels() + std::size_t(ty) * std::size_t(world.pitch()))[tx];
        off += seen != want;
      }
    EXPECT_EQ(overlap, 0) << "sharp parts overlap";
    EXPECT_EQ(off, 0) << "the world layer and the sharp parts do not make up the frame";
    return off == 0 && overlap == 0;
  };
  int scaled = 0, inParts = 0, afterMotion = 0;
  for (int n = 0; n < 700 && (coinProc(e) != app::CoinToss::RESULT || e.drawingInParts() || afterMotion < 3); ++n) {
    e.runFrame();
    present();
    if (!layerMakesUpTheFrame()) break;
    scaled += e.compositor().worldWasScaled();
    if (scaled > 0 && !e.compositor().worldWasScaled()) {
      inParts += e.drawingInParts();
      afterMotion += !e.drawingInParts();
    }
  }
  EXPECT_GE(scaled, 5);
  EXPECT_GE(inParts, 4) << "the sharp world was drawn at once";
  EXPECT_GE(layered, scaled + inParts);
  ASSERT_FALSE(e.drawingInParts());
  EXPECT_FALSE(e.compositor().presentedWorldLayer()) << "the world layer outlives the sharp screen";
  const platform::Texture& screen = *e.compositor().presentedParts().scene;
  long off = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      off += canvas[std::size_t(y) * kW + std::size_t(x)] !=
             reinterpret_cast<const std::uint32_t*>(screen.pixels() + std::size_t(y) * std::size_t(screen.pitch()))[x];
  EXPECT_EQ(off, 0) << "the bands presented do not make up the screen";
  auto t = e.presentedFrame();
  std::vector<std::uint8_t> got, want;
  for (int y = 0; y < kH; ++y) got.insert(got.end(), t->pixels() + y * t->pitch(), t->pixels() + y * t->pitch() + kW * 3);
  int w = 0, h = 0;
  ASSERT_TRUE(readPng(referenceDir() / "coin-result.png", want, w, h));
  EXPECT_TRUE(got == want) << "at rest the world is drawn in full again";
}

INSTANTIATE_TEST_SUITE_P(EveryState, RenderReference, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
