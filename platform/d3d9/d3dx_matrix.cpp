/*
 * Builds a left-handed perspective projection for row vectors, taking view depth zn to 0 and zf to
 * 1 after the divide by w.
 */
#include <cmath>

#include "platform/d3d9/detail/d3dx.h"

D3DMATRIX* D3DXMatrixPerspectiveFovLH(D3DMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn, FLOAT zf) {
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float depth = zf / (zf - zn);
    *pOut = D3DMATRIX{};
    pOut->m[0][0] = yScale / Aspect;
    pOut->m[1][1] = yScale;
    pOut->m[2][2] = depth;
    pOut->m[2][3] = 1.0f;
    pOut->m[3][2] = -zn * depth;
    return pOut;
}
