#pragma once
// The per-draw set-up of a material layer: render states, textures, the
// vertex and pixel shaders and their constants, for the node-shader path
// (shaders generated from the material's shader-tree set) and the classic
// path (the precompiled classic variants), and the node-shader light sets.
//
// These are the materials' functions; they live with the visuals because
// they read the visual record, which lies above the material module.
#include <cstdint>

struct MAT_st_Material;
struct MAT_st_Layer;
struct GFX_st_Visual;
struct GFX_st_DrawState;
struct MATH_st_Matrix;
struct SHD_st_ShaderTree;
struct SHD_st_ShaderTreeSet;

// ---- Bits the set-up reads and writes --------------------------------------------------------------
constexpr uint32_t MAT_k_DrawShadowed = 0x1002;          // draw flags: receives shadows (both bits)
constexpr uint32_t MAT_k_DrawShadowBit12 = 0x1000;
constexpr uint32_t MAT_k_DrawSplitUsed = 0x40000;
constexpr uint32_t MAT_k_DrawAlphaRuleA = 0x10000000;
constexpr uint32_t MAT_k_MaterialWordBloom = 0x80000;   // material flag word bit 19
constexpr uint32_t MAT_k_MaterialWordFogC30 = 0x4000;   // material flag word bit 14
constexpr uint16_t MAT_k_LightShadowed = 0x4800;        // both bits: the shadowed directional light
constexpr uint32_t MAT_k_PixelClassPerPixel = 13;       // pixel-shader profile index from which per-pixel sets exist

// The material's own tree set; else, with the default-trees switch on and
// the first layer's flag word without bits 11 and 12, the renderer's default
// set; else null.
SHD_st_ShaderTreeSet* MAT_fn_pGetShaderTreeSet(MAT_st_Material* pstMaterial);

// Node-shader path. The visual is required; the alpha pointer, the set
// override and the LOD request (-1: none) are optional; the split request
// is the renderer's. False when the element is not to be drawn.
bool MAT_fn_bPrepareLayerDraw(uint32_t ulLayer, MAT_st_Material* pstMaterial, GFX_st_Visual* pstVisual,
                              GFX_st_DrawState* pstDraw, const MATH_st_Matrix* pstWorld, float fTime,
                              SHD_st_ShaderTreeSet* pstOverride, const uint32_t* pulAlpha, int32_t lLod,
                              uint8_t ucSplitRequest);
// Material colours of a tree with flags 0x400, 0x800 or 0x1000: from the
// first layer's vertex keys 0, 1 and 2 when the material's flag word bits 1,
// 0 and 2 allow it (nothing when the layer lacks the entry), else from the
// tree's defaults; pixel c0, c2, c1 and vertex c3, c116, c115.
void MAT_fn_vSetTreeColourConstants(MAT_st_Material* pstMaterial, const SHD_st_ShaderTree* pstTree);
// The same three colours into a caller's record: diffuse, emissive, specular.
void MAT_fn_vGetTreeColours(MAT_st_Material* pstMaterial, const SHD_st_ShaderTree* pstTree, float aafOut[3][4]);

// Classic path. The visual may be null only for an element without lights.
bool MAT_fn_bPrepareDraw(MAT_st_Layer* pstLayer, GFX_st_Visual* pstVisual, GFX_st_DrawState* pstDraw, float fTime);

// ---- Node-shader light sets ------------------------------------------------------------------------
constexpr uint32_t MAT_k_NodeSetA = 15;   // vertex, kinds 1 and 3
constexpr uint32_t MAT_k_NodeSetB = 7;    // vertex, kind 2
constexpr uint32_t MAT_k_NodeSetC = 5;    // pixel, kind 2
constexpr uint32_t MAT_k_NodeSetD = 8;    // pixel, kind 1

struct MAT_st_NodeLightSets {
    float m_aafAPosition[MAT_k_NodeSetA][4];
    float m_aafAAttenuation[MAT_k_NodeSetA][4];
    float m_aafAColor[MAT_k_NodeSetA][4];
    float m_aafBPosition[MAT_k_NodeSetB][4];
    float m_aafBDirection[MAT_k_NodeSetB][4];
    float m_aafBCone[MAT_k_NodeSetB][4];
    float m_aafBColor[MAT_k_NodeSetB][4];
    float m_aafCPosition[MAT_k_NodeSetC][4];
    float m_aafCDirection[MAT_k_NodeSetC][4];
    float m_aafCCone[MAT_k_NodeSetC][4];
    float m_aafCColor[MAT_k_NodeSetC][4];
    float m_aafDPosition[MAT_k_NodeSetD][4];
    float m_aafDAttenuation[MAT_k_NodeSetD][4];
    float m_aafDColor[MAT_k_NodeSetD][4];
    uint32_t m_ulCountA;
    uint32_t m_ulCountB;
    uint32_t m_ulCountC;
    uint32_t m_ulCountD;
};
// Refilled for every node-path draw.
extern MAT_st_NodeLightSets MAT_g_stNodeLights;

// Sorts the draw's lights into the four sets, writes the sun's pixel c11 and
// c12, the environment mode (key bits 0-5), the set C count (bits 16-20)
// and the set D count (bits 8-13).
void MAT_fn_vSetUpNodeLights(GFX_st_Visual* pstVisual, const GFX_st_DrawState* pstDraw, const MATH_st_Matrix* pstWorld,
                             uint32_t* pulKey);
// Picks the nearest lighting zone of the visual's light groups around the
// centre and writes the environment mode into key bits 0-5.
void MAT_fn_vChooseEnvironment(GFX_st_Visual* pstVisual, uint32_t* pulKey, const float afCentre[3]);
// Loads the four sets and the two loop counters into the shader constants.
void MAT_fn_vUploadNodeLights();
