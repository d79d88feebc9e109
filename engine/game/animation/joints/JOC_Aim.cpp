// Copy, internal look-at, look-at and twist controllers, with the matrix
// blend and the axis aim that the two-bone solvers share.
#include "engine/game/animation/joints/detail/JOC_Aim.h"

#include <cmath>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"

namespace {

// Index 0 is X, 1 is Y, and everything else falls to Z, so callers check the axis against 2 or
// take it modulo 3 before they ask for a row.
MATH_st_Vector* JocAim_Row(MATH_st_Matrix* m, uint32_t i) {
    return i == 0 ? &m->X : (i == 1 ? &m->Y : &m->Z);
}

const MATH_st_Vector* JocAim_Row(const MATH_st_Matrix* m, uint32_t i) {
    return i == 0 ? &m->X : (i == 1 ? &m->Y : &m->Z);
}

bool JocAim_Finite(const MATH_st_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Scales v to unit length; false (v unchanged) when it has no usable length.
bool JocAim_Normalise(MATH_st_Vector* v) {
    const float sq = MATH_fn_fSquaredLength(v);
    // Written as a negated comparison so that NaN is refused together with short vectors; infinity
    // passes the first test and needs the second. The bound is on the squared length, so it stands
    // for a length of 1e-6.
    if (!(sq >= 1e-12f) || !std::isfinite(sq)) return false;
    MATH_fn_vScaleVectorInPlace(v, 1.0f / std::sqrt(sq));
    return true;
}

// Component i of a vector.
float JocAim_At(const MATH_st_Vector& v, uint32_t i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Σ vᵢ × row i of M: a vector of M's frame brought to the frame M lies in.
MATH_st_Vector JocAim_FromFrame(const MATH_st_Vector& v, const MATH_st_Matrix* m) {
    MATH_st_Vector out;
    MATH_fn_vRotateVector(&out, m, &v);
    return out;
}

}  // namespace

// ---- Shared operations ---------------------------------------------------------------------------
void JOC_fn_vBlendMatrices(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstA, const MATH_st_Matrix* pstB, float fT) {
    // fT is the share of A and 1 - fT the share of B, so 1 gives A's rotation and position and 0
    // gives B's. The rotations are taken free of scale because a quaternion can hold only a
    // rotation.
    MATH_st_Matrix rotA, rotB;
    MATH_fn_vGetOrthonormalRotation(&rotA, pstA);
    MATH_fn_vGetOrthonormalRotation(&rotB, pstB);
    MATH_st_Vector scaleA, scaleB;
    MATH_fn_vGetMatrixScale(pstA, &scaleA);
    MATH_fn_vGetMatrixScale(pstB, &scaleB);
    const float u = 1.0f - fT;
    // With fT = 0.25, A at x = 4 and B at x = 8, the result is 0.25 * 4 + 0.75 * 8 = 7.
    const MATH_st_Vector t{fT * pstA->T.x + u * pstB->T.x, fT * pstA->T.y + u * pstB->T.y, fT * pstA->T.z + u * pstB->T.z};
    const MATH_st_Vector s{fT * scaleA.x + u * scaleB.x, fT * scaleA.y + u * scaleB.y, fT * scaleA.z + u * scaleB.z};

    MATH_st_Quaternion qA, qB, conjB, delta;
    MATH_fn_vMatrixToQuaternion(&qA, &rotA);
    MATH_fn_vMatrixToQuaternion(&qB, &rotB);
    MATH_fn_vConjugateQuaternion(&conjB, &qB);
    // delta turns B's rotation into A's; B composed with delta at weight t.
    MATH_fn_vQuaternionProduct(&delta, &conjB, &qA);
    // Starts at B and adds fT of the way to A, which gives the rotation the same weighting as the
    // translation above.
    MATH_st_Quaternion q = qB;
    MATH_fn_vComposeWeightedRotationSSE(&q, &delta, &fT);
    MATH_st_Matrix r;
    MATH_fn_vQuaternionToMatrix(&r, &q, 1);
    MATH_fn_vOrthonormalizeMatrix(&r);
    r.X.x *= s.x;
    r.Y.y *= s.y;
    r.Z.z *= s.z;
    MATH_fn_vMatrixFromAxes(pstOut, &r.X, &r.Y, &r.Z, &t);
}

// Turns pstP onto pstD by the shortest arc and carries the other two axes along, so the bone gains
// no twist beyond what the aim needs. The three axes must come in cyclic order (X Y Z, Y Z X or Z
// X Y), since the cross products below rely on it. On success they are unit length whatever length
// they had; on false they are unchanged.
bool JOC_fn_bAimAxis(MATH_st_Vector* pstP, const MATH_st_Vector* pstD, MATH_st_Vector* pstQ, MATH_st_Vector* pstR) {
    constexpr float kShortest = 0.0001f;
    // An axis collapsed to almost nothing has no direction to turn from, and the arc below would
    // be undefined.
    if (MATH_fn_fVectorLength(pstP) < kShortest || MATH_fn_fVectorLength(pstQ) < kShortest ||
        MATH_fn_fVectorLength(pstR) < kShortest)
        return false;
    // A direction without length (a target on the bone) has nothing to aim at.
    MATH_st_Vector d = *pstD;
    if (!JocAim_Finite(d) || MATH_fn_fSquaredLength(&d) < 1e-12f) return false;
    MATH_st_Quaternion q;
    MATH_fn_vQuaternionFromTwoVectors(&q, pstP, &d);
    // The work is done on copies, so a failure in the final normalising cannot leave the bone with
    // a half-written set of axes.
    MATH_st_Vector p = d, qv = *pstQ, rv = *pstR;
    MATH_fn_vRotateVectorByQuaternion(&qv, &q);
    MATH_fn_vRotateVectorByQuaternion(&rv, &q);
    // Rebuilds Q as R x P and then R as P x Q. This makes the three exactly perpendicular while P
    // keeps the aimed direction; doing R first would use a Q that is not yet square to P.
    MATH_fn_vCrossProduct(&qv, &rv, &p);
    MATH_fn_vCrossProduct(&rv, &p, &qv);
    if (!JocAim_Normalise(&p) || !JocAim_Normalise(&qv) || !JocAim_Normalise(&rv)) return false;
    *pstP = p;
    *pstQ = qv;
    *pstR = rv;
    return true;
}

// ---- Copy ---------------------------------------------------------------------------------------------
JOC_cl_CopyRot::JOC_cl_CopyRot(uint8_t ucDestination, uint8_t ucSource)
    : m_ucDestination(ucDestination), m_ucSource(ucSource) {}

// The bones are held as indices into the workspace, not as pointers, so there is no address to
// adjust.
void JOC_cl_CopyRot::Relocate() {}

void JOC_cl_CopyRot::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    JOC_fn_vMarkBoneUsed(w, m_ucDestination);
    JOC_fn_vMarkBoneUsed(w, m_ucSource);
}

// Gives the destination bone the source bone's rotation in model space, blended by the weight. The
// destination keeps its own position, since its T row is not written.
void JOC_cl_CopyRot::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    if (!JOC_fn_bIsBone(w, m_ucDestination) || !JOC_fn_bIsBone(w, m_ucSource)) return;
    // Both matrices are brought up to date before either is read; otherwise the copy could work
    // from the pose as it was before an earlier change.
    JOC_fn_bUpdateBoneMatrix(w, m_ucDestination);
    JOC_fn_bUpdateBoneMatrix(w, m_ucSource);
    MATH_st_Matrix& dst = w->m_astModel[m_ucDestination];
    const MATH_st_Matrix& src = w->m_astModel[m_ucSource];
    MATH_st_Vector s;
    MATH_fn_vGetMatrixScale(&dst, &s);
    MATH_st_Matrix r;
    if (Weight() >= 1.0f) {
        MATH_fn_vGetOrthonormalRotation(&r, &src);
    } else {
        // The source goes in as A, so the controller's weight is the source's share: at 0.25 the
        // bone turns a quarter of the way from its own rotation to the source's.
        MATH_st_Matrix a, b;
        MATH_fn_vGetOrthonormalRotation(&a, &src);
        MATH_fn_vGetOrthonormalRotation(&b, &dst);
        JOC_fn_vBlendMatrices(&r, &a, &b, Weight());
    }
    dst.X = r.X;
    dst.Y = r.Y;
    dst.Z = r.Z;
    dst.X.x *= s.x;
    dst.Y.y *= s.y;
    dst.Z.z *= s.z;
    JOC_fn_vMarkBoneWritten(w, m_ucDestination, JOC_k_WroteRotation);
}

// ---- Internal look-at -------------------------------------------------------------------------------
JOC_cl_InternalLookAt::JOC_cl_InternalLookAt() : m_ucSelector(0), m_ucBone(JOC_k_NoBone), m_ucTargetBone(JOC_k_NoBone) {}

void JOC_cl_InternalLookAt::Relocate() {}

void JOC_cl_InternalLookAt::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    JOC_fn_vMarkBoneUsed(w, m_ucBone);
    JOC_fn_vMarkBoneUsed(w, m_ucTargetBone);
}

// Points the chosen axis of one bone at the position of another bone of the same skeleton. An axis
// number above 2 or a bone the skeleton lacks leaves the pose as it is.
void JOC_cl_InternalLookAt::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    const uint32_t axis = m_ucSelector & JOC_k_AimAxisMask;
    if (axis > 2 || !JOC_fn_bIsBone(w, m_ucBone) || !JOC_fn_bIsBone(w, m_ucTargetBone)) return;
    JOC_fn_bUpdateBoneMatrix(w, m_ucBone);
    JOC_fn_bUpdateBoneMatrix(w, m_ucTargetBone);
    MATH_st_Matrix& m = w->m_astModel[m_ucBone];
    MATH_st_Vector d;
    MATH_fn_vSubVectors(&d, &w->m_astModel[m_ucTargetBone].T, &m.T);
    // A target on the bone gives no direction: the bone keeps its rotation.
    if (!JocAim_Normalise(&d)) return;
    // Reversing the direction makes the negative side of the axis face the target: for a target
    // along +X, the axis itself is aimed at -X.
    if (m_ucSelector & JOC_k_AimNegative) MATH_fn_vScaleVectorInPlace(&d, -1.0f);
    // The other two rows are passed in cyclic order after the aimed one, as JOC_fn_bAimAxis
    // requires. For axis 1 (Y) they are 2 (Z) and 0 (X).
    JOC_fn_bAimAxis(JocAim_Row(&m, axis), &d, JocAim_Row(&m, (axis + 1) % 3), JocAim_Row(&m, (axis + 2) % 3));
    JOC_fn_vMarkBoneWritten(w, m_ucBone, JOC_k_WroteRotation);
}

// ---- Look-at -----------------------------------------------------------------------------------------
JOC_cl_LookAt::JOC_cl_LookAt()
    : m_ucSelector(1),
      m_ucBone(JOC_k_NoBone),
      m_astPoints{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      m_apoTargets{nullptr, nullptr},
      m_fLimitAngle(MATH_k_Pi),
      m_stRestRotation{0.0f, 0.0f, 0.0f, 1.0f},
      m_stTargetBlend{0.0f, 1.0f, 1.0f} {}

JOC_cl_LookAt::~JOC_cl_LookAt() {
    // A weak target was not held when it was set, so releasing it here would drop a reference that
    // belongs to someone else.
    for (uint32_t k = 0; k < 2; ++k)
        if (!(m_ucSelector & (JOC_k_LookWeak0 << k))) JOC_fn_vReleaseObject(m_apoTargets[k]);
}

// Both pointers are adjusted, weak or held, because the look-at follows either kind in the same
// way.
void JOC_cl_LookAt::Relocate() {
    MEM_fn_vRelocate(m_apoTargets[0]);
    MEM_fn_vRelocate(m_apoTargets[1]);
}

// The parent is needed as well as the bone, because the cone limit in Apply measures its angle in
// the parent's frame.
void JOC_cl_LookAt::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    JOC_fn_vMarkBoneUsed(w, m_ucBone);
    JOC_fn_vMarkBoneUsed(w, JOC_fn_ucGetParentBone(w, m_ucBone));
}

// Advances two blends: the controller's own weight, and the share between the two targets. The
// base class runs first so that the enabled flag is decided by the new weight.
void JOC_cl_LookAt::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    JOC_fn_vBlendWeight(&m_stTargetBlend, fDt);
    if (Weight() > 0.0f) m_ucFlags |= JOC_k_CtlEnabled;
    else m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}

// Aims one axis of the bone at a point mixed from the two targets. The order matters: targets are
// brought to object space and mixed, the direction is limited to the cone, and only then does the
// weight blend it with the animated axis.
void JOC_cl_LookAt::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    const uint32_t axis = m_ucSelector & JOC_k_AimAxisMask;
    const uint32_t second = (m_ucSelector >> 2) & JOC_k_AimAxisMask;
    // Selectors that do not name two different axes select no axis set.
    if (axis > 2 || second > 2 || second == axis || !JOC_fn_bIsBone(w, m_ucBone)) return;
    JOC_fn_bUpdateBoneMatrix(w, m_ucBone);
    MATH_st_Matrix& m = w->m_astModel[m_ucBone];

    MATH_st_Matrix t0, t1;
    JOC_fn_vGetLookAtTarget(this, 0, &w->m_stWorldToObject, &t0);
    JOC_fn_vGetLookAtTarget(this, 1, &w->m_stWorldToObject, &t1);
    // The share belongs to target 0 and the rest to target 1. With a share of 0.75, points at x =
    // 4 and x = 8 give 0.75 * 4 + 0.25 * 8 = 5.
    const float share = m_stTargetBlend.m_fValue;
    const float rest = 1.0f - share;
    MATH_st_Vector d{share * t0.T.x + rest * t1.T.x - m.T.x, share * t0.T.y + rest * t1.T.y - m.T.y,
                     share * t0.T.z + rest * t1.T.z - m.T.z};
    if (!JocAim_Normalise(&d)) return;

    MATH_st_Vector* row = JocAim_Row(&m, axis);
    // The outcome is written back to the selector as a flag, so it tells whether the last limited
    // Apply had to hold the direction back.
    if (m_ucSelector & JOC_k_LookConeOn) {
        const uint8_t parent = JOC_fn_ucGetParentBone(w, m_ucBone);
        // A root bone has no parent matrix, so its cone is measured in object space through the
        // identity.
        const MATH_st_Matrix* pm = parent != JOC_k_NoBone ? &w->m_astModel[parent] : &MATH_g_stIdentityMatrix;
        if (JOC_fn_bLimitToCone(this, &d, row, pm)) m_ucSelector |= JOC_k_LookLimited;
        else m_ucSelector &= static_cast<uint8_t>(~JOC_k_LookLimited);
    }
    const float wgt = Weight();
    // Mixes directions, not angles: from axis (0, 1, 0) to target (1, 0, 0) at weight 0.5 this
    // gives (0.5, 0.5, 0), half way round. The length does not matter, as the aim normalises it;
    // if the two cancel out, the aim refuses and the axes stay.
    const MATH_st_Vector toward{row->x + wgt * (d.x - row->x), row->y + wgt * (d.y - row->y),
                                row->z + wgt * (d.z - row->z)};
    JOC_fn_bAimAxis(row, &toward, JocAim_Row(&m, (axis + 1) % 3), JocAim_Row(&m, (axis + 2) % 3));
    JOC_fn_vMarkBoneWritten(w, m_ucBone, JOC_k_WroteRotation);
}

// Returns the target as a matrix in object space. Without an object the stored point is a world
// position; with one it is an offset in that object's frame, so it moves and turns with the
// object.
void JOC_fn_vGetLookAtTarget(const JOC_cl_LookAt* poLookAt, uint32_t ulTarget, const MATH_st_Matrix* pstWorldToObject,
                             MATH_st_Matrix* pstOut) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    // Keeps the index within the two slots: 0 and 2 both mean the first, 1 and 3 the second.
    const uint32_t k = ulTarget & 1;
    OBJ_cl_GameObject* target = poLookAt->m_apoTargets[k];
    if (!target) {
        m.T = poLookAt->m_astPoints[k];
    } else {
        MATH_st_Matrix world;
        JOC_fn_vGetObjectMatrix(target, &world);
        MATH_fn_vTransformPoint(&m.T, &world, &poLookAt->m_astPoints[k]);
    }
    MATH_fn_vMulMatrixAffine(pstOut, &m, pstWorldToObject);
}

// Limits the direction to a cone around the axis row, turned by the rest rotation in the parent's
// frame. Returns true only when pstDirection was replaced, and false when it already lay inside or
// could not be measured.
bool JOC_fn_bLimitToCone(const JOC_cl_LookAt* poLookAt, MATH_st_Vector* pstDirection, const MATH_st_Vector* pstAxisRow,
                         const MATH_st_Matrix* pstParent) {
    MATH_st_Vector d, a;
    MATH_fn_vInverseRotateVector(&d, pstParent, pstDirection);
    MATH_fn_vInverseRotateVector(&a, pstParent, pstAxisRow);
    MATH_fn_vRotateVectorByQuaternion(&a, &poLookAt->m_stRestRotation);
    // Without an axis or a direction there is no angle to limit.
    if (MATH_fn_fSquaredLength(&a) < 1e-12f || MATH_fn_fSquaredLength(&d) < 1e-12f) return false;
    const float angle = std::acos(MATH_fn_fCosAngleBetweenVectors(&a, &d));
    // The negated test also lets a NaN angle out without limiting. The constructor's limit of pi
    // cannot be exceeded by an arc cosine, so a cone left at that value holds nothing back.
    if (!(angle > poLookAt->m_fLimitAngle)) return false;
    MATH_st_Quaternion q, qt;
    const MATH_st_Quaternion identity{0.0f, 0.0f, 0.0f, 1.0f};
    MATH_fn_vQuaternionFromTwoVectors(&q, &a, &d);
    // The fraction of the full turn that just reaches the cone's edge: a limit of 0.5 and an angle
    // of 2.0 give 0.25, so the axis goes a quarter of the way to the target.
    const float part = poLookAt->m_fLimitAngle / angle;
    MATH_fn_vSlerpQuaternionSSE(&qt, &identity, &q, &part);
    MATH_fn_vRotateVectorByQuaternion(&a, &qt);
    const MATH_st_Vector limited = JocAim_FromFrame(a, pstParent);
    if (!JocAim_Finite(limited)) return false;
    *pstDirection = limited;
    return true;
}

// Sets the point of one target slot. If the slot has an object and bDetach is false, the object
// stays and the point becomes an offset from it; otherwise the slot turns into a fixed world
// point.
void JOC_fn_vSetLookAtPoint(JOC_cl_LookAt* poLookAt, uint32_t ulTarget, const MATH_st_Vector* pstPoint, bool bDetach) {
    const uint32_t k = ulTarget & 1;
    const uint8_t weak = static_cast<uint8_t>(JOC_k_LookWeak0 << k);
    if (bDetach || !poLookAt->m_apoTargets[k]) {
        // The weak bit still describes the old object here, so it must be read before the next
        // line clears it.
        if (!(poLookAt->m_ucSelector & weak)) JOC_fn_vReleaseObject(poLookAt->m_apoTargets[k]);
        poLookAt->m_ucSelector &= static_cast<uint8_t>(~weak);
        poLookAt->m_apoTargets[k] = nullptr;
    }
    poLookAt->m_astPoints[k] = *pstPoint;
}

void JOC_fn_vSetLookAtObject(JOC_cl_LookAt* poLookAt, uint32_t ulTarget, OBJ_cl_GameObject* poObject, bool bWeak) {
    const uint32_t k = ulTarget & 1;
    const uint8_t weak = static_cast<uint8_t>(JOC_k_LookWeak0 << k);
    // Held first, so that setting the object it already has keeps it alive.
    if (poObject && !bWeak) JOC_fn_vHoldObject(poObject);
    // Decided by the old object's weak bit, which therefore may not be updated until after this
    // release.
    if (!(poLookAt->m_ucSelector & weak)) JOC_fn_vReleaseObject(poLookAt->m_apoTargets[k]);
    if (!poObject) {
        poLookAt->m_ucSelector &= static_cast<uint8_t>(~weak);
        poLookAt->m_apoTargets[k] = nullptr;
        // Clearing either slot disables the whole controller, even when the other slot still has a
        // target; setting an object in either slot enables it again.
        poLookAt->m_ucFlags |= JOC_k_CtlDisabled;
        return;
    }
    poLookAt->m_apoTargets[k] = poObject;
    if (bWeak) poLookAt->m_ucSelector |= weak;
    else poLookAt->m_ucSelector &= static_cast<uint8_t>(~weak);
    // The offset from the earlier target would have no meaning in the new object's frame, so the
    // look-at starts at the object's origin.
    poLookAt->m_astPoints[k] = {0.0f, 0.0f, 0.0f};
    poLookAt->m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlDisabled);
}

// ---- Twist --------------------------------------------------------------------------------------------
JOC_cl_Twist::JOC_cl_Twist(uint8_t ucTwisted, uint8_t ucTarget, uint8_t ucReference)
    : m_ucTwisted(ucTwisted), m_ucReference(ucReference), m_ucTarget(ucTarget), m_ucAxis(0), m_fFactor(1.0f) {}

void JOC_cl_Twist::Relocate() {}

void JOC_cl_Twist::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    JOC_fn_vMarkBoneUsed(w, m_ucTwisted);
    JOC_fn_vMarkBoneUsed(w, m_ucReference);
    JOC_fn_vMarkBoneUsed(w, m_ucTarget);
}

// Gives the twisted bone the reference bone's axis k and a share of the target's twist about that
// axis. The angle is measured in the reference's frame, scaled by the factor, and turned back into
// three model-space axes.
void JOC_cl_Twist::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    const uint32_t k = m_ucAxis;
    if (k > 2 || !JOC_fn_bIsBone(w, m_ucTwisted) || !JOC_fn_bIsBone(w, m_ucReference) || !JOC_fn_bIsBone(w, m_ucTarget))
        return;
    // Cyclic neighbours, so that k x k1 = k2 holds for each choice: k = 1 gives k1 = 2 and k2 = 0.
    const uint32_t k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    const MATH_st_Matrix ref = w->m_astModel[m_ucReference];
    const MATH_st_Matrix& target = w->m_astModel[m_ucTarget];
    MATH_st_Matrix& m = w->m_astModel[m_ucTwisted];

    MATH_st_Vector v;
    MATH_fn_vInverseRotateVector(&v, &ref, JocAim_Row(&target, k1));
    // A target axis without length has no twist angle.
    if (!JocAim_Normalise(&v)) return;
    MATH_st_Vector e[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // In the reference's frame its own k1 axis is a unit axis, so component k1 of v is the cosine
    // between the two. The clamp keeps rounding just past 1 from turning the arc cosine into NaN.
    float theta = std::acos(MATH_fn_fClamp(JocAim_At(v, k1), -1.0f, 1.0f));
    MATH_st_Vector c;
    MATH_fn_vCrossProduct(&c, &e[k1], &v);
    // The arc cosine gives no sign; the cross product's component along k tells which way round
    // the target is turned.
    if (MATH_fn_fDotProduct(&c, &e[k]) < 0.0f) theta = -theta;
    // The factor is the reference's share: 1 gives no twist, 0 the target's full angle. For theta
    // = 1.0 and a factor of 0.25, phi is 0.75.
    const float phi = theta * (1.0f - m_fFactor);
    MATH_st_Vector n;
    MATH_fn_vScaleVector(&n, &e[k1], std::cos(phi));
    MATH_st_Vector n2;
    MATH_fn_vScaleVector(&n2, &e[k2], std::sin(phi));
    MATH_fn_vAddVector(&n, &n2);

    MATH_st_Vector rk = *JocAim_Row(&ref, k);
    MATH_st_Vector rk1 = JocAim_FromFrame(n, &ref);
    MATH_st_Vector rk2;
    MATH_fn_vCrossProduct(&rk2, &rk, &rk1);
    // All three axes are checked before the first is stored, so a degenerate reference leaves the
    // bone's pose intact.
    if (!JocAim_Normalise(&rk) || !JocAim_Normalise(&rk1) || !JocAim_Normalise(&rk2)) return;
    *JocAim_Row(&m, k) = rk;
    *JocAim_Row(&m, k1) = rk1;
    *JocAim_Row(&m, k2) = rk2;
    JOC_fn_vMarkBoneWritten(w, m_ucTwisted, JOC_k_WroteRotation);
}
