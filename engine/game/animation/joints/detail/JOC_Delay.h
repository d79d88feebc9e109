#pragma once
// The delay controller: lets a bone lag behind its animated position, the
// more so the faster the object moves, optionally held within a box around
// the animated position in the bone's own frame.
#include <cstdint>

#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/foundation/math/MATH.h"

// Delay flags.
constexpr uint8_t JOC_k_DelayReset = 0x01;   // the next apply takes the previous position from the pose
constexpr uint8_t JOC_k_DelayBox = 0x02;
constexpr uint8_t JOC_k_DelayHistory = 5;

class JOC_cl_Delay : public JOC_cl_Controller {
public:
    JOC_cl_Delay();

    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    // The weight blend, then enabled while the weight or its target is not 0.
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;
    // The base operation, and the controller is enabled.
    void SetWeight(float fTargetWeight, float fBlendTime) override;

    uint8_t m_ucBone;                     // 255
    MATH_st_Vector m_stPrevious;          // the bone's object-space translation after the last apply
    MATH_st_Vector m_stBoxMax;            // (0, 0, 1), in the bone's frame
    MATH_st_Vector m_stBoxMin;            // (0, 0, 1)
    uint8_t m_ucDelayFlags;               // JOC_k_Delay*: reset pending at construction
    float m_fLagMoving;                   // lag when moving at the speed range or faster
    float m_fLagRest;                     // lag when the object does not move
    float m_fSpeedRange;                  // distance per frame at which the moving lag is reached
    MATH_st_Vector m_astHistory[JOC_k_DelayHistory];   // the object's last world positions, oldest first
    uint8_t m_ucHistoryCount;
};
