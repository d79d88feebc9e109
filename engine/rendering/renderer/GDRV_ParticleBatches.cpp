/*
 * Draws the particle systems of a view in two ways: as sprites and as meshes. Both start from a
 * table in GDRV_g_pvRendererScratchB, which must be allocated first and which
 * GDRV_fn_vSortParticleSystems fills from the context's drawn list and sorts. A sprite pass
 * gathers the corner records of its systems into one of several rotating vertex buffers and then
 * issues an indexed draw per system; post-pass systems are left to a second such pass. The mesh
 * pass instead walks the used slots of each system and draws the mesh with a world matrix of its
 * own.
 */
#include "engine/rendering/renderer/detail/GDRV_ParticleBatches.h"

#include "engine/rendering/driver/GDRV_Drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/PAR.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/renderer/detail/GDRV_ElementDrawCommon.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

constexpr uint32_t kPbSortedTableBytes = GDRV_C_SortedSystemCapacity * sizeof(GDRV_st_SortedSystem);
// Vertex declaration of the 56-byte particle corner record.
constexpr uint32_t kPbParticleDeclaration = 72;
constexpr uint32_t kPbParticleRegister = 0;          // integer vertex constant of the particle shaders
constexpr uint32_t kPbEmitterRegister = 10;
constexpr uint32_t kPbDistanceRegister = 27;
constexpr uint32_t kPbDrawVectorRegister = 44;
constexpr uint32_t kPbViewTRegister = 0;
constexpr uint32_t kPbProjectionTRegister = 4;
constexpr uint32_t kPbMaterialInverseColour = 1u << 6;   // material flag word: inverse-colour blend
constexpr uint8_t kPbSpriteDrawFlags = 4;
// Weight of the draw sequence in the sort key: small enough to order systems at nearly the same
// depth without moving distant ones past each other, as long as the sequence numbers stay small.
constexpr float kPbDrawOrderStep = 0.0001f;
constexpr float kPbTwoPi = 6.283f;
// Model extra flags the mesh pass reads.
constexpr uint32_t kPbSpinX = 1u << 16, kPbSpinZ = 1u << 17, kPbSpinY = 1u << 18;
constexpr uint32_t kPbFixedX = 1u << 22, kPbFixedZ = 1u << 23, kPbFixedY = 1u << 24;
constexpr uint32_t kPbMeshFlipWinding = 1u << 2;      // mesh flag: word 2 bit 9 of the draw state
constexpr uint32_t kPbDrawStateFlipWinding = 1u << 9;

// Null until GDRV_fn_vAllocSortedSystems has run, so users of the table test it.
GDRV_st_SortedSystem* pb_sortedTable() { return static_cast<GDRV_st_SortedSystem*>(GDRV_g_pvRendererScratchB); }

GDRV_cl_Driver* pb_batchDriver() {
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    return d && d->m_pstDevice ? d : nullptr;
}

PAR_cl_ParticleSystemInstance* pb_drawnInstance(void* entry) {
    auto* component = static_cast<PAR_st_ParticleComponent*>(entry);
    return component ? component->m_pstInstance : nullptr;
}

// One shared bit between the model's view mask and the view's effect mask is enough. Without a
// view nothing is taken.
bool pb_takenByView(const PAR_st_SystemModel* model, const GFX_st_View* view) {
    return view && (model->m_ulViewMask & view->m_uwEffectMask) != 0;
}

void pb_resetDrawState(GDRV_st_RendererContext* c, GFX_st_DrawState* draw, uint8_t ucFlags) {
    // The reset comes first because it would wipe the fields set below it.
    GFX_fn_vResetDrawState(draw);
    draw->m_pstEnvironment = c->m_pstEnvironment;
    draw->m_ucUnlit = 0xFF;
    draw->m_ucFlags = ucFlags;
}

// The view matrix is the world-view of the sprite records (they are in world
// space): its registers, the transposed projection and view besides.
void pb_setSpriteMatrices(GDRV_st_RendererContext* c, GDRV_cl_Driver* d) {
    c->m_stWorldView = c->m_stViewMatrix;
    MATH_fn_vTransposeMatrix(&c->m_stWorldViewT, &c->m_stWorldView);
    GDRV_fn_vSetWorldTransform(c, &MATH_g_stIdentityMatrix);
    MATH_st_Matrix viewT;
    MATH_fn_vTransposeMatrix(&viewT, &c->m_stViewMatrix);
    // The transposed view fills registers 0 to 3 and the projection 4 to 7, so the two uploads
    // don't overlap.
    GDRV_fn_vSetVertexShaderConstantF(d, kPbProjectionTRegister, &c->m_stProjectionTransposed.X.x, 4);
    GDRV_fn_vSetVertexShaderConstantF(d, kPbViewTRegister, &viewT.X.x, 4);
}

void pb_setSpriteBlend(GDRV_cl_Driver* d, const MAT_st_Material* m) {
    // The first matching flag wins: a material with both the inverse and the one-source flag
    // blends with SRCALPHA and INVSRCALPHA. With none of them the sprite is added, scaled by its
    // alpha.
    if (m->m_ucFlags & gdrv_draw::kMaterialBlendInverse) GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    else if (m->m_ucFlags & gdrv_draw::kMaterialBlendOneSrc) GDRV_fn_vSetBlendMode(d, D3DBLEND_ONE, D3DBLEND_SRCALPHA);
    else if (m->m_ulFlags & kPbMaterialInverseColour) GDRV_fn_vSetBlendMode(d, D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE);
    else GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
}

// One sprite pass over the sorted table: gather into the current dust
// buffer, then one indexed draw per gathered system. Returns the systems drawn.
uint32_t pb_drawSpritePass(GDRV_st_RendererContext* c, bool bPost) {
    GDRV_cl_Driver* d = pb_batchDriver();
    // Clamped to the limit because the ranges array below has exactly that many elements.
    const int32_t n = std::min(GDRV_g_lSortedSystemCount, GDRV_C_SortedSystemLimit);
    GDRV_st_SortedSystem* table = pb_sortedTable();
    if (!d || !table || n <= 0) return 0;

    GDRV_fn_vSetZFuncLessEqual(d);
    GDRV_fn_vSetZEnable(d, 1);
    GFX_st_DrawState draw;
    pb_resetDrawState(c, &draw, kPbSpriteDrawFlags);
    GDRV_fn_vSetupViewProjection(c, nullptr);
    GDRV_fn_vSetViewLightingConstants(c);
    const float zero[4] = {};
    GDRV_fn_vSetPixelShaderConstantF(d, 3, zero, 1);

    GDRV_st_ParticleRange ranges[GDRV_C_SortedSystemLimit];
    // Every range starts empty, so if the buffer is missing or can't be locked, the draw loop
    // skips each system instead of drawing old buffer contents.
    for (int32_t i = 0; i < n; ++i) ranges[i] = {0, 0};
    // Each pass takes the next buffer in turn, so it doesn't write into the one the previous pass
    // has just drawn from.
    const uint32_t ring = c->m_ulDustBufferIndex % GDRV_C_DustVertexBuffers;
    GDRV_st_BufferHandle* buffer = c->m_apstDustVertexBuffers[ring];
    IDirect3DVertexBuffer9* vb = buffer ? GDRV_fn_pVertexBuffer(buffer) : nullptr;
    void* data = nullptr;
    if (vb && SUCCEEDED(vb->Lock(0, PAR_C_DustVertexBufferBytes, &data, D3DLOCK_NOSYSLOCK)) && data) {
        PAR_g_stDrawCamera = c->m_stInverseViewMatrix;
        PAR_g_stDrawView = c->m_stViewMatrix;
        uint32_t post = 0;
        GDRV_fn_lGatherParticleRanges(table, n, c->m_pstCurrentView, static_cast<PAR_st_DrawRecord*>(data),
                                      int32_t(std::min(c->m_ulDustVertexCapacity, PAR_C_DustVertexRecords)), bPost,
                                      ranges, &post);
        // Only the main pass stores the number of post systems. In the post pass the gather counts
        // none, and storing that would overwrite the main pass's number with 0.
        if (!bPost) c->m_ulPostValue = post;
        vb->Unlock();
    }

    // These three states are changed below and popped in reverse order at the end.
    GDRV_fn_vPushRenderState(d, D3DRS_CULLMODE);
    GDRV_fn_vPushRenderState(d, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPushRenderState(d, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vSetVertexDeclarationByIndex(kPbParticleDeclaration);
    GDRV_fn_vSetVertexStream(0, buffer, 0, PAR_C_DustVertexBytes);
    GDRV_fn_vSetIndexBuffer(c->m_pstDustIndexBuffer);
    GDRV_fn_vSetZWriteEnable(d, 0);
    GDRV_fn_vSetCullMode(d, D3DCULL_NONE);
    GDRV_fn_vSetAlphaBlendEnable(d, 1);
    pb_setSpriteMatrices(c, d);

    uint32_t drawn = 0;
    // A negative start marks the point where the buffer was full. All later ranges are negative
    // too, so the loop can end there.
    for (int32_t i = 0; i < n && ranges[i].m_lFirst >= 0; ++i) {
        if (ranges[i].m_lEnd <= ranges[i].m_lFirst) continue;
        // The gather fills a range only for an entry with an instance and a model, so neither is
        // tested again here.
        PAR_cl_ParticleSystemInstance* in = table[i].m_pstInstance;
        MAT_st_Material* material = in->m_pstModel->m_pstMaterial;
        // The layer needs a set from somewhere: the material's own or the context's default.
        if (!material->m_pstTreeSet && !c->m_pstDefaultSet) continue;
        const bool ready = MAT_fn_bPrepareLayerDraw(0, material, c->m_pstDefaultVisual, &draw, &c->m_stViewMatrix,
                                                    c->m_fFrameValue, nullptr, nullptr, -1, 0);
        float vector[4];
        PAR_fn_vGetDrawVector(in, vector);
        MATH_st_Vector emitter, emitterView;
        PAR_fn_vGetEmitterWorldPosition(in, &emitter);
        MATH_fn_vTransformPoint(&emitterView, &c->m_stViewMatrix, &emitter);
        const float a = PAR_fn_fGetDrawDistanceA(in), b = PAR_fn_fGetDrawDistanceB(in);
        float span = std::fabs(a - b);
        // Two nearly equal distances would give a span close to 0, so 1 is used instead. Distances
        // 12 and 20 give a span of 8 and a near value of 12; 12 and 12 give 1 and 12.
        if (span < 0.01f) span = 1.0f;
        const int ones[4] = {1, 1, 1, 1};
        GDRV_fn_vSetVertexShaderConstantI(d, kPbParticleRegister, ones, 1);
        const float emitterConstant[4] = {emitterView.x, emitterView.y, emitterView.z, span};
        GDRV_fn_vSetVertexShaderConstantF(d, kPbEmitterRegister, emitterConstant, 1);
        const float near[4] = {std::min(a, b), 0.0f, 0.0f, 0.0f};
        GDRV_fn_vSetVertexShaderConstantF(d, kPbDistanceRegister, near, 1);
        GDRV_fn_vSetVertexShaderConstantF(d, kPbDrawVectorRegister, vector, 1);
        // The constants above are set even for a layer that isn't ready; only the blend mode and
        // the draw are skipped.
        if (!ready) continue;
        pb_setSpriteBlend(d, material);
        // A particle has 4 corner records and is drawn with 6 indices as 2 triangles. A range from
        // 8 to 20 holds 12 records, or 3 particles: the draw starts at index 8 / 4 * 6 = 12 and
        // has 12 / 2 = 6 triangles.
        const int32_t count = ranges[i].m_lEnd - ranges[i].m_lFirst;
        GDRV_fn_vDrawIndexed(D3DPT_TRIANGLELIST, 0, 0, PAR_C_DustVertexRecords, uint32_t(ranges[i].m_lFirst / 4 * 6),
                             uint32_t(count / 2));
        // Comes after the draw, so it affects the systems that follow and not this one.
        if ((material->m_ucFlags & gdrv_draw::kMaterialOpaqueFlagged) && c->m_fDrawOpacity >= 1.0f)
            GDRV_fn_vSetRenderState(d, D3DRS_ALPHATESTENABLE, 0);
        ++drawn;
    }

    GDRV_fn_vSetZWriteEnable(d, 0);
    GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    GDRV_fn_vSetRenderState(d, D3DRS_SEPARATEALPHABLENDENABLE, 0);
    GDRV_fn_vSetAlphaBlendEnable(d, 0);
    // Moves on even when the lock failed, and wraps to the first buffer after the last.
    c->m_ulDustBufferIndex = (ring + 1) % GDRV_C_DustVertexBuffers;
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPopRenderState(d, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPopRenderState(d, D3DRS_CULLMODE);
    return drawn;
}

// The context is tested first, so callers may pass null.
bool pb_effectsDrawn(const GDRV_st_RendererContext* c) {
    return c && c->m_pstCurrentView && (c->m_ulViewRenderFlags & GDRV_k_ViewRenderEffects);
}

void pb_rotate(MATH_st_Matrix* m, char axis, float angle) {
    if (axis == 'x') MATH_fn_vRotateMatrixX(m, angle);
    else if (axis == 'y') MATH_fn_vRotateMatrixY(m, angle);
    else MATH_fn_vRotateMatrixZ(m, angle);
}

// The world matrix of one mesh particle: spin, start orientation, size and
// position; the spin angle advances unless the engine is paused.
void pb_meshParticleMatrix(const PAR_st_SystemModel* model, PAR_st_ParticleSlot* slot, float step, MATH_st_Matrix* out) {
    *out = MATH_g_stIdentityMatrix;
    // The angle lives in the slot, so each call with a non-zero step turns the particle further;
    // build the matrix once per particle and frame. The spin counts in turns: 0.5 over a step of
    // 0.1 adds 0.5 * 0.1 * 6.283, about 0.314 radians.
    slot->m_fAngle += slot->m_fSpin * step * kPbTwoPi;
    float spin = slot->m_fAngle;
    const uint32_t extra = model->m_ulExtraFlags;
    MATH_st_Matrix start = MATH_g_stIdentityMatrix;
    // A stuck particle loses its stored angle too, so it would start again from 0. Its angle
    // offset isn't applied in this branch.
    if ((slot->m_ucFlags & PAR_k_SlotStuck) && (extra & PAR_k_ExtraStuckStopsSpin)) {
        slot->m_fAngle = spin = 0.0f;
    } else if (extra & (kPbFixedX | kPbFixedZ | kPbFixedY)) {
        // With a fixed axis the offset goes into a separate start matrix and stays out of the
        // spin. Several flags add up, applied in the order x, z, y.
        if (extra & kPbFixedX) pb_rotate(&start, 'x', slot->m_fAngleOffset);
        if (extra & kPbFixedZ) pb_rotate(&start, 'z', slot->m_fAngleOffset);
        if (extra & kPbFixedY) pb_rotate(&start, 'y', slot->m_fAngleOffset);
    } else {
        // Only the local copy gets the offset. Adding it to the slot's angle would pile it up with
        // each frame.
        spin += slot->m_fAngleOffset;
    }
    // Without a chosen spin axis the particle tumbles: the same angle is applied about x and then
    // about y.
    if (!(extra & (kPbSpinX | kPbSpinZ | kPbSpinY))) {
        pb_rotate(out, 'x', spin);
        pb_rotate(out, 'y', spin);
    } else {
        if (extra & kPbSpinX) pb_rotate(out, 'x', spin);
        if (extra & kPbSpinZ) pb_rotate(out, 'z', spin);
        if (extra & kPbSpinY) pb_rotate(out, 'y', spin);
    }
    // Copied because the product is written back into out.
    const MATH_st_Matrix spun = *out;
    MATH_fn_vMulMatrixAffine(out, &spun, &start);
    const float size = slot->m_afSize[0];
    // Only the three axes are scaled, and the position is written afterwards, so the size doesn't
    // move the particle.
    out->X = {out->X.x * size, out->X.y * size, out->X.z * size};
    out->Y = {out->Y.x * size, out->Y.y * size, out->Y.z * size};
    out->Z = {out->Z.x * size, out->Z.y * size, out->Z.z * size};
    out->T = {slot->m_stPosition[0], slot->m_stPosition[1], slot->m_stPosition[2]};
    out->Tw = 1.0f;
}

bool pb_slotUsed(const PAR_cl_ParticleSystemInstance* in, int32_t i) {
    // One bit per slot in 32-bit words: slot 37 is bit 5 of word 1. Without the bit array no slot
    // counts as used.
    return in->m_pulUsedBits && (in->m_pulUsedBits[i >> 5] & (1u << (i & 31)));
}

}  // namespace

// Keeps a block that is already there. The count and view are cleared either way, so the next sort
// that finds systems rebuilds the table.
void GDRV_fn_vAllocSortedSystems() {
    if (!GDRV_g_pvRendererScratchB) GDRV_g_pvRendererScratchB = MEM_fn_pvAlloc(kPbSortedTableBytes);
    GDRV_g_lSortedSystemCount = 0;
    GDRV_g_pstSortedView = nullptr;
}

// The count goes to 0 with the pointer, so no pass walks a table that is gone.
void GDRV_fn_vFreeSortedSystems() {
    if (GDRV_g_pvRendererScratchB) MEM_fn_vFree(GDRV_g_pvRendererScratchB);
    GDRV_g_pvRendererScratchB = nullptr;
    GDRV_g_lSortedSystemCount = 0;
    GDRV_g_pstSortedView = nullptr;
}

void GDRV_fn_vFixUpSortedSystems() {
    MEM_fn_vRelocate(GDRV_g_pvRendererScratchB);
    if (MEM_fn_bShouldFollow(GDRV_g_pvRendererScratchB)) MEM_fn_bBeginRelocation(GDRV_g_pvRendererScratchB);
}

// Larger keys come first, since a smaller key in a returns 1 and moves a back. The argument order
// is the one qsort expects.
int GDRV_fn_lCompareSystemDepth(const void* a, const void* b) {
    const float ka = static_cast<const GDRV_st_SortedSystem*>(a)->m_fKey;
    const float kb = static_cast<const GDRV_st_SortedSystem*>(b)->m_fKey;
    if (ka < kb) return 1;
    if (ka > kb) return -1;
    return 0;
}

// Fills and sorts the table for the context's current view, which must therefore be set before the
// call. The drawn list is cut off at GDRV_C_SortedSystemLimit.
void GDRV_fn_vSortParticleSystems(GDRV_st_RendererContext* c) {
    GDRV_st_SortedSystem* table = pb_sortedTable();
    if (!c || !table) return;
    const int32_t n = int32_t(std::min<uint32_t>(BAS_fn_ulGetCount(&c->m_stDustDrawn), GDRV_C_SortedSystemLimit));
    // An unchanged count and view keep the table as it is, so the sprite and mesh passes of one
    // view share one sort. Changing the order or the instances alone doesn't trigger a rebuild.
    if (n == GDRV_g_lSortedSystemCount && c->m_pstCurrentView == GDRV_g_pstSortedView) return;
    GDRV_g_lSortedSystemCount = n;
    if (n == 0) return;
    GDRV_g_pstSortedView = c->m_pstCurrentView;
    const MATH_st_Matrix& v = c->m_stViewMatrix;
    for (int32_t i = 0; i < n; ++i) {
        PAR_cl_ParticleSystemInstance* in = pb_drawnInstance(*BAS_fn_pGetElement(&c->m_stDustDrawn, uint32_t(i)));
        table[i].m_pstInstance = in;
        table[i].m_fKey = 0.0f;
        // A component without an instance keeps its place with a null pointer and key 0, and the
        // passes skip it. The table thus stays as long as the count says.
        if (!in) continue;
        const float* p = in->m_stWorldPos;
        // The key is the y coordinate of the position in view space, less a small amount per draw
        // sequence number. Two systems at 10 with sequences 0 and 3 get 10 and 9.9997, so the one
        // with sequence 0 is drawn first.
        table[i].m_fKey = p[0] * v.X.y + p[1] * v.Y.y + p[2] * v.Z.y + v.T.y -
                          float(in->m_ulDrawSequence) * kPbDrawOrderStep;
    }
    std::qsort(table, size_t(n), sizeof(GDRV_st_SortedSystem), GDRV_fn_lCompareSystemDepth);
}

// Writes the records of the matching sprite systems one after another and gives each table entry
// its range. If the first system yields 8 records, the second is skipped and the third yields 12,
// the ranges are 0 to 8, 8 to 8 and 8 to 20, and 20 is returned.
int32_t GDRV_fn_lGatherParticleRanges(const GDRV_st_SortedSystem* table, int32_t n, const GFX_st_View* view,
                                      PAR_st_DrawRecord* out, int32_t capacity, bool bPost,
                                      GDRV_st_ParticleRange* ranges, uint32_t* post) {
    int32_t used = 0;
    for (int32_t i = 0; i < n; ++i) {
        ranges[i] = {used, used};
        PAR_cl_ParticleSystemInstance* in = table[i].m_pstInstance;
        const PAR_st_SystemModel* model = in ? in->m_pstModel : nullptr;
        // Systems with a mesh are left to GDRV_fn_vDrawMeshParticles; their range stays empty.
        if (!model || !pb_takenByView(model, view) || model->m_pstMesh) continue;
        const bool postSystem = (model->m_ulExtraFlags & PAR_k_ExtraPostPass) != 0;
        if (postSystem != bPost) {
            // Counts the post systems passed over by the main pass, which tells the caller whether
            // a post pass has work.
            if (postSystem && post) ++*post;
            continue;
        }
        if (capacity - used < GDRV_C_ParticleMinFreeRecords) {
            // This entry and all after it are marked, because the draw loop stops at the first
            // negative start. Records gathered so far stay valid.
            for (int32_t j = i; j < n; ++j) ranges[j] = {-1, -1};
            break;
        }
        // A negative result counts as no records, so used never runs backwards.
        used += std::max(0, PAR_fn_lGatherDrawRecords(in, out + used, capacity - used));
        ranges[i].m_lEnd = used;
    }
    return used;
}

// Finds the next live particle at or after from, writes its world matrix and returns its slot, or
// -1 when none is left. Go on with the returned slot plus 1: passing the same slot again would
// advance its spin a second time.
int32_t GDRV_fn_lNextMeshParticle(PAR_cl_ParticleSystemInstance* in, int32_t from, float step, MATH_st_Matrix* out) {
    if (!in || !in->m_pstModel || !in->m_pstSlots) return -1;
    for (int32_t s = std::max(from, 0); s < in->m_lSlotCount; ++s) {
        PAR_st_ParticleSlot* slot = &in->m_pstSlots[s];
        // Written as a negated comparison so that a NaN size is skipped along with zero and
        // negative ones.
        if (!pb_slotUsed(in, s) || !(slot->m_afSize[0] > 0.0f)) continue;
        pb_meshParticleMatrix(in->m_pstModel, slot, step, out);
        return s;
    }
    return -1;
}

void GDRV_fn_vDrawSpriteParticles(GDRV_st_RendererContext* c) {
    if (!pb_effectsDrawn(c)) return;
    // Cleared before the early return, so a view without systems doesn't keep an earlier count.
    c->m_ulPostValue = 0;
    GDRV_fn_vSortParticleSystems(c);
    if (GDRV_g_lSortedSystemCount <= 0) return;
    GDRV_g_stDrawReport.m_ulParticleSystemsDrawn += pb_drawSpritePass(c, false);
}

void GDRV_fn_vDrawPostParticles(GFX_st_View* view) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    if (!pb_effectsDrawn(c) || !view) return;
    GFX_st_View* savedView = c->m_pstCurrentView;
    GFX_st_Camera* savedCamera = c->m_pstCurrentCamera;
    // The sort and the gather read the view from the context, so the switch comes first. The saved
    // view and camera are put back afterwards, whether or not anything was drawn.
    GFX_fn_vSetCurrentView(view, view->m_pstCamera);
    GDRV_fn_vSortParticleSystems(c);
    if (GDRV_g_lSortedSystemCount > 0) pb_drawSpritePass(c, true);
    GFX_fn_vSetCurrentView(savedView, savedCamera);
}

void GDRV_fn_vDrawMeshParticles(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* d = pb_batchDriver();
    if (!pb_effectsDrawn(c) || !d || BAS_fn_ulGetCount(&c->m_stDustDrawn) == 0) return;
    // Nothing returns between here and the two pops at the end, so pushes and pops stay balanced;
    // keep it so when adding an early exit.
    GDRV_fn_vPushRenderState(d, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPushRenderState(d, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vSortParticleSystems(c);
    GFX_st_DrawState draw;
    pb_resetDrawState(c, &draw, 0);
    GFX_st_Visual* visual = c->m_pstDefaultVisual;
    if (visual) {
        // Particles are placed in world space: the default visual stays at the
        // identity with the context's box.
        visual->m_pvBoundingVolume = c->m_stDefaultVisualBox;
        GDRV_fn_vSelectVisualLights(c, visual, &draw);
    }
    if (c->m_pstEnvironment) GDRV_fn_vSetFogConstants(c->m_pstEnvironment, 0, 0);
    GDRV_fn_vSetupViewProjection(c, nullptr);

    const GDRV_st_SortedSystem* table = pb_sortedTable();
    uint32_t drawn = 0;
    // Without a table or a default visual no system is drawn, but the states are still restored
    // below.
    for (int32_t i = 0; table && visual && i < GDRV_g_lSortedSystemCount; ++i) {
        PAR_cl_ParticleSystemInstance* in = table[i].m_pstInstance;
        const PAR_st_SystemModel* model = in ? in->m_pstModel : nullptr;
        if (!model || !pb_takenByView(model, c->m_pstCurrentView) || !model->m_pstMesh || !model->m_pstMaterial) continue;
        GRO_cl_Mesh* mesh = model->m_pstMesh;
        MAT_st_Material* material = model->m_pstMaterial;
        GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
        GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_ucVertexSize);
        // The draw state is shared by all systems in the loop, so the bit has to be cleared as
        // well as set, or one flipped mesh would flip those after it.
        if (mesh->m_ulFlags & kPbMeshFlipWinding) draw.m_ulDrawFlags |= kPbDrawStateFlipWinding;
        else draw.m_ulDrawFlags &= ~kPbDrawStateFlipWinding;
        if (!material->m_pstTreeSet && !c->m_pstDefaultSet) continue;
        if (!MAT_fn_bPrepareLayerDraw(0, material, visual, &draw, &c->m_stViewMatrix, c->m_fFrameValue, nullptr,
                                      nullptr, -1, 0))
            continue;
        // Opaque meshes write depth and don't blend; transparent ones do the reverse. Both states
        // are set for each system because the previous one may have been of the other kind.
        if (!(material->m_ucFlags & gdrv_draw::kMaterialTransparent)) {
            GDRV_fn_vSetZWriteEnable(d, 1);
            GDRV_fn_vSetAlphaBlendEnable(d, 0);
        } else {
            GDRV_fn_vSetZWriteEnable(d, 0);
            GDRV_fn_vSetAlphaBlendEnable(d, 1);
            // Only the destination factor varies here; the source factor stays SRCALPHA, whereas
            // pb_setSpriteBlend changes both.
            const uint32_t dest = (material->m_ucFlags & gdrv_draw::kMaterialBlendInverse) ? D3DBLEND_INVSRCALPHA
                                  : (material->m_ucFlags & gdrv_draw::kMaterialBlendOneSrc) ? D3DBLEND_SRCALPHA
                                                                                           : D3DBLEND_ONE;
            GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, dest);
        }
        GDRV_fn_vSetElementVertexDecl(mesh, visual->m_ulFlags, nullptr);
        GRO_fn_vSetPositionUnpackConstants(mesh);
        GDRV_fn_vSetupViewProjection(c, nullptr);
        if (mesh->m_ucElementCount == 0) continue;
        bool any = false;
        MATH_st_Matrix world;
        // Each pass through the loop resumes one slot after the last particle, so every live
        // particle is turned by the frame time once and then drawn with all elements of the mesh.
        for (int32_t k = GDRV_fn_lNextMeshParticle(in, 0, c->m_fFrameTime, &world); k >= 0;
             k = GDRV_fn_lNextMeshParticle(in, k + 1, c->m_fFrameTime, &world)) {
            GDRV_fn_vSetWorldTransform(c, &world);
            for (uint32_t e = 0; e < mesh->m_ucElementCount; ++e) GRO_fn_vDrawIndexedElement(&mesh->element(e));
            any = true;
        }
        // A system counts once however many particles it drew, and not at all if none was live.
        drawn += any ? 1u : 0u;
    }
    GDRV_g_stDrawReport.m_ulParticleSystemsDrawn += drawn;
    // The default visual is shared and its box pointer was changed above, so it is reset before
    // others use it.
    if (visual) GDRV_fn_vResetDefaultVisual(c);
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHABLENDENABLE);
    GDRV_fn_vPopRenderState(d, D3DRS_ZWRITEENABLE);
}
