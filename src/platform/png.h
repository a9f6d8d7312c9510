#pragma once
// PNG encoding and decoding on libpng, entirely in memory. Used for screenshots and share images,
// where encoding speed matters more than the last few percent of file size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::png {

// zlib level 1 with no row filters: the app's choice. On scoreboard frames (large flat areas) it
// measured several times faster than libpng's defaults, for larger but still small files. Large
// images are deflated in up to four strips of rows on as many threads.
struct Options {
  int compressionLevel = 1;  // zlib level 0..9; out-of-range values are clamped
  bool filtering = false;    // true: the Up filter on every row (a little slower, smaller files)
};

// Encodes 24-bit RGB rows (top row first; `stride` bytes between rows) into PNG bytes.
// Returns no bytes (and logs an error) on bad arguments or when libpng fails.
std::vector<std::uint8_t> encodeRgb24(const std::uint8_t* rgb, int width, int height, int stride, Options options = {});

// libpng's own defaults (compression level and adaptive filters), kept as the measured alternative.
std::vector<std::uint8_t> encodeRgb24LibpngDefaults(const std::uint8_t* rgb, int width, int height, int stride);

// Decodes a PNG (any colour type libpng reads) into tightly packed RGB24; false with an error message on bad data.
// Palette and grey images are expanded, 16-bit channels scaled to 8 bits and alpha dropped.
// On failure `rgb` is empty and width and height are 0.
bool decodeRgb24(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& rgb, int& width, int& height,
                 std::string* error);

}  // namespace platform::png
