/*
 * Sorts the visible effect sets' particle emitters and trails into draw lists, then draws them
 * from the vertices already written to the shared streams. Dispatch fills the kind lists and the
 * blended effect queue; the list and component calls later take entries from there and branch by
 * payload to the trail, mesh or sprite path. Sprite emitters rely on common device states and a
 * bound quad index buffer, so a small flag record carried from draw to draw tells when another
 * path has disturbed them. Lighting and material preparation are shared helpers that write either
 * shader constants or a draw state.
 */
#include "engine/rendering/renderer/detail/GDRV_EffectComponents.h"

#include <algorithm>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/rendering/renderer/detail/GDRV_ViewDraw.h"
#include "engine/rendering/renderer/detail/GDRV_VisualDraw.h"
#include "engine/rendering/renderer/detail/PAR_EffectMeshDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "platform/d3d9/d3d9_api.h"

namespace {

// Vertex registers of the particle shader.
constexpr uint32_t kVsToProj = 4;
constexpr uint32_t kVsCamera = 8;         // c8 to c11: camera position, direction, quad x and y
constexpr uint32_t kVsParticleParams = 12;
constexpr uint32_t kVsAcceleration = 13;
constexpr uint32_t kVsUVAnimation = 20;   // c20 and c21
constexpr uint32_t kVsDiffuse = 22;
constexpr uint32_t kVsPointColours = 30, kVsPointPositions = 34, kVsPointAttenuation = 38;
constexpr uint32_t kVsSpotColours = 42, kVsSpotPositions = 46, kVsSpotAttenuation = 50, kVsSpotDirections = 54;
constexpr uint32_t kVsDirColours = 58, kVsDirDirections = 60;
constexpr uint32_t kVsTrailIntensity = 119;
// Pixel registers.
constexpr uint32_t kPsColourScale = 3;
constexpr uint32_t kPsMeshDepthAlpha = 13;
constexpr uint32_t kPsParticleParams = 35;
constexpr uint32_t kPsBaseAmbient = 36;
constexpr uint32_t kPsHDRCoef = 37;
constexpr uint32_t kPsMeshColour = 100;
constexpr uint32_t kScreenSampler = 15;

constexpr uint32_t kMaxDirLights = 2, kMaxPointLights = 4, kMaxSpotLights = 4;
// The inverse of the 327.67 size-key units per world unit: a stored key of 32767 comes out as
// about 100. It goes to the shader in the w of the second camera row.
constexpr float kScaleFactor = 0.003051851f;
constexpr uint32_t kTrailDeclaration = 53;
// Has to match TRL_k_VertexBytes, the size of the vertices the trails write into the shared
// stream.
constexpr uint32_t kTrailStride = 24;
constexpr uint32_t kBilinearNearestMip = 2;

// Flags A of the emitter parameters read here.
constexpr uint32_t kAAnimLoop = 1u << 3;
constexpr uint32_t kAFog = 1u << 18;
constexpr uint32_t kALightProbes = 1u << 19;
constexpr uint32_t kAAnimRepeatOnce = 1u << 21;
// Draw-state bits.
constexpr uint32_t kDrawUnlit = 1u << 0;            // word 0
constexpr uint32_t kDrawFog = 1u << 27;             // word 0 (effect lighting), word 2 (trails)
constexpr uint32_t kDrawFlipWinding = 1u << 9;      // word 2
constexpr uint32_t kDrawDepthAlpha = 1u << 13;      // word 2
constexpr uint32_t kModeWhite = 1u << 11;           // word 3
constexpr uint32_t kModeScreen = 1u << 12;          // word 3
// Trail flag bits that carry over into the draw state.
constexpr uint8_t kTrailDistortion = 1u << 5;
// With bit 5 above, these are the two bits of TRL_k_FlagBlendMask (3 << 5 = 0x60).
constexpr uint8_t kTrailScreen = 1u << 6;
// Material bits.
constexpr uint8_t kMatTransparent = 1u << 0, kMatOpaqueFlagged = 1u << 2, kMatAdd = 1u << 3;
constexpr uint8_t kMatBlendInverse = 1u << 4, kMatBlendOneSrc = 1u << 5;
constexpr uint32_t kMatInverseColour = 1u << 6;
constexpr uint32_t kMatNoMainTree = (1u << 11) | (1u << 12);
constexpr uint32_t kMeshFlipWinding = 1u << 2;
constexpr uint32_t kBuiltInFallbackSlot = 1;

// Gives null for a driver without a device too, so callers need to test just one pointer before
// they touch device state.
GDRV_cl_Driver* Driver() {
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    return d && d->m_pstDevice ? d : nullptr;
}

// Starts a draw from defaults plus the context's environment. A null context is accepted and
// leaves the environment null.
void ResetDrawState(GDRV_st_RendererContext* c, GFX_st_DrawState* draw) {
    *draw = GFX_st_DrawState{};
    draw->m_pstEnvironment = c ? c->m_pstEnvironment : nullptr;
    draw->m_ucUnlit = 0xFF;
}

// The count and the pointer describe the same array of the set, so take them together and use them
// before the set's keys change.
LIG_st_Light* const* SetLights(const GFX_st_EffectSet* set, uint32_t* count) {
    *count = set->m_stKeys.m_ulCount;
    return BAS_fn_pGetData(&set->m_stKeys);
}

// The entry records the two pointers without taking a reference here, so the set and the component
// have to outlive the list's use in the frame.
void Append(GDRV_st_RendererContext* c, uint32_t list, GFX_st_EffectSet* set, GFX_st_EffectComponent* component) {
    GDRV_st_KindEntry* entry = BAS_fn_pAppend(&c->m_astKindLists[list]);
    entry->m_pvOwner = set;
    entry->m_pvComponent = component;
}

// Slot 0 of the first element stands for the whole model when it is classed as opaque or blended;
// a null result makes the caller treat it as opaque.
const MAT_st_Material* FirstMaterial(const GRO_st_Model* model) {
    const GRO_st_ModelElement& element = model->pstElements()[0];
    return model->m_ucEntryCount && element.m_ucSlotCount && element.m_ppstSlots ? element.m_ppstSlots[0] : nullptr;
}

// Chooses the lists of one emitter. The opaque and distortion lists come in pairs, and b (0 or 1)
// is added to the base index, so b = 1 selects the list right after the base one. The repass list
// and the effect queue have no such pair and ignore b.
void DispatchEmitter(GDRV_st_RendererContext* c, GFX_st_EffectSet* set, GFX_st_EffectComponent* component, uint32_t b) {
    const auto* e = static_cast<const PAR_st_EffectEmitter*>(component->m_pvPayload);
    // The intensity test is written as a negated >= so that a NaN alpha is rejected as well; a
    // plain < would let it through.
    if (!e || e->m_uwLiveCount == 0 || !(e->m_fAlpha >= GDRV_k_EffectMinIntensity) || !e->m_pstParams || !e->m_pvBuffer)
        return;
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    const bool alsoRepass = (p->m_ulFlagsA & PAR_k_FlagAAlphaRepass) != 0;
    bool blended;
    if (p->m_ucRenderKind == PAR_k_RenderMeshes) {
        const auto* model = static_cast<const GRO_st_Model*>(p->m_pvResource);
        if (!model) return;
        // Distortion is decided before the material is looked at, so a distorting mesh goes to
        // that list alone, even when its material is transparent.
        if (p->m_ulFlagsA & PAR_k_FlagADistortion) {
            Append(c, GDRV_k_KindListDistortion + b, set, component);
            return;
        }
        const MAT_st_Material* m = FirstMaterial(model);
        blended = m && (m->m_ucFlags & kMatTransparent);
    } else {
        // For sprites the blend mode decides instead of a material: alpha-tested ones can be drawn
        // as opaque, while all other modes go on to the queue.
        blended = p->m_ucBlendMode != PAR_k_BlendAlphaTested;
    }
    if (!blended) {
        Append(c, GDRV_k_KindListOpaque + b, set, component);
        return;
    }
    // The repass entry is an addition, not a replacement: a blended emitter with the flag stands
    // both in this list and in the effect queue.
    if (alsoRepass) Append(c, GDRV_k_KindListAlphaRepass, set, component);
    GDRV_fn_vPushEffectEntry(&c->m_astRenderQueue[GDRV_k_EffectQueue], set, component);
}

// Trails take no list parity, so those of a set flagged for the odd lists still land in the base
// lists.
void DispatchTrail(GDRV_st_RendererContext* c, GFX_st_EffectSet* set, GFX_st_EffectComponent* component) {
    const auto* t = static_cast<const TRL_st_Trail*>(component->m_pvPayload);
    if (!t || (t->m_ucFlags & TRL_k_FlagFinished) || t->m_ucPoolCount == 0) return;
    // Distortion comes first, then the material's transparency. A trail without a material counts
    // as opaque here, although drawing falls back to the default material.
    if (t->m_ucFlags & kTrailDistortion) Append(c, GDRV_k_KindListDistortion, set, component);
    else if (t->m_pstMaterial && (t->m_pstMaterial->m_ucFlags & kMatTransparent))
        GDRV_fn_vPushEffectEntry(&c->m_astRenderQueue[GDRV_k_EffectQueue], set, component);
    else Append(c, GDRV_k_KindListOpaque, set, component);
}

// Sets factors only, except for the alpha-tested mode, which sets the test. Whether blending is
// enabled at all comes from the states set beforehand by GDRV_fn_vSetParticleStates.
void SetBlendByMode(GDRV_cl_Driver* d, uint8_t mode) {
    switch (mode) {
        case PAR_k_BlendAdd: GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE); break;
        case PAR_k_BlendAlpha: GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); break;
        // The source alpha weighs the destination here, not the source: a source of 0.2 with alpha
        // 0.25 over 0.8 gives 0.2 + 0.25 * 0.8 = 0.4. Alpha 0 therefore covers the background and
        // alpha 1 adds to it.
        case PAR_k_BlendPremultiplied: GDRV_fn_vSetBlendMode(d, D3DBLEND_ONE, D3DBLEND_SRCALPHA); break;
        // The result is the destination times the source colour, so a white source leaves the
        // picture unchanged and a black one blackens it.
        case PAR_k_BlendModulate: GDRV_fn_vSetBlendMode(d, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR); break;
        case PAR_k_BlendAlphaTested:
            GDRV_fn_vSetAlphaTestEnable(d, 1);
            // Pixels pass from an alpha of 5 out of 255 upwards.
            GDRV_fn_vSetAlphaRef(d, D3DCMP_GREATER, 4);
            break;
        default: break;   // the blend mode in force stays
    }
}

// One register per light of a kind, from the light's fields.
struct LightRows {
    // Four rows fit the largest of the light limits above. Raising a limit beyond 4 means
    // enlarging these arrays too, since nothing else bounds the writes.
    float colours[4][4];
    float positions[4][4];
    float attenuation[4][4];
    float directions[4][4];
    uint32_t count;
};

// Appends one light to its kind's rows without a range check; the caller compares the count with
// the kind's limit first.
void TakeLight(LightRows* rows, const LIG_st_Light* light, bool position, bool direction) {
    const uint32_t i = rows->count++;
    std::copy(light->m_afColor, light->m_afColor + 4, rows->colours[i]);
    const MATH_st_Matrix* m = light->m_pstMatrix;
    // A light without a matrix is placed at the origin and gets a zero direction.
    const MATH_st_Vector t = m ? m->T : MATH_st_Vector{};
    const MATH_st_Vector y = m ? m->Y : MATH_st_Vector{};
    if (position) {
        // The w of 1 marks a point and the w of 0 further down a direction, the usual homogeneous
        // convention.
        const float p[4] = {t.x, t.y, t.z, 1.0f};
        std::copy(p, p + 4, rows->positions[i]);
        std::copy(light->m_afCone, light->m_afCone + 4, rows->attenuation[i]);
    }
    if (direction) {
        const float v[4] = {y.x, y.y, y.z, 0.0f};
        std::copy(v, v + 4, rows->directions[i]);
    }
}

// Sorts the lights by kind in a single pass, then uploads each kind. Lights are taken in array
// order up to the limit of their kind, so of six point lights the first four count and the last
// two are dropped without notice.
void SetLightConstants(GDRV_st_RendererContext* c, GDRV_cl_Driver* d, LIG_st_Light* const* lights, uint32_t count) {
    LightRows dir{}, point{}, spot{};
    for (uint32_t i = 0; i < count; ++i) {
        const LIG_st_Light* light = lights[i];
        if (!light) continue;
        if (light->m_ucKind == LIG_k_KindDirectional && dir.count < kMaxDirLights) TakeLight(&dir, light, false, true);
        else if (light->m_ucKind == LIG_k_KindPoint && point.count < kMaxPointLights) TakeLight(&point, light, true, false);
        else if (light->m_ucKind == LIG_k_KindSpot && spot.count < kMaxSpotLights) TakeLight(&spot, light, true, true);
    }
    if (!d) return;
    if (dir.count) {
        GDRV_fn_vSetVertexShaderConstantF(d, kVsDirColours, &dir.colours[0][0], dir.count);
        GDRV_fn_vSetVertexShaderConstantF(d, kVsDirDirections, &dir.directions[0][0], dir.count);
    }
    // An integer register drives a shader loop as count, start value and step. It is written for a
    // count of 0 too: the colour rows are skipped then, and the zero count keeps the loop from
    // running over rows left by an earlier draw. Registers 0, 1 and 2 belong to point, spot and
    // directional lights.
    const int i2[4] = {int(dir.count), 0, 1, 0};
    GDRV_fn_vSetVertexShaderConstantI(d, 2, i2, 1);
    if (point.count) {
        GDRV_fn_vSetVertexShaderConstantF(d, kVsPointColours, &point.colours[0][0], point.count);
        GDRV_fn_vSetVertexShaderConstantF(d, kVsPointPositions, &point.positions[0][0], point.count);
        GDRV_fn_vSetVertexShaderConstantF(d, kVsPointAttenuation, &point.attenuation[0][0], point.count);
    }
    const int i0[4] = {int(point.count), 0, 1, 0};
    GDRV_fn_vSetVertexShaderConstantI(d, 0, i0, 1);
    if (spot.count) {
        GDRV_fn_vSetVertexShaderConstantF(d, kVsSpotColours, &spot.colours[0][0], spot.count);
        GDRV_fn_vSetVertexShaderConstantF(d, kVsSpotPositions, &spot.positions[0][0], spot.count);
        GDRV_fn_vSetVertexShaderConstantF(d, kVsSpotAttenuation, &spot.attenuation[0][0], spot.count);
        GDRV_fn_vSetVertexShaderConstantF(d, kVsSpotDirections, &spot.directions[0][0], spot.count);
    }
    const int i1[4] = {int(spot.count), 0, 1, 0};
    GDRV_fn_vSetVertexShaderConstantI(d, 1, i1, 1);
    // Without an environment the w falls back to 0.
    const float diffuse[4] = {0.0f, 0.0f, 0.0f, c->m_pstEnvironment ? c->m_pstEnvironment->fCurrentD : 0.0f};
    GDRV_fn_vSetVertexShaderConstantF(d, kVsDiffuse, diffuse, 1);
}

// Relaxed order is enough, because the counter publishes no other data. Callers add one per
// component, however many primitives it took.
void CountDrawn() { GDRV_g_stDrawReport.m_ulEffectComponentsDrawn.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

// Rebuilds the kind lists from the context's effect visuals. It has to run before the list draws
// of the frame, which read nothing but these entries. The effect queue is pushed to but not
// emptied here.
void GDRV_fn_vDispatchEffectComponents(GDRV_st_RendererContext* c) {
    if (!c) return;
    for (BAS_st_Array<GDRV_st_KindEntry>& list : c->m_astKindLists) BAS_fn_vClearArray(&list);
    for (uint32_t s = 0; s < c->m_stEffectVisuals.m_ulCount; ++s) {
        auto* set = static_cast<GFX_st_EffectSet*>(*BAS_fn_pGetElement(&c->m_stEffectVisuals, s));
        // The negated >= drops a set whose strength is NaN along with the faint ones.
        if (!set || !(set->m_fStrength >= GDRV_k_EffectMinIntensity) || !set->m_ppstComponents) continue;
        // One flag of the set picks the list parity for all its emitters.
        const uint32_t b = (set->m_ulFlags & GDRV_k_FxSetOddLists) ? 1u : 0u;
        for (uint32_t i = 0; i < set->m_ucComponentCount; ++i) {
            GFX_st_EffectComponent* component = set->m_ppstComponents[i];
            if (!component) continue;
            if (component->m_ulKind == GFX_k_FxKindParticles) DispatchEmitter(c, set, component, b);
            else if (component->m_ulKind == GFX_k_FxKindTrail) DispatchTrail(c, set, component);
        }
    }
}

// Draws the base opaque list inside saved render states. The early return stands before the first
// push, so pushes and pops stay balanced.
void GDRV_fn_vDrawOpaqueEffects(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* d = Driver();
    if (!c || !d || c->m_astKindLists[GDRV_k_KindListOpaque].m_ulCount == 0) return;
    GDRV_fn_vPushRenderState(d, D3DRS_POINTSPRITEENABLE);
    GDRV_fn_vPushRenderState(d, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPushRenderState(d, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vSetPointSpriteEnable(d, 1);
    GDRV_fn_vSetZWriteEnable(d, 1);
    GDRV_fn_vSetAlphaTestEnable(d, 0);
    GDRV_fn_vDrawKindList(c, GDRV_k_KindListOpaque);
    // The states are popped in the reverse order of the pushes.
    GDRV_fn_vPopRenderState(d, D3DRS_ALPHATESTENABLE);
    GDRV_fn_vPopRenderState(d, D3DRS_ZWRITEENABLE);
    GDRV_fn_vPopRenderState(d, D3DRS_POINTSPRITEENABLE);
    // Trail draws overwrite the context's default visual matrix, so the default visual is reset
    // once the list is done.
    GDRV_fn_vResetDefaultVisual(c);
}

void GDRV_fn_vDrawKindList(GDRV_st_RendererContext* c, uint32_t ulList) {
    if (!c || ulList >= GDRV_C_KindListCount) return;
    // One flag record serves the whole list: a run of sprite emitters sets the common states once,
    // at its first emitter, and again only after a trail or mesh came between.
    GDRV_st_EffectDrawFlags flags = GDRV_fn_stFreshEffectDrawFlags();
    BAS_st_Array<GDRV_st_KindEntry>* list = &c->m_astKindLists[ulList];
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        const GDRV_st_KindEntry* entry = BAS_fn_pGetElement(list, i);
        GDRV_fn_vDrawEffectComponent(c, static_cast<GFX_st_EffectSet*>(entry->m_pvOwner),
                                     static_cast<GFX_st_EffectComponent*>(entry->m_pvComponent), &flags);
    }
}

// Draws one component and keeps the flags truthful for the next. A path that changes device state
// has to report it in the flags, or a following sprite emitter would be drawn with the wrong
// blending, declaration or index buffer.
void GDRV_fn_vDrawEffectComponent(GDRV_st_RendererContext* c, GFX_st_EffectSet* set, GFX_st_EffectComponent* component,
                                  GDRV_st_EffectDrawFlags* flags) {
    if (!c || !set || !component || !flags) return;
    if (component->m_ulKind == GFX_k_FxKindTrail) {
        GDRV_fn_vDrawEffectTrail(c, component);
        // The trail's material sets its own blending and depth writes, so the particle states no
        // longer hold.
        flags->m_bParticleStates = 0;
        return;
    }
    if (component->m_ulKind != GFX_k_FxKindParticles) return;
    auto* e = static_cast<PAR_st_EffectEmitter*>(component->m_pvPayload);
    if (!e || !e->m_pstParams) return;
    uint32_t lightCount = 0;
    LIG_st_Light* const* lights = SetLights(set, &lightCount);
    if (e->m_pstParams->m_ucRenderKind == PAR_k_RenderMeshes) {
        // Visibility is tested for meshes alone; sprites are left out by their draw index below.
        if (!e->m_bVisible) return;
        PAR_fn_vDrawEffectMeshParticles(e, lights, lightCount, set->m_fStrength);
        flags->m_bStatesDisturbed = 1;
        return;
    }
    GDRV_st_StreamGeometry* streams = &PAR_g_stEffectStreams;
    // The cast turns a negative index into a large one: -1 becomes 65535, far beyond the 5120
    // entries the streams have room for, so a single comparison rejects both unset and
    // out-of-range indices.
    const uint32_t index = static_cast<uint16_t>(e->m_sDrawIndex);
    if (index >= GDRV_fn_ulStreamBatchCount(streams)) return;
    // Either flag forces the states: disturbed by a mesh, or not in force since the start of the
    // list or the last trail.
    if (flags->m_bStatesDisturbed || !flags->m_bParticleStates) GDRV_fn_vSetParticleStates(c);
    GDRV_fn_vDrawEffectEmitter(c, set, component, GDRV_fn_pstStreamBatch(streams, index),
                               GDRV_fn_pstStreamBuffer(streams, 0), GDRV_fn_pstStreamBuffer(streams, 1));
    flags->m_bStatesDisturbed = 0;
    flags->m_bParticleStates = 1;
}

// Sets what sprite emitters have in common: blending on, depth writes and culling off, the camera
// rows and the quad index buffer. GDRV_fn_vDrawEffectEmitter sets none of the camera rows or the
// index buffer itself, so it depends on this call.
void GDRV_fn_vSetParticleStates(GDRV_st_RendererContext* c) {
    GDRV_cl_Driver* d = Driver();
    if (!c || !d) return;
    GDRV_fn_vSetAlphaTestEnable(d, 0);
    GDRV_fn_vSetAlphaBlendEnable(d, 1);
    GDRV_fn_vSetZWriteEnable(d, 0);
    GDRV_fn_vSetCullMode(d, D3DCULL_NONE);
    GDRV_fn_vSetPointSpriteEnable(d, 1);
    for (uint32_t sampler = 0; sampler < 2; ++sampler) {
        GDRV_fn_vSetTextureFilter(kBilinearNearestMip, sampler, 0);
        GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    GDRV_fn_vSetVertexShaderConstantF(d, kVsToProj, &c->m_stViewProjectionTransposed.X.x, 4);
    const float hdr[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    GDRV_fn_vSetPixelShaderConstantF(d, kPsHDRCoef, hdr, 1);
    // Without a current camera or its matrix the identity stands in, which keeps the rows below
    // well defined.
    const MATH_st_Matrix* camera =
        c->m_pstCurrentCamera && c->m_pstCurrentCamera->m_pstMatrix ? c->m_pstCurrentCamera->m_pstMatrix : &MATH_g_stIdentityMatrix;
    // A pixel scale of 0 gives an inverse of 0 instead of a division by zero.
    const float inverseScale = c->m_fPixelScale != 0.0f ? 1.0f / c->m_fPixelScale : 0.0f;
    // Four registers, c8 to c11. The X and Z axes are halved so that corners at plus and minus
    // each axis span a quad of side 1, not 2.
    const float rows[4][4] = {
        {camera->T.x, camera->T.y, camera->T.z, inverseScale},
        {camera->Y.x, camera->Y.y, camera->Y.z, kScaleFactor},
        {0.5f * camera->X.x, 0.5f * camera->X.y, 0.5f * camera->X.z, 0.0f},
        {0.5f * camera->Z.x, 0.5f * camera->Z.y, 0.5f * camera->Z.z, 0.0f},
    };
    GDRV_fn_vSetVertexShaderConstantF(d, kVsCamera, &rows[0][0], 4);
    GDRV_fn_vSetIndexBuffer(GDRV_g_pstQuadIndexBuffer);
}

// Draws an emitter's points and quads from one stream batch. The two parts lie in different
// buffers with different layouts, so each binds its own shader variant and stride. The particle
// states have to be in force already.
void GDRV_fn_vDrawEffectEmitter(GDRV_st_RendererContext* c, GFX_st_EffectSet* set, GFX_st_EffectComponent* component,
                                const GDRV_st_StreamBatch* entry, GDRV_st_BufferHandle* points,
                                GDRV_st_BufferHandle* quads) {
    GDRV_cl_Driver* d = Driver();
    auto* e = component ? static_cast<PAR_st_EffectEmitter*>(component->m_pvPayload) : nullptr;
    if (!c || !set || !d || !e || !e->m_pstParams || !entry) return;
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    GDRV_fn_vSetTextureStage0(d, static_cast<const MAT_cl_Texture*>(p->m_pvResource));
    // While this context flag is set, the emitter's blend mode is not applied; an alpha test that
    // drops only fully transparent pixels takes its place.
    if (c->m_ucViewActive) {
        GDRV_fn_vSetAlphaTestEnable(d, 1);
        GDRV_fn_vSetAlphaRef(d, D3DCMP_GREATER, 0);
    } else {
        SetBlendByMode(d, p->m_ucBlendMode);
    }
    const float h = (p->m_ulFlagsB & PAR_k_FlagBDoubleIntensity) ? 2.0f * p->m_fIntensity : p->m_fIntensity;
    GFX_fn_vSetEffectShaderFrame(component);
    // Keeps the distance above zero for both the vertex and the pixel constants that carry it.
    const float distance = std::max(p->m_fDepthAlphaDistance, 0.0001f);
    // In order: lifetime, intensity (doubled by its flag), depth-alpha distance, and the emitter's
    // alpha times the set's strength. An alpha of 0.5 in a set of strength 0.5 draws at 0.25.
    const float params[4] = {e->m_fLifetime, h, distance, e->m_fAlpha * set->m_fStrength};
    GDRV_fn_vSetVertexShaderConstantF(d, kVsParticleParams, params, 1);
    // With random acceleration only the vertical drift is sent, since each record carries its own
    // acceleration codes; otherwise the emitter's base vector is. Both are halved before the
    // upload, so a drift of 4 goes out as 2.
    if (p->m_ulFlagsA & PAR_k_FlagARandomAccel) {
        const float a[4] = {0.0f, 0.0f, 0.5f * p->m_fVerticalDrift, 0.0f};
        GDRV_fn_vSetVertexShaderConstantF(d, kVsAcceleration, a, 1);
    } else {
        const float a[4] = {0.5f * p->m_afAccelBases[0], 0.5f * p->m_afAccelBases[1], 0.5f * p->m_afAccelBases[2],
                            0.11811f};
        GDRV_fn_vSetVertexShaderConstantF(d, kVsAcceleration, a, 1);
    }
    // The flag word is used as the variant key directly, so its bits must keep the positions of
    // the PAR_k_Key constants.
    uint32_t key = p->m_ulFlagsB;
    // In these two modes the source colour is added to the picture. Fading it to the fog colour
    // would brighten the background by that colour, while fading to black makes the sprite vanish.
    const bool blackFog = p->m_ucBlendMode == PAR_k_BlendAdd || p->m_ucBlendMode == PAR_k_BlendPremultiplied;
    uint32_t lightCount = 0;
    LIG_st_Light* const* lights = SetLights(set, &lightCount);
    // The null draw state selects the constant path: lights and fog go to registers and their bits
    // into the key.
    GDRV_fn_vSetEffectLighting(c, nullptr, &key, p->m_ulFlagsA, blackFog, lights, lightCount);
    if (key & PAR_k_KeyDepthAlpha) {
        const float ps[4] = {0.0f, 0.0f, distance, 0.0f};
        GDRV_fn_vSetPixelShaderConstantF(d, kPsParticleParams, ps, 1);
    }
    bool drawn = false;
    const uint32_t pointCount = entry->m_aulData[PAR_k_EntryPointCount];
    if (pointCount > 0) {
        // A variant that cannot be bound is not drawn: a stream of stride 0
        // would hand the device garbage.
        const uint16_t stride = PAR_fn_uwBindParticleShaders(key | PAR_k_KeyPointSprite);
        if (stride) {
            GDRV_fn_vSetVertexStream(0, points, entry->m_aulData[PAR_k_EntryPointOffset], stride);
            GDRV_fn_vDrawPrimitive(D3DPT_POINTLIST, 0, pointCount);
            drawn = true;
        }
    }
    const uint32_t quadCount = entry->m_aulData[PAR_k_EntryQuadCount];
    if (quadCount > 0) {
        // The flag word may carry this bit, and the quad variant must not have it.
        key &= ~PAR_k_KeyPointSprite;
        if (key & PAR_k_KeyUVAnimation) {
            // Eight floats fill the two registers c20 and c21.
            float atlas[8];
            PAR_fn_vMakeAtlasInfo(atlas, p);
            GDRV_fn_vSetVertexShaderConstantF(d, kVsUVAnimation, atlas, 2);
            const BOOL anim[2] = {(p->m_ulFlagsA & kAAnimRepeatOnce) ? TRUE : FALSE,
                                  (p->m_ulFlagsA & kAAnimLoop) ? TRUE : FALSE};
            GDRV_fn_vSetVertexShaderConstantB(d, 0, anim, 2);
        } else {
            // Frame blending has no use without animation; dropping the bit lets such quads share
            // the plain variant.
            key &= ~PAR_k_KeyUVBlend;
        }
        const uint16_t stride = PAR_fn_uwBindParticleShaders(key);
        if (stride) {
            GDRV_fn_vSetVertexStream(0, quads, entry->m_aulData[PAR_k_EntryQuadOffset], stride);
            // Each particle has four vertices and two triangles: 10 quads use 40 vertices and 20
            // triangles. The stream offset already points at the batch, so indices start at 0 each
            // time.
            GDRV_fn_vDrawIndexed(D3DPT_TRIANGLELIST, 0, 0, 4 * quadCount, 0, 2 * quadCount);
            drawn = true;
        }
    }
    if (drawn) CountDrawn();
}

// Works in two ways. With a draw state it records lights and fog there for a material draw;
// without one it uploads constants and adjusts the variant key, which must describe exactly what
// was uploaded. The key is required in both cases.
void GDRV_fn_vSetEffectLighting(GDRV_st_RendererContext* c, GFX_st_DrawState* draw, uint32_t* key, uint32_t flagsA,
                                bool blackFog, LIG_st_Light* const* lights, uint32_t count) {
    if (!c || !key) return;
    GDRV_cl_Driver* d = Driver();
    if (draw) {
        draw->m_ulKeyWord &= ~kDrawUnlit;
    } else if (d) {
        const float zero[4] = {};
        GDRV_fn_vSetPixelShaderConstantF(d, kPsBaseAmbient, zero, 1);
    }
    // With no lights the lighting bit is cleared, so an unlit variant is bound instead of one that
    // loops over nothing.
    if (count == 0 || !lights || !(*key & PAR_k_KeyLighting)) {
        *key &= ~PAR_k_KeyLighting;
    } else if (draw) {
        // The table holds 32 lights; a set reached by more keeps the first 32.
        const uint32_t n = std::min<uint32_t>(count, GDRV_C_DrawLightSlots);
        // The table belongs to the context and is overwritten by the next lit set, so the draw
        // state's pointer is good only until then.
        std::copy(lights, lights + n, c->m_apstDrawLights);
        draw->m_ucLightCount = static_cast<uint8_t>(n);
        draw->m_ppstLights = c->m_apstDrawLights;
        if (c->m_pstDefaultVisual) GFX_fn_vSetVisualLightMask(c->m_pstDefaultVisual, 0xFF);
    } else {
        SetLightConstants(c, d, lights, count);
    }
    if (flagsA & kALightProbes) {
        GDRV_fn_vSetViewLightingConstants(c);
        // The two cube-map bits form a number from 0 to 3; low set and high cleared makes it 1,
        // whatever the key held before.
        if (c->m_ucProbeCount) *key = (*key | PAR_k_KeyCubeMapLow) & ~PAR_k_KeyCubeMapHigh;
    }
    if (!(flagsA & kAFog)) return;
    if (draw) {
        draw->m_ulKeyWord |= kDrawFog;
        return;
    }
    if (!c->m_pstEnvironment || !GDRV_fn_vSetFogConstants(c->m_pstEnvironment, 0, 0)) return;
    // Linear and exponential fog exclude each other, so setting one clears the other. A low-bits
    // value of 1 means linear; 0, 2 and 3 all take the exponential variant.
    if ((c->m_pstEnvironment->ucFogFlags & 3u) == 1u) *key = (*key | PAR_k_KeyLinearFog) & ~PAR_k_KeyExpFog;
    else *key = (*key | PAR_k_KeyExpFog) & ~PAR_k_KeyLinearFog;
    if (blackFog) *key |= PAR_k_KeyBlackFog;
    else *key &= ~PAR_k_KeyBlackFog;
}

// Readies device and draw state for one material and tells whether the draw may go ahead. On the
// shader-tree path the blend and depth states are changed even when the result is false, so a
// caller that skips the draw still has to count the states as altered.
bool GDRV_fn_bPrepareEffectMaterial(GDRV_st_RendererContext* c, MAT_st_Material* material, GFX_st_DrawState* draw) {
    MAT_st_Material* m = material ? material : MAT_g_pstDefaultMaterial;
    if (!c || !m || !draw || m->m_ucLayerCount == 0) return false;
    SHD_st_ShaderTreeSet* trees = m->m_pstTreeSet;
    // The built-in trees stand in only in the main view, and not for materials carrying either
    // exclusion bit.
    if (!trees && GDRV_g_bMainView && !(m->m_ulFlags & kMatNoMainTree)) trees = c->m_apstBuiltInTrees[kBuiltInFallbackSlot];
    // Without trees the first layer alone is prepared, and the function leaves before the blend
    // and depth states below.
    if (!trees) return MAT_fn_bPrepareDraw(MAT_fn_pstGetLayer(m, 0), nullptr, draw, c->m_fFrameValue);
    if (!c->m_pstDefaultVisual) return false;
    const bool ok = MAT_fn_bPrepareLayerDraw(0, m, c->m_pstDefaultVisual, draw, &c->m_stViewMatrix, c->m_fFrameValue,
                                             nullptr, nullptr, -1, 0);
    GDRV_cl_Driver* d = Driver();
    if (!d) return ok;
    if (draw->m_ulKeyWord & kDrawUnlit) {
        const float unlit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        GDRV_fn_vSetPixelShaderConstantF(d, kPsColourScale, unlit, 1);
    } else if (draw->m_ulDrawMode & kModeWhite) {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        GDRV_fn_vSetPixelShaderConstantF(d, kPsColourScale, white, 1);
        // The screen texture is looked at only inside the white mode; the screen bit on its own
        // has no effect here.
        if (draw->m_ulDrawMode & kModeScreen) {
            GDRV_st_RenderTexture* screen = c->m_pstScreenTexture;
            GDRV_fn_vSetTexture(d, kScreenSampler, screen ? &screen->m_stTexture : nullptr);
            // Point filtering and clamping make each read return a single texel of the screen and
            // never wrap at its edges.
            GDRV_fn_vSetSamplerState(d, kScreenSampler, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            GDRV_fn_vSetSamplerState(d, kScreenSampler, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            GDRV_fn_vSetSamplerState(d, kScreenSampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            GDRV_fn_vSetSamplerState(d, kScreenSampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        }
    }
    if ((m->m_ucFlags & kMatTransparent) && !(m->m_ucFlags & kMatOpaqueFlagged)) {
        GDRV_fn_vSetAlphaBlendEnable(d, 1);
        GDRV_fn_vSetZWriteEnable(d, 0);
        // The first matching bit wins, so the order matters for materials with several. The
        // inverse-colour case computes source * (1 - destination) + destination: 0.5 over 0.5
        // gives 0.75, and the sum cannot pass 1 for inputs up to 1.
        if (m->m_ucFlags & kMatBlendInverse) GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        else if (m->m_ucFlags & kMatBlendOneSrc) GDRV_fn_vSetBlendMode(d, D3DBLEND_ONE, D3DBLEND_SRCALPHA);
        else if (m->m_ulFlags & kMatInverseColour) GDRV_fn_vSetBlendMode(d, D3DBLEND_INVDESTCOLOR, D3DBLEND_ONE);
        else if (m->m_ucFlags & kMatAdd) GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
        else GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    } else {
        GDRV_fn_vSetAlphaBlendEnable(d, 0);
        GDRV_fn_vSetZWriteEnable(d, 1);
    }
    return ok;
}

// Draws a trail's pools, each as its own strip, so that separate stretches of ribbon are not
// joined by stray triangles. The strips have to be in the shared stream already.
void GDRV_fn_vDrawEffectTrail(GDRV_st_RendererContext* c, GFX_st_EffectComponent* component) {
    auto* t = component ? static_cast<TRL_st_Trail*>(component->m_pvPayload) : nullptr;
    if (!c || !t) return;
    GDRV_st_DynamicStream* stream = &TRL_g_stSharedStream;
    const uint32_t entries = GDRV_fn_ulDynamicStreamEntryCount(stream);
    const uint32_t pools = std::min<uint32_t>(t->m_ucPoolCount, TRL_k_MaxPools);
    bool any = false;
    // Looks for one usable pool before the material is prepared, so a trail that wrote nothing
    // changes no device state. As with emitters, a negative index becomes a large number and fails
    // the comparison.
    for (uint32_t i = 0; i < pools && !any; ++i) any = static_cast<uint16_t>(t->m_awDrawIndex[i]) < entries;
    if (!any) return;
    GFX_st_DrawState draw;
    ResetDrawState(c, &draw);
    draw.m_ulDrawFlags = kDrawFog;
    if (t->m_ucFlags & kTrailDistortion) draw.m_ulDrawMode |= kModeWhite;
    if (t->m_ucFlags & kTrailScreen) draw.m_ulDrawMode |= kModeScreen;
    if (!GDRV_fn_bPrepareEffectMaterial(c, t->m_pstMaterial, &draw)) return;
    GDRV_fn_vSetVertexDeclarationByIndex(kTrailDeclaration);
    // The strips are drawn with no transform of their own, so the context's default visual must
    // not keep a matrix from an earlier draw.
    c->m_stDefaultVisualMatrix = MATH_g_stIdentityMatrix;
    GDRV_fn_vSetWorldTransform(c, &MATH_g_stIdentityMatrix);
    GDRV_cl_Driver* d = Driver();
    if (d) {
        const float intensity[4] = {t->m_fIntensity, 0.0f, 0.0f, 0.0f};
        GDRV_fn_vSetVertexShaderConstantF(d, kVsTrailIntensity, intensity, 1);
    }
    bool drawn = false;
    for (uint32_t i = 0; i < pools; ++i) {
        const uint32_t index = static_cast<uint16_t>(t->m_awDrawIndex[i]);
        const GDRV_st_DynamicStreamEntry* entry = index < entries ? GDRV_fn_pstDynamicStreamEntry(stream, index) : nullptr;
        // A pool can hold a valid entry with nothing to draw; the other pools still get their
        // turn.
        if (!entry || entry->m_ulPrimitiveCount == 0) continue;
        GDRV_fn_vSetVertexStream(0, GDRV_fn_pstDynamicStreamBuffer(stream), entry->m_ulOffset, kTrailStride);
        GDRV_fn_vDrawPrimitive(D3DPT_TRIANGLESTRIP, 0, entry->m_ulPrimitiveCount);
        drawn = true;
    }
    if (drawn) CountDrawn();
}

// Draws one model element for a mesh particle. The key is read with the flag-word name of the
// depth-alpha bit, and the optional pixel vector may be null, which leaves its register as it was.
void GDRV_fn_vDrawEffectMeshElement(const GRO_st_ModelElement* element, const MATH_st_Matrix* world, uint32_t key,
                                    const float* pixelVector, float depthAlphaDistance) {
    GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
    GRO_cl_Mesh* mesh = element ? element->m_pstMesh : nullptr;
    if (!c || !mesh || !world) return;
    GFX_st_DrawState draw;
    ResetDrawState(c, &draw);
    if (mesh->m_ulFlags & kMeshFlipWinding) draw.m_ulDrawFlags |= kDrawFlipWinding;
    GDRV_fn_vSetVertexDeclarationByIndex(mesh->m_ucVertexDecl);
    GRO_fn_vSetPositionUnpackConstants(mesh);
    GDRV_cl_Driver* d = Driver();
    if (d && pixelVector) GDRV_fn_vSetPixelShaderConstantF(d, kPsMeshColour, pixelVector, 1);
    if (key & PAR_k_FlagBDepthAlpha) {
        draw.m_ulDrawFlags |= kDrawDepthAlpha;
        // The lower bound keeps the distance above zero, as for sprites.
        const float alpha[4] = {std::max(depthAlphaDistance, 0.0001f), 0.0f, 0.0f, 0.0f};
        if (d) GDRV_fn_vSetPixelShaderConstantF(d, kPsMeshDepthAlpha, alpha, 1);
    }
    GDRV_fn_vSetWorldTransform(c, world);
    // A mesh with one group prepares no material here, so the shaders and blend states bound
    // before the call apply.
    if (mesh->m_ucElementCount == 1) {
        GRO_fn_vDrawIndexedElement(&mesh->element(0));
        return;
    }
    for (uint32_t g = 0; g < mesh->m_ucElementCount; ++g) {
        const GRO_st_MeshElement& group = mesh->element(g);
        // A slot number beyond the element's slots gives null, which the preparation replaces with
        // the default material. A group whose preparation fails is left out and the rest are still
        // drawn.
        MAT_st_Material* material = group.m_ucMaterialSlot < element->m_ucSlotCount && element->m_ppstSlots
                                        ? element->m_ppstSlots[group.m_ucMaterialSlot]
                                        : nullptr;
        if (GDRV_fn_bPrepareEffectMaterial(c, material, &draw)) GRO_fn_vDrawIndexedElement(&group);
    }
}
