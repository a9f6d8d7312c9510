/*
 * Defines the deleters out of line, where the SDL headers are included; unique_ptr calls them only
 * for a non-null handle, so none checks for null.
 */
#include "platform/rendering/sdl_ptrs.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace platform {

void SdlWindowDeleter::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
void SdlRendererDeleter::operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
void SdlTextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
void SdlSurfaceDeleter::operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
void TtfFontDeleter::operator()(_TTF_Font* f) const { TTF_CloseFont(f); }

}  // namespace platform
