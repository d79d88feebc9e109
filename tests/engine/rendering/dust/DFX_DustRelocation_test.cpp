// A dust emitter record and the data of its curves follow a real heap
// compaction (in a child process: a compaction moves every block).
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/dust/DFX_DustEmitter.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/CompactionKit.h"
#include "tools/effect_writers/EffectWriters.h"
#include "tools/math_writers/MathWriters.h"

namespace {

// Checks that a dust emitter still works after a real heap compaction has moved it. The check
// builds a record with two curves and an owner matrix, notes its values and addresses, compacts,
// and compares both again. The pointers are global because the relocation callback receives only a
// number, yet must update the same variables that the check goes on to use.
DFX_st_DustEmitter* g_pstRelocDust;
MATH_st_Matrix* g_pstRelocOwner;   // its object's transform block

void DustRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstRelocOwner);
    // The record's own pointer is updated first, because the next call takes it to reach the
    // pointers inside the record.
    MEM_fn_vRelocate(g_pstRelocDust);
    DFX_fn_vRelocateDustEmitter(g_pstRelocDust);
}

bool DustCompactAndCheck() {
    // The hole is taken before the other blocks are allocated, so that closing it moves them.
    void* hole = compactionkit::takeCompactionHole();
    effectwriters::DustEmitter d;
    // Both values use curves with separate data, so each has a pointer of its own to correct.
    d.a.kind = 2;
    d.a.curve = mathwriters::curveRecordPointSet({{0, 0}, {2, 8}, {4, 2}});
    mathwriters::Track track;
    track.keys = {{0, 1, 0, 0}, {3, 4, 0, 0}};
    d.b.kind = 2;
    d.b.curve = mathwriters::curveRecordTrack(track);
    const std::vector<uint8_t> bytes = effectwriters::dustEmitterBytes(d);
    g_pstRelocDust = DFX_fn_pstNewDustEmitter();
    ByteReader r(bytes.data(), bytes.size());
    KIT_CHECK(DFX_fn_bReadDustEmitter(g_pstRelocDust, r), "stream read");
    g_pstRelocOwner = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    *g_pstRelocOwner = MATH_g_stIdentityMatrix;
    g_pstRelocOwner->T = {1.0f, 2.0f, 3.0f};
    g_pstRelocDust->m_pstOwnerMatrix = g_pstRelocOwner;

    const float times[] = {0.5f, 1.0f, 3.0f};
    float before[2][3];
    for (int i = 0; i < 3; ++i) {
        g_pstRelocDust->m_fTime = times[i];
        before[0][i] = DFX_fn_fEvaluateTimedValue(&g_pstRelocDust->m_stValueA, g_pstRelocDust);
        before[1][i] = DFX_fn_fEvaluateTimedValue(&g_pstRelocDust->m_stValueB, g_pstRelocDust);
    }
    // The old addresses serve only for comparison; after the compaction they must not be read
    // through.
    char* oldRecord = reinterpret_cast<char*>(g_pstRelocDust);
    char* oldCurveA = static_cast<char*>(g_pstRelocDust->m_stValueA.m_stCurve.pvData);
    char* oldCurveB = static_cast<char*>(g_pstRelocDust->m_stValueB.m_stCurve.pvData);

    compactionkit::compactThroughHole(hole, DustRelocateAll);
    // The default memory services are put back before the checks and the frees below.
    MEM_g_stServices = MEM_k_stDefaultServices;

    // Blocks slide to lower addresses, so old minus new is positive and at least the size of the
    // hole. The curve data must have moved by the same distance as the record.
    const ptrdiff_t shift = oldRecord - reinterpret_cast<char*>(g_pstRelocDust);
    KIT_CHECK(shift >= compactionkit::kCompactionHoleSize, "the record moved");
    KIT_CHECK(static_cast<char*>(g_pstRelocDust->m_stValueA.m_stCurve.pvData) == oldCurveA - shift, "curve A followed");
    KIT_CHECK(static_cast<char*>(g_pstRelocDust->m_stValueB.m_stCurve.pvData) == oldCurveB - shift, "curve B followed");
    KIT_CHECK(g_pstRelocDust->m_pstOwnerMatrix == g_pstRelocOwner && g_pstRelocOwner->T.y == 2.0f,
              "the owner's matrix followed");
    for (int i = 0; i < 3; ++i) {
        g_pstRelocDust->m_fTime = times[i];
        // Exact equality is right here: the same data and times go through the same arithmetic as
        // before the move.
        KIT_CHECK(DFX_fn_fEvaluateTimedValue(&g_pstRelocDust->m_stValueA, g_pstRelocDust) == before[0][i], "A unchanged");
        KIT_CHECK(DFX_fn_fEvaluateTimedValue(&g_pstRelocDust->m_stValueB, g_pstRelocDust) == before[1][i], "B unchanged");
    }
    DFX_fn_vFreeDustEmitter(g_pstRelocDust);
    MEM_fn_vFree(g_pstRelocOwner);
    return compactionkit::checksHeld();
}

TEST(DustEmitterRelocation, TheRecordBothCurvesAndTheOwnersMatrixFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(DustCompactAndCheck); }

}  // namespace
