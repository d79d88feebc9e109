/*
 * Draws the impact marks of all types from one shared vertex buffer, one draw call per type that
 * has triangles. Shared state comes first: depth bias, sampler addressing, fog, and the sun,
 * camera and brightness constants. The loop then picks blend, culling, textures and shaders for
 * each type. Pass 0 draws every type, any other pass only the additive ones. Afterwards the pushed
 * render states are popped and the global sun direction gets its old value back, so leaving early
 * in between would upset both.
 */
#include "engine/rendering/renderer/detail/GDRV_ImpactDraw.h"

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/shaders/SHD.h"

MATH_st_Vector GDRV_g_stSunDirection{0.0f, -1.0f, 0.0f};
float GDRV_g_fImpactBrightness = 1.0f;

namespace {

// The simple shaders of the marks.
constexpr uint32_t kImpactVertexShader = 10;
constexpr uint32_t kImpactBumpVertexShader = 11;
// Pixel shaders by (bump, additive); the fogged four follow at +8.
constexpr uint32_t kImpactPixelShaders[2][2] = {{6, 8}, {7, 9}};
constexpr uint32_t kFoggedOffset = 8;
constexpr uint32_t kImpactDeclaration = 74;
constexpr float kImpactDepthBias = -0.0000037f;
constexpr float kImpactSlopeBias = -2.0f;
// The multiplying blend yields source * target + target * source, twice their product. A channel
// of 0x80 is 128/255, about 0.502, so the target is scaled by about 1.004 and looks untouched.
constexpr DWORD kGrey = 0x00808080u;

float AsFloat(DWORD value) {
    float f;
    static_assert(sizeof f == sizeof value);
    __builtin_memcpy(&f, &value, sizeof f);
    return f;
}
// Direct3D 9 takes float render states as raw bits in a DWORD, so the bytes are copied, not
// converted: -2.0f becomes 0xC0000000, where a cast would lose the format.
DWORD AsDword(float f) {
    DWORD value;
    __builtin_memcpy(&value, &f, sizeof f);
    return value;
}

}  // namespace

void GDRV_fn_vDrawImpactMarks(GDRV_st_RendererContext* c, uint32_t ulPass) {
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    IMP_st_ImpactManager* m = IMP_g_pstManager;
    if (!d || !d->m_pstDevice || !c || !c->m_pstCurrentView || !m || IMP_fn_ulGetTypeCount(m) == 0) return;
    IDirect3DDevice9* device = d->m_pstDevice;
    const MATH_st_Vector savedSun = GDRV_g_stSunDirection;
    // The direction is the Y row of the light's matrix; without a light or matrix it points
    // straight down.
    GDRV_g_stSunDirection = c->m_pstSunLight && c->m_pstSunLight->m_pstMatrix ? c->m_pstSunLight->m_pstMatrix->Y
                                                                               : MATH_st_Vector{0.0f, -1.0f, 0.0f};
    GDRV_fn_vSetBlendOp(d, D3DBLENDOP_ADD);
    // These seven states are popped again below in two groups. A state added here needs its own
    // pop there, or the saved values no longer balance.
    for (uint32_t state : {uint32_t(D3DRS_STENCILENABLE), uint32_t(D3DRS_ZWRITEENABLE), uint32_t(D3DRS_SRCBLEND),
                           uint32_t(D3DRS_DESTBLEND), uint32_t(D3DRS_ALPHABLENDENABLE), uint32_t(D3DRS_DEPTHBIAS),
                           uint32_t(D3DRS_SLOPESCALEDEPTHBIAS)})
        GDRV_fn_vPushRenderState(d, state);
    GDRV_fn_vSetAlphaBlendEnable(d, 1);
    const bool slope = d->m_pstCaps && (d->m_pstCaps->RasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS);
    // With a less-or-equal depth test, a negative bias pulls the marks towards the viewer, so they
    // win against the surface they lie on.
    GDRV_fn_vSetRenderState(d, D3DRS_DEPTHBIAS, AsDword(kImpactDepthBias));
    // Only the setting depends on the device; the push and pop of this state happen regardless and
    // stay paired.
    if (slope) GDRV_fn_vSetRenderState(d, D3DRS_SLOPESCALEDEPTHBIAS, AsDword(kImpactSlopeBias));
    // Border addressing leaves grey outside a mark's texture, which the
    // multiplying blend leaves unchanged; without it the texture is clamped.
    const bool border = GDRV_fn_bHasBorderAddressing();
    for (uint32_t sampler : {0u, 1u}) {
        const uint32_t mode = border ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
        GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_ADDRESSU, mode);
        GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_ADDRESSV, mode);
        if (border) GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_BORDERCOLOR, kGrey);
        GDRV_fn_vSetTextureFilter(3, sampler, 1);
    }
    GDRV_fn_vSetZWriteEnable(d, 0);
    GDRV_fn_vSetCullMode(d, D3DCULL_CW);
    GDRV_fn_vSetZEnable(d, 1);
    GDRV_fn_vSetZFuncLessEqual(d);
    GDRV_fn_vSetVertexDeclarationByIndex(kImpactDeclaration);
    const bool fogged = c->m_pstEnvironment && (c->m_pstEnvironment->ucFogFlags & 0x08);
    if (c->m_pstEnvironment) GDRV_fn_vSetFogConstants(c->m_pstEnvironment, 0, 0);
    // Three registers of four floats: zeros, half the sun direction with a constant in w, and the
    // camera position.
    const float block[12] = {0.0f, 0.0f, 0.0f, 0.0f,
                             0.5f * GDRV_g_stSunDirection.x, 0.5f * GDRV_g_stSunDirection.y,
                             0.5f * GDRV_g_stSunDirection.z, -0.001f,
                             c->m_afCameraPosition[0], c->m_afCameraPosition[1], c->m_afCameraPosition[2], 0.0f};
    GDRV_fn_vSetVertexShaderConstantF(d, GDRV_k_ImpactVertexRegister, block, 3);
    GDRV_fn_vSetVertexShaderConstantF(d, GDRV_k_ImpactBoxRegister, MATH_fn_pfMatrix(&c->m_stViewProjectionTransposed), 4);
    // The limit is written back to the global, so a value below 1 does not survive the call.
    if (GDRV_g_fImpactBrightness < 1.0f) GDRV_g_fImpactBrightness = 1.0f;
    const float g = GDRV_g_fImpactBrightness;
    const float brightness[4] = {g, g, g, 1.0f};
    GDRV_fn_vSetPixelShaderConstantF(d, GDRV_k_ImpactPixelRegister, brightness, 1);
    GDRV_st_BufferHandle* buffer = IMP_fn_pstGetDrawBuffer(m);
    auto* vb = static_cast<IDirect3DVertexBuffer9*>(buffer ? buffer->m_poBuffer : nullptr);
    if (vb) device->SetStreamSource(0, vb, 0, sizeof(IMP_st_ImpactVertex));
    uint32_t start = 0;
    uint32_t cull = D3DCULL_CW;
    // Without a vertex buffer the loop is skipped, but the state is still restored below.
    for (uint32_t t = 0; vb && t < IMP_fn_ulGetTypeCount(m); ++t) {
        const IMP_st_ImpactType* type = BAS_fn_pGetElement(&m->m_stTypes, t);
        const uint32_t n = IMP_fn_ulGetTypeTriangleCount(m, t);
        const bool additive = type->m_ucBlend != 0;
        if (n > 0 && (ulPass == 0 || additive)) {
            if (additive) GDRV_fn_vSetBlendMode(d, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
            else GDRV_fn_vSetBlendMode(d, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
            const uint32_t wanted = (type->m_ucFlags & IMP_k_TypeNoCulling) ? D3DCULL_NONE : D3DCULL_CW;
            // The local copy starts at the mode set before the loop and saves a call while
            // neighbouring types agree.
            if (wanted != cull) {
                GDRV_fn_vSetCullMode(d, wanted);
                cull = wanted;
            }
            if (!border)
                for (uint32_t sampler : {0u, 1u}) GDRV_fn_vSetTextureFilter(1, sampler, 1);
            MAT_cl_Texture* second = IMP_fn_pstGetTypeSecondTexture(m, t);
            GDRV_fn_vSetTexture(d, 0, IMP_fn_pstGetTypeTexture(m, t));
            GDRV_fn_vSetTexture(d, 1, second);
            const bool bump = second != nullptr;
            GDRV_fn_vSetVertexShader(
                d, SHD_g_apstSimpleVertexShaders[bump ? kImpactBumpVertexShader : kImpactVertexShader]);
            // A mark with a second texture and multiplying blend takes shader 7, or 7 + 8 = 15
            // when fogged.
            const uint32_t pixel = kImpactPixelShaders[bump][additive] + (fogged ? kFoggedOffset : 0);
            GDRV_fn_vSetPixelShader(d, SHD_g_apstSimplePixelShaders[pixel]);
            device->DrawPrimitive(D3DPT_TRIANGLELIST, start, n);
        }
        // Skipped types must advance the start too, since their vertices still occupy the buffer.
        // With 2, 0 and 4 triangles the types start at vertices 0, 6 and 6.
        start += 3 * n;
    }
    for (uint32_t state : {uint32_t(D3DRS_SLOPESCALEDEPTHBIAS), uint32_t(D3DRS_DEPTHBIAS)})
        GDRV_fn_vPopRenderState(d, state);
    // Runs after the two pops, so the values read back are the restored ones; they are turned from
    // bits into floats again.
    GDRV_fn_vSetDepthBias(d, AsFloat(GDRV_fn_ulGetRenderState(d, D3DRS_DEPTHBIAS)),
                          AsFloat(GDRV_fn_ulGetRenderState(d, D3DRS_SLOPESCALEDEPTHBIAS)));
    for (uint32_t state : {uint32_t(D3DRS_ZWRITEENABLE), uint32_t(D3DRS_DESTBLEND), uint32_t(D3DRS_SRCBLEND),
                           uint32_t(D3DRS_ALPHABLENDENABLE), uint32_t(D3DRS_STENCILENABLE)})
        GDRV_fn_vPopRenderState(d, state);
    // Addressing was not pushed, so it is set to clamp with a zero border colour, whatever it was
    // before.
    if (border)
        for (uint32_t sampler : {0u, 1u}) {
            GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            GDRV_fn_vSetSamplerState(d, sampler, D3DSAMP_BORDERCOLOR, 0);
        }
    GDRV_g_stSunDirection = savedSun;
}
