#pragma once
// The body look-at controller: turns a character's upper body about the
// object's vertical (Z) axis toward a horizontal look direction, sharing the
// turn between three levels of the spine: hips, spine (chest) and neck
// (head). Critically damped springs smooth each level's turn, soft limits
// keep the neck from turning too far from the chest and the chest from the
// hips, and the hips stay within a maximum yaw. Bones between two levels get
// graded turns.
#include <cstdint>

#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/foundation/math/MATH.h"

// One smoothed value: x moves toward a target with velocity v, stiffness k
// and damping c.
struct JOC_st_Spring {
    float m_fX;
    float m_fV;
    float m_fK;
    float m_fC;
};

constexpr float JOC_k_BodyHipsMaxYaw = 0.7853982f;   // pi / 4

class JOC_cl_BodyLookAt : public JOC_cl_Controller {
public:
    JOC_cl_BodyLookAt(uint8_t ucHips, uint8_t ucSpine, uint8_t ucNeck);

    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    // The neck and its ancestors up to the hips.
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    // The weight blend, then enabled while the weight is above 0. The weight
    // has no other effect: the controller acts fully whenever it is eligible.
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;

    uint8_t m_ucHips;                 // lowest level, an ancestor of the spine
    uint8_t m_ucSpine;                // an ancestor of the neck
    uint8_t m_ucNeck;
    MATH_st_Vector m_stLookDirection; // world space; only its horizontal part counts
    float m_fHipsShare;               // 0.35
    float m_fSpineShare;              // 0.35
    float m_fNeckShare;               // 1.0
    float m_fHipsMaxYaw;              // radians, pi / 4
    JOC_st_Spring m_stHipsSpring;
    JOC_st_Spring m_stSpineSpring;
    JOC_st_Spring m_stNeckSpring;
    JOC_st_Spring m_stLimitSpring;    // smooths the hips' maximum yaw; starts at pi / 4
};

// One step of a spring toward the target; dt below 0.000001 counts as
// 0.000001, and the stiffness and damping are limited so the step is stable.
void JOC_fn_vStepSpring(JOC_st_Spring* pstSpring, float fTarget, float fDt);
// sign(x) × m × (1 − 1 ÷ (|x| ÷ m + 1)): like x near 0, approaches ±m.
float JOC_fn_fSaturate(float fX, float fMax);
// a up to the knee, then approaching max without reaching it.
float JOC_fn_fSoftLimit(float fA, float fKnee, float fMax);
// The bone's facing (its Y axis row) without its Z component, normalised.
// False, with out null, when the bone faces straight up or down.
bool JOC_fn_bHorizontalForward(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone, MATH_st_Vector* pstOut);
// The turns of this frame from the three levels' horizontal facings (hips,
// spine, neck) and the horizontal unit target direction, all in object
// space; advances the controller's springs by dt.
void JOC_fn_vBodyLookAtTurns(JOC_cl_BodyLookAt* poController, const MATH_st_Vector* pstHips,
                             const MATH_st_Vector* pstSpine, const MATH_st_Vector* pstNeck,
                             const MATH_st_Vector* pstTarget, float fDt, float* pfHips, float* pfSpine,
                             float* pfNeck);
// The turns of this frame read from the workspace. False, with the springs
// left as they were, when the look direction has no horizontal part or one
// of the three bones has no horizontal facing: the pose then stays as
// animated.
bool JOC_fn_bBodyLookAtAngles(JOC_cl_BodyLookAt* poController, JOC_st_PoseWorkspace* pstWorkspace, float fDt,
                              float* pfHips, float* pfSpine, float* pfNeck);
// Turns the bones from the from bone up its parent chain to the stop bone
// (excluded): the k-th bone walked by a − k × (a − b) ÷ n, n counting both
// ends. Nothing is turned when the stop bone is not an ancestor.
void JOC_fn_vDistributeYaw(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucFrom, uint8_t ucStop, float fA, float fB);
