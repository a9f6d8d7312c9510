#include "platform/rendering/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <system_error>
#include <stdexcept>
#include <unordered_set>

#include "platform/backends/backend.h"
#include "platform/base/log.h"
#include "platform/io/png.h"
#include "platform/base/workers.h"

namespace platform {
namespace {
std::atomic<std::uint64_t> nextUid{1};
// The textures alive now, so caches keyed by uid can drop what belonged to a deleted texture.
std::mutex liveMutex;
std::unordered_set<std::uint64_t>& liveUids() {
  static std::unordered_set<std::uint64_t> live;
  return live;
}
std::uint64_t newUid() {
  std::uint64_t uid = nextUid++;
  std::lock_guard lock(liveMutex);
  liveUids().insert(uid);
  return uid;
}

// Pictures from 256 kB up get pages of their own where the backend maps them: the system hands
// them out zeroed (SDL clears the pixels of the surfaces it allocates, a second pass over fresh
// pages), and they go back to the system with the picture (the heap of the thread that decoded it
// would keep them). The screen's (10 MB at 1080x2340) start on huge pages, so the first draw
// faults in a handful of huge pages instead of thousands of small ones.
constexpr std::size_t kOwnMapping = std::size_t(256) << 10;
}  // namespace

bool Texture::alive(std::uint64_t uid) {
  std::lock_guard lock(liveMutex);
  return liveUids().count(uid) != 0;
}

Texture::Texture(int width, int height, Format format) : width_(width), height_(height), format_(format) {
  if (!allocate()) throw std::runtime_error(std::string("cannot create a picture: ") + SDL_GetError());
  uid_ = newUid();
}

bool Texture::allocate() {
  Uint32 fmt = format_ == Format::RGB24 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_ARGB8888;
  int depth = format_ == Format::RGB24 ? 24 : 32;
  if (width_ > 0 && height_ > 0) {
    int pitch = (width_ * (depth / 8) + 3) & ~3;
    std::size_t bytes = std::size_t(pitch) * std::size_t(height_);
    if (bytes >= kOwnMapping) {
      if (void* px = backend::mapPixels(bytes, mapped_)) {
        surface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(px, width_, height_, depth, pitch, fmt));
        if (surface_) mappedPixels_ = px;
        else backend::unmapPixels(px, mapped_);
      }
    }
  }
  if (!surface_) surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width_, height_, depth, fmt));
  return surface_ != nullptr;
}

Texture::~Texture() {
  ready();
  if (uid_) {
    std::lock_guard lock(liveMutex);
    liveUids().erase(uid_);
  }
  surface_.reset();  // before the pixels' mapping it points into
  backend::unmapPixels(mappedPixels_, mapped_);
}

void Texture::preferSmallPages() {
  backend::preferSmallPages(mappedPixels_, mapped_);
}

void Texture::ready() const {
  if (!loading_.load(std::memory_order_acquire)) return;
  std::string error;
  {
    std::lock_guard lock(loadMutex_);
    if (!job_.valid()) return;
    error = job_.get();
    loading_.store(false, std::memory_order_release);
  }
  if (!error.empty()) log::error(error);
}

bool Texture::decoded() const {
  if (!loading_.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(loadMutex_);
  return !job_.valid() || job_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

SDL_Surface* Texture::surface() const {
  ready();
  return surface_.get();
}
std::uint8_t* Texture::pixels() {
  ready();
  return surface_ ? static_cast<std::uint8_t*>(surface_->pixels) : nullptr;
}
const std::uint8_t* Texture::pixels() const {
  ready();
  return surface_ ? static_cast<const std::uint8_t*>(surface_->pixels) : nullptr;
}
int Texture::pitch() const {
  ready();
  return surface_ ? surface_->pitch : 0;
}

std::shared_ptr<Texture> Texture::adopt(SdlSurfacePtr s) {
  if (!s) return nullptr;
  std::shared_ptr<Texture> t(new Texture());
  t->width_ = s->w;
  t->height_ = s->h;
  if (s->format->format == SDL_PIXELFORMAT_RGB24) {
    t->format_ = Format::RGB24;
    t->surface_ = std::move(s);
  } else {
    SdlSurfacePtr conv(SDL_ConvertSurfaceFormat(s.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!conv) return nullptr;
    t->format_ = Format::RGBA32;
    t->surface_ = std::move(conv);
  }
  t->uid_ = newUid();
  return t;
}

std::shared_ptr<Texture> Texture::loadKept(const std::string& file) {
  struct Kept {
    std::string file;
    std::uintmax_t size;
    std::filesystem::file_time_type time;
    std::shared_ptr<Texture> texture;
  };
  static std::mutex mutex;
  static std::list<Kept> kept;  // most recent first
  std::error_code ec1, ec2;
  const auto size = std::filesystem::file_size(file, ec1);
  const auto time = std::filesystem::last_write_time(file, ec2);
  if (ec1 || ec2) return load(file);  // its own message
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->file != file) continue;
    if (it->size == size && it->time == time) {
      kept.splice(kept.begin(), kept, it);
      return it->texture;
    }
    kept.erase(it);  // the file changed
    break;
  }
  std::shared_ptr<Texture> t = load(file);
  if (!t) return t;
  kept.push_front(Kept{file, size, time, t});
  std::size_t bytes = 0;
  for (auto it = kept.begin(); it != kept.end();) {
    bytes += std::size_t(it->texture->width()) * std::size_t(it->texture->height()) * 4;
    if (bytes > kKeptBytes && it != kept.begin()) it = kept.erase(it);
    else ++it;
  }
  return t;
}

std::shared_ptr<Texture> Texture::load(const std::string& file) {
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      log::error("cannot read picture " + file + ": the file cannot be opened");
      return nullptr;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (bytes.empty()) {
    log::error("cannot read picture " + file + ": the file is empty");
    return nullptr;
  }
  if (!png::hasSignature(bytes.data(), bytes.size()) || SDL_BYTEORDER != SDL_LIL_ENDIAN) {
    // Other formats (JPEG) through SDL_image, at once.
    SdlSurfacePtr s(IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1));
    if (!s) {
      log::error("cannot read picture " + file + ": " + IMG_GetError());
      return nullptr;
    }
    return adopt(std::move(s));
  }
  // PNG: the header now (a file libpng cannot read fails the load), the pixels on a worker thread,
  // so a screen's pictures decode side by side, and while its first frames show. Whatever needs
  // the pixels waits for them; a picture that is never drawn (still transparent) is never waited for.
  png::Decoder decoder;
  std::string error;
  if (!decoder.open(std::move(bytes), &error)) {
    log::error("cannot read picture " + file + ": " + error);
    return nullptr;
  }
  std::shared_ptr<Texture> t(new Texture());
  t->width_ = decoder.width();
  t->height_ = decoder.height();
  t->format_ = Format::RGBA32;
  // The pixels are allocated here, not on the worker: what a worker allocates stays in its own
  // heap arena, and long-lived pictures there would keep those arenas from shrinking.
  if (!t->allocate()) {
    log::error("cannot read picture " + file + ": no memory for its pixels (" + SDL_GetError() + ")");
    return nullptr;
  }
  t->uid_ = newUid();
  SDL_Surface* s = t->surface_.get();
  auto* pixels = static_cast<std::uint8_t*>(s->pixels);
  const std::size_t size = std::size_t(s->pitch) * std::size_t(s->h);
  auto job = [pixels, pitch = s->pitch, size, file, dec = std::make_shared<png::Decoder>(std::move(decoder))] {
    std::string err;
    if (!dec->decodeBgra32(pixels, pitch, &err)) {
      std::memset(pixels, 0, size);  // damaged data: a transparent picture
      return "cannot read picture " + file + ": " + err;
    }
    return std::string();
  };
  t->loading_.store(true, std::memory_order_release);  // the destructor waits for the job
  try {
    t->job_ = workers::run(job);
  } catch (const std::system_error&) {
    // No worker thread to be had: decode here.
    std::promise<std::string> done;
    done.set_value(job());
    t->job_ = done.get_future();
  }
  return t;
}

}  // namespace platform
