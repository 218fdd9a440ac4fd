/*
 * Checks the matrix and vector helpers against figures worked by hand, against one another and,
 * where rounding matters, byte for byte. Points are row vectors multiplied from the left, so the
 * translation sits in the fourth row. The helpers hand back their output pointer, which the tests
 * compare with the address passed in and also use to nest calls. Outputs are often filled with 7
 * first, so that an element left unwritten fails the comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "scene/matrix.h"

namespace {

using Rows = float[4][4];

// Reads the matrix as sixteen floats in a row starting at _11. Indices count from 0 and member
// names from 1: row 3, column 2 is float 14, which is _43.
float At(const D3DMATRIX& m, int row, int column) {
  return (&m._11)[row * 4 + column];
}

// Copies the rows as one block, which relies on D3DMATRIX storing its elements row by row, just as
// float[4][4] does.
D3DMATRIX FromRows(const Rows& rows) {
  D3DMATRIX m;
  std::memcpy(&m._11, rows, sizeof(Rows));
  return m;
}

// Figures given to eight digits are compared within a few float steps;
// exact figures exactly.
void ExpectRowsNear(const D3DMATRIX& actual, const Rows& expected, const char* what) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The tolerance is four units in the last place, so an expected 0 accepts hardly anything
      // but 0, of either sign.
      EXPECT_FLOAT_EQ(At(actual, r, c), expected[r][c]) << what << ": _" << r + 1 << c + 1;
    }
  }
}

// Compares bytes, not values: +0 and -0 count as different here, while ExpectRowsNear takes them
// as equal.
void ExpectIdentical(const D3DMATRIX& actual, const D3DMATRIX& expected, const char* what) {
  EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(D3DMATRIX)), 0) << what;
}

D3DMATRIX Filled(float value) {
  D3DMATRIX m;
  for (int i = 0; i < 16; ++i) (&m._11)[i] = value;
  return m;
}

TEST(Matrix, ZeroAndIdentityOverwriteEveryElement) {
  D3DMATRIX m = Filled(7.0f);
  EXPECT_EQ(MatZero(&m), &m);
  const Rows zero = {};
  ExpectRowsNear(m, zero, "zero");

  // Filled again, because the zeros left by MatZero would hide off-diagonal elements that
  // MatIdentity failed to write.
  m = Filled(7.0f);
  EXPECT_EQ(MatIdentity(&m), &m);
  const Rows identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  ExpectRowsNear(m, identity, "identity");
}

TEST(Matrix, ProjectionOfTheScene) {
  D3DMATRIX m = Filled(7.0f);
  // Near plane 1, far plane 10000, angle pi/2. The expected figures are cos(pi/4) in _11 and _22
  // and sin(pi/4) in _34. _33 is that sine times 10000/9999, which gives 0.7071775, and _43 is
  // -_33 times the near distance.
  EXPECT_EQ(MatProjection(&m, 1.0f, 10000.0f, std::numbers::pi_v<float> / 2), &m);
  // Rounded once from double: these are the nearest floats to the exact values.
  EXPECT_EQ(m._11, 0.70710678f);
  EXPECT_EQ(m._22, 0.70710678f);
  EXPECT_EQ(m._34, 0.70710678f);
  EXPECT_EQ(m._33, 0.70717750f);
  EXPECT_EQ(m._43, -0.70717750f);
  // The eleven elements not checked above. With _44 at 0, w depends on z alone.
  for (float zero : {m._12, m._13, m._14, m._21, m._23, m._24, m._31, m._32, m._41, m._42, m._44}) {
    EXPECT_EQ(zero, 0.0f);
  }
}

TEST(Matrix, ProjectionMapsNearToZeroAndFarToOne) {
  D3DMATRIX m;
  // _43 is -2 * _33, so the depth at z = 2 cancels to 0. At z = 50 it is 48 * _33 / (50 * _34),
  // which is 1 because _33 / _34 is 50/48.
  MatProjection(&m, 2.0f, 50.0f, 1.0f);
  for (float z : {2.0f, 50.0f}) {
    // Point (0, 0, z, 1) times the matrix: depth z * _33 + _43 over w = z * _34.
    const double depth =
        (z * static_cast<double>(m._33) + m._43) / (z * static_cast<double>(m._34));
    EXPECT_NEAR(depth, z == 2.0f ? 0.0 : 1.0, 1e-6) << "z " << z;
  }
  // Dividing by _34 removes the scale common to all elements and leaves the cotangent of half the
  // angle, here 1.0 / 2.
  EXPECT_NEAR(m._11 / m._34, 1.0 / std::tan(0.5), 1e-6);
}

// The eye has x = 0 and y = -z, so each case looks down at 45 degrees and shares one rotation.
// Only the distance to the origin differs: sqrt(81 + 81) = 12.727922 for 9 and sqrt(200) =
// 14.142136 for 10.
struct LookAtCase {
  float eyeY, eyeZ;
  float roll;
  float translation;  // _43
};

TEST(Matrix, LookAtTowardsTheOrigin) {
  const LookAtCase cases[] = {
      {9, -9, 0.0f, 12.727922f},
      {9, -9, -0.0f, 12.727922f},
      {10, -10, 0.0f, 14.142136f},
      {10, -10, -0.0f, 14.142136f},
  };
  for (const LookAtCase& c : cases) {
    D3DVECTOR eye, at, up;
    VecSet(&eye, 0, c.eyeY, c.eyeZ);
    VecSet(&at, 0, 0, 0);
    VecSet(&up, 0, 1, 0);
    D3DMATRIX m = Filled(7.0f);
    EXPECT_EQ(MatLookAt(&m, &eye, &at, &up, c.roll), &m);
    // The eye (0, 9, -9) lands on the origin: its y terms cancel, and its z terms add up to
    // -12.727922, which the translation takes back to 0.
    const Rows expected = {{1, 0, 0, 0},
                           {0, 0.70710678f, -0.70710678f, 0},
                           {0, 0.70710678f, 0.70710678f, 0},
                           {0, 0, c.translation, 1}};
    // -0.0f == 0.0f holds, so only the sign bit can tell the two roll cases apart in a message.
    const std::string what =
        "eye y " + std::to_string(c.eyeY) + (std::signbit(c.roll) ? " roll -0" : " roll 0");
    ExpectRowsNear(m, expected, what.c_str());
  }
}

TEST(Matrix, LookAtTakesTheEyeToTheOriginAndTheTargetOntoPlusZ) {
  D3DVECTOR eye, at, up;
  VecSet(&eye, 3, -2, 5);
  VecSet(&at, -1, 4, 2);
  VecSet(&up, 0, 1, 0);
  D3DMATRIX m;
  MatLookAt(&m, &eye, &at, &up, 0.0f);
  // Multiplies the row vector (x, y, z, 1) by one column. Nothing is divided by w, as a view
  // matrix leaves it at 1.
  auto transform = [&](const D3DVECTOR& p, int column) {
    return p.x * At(m, 0, column) + p.y * At(m, 1, column) + p.z * At(m, 2, column) +
           At(m, 3, column);
  };
  for (int column = 0; column < 3; ++column) EXPECT_NEAR(transform(eye, column), 0.0, 1e-5);
  // The target lies (-4, 6, -3) from the eye, and these are the squares of that offset.
  const double distance = std::sqrt(16.0 + 36.0 + 9.0);
  EXPECT_NEAR(transform(at, 0), 0.0, 1e-5);
  EXPECT_NEAR(transform(at, 1), 0.0, 1e-5);
  EXPECT_NEAR(transform(at, 2), distance, 1e-5);
  // The up vector stays in the upper half of the view.
  D3DVECTOR above;
  VecSet(&above, eye.x, eye.y + 1, eye.z);
  EXPECT_GT(transform(above, 1), 0.0);
}

// A roll turns the view about its viewing axis: the plain matrix times a
// rotation by -roll about z.
TEST(Matrix, LookAtWithRoll) {
  D3DVECTOR eye, at, up;
  VecSet(&eye, 0, 9, -9);
  VecSet(&at, 0, 0, 0);
  VecSet(&up, 0, 1, 0);
  D3DMATRIX rolled;
  MatLookAt(&rolled, &eye, &at, &up, 0.3f);
  const float c = std::cos(0.3f), s = std::sin(0.3f), h = 0.70710678f;
  // The roll mixes the first two columns only. The translation lies along the viewing axis, so it
  // stays as it is without a roll.
  const Rows expected = {
      {c, s, 0, 0}, {-h * s, h * c, -h, 0}, {-h * s, h * c, h, 0}, {0, 0, 12.727922f, 1}};
  ExpectRowsNear(rolled, expected, "roll 0.3");

  D3DMATRIX plain, rotation, product;
  MatLookAt(&plain, &eye, &at, &up, 0.0f);
  // MatMultiply puts its second argument on the left, so this forms plain x rotation. The
  // comparison is by bytes, so MatLookAt has to round its roll just as these two calls do.
  MatMultiply(&product, MatRotateZ(&rotation, -0.3f), &plain);
  ExpectIdentical(rolled, product, "roll 0.3 against plain x Rz(-0.3)");
}

TEST(Matrix, RotateZ) {
  // 3.1415927f is not quite pi: its sine is about -8.7e-8, and the tolerance scales with that
  // small figure. The expected values are therefore computed in double and rounded once.
  for (float angle : {0.0f, 0.3f, -1.25f, 3.1415927f}) {
    D3DMATRIX m = Filled(7.0f);
    EXPECT_EQ(MatRotateZ(&m, angle), &m);
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const Rows expected = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectRowsNear(m, expected, ("angle " + std::to_string(angle)).c_str());
  }
}

TEST(Matrix, MultiplyPutsTheSecondArgumentOnTheLeft) {
  // The factors do not commute, so a swapped order shows at once: the first row is 2 * (1, 2, 0,
  // 0) = (2, 4, 0, 0) for b x a, but (2, 0, 0, 0) + 2 * (1, 1, 0, 0) = (4, 2, 0, 0) for a x b.
  const D3DMATRIX a = FromRows({{1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 3}, {4, 0, 0, 1}});
  const D3DMATRIX b = FromRows({{2, 0, 0, 0}, {1, 1, 0, 0}, {0, 5, 1, 0}, {0, 0, 0, 1}});
  // b x a and a x b, worked by hand.
  const Rows bTimesA = {{2, 4, 0, 0}, {1, 3, 0, 0}, {0, 5, 1, 3}, {4, 0, 0, 1}};
  const Rows aTimesB = {{4, 2, 0, 0}, {1, 1, 0, 0}, {0, 5, 1, 3}, {8, 0, 0, 1}};
  D3DMATRIX out = Filled(7.0f);
  EXPECT_EQ(MatMultiply(&out, &a, &b), &out);
  ExpectRowsNear(out, bTimesA, "b x a");
  MatMultiply(&out, &b, &a);
  ExpectRowsNear(out, aTimesB, "a x b");
}

TEST(Matrix, MultiplyByIdentityKeepsTheRotation) {
  D3DMATRIX rotation, identity, out;
  MatRotateZ(&rotation, 0.7f);
  MatIdentity(&identity);
  MatMultiply(&out, &rotation, &identity);
  // Compared by bytes, so even a zero that changed its sign in the sums would fail.
  ExpectIdentical(out, rotation, "Rz x I");
  MatMultiply(&out, &identity, &rotation);
  ExpectIdentical(out, rotation, "I x Rz");
}

TEST(Matrix, MultiplyIntoAnOperand) {
  const D3DMATRIX a = FromRows({{1, 2, 3, 4}, {0, 1, 5, 6}, {7, 0, 1, 8}, {9, 10, 0, 1}});
  const D3DMATRIX b = FromRows({{1, 0, 2, 0}, {3, 1, 0, 4}, {0, 5, 1, 0}, {6, 0, 7, 1}});
  // The reference product, written to a matrix that is neither operand. The calls below must match
  // it although their output overwrites an operand, so no element may be stored while its old
  // value is still needed.
  D3DMATRIX separate;
  MatMultiply(&separate, &a, &b);

  D3DMATRIX intoA = a;
  EXPECT_EQ(MatMultiply(&intoA, &intoA, &b), &intoA);
  ExpectIdentical(intoA, separate, "out == a");

  D3DMATRIX intoB = b;
  MatMultiply(&intoB, &a, &intoB);
  ExpectIdentical(intoB, separate, "out == b");

  D3DMATRIX square = a, squareSeparate;
  MatMultiply(&squareSeparate, &a, &a);
  MatMultiply(&square, &square, &square);
  ExpectIdentical(square, squareSeparate, "out == a == b");
}

// Sums are formed in double and rounded once: 1 + 2^-24 + 2^-24 rounds to
// 1 + 2^-23, where float sums would lose both small terms.
TEST(Matrix, MultiplyAndLengthRoundOnce) {
  // The square of 2^-12 is 2^-24, half the step between 1 and the next float, 1 + 2^-23.
  const float tiny = std::ldexp(1.0f, -12);
  const float expected = 1.0f + std::ldexp(1.0f, -23);

  D3DVECTOR v;
  VecSet(&v, 1.0f, tiny, tiny);
  EXPECT_EQ(VecLengthSquared(&v), expected);

  const D3DMATRIX a = FromRows({{1, 0, 0, 0},
                                {std::ldexp(1.0f, -24), 0, 0, 0},
                                {std::ldexp(1.0f, -24), 0, 0, 0},
                                {0, 0, 0, 0}});
  // b stands on the left, so its first row of ones adds up the first column of a: 1 + 2^-24 +
  // 2^-24.
  const D3DMATRIX b = FromRows({{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  D3DMATRIX out;
  MatMultiply(&out, &a, &b);
  EXPECT_EQ(out._11, expected);
}

TEST(Vector, SetDivideAndLengthSquared) {
  D3DVECTOR v, q;
  EXPECT_EQ(VecSet(&v, 3.0f, -4.0f, 12.0f), &v);
  EXPECT_EQ(v.x, 3.0f);
  EXPECT_EQ(v.y, -4.0f);
  EXPECT_EQ(v.z, 12.0f);
  EXPECT_EQ(VecLengthSquared(&v), 169.0f);
  EXPECT_EQ(VecDivide(&q, &v, 2.0f), &q);
  EXPECT_EQ(q.x, 1.5f);
  EXPECT_EQ(q.y, -2.0f);
  EXPECT_EQ(q.z, 6.0f);
  // The quotient may be written over its own source. These figures have exact binary forms, so
  // plain equality is enough.
  EXPECT_EQ(VecDivide(&v, &v, 4.0f), &v);
  EXPECT_EQ(v.x, 0.75f);
  EXPECT_EQ(v.y, -1.0f);
  EXPECT_EQ(v.z, 3.0f);
}

}  // namespace
