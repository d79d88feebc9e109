#pragma once
// The ambient light cube: light arriving from the six axis directions as six
// colours, and the point it stands for. The environment keeps one as its
// ambient block; the per-draw set-up builds one per object from it and the
// object's lights (the operations that read lights sit with the lights,
// engine/rendering/lights/detail/LIG_AmbientCube.h).
#include <cstdint>

#include "engine/foundation/math/MATH.h"

class ByteReader;

enum GDRV_en_CubeFace : uint32_t {
    GDRV_k_CubePosX = 0,
    GDRV_k_CubeNegX = 1,
    GDRV_k_CubePosY = 2,
    GDRV_k_CubeNegY = 3,
    GDRV_k_CubePosZ = 4,
    GDRV_k_CubeNegZ = 5,
};

struct GDRV_st_AmbientCube {
    float m_aafColors[6][4];   // +X, -X, +Y, -Y, +Z, -Z; red, green, blue, alpha
    MATH_st_Vector m_stPosition;
};

// +X, -X, +Y, -Y = c; +Z = 0.5 x c and -Z = 1.3 x c (red, green, blue; alpha
// c's); position zero.
void GDRV_fn_vInitAmbientCube(GDRV_st_AmbientCube* pstCube, uint32_t ulArgb);
// For each axis the face on the side of d's sign gains c x |d's component|
// (red, green, blue only). d is a unit vector.
void GDRV_fn_vAddDirectedColor(GDRV_st_AmbientCube* pstCube, const MATH_st_Vector* pstDirection, const float afColor[4]);
// Adds red, green, blue to one face.
void GDRV_fn_vAddColorToSlot(GDRV_st_AmbientCube* pstCube, uint32_t ulSlot, const float afColor[4]);
// From the data stream: the position, then red, green, blue of the six
// faces; alphas 0. A record cut short leaves the cube as it was.
void GDRV_fn_vReadAmbientCube(GDRV_st_AmbientCube* pstCube, ByteReader& data);
// out = a + b x t for every colour component and the position.
void GDRV_fn_vScaleAddCube(GDRV_st_AmbientCube* pstOut, const GDRV_st_AmbientCube* a, const GDRV_st_AmbientCube* b,
                           float t);
// out = w0 x cube0 + w1 x cube1 + w2 x cube2 (colours and position).
void GDRV_fn_vBlendCubes3(GDRV_st_AmbientCube* pstOut, const GDRV_st_AmbientCube* const apstCubes[3],
                          const float afWeights[3]);
// GDRV_fn_vBlendCubesAtPoint sits with the lights' cube operations: it
// needs the triangle weights of the geometry module, above the driver.
// Copies all fields unless both are the same record.
void GDRV_fn_vCopyAmbientCube(GDRV_st_AmbientCube* pstOut, const GDRV_st_AmbientCube* pstCube);
