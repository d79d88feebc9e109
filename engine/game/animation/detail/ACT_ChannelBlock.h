#pragma once
// Channel blocks: one weight per animation channel, in ten sections laid out
// one after the other in the block's own value area. Sections 0 to 4 always
// hold 1, 1, 1, 8 and 12 values; sections 5 to 9 hold the block's counts (the
// full sizes 12, 128, 64, 64 and 32 in the pool and the edit buffer, an
// object's element, bone and effect counts in its compacted layout).
//
// The section pointers point into the block itself, so a block is never
// copied bytewise: its layout is rebuilt from its counts.
#include <cstdint>

constexpr uint32_t ACT_k_ChannelValueCount = 323;      // values of a full block
constexpr uint32_t ACT_k_ChannelValueCapacity = 324;   // whole groups of four
constexpr uint32_t ACT_k_ChannelFixedValues = 23;      // sections 0 to 4
// Full sizes of sections 5 to 9.
constexpr uint32_t ACT_k_ChannelFullCount[5] = {12, 128, 64, 64, 32};

struct alignas(16) ACT_st_ChannelBlock {
    float* m_apfSections[8];      // sections 0, 3, 4, 5, 6, 7, 8, 9
    float* m_apfSections12[2];    // sections 1 and 2
    uint32_t m_aulCounts[5];      // counts of sections 5 to 9
    alignas(16) float m_afValues[ACT_k_ChannelValueCapacity];
    uint32_t m_ulValueCount;      // 23 + the five counts
};

// Section s (0 to 9) of a laid-out block.
float* ACT_fn_pfGetChannelSection(ACT_st_ChannelBlock* pstBlock, uint32_t ulSection);
const float* ACT_fn_pfGetChannelSection(const ACT_st_ChannelBlock* pstBlock, uint32_t ulSection);
// Count of section s: 1, 1, 1, 8, 12 for the fixed ones, else the stored count.
uint32_t ACT_fn_ulGetChannelSectionCount(const ACT_st_ChannelBlock* pstBlock, uint32_t ulSection);

// Stores the counts and the value count and points every section by the
// layout rule; the values are not touched.
void ACT_fn_vLayoutChannelBlock(ACT_st_ChannelBlock* pstBlock, uint32_t c5, uint32_t c6, uint32_t c7, uint32_t c8,
                                uint32_t c9);
// A full block: counts 12, 128, 64, 64, 32.
void ACT_fn_vLayoutFullChannelBlock(ACT_st_ChannelBlock* pstBlock);
// The source's counts, laid over the destination's own value area.
void ACT_fn_vCopyChannelBlockLayout(ACT_st_ChannelBlock* pstDestination, const ACT_st_ChannelBlock* pstSource);
// Values 0 to 22, then the first c values of each of the source's sections 5
// to 9 (c the destination's count). The destination's value count stays.
void ACT_fn_vCompactChannelValues(ACT_st_ChannelBlock* pstDestination, const ACT_st_ChannelBlock* pstSource);

// Value operations, four values at a time.
// v into the block's values and on up to the next multiple of four.
void ACT_fn_vFillChannelValues(ACT_st_ChannelBlock* pstBlock, float fValue);
// Value count and values (the destination's layout is not changed).
void ACT_fn_vCopyChannelValues(const ACT_st_ChannelBlock* pstSource, ACT_st_ChannelBlock* pstDestination);
// dst = a x b, value by value; the count is a's and is written to dst.
void ACT_fn_vMultiplyChannelValues(ACT_st_ChannelBlock* pstDestination, const ACT_st_ChannelBlock* pstA,
                                   const ACT_st_ChannelBlock* pstB);
// dst = s x a + b, value by value; the count is a's and is written to dst.
void ACT_fn_vScaleAddChannelValues(ACT_st_ChannelBlock* pstDestination, float fScale, const ACT_st_ChannelBlock* pstA,
                                   const ACT_st_ChannelBlock* pstB);

// Relocation step: the pointers of sections 0 to 4 and of those of sections
// 5 to 9 whose count is not 0.
void ACT_fn_vRelocateChannelBlock(ACT_st_ChannelBlock* pstBlock);
