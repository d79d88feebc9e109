#pragma once
// Joint controllers: the base class every controller derives from, the
// controller set an object owns, the manager that registers every set, and
// the pose workspace a set's controllers read and write during its update.
//
// A controller is created on the engine heap with `new` (the base class
// routes its allocation there) and destroyed with `delete` (its deleting
// destructor). It lives in one slot of its object's set; natives place it
// with JOC_fn_bPlaceController, which destroys what the slot held.
//
// Controllers work in object space on the workspace's model matrices. Before
// reading a bone they call JOC_fn_bUpdateBoneMatrix on it; after writing one
// they mark it with JOC_fn_vMarkBoneWritten (rotation 0x28, translation 0x30,
// both 0x38). Bone index 255 means none; every workspace operation ignores it
// and any index at or beyond the skeleton's node count.
#include <cstddef>
#include <cstdint>

#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;
struct GFX_st_Visual;
struct GRO_st_Skeleton;
struct GRO_st_SkeletonNode;
struct ACT_st_AnimComponent;
struct JOC_st_ControllerManager;
struct JOC_st_PoseWorkspace;

constexpr uint8_t JOC_k_NoBone = 255;
constexpr uint32_t JOC_k_WorkspaceBones = 256;
// Controllers one set applies in one frame; more eligible ones wait.
constexpr uint32_t JOC_k_FrameListSize = 32;

// Controller flags.
constexpr uint8_t JOC_k_CtlEnabled = 0x01;
constexpr uint8_t JOC_k_CtlWhenNotEvaluated = 0x02;   // acts also when the pose was not evaluated
constexpr uint8_t JOC_k_CtlDisabled = 0x04;

// Bone flags of the workspace.
constexpr uint8_t JOC_k_BoneUsed = 0x01;
constexpr uint8_t JOC_k_BoneInverse = 0x02;
constexpr uint8_t JOC_k_BoneLoaded = 0x04;
constexpr uint8_t JOC_k_BoneRotation = 0x08;
constexpr uint8_t JOC_k_BoneTranslation = 0x10;
constexpr uint8_t JOC_k_BoneModified = 0x20;
constexpr uint8_t JOC_k_WroteRotation = 0x28;
constexpr uint8_t JOC_k_WroteTranslation = 0x30;
constexpr uint8_t JOC_k_WroteBoth = 0x38;

// A blended value: while time is left the value moves toward the target.
struct JOC_st_Blend {
    float m_fTime;
    float m_fTarget;
    float m_fValue;
};
// Advances a blend by dt: with time left beyond dt the value moves by
// dt × (target − value) ÷ time and is clamped to [0, 1]; otherwise it takes
// the target (unclamped) and the time becomes 0.
void JOC_fn_vBlendWeight(JOC_st_Blend* pstBlend, float fDt);

class JOC_cl_Controller {
public:
    JOC_cl_Controller();
    virtual ~JOC_cl_Controller();
    JOC_cl_Controller(const JOC_cl_Controller&) = delete;
    JOC_cl_Controller& operator=(const JOC_cl_Controller&) = delete;

    // Translates the controller's own pointer fields after a compaction.
    virtual void Relocate() = 0;
    // Changes the pose in the workspace.
    virtual void Apply(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) = 0;
    // Sets the used flag of every bone Apply reads or writes (JOC_fn_vMarkBoneUsed).
    virtual void MarkBones(JOC_st_ControllerManager* pstManager, JOC_st_PoseWorkspace* pstWorkspace) = 0;
    // The weight blend; classes add their own blends and flag rules.
    virtual void UpdateWeight(JOC_st_ControllerManager* pstManager, float fDt);
    // Stores both; a blend time of exactly 0.0 takes the target at once.
    virtual void SetWeight(float fTargetWeight, float fBlendTime);
    virtual bool AppliesToGroupMember() const;

    // Controllers live on the engine heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* pv);

    float Weight() const { return m_stWeight.m_fValue; }

    uint8_t m_ucFlags;          // JOC_k_Ctl*: enabled at construction
    JOC_st_Blend m_stWeight;    // {blend time, target weight, weight}, all 0 at construction
};

struct JOC_st_ControllerSet {
    JOC_cl_Controller** m_ppoSlots;     // null = empty slot
    uint8_t m_ucSlotCount;
    uint16_t m_uwFrameStamp;
    OBJ_cl_GameObject* m_poObject;
    OBJ_cl_GameObject* m_poPrerequisite;   // its set is updated first
};

struct JOC_st_ControllerManager {
    GEO_st_PointerList m_stSets;        // removed entries have bit 0 set
    uint16_t m_uwFrameCounter;
};
extern JOC_st_ControllerManager* JOC_g_pstManager;

// Built on the stack for one set's update.
struct JOC_st_PoseWorkspace {
    uint8_t m_aucFlags[JOC_k_WorkspaceBones];
    MATH_st_Matrix m_astModel[JOC_k_WorkspaceBones];     // object space
    MATH_st_Matrix m_astLocal[JOC_k_WorkspaceBones];     // relative to the parent
    MATH_st_Matrix m_astInverse[JOC_k_WorkspaceBones];   // rigid inverse of a parent's model matrix
    MATH_st_Matrix m_stWorldToObject;                    // axis rows normalised before inverting
    const MATH_st_Matrix* m_pstObjectMatrix;             // the object's world matrix
    OBJ_cl_GameObject* m_poObject;
    GFX_st_Visual* m_pstVisual;
    GRO_st_Skeleton* m_pstSkeleton;
    MATH_st_Matrix* m_pstBoneMatrices;                   // the visual's, read and written
    GRO_st_SkeletonNode* m_pstNodes;
    uint8_t m_ucNodeCount;                               // 0 without a skeleton or bone matrices
    MATH_st_Matrix m_stObjectMatrix;                     // a position-only object's matrix
};

// ---- Sets and the manager ---------------------------------------------------------------
void JOC_fn_vInitControllerManager(JOC_st_ControllerManager* pstManager);
// Deletes every registered set (world restart, shutdown).
void JOC_fn_vDeleteAllControllerSets(JOC_st_ControllerManager* pstManager);
// Deletes every set, then frees the table (capacity 0): only before the
// manager itself is freed.
void JOC_fn_vClearControllerSets(JOC_st_ControllerManager* pstManager);
JOC_st_ControllerSet* JOC_fn_pstNewControllerSet(JOC_st_ControllerManager* pstManager);
void JOC_fn_vInitControllerSet(JOC_st_ControllerSet* pstSet, OBJ_cl_GameObject* poObject, uint8_t ucSlotCount);
void JOC_fn_vDeleteControllerSet(JOC_st_ControllerManager* pstManager, JOC_st_ControllerSet* pstSet);
void JOC_fn_vDestroyControllerSet(JOC_st_ControllerSet* pstSet);
// The object whose set is updated before this one. The set holds one counted
// reference on it (the owner itself is stored as none).
void JOC_fn_vSetPrerequisite(JOC_st_ControllerSet* pstSet, OBJ_cl_GameObject* poObject);
void JOC_fn_vUpdateAll(float fDt);
void JOC_fn_vUpdateControllerSet(JOC_st_ControllerSet* pstSet, JOC_st_ControllerManager* pstManager, float fDt);
void JOC_fn_vRelocateControllerSets(JOC_st_ControllerManager* pstManager);
void JOC_fn_vRelocateControllerSet(JOC_st_ControllerSet* pstSet);

// ---- Access for the natives ------------------------------------------------------------
// The object's animation component, null when it has none.
ACT_st_AnimComponent* JOC_fn_pstGetAnimComponent(OBJ_cl_GameObject* poObject);
// The object's set (through its animation component), null when none.
JOC_st_ControllerSet* JOC_fn_pstGetObjectSet(OBJ_cl_GameObject* poObject);
// The slot of the object's set, or null with a message naming pszWho when the
// object has no set or the index is not below the slot count.
JOC_cl_Controller** JOC_fn_ppoGetSlot(OBJ_cl_GameObject* poObject, uint32_t ulSlot, const char* pszWho);
// The controller in a valid slot (null when empty or refused as above).
JOC_cl_Controller* JOC_fn_poGetController(OBJ_cl_GameObject* poObject, uint32_t ulSlot, const char* pszWho);
// Destroys what the slot held and stores the new controller. A refused slot
// destroys the new controller instead and answers false.
bool JOC_fn_bPlaceController(OBJ_cl_GameObject* poObject, uint32_t ulSlot, JOC_cl_Controller* poController,
                             const char* pszWho);
// A bone key of a native: the node index itself when by index (255 when not
// below 255), else the node with that id among the object's skeleton nodes
// (255 when absent).
uint8_t JOC_fn_ucResolveBone(OBJ_cl_GameObject* poObject, uint32_t ulKey, bool bByIndex);

// ---- Targets -------------------------------------------------------------------------------
// One counted reference on a target object, and its release.
void JOC_fn_vHoldObject(OBJ_cl_GameObject* poObject);
void JOC_fn_vReleaseObject(OBJ_cl_GameObject* poObject);
// The object's world matrix: its full matrix, a translation for a
// position-only object, identity without a transform.
void JOC_fn_vGetObjectMatrix(OBJ_cl_GameObject* poObject, MATH_st_Matrix* pstOut);

// ---- The pose workspace ------------------------------------------------------------------
void JOC_fn_vBindPoseWorkspace(OBJ_cl_GameObject* poObject, JOC_st_PoseWorkspace* pstWorkspace);
void JOC_fn_vLoadPoseWorkspace(JOC_st_PoseWorkspace* pstWorkspace);
// Brings model[bone] up to date after changes above it; true when something
// above it (or itself) was modified.
bool JOC_fn_bUpdateBoneMatrix(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone);
void JOC_fn_vWritePoseWorkspace(JOC_st_PoseWorkspace* pstWorkspace);
// Whether a bone index names a node of the bound skeleton.
inline bool JOC_fn_bIsBone(const JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone) {
    return ucBone != JOC_k_NoBone && ucBone < pstWorkspace->m_ucNodeCount;
}
// The parent index of a bone, 255 for a root or a bone that is not one.
uint8_t JOC_fn_ucGetParentBone(const JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone);
void JOC_fn_vMarkBoneUsed(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone);
void JOC_fn_vMarkBoneWritten(JOC_st_PoseWorkspace* pstWorkspace, uint8_t ucBone, uint8_t ucWritten);

// ---- Shared operations -------------------------------------------------------------------
// Blend of two affine matrices: t = 1 gives A, t = 0 gives B.
void JOC_fn_vBlendMatrices(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstA, const MATH_st_Matrix* pstB, float fT);
// Turns a frame so that P points along D; Q and R follow and the three come
// out orthonormal. False, with nothing changed, when P, Q or R is shorter
// than 0.0001 or D has no usable direction.
bool JOC_fn_bAimAxis(MATH_st_Vector* pstP, const MATH_st_Vector* pstD, MATH_st_Vector* pstQ, MATH_st_Vector* pstR);
