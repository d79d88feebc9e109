#pragma once
// What the colour, reduced and queued element draws share: the bits they
// read of visuals, meshes and materials, the constant registers they write
// and a few small steps. Internal to the renderer's draw files.
#include <cstdint>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/renderer/detail/GDRV_ElementSetup.h"
#include "engine/rendering/renderer/detail/GDRV_Shells.h"
#include "engine/rendering/shaders/SHD.h"

struct GFX_st_DrawState;

namespace gdrv_draw {

// Visual flag bits.
constexpr uint32_t kVisualFacing = 0x3;
constexpr uint32_t kVisualCameraAttached = 0x4;
constexpr uint32_t kVisualColourStreams = 0x8;
constexpr uint32_t kVisualInstance = 0x10;
constexpr uint32_t kVisualWorldViewIsView = 0x40;
constexpr uint32_t kVisualStrips = 0x80;
constexpr uint32_t kVisualScreenSpace = 0x400;
constexpr uint32_t kVisualShadowReceiver = 0x1000;
constexpr uint32_t kVisualLightList = 0x4000;
constexpr uint32_t kVisualExtra = 0x10000;
constexpr uint32_t kVisualEnvironmentBit = 0x80000;
constexpr uint32_t kVisualPositionOnly = 0x100000;
constexpr uint32_t kVisualRigidClassA = 0x800000;
constexpr uint32_t kVisualRigidClassB = 0x1000000;
constexpr uint32_t kVisualPreWrite = 0x20000000;
// Draw-flag bits of the visual.
constexpr uint16_t kDrawRealTime = 0x40;
constexpr uint16_t kDrawPreWritten = 0x80;
constexpr uint16_t kDrawRigid = 0x400;
// Render-byte fields.
constexpr uint8_t kRenderOutlineClass = 0x3;
constexpr uint8_t kRenderStencilMark = 0x30;
// Mesh flag bits.
constexpr uint32_t kMeshNoColourStream = 0x1;
constexpr uint32_t kMeshDepthMaterial = 0x4;
constexpr uint32_t kMeshFacingShift = 6;
constexpr uint32_t kMeshSecondLayer = 0x100;
constexpr uint32_t kMeshIdentityWorld = 0x80000;
constexpr uint32_t kMeshSurfaceScatter = 0x200000;
// Material flag byte and flag word.
constexpr uint8_t kMaterialTransparent = 0x1;
constexpr uint8_t kMaterialOpaqueFlagged = 0x4;
constexpr uint8_t kMaterialBlendInverse = 0x10;
constexpr uint8_t kMaterialBlendOneSrc = 0x20;
constexpr uint8_t kMaterialBlendAdd = 0x8;
constexpr uint32_t kMaterialInvDestColour = 0x40;
constexpr uint32_t kMaterialOneOne = 0x400;
constexpr uint32_t kMaterialQueue4 = 0x800;
constexpr uint32_t kMaterialQueue3 = 0x1000;
constexpr uint32_t kMaterialShellsAny = GDRV_k_MaterialFullShells | GDRV_k_MaterialReducedShells;
// A tree that alpha-tests (its flag word).
constexpr uint32_t kTreeAlphaTested = 0x1000;
// Light flag bits and kinds.
constexpr uint16_t kLightShadowMapThisFrame = 0x200;
constexpr uint16_t kLightCastsShadows = 0x800;
constexpr uint16_t kLightFadedOut = 0x1000;
constexpr uint16_t kLightSun = 0x4000;
// Draw-state bits: word 0 (key word), word 2 (draw flags), the flag byte.
constexpr uint32_t kKeyUnlit = 0x1;
constexpr uint32_t kKeyLightCounts = 0x3FC;
constexpr uint32_t kKeyNoColour = 0x400;
constexpr uint32_t kKeyEnvironment = 0x8000000;
constexpr uint32_t kFlagsDirectional = 0x1;
constexpr uint32_t kFlagsSunSplits = 0x2;
constexpr uint32_t kFlagsElementMatrix = 0x8;
constexpr uint32_t kFlagsBoneMatrices = 0x10;
constexpr uint32_t kFlagsMorphCount = 0xE0;
constexpr uint32_t kFlagsShadowSampling = 0x100;
constexpr uint32_t kFlagsDepthMaterial = 0x200;
constexpr uint32_t kFlagsNoStages = 0x800;
constexpr uint32_t kFlagsShadowReceiver = 0x1000;
constexpr uint32_t kFlagsPass = 0x8000;
constexpr uint32_t kFlagsSecondLayer = 0x20000000;
constexpr uint8_t kByteOpaqueDraw = 0x1;
constexpr uint8_t kByteDepthPass = 0x2;
constexpr uint8_t kByteStrips = 0x8;
constexpr uint8_t kByteColourStream = 0x40;

// Constant registers: fixed ones, and entries of the driver's vertex map.
constexpr uint32_t kWorldRowsRegister = 110;
constexpr uint32_t kWorldViewEntry = 1;
constexpr uint32_t kProjectionEntry = 17;
constexpr uint32_t kElementMatrixEntry = 7;
constexpr uint32_t kMorphWeightEntry = 12;
constexpr uint32_t kShellBlockA = 119;
constexpr uint32_t kShellBlockB = 123;
constexpr uint32_t kTimeInflateRegister = 117;
constexpr uint32_t kFadePixelRegister = 32;

// The full opacity of a visual or an element (255 x 255).
constexpr float kFullOpacity = 65025.0f;
constexpr float kSkipOpacity = 0.0001f;

inline GDRV_cl_Driver* driver() {
    GDRV_cl_Driver* d = GDRV_g_pstDriver;
    return d && d->m_pstDevice ? d : nullptr;
}

// A register of the driver's vertex map; -1 when the shader model has none.
inline int32_t vertexRegister(uint32_t ulEntry) {
    return ulEntry < GDRV_C_VertexRegisterCount ? GDRV_g_alVertexRegisters[ulEntry] : -1;
}
void setVertexConstants(uint32_t ulEntry, const float* pfData, uint32_t ulCount);

// The element's declaration as the draw state asks for it (morph targets,
// colour streams).
inline void setDeclaration(const GRO_cl_Mesh* m, const GFX_st_Visual* v, const GFX_st_DrawState* d) {
    const GDRV_st_ElementLayoutFlags flags = {d->m_ulKeyWord, d->m_ulDrawFlags, d->m_ucFlags};
    GDRV_fn_vSetElementVertexDecl(m, v->m_ulFlags, &flags);
}

// The current LOD row of the visual (0 when the model has no such row).
inline uint8_t currentLod(const GFX_st_Visual* v) {
    const GRO_st_Model* model = v->m_pstModel;
    const uint32_t rows = model && model->m_ucElementCount ? model->m_ucEntryCount / model->m_ucElementCount : 0;
    return v->m_ucLod < rows ? v->m_ucLod : 0;
}
// Element opacity factor from the instance record (1 without one).
float elementOpacity(const GFX_st_Visual* v, uint32_t ulElement);
inline float visualOpacity(const GFX_st_Visual* v) { return float(v->m_uwFadeProduct) / kFullOpacity; }
inline float drawTime(const GDRV_st_RendererContext* c, const GFX_st_Visual* v) {
    return (v->m_uwDrawFlags & kDrawRealTime) ? c->m_fRealTime : c->m_fTime;
}
// The material a primitive group draws with (its slot's, the variant with
// mode 1, the default material for an empty slot) and the mode.
MAT_st_Material* groupMaterial(const GRO_st_ModelElement* e, uint8_t ucSlot, GRO_st_ElementMaterial* pstOut,
                               uint8_t* pucMode);
// The material's tree set: its own, else the renderer's default set.
inline SHD_st_ShaderTreeSet* treeSet(MAT_st_Material* m) { return m ? MAT_fn_pGetShaderTreeSet(m) : nullptr; }
// The stencil mark of the render byte (bits 4-5), and its end.
void setStencilMark(GDRV_cl_Driver* d, uint8_t ucRenderByte);
void clearStencilMark(GDRV_cl_Driver* d);
// Writes the object-parameter constant with the draw's opacity.
void setObjectParams(GDRV_st_RendererContext* c, float fOpacity);
// The morph-weight constant to zero.
void clearMorphWeights();
// The group drawn from the bound streams: indexed when the mesh has indices.
void drawGroup(const GRO_cl_Mesh* m, const GRO_st_MeshElement& g);
// The render-state value of a layer's pair with that id (the first layer's
// pairs), or fallback.
uint32_t layerState(MAT_st_Material* m, uint32_t ulState, uint32_t ulFallback);

}  // namespace gdrv_draw
