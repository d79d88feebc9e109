// Collision-shape sets from the bigfile and from game-object records.
#include "engine/simulation/physics/detail/PHY_ShapeSetReader.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/physics/detail/COL_CollisionRecords.h"

namespace {

// A set by key, read whole before the first request, which may read into
// the entry's buffer: n, the byte passed over and n keys (none once the key
// list runs out). False when the data runs short.
bool ShsrParseByKey(ByteReader& data, ByteReader& keys, uint8_t* n, uint32_t* shapeKeys) {
    *n = data.u8();
    data.skip(1);
    // One test covers both the count and the skipped byte, before the count is used.
    if (!data.ok()) {
        DBG_fn_vError("PHY: a collision-shape set runs past its record\n");
        return false;
    }
    // shapeKeys must have room for n entries. Missing keys become BIG_k_NoKey so that slot numbers
    // stay put: n = 3 with 8 key bytes left gives two keys and one BIG_k_NoKey.
    for (uint32_t i = 0; i < *n; ++i) shapeKeys[i] = keys.has(4) ? keys.u32() : BIG_k_NoKey;
    return true;
}

// Returns a set with n slots even when requests fail. The loader gets the address of each slot.
PHY_st_ShapeSet* ShsrRequestShapes(uint8_t n, const uint32_t* shapeKeys) {
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(n);
    for (uint32_t i = 0; i < n; ++i) {
        void** slot = reinterpret_cast<void**>(&set->m_ppstShapes[i]);
        const uint32_t key = shapeKeys[i];
        if (key == BIG_k_NoKey) continue;
        // Only a shape may land in a shape entry.
        if (!LOA_fn_bRequestLoadAs(key, COL_k_ShapeType, LOA_k_AddReference, 0, slot)) *slot = nullptr;
    }
    return set;
}

}  // namespace

// Walks the shapes with a null output, so they are stepped over and not handed out, then passes
// the one byte that ends the set.
bool PHY_fn_bSkipInlineShapeSet(ByteReader& data) {
    const uint8_t n = data.u8();
    for (uint32_t i = 0; i < n && data.ok(); ++i)
        if (COL_fn_eReadShapeFrom(data, nullptr) == COL_k_ShapeDamaged) break;
    data.skip(1);
    if (!data.ok()) DBG_fn_vError("PHY: an inline collision-shape set runs past its record\n");
    return data.ok();
}

PHY_st_ShapeSet* PHY_fn_pReadInlineShapeSet(ByteReader& data) {
    // The dry run works on a copy, so a short record is refused before a set is created and while
    // data still stands at the count.
    ByteReader check = data;
    if (!PHY_fn_bSkipInlineShapeSet(check)) {
        // The check failed on the copy, so the caller's own reader has to be marked as failed by
        // hand.
        data.fail();
        return nullptr;
    }
    const uint8_t n = data.u8();
    PHY_st_ShapeSet* set = PHY_fn_pstNewShapeSet(n);
    for (uint32_t i = 0; i < n; ++i) {
        COL_st_Primitive* shape = nullptr;
        COL_fn_eReadShapeFrom(data, &shape);
        if (shape) {
            // The set holds one reference on each shape it stores.
            ++shape->m_uwReferenceCount;
            set->m_ppstShapes[i] = shape;
        }
    }
    data.skip(1);
    return set;
}

PHY_st_ShapeSet* PHY_fn_pReadShapeSet(uint8_t byKey) {
    ByteReader data, keys;
    if (!COL_fn_bEntryCursors(&data, &keys)) {
        DBG_fn_vError("PHY: a collision-shape set read without a current record\n");
        return nullptr;
    }
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!byKey) {
        PHY_st_ShapeSet* set = PHY_fn_pReadInlineShapeSet(data);
        // data is a local cursor; the bytes it consumed are carried back to the global reader,
        // which stays put on failure.
        if (set) r->m_pucDataCursor += data.offset();
        return set;
    }
    uint8_t n = 0;
    uint32_t shapeKeys[PHY_k_ShapeSetMaxShapes];
    if (!ShsrParseByKey(data, keys, &n, shapeKeys)) return nullptr;
    // Both cursors are moved before any shape is requested, because a request may use the same
    // reader.
    r->m_pucDataCursor += data.offset();
    if (keys.ok()) r->m_pucKeyCursor += keys.offset();
    return ShsrRequestShapes(n, shapeKeys);
}

void* PHY_fn_pLoadShapeSet(int32_t entry, const LOA_st_LoadContext&) {
    // The reading below takes its bytes from the current entry's cursors and not from this
    // variable, so the record must be opened first.
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, PHY_k_ShapeSetType, "shape set", LOA_k_RecordCursors);
    if (!record.ok() || record.data().remaining() == 0) return nullptr;
    return PHY_fn_pReadShapeSet(PHY_k_ShapesByKey);
}
