// Emitters with their shared parameter record, particle buffers, fixed
// points and parent, and the effect streams' draw entries, follow a real heap
// compaction (in a child process: a compaction moves every block).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/particles/effects/detail/PAR_EffectDraw.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/rendering/particles/effects/detail/PAR_StreamBuffers.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Sets up two emitters that share a parameter record and a parent matrix, plus a stream entry
// owned by the second, then compacts the heap and checks that every pointer followed its block.
// The compaction calls RelocateAll to mend the pointers, and that callback receives only a number,
// so the emitters and the matrix are kept in globals. Old addresses and copies of the contents are
// saved beforehand for comparison.
PAR_st_EffectEmitter* g_apstEmitters[2];
MATH_st_Matrix* g_pstParent;

// Each emitter's own pointer is updated first, because the pointers inside it are then reached
// through the new address. The loop variable is a reference so that the update lands in the global
// array.
void RelocateAll(uint32_t) {
    for (PAR_st_EffectEmitter*& e : g_apstEmitters) {
        MEM_fn_vRelocate(e);
        if (MEM_fn_bShouldFollow(e)) PAR_fn_vRelocateEffectEmitter(e);
    }
    MEM_fn_vRelocate(g_pstParent);
    PAR_fn_vRelocateEffectStreams();
}

bool CompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    g_pstParent = static_cast<MATH_st_Matrix*>(MEM_fn_pvAlloc(sizeof(MATH_st_Matrix)));
    *g_pstParent = MATH_g_stIdentityMatrix;
    g_pstParent->T = {1.0f, 2.0f, 3.0f};
    PAR_st_EffectParticleParams* params = PAR_fn_pstNewEffectParticleParams();
    params->m_uwCapacity = 6;
    params->m_ucFixedPointCount = 4;
    params->m_fRate = 100.0f;
    for (PAR_st_EffectEmitter*& e : g_apstEmitters) {
        e = PAR_fn_pstNewEffectEmitter();
        PAR_fn_vSetEffectParams(e, params);
        PAR_fn_vStartEffectEmitter(e);
        PAR_fn_bRestartEffectEmitter(e);
        // At 100 particles a second, 0.035 s of credit is worth 3.5, so the emit call spawns 3
        // whole particles, within the capacity of 6. The live count is checked after the move.
        e->m_fEmitCredit = 0.035f;
        PAR_fn_vEmitEffectParticles(e);
        e->m_pstParentMatrix = g_pstParent;
        e->m_uwFlags |= PAR_k_EmitParentMatrix;
    }
    GDRV_st_StreamBatch* entry = PAR_fn_pstAppendStreamEntry(&PAR_g_stEffectStreams.m_stBatches);
    entry->m_pvOwner = g_apstEmitters[1];
    // These are kept only to be compared; after the compaction they must not be dereferenced.
    const void* oldEmitters[2] = {g_apstEmitters[0], g_apstEmitters[1]};
    const void* oldParams = params;
    const void* oldBuffer = g_apstEmitters[0]->m_pvBuffer;
    const void* oldPoints = g_apstEmitters[0]->m_stPoints.m_pvData;
    const void* oldParent = g_pstParent;
    uint8_t record[64];
    // The contents are copied out because the old blocks cannot be relied on after the move.
    std::memcpy(record, g_apstEmitters[0]->m_pvBuffer, sizeof record);
    const MATH_st_Vector point = *BAS_fn_pGetElement(&g_apstEmitters[0]->m_stPoints, 3);

    compactionkit::compactThroughHole(hole, RelocateAll);

    PAR_st_EffectEmitter* a = g_apstEmitters[0];
    PAR_st_EffectEmitter* b = g_apstEmitters[1];
    KIT_CHECK(a != oldEmitters[0] && b != oldEmitters[1], "the emitters moved");
    // The relocation comes to this record once through each emitter, but its address must be
    // adjusted only once. The count of 2, one reference per emitter, has to stay as it was.
    KIT_CHECK(a->m_pstParams == b->m_pstParams && a->m_pstParams != oldParams, "the shared record moved once");
    KIT_CHECK(a->m_pstParams->m_uwRefCount == 2 && a->m_pstParams->m_uwCapacity == 6);
    KIT_CHECK(a->m_pvBuffer != oldBuffer && std::memcmp(a->m_pvBuffer, record, sizeof record) == 0);
    KIT_CHECK(a->m_uwLiveCount == 3);
    KIT_CHECK(a->m_stPoints.m_pvData != oldPoints && a->m_stPoints.m_ulCount == 4);
    const MATH_st_Vector moved = *BAS_fn_pGetElement(&a->m_stPoints, 3);
    KIT_CHECK(moved.x == point.x && moved.y == point.y && moved.z == point.z);
    KIT_CHECK(g_pstParent != oldParent && a->m_pstParentMatrix == g_pstParent && b->m_pstParentMatrix == g_pstParent);
    KIT_CHECK(BAS_fn_pGetElement(&PAR_g_stEffectStreams.m_stBatches, 0)->m_pvOwner == b, "the entry follows its emitter");
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(EffectEmitterRelocation, EmittersParametersBuffersPointsAndEntriesFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
