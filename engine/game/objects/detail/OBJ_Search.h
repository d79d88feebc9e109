#pragma once
// The object search the AI offers its scripts: the objects of the current
// world that pass a filter of flag masks, optionally use an AI model, and lie
// in a sphere, appended to a script array. It reads flags, the AI instance,
// the transform and the bounding record, and changes only the array.
#include <cstdint>

struct AI_st_Array;
struct OBJ_cl_GameObject;

// The filter as the scripts lay it out (little-endian, 38 bytes).
struct OBJ_st_SearchFilter {
    float m_afCentre[3];
    float m_fRadius;                 // below 0: no sphere test
    uint32_t m_ulIdentityAny;        // identity must share a bit with it
    uint32_t m_ulIdentityNone;       // identity must share none
    uint8_t m_ucKindAny;
    uint8_t m_ucKindNone;
    uint16_t m_uwStatusAny;
    uint16_t m_uwStatusNone;
    uint16_t m_uwAIWord0Any;         // 0xFFFF: no test
    uint16_t m_uwAIWord0None;        // 0: no test
    uint16_t m_uwAIWord1MaskA;       // 0xFFFF: no test; else word 1 must share no bit
    uint16_t m_uwAIWord1MaskB;       // 0: no test; else word 1 must share no bit
};
static_assert(sizeof(OBJ_st_SearchFilter) == 40, "the scripts' filter layout (38 bytes, padded to 40)");

// What the run's searches did, for the program's report.
struct OBJ_st_SearchCounts {
    uint32_t m_ulSearches;
    uint32_t m_ulMostFound;
};
extern OBJ_st_SearchCounts OBJ_g_stSearchCounts;

// Appends the matching objects of the current world, in the world's list
// order, at the array's count. Model key 0: no model test. Nothing without
// a current world, an array or a filter.
void OBJ_fn_vCollectObjectsInSphere(AI_st_Array* pstArray, const OBJ_st_SearchFilter* pstFilter, uint32_t ulModelKey);
// The identity, AI-word, kind and status tests, in that order.
bool OBJ_fn_bPassesObjectFilter(const OBJ_st_SearchFilter* pstFilter, const OBJ_cl_GameObject* poObject);
// True for key 0; else the object's AI instance must hold the model.
bool OBJ_fn_bHasAiModel(const OBJ_cl_GameObject* poObject, uint32_t ulModelKey);
bool OBJ_fn_bInSearchSphere(const OBJ_st_SearchFilter* pstFilter, OBJ_cl_GameObject* poObject);
