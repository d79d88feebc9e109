#pragma once
// Controllers that change the rotation of one bone: a copy of another bone's
// rotation, an axis aimed at another bone of the same skeleton, an axis aimed
// at a point in the world or on other objects (optionally inside a cone), and
// the twist between two bones shared out over a third.
#include <cstdint>

#include "engine/game/animation/joints/detail/JOC_Controller.h"
#include "engine/foundation/math/MATH.h"

// Aim selectors: bits 0-1 the aimed axis (0 X, 1 Y, 2 Z; 3 none), bit 2 of
// the internal look-at aims the negative axis.
constexpr uint8_t JOC_k_AimAxisMask = 0x03;
constexpr uint8_t JOC_k_AimNegative = 0x04;
// Look-at selector bits above the two axes.
constexpr uint8_t JOC_k_LookWeak0 = 0x10;      // target 0 held without a count
constexpr uint8_t JOC_k_LookWeak1 = 0x20;
constexpr uint8_t JOC_k_LookLimited = 0x40;    // the last apply was limited by the cone
constexpr uint8_t JOC_k_LookConeOn = 0x80;

class JOC_cl_CopyRot : public JOC_cl_Controller {
public:
    JOC_cl_CopyRot(uint8_t ucDestination, uint8_t ucSource);
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;

    uint8_t m_ucDestination;
    uint8_t m_ucSource;
};

class JOC_cl_InternalLookAt : public JOC_cl_Controller {
public:
    JOC_cl_InternalLookAt();
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;

    uint8_t m_ucSelector;      // 0
    uint8_t m_ucBone;          // 255
    uint8_t m_ucTargetBone;    // 255
};

class JOC_cl_LookAt : public JOC_cl_Controller {
public:
    JOC_cl_LookAt();
    ~JOC_cl_LookAt() override;
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;

    uint8_t m_ucSelector;                 // 1: aim Y, second X
    uint8_t m_ucBone;                     // 255
    MATH_st_Vector m_astPoints[2];        // world positions, or in the target object's frame
    OBJ_cl_GameObject* m_apoTargets[2];   // null
    float m_fLimitAngle;                  // half-angle of the cone, pi
    MATH_st_Quaternion m_stRestRotation;  // turns the cone's axis; identity
    JOC_st_Blend m_stTargetBlend;         // value = share of target 0; {0, 1, 1}
};

class JOC_cl_Twist : public JOC_cl_Controller {
public:
    JOC_cl_Twist(uint8_t ucTwisted, uint8_t ucTarget, uint8_t ucReference);
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;

    uint8_t m_ucTwisted;      // 255
    uint8_t m_ucReference;    // 255
    uint8_t m_ucTarget;       // 255
    uint8_t m_ucAxis;         // 0 X, 1 Y, 2 Z
    float m_fFactor;          // 1 keeps the reference's twist, 0 takes the target's whole twist
};

// The object-space matrix of look-at target k: identity rotation, the target
// point (through the target object's world matrix when it has one) brought
// into object space.
void JOC_fn_vGetLookAtTarget(const JOC_cl_LookAt* poLookAt, uint32_t ulTarget, const MATH_st_Matrix* pstWorldToObject,
                             MATH_st_Matrix* pstOut);
// Keeps D inside the cone around the axis row a (in the parent's frame,
// turned by the rest rotation); true when D was moved onto the cone.
bool JOC_fn_bLimitToCone(const JOC_cl_LookAt* poLookAt, MATH_st_Vector* pstDirection, const MATH_st_Vector* pstAxisRow,
                         const MATH_st_Matrix* pstParent);
// Point k; with detach (or without a target object) the object is dropped.
void JOC_fn_vSetLookAtPoint(JOC_cl_LookAt* poLookAt, uint32_t ulTarget, const MATH_st_Vector* pstPoint, bool bDetach);
// Object k (null disables the controller); weak holds it without a count.
void JOC_fn_vSetLookAtObject(JOC_cl_LookAt* poLookAt, uint32_t ulTarget, OBJ_cl_GameObject* poObject, bool bWeak);
