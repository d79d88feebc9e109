#pragma once
// The vertex layout of an element draw: the declaration chosen from the
// mesh's base layout and the draw's morph, skin and vertex-colour state,
// then the constant that unpacks compressed positions.
#include <cstdint>

class GRO_cl_Mesh;
struct GFX_st_DrawState;
struct GFX_st_Visual;

// The draw's words the choice reads: bits 5-7 of the second flag word are
// the morph-target count, bit 10 of either flag word asks for a colour
// stream, bit 6 of the colour byte says the colours are per vertex.
struct GDRV_st_ElementLayoutFlags {
    uint32_t m_ulFirstFlags;
    uint32_t m_ulSecondFlags;
    uint8_t m_ucColourFlags;
};
// Visual flag bit 3: the visual has vertex-colour streams of its own.
constexpr uint32_t GDRV_C_VisualColourStreams = 0x8;

// The declaration index of an element draw: the mesh's base layout; a
// skinned mesh adds its morph-target count (0 to 4), or 5 for a colour
// stream with per-vertex colours; any other mesh adds 1 for a colour stream
// (the visual's own with per-vertex colours, or one the draw asks for).
uint32_t GDRV_fn_ulElementDeclaration(const GRO_cl_Mesh* pstMesh, uint32_t ulVisualFlags,
                                      const GDRV_st_ElementLayoutFlags* pstFlags);
// Sets that declaration (none when the device refused it) and, for
// compressed vertices, the position-unpack constant.
void GDRV_fn_vSetElementVertexDecl(const GRO_cl_Mesh* pstMesh, uint32_t ulVisualFlags,
                                   const GDRV_st_ElementLayoutFlags* pstFlags);

// The most bones a skinned element draws with: the palette registers hold
// 120 rows, three per bone.
constexpr uint32_t GDRV_k_SkinningPaletteBones = 40;
// The matrices of an element draw, and the draw flags that tell the shaders
// which came (word 2: bit 3 an element matrix, bit 4 a skinning palette).
// Screen-space visuals get neither. A skinned mesh of a visual drawn with its
// skin takes the instance's bone matrices in skeleton order as its palette
// (the mesh keeps no palette of its own), at most GDRV_k_SkinningPaletteBones;
// any other element takes the instance's element matrix when the instance
// has one for it.
void GDRV_fn_vSetElementMatrices(uint32_t ulElement, GFX_st_DrawState* pstDraw, const GFX_st_Visual* pstVisual,
                                 const GRO_cl_Mesh* pstMesh);
