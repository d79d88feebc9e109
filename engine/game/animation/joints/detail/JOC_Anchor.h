#pragma once
// The anchor controller: makes another game object follow a bone of the
// controller's object (or the object itself). Every frame it places the
// target object, one of the target's effect components, or a chosen bone of
// the target at the bone's world matrix, optionally through an offset
// matrix. It writes nothing into its own object's pose. The anchor holds one
// counted reference on its target and releases it when it is destroyed.
#include <cstdint>

#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/foundation/math/MATH.h"

// Anchor flags.
constexpr uint8_t JOC_k_AnchorOffset = 0x01;        // the offset matrix comes before the bone's matrix
constexpr uint8_t JOC_k_AnchorTargetIndex = 0x02;   // place the target's effect component or bone
constexpr uint8_t JOC_k_AnchorPositionOnly = 0x04;

class JOC_cl_Anchor : public JOC_cl_Controller {
public:
    // Acts also when its object's pose was not evaluated, and stays disabled
    // until it has a target.
    JOC_cl_Anchor();
    ~JOC_cl_Anchor() override;

    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    bool AppliesToGroupMember() const override;

    // Nothing when the object is the current target; otherwise the old
    // target is released and the new one held, and the controller is
    // enabled, or disabled for null.
    void SetTarget(OBJ_cl_GameObject* poTarget);

    OBJ_cl_GameObject* m_poTarget;   // counted reference
    MATH_st_Matrix m_stOffset;       // identity
    uint8_t m_ucBone;                // 255: the object's own world matrix
    uint8_t m_ucTargetIndex;         // effect component index or the target's bone
    uint8_t m_ucAnchorFlags;         // JOC_k_Anchor*
};
