#pragma once
// The dynamic-joint list a skeleton may carry: joints that the animation
// moves by itself. The leading entries are driven by the animation, the
// others follow them as a chain with rest lengths, rest orientations, angle
// limits and per-joint values. Read after the skeleton's nodes and prepared
// once; the nodes' flag bits 1 to 3 say which of them the list names.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"

struct GRO_st_Skeleton;

// Bytes of one entry and of one extra-list entry as stored.
constexpr uint32_t GRO_C_JointEntryBytes = 46;
constexpr uint32_t GRO_C_JointExtraEntryBytes = 22;

// Node flag bits the list maintains.
constexpr uint8_t GRO_C_NodeInJointList = 0x02;
constexpr uint8_t GRO_C_NodeDrivenJoint = 0x04;
constexpr uint8_t GRO_C_NodeLeafJoint = 0x08;

// Entry flag bit 1: the angle limit is given (else it is pi).
constexpr uint8_t GRO_C_JointHasAngleLimit = 0x02;

struct GRO_st_JointEntry {
    uint8_t m_ucNode;
    uint8_t m_ucParentEntry;          // derived
    uint8_t m_ucFlags;
    uint32_t m_ulMask;
    float m_afValues[7];              // values 1 to 7
    float m_fAngleLimit;              // radians
    float m_fInverseValue1;           // derived
    float m_fRestLength;              // derived
    MATH_st_Quaternion m_stRestOrientation;   // derived
    float m_fCosAngleLimit;           // derived
};

struct GRO_st_JointExtraEntry {
    uint8_t m_ucFirst;
    uint8_t m_ucSecond;
    float m_fFirst;
    float m_fSecond;
    uint32_t m_ulFirst;
    float m_fThird;
    uint32_t m_ulSecond;
};

struct GRO_st_JointExtraList {
    uint16_t m_uwCount;
    GRO_st_JointExtraEntry* m_pstEntries;   // null for a count of 0
};

struct GRO_st_JointList {
    uint8_t m_ucEntryCount;
    uint8_t m_ucDrivenCount;
    uint8_t m_ucCombinedFlags;        // OR of the free entries' flags
    uint32_t m_ulCombinedMasks;       // OR of the free entries' masks
    GRO_st_JointEntry* m_pstEntries;
    GRO_st_JointExtraList* m_pstExtra;
};

// Reads the list that follows the skeleton's own data into a new list of
// the skeleton. A list whose counts run past the data, whose driven count
// exceeds its entries or whose entries name a node the skeleton does not
// have is refused with a message: false, nothing kept.
bool GRO_fn_bReadJointList(GRO_st_Skeleton* pstSkeleton, ByteReader& data);
// Derives the combined words, the inverse, the cosines, the parent entries,
// the rest lengths and orientations, and sets the nodes' flag bits 1 to 3.
void GRO_fn_vPrepareJointList(GRO_st_Skeleton* pstSkeleton);
// Frees the entries, the extra list and the list, clears the skeleton's
// pointer and bits 1 and 2 of every node's flags.
void GRO_fn_vFreeJointList(GRO_st_Skeleton* pstSkeleton);
// Relocation step of the list, its entries and its extra list.
void GRO_fn_vRelocateJointList(GRO_st_JointList* pstList);
