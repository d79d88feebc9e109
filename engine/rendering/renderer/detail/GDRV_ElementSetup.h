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

// The element -> morph record table of a visual drawn with its skin: entry i
// is the index of element i's first record in the instance's entry list,
// 0xFF for none. Records are walked by their counts of following entries up
// to an element index of 0xFF or the end of the list.
constexpr uint32_t GDRV_k_MorphTableSize = 255;
constexpr uint8_t GDRV_k_NoMorphRecord = 0xFF;
void GDRV_fn_vBuildMorphTable(const GFX_st_Visual* pstVisual, uint8_t* pucTable);
// Binds the morph targets of an element whose morph record is ucRecord: the
// record's count (at most 4, and no more than the entries after it) goes to
// bits 5-7 of draw word 2; target k is the k-th entry after the record, whose
// signed 16-bit value / 8192 is its weight and whose first and second bytes
// name the mesh's morph targets read by streams 2k+1 and 2k+2 (stride 12;
// none when the mesh has no such target); the weights and a mask of 1.0 per
// bound target go to the morph-weight and morph-mask registers. A record
// index past the list binds nothing and clears the weights.
void GDRV_fn_vBindMorphTargets(uint8_t ucRecord, GFX_st_DrawState* pstDraw, const GFX_st_Visual* pstVisual,
                               const GRO_cl_Mesh* pstMesh);
