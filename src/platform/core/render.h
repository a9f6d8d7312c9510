#pragma once
// World rendering: cameras (orthographic and perspective, with a normalised viewport), sprite
// renderers and lit triangle meshes drawn through SDL_RenderGeometry.
//
// World axes: x right, y up, z forward (away from a camera with no rotation). Euler angles are in
// degrees and apply z, then x, then y; a positive x angle pitches a camera's view downward.
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/scene.h"
#include "platform/core/ui.h"

namespace platform {

glm::quat eulerToQuat(const Vec3& degrees);

class Camera : public Component {
 public:
  static constexpr const char* kKind = "camera";
  bool orthographic = true;
  float orthographicSize = 5;     // half the visible height in world units
  float fieldOfView = 60;         // vertical, degrees
  float nearClip = 0.1f, farClip = 1000;
  Rect viewport{0, 0, 1, 1};      // normalised, bottom-left origin
  Color clearColor{0, 0, 0, 1};
  bool clear = true;
  int depth = 0;                  // cameras draw in increasing depth

  void setViewport(const Rect& r);
  void setFieldOfView(float f);
  void setOrthographicSize(float s);
  // The viewport in screen pixels (bottom-left origin) for a screen of w x h pixels.
  Rect pixelViewport(int screenW, int screenH) const;
  // Screen pixel (bottom-left origin) to world, on the plane at `depth` units in front of the camera.
  Vec3 screenToWorld(const Vec3& pixel, int screenW, int screenH) const;
  // World to screen pixel (bottom-left origin); z is the distance along the view direction.
  Vec3 worldToScreen(const Vec3& world, int screenW, int screenH) const;
};

// A sprite drawn in the world at its object's position, sized by the sprite's pixels per unit.
class SpriteRenderer : public Component {
 public:
  static constexpr const char* kKind = "spriterenderer";
  Sprite* sprite() const { return sprite_; }
  void setSprite(Sprite* s);
  const Color& color() const { return color_; }
  void setColor(const Color& c);
  Vec2 worldSize{1, 1};  // for procedural sprites; file sprites take the picture's size / pixelsPerUnit
  int sortingOrder = 0;

 private:
  Sprite* sprite_ = nullptr;
  Color color_{1, 1, 1, 1};
};

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};
struct MeshPart {
  std::vector<MeshVertex> vertices;  // three per triangle, counter-clockwise seen from outside
  Color color{1, 1, 1, 1};
  std::shared_ptr<Texture> texture;  // optional
};
struct Mesh {
  std::vector<MeshPart> parts;
  // A cylinder along the local y axis: top cap, bottom cap and rim; caps take uv from the disc.
  static Mesh cylinder(float radius, float height, int segments);
  // A flat rectangle in the x-z plane facing up (+y).
  static Mesh quad(float width, float depth);
};

// A lit mesh: ambient plus one directional light; back faces are culled and triangles of all meshes
// are drawn far to near.
class MeshRenderer : public Component {
 public:
  static constexpr const char* kKind = "meshrenderer";
  Mesh mesh;
  // Meshes of a lower order are drawn first, whatever their depth (a floor under the objects on it).
  int order = 0;
  void markChanged();
};

struct Lighting {
  Vec3 direction{0.3f, -1.0f, 0.4f};  // direction the light travels
  float ambient = 0.45f;
  float diffuse = 0.65f;
};

}  // namespace platform
