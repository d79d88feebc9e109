/*
 * Multiplies the plane, taken as the row vector (a, b, c, d), by the matrix; working through local
 * arrays lets pOut be the same plane as pP.
 */
#include "platform/d3d9/detail/d3dx.h"

D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* pOut, const D3DXPLANE* pP, const D3DMATRIX* pM) {
    const float in[4] = {pP->a, pP->b, pP->c, pP->d};
    float out[4];
    for (int column = 0; column < 4; ++column) {
        out[column] = in[0] * pM->m[0][column] + in[1] * pM->m[1][column] + in[2] * pM->m[2][column] +
                      in[3] * pM->m[3][column];
    }
    pOut->a = out[0];
    pOut->b = out[1];
    pOut->c = out[2];
    pOut->d = out[3];
    return pOut;
}
