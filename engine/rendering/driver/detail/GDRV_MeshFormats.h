#pragma once
// The vertex layouts of meshes: which of the engine's declarations
// (GDRV_VertexDeclarations.h) a mesh draws with, and the vertex-shader
// constant that undoes position compression on the device.
#include <cstdint>

// The declaration table holds this many declarations; meshes use nine of them.
constexpr uint32_t GDRV_C_VertexDeclarationCount = 81;
constexpr uint8_t GDRV_C_MeshDeclarations[9] = {0, 4, 8, 12, 18, 24, 31, 37, 43};

// Mesh flag bits that choose the layout.
constexpr uint32_t GDRV_C_MeshSkinned = 0x1u;
constexpr uint32_t GDRV_C_MeshCompressed = 0x4u;
constexpr uint32_t GDRV_C_MeshSecondColour = 0x100u;

// The declaration index and vertex size of a mesh with these flags on the
// current driver (its DEC3N bit; no driver reads as none).
void GDRV_fn_vSelectVertexFormat(uint32_t ulMeshFlags, uint8_t* pucDeclaration, uint8_t* pucVertexSize);
// The same for a given DEC3N answer.
void GDRV_fn_vSelectVertexFormatFor(uint32_t ulMeshFlags, bool bDec3N, uint8_t* pucDeclaration,
                                    uint8_t* pucVertexSize);
bool GDRV_fn_bSupportsDec3N();
bool GDRV_fn_bSupportsCompressedVertices();

// Position unpacking on the device: register and value (cx, cy, cz, largest
// side / (2 x 32767^2)).
constexpr uint32_t GDRV_C_PositionUnpackRegister = 118;
constexpr float GDRV_C_PositionUnpackFactor = 4.656897e-10f;
// Sets the constant from a box (minimum xyz, maximum xyz); nothing for
// vertices of 64 bytes or more, or without a device.
void GDRV_fn_vSetPositionUnpackConstants(const float* pfBox, uint8_t ucVertexSize);
