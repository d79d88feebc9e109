#pragma once
// What a visual draws from, for records that lend it a model and a position
// for a while and give them back (the physics module's soft objects reach
// these through its service table).
#include <cstdint>

struct GFX_st_Visual;
struct GRO_st_Model;
struct MATH_st_Matrix;

// The owner's world matrix as the visual reads it: the matrix, or for a
// position-only visual the identity rotation at that position. False (out
// untouched) for a null visual or one without a transform.
bool GFX_fn_bGetVisualMatrix(const GFX_st_Visual* pstVisual, MATH_st_Matrix* pstOut);
// The model the visual was given (its source model), null when none.
GRO_st_Model* GFX_fn_pstGetVisualSourceModel(const GFX_st_Visual* pstVisual);
// Points the visual at another transform, a bare position when
// bPositionOnly (flag 0x00100000), and answers the transform it had, with
// *pbWasPositionOnly telling how it read it. Null visual: null, nothing set.
void* GFX_fn_pvSetVisualTransform(GFX_st_Visual* pstVisual, void* pvTransform, bool bPositionOnly,
                                  bool* pbWasPositionOnly);
