#include "platform/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/log.h"

// Every function that calls setjmp below keeps only plain pointers and values that are set before
// setjmp and not changed after it, so nothing needs to be volatile, and no C++ object with a
// destructor lives in those frames: a longjmp out of libpng never skips a destructor.

namespace platform::png {
namespace {

// Decoded images larger than this are refused instead of allocated (about 200 MB of RGB).
constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 26;
constexpr png_uint_32 kMaxDecodedSide = 1 << 15;

struct ErrorState {
  char message[256] = "unknown libpng error";
};

void storeError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (state) {
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "unknown libpng error");
  }
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  storeError(png, message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {
  // libpng warnings (unknown chunks, odd colour profiles) do not affect the pixels we use.
}

// ---- encoding ----

struct WriteTarget {
  ErrorState error;
  std::vector<std::uint8_t>* out = nullptr;
};

void writeToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* target = static_cast<WriteTarget*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    target->out->insert(target->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // Raised outside the catch block so the longjmp leaves no exception in flight.
  if (failed) png_error(png, "out of memory while encoding");
}

void flushNothing(png_structp) {}

struct EncodeSettings {
  bool libpngDefaults = false;
  int level = 1;
  int strategy = Z_DEFAULT_STRATEGY;
  int filters = PNG_FILTER_NONE;
};

bool encodeInto(const std::uint8_t* rgb, int width, int height, int stride, const EncodeSettings& settings,
                WriteTarget& target) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &target.error, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &target, writeToVector, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!settings.libpngDefaults) {
    png_set_compression_level(png, settings.level);
    png_set_compression_strategy(png, settings.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<std::ptrdiff_t>(y) * stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::vector<std::uint8_t> encode(const std::uint8_t* rgb, int width, int height, int stride,
                                 const EncodeSettings& settings) {
  if (!rgb || width <= 0 || height <= 0 || stride < 0 || static_cast<long long>(stride) < 3LL * width) {
    log::error("png: cannot encode a " + std::to_string(width) + "x" + std::to_string(height) +
               " image with stride " + std::to_string(stride) + (rgb ? "" : " and no pixels"));
    return {};
  }
  std::vector<std::uint8_t> out;
  WriteTarget target;
  target.out = &out;
  try {
    // Scoreboard frames compress to roughly a tenth of their raw size; start there.
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3 / 10 + 1024);
  } catch (const std::bad_alloc&) {
    // Reserving is only an optimisation.
  }
  if (!encodeInto(rgb, width, height, stride, settings, target)) {
    log::error(std::string("png: encoding failed: ") + target.error.message);
    return {};
  }
  return out;
}

// ---- decoding ----

struct ReadSource {
  ErrorState error;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) png_error(png, "the PNG data ends early (truncated)");
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

// Reads the header and sets up the transforms to 8-bit RGB. False when libpng reports an error.
bool readHeader(png_structp png, png_infop info, ReadSource& source, png_uint_32& width, png_uint_32& height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, readFromMemory);
  png_set_user_limits(png, kMaxDecodedSide, kMaxDecodedSide);
  png_read_info(png, info);

  const png_byte colorType = png_get_color_type(png, info);
  const png_byte bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 3) {
    png_error(png, "unsupported pixel layout after conversion to RGB");
  }
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encodeRgb24(const std::uint8_t* rgb, int width, int height, int stride, Options options) {
  EncodeSettings settings;
  settings.level = std::clamp(options.compressionLevel, 0, 9);
  if (settings.level != options.compressionLevel) {
    log::warning("png: compression level " + std::to_string(options.compressionLevel) + " is outside 0..9; using " +
                 std::to_string(settings.level));
  }
  // Measured on scoreboard frames at level 1: Z_RLE is several times slower and much larger on
  // unfiltered RGB (it only finds runs of one repeated byte, and RGB repeats every 3 bytes), and
  // Z_FILTERED is identical to the default at this level. Of the single filters, Up gave files
  // about a fifth smaller than Sub for slightly more time; adaptive filtering (all five) took about
  // three times as long as no filter for little further gain.
  settings.strategy = Z_DEFAULT_STRATEGY;
  settings.filters = options.filtering ? PNG_FILTER_UP : PNG_FILTER_NONE;
  return encode(rgb, width, height, stride, settings);
}

std::vector<std::uint8_t> encodeRgb24LibpngDefaults(const std::uint8_t* rgb, int width, int height, int stride) {
  EncodeSettings settings;
  settings.libpngDefaults = true;
  return encode(rgb, width, height, stride, settings);
}

bool decodeRgb24(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& rgb, int& width, int& height,
                 std::string* error) {
  rgb.clear();
  width = 0;
  height = 0;
  auto fail = [&](const std::string& message) {
    rgb.clear();
    if (error) *error = "png: " + message;
    return false;
  };
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return fail("not PNG data (the signature is missing)");

  ReadSource source;
  source.data = data;
  source.size = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source.error, onError, onWarning);
  if (!png) return fail("cannot create the libpng reader");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return fail("cannot create the libpng reader");
  }
  struct Reader {  // destroys the libpng structures on every way out of this function
    png_structp& png;
    png_infop& info;
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
  } reader{png, info};

  png_uint_32 w = 0, h = 0;
  if (!readHeader(png, info, source, w, h)) return fail(source.error.message);
  if (static_cast<std::uint64_t>(w) * h > kMaxDecodedPixels) {
    return fail("the image is too large to decode (" + std::to_string(w) + "x" + std::to_string(h) + ")");
  }
  std::vector<png_bytep> rows;
  try {
    rgb.resize(static_cast<std::size_t>(w) * h * 3);
    rows.resize(h);
  } catch (const std::bad_alloc&) {
    return fail("out of memory for a " + std::to_string(w) + "x" + std::to_string(h) + " image");
  }
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgb.data() + static_cast<std::size_t>(y) * w * 3;
  if (!readRows(png, rows.data())) return fail(source.error.message);

  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace platform::png
