/*
 * Checks PNG encoding and decoding against pictures whose pixels are computed here. Test images go
 * through each encoder and back through the decoder, and must match the source with its row
 * padding removed. Files of other colour types, built by the support helpers, must decode to the
 * same kind of tight RGB rows. Bad arguments and damaged files must end in empty output and a
 * reported error, so the helpers start from values that a failed call has to overwrite or from a
 * log sink that counts errors.
 */
#include "platform/io/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "support/png_files.h"

namespace {

namespace png = platform::png;
using Pixels = std::vector<std::uint8_t>;
using testing_support::appendChunk;
using testing_support::writeForeignPng;

// An RGB image with rows `stride` bytes apart; the bytes past width*3 in each row are filled with
// 0xEE so a round trip shows whether padding leaked into the picture.
struct Image {
  // stride is in bytes and at least width * 3; data holds stride * height bytes.
  int width = 0, height = 0, stride = 0;
  Pixels data;
  // Gives the layout the decoder returns. With width 67 and padding 5 a row takes 206 bytes, of
  // which the first 201 are kept.
  Pixels tight() const {
    Pixels out;
    for (int y = 0; y < height; ++y) {
      // The cast comes before the multiplication, so the offset is worked out in size_t and not in
      // int.
      const auto* row = data.data() + static_cast<std::size_t>(y) * stride;
      out.insert(out.end(), row, row + width * 3);
    }
    return out;
  }
};

// Flat panels, a two-way gradient, single-pixel text-like strokes and pseudo-random noise in a
// corner: the kinds of content each filter and strategy handles differently.
Image makeTestImage(int width, int height, int padding) {
  Image img{width, height, width * 3 + padding, {}};
  // Fills the whole buffer first; the loops below write pixels only, so the padding keeps this
  // value.
  img.data.assign(static_cast<std::size_t>(img.stride) * height, 0xEE);
  // A fixed start makes the noise, and so the whole picture, the same on every run.
  std::uint32_t seed = 99;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = img.data.data() + static_cast<std::size_t>(y) * img.stride + x * 3;
      int r, g, b;
      // The bands use integer division. For a 1 x 1 image both limits are 0 and so is width / 2,
      // so its only pixel falls through to the noise branch.
      if (y < height / 3) {  // flat with a one-pixel grid of "text" strokes
        // Vertical strokes at x = 3, 10, 17 and so on break at every fifth row; horizontal ones at
        // y = 4, 13 and so on break at every third column.
        const bool stroke = (x % 7 == 3 && y % 5 != 0) || (y % 9 == 4 && x % 3 != 0);
        r = g = b = stroke ? 250 : 20;
        // Makes blue differ from red and green, so that swapped channels would show in this band
        // too.
        if (!stroke) b = 60;
      } else if (y < 2 * height / 3) {  // gradients in both directions
        // max keeps the divisor from being 0 in an image one pixel wide or high. At width 64 the
        // last column gives 63 * 255 / 63 = 255.
        r = x * 255 / std::max(1, width - 1);
        g = y * 255 / std::max(1, height - 1);
        b = (x + y) & 0xFF;
      } else if (x < width / 2) {  // flat
        r = 200, g = 30, b = 60;
      } else {  // noise
        // Unsigned arithmetic wraps by definition, as this generator needs. The colours leave out
        // the lowest byte, whose bits repeat after short periods; the lowest bit merely
        // alternates.
        seed = seed * 1664525u + 1013904223u;
        r = (seed >> 8) & 0xFF, g = (seed >> 16) & 0xFF, b = (seed >> 24) & 0xFF;
      }
      p[0] = static_cast<std::uint8_t>(r), p[1] = static_cast<std::uint8_t>(g), p[2] = static_cast<std::uint8_t>(b);
    }
  }
  return img;
}

// The sizes start at -1, which no call should leave behind: success gives the real size and
// failure gives 0.
struct Decoded {
  bool ok = false;
  Pixels rgb;
  int width = -1, height = -1;
  std::string error;
};

Decoded decode(const Pixels& file) {
  Decoded d;
  d.ok = png::decodeRgb24(file.data(), file.size(), d.rgb, d.width, d.height, &d.error);
  return d;
}

// Counts errors logged during its lifetime. The sink holds this object's address, so the object
// must stay where it is until its destructor has removed the sink. errors is declared before
// handle and is therefore set before the sink can be called.
struct LogCapture {
  int errors = 0;
  int handle = platform::log::addSink([this](platform::log::Level level, const std::string&) {
    if (level == platform::log::Level::Error) ++errors;
  });
  ~LogCapture() { platform::log::removeSink(handle); }
};

TEST(PngRoundTrip, EveryEncoderGivesBackTheSamePixels) {
  struct Case {
    const char* name;
    int width, height, padding;
    std::function<Pixels(const Image&)> encode;
  };
  auto app = [](png::Options o) {
    // Captures the options by value, because the parameter is gone by the time the returned
    // function runs.
    return [o](const Image& i) { return png::encodeRgb24(i.data.data(), i.width, i.height, i.stride, o); };
  };
  auto defaults = [](const Image& i) { return png::encodeRgb24LibpngDefaults(i.data.data(), i.width, i.height, i.stride); };
  const Case cases[] = {
      {"app settings", 64, 48, 0, app({})},
      {"app settings, odd width, padded rows", 67, 41, 5, app({})},
      {"level 1 with filtering, odd width, padded rows", 67, 41, 3, app({1, true})},
      {"level 0 (stored)", 33, 20, 1, app({0, false})},
      {"level 9 with filtering", 64, 48, 0, app({9, true})},
      {"libpng defaults", 64, 48, 0, defaults},
      {"libpng defaults, odd width, padded rows", 67, 41, 7, defaults},
      {"single pixel", 1, 1, 2, app({})},
      {"tall image spanning many IDAT chunks", 301, 703, 1, app({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image img = makeTestImage(c.width, c.height, c.padding);
    const Pixels file = c.encode(img);
    // The encoders report failure through an empty result, so this separates a failed encode from
    // a failed decode.
    ASSERT_FALSE(file.empty());
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    // Compares with == inside EXPECT_TRUE so that a mismatch doesn't print both buffers, which for
    // the tall image hold 301 * 703 * 3 = 634,809 bytes each.
    EXPECT_TRUE(d.rgb == img.tight()) << "pixels differ";
  }
}

TEST(PngEncode, BadArgumentsGiveNoBytesAndAnError) {
  const Image img = makeTestImage(8, 8, 0);
  // A real buffer of full length, 2,000,000 * 3 bytes, so that pointer and stride are valid and
  // only the width is at fault.
  const Pixels wideRow(6'000'000, 0x80);  // one row of a 2,000,000-pixel-wide image
  struct Case {
    const char* name;
    // Borrowed from img or wideRow, which have to outlive the table.
    const std::uint8_t* rgb;
    int width, height, stride;
  } cases[] = {
      {"no pixels", nullptr, 8, 8, 24}, {"zero width", img.data.data(), 0, 8, 24},
      {"negative height", img.data.data(), 8, -1, 24}, {"stride shorter than a row", img.data.data(), 8, 8, 23},
      // Passes our checks and is refused by libpng (its width limit), exercising its error path.
      {"wider than libpng accepts", wideRow.data(), 2'000'000, 1, 6'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_TRUE(png::encodeRgb24(c.rgb, c.width, c.height, c.stride).empty());
    EXPECT_TRUE(png::encodeRgb24LibpngDefaults(c.rgb, c.width, c.height, c.stride).empty());
    // One error from each of the two encoders; the capture is new for every case, so counts don't
    // carry over.
    EXPECT_EQ(log.errors, 2);
  }
}

TEST(PngDecode, OtherColourTypesBecomeRgb) {
  const int w = 5, h = 3;
  // The sample function is asked for each byte of a pixel, so c runs up to bytesPerPixel - 1.
  auto rowsOf = [&](int bytesPerPixel, auto sample) { return testing_support::rowsOf(w, h, bytesPerPixel, sample); };
  // Builds the expected result in the decoder's order: row by row, three bytes a pixel, no
  // padding.
  auto expectRgb = [&](auto rgbAt) {
    Pixels out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) out.push_back(static_cast<std::uint8_t>(rgbAt(x, y, c)));
    return out;
  };
  // At most 40 * 4 + 7 * 2 = 174 for the 5 x 3 image, so no value is cut when stored in a byte.
  auto grey = [](int x, int y) { return 40 * x + 7 * y; };
  // Reaches 200 + 40 + 6 = 246 at most, and differs between channels so that a wrong channel order
  // is noticed.
  auto colour = [](int x, int y, int c) { return 50 * x + 20 * y + 3 * c; };
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};

  struct Case {
    const char* name;
    Pixels file;
    Pixels expected;
  } cases[] = {
      {"grey 8-bit", writeForeignPng(w, h, PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, rowsOf(1, [&](int x, int y, int) { return grey(x, y); })),
       expectRgb([&](int x, int y, int) { return grey(x, y); })},
      {"grey with alpha", writeForeignPng(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE,
                                          rowsOf(2, [&](int x, int y, int c) { return c == 0 ? grey(x, y) : 17 * x; })),
       expectRgb([&](int x, int y, int) { return grey(x, y); })},
      {"RGBA", writeForeignPng(w, h, PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE,
                               rowsOf(4, [&](int x, int y, int c) { return c < 3 ? colour(x, y, c) : 255 - x; })),
       expectRgb(colour)},
      // Each 16-bit sample is k * 257, which scales to exactly k.
      {"RGB 16-bit", writeForeignPng(w, h, PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE,
                                     rowsOf(6, [&](int x, int y, int c) { return colour(x, y, c / 2); })),
       expectRgb(colour)},
      {"palette", writeForeignPng(w, h, PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE,
                                  rowsOf(1, [](int x, int y, int) { return (x + y) % 4; }), palette),
       expectRgb([&](int x, int y, int c) {
         // Uses the same index formula as the rows written to the file; the two must change
         // together, and % 4 matches the four palette entries.
         const png_color& e = palette[(x + y) % 4];
         return c == 0 ? e.red : c == 1 ? e.green : e.blue;
       })},
      {"RGB interlaced", writeForeignPng(w, h, PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7, rowsOf(3, colour)),
       expectRgb(colour)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const Decoded d = decode(c.file);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.rgb, c.expected);
  }
}

TEST(PngDecode, BadDataFailsCleanly) {
  // The temporary image lives until the end of this statement, so its pixel pointer holds for the
  // whole call. The stride is 40 * 3 = 120.
  const Pixels good = png::encodeRgb24(makeTestImage(40, 30, 0).data.data(), 40, 30, 120);
  // Makes sure that the fixed offsets 20 and 29 used below lie within the file.
  ASSERT_GT(good.size(), 100u);
  auto truncated = [&](std::size_t n) { return Pixels(good.begin(), good.begin() + n); };
  auto flipped = [&](std::size_t at) {
    Pixels p = good;
    // XOR with a value other than zero changes the byte whatever it was.
    p[at] ^= 0x5A;
    return p;
  };
  // A well-formed header announcing a huge image: must be refused before any pixel memory is taken.
  Pixels huge(good.begin(), good.begin() + 8);
  // 0x000186A0 is 100000. As RGB with 8 bits a sample, the picture would take 30,000,000,000
  // bytes.
  appendChunk(huge, "IHDR", {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0, 8, 2, 0, 0, 0});  // 100000 x 100000

  Pixels garbage(5000);
  std::uint32_t seed = 7;
  for (auto& b : garbage) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  Pixels signedGarbage = garbage;
  // With a genuine 8-byte signature the data gets past the signature check, so the chunk reading
  // has to cope with the noise.
  std::copy(good.begin(), good.begin() + 8, signedGarbage.begin());

  // The offsets follow the PNG layout: 8 bytes of signature, 8 of chunk length and type, then 13
  // of header data. Byte 20 thus falls between width and height, and byte 29 is the first of the
  // header's CRC.
  const std::pair<const char*, Pixels> cases[] = {
      {"empty", {}},
      {"text", Pixels{'h', 'e', 'l', 'l', 'o', ' ', 'p', 'n', 'g'}},
      {"random bytes", garbage},
      {"signature then random bytes", signedGarbage},
      {"signature only", truncated(8)},
      {"cut inside the header", truncated(20)},
      {"cut inside the image data", truncated(good.size() / 2)},
      {"header CRC damaged", flipped(29)},
      {"image data damaged", flipped(good.size() / 2)},
      {"huge dimensions", huge},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    const Decoded d = decode(file);
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.error.empty());
    EXPECT_TRUE(d.rgb.empty());
    // 0 and not the initial -1, so the decoder must set the sizes itself when it fails.
    EXPECT_EQ(d.width, 0);
    EXPECT_EQ(d.height, 0);
  }
  // A null error pointer is allowed.
  Pixels rgb{1, 2, 3};
  // Starts with pixels and sizes already in place, as a caller reusing its buffers would; the old
  // pixels must not survive the failure.
  int width = 9, height = 9;
  EXPECT_FALSE(png::decodeRgb24(garbage.data(), garbage.size(), rgb, width, height, nullptr));
  EXPECT_TRUE(rgb.empty());
}

}  // namespace
