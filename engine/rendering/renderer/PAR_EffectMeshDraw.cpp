/*
 * Draws the first element of an emitter's model once per particle record. The draw function checks
 * the emitter, then sets up what its particles share: draw state, mesh buffers and the globals for
 * orbit offset and acceleration. For each record it takes a world matrix from the matrix function,
 * moves it by the acceleration over the particle's age, blends two colour keys and hands both to
 * the element draw. The matrix function leaves that movement out, so its result alone is not the
 * drawn position.
 */
#include "engine/rendering/renderer/detail/PAR_EffectMeshDraw.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/renderer/detail/GDRV_EffectComponents.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/math/MATH.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

constexpr uint32_t kStateAlphaRepass = 0x2000;
constexpr uint32_t kStateUnlit = 0x800;
constexpr uint32_t kStateUnlitAdd = 0x5800;
constexpr uint32_t kMeshFlipWinding = 1u << 2;
constexpr uint32_t kDrawFlipWinding = 0x200;
constexpr float kAccelUnit = 0.23622048f;   // 30 / 127

template <class T> T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void PAR_fn_vEffectMeshParticleMatrix(const PAR_st_EffectEmitter* e, const uint8_t* r, MATH_st_Matrix* out) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    const float age = Load<float>(r + PAR_k_RecAge);
    const float life = PAR_fn_fEffectRecordLife(e, r);
    float sizes[2];
    PAR_fn_vEffectSizes96(e, r, age, life, sizes);
    const float w = sizes[0] * PAR_k_SizeToWorld, h = sizes[1] * PAR_k_SizeToWorld;
    float scale[3];
    // The kind picks the axis that takes the width: Y for 1 and 4, Z for 2, X for 3, with the
    // height on the others. Width 2 and height 5 give (5, 5, 2) for kind 2. Other kinds use the
    // width on all axes.
    switch (p->m_ucOrientationKind) {
        case 1:
        case 4: scale[0] = h, scale[1] = w, scale[2] = h; break;
        case 2: scale[0] = h, scale[1] = h, scale[2] = w; break;
        case 3: scale[0] = w, scale[1] = h, scale[2] = h; break;
        default: scale[0] = scale[1] = scale[2] = w; break;
    }
    if (p->m_ulFlagsB & PAR_k_FlagBOrientedQuads) {
        PAR_fn_vBuildQuadFrame(out, e, r, scale);
    } else {
        *out = MATH_g_stIdentityMatrix;
        out->X.x = scale[0];
        out->Y.y = scale[1];
        out->Z.z = scale[2];
        out->T = Load<MATH_st_Vector>(r);
    }
    // Set for both branches, so the matrix is affine before the parent multiply.
    out->Xw = out->Yw = out->Zw = 0.0f;
    out->Tw = 1.0f;
    if ((e->m_uwFlags & PAR_k_EmitLocalSpace) && e->m_pstParentMatrix) {
        if (e->m_uwFlags & PAR_k_EmitParentMatrix) {
            const MATH_st_Matrix local = *out;
            MATH_fn_vMulMatrixAffine(out, &local, static_cast<const MATH_st_Matrix*>(e->m_pstParentMatrix));
        } else {
            // Without the matrix flag only the first three floats are read, as a position, so the
            // parent moves the particle but does not turn or scale it.
            const MATH_st_Vector parent = Load<MATH_st_Vector>(static_cast<const uint8_t*>(e->m_pstParentMatrix));
            out->T = {out->T.x + parent.x, out->T.y + parent.y, out->T.z + parent.z};
        }
    }
}

void PAR_fn_vDrawEffectMeshParticles(PAR_st_EffectEmitter* e, LIG_st_Light* const* lights, uint32_t count,
                                     float intensity) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    const PAR_st_EffectParticleParams* p = e ? e->m_pstParams : nullptr;
    // The negated comparison also rejects a NaN scale.
    if (!c || !p || !(e->m_fScale > 1e-6f) || !p->m_pvResource) return;
    const auto* model = static_cast<const GRO_st_Model*>(p->m_pvResource);
    const GRO_st_ModelElement* element = model->m_ucEntryCount ? &model->pstElements()[0] : nullptr;
    GRO_cl_Mesh* mesh = element ? element->m_pstMesh : nullptr;
    const auto* records = static_cast<const uint8_t*>(e->m_pvBuffer);
    // The loop's stride and field offsets fit this record size only.
    if (!mesh || !records || PAR_fn_ulEffectRecordBytes(e) != PAR_k_RecordBytes96) return;
    const uint32_t n = PAR_fn_ulEffectDrawCount(e);
    std::memcpy(PAR_g_afOrbitOffset, p->m_afQuadBlock + 5, sizeof PAR_g_afOrbitOffset);

    GFX_st_DrawState draw{};
    draw.m_pstEnvironment = c->m_pstEnvironment;
    draw.m_ucUnlit = 0xFF;
    if (mesh->m_ulFlags & kMeshFlipWinding) draw.m_ulDrawFlags |= kDrawFlipWinding;
    if (c->m_ucViewActive) {
        draw.m_ulKeyWord = (p->m_ulFlagsA & PAR_k_FlagAAlphaRepass) ? kStateAlphaRepass : 0;
    } else if (p->m_ulFlagsA & PAR_k_FlagADistortion) {
        draw.m_ulKeyWord = (p->m_ulFlagsA & PAR_k_FlagAUnlitAdd) ? kStateUnlitAdd : kStateUnlit;
    } else {
        uint32_t key = p->m_ulFlagsB;
        GDRV_fn_vSetEffectLighting(c, &draw, &key, p->m_ulFlagsA, false, lights, count);
    }
    if (mesh->m_ucElementCount == 1) {
        MAT_st_Material* first = element->m_ucSlotCount && element->m_ppstSlots ? element->m_ppstSlots[0] : nullptr;
        // A material that cannot be prepared ends the draw before any buffer is bound or the draw
        // is counted.
        if (!GDRV_fn_bPrepareEffectMaterial(c, first, &draw)) return;
    }
    // Dividing by 255 scales the byte colour keys: a key of 255 at intensity 1 gives 1.0, or 2.0
    // with the doubling flag. Alpha uses the emitter's alpha and the caller's intensity and is not
    // doubled.
    const float v = ((p->m_ulFlagsB & PAR_k_FlagBDoubleIntensity) ? 2.0f : 1.0f) * p->m_fIntensity / 255.0f;
    const float q[4] = {v, v, v, e->m_fAlpha * intensity / 255.0f};
    GDRV_fn_vSetVertexStream(0, mesh->m_pstVertexBuffer, 0, mesh->m_ucVertexSize);
    GDRV_fn_vSetIndexBuffer(mesh->m_pstIndexBuffer);
    if (e->m_uwFlags & PAR_k_EmitRandomAccel) {
        PAR_g_afDrawAcceleration[0] = PAR_g_afDrawAcceleration[1] = 0.0f;
        PAR_g_afDrawAcceleration[2] = p->m_fVerticalDrift;
    } else {
        std::memcpy(PAR_g_afDrawAcceleration, p->m_afAccelBases, sizeof PAR_g_afDrawAcceleration);
    }
    if (p->m_ulFlagsB & PAR_k_FlagBOrientedQuads) PAR_fn_vSetEffectSpinAxis(e);

    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = records + size_t(i) * PAR_k_RecordBytes96;
        MATH_st_Matrix world;
        PAR_fn_vEffectMeshParticleMatrix(e, r, &world);
        const float age = Load<float>(r + PAR_k_RecAge);
        // Half of age squared, as for constant acceleration: age 2 and acceleration 3 move the
        // particle by 6. The result is added after the parent transform, so it acts along world
        // axes.
        const float drift = age * age * 0.5f;
        if (e->m_uwFlags & PAR_k_EmitRandomAccel) {
            world.T.z += drift * p->m_fVerticalDrift;
        } else {
            // The codes are stored in the order z, y, x. A code of 0 gives -30, 127 about 0 and
            // 255 about 30.24, before the base is added.
            world.T.x += drift * (float(r[PAR_k_RecAccelCodes + 2]) * kAccelUnit - 30.0f + p->m_afAccelBases[0]);
            world.T.y += drift * (float(r[PAR_k_RecAccelCodes + 1]) * kAccelUnit - 30.0f + p->m_afAccelBases[1]);
            world.T.z += drift * (float(r[PAR_k_RecAccelCodes]) * kAccelUnit - 30.0f + p->m_afAccelBases[2]);
        }
        const float life = PAR_fn_fEffectRecordLife(e, r);
        const PAR_st_EffectSegment seg = PAR_fn_stEffectSegment(r, age, life);
        // Segment start and length are in 255ths of the life: with life 2, start 51 and length 102
        // become 0.4 and 0.8, so age 0.8 gives f = 0.5. An empty segment gives 0 instead of
        // dividing by zero.
        const float start = float(seg.m_ucStart) * life / 255.0f;
        const float span = float(seg.m_ucLength) * life / 255.0f;
        const float f = span > 0.0f ? (age - start) / span : 0.0f;
        // Segment i runs from key i to key i + 1, four bytes each, so a key must follow the last
        // segment.
        const uint8_t* k0 = r + PAR_k_RecColourKeys + 4 * seg.m_ulIndex;
        const uint8_t* k1 = k0 + 4;
        float colour[4];
        for (uint32_t ch = 0; ch < 4; ++ch) colour[ch] = (float(k0[ch]) + (float(k1[ch]) - float(k0[ch])) * f) * q[ch];
        GDRV_fn_vDrawEffectMeshElement(element, &world, p->m_ulFlagsB, colour, p->m_fDepthAlphaDistance);
    }
    if (GDRV_cl_Driver* d = GDRV_g_pstDriver; d && d->m_pstDevice) GDRV_fn_vSetRenderState(d, D3DRS_ALPHATESTENABLE, 0);
    // Counts the emitter once, however many particles it has, and not at all when it has none.
    if (n) GDRV_g_stDrawReport.m_ulEffectComponentsDrawn.fetch_add(1, std::memory_order_relaxed);
}
