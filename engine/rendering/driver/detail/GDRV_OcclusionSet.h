#pragma once
// The renderer's occlusion set: a unit box (eight corners at +-0.5, twelve
// triangles) that the occlusion pass scales onto each queried box, and a
// stock of occlusion-query indices of the driver's query table. Made with
// the renderer context, emptied at its destruction; query indices go back to
// the driver's free stack, never one by one.
#include <cstdint>

#include "engine/foundation/base/BAS.h"

struct GDRV_st_BufferHandle;

struct GDRV_st_OcclusionSet {
    GDRV_st_BufferHandle* m_pstBoxVertices;   // 8 x three floats, static, managed; one reference
    GDRV_st_BufferHandle* m_pstBoxIndices;    // 36 indices; one reference
    BAS_st_Array<uint32_t> m_stFreeQueries;   // indices free for use, taken from the end
};

constexpr uint32_t GDRV_C_OcclusionBoxVertices = 8;
constexpr uint32_t GDRV_C_OcclusionBoxIndices = 36;
// Indices the renderer context starts with, and those the occlusion pass
// adds whenever it finds the set empty.
constexpr uint32_t GDRV_C_OcclusionQueriesAtStart = 100;
constexpr uint32_t GDRV_C_OcclusionQueriesAdded = 50;

extern const float GDRV_k_afUnitBoxVertices[GDRV_C_OcclusionBoxVertices * 3];
extern const uint16_t GDRV_k_auwUnitBoxIndices[GDRV_C_OcclusionBoxIndices];

// The renderer context's set while the renderer lives; null otherwise.
extern GDRV_st_OcclusionSet* GDRV_g_pstOcclusionSet;

// Makes the box buffers (one reference each) and fills them; a buffer the
// device refuses, or whose lock fails, stays unfilled. The query array is
// left as it is. Returns the set.
GDRV_st_OcclusionSet* GDRV_fn_poCreateOcclusionSet(GDRV_st_OcclusionSet* pstSet);
// Room for n more, then n indices from the driver (a free one reused, else a
// new query; 0 when the device refuses one, stored all the same).
void GDRV_fn_vAddOcclusionQueries(GDRV_st_OcclusionSet* pstSet, uint32_t ulCount);
// The occlusion pass's take from the renderer's set: an empty set first
// gets GDRV_C_OcclusionQueriesAdded more; the last index is taken. -1 while
// there is no set (no renderer).
int32_t GDRV_fn_lTakeQueryIndex();
// Gives an index taken above back to the renderer's set (pushed at its end).
void GDRV_fn_vGiveBackQueryIndex(int32_t lIndex);
// Releases the box buffers, hands every index back to the driver's free
// stack and frees the array; the record stays.
void GDRV_fn_vReleaseOcclusionSet(GDRV_st_OcclusionSet* pstSet);
// Relocation step of the set record (once per compaction): the box buffer
// references and the array.
void GDRV_fn_vRelocateOcclusionSet(GDRV_st_OcclusionSet* pstSet);
