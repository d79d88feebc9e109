// A grid cell: its lists, its block in the grid record, the pack request and
// reading, completion from loaded textures, unloading with half-size copies,
// registration of shared entries and the relocation step.
#include "engine/rendering/streaming/detail/STX_Cell.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/rendering/streaming/detail/STX_Array4.h"
#include "engine/rendering/streaming/detail/STX_RevudOdoruva.h"

namespace {

// Where the loader writes the result of a pack request whose cell was
// released while the pack was on its way.
void* s_pvCellDiscardedPackResult = nullptr;

// The directory entry of a texture key, -1 (with a message) when the key has
// none or names a record of another type: a texture recorded as such a
// record's loaded address would be taken for that record later.
int32_t CellTextureEntry(BIG_st_Reader* reader, BIG_Key key, BIG_Key packKey) {
    const int32_t entry = BIG_fn_lFindKey(reader, key);
    if (entry < 0) {
        DBG_fn_vError("cell pack %08X: texture %08X has no directory entry; its texture is not loaded\n", packKey, key);
        return -1;
    }
    const uint16_t type = BIG_fn_uwGetEntryType(key);
    if (type != LOA_k_TypeTexture) {
        DBG_fn_vError("cell pack %08X: key %08X names a record of type %u, not a texture; its item is skipped\n",
                      packKey, key, type);
        return -1;
    }
    return entry;
}

// The shared entry still serves this cell: it lies in the table and holds a
// key of the cell (an entry freed with its last slot may serve another key).
bool CellEntryValid(const STX_st_Cell* cell, const MAT_st_TextureTableEntry* e) {
    return e && MAT_fn_uwTextureSlotIndex(e) != MAT_C_NoTextureEntry && STX_fn_bFindArray4(&cell->stKeys, e->m_ulKey, nullptr);
}

// The entry takes the texture: a texture it did not hold gets the entry's own
// reference (a created one brings it), one it held before goes late; then
// the slots' own textures go late too and the entry counts as loaded.
void CellAttach(MAT_st_TextureTableEntry* e, MAT_cl_Texture* texture, bool created) {
    const uint16_t index = MAT_fn_uwTextureSlotIndex(e);
    if (e->m_pstTexture != texture) {
        if (!created) ++texture->m_uwRefCount;
        MAT_cl_Texture* old = e->m_pstTexture;
        e->m_pstTexture = texture;
        if (old && !MAT_fn_bDeferTextureRelease(old)) MAT_fn_vReleaseTexture(old);
    } else if (created) {
        // Cannot happen (a created texture was not loaded before); keep the
        // count right all the same.
        MAT_fn_vReleaseTexture(texture);
    }
    if (e->m_ucState == MAT_C_StateLoaded)
        MAT_fn_vQueueTextureListRelease(e);
    else
        MAT_fn_vMarkSharedEntryLoaded(index);
}

// Reads the pack's items into the cell, at most one per key of its list.
void CellReadItems(STX_st_Cell* cell, BIG_st_Reader* reader) {
    ByteReader in(reader->m_pucDataCursor, reader->m_ulRemaining);
    const uint32_t n = cell->stKeys.m_ulCount;
    for (uint32_t i = 0; i < n; ++i) {
        const BIG_Key key = in.u32();
        const uint32_t s = in.u32();
        if (!in.ok()) {
            DBG_fn_vError("cell pack %08X: item %u of %u is cut short; the cell keeps the %u before it\n",
                          cell->ulPackKey, i, n, i);
            return;
        }
        if (s < 4 || s - 4 > in.remaining()) {
            DBG_fn_vError("cell pack %08X: item %u gives a size of %u, %zu bytes are left; the cell keeps the %u before it\n",
                          cell->ulPackKey, i, s, in.remaining(), i);
            return;
        }
        const uint8_t* body = in.cursor();
        const uint32_t bodyLength = s - 4;
        in.skip(bodyLength);
        const int32_t entry = CellTextureEntry(reader, key, cell->ulPackKey);
        if (entry < 0) continue;
        auto* texture = static_cast<MAT_cl_Texture*>(reader->m_pstEntries[entry].m_pvAddress);
        bool created = false;
        if (!texture) {
            reader->m_pucDataCursor = const_cast<uint8_t*>(body);
            texture = MAT_fn_pstTextureFromStream(bodyLength);
            if (!texture) continue;  // said by the texture reader
            // Recorded with the loader, whatever the body's flags say: a
            // texture that did not tell the loader it went would leave its
            // key naming freed memory.
            texture->m_ucRecordFlags = static_cast<uint8_t>(texture->m_ucRecordFlags & ~MAT_C_TextureNotRegistered);
            LOA_fn_bSetEntryAddress(entry, reader, texture);
            ++texture->m_uwRefCount;
            created = true;
        }
        const uint16_t index = MAT_fn_uwFindSharedTexture(key);
        if (index == MAT_C_NoTextureEntry) {
            // Serving no material, a texture made here would be held by
            // nobody and never given back: it goes at once.
            if (created) MAT_fn_vReleaseTexture(texture);
            continue;
        }
        MAT_st_TextureTableEntry* e = MAT_fn_pstSharedTextureEntry(index);
        if (i < cell->stSlots.m_ulCount) *STX_fn_pArray4Element(&cell->stSlots, i) = e;
        CellAttach(e, texture, created);
    }
}

}  // namespace

void STX_fn_vReserveArray4a(BAS_st_Array<BIG_Key>* keys, uint32_t count) { STX_fn_vReserveArray4(keys, count); }

void STX_fn_vReserveArray4b(BAS_st_Array<MAT_st_TextureTableEntry*>* slots, uint32_t count) {
    STX_fn_vReserveArray4(slots, count);
}

void STX_fn_vInitCell(STX_st_Cell* cell) {
    cell->stBounds = GEO_st_Box{};
    BAS_fn_vInitArray(&cell->stKeys);
    BAS_fn_vInitArray(&cell->stSlots);
    STX_fn_vReserveArray4a(&cell->stKeys, STX_k_CellListReserve);
    STX_fn_vReserveArray4b(&cell->stSlots, STX_k_CellListReserve);
    cell->ulPackKey = BIG_k_NoKey;
    cell->ulLastUse = static_cast<uint32_t>(STX_k_FreshLastUse);
    cell->pvPackResult = nullptr;
    cell->ulState = STX_k_CellUnloaded;
}

void STX_fn_vReleaseCell(STX_st_Cell* cell) {
    // The pack may still arrive: its result goes elsewhere, and the loader
    // finds no live cell at the address it was given.
    if (cell->ulState == STX_k_CellRequested)
        LOA_fn_vMoveResultAddresses(&cell->pvPackResult, sizeof(cell->pvPackResult), &s_pvCellDiscardedPackResult);
    STX_fn_vReserveArray4a(&cell->stKeys, 0);
    STX_fn_vReserveArray4b(&cell->stSlots, 0);
    cell->ulPackKey = BIG_k_NoKey;
    cell->ulLastUse = 0;
    cell->pvPackResult = nullptr;
    cell->ulState = STX_k_CellUnloaded;
}

void STX_fn_vReadCell(STX_st_Cell* cell, ByteReader* in) {
    const BIG_Key packKey = in->u32();
    const uint32_t n = in->u32();
    if (!in->ok()) return;
    // Every key takes 4 bytes: a count beyond what is left cannot be right,
    // and growing the lists for it first would ask the heap for nothing.
    if (n > in->remaining() / 4) {
        in->skip(in->remaining() + 1);  // fails the reader
        return;
    }
    cell->ulPackKey = packKey;
    STX_fn_vGrowArray4(&cell->stKeys, cell->stKeys.m_ulCount + n);
    STX_fn_vGrowArray4(&cell->stSlots, cell->stSlots.m_ulCount + n);
    for (uint32_t i = 0; i < n; ++i) {
        STX_fn_ulPushArray4(&cell->stKeys, in->u32());
        STX_fn_ulPushArray4<MAT_st_TextureTableEntry*>(&cell->stSlots, nullptr);
    }
}

bool STX_fn_bRequestCellPack(STX_st_Cell* cell) {
    // The cell travels as the loader's context: only the pack loader may get it.
    return LOA_fn_bRequestLoadAs(cell->ulPackKey, STX_k_CellPackType, 0, reinterpret_cast<uintptr_t>(cell),
                                 &cell->pvPackResult);
}

void STX_fn_vRequestCell(STX_st_Cell* cell) {
    cell->ulState = STX_k_CellRequested;
    // A refused request (no pack, or a key the bigfile lacks) would leave the
    // cell waiting for ever, never unloaded: it counts as a pack without data.
    if (!STX_fn_bRequestCellPack(cell)) cell->ulState = STX_k_CellLoaded;
}

void* STX_fn_lLoadCellPack(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    // The pack fills its cell: no record of its own is built.
    LOA_fn_vNothingToBuild();
    auto* cell = roContext.object<STX_st_Cell>();
    if (!cell || !STX_fn_bIsLiveCell(cell) || cell->ulState != STX_k_CellRequested) return nullptr;
    BIG_st_Reader* reader = BIG_g_pstReader;
    if (!reader || lEntry < 0 || static_cast<uint32_t>(lEntry) >= reader->m_ulEntryCount) return nullptr;
    // Not this cell's pack: the cell's place was taken by another since.
    if (reader->m_pstEntries[lEntry].m_ulKey != cell->ulPackKey) return nullptr;
    if (LOA_fn_oOpenRecord(lEntry, STX_k_CellPackType, "cell pack", LOA_k_RecordCursors).ok()) CellReadItems(cell, reader);
    cell->ulState = STX_k_CellLoaded;
    return nullptr;
}

void STX_fn_vCompleteCellFromLoaded(STX_st_Cell* cell) {
    BIG_st_Reader* reader = BIG_g_pstReader;
    for (uint32_t i = 0; i < cell->stSlots.m_ulCount; ++i) {
        MAT_st_TextureTableEntry* e = *STX_fn_pArray4Element(&cell->stSlots, i);
        if (!CellEntryValid(cell, e) || e->m_pstTexture || !reader) continue;
        const int32_t entry = BIG_fn_lFindKey(reader, e->m_ulKey);
        if (entry < 0 || BIG_fn_uwGetEntryType(e->m_ulKey) != LOA_k_TypeTexture) continue;
        auto* texture = static_cast<MAT_cl_Texture*>(reader->m_pstEntries[entry].m_pvAddress);
        // Nothing loaded: the slots keep their own textures to draw with.
        if (texture) CellAttach(e, texture, false);
    }
    cell->ulState = STX_k_CellLoaded;
}

void STX_fn_vUnloadCell(STX_st_Cell* cell, STX_st_RevudOdoruva* grid) {
    cell->ulState = STX_k_CellUnloaded;
    const uint32_t count = cell->stSlots.m_ulCount;
    for (uint32_t i = 0; i < count; ++i) {
        MAT_st_TextureTableEntry*& e = *STX_fn_pArray4Element(&cell->stSlots, i);
        if (!e) continue;
        if (!CellEntryValid(cell, e)) {
            e = nullptr;  // freed with its last slot: nothing of it is the cell's any more
            continue;
        }
        // Already given up (listed twice, or by a cell before this one).
        if (!e->m_pstTexture) continue;
        if (grid && STX_fn_bKeyUsedByLoadedTile(grid, e->m_ulKey)) continue;
        MAT_fn_vReduceSlotTexture(e);
        MAT_fn_vMarkSharedEntryIdle(MAT_fn_uwTextureSlotIndex(e));
    }
}

void STX_fn_vAddSharedTextureToCell(STX_st_Cell* cell, MAT_st_TextureTableEntry* entry) {
    if (!cell || !entry || !STX_fn_bFindArray4(&cell->stKeys, entry->m_ulKey, nullptr)) return;
    if (STX_fn_bFindArray4(&cell->stSlots, entry, nullptr)) return;
    STX_fn_ulPushArray4(&cell->stSlots, entry);
}

void STX_fn_vRelocateCell(STX_st_Cell* cell) {
    STX_fn_vRelocateArray4(&cell->stKeys);
    if (!cell->stSlots.m_pvData) return;
    STX_fn_vRelocateArray4(&cell->stSlots);
    for (uint32_t i = 0; i < cell->stSlots.m_ulCount; ++i) MEM_fn_vRelocate(*STX_fn_pArray4Element(&cell->stSlots, i));
}
