/*
 * Builds matrices that turn an object towards the camera, and draws one primitive group repeatedly
 * as layered shells. For the shells, one of two setup functions returns a count and leaves its
 * other results in shared globals; the draw loop then takes a count, derives an offset per shell
 * and uploads it as a vertex shader constant. A setup has to run first, because the offset formula
 * reads GDRV_g_fShellInvCount, which the two setups fill differently. Device calls are skipped
 * when there is no driver or device, while the shell globals are still updated.
 */
#include "engine/rendering/renderer/detail/GDRV_Shells.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kShellDisplacementRegister = 100;
constexpr uint32_t kShellOffsetRegister = 117;
constexpr uint32_t kShellValueRegister = 32;
// Below this largest component the camera direction is left unnormalised.
constexpr float kFacingDirectionTolerance = 0.0001f;
// Shell offsets stop short of the next shell by this much.
constexpr float kShellOffsetMargin = 0.005f;
constexpr float kShellDisplacementLimit = 0.25f;
constexpr uint32_t kReducedShellTreeSlot = 1;
// Material flag-word bits that keep the built-in shell trees away.
constexpr uint32_t kNoBuiltInShellTrees = 0x1800;

// Folds the driver and device checks into one, so callers test a single pointer.
GDRV_cl_Driver* shellDriver() {
    GDRV_cl_Driver* driver = GDRV_g_pstDriver;
    return driver && driver->m_pstDevice ? driver : nullptr;
}

MATH_st_Vector negated(const MATH_st_Vector& v) { return {-v.x, -v.y, -v.z}; }

MATH_st_Vector cross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    MATH_st_Vector out;
    MATH_fn_vCrossProduct(&out, &a, &b);
    return out;
}

void setRows(MATH_st_Matrix* m, const MATH_st_Vector& x, const MATH_st_Vector& y, const MATH_st_Vector& z) {
    m->X = x;
    m->Y = y;
    m->Z = z;
    m->Xw = m->Yw = m->Zw = 0.0f;
    m->T = {0.0f, 0.0f, 0.0f};
    m->Tw = 1.0f;
}

}  // namespace

// Axes are matrix rows. Full mode takes the object's negative Y axis to the direction back to the
// camera and its Z axis to the camera's Z; it wins if both mode bits are set. Axial mode keeps the
// object's Z and turns about it: object at (0,10,0), camera at the origin and Z = (0,0,1) give x =
// (1,0,0) and y = (0,1,0). With neither bit the axes already in pstOut are kept, so it must hold a
// matrix on entry.
void GRO_fn_vBuildFacingMatrix(uint32_t ulMode, MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstObject,
                               const MATH_st_Matrix* pstCamera) {
    // Copies first: out may be the object's own matrix.
    const MATH_st_Matrix object = *pstObject;
    const MATH_st_Matrix camera = *pstCamera;
    const bool scaled = MATH_fn_bMatrixHasScale(&object);
    MATH_st_Matrix scale{};
    MATH_st_Matrix rotation = object;
    // Scale is taken out first so the cross products below work on unit axes; it is multiplied
    // back in at the end.
    if (scaled) {
        MATH_fn_vGetScaleMatrix(&scale, &object);
        MATH_fn_vGetOrthonormalRotation(&rotation, &object);
    }
    MATH_st_Vector d = {object.T.x - camera.T.x, object.T.y - camera.T.y, object.T.z - camera.T.z};
    if (MATH_fn_fMaxAbsComponent(&d) > kFacingDirectionTolerance) MATH_fn_vNormalizeInPlace(&d);

    if (ulMode & GRO_k_FacingFull) {
        const MATH_st_Vector a = negated(rotation.Y);
        const MATH_st_Vector b = rotation.Z;
        MATH_st_Matrix frame;
        setRows(&frame, a, cross(b, a), b);
        MATH_st_Matrix toObject;
        // The rows are perpendicular unit vectors, so the transpose is the inverse of the frame.
        MATH_fn_vTransposeMatrix(&toObject, &frame);
        toObject.Xw = toObject.Yw = toObject.Zw = 0.0f;
        toObject.T = {0.0f, 0.0f, 0.0f};
        toObject.Tw = 1.0f;
        const MATH_st_Vector p = negated(d);
        const MATH_st_Vector u = camera.Z;
        MATH_st_Matrix toCamera;
        setRows(&toCamera, p, cross(u, p), u);
        MATH_fn_vMulMatrixAffine(pstOut, &toObject, &toCamera);
    } else if (ulMode & GRO_k_FacingAxial) {
        const MATH_st_Vector z = rotation.Z;
        MATH_st_Vector x = cross(d, z);
        MATH_fn_vNormalize(&x, &x);
        setRows(pstOut, x, cross(z, x), z);
    }
    if (scaled) {
        // pstOut is both a factor and the destination, hence the copy. Scale stands on the left so
        // that it acts along the object's own axes before the turn.
        const MATH_st_Matrix facing = *pstOut;
        MATH_fn_vMulMatrixAffine(pstOut, &scale, &facing);
    }
    pstOut->T = object.T;
    pstOut->Tw = 1.0f;
}

void GRO_fn_vBuildFacingMatrixAt(const MATH_st_Vector* pstPosition, uint32_t ulMode, MATH_st_Matrix* pstOut,
                                 const MATH_st_Matrix* pstCamera) {
    MATH_st_Matrix object;
    setRows(&object, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    object.T = *pstPosition;
    GRO_fn_vBuildFacingMatrix(ulMode, pstOut, &object, pstCamera);
}

// Needs a non-zero pass count and inflate scale, since it divides by both.
uint32_t GDRV_fn_ulSetupShellLod(GFX_st_Visual* pstVisual, const MAT_st_Material* pstMaterial) {
    GFX_fn_vSetVisualFlags(pstVisual, pstVisual->m_ulFlags | GDRV_k_VisualReducedShellsDrawn);
    const uint32_t n = pstMaterial->m_ucInflatePasses;
    const float length = pstMaterial->m_fInflateScale;
    GDRV_g_fShellInvCount = 1.0f / static_cast<float>(n);

    const SHD_st_ShaderTreeSet* set = pstMaterial->m_pstTreeSet;
    if (!set && GDRV_g_bMainView && !(pstMaterial->m_ulFlags & kNoBuiltInShellTrees) && GDRV_g_pstRenderer)
        set = GDRV_g_pstRenderer->m_apstBuiltInTrees[kReducedShellTreeSlot];
    // Without a set the shells are drawn as close to the camera.
    uint32_t band = 0;
    float t = 0.0f;
    if (set) band = SHD_fn_ulSelectTreeLodAtDistance(set, std::sqrt(pstVisual->m_fLodMetric), &t);

    // In band 0 the bias climbs from -2 at t = 0 to 0 at t = 1; further bands use 0.
    const float z = band == 0 ? -2.0f * (1.0f - t) : 0.0f;
    if (GDRV_cl_Driver* driver = shellDriver()) {
        uint32_t bits;
        // D3D9 takes this float state through a DWORD, so the bit pattern is passed, not a
        // converted integer.
        std::memcpy(&bits, &z, sizeof bits);
        GDRV_fn_vSetSamplerState(driver, 0, D3DSAMP_MIPMAPLODBIAS, bits);
    }
    const float g = -2.0f * pstMaterial->m_fThirdValue;
    uint32_t count;
    // With 16 passes and a third value of 0.5, g is -1: t = 0.5 gives z = -1 and all 16 shells, t
    // = 0.75 gives z = -0.5 and 8, and z = 0 gives 2. The division is reached only with g below z
    // and z below 0, so g cannot be zero there.
    if (z <= g) count = n;
    else if (z >= 0.0f) count = 2;
    else count = static_cast<uint32_t>(z * static_cast<float>(n) / g);
    count = std::max(count, 2u);

    GDRV_g_fShellOffset = static_cast<float>(count - 1) * GDRV_g_fShellInvCount * length + kShellOffsetMargin;
    // Fewer shells get a larger alpha factor to make up for the missing layers: 8 of 16 gives
    // sqrt(2) / length.
    GDRV_g_fShellAlphaScale = std::sqrt(static_cast<float>(n) / static_cast<float>(count)) / length;
    return count;
}

// The full set is the base layer plus one shell per pass, hence n + 1. The inverse count is 1
// here, not 1/n, which changes what GDRV_fn_fShellOffset returns.
uint32_t GDRV_fn_ulSetupShells(GFX_st_Visual* pstVisual, const MAT_st_Material* pstMaterial) {
    GFX_fn_vSetVisualFlags(pstVisual, pstVisual->m_ulFlags | GDRV_k_VisualFullShellsDrawn);
    const uint32_t n = pstMaterial->m_ucInflatePasses;
    GDRV_g_fShellInvCount = 1.0f;
    GDRV_g_fShellOffset = static_cast<float>(n) * pstMaterial->m_fInflateScale + kShellOffsetMargin;
    return n + 1;
}

void GDRV_fn_vSetShellDisplacement(const GDRV_st_RendererContext* pstContext) {
    float value[4];
    for (uint32_t i = 0; i < 3; ++i)
        value[i] = std::clamp(GDRV_g_afShellDisplacement[i], -kShellDisplacementLimit, kShellDisplacementLimit);
    value[3] = (pstContext->m_ulFlags & GDRV_C_RendererLightCurrent) ? 0.0f : 1.0f;
    if (GDRV_cl_Driver* driver = shellDriver())
        GDRV_fn_vSetVertexShaderConstantF(driver, kShellDisplacementRegister, value, 1);
}

// After the reduced setup this equals -0.9 * sqrt(shell / count) * length, so shells crowd
// together further out: shell 4 of 16 lies at -0.45 * length.
float GDRV_fn_fShellOffset(uint32_t ulShell, uint32_t ulCount, float fLength) {
    return -0.9f * std::sqrt(static_cast<float>(ulShell * ulCount)) * GDRV_g_fShellInvCount * fLength;
}

void GDRV_fn_vDrawShells(GDRV_st_RendererContext* pstContext, uint32_t ulShells, const GDRV_st_PrimitiveGroup* pstGroup,
                         GFX_st_Visual* pstVisual, MAT_st_Material* pstMaterial, GFX_st_DrawState* pstDraw) {
    GDRV_cl_Driver* driver = shellDriver();
    const uint32_t n = pstMaterial->m_ucInflatePasses;
    const float length = pstMaterial->m_fInflateScale;
    for (uint32_t i = 0; i < ulShells; ++i) {
        GDRV_g_fShellOffset = GDRV_fn_fShellOffset(i, n, length);
        if (i == 0) {
            GDRV_g_fShellOffset = 0.0f;
            if (driver) GDRV_fn_vSetRenderState(driver, D3DRS_ALPHATESTENABLE, 0);
        } else {
            if (driver) {
                GDRV_fn_vSetRenderState(driver, D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                // The threshold rises with the shell, so outer shells keep fewer pixels. Integer
                // steps for shell 8 with n = 15: 8 * 255 / 16 = 127, halved to 63, plus 16 gives
                // 79.
                GDRV_fn_vSetRenderState(driver, D3DRS_ALPHAREF, (i * 255 / (n + 1)) / 2 + 16);
                GDRV_fn_vSetRenderState(driver, D3DRS_ALPHATESTENABLE, 1);
            }
            pstDraw->m_ulDrawMode |= GDRV_k_DrawShellAlphaTest;
        }
        MAT_fn_bPrepareLayerDraw(0, pstMaterial, pstVisual, pstDraw, &pstContext->m_stViewMatrix,
                                 pstContext->m_fFrameValue, nullptr, nullptr, -1, 0);
        if (!driver) continue;
        const float offset[4] = {pstContext->m_fFrameValue, GDRV_g_fShellOffset, 0.0f, 0.0f};
        GDRV_fn_vSetVertexShaderConstantF(driver, kShellOffsetRegister, offset, 1);
        const float value[4] = {0.0f, 0.0f, 1.0f, GDRV_g_fShellValue * 0.24f};
        GDRV_fn_vSetPixelShaderConstantF(driver, kShellValueRegister, value, 1);
        GDRV_fn_vDrawIndexed(pstGroup->m_ucPrimitiveType, 0, pstGroup->m_uwMinimumIndex, pstGroup->m_uwVertexCount,
                             pstGroup->m_uwStartIndex, pstGroup->m_uwPrimitiveCount);
    }
    pstDraw->m_ulDrawMode |= GDRV_k_DrawShellAlphaTest;
    if (driver) GDRV_fn_vSetRenderState(driver, D3DRS_ALPHATESTENABLE, 0);
}
