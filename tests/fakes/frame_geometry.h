#pragma once

// Where the scene's camera puts a world point on a 640 x 480 frame, for the
// tests that look at real frames: the view matrices of eyes (0, 9, -9) and
// (0, 10, -10) looking at the origin, a 90-degree field of view, and a clip
// volume two units wide that keeps the frame's aspect ratio (320 pixels per
// unit both ways).

#include <cmath>

struct FramePoint {
  double x, y;
};

inline FramePoint Project(double eyeHeight, double x, double y, double z) {
  const double k = std::sqrt(0.5);
  double distance = std::sqrt(2.0) * eyeHeight;
  double yv = k * y + k * z;
  double zv = -k * y + k * z + distance;
  return {320.0 + 320.0 * x / zv, 240.0 - 320.0 * yv / zv};
}

// Inside a projected trapezoid with horizontal top and bottom edges, widened
// (or, with a negative margin, narrowed) by 'margin' pixels.
inline bool Inside(const FramePoint (&quad)[4], double x, double y, double margin) {
  double top = quad[0].y, bottom = quad[2].y;
  if (y < top - margin || y > bottom + margin) return false;
  double t = bottom == top ? 0.0 : (y - top) / (bottom - top);
  t = std::fmin(1.0, std::fmax(0.0, t));
  double left = quad[0].x + t * (quad[3].x - quad[0].x);
  double right = quad[1].x + t * (quad[2].x - quad[1].x);
  return x >= left - margin && x <= right + margin;
}
