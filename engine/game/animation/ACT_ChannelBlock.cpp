/*
 * Lays out and computes on a block of animation floats split into ten sections that lie back to
 * back in one value array. Sections 0 to 4 have fixed sizes and sections 5 to 9 take theirs from
 * the block's counts, so a layout call has to set counts and section pointers before a section is
 * looked up. The arithmetic ignores sections and runs over the whole array in groups of four
 * floats.
 */
#include "engine/game/animation/detail/ACT_ChannelBlock.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"

namespace {
// Where section s begins, by the layout rule.
uint32_t ChbSectionStart(const uint32_t* counts, uint32_t s) {
    // Running sums of the fixed sizes 1, 1, 1, 8 and 12, so this table and the one in
    // ACT_fn_ulGetChannelSectionCount must change together.
    static const uint32_t kFixed[5] = {0, 1, 2, 3, 11};
    if (s < 5) return kFixed[s];
    uint32_t at = ACT_k_ChannelFixedValues;
    for (uint32_t i = 5; i < s; ++i) at += counts[i - 5];
    return at;
}

// Pointers for sections 1 and 2 live in an array of their own. The others close up around the gap:
// section 0 uses slot 0, section 3 slot 1 and section 9 slot 7.
float** ChbSectionField(ACT_st_ChannelBlock* b, uint32_t s) {
    if (s == 1 || s == 2) return &b->m_apfSections12[s - 1];
    return &b->m_apfSections[s == 0 ? 0 : s - 2];
}

void ChbPlace(ACT_st_ChannelBlock* b) {
    for (uint32_t s = 0; s < 10; ++s) *ChbSectionField(b, s) = b->m_afValues + ChbSectionStart(b->m_aulCounts, s);
}

// Rounds up to whole groups: 23 values make 6 groups, so callers touch 24 floats and the value
// array needs room for that padding.
uint32_t ChbGroups(uint32_t count) { return (count + 3) / 4; }
}  // namespace

float* ACT_fn_pfGetChannelSection(ACT_st_ChannelBlock* pstBlock, uint32_t ulSection) {
    return ulSection < 10 ? *ChbSectionField(pstBlock, ulSection) : nullptr;
}

const float* ACT_fn_pfGetChannelSection(const ACT_st_ChannelBlock* pstBlock, uint32_t ulSection) {
    return ACT_fn_pfGetChannelSection(const_cast<ACT_st_ChannelBlock*>(pstBlock), ulSection);
}

uint32_t ACT_fn_ulGetChannelSectionCount(const ACT_st_ChannelBlock* pstBlock, uint32_t ulSection) {
    static const uint32_t kFixed[5] = {1, 1, 1, 8, 12};
    if (ulSection < 5) return kFixed[ulSection];
    return ulSection < 10 ? pstBlock->m_aulCounts[ulSection - 5] : 0;
}

void ACT_fn_vLayoutChannelBlock(ACT_st_ChannelBlock* pstBlock, uint32_t c5, uint32_t c6, uint32_t c7, uint32_t c8,
                                uint32_t c9) {
    const uint32_t counts[5] = {c5, c6, c7, c8, c9};
    uint32_t total = ACT_k_ChannelFixedValues;
    for (uint32_t i = 0; i < 5; ++i) {
        // Never more than a full block's section: the value area is sized for it.
        const uint32_t c = counts[i] < ACT_k_ChannelFullCount[i] ? counts[i] : ACT_k_ChannelFullCount[i];
        pstBlock->m_aulCounts[i] = c;
        total += c;
    }
    pstBlock->m_ulValueCount = total;
    ChbPlace(pstBlock);
}

void ACT_fn_vLayoutFullChannelBlock(ACT_st_ChannelBlock* pstBlock) {
    ACT_fn_vLayoutChannelBlock(pstBlock, 12, 128, 64, 64, 32);
}

void ACT_fn_vCopyChannelBlockLayout(ACT_st_ChannelBlock* pstDestination, const ACT_st_ChannelBlock* pstSource) {
    std::memcpy(pstDestination->m_aulCounts, pstSource->m_aulCounts, sizeof(pstSource->m_aulCounts));
    pstDestination->m_ulValueCount = pstSource->m_ulValueCount;
    ChbPlace(pstDestination);
}

// Walks the sections in rising order with memmove, so values may slide down within overlapping
// storage. The destination's counts must be set beforehand, while the source's section pointers
// must still name the old positions.
void ACT_fn_vCompactChannelValues(ACT_st_ChannelBlock* pstDestination, const ACT_st_ChannelBlock* pstSource) {
    float* out = pstDestination->m_afValues;
    std::memmove(out, pstSource->m_afValues, ACT_k_ChannelFixedValues * sizeof(float));
    out += ACT_k_ChannelFixedValues;
    for (uint32_t s = 5; s < 10; ++s) {
        uint32_t c = pstDestination->m_aulCounts[s - 5];
        const uint32_t have = pstSource->m_aulCounts[s - 5];
        if (c > have) c = have;  // a source smaller than the destination gives what it has
        std::memmove(out, ACT_fn_pfGetChannelSection(pstSource, s), c * sizeof(float));
        // Steps by the destination's count even when fewer values were copied, so later sections
        // still land where its layout puts them. The unfilled tail keeps its old contents.
        out += pstDestination->m_aulCounts[s - 5];
    }
}

void ACT_fn_vFillChannelValues(ACT_st_ChannelBlock* pstBlock, float fValue) {
    const uint32_t n = ChbGroups(pstBlock->m_ulValueCount) * 4;
    for (uint32_t i = 0; i < n; ++i) pstBlock->m_afValues[i] = fValue;
}

void ACT_fn_vCopyChannelValues(const ACT_st_ChannelBlock* pstSource, ACT_st_ChannelBlock* pstDestination) {
    // Only the total travels with the values. Counts and section pointers stay as they are, so
    // both blocks need the same layout beforehand.
    pstDestination->m_ulValueCount = pstSource->m_ulValueCount;
    std::memmove(pstDestination->m_afValues, pstSource->m_afValues,
                 ChbGroups(pstSource->m_ulValueCount) * 4 * sizeof(float));
}

void ACT_fn_vMultiplyChannelValues(ACT_st_ChannelBlock* pstDestination, const ACT_st_ChannelBlock* pstA,
                                   const ACT_st_ChannelBlock* pstB) {
    // The length comes from pstA alone, so pstB must hold as many values. Each index is read
    // before it is written, which lets the destination be either operand.
    const uint32_t n = ChbGroups(pstA->m_ulValueCount) * 4;
    for (uint32_t i = 0; i < n; ++i) pstDestination->m_afValues[i] = pstA->m_afValues[i] * pstB->m_afValues[i];
    pstDestination->m_ulValueCount = pstA->m_ulValueCount;
}

void ACT_fn_vScaleAddChannelValues(ACT_st_ChannelBlock* pstDestination, float fScale, const ACT_st_ChannelBlock* pstA,
                                   const ACT_st_ChannelBlock* pstB) {
    const uint32_t n = ChbGroups(pstA->m_ulValueCount) * 4;
    for (uint32_t i = 0; i < n; ++i)
        pstDestination->m_afValues[i] = fScale * pstA->m_afValues[i] + pstB->m_afValues[i];
    pstDestination->m_ulValueCount = pstA->m_ulValueCount;
}

void ACT_fn_vRelocateChannelBlock(ACT_st_ChannelBlock* pstBlock) {
    // Every section pointer is translated, empty sections too: they point
    // into the block as well, and a stale one would survive the compaction.
    for (float*& p : pstBlock->m_apfSections) MEM_fn_vRelocate(p);
    for (float*& p : pstBlock->m_apfSections12) MEM_fn_vRelocate(p);
}
