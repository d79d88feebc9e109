/*
 * Keeps a per-frame copy of object transforms and boxes in one growing block. A frame starts with
 * a reset, each store then appends an entry and writes its offset into the object, and lookups
 * turn that word back into an address. A word is meaningful only if its object was stored since
 * the last reset, since lookups check bounds and not ownership.
 */
#include "engine/objects/SAF_FrameBuffer.h"

#include <cstring>

#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/objects/OBJ_GameObject.h"

SAF_st_FrameBuffer SAF_g_stFrameBuffer;

namespace {

thread_local int8_t t_cMode = SAF_k_ModeLive;

constexpr uint32_t k_FirstCapacity = 16 * 1024;
constexpr uint32_t k_MaxCapacity = SAF_k_EntryOffsetMask + 1;

bool Reserve(uint32_t bytes) {
    SAF_st_FrameBuffer& b = SAF_g_stFrameBuffer;
    // Subtracting from the limit keeps the test free of overflow; the used count never exceeds the
    // maximum.
    if (bytes > k_MaxCapacity - b.m_ulUsed) return false;
    const uint32_t needed = b.m_ulUsed + bytes;
    if (needed <= b.m_ulCapacity) return true;
    uint32_t capacity = b.m_ulCapacity ? b.m_ulCapacity : k_FirstCapacity;
    while (capacity < needed) capacity = capacity * 2 > k_MaxCapacity ? k_MaxCapacity : capacity * 2;
    // Growing may move the block, so addresses from earlier lookups must not be held across a
    // store. Capacity doubles: from 16384, a need of 40000 gives 65536.
    b.m_pucBase = static_cast<uint8_t*>(b.m_pucBase ? MEM_fn_pvRealloc(b.m_pucBase, capacity) : MEM_fn_pvAlloc(capacity));
    b.m_ulCapacity = capacity;
    return true;
}

}  // namespace

void SAF_fn_vSetThreadMode(int8_t mode) { t_cMode = mode; }
int8_t SAF_fn_cGetThreadMode() { return t_cMode; }

void* SAF_fn_pGetEntry(uint32_t entryWord, uint32_t entrySize) {
    const SAF_st_FrameBuffer& b = SAF_g_stFrameBuffer;
    if (entryWord == SAF_k_NoEntry || !b.m_pucBase) return nullptr;
    const uint32_t offset = entryWord & SAF_k_EntryOffsetMask;
    // The size is tested first so that the subtraction cannot wrap below zero.
    if (entrySize > b.m_ulUsed || offset > b.m_ulUsed - entrySize) return nullptr;
    return b.m_pucBase + offset;
}

SAF_st_ObjectEntry* SAF_fn_pstGetObjectEntry(const OBJ_cl_GameObject* object) {
    return static_cast<SAF_st_ObjectEntry*>(SAF_fn_pGetEntry(object->m_ulSafeDataEntry, sizeof(SAF_st_ObjectEntry)));
}

void SAF_fn_vReset() { SAF_g_stFrameBuffer.m_ulUsed = 0; }

bool SAF_fn_bStoreObjectEntry(OBJ_cl_GameObject* o) {
    if (!Reserve(sizeof(SAF_st_ObjectEntry))) {
        DBG_fn_vError("The safe-data snapshot is full: an object is left out of this frame's drawing\n");
        // Drops the word of an earlier frame, which could otherwise resolve to another object's
        // entry.
        o->m_ulSafeDataEntry = SAF_k_NoEntry;
        return false;
    }
    SAF_st_FrameBuffer& b = SAF_g_stFrameBuffer;
    const uint32_t offset = b.m_ulUsed;
    SAF_st_ObjectEntry entry;
    // Clears the box and distance too, so an object without a world box stores zeros.
    std::memset(&entry, 0, sizeof(entry));
    entry.ulWord = offset;
    entry.stMatrix = MATH_g_stIdentityMatrix;
    if ((o->m_ulIdentity & OBJ_k_Id_Matrix) && o->m_pvTransform) entry.stMatrix = *OBJ_fn_pstMatrix(o);
    else if ((o->m_ulIdentity & OBJ_k_Id_Position) && o->m_pvTransform) entry.stMatrix.T = *OBJ_fn_pstPositionVector(o);
    if ((o->m_ulIdentity & OBJ_k_Id_WorldBox) && o->m_pstBoundingVolume) entry.stBox = o->m_pstBoundingVolume->stWorldBox;
    std::memcpy(b.m_pucBase + offset, &entry, sizeof(entry));
    b.m_ulUsed += sizeof(entry);
    o->m_ulSafeDataEntry = offset;
    return true;
}

void SAF_fn_vCloseFrameBuffer() {
    SAF_st_FrameBuffer& b = SAF_g_stFrameBuffer;
    if (b.m_pucBase) MEM_fn_vFree(b.m_pucBase);
    // Nulling the base makes later lookups return null and lets the next store allocate afresh.
    b = SAF_st_FrameBuffer{};
}
