#pragma once
// The animation component of a game object: what it plays (one animation-set
// list or one action bank), its action-graph binding, the outputs of its last
// step, its scheduling and level-of-detail state, and its links to joint
// controllers, requests and its animation group.
#include <cstdint>

#include "engine/game/animation/detail/ACT_Binding.h"
#include "engine/foundation/math/MATH.h"

struct ACT_st_AnimSetList;
struct ACT_st_ActionBank;
struct ACT_st_AnimGroup;
struct ACT_st_ProceduralRecord;
struct GFX_st_Visual;
struct GRO_st_Model;
struct GRO_st_Skeleton;
struct GRO_st_SkeletonNode;

constexpr uint32_t ACT_k_ExtraTransforms = 8;

// State flags.
constexpr uint16_t ACT_k_StateBackwards = 0x0001;
constexpr uint16_t ACT_k_StateInitial = 0x0002;
constexpr uint16_t ACT_k_StateExcluded = 0x0008;
constexpr uint16_t ACT_k_StateAlways4 = 0x0010;
constexpr uint16_t ACT_k_StateAlways5 = 0x0020;
constexpr uint16_t ACT_k_StateAnimated = 0x0040;
constexpr uint16_t ACT_k_StateNeedsGraph = 0x0080;
constexpr uint16_t ACT_k_StateInGroup = 0x0100;
// Output flags.
constexpr uint8_t ACT_k_OutputBones = 0x04;
constexpr uint8_t ACT_k_OutputExcluded = 0x08;

// Handed to the joint-control step.
struct ACT_st_JointParameters {
    float m_afScale[3];     // 1.0
    float m_afOffset[3];    // 0.0
    float m_fWeight;        // 1.0
    uint32_t m_aulWords[2];
    uint8_t m_aucBytes[3];  // 0, 1, 0
    uint8_t m_ucSpare;
};

struct ACT_st_AnimComponent {
    ACT_st_AnimSetList* m_pstList;     // one reference; never set together with the bank
    ACT_st_ActionBank* m_pstBank;      // one reference
    float m_fSpeed;                    // 1.0
    float m_fReserved;
    MATH_st_Vector m_stRootTranslation;
    MATH_st_Vector m_stRootAxis1;
    MATH_st_Vector m_stRootAxis2;
    MATH_st_Vector m_stLinearVelocity;
    MATH_st_Vector m_stAngularVelocity;
    MATH_st_Matrix m_astExtraTransforms[ACT_k_ExtraTransforms];
    uint8_t m_ucStepByte;
    uint8_t m_ucCopiedByte;
    uint16_t m_uwStateFlags;           // 2 at creation
    uint16_t m_uwRequestHead;          // 0xFFFF
    uint16_t m_uwRequestTail;          // 0xFFFF
    ACT_st_AnimGroup* m_pstGroup;
    ACT_st_ProceduralRecord* m_pstProcedural;
    ACT_st_JointParameters m_stJointParameters;
    uint32_t m_aulBoneMask[4];
    uint8_t m_ucBonesToEvaluate;       // 127
    uint8_t m_ucLastAnimatedFrame;
    uint16_t m_uwCost;                 // 1
    float m_fDetailMeasure;
    float m_fPendingTime;
    ACT_st_GraphBinding m_stBinding;
    float m_fLastStep;
    void* m_pvControllerSet;           // JOC_st_ControllerSet
    float m_fDetailScale;              // 1.0
    uint8_t m_ucOutputFlags;
    uint8_t m_ucControlMode;           // low two bits, set by AI code
};

// The animation-related components of one object.
struct ACT_st_AnimView {
    void* m_pvObject;                       // OBJ_cl_GameObject
    ACT_st_AnimComponent* m_pstComponent;   // null without identity bit 4
    GFX_st_Visual* m_pstVisual;             // null (with all later words) without a component
    GRO_st_Model* m_pstModel;
    GRO_st_Skeleton* m_pstSkeleton;         // null with the last two words when absent
    MATH_st_Matrix* m_pstInstanceMatrices;  // when the visual has its instance record
    GRO_st_SkeletonNode* m_pstFirstNode;
};

// ---- Hooks of the game-object code ---------------------------------------------
ACT_st_AnimComponent* ACT_fn_pNewAnimComponent();
void ACT_fn_vDeleteAnimComponent(ACT_st_AnimComponent* pstComponent);
void ACT_fn_vCopyAnimComponent(ACT_st_AnimComponent* pstDestination, const ACT_st_AnimComponent* pstSource);
void ACT_fn_vResetAnimComponent(ACT_st_AnimComponent* pstComponent, void* pvObject);
// Unbinds the graph and deletes the joint-controller set (the object leaves its world).
void ACT_fn_vResetObjectActions(ACT_st_AnimComponent* pstComponent);
void ACT_fn_vRelocateAnimComponent(ACT_st_AnimComponent* pstComponent);

// ---- Slots ------------------------------------------------------------------------
void ACT_fn_vSetSlotBank(ACT_st_AnimComponent* pstComponent, ACT_st_ActionBank* pstBank);
void ACT_fn_vSetSlotList(ACT_st_AnimComponent* pstComponent, ACT_st_AnimSetList* pstList);
ACT_st_AnimSetList* ACT_fn_pGetSlotList(const ACT_st_AnimComponent* pstComponent, uint32_t ulIndex);
// The set of an action id through the component's list, else its bank.
ACT_st_AnimSet* ACT_fn_pResolveAction(const ACT_st_AnimComponent* pstComponent, uint16_t uwAction);
// The id that follows a set: the first id of the list holding it plus the
// set's successor offset; 0xFFFF when none.
uint16_t ACT_fn_uwGetSetSuccessor(const ACT_st_AnimComponent* pstComponent, const ACT_st_AnimSet* pstSet);
uint16_t ACT_fn_uwGetDefaultAction(const ACT_st_AnimComponent* pstComponent);
void ACT_fn_vPlayDefaultAction(ACT_st_AnimComponent* pstComponent);

// ---- View and visual resets ---------------------------------------------------
void ACT_fn_vCollectAnimComponents(ACT_st_AnimView* pstView, void* pvObject);
// Counts of channel sections 5 to 9 for the object: its visual's element
// count (5, 7, 9), its skeleton's bone count limited by the bones to evaluate
// (6), its effect entries when it has an effect set (8); all 0 without a visual.
void ACT_fn_vGetSectionCounts(const ACT_st_AnimView* pstView, uint32_t* pulCounts);
void ACT_fn_vResetBindPose(const ACT_st_AnimView* pstView);
void ACT_fn_vResetVisualEntries(const ACT_st_AnimView* pstView);

// ---- Extra transforms ----------------------------------------------------------
MATH_st_Matrix* ACT_fn_pGetExtraTransform(ACT_st_AnimComponent* pstComponent, uint32_t ulIndex);
void ACT_fn_vSetExtraTransform(ACT_st_AnimComponent* pstComponent, uint32_t ulIndex, const MATH_st_Matrix* pstMatrix);
