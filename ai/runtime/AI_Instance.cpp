/*
 * Builds, copies, resets and frees the AI state of one instance: its tracks, its model slots and
 * their variable blocks. Loading runs in stages: AI_fn_pReadInstance decodes the header and
 * requests the models, AI_fn_vInstanceModelsLoaded then makes the variable blocks and requests the
 * instance data, and that loader replaces the pending marks with override tables. A model slot is
 * spread over four parallel arrays (model, block, block size, overrides) that have to move
 * together, and tracks name their model by slot number. The flattened model list also carries slot
 * numbers, so it has to be rebuilt when slots change.
 */
#include "ai/runtime/detail/AI_Instance.h"

#include <cstring>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Event.h"
#include "ai/runtime/detail/AI_Message.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_ObjectList.h"
#include "ai/runtime/detail/AI_Reaction.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Track.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

// Any address that is never a table: the slot waits for the instance data.
AI_st_OverrideTable g_pendingMarker;

// Set in m_ucWait next to the cell number, whenever a track is put back to its start.
constexpr uint8_t kFirstCallBit = 0x80;

// The track slots lie directly behind the instance header in one allocation, so freeing the
// instance frees them too.
uint32_t RecordBytes(uint32_t tracks) {
    return static_cast<uint32_t>(sizeof(AI_st_Instance) + tracks * sizeof(AI_st_TrackSlot));
}

// Code that reads or frees a table goes through this filter, since the pending marker is a
// non-null pointer without table contents.
AI_st_OverrideTable* RealTable(AI_st_OverrideTable* t) { return t == AI_k_PendingOverrides ? nullptr : t; }

const AI_st_VarDescriptor* InstanceDescriptor(const AI_st_Instance* a, uint32_t slot) {
    return a->m_apstModels[slot] ? a->m_apstModels[slot]->m_pstInstanceDescriptor : nullptr;
}

// Resets a slot's block at level 0 from the model and applies its overrides.
void InitialiseBlock(AI_st_Instance* a, uint32_t slot) {
    const AI_st_VarDescriptor* d = InstanceDescriptor(a, slot);
    AI_fn_vResetVariableBlock(d, a->m_apucBlocks[slot], a->m_aulBlockSizes[slot], 0);
    AI_fn_vApplyOverrides(RealTable(a->m_apstOverrides[slot]), 0, d, a->m_apucBlocks[slot], a->m_aulBlockSizes[slot]);
}

bool AnyOverrideTable(const AI_st_Instance* a) {
    for (uint32_t i = 0; i < AI_k_MaxModelSlots; ++i)
        if (RealTable(a->m_apstOverrides[i])) return true;
    return false;
}

// The instance-data loader returns the address of m_apstOverrides as its loaded object, so the
// loader has to drop that address once the tables behind it are gone.
void ForgetOverrideArray(AI_st_Instance* a) {
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(a->m_apstOverrides, BIG_g_pstReader);
}

// Drops slot s while reading: its tracks leave both masks, tracks of higher
// slots move down one slot, later slots move down.
void DropSlotWhileReading(AI_st_Instance* a, uint32_t s) {
    // With s = 1, a track on slot 0 stays, a track on slot 1 leaves both masks, and a track whose
    // m_ucModel is 0xF2 gets 0xF1. Only the low nibble holds the slot; the high nibble is kept.
    for (uint32_t t = 0; t < a->m_ucTrackCount; ++t) {
        if (!(a->m_uwUsedTracks & (1u << t))) continue;
        AI_st_TrackSlot& ts = a->m_pstTracks[t];
        const uint8_t m = AI_fn_ucTrackModelSlot(&ts);
        if (m == s) {
            a->m_uwUsedTracks &= static_cast<uint16_t>(~(1u << t));
            a->m_uwRunningTracks &= static_cast<uint16_t>(~(1u << t));
        } else if (m > s) {
            ts.m_ucModel = static_cast<uint8_t>((ts.m_ucModel & 0xF0) | (m - 1));
        }
    }
    // Only models and overrides move: the variable blocks are not made until
    // AI_fn_vInstanceModelsLoaded runs.
    for (uint32_t i = s; i + 1 < AI_k_MaxModelSlots; ++i) {
        a->m_apstModels[i] = a->m_apstModels[i + 1];
        a->m_apstOverrides[i] = a->m_apstOverrides[i + 1];
    }
    a->m_apstModels[AI_k_MaxModelSlots - 1] = nullptr;
    a->m_apstOverrides[AI_k_MaxModelSlots - 1] = nullptr;
    --a->m_ucModelSlotCount;
}

// Pool strings that the slot's variables own go back to the pool; a string
// that another variable owns stays (the pool decides, by its owner record).
void ReleasePoolStrings(AI_st_Instance* a, uint32_t s) {
    const AI_st_VarDescriptor* d = InstanceDescriptor(a, s);
    uint8_t* block = a->m_apucBlocks[s];
    if (!d || !block || !AI_g_pstTempStringPool) return;
    for (uint32_t i = 0; i < d->m_ulCount; ++i) {
        const AI_st_VarEntry& v = d->m_pstEntries[i];
        if (!(v.m_uwFlags & AI_k_VarPoolString)) continue;
        // An entry that does not lie wholly inside the block is passed over, since the block can
        // be smaller than the descriptor describes.
        if (v.m_ulOffset + sizeof(AI_Word) > a->m_aulBlockSizes[s]) continue;
        AI_fn_vReleaseVariableString(block + v.m_ulOffset);
    }
}

// Puts a track back to its starting procedure with no wait cell and no pending wait. The low
// nibble of m_ucModel survives, so the track stays on its model slot.
void ResetTrackSlot(AI_st_TrackSlot* t) {
    t->m_ucModel = static_cast<uint8_t>(t->m_ucModel | 0xF0);
    t->m_ucProcedure = t->m_ucInitial;
    t->m_ucWait = static_cast<uint8_t>(kFirstCallBit | AI_k_NoCell);
    t->m_wPendingWait = -1;
}

}  // namespace

// Compared by address only; it tells a slot whose table is still to be read from one that has none
// (null).
AI_st_OverrideTable* const AI_k_PendingOverrides = &g_pendingMarker;
uint8_t AI_g_ucNextPhase = 0;

AI_st_Instance* AI_fn_pNewInstance(uint8_t ucTrackCount) {
    // Room for every track slot the count can reach: growing by a track
    // (a model added at run time) then never moves the instance, which the
    // running track, the engine's context and the message deliveries point at.
    const uint32_t bytes = RecordBytes(ucTrackCount > AI_k_MaxTracks ? ucTrackCount : AI_k_MaxTracks);
    auto* a = static_cast<AI_st_Instance*>(MEM_fn_pvAlloc(bytes));
    std::memset(a, 0, bytes);
    a->m_ucPriority = 3;
    a->m_uwReceiverHead = AI_k_NoReceiver;
    a->m_ucTrackCount = ucTrackCount;
    // Points into the same allocation, just past the header, so it has to be recomputed when the
    // record moves (see AI_fn_vRelocateInstance).
    a->m_pstTracks = reinterpret_cast<AI_st_TrackSlot*>(a + 1);
    a->m_ucPhase = AI_g_ucNextPhase;
    // The step of 97 wraps at 256 and shares no factor with it, so phases run 0, 97, 194, 35 and
    // so on, and 256 instances in a row get different values.
    AI_g_ucNextPhase = static_cast<uint8_t>(AI_g_ucNextPhase + 97);
    return a;
}

// Decodes the record, fills the tracks and requests the models. The returned instance is not
// complete yet: its blocks and override tables arrive through the loader callbacks. Damaged or
// short records give null, and the partly built instance is freed first.
AI_st_Instance* AI_fn_pReadInstance(ByteReader& data, AI_st_KeyCursor& keys, WOR_cl_World* pstWorld) {
    const uint8_t a = data.u8();
    const uint8_t b = data.u8();
    uint32_t slots, priority, hasData, mask;
    // 0xFF selects the long header. It cannot be mistaken for a short one, whose low nibble would
    // then mean 15 model slots, more than an instance can have.
    if (b == 0xFF) {
        slots = data.u8();
        priority = data.u8();
        const uint8_t c = data.u8();
        // Bits 1 to 7 of the third byte become mask bits 8 to 14, and bit 0 tells whether instance
        // data follows. With A = 0x03 and C = 0x05 the mask is 0x203, tracks 0, 1 and 9, with
        // data.
        mask = a + (static_cast<uint32_t>(c & 0xFE) << 7);
        hasData = c & 1;
    } else {
        // Short form, for tracks 0 to 7 only: B = 0xC2 means 2 model slots, priority 2 and
        // instance data present.
        slots = b & 0x0F;
        priority = (b >> 5) & 3;
        hasData = b >> 7;
        mask = a;   // bit 4 of B carries nothing
    }
    // The mask names 14 tracks: bits 14 and 15 are reserved; a ninth model
    // slot is damage too.
    if (!data.ok() || slots > AI_k_MaxModelSlots || (mask >> AI_k_RecordTracks) != 0) {
        DBG_fn_vError("AI: instance header is damaged (%u model slots, track mask %X)\n", slots, mask);
        return nullptr;
    }
    AI_st_Instance* inst = AI_fn_pNewInstance(AI_k_RecordTracks);
    inst->m_uwUsedTracks = static_cast<uint16_t>(mask);
    inst->m_uwRunningTracks = static_cast<uint16_t>(mask);
    inst->m_ucModelSlotCount = static_cast<uint8_t>(slots);
    inst->m_ucPriority = static_cast<uint8_t>(priority);
    inst->m_pstWorld = pstWorld;
    for (uint32_t t = 0; t < AI_k_RecordTracks; ++t) {
        // The record stores two bytes only for tracks in the mask, so reading for an absent track
        // would shift everything behind it.
        if (!(mask & (1u << t))) continue;
        AI_st_TrackSlot& ts = inst->m_pstTracks[t];
        const uint8_t modelSlot = data.u8();
        const uint8_t procedure = data.u8();
        if (modelSlot >= slots) {
            DBG_fn_vError("AI: track %u names model slot %u of %u\n", t, modelSlot, slots);
            AI_fn_vDeleteInstance(inst);
            return nullptr;
        }
        ts.m_ucModel = static_cast<uint8_t>(0xF0 | modelSlot);
        ts.m_ucProcedure = ts.m_ucInitial = procedure;
        ts.m_ucWait = static_cast<uint8_t>(kFirstCallBit | AI_k_NoCell);
        ts.m_wPendingWait = -1;
    }
    uint32_t modelKeys[AI_k_MaxModelSlots] = {};
    // The key order is fixed: the model keys, then the instance-data key, then one key per set
    // override bit.
    for (uint32_t i = 0; i < slots; ++i) modelKeys[i] = keys.next();
    const uint32_t dataKey = hasData ? keys.next() : BIG_k_NoKey;
    const uint32_t overrideMask = hasData ? data.u32() : 0;
    // Checked before the first load request, so the instance can be freed here while the loader
    // holds no address inside it.
    if (!data.ok() || !keys.ok()) {
        DBG_fn_vError("AI: instance record is cut short\n");
        AI_fn_vDeleteInstance(inst);
        return nullptr;
    }
    // A checking pass reads the record and asks for nothing: every slot is
    // dropped as if its model were missing.
    const bool dry = AI_fn_bDryRead();
    // The group expects one request per model slot of the record, and its callback gets the
    // instance and the data key. It is set up before the requests that count against it.
    if (slots && !dry)
        LOA_fn_vSetGroupCallback(static_cast<int32_t>(slots), &AI_fn_vInstanceModelsLoaded,
                                 reinterpret_cast<uintptr_t>(inst), dataKey, 0, 0);
    // k counts slots in the record and s slots in the instance; they part once a slot is dropped.
    // If the first of three models fails, s stays 0, tracks that named slots 1 and 2 now name 0
    // and 1, and the second model is requested into slot 0.
    uint32_t s = 0;
    for (uint32_t k = 0; k < slots; ++k) {
        inst->m_apstOverrides[s] = (overrideMask & (1u << k)) ? AI_k_PendingOverrides : nullptr;
        inst->m_apstModels[s] = nullptr;
        if (dry) {
            DropSlotWhileReading(inst, s);
            continue;
        }
        uint32_t key = modelKeys[k];
        const uint16_t type = key == BIG_k_NoKey ? 0 : BIG_fn_uwGetEntryType(key);
        // Type 0 is let through as unknown, which includes a slot that has no key at all.
        if (type != 0 && type != AI_k_ResModel) {
            DBG_fn_vError("AI: instance model slot %u names key %08X of type %u, not an AI model\n", k, key, type);
            // Still counted against the group, so that its function runs.
            key = BIG_k_NoKey;
        }
        // The request receives the address of slot s itself. A drop shifts only s and the slots
        // above it, so the addresses given out for lower slots stay right.
        if (LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, reinterpret_cast<void**>(&inst->m_apstModels[s])))
            ++s;
        else
            DropSlotWhileReading(inst, s);
    }
    // The override keys are not used here, but the cursor has to step past them to end behind this
    // instance's keys.
    if (hasData)
        for (uint32_t k = 0; k < slots; ++k)
            if (overrideMask & (1u << k)) keys.next();
    return inst;
}

// Runs when the group of model requests is done. Only now are the block sizes known, as they come
// from the models; the new blocks hold zeros until AI_fn_vResetInstanceVariables fills them.
void AI_fn_vInstanceModelsLoaded(uintptr_t ulInstance, uintptr_t ulDataKey, uintptr_t, uintptr_t) {
    auto* a = reinterpret_cast<AI_st_Instance*>(ulInstance);
    for (uint32_t s = 0; s < a->m_ucModelSlotCount; ++s) {
        AI_st_Model* m = a->m_apstModels[s];
        // A slot can still be without its model at this point; it keeps its number but gets no
        // block.
        if (!m) continue;
        AI_fn_vResizeInstanceBlock(a, static_cast<uint8_t>(s), static_cast<int32_t>(m->m_ulInstanceBlockSize));
        if (AI_fn_bHasFirstFrameProcedure(m)) ++a->m_ucFirstFrameCount;
    }
    // The instance travels as the loader's context: only the instance-data
    // loader may get it.
    if (static_cast<uint32_t>(ulDataKey) != BIG_k_NoKey)
        LOA_fn_bRequestLoadAs(static_cast<uint32_t>(ulDataKey), AI_k_ResInstanceData, 0, ulInstance, nullptr);
    AI_fn_vRebuildModelList(a);
}

// Reads one table for each pending slot, in slot order, from a single running position. When one
// cannot be read, the position of the next is unknown, so reading stops and the remaining pending
// marks are cleared. Tables read before that stay in place.
AI_st_OverrideTable** AI_fn_ppReadInstanceData(ByteReader& data, AI_st_KeyCursor& keys, AI_st_Instance* a) {
    for (uint32_t s = 0; s < a->m_ucModelSlotCount; ++s) {
        if (a->m_apstOverrides[s] != AI_k_PendingOverrides) continue;
        AI_st_VarDescriptor* d = a->m_apstModels[s] ? a->m_apstModels[s]->m_pstInstanceDescriptor : nullptr;
        AI_st_OverrideTable* t = AI_fn_pReadOverrideTable(data, keys, d, reinterpret_cast<uintptr_t>(a->m_pstWorld));
        if (!t) {
            // The slots still pending get no table.
            for (uint32_t k = s; k < AI_k_MaxModelSlots; ++k)
                if (a->m_apstOverrides[k] == AI_k_PendingOverrides) a->m_apstOverrides[k] = nullptr;
            return nullptr;
        }
        a->m_apstOverrides[s] = t;
    }
    // The array inside the instance serves as the loaded object, which is why ForgetOverrideArray
    // hands this same address back to the loader.
    return a->m_apstOverrides;
}

void* AI_fn_pLoadInstanceData(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    auto* a = roContext.object<AI_st_Instance>();
    if (!a) return nullptr;
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, AI_k_ResInstanceData, "AI: instance data");
    if (!record.ok()) {
        // The instance still learns that its data will not come.
        ByteReader none;
        AI_st_KeyCursor k{&none};
        AI_fn_ppReadInstanceData(none, k, a);
        return nullptr;
    }
    AI_st_KeyCursor keys{&record.keys()};
    ByteReader& data = record.data();
    return AI_fn_ppReadInstanceData(data, keys, a);
}

// Compares the slots' own models only; base models are found through the list in
// AI_fn_ucFindModelSlot.
uint8_t AI_fn_ucModelSlot(const AI_st_Instance* a, const AI_st_Model* m) {
    for (uint32_t i = 0; i < a->m_ucModelSlotCount; ++i)
        if (a->m_apstModels[i] == m) return static_cast<uint8_t>(i);
    return AI_k_NoSlot;
}

// Finds the slot that provides the model with this key. The model list also holds base models, so
// the key of a base gives the slot of the model derived from it. If the list has no usable entry,
// the slots themselves are searched.
uint8_t AI_fn_ucFindModelSlot(const AI_st_Instance* a, uint32_t ulKey) {
    if (!a) return AI_k_NoSlot;
    const AI_st_Model* m = AI_fn_pFindModelByKey(ulKey);
    if (!m) return AI_k_NoSlot;
    const uint32_t count = a->m_ulModelListCount < AI_k_ModelListSize ? a->m_ulModelListCount : AI_k_ModelListSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uintptr_t entry = a->m_aulModelList[i];
        // An entry is a model pointer with the slot number in its low four bits, which relies on
        // models being aligned to 16 bytes.
        const uint8_t slot = static_cast<uint8_t>(entry & 0xF);
        if ((entry & ~uintptr_t(0xF)) == reinterpret_cast<uintptr_t>(m) && slot < a->m_ucModelSlotCount) return slot;
    }
    return AI_fn_ucModelSlot(a, m);
}

// Appends the model as the last slot, or returns the slot it already has without counting another
// reference. AI_k_NoSlot means that all slots are taken. With bInitialise false the block stays
// zeroed, for callers that copy values in afterwards.
uint8_t AI_fn_ucAddModel(AI_st_Instance* a, AI_st_Model* m, bool bInitialise) {
    const uint8_t found = AI_fn_ucModelSlot(a, m);
    if (found != AI_k_NoSlot) return found;
    if (a->m_ucModelSlotCount >= AI_k_MaxModelSlots) return AI_k_NoSlot;
    const uint8_t s = a->m_ucModelSlotCount;
    a->m_apstModels[s] = m;
    a->m_aulBlockSizes[s] = m->m_ulInstanceBlockSize;
    a->m_apucBlocks[s] = nullptr;
    if (m->m_ulInstanceBlockSize) {
        a->m_apucBlocks[s] = static_cast<uint8_t*>(MEM_fn_pvAlloc(m->m_ulInstanceBlockSize));
        std::memset(a->m_apucBlocks[s], 0, m->m_ulInstanceBlockSize);
    }
    // Model, block and block size have to be in place first, because InitialiseBlock reads all
    // three from the slot.
    if (bInitialise) InitialiseBlock(a, s);
    if (AI_fn_bHasFirstFrameProcedure(m)) ++a->m_ucFirstFrameCount;
    // This reference belongs to the slot; AI_fn_vRemoveModel and AI_fn_vDeleteInstance give it
    // back through AI_fn_vReleaseModel.
    ++m->m_uwReferenceCount;
    ++a->m_ucModelSlotCount;
    AI_fn_vRebuildModelList(a);
    return s;
}

// Frees what the slot owns and closes the gap. Slots above s move down by one, so slot numbers
// taken before the call may name another model afterwards.
void AI_fn_vRemoveModel(AI_st_Instance* a, uint8_t s) {
    if (s >= a->m_ucModelSlotCount) return;
    AI_st_Model* m = a->m_apstModels[s];
    // The table goes before the model is released, because deleting it needs the model's
    // descriptor.
    if (AI_st_OverrideTable* t = RealTable(a->m_apstOverrides[s])) {
        AI_fn_vDeleteOverrideTable(t, InstanceDescriptor(a, s));
        a->m_apstOverrides[s] = nullptr;
        if (!AnyOverrideTable(a)) ForgetOverrideArray(a);
    }
    // Asked before the release, while this slot's reference still holds the model.
    if (AI_fn_bHasFirstFrameProcedure(m) && a->m_ucFirstFrameCount) --a->m_ucFirstFrameCount;
    AI_fn_vReleaseModel(m);
    if (a->m_apucBlocks[s]) MEM_fn_vFree(a->m_apucBlocks[s]);
    for (uint32_t i = s; i + 1 < AI_k_MaxModelSlots; ++i) {
        a->m_apstModels[i] = a->m_apstModels[i + 1];
        a->m_apucBlocks[i] = a->m_apucBlocks[i + 1];
        a->m_aulBlockSizes[i] = a->m_aulBlockSizes[i + 1];
        a->m_apstOverrides[i] = a->m_apstOverrides[i + 1];
    }
    const uint32_t last = AI_k_MaxModelSlots - 1;
    a->m_apstModels[last] = nullptr;
    a->m_apucBlocks[last] = nullptr;
    a->m_aulBlockSizes[last] = 0;
    a->m_apstOverrides[last] = nullptr;
    --a->m_ucModelSlotCount;
    AI_fn_vRebuildModelList(a);
}

// Exchanges all four arrays, so a model keeps its block and overrides. The model list still
// carries the old slot numbers afterwards; the caller rebuilds it, as AI_fn_vCopyInstance does.
void AI_fn_vSwapModelSlots(AI_st_Instance* a, uint8_t x, uint8_t y) {
    if (x >= AI_k_MaxModelSlots || y >= AI_k_MaxModelSlots || x == y) return;
    std::swap(a->m_apstModels[x], a->m_apstModels[y]);
    std::swap(a->m_apucBlocks[x], a->m_apucBlocks[y]);
    std::swap(a->m_aulBlockSizes[x], a->m_aulBlockSizes[y]);
    std::swap(a->m_apstOverrides[x], a->m_apstOverrides[y]);
}

// Flattens each slot's model and its chain of bases into one list. A base that several slots share
// is listed once, under the lowest slot: if slot 0 holds D and slot 1 holds E, both based on B,
// the entries are D with 0, B with 0 and E with 1.
void AI_fn_vRebuildModelList(AI_st_Instance* a) {
    a->m_ulModelListCount = 0;
    for (uint32_t s = 0; s < a->m_ucModelSlotCount && s < AI_k_MaxModelSlots; ++s) {
        for (AI_st_Model* m = a->m_apstModels[s]; m; m = m->m_pstBase) {
            bool present = false;
            for (uint32_t i = 0; i < a->m_ulModelListCount; ++i)
                if ((a->m_aulModelList[i] & ~uintptr_t(0xF)) == reinterpret_cast<uintptr_t>(m)) present = true;
            if (present) continue;
            if (a->m_ulModelListCount >= AI_k_ModelListSize) {
                DBG_fn_vError("AI: more than %u models reachable from one instance\n", AI_k_ModelListSize);
                return;
            }
            a->m_aulModelList[a->m_ulModelListCount++] = reinterpret_cast<uintptr_t>(m) | s;
        }
    }
}

// Brings a slot's block to the given size. A first block is only zeroed, a size of 0 or less frees
// the block, and an unchanged size leaves the values alone. A real change of size discards the old
// values and sets the block up again from the model and the overrides.
void AI_fn_vResizeInstanceBlock(AI_st_Instance* a, uint8_t s, int32_t lSize) {
    if (s >= AI_k_MaxModelSlots) return;
    uint8_t*& block = a->m_apucBlocks[s];
    if (!block && lSize > 0) {
        block = static_cast<uint8_t*>(MEM_fn_pvAlloc(static_cast<uint32_t>(lSize)));
        std::memset(block, 0, static_cast<size_t>(lSize));
    } else if (block && lSize <= 0) {
        MEM_fn_vFree(block);
        block = nullptr;
    } else if (block && static_cast<uint32_t>(lSize) != a->m_aulBlockSizes[s]) {
        block = static_cast<uint8_t*>(MEM_fn_pvRealloc(block, static_cast<uint32_t>(lSize)));
        std::memset(block, 0, static_cast<size_t>(lSize));
        // Stored before InitialiseBlock, which takes the block size from the slot.
        a->m_aulBlockSizes[s] = static_cast<uint32_t>(lSize);
        InitialiseBlock(a, s);
    }
    a->m_aulBlockSizes[s] = lSize > 0 ? static_cast<uint32_t>(lSize) : 0;
}

// Returns the cell the track already holds, or claims the lowest one that no other used track
// holds. Null means the track does not exist or every cell is held. The cell's contents are left
// as they were, so a new holder has to fill them.
AI_st_WaitCell* AI_fn_pGetWaitCell(AI_st_Instance* a, uint8_t ucTrack) {
    if (ucTrack >= a->m_ucTrackCount) return nullptr;
    AI_st_TrackSlot& ts = a->m_pstTracks[ucTrack];
    const uint8_t own = AI_fn_ucTrackCell(&ts);
    if (own < AI_k_WaitCellCount) return &a->m_astWaitCells[own];
    bool held[AI_k_WaitCellCount] = {};
    for (uint32_t t = 0; t < a->m_ucTrackCount; ++t) {
        // Tracks outside the used mask do not block a cell, whatever their slot still says.
        if (t == ucTrack || !(a->m_uwUsedTracks & (1u << t))) continue;
        const uint8_t c = AI_fn_ucTrackCell(&a->m_pstTracks[t]);
        if (c < AI_k_WaitCellCount) held[c] = true;
    }
    for (uint8_t c = 0; c < AI_k_WaitCellCount; ++c)
        if (!held[c]) {
            AI_fn_vSetTrackCell(&ts, c);
            return &a->m_astWaitCells[c];
        }
    return nullptr;
}

// Cuts the ties to messages, object lists and the reaction record; both a reset and a deletion
// need this.
void AI_fn_vClearInstanceLinks(AI_st_Instance* a) {
    AI_fn_vClearInstanceMessages(a);
    AI_fn_vForgetInstanceInLists(a);
    AI_fn_vReleaseReactionRecord(a);
}

// Restarts each track without changing which tracks are used or running; the two masks stay as
// they are.
void AI_fn_vResetTracks(AI_st_Instance* a) {
    for (uint32_t t = 0; t < a->m_ucTrackCount; ++t) ResetTrackSlot(&a->m_pstTracks[t]);
    a->m_ucStateBits &= static_cast<uint8_t>(~(AI_k_InstanceFirstFrameDone | AI_k_InstanceVariablesSet));
    AI_fn_vClearInstanceLinks(a);
}

// Restores variable values for the given level, defaults first and then overrides, so that an
// override wins over the model's value. Level 0 also zeroes the whole block beforehand.
void AI_fn_vResetInstanceVariables(AI_st_Instance* a, uint32_t ulLevel) {
    // Has to come first: it clears AI_k_InstanceVariablesSet, which is set again once the values
    // are in place.
    AI_fn_vResetTracks(a);
    for (uint32_t s = 0; s < a->m_ucModelSlotCount && s < AI_k_MaxModelSlots; ++s) {
        uint8_t* block = a->m_apucBlocks[s];
        if (!block) continue;
        if (ulLevel == 0) std::memset(block, 0, a->m_aulBlockSizes[s]);
        const AI_st_VarDescriptor* d = InstanceDescriptor(a, s);
        AI_fn_vResetVariableBlock(d, block, a->m_aulBlockSizes[s], ulLevel);
        AI_fn_vApplyOverrides(RealTable(a->m_apstOverrides[s]), ulLevel, d, block, a->m_aulBlockSizes[s]);
    }
    if (a->m_ulVariableSize && a->m_pucVariables && a->m_pucInitialValues)
        std::memcpy(a->m_pucVariables, a->m_pucInitialValues, a->m_ulVariableSize);
    a->m_ucStateBits |= AI_k_InstanceVariablesSet;
    a->m_uwPendingEvents = 0;
}

// Makes an independent copy that shares only the models, with a reference counted for each.
// Blocks, override tables and plain variables get memory of their own.
AI_st_Instance* AI_fn_pDuplicateInstance(const AI_st_Instance* src) {
    AI_st_Instance* a = AI_fn_pNewInstance(src->m_ucTrackCount);
    for (uint32_t s = 0; s < src->m_ucModelSlotCount && s < AI_k_MaxModelSlots; ++s) {
        AI_st_Model* m = src->m_apstModels[s];
        if (!m) continue;
        const uint8_t d = AI_fn_ucAddModel(a, m, false);
        if (d == AI_k_NoSlot) continue;
        // The source block may differ in size from what the model asks for, so the new block is
        // matched to it before the copy.
        AI_fn_vResizeInstanceBlock(a, d, static_cast<int32_t>(src->m_aulBlockSizes[s]));
        if (a->m_apucBlocks[d] && src->m_apucBlocks[s])
            std::memcpy(a->m_apucBlocks[d], src->m_apucBlocks[s], src->m_aulBlockSizes[s]);
        // A table still pending in the source becomes null in the copy, which has no load of its
        // own to wait for.
        a->m_apstOverrides[d] = AI_fn_pDuplicateOverrideTable(RealTable(src->m_apstOverrides[s]),
                                                              m->m_pstInstanceDescriptor);
    }
    a->m_uwUsedTracks = src->m_uwUsedTracks;
    a->m_uwRunningTracks = src->m_uwRunningTracks;
    a->m_ucPriority = src->m_ucPriority;
    std::memcpy(a->m_pstTracks, src->m_pstTracks, src->m_ucTrackCount * sizeof(AI_st_TrackSlot));
    a->m_ulModelListCount = src->m_ulModelListCount;
    std::memcpy(a->m_aulModelList, src->m_aulModelList, sizeof(a->m_aulModelList));
    if (src->m_ulVariableSize) {
        a->m_ulVariableSize = src->m_ulVariableSize;
        a->m_pucVariables = static_cast<uint8_t*>(MEM_fn_pvAlloc(src->m_ulVariableSize));
        a->m_pucInitialValues = static_cast<uint8_t*>(MEM_fn_pvAlloc(src->m_ulVariableSize));
        std::memcpy(a->m_pucVariables, src->m_pucVariables, src->m_ulVariableSize);
        std::memcpy(a->m_pucInitialValues, src->m_pucInitialValues, src->m_ulVariableSize);
    }
    return a;
}

// Gives the destination the same models in the same slots as the source, then copies masks and
// tracks. Models in both keep their destination block. Overrides are merged only when a remap list
// is given, and those the destination already has are kept.
void AI_fn_vCopyInstance(AI_st_Instance* d, const AI_st_Instance* s, const AI_st_RemapList* remap) {
    d->m_ucPriority = s->m_ucPriority;
    // Runs from the top because removing a slot moves the ones above it down; those have already
    // been checked.
    for (uint32_t i = d->m_ucModelSlotCount; i-- > 0;)
        if (AI_fn_ucModelSlot(s, d->m_apstModels[i]) == AI_k_NoSlot) AI_fn_vRemoveModel(d, static_cast<uint8_t>(i));
    for (uint32_t i = 0; i < s->m_ucModelSlotCount; ++i) {
        AI_st_Model* m = s->m_apstModels[i];
        uint8_t at = AI_fn_ucModelSlot(d, m);
        if (at == AI_k_NoSlot) at = AI_fn_ucAddModel(d, m, false);
        // After step i the slots 0 to i match the source. With source A, B and destination B, step
        // 0 adds A in slot 1 and swaps it to slot 0, which leaves B in slot 1 for step 1.
        if (at != AI_k_NoSlot && at != i) AI_fn_vSwapModelSlots(d, at, static_cast<uint8_t>(i));
    }
    // The swaps changed slot numbers, and the list entries carry them.
    AI_fn_vRebuildModelList(d);
    d->m_uwUsedTracks = s->m_uwUsedTracks;
    d->m_uwRunningTracks = s->m_uwRunningTracks;
    const uint32_t tracks = d->m_ucTrackCount < s->m_ucTrackCount ? d->m_ucTrackCount : s->m_ucTrackCount;
    std::memcpy(d->m_pstTracks, s->m_pstTracks, tracks * sizeof(AI_st_TrackSlot));
    if (!remap) return;
    for (uint32_t i = 0; i < s->m_ucModelSlotCount; ++i) {
        const AI_st_OverrideTable* st = RealTable(s->m_apstOverrides[i]);
        if (!st) continue;
        const AI_st_VarDescriptor* desc = InstanceDescriptor(s, i);
        // A missing or still pending table is replaced by an empty one, so entries can be added.
        if (!RealTable(d->m_apstOverrides[i])) d->m_apstOverrides[i] = AI_fn_pNewOverrideTable(0);
        AI_st_OverrideTable* dt = d->m_apstOverrides[i];
        for (uint32_t e = 0; e < st->m_ulCount; ++e) {
            const AI_st_OverrideEntry& se = st->m_pstEntries[e];
            bool present = false;
            for (uint32_t k = 0; k < dt->m_ulCount; ++k)
                if (dt->m_pstEntries[k].m_uwVariable == se.m_uwVariable) present = true;
            if (present || !desc || se.m_uwVariable >= desc->m_ulCount) continue;
            AI_st_OverrideEntry* de = AI_fn_pGetOverride(dt, se.m_uwVariable, desc);
            if (!de) break;
            const uint32_t size = desc->m_pstEntries[se.m_uwVariable].m_ulSize;
            de->m_uwFlags = se.m_uwFlags;
            const bool refs = (se.m_uwFlags & AI_k_VarReferences) != 0;
            // Values of up to 4 bytes sit in m_ulValue itself; larger ones live in a block it
            // points to. Each 4 bytes of a reference variable stand for one pointer-sized word, so
            // a size of 16 gives 4 references and, with 8-byte pointers, a block of 32 bytes.
            const uint32_t n = size <= 4 ? 1 : (refs ? size / 4 : 0);
            if (size > 4) {
                // The new entry may already come with a block, which would leak if it were just
                // overwritten.
                if (de->m_ulValue) MEM_fn_vFree(reinterpret_cast<void*>(de->m_ulValue));
                const uint32_t bytes = refs ? n * static_cast<uint32_t>(sizeof(uintptr_t)) : size;
                void* block = MEM_fn_pvAlloc(bytes);
                if (se.m_ulValue) std::memcpy(block, reinterpret_cast<const void*>(se.m_ulValue), bytes);
                else std::memset(block, 0, bytes);
                de->m_ulValue = reinterpret_cast<uintptr_t>(block);
            } else {
                de->m_ulValue = se.m_ulValue;
            }
            if (!refs || (size > 4 && !de->m_ulValue)) continue;
            uintptr_t* values = size <= 4 ? &de->m_ulValue : reinterpret_cast<uintptr_t*>(de->m_ulValue);
            for (uint32_t r = 0; r < n; ++r) {
                for (uint32_t k = 0; k < remap->m_ulCount; ++k)
                    if (values[r] && values[r] == reinterpret_cast<uintptr_t>(remap->m_ppvOld[k])) {
                        values[r] = reinterpret_cast<uintptr_t>(remap->m_ppvNew[k]);
                        // Stops at the first match, so a replaced reference is not mapped a second
                        // time.
                        break;
                    }
                // The copied override holds references of its own, counted after remapping so that
                // the count goes to the new target.
                AI_fn_vAddResourceRef(reinterpret_cast<void*>(values[r]));
            }
        }
    }
}

namespace {

// Running code may delete its own object's instance (a native that takes the
// AI component away): the engine record and the saved contexts must not go
// on naming the freed record.
void ForgetRunningInstance(const AI_st_Instance* a) {
    if (AI_st_Engine* e = AI_g_pstEngine) {
        if (e->m_pstCurrentInstance == a) e->m_pstCurrentInstance = nullptr;
        if (e->m_pstOwnerInstance == a) e->m_pstOwnerInstance = nullptr;
    }
    // The second bound keeps the loop inside the array even if the depth counter has gone past its
    // size.
    for (uint32_t i = 0; i < AI_g_ulContextDepth && i < AI_k_ContextDepth; ++i) {
        AI_st_ContextEntry& c = AI_g_astContextStack[i];
        if (c.m_pstCurrentInstance == a) c.m_pstCurrentInstance = nullptr;
        if (c.m_pstOwnerInstance == a) c.m_pstOwnerInstance = nullptr;
    }
}

}  // namespace

// Frees the instance and what it owns; null is accepted. Within a slot the order matters: pool
// strings are found through the block and the descriptor, and the override table needs the
// descriptor too, so the model is released last.
void AI_fn_vDeleteInstance(AI_st_Instance* a) {
    if (!a) return;
    AI_fn_vClearInstanceLinks(a);
    // Its queued events would name freed memory.
    if (a->m_uwPendingEvents) AI_fn_vRemoveQueuedByKey(a, 0);
    bool deleted = false;
    for (uint32_t s = 0; s < a->m_ucModelSlotCount && s < AI_k_MaxModelSlots; ++s) {
        ReleasePoolStrings(a, s);
        if (a->m_apucBlocks[s]) MEM_fn_vFree(a->m_apucBlocks[s]);
        if (AI_st_OverrideTable* t = RealTable(a->m_apstOverrides[s])) {
            AI_fn_vDeleteOverrideTable(t, InstanceDescriptor(a, s));
            deleted = true;
        }
        AI_fn_vReleaseModel(a->m_apstModels[s]);
    }
    if (deleted) ForgetOverrideArray(a);
    if (a->m_pucVariables) MEM_fn_vFree(a->m_pucVariables);
    if (a->m_pucInitialValues) MEM_fn_vFree(a->m_pucInitialValues);
    // The pointers are compared with the instance's address, so this is done before that memory
    // can be handed out again.
    ForgetRunningInstance(a);
    MEM_fn_vFree(a);
}

// Adds one zeroed track slot at the end, or nothing when the maximum is reached; the caller can
// tell only by the track count. The masks are not changed, so the new track is not in use yet.
AI_st_Instance* AI_fn_pGrowTracks(AI_st_Instance* a) {
    if (a->m_ucTrackCount >= AI_k_MaxTracks) return a;
    // The record has room for sixteen slots (AI_fn_pNewInstance): it stays.
    std::memset(&a->m_pstTracks[a->m_ucTrackCount], 0, sizeof(AI_st_TrackSlot));
    ++a->m_ucTrackCount;
    return a;
}

// Opens a gap at t by moving later tracks up one place. The last slot is overwritten, so a caller
// that wants to keep it has to grow the tracks first. Slot t still holds its old contents
// afterwards and has to be filled.
void AI_fn_vInsertTrack(AI_st_Instance* a, uint8_t t) {
    if (t >= a->m_ucTrackCount) return;
    for (uint32_t i = a->m_ucTrackCount - 1u; i > t; --i) a->m_pstTracks[i] = a->m_pstTracks[i - 1];
    const uint32_t low = (1u << t) - 1;
    auto shift = [&](uint16_t m) {
        // Bits below t stay, the others move up, and bit t is set, which marks the new track as
        // used and running. With t = 1, mask 0101 becomes 1011 in binary.
        return static_cast<uint16_t>((m & low) | ((m & ~low) << 1) | (1u << t));
    };
    a->m_uwUsedTracks = shift(a->m_uwUsedTracks);
    a->m_uwRunningTracks = shift(a->m_uwRunningTracks);
}

// Translates the pointers in the record after memory has moved. A false result from
// MEM_fn_bBeginRelocation ends the work at once.
void AI_fn_vRelocateInstance(AI_st_Instance* a) {
    if (!MEM_fn_bBeginRelocation(a)) return;
    a->m_pstTracks = reinterpret_cast<AI_st_TrackSlot*>(a + 1);
    MEM_fn_vRelocate(a->m_pvReaction);
    for (uint32_t s = 0; s < AI_k_MaxModelSlots; ++s) {
        MEM_fn_vRelocate(a->m_apstModels[s]);
        MEM_fn_vRelocate(a->m_apucBlocks[s]);
        // The marker is the address of a static object, not of an allocated block, so it must keep
        // its value.
        if (a->m_apstOverrides[s] == AI_k_PendingOverrides) continue;
        MEM_fn_vRelocate(a->m_apstOverrides[s]);
        // The model first (once per pass), so that its descriptor is translated.
        AI_st_Model* m = a->m_apstModels[s];
        if (MEM_fn_bShouldFollow(m)) AI_fn_vRelocateModel(m);
        const AI_st_VarDescriptor* d = m ? m->m_pstInstanceDescriptor : nullptr;
        AI_fn_vRelocateVariableBlock(d, a->m_apucBlocks[s], a->m_aulBlockSizes[s]);
        AI_fn_vRelocateOverrideTable(a->m_apstOverrides[s], d);
    }
    for (uint32_t i = 0; i < a->m_ulModelListCount && i < AI_k_ModelListSize; ++i) {
        // The slot number has to come off before the address is translated, and goes back into the
        // low four bits afterwards.
        void* m = reinterpret_cast<void*>(a->m_aulModelList[i] & ~uintptr_t(0xF));
        MEM_fn_vRelocatePointer(&m);
        a->m_aulModelList[i] = reinterpret_cast<uintptr_t>(m) | (a->m_aulModelList[i] & 0xF);
    }
    MEM_fn_vRelocate(a->m_pucVariables);
    MEM_fn_vRelocate(a->m_pucInitialValues);
}

// Makes an instance without tracks or models that has just a plain variable area. It is held
// twice, as current and as initial values, and AI_fn_vResetInstanceVariables copies the second
// over the first. Tracks can still be added, since the record has room for them.
AI_st_Instance* AI_fn_pstNewInstance(uint32_t ulVariableSize) {
    AI_st_Instance* a = AI_fn_pNewInstance(0);
    a->m_ulVariableSize = ulVariableSize;
    if (ulVariableSize) {
        a->m_pucVariables = static_cast<uint8_t*>(MEM_fn_pvAlloc(ulVariableSize));
        a->m_pucInitialValues = static_cast<uint8_t*>(MEM_fn_pvAlloc(ulVariableSize));
        std::memset(a->m_pucVariables, 0, ulVariableSize);
        std::memset(a->m_pucInitialValues, 0, ulVariableSize);
    }
    return a;
}

// Copies the running state as well as the structure. AI_fn_vCopyInstance goes first because it
// lines up the model slots, so that equal slot numbers mean the same model when the blocks are
// copied. The null remap leaves the destination's overrides alone.
void AI_fn_vCopyInstanceState(AI_st_Instance* d, const AI_st_Instance* s, const void*) {
    AI_fn_vCopyInstance(d, s, nullptr);
    const uint32_t n = d->m_ulVariableSize < s->m_ulVariableSize ? d->m_ulVariableSize : s->m_ulVariableSize;
    if (n) std::memcpy(d->m_pucVariables, s->m_pucVariables, n);
    // Variable blocks of the shared models follow the source.
    for (uint32_t i = 0; i < d->m_ucModelSlotCount && i < s->m_ucModelSlotCount; ++i) {
        // The smaller size limits the copy, so a longer destination block keeps its own tail.
        const uint32_t size = d->m_aulBlockSizes[i] < s->m_aulBlockSizes[i] ? d->m_aulBlockSizes[i] : s->m_aulBlockSizes[i];
        if (size && d->m_apucBlocks[i] && s->m_apucBlocks[i]) std::memcpy(d->m_apucBlocks[i], s->m_apucBlocks[i], size);
    }
}
