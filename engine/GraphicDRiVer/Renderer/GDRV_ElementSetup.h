#pragma once
// The vertex layout of an element draw: the declaration chosen from the
// mesh's base layout and the draw's morph, skin and vertex-colour state,
// then the constant that unpacks compressed positions.
#include <cstdint>

class GRO_cl_Mesh;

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
