/*
 * Spreads points over a mesh's triangles and draws something at each of them: a camera-facing
 * quad, or a copy of a linked mesh when the surface block has one. Both draw functions follow the
 * same path: scatterBegin checks the input, picks the material and sets the blending, samplePoints
 * fills the shared scratch buffer with world-space points, and the draw consumes them at once.
 * Points are worked out afresh for each draw from the stored triangles and the context's time, so
 * nothing carries over between frames. A successful scatterBegin leaves the alpha-test state
 * pushed, and its caller has to pop it.
 */
#include "engine/rendering/renderer/detail/GDRV_SurfaceScatter.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"

namespace {
namespace gdd = gdrv_draw;

// The view render flag that lets a view draw its effects and scatter.
constexpr uint32_t kViewDrawsScatter = 0x40;
// Draw-state bits a scatter draw never keeps: compressed positions, the
// colour-stream pair, and the extra-flags bit 2.
constexpr uint32_t kScatterClearedFlags = 0x200 | 0x18;
constexpr uint8_t kScatterClearedByte = 0x04;
constexpr uint32_t kScatterCompressed = 0x200;
constexpr uint32_t kScatterMeshCompressed = 0x04;
// Lower bound for row and column spacing, so a zero or negative setting does not reach the
// triangle sampling.
constexpr float kMinSpacing = 0.1f;
constexpr float kQuarterTurn = -1.5707964f;

// The scatter fields of a mesh.
struct ScatterSettings {
    // Filled by position from the first seven surface parameters, so the order of these fields has
    // to match settingsOf. The mesh variant uses halfWidth as its uniform scale and ignores
    // halfHeight.
    float uSpeed, vSpeed, halfWidth, halfHeight, rowSpacing, columnSpacing, jitter;
};
ScatterSettings settingsOf(const GRO_cl_Mesh* m) {
    const float* p = m->m_stSurface.m_afParams;
    return {p[0], p[1], p[2], p[3], p[4] < kMinSpacing ? kMinSpacing : p[4], p[5] < kMinSpacing ? kMinSpacing : p[5], p[6]};
}

// The common steps up to the set-up of the material; false when nothing is
// to be drawn (the pushed alpha-test state is popped by then).
struct ScatterSetup {
    // A copy of the caller's draw state: flags are changed for the scatter draw without touching
    // the original.
    GFX_st_DrawState draw;
    MAT_st_Material* material;
    GRO_cl_Mesh* mesh;
    float time;
};

MAT_st_Material* scatterMaterial(GRO_st_ModelElement* e, const GRO_cl_Mesh* m, MAT_st_Material* pstOverride) {
    // The override wins, then the slot named by the mesh's first element, then the default
    // material. A slot out of range or empty falls through to the default, which may itself be
    // null; scatterBegin tests for that.
    if (pstOverride) return pstOverride;
    const uint8_t slot = m->m_ucElementCount ? m->pstElements()[0].m_ucMaterialSlot : 0;
    if (e && slot < e->m_ucSlotCount && e->m_ppstSlots && e->m_ppstSlots[slot]) return e->m_ppstSlots[slot];
    return MAT_g_pstDefaultMaterial;
}

bool scatterBegin(const GFX_st_DrawState* pstDraw, GDRV_st_RendererContext* c, GRO_st_ModelElement* e,
                  GFX_st_Visual* v, MAT_st_Material* pstOverride, bool bMeshes, ScatterSetup* out) {
    GDRV_cl_Driver* d = gdd::driver();
    // These refusals come before the alpha-test push, so there is nothing to pop on this path.
    if (!c || !c->m_pstCurrentView || !(c->m_ulViewRenderFlags & kViewDrawsScatter) || !e || !v || !pstDraw || !d)
        return false;
    GRO_cl_Mesh* mesh = e->m_pstMesh;
    if (!mesh) return false;
    out->draw = *pstDraw;
    out->time = c->m_fTime;
    GDRV_fn_vSetViewLightingConstants(c);
    // The noise table is demanded for billboards alone; the mesh variant goes on without this
    // check.
    if (!bMeshes && (!GDRV_g_pstNoiseTable || !GDRV_g_pstNoiseTable->m_pfValues)) return false;
    GRO_st_SurfaceBlock& s = mesh->m_stSurface;
    // The triangle list is built on first use and kept in the mesh. If it still comes out empty,
    // nothing is drawn and the next call tries again.
    if (!s.m_pstTriangles && s.m_ulTriangleCount == 0) GRO_fn_vBuildScatterTriangles(mesh);
    if (!s.m_pstTriangles || s.m_ulTriangleCount == 0) return false;
    out->mesh = mesh;
    out->draw.m_ulDrawFlags &= ~kScatterClearedFlags;
    out->draw.m_ucFlags &= static_cast<uint8_t>(~kScatterClearedByte);
    if (bMeshes) {
        // The linked mesh is read without a null check, so GDRV_fn_vDrawScatterMeshes may be
        // called only for a mesh that has one. The compressed bit cleared above belonged to the
        // source mesh; it is set again if the linked mesh, the one really drawn, needs it.
        const auto* scatterMesh = static_cast<const GRO_cl_Mesh*>(s.m_pvLinked);
        if (scatterMesh->m_ulFlags & kScatterMeshCompressed) out->draw.m_ulDrawFlags |= kScatterCompressed;
    }
    MAT_st_Material* m = scatterMaterial(e, mesh, pstOverride);
    out->material = m;
    // From here each exit has to balance this push: the failure branch pops it at once, while
    // success leaves it to the calling draw function.
    GDRV_fn_vPushRenderState(d, D3DRS_ALPHATESTENABLE);
    if (m && (m->m_ucFlags & gdd::kMaterialOpaqueFlagged)) GDRV_fn_vSetZWriteEnable(d, 1);
    if (!m || !gdd::treeSet(m) ||
        !MAT_fn_bPrepareLayerDraw(0, m, v, &out->draw, &c->m_stViewMatrix, out->time, nullptr, nullptr, -1, 0)) {
        GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
        return false;
    }
    if (!bMeshes) gdd::setDeclaration(mesh, v, &out->draw);
    GDRV_fn_vSetRenderState(d, D3DRS_STENCILENABLE, FALSE);
    // Blending from the material's flags: depth-written ones alpha-test,
    // blended ones blend without writing depth.
    const bool written = (m->m_ucFlags & gdd::kMaterialOpaqueFlagged) != 0;
    // The depth-written flag takes precedence, so a material with both flags is alpha-tested
    // rather than blended. One with neither flag writes depth with no blending and no test.
    const bool blended = !written && (m->m_ucFlags & gdd::kMaterialTransparent);
    GDRV_fn_vSetZWriteEnable(d, blended ? 0 : 1);
    GDRV_fn_vSetAlphaBlendEnable(d, blended ? 1 : 0);
    GDRV_fn_vSetRenderState(d, D3DRS_ALPHATESTENABLE, written ? TRUE : FALSE);
    if (written) {
        // Greater than 0 discards just the pixels whose alpha is zero.
        GDRV_fn_vSetRenderState(d, D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        GDRV_fn_vSetRenderState(d, D3DRS_ALPHAREF, 0);
    }
    if (blended) {
        // The first matching flag decides the mode; without a match the colour is added, weighted
        // by source alpha.
        if (m->m_ucFlags & gdd::kMaterialBlendInverse)
            GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        else if (m->m_ucFlags & gdd::kMaterialBlendOneSrc)
            GDRV_fn_vSetBlendMode(d, D3DBLEND_ONE, D3DBLEND_SRCALPHA);
        else if (m->m_ulFlags & gdd::kMaterialInvDestColour)
            GDRV_fn_vSetBlendMode(d, D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE);
        else
            GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        GDRV_fn_vSetRenderState(d, D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    }
    return true;
}

// Samples the element's triangles, scrolled by the scatter time and placed
// by the visual, into the scratch points; the count.
uint32_t samplePoints(const ScatterSetup& s, const GFX_st_Visual* v, bool bRotation, GDRV_st_ScatterPoint* pstOut) {
    const ScatterSettings set = settingsOf(s.mesh);
    // Scrolling moves the texture coordinates, not the triangles: a speed of 0.5 at time 4 shifts
    // u by 2, and the sample points wander over the surface as time passes.
    const float uOffset = set.uSpeed * s.time;
    const float vOffset = set.vSpeed * s.time;
    const bool positionOnly = (v->m_ulFlags & gdd::kVisualPositionOnly) != 0;
    const MATH_st_Vector position = GFX_fn_stVisualPosition(v);
    // A position-only visual is not read as having a matrix; its triangles are merely shifted by
    // its position.
    const auto* placed = positionOnly ? nullptr : static_cast<const MATH_st_Matrix*>(v->m_pvTransform);
    uint32_t n = 0;
    const GRO_st_SurfaceBlock& block = s.mesh->m_stSurface;
    for (uint32_t t = 0; t < block.m_ulTriangleCount && n < GDRV_k_ScatterPoints; ++t) {
        // Taken by value on purpose: writing the scroll and placement back into the mesh would add
        // them up from draw to draw.
        GDRV_st_ScatterTriangle tri = block.m_pstTriangles[t];
        for (uint32_t k = 0; k < 3; ++k) {
            tri.m_aafTexCoord[k][0] += uOffset;
            tri.m_aafTexCoord[k][1] += vOffset;
            MATH_st_Vector p = {tri.m_aafPosition[k][0], tri.m_aafPosition[k][1], tri.m_aafPosition[k][2]};
            if (placed) {
                MATH_fn_vTransformPointInPlace(placed, &p);
            } else {
                p.x += position.x;
                p.y += position.y;
                p.z += position.z;
            }
            tri.m_aafPosition[k][0] = p.x;
            tri.m_aafPosition[k][1] = p.y;
            tri.m_aafPosition[k][2] = p.z;
        }
        // Appends behind the points already found and passes on the room left, so the total stays
        // within GDRV_k_ScatterPoints; the loop ends once that is reached.
        n += GDRV_fn_ulScatterTriangle(pstOut + n, GDRV_k_ScatterPoints - n, &tri, set.rowSpacing, set.columnSpacing,
                                       set.jitter, bRotation);
    }
    return n;
}

void setMatrixRegisters(GDRV_cl_Driver* d, uint32_t ulStart, const MATH_st_Matrix* m) {
    // A matrix takes four registers, so starts of 0 and 4 place two matrices next to each other
    // without overlap.
    GDRV_fn_vSetVertexShaderConstantF(d, ulStart, MATH_fn_pfMatrix(m), 4);
}

// The layout has to match both the scatter vertex declaration and the stride of the dust buffers
// it borrows: 3 + 3 + 4 + 2 + 2 floats make 56 bytes.
struct BillboardVertex {
    float position[3];
    float normal[3];
    float colour[4];
    float corner[2];
    // Fills the vertex up to the stride; the loop that writes the quads leaves it alone.
    float unwritten[2];
};
static_assert(sizeof(BillboardVertex) == PAR_C_DustVertexBytes, "a billboard vertex is 56 bytes");
}  // namespace

void GDRV_fn_vDrawSurfaceScatter(const GFX_st_DrawState* pstDraw, GDRV_st_RendererContext* pstContext,
                                 GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual,
                                 MAT_st_Material* pstOverride) {
    const GRO_cl_Mesh* mesh = pstElement ? pstElement->m_pstMesh : nullptr;
    if (mesh && mesh->m_stSurface.m_pvLinked) {
        GDRV_fn_vDrawScatterMeshes(pstDraw, pstContext, pstElement, pstVisual, pstOverride);
        return;
    }
    ScatterSetup s{};
    if (!scatterBegin(pstDraw, pstContext, pstElement, pstVisual, pstOverride, false, &s)) return;
    GDRV_st_RendererContext* c = pstContext;
    GDRV_cl_Driver* d = gdd::driver();
    auto* points = static_cast<GDRV_st_ScatterPoint*>(GDRV_g_pvRendererScratchA);
    // Without a scratch buffer the count is 0, which skips the drawing but still reaches the pop
    // at the end.
    const uint32_t n = points ? samplePoints(s, pstVisual, false, points) : 0;
    GDRV_fn_vSetupViewProjection(c, nullptr);
    // The points are already in world space, so the view matrix alone serves as world-view.
    MATH_fn_vTransposeMatrix(&c->m_stWorldViewT, &c->m_stViewMatrix);
    setMatrixRegisters(d, 0, &c->m_stWorldViewT);
    setMatrixRegisters(d, 4, &c->m_stProjectionTransposed);
    // The vertex buffers are used in rotation with the index kept in the context, so successive
    // draws do not fill the same buffer twice in a row.
    GDRV_st_BufferHandle* ring = c->m_apstDustVertexBuffers[c->m_ulDustBufferIndex % GDRV_C_DustVertexBuffers];
    void* data = nullptr;
    // Nothing sampled draws nothing: a draw of no triangle is refused.
    if (n && ring && GDRV_fn_bLockVertexBufferHolder(ring, &data, 0, 0, 0) && data) {
        const ScatterSettings set = settingsOf(s.mesh);
        // The X and Z rows of the inverse view matrix are the camera's right and up axes in world
        // space; quads spanned by them face the camera.
        const MATH_st_Vector& right = c->m_stInverseViewMatrix.X;
        const MATH_st_Vector& up = c->m_stInverseViewMatrix.Z;
        const MATH_st_Vector a = {right.x * set.halfWidth, right.y * set.halfWidth, right.z * set.halfWidth};
        const MATH_st_Vector b = {up.x * set.halfHeight, up.y * set.halfHeight, up.z * set.halfHeight};
        auto* out = static_cast<BillboardVertex*>(data);
        constexpr float kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (uint32_t i = 0; i < n; ++i) {
            const GDRV_st_ScatterPoint& p = points[i];
            for (uint32_t k = 0; k < 4; ++k) {
                // Maps corner coordinates 0 and 1 to -1 and +1, so corner (1,0) lies at the point
                // plus a minus b, and the quad is twice halfWidth wide. The same 0 and 1 are
                // stored as the vertex's corner values.
                const float sa = kCorners[k][0] * 2.0f - 1.0f, sb = kCorners[k][1] * 2.0f - 1.0f;
                BillboardVertex& vtx = out[4 * i + k];
                vtx.position[0] = p.m_afPosition[0] + sa * a.x + sb * b.x;
                vtx.position[1] = p.m_afPosition[1] + sa * a.y + sb * b.y;
                vtx.position[2] = p.m_afPosition[2] + sa * a.z + sb * b.z;
                vtx.normal[0] = 0.0f;
                vtx.normal[1] = 0.0f;
                vtx.normal[2] = 1.0f;
                std::memcpy(vtx.colour, p.m_afColour, sizeof vtx.colour);
                vtx.corner[0] = kCorners[k][0];
                vtx.corner[1] = kCorners[k][1];
            }
        }
        GDRV_fn_vUnlockVertexBufferHolder(ring);
        GDRV_fn_vSetVertexDeclarationByIndex(GDRV_k_ScatterDeclaration);
        GDRV_fn_vSetVertexStream(0, ring, 0, PAR_C_DustVertexBytes);
        GDRV_fn_vSetIndexBuffer(c->m_pstDustIndexBuffer);
        GDRV_fn_vSetRenderState(d, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        GDRV_fn_vSetRenderState(d, D3DRS_ZENABLE, TRUE);
        GDRV_fn_vSetCullMode(d, D3DCULL_NONE);
        // Four vertices and two triangles per point: 100 points give 400 vertices and 200
        // triangles. The dust index buffer must therefore describe quads of four consecutive
        // vertices.
        d->m_pstDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, n * 4, 0, n * 2);
        GDRV_g_stDrawReport.m_ulScatterBillboards.fetch_add(n, std::memory_order_relaxed);
        // Advanced only after a draw, so a failed lock or an empty sample does not use up a
        // buffer.
        c->m_ulDustBufferIndex = (c->m_ulDustBufferIndex + 1) % GDRV_C_DustVertexBuffers;
    }
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
}

void GDRV_fn_vDrawScatterMeshes(const GFX_st_DrawState* pstDraw, GDRV_st_RendererContext* pstContext,
                                GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual, MAT_st_Material* pstOverride) {
    ScatterSetup s{};
    if (!scatterBegin(pstDraw, pstContext, pstElement, pstVisual, pstOverride, true, &s)) return;
    GDRV_st_RendererContext* c = pstContext;
    GDRV_cl_Driver* d = gdd::driver();
    auto* points = static_cast<GDRV_st_ScatterPoint*>(GDRV_g_pvRendererScratchA);
    // Passing true asks the sampler for rotations; the first colour component of a point is then
    // read below as an angle in radians.
    const uint32_t n = points ? samplePoints(s, pstVisual, true, points) : 0;
    GDRV_fn_vSetupViewProjection(c, nullptr);
    auto* scatter = static_cast<GRO_cl_Mesh*>(s.mesh->m_stSurface.m_pvLinked);
    if (n && scatter->m_ucElementCount) {
        GDRV_fn_vSetIndexBuffer(scatter->m_pstIndexBuffer);
        GDRV_fn_vSetVertexStream(0, scatter->m_pstVertexBuffer, 0, scatter->m_ucVertexSize);
        gdd::setDeclaration(scatter, pstVisual, &s.draw);
        GDRV_fn_vSetRenderState(d, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        GDRV_fn_vSetRenderState(d, D3DRS_ZENABLE, TRUE);
        GDRV_fn_vSetCullMode(d, D3DCULL_CW);
        // Called once before the loop; the world-view and projection registers are then set again
        // for each point.
        GDRV_fn_vSetObjectTransform(0xFF, c, pstVisual);
        const float scale = settingsOf(s.mesh).halfWidth;
        // Just the first element of the linked mesh is drawn, with one draw call per point;
        // buffers and states are shared by the whole loop.
        const GRO_st_MeshElement& first = scatter->element(0);
        for (uint32_t i = 0; i < n; ++i) {
            const GDRV_st_ScatterPoint& p = points[i];
            // A quarter turn about y, then the point's angle about z.
            const float angle = p.m_afColour[0];
            const float cy = std::cos(kQuarterTurn), sy = std::sin(kQuarterTurn);
            const float cz = std::cos(angle), sz = std::sin(angle);
            MATH_st_Matrix aboutY = MATH_g_stIdentityMatrix, aboutZ = MATH_g_stIdentityMatrix, m;
            // With the angle at -90 degrees the cosine is about 0 and the sine -1, so the mesh's X
            // axis becomes (0,0,1) and its Z axis (-1,0,0). The mesh is thus stood up along world
            // Z before the point's angle spins it about that axis.
            aboutY.X = {cy, 0.0f, -sy};
            aboutY.Z = {sy, 0.0f, cy};
            aboutZ.X = {cz, sz, 0.0f};
            aboutZ.Y = {-sz, cz, 0.0f};
            MATH_fn_vMulMatrixAffine(&m, &aboutY, &aboutZ);
            // Scaling touches the three axis rows only, and the translation is filled in
            // afterwards, so the point's position is not scaled.
            for (MATH_st_Vector* row : {&m.X, &m.Y, &m.Z}) {
                row->x *= scale;
                row->y *= scale;
                row->z *= scale;
            }
            m.T = {p.m_afPosition[0], p.m_afPosition[1], p.m_afPosition[2]};
            // Row-vector order: the point's matrix first, then the view. The result is kept in the
            // context and overwritten by the next point.
            MATH_fn_vMulMatrix(&c->m_stWorldView, &m, &c->m_stViewMatrix);
            MATH_fn_vTransposeMatrix(&c->m_stWorldViewT, &c->m_stWorldView);
            setMatrixRegisters(d, 0, &c->m_stWorldViewT);
            setMatrixRegisters(d, 4, &c->m_stProjectionMatrix);
            d->m_pstDevice->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(first.m_ucPrimitiveType), 0,
                                                 first.m_uwFirstVertex, first.m_uwVertexCount, first.m_uwStartIndex,
                                                 first.m_uwPrimitiveCount);
        }
    }
    // Balances the push in scatterBegin, also when no point was sampled or the linked mesh has no
    // elements.
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
}
