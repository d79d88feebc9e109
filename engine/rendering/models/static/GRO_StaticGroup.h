#pragma once
// Static object groups: small static objects that lie close together and are
// drawn with the same settings have their meshes merged into one model with
// one vertex buffer, drawn once for the whole group.
//
// A world's groups are built once by its static-group step
// (GRO_fn_vBuildStaticGroups, run at the world's start) within a budget of
// merged bytes, best-sharing groups first. Each member's visual then points
// to its group. A pass that meets a member draws the group in its place by
// lending the group's model, matrix and box to that visual for the draw
// (GRO_fn_pstSwapInStaticGroup / GRO_fn_vSwapOutStaticGroup). A group is
// dissolved by the first change of a member that the merged geometry cannot
// follow; its merged model is released a few frames later, once no draw of
// the frame can use it any more (GRO_fn_vProcessReleaseList).
//
// Threads: the build runs at the world's start outside the frame tasks;
// dissolution (AI task, object and rendering layers), lending (Draw), the
// refresh ("ResetStaticObjectGroup") and the release step (after the draw)
// are kept apart by the frame's task order. No lock.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct GFX_st_Visual;
struct GRO_st_Model;
struct OBJ_cl_GameObject;
struct PHY_st_DynamicsConfig;
struct PHY_st_DynamicsObject;
struct WOR_cl_World;

// ---- What the groups need of physics, which sits above them ------------------------------
// The program fills the table at start-up (engine/program/exe) and clears it at
// shutdown; until then its default entry counts an object with dynamics as
// simulated, so it is never grouped.
#define GRO_STATIC_GROUP_SERVICES(X, T)                                                                               \
    /* The current configuration entry of a dynamics record, or null; its                                             \
       first byte is not 0 while the object is simulated. */                                                          \
    X(T, const PHY_st_DynamicsConfig*, m_pfnCurrentConfiguration, (const PHY_st_DynamicsObject* pstDynamics))

struct GRO_st_StaticGroupServices {
#define GRO_STATIC_GROUP_SERVICE_FIELD(T, type, field, params) type(*field) params;
    GRO_STATIC_GROUP_SERVICES(GRO_STATIC_GROUP_SERVICE_FIELD, GRO_st_StaticGroupServices)
#undef GRO_STATIC_GROUP_SERVICE_FIELD
};
extern GRO_st_StaticGroupServices GRO_g_stStaticGroupServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const GRO_st_StaticGroupServices GRO_k_stDefaultStaticGroupServices;

// ---- Records ------------------------------------------------------------------------------
struct GRO_st_StaticGroup;

// A merged model of a dissolved group waiting for release, with the set's
// frame counter at its dissolution.
struct GRO_st_ReleaseEntry {
    uint32_t m_ulStamp;
    GRO_st_Model* m_pstModel;   // one reference
};

// One per world (the world record's static group set).
struct GRO_st_StaticGroupSet {
    BAS_st_Array<GRO_st_StaticGroup*> m_stGroups;   // a group that failed to build leaves null
    BAS_st_Array<GRO_st_ReleaseEntry> m_stReleaseList;
    uint32_t m_ulFrameCounter;                      // + 1 by each run of the release step
};

// Group flags (m_ucFlags).
constexpr uint8_t GRO_k_GroupDrawnInPass = 0x01;   // set and read by the passes
constexpr uint8_t GRO_k_GroupCulledInPass = 0x02;
constexpr uint8_t GRO_k_GroupFullyLent = 0x04;
constexpr uint8_t GRO_k_GroupRemapped = 0x08;      // materials remapped (every build)
constexpr uint8_t GRO_k_GroupLent = 0x10;
constexpr uint8_t GRO_k_GroupHiddenMember = 0x20;  // a member's visual has flag 0x100 (the refresh)

struct GRO_st_StaticGroup {
    BAS_st_Array<OBJ_cl_GameObject*> m_stMembers;   // at least two once built
    MATH_st_Matrix m_stMatrix;       // identity with the group's centre as translation
    GEO_st_Box m_stBox;              // world box of the merged geometry
    void* m_pvSavedBox;              // the carrier's box pointer while lent
    GRO_st_Model* m_pstModel;        // the merged model (one reference)
    GFX_st_Visual* m_pstCarrier;     // the member visual drawing the group
    GRO_st_Model* m_pstSavedModel;   // the carrier's own model while lent
    GRO_st_StaticGroupSet* m_pstSet;
    uint32_t m_ulFrameStamp;         // frame count of the last refresh; -1 after creation
    void* m_pvSavedMatrix;           // the carrier's matrix pointer while lent
    // Kept for the full lending, which nothing in the engine uses (the
    // draws lend with the swap below): 0, 0, 0, 0 and light bit 255.
    uint32_t m_ulSavedWord;
    uint8_t m_ucSavedByte;
    uint8_t m_bLightOverride;
    uint16_t m_uwExtraBits;
    uint8_t m_ucFlags;
    uint8_t m_ucLightBit;
};

// Build-time records, alive only during GRO_fn_vBuildStaticGroups.
constexpr uint32_t GRO_k_GridCells = 32;   // per side

// One kind of object that may be grouped: the settings its members share.
struct GRO_st_GroupCandidate {
    OBJ_cl_GameObject* m_poFirst;
    uint32_t m_ulClass;             // 0 until classified, then from 1
    GRO_st_Model* m_pstModel;
    uint32_t m_ulVisualBits;        // visual flag bits 0x6000
    uint16_t m_uwLightMask;
    uint16_t m_uwSecondWord;
    float m_fGroupKey;              // the visual's key (flag 0x2000), else -123.0
    uint8_t m_aucKeyBits[2];        // bits 2-3 and 6-7 of the object's distance classes
};

struct GRO_st_GroupMember {
    OBJ_cl_GameObject* m_poObject;
    uint32_t m_ulCandidate;
    uint32_t m_ulClass;
};

struct GRO_st_GroupGrid {
    int32_t m_lMinX, m_lMinY, m_lMaxX, m_lMaxY;
    float m_fCellWidth, m_fCellHeight;
    BAS_st_Array<GRO_st_GroupMember> m_astCells[GRO_k_GridCells * GRO_k_GridCells];   // row x 32 + column
};

struct GRO_st_StaticGroupCollector {
    BAS_st_Array<GRO_st_GroupCandidate> m_stCandidates;
    BAS_st_Array<GRO_st_GroupMember> m_stMembers;
    BAS_st_Array<GRO_st_Model*> m_stRejected;
    GRO_st_StaticGroupSet* m_pstSet;
    GRO_st_GroupGrid* m_pstGrid;
};

// ---- Building ------------------------------------------------------------------------------
// Frees the world's old set's groups, offers every live object of the
// world's object list, then classifies, forms, scores and builds the groups
// (best first) until the budget of merged bytes is spent.
void GRO_fn_vBuildStaticGroups(WOR_cl_World* pstWorld, uint32_t ulBudget);
// A collector whose grid covers the box (its x and y widened by 128 and
// cut to multiples of 128 within -32767 to 32767), for the set.
GRO_st_StaticGroupCollector* GRO_fn_pstCreateStaticGroupCollector(const GEO_st_Box* pstWorldBox,
                                                                   GRO_st_StaticGroupSet* pstSet);
void GRO_fn_vFreeStaticGroupCollector(GRO_st_StaticGroupCollector* pstCollector);
// Takes the object as a member when it may be grouped (static, not simulated,
// a visual of one small rigid element, a box within one grid cell); true when
// it was taken.
bool GRO_fn_bOfferStaticObject(GRO_st_StaticGroupCollector* pstCollector, OBJ_cl_GameObject* poObject);
// Classes, then one group per class and cell holding at least two of its
// members, appended to the set and sorted by falling score. False when no
// group formed.
bool GRO_fn_bFormStaticGroups(GRO_st_StaticGroupCollector* pstCollector);
// Builds the set's groups in order within the budget (see the source).
void GRO_fn_vBuildStaticGroupList(GRO_st_StaticGroupSet* pstSet, uint32_t ulBudget);
// Merges one group; the merged bytes, 0 when it cannot be built. The work
// buffer holds 65535 entries of 12 bytes.
uint32_t GRO_fn_ulBuildStaticGroup(GRO_st_StaticGroup* pstGroup, void* pvWork);
constexpr uint32_t GRO_k_MergeWorkBytes = 786420;

// Groups built and their members, over every build since the program
// started (the run's report).
uint32_t GRO_fn_ulStaticGroupsBuilt();
uint32_t GRO_fn_ulStaticGroupMembersBuilt();

// ---- The set -------------------------------------------------------------------------------
// An empty set (every field 0).
GRO_st_StaticGroupSet* GRO_fn_pstCreateStaticGroupSet();
// Dissolves and frees every group and frees the group array; the set and its
// release list stay.
void GRO_fn_vFreeStaticGroupSet(GRO_st_StaticGroupSet* pstSet);
// When the world's objects go: frees every group with its member list and
// model without touching the members' visuals, releases every queued model
// and frees both arrays; the set itself stays (its owner frees it).
void GRO_fn_vClearStaticGroupSet(GRO_st_StaticGroupSet* pstSet);
// Clears the group pointer of every member's visual, frees the member list
// and queues the merged model for release. The group stays in its set.
void GRO_fn_vDissolveStaticGroup(GRO_st_StaticGroup* pstGroup);
// Once per frame after the draw (all = false): from the last entry back, at
// most three models whose stamp + 4 is below the frame counter are
// released; then the counter grows. all = true releases every queued model.
// A model is thus released by the sixth run after its group's dissolution.
void GRO_fn_vProcessReleaseList(GRO_st_StaticGroupSet* pstSet, bool bAll);

// ---- Drawing ------------------------------------------------------------------------------
// Lends the group's model, matrix and box to the visual, which becomes the
// carrier, and returns it.
GFX_st_Visual* GRO_fn_pstSwapInStaticGroup(GRO_st_StaticGroup* pstGroup, GFX_st_Visual* pstVisual);
// Gives the carrier its own model, matrix and box back.
void GRO_fn_vSwapOutStaticGroup(GRO_st_StaticGroup* pstGroup);
// Once per value of the frame count WOR_g_ulStaticGroupStamp: bit 5 of the
// flags says whether some member's visual has flag 0x100.
void GRO_fn_vRefreshStaticGroup(GRO_st_StaticGroup* pstGroup);

// ---- Relocation ----------------------------------------------------------------------------
// The set reached through a translated field: its groups, then its release list.
void GRO_fn_vFixUpStaticGroupSet(GRO_st_StaticGroupSet* pstSet);
// A group: its member list, box and matrix pointers, models, carrier and set.
void GRO_fn_vFixUpStaticGroup(GRO_st_StaticGroup* pstGroup);
void GRO_fn_vRelocateReleaseList(GRO_st_StaticGroupSet* pstSet);

// The rest of the module's face.
#include "engine/rendering/models/static/detail/WOR_StaticGroupStamp.h"
