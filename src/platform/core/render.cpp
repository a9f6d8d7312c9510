/*
 * Maps points between world space and screen pixels for a camera, turns Euler angles in degrees
 * into rotations, and builds cylinder and quad meshes as plain triangle lists. Both camera
 * conversions start from the pixel viewport and pass through camera space, so a change to the
 * formula in one needs the opposite change in the other. The setters store their value and then
 * tell the engine: the camera's mark the world changed, the renderers' mark it dirty.
 */
#include "platform/core/render.h"

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "platform/core/engine.h"

namespace platform {

glm::quat eulerToQuat(const Vec3& d) {
  // z first, then x, then y.
  glm::quat qx = glm::angleAxis(glm::radians(d.x), Vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(glm::radians(d.y), Vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(glm::radians(d.z), Vec3(0, 0, 1));
  return qy * qx * qz;
}

void Camera::setViewport(const Rect& r) {
  viewport = r;
  engine().markWorldChanged();
}
void Camera::setFieldOfView(float f) {
  // An equal value returns early, so setting the same angle each frame does not mark the world
  // changed.
  if (fieldOfView == f) return;
  fieldOfView = f;
  engine().markWorldChanged();
}
void Camera::setOrthographicSize(float s) {
  orthographicSize = s;
  engine().markWorldChanged();
}

// The viewport is held as fractions of the screen: {0, 0.5, 1, 0.5} on 800 by 600 gives {0, 300,
// 800, 300}.
Rect Camera::pixelViewport(int w, int h) const {
  return {viewport.x * float(w), viewport.y * float(h), viewport.w * float(w), viewport.h * float(h)};
}

Vec3 Camera::worldToScreen(const Vec3& world, int w, int h) const {
  Rect vp = pixelViewport(w, h);
  glm::quat rot = object().worldRotation();
  Vec3 v = glm::inverse(rot) * (world - object().worldPosition());
  float cx = vp.x + vp.w * 0.5f, cy = vp.y + vp.h * 0.5f;
  if (orthographic) {
    // orthographicSize is half the visible height: a 600 pixel viewport at size 5 gives 60 pixels
    // per unit.
    float ppu = vp.h / (2 * orthographicSize);
    return {cx + v.x * ppu, cy + v.y * ppu, v.z};
  }
  float f = 1.0f / std::tan(glm::radians(fieldOfView) * 0.5f);
  // The clamp keeps the division finite for a point at or behind the camera; the returned z stays
  // unclamped, so a caller can still tell.
  float z = std::max(v.z, 1e-4f);
  // The field of view is vertical, so only x is divided by the aspect ratio.
  float ndcX = v.x * f / z / (vp.w / vp.h);
  float ndcY = v.y * f / z;
  return {cx + ndcX * vp.w * 0.5f, cy + ndcY * vp.h * 0.5f, v.z};
}

Vec3 Camera::screenToWorld(const Vec3& pixel, int w, int h) const {
  Rect vp = pixelViewport(w, h);
  float cx = vp.x + vp.w * 0.5f, cy = vp.y + vp.h * 0.5f;
  Vec3 v;
  if (orthographic) {
    float ppu = vp.h / (2 * orthographicSize);
    v = {(pixel.x - cx) / ppu, (pixel.y - cy) / ppu, pixel.z};
  } else {
    float f = 1.0f / std::tan(glm::radians(fieldOfView) * 0.5f);
    float ndcX = (pixel.x - cx) / (vp.w * 0.5f), ndcY = (pixel.y - cy) / (vp.h * 0.5f);
    // Depth along the camera's view axis, not distance from the camera; in perspective, depth 0
    // gives the camera's own position.
    float z = pixel.z;
    v = {ndcX * z * (vp.w / vp.h) / f, ndcY * z / f, z};
  }
  return object().worldPosition() + object().worldRotation() * v;
}

void SpriteRenderer::setSprite(Sprite* s) {
  sprite_ = s;
  engine().markDirty();
}
void SpriteRenderer::setColor(const Color& c) {
  if (color_ == c) return;
  color_ = c;
  engine().markDirty();
}

void MeshRenderer::markChanged() { engine().markDirty(); }

// Triangles share no vertices: 32 segments give 96 in each cap and 192 in the rim. Zero segments
// leave three empty parts.
Mesh Mesh::cylinder(float radius, float height, int segments) {
  Mesh m;
  MeshPart top, bottom, rim;
  float hy = height * 0.5f;
  for (int i = 0; i < segments; ++i) {
    float a0 = glm::two_pi<float>() * float(i) / float(segments);
    float a1 = glm::two_pi<float>() * float(i + 1) / float(segments);
    Vec3 p0{std::cos(a0) * radius, 0, std::sin(a0) * radius};
    Vec3 p1{std::cos(a1) * radius, 0, std::sin(a1) * radius};
    Vec2 uv0{0.5f + 0.5f * std::cos(a0), 0.5f - 0.5f * std::sin(a0)};
    Vec2 uv1{0.5f + 0.5f * std::cos(a1), 0.5f - 0.5f * std::sin(a1)};
    // Top cap, facing +y: counter-clockwise seen from above.
    top.vertices.push_back({{0, hy, 0}, {0, 1, 0}, {0.5f, 0.5f}});
    top.vertices.push_back({p1 + Vec3(0, hy, 0), {0, 1, 0}, uv1});
    top.vertices.push_back({p0 + Vec3(0, hy, 0), {0, 1, 0}, uv0});
    // Bottom cap, facing -y; its picture is mirrored so it reads correctly from below.
    Vec2 buv0{1.0f - uv0.x, uv0.y}, buv1{1.0f - uv1.x, uv1.y};
    bottom.vertices.push_back({{0, -hy, 0}, {0, -1, 0}, {0.5f, 0.5f}});
    bottom.vertices.push_back({p0 - Vec3(0, hy, 0), {0, -1, 0}, buv0});
    bottom.vertices.push_back({p1 - Vec3(0, hy, 0), {0, -1, 0}, buv1});
    // p0 and p1 have y 0, so the rim normals point straight outwards.
    Vec3 n0 = glm::normalize(p0), n1 = glm::normalize(p1);
    Vec3 a = p0 + Vec3(0, hy, 0), b = p1 + Vec3(0, hy, 0), c = p1 - Vec3(0, hy, 0), d = p0 - Vec3(0, hy, 0);
    rim.vertices.push_back({a, n0, {0, 0}});
    rim.vertices.push_back({c, n1, {1, 1}});
    rim.vertices.push_back({b, n1, {1, 0}});
    rim.vertices.push_back({a, n0, {0, 0}});
    rim.vertices.push_back({d, n0, {0, 1}});
    rim.vertices.push_back({c, n1, {1, 1}});
  }
  m.parts = {std::move(top), std::move(bottom), std::move(rim)};
  return m;
}

Mesh Mesh::quad(float width, float depth) {
  Mesh m;
  MeshPart p;
  float hx = width * 0.5f, hz = depth * 0.5f;
  Vec3 n{0, 1, 0};
  Vec3 a{-hx, 0, -hz}, b{hx, 0, -hz}, c{hx, 0, hz}, d{-hx, 0, hz};
  // Both triangles run counter-clockwise seen from above, matching the +y normal.
  p.vertices = {{a, n, {0, 1}}, {c, n, {1, 0}}, {b, n, {1, 1}}, {a, n, {0, 1}}, {d, n, {0, 0}}, {c, n, {1, 0}}};
  m.parts.push_back(std::move(p));
  return m;
}

}  // namespace platform
