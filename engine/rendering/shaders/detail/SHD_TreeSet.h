#pragma once
// Shader-tree sets: the four level-of-detail trees of a material with the
// camera distance at which each level starts. Sets are bigfile records of
// type 19716, reference counted; the render managers' start registers their
// loader.
//
// Record (after the loader's key list), 32-bit little-endian:
//   F: format and flags word (low byte: the format handed to the nodes)
//   when the low byte of F is 2 or more: 64 bytes, skipped
//   four times, level 0 to 3: when F is not 0 the level's start distance
//   (float), then the tree in binary form (SHD_ShaderTree.h)
// With F = 0 the distances are 0, 10, 30, 60.
#include <cstdint>

#include "engine/rendering/shaders/detail/SHD_ShaderTree.h"
#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
class LOA_cl_Record;
struct GDRV_st_DrawElement;
typedef uint32_t BIG_Key;

constexpr uint16_t SHD_k_ShaderTreeSetType = 19716;
constexpr uint32_t SHD_k_TreeLevels = 4;
constexpr uint32_t SHD_k_SetSkippedBytes = 64;

// Deformation flags of the set's format word, derived from its first tree.
constexpr uint32_t SHD_k_SetDeformationConnected = 0x1000;  // root input 15 or 22 is connected
constexpr uint32_t SHD_k_SetSineDeformation = 0x2000;       // input 15 fed by a sine deformation
constexpr uint32_t SHD_k_SetSineDeformationUV2 = 0x4000;
constexpr uint32_t SHD_k_SetEasyMorph = 0x8000;

struct SHD_st_ShaderTreeSet {
    uint16_t m_uwRefCount;
    BIG_Key m_ulKey;
    uint32_t m_ulFormat;                            // low byte: stored format; 0x1000..0x8000 deformation
    SHD_st_ShaderTree m_astTrees[SHD_k_TreeLevels];  // level 0 nearest
    float m_afLodStart[SHD_k_TreeLevels];
};

// Loader of type 19716: the set, with reference count 0, or null (an empty
// record, or a tree that is refused).
void* SHD_fn_lLoadShaderTreeSet(int32_t lEntry, const LOA_st_LoadContext& roContext);
// A set from an opened record; null with a message when refused (null
// without one for an empty record).
SHD_st_ShaderTreeSet* SHD_fn_pstReadShaderTreeSet(LOA_cl_Record& roRecord, BIG_Key ulKey);

// A new set from the engine heap, initialised, reference count 0.
SHD_st_ShaderTreeSet* SHD_fn_pstNewShaderTreeSet();
// Every tree empty and owned by the set, distances 0, 10, 30, 60, format 0.
void SHD_fn_vInitShaderTreeSet(SHD_st_ShaderTreeSet* pstSet);
void SHD_fn_vResetLodDistances(SHD_st_ShaderTreeSet* pstSet);
void SHD_fn_vAddRefShaderTreeSet(SHD_st_ShaderTreeSet* pstSet);
// One reference less; at 0 the nodes and the set are freed and the loader
// forgets the set's address.
void SHD_fn_vReleaseShaderTreeSet(SHD_st_ShaderTreeSet* pstSet);
void SHD_fn_vFreeShaderTreeSetNodes(SHD_st_ShaderTreeSet* pstSet);
// Relocation step, once per compaction.
void SHD_fn_vFixUpShaderTreeSet(SHD_st_ShaderTreeSet* pstSet);

// The level for the element's distance to the camera (written to *pulLevel
// when given); returns flag 0x200 of that level's tree.
uint32_t SHD_fn_ulSelectTreeLod(const SHD_st_ShaderTreeSet* pstSet, const GDRV_st_DrawElement* pstElement,
                                uint32_t* pulLevel);
// The level at distance d, and the fraction of the way from its start
// distance to the next level's (1 when the selection stepped down).
uint32_t SHD_fn_ulSelectTreeLodAtDistance(const SHD_st_ShaderTreeSet* pstSet, float fDistance, float* pfFraction);
// Level 0 for no element, else the level at the element's distance.
uint32_t SHD_fn_ulSelectTreeLodBlend(const SHD_st_ShaderTreeSet* pstSet, const GDRV_st_DrawElement* pstElement,
                                     float* pfFraction);
// Flag 0x200 of a level's tree (a negative level counts as 0).
uint32_t SHD_fn_ulTreeLodDeformation(const SHD_st_ShaderTreeSet* pstSet, int32_t lLevel);

// The four "[LOD_Mat00n]" sections of a text archive; true when all four
// were found and read.
bool SHD_fn_bReadShaderTreeSetText(SHD_st_ShaderTreeSet* pstSet, SHD_cl_FileArchive& roArchive);
