#pragma once
// PNG encoding and decoding on libpng, entirely in memory. Used for screenshots and share images,
// where encoding speed matters more than the last few percent of file size.
#include <cstddef>
#include <cstdint>
#include <memory>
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

// A PNG read in two steps: the header at once (size, and whether libpng can read the file), the
// pixels later, possibly on another thread (one thread at a time). The pixels come as 8-bit
// B, G, R, A bytes, which is 32-bit ARGB on little-endian machines; palette, grey and 16-bit
// images are converted, and pictures without alpha get an opaque one.
// Whether the bytes start with the PNG signature.
bool hasSignature(const std::uint8_t* data, std::size_t size);

class Decoder {
 public:
  Decoder();
  ~Decoder();
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  // Takes the file's bytes and reads the header; false with an error message on bad data.
  bool open(std::vector<std::uint8_t> data, std::string* error);
  int width() const { return width_; }
  int height() const { return height_; }
  // Decodes the rows into `pixels` (`pitch` bytes apart, top row first); false with an error
  // message when the data is damaged (the rows already written stay). The decoder is spent after it.
  bool decodeBgra32(std::uint8_t* pixels, int pitch, std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
  int width_ = 0, height_ = 0;
};

}  // namespace platform::png
