/*
 * Manages sets of shader trees, one tree per level of detail, each with the distance from which it
 * applies. A set comes from a binary record or is filled from a text archive, lives by a reference
 * count, and is forgotten by the loader when it is freed. The selection functions turn a draw's
 * distance into a level and step down to a nearer one when that level's tree is not populated.
 * Level 0 is the last resort and is returned whatever its tree holds.
 */
#include "engine/rendering/shaders/detail/SHD_TreeSet.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/shaders/detail/SHD_FileArchive.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

// By these starts a distance of 35 falls in level 2, which runs from 30 up to 60.
constexpr float kTreeSetDefaultStarts[SHD_k_TreeLevels] = {0.0f, 10.0f, 30.0f, 60.0f};

}  // namespace

// The reference count starts at 0; whoever keeps the set takes the first reference with
// SHD_fn_vAddRefShaderTreeSet.
SHD_st_ShaderTreeSet* SHD_fn_pstNewShaderTreeSet() {
    auto* set = static_cast<SHD_st_ShaderTreeSet*>(MEM_fn_pvAlloc(sizeof(SHD_st_ShaderTreeSet)));
    SHD_fn_vInitShaderTreeSet(set);
    return set;
}

// Clears the memory without freeing nodes, so it is meant for a raw block and not for a set
// already filled.
void SHD_fn_vInitShaderTreeSet(SHD_st_ShaderTreeSet* pstSet) {
    std::memset(pstSet, 0, sizeof *pstSet);
    pstSet->m_ulKey = BIG_k_NoKey;
    for (SHD_st_ShaderTree& tree : pstSet->m_astTrees) tree.m_pstOwner = pstSet;
    SHD_fn_vResetLodDistances(pstSet);
}

void SHD_fn_vResetLodDistances(SHD_st_ShaderTreeSet* pstSet) {
    std::memcpy(pstSet->m_afLodStart, kTreeSetDefaultStarts, sizeof kTreeSetDefaultStarts);
}

void SHD_fn_vAddRefShaderTreeSet(SHD_st_ShaderTreeSet* pstSet) { ++pstSet->m_uwRefCount; }

void SHD_fn_vFreeShaderTreeSetNodes(SHD_st_ShaderTreeSet* pstSet) {
    for (SHD_st_ShaderTree& tree : pstSet->m_astTrees) SHD_fn_vFreeShaderTreeNodes(&tree);
}

// A set that was never referenced is freed too: a count of 0 stays 0 and passes the second test,
// while 2 falls to 1 and the set stays.
void SHD_fn_vReleaseShaderTreeSet(SHD_st_ShaderTreeSet* pstSet) {
    if (!pstSet) return;
    if (pstSet->m_uwRefCount > 0) --pstSet->m_uwRefCount;
    if (pstSet->m_uwRefCount != 0) return;
    SHD_fn_vFreeShaderTreeSetNodes(pstSet);
    // The loader keeps the address under its key: forget it so that the key
    // loads again on the next request.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstSet, BIG_g_pstReader);
    MEM_fn_vFree(pstSet);
}

void SHD_fn_vFixUpShaderTreeSet(SHD_st_ShaderTreeSet* pstSet) {
    if (!MEM_fn_bBeginRelocation(pstSet)) return;
    for (SHD_st_ShaderTree& tree : pstSet->m_astTrees) SHD_fn_vRelocateShaderTree(&tree);
}

SHD_st_ShaderTreeSet* SHD_fn_pstReadShaderTreeSet(LOA_cl_Record& roOpened, BIG_Key ulKey) {
    // The keys are not used.
    if (!roOpened.ok()) {
        // An empty record gives null without a message; only one that holds data is reported.
        if (roOpened.size() != 0)
            DBG_fn_vError("[SHD set] shader-tree set %08x refused: its key list lies past the data\n", ulKey);
        return nullptr;
    }
    ByteReader& roRecord = roOpened.data();
    const uint32_t format = roRecord.u32();
    if (!roRecord.ok()) {
        DBG_fn_vError("[SHD set] shader-tree set %08x refused: no format word\n", ulKey);
        return nullptr;
    }
    SHD_st_ShaderTreeSet* set = SHD_fn_pstNewShaderTreeSet();
    set->m_ulKey = ulKey;
    set->m_ulFormat = format;
    // The low byte selects the layout, while the whole word decides whether distances are stored:
    // 0x100 has layout byte 0 but still carries a start for each level.
    const uint8_t formatByte = static_cast<uint8_t>(format & 0xFF);
    if (formatByte >= 2) roRecord.skip(SHD_k_SetSkippedBytes);
    for (uint32_t level = 0; level < SHD_k_TreeLevels; ++level) {
        if (format != 0) set->m_afLodStart[level] = roRecord.f32();
        if (!roRecord.ok() || !SHD_fn_bReadShaderTree(&set->m_astTrees[level], roRecord, formatByte)) {
            DBG_fn_vError("[SHD set] shader-tree set %08x refused: level %u does not read\n", ulKey, level);
            // Freed directly instead of released: nobody holds a reference yet, and the loader has
            // not been given the address.
            SHD_fn_vFreeShaderTreeSetNodes(set);
            MEM_fn_vFree(set);
            return nullptr;
        }
    }
    // Format 0 stores no distances, and the defaults stand in for them.
    if (format == 0) SHD_fn_vResetLodDistances(set);
    for (SHD_st_ShaderTree& tree : set->m_astTrees) {
        tree.m_pstOwner = set;
        if (tree.m_uiNbNodes > 1) SHD_fn_vScanMaterialColors(&tree);
    }
    return set;
}

void* SHD_fn_lLoadShaderTreeSet(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record =
        LOA_fn_oOpenRecord(lEntry, SHD_k_ShaderTreeSetType, "[SHD set] shader-tree set", LOA_k_RecordView);
    return SHD_fn_pstReadShaderTreeSet(record, record.key());
}

// ---- Level of detail ------------------------------------------------------------------------------------

namespace {

// A tree with a single node counts as empty.
bool treeset_bPopulated(const SHD_st_ShaderTreeSet* set, uint32_t level) {
    return set->m_astTrees[level].m_uiNbNodes > 1;
}

}  // namespace

uint32_t SHD_fn_ulSelectTreeLod(const SHD_st_ShaderTreeSet* pstSet, const GDRV_st_DrawElement* pstElement,
                                uint32_t* pulLevel) {
    const float distance = std::sqrt(pstElement->m_fSquaredDistance);
    uint32_t level = 0;
    // The loop runs to the end, so the highest level whose start is reached wins. A start of 0 or
    // less switches off any level above 0.
    for (uint32_t i = 1; i < SHD_k_TreeLevels; ++i)
        if (distance >= pstSet->m_afLodStart[i] && pstSet->m_afLodStart[i] > 0.0f) level = i;
    while (level > 0 && !treeset_bPopulated(pstSet, level)) --level;
    if (pulLevel) *pulLevel = level;
    // The return value is the chosen tree's deformation flag; the level itself goes out through
    // pulLevel.
    return pstSet->m_astTrees[level].m_uiFlags & SHD_k_TreeSineDeformation;
}

// The fraction tells how far the distance has moved from the level's start towards the next one.
// With starts 0, 10, 30 and 60, a distance of 45 gives level 2 and (45 - 30) / (60 - 30) = 0.5. It
// is 0 when the next level is switched off.
uint32_t SHD_fn_ulSelectTreeLodAtDistance(const SHD_st_ShaderTreeSet* pstSet, float fDistance, float* pfFraction) {
    const float* start = pstSet->m_afLodStart;
    uint32_t level = 0;
    float fraction = 0.0f;
    if (fDistance >= start[0]) fraction = start[1] > 0.0f ? (fDistance - start[0]) / (start[1] - start[0]) : 0.0f;
    for (uint32_t i = 1; i <= 2; ++i) {
        if (fDistance >= start[i] && start[i] > 0.0f) {
            level = i;
            fraction = start[i + 1] > 0.0f ? (fDistance - start[i]) / (start[i + 1] - start[i]) : 0.0f;
        }
    }
    // The last level has no next start to measure against, so it stands outside the loop with
    // fraction 0.
    if (fDistance >= start[3] && start[3] > 0.0f) {
        level = 3;
        fraction = 0.0f;
    }
    while (level > 0 && !treeset_bPopulated(pstSet, level)) {
        --level;
        // The distance lies beyond the range of the level fallen back to, so the fraction is set
        // to its end: at 45 with level 2 empty, the result is level 1 with 1.0.
        fraction = 1.0f;
    }
    if (pfFraction) *pfFraction = fraction;
    return level;
}

uint32_t SHD_fn_ulSelectTreeLodBlend(const SHD_st_ShaderTreeSet* pstSet, const GDRV_st_DrawElement* pstElement,
                                     float* pfFraction) {
    // Without an element there is no distance, and the nearest level is used unblended.
    if (!pstElement) {
        if (pfFraction) *pfFraction = 0.0f;
        return 0;
    }
    return SHD_fn_ulSelectTreeLodAtDistance(pstSet, std::sqrt(pstElement->m_fSquaredDistance), pfFraction);
}

// A negative level counts as 0 and one past the last gives no deformation. There is no step down
// for an empty tree here, so pass a level that was already selected.
uint32_t SHD_fn_ulTreeLodDeformation(const SHD_st_ShaderTreeSet* pstSet, int32_t lLevel) {
    const uint32_t level = lLevel < 0 ? 0 : static_cast<uint32_t>(lLevel);
    if (level >= SHD_k_TreeLevels) return 0;
    return pstSet->m_astTrees[level].m_uiFlags & SHD_k_TreeSineDeformation;
}

// ---- Text form ------------------------------------------------------------------------------------------

bool SHD_fn_bReadShaderTreeSetText(SHD_st_ShaderTreeSet* pstSet, SHD_cl_FileArchive& roArchive) {
    bool all = true;
    char name[32];
    for (uint32_t level = 0; level < SHD_k_TreeLevels; ++level) {
        pstSet->m_astTrees[level].m_pstOwner = pstSet;
        std::snprintf(name, sizeof name, "LOD_Mat%03u", level);
        // A missing section fails the result but not the loop, so the remaining levels are still
        // read and every missing one is reported. Level 2 looks for "LOD_Mat002".
        if (!roArchive.bEnterSection(name)) {
            DBG_fn_vError("[SHD set] text set: section [%s] is missing\n", name);
            all = false;
            continue;
        }
        roArchive.bReadFloat("LodDist", &pstSet->m_afLodStart[level]);
        // A tree that fails to read still reaches the leave call below, which keeps enter and
        // leave paired for the next level.
        if (!SHD_fn_bReadShaderTreeText(&pstSet->m_astTrees[level], roArchive)) all = false;
        roArchive.vLeaveSection();
    }
    return all;
}
