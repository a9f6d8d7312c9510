#pragma once
// PNG files for tests, written with libpng directly: colour types and layouts the app's own encoder
// never produces, and hand-made chunks.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// `h` rows of `w` pixels of `bytesPerPixel` bytes each, the bytes from sample(x, y, byte).
template <class Sample>
std::vector<Bytes> rowsOf(int w, int h, int bytesPerPixel, Sample sample) {
  std::vector<Bytes> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < bytesPerPixel; ++c) rows[std::size_t(y)].push_back(static_cast<std::uint8_t>(sample(x, y, c)));
  return rows;
}

// Writes a PNG with libpng directly, in a colour type our encoder never produces. `rows` holds
// each row's bytes in the PNG's own layout.
inline Bytes writeForeignPng(int width, int height, int colorType, int bitDepth, int interlace,
                             const std::vector<Bytes>& rows, const std::vector<png_color>& palette = {},
                             const std::vector<png_byte>& alphas = {}) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  std::vector<png_const_bytep> rowPointers;
  for (const Bytes& row : rows) rowPointers.push_back(row.data());
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    ADD_FAILURE() << "libpng could not write the test image";
    return {};
  }
  png_set_write_fn(
      p, &out,
      [](png_structp s, png_bytep data, png_size_t n) {
        auto* v = static_cast<Bytes*>(png_get_io_ptr(s));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(p, info, width, height, bitDepth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(p, info, palette.data(), static_cast<int>(palette.size()));
  if (!alphas.empty()) png_set_tRNS(p, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  png_write_info(p, info);
  png_write_image(p, const_cast<png_bytepp>(rowPointers.data()));
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return out;
}

inline void appendChunk(Bytes& file, const char* type, const Bytes& body) {
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<std::uint8_t>(n >> s));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  file.insert(file.end(), typed.begin(), typed.end());
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
  for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<std::uint8_t>(crc >> s));
}

}  // namespace testing_support
