#pragma once
// A picture in memory: the capture texture, loaded picture files, rasterised text and shapes.
// Pixels are kept in an SDL surface, only declared here, so screens never see SDL.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rendering/sdl_ptrs.h"

namespace platform {

class Texture {
 public:
  enum class Format { RGB24, RGBA32 };
  Texture(int width, int height, Format format);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  int width() const { return width_; }
  int height() const { return height_; }
  Format format() const { return format_; }
  // Pixel rows, top row first. A picture still being decoded is waited for.
  std::uint8_t* pixels();
  const std::uint8_t* pixels() const;
  int pitch() const;
  SDL_Surface* surface() const;  // for the renderer only
  // Waits until a loaded picture's pixels are decoded (at once for every other texture).
  void ready() const;
  // Whether the pixels can be had without waiting for their decoding.
  bool decoded() const;
  std::uint64_t uid() const { return uid_; }  // unique per texture for the run
  // A picture that is written only in parts (the kept frame's overlays) takes its memory a small
  // page at a time as it is first written, not in huge pages.
  void preferSmallPages();
  // Whether the texture with that uid still exists.
  static bool alive(std::uint64_t uid);
  // Loads a PNG/JPEG; nullptr with a logged error when it cannot be read. A PNG's size is known at
  // once and its pixels are decoded on a worker thread (damaged data: an error, and a transparent
  // picture).
  static std::shared_ptr<Texture> load(const std::string& file);
  // The same through a store of recently loaded pictures, for scenes: a picture file (the same path,
  // size and modification time) loaded again is shared, not decoded again. The store keeps the
  // most recently loaded ones up to kKeptBytes of pixels; callers must not change their pixels.
  // 8 MiB holds the pictures of every screen a user goes back to (the coin's faces, the position
  // guide's masks: 6.3 MiB at a phone's size) and lets the splash's logos go once those are loaded.
  static std::shared_ptr<Texture> loadKept(const std::string& file);
  static constexpr std::size_t kKeptBytes = std::size_t(8) << 20;
  // Takes over a surface (converted to 32-bit ARGB unless it is RGB24); nullptr for none.
  static std::shared_ptr<Texture> adopt(SdlSurfacePtr surface);

 private:
  Texture() = default;
  bool allocate();  // the surface for width_ x height_ in format_
  int width_ = 0, height_ = 0;
  Format format_ = Format::RGBA32;
  void* mappedPixels_ = nullptr;  // the pixels' own mapping, for large pictures (outlives surface_)
  SdlSurfacePtr surface_;
  std::size_t mapped_ = 0;
  std::uint64_t uid_ = 0;
  mutable std::atomic<bool> loading_{false};
  mutable std::mutex loadMutex_;
  mutable std::future<std::string> job_;
};

}  // namespace platform
