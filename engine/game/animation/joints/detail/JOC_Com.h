#pragma once
// Centre-of-mass controllers: the balance controller that shifts the pelvis
// over the feet and re-solves both legs with the feet kept in place, and the
// two inert classes that only hold what their natives write.
#include <cstdint>

#include "engine/game/animation/joints/detail/JOC_Ik.h"

// Balance flags.
constexpr uint8_t JOC_k_ComResetPending = 0x01;
constexpr uint8_t JOC_k_ComPelvisFrame = 0x02;   // the correction is worked out in the pelvis's frame

class JOC_cl_COM : public JOC_cl_Controller {
public:
    JOC_cl_COM();
    ~JOC_cl_COM() override;
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;
    void SetWeight(float fTargetWeight, float fBlendTime) override;

    JOC_cl_Ik2Bones* m_poChainA;     // owned; reversed legs: root on the foot side, end on the hip side
    JOC_cl_Ik2Bones* m_poChainB;     // owned
    uint8_t m_ucPelvis;
    uint8_t m_ucSupportA;            // the support point is the midpoint of these two bones
    uint8_t m_ucSupportB;
    uint8_t m_ucBalanceFlags;        // JOC_k_Com*
    float m_fGain;
    float m_fNeutralDistance;        // horizontal distance at which the height is kept
    float m_afFactors[3];            // along the support axis, across it, height
    MATH_st_Vector m_stPelvisCorrection;
};

// Created by its native; changes no bone.
class JOC_cl_ComputeCOM : public JOC_cl_Controller {
public:
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
};

// What the walk natives write for one foot.
struct JOC_st_WalkFoot {
    MATH_st_Vector m_stVector;
};

// Holds its bones and foot records; changes no bone.
class JOC_cl_WalkController : public JOC_cl_Controller {
public:
    JOC_cl_WalkController();
    void Relocate() override;
    void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) override;
    void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt) override;

    uint8_t m_aucBones[5];
    JOC_st_WalkFoot m_astFeet[2];
    uint8_t m_ucRotationAxis;
    float m_fRotationAngle;
};
