#pragma once
// Animation requests: one-frame changes the AI asks for single bones of an
// animated object, applied after the animation was evaluated. A request aims
// a bone's axes, turns it about its own axis or places it, at once or at a
// limited speed, optionally carrying the bones below it along.
//
// Requests are queued into a chain per object inside one shared pool; the
// "Animation requests" task applies and empties every chain, and the pool is
// emptied after each frame. A chain is valid only while its object is in this
// frame's object list: a chain left over from an earlier frame (an object the
// task did not walk) is treated as empty, so it never links into records that
// another object reuses.
#include <cstddef>
#include <cstdint>

#include "engine/game/animation/ACT_Playback.h"
#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;
struct ACT_st_AnimComponent;
struct ACT_st_AnimRequest;

constexpr uint16_t ACT_k_RequestObjectCapacity = 512;
constexpr uint16_t ACT_k_RequestPoolCapacity = 2048;
constexpr uint32_t ACT_k_RequestWorkEntries = 128;
constexpr uint16_t ACT_k_NoRequest = 0xFFFF;
constexpr uint8_t ACT_k_NoWorkEntry = 255;

// Request kinds: turning kinds 1 to 5 work on the bone's (remapped) axes,
// moving kinds 16 and 17 on its position.
constexpr uint8_t ACT_k_RequestAimTwoVectors = 1;
constexpr uint8_t ACT_k_RequestAimKeepUp = 2;
constexpr uint8_t ACT_k_RequestAimKeepLevel = 3;
constexpr uint8_t ACT_k_RequestYawToward = 4;
constexpr uint8_t ACT_k_RequestAimUpVector = 5;
constexpr uint8_t ACT_k_RequestMoveTo = 16;
constexpr uint8_t ACT_k_RequestMoveBy = 17;

// Spaces of the vectors. Parent-bone space (2) and the reserved space (3)
// have no conversion: their vectors are used as given.
constexpr uint8_t ACT_k_RequestSpaceWorld = 0;
constexpr uint8_t ACT_k_RequestSpaceObject = 1;
constexpr uint8_t ACT_k_RequestSpaceParent = 2;

// Request flags: carry the bones below the bone along.
constexpr uint8_t ACT_k_RequestCarry = 0x01;

// The identity axis selection: working X, Y, Z = the bone's X, Y, Z rows.
constexpr uint16_t ACT_k_RequestIdentityAxes = 0x0123;

// A handler changes the working matrix in place: its rows X, Y, Z are the
// working axes, its fourth row the position. pstCaptured holds the captured
// axes as rows (no translation); pstSpace is the matrix that brings the
// request's vectors into object space, null when they are used as given.
using ACT_tdpfn_vRequestHandler = void (*)(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                                           const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);

// One captured axis row: x, y, z and a fourth float that is never read.
struct ACT_st_RequestAxis {
    MATH_st_Vector m_stAxis;
    float m_fUnused;
};

// The 112-byte request. The handler field is pointer-sized: it takes four of
// the eight reserved bytes before it, so that the record keeps its size and
// every later field its offset.
struct ACT_st_AnimRequest {
    uint8_t m_ucKind;
    uint8_t m_ucBone;
    uint8_t m_ucSpace;
    uint8_t m_ucFlags;
    uint8_t m_aucReserved[4];
    ACT_tdpfn_vRequestHandler m_pfnHandler;
    MATH_st_Vector m_stA;
    MATH_st_Vector m_stB;
    float m_fSpeed;                          // rad/s turning, distance/s moving; 0 = at once
    ACT_st_RequestAxis m_astCapturedAxes[3];  // the bone's remapped axes when queued
    MATH_st_Vector m_stCapturedPosition;     // the bone's translation when queued
    uint32_t m_ulReserved;
    uint16_t m_uwNext;                       // pool index of the next request, ACT_k_NoRequest at the end
    uint16_t m_uwAxisSelectors;
};
static_assert(sizeof(ACT_st_AnimRequest) == 112, "the request keeps its 112 bytes");
static_assert(offsetof(ACT_st_AnimRequest, m_stA) == 16 && offsetof(ACT_st_AnimRequest, m_fSpeed) == 40 &&
                  offsetof(ACT_st_AnimRequest, m_astCapturedAxes) == 44 &&
                  offsetof(ACT_st_AnimRequest, m_stCapturedPosition) == 92 &&
                  offsetof(ACT_st_AnimRequest, m_uwNext) == 108 && offsetof(ACT_st_AnimRequest, m_uwAxisSelectors) == 110,
              "the request's fields keep their offsets");

// One bone moved by the request being applied.
struct ACT_st_RequestWorkEntry {
    uint8_t m_ucBone;
    uint8_t m_ucParentEntry;       // work index of the bone's parent entry
    MATH_st_Matrix m_stModel;      // object space
    MATH_st_Matrix m_stLocal;      // relative to the parent entry
};

struct ACT_st_AnimRequestManager {
    uint16_t m_uwObjectCapacity;                 // 512
    uint16_t m_uwObjectCount;
    OBJ_cl_GameObject** m_ppoObjects;            // objects in order of their first request this frame
    uint16_t m_uwPoolCapacity;                   // 2048
    uint16_t m_uwRequestCount;
    ACT_st_AnimRequest* m_pstPool;
    uint16_t m_uwWorkCount;
    ACT_st_RequestWorkEntry m_astWork[ACT_k_RequestWorkEntries];
};

// Made at engine start, freed at shutdown; null outside.
extern ACT_st_AnimRequestManager* ACT_g_pstRequestManager;
// The time step the speed limits use: the task's, or native 0x520's.
extern float ACT_g_fRequestTimeStep;

// ---- The manager ----------------------------------------------------------------------
ACT_st_AnimRequestManager* ACT_fn_pstNewRequestManager();
// Frees the object list, the pool and the manager.
void ACT_fn_vFreeRequestManager(ACT_st_AnimRequestManager* pstManager);
// Module start and stop: the start binds the animation loader (type 0x5C9)
// and makes ACT_g_pstRequestManager when absent; the stop frees and nulls it
// when present (the loader stays bound).
void ACT_fn_vStartRequestModule();
void ACT_fn_vStopRequestModule();
// Relocation step: the object list (with its entries) and the pool.
void ACT_fn_vRelocateRequestManager(ACT_st_AnimRequestManager* pstManager);
// Request count and object count to 0 (a world released with its animation
// reset): every chain queued so far is forgotten.
void ACT_fn_vClearRequestCounts(ACT_st_AnimRequestManager* pstManager);

// ---- Queueing and applying --------------------------------------------------------------
// The handler of a kind, null for a kind without one (kind 6 and unknown kinds).
ACT_tdpfn_vRequestHandler ACT_fn_pfnGetRequestHandler(uint8_t ucKind);
// Copies the template into the global manager's pool and links it at the
// object's tail, capturing the bone's axes and position first when the speed
// is above 0. Refused with a message: no manager, no component, a kind
// without a handler, a bone at or past the object's bones, a full pool
// (2048 requests) or a full object list (512 objects) this frame.
void ACT_fn_vQueueAnimRequest(const ACT_st_AnimRequest* pstTemplate, ACT_st_AnimComponent* pstComponent,
                              OBJ_cl_GameObject* poObject);
// The task's work: the time step, every object of the walk in its order, then
// the pool and the object list emptied.
void ACT_fn_vAnimRequestsTask(ACT_tdpfn_vForEachAnimatedObject pfnForEach, float fTimeStep, uint8_t ucFreeze);
// Applies and empties one object's chain. In a frozen world (ucFreeze 1) only
// an object that runs while frozen applies its requests.
void ACT_fn_vApplyAnimRequests(ACT_st_AnimRequestManager* pstManager, OBJ_cl_GameObject* poObject, uint8_t ucFreeze);

// ---- Chains turned at once ----------------------------------------------------------------
// Flags of a chain turn: the space of the direction in bits 0 and 1 (as a
// request's), the bones below each node carried along (bit 7), the turn
// shared along the chain (bit 6).
constexpr uint8_t ACT_k_ChainSpaceMask = 0x03;
constexpr uint8_t ACT_k_ChainSpread = 0x40;
constexpr uint8_t ACT_k_ChainCarry = 0x80;
// Turns the nodes of a chain in the order given, at once, each with the
// handler of the kind (2: aim keeping up, 4: yaw toward; other kinds are
// refused with a message) toward the direction, identity axes, no speed
// limit. Without the spread flag every node is aimed fully; with it, node i
// of n keeps 1 / (n - i) of its turn, so the chain shares the turn and its
// last node ends aimed (a spine, then a neck, then a head). A node at or
// past the object's bones is skipped with a message. The object's bone
// matrices change; its queued requests are left as they are. The number of
// nodes turned (0 without a manager, component or skeleton).
uint32_t ACT_fn_ulAimChain(OBJ_cl_GameObject* poObject, uint8_t ucKind, const uint8_t* pucNodes, uint32_t ulCount,
                           const MATH_st_Vector* pstDirection, uint8_t ucFlags);

// ---- Steps of the apply -----------------------------------------------------------------
// Adds the bone with a copy of its bone matrix as its model matrix; a later
// entry (not the first) also stores its parent entry and its local matrix
// (model × rigid inverse of the parent entry's model, orthonormalised).
// False when the 128 entries are used.
bool ACT_fn_bAddRequestWorkEntry(ACT_st_AnimRequestManager* pstManager, uint8_t ucBone, bool bFirst,
                                 uint8_t ucParentEntry, const MATH_st_Matrix* pstBoneMatrices);
// The work index holding the bone, ACT_k_NoWorkEntry when none.
uint8_t ACT_fn_ucFindWorkEntry(const ACT_st_AnimRequestManager* pstManager, uint8_t ucBone);
// The axis remap and its inverse: only the first three floats of each row
// move, and a selector of 0 leaves that row alone.
void ACT_fn_vRemapMatrixAxes(MATH_st_Matrix* pstOut, const MATH_st_Matrix* pstMatrix, uint16_t uwSelectors);
void ACT_fn_vUnmapMatrixAxes(MATH_st_Matrix* pstMatrix, const MATH_st_Matrix* pstWorking, uint16_t uwSelectors);

// ---- Handlers ---------------------------------------------------------------------------
// A direction that is null or not finite (or, for kinds 1 and 5, a second
// vector along the first) leaves the axes as they were.
void ACT_fn_vRequestAimTwoVectors(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                                  const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);
void ACT_fn_vRequestAimKeepUp(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                              const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);
void ACT_fn_vRequestAimKeepLevel(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                                 const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);
void ACT_fn_vRequestYawToward(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                              const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);
void ACT_fn_vRequestAimUpVector(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                                const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);
void ACT_fn_vRequestMoveTo(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                           const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);
void ACT_fn_vRequestMoveBy(ACT_st_AnimRequest* pstRequest, MATH_st_Matrix* pstWorking,
                           const MATH_st_Matrix* pstCaptured, const MATH_st_Matrix* pstSpace);
