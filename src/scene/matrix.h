#pragma once

#include <windows.h>
#include <d3dtypes.h>

// Row-major matrices, points as row vectors (p' = p x M). Each function
// writes its result into the caller's object and returns it. Arithmetic is
// done in double precision and each element rounded once to float.
D3DMATRIX* MatZero(D3DMATRIX* out);
D3DMATRIX* MatIdentity(D3DMATRIX* out);
D3DMATRIX* MatProjection(D3DMATRIX* out, float nearPlane, float farPlane, float fieldOfView);
D3DMATRIX* MatLookAt(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at,
                     const D3DVECTOR* up, float roll);
D3DMATRIX* MatRotateZ(D3DMATRIX* out, float angle);
// out = b x a (the second argument on the left); out may alias a or b.
D3DMATRIX* MatMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);

D3DVECTOR* VecSet(D3DVECTOR* v, float x, float y, float z);
D3DVECTOR* VecDivide(D3DVECTOR* out, const D3DVECTOR* v, float s);
float VecLengthSquared(const D3DVECTOR* v);
