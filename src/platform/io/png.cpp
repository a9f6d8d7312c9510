#include "platform/io/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "platform/base/log.h"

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

enum class Layout { Rgb24, Bgra32 };

// Reads the header and sets up the transforms to 8-bit RGB, or to 8-bit B, G, R, A (an opaque
// alpha added where the file has none). False when libpng reports an error.
bool readHeader(png_structp png, png_infop info, ReadSource& source, png_uint_32& width, png_uint_32& height,
                Layout layout = Layout::Rgb24) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, readFromMemory);
  png_set_user_limits(png, kMaxDecodedSide, kMaxDecodedSide);
  png_read_info(png, info);

  const png_byte colorType = png_get_color_type(png, info);
  const png_byte bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // 16-bit samples: scaled with rounding to RGB; to 32-bit pixels by their high byte, as SDL_image
  // reads them (the pictures look as they always did).
  if (bitDepth == 16) layout == Layout::Rgb24 ? png_set_scale_16(png) : png_set_strip_16(png);
  if (layout == Layout::Rgb24) {
    if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  } else if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
  } else if (!(colorType & PNG_COLOR_MASK_ALPHA)) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (layout == Layout::Bgra32) png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  const std::size_t channels = layout == Layout::Rgb24 ? 3 : 4;
  if (png_get_bit_depth(png, info) != 8 || png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * channels) {
    png_error(png, "unsupported pixel layout after conversion");
  }
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// ---- the app's encoder: horizontal strips deflated side by side ----
// The image is cut into up to four strips of rows; each is filtered and deflated on its own thread
// into a raw deflate stream that ends on a byte boundary (a sync flush; the last one finishes the
// stream), and the pieces are joined into one zlib stream with the combined Adler-32, as pigz does.
// The strips start without the previous strip's history, which costs well under 1 % in size.

// libpng's default limit on both sides when reading; larger images would not decode there.
constexpr int kMaxEncodedSide = 1000000;
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;
constexpr int kMinStripRows = 128;
constexpr unsigned kMaxStrips = 4;

struct Strip {
  int y0 = 0, y1 = 0;
  bool last = false;
  bool ok = false;
  uLong adler = 1;
  std::size_t rawSize = 0;
  std::vector<std::uint8_t> out;
};

void deflateStrip(const std::uint8_t* rgb, int width, int stride, int level, bool up, Strip& s) noexcept {
  try {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> raw((rowBytes + 1) * static_cast<std::size_t>(s.y1 - s.y0));
    std::uint8_t* p = raw.data();
    for (int y = s.y0; y < s.y1; ++y) {
      const std::uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * stride;
      *p++ = up ? 2 : 0;  // the row's filter type: Up or None
      if (up && y > 0) {
        const std::uint8_t* prev = row - stride;
        for (std::size_t i = 0; i < rowBytes; ++i) p[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
      } else {
        std::memcpy(p, row, rowBytes);  // Up on the first row sees a row of zeros: the row itself
      }
      p += rowBytes;
    }
    s.rawSize = raw.size();
    s.adler = adler32(adler32(0L, Z_NULL, 0), raw.data(), static_cast<uInt>(raw.size()));
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    s.out.resize(deflateBound(&zs, static_cast<uLong>(raw.size())) + 64);
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = s.out.data();
    zs.avail_out = static_cast<uInt>(s.out.size());
    const int ret = deflate(&zs, s.last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = s.last ? ret == Z_STREAM_END : (ret == Z_OK && zs.avail_in == 0 && zs.avail_out > 0);
    s.out.resize(zs.total_out);
    deflateEnd(&zs);
    s.ok = done;
  } catch (...) {
    s.ok = false;  // out of memory: reported by the caller
  }
}

void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) o.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(std::vector<std::uint8_t>& o, const char* type, const std::uint8_t* data, std::size_t n) {
  put32(o, static_cast<std::uint32_t>(n));
  const std::size_t start = o.size();
  o.insert(o.end(), type, type + 4);
  if (n > 0) o.insert(o.end(), data, data + n);
  put32(o, static_cast<std::uint32_t>(crc32(0L, o.data() + start, static_cast<uInt>(n + 4))));
}

std::vector<std::uint8_t> encodeStrips(const std::uint8_t* rgb, int width, int height, int stride, int level, bool up) {
  if (!rgb || width <= 0 || height <= 0 || stride < 0 || static_cast<long long>(stride) < 3LL * width) {
    log::error("png: cannot encode a " + std::to_string(width) + "x" + std::to_string(height) +
               " image with stride " + std::to_string(stride) + (rgb ? "" : " and no pixels"));
    return {};
  }
  if (width > kMaxEncodedSide || height > kMaxEncodedSide) {
    log::error("png: encoding failed: a " + std::to_string(width) + "x" + std::to_string(height) +
               " image is larger than PNG readers accept (" + std::to_string(kMaxEncodedSide) + " pixels a side)");
    return {};
  }
  try {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int count = std::max(1, std::min({static_cast<int>(std::min(cores, kMaxStrips)), height / kMinStripRows}));
    std::vector<Strip> strips(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      strips[std::size_t(i)].y0 = static_cast<int>(static_cast<long long>(height) * i / count);
      strips[std::size_t(i)].y1 = static_cast<int>(static_cast<long long>(height) * (i + 1) / count);
      strips[std::size_t(i)].last = i == count - 1;
    }
    std::vector<std::thread> workers;
    for (int i = 1; i < count; ++i) {
      Strip* s = &strips[std::size_t(i)];
      try {
        workers.emplace_back([=] { deflateStrip(rgb, width, stride, level, up, *s); });
      } catch (const std::system_error&) {
        deflateStrip(rgb, width, stride, level, up, *s);  // no thread to spare: on this one
      }
    }
    deflateStrip(rgb, width, stride, level, up, strips[0]);
    for (auto& w : workers) w.join();

    std::size_t total = 0;
    uLong adler = strips[0].adler;
    for (std::size_t i = 0; i < strips.size(); ++i) {
      if (!strips[i].ok) {
        log::error("png: encoding failed: deflate could not compress the image (out of memory?)");
        return {};
      }
      total += strips[i].out.size();
      if (i > 0) adler = adler32_combine(adler, strips[i].adler, static_cast<z_off_t>(strips[i].rawSize));
    }
    std::vector<std::uint8_t> z;
    z.reserve(total + 6);
    z.push_back(0x78);  // deflate, 32 KiB window
    z.push_back(0x01);  // fastest compression, no dictionary; (0x78 * 256 + 0x01) % 31 == 0
    for (auto& s : strips) z.insert(z.end(), s.out.begin(), s.out.end());
    put32(z, static_cast<std::uint32_t>(adler));

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.reserve(z.size() + 128 + 12 * (z.size() / kIdatChunk + 1));
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr, static_cast<std::uint32_t>(height));
    for (std::uint8_t b : {std::uint8_t{8}, std::uint8_t{2}, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
      ihdr.push_back(b);  // 8 bits, RGB, deflate, adaptive filter set, no interlace
    putChunk(out, "IHDR", ihdr.data(), ihdr.size());
    for (std::size_t at = 0; at < z.size(); at += kIdatChunk)
      putChunk(out, "IDAT", z.data() + at, std::min(kIdatChunk, z.size() - at));
    putChunk(out, "IEND", nullptr, 0);
    return out;
  } catch (const std::bad_alloc&) {
    log::error("png: encoding failed: out of memory");
    return {};
  }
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
  return encodeStrips(rgb, width, height, stride, settings.level, options.filtering);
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

bool hasSignature(const std::uint8_t* data, std::size_t size) {
  return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0;
}

struct Decoder::State {
  std::vector<std::uint8_t> data;
  ReadSource source;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~State() {
    if (png) png_destroy_read_struct(&png, &info, nullptr);
  }
};

Decoder::Decoder() = default;
Decoder::~Decoder() = default;
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;

bool Decoder::open(std::vector<std::uint8_t> data, std::string* error) {
  state_.reset();
  width_ = height_ = 0;
  auto fail = [&](const std::string& message) {
    state_.reset();
    if (error) *error = "png: " + message;
    return false;
  };
  if (!hasSignature(data.data(), data.size())) return fail("not PNG data (the signature is missing)");
  state_ = std::make_unique<State>();
  State& st = *state_;
  st.data = std::move(data);
  st.source.data = st.data.data();
  st.source.size = st.data.size();
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st.source.error, onError, onWarning);
  if (!st.png) return fail("cannot create the libpng reader");
  st.info = png_create_info_struct(st.png);
  if (!st.info) return fail("cannot create the libpng reader");
  png_uint_32 w = 0, h = 0;
  if (!readHeader(st.png, st.info, st.source, w, h, Layout::Bgra32)) return fail(st.source.error.message);
  if (static_cast<std::uint64_t>(w) * h > kMaxDecodedPixels) {
    return fail("the image is too large to decode (" + std::to_string(w) + "x" + std::to_string(h) + ")");
  }
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h);
  return true;
}

bool Decoder::decodeBgra32(std::uint8_t* pixels, int pitch, std::string* error) {
  auto fail = [&](const std::string& message) {
    state_.reset();
    if (error) *error = "png: " + message;
    return false;
  };
  if (!state_) return fail("no PNG header was read");
  if (!pixels || pitch < 4 * width_) return fail("no room for the pixels");
  std::vector<png_bytep> rows;
  try {
    rows.resize(static_cast<std::size_t>(height_));
  } catch (const std::bad_alloc&) {
    return fail("out of memory for a " + std::to_string(width_) + "x" + std::to_string(height_) + " image");
  }
  for (int y = 0; y < height_; ++y) rows[static_cast<std::size_t>(y)] = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
  if (!readRows(state_->png, rows.data())) return fail(state_->source.error.message);
  state_.reset();
  return true;
}

}  // namespace platform::png
