#pragma once
// Transforms, world boxes and distance classes of game objects.
//
// An object without a transform block stands at the origin with the identity
// matrix; one with a position only has the identity rotation. The world box
// is kept current by OBJ_fn_vUpdateBoundingBox, which also refreshes the
// object's broad-phase entry. The two distance classes (low and high nibble
// of the distance-class byte) scale how far away an object stays in range.
#include <cstdint>

#include "engine/game/objects/detail/OBJ_GameObject.h"

// ---- Transforms -------------------------------------------------------------------
// Gives the object a full matrix and makes its three rows sx, sy, sz long.
void OBJ_fn_vSetScale(OBJ_cl_GameObject* poObject, float fX, float fY, float fZ);
void OBJ_fn_vSetScaleVector(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstScale);
// With an initial transform (identity 0x4): initial -> current, current -> initial.
void OBJ_fn_vRestoreInitialTransform(OBJ_cl_GameObject* poObject);
void OBJ_fn_vStoreInitialTransform(OBJ_cl_GameObject* poObject);
// The orthonormalised rotation with zero translation; the identity without a matrix.
void OBJ_fn_vGetRotation(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstOut);
// The orthonormalised matrix (position kept); the identity without a matrix.
void OBJ_fn_vGetOrthonormalMatrix(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstOut);
// M = M x the object's matrix; M unchanged without a matrix.
void OBJ_fn_vMulByObjectMatrix(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstInOut);
// out = in x the object's matrix (or its inverse). Without a matrix the
// object's matrix is the translation by its position.
void OBJ_fn_vLocalToWorldMatrix(OBJ_cl_GameObject* poObject, const MATH_st_Matrix* pstIn, MATH_st_Matrix* pstOut);
void OBJ_fn_vWorldToLocalMatrix(OBJ_cl_GameObject* poObject, const MATH_st_Matrix* pstIn, MATH_st_Matrix* pstOut);
void OBJ_fn_vRotateToWorld(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut);
void OBJ_fn_vRotateToLocal(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut);
void OBJ_fn_vLocalToWorld(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut);
void OBJ_fn_vWorldToLocal(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut);
void OBJ_fn_vCopyPosition(OBJ_cl_GameObject* poObject, MATH_st_Vector* pstOut);
// The object's position (the matrix's fourth row); the zero vector without a transform.
const MATH_st_Vector* OBJ_fn_pGetPosition(OBJ_cl_GameObject* poObject);
// Position -/+ the matrix's diagonal (1, 1, 1 without a full matrix).
void OBJ_fn_vGetDiagonalBox(OBJ_cl_GameObject* poObject, GEO_st_Box* pstOut);
// Places the object on the screen grid: anchor 0-8 picks the offset in reading order.
void OBJ_fn_vSetScreenPosition(OBJ_cl_GameObject* poObject, float fX, float fY, float fDepth, uint8_t ucAnchor);
// Re-anchors a text at one of the nine points of the screen grid: the
// screen placement above, by the name the text natives know it under.
void OBJ_fn_vAnchorText(OBJ_cl_GameObject* poObject, uint8_t ucAnchor, float fX, float fY, float fZ);
// A light takes its angle or range values from M; another object with a full
// matrix gets its orthonormalised matrix multiplied by M.
void OBJ_fn_vSetOrientationFromMatrix(OBJ_cl_GameObject* poObject, const MATH_st_Matrix* pstMatrix);
// The largest of the three axis scales of the matrix; 1.0 without a full matrix.
float OBJ_fn_fGetMaxScale(OBJ_cl_GameObject* poObject);
// True when the object has a full matrix whose rotation rows are not of unit
// length (MATH_fn_bMatrixHasScale).
bool OBJ_fn_bHasScaledMatrix(const OBJ_cl_GameObject* poObject);

// ---- World boxes --------------------------------------------------------------------
void OBJ_fn_vUpdateBoundingBox(OBJ_cl_GameObject* poObject, uint8_t ucForce);
// The world transform refreshed after the local one changed. Objects hang
// from no parent here, so what follows their transform is the world box (and
// its broad-phase entry): OBJ_fn_vUpdateBoundingBox.
void OBJ_fn_vUpdateGlobalMatrix(OBJ_cl_GameObject* poObject, uint8_t ucForce);
// Recomputes the world box as if the box came from the content (status 0x0010
// set for the duration).
void OBJ_fn_vComputeBox(OBJ_cl_GameObject* poObject);
// The two world boxes overlap; false when either object has none.
bool OBJ_fn_bBoxesOverlap(OBJ_cl_GameObject* poA, OBJ_cl_GameObject* poB);
void OBJ_fn_vResetOrientedBox(OBJ_st_BoundingVolume* pstVolume);

// Asks the visual for its level of detail seen from the camera position,
// its distance scaled by tan(fov / 2), or by 1.0 for a field of view of pi;
// 0 without a visual.
uint8_t OBJ_fn_ucSelectLod(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstCamera, float fFieldOfView);

// ---- Collision shape centres --------------------------------------------------------
// The centre of one shape of the object's collision shape set, in the
// object's frame (the origin for an empty slot or without a set).
void OBJ_fn_vGetShapeCentre(OBJ_cl_GameObject* poObject, uint32_t ulShape, MATH_st_Vector* pstOut);
// The average centre of the shapes whose flags meet the mask, then the centre
// of the matching shape nearest to it (the origin when none matches).
void OBJ_fn_vGetShapesCentre(OBJ_cl_GameObject* poObject, uint16_t uwMask, MATH_st_Vector* pstOut);

// ---- Distance classes ------------------------------------------------------------
constexpr uint8_t OBJ_k_DistanceClassCount = 16;
// 1 / s_k^2 for the visibility test and the setters, and s_k^2 read back.
extern const float OBJ_g_afDistanceFactor[OBJ_k_DistanceClassCount];
extern const float OBJ_g_afSecondDistanceFactor[OBJ_k_DistanceClassCount];
extern const float OBJ_g_afDistanceRangeSquared[OBJ_k_DistanceClassCount];
// The first class whose 1 / s_k^2 is at most 1 / c^2 (15 when none).
void OBJ_fn_vSetVisibilityDistance(OBJ_cl_GameObject* poObject, float fCoefficient);
void OBJ_fn_vSetSecondDistance(OBJ_cl_GameObject* poObject, float fCoefficient);
float OBJ_fn_fGetVisibilityFactor(const OBJ_cl_GameObject* poObject);
float OBJ_fn_fGetVisibilityRangeSquared(const OBJ_cl_GameObject* poObject);
float OBJ_fn_fGetVisibilityRange(const OBJ_cl_GameObject* poObject);
// Both classes from the size of the visual's world box, or 3 / 7 without one.
void OBJ_fn_vSetAutoDistanceClasses(OBJ_cl_GameObject* poObject);
