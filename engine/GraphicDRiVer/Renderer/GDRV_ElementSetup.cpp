/*
 * Turns a mesh and the flags of its draw into a vertex declaration index, then binds that
 * declaration and sets the mesh's position-unpack constants. The index is the mesh's base
 * declaration plus a small offset, so the declaration table has to keep the order these offsets
 * expect.
 */
#include "engine/GraphicDRiVer/Renderer/GDRV_ElementSetup.h"

#include "engine/GraphicDRiVer/GDRV/GDRV_DeviceBinding.h"
#include "engine/GraphicDRiVer/GDRV/GDRV_MeshFormats.h"
#include "engine/GraphicDRiVer/GRO/mesh/GRO_Mesh.h"

namespace {
constexpr uint32_t kElemColourStream = 1u << 10;
constexpr uint8_t kElemPerVertexColours = 1u << 6;
constexpr uint32_t kElemMaxMorphTargets = 4;
}  // namespace

uint32_t GDRV_fn_ulElementDeclaration(const GRO_cl_Mesh* pstMesh, uint32_t ulVisualFlags,
                                      const GDRV_st_ElementLayoutFlags* pstFlags) {
    uint32_t index = pstMesh->m_ucVertexDecl;
    // Null flags count as all zero: no morph targets and no colour stream from the draw.
    const GDRV_st_ElementLayoutFlags flags = pstFlags ? *pstFlags : GDRV_st_ElementLayoutFlags{};
    const bool perVertex = (flags.m_ucColourFlags & kElemPerVertexColours) != 0;
    if (pstMesh->m_ulFlags & GDRV_C_MeshSkinned) {
        if (!(flags.m_ulSecondFlags & kElemColourStream)) {
            // Three bits give 0 to 7, but the offset stops at 4: second flags of 0xC0 mean 6 morph
            // targets and the index base + 4.
            const uint32_t morphs = (flags.m_ulSecondFlags >> 5) & 7u;
            index += morphs < kElemMaxMorphTargets ? morphs : kElemMaxMorphTargets;
        } else if (perVertex) {
            // The slot after the morph offsets 0 to 4. With a colour stream the morph count is not
            // read, and without per-vertex colours the base index stays.
            index += 5;
        }
    } else if (((ulVisualFlags & GDRV_C_VisualColourStreams) && (flags.m_ulFirstFlags & kElemColourStream) &&
                perVertex) ||
               (flags.m_ulSecondFlags & kElemColourStream)) {
        // The draw's second flag word is enough on its own; the first counts only together with
        // the visual's flag and per-vertex colours.
        index += 1;
    }
    return index;
}

void GDRV_fn_vSetElementVertexDecl(const GRO_cl_Mesh* pstMesh, uint32_t ulVisualFlags,
                                   const GDRV_st_ElementLayoutFlags* pstFlags) {
    if (!pstMesh) return;
    GDRV_fn_vSetVertexDeclarationByIndex(GDRV_fn_ulElementDeclaration(pstMesh, ulVisualFlags, pstFlags));
    GRO_fn_vSetPositionUnpackConstants(pstMesh);
}
