/*
 * Creates, loads and frees pictures held in SDL surfaces, and keeps a set of the uids of those
 * alive. A loaded file goes through adopt, which leaves its picture as RGB24 or ARGB8888; both
 * ways in take a uid only once a surface exists. The destructor removes that uid again, so alive
 * answers by number without touching the texture.
 */
#include "platform/texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "platform/log.h"

namespace platform {
namespace {
// Starts at 1: 0 marks a texture without a uid, as when adopt's conversion fails.
std::atomic<std::uint64_t> nextUid{1};
// The textures alive now, so caches keyed by uid can drop what belonged to a deleted texture.
std::mutex liveMutex;
// Callers hold liveMutex for as long as they use the returned set.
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
}  // namespace

bool Texture::alive(std::uint64_t uid) {
  std::lock_guard lock(liveMutex);
  return liveUids().count(uid) != 0;
}

Texture::Texture(int width, int height, Format format) : width_(width), height_(height), format_(format) {
  Uint32 fmt = format == Format::RGB24 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_ARGB8888;
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, format == Format::RGB24 ? 24 : 32, fmt);
  if (!surface_) throw std::runtime_error(std::string("cannot create a picture: ") + SDL_GetError());
  // Taken last: a throw above skips the destructor, so a uid taken earlier would stay in the live
  // set.
  uid_ = newUid();
}

Texture::~Texture() {
  if (uid_) {
    std::lock_guard lock(liveMutex);
    liveUids().erase(uid_);
  }
  if (surface_) SDL_FreeSurface(static_cast<SDL_Surface*>(surface_));
}

std::uint8_t* Texture::pixels() { return static_cast<std::uint8_t*>(static_cast<SDL_Surface*>(surface_)->pixels); }
const std::uint8_t* Texture::pixels() const {
  return static_cast<const std::uint8_t*>(static_cast<SDL_Surface*>(surface_)->pixels);
}
int Texture::pitch() const { return static_cast<SDL_Surface*>(surface_)->pitch; }

// Takes ownership of the surface: an RGB24 one is kept, another is freed even when its conversion
// fails.
std::shared_ptr<Texture> Texture::adopt(void* sdlSurface) {
  auto* s = static_cast<SDL_Surface*>(sdlSurface);
  if (!s) return nullptr;
  std::shared_ptr<Texture> t(new Texture());
  t->width_ = s->w;
  t->height_ = s->h;
  if (s->format->format == SDL_PIXELFORMAT_RGB24) {
    t->format_ = Format::RGB24;
    t->surface_ = s;
  } else {
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!conv) return nullptr;
    t->format_ = Format::RGBA32;
    t->surface_ = conv;
  }
  t->uid_ = newUid();
  return t;
}

std::shared_ptr<Texture> Texture::load(const std::string& file) {
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) {
    log::error("cannot read picture " + file + ": " + IMG_GetError());
    return nullptr;
  }
  return adopt(s);
}

}  // namespace platform
