#pragma once
// Owning holders for SDL and SDL_ttf handles: each frees its handle with the library's own call when
// it goes (at the end of a scope, on an early return, when its owner is destroyed), so no code
// destroys one by hand. The handle types are only declared here: holding one needs no SDL header.
#include <memory>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct _TTF_Font;

namespace platform {

struct SdlWindowDeleter {
  void operator()(SDL_Window* w) const;
};
struct SdlRendererDeleter {
  void operator()(SDL_Renderer* r) const;
};
struct SdlTextureDeleter {
  void operator()(SDL_Texture* t) const;
};
struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* s) const;
};
struct TtfFontDeleter {
  void operator()(_TTF_Font* f) const;
};

using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;
using SdlRendererPtr = std::unique_ptr<SDL_Renderer, SdlRendererDeleter>;
using SdlTexturePtr = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;
using SdlSurfacePtr = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;
using TtfFontPtr = std::unique_ptr<_TTF_Font, TtfFontDeleter>;

}  // namespace platform
