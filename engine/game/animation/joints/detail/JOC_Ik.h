#pragma once
// Two-bone chains solved analytically: the two-bone controller, the leg
// controller that plants feet and lowers the pelvis when a foot is out of
// reach, and the inert leg pair. The centre-of-mass controllers, which reuse
// the chain, are in JOC_Com.h.
#include <cstdint>

#include "engine/game/animation/joints/detail/JOC_Controller.h"

struct OBJ_cl_GameObject;

// Chain flags.
constexpr uint8_t JOC_k_IkBlendGoal = 0x01;    // blend the goal with the end's own matrix by the weight
constexpr uint8_t JOC_k_IkWeakTarget = 0x02;   // the target object holds no counted reference
constexpr uint8_t JOC_k_IkAxisMask = 0x0C;     // axis selector, 0 to 3
constexpr uint8_t JOC_k_IkAxisShift = 2;
constexpr uint8_t JOC_k_IkBendPlane = 0x10;    // bend in the chain's current plane
// End flags (low four bits).
constexpr uint8_t JOC_k_IkEndScale = 0x01;     // the end takes the goal's axis lengths
constexpr uint8_t JOC_k_IkEndX = 0x02;         // the end's X axis from the goal
constexpr uint8_t JOC_k_IkEndY = 0x04;
constexpr uint8_t JOC_k_IkEndZ = 0x08;
constexpr uint8_t JOC_k_IkEndMask = 0x0F;
// Chains whose bones lie closer than this are left as animated.
constexpr float JOC_k_IkMinLength = 0.001f;

// One solve's work record.
struct JOC_st_IkGoal {
    MATH_st_Matrix m_stMatrix;     // the goal in object space
    float m_fL1, m_fL1Sq;          // root to mid
    float m_fL2, m_fL2Sq;          // mid to end
    float m_fD, m_fDSq;            // root to goal
    MATH_st_Vector m_stOvershoot;  // how far a clamp moved the goal
    uint8_t m_ucClamped;
};

class JOC_cl_Ik2Bones : public JOC_cl_Controller {
public:
    JOC_cl_Ik2Bones();
    ~JOC_cl_Ik2Bones() override;
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;
    void SetWeight(float fTargetWeight, float fBlendTime) override;

    MATH_st_Matrix m_stGoal;          // world space; replaced from the target every frame
    OBJ_cl_GameObject* m_poTarget;    // when set, the goal is this object's target bone
    uint8_t m_ucTargetBone;
    uint8_t m_ucRoot;
    uint8_t m_ucMid;
    uint8_t m_ucEnd;
    uint8_t m_ucChainFlags;
    uint8_t m_ucEndFlags;
};

class JOC_cl_IkLegs : public JOC_cl_Controller {
public:
    JOC_cl_IkLegs();
    ~JOC_cl_IkLegs() override;
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;
    void SetWeight(float fTargetWeight, float fBlendTime) override;

    JOC_cl_Ik2Bones* m_poChainA;     // owned
    JOC_cl_Ik2Bones* m_poChainB;     // owned
    uint8_t m_ucPelvis;
    uint8_t m_ucLegFlags;            // JOC_k_Leg*
    float m_fOffsetA;                // added to each foot's height
    float m_fOffsetB;
    float m_fPlantTime;
    MATH_st_Vector m_stPelvisCorrection;
    JOC_st_Blend m_stFade;           // share of the correction still applied
    float m_fFadeDuration;
};
// Leg flags.
constexpr uint8_t JOC_k_LegPlantA = 0x01;
constexpr uint8_t JOC_k_LegPlantedA = 0x02;
constexpr uint8_t JOC_k_LegPlantB = 0x04;
constexpr uint8_t JOC_k_LegPlantedB = 0x08;
constexpr uint8_t JOC_k_LegResetPending = 0x10;

// Configured by its natives; changes no bone.
class JOC_cl_IkLegs2 : public JOC_cl_Controller {
public:
    JOC_cl_IkLegs2();
    ~JOC_cl_IkLegs2() override;
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;
    void SetWeight(float fTargetWeight, float fBlendTime) override;

    JOC_cl_Ik2Bones* m_poChainA;     // owned
    JOC_cl_Ik2Bones* m_poChainB;     // owned
    uint8_t m_aucBones[3];
};

// ---- The chain ------------------------------------------------------------------------------
// Goal identity, no target, no bones, chain flags 0x11, end flags' low four
// bits set (the high four kept).
void JOC_fn_vResetIk2BonesChain(JOC_cl_Ik2Bones* poChain);
// Replaces the target (releasing the old one unless it was held weakly);
// a weak target gets no counted reference. The object must not be null.
void JOC_fn_vSetIkTarget(JOC_cl_Ik2Bones* poChain, OBJ_cl_GameObject* poObject, uint8_t ucBone, bool bWeak);
// Releases the target unless it was held weakly, and clears it.
void JOC_fn_vClearIkTarget(JOC_cl_Ik2Bones* poChain);
// The goal in object space, blended with the end's matrix when the chain asks.
// False when the target's bone cannot be read this frame or the goal has no
// usable frame (non-finite, or a null axis row): the chain then stays as
// animated.
bool JOC_fn_bIk2BonesGoal(JOC_cl_Ik2Bones* poChain, JOC_st_PoseWorkspace* pstWorkspace, JOC_st_IkGoal* pstGoal);
void JOC_fn_vMeasureChain(const JOC_cl_Ik2Bones* poChain, const JOC_st_PoseWorkspace* pstWorkspace,
                          JOC_st_IkGoal* pstGoal);
// Pulls a goal out of reach onto the reach sphere (clamped, with the
// overshoot), or one too close out to the inner sphere.
void JOC_fn_vClampGoal(const JOC_cl_Ik2Bones* poChain, const JOC_st_PoseWorkspace* pstWorkspace,
                       JOC_st_IkGoal* pstGoal);
// Bends the chain so that its end reaches the goal. On failure the three
// model matrices are left exactly as they were.
bool JOC_fn_bSolveTwoBones(const JOC_cl_Ik2Bones* poChain, JOC_st_PoseWorkspace* pstWorkspace,
                           const JOC_st_IkGoal* pstGoal);
// Builds an orthonormal frame from three axes; choice -1 keeps whichever of
// Q and R is less parallel to P, 0 keeps Q, any other R. False, with the axes
// unchanged, when an axis is null or the frame collapses.
bool JOC_fn_bOrthonormalizeAxes(MATH_st_Vector* pstP, MATH_st_Vector* pstQ, MATH_st_Vector* pstR, int32_t lChoice);
// Whether a matrix can serve as a goal: finite, with three non-null axis rows.
bool JOC_fn_bIkGoalUsable(const MATH_st_Matrix* pstMatrix);
// Marks the chain's three bones used.
void JOC_fn_vMarkChainBones(const JOC_cl_Ik2Bones* poChain, JOC_st_PoseWorkspace* pstWorkspace);
// Whether the chain's three bones are bones of the bound skeleton.
bool JOC_fn_bChainBonesValid(const JOC_cl_Ik2Bones* poChain, const JOC_st_PoseWorkspace* pstWorkspace);
// The compaction step of an owned chain pointer: translates it and relocates
// the chain it points to.
void JOC_fn_vRelocateControllerRef(JOC_cl_Ik2Bones** ppoChain);
