// The balance controller: moves the pelvis so that it sits over the support
// point between the feet, then bends both (reversed) legs to follow it.
#include "engine/game/animation/joints/detail/JOC_Com.h"

#include <cmath>
#include <initializer_list>

namespace {

MATH_st_Vector ComAdd(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
MATH_st_Vector ComScale(const MATH_st_Vector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Model matrices do not follow their parent by themselves, so each bone of a moved body has to be
// shifted on its own.
void ComMoveBone(JOC_st_PoseWorkspace* w, uint8_t ucBone, const MATH_st_Vector& d) {
    if (JOC_fn_bIsBone(w, ucBone)) MATH_fn_vAddVector(&w->m_astModel[ucBone].T, &d);
}

// The goal is measured against the chain's present bone positions, so this has to run again
// whenever those bones have been moved.
void ComMeasureAndClamp(const JOC_cl_Ik2Bones* c, const JOC_st_PoseWorkspace* w, JOC_st_IkGoal* g) {
    JOC_fn_vMeasureChain(c, w, g);
    JOC_fn_vClampGoal(c, w, g);
}

void ComUpdateEnabled(JOC_cl_Controller* c) {
    // The target counts as well as the value: at the start of a fade-in the value is still 0, and
    // testing it alone would switch the controller off.
    if (c->m_stWeight.m_fValue != 0.0f || c->m_stWeight.m_fTarget != 0.0f) c->m_ucFlags |= JOC_k_CtlEnabled;
    else c->m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}

}  // namespace

// ---- The balance controller -----------------------------------------------------------------------------
JOC_cl_COM::JOC_cl_COM()
    : m_poChainA(new JOC_cl_Ik2Bones),
      m_poChainB(new JOC_cl_Ik2Bones),
      m_ucPelvis(JOC_k_NoBone),
      m_ucSupportA(JOC_k_NoBone),
      m_ucSupportB(JOC_k_NoBone),
      m_ucBalanceFlags(JOC_k_ComResetPending | JOC_k_ComPelvisFrame),
      m_fGain(1.0f),
      m_fNeutralDistance(0.1f),
      m_afFactors{0.0f, 0.0f, 1.0f},
      m_stPelvisCorrection{0.0f, 0.0f, 0.0f} {}

JOC_cl_COM::~JOC_cl_COM() {
    // The constructor creates both chains and this controller owns them.
    delete m_poChainA;
    delete m_poChainB;
}

void JOC_cl_COM::Relocate() {
    JOC_fn_vRelocateControllerRef(&m_poChainA);
    JOC_fn_vRelocateControllerRef(&m_poChainB);
}

void JOC_cl_COM::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_fn_vMarkBoneUsed(pstWorkspace, m_ucPelvis);
    JOC_fn_vMarkBoneUsed(pstWorkspace, m_ucSupportA);
    JOC_fn_vMarkBoneUsed(pstWorkspace, m_ucSupportB);
    JOC_fn_vMarkChainBones(m_poChainA, pstWorkspace);
    JOC_fn_vMarkChainBones(m_poChainB, pstWorkspace);
}

void JOC_cl_COM::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    // The chains are controllers of their own, held by this one, so their weights are advanced
    // from here.
    m_poChainA->UpdateWeight(pstManager, fDt);
    m_poChainB->UpdateWeight(pstManager, fDt);
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    ComUpdateEnabled(this);
}

void JOC_cl_COM::SetWeight(float fTargetWeight, float fBlendTime) {
    JOC_cl_Controller::SetWeight(fTargetWeight, fBlendTime);
    // Enabled at once instead of at the next UpdateWeight, which then decides again from the
    // weight's value and target.
    m_ucFlags |= JOC_k_CtlEnabled;
}

// Computes a pelvis offset from the point midway between the supports, then solves both legs for
// it. The legs run from foot to hip: each root stays planted and each end is asked to move by the
// same offset as the pelvis.
void JOC_cl_COM::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_st_PoseWorkspace* w = pstWorkspace;
    JOC_cl_Ik2Bones* A = m_poChainA;
    JOC_cl_Ik2Bones* B = m_poChainB;
    if (!JOC_fn_bIsBone(w, m_ucPelvis) || !JOC_fn_bIsBone(w, m_ucSupportA) || !JOC_fn_bIsBone(w, m_ucSupportB) ||
        !JOC_fn_bChainBonesValid(A, w) || !JOC_fn_bChainBonesValid(B, w))
        return;
    // The offset and the leg goals are read straight from these matrices, so all of them must be
    // current before the first is used or changed.
    for (uint8_t bone : {m_ucSupportA, m_ucSupportB, m_ucPelvis, A->m_ucRoot, A->m_ucMid, A->m_ucEnd, B->m_ucRoot,
                         B->m_ucMid, B->m_ucEnd})
        JOC_fn_bUpdateBoneMatrix(w, bone);
    // A pending reset is used up by one Apply; the constructor sets it, so the first run starts
    // with no stored correction.
    if (m_ucBalanceFlags & JOC_k_ComResetPending) {
        m_ucBalanceFlags &= static_cast<uint8_t>(~JOC_k_ComResetPending);
        m_stPelvisCorrection = {0.0f, 0.0f, 0.0f};
    }

    MATH_st_Vector s;
    MATH_fn_vMiddle(&s, &w->m_astModel[m_ucSupportA].T, &w->m_astModel[m_ucSupportB].T);
    MATH_st_Matrix& pelvis = w->m_astModel[m_ucPelvis];
    // A copy, because the pelvis's own position is overwritten further down.
    const MATH_st_Vector P = pelvis.T;
    const float f1 = m_afFactors[0], f2 = m_afFactors[1], f3 = m_afFactors[2];

    MATH_st_Vector c;
    if (!(m_ucBalanceFlags & JOC_k_ComPelvisFrame)) {
        const MATH_st_Vector d{s.x - P.x, s.y - P.y, 0.0f};
        const MATH_st_Vector& ra = w->m_astModel[A->m_ucRoot].T;
        const MATH_st_Vector& rb = w->m_astModel[B->m_ucRoot].T;
        MATH_st_Vector h;
        MATH_fn_vSubVectors(&h, &rb, &ra);
        // Feet one above the other give no support axis: the pose stays as animated.
        if (!(std::sqrt(h.x * h.x + h.y * h.y) > 1e-6f)) return;
        // h becomes the horizontal line from root A to root B, and across is h turned a quarter
        // circle about Z. The support offset is split along these two so that each can have its
        // own factor.
        MATH_fn_vNormalizeHorizontal(&h);
        const MATH_st_Vector across{-h.y, h.x, 0.0f};
        const float along = d.x * h.x + d.y * h.y;
        const float side = d.x * across.x + d.y * across.y;
        c.x = -f1 * along * h.x - f2 * side * across.x;
        c.y = -f1 * along * h.y - f2 * side * across.y;
        // Height depends on how far the support lies from under the pelvis. With a factor of 1 and
        // a neutral distance of 0.1, a distance of 0.3 lowers the pelvis by 0.2, while one below
        // 0.1 raises it.
        c.z = -f3 * (std::sqrt(d.x * d.x + d.y * d.y) - m_fNeutralDistance);
    } else {
        // The support point in the pelvis's frame, from its current matrix.
        MATH_st_Matrix inverse;
        MATH_fn_vInvertRigidMatrix(&inverse, &pelvis);
        MATH_st_Vector l;
        MATH_fn_vTransformPoint(&l, &inverse, &s);
        // Here the pelvis's X axis takes the height term, and the distance is measured in its Y-Z
        // plane. With the constructor's factors 0, 0 and 1, this is the only term left.
        const MATH_st_Vector v{-f3 * (std::sqrt(l.y * l.y + l.z * l.z) - m_fNeutralDistance), -f2 * l.y, -f1 * l.z};
        // The offset was built along the pelvis's axes and is turned back to model space, where
        // the bone positions are.
        MATH_fn_vRotateVector(&c, &pelvis, &v);
    }
    c = ComScale(c, m_fGain);
    if (Weight() < 1.0f) c = ComScale(c, Weight());
    // Tested before the pelvis is written, so a bad matrix or factor leaves the pose as animated.
    if (!MATH_fn_bVectorIsFinite(&c)) return;
    pelvis.T = ComAdd(P, c);

    // The hips follow the pelvis; the feet stay.
    JOC_st_IkGoal gA, gB;
    // Goals start from the end bones as they stand and get the pelvis offset added; the bones
    // themselves are not moved yet.
    gA.m_stMatrix = w->m_astModel[A->m_ucEnd];
    gB.m_stMatrix = w->m_astModel[B->m_ucEnd];
    MATH_fn_vAddVector(&gA.m_stMatrix.T, &c);
    MATH_fn_vAddVector(&gB.m_stMatrix.T, &c);
    if (!JOC_fn_bIkGoalUsable(&gA.m_stMatrix) || !JOC_fn_bIkGoalUsable(&gB.m_stMatrix)) return;
    ComMeasureAndClamp(A, w, &gA);
    ComMeasureAndClamp(B, w, &gB);
    if (gA.m_ucClamped || gB.m_ucClamped) {
        // Out of reach: the body comes back by both overshoots, in this frame only.
        m_stPelvisCorrection = ComAdd(gA.m_stOvershoot, gB.m_stOvershoot);
        const MATH_st_Vector back = ComScale(m_stPelvisCorrection, -1.0f);
        for (uint8_t bone : {m_ucPelvis, A->m_ucMid, A->m_ucEnd, B->m_ucMid, B->m_ucEnd}) ComMoveBone(w, bone, back);
        // Middle and end bones have just moved, so the measurements taken before are out of date.
        ComMeasureAndClamp(A, w, &gA);
        ComMeasureAndClamp(B, w, &gB);
    }

    MATH_fn_vOrthonormalizeKeepScale(&gA.m_stMatrix);
    MATH_fn_vOrthonormalizeKeepScale(&gB.m_stMatrix);
    // Both legs are solved before either result is looked at, so a failure in A does not skip B.
    const bool okA = JOC_fn_bSolveTwoBones(A, w, &gA);
    const bool okB = JOC_fn_bSolveTwoBones(B, w, &gB);
    if (!okA || !okB) return;
    for (uint8_t bone : {A->m_ucRoot, A->m_ucMid, A->m_ucEnd, B->m_ucRoot, B->m_ucMid, B->m_ucEnd, m_ucPelvis})
        JOC_fn_vMarkBoneWritten(w, bone, JOC_k_WroteBoth);
}

// ---- The inert classes ------------------------------------------------------------------------------------
void JOC_cl_ComputeCOM::Relocate() {}
void JOC_cl_ComputeCOM::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace*) {}
void JOC_cl_ComputeCOM::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace*) {}

JOC_cl_WalkController::JOC_cl_WalkController()
    : m_aucBones{JOC_k_NoBone, JOC_k_NoBone, JOC_k_NoBone, JOC_k_NoBone, JOC_k_NoBone},
      m_astFeet{{{0.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 0.0f}}},
      m_ucRotationAxis(0),
      m_fRotationAngle(0.0f) {}

void JOC_cl_WalkController::Relocate() {}
void JOC_cl_WalkController::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace*) {}
void JOC_cl_WalkController::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace*) {}

// The enabled flag follows the current value alone, unlike the balance controller, which also
// looks at the target. Apply and MarkBones are empty, so the weight has no effect on the pose
// here.
void JOC_cl_WalkController::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    if (m_stWeight.m_fValue > 0.0f) m_ucFlags |= JOC_k_CtlEnabled;
    else m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}
