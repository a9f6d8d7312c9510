#pragma once
// Drawing onto the virtual screen: an SDL software renderer on an offscreen surface of the screen's
// pixel size. The windowed backend shows that surface scaled in its window; headless runs and tests
// read it directly. Coordinates are pixels with the origin at the bottom-left corner.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/rendering/sdl_ptrs.h"
#include "platform/rendering/texture.h"
#include "platform/base/types.h"
#include "platform/rendering/sprite.h"

namespace platform {

struct Vertex2D {
  Vec2 position;  // pixels, bottom-left origin
  Color color;
  Vec2 uv;
};

// Blends one colour over `n` pixels of 32-bit ARGB as SDL's software renderer blends a filled
// rectangle (the same bytes), from `in` to `out` (which may be the same pixels).
void blendRow(const std::uint32_t* in, std::uint32_t* out, int n, std::uint8_t r, std::uint8_t g, std::uint8_t b,
              std::uint8_t a);

// Copies 32-bit ARGB pixels over others as SDL's software renderer copies a blended texture with
// a colour and alpha modulation (the same bytes): without modulation SDL's per-pixel alpha blitter,
// with it SDL's modulating one.
void blendPixels(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h,
                 std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA);
// The same for pixels of one colour (0xRRGGBB) given by their alpha alone (one byte each): as
// blendPixels would blend that colour with that alpha.
void blendCoverage(const std::uint8_t* src, int srcPitch, std::uint32_t rgb, std::uint32_t* dst, int dstPitch, int w,
                   int h, std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA);

// The same bytes as blendPixels, faster over rows of long runs of one texel (a drawn shape: clear
// outside, one colour inside, blended texels only along its edges): a run is blended as one colour
// (blendRow) or skipped when clear.
void blendPixelRuns(const std::uint32_t* src, int srcPitch, std::uint32_t* dst, int dstPitch, int w, int h,
                    std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA);
// The same bytes as blendCoverage, run by run as blendPixelRuns goes (a drawn shape's clear outside
// skipped, its one-colour inside blended as one colour).
void blendCoverageRuns(const std::uint8_t* src, int srcPitch, std::uint32_t rgb, std::uint32_t* dst, int dstPitch,
                       int w, int h, std::uint8_t modR, std::uint8_t modG, std::uint8_t modB, std::uint8_t modA);

class Renderer {
 public:
  Renderer(int width, int height, std::filesystem::path fontDir);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  void clear(const Color& c);
  void setClip(const std::optional<Rect>& r);  // within the base clip
  // Limits all drawing (and clear) to a rectangle: redrawing only the part of the screen that changed.
  void setBaseClip(const std::optional<Rect>& r);
  void fillRect(const Rect& r, const Color& c);
  void drawSprite(const Sprite& s, const Rect& r, const Color& tint, float designScale);
  void drawTexture(const Texture& t, const Rect& r, const Color& tint);
  // Makes the renderer's copy of a picture now, so its first draw does not pay for it (a picture
  // of the screen's size costs milliseconds to convert).
  void prepare(const Texture& t) { sdlTexture(t); }
  // Text of `pixelSize`, placed in `r` (centred vertically; shrunk to fit the width if needed),
  // with an outline of `outlinePx` pixels around its glyphs when that rounds to at least 1.
  void drawText(const std::string& text, const std::string& font, float pixelSize, const Rect& r,
                TextAlign align, const Color& c, float outlinePx = 0, const Color& outlineColor = Color::black());
  Vec2 measureText(const std::string& text, const std::string& font, float pixelSize);
  void drawTriangles(const std::vector<Vertex2D>& vertices, const Texture* texture);
  // Copies a picture of the screen's size over the whole screen, or a rectangle of it (bottom-left
  // origin), with no blending.
  void copyFrom(const Texture& t, const std::optional<Rect>& area = std::nullopt);
  // Scales a picture (of any size) over the whole screen, each pixel taking the nearest texel.
  void scaleFrom(const Texture& t);
  // Writes a picture of the screen's size with a colour blended over it, as a filled rectangle
  // over the copy would be: over the whole screen, or a rectangle of it (bottom-left origin).
  void blendFrom(const Texture& t, const Color& c, const std::optional<Rect>& area);

  // The screen's pixels over a rectangle (whole pixels, bottom-left origin, within the screen), 32-bit
  // ARGB rows from the top, and the same put back: a part of the frame kept to be drawn over again.
  void takePixels(const Rect& area, std::vector<std::uint32_t>& out);
  void putPixels(const Rect& area, const std::vector<std::uint32_t>& in);
  // The same from rows of `inPitch` pixels.
  void putPixels(const Rect& area, const std::uint32_t* in, int inPitch);
  const std::optional<Rect>& baseClip() const { return baseClip_; }

  // The screen surface; complete after flush().
  const Texture& screen() const { return *screen_; }
  // For a screen drawn only in parts: its memory taken a small page at a time as it is written.
  void preferSmallPages() { screen_->preferSmallPages(); }
  void flush();
  // Reads a rectangle (bottom-left origin) into a new RGB24 texture.
  std::shared_ptr<Texture> readRgb24(const Rect& r) const;
  bool fontsAvailable() const { return fontsOk_; }
  // While warming, drawing writes no pixel: texts and shapes are only rasterised into the caches
  // (a hidden window's, on an idle frame, so the frame that opens it finds them made).
  void setWarming(bool on) {
    warming_ = on;
    warmSpent_ = false;
  }
  // Whether this warming made a picture's copy or scaled texels: one such job a frame.
  bool warmSpent() const { return warmSpent_; }
  // Drops cached pictures unused for a while, and after a drawn frame the least recently drawn
  // texts beyond the text budget (a running clock makes a new text every second).
  void endFrame();
  // Rasterised texts kept: at most half a screen of pixels beyond those of the last drawn frame
  // (a text's white glyphs are kept as their alpha, a byte a pixel).
  std::size_t textCacheBytes() const { return textBytes_; }
  std::size_t textCacheBudget() const { return std::size_t(width_) * std::size_t(height_) / 2; }
  std::uint64_t textsRasterised() const { return textsRasterised_; }  // since creation
  // The frames ended so far (endFrame counts them): a moment for dropPictureFormsExcept.
  std::uint64_t frameCount() const { return frame_; }
  // Drops the drawn forms (scaled texels, SDL's copies) of pictures other than `keep` (their uids),
  // and the maps of where a size of picture lands that no kept form uses and nothing used since
  // frame `since`: a screen left may keep its decoded pictures for a return, not what was made to
  // draw them.
  void dropPictureFormsExcept(const std::vector<std::uint64_t>& keep, std::uint64_t since);
  // The bytes of those drawn forms that are kept (SDL's copies counted at 4 bytes a texel).
  std::size_t pictureFormBytes() const;

 private:
  // A one-colour rounded rectangle's rows (renderer_shapes.cpp).
  class RoundedRows;
  // Texts and shapes: pixels in memory, blended onto the screen by us.
  struct CachedSurface {
    SdlSurfacePtr surface;
    int w = 0, h = 0;
    std::uint64_t lastUsed = 0;
    bool direct = false;  // a one-colour rounded rectangle: no pixels kept, drawn row by row
    // The pixels of a text or a one-colour shape, all of colour coverageRgb where they show, as
    // their alpha alone (w bytes a row) in place of the surface: a quarter of the memory, blended
    // to the same bytes.
    std::vector<std::uint8_t> coverage;
    std::uint32_t coverageRgb = 0xffffff;
    // A direct shape's row of columns and its corners' arithmetic, made on its first draw.
    std::shared_ptr<const RoundedRows> rows;
    std::size_t bytes() const { return coverage.empty() ? std::size_t(w) * std::size_t(h) * 4 : coverage.size(); }
  };
  // Pictures: SDL's own copy, drawn (scaled, modulated) by SDL's renderer.
  struct CachedPicture {
    SdlTexturePtr texture;
    std::uint64_t lastUsed = 0;
  };
  // Draws a one-colour rounded rectangle's pixels straight into the screen (top-left origin), as
  // blitSurface would draw its rasterised picture, tinted as shapeTexture tints it.
  // `c` is its cache entry, which keeps the rows' arithmetic for the next draws.
  void drawRoundedDirect(CachedSurface& c, const Sprite& s, int w, int h, float designScale, std::uint32_t tint, int x,
                         int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // Blends a cached surface 1:1 at a pixel position (top-left origin), within the clip.
  // `runs`: a drawn shape, blended run by run (blendPixelRuns, blendCoverageRuns).
  void blitSurface(const CachedSurface& c, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                   bool runs = false);
  // Fills pixels of the screen (top-left origin, already clipped) with one colour, blended below
  // full alpha.
  struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  void fillPixels(const PixelRect& area, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // The rectangle intersected with the clip (empty when they do not meet).
  PixelRect clipped(PixelRect r) const;
  static PixelRect clipped(PixelRect r, const PixelRect& clip);
  _TTF_Font* font(const std::string& name, int px, int outline = 0);
  SDL_Texture* sdlTexture(const Texture& t);
  // A picture drawn scaled with a colour or alpha modulation: the pixels SDL's scaling blitter
  // picks for that rectangle and clip are kept, and blended here with the frame's modulation
  // (the same bytes). `dst` is x, y, w, h with the top-left origin. False when the draw is not one
  // for this path.
  bool drawScaledKept(const Texture& t, const float dst[4], std::uint8_t r, std::uint8_t g,
                      std::uint8_t b, std::uint8_t a);
  // A picture blitted from its own pixels as SDL's software renderer would blit its copy of it;
  // false when the draw is not one SDL makes that way.
  bool blitOwnPixels(const Texture& t, const float dst[4], std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t a);
  // Where a picture of a size drawn in a rectangle within a clip lands: per pixel of `area`, the
  // texel SDL picks (0xffYYYXXX) or 0. The same for every picture of that size.
  struct ScaledMap {
    int tw = 0, th = 0;
    float dst[4] = {};
    PixelRect clip, area;
    // Per pixel; empty when the choice is kept as a column per x and a row per y (-1: none), as a
    // nearest-texel scaling makes it (a few kB in place of 4 bytes a pixel).
    std::vector<std::uint32_t> texel;
    std::vector<std::int32_t> column, row;
    std::uint64_t lastUsed = 0;
    std::uint32_t at(int x, int y) const {
      if (!texel.empty()) return texel[std::size_t(y) * std::size_t(area.w) + std::size_t(x)];
      const std::int32_t cx = column[std::size_t(x)], ry = row[std::size_t(y)];
      return cx < 0 || ry < 0 ? 0u : 0xff000000u | (std::uint32_t(ry) << 12) | std::uint32_t(cx);
    }
    // Takes the texel of each pixel of the area from where SDL drew the index picture (an opaque
    // pixel names its texel), as columns and rows when they give every pixel's back.
    void takeTexels(const std::uint32_t* pixels, int pitch);
  };
  struct ScaledPicture {
    std::uint64_t uid = 0;
    ScaledMap* map = nullptr;
    std::vector<std::uint32_t> pixels;  // the map's area; 0 where the picture does not reach
    // In place of pixels when every texel that shows is white (a mask): its alpha alone.
    std::vector<std::uint8_t> coverage;
    std::uint64_t lastUsed = 0;
  };
  // `clip` is the clip in the key (all -1: one leaving the whole rectangle on screen), `area` the
  // pixels the draw may reach.
  ScaledMap* scaledMap(int tw, int th, const float dst[4], const PixelRect& clip, const PixelRect& area);
  // The map of that draw if made, or nullptr.
  ScaledMap* findScaledMap(int tw, int th, const float dst[4], const PixelRect& clip);
  // Keeps a made map (the least recently used goes past kMaxScaledMaps).
  ScaledMap* keepScaledMap(std::unique_ptr<ScaledMap> m);
  // A map made on warming frames in steps, one a frame, so no frame pays for all of it: the
  // picture of its own coordinates, SDL's draw of it on a surface of the map's area (the same
  // texels as on the screen: the rectangle lies wholly inside both, so SDL clips nothing), and
  // reading the map back.
  struct MapInMaking {
    int tw = 0, th = 0;
    float dst[4] = {};
    PixelRect area;
    int step = 0;
    std::unique_ptr<Texture> side;
    SdlRendererPtr sideRenderer;
    SdlTexturePtr index;
    std::uint64_t lastStep = 0;
  };
  // Takes the next step of the map for that draw (begun if none is in making); the map once made
  // is kept as scaledMap makes it. False when it cannot be made this way (then scaledMap makes it).
  bool stepScaledMap(int tw, int th, const float dst[4], const PixelRect& area);
  std::unique_ptr<MapInMaking> making_;
  std::vector<std::unique_ptr<ScaledMap>> scaledMaps_;
  std::vector<ScaledPicture> scaledPictures_;
  static constexpr std::size_t kMaxScaledMaps = 4, kMaxScaledPictures = 8;
  static std::string shapeKey(const Sprite& s, int w, int h, std::uint32_t tint);
  static std::string textKey(const std::string& text, const std::string& font, int px, int outline);
  // Whether a text drawn in `r` cannot reach the clip (then its kept pictures are marked used).
  bool textOutsideClip(const std::string& text, const std::string& font, float pixelSize, const Rect& r, int outline);
  // `tint` (0xRRGGBB) is multiplied into the pixels; nullptr when too many colours of that shape exist.
  CachedSurface* shapeTexture(const Sprite& s, int w, int h, float designScale, std::uint32_t tint);
  // The glyphs in white; with `outline` > 0 the outline of that many pixels around them instead.
  CachedSurface* textTexture(const std::string& text, const std::string& font, int px, int outline = 0);
  void dropText(std::map<std::string, CachedSurface>::iterator it);
  // Keeps a rasterised text's or shape's pixels as their alpha alone when all that show are of one
  // colour.
  static void keepAsCoverage(CachedSurface& c);
  int sdlY(float y, float h) const { return int(std::lround(float(height_) - (y + h))); }

  std::optional<Rect> baseClip_;
  PixelRect clip_;  // the clip in effect, within the screen (top-left origin)
  int width_, height_;
  std::filesystem::path fontDir_;
  bool fontsOk_ = true;
  // Declared in the order they are made: the renderer draws on the screen's surface, the cached
  // pictures belong to the renderer, so they go first and the screen last.
  std::unique_ptr<Texture> screen_;
  SdlRendererPtr renderer_;
  // The font files the opened fonts read from (before the fonts: they close first).
  struct FontBytes;
  static std::shared_ptr<const FontBytes> fontBytes(const std::filesystem::path& file);
  _TTF_Font* openFont(const std::filesystem::path& file, int px);
  std::vector<std::shared_ptr<const FontBytes>> fontFiles_;
  // The opened faces by name, size and outline (null: none found). A face not used for a while is
  // closed (each holds its tables and glyphs, and fitting a text to its box tries many sizes); a
  // line's height stays known without it, for texts kept on screen.
  struct OpenFont {
    TtfFontPtr font;
    std::uint64_t lastUsed = 0;
  };
  std::map<std::tuple<std::string, int, int>, OpenFont> fonts_;
  std::map<std::pair<std::string, int>, int> lineHeights_;  // name, size: TTF_FontHeight
  static constexpr std::uint64_t kFontIdleFrames = 100;
  // The line's height of a font and size (opening it only when it was never opened).
  int lineHeight(const std::string& name, int px);
  void closeIdleFonts();
  std::map<std::string, CachedSurface> textCache_;
  std::map<std::string, CachedSurface> shapeCache_;
  static constexpr int kMaxTintVariants = 8;
  std::map<std::string, int> tintVariants_;  // pre-tinted colours per shape and size
  std::map<std::uint64_t, CachedPicture> pictureCache_;
  std::uint64_t frame_ = 0;
  bool drew_ = false;  // something was drawn since the last endFrame
  bool warming_ = false, warmSpent_ = false;
  std::size_t textBytes_ = 0;
  std::uint64_t textsRasterised_ = 0;
  bool warnedFont_ = false;
};

}  // namespace platform
