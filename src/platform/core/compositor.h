#pragma once
// The compositor: what changed since the last frame (dirty rectangles, or the whole screen), the
// drawing of the world and the UI into the screen where it changed (at once, or in bands over the
// frames to come; a moving world at a lower resolution), the GUI pass over it (a cover laid by the
// presenter, where the presentation policy says so), the overlays over that, and the frame as the
// presenters and captures take it. It owns the screen's renderer and the surfaces made from it.
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/theme.h"
#include "platform/base/types.h"

namespace platform {

class Engine;
class Graphic;
class Renderer;
class Texture;
class SceneObject;
class Text;
class Image;
class MeshRenderer;

// The area the rectangles cover within `bounds`, in whole pixels, as rectangles that do not
// overlap (an even-odd clip would open an overlap again).
std::vector<Rect> disjointPixelRects(const std::vector<Rect>& rects, const Rect& bounds);

// How a presenter shows the frames. The default suits one that shows the presented screen as it
// is (a window, a headless run); the browser's page, which composes the frame itself, sets its own.
struct PresentationPolicy {
  // The presenter lays a plain colour over the whole frame itself: a fade is then left out of the
  // presented frame, and presentCover says what to lay over it and which parts stay uncovered (the
  // banner and the notice, drawn above a fade). Captures still show the cover.
  bool presenterDrawsCovers = false;
  // The presenter lays the dimmer of the window on top (a whole-screen veil under it) itself: the
  // frame draws the dimmer only where the window is, and presentDimmer says what the presenter
  // lays over the rest. Opening or closing a window then changes only the window's area of the
  // frame. Captures still show the dimmer.
  bool presenterDrawsDimmers = false;
  // The presenter lays images whose tint alone changes frame after frame (a position's pulsing
  // masks) as a layer of its own over the frame: the frame leaves them out, presentPulse hands
  // their pixels at full shade once, and a new shade only sets the layer's opacity. Only while
  // nothing else is drawn over them; captures still show them.
  bool presenterLaysPulse = false;
  // Frames that would draw the whole screen at once draw it in horizontal bands over the frames to
  // come instead, a band after another while the frame's work stays within this many ms (0: one
  // band a frame), each band presented as it is drawn: the first drawing of a new screen under a
  // fade the presenter lays (the cover is presented opaque until the screen is whole) and the first
  // sharp frame after a world drawn at a lower resolution (the bands replace the scaled picture).
  // Pictures of the screen (captures) are whole at any moment. None: drawn at once.
  std::optional<double> drawInPartsBudgetMs;
  // The presenter shows the world layer whenever there is one: the screen itself is then made only
  // over its sharp parts while the world is scaled (and whole for captures).
  bool presenterShowsWorldLayer = false;
  // Below 1: while the world is redrawn whole on consecutive frames (a moving camera), it is drawn
  // at this fraction of the screen's resolution and scaled up, with the UI over it at full
  // resolution; the first frame at rest draws it in full again. 1: always in full.
  float movingWorldScale = 1;
};

class Compositor {
 public:
  explicit Compositor(Engine& engine);
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // The screen's renderer (none in runs that draw nothing).
  void setRenderer(std::unique_ptr<Renderer> renderer);
  Renderer* renderer() const { return renderer_.get(); }

  void setPolicy(const PresentationPolicy& policy);
  const PresentationPolicy& policy() const { return policy_; }

  // --- what changed
  // The whole frame, the presented frame's overlays included.
  void markDirty() {
    dirty_ = true;
    dirtyByOther_ = true;
    presentWhole_ = true;
  }
  // The whole frame because the world's picture changed (a camera's lens or viewport): a change of
  // the world alone, as a camera's motion is.
  void markWorldChanged() {
    dirty_ = true;
    dirtyByWorld_ = true;
  }
  // The screen area of a UI object and its children (or everything, for objects not on a canvas).
  void markChanged(const SceneObject& obj);
  // An object made active: when nothing else on screen changed in the frame and what it draws lies
  // over everything else (a window opening over its screen), only its subtree is drawn, over the
  // frame already there. visibleMarksBefore: visibleMarks() before the activation's own marks.
  void markShown(const SceneObject& obj, std::size_t visibleMarksBefore);
  // Marks of objects on screen at the time (changes that may move pixels), since the last frame.
  std::size_t visibleMarks() const { return visibleRects_.size(); }
  // After a frame: on an idle one the hidden windows' texts and shapes are made, and on a cheap
  // one (frameBegun: the process's CPU time at its start) the world's waiting pictures.
  void idleWork(bool drewNothing, std::clock_t frameBegun);
  // The hidden windows' texts and shapes are not all made yet: the loop runs the idle frames that
  // make them (a screen at rest runs none, and the window's opening frame made them all).
  bool warmingLeft() const;
  // Objects were deleted: the hidden windows' elements are listed again.
  void forgetWarmItems() {
    warmItems_.clear();
    warmedLoad_ = -1;
  }
  // A UI element's colour changed from `before` (Graphic::setColor). Nothing to redraw when it is
  // not on screen or draws the same bytes with either colour; an image's tint alone is redrawn over
  // a kept picture of what lies under it (see drawTinted), not with everything under it again.
  void markTinted(const Graphic& g, const Color& before);
  // What a text's change touches: from its first changed glyph on when it keeps its length and
  // width (a running clock's digits), else the whole element as markChanged does.
  void markTextChanged(const Text& text, const std::string& before);
  // Redraw every frame in full (the foil of the benchmarks).
  void setAlwaysRedraw(bool on) { alwaysRedraw_ = on; }
  // The screens' colours; a change redraws the whole frame.
  void setTheme(Theme t) {
    if (t == theme_) return;
    theme_ = t;
    markDirty();
  }
  Theme theme() const { return theme_; }

  // --- the frame, in runFrame's order
  // At the start of a frame whose own work is timed from `frameStartMicros`.
  void beginFrame(std::int64_t frameStartMicros);
  // Before the GUI pass is recorded.
  void beginGui() { gui_.clear(); }
  void guiSetColor(const Color& c) { guiColor_ = c; }
  const Color& guiColor() const { return guiColor_; }
  void guiDrawTexture(const Rect& topLeftRect, const Texture* texture);
  // Draws what changed into the screen and the GUI pass over it.
  void drawFrame();
  // After the end-of-frame routines: presents the frame (through the engine's onPresent) when any
  // of it changed, the overlays and a presenter's cover included.
  void presentFrame();

  // --- what the last frame did
  // The screen area redrawn by the last frame (empty when nothing was drawn): where the presented
  // frame changed, the whole screen when the GUI pass or the banner changed. Presenters copy these.
  const std::vector<Rect>& lastRedrawn() const { return lastRedrawn_; }
  bool frameWasDrawn() const { return drewLastFrame_; }
  bool drawingInParts() const { return !partsToDraw_.empty(); }
  bool drewPart() const { return drewPart_; }  // this frame drew a band
  // The size in pixels the moving world is drawn at (the screen's while the scale is 1).
  std::pair<int, int> movingWorldSize() const;
  bool worldWasScaled() const { return worldScaled_; }
  // Work that goes on over the frames to come: something marked to redraw, bands of the screen
  // still to draw, a world drawn at a lower resolution that its next frame draws sharp.
  bool busy() const {
    return alwaysRedraw_ || dirty_ || !dirtyRects_.empty() || !tintRects_.empty() || !partsToDraw_.empty() || partsFinishedForPicture_ ||
           worldScaled_;
  }

  // --- the frame as presenters and captures take it
  // What a presenter that lays covers lays over this frame, and the parts left uncovered (pixels,
  // bottom-left origin); none while no cover is deferred to it.
  struct Cover {
    Color color;
    std::vector<Rect> uncovered;
  };
  std::optional<Cover> presentCover();
  // What a presenter that lays dimmers lays over this frame, under the cover: the dimmer's colour,
  // open where the frame shows the window with the dimmer drawn in, and over the overlays (pixels,
  // bottom-left origin, not overlapping); none while no dimmer is left to it.
  std::optional<Cover> presentDimmer();
  // What a presenter that lays pulses lays over this frame, under the dimmer: the area (whole
  // pixels, bottom-left origin), the images' pixels at full shade there (straight-alpha RGBA,
  // top row first) only on the frame the layer is made, and the opacity to lay them with. None
  // while no pulse is left to it.
  struct PulseLayer {
    Rect area;
    const std::vector<std::uint32_t>* pixels = nullptr;
    float opacity = 0;
  };
  std::optional<PulseLayer> presentPulse() const;
  bool pulseLaid() const { return !laidPulse_.empty(); }
  // The presented frame in two parts, for a presenter that copies only what changed: the scene
  // (as presentedScreen without the overlays) and, while the banner or a notice shows, a screen
  // that is right over `overlayAreas` (pixels, bottom-left origin), to be put over the scene there.
  // Cheaper than presentedScreen when much of the frame changed. Valid until the next frame.
  struct PresentParts {
    const Texture* scene = nullptr;
    const Texture* overlays = nullptr;
    std::vector<Rect> overlayAreas;
  };
  PresentParts presentedParts();
  // While the world is drawn at a lower resolution, and until the sharp screen after it is whole
  // again: that picture of the world (at its own resolution), and the parts of the presented frame
  // to show sharp over it (the UI, the banner and notice, and what was drawn sharp since). A
  // presenter may show the world scaled up with those parts over it, and take from the frame only
  // those parts while the world is scaled (a whole screen less to put). None otherwise. Valid
  // until the next frame.
  struct WorldLayer {
    const Texture* world = nullptr;
    std::vector<Rect> sharp;  // whole pixels, bottom-left origin, not overlapping
  };
  std::optional<WorldLayer> presentedWorldLayer() const;
  // Screen capture of the finished frame (without the overlays): an RGB24 texture.
  std::shared_ptr<Texture> captureScreen();
  // The frame as the user sees it (with overlays), RGB24.
  std::shared_ptr<Texture> presentedFrame();
  // The same picture without a copy: the screen itself (32-bit ARGB), or the screen with the
  // overlays drawn over it in a second surface; valid until the next frame. nullptr when not drawing.
  const Texture* presentedScreen();

 private:
  int screenWidth() const;
  int screenHeight() const;
  void render();
  // The world's meshes: all of them, those that never changed on this screen (the still world), or
  // only those that did (the movers, see worldMovers_).
  enum class WorldPart { Whole, Still, Movers };
  void drawWorld(Renderer& out, int width, int height, float scale, WorldPart part = WorldPart::Whole);
  // The UI; with only, just the elements at or below those objects (inShown) or just the others.
  void drawUi(const std::vector<const SceneObject*>* only = nullptr, bool inShown = true);
  void drawUiItems(const std::vector<Graphic*>& items);
  // Whether this frame may draw just the objects shown in it, over the last frame (markShown).
  bool shownOverFrame();
  // The frame's redrawn rectangles when only objects shown in it and a few others changed: where
  // the others changed, redrawn whole; elsewhere the shown objects drawn over the frame.
  void drawShownFrame();
  // Draws the objects shown this frame over the frame, within a rectangle; the elements under
  // them keep their pixels and only mark their pictures as in use.
  void drawShownOver(const Rect& clip);
  // On an idle frame: rasterises the texts and shapes of the screen's hidden windows, a few
  // milliseconds' worth a frame, so the frame that opens one only blends them.
  void warmHiddenUi();
  // World pictures waiting at alpha 0: their scaled texels made, one job a frame. Returns whether
  // some of it is still to do (a picture still decoding, or the frame's job done).
  bool warmHiddenWorld();
  void drawImageOutline(const Image& img, const Rect& r, float designScale);
  // Whether an image draws the same bytes with either colour (the drawing paths round each channel
  // to 8 bits).
  bool drawsTheSame(const Image& img, const Color& a, const Color& b) const;
  // Before the frame is drawn: whether this frame's tint changes can be drawn over kept pictures
  // (else they join the other changes); the kept pictures what else changed reaches are dropped.
  void takeTinted();
  // Draws the areas of this frame's tint changes: what lies under the first tinted element put back
  // from its kept picture (made on the first such frame), then that element and all after it.
  // Returns the areas drawn.
  std::vector<Rect> drawTinted();
  // Whether the first camera clears the whole screen itself (then the black clear is skipped).
  bool firstCameraCoversScreen() const;
  // Clears the screen and draws the world in full, as render() does while the world is sharp.
  void drawSharpWorld();
  // The world within the renderer's base clip put back from its kept tiles (made as they are first
  // needed), when the world there did not change; false when it is to be drawn.
  bool drawKeptWorld();
  // Before the frame is drawn: the kept world tiles the world's changes reach are dropped.
  void takeWorldChanges();
  // A world object changed: its meshes count as movers from now on this screen (the kept tiles,
  // which held them, are dropped once). Returns false when it has no meshes.
  bool noteWorldMovers(const SceneObject& obj);
  bool isMover(const MeshRenderer* mr) const;
  // Whether the movers drawn over the still world give the picture of the whole world: one camera,
  // no world sprites, and every mover drawn after every still mesh (a higher order).
  bool moversOnTop() const;
  // Clears the screen and draws the world without its movers (the kept tiles' content).
  void drawStillWorld();
  // Kept parts of the screen (what lies under tinted elements, the world's tiles) are held at their
  // own place in the GUI pass's screen once a fade has made it (nothing uses it between fades), so
  // they take no memory of their own; before that, in `own`. keepPixels copies the screen over a
  // whole-pixel area (dropping the kept parts it overwrites), putKeptPixels puts it back; whatever
  // else writes the GUI pass's screen drops them first (dropKeptPixels) and then writes all of it.
  void keepPixels(const Rect& area, std::vector<std::uint32_t>& own);
  void putKeptPixels(const Rect& area, const std::vector<std::uint32_t>& own);
  void dropKeptPixels();
  Renderer& guiScreen();
  std::optional<Rect> subtreeBounds(const SceneObject& obj) const;
  // A whole-screen veil (a window's dimmer) the presenter may lay: then its own screen area is
  // only where its window draws (see dimmerHole).
  bool mayLayDimmer(const SceneObject& obj) const;
  // Where a dimmer's window draws over it: its later siblings, transparent ones left out, in whole
  // pixels on the screen.
  Rect dimmerHole(const SceneObject& dimmer) const;
  // Before the frame is drawn: which dimmer the presenter lays this frame (the one on top, when
  // nothing outside its window is drawn over it), and the areas its change of state redraws.
  void takeDimmer();
  // Where an image that fills the screen is drawn: the whole screen, or a laid dimmer's hole
  // less what its window's opaque panel covers.
  std::vector<Rect> fillAreas(const Image& img) const;
  // The parts of a dimmer's hole its window's first element covers opaquely (a panel of one
  // colour), in whole pixels: between its corners' rows, and between its corners' columns; none
  // when there is no such panel.
  std::vector<Rect> coveredByPanel(const SceneObject& dimmer) const;
  // Draws the laid dimmer over the parts of the screen outside its hole (for a picture of it).
  void drawLaidDimmer(Renderer& out);
  // Before the frame is drawn: whether the pulsing images are laid by the presenter this frame
  // (kept, made from this frame's tint changes, or given back to the frame, which then redraws
  // their area), and their opacity.
  void takePulse();
  void dropPulse();
  // An image of the laid pulse (the frame leaves it out).
  bool inLaidPulse(const Graphic* g) const;
  // The laid images drawn with `color` (or their own) into `out` within their area.
  void drawPulseImages(Renderer& out, bool fullShade);
  // The screen area of the meshes at and below a world object, for every camera; nullopt when it
  // cannot be bounded (a camera or a sprite below it, a mesh reaching behind a camera).
  std::optional<Rect> worldBounds(const SceneObject& obj) const;
  struct GuiCommand {
    Rect rect;
    Color color;
    std::uint64_t texture;
    const Texture* tex;
    friend bool operator==(const GuiCommand& a, const GuiCommand& b) {
      return a.rect == b.rect && a.color == b.color && a.texture == b.texture;
    }
  };
  bool isCover(const std::vector<GuiCommand>& gui) const;
  // Draws the GUI pass over the scene: over the whole screen, or only where the scene was redrawn.
  void composeGui(bool whole);
  // The renderer holding the finished frame (without the overlays).
  Renderer& frameRenderer();
  // The same with a cover the presenter lays drawn in (for pictures of what is seen).
  Renderer& seenFrame();
  std::vector<Rect> overlayAreas();
  // The kept presented frame (made on first use; drawn whole again when its source changes), and
  // its overlays drawn again over the given parts of the frame.
  Renderer& keptPresentFrame(const Renderer& frame);
  void redrawOverlays(Renderer& out, const Renderer& frame, const std::vector<Rect>& areas);
  void trackWorldLayer();
  // Where the UI and the overlays may reach, as disjoint whole-pixel rectangles.
  std::vector<Rect> sharpUiAreas();
  // Draws the bands still to draw: all of them, or those the frame's budget leaves room for;
  // returns those drawn.
  std::vector<Rect> drawParts(bool all, bool startedNow);
  // The screen whole at once, for a picture of it: the bands still to draw, and the screen made
  // only over the world layer's sharp parts.
  void makeScreenWhole();
  // The cover as presented (opaque while the screen under it is drawn in parts).
  Color shownCover() const;

  Engine& engine_;
  std::unique_ptr<Renderer> renderer_;
  PresentationPolicy policy_;
  Theme theme_ = Theme::Dark;

  bool dirty_ = true;
  // What made the whole screen dirty this frame: the world moving (a camera), or anything else.
  bool dirtyByWorld_ = false, dirtyByOther_ = false;
  bool alwaysRedraw_ = false;
  std::vector<Rect> dirtyRects_;
  // Images whose tint alone changed since the last frame, and their screen areas.
  std::vector<const Graphic*> tinted_;
  std::vector<Rect> tintRects_;
  // What lies under a tinted element over an area (whole pixels): the screen as drawn there by the
  // world and the elements before `first`, kept while nothing of it changes.
  struct Backdrop {
    Rect area;
    const Graphic* first = nullptr;
    int load = -1;
    std::vector<std::uint32_t> pixels;  // empty while they lie in the GUI pass's screen (keepPixels)
  };
  std::vector<Backdrop> backdrops_;
  // Where the world changed since the last frame (objects not on a canvas), and the world's pixels
  // in tiles of kWorldTile pixels square (bottom-left origin), kept while it does not change there:
  // a small part of the UI moving over a still world (the coin toss's hint) copies the world
  // instead of drawing it again.
  static constexpr int kWorldTile = 64;
  std::vector<Rect> worldRects_;
  std::map<std::pair<int, int>, std::vector<std::uint32_t>> worldTiles_;  // pixels as Backdrop's
  // The world's meshes that changed on this screen (the coin turning over the court): the tiles
  // keep the world without them, and a frame that redraws where they are puts the tiles back and
  // draws only their triangles over them. Only compared, never followed (they may be gone).
  std::vector<const MeshRenderer*> worldMovers_;
  int moversLoad_ = -1;
  bool keptWorldOn_ = false;
  // Objects made active since the last frame, and the marks of visible objects apart from theirs.
  std::vector<const SceneObject*> shown_;
  std::vector<Rect> visibleRects_;
  std::vector<Graphic*> warmItems_;
  std::size_t warmNext_ = 0;
  int warmedLoad_ = -1, worldWarmedLoad_ = -1;
  std::vector<Rect> lastRedrawn_;
  bool drewLastFrame_ = false;
  bool overlaysChanged_ = false;  // this frame's banner, notice or ring differ from the last

  std::vector<GuiCommand> gui_, lastGui_;
  Color guiColor_{1, 1, 1, 1};
  // The frame with the overlays over it, kept between frames: only what changed since it was made
  // (`presentPending_`) is copied again, unless the whole of it must be.
  std::unique_ptr<Renderer> presentRenderer_;
  std::vector<Rect> presentPending_;
  bool presentWhole_ = true;
  const Renderer* presentSource_ = nullptr;
  bool keptOverlaysOnly_ = false;
  // The scene with the GUI pass over it (made only while there is a GUI pass).
  std::unique_ptr<Renderer> guiRenderer_;
  // Kept parts of the screen were written into it since it was last composed: the next GUI pass
  // writes all of it.
  bool guiScreenLent_ = false;
  bool coverDeferred_ = false;
  Color cover_{0, 0, 0, 0}, lastCover_{0, 0, 0, 0};
  bool lastCoverDeferred_ = false;
  // The screen's active whole-screen images as the last frame drew them, and the dimmer laid by
  // the presenter (its area drawn by the frame and its colour).
  struct FillState {
    const Image* image = nullptr;
    bool dimmer = false;  // mayLayDimmer
    bool laid = false;
    Rect hole;
    Color color;
  };
  std::vector<FillState> fills_;
  int fillsLoad_ = -1;
  const Image* laidDimmer_ = nullptr;
  Rect laidHole_;
  std::vector<Rect> laidFill_;  // the hole less the panel's opaque part: where the frame draws it
  Color laidColor_;
  bool dimmerChanged_ = false;
  // The pulse laid by the presenter: its images, their area, the shade they are laid with, and
  // their pixels at full shade until the frame that made them is presented.
  std::vector<const Image*> laidPulse_;
  Rect pulseArea_;
  float pulseOpacity_ = 0;
  int pulseLoad_ = -1;
  std::vector<std::uint32_t> pulsePixels_;
  bool pulseChanged_ = false;

  std::unique_ptr<Renderer> worldRenderer_;
  bool prevWhole_ = false;
  bool worldScaled_ = false;
  std::vector<Rect> partsToDraw_;  // bands of the screen still to draw
  bool partsUnderCover_ = false;   // a new screen's, behind a fade
  int coveredLoad_ = -1;           // the scene load whose first drawing was spread
  bool partsFinishedForPicture_ = false;  // finished for a capture: the next frame presents all
  bool drewPart_ = false;
  std::int64_t frameStartMicros_ = 0;
  std::int64_t lastBandMicros_ = 0;
  // The parts of the screen that are sharp while the world is shown scaled (see WorldLayer),
  // disjoint.
  std::vector<Rect> sharpAreas_;
  bool worldLayer_ = false;
  bool screenPartial_ = false;  // made only over the world layer's sharp parts
  // A new screen: the renderer's frame when it was first drawn, and whether the pictures the last
  // screen drew are still to be dropped (once the new one is drawn whole, see dropLeftPictures).
  int picturesLoad_ = -1;
  std::uint64_t picturesMark_ = 0;
  bool leftPicturesPending_ = false, newScreenDrawn_ = false;
  void noteSceneForPictures();
  void dropLeftPictures(bool drewWhole);
};

}  // namespace platform
