#include "scene/matrix.h"

#include <cmath>

#include "scene/float_round.h"

namespace {

// Intermediate vector in double precision; stored vectors are float.
struct Vec3 {
  double x, y, z;
};

Vec3 Widen(const D3DVECTOR& v) {
  return {v.x, v.y, v.z};
}

D3DVECTOR Narrow(const Vec3& v) {
  D3DVECTOR out;
  VecSet(&out, RoundToFloat(v.x), RoundToFloat(v.y), RoundToFloat(v.z));
  return out;
}

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  const Vec3 p = Widen(a);
  const Vec3 q = Widen(b);
  return Narrow({p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x});
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  const Vec3 p = Widen(a);
  const Vec3 q = Widen(b);
  return RoundToFloat(p.x * q.x + p.y * q.y + p.z * q.z);
}

// The length is rounded to float before the division.
D3DVECTOR Normalized(const D3DVECTOR& v) {
  D3DVECTOR out;
  VecDivide(&out, &v, RoundToFloat(std::sqrt(static_cast<double>(VecLengthSquared(&v)))));
  return out;
}

float* Element(D3DMATRIX* m, int row, int column) {
  return &m->_11 + row * 4 + column;
}
float ElementOf(const D3DMATRIX* m, int row, int column) {
  return (&m->_11)[row * 4 + column];
}

}  // namespace

D3DMATRIX* MatZero(D3DMATRIX* out) {
  for (int i = 0; i < 16; ++i) (&out->_11)[i] = 0.0f;
  return out;
}

D3DMATRIX* MatIdentity(D3DMATRIX* out) {
  MatZero(out);
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// The perspective matrix multiplied through by sin(fov / 2): after the
// divide by w = s z, x and y are scaled by cot(fov / 2), and depth maps the
// near plane to 0 and the far plane to 1.
D3DMATRIX* MatProjection(D3DMATRIX* out, float nearPlane, float farPlane, float fieldOfView) {
  const double half = static_cast<double>(fieldOfView) * 0.5;
  const double c = std::cos(half);
  const double s = std::sin(half);
  const double q = s / (1.0 - static_cast<double>(nearPlane) / farPlane);
  MatZero(out);
  out->_11 = RoundToFloat(c);
  out->_22 = RoundToFloat(c);
  out->_33 = RoundToFloat(q);
  out->_34 = RoundToFloat(s);
  out->_43 = RoundToFloat(-q * nearPlane);
  return out;
}

D3DMATRIX* MatLookAt(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up,
                     float roll) {
  D3DVECTOR view;
  VecSet(&view, RoundToFloat(static_cast<double>(at->x) - eye->x),
         RoundToFloat(static_cast<double>(at->y) - eye->y),
         RoundToFloat(static_cast<double>(at->z) - eye->z));
  const D3DVECTOR d = Normalized(view);
  // u is built from r before r is normalised.
  const D3DVECTOR rawRight = Cross(*up, d);
  const D3DVECTOR rawUp = Cross(d, rawRight);
  const D3DVECTOR r = Normalized(rawRight);
  const D3DVECTOR u = Normalized(rawUp);

  MatIdentity(out);
  out->_11 = r.x;
  out->_21 = r.y;
  out->_31 = r.z;
  out->_12 = u.x;
  out->_22 = u.y;
  out->_32 = u.z;
  out->_13 = d.x;
  out->_23 = d.y;
  out->_33 = d.z;
  out->_41 = -Dot(r, *eye);
  out->_42 = -Dot(u, *eye);
  out->_43 = -Dot(d, *eye);

  // A roll of exactly zero (either sign) leaves the plain view matrix.
  if (roll != 0.0f) {
    D3DMATRIX rotation;
    MatMultiply(out, MatRotateZ(&rotation, -roll), out);
  }
  return out;
}

D3DMATRIX* MatRotateZ(D3DMATRIX* out, float angle) {
  const double c = std::cos(static_cast<double>(angle));
  const double s = std::sin(static_cast<double>(angle));
  MatIdentity(out);
  out->_11 = RoundToFloat(c);
  out->_12 = RoundToFloat(-s);
  out->_21 = RoundToFloat(s);
  out->_22 = RoundToFloat(c);
  return out;
}

D3DMATRIX* MatMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
  // Built aside first: out may be a or b.
  D3DMATRIX product;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += static_cast<double>(ElementOf(b, row, k)) * ElementOf(a, k, column);
      }
      *Element(&product, row, column) = RoundToFloat(sum);
    }
  }
  *out = product;
  return out;
}

D3DVECTOR* VecSet(D3DVECTOR* v, float x, float y, float z) {
  v->x = x;
  v->y = y;
  v->z = z;
  return v;
}

D3DVECTOR* VecDivide(D3DVECTOR* out, const D3DVECTOR* v, float s) {
  const double divisor = s;
  return VecSet(out, RoundToFloat(v->x / divisor), RoundToFloat(v->y / divisor),
                RoundToFloat(v->z / divisor));
}

float VecLengthSquared(const D3DVECTOR* v) {
  const Vec3 p = Widen(*v);
  return RoundToFloat(p.x * p.x + p.y * p.y + p.z * p.z);
}
