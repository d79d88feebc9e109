#pragma once
// Material layers: render-state pairs (the cull-mode pair first), texture
// stages with their slots and their application to the device, the
// texture-coordinate animations of channels 0 and 1 and the texture matrices
// they produce, and a layer's copy, release and relocation.
#include <cstdint>

#include "engine/rendering/materials/detail/MAT_TextureTable.h"
#include "engine/foundation/math/CRV.h"

struct MAT_st_ParamBlock;
struct GFX_st_DrawState;

// Direct3D render-state ids the layers handle apart.
constexpr uint32_t MAT_C_StateZEnable = 7;
constexpr uint32_t MAT_C_StateCullMode = 22;
constexpr uint32_t MAT_C_StateAlphaRef = 24;
constexpr uint32_t MAT_C_StateNotAccepted = 0x7FFFFFFF;

// Layer flag byte.
constexpr uint8_t MAT_C_LayerChannel0 = 0x02;
constexpr uint8_t MAT_C_LayerChannel1 = 0x04;
constexpr uint8_t MAT_C_LayerCullKnown = 0x10;
// Layer flag word.
constexpr uint32_t MAT_C_LayerKey6Set = 0x2000;
// Parameter 8 or 7 carries the projected-texture values.
constexpr uint32_t MAT_C_LayerKey8Or7Set = 0x1000000;
constexpr uint32_t MAT_C_LayerTextureCountShift = 16;        // bits 16 and 17
constexpr uint32_t MAT_C_LayerChannel0Word = 0x100000;
constexpr uint32_t MAT_C_LayerChannel1Word = 0x200000;
constexpr uint32_t MAT_C_LayerSampler6 = 0x400000;
// Draw flags bit that leaves the stages alone.
constexpr uint32_t MAT_C_DrawNoStages = 0x800;
// Creation flag of a compressed normal map.
constexpr uint32_t MAT_C_CompressedNormalMap = 0x10;
constexpr uint32_t MAT_C_KeyCompressedNormalShift = 24;

// Transform flags of an animation record, and its curves.
constexpr uint8_t MAT_C_AnimTranslate = 0x01;
constexpr uint8_t MAT_C_AnimRotate = 0x02;
constexpr uint8_t MAT_C_AnimScale = 0x04;
enum MAT_en_AnimCurve : uint32_t {
    MAT_k_AnimRotation = 0,
    MAT_k_AnimUOffset = 1,
    MAT_k_AnimVOffset = 2,
    MAT_k_AnimUScale = 3,
    MAT_k_AnimVScale = 4,
    MAT_k_AnimCurveCount = 5,
};

struct MAT_st_RenderStatePair {
    uint32_t m_ulState;
    uint32_t m_ulValue;
};

struct MAT_st_TextureStage {
    uint8_t m_ucSampler;     // already mapped through the sampler map
    uint8_t m_ucFilter;      // 0 point, 1 bilinear, 2 trilinear, 3 unchanged, 4 anisotropic
    uint8_t m_ucAddress;     // bits 0-2 U mode, 3-5 V mode
    uint8_t m_ucAnisotropy;  // low four bits: maximum anisotropy - 1
    MAT_st_TextureSlot m_stSlot;
};

struct MAT_st_TexCoordAnim {
    uint8_t m_ucReserved;    // carried, never interpreted
    uint8_t m_ucFlags;       // MAT_C_Anim*
    CRV_st_Value m_astCurves[MAT_k_AnimCurveCount];
};

struct MAT_st_Layer {
    MAT_st_RenderStatePair* m_pstRenderStates;
    MAT_st_TextureStage* m_pstStages;
    uint8_t m_ucRenderStateCount;
    uint8_t m_ucStageCount;
    uint8_t m_ucFlags;
    uint8_t m_ucAnimCount;   // low four bits
    uint32_t m_ulCullMode;   // valid with MAT_C_LayerCullKnown
    uint32_t m_ulFlags;
    MAT_st_ParamBlock* m_pstVertexParams;
    MAT_st_ParamBlock* m_pstPixelParams;
    MAT_st_TexCoordAnim* m_pstAnims;  // one per animated channel, channel 0 first
};

// The address byte of a U and a V mode (1 wrap, 2 mirror, 3 clamp, 4
// border; any other value is kept as 7).
uint8_t MAT_fn_ucAddressMode(uint8_t ucMode);

// ---- Render states -----------------------------------------------------------------------------------
void MAT_fn_vSetRenderStateCount(MAT_st_Layer* pstLayer, uint8_t ucCount);
// Sets the first pair of that id, or adds one (a cull-mode pair goes first,
// the former first pair to the end).
void MAT_fn_vSetRenderState(MAT_st_Layer* pstLayer, uint32_t ulState, uint32_t ulValue);
void MAT_fn_vSetLayerCullMode(MAT_st_Layer* pstLayer, uint8_t ucMode);
// The cull-mode pair found at position 1 or later changes places with the
// pair at position 0.
void MAT_fn_vCullPairFirst(MAT_st_Layer* pstLayer);
// Every pair on the device (cull modes swapped in a mirrored view), then,
// unless the draw flags say otherwise, every stage, with the key word's bit
// 24 + sampler for each compressed normal map bound. True.
bool MAT_fn_bApplyRenderStates(MAT_st_Layer* pstLayer, uint32_t* pulKeyWord, const GFX_st_DrawState* pstDraw);

// ---- Texture stages --------------------------------------------------------------------------------
// Stages past n release their slots; added stages are empty slots. Kept
// stages stay in their shared entries when the array moves.
void MAT_fn_vSetTextureStageCount(MAT_st_Layer* pstLayer, uint8_t ucCount);
MAT_st_TextureStage* MAT_fn_pstFindStage(MAT_st_Layer* pstLayer, uint8_t ucSamplerCode);
// Finds the stage of the sampler code or adds one, and makes the texture its
// override (one reference taken).
void MAT_fn_vSetStageTexture(MAT_st_Layer* pstLayer, uint8_t ucSamplerCode, uint8_t ucFilter, uint8_t ucUMode,
                             uint8_t ucVMode, MAT_cl_Texture* pstTexture);
// Binds the stage's texture (override, else resolved) with its palette, the
// address modes and the filter. The texture bound, or null.
MAT_cl_Texture* MAT_fn_pstApplyTextureStage(MAT_st_TextureStage* pstStage);
void MAT_fn_vApplyTextureStage(MAT_st_TextureStage* pstStage);
void MAT_fn_vApplyTextureStageBits(MAT_st_TextureStage* pstStage, uint32_t* pulKeyWord);

// ---- Texture-coordinate animations -----------------------------------------------------------------
void MAT_fn_vInitTexCoordAnim(MAT_st_TexCoordAnim* pstAnim);
void MAT_fn_vCopyTexCoordAnim(MAT_st_TexCoordAnim* pstDestination, const MAT_st_TexCoordAnim* pstSource);
void MAT_fn_vFreeTexCoordAnim(MAT_st_TexCoordAnim* pstAnim);
// Makes the animated channels those of flag bits 1 and 2 (records kept per
// channel, new ones initialised), sets layer flag word bits 20 and 21 and
// stores the flag byte.
void MAT_fn_vSetTexCoordAnimations(MAT_st_Layer* pstLayer, uint8_t ucFlags);
// The record of a channel, null when it is not animated.
MAT_st_TexCoordAnim* MAT_fn_pstTexCoordAnim(MAT_st_Layer* pstLayer, uint32_t ulChannel);
void MAT_fn_vSetTexCoordOffset(uint32_t ulChannel, MAT_st_Layer* pstLayer, float fU, float fV);
void MAT_fn_vSetTexCoordRotation(uint32_t ulChannel, MAT_st_Layer* pstLayer, float fDegrees);
void MAT_fn_vSetTexCoordScale(uint32_t ulChannel, MAT_st_Layer* pstLayer, float fU, float fV);
// The U and V rows of the channel's texture matrix at time t.
void MAT_fn_vComputeTexCoordMatrix(const MAT_st_TexCoordAnim* pstAnim, float fTime, float afRows[8]);
// Sets the two rows as vertex constants at the register.
void MAT_fn_vSetTexCoordMatrix(uint32_t ulRecord, float fTime, uint32_t ulRegister, MAT_st_Layer* pstLayer);
void MAT_fn_vApplyTexCoordAnimations(MAT_st_Layer* pstLayer, float fTime);

// ---- Life -------------------------------------------------------------------------------------------
void MAT_fn_vCopyLayer(MAT_st_Layer* pstDestination, MAT_st_Layer* pstSource);
void MAT_fn_vReleaseLayer(MAT_st_Layer* pstLayer);
void MAT_fn_vRelocateLayer(MAT_st_Layer* pstLayer);
