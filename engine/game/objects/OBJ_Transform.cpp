/*
 * Reads and changes a game object's transform, and derives from it the world box, level of detail,
 * distance classes and shape centres. Placement takes one of three forms, picked by identity flags
 * and storage: a full matrix, a bare position, or none, which reads as the origin without
 * rotation. The helpers at the top decide which form applies, and the matrix wins. The setters
 * here do not refresh the box: OBJ_fn_vUpdateBoundingBox must run after a move and before
 * OBJ_fn_vSetAutoDistanceClasses or OBJ_fn_bBoxesOverlap, which read the stored box.
 */
#include "engine/game/objects/detail/OBJ_Transform.h"

#include <cfloat>
#include <cmath>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/game/objects/detail/OBJ_BroadPhase.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/simulation/physics/PHY_Collision.h"

namespace {

// An identity flag alone proves nothing: the storage pointer must be set too, or the accessors
// would hand out an unusable address.
bool HasTransform(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_Position) && o->m_pvTransform; }
bool HasMatrix(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform; }

// The position: the matrix's fourth row, the position vector, or the origin.
MATH_st_Vector* PositionOf(OBJ_cl_GameObject* o) {
    // The matrix is asked first because its translation row is the live position whenever the
    // object has one.
    if (HasMatrix(o)) return &OBJ_fn_pstMatrix(o)->T;
    if (HasTransform(o)) return OBJ_fn_pstPositionVector(o);
    return nullptr;
}

// Returns a copy, so a caller may overwrite the object's position or its own output while still
// using the value.
MATH_st_Vector PositionValue(OBJ_cl_GameObject* o) {
    const MATH_st_Vector* p = PositionOf(o);
    return p ? *p : MATH_g_stZeroVector;
}

MATH_st_Vector Add(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
MATH_st_Vector Sub(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Length(const MATH_st_Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Rows shorter than this are treated as null when scaling.
constexpr float k_NullRow = 1e-6f;

// Brings one matrix row from its current length to the wanted one and keeps its direction. A row
// of length 2 with 3 wanted is multiplied by 1.5, so setting the same scale twice does not
// compound.
void ScaleRow(MATH_st_Vector* row, float wanted, float current, const MATH_st_Vector& axis) {
    if (current < k_NullRow) {
        // A null row has no direction to keep: it becomes its axis at the wanted length.
        *row = {axis.x * wanted, axis.y * wanted, axis.z * wanted};
        return;
    }
    const float f = wanted / current;
    *row = {row->x * f, row->y * f, row->z * f};
}

// Null covers a missing flag, a missing extended block and an empty slot alike, so callers need a
// single test.
GFX_st_EffectSet* EffectSetOf(const OBJ_cl_GameObject* o) {
    if (!(o->m_ulIdentity & OBJ_k_Id_EffectSet) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstEffectSet;
}

bool HasShapeSet(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_ShapeSet) && o->m_pstExtended && o->m_pstExtended->pstShapeSet;
}

GFX_st_Visual* VisualOf(const OBJ_cl_GameObject* o) {
    return (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
}

// The bone matrices the shapes may follow. A visual of this build keeps no
// posed skeleton, so every shape uses its own geometry.
const PHY_st_BoneMatrices* BonesOf(const OBJ_cl_GameObject*) { return nullptr; }

// The collision shapes placed by a scaled matrix (radii by the largest axis
// scale), a matrix, or the position.
void MergeShapeSetBounds(OBJ_cl_GameObject* o, GEO_st_Box* box, const MATH_st_Vector& P) {
    // Precondition: HasShapeSet(o) holds, since the extended block is read here without a check.
    const PHY_st_ShapeSet* shapes = o->m_pstExtended->pstShapeSet;
    if (HasMatrix(o)) {
        const MATH_st_Matrix* M = OBJ_fn_pstMatrix(o);
        if (MATH_fn_bMatrixHasScale(M)) PHY_fn_vShapeSetBoxScaled(BonesOf(o), shapes, box, M, OBJ_fn_fGetMaxScale(o));
        else PHY_fn_vShapeSetBoxWithMatrix(shapes, box, M, BonesOf(o));
    } else {
        PHY_fn_vShapeSetBoxAtPosition(shapes, box, &P, BonesOf(o));
    }
}

const PHY_st_ShapeSet* ShapeSetOf(const OBJ_cl_GameObject* o) {
    return HasShapeSet(o) ? o->m_pstExtended->pstShapeSet : nullptr;
}

}  // namespace

// ---- Transforms -------------------------------------------------------------------

void OBJ_fn_vSetScale(OBJ_cl_GameObject* poObject, float fX, float fY, float fZ) {
    // Noted before the flag changes, because afterwards HasMatrix can no longer tell a fresh
    // matrix from one that was already there. For a fresh one the row lengths are taken as 1
    // instead of being measured.
    const bool hadMatrix = HasMatrix(poObject);
    if (!hadMatrix) OBJ_fn_vChangeIdentityFlags(poObject, poObject->m_ulIdentity | OBJ_k_Id_Matrix);
    MATH_st_Matrix* M = OBJ_fn_pstMatrix(poObject);
    // The identity change may leave the object without a matrix; the scale is then dropped.
    if (!M) return;
    ScaleRow(&M->X, fX, hadMatrix ? Length(M->X) : 1.0f, MATH_g_stAxisX);
    ScaleRow(&M->Y, fY, hadMatrix ? Length(M->Y) : 1.0f, MATH_g_stAxisY);
    ScaleRow(&M->Z, fZ, hadMatrix ? Length(M->Z) : 1.0f, MATH_g_stAxisZ);
}

void OBJ_fn_vSetScaleVector(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstScale) {
    OBJ_fn_vSetScale(poObject, pstScale->x, pstScale->y, pstScale->z);
}

void OBJ_fn_vRestoreInitialTransform(OBJ_cl_GameObject* poObject) {
    // Needs both a stored initial transform and a live one. The form the object has now decides
    // whether a matrix or a position is copied, so store and restore must happen while it has the
    // same form.
    if (!(poObject->m_ulIdentity & OBJ_k_Id_InitialTransform) || !HasTransform(poObject)) return;
    if (HasMatrix(poObject))
        *OBJ_fn_pstMatrix(poObject) = *OBJ_fn_pstInitialMatrix(poObject);
    else
        *OBJ_fn_pstPositionVector(poObject) = *OBJ_fn_pstInitialPositionVector(poObject);
}

void OBJ_fn_vStoreInitialTransform(OBJ_cl_GameObject* poObject) {
    if (!(poObject->m_ulIdentity & OBJ_k_Id_InitialTransform) || !HasTransform(poObject)) return;
    if (HasMatrix(poObject))
        *OBJ_fn_pstInitialMatrix(poObject) = *OBJ_fn_pstMatrix(poObject);
    else
        *OBJ_fn_pstInitialPositionVector(poObject) = *OBJ_fn_pstPositionVector(poObject);
}

// Gives the rotation alone: the object's own matrix stays untouched, and an object without a
// matrix yields the identity.
void OBJ_fn_vGetRotation(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstOut) {
    if (!HasMatrix(poObject)) {
        MATH_fn_vSetIdentity(pstOut);
        return;
    }
    MATH_fn_vGetOrthonormalRotation(pstOut, OBJ_fn_pstMatrix(poObject));
    // Clears the translation so that the result turns things without moving them.
    pstOut->T = MATH_g_stZeroVector;
}

void OBJ_fn_vGetOrthonormalMatrix(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstOut) {
    if (!HasMatrix(poObject)) {
        MATH_fn_vSetIdentity(pstOut);
        return;
    }
    *pstOut = *OBJ_fn_pstMatrix(poObject);
    MATH_fn_vOrthonormalizeMatrix(pstOut);
}

void OBJ_fn_vMulByObjectMatrix(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstInOut) {
    if (!HasMatrix(poObject)) return;
    // The argument is both source and destination, so the product is formed from a copy. Without a
    // matrix the function returns early and does not apply the object's position.
    const MATH_st_Matrix in = *pstInOut;
    MATH_fn_vMulMatrixAffine(pstInOut, &in, OBJ_fn_pstMatrix(poObject));
}

void OBJ_fn_vLocalToWorldMatrix(OBJ_cl_GameObject* poObject, const MATH_st_Matrix* pstIn, MATH_st_Matrix* pstOut) {
    // The copy lets pstIn and pstOut be the same matrix.
    const MATH_st_Matrix in = *pstIn;
    if (HasMatrix(poObject)) {
        MATH_fn_vMulMatrixAffine(pstOut, &in, OBJ_fn_pstMatrix(poObject));
        return;
    }
    // The object's matrix is the translation by its position.
    *pstOut = in;
    pstOut->T = Add(in.T, PositionValue(poObject));
}

void OBJ_fn_vWorldToLocalMatrix(OBJ_cl_GameObject* poObject, const MATH_st_Matrix* pstIn, MATH_st_Matrix* pstOut) {
    const MATH_st_Matrix in = *pstIn;
    if (HasMatrix(poObject)) {
        MATH_st_Matrix inverse;
        // The inverse is computed on each call and not cached, so converting many matrices against
        // one object repeats that work.
        MATH_fn_vInvertGeneralMatrix(&inverse, OBJ_fn_pstMatrix(poObject));
        MATH_fn_vMulMatrixAffine(pstOut, &in, &inverse);
        return;
    }
    *pstOut = in;
    // Undoes the translation-only case of OBJ_fn_vLocalToWorldMatrix: with the object at x = 10, a
    // world x of 12 becomes a local x of 2.
    pstOut->T = Sub(in.T, PositionValue(poObject));
}

// For directions: the position plays no part, so without a matrix the vector comes back unchanged.
// The copy allows pstIn and pstOut to be the same.
void OBJ_fn_vRotateToWorld(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut) {
    const MATH_st_Vector in = *pstIn;
    if (HasMatrix(poObject))
        MATH_fn_vRotateVector(pstOut, OBJ_fn_pstMatrix(poObject), &in);
    else
        *pstOut = in;
}

void OBJ_fn_vRotateToLocal(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut) {
    const MATH_st_Vector in = *pstIn;
    if (HasMatrix(poObject)) {
        MATH_st_Matrix inverse;
        // The full inverse is used so that a scale in the matrix is undone along with the
        // rotation.
        MATH_fn_vInvertGeneralMatrix(&inverse, OBJ_fn_pstMatrix(poObject));
        MATH_fn_vRotateVector(pstOut, &inverse, &in);
    } else {
        *pstOut = in;
    }
}

// For points: unlike OBJ_fn_vRotateToWorld, the object's position is added when there is no
// matrix.
void OBJ_fn_vLocalToWorld(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut) {
    if (HasMatrix(poObject))
        MATH_fn_vTransformPoint(pstOut, OBJ_fn_pstMatrix(poObject), pstIn);
    else
        *pstOut = Add(*pstIn, PositionValue(poObject));
}

void OBJ_fn_vWorldToLocal(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstIn, MATH_st_Vector* pstOut) {
    if (HasMatrix(poObject)) {
        MATH_st_Matrix inverse;
        MATH_fn_vInvertGeneralMatrix(&inverse, OBJ_fn_pstMatrix(poObject));
        MATH_fn_vTransformPoint(pstOut, &inverse, pstIn);
    } else {
        *pstOut = Sub(*pstIn, PositionValue(poObject));
    }
}

void OBJ_fn_vCopyPosition(OBJ_cl_GameObject* poObject, MATH_st_Vector* pstOut) { *pstOut = PositionValue(poObject); }

// Never returns null. The pointer leads to the live position, which follows later moves, or to the
// shared zero vector when the object has no placement.
const MATH_st_Vector* OBJ_fn_pGetPosition(OBJ_cl_GameObject* poObject) {
    const MATH_st_Vector* p = PositionOf(poObject);
    return p ? p : &MATH_g_stZeroVector;
}

// Builds a box around the position with the matrix diagonal as half extents. At (10, 0, 0) with
// diagonal (2, 3, 4) it runs from (8, -3, -4) to (12, 3, 4).
void OBJ_fn_vGetDiagonalBox(OBJ_cl_GameObject* poObject, GEO_st_Box* pstOut) {
    const MATH_st_Vector p = PositionValue(poObject);
    // Without a full matrix the block holds no diagonal: the identity's is used.
    MATH_st_Vector d{1.0f, 1.0f, 1.0f};
    if (HasMatrix(poObject)) {
        const MATH_st_Matrix* M = OBJ_fn_pstMatrix(poObject);
        d = {M->X.x, M->Y.y, M->Z.z};
    }
    pstOut->stMin = Sub(p, d);
    pstOut->stMax = Add(p, d);
}

// Marks the visual and the effect set as placed on screen, then stores the screen coordinates as
// the object's position: x stays, depth goes into y, and the vertical coordinate goes negated into
// z.
void OBJ_fn_vSetScreenPosition(OBJ_cl_GameObject* poObject, float fX, float fY, float fDepth, uint8_t ucAnchor) {
    if (GFX_st_Visual* visual = VisualOf(poObject)) visual->m_ulFlags |= GFX_k_VisualScreenPlacement;
    if (GFX_st_EffectSet* set = EffectSetOf(poObject)) set->m_ulFlags |= GFX_k_FxScreenPlacement;
    float x = fX, y = fY;
    // Anchors 0 to 8 form a 3 by 3 grid, column from the remainder and row from the quotient, each
    // shifting by -0.5, 0 or 0.5. Anchor 2 with (0.1, 0.2) gives x = 0.6 and y = -0.3, stored as
    // (0.6, depth, 0.3). Higher values add no shift.
    if (ucAnchor <= 8) {
        x += 0.5f * float(int(ucAnchor % 3) - 1);
        y += 0.5f * float(int(ucAnchor / 3) - 1);
    }
    // An object without a transform first gets a position, so that the write below has somewhere
    // to go.
    if (!HasTransform(poObject)) OBJ_fn_vChangeIdentityFlags(poObject, poObject->m_ulIdentity | OBJ_k_Id_Position);
    if (MATH_st_Vector* p = PositionOf(poObject)) *p = {x, fDepth, -y};
}

// Same placement with the arguments in another order; fZ is the depth.
void OBJ_fn_vAnchorText(OBJ_cl_GameObject* poObject, uint8_t ucAnchor, float fX, float fY, float fZ) {
    OBJ_fn_vSetScreenPosition(poObject, fX, fY, fZ, ucAnchor);
}

// Has two meanings. For a light, single floats of the matrix carry its angles and distances and
// nothing is rotated; for other objects the matrix is multiplied onto their own. Either way the
// object must have a matrix, or the call does nothing.
void OBJ_fn_vSetOrientationFromMatrix(OBJ_cl_GameObject* poObject, const MATH_st_Matrix* pstMatrix) {
    if (!HasMatrix(poObject)) return;
    const float* m = &pstMatrix->X.x;   // the sixteen floats in row order
    if (poObject->m_ulIdentity & OBJ_k_Id_Light) {
        LIG_st_Light* light = OBJ_fn_pstGetLight(poObject);
        if (!light) return;
        constexpr float k_Gap = 0.005f;
        if (light->m_ucKind == 2) {
            // The inner angle is checked against the old outer one, then the outer against the new
            // inner one, which keeps them apart by k_Gap. From 0.3 and 0.5, an incoming 0.8 and
            // 1.0 give an inner angle of 0.495 and an outer of 1.0.
            light->m_fInnerAngle = m[0] < light->m_fOuterAngle ? m[0] : light->m_fOuterAngle - k_Gap;
            light->m_fOuterAngle = m[10] > light->m_fInnerAngle ? m[10] : light->m_fInnerAngle + k_Gap;
        }
        if (light->m_ucKind == 1 || light->m_ucKind == 2 || light->m_ucKind == 4) {
            // Same scheme for the distances, but far is settled first, against the old near, and
            // near is then held below the new far.
            light->m_fFar = m[5] > light->m_fNear ? m[5] : light->m_fNear + k_Gap;
            light->m_fNear = m[11] < light->m_fFar ? m[11] : light->m_fFar - k_Gap;
        }
        return;
    }
    MATH_st_Matrix* M = OBJ_fn_pstMatrix(poObject);
    // Strips the object's own scale before multiplying, so repeated calls do not build on it.
    MATH_fn_vOrthonormalizeMatrix(M);
    // M is also the destination, so the left factor has to be a copy. The given matrix takes the
    // place the object's matrix has in OBJ_fn_vLocalToWorldMatrix.
    const MATH_st_Matrix current = *M;
    MATH_fn_vMulMatrixAffine(M, &current, pstMatrix);
}

// The longest of the three rows: lengths 1, 2 and 3 give 3. MergeShapeSetBounds uses it for radii,
// which have only one size for all axes.
float OBJ_fn_fGetMaxScale(OBJ_cl_GameObject* poObject) {
    if (!HasMatrix(poObject)) return 1.0f;
    const MATH_st_Matrix* M = OBJ_fn_pstMatrix(poObject);
    return std::fmax(Length(M->X), std::fmax(Length(M->Y), Length(M->Z)));
}

bool OBJ_fn_bHasScaledMatrix(const OBJ_cl_GameObject* poObject) {
    return HasMatrix(poObject) && MATH_fn_bMatrixHasScale(static_cast<const MATH_st_Matrix*>(poObject->m_pvTransform));
}

// ---- World boxes --------------------------------------------------------------------

void OBJ_fn_vUpdateBoundingBox(OBJ_cl_GameObject* poObject, uint8_t ucForce) {
    // Rebuilds the world box from the first source that applies: the local box, then the content
    // if the status asks for it, then, only when forced, the effect set. Does nothing unless the
    // object has both the world box flag and a volume.
    OBJ_st_BoundingVolume* volume = poObject->m_pstBoundingVolume;
    if (!(poObject->m_ulIdentity & OBJ_k_Id_WorldBox) || !volume) return;
    GEO_st_Box* box = &volume->stWorldBox;
    const MATH_st_Vector P = PositionValue(poObject);
    GFX_st_Visual* visual = VisualOf(poObject);
    GFX_st_EffectSet* set = EffectSetOf(poObject);

    if (poObject->m_ulIdentity & OBJ_k_Id_LocalBox) {
        const GEO_st_Box& local = volume->stLocalBox;
        // Scale is applied only if the status flag asks for it and the matrix has some. Otherwise
        // the local box is just shifted: -1 to 1 at x = 10 becomes 9 to 11, whatever the rotation.
        if ((poObject->m_uwStatus & OBJ_k_St_ScaledLocalBox) && OBJ_fn_bHasScaledMatrix(poObject)) {
            MATH_st_Matrix scale;
            MATH_fn_vGetScaleMatrix(&scale, OBJ_fn_pstMatrix(poObject));
            MATH_st_Vector a, b;
            MATH_fn_vRotateVector(&a, &scale, &local.stMin);
            MATH_fn_vRotateVector(&b, &scale, &local.stMax);
            box->stMin = Add(a, P);
            box->stMax = Add(b, P);
        } else {
            box->stMin = Add(local.stMin, P);
            box->stMax = Add(local.stMax, P);
        }
        poObject->m_ulChangeFlags |= 0x80000000u;
    } else if (poObject->m_uwStatus & OBJ_k_St_BoxFromContent) {
        // Leaves before the box is reset, so a frozen box keeps its last values, and the sweep
        // entry is not refreshed either.
        if (visual && (visual->m_ulFlags & GFX_k_VisualBoxFrozen)) return;
        // Starts inside out, so that the first box merged in replaces these values entirely.
        box->stMin = {FLT_MAX, FLT_MAX, FLT_MAX};
        box->stMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        LIG_st_Light* light = OBJ_fn_pstGetLight(poObject);
        if (visual && visual->m_pstModel) {
            // The box of the meshes the visual shows, placed by its transform.
            GFX_fn_vGetVisualWorldBox(visual, box);
            poObject->m_ulChangeFlags |= 0x80000000u;
        } else if (light) {
            LIG_fn_vComputeLightBoundsOwn(light, box);
            poObject->m_ulChangeFlags |= 0x80000000u;
        } else if (!set && !HasShapeSet(poObject)) {
            box->stMin = {P.x - 0.5f, P.y - 0.5f, P.z - 0.5f};
            box->stMax = {P.x + 0.5f, P.y + 0.5f, P.z + 0.5f};
            poObject->m_ulChangeFlags |= 0x80000000u;
        }
        if (set) GEO_fn_vMergeBox(box, &set->m_stBox);
        if (HasShapeSet(poObject)) MergeShapeSetBounds(poObject, box, P);
    } else if (ucForce && set) {
        GEO_fn_vMergeBox(box, &set->m_stBox);
    }

    // Comes last because the sweep entry has to follow the finished box. An index of -1 means the
    // object has no entry to update.
    if (!(poObject->m_uwStatus & OBJ_k_St_OutOfBroadPhase) && volume->lBroadPhaseIndex != -1)
        OBJ_fn_vUpdateSweepEntry(poObject);
}

void OBJ_fn_vUpdateGlobalMatrix(OBJ_cl_GameObject* poObject, uint8_t ucForce) {
    OBJ_fn_vUpdateBoundingBox(poObject, ucForce);
}

// Forces the content path for one call by raising the status bit. The whole status word is put
// back afterwards, so a change made to it during the update is lost. An object with a local box
// still uses that box.
void OBJ_fn_vComputeBox(OBJ_cl_GameObject* poObject) {
    const OBJ_fl_Status saved = poObject->m_uwStatus;
    poObject->m_uwStatus |= OBJ_k_St_BoxFromContent;
    OBJ_fn_vUpdateBoundingBox(poObject, 0);
    poObject->m_uwStatus = saved;
}

// An object without a world box overlaps nothing; the boxes are compared as last stored.
bool OBJ_fn_bBoxesOverlap(OBJ_cl_GameObject* poA, OBJ_cl_GameObject* poB) {
    if (!(poA->m_ulIdentity & OBJ_k_Id_WorldBox) || !poA->m_pstBoundingVolume) return false;
    if (!(poB->m_ulIdentity & OBJ_k_Id_WorldBox) || !poB->m_pstBoundingVolume) return false;
    return GEO_fn_bBoxesOverlap(&poA->m_pstBoundingVolume->stWorldBox, &poB->m_pstBoundingVolume->stWorldBox);
}

void OBJ_fn_vResetOrientedBox(OBJ_st_BoundingVolume* pstVolume) { GEO_fn_vResetOrientedBox(&pstVolume->stOrientedBox); }

uint8_t OBJ_fn_ucSelectLod(OBJ_cl_GameObject* poObject, const MATH_st_Vector* pstCamera, float fFieldOfView) {
    GFX_st_Visual* visual = VisualOf(poObject);
    if (!visual) return 0;
    // Half the view angle as a tangent: a right angle gives 1. A field of exactly pi would send
    // the tangent towards infinity, so it is replaced by 1.
    const float factor = fFieldOfView == MATH_k_Pi ? 1.0f : std::tan(fFieldOfView * 0.5f);
    return GFX_fn_ucSelectVisualLod(visual, pstCamera, factor);
}

// ---- Distance classes ------------------------------------------------------------

const float OBJ_g_afDistanceFactor[OBJ_k_DistanceClassCount] = {
    16.0f, 4.0f, 1.7778f, 1.0f, 0.64f, 0.5174f, 0.4444f, 0.25f,
    0.16f, 0.1111f, 0.0816f, 0.0625f, 0.0494f, 0.02f, 0.0331f, 0.0278f};
const float OBJ_g_afSecondDistanceFactor[OBJ_k_DistanceClassCount] = {
    16.0f, 4.0f, 1.7778f, 1.0f, 0.64f, 0.5174f, 0.4444f, 0.25f,
    0.16f, 0.1111f, 0.0816f, 0.0625f, 0.0494f, 0.02f, 0.0331f, 0.0278f};
// Each entry is, up to rounding, the reciprocal of the factor with the same index: 1 / 0.25 = 4.
// Change the tables together.
const float OBJ_g_afDistanceRangeSquared[OBJ_k_DistanceClassCount] = {
    0.0625f, 0.25f, 0.5624930f, 1.0f, 1.5625f, 1.9327406f, 2.2502251f, 4.0f,
    6.25f, 9.0009003f, 12.254902f, 16.0f, 20.242914f, 50.0f, 30.211479f, 35.971226f};

namespace {

// Returns the first index whose entry does not exceed v, or the last class if there is none, so
// the result always fits in four bits.
uint8_t FirstClassAtMost(const float* table, float v) {
    for (uint8_t k = 0; k < OBJ_k_DistanceClassCount; ++k)
        if (table[k] <= v) return k;
    return OBJ_k_DistanceClassCount - 1;
}

// The static flag is not enough: either of the two identity bits, or a box built from content,
// rules the object out.
bool IsStaticOnly(const OBJ_cl_GameObject* o) {
    return (o->m_uwStatus & OBJ_k_St_Static) && !(o->m_ulIdentity & 0x20001000u) &&
           !(o->m_uwStatus & OBJ_k_St_BoxFromContent);
}

}  // namespace

// The class sits in the low four bits, and the second class in the high four is preserved. A
// coefficient of 2 gives 1 / 4 = 0.25, class 7, whose squared range of 4 leads back to 2.
void OBJ_fn_vSetVisibilityDistance(OBJ_cl_GameObject* poObject, float fCoefficient) {
    const uint8_t k = FirstClassAtMost(OBJ_g_afDistanceFactor, 1.0f / (fCoefficient * fCoefficient));
    poObject->m_ucDistanceClasses = uint8_t((poObject->m_ucDistanceClasses & 0xF0) | k);
}

// Mirror of OBJ_fn_vSetVisibilityDistance for the high four bits; the low four stay as they are.
void OBJ_fn_vSetSecondDistance(OBJ_cl_GameObject* poObject, float fCoefficient) {
    const uint8_t k = FirstClassAtMost(OBJ_g_afSecondDistanceFactor, 1.0f / (fCoefficient * fCoefficient));
    poObject->m_ucDistanceClasses = uint8_t((poObject->m_ucDistanceClasses & 0x0F) | (k << 4));
}

float OBJ_fn_fGetVisibilityFactor(const OBJ_cl_GameObject* poObject) {
    return OBJ_g_afDistanceFactor[poObject->m_ucDistanceClasses & 0x0F];
}

float OBJ_fn_fGetVisibilityRangeSquared(const OBJ_cl_GameObject* poObject) {
    return OBJ_g_afDistanceRangeSquared[poObject->m_ucDistanceClasses & 0x0F];
}

float OBJ_fn_fGetVisibilityRange(const OBJ_cl_GameObject* poObject) {
    return std::sqrt(OBJ_fn_fGetVisibilityRangeSquared(poObject));
}

// Picks both classes from the size of the stored world box, so that box must be up to date.
void OBJ_fn_vSetAutoDistanceClasses(OBJ_cl_GameObject* poObject) {
    const GFX_st_Visual* visual = VisualOf(poObject);
    const bool staticOnly = IsStaticOnly(poObject);
    if (visual && (poObject->m_ulIdentity & OBJ_k_Id_WorldBox) && poObject->m_pstBoundingVolume) {
        const GEO_st_Box& b = poObject->m_pstBoundingVolume->stWorldBox;
        const float dx = b.stMax.x - b.stMin.x, dy = b.stMax.y - b.stMin.y, dz = b.stMax.z - b.stMin.z;
        // Half the surface area of the box.
        const float a = dx * dy + dy * dz + dx * dz;
        const float w = (staticOnly || (visual->m_ulFlags & GFX_k_VisualSmallWeight)) ? 0.00148148f : 0.125f;
        // The small exponent makes the class react slowly: the area must grow 1024 times to halve
        // v. A 2 by 2 by 2 box has a = 12, and with weight 0.125 v is about 1.92, which gives
        // class 2 and the byte 0x22.
        const float v = 2.0f * std::pow(a * w, -0.1f);
        const uint8_t k = FirstClassAtMost(OBJ_g_afDistanceFactor, v);
        poObject->m_ucDistanceClasses = uint8_t((k << 4) | k);
        return;
    }
    // Without a visual or a box there is no size to go by: class 3 for static objects, class 7 for
    // the others, in both halves of the byte.
    poObject->m_ucDistanceClasses = staticOnly ? 0x33 : 0x77;
}

// ---- Shape centres ------------------------------------------------------------------

void OBJ_fn_vGetShapeCentre(OBJ_cl_GameObject* poObject, uint32_t ulShape, MATH_st_Vector* pstOut) {
    PHY_fn_bGetShapeCentre(ShapeSetOf(poObject), ulShape, BonesOf(poObject), pstOut);
}

// Returns the centre of a real shape, not the average itself, which may lie outside all of them.
// Centres at x = 0, 1 and 5 average 2, so 1 is chosen. Without a matching shape the result is the
// zero vector.
void OBJ_fn_vGetShapesCentre(OBJ_cl_GameObject* poObject, uint16_t uwMask, MATH_st_Vector* pstOut) {
    *pstOut = MATH_g_stZeroVector;
    const PHY_st_ShapeSet* shapes = ShapeSetOf(poObject);
    if (!shapes) return;
    // The average of the matching centres, then the matching centre nearest to it.
    MATH_st_Vector sum = MATH_g_stZeroVector;
    uint32_t count = 0;
    for (uint32_t i = 0; i < shapes->m_ucShapeCount; ++i) {
        MATH_st_Vector c;
        // One shared flag bit is enough to match. A shape whose centre cannot be found is left out
        // of the sum and the count.
        if (!(PHY_fn_uwGetShapeFlags(shapes, i) & uwMask) || !PHY_fn_bGetShapeCentre(shapes, i, BonesOf(poObject), &c))
            continue;
        sum = Add(sum, c);
        ++count;
    }
    // Also prevents the division by zero below.
    if (count == 0) return;
    const float inv = 1.0f / float(count);
    const MATH_st_Vector average = {sum.x * inv, sum.y * inv, sum.z * inv};
    float best = FLT_MAX;
    for (uint32_t i = 0; i < shapes->m_ucShapeCount; ++i) {
        MATH_st_Vector c;
        // Must be the same filter as in the first pass, or a shape that had no part in the average
        // could win.
        if (!(PHY_fn_uwGetShapeFlags(shapes, i) & uwMask) || !PHY_fn_bGetShapeCentre(shapes, i, BonesOf(poObject), &c))
            continue;
        const MATH_st_Vector d = Sub(c, average);
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        // Squared distances are enough for comparing. The strict test lets the lowest index win a
        // tie.
        if (distance < best) {
            best = distance;
            *pstOut = c;
        }
    }
}
