// The global game-object table: 16,384 fixed records and a three-level map
// of free slots, so that the lowest free slot is found with three bit scans
// and live objects stay packed at the start of the block.
#include <cstdlib>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_WorldIds.h"

// A set bit in the free map marks a free slot, and a null m_poSlots means that the table is not
// open. The live count has to change together with the map, since the walk over live objects stops
// by it.
OBJ_st_ObjectTable OBJ_g_stObjectTable;

namespace {

// Bits count from the top: 0 gives 0x80000000. The argument is reduced to its low five bits, so a
// whole slot, word or group index can be passed: 33 gives 0x40000000.
constexpr uint32_t Mask(long n) { return 0x80000000u >> (n & 31); }

// Most significant set bit, counted from the top (the map's bit order).
inline long FirstBit(uint32_t w) { return __builtin_clz(w); }

// One summary word covers 32 groups, a middle word covers the 32 leaf words of its group, and a
// leaf word covers 32 slots. A bit in an upper level is set exactly while the word below it is not
// zero.
uint32_t* Summary(uint32_t* map) { return map; }
uint32_t* Middle(uint32_t* map, long group) { return map + OBJ_k_MapMiddle + group; }
uint32_t* Leaf(uint32_t* map, long word) { return map + OBJ_k_MapLeaves + word; }

// A slot taken again still holds its previous object's fields, so they are overwritten here. The
// pointers are dropped without a release; whatever they named has to be gone before the slot is
// freed.
void InitRecord(OBJ_cl_GameObject* o) {
    o->m_uwReferenceCount = 0;
    o->m_uwStatus = OBJ_k_St_OutOfBroadPhase;
    o->m_ulIdentity = 0;
    o->m_ucRuntimeFlags = 0;
    o->m_ucDistanceClasses = 0x33;
    o->m_ucStateFlags = 0;
    o->m_pstAIInstance = nullptr;
    o->m_pvTransform = nullptr;
    o->m_pstVisual = nullptr;
    o->m_pstCollisionObject = nullptr;
    o->m_pstDynamics = nullptr;
    o->m_pstExtended = nullptr;
    o->m_pstBoundingVolume = nullptr;
    o->m_ulSafeDataEntry = 0xFFFFFFFFu;
    o->m_ucKind = 0;
    o->m_ucWorldMember = 0;
    o->m_ucTableStates = 0;
    o->m_uwActivationIndex = 0xFFFF;
    o->m_uwVisibilityIndex = 0xFFFF;
    o->m_ulChangeFlags = 0x80000000u;
    o->m_ulBigfileKey = 0xFFFFFFFFu;
    o->m_ucAnimationFlags = 0;
    o->m_ulGroupMember = 0;
    // Animated and shown until the game says otherwise.
    o->m_ulControl = OBJ_k_Ctl_Animated | OBJ_k_Ctl_Shown;
    OBJ_fn_ucGetKeyId(o, OBJ_g_ulCurrentWorldKey);
}

}  // namespace

// Does nothing while a table is open. Filling the whole map with ones marks the slots free and
// sets the upper levels to match.
void OBJ_fn_vInitObjectTable() {
    OBJ_st_ObjectTable& t = OBJ_g_stObjectTable;
    if (t.m_poSlots) return;
    std::memset(t.m_aulFreeMap, 0xFF, sizeof(t.m_aulFreeMap));
    t.m_ulLiveCount = 0;
    t.m_ulHighWater = 0;
    t.m_poSlots = static_cast<OBJ_cl_GameObject*>(std::calloc(OBJ_k_SlotCount, sizeof(OBJ_cl_GameObject)));
    if (!t.m_poSlots) DBG_fn_vFatal("Out of memory: the game-object table (%u records)\n", OBJ_k_SlotCount);
}

// The map and the counts stay as they are; the next init resets them, because it finds m_poSlots
// null.
void OBJ_fn_vCloseObjectTable() {
    OBJ_st_ObjectTable& t = OBJ_g_stObjectTable;
    if (t.m_poSlots) {
        std::free(t.m_poSlots);
        t.m_poSlots = nullptr;
    }
    OBJ_fn_vFreeArrayA();
    OBJ_fn_vFreeArrayB();
}

// Slot 1061 is found as group 1, word 1, bit 5: 1024 + 32 + 5. Testing the top word is enough, as
// a set upper bit promises a word below that is not zero; the bit scan has no defined result for
// zero.
long OBJ_fn_lFindFirstBit(const uint32_t* map) {
    if (map[0] == 0) return -1;
    long g = FirstBit(map[0]);
    long m = FirstBit(map[OBJ_k_MapMiddle + g]);
    long b = FirstBit(map[OBJ_k_MapLeaves + 32 * g + m]);
    return 1024 * g + 32 * m + b;
}

// Finds the next set bit after p, or -1. It tries the direct neighbour, then the rest of p's leaf
// word, the rest of its group and lastly the later groups.
long OBJ_fn_lFindNextBit(long p, const uint32_t* map) {
    long q = p + 1;
    if (q < static_cast<long>(OBJ_k_MapBits) && (map[OBJ_k_MapLeaves + q / 32] & Mask(q))) return q;
    long word = p / 32;
    long bit = p % 32;
    // For bit 31 the mask below would need a shift by 32, which is undefined. For bit 5 it is
    // 0x03FFFFFF, the bits after p.
    if (bit != 31) {
        uint32_t rest = map[OBJ_k_MapLeaves + word] & (0xFFFFFFFFu >> (bit + 1));
        if (rest) return 32 * word + FirstBit(rest);
    }
    long group = p / 1024;
    long m = word % 32;
    if (m != 31) {
        uint32_t rest = map[OBJ_k_MapMiddle + group] & (0xFFFFFFFFu >> (m + 1));
        if (rest) {
            long w = 32 * group + FirstBit(rest);
            return 32 * w + FirstBit(map[OBJ_k_MapLeaves + w]);
        }
    }
    // 31744 is 31 * 1024, the start of the last group: no group follows, and the shift below would
    // reach 32.
    if (p >= 31744) return -1;
    uint32_t later = map[0] & (0xFFFFFFFFu >> (group + 1));
    if (!later) return -1;
    long g = FirstBit(later);
    long w = 32 * g + FirstBit(map[OBJ_k_MapMiddle + g]);
    return 32 * w + FirstBit(map[OBJ_k_MapLeaves + w]);
}

bool OBJ_fn_bChangeBit(uint32_t* map, long bit, uint8_t set) {
    long word = bit / 32;
    long group = bit / 1024;
    uint32_t* leaf = Leaf(map, word);
    bool isSet = (*leaf & Mask(bit)) != 0;
    // The false result lets OBJ_fn_vFreeSlot notice a slot that is free already.
    if (isSet == (set != 0)) return false;
    if (set) {
        if (*leaf == 0) {
            *Summary(map) |= Mask(group);
            *Middle(map, group) |= Mask(word);
        }
        *leaf |= Mask(bit);
    } else {
        *leaf &= ~Mask(bit);
        // The upper levels change just when a word becomes empty, so the searches can trust them.
        if (*leaf == 0) {
            *Middle(map, group) &= ~Mask(word);
            if (*Middle(map, group) == 0) *Summary(map) &= ~Mask(group);
        }
    }
    return true;
}

void OBJ_fn_vClearBit(uint32_t* map, long bit) { OBJ_fn_bChangeBit(map, bit, 0); }

long OBJ_fn_lTakeSlot() {
    OBJ_st_ObjectTable& t = OBJ_g_stObjectTable;
    long n = OBJ_fn_lFindFirstBit(t.m_aulFreeMap);
    // The map names positions past the block once every slot is taken: refuse
    // them instead of handing out memory that is not part of the table.
    if (n < 0 || n >= static_cast<long>(OBJ_k_SlotCount)) {
        DBG_fn_vError("The game-object table is full (%u objects)\n", OBJ_k_SlotCount);
        return -1;
    }
    OBJ_fn_bChangeBit(t.m_aulFreeMap, n, 0);
    ++t.m_ulLiveCount;
    if (t.m_ulLiveCount > t.m_ulHighWater) t.m_ulHighWater = t.m_ulLiveCount;
    return n;
}

// The record still has its old contents; OBJ_fn_poAllocGameObject is the form that resets it.
OBJ_cl_GameObject* OBJ_fn_poTakeSlot() {
    long n = OBJ_fn_lTakeSlot();
    return n < 0 ? nullptr : OBJ_g_stObjectTable.m_poSlots + n;
}

// The new object has a reference count of zero, so whoever keeps it has to add a reference.
OBJ_cl_GameObject* OBJ_fn_poAllocGameObject() {
    OBJ_cl_GameObject* o = OBJ_fn_poTakeSlot();
    if (o) InitRecord(o);
    return o;
}

void OBJ_fn_vFreeSlot(long n) {
    OBJ_st_ObjectTable& t = OBJ_g_stObjectTable;
    if (n < 0 || n >= static_cast<long>(OBJ_k_SlotCount)) return;
    // Freeing a slot twice must not lower the live count twice.
    if (!OBJ_fn_bChangeBit(t.m_aulFreeMap, n, 1)) return;
    --t.m_ulLiveCount;
}

void OBJ_fn_vFreeSlotOfObject(OBJ_cl_GameObject* object) { OBJ_fn_vFreeSlot(OBJ_fn_lGetSlotOfObject(object)); }

OBJ_cl_GameObject* OBJ_fn_poCloneGameObject(OBJ_cl_GameObject* source, uint8_t keepInitial) {
    OBJ_cl_GameObject* clone = OBJ_fn_poAllocGameObject();
    if (!clone) return nullptr;
    // The initial-transform bit is taken off the source during the copy, so that the copy sees an
    // identity without it, and is put back afterwards.
    bool hidden = keepInitial && !(source->m_ulIdentity & OBJ_k_Id_LinkedObjects) &&
                  (source->m_ulIdentity & OBJ_k_Id_InitialTransform);
    if (hidden) source->m_ulIdentity &= ~OBJ_k_Id_InitialTransform;
    OBJ_fn_vCopyGameObject(clone, source);
    if (hidden) source->m_ulIdentity |= OBJ_k_Id_InitialTransform;
    clone->m_ucRuntimeFlags &= static_cast<uint8_t>(~(OBJ_k_Rt_Active | OBJ_k_Rt_Visible));
    return clone;
}

// Live objects are the gaps between free slots: with 3 and 5 free it visits 0 to 2, then 4. The
// free positions past the block close the last gap.
void OBJ_fn_vForEachLiveObject(void (*visit)(OBJ_cl_GameObject*)) {
    OBJ_st_ObjectTable& t = OBJ_g_stObjectTable;
    if (!t.m_poSlots) return;
    long cursor = 0;
    uint32_t visited = 0;
    long f = OBJ_fn_lFindFirstBit(t.m_aulFreeMap);
    while (f != -1 && visited < t.m_ulLiveCount) {
        for (long s = cursor; s < f; ++s) visit(t.m_poSlots + s);
        visited += static_cast<uint32_t>(f - cursor);
        cursor = f + 1;
        f = OBJ_fn_lFindNextBit(f, t.m_aulFreeMap);
    }
}

// The pointer is compared as a number and not read through, so a stale one may be passed. A slot
// that was given to another object since then also answers true.
bool OBJ_fn_bIsLiveObject(const OBJ_cl_GameObject* o) {
    const OBJ_st_ObjectTable& t = OBJ_g_stObjectTable;
    if (!o || !t.m_poSlots) return false;
    const auto address = reinterpret_cast<uintptr_t>(o);
    const auto first = reinterpret_cast<uintptr_t>(t.m_poSlots);
    // An address inside a record, not at its start, is no object.
    if (address < first || (address - first) % sizeof(OBJ_cl_GameObject) != 0) return false;
    const uintptr_t slot = (address - first) / sizeof(OBJ_cl_GameObject);
    if (slot >= OBJ_k_SlotCount) return false;
    const uint32_t leaf = t.m_aulFreeMap[OBJ_k_MapLeaves + slot / 32];
    return (leaf & (0x80000000u >> (slot % 32))) == 0;   // a set bit marks a free slot
}
