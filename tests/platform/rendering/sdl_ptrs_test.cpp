// The handle holders: every SDL, SDL_ttf and mixer handle is freed by the holder that owns it, once,
// on every path (the end of a scope, a move, a conversion that replaces it, a failed open). The
// surfaces' reference counts show a free directly; the rest shows under the address sanitizer's
// leak check.
#include "platform/rendering/sdl_ptrs.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backends/sdl/backend.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/rendering/renderer.h"
#include "platform/rendering/texture.h"
#include "platform/services/audio.h"

namespace {

using platform::SdlSurfacePtr;

// A surface with a second reference held by `keep`: its count reads 2 while the holder under test
// still owns it, and 1 once that holder has freed it.
struct WatchedSurface {
  SdlSurfacePtr keep;
  SDL_Surface* raw = nullptr;
  explicit WatchedSurface(Uint32 format = SDL_PIXELFORMAT_ARGB8888)
      : keep(SDL_CreateRGBSurfaceWithFormat(0, 8, 4, SDL_BITSPERPIXEL(format), format)), raw(keep.get()) {
    ++raw->refcount;
  }
  int refs() const { return raw->refcount; }
};

TEST(Holders, ASurfaceIsFreedOnceWhenItsHolderGoes) {
  struct Case {
    const char* name;
    void (*drop)(SdlSurfacePtr& holder);
  };
  const Case cases[] = {
      {"reset", [](SdlSurfacePtr& h) { h.reset(); }},
      {"replaced by another", [](SdlSurfacePtr& h) { h.reset(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888)); }},
      {"moved, then the new owner goes", [](SdlSurfacePtr& h) { SdlSurfacePtr other = std::move(h); }},
      {"assigned over", [](SdlSurfacePtr& h) { h = SdlSurfacePtr(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedSurface s;
    {
      SdlSurfacePtr holder(s.raw);
      ASSERT_EQ(s.refs(), 2);
      c.drop(holder);
      EXPECT_EQ(s.refs(), 1) << "the holder freed its surface";
    }
    EXPECT_EQ(s.refs(), 1) << "and only once";
  }
}

TEST(Holders, AnAdoptedSurfaceIsKeptOrReplacedByItsConversion) {
  struct Case {
    const char* name;
    Uint32 format;
    bool kept;  // the texture holds this very surface (no conversion)
    platform::Texture::Format as;
  };
  const Case cases[] = {
      {"RGB24, kept as it is", SDL_PIXELFORMAT_RGB24, true, platform::Texture::Format::RGB24},
      {"ABGR8888, converted to ARGB", SDL_PIXELFORMAT_ABGR8888, false, platform::Texture::Format::RGBA32},
      {"ARGB8888, converted (a copy)", SDL_PIXELFORMAT_ARGB8888, false, platform::Texture::Format::RGBA32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedSurface s(c.format);
    SDL_FillRect(s.raw, nullptr, SDL_MapRGBA(s.raw->format, 200, 100, 50, 255));
    {
      auto t = platform::Texture::adopt(SdlSurfacePtr(s.raw));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->format(), c.as);
      EXPECT_EQ(t->surface() == s.raw, c.kept);
      EXPECT_EQ(s.refs(), c.kept ? 2 : 1) << "a surface replaced by its conversion is freed at once";
      // The picture shows the surface's colour whichever way it was taken.
      const std::uint8_t* p = t->pixels();
      if (c.kept) EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{200, 100, 50}));
      else EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(p), 0xffc86432u);
    }
    EXPECT_EQ(s.refs(), 1) << "the texture freed what it held";
  }
  EXPECT_EQ(platform::Texture::adopt(nullptr), nullptr);
}

std::vector<Mix_Chunk*>& freedChunks() {
  static std::vector<Mix_Chunk*> freed;
  return freed;
}
void countingFree(Mix_Chunk* c) { freedChunks().push_back(c); }

TEST(Holders, AClipsSamplesAreFreedThroughTheLoadedLibrary) {
  // The mixer library is opened at run time: the holder calls the free function it was given.
  Mix_Chunk chunk{};
  struct Case {
    const char* name;
    void (*freeChunk)(Mix_Chunk*);
    Mix_Chunk* held;
    std::vector<Mix_Chunk*> freed;
  };
  const Case cases[] = {
      {"loaded samples", &countingFree, &chunk, {&chunk}},
      {"a silent run's empty clip", &countingFree, nullptr, {}},
      {"no library to free through", nullptr, &chunk, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freedChunks().clear();
    { platform::MixChunkPtr p(c.held, platform::MixChunkDeleter{c.freeChunk}); }
    EXPECT_EQ(freedChunks(), c.freed);
  }
}

struct ErrorLog {
  std::vector<std::string> lines;
  int handle = platform::log::addSink([this](platform::log::Level level, const std::string& line) {
    if (level == platform::log::Level::Error) lines.push_back(line);
  });
  ~ErrorLog() { platform::log::removeSink(handle); }
};

TEST(Holders, FontsThatCannotBeOpenedDrawNothingAndSaySoOnce) {
  const std::filesystem::path real = platform::EngineConfig{}.fontDir;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("netball-fonts-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  struct Case {
    const char* name;
    std::vector<std::string> damaged;  // faces written as bytes that are no font
    std::vector<std::string> copied;   // faces copied from the real fonts
    bool drawn;
  };
  const Case cases[] = {
      {"no font directory", {}, {}, false},
      {"every face damaged", {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}, {}, false},
      {"bold damaged, the regular face stands in", {"DejaVuSans-Bold.ttf"}, {"DejaVuSans.ttf"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    if (!c.damaged.empty() || !c.copied.empty()) std::filesystem::create_directories(dir);
    for (const auto& f : c.damaged) std::ofstream(dir / f, std::ios::binary) << "not a font at all, only text";
    for (const auto& f : c.copied) std::filesystem::copy_file(real / f, dir / f);
    ErrorLog errors;
    {
      platform::Renderer r(64, 32, dir);
      r.clear(platform::Color::black());
      for (int i = 0; i < 3; ++i) {
        for (float size : {12.0f, 14.0f})
          r.drawText("12:00", "bold", size, {0, 0, 64, 32}, platform::TextAlign::Center, platform::Color{1, 1, 1, 1});
        r.endFrame();
      }
      r.flush();
      bool lit = false;
      const platform::Texture& screen = r.screen();
      for (int y = 0; y < screen.height() && !lit; ++y)
        for (int x = 0; x < screen.width() && !lit; ++x)
          lit = (reinterpret_cast<const std::uint32_t*>(screen.pixels() + y * screen.pitch())[x] & 0xffffffu) != 0;
      EXPECT_EQ(lit, c.drawn);
      EXPECT_EQ(r.textsRasterised(), c.drawn ? 2u : 0u);
      const platform::Vec2 size = r.measureText("12:00", "bold", 12);
      EXPECT_EQ(size.x > 0, c.drawn);
    }
    EXPECT_EQ(errors.lines.size(), c.drawn ? 0u : 1u) << "one message, however many texts and sizes";
  }
  std::filesystem::remove_all(dir);
}

TEST(Holders, TheDesktopWindowGoesWithItsBackend) {
  // The dummy video driver (asked for by name, as the tests do) gives real SDL windows.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::SdlBackend::prepare(false);
  ASSERT_EQ(std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : ""), "dummy");
  platform::EngineConfig config;
  config.dataDir = std::filesystem::temp_directory_path() / ("netball-window-" + std::to_string(getpid()));
  std::filesystem::create_directories(config.dataDir);
  platform::log::setQuiet(true);
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    platform::Engine engine(config);
    {
      platform::SdlBackend backend(engine, false);
      std::string error;
      ASSERT_TRUE(backend.open(error)) << error;
      int windows = 0;
      for (Uint32 id = 1; id < 64; ++id) windows += SDL_GetWindowFromID(id) != nullptr;
      EXPECT_EQ(windows, 1);
    }
    int windows = 0;
    for (Uint32 id = 1; id < 64; ++id) windows += SDL_GetWindowFromID(id) != nullptr;
    EXPECT_EQ(windows, 0) << "the window, its renderer and its picture are gone";
  }
  std::filesystem::remove_all(config.dataDir);
}

}  // namespace
