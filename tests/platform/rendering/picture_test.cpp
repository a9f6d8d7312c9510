// Loading picture files: a PNG's pixels are decoded on a worker thread and must come out exactly as
// SDL_image reads them, in every colour type; damaged files give one error and a transparent
// picture or no picture, never a crash.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/io/png.h"
#include "platform/rendering/texture.h"
#include "support/png_files.h"

namespace {

namespace fs = std::filesystem;
using platform::Texture;
using testing_support::Bytes;
using testing_support::writeForeignPng;

struct TempDir {
  fs::path dir = fs::temp_directory_path() / ("netball-pictures-" + std::to_string(std::random_device{}()));
  TempDir() { fs::create_directories(dir); }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const Bytes& bytes) const {
    fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  }
};

struct ErrorLog {
  std::vector<std::string> lines;
  int handle = platform::log::addSink([this](platform::log::Level level, const std::string& line) {
    if (level == platform::log::Level::Error) lines.push_back(line);
  });
  ~ErrorLog() { platform::log::removeSink(handle); }
};

// The picture's rows as 32-bit ARGB, tightly packed.
std::vector<std::uint32_t> argbOf(const std::uint8_t* pixels, int pitch, int w, int h) {
  std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) std::memcpy(&out[std::size_t(y) * w], pixels + std::ptrdiff_t(y) * pitch, std::size_t(w) * 4);
  return out;
}

// What SDL_image makes of the file, converted to the app's ARGB8888.
std::vector<std::uint32_t> viaSdlImage(const std::string& file, int& w, int& h) {
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) return {};
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!c) return {};
  w = c->w;
  h = c->h;
  auto out = argbOf(static_cast<const std::uint8_t*>(c->pixels), c->pitch, c->w, c->h);
  SDL_FreeSurface(c);
  return out;
}

void expectSameAsSdlImage(const std::string& file) {
  SCOPED_TRACE(file);
  int w = 0, h = 0;
  const auto expected = viaSdlImage(file, w, h);
  ASSERT_FALSE(expected.empty()) << IMG_GetError();
  auto t = Texture::load(file);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width(), w);  // known before the pixels are
  EXPECT_EQ(t->height(), h);
  EXPECT_EQ(t->format(), Texture::Format::RGBA32);
  ASSERT_NE(t->pixels(), nullptr);
  EXPECT_EQ(argbOf(t->pixels(), t->pitch(), w, h), expected);
}

TEST(PictureLoad, EveryColourTypeDecodesAsSdlImageDoes) {
  TempDir tmp;
  // Sizes past 256 kB of pixels take the picture's own memory mapping; small ones SDL's.
  for (auto [w, h] : {std::pair{7, 5}, std::pair{300, 260}}) {
    auto rowsOf = [&](int bytesPerPixel, auto sample) { return testing_support::rowsOf(w, h, bytesPerPixel, sample); };
    auto colour = [](int x, int y, int c) { return (37 * x + 11 * y + 90 * c) & 0xFF; };
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    const std::vector<png_byte> alphas = {0, 128, 255};  // the fourth entry stays opaque
    const std::pair<const char*, Bytes> cases[] = {
        {"rgba", writeForeignPng(w, h, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE,
                                 rowsOf(4, [&](int x, int y, int c) { return c < 3 ? colour(x, y, c) : (x * 9 + y) & 0xFF; }))},
        {"rgb", writeForeignPng(w, h, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, rowsOf(3, colour))},
        {"grey", writeForeignPng(w, h, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, rowsOf(1, colour))},
        {"grey-alpha", writeForeignPng(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE, rowsOf(2, colour))},
        {"grey-2bit", writeForeignPng(w, h, PNG_COLOR_TYPE_GRAY, 2, PNG_INTERLACE_NONE,
                                      rowsOf((w + 3) / 4, [&](int x, int y, int) { return colour(x, y, 0); }))},
        {"palette", writeForeignPng(w, h, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE,
                                    rowsOf(1, [](int x, int y, int) { return (x + y) % 4; }), palette)},
        {"palette-trns", writeForeignPng(w, h, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE,
                                         rowsOf(1, [](int x, int y, int) { return (x * 3 + y) % 4; }), palette, alphas)},
        {"rgba-16bit", writeForeignPng(w, h, PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE, rowsOf(8, colour))},
        {"rgba-interlaced", writeForeignPng(w, h, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7, rowsOf(4, colour))},
    };
    for (const auto& [name, bytes] : cases) {
      ASSERT_FALSE(bytes.empty()) << name;
      expectSameAsSdlImage(tmp.write(std::string(name) + "-" + std::to_string(w) + ".png", bytes));
    }
  }
  // The app's own pictures.
  for (const auto& entry : fs::directory_iterator(fs::path(NETBALL_SOURCE_ASSETS) / "images"))
    if (entry.path().extension() == ".png") expectSameAsSdlImage(entry.path().string());
}

TEST(PictureLoad, DamagedFilesGiveOneErrorAndNoCrash) {
  TempDir tmp;
  std::vector<std::uint8_t> rgb(std::size_t(200) * 150 * 3);
  std::mt19937 rng(5);
  for (auto& b : rgb) b = static_cast<std::uint8_t>(rng());  // noise: the image data is long
  const Bytes good = platform::png::encodeRgb24(rgb.data(), 200, 150, 600);
  ASSERT_GT(good.size(), 1000u);
  Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x5A;

  // A readable header with damaged image data: the picture keeps its size, the error comes when the
  // pixels are first needed, and they are all transparent.
  for (const auto& [name, bytes] : {std::pair{"cut", cut}, std::pair{"flipped", flipped}}) {
    SCOPED_TRACE(name);
    ErrorLog log;
    const std::string file = tmp.write(std::string(name) + ".png", bytes);
    auto t = Texture::load(file);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 200);
    EXPECT_EQ(t->height(), 150);
    t->ready();
    t->ready();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(file), std::string::npos) << log.lines[0];
    bool transparent = true;
    for (int y = 0; y < t->height(); ++y)
      for (int x = 0; x < t->width() * 4; ++x) transparent = transparent && t->pixels()[y * t->pitch() + x] == 0;
    EXPECT_TRUE(transparent);
  }
  // Files that are no readable PNG at all: no picture, one error naming the file.
  const std::pair<const char*, Bytes> unreadable[] = {
      {"empty", {}},
      {"text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}},
      {"cut-in-header", Bytes(good.begin(), good.begin() + 20)},
  };
  for (const auto& [name, bytes] : unreadable) {
    SCOPED_TRACE(name);
    ErrorLog log;
    const std::string file = tmp.write(std::string(name) + ".png", bytes);
    EXPECT_EQ(Texture::load(file), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(file), std::string::npos) << log.lines[0];
  }
  ErrorLog log;
  EXPECT_EQ(Texture::load((tmp.dir / "absent.png").string()), nullptr);
  EXPECT_EQ(log.lines.size(), 1u);
}

// Pictures dropped while their pixels are still being decoded, and many in flight at once (more
// than there are workers): each ends cleanly and the ones kept are complete.
TEST(PictureLoad, PicturesDroppedOrKeptWhileDecoding) {
  TempDir tmp;
  const int w = 640, h = 480;
  std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 / 3);
  const std::string file = tmp.write("big.png", platform::png::encodeRgb24(rgb.data(), w, h, w * 3));
  ErrorLog log;
  for (int i = 0; i < 20; ++i) EXPECT_NE(Texture::load(file), nullptr);
  std::vector<std::shared_ptr<Texture>> kept;
  for (int i = 0; i < 12; ++i) kept.push_back(Texture::load(file));
  for (auto& t : kept) {
    ASSERT_NE(t, nullptr);
    const std::uint8_t* p = t->pixels() + std::ptrdiff_t(h - 1) * t->pitch() + std::ptrdiff_t(w - 1) * 4;
    const std::uint8_t* src = rgb.data() + (std::size_t(h - 1) * w + (w - 1)) * 3;
    EXPECT_EQ(p[0], src[2]);  // B, G, R, opaque A
    EXPECT_EQ(p[1], src[1]);
    EXPECT_EQ(p[2], src[0]);
    EXPECT_EQ(p[3], 255);
  }
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
