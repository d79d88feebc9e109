// The relocation steps of curve records, key curves, keyed tracks and the
// curve table, run by a real heap compaction in a child process (a compaction
// moves every block of the process's heap).
#include <gtest/gtest.h>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/detail/CRV_Value.h"
#include "tests/kit/CompactionKit.h"
#include "tools/math_writers/MathWriters.h"

namespace mw = mathwriters;

namespace {

// RelocateAll receives nothing but a number, so the blocks it must fix have to be reachable
// through globals.
CRV_st_Record* g_apRecords[4];
CRV_st_CurveTable* g_pTable;
MATH_st_Vector* g_pPoints;

// Blocks the checks follow: where each was before the move, and where the
// compaction put it (read during the step, while the move table exists).
// Blocks freed after the hole was taken may leave gaps, so each block has
// its own shift.
enum { k_Curve, k_Table, k_Refs, k_Points, k_Followed };
const char* g_apcOld[k_Followed];
const char* g_apcNew[k_Followed];

// Runs during the compaction. For each owner the pointer to the block is translated first, and
// only then the pointers stored inside it, because those must be reached at the new address.
void RelocateAll(uint32_t) {
    for (int i = 0; i < k_Followed; ++i) g_apcNew[i] = static_cast<const char*>(MEM_fn_pvRelocatedAddress(g_apcOld[i]));
    for (CRV_st_Record*& record : g_apRecords) {
        // record is a reference to the array slot, so the global itself is updated and not a local
        // copy.
        MEM_fn_vRelocate(record);
        CRV_fn_pRelocateRecord(record);
    }
    MEM_fn_vRelocate(g_pTable);
    CRV_fn_vRelocateCurveTable(g_pTable);
    // Curve 5 points into this block, and the table step above translates those references; this
    // line fixes only the global.
    MEM_fn_vRelocate(g_pPoints);
}

CRV_st_Record* readRecord(const std::vector<uint8_t>& payload) {
    ByteReader r(payload.data(), payload.size());
    CRV_st_Record* record = CRV_fn_pReadRecord(r);
    // A record comes from the reader with a count of 0. Setting it to 1 lets a single
    // CRV_fn_vRelease free it.
    record->uwRefCount = 1;
    return record;
}

// Runs in the child.
bool compactAndCheck() {
    // Taken before the other blocks are allocated, so that closing it makes them move down.
    void* hole = compactionkit::takeCompactionHole();

    mw::Track track;
    track.keys = {{0, 0, 1, 1}, {4, 8, 0, 0}, {10, 2, -1, 0}};
    mw::KeyCurve curve;
    curve.keys = {{0, 0, 0}, {3, 5, 0}, {7, 1, 2}};
    // One record for each kind that keeps data behind a pointer: point set, key curve, track and
    // waveform.
    g_apRecords[0] = readRecord(mw::curveRecordPointSet({{0, 0}, {10, 100}}));
    g_apRecords[1] = readRecord(mw::curveRecordKeyCurve(curve));
    g_apRecords[2] = readRecord(mw::curveRecordTrack(track));
    g_apRecords[3] = readRecord(mw::curveRecordWaveform({1, 0, 0, 1, 1}));

    g_pTable = CRV_fn_pNewCurveTable();
    g_pPoints = static_cast<MATH_st_Vector*>(MEM_fn_pvAlloc(3 * sizeof(MATH_st_Vector)));
    g_pPoints[0] = {0, 0, 0};
    g_pPoints[1] = {1, 1, 0};
    g_pPoints[2] = {2, 0, 0};
    for (uint32_t s : {1u, 5u}) {
        CRV_st_KeyCurve* c = CRV_fn_pNewKeyCurve();
        c->uwRefCount = 1;
        // Slot 1 holds its keys in place, while slot 5 holds pointers to them, so both layouts go
        // through the move.
        c->ucKeysInPlace = s == 1;
        g_pTable->apstSlots[s] = c;
        // The slots are filled directly, so the table's count has to be kept in step by hand.
        ++g_pTable->uwCount;
    }
    CRV_st_CurveTable* saved = CRV_g_pstCurveTable;
    // CRV_fn_vSetTableCurveKeys takes a slot number and no table, so it works on the global one.
    // The earlier table is put back at the end.
    CRV_g_pstCurveTable = g_pTable;
    CRV_fn_vSetTableCurveKeys(1, g_pPoints, 3, nullptr);
    CRV_fn_vSetTableCurveKeys(5, g_pPoints, 3, nullptr);  // keys by reference into a heap block

    const float xs[] = {2.5f, 5.0f, 7.5f};
    float before[4][3];
    // The move changes addresses and not data, so the values taken here are later compared for
    // exact equality.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) before[k][i] = CRV_fn_fValueAt(&g_apRecords[k]->stValue, xs[i]);
    char* oldRecord = reinterpret_cast<char*>(g_apRecords[1]);
    g_apcOld[k_Curve] = static_cast<char*>(g_apRecords[1]->stValue.pvData);
    g_apcOld[k_Table] = reinterpret_cast<char*>(g_pTable);
    g_apcOld[k_Refs] = static_cast<char*>(g_pTable->apstSlots[5]->stKeyRefs.m_pvData);
    g_apcOld[k_Points] = reinterpret_cast<char*>(g_pPoints);
    MATH_st_Vector before5;
    CRV_fn_vEvaluateKeyCurveAt(g_pTable->apstSlots[5], 0, &before5, 0.5f);

    compactionkit::compactThroughHole(hole, RelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;

    // Blocks move to lower addresses, so old minus new is positive and must cover at least the
    // hole.
    const ptrdiff_t shift = oldRecord - reinterpret_cast<char*>(g_apRecords[1]);
    KIT_CHECK(shift >= compactionkit::kCompactionHoleSize, "the records moved");
    for (int i = 0; i < k_Followed; ++i) KIT_CHECK(g_apcNew[i] && g_apcNew[i] < g_apcOld[i], "each block moved down");
    KIT_CHECK(static_cast<char*>(g_apRecords[1]->stValue.pvData) == g_apcNew[k_Curve], "key curve pointer translated");
    KIT_CHECK(reinterpret_cast<char*>(g_pTable) == g_apcNew[k_Table], "table moved");
    // Read again through the relocated table, since any curve pointer taken before the compaction
    // is stale.
    CRV_st_KeyCurve* c5 = g_pTable->apstSlots[5];
    KIT_CHECK(static_cast<char*>(c5->stKeyRefs.m_pvData) == g_apcNew[k_Refs], "key reference block translated");
    // Element 1 refers to the second point, so this checks that an address inside a block is
    // translated with its offset, not just the start of a block.
    KIT_CHECK(reinterpret_cast<char*>(*BAS_fn_pGetElement(&c5->stKeyRefs, 1)) == g_apcNew[k_Points] + sizeof(MATH_st_Vector),
              "key references translated");
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i)
            KIT_CHECK(CRV_fn_fValueAt(&g_apRecords[k]->stValue, xs[i]) == before[k][i], "same values after the move");
    MATH_st_Vector after5;
    CRV_fn_vEvaluateKeyCurveAt(c5, 0, &after5, 0.5f);
    KIT_CHECK(MATH_fn_bEqualVector(&before5, &after5), "table curve evaluates the same");
    // Both curves were set from the same three points, so their lengths agree unless the move
    // damaged one of them.
    KIT_CHECK(g_pTable->apstSlots[1]->fTotalLength == c5->fTotalLength, "both table curves intact");

    for (CRV_st_Record* record : g_apRecords) CRV_fn_vRelease(record);
    // The table goes before the points, because curve 5 still refers to them.
    CRV_fn_vFreeCurveTable(g_pTable);
    MEM_fn_vFree(g_pPoints);
    CRV_g_pstCurveTable = saved;
    return compactionkit::checksHeld();
}

TEST(CurveRelocation, RecordsCurvesTracksAndTheTableFollowTheirBlocks) {
    KIT_EXPECT_PASSES_IN_CHILD(compactAndCheck);
}

}  // namespace
