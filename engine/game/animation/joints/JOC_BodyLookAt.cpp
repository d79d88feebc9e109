/*
 * Turns hips, spine and neck about the vertical so that a body faces a look direction. Apply
 * checks that the three bones form one chain, flattens their facings and the direction to the
 * horizontal, and derives one angle for each level. Those angles pass through springs and soft
 * limits and are then spread over the bones between the levels. Each angle is a bone's whole turn
 * in object space, not an addition to its parent's. The springs live in the controller and carry
 * the motion from one call to the next, so the angles must be computed once per update.
 */
#include "engine/game/animation/joints/detail/JOC_BodyLookAt.h"

#include <cmath>

#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/math/MATH.h"

namespace {

constexpr float bla_kHalfPi = 1.5707964f;
constexpr float bla_kQuarterPi = 0.7853982f;
// The knees are where the soft limits begin to bend an angle: 72 degrees of the neck's 90, and
// 40.5 degrees of the chest's 45.
constexpr float bla_kNeckKnee = 1.2566371f;    // 0.4 pi
constexpr float bla_kChestKnee = 0.70685834f;  // 0.225 pi
constexpr float bla_kMaxFrameTime = 0.2f;

// Signed angle about Z from a to b (both horizontal and of unit length):
// negative when their cross product points down.
float bla_SignedAngle(const MATH_st_Vector* a, const MATH_st_Vector* b) {
    // Rounding can push the dot product of two unit vectors slightly past 1, for which the arc
    // cosine is NaN.
    const float angle = std::acos(MATH_fn_fClamp(MATH_fn_fDotProduct(a, b), -1.0f, 1.0f));
    return (a->x * b->y - a->y * b->x) < 0.0f ? -angle : angle;
}

// What lies beyond [-limit, limit].
float bla_Excess(float x, float limit) { return x - MATH_fn_fClamp(x, -limit, limit); }

void bla_SetSpring(JOC_st_Spring* s, float k) {
    s->m_fK = k;
    // Critical damping for a unit mass, the fastest approach without swinging past. For k = 30 the
    // damping is about 10.95.
    s->m_fC = 2.0f * std::sqrt(k);
}

// Walks at most one step per possible bone so that a damaged parent table
// cannot loop.
bool bla_IsAncestorOrSelf(JOC_st_PoseWorkspace* w, uint8_t from, uint8_t stop, uint32_t* count) {
    // Counts both ends, so a bone that is its own stop gives 1 and a chain with one bone in
    // between gives 3. The count is left unset when stop is not found.
    uint32_t n = 1;
    for (uint8_t b = from; JOC_fn_bIsBone(w, b) && n <= JOC_k_WorkspaceBones; b = JOC_fn_ucGetParentBone(w, b), ++n) {
        if (b == stop) {
            *count = n;
            return true;
        }
    }
    return false;
}

}  // namespace

// ---- Springs and limits -----------------------------------------------------------------------
void JOC_fn_vStepSpring(JOC_st_Spring* s, float fTarget, float fDt) {
    const float a = fDt > 0.000001f ? fDt : 0.000001f;
    // These bounds keep long steps stable: the pull covers at most the whole distance to the
    // target, and damping can stop the velocity but not reverse it.
    const float k = MATH_fn_fClamp(s->m_fK, 0.0f, 1.0f / (a * a));
    const float c = MATH_fn_fClamp(s->m_fC, 0.0f, 1.0f / a);
    const float u = s->m_fV - a * c * s->m_fV;
    float h = s->m_fX + a * u;
    h = h + a * a * k * (fTarget - h);
    s->m_fV = (h - s->m_fX) / a;
    s->m_fX = h;
}

float JOC_fn_fSaturate(float fX, float fMax) {
    // Without room above zero there is nothing to return, and the division below would fail.
    if (fX == 0.0f || fMax <= 0.0f) return 0.0f;
    // Grows like fX near zero and approaches fMax without passing it; an input equal to fMax gives
    // half of fMax.
    return MATH_fn_fSign(fX) * fMax * (1.0f - 1.0f / (std::fabs(fX) / fMax + 1.0f));
}

float JOC_fn_fSoftLimit(float fA, float fKnee, float fMax) {
    if (std::fabs(fA) <= fKnee) return fA;
    // Saturates only the part beyond the knee, so the curve has no jump or kink there. With a knee
    // of 1 and a maximum of 2, an input of 2 becomes 1 + 0.5 = 1.5.
    return MATH_fn_fSign(fA) * (fKnee + JOC_fn_fSaturate(std::fabs(fA) - fKnee, fMax - fKnee));
}

// ---- The turns ----------------------------------------------------------------------------------
bool JOC_fn_bHorizontalForward(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone, MATH_st_Vector* pstOut) {
    // Cleared first, so a caller that gets false holds a zero vector. The bone's Y row is taken as
    // its facing.
    MATH_fn_vSetNull(pstOut);
    if (!JOC_fn_bIsBone(pstWorkspace, ucBone)) return false;
    MATH_st_Vector f = pstWorkspace->m_astModel[ucBone].Y;
    f.z = 0.0f;
    // A bone facing straight up has no horizontal facing; normalising it
    // would spread NaN into every turn.
    if (MATH_fn_fMaxAbsComponent(&f) <= 0.000001f) return false;
    MATH_fn_vNormalizeInPlace(&f);
    *pstOut = f;
    return true;
}

void JOC_fn_vBodyLookAtTurns(JOC_cl_BodyLookAt* c, const MATH_st_Vector* pstHips, const MATH_st_Vector* pstSpine,
                             const MATH_st_Vector* pstNeck, const MATH_st_Vector* pstTarget, float fDt, float* pfHips,
                             float* pfSpine, float* pfNeck) {
    // Angles are chained from hips to spine to neck, so a3 + a1 below is the hips' angle to the
    // target and a3 - a2 the neck's.
    const float a1 = bla_SignedAngle(pstHips, pstSpine);
    const float a2 = bla_SignedAngle(pstSpine, pstNeck);
    const float a3 = bla_SignedAngle(pstSpine, pstTarget);

    // Wanted turns, then the hard bounds in this order: the neck at most a
    // quarter turn beyond the chest, the chest at most pi / 4 beyond the
    // hips, the hips within their maximum yaw.
    float H = (a3 + a1) * c->m_fHipsShare;
    float S = a3 * c->m_fSpineShare;
    float N = (a3 - a2) * c->m_fNeckShare;
    // The first two corrections run upwards to downwards: a neck too far ahead pulls the chest,
    // and the chest pulls the hips. With a1 = a2 = 0, N = 3.0 and S = 1.05, the neck is 1.95
    // ahead, 0.38 too much, so S becomes 1.43. After the hips are clamped, the last two take back
    // from chest and neck what the hips could not give.
    S = S + bla_Excess(N + a2 - S, bla_kHalfPi);
    H = H + bla_Excess(a1 + S - H, bla_kQuarterPi);
    H = MATH_fn_fClamp(H, -c->m_fHipsMaxYaw, c->m_fHipsMaxYaw);
    S = S - bla_Excess(a1 + S - H, bla_kQuarterPi);
    N = N - bla_Excess(N + a2 - S, bla_kHalfPi);

    bla_SetSpring(&c->m_stHipsSpring, 30.0f);
    bla_SetSpring(&c->m_stSpineSpring, 30.0f);
    bla_SetSpring(&c->m_stNeckSpring, 60.0f);
    bla_SetSpring(&c->m_stLimitSpring, 30.0f);
    JOC_fn_vStepSpring(&c->m_stHipsSpring, H, fDt);
    JOC_fn_vStepSpring(&c->m_stSpineSpring, S, fDt);
    JOC_fn_vStepSpring(&c->m_stNeckSpring, N, fDt);
    // The yaw limit is sprung too, so a changed maximum moves the hips gradually.
    JOC_fn_vStepSpring(&c->m_stLimitSpring, c->m_fHipsMaxYaw, fDt);
    const float A = c->m_stHipsSpring.m_fX;
    const float B = c->m_stSpineSpring.m_fX;
    const float C = c->m_stNeckSpring.m_fX;
    const float D = c->m_stLimitSpring.m_fX;

    // The springs ease separately and at different rates, so their values can break bounds that
    // their targets kept. The relative angles are therefore limited again, softly.
    const float v = C + a2 - B;   // the neck's turn relative to the chest
    const float r = JOC_fn_fSoftLimit(v, bla_kNeckKnee, bla_kHalfPi);
    const float w = B + a1 - A;   // the chest's turn relative to the hips
    const float e2 = w - JOC_fn_fSoftLimit(w, bla_kChestKnee, bla_kQuarterPi);
    const float r3 = JOC_fn_fSoftLimit(A, 0.95f * D, D);
    // What the hips lose is also taken from spine and neck, and what the chest loses from the
    // neck. Each level thus keeps its limited angle to the one below: the results differ by
    // exactly r at the neck and by the soft-limited w at the chest.
    const float e3 = A - r3;

    *pfHips = r3;
    *pfSpine = B - e2 - e3;
    *pfNeck = C - (v - r) - e2 - e3;
}

bool JOC_fn_bBodyLookAtAngles(JOC_cl_BodyLookAt* c, JOC_st_PoseWorkspace* w, float fDt, float* pfHips,
                              float* pfSpine, float* pfNeck) {
    *pfHips = *pfSpine = *pfNeck = 0.0f;
    JOC_fn_bUpdateBoneMatrix(w, c->m_ucNeck);
    JOC_fn_bUpdateBoneMatrix(w, c->m_ucSpine);
    JOC_fn_bUpdateBoneMatrix(w, c->m_ucHips);
    MATH_st_Vector f0, f1, f2;
    if (!JOC_fn_bHorizontalForward(w, c->m_ucHips, &f0) || !JOC_fn_bHorizontalForward(w, c->m_ucSpine, &f1) ||
        !JOC_fn_bHorizontalForward(w, c->m_ucNeck, &f2))
        return false;

    MATH_st_Vector t;
    MATH_fn_vRotateVector(&t, &w->m_stWorldToObject, &c->m_stLookDirection);
    t.z = 0.0f;
    // A zero look direction, which the constructor sets, or a vertical one ends here, before the
    // springs are stepped.
    if (!(MATH_fn_fMaxAbsComponent(&t) > 0.000001f)) return false;   // also refuses NaN
    MATH_fn_vNormalizeInPlace(&t);
    JOC_fn_vBodyLookAtTurns(c, &f0, &f1, &f2, &t, fDt, pfHips, pfSpine, pfNeck);
    return true;
}

void JOC_fn_vDistributeYaw(JOC_st_PoseWorkspace* w, uint8_t ucFrom, uint8_t ucStop, float fA, float fB) {
    uint32_t n = 0;
    if (!bla_IsAncestorOrSelf(w, ucFrom, ucStop, &n)) return;
    // For fA = 0.9, fB = 0.3 and one bone between the ends, n is 3 and the step 0.2: ucFrom turns
    // by 0.9 and the next bone by 0.7. The stop bone is not turned here; Apply handles it in its
    // next step.
    const float step = (fA - fB) / static_cast<float>(n);
    uint32_t k = 0;
    for (uint8_t b = ucFrom; b != ucStop; b = JOC_fn_ucGetParentBone(w, b), ++k) {
        JOC_fn_bUpdateBoneMatrix(w, b);
        MATH_fn_vRotateMatrixZ(&w->m_astModel[b], fA - static_cast<float>(k) * step);
        JOC_fn_vMarkBoneWritten(w, b, JOC_k_WroteRotation);
    }
}

// ---- The controller ---------------------------------------------------------------------------
JOC_cl_BodyLookAt::JOC_cl_BodyLookAt(uint8_t ucHips, uint8_t ucSpine, uint8_t ucNeck)
    : m_ucHips(ucHips),
      m_ucSpine(ucSpine),
      m_ucNeck(ucNeck),
      m_stLookDirection{0.0f, 0.0f, 0.0f},
      m_fHipsShare(0.35f),
      m_fSpineShare(0.35f),
      m_fNeckShare(1.0f),
      m_fHipsMaxYaw(JOC_k_BodyHipsMaxYaw),
      m_stHipsSpring{0.0f, 0.0f, 0.0f, 0.0f},
      m_stSpineSpring{0.0f, 0.0f, 0.0f, 0.0f},
      m_stNeckSpring{0.0f, 0.0f, 0.0f, 0.0f},
      m_stLimitSpring{JOC_k_BodyHipsMaxYaw, 0.0f, 0.0f, 0.0f} {}

void JOC_cl_BodyLookAt::Relocate() {}

void JOC_cl_BodyLookAt::UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) {
    JOC_cl_Controller::UpdateWeight(pstManager, fDt);
    if (Weight() > 0.0f) m_ucFlags |= JOC_k_CtlEnabled;
    else m_ucFlags &= static_cast<uint8_t>(~JOC_k_CtlEnabled);
}

void JOC_cl_BodyLookAt::MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    uint32_t steps = 0;
    // Marks the chain from neck to hips. The step count ends the walk when a damaged parent table
    // loops and the hips are not met.
    for (uint8_t b = m_ucNeck; JOC_fn_bIsBone(w, b) && steps < JOC_k_WorkspaceBones;
         b = JOC_fn_ucGetParentBone(w, b), ++steps) {
        JOC_fn_vMarkBoneUsed(w, b);
        if (b == m_ucHips) break;
    }
}

void JOC_cl_BodyLookAt::Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) {
    if (!JOC_fn_bIsBone(w, m_ucHips) || !JOC_fn_bIsBone(w, m_ucSpine) || !JOC_fn_bIsBone(w, m_ucNeck)) return;
    // The three levels must form one chain; otherwise nothing is turned.
    uint32_t n = 0;
    if (!bla_IsAncestorOrSelf(w, m_ucNeck, m_ucSpine, &n) || !bla_IsAncestorOrSelf(w, m_ucSpine, m_ucHips, &n)) return;

    // Without a timer the step is zero, which the spring raises to a tiny positive value before
    // dividing by it.
    float dt = TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f;
    if (dt > bla_kMaxFrameTime) dt = bla_kMaxFrameTime;
    float hips, spine, neck;
    if (!JOC_fn_bBodyLookAtAngles(this, w, dt, &hips, &spine, &neck)) return;
    JOC_fn_vDistributeYaw(w, m_ucNeck, m_ucSpine, neck, spine);
    JOC_fn_vDistributeYaw(w, m_ucSpine, m_ucHips, spine, hips);
    if (std::fabs(hips) >= 0.0001f) {
        JOC_fn_bUpdateBoneMatrix(w, m_ucHips);
        MATH_fn_vRotateMatrixZ(&w->m_astModel[m_ucHips], hips);
        JOC_fn_vMarkBoneWritten(w, m_ucHips, JOC_k_WroteRotation);
    }
}
