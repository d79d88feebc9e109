// Two-bone chains: the goal, the reach clamp, the analytic solve, and the
// two-bone, leg and inert leg-pair controllers built on them.
#include "engine/game/animation/joints/detail/JOC_Ik.h"

#include <cmath>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

MATH_st_Vector IkSub(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
MATH_st_Vector IkAdd(const MATH_st_Vector& a, const MATH_st_Vector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
MATH_st_Vector IkScale(const MATH_st_Vector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
MATH_st_Vector IkCross(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float IkDot(const MATH_st_Vector& a, const MATH_st_Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float IkLength(const MATH_st_Vector& a) { return std::sqrt(IkDot(a, a)); }
// Guards a later normalise, which has no direction to work with for a null vector or a non-finite
// one.
bool IkUsableAxis(const MATH_st_Vector& v) { return MATH_fn_bVectorIsFinite(&v) && !MATH_fn_bIsNullVector(&v); }

// The bone matrix (object space) of a bone of another object's visual; null
// when the object has no posed skeleton or the bone is not one of its nodes.
const MATH_st_Matrix* IkTargetBoneMatrix(OBJ_cl_GameObject* poObject, uint8_t ucBone) {
    if (!poObject || ucBone == JOC_k_NoBone || !(poObject->m_ulIdentity & OBJ_k_Id_Visual)) return nullptr;
    const GFX_st_Visual* visual = poObject->m_pstVisual;
    if (!visual || !visual->m_pstModel || !visual->m_pstModel->m_pstSkeleton) return nullptr;
    if (!(visual->m_ulFlags & 0x10) || !visual->m_pstInstance || !visual->m_pstInstance->m_pstBones) return nullptr;
    // The model's node count and the instance's bone count are separate numbers, so the smaller
    // one is the limit: 40 nodes with 32 bones allow indexes 0 to 31.
    uint8_t count = visual->m_pstModel->m_pstSkeleton->m_ucNodeCount;
    if (visual->m_pstInstance->m_ucBoneCount < count) count = visual->m_pstInstance->m_ucBoneCount;
    if (ucBone >= count) return nullptr;
    return &visual->m_pstInstance->m_pstBones[ucBone];
}

void IkUpdateChain(JOC_st_PoseWorkspace* w, const JOC_cl_Ik2Bones* c) {
    JOC_fn_bUpdateBoneMatrix(w, c->m_ucRoot);
    JOC_fn_bUpdateBoneMatrix(w, c->m_ucMid);
    JOC_fn_bUpdateBoneMatrix(w, c->m_ucEnd);
}

void IkMarkChainWritten(JOC_st_PoseWorkspace* w, const JOC_cl_Ik2Bones* c) {
    JOC_fn_vMarkBoneWritten(w, c->m_ucRoot, JOC_k_WroteBoth);
    JOC_fn_vMarkBoneWritten(w, c->m_ucMid, JOC_k_WroteBoth);
    JOC_fn_vMarkBoneWritten(w, c->m_ucEnd, JOC_k_WroteBoth);
}

void IkMoveBone(JOC_st_PoseWorkspace* w, uint8_t ucBone, const MATH_st_Vector& d) {
    // The test lets callers pass an index that is not a bone of this pose, which is then skipped
    // instead of indexing the matrix array.
    if (JOC_fn_bIsBone(w, ucBone)) MATH_fn_vAddVector(&w->m_astModel[ucBone].T, &d);
}

void IkMeasureAndClamp(const JOC_cl_Ik2Bones* c, const JOC_st_PoseWorkspace* w, JOC_st_IkGoal* g) {
    JOC_fn_vMeasureChain(c, w, g);
    JOC_fn_vClampGoal(c, w, g);
}

// The goal of one leg from its foot matrix F (world space) and its plant bits.
void IkLegGoal(JOC_cl_IkLegs* poLegs, JOC_cl_Ik2Bones* poChain, const MATH_st_Matrix& F, uint8_t ucPlant,
               uint8_t ucPlanted, MATH_st_Matrix* pstGoal) {
    if (poLegs->m_ucLegFlags & ucPlant) {
        // The plant bit without the planted bit means that planting was asked but has not yet gone
        // through. Apply sets the planted bit after both legs solve, so until then the foot is
        // fixed anew at its latest place on each call.
        if (!(poLegs->m_ucLegFlags & ucPlanted)) {
            // The foot is fixed where it is now, and the chain fades in over half the plant time.
            poChain->SetWeight(1.0f, poLegs->m_fPlantTime * 0.5f);
            poChain->m_stGoal = F;
            JOC_fn_vClearIkTarget(poChain);
        }
        // While the chain's weight is still rising, the goal is a mix of the fixed foot and the
        // animated one, which avoids a jump at the moment of planting.
        if (poChain->Weight() < 1.0f) JOC_fn_vBlendMatrices(pstGoal, &poChain->m_stGoal, &F, poChain->Weight());
        else *pstGoal = poChain->m_stGoal;
        return;
    }
    // The planted bit without the plant bit means a release. The fade-out starts here, and a
    // successful Apply then clears the planted bit, so it is not started again. The chain's goal
    // still holds the old plant, and the foot leaves from there toward its animated place.
    if (poLegs->m_ucLegFlags & ucPlanted) poChain->SetWeight(0.0f, poLegs->m_fPlantTime);
    if (poChain->Weight() > 0.0f) JOC_fn_vBlendMatrices(pstGoal, &poChain->m_stGoal, &F, poChain->Weight());
    else *pstGoal = F;
}

}  // namespace

// ---- The chain ---------------------------------------------------------------------------------------
void JOC_fn_vResetIk2BonesChain(JOC_cl_Ik2Bones* poChain) {
    poChain->m_stGoal = MATH_g_stIdentityMatrix;
    // The pointer is dropped without a release, so a chain that may hold a counted target has to
    // go through JOC_fn_vClearIkTarget first.
    poChain->m_poTarget = nullptr;
    poChain->m_ucTargetBone = JOC_k_NoBone;
    poChain->m_ucRoot = JOC_k_NoBone;
    poChain->m_ucMid = JOC_k_NoBone;
    poChain->m_ucEnd = JOC_k_NoBone;
    poChain->m_ucChainFlags = JOC_k_IkBlendGoal | JOC_k_IkBendPlane;
    // The upper four bits survive the reset, which is why the constructor gives m_ucEndFlags a
    // value before calling this.
    poChain->m_ucEndFlags = static_cast<uint8_t>((poChain->m_ucEndFlags & 0xF0) | JOC_k_IkEndMask);
}

void JOC_fn_vClearIkTarget(JOC_cl_Ik2Bones* poChain) {
    // A weak target was never counted and so must not be released. The flag is read here before
    // the line below clears it.
    if (poChain->m_poTarget && !(poChain->m_ucChainFlags & JOC_k_IkWeakTarget)) JOC_fn_vReleaseObject(poChain->m_poTarget);
    poChain->m_poTarget = nullptr;
    poChain->m_ucChainFlags &= static_cast<uint8_t>(~JOC_k_IkWeakTarget);
}

void JOC_fn_vSetIkTarget(JOC_cl_Ik2Bones* poChain, OBJ_cl_GameObject* poObject, uint8_t ucBone, bool bWeak) {
    // Null leaves the present target in place; dropping a target is the job of
    // JOC_fn_vClearIkTarget.
    if (!poObject) return;
    // The new reference is taken before the old one goes, so that setting the
    // same object again never lets its count reach zero in between.
    if (!bWeak) JOC_fn_vHoldObject(poObject);
    JOC_fn_vClearIkTarget(poChain);
    poChain->m_poTarget = poObject;
    // Has to follow the clear above, which would otherwise wipe the flag and cause a release for a
    // reference that was never taken.
    if (bWeak) poChain->m_ucChainFlags |= JOC_k_IkWeakTarget;
    poChain->m_ucTargetBone = ucBone;
}

bool JOC_fn_bIkGoalUsable(const MATH_st_Matrix* pstMatrix) {
    const float* f = MATH_fn_pfMatrix(pstMatrix);
    // One NaN or infinity among the sixteen floats rejects the whole matrix, since it would spread
    // through the solve into the pose.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(f[i])) return false;
    return !MATH_fn_bIsNullVector(&pstMatrix->X) && !MATH_fn_bIsNullVector(&pstMatrix->Y) &&
           !MATH_fn_bIsNullVector(&pstMatrix->Z);
}

bool JOC_fn_bChainBonesValid(const JOC_cl_Ik2Bones* poChain, const JOC_st_PoseWorkspace* pstWorkspace) {
    // The chain functions index the pose with these three bones without testing them again, so
    // this check has to come before measuring or solving.
    return JOC_fn_bIsBone(pstWorkspace, poChain->m_ucRoot) && JOC_fn_bIsBone(pstWorkspace, poChain->m_ucMid) &&
           JOC_fn_bIsBone(pstWorkspace, poChain->m_ucEnd);
}

void JOC_fn_vMarkChainBones(const JOC_cl_Ik2Bones* poChain, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_fn_vMarkBoneUsed(pstWorkspace, poChain->m_ucRoot);
    JOC_fn_vMarkBoneUsed(pstWorkspace, poChain->m_ucMid);
    JOC_fn_vMarkBoneUsed(pstWorkspace, poChain->m_ucEnd);
}

bool JOC_fn_bIk2BonesGoal(JOC_cl_Ik2Bones* poChain, JOC_st_PoseWorkspace* pstWorkspace, JOC_st_IkGoal* pstGoal) {
    if (poChain->m_poTarget) {
        // A target whose bone cannot be read gives no goal this frame.
        const MATH_st_Matrix* bone = IkTargetBoneMatrix(poChain->m_poTarget, poChain->m_ucTargetBone);
        if (!bone) return false;
        MATH_st_Matrix world;
        JOC_fn_vGetObjectMatrix(poChain->m_poTarget, &world);
        // The followed position overwrites the stored goal, in world space. A chain whose target
        // is later cleared therefore keeps aiming at the last place where the target's bone was
        // read.
        MATH_fn_vMulMatrixAffine(&poChain->m_stGoal, bone, &world);
    }
    // The stored goal is in world space but the pose matrices are in object space, so it is
    // converted on each call and stays put in the world while the object moves.
    MATH_fn_vMulMatrixAffine(&pstGoal->m_stMatrix, &poChain->m_stGoal, &pstWorkspace->m_stWorldToObject);
    if (!JOC_fn_bIkGoalUsable(&pstGoal->m_stMatrix)) return false;
    if ((poChain->m_ucChainFlags & JOC_k_IkBlendGoal) && poChain->Weight() < 1.0f) {
        // The copy keeps the blend's input apart from its output, which is the same matrix. The
        // end bone's current matrix is the other side of the mix, so it must be up to date;
        // without JOC_k_IkBlendGoal the goal is used at full strength whatever the weight.
        const MATH_st_Matrix given = pstGoal->m_stMatrix;
        JOC_fn_vBlendMatrices(&pstGoal->m_stMatrix, &given, &pstWorkspace->m_astModel[poChain->m_ucEnd],
                              poChain->Weight());
        if (!JOC_fn_bIkGoalUsable(&pstGoal->m_stMatrix)) return false;
    }
    return true;
}

void JOC_fn_vMeasureChain(const JOC_cl_Ik2Bones* poChain, const JOC_st_PoseWorkspace* pstWorkspace,
                          JOC_st_IkGoal* pstGoal) {
    const MATH_st_Vector& root = pstWorkspace->m_astModel[poChain->m_ucRoot].T;
    const MATH_st_Vector& mid = pstWorkspace->m_astModel[poChain->m_ucMid].T;
    const MATH_st_Vector& end = pstWorkspace->m_astModel[poChain->m_ucEnd].T;
    // Lengths come from the current pose instead of being stored, so they include its scale and
    // any moved joints. They must be measured after the chain's matrices are updated.
    pstGoal->m_fL1 = IkLength(IkSub(mid, root));
    pstGoal->m_fL1Sq = pstGoal->m_fL1 * pstGoal->m_fL1;
    pstGoal->m_fL2 = IkLength(IkSub(end, mid));
    pstGoal->m_fL2Sq = pstGoal->m_fL2 * pstGoal->m_fL2;
}

void JOC_fn_vClampGoal(const JOC_cl_Ik2Bones* poChain, const JOC_st_PoseWorkspace* pstWorkspace,
                       JOC_st_IkGoal* pstGoal) {
    const MATH_st_Vector& root = pstWorkspace->m_astModel[poChain->m_ucRoot].T;
    MATH_st_Vector& goal = pstGoal->m_stMatrix.T;
    const MATH_st_Vector d = IkSub(goal, root);
    float D = IkLength(d);
    const float reach = pstGoal->m_fL1 + pstGoal->m_fL2;
    const float inner = std::fabs(pstGoal->m_fL1 - pstGoal->m_fL2);
    pstGoal->m_stOvershoot = {0.0f, 0.0f, 0.0f};
    pstGoal->m_ucClamped = 0;
    // Lengths 3 and 2 reach 5. A goal 10 away is scaled by 0.5 back onto that sphere, and the
    // overshoot is the 5-unit vector from the given goal to the moved one. The goal is changed in
    // place, so a second call starts from the clamped point.
    if (reach < D) {
        const MATH_st_Vector moved = IkAdd(root, IkScale(d, reach / D));
        pstGoal->m_stOvershoot = IkSub(moved, goal);
        goal = moved;
        pstGoal->m_ucClamped = 1;
        D = reach;
    } else if (D < inner && D > 0.0f) {
        // Too close: out to the inner sphere, through the root when the second
        // bone is the longer one, so that the mid bone still points toward the
        // goal as it was given. A goal on the root has no direction and stays.
        float m = inner / D;
        // With lengths 2 and 3 and a goal 0.5 away, inner is 1 and m is -2, so the goal lands 1
        // unit beyond the root on the other side. The solver then finds a cosine of -1, which puts
        // the mid bone 2 units from the root on the side of the original goal.
        if (pstGoal->m_fL2 >= pstGoal->m_fL1) m = -m;
        goal = IkAdd(root, IkScale(d, m));
        // The clamped mark and the overshoot stay at zero here, so a goal that is too close does
        // not make the leg controller lower the pelvis.
        D = inner;
    }
    // The solver takes its distance from here, so it must describe the goal after clamping, not
    // the one that was given.
    pstGoal->m_fD = D;
    pstGoal->m_fDSq = D * D;
}

bool JOC_fn_bOrthonormalizeAxes(MATH_st_Vector* pstP, MATH_st_Vector* pstQ, MATH_st_Vector* pstR, int32_t lChoice) {
    if (!IkUsableAxis(*pstP) || !IkUsableAxis(*pstQ) || !IkUsableAxis(*pstR)) return false;
    MATH_st_Vector p, q, r;
    MATH_fn_vNormalize(&p, pstP);
    MATH_fn_vNormalize(&q, pstQ);
    MATH_fn_vNormalize(&r, pstR);
    // P keeps its direction, and the choice settles which other axis guides the frame. With -1 it
    // is the one further from parallel to P: dot products of 0.9 with Q and 0.1 with R select R,
    // because a nearly parallel axis gives a short, imprecise cross product.
    const bool keepR = lChoice == -1 ? std::fabs(IkDot(p, q)) > std::fabs(IkDot(p, r)) : lChoice != 0;
    if (keepR) {
        // The first cross product makes Q square to both; the second leaves the part of R that is
        // square to P. The order of operands keeps the frame right-handed, with P x Q = R.
        q = IkCross(r, p);
        r = IkCross(p, q);
    } else {
        r = IkCross(p, q);
        q = IkCross(r, p);
    }
    // Parallel axes leave no frame to build.
    if (MATH_fn_bIsNullVector(&q) || MATH_fn_bIsNullVector(&r)) return false;
    MATH_fn_vNormalize(&q, &q);
    MATH_fn_vNormalize(&r, &r);
    *pstP = p;
    *pstQ = q;
    *pstR = r;
    // The arguments are overwritten just on success, so a caller that ignores a false result still
    // has its original axes.
    return true;
}

bool JOC_fn_bSolveTwoBones(const JOC_cl_Ik2Bones* poChain, JOC_st_PoseWorkspace* pstWorkspace,
                           const JOC_st_IkGoal* pstGoal) {
    if (!JOC_fn_bChainBonesValid(poChain, pstWorkspace)) return false;
    const float L1 = pstGoal->m_fL1, L2 = pstGoal->m_fL2, D = pstGoal->m_fD;
    // Written as negated comparisons so that a NaN fails too. A distance of 0 gives no direction
    // from root to goal, and bones that are too short would upset the division by L1 and the
    // aiming.
    if (!(L1 > JOC_k_IkMinLength) || !(L2 > JOC_k_IkMinLength) || !(D > 0.0f)) return false;
    // A goal whose rows were parallel comes out of an orthonormalisation non-finite.
    if (!JOC_fn_bIkGoalUsable(&pstGoal->m_stMatrix)) return false;
    // Work on copies: a solve that fails leaves the pose as it was.
    MATH_st_Matrix root = pstWorkspace->m_astModel[poChain->m_ucRoot];
    MATH_st_Matrix mid = pstWorkspace->m_astModel[poChain->m_ucMid];
    MATH_st_Matrix end = pstWorkspace->m_astModel[poChain->m_ucEnd];
    const MATH_st_Matrix& G = pstGoal->m_stMatrix;
    const uint8_t selector = static_cast<uint8_t>((poChain->m_ucChainFlags & JOC_k_IkAxisMask) >> JOC_k_IkAxisShift);

    MATH_st_Vector rootScale, midScale;
    MATH_fn_vGetMatrixScale(&root, &rootScale);
    MATH_fn_vGetMatrixScale(&mid, &midScale);

    // Bend plane: its normal n and the bend direction b across the root-goal line.
    MATH_st_Vector n, b;
    if (poChain->m_ucChainFlags & JOC_k_IkBendPlane) {
        const MATH_st_Vector e = IkSub(end.T, root.T), m = IkSub(mid.T, root.T);
        // Keeps the bend the pose already has. For an end at (2,0,0) and a mid at (1,1,0) from the
        // root, n is (0,0,2) and b is (0,4,0), so b points to the side where the mid bone lies. A
        // straight chain makes n null, and the orthonormalisation below then refuses the solve.
        n = IkCross(e, m);
        b = IkCross(n, e);
    } else {
        const MATH_st_Vector d = IkSub(G.T, root.T);
        MATH_st_Vector p;
        switch (selector) {
        case 0: p = G.Y; break;
        case 1: p = IkScale(G.X, -1.0f); break;
        case 2: p = G.X; break;
        default: return false;   // selector 3 has no bend reference of its own
        }
        // Here an axis of the goal decides the side of the bend: b is the part of p that lies
        // across the root-goal line. If p runs along that line, n is null and the solve fails
        // below.
        n = IkCross(d, p);
        b = IkCross(n, d);
    }
    // P must stay on the root-goal line because the mid bone is placed along it. The choice of 1
    // lets the normal guide the frame, so Q is rebuilt inside the bend plane even when the goal
    // has left the old root-end line.
    MATH_st_Vector P = IkSub(G.T, root.T), Q = b, R = n;
    if (!JOC_fn_bOrthonormalizeAxes(&P, &Q, &R, 1)) return false;

    // The law of cosines gives the angle at the root. For lengths 3 and 4 and a distance of 5, it
    // is (25 + 9 - 16) / 30 = 0.6 with a sine of 0.8, so the mid bone sits 1.8 along P and 2.4
    // along Q, exactly 4 from the goal.
    float cosA = (pstGoal->m_fDSq + pstGoal->m_fL1Sq - pstGoal->m_fL2Sq) / (2.0f * D * L1);
    // At full stretch or full fold, rounding can push the cosine slightly past 1 or -1, which
    // would put a negative number under the square root.
    cosA = MATH_fn_fClamp(cosA, -1.0f, 1.0f);
    const float sinA = std::sqrt(std::fmax(0.0f, 1.0f - cosA * cosA));
    mid.T = IkAdd(root.T, IkAdd(IkScale(P, L1 * cosA), IkScale(Q, L1 * sinA)));

    MATH_st_Vector endPos;
    // The selector tells which bone axis runs along the chain. The end position is rebuilt from
    // the aimed axis and L2 instead of being copied from the goal, so the second bone keeps its
    // measured length.
    switch (selector) {
    case 0: {
        const MATH_st_Vector toGoal = IkSub(G.T, mid.T), toMid = IkSub(mid.T, root.T);
        if (!JOC_fn_bAimAxis(&mid.X, &toGoal, &mid.Y, &mid.Z)) return false;
        if (!JOC_fn_bAimAxis(&root.X, &toMid, &root.Y, &root.Z)) return false;
        endPos = IkAdd(mid.T, IkScale(mid.X, L2));
        break;
    }
    case 1: {
        const MATH_st_Vector fromGoal = IkSub(mid.T, G.T), toMid = IkSub(mid.T, root.T);
        if (!JOC_fn_bAimAxis(&mid.Z, &fromGoal, &mid.X, &mid.Y)) return false;
        if (!JOC_fn_bAimAxis(&root.Z, &toMid, &root.X, &root.Y)) return false;
        // The mid bone's Z was aimed away from the goal, hence the subtraction.
        endPos = IkSub(mid.T, IkScale(mid.Z, L2));
        break;
    }
    case 2: {
        const MATH_st_Vector toGoal = IkSub(G.T, mid.T), toMid = IkSub(mid.T, root.T);
        if (!JOC_fn_bAimAxis(&mid.Z, &toGoal, &mid.X, &mid.Y)) return false;
        if (!JOC_fn_bAimAxis(&root.Z, &toMid, &root.X, &root.Y)) return false;
        endPos = IkAdd(mid.T, IkScale(mid.Z, L2));
        break;
    }
    default: {
        // Reversed chains: the end hangs from the mid bone, the root stays.
        const MATH_st_Vector fromGoal = IkSub(mid.T, G.T), toRoot = IkSub(root.T, mid.T);
        if (!JOC_fn_bAimAxis(&end.X, &fromGoal, &end.Y, &end.Z)) return false;
        if (!JOC_fn_bAimAxis(&mid.X, &toRoot, &mid.Y, &mid.Z)) return false;
        // The end bone's own X, aimed from the goal to the mid bone, carries the second length
        // here. This case is reached just with JOC_k_IkBendPlane set, because the goal-axis switch
        // above has already turned selector 3 away.
        endPos = IkSub(mid.T, IkScale(end.X, L2));
        break;
    }
    }

    root.X.x *= rootScale.x;
    root.Y.y *= rootScale.y;
    root.Z.z *= rootScale.z;
    mid.X.x *= midScale.x;
    mid.Y.y *= midScale.y;
    mid.Z.z *= midScale.z;

    // The end's orientation: each axis the end flags name comes from the goal.
    const uint8_t endFlags = poChain->m_ucEndFlags & JOC_k_IkEndMask;
    MATH_st_Vector s;
    // The scale is read before the end matrix is overwritten, from the goal when the flags ask for
    // it and otherwise from the bone itself.
    MATH_fn_vGetMatrixScale((endFlags & JOC_k_IkEndScale) ? &G : &end, &s);
    MATH_st_Matrix Gr;
    MATH_fn_vGetOrthonormalRotation(&Gr, &G);
    MATH_st_Vector X = (endFlags & JOC_k_IkEndX) ? Gr.X : end.X;
    MATH_st_Vector Y = (endFlags & JOC_k_IkEndY) ? Gr.Y : end.Y;
    MATH_st_Vector Z = (endFlags & JOC_k_IkEndZ) ? Gr.Z : end.Z;
    // Mixing goal axes with bone axes can leave them out of square. The axis passed first keeps
    // its direction, and -1 picks the better guide of the other two. A false result can be
    // ignored, as the axes are then unchanged.
    switch (endFlags) {
    case 2: case 6: case 14: case 15: JOC_fn_bOrthonormalizeAxes(&X, &Y, &Z, -1); break;
    case 4: case 12: case 13: JOC_fn_bOrthonormalizeAxes(&Y, &Z, &X, -1); break;
    case 8: case 9: JOC_fn_bOrthonormalizeAxes(&Z, &X, &Y, -1); break;
    default: break;
    }
    if (endFlags != 0) {
        X.x *= s.x;
        Y.y *= s.y;
        Z.z *= s.z;
    }
    MATH_fn_vMatrixFromAxes(&end, &X, &Y, &Z, &endPos);

    pstWorkspace->m_astModel[poChain->m_ucRoot] = root;
    pstWorkspace->m_astModel[poChain->m_ucMid] = mid;
    pstWorkspace->m_astModel[poChain->m_ucEnd] = end;
    return true;
}

void JOC_fn_vRelocateControllerRef(JOC_cl_Ik2Bones** ppoChain) {
    // The pointer has to be adjusted before it is followed, since the chain's own Relocate is
    // called through the new address.
    MEM_fn_vRelocate(*ppoChain);
    if (MEM_fn_bShouldFollow(*ppoChain)) (*ppoChain)->Relocate();
}

// ---- The two-bone controller --------------------------------------------------------------------------
JOC_cl_Ik2Bones::JOC_cl_Ik2Bones() : m_ucEndFlags(0) { JOC_fn_vResetIk2BonesChain(this); }

JOC_cl_Ik2Bones::~JOC_cl_Ik2Bones() {
    // The order matters: the reset nulls the target pointer, and a counted reference not yet
    // released would be lost.
    JOC_fn_vClearIkTarget(this);
    JOC_fn_vResetIk2BonesChain(this);
}

void JOC_cl_Ik2Bones::Relocate() { MEM_fn_vRelocate(m_poTarget); }

void JOC_cl_Ik2Bones::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_fn_vMarkChainBones(this, pstWorkspace);
}

void JOC_cl_Ik2Bones::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    // Both numbers must be zero, so a chain whose fade-in has not yet raised the value stays
    // enabled.
    if (m_stWeight.m_fValue != 0.0f || m_stWeight.m_fTarget != 0.0f) m_ucFlags |= JOC_k_CtlEnabled;
    else m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}

void JOC_cl_Ik2Bones::SetWeight(float fTargetWeight, float fBlendTime) {
    JOC_cl_Controller::SetWeight(fTargetWeight, fBlendTime);
    m_ucFlags |= JOC_k_CtlEnabled;
}

void JOC_cl_Ik2Bones::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    if (!JOC_fn_bChainBonesValid(this, pstWorkspace)) return;
    // The goal blend reads the end bone and the measuring reads all three, so stale matrices would
    // give wrong lengths and a wrong starting pose.
    IkUpdateChain(pstWorkspace, this);
    JOC_st_IkGoal goal;
    if (!JOC_fn_bIk2BonesGoal(this, pstWorkspace, &goal)) return;
    IkMeasureAndClamp(this, pstWorkspace, &goal);
    if (std::fabs(goal.m_fL1) <= JOC_k_IkMinLength || std::fabs(goal.m_fL2) <= JOC_k_IkMinLength) return;
    // A failed solve leaves the three matrices unchanged, so they are not reported as written.
    if (JOC_fn_bSolveTwoBones(this, pstWorkspace, &goal)) IkMarkChainWritten(pstWorkspace, this);
}

// ---- The leg controller -----------------------------------------------------------------------------------
JOC_cl_IkLegs::JOC_cl_IkLegs()
    : m_poChainA(new JOC_cl_Ik2Bones),
      m_poChainB(new JOC_cl_Ik2Bones),
      m_ucPelvis(JOC_k_NoBone),
      m_ucLegFlags(JOC_k_LegResetPending),
      m_fOffsetA(0.0f),
      m_fOffsetB(0.0f),
      m_fPlantTime(0.0f),
      m_stPelvisCorrection{0.0f, 0.0f, 0.0f},
      m_stFade{0.0f, 0.0f, 0.0f},
      m_fFadeDuration(0.0f) {}

JOC_cl_IkLegs::~JOC_cl_IkLegs() {
    // The controller owns both chains, and deleting one also releases a target it has counted.
    delete m_poChainA;
    delete m_poChainB;
}

void JOC_cl_IkLegs::Relocate() {
    JOC_fn_vRelocateControllerRef(&m_poChainA);
    JOC_fn_vRelocateControllerRef(&m_poChainB);
}

void JOC_cl_IkLegs::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_fn_vMarkBoneUsed(pstWorkspace, m_ucPelvis);
    JOC_fn_vMarkChainBones(m_poChainA, pstWorkspace);
    JOC_fn_vMarkChainBones(m_poChainB, pstWorkspace);
}

void JOC_cl_IkLegs::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    // The chain weights carry the plant fade of each foot, apart from this controller's own
    // weight, and m_stFade carries the pelvis's return. Apply reads and restarts them but does not
    // advance them.
    m_poChainA->UpdateWeight(pstManager, fDt);
    m_poChainB->UpdateWeight(pstManager, fDt);
    JOC_fn_vBlendWeight(&m_stFade, fDt);
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    if (m_stWeight.m_fValue != 0.0f || m_stWeight.m_fTarget != 0.0f) m_ucFlags |= JOC_k_CtlEnabled;
    else m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}

void JOC_cl_IkLegs::SetWeight(float fTargetWeight, float fBlendTime) {
    JOC_cl_Controller::SetWeight(fTargetWeight, fBlendTime);
    m_ucFlags |= JOC_k_CtlEnabled;
}

void JOC_cl_IkLegs::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    JOC_st_PoseWorkspace* w = pstWorkspace;
    JOC_cl_Ik2Bones* A = m_poChainA;
    JOC_cl_Ik2Bones* B = m_poChainB;
    // All seven bones are needed, since the pelvis and both legs move together; a missing one
    // leaves the pose and the pending reset as they are.
    if (!JOC_fn_bIsBone(w, m_ucPelvis) || !JOC_fn_bChainBonesValid(A, w) || !JOC_fn_bChainBonesValid(B, w)) return;
    JOC_fn_bUpdateBoneMatrix(w, m_ucPelvis);
    IkUpdateChain(w, A);
    IkUpdateChain(w, B);
    if (m_ucLegFlags & JOC_k_LegResetPending) {
        m_ucLegFlags &= static_cast<uint8_t>(~JOC_k_LegResetPending);
        m_stPelvisCorrection = {0.0f, 0.0f, 0.0f};
        m_fFadeDuration = 0.0f;
    }

    // The feet in world space, raised by their offsets.
    MATH_st_Matrix FA, FB;
    // Planting works in world space, where a fixed foot stays on its spot while the object moves
    // on. The feet are read before the body is shifted below, so that shift does not enter the
    // goals.
    MATH_fn_vMulMatrixAffine(&FA, &w->m_astModel[A->m_ucEnd], w->m_pstObjectMatrix);
    MATH_fn_vMulMatrixAffine(&FB, &w->m_astModel[B->m_ucEnd], w->m_pstObjectMatrix);
    if (!JOC_fn_bIkGoalUsable(&FA) || !JOC_fn_bIkGoalUsable(&FB)) return;
    FA.T.z += m_fOffsetA;
    FB.T.z += m_fOffsetB;
    MATH_fn_vOrthonormalizeKeepScale(&FA);
    MATH_fn_vOrthonormalizeKeepScale(&FB);

    MATH_st_Matrix goalA, goalB;
    IkLegGoal(this, A, FA, JOC_k_LegPlantA, JOC_k_LegPlantedA, &goalA);
    IkLegGoal(this, B, FB, JOC_k_LegPlantB, JOC_k_LegPlantedB, &goalB);

    // The body rises by the feet's mean offset.
    const MATH_st_Vector h{0.0f, 0.0f, (m_fOffsetA + m_fOffsetB) * 0.5f};
    const uint8_t seven[7] = {m_ucPelvis, A->m_ucRoot, A->m_ucMid, A->m_ucEnd, B->m_ucRoot, B->m_ucMid, B->m_ucEnd};
    // Moving all seven bones by one vector leaves the bone lengths unchanged. With offsets of 4
    // and 2 the body rises by 3, so unplanted foot A must come up 1 relative to the body and foot
    // B must go down 1.
    for (uint8_t bone : seven) IkMoveBone(w, bone, h);

    JOC_st_IkGoal gA, gB;
    MATH_fn_vMulMatrixAffine(&gA.m_stMatrix, &goalA, &w->m_stWorldToObject);
    MATH_fn_vMulMatrixAffine(&gB.m_stMatrix, &goalB, &w->m_stWorldToObject);
    if (!JOC_fn_bIkGoalUsable(&gA.m_stMatrix) || !JOC_fn_bIkGoalUsable(&gB.m_stMatrix)) return;
    // Measured after the shift, because the distance to each goal depends on where the leg's root
    // now stands.
    IkMeasureAndClamp(B, w, &gB);
    IkMeasureAndClamp(A, w, &gA);

    if (gA.m_ucClamped || gB.m_ucClamped) {
        // A foot out of reach: the pelvis comes down by both overshoots, then fades back.
        m_stPelvisCorrection = IkAdd(gA.m_stOvershoot, gB.m_stOvershoot);
        // An overshoot points from the unreachable goal back toward the leg's root, so its
        // negative carries the body toward the goals.
        const MATH_st_Vector down = IkScale(m_stPelvisCorrection, -1.0f);
        for (uint8_t bone : seven) IkMoveBone(w, bone, down);
        // The roots have moved, so the earlier distances no longer hold. The correction was saved
        // beforehand because this call overwrites the overshoots.
        IkMeasureAndClamp(B, w, &gB);
        IkMeasureAndClamp(A, w, &gA);
        // The fade is restarted on each call where a foot is out of reach, so the return begins
        // once both goals can be reached. With a duration of 0 the value is cleared at once and no
        // return follows.
        m_stFade = {m_fFadeDuration, 0.0f, 1.0f};
        if (m_fFadeDuration == 0.0f) m_stFade.m_fValue = 0.0f;
    } else if (m_stFade.m_fValue > 0.0f) {
        // While the fade runs, part of the last correction remains: a correction of 8 at a fade
        // value of 0.25 still shifts the body by 2.
        const MATH_st_Vector down = IkScale(m_stPelvisCorrection, -m_stFade.m_fValue);
        for (uint8_t bone : seven) IkMoveBone(w, bone, down);
        IkMeasureAndClamp(B, w, &gB);
        IkMeasureAndClamp(A, w, &gA);
    }

    MATH_fn_vOrthonormalizeKeepScale(&gA.m_stMatrix);
    MATH_fn_vOrthonormalizeKeepScale(&gB.m_stMatrix);
    const bool okB = JOC_fn_bSolveTwoBones(B, w, &gB);
    const bool okA = JOC_fn_bSolveTwoBones(A, w, &gA);
    // The planted bits change just when both legs solve, so after a failure the same planting or
    // release is taken up again by the next Apply.
    if (!okA || !okB) return;
    // A foot counts as planted from now on exactly when planting was asked.
    uint8_t f = static_cast<uint8_t>(m_ucLegFlags & ~(JOC_k_LegPlantedA | JOC_k_LegPlantedB));
    if (f & JOC_k_LegPlantA) f |= JOC_k_LegPlantedA;
    if (f & JOC_k_LegPlantB) f |= JOC_k_LegPlantedB;
    m_ucLegFlags = f;
    // The solver does not mark bones itself, and the pelvis was shifted along with the legs, so
    // all seven are reported together here.
    for (uint8_t bone : seven) JOC_fn_vMarkBoneWritten(w, bone, JOC_k_WroteBoth);
}

// ---- The inert leg pair ---------------------------------------------------------------------------------
JOC_cl_IkLegs2::JOC_cl_IkLegs2()
    : m_poChainA(new JOC_cl_Ik2Bones), m_poChainB(new JOC_cl_Ik2Bones), m_aucBones{JOC_k_NoBone, JOC_k_NoBone, JOC_k_NoBone} {}

JOC_cl_IkLegs2::~JOC_cl_IkLegs2() {
    delete m_poChainA;
    delete m_poChainB;
}

void JOC_cl_IkLegs2::Relocate() {
    JOC_fn_vRelocateControllerRef(&m_poChainA);
    JOC_fn_vRelocateControllerRef(&m_poChainB);
}

// The pose is left alone, although MarkBones still asks for the bones and UpdateWeight still
// advances both chains.
void JOC_cl_IkLegs2::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace*) {}

void JOC_cl_IkLegs2::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* pstWorkspace) {
    for (uint8_t bone : m_aucBones) JOC_fn_vMarkBoneUsed(pstWorkspace, bone);
    JOC_fn_vMarkChainBones(m_poChainA, pstWorkspace);
    JOC_fn_vMarkChainBones(m_poChainB, pstWorkspace);
}

void JOC_cl_IkLegs2::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    // The chains are advanced by their owner, and each one sets its own enabled flag from its own
    // weight.
    m_poChainA->UpdateWeight(pstManager, fDt);
    m_poChainB->UpdateWeight(pstManager, fDt);
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    if (m_stWeight.m_fValue != 0.0f || m_stWeight.m_fTarget != 0.0f) m_ucFlags |= JOC_k_CtlEnabled;
    else m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}

void JOC_cl_IkLegs2::SetWeight(float fTargetWeight, float fBlendTime) {
    JOC_cl_Controller::SetWeight(fTargetWeight, fBlendTime);
    // Enables the pair at once; the next UpdateWeight turns it off again if both value and target
    // are zero.
    m_ucFlags |= JOC_k_CtlEnabled;
}
