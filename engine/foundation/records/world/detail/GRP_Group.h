#pragma once
// Object groups of a world: ordered chains of game objects (routes,
// formations, linked props) with the links between pairs of members. No
// world file holds them yet, so a loaded world's table is empty; whoever
// builds groups owns their records and the table's entries point at them.
#include <cstdint>

struct OBJ_cl_GameObject;

constexpr uint16_t GRP_k_Wraps = 0x0001;       // the member after the last is the first
constexpr uint16_t GRP_k_TopGroup = 0x0002;
constexpr uint16_t GRP_k_SubGroup = 0x0004;    // pvParent is the parent group
constexpr uint16_t GRP_k_Nearest = 0x0008;     // takes part in the nearest-group search
constexpr uint16_t GRP_k_NoLink = 0xFFFF;

struct GRP_st_Link {
    uint32_t ulWord;
    OBJ_cl_GameObject* poFirst;
    OBJ_cl_GameObject* poSecond;
};

struct GRP_st_Member {
    uint16_t uwLinkIndex;      // into the group's links; GRP_k_NoLink none
    uint16_t uwMemberIndex;    // its low byte is the member's flags byte
    uint32_t ulWord;
    OBJ_cl_GameObject* poObject;
};

struct GRP_st_Group;
// What a group of sub-groups points at: its sub-groups, then further
// sub-groups each known by a word.
struct GRP_st_SubGroupPair {
    uint32_t ulWord;
    GRP_st_Group* pstGroup;
};
struct GRP_st_SubGroupList {
    uint16_t uwCount;
    GRP_st_Group** ppstGroups;
    uint16_t uwPairCount;
    GRP_st_SubGroupPair* pstPairs;
};

struct GRP_st_Group {
    uint16_t uwFlags;
    GRP_st_Member** ppstMembers;   // chain order
    uint16_t uwMemberCount;
    GRP_st_Link** ppstLinks;
    uint16_t uwLinkCount;          // bounds the members' link indexes
    // A sub-group's parent group (GRP_k_SubGroup), or the sub-group list of
    // a group of sub-groups; null otherwise.
    void* pvParent;
};

// The current world's groups: an entry whose pointer has bit 0 set is free.
struct GRP_st_GroupTable {
    uint32_t ulCount;
    GRP_st_Group** ppstEntries;
};

inline GRP_st_Group* GRP_fn_pstLiveGroup(const GRP_st_GroupTable* table, uint32_t index) {
    if (!table || !table->ppstEntries || index >= table->ulCount) return nullptr;
    GRP_st_Group* g = table->ppstEntries[index];
    return (reinterpret_cast<uintptr_t>(g) & 1u) ? nullptr : g;
}
