#pragma once
// Skeletons: the node hierarchy a model animates (bigfile records of type
// 19813). Up to 255 nodes, each with an id, a parent, a local rest transform
// and its bind and inverse bind matrices; a fixed table of at most 8 tagged
// entries; a table of point entries; an optional dynamic-joint list.
// Shared between models by reference count.
#include <cstdint>

#include "engine/foundation/records/skeleton/GRO_SkeletonRecord.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t GRO_C_SkeletonType = 19813;
constexpr uint8_t GRO_C_SkeletonMaxEntries = 8;
constexpr uint8_t GRO_C_NoNode = 255;       // no node / a root's parent / end of an iteration
constexpr uint8_t GRO_C_NoEntry = 8;        // entry searches that find nothing

struct GRO_st_SkeletonEntry {
    uint32_t m_ulId;
    uint32_t m_ulSecondId;
    uint32_t m_ulThirdId;
    MATH_st_Vector m_astVectors[3];
};

struct GRO_st_SkeletonPoint {
    uint32_t m_ulId;
    MATH_st_Vector m_stFirst;
    MATH_st_Vector m_stSecond;
};

// The dynamic-joint list (GRO_JointList.h), present when the record holds one.
struct GRO_st_JointList;

struct GRO_st_Skeleton {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucNodeCount;
    uint8_t m_ucEntryCount;
    uint8_t m_ucPointCount;
    GRO_st_SkeletonEntry m_astEntries[GRO_C_SkeletonMaxEntries];
    GRO_st_SkeletonPoint* m_pstPoints;   // null when the point count is 0
    GRO_st_JointList* m_pstJointList;    // null when none
    GRO_st_ProceduralList* m_pstProceduralList;   // null when none

    // The nodes follow the head in the same block.
    GRO_st_SkeletonNode* pstNodes() { return reinterpret_cast<GRO_st_SkeletonNode*>(this + 1); }
    const GRO_st_SkeletonNode* pstNodes() const { return reinterpret_cast<const GRO_st_SkeletonNode*>(this + 1); }
};
static_assert(sizeof(GRO_st_Skeleton) % alignof(GRO_st_SkeletonNode) == 0, "nodes follow the head");

// Skeleton blocks alive (created and not yet destroyed).
extern uint32_t GRO_g_ulLiveSkeletons;

// Head, entry table and n nodes (node contents not initialised); the point
// array when the point count is not 0; reference count 0, no extra record.
GRO_st_Skeleton* GRO_fn_pstCreateSkeleton(uint8_t ucNodeCount, uint8_t ucEntryCount, uint8_t ucPointCount);
// Loader of type 19813: the skeleton, or null for an empty or damaged record.
void* GRO_fn_lLoadSkeleton(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Forgets its loaded address, frees the points, the joint list and the block.
void GRO_fn_vDestroySkeleton(GRO_st_Skeleton* pstSkeleton);
// A counted reference more; one less, destroyed at 0.
void GRO_fn_vAddSkeletonRef(GRO_st_Skeleton* pstSkeleton);
void GRO_fn_vReleaseSkeleton(GRO_st_Skeleton* pstSkeleton);
// Relocation step (once per compaction) and its companion for a field.
void GRO_fn_vRelocateSkeleton(GRO_st_Skeleton* pstSkeleton);
void GRO_fn_vRelocateSkeletonRef(GRO_st_Skeleton** ppstField);

// ---- Searches ------------------------------------------------------------------------------
uint8_t GRO_fn_ucFindSkeletonNode(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId);   // 255 when none
GRO_st_SkeletonNode* GRO_fn_pstFindSkeletonNode(GRO_st_Skeleton* pstSkeleton, uint32_t ulId);
GRO_st_SkeletonEntry* GRO_fn_pstFindSkeletonEntry(GRO_st_Skeleton* pstSkeleton, uint32_t ulId);
uint8_t GRO_fn_ucFindSkeletonEntry(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId);         // 8 when none
uint8_t GRO_fn_ucFindSkeletonEntrySecond(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId);
uint8_t GRO_fn_ucFindSkeletonEntryThird(const GRO_st_Skeleton* pstSkeleton, uint32_t ulId);

// ---- Children ------------------------------------------------------------------------------
// An iteration over the children of one node, in ascending index order,
// ended by 255. Each thread has its own iteration.
uint8_t GRO_fn_ucFirstChild(const GRO_st_Skeleton* pstSkeleton, uint8_t ucParent);
uint8_t GRO_fn_ucNextChild(const GRO_st_Skeleton* pstSkeleton);
uint8_t GRO_fn_ucNextChildAfter(const GRO_st_Skeleton* pstSkeleton, uint8_t ucStart, uint8_t ucParent);
bool GRO_fn_bIsLastChild(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode);

// ---- Nodes ---------------------------------------------------------------------------------
void GRO_fn_vCopySkeletonNode(GRO_st_Skeleton* pstSkeleton, uint8_t ucIndex, const GRO_st_SkeletonNode* pstSource);
// Rotation of the local quaternion with the local position as translation.
void GRO_fn_vGetNodeLocalMatrix(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode, MATH_st_Matrix* pstOut);
// identity x L(parent) x L(grandparent) x ... up to the root.
void GRO_fn_vGetNodeParentChain(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode, MATH_st_Matrix* pstOut);
// L(node) x parent chain.
void GRO_fn_vGetNodeRestMatrix(const GRO_st_Skeleton* pstSkeleton, uint8_t ucNode, MATH_st_Matrix* pstOut);
