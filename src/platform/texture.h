#pragma once
// A picture in memory: the capture texture, loaded picture files, rasterised text and shapes.
// Pixels are kept in an SDL surface behind an opaque handle, so screens never see SDL.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  // Pixel rows, top row first.
  std::uint8_t* pixels();
  const std::uint8_t* pixels() const;
  int pitch() const;
  void* surface() const { return surface_; }  // SDL_Surface*, for the renderer only
  std::uint64_t uid() const { return uid_; }  // unique per texture for the run
  // Whether the texture with that uid still exists.
  static bool alive(std::uint64_t uid);
  // Loads a PNG/JPEG; nullptr with a logged error when it cannot be read.
  static std::shared_ptr<Texture> load(const std::string& file);
  // Adopts an SDL_Surface*.
  static std::shared_ptr<Texture> adopt(void* sdlSurface);

 private:
  Texture() = default;
  int width_ = 0, height_ = 0;
  Format format_ = Format::RGBA32;
  void* surface_ = nullptr;
  std::uint64_t uid_ = 0;
};

}  // namespace platform
