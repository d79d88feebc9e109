// A packed particle-system model with a child follows a real heap compaction
// (in a child process: a compaction moves every block).
#include <gtest/gtest.h>

#include "engine/GraphicDRiVer/PAR/PAR_SystemModel.h"
#include "engine/MEMory/MEM.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Builds a model that points to its own blocks, a child model, a shared static array and a
// separate block, compacts the heap and checks each kind of pointer. ParRelocateAll runs as the
// compaction's callback and finds the model and the separate block through these two globals, so
// both must be set beforehand.
PAR_st_SystemModel* g_pstRelocModel;
void* g_pvRelocTarget;

void ParRelocateAll(uint32_t) {
    // The model's own pointer comes first, since the next call reaches the inner pointers through
    // it.
    MEM_fn_vRelocate(g_pstRelocModel);
    PAR_fn_vRelocateSystemModel(g_pstRelocModel);
    MEM_fn_vRelocatePointer(&g_pvRelocTarget);
}

bool ParCompactAndCheck() {
    // Taken before the other blocks, so that closing the hole shifts the model down by at least
    // kCompactionHoleSize.
    void* hole = compactionkit::takeCompactionHole();
    g_pstRelocModel = PAR_fn_pstNewSystemModel(4);
    ++g_pstRelocModel->m_uwReferenceCount;
    PAR_st_SystemModel* child = PAR_fn_pstNewSystemModel(2);
    PAR_fn_vSetChildModel(g_pstRelocModel, 3, child);
    PAR_fn_vFreeKeyTable(&g_pstRelocModel->m_astKeyTables[15]);   // on the shared empty array
    // Set before packing, so the value also lands in the packed buffer, as float 2 of slot 4; both
    // copies are checked after the move.
    g_pstRelocModel->m_astKeyTables[3].m_pstKeys[1].x = 42.0f;
    PAR_fn_vPackKeyTables(g_pstRelocModel, &g_pstRelocModel->m_stPacked);
    g_pvRelocTarget = PAR_fn_pvAlloc(16);
    g_pstRelocModel->m_ppvPointers = static_cast<void**>(PAR_fn_pvAlloc(sizeof(void*)));
    g_pstRelocModel->m_ppvPointers[0] = g_pvRelocTarget;
    g_pstRelocModel->m_ulPointerCount = 1;

    // From here to the compaction, old addresses are saved for comparison only; afterwards they
    // must not be read through.
    char* oldModel = reinterpret_cast<char*>(g_pstRelocModel);
    uint8_t* oldBuffer = g_pstRelocModel->m_stPackingBuffer.m_pucData;
    float* oldSlots[PAR_k_PackedSlotCount];
    for (uint32_t s = 0; s < PAR_k_PackedSlotCount; ++s) oldSlots[s] = g_pstRelocModel->m_stPacked.m_astSlots[s].m_pfKeys;
    char* oldChildKeys = reinterpret_cast<char*>(child->m_astKeyTables[0].m_pstKeys);

    compactionkit::compactThroughHole(hole, ParRelocateAll);
    MEM_g_stServices = {};

    PAR_st_SystemModel* m = g_pstRelocModel;
    KIT_CHECK(reinterpret_cast<char*>(m) - oldModel <= -compactionkit::kCompactionHoleSize, "the model moved");
    // The slots point into this one buffer, so they must share its displacement: if the buffer
    // moves by -64, each slot moves by -64.
    const intptr_t d = reinterpret_cast<intptr_t>(m->m_stPackingBuffer.m_pucData) - reinterpret_cast<intptr_t>(oldBuffer);
    KIT_CHECK(d != 0, "the packing buffer moved");
    for (uint32_t s = 0; s < PAR_k_PackedSlotCount; ++s)
        KIT_CHECK(reinterpret_cast<intptr_t>(m->m_stPacked.m_astSlots[s].m_pfKeys) ==
                      reinterpret_cast<intptr_t>(oldSlots[s]) + d,
                  "each packed slot moved by the buffer's displacement");
    KIT_CHECK(m->m_stPacked.m_astSlots[4].m_pfKeys[2] == 42.0f, "packed values intact");
    KIT_CHECK(m->m_astKeyTables[3].m_pstKeys[1].x == 42.0f, "key tables followed");
    KIT_CHECK(m->m_astKeyTables[15].m_pstKeys == PAR_g_astEmptyKeys, "the shared empty array stays");
    KIT_CHECK(m->m_ppvPointers[0] == g_pvRelocTarget, "pointer-array entries followed");
    // Read again from the model, because child still holds the address from before the compaction.
    PAR_st_SystemModel* c = m->m_astChildren[3].m_pstModel;
    KIT_CHECK(reinterpret_cast<char*>(c->m_astKeyTables[0].m_pstKeys) != oldChildKeys, "the child's tables moved");
    KIT_CHECK(c->m_astKeyTables[0].m_pstKeys[1].t == 1.0f, "the child's keys intact");

    // The model lists this block without owning it, so the test frees it.
    PAR_fn_vFree(g_pvRelocTarget);
    PAR_fn_vReleaseSystemModel(m);
    return compactionkit::checksHeld();
}

TEST(ParticleModelRelocation, PackedSlotsMoveWithTheirBuffer) { KIT_EXPECT_PASSES_IN_CHILD(ParCompactAndCheck); }

}  // namespace
