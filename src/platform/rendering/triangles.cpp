#include "platform/rendering/triangles.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace platform::raster {
namespace {

using i64 = std::int64_t;

constexpr int kFixedBits = 1;  // corners on the half-pixel grid

struct P {
  i64 x, y;
};

i64 cross(const P& a, const P& b, i64 cx, i64 cy) { return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x); }

bool fits32(i64 v) { return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max(); }

// The top-left rule: pixels on an edge belong to the triangle only on its top and left edges.
bool topLeft(const P& a, const P& b, bool clockwise) {
  if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
  return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

i64 floorDiv(i64 n, i64 d) {  // d > 0
  i64 q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}
i64 ceilDiv(i64 n, i64 d) { return -floorDiv(-n, d); }

// n / d truncated towards zero (C's division), stepped along a row: n grows by a constant each pixel.
struct SteppedQuotient {
  i64 q = 0, r = 0, dq = 0, dr = 0, d = 1;
  void start(i64 n, i64 step, i64 divisor) {
    d = divisor;
    q = floorDiv(n, d);
    r = n - q * d;
    dq = floorDiv(step, d);
    dr = step - dq * d;
  }
  int value() const { return int(q < 0 && r != 0 ? q + 1 : q); }
  // Pixels from here on that keep this value (at least 1); exact while the quotient is not negative.
  i64 run() const {
    if (q < 0 || dq != 0) return 1;
    if (dr == 0) return std::numeric_limits<i64>::max();
    return (d - r + dr - 1) / dr;  // the step at which r reaches d
  }
  // Whether runs are long enough (4 pixels or more) for run() to pay for its division.
  bool longRuns() const { return dq == 0 && dr <= d / 4; }
  void advance(i64 n) {
    i64 rr = r + n * dr;
    q += n * dq + rr / d;
    r = rr % d;
  }
  void next() {
    q += dq;
    r += dr;
    if (r >= d) {
      r -= d;
      ++q;
    }
  }
};

// A texel (its colour already modulated) over a screen pixel, as SDL's blend does: opaque copied,
// else premultiplied and laid over with the destination weighted by the rest of the alpha.
inline std::uint32_t over(std::uint32_t sr, std::uint32_t sg, std::uint32_t sb, std::uint32_t sa, std::uint32_t d) {
  if (sa == 255) return 0xff000000u | (sr << 16) | (sg << 8) | sb;
  sr = div255(sr * sa), sg = div255(sg * sa), sb = div255(sb * sa);
  const std::uint32_t inv = 255 - sa;
  const std::uint32_t dr = sr + div255(inv * ((d >> 16) & 0xffu)), dg = sg + div255(inv * ((d >> 8) & 0xffu));
  const std::uint32_t db = sb + div255(inv * (d & 0xffu)), da = sa + div255(inv * (d >> 24));
  return (da << 24) | (dr << 16) | (dg << 8) | db;
}

}  // namespace

bool drawTriangle(const Target& t, const Source* tex, Corner c0, Corner c1, Corner c2) {
  const P d0{i64(c0.x) << kFixedBits, i64(c0.y) << kFixedBits};
  const P d1{i64(c1.x) << kFixedBits, i64(c1.y) << kFixedBits};
  const P d2{i64(c2.x) << kFixedBits, i64(c2.y) << kFixedBits};
  const bool opaqueColours = c0.a == 255 && c1.a == 255 && c2.a == 255;
  if (!tex && !opaqueColours) return false;
  for (const P* p : {&d0, &d1, &d2})
    if (!fits32(p->x) || !fits32(p->y)) return false;
  i64 area = cross(d0, d1, d2.x, d2.y);
  if (!fits32(area)) return false;
  if (area == 0) return true;  // flat: nothing to draw

  // The bounding box in whole pixels, cut to the target and the clip.
  const i64 minX = std::min({d0.x, d1.x, d2.x}), maxX = std::max({d0.x, d1.x, d2.x});
  const i64 minY = std::min({d0.y, d1.y, d2.y}), maxY = std::max({d0.y, d1.y, d2.y});
  i64 bx = minX >> kFixedBits, by = minY >> kFixedBits;
  i64 bw = (maxX - minX) >> kFixedBits, bh = (maxY - minY) >> kFixedBits;
  if (bw <= 0 || bh <= 0) return true;
  auto cut = [&](i64 x, i64 y, i64 w, i64 h) {
    i64 x0 = std::max(bx, x), y0 = std::max(by, y);
    i64 x1 = std::min(bx + bw, x + w), y1 = std::min(by + bh, y + h);
    bx = x0, by = y0, bw = x1 - x0, bh = y1 - y0;
  };
  cut(0, 0, t.width, t.height);
  if (bw <= 0 || bh <= 0) return true;
  if (t.clipW <= 0 || t.clipH <= 0) return true;
  cut(t.clipX, t.clipY, t.clipW, t.clipH);
  if (bw <= 0 || bh <= 0) return true;

  const bool clockwise = area > 0;
  area = area < 0 ? -area : area;
  // Edge functions: their steps along a row (x) and down a column (y), and their values at the
  // centre of the box's first pixel.
  i64 sx[3] = {(d1.y - d2.y) << kFixedBits, (d2.y - d0.y) << kFixedBits, (d0.y - d1.y) << kFixedBits};
  i64 sy[3] = {(d2.x - d1.x) << kFixedBits, (d0.x - d2.x) << kFixedBits, (d1.x - d0.x) << kFixedBits};
  const i64 px = (bx << kFixedBits) + 1, py = (by << kFixedBits) + 1;
  i64 row[3] = {cross(d1, d2, px, py), cross(d2, d0, px, py), cross(d0, d1, px, py)};
  if (!clockwise)
    for (int k = 0; k < 3; ++k) sx[k] = -sx[k], sy[k] = -sy[k], row[k] = -row[k];
  const i64 bias[3] = {topLeft(d1, d2, clockwise) ? 0 : -1, topLeft(d2, d0, clockwise) ? 0 : -1,
                       topLeft(d0, d1, clockwise) ? 0 : -1};
  // Every value the box takes must fit SDL's 32-bit arithmetic (linear: the corners bound them).
  for (int k = 0; k < 3; ++k) {
    if (!fits32(sx[k]) || !fits32(sy[k])) return false;
    for (i64 cx : {i64(0), bw})
      for (i64 cy : {i64(0), bh})
        if (!fits32(row[k] + cx * sx[k] + cy * sy[k])) return false;
  }

  // Texels: the largest coordinate of the triangle's texture box is taken one in.
  i64 s2s0x = 0, s2s1x = 0, s2s0y = 0, s2s1y = 0, s2xa = 0, s2ya = 0;
  if (tex) {
    Corner* cs[3] = {&c0, &c1, &c2};
    const int maxU = std::max({c0.u, c1.u, c2.u}), minU = std::min({c0.u, c1.u, c2.u});
    const int maxV = std::max({c0.v, c1.v, c2.v}), minV = std::min({c0.v, c1.v, c2.v});
    for (Corner* c : cs) {
      if (maxU > minU && c->u == maxU) --c->u;
      if (maxV > minV && c->v == maxV) --c->v;
    }
    s2s0x = c0.u - c2.u, s2s1x = c1.u - c2.u, s2s0y = c0.v - c2.v, s2s1y = c1.v - c2.v;
    // In 64 bits: SDL keeps these two products in 32, and a triangle reaching far off the screen
    // (the floor just under a camera) overflows them there into texels from outside the texture.
    s2xa = i64(c2.u) * area;
    s2ya = i64(c2.v) * area;
  }
  const bool uniform = c0.r == c1.r && c0.g == c1.g && c0.b == c1.b && c0.a == c1.a && c1.r == c2.r && c1.g == c2.g &&
                       c1.b == c2.b && c1.a == c2.a;
  const bool modColour = c0.r != 255 || c1.r != 255 || c2.r != 255 || c0.g != 255 || c1.g != 255 || c2.g != 255 ||
                         c0.b != 255 || c1.b != 255 || c2.b != 255;
  const bool modAlpha = !opaqueColours;
  // A uniform colour modulates through tables.
  std::uint8_t lutR[256], lutG[256], lutB[256];
  if (uniform)
    for (std::uint32_t v = 0; v < 256; ++v) {
      lutR[v] = std::uint8_t(modColour ? v * c0.r / 255 : v);
      lutG[v] = std::uint8_t(modColour ? v * c0.g / 255 : v);
      lutB[v] = std::uint8_t(modColour ? v * c0.b / 255 : v);
    }
  const std::uint32_t flat = 0xff000000u | (std::uint32_t(c0.r) << 16) | (std::uint32_t(c0.g) << 8) | c0.b;
  const int cr[3] = {c0.r, c1.r, c2.r}, cg[3] = {c0.g, c1.g, c2.g}, cb[3] = {c0.b, c1.b, c2.b}, ca[3] = {c0.a, c1.a, c2.a};

  for (i64 y = 0; y < bh; ++y) {
    const i64 w[3] = {row[0] + y * sy[0], row[1] + y * sy[1], row[2] + y * sy[2]};
    // The covered span: w[k] + x * sx[k] + bias[k] >= 0 for all three edges.
    i64 lo = 0, hi = bw - 1;
    for (int k = 0; k < 3 && lo <= hi; ++k) {
      const i64 c = w[k] + bias[k];
      if (sx[k] == 0) {
        if (c < 0) hi = -1;
      } else if (sx[k] > 0) {
        lo = std::max(lo, ceilDiv(-c, sx[k]));
      } else {
        hi = std::min(hi, floorDiv(c, -sx[k]));
      }
    }
    if (lo > hi) continue;
    std::uint32_t* out = t.pixels + std::size_t(by + y) * std::size_t(t.pitch) + std::size_t(bx);
    const i64 w0 = w[0] + lo * sx[0], w1 = w[1] + lo * sx[1], w2 = w[2] + lo * sx[2];
    SteppedQuotient qu, qv, qr, qg, qb, qa;
    if (tex) {
      qu.start(w0 * s2s0x + w1 * s2s1x + s2xa, sx[0] * s2s0x + sx[1] * s2s1x, area);
      qv.start(w0 * s2s0y + w1 * s2s1y + s2ya, sx[0] * s2s0y + sx[1] * s2s1y, area);
    }
    if (!uniform) {
      qr.start(w0 * cr[0] + w1 * cr[1] + w2 * cr[2], sx[0] * cr[0] + sx[1] * cr[1] + sx[2] * cr[2], area);
      qg.start(w0 * cg[0] + w1 * cg[1] + w2 * cg[2], sx[0] * cg[0] + sx[1] * cg[1] + sx[2] * cg[2], area);
      qb.start(w0 * cb[0] + w1 * cb[1] + w2 * cb[2], sx[0] * cb[0] + sx[1] * cb[1] + sx[2] * cb[2], area);
      qa.start(w0 * ca[0] + w1 * ca[1] + w2 * ca[2], sx[0] * ca[0] + sx[1] * ca[1] + sx[2] * ca[2], area);
    }
    if (!tex && uniform) {
      // One opaque colour: the pixels' own alpha stays, as SDL's blit of an opaque pixel keeps it.
      for (i64 x = lo; x <= hi; ++x) out[x] = (out[x] & 0xff000000u) | (flat & 0x00ffffffu);
      continue;
    }
    if (tex && uniform && !modAlpha) {
      // The floor's case: one colour, opaque; most texels opaque too.
      const std::uint32_t* texels = tex->pixels;
      const std::size_t pitch = std::size_t(tex->pitch);
      const int umax = tex->width - 1, vmax = tex->height - 1;
      // A magnified texture covers several pixels with each texel. Where it covers many, the
      // run of pixels an opaque texel fills is found by division; where it covers few, by
      // stepping, which is then cheaper.
      const bool longRuns = qu.longRuns() && qv.longRuns();
      for (i64 x = lo; x <= hi;) {
        const int ru = qu.value(), rv = qv.value();
        const std::uint32_t s = texels[std::size_t(std::clamp(rv, 0, vmax)) * pitch + std::size_t(std::clamp(ru, 0, umax))];
        if ((s >> 24) == 255 && !modColour) {
          if (longRuns) {
            const i64 n = std::min({qu.run(), qv.run(), hi - x + 1});
            std::fill(out + x, out + x + n, s);
            qu.advance(n), qv.advance(n);
            x += n;
          } else {
            do {
              out[x++] = s;
              qu.next(), qv.next();
            } while (x <= hi && qu.value() == ru && qv.value() == rv);
          }
          continue;
        }
        qu.next(), qv.next();
        std::uint32_t sr = (s >> 16) & 0xffu, sg = (s >> 8) & 0xffu, sb = s & 0xffu;
        const std::uint32_t sa = s >> 24;
        if (modColour) sr = lutR[sr], sg = lutG[sg], sb = lutB[sb];
        out[x] = over(sr, sg, sb, sa, out[x]);
        ++x;
      }
      continue;
    }
    for (i64 x = lo; x <= hi; ++x) {
      std::uint32_t mr = c0.r, mg = c0.g, mb = c0.b, ma = c0.a;
      if (!uniform) {
        mr = std::uint32_t(qr.value()), mg = std::uint32_t(qg.value()), mb = std::uint32_t(qb.value());
        ma = std::uint32_t(qa.value());
        qr.next(), qg.next(), qb.next(), qa.next();
      }
      if (!tex) {
        out[x] = (out[x] & 0xff000000u) | (mr << 16) | (mg << 8) | mb;
        continue;
      }
      const int u = std::clamp(qu.value(), 0, tex->width - 1), v = std::clamp(qv.value(), 0, tex->height - 1);
      qu.next(), qv.next();
      const std::uint32_t s = tex->pixels[std::size_t(v) * std::size_t(tex->pitch) + std::size_t(u)];
      std::uint32_t sr = (s >> 16) & 0xffu, sg = (s >> 8) & 0xffu, sb = s & 0xffu, sa = s >> 24;
      if (uniform) {
        sr = lutR[sr], sg = lutG[sg], sb = lutB[sb];
      } else if (modColour) {
        sr = sr * mr / 255, sg = sg * mg / 255, sb = sb * mb / 255;
      }
      if (modAlpha) sa = sa * ma / 255;
      out[x] = over(sr, sg, sb, sa, out[x]);
    }
  }
  return true;
}

}  // namespace platform::raster
