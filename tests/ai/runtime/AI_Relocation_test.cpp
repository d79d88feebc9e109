// Models and instances follow a real compaction of the engine heap (in a
// child process: a compaction moves every block of the process).
#include <gtest/gtest.h>

#include <cstring>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/kit/CompactionKit.h"
#include "tools/ai_writers/AI_Writers.h"

namespace {

// Builds a model and an instance with an override, compacts the heap and checks that each pointer
// between and inside the blocks follows. The instance pointer is a global because the relocation
// callback has to rewrite it, and the checks read it afterwards. Contents are compared too, since
// a pointer can change and still name the wrong bytes.
AI_st_Instance* g_instance = nullptr;

void RelocateAll(uint32_t) {
    AI_fn_vRelocateModels();
    // The pointer is translated first, because the next step reads the instance through it.
    MEM_fn_vRelocate(g_instance);
    AI_fn_vRelocateInstance(g_instance);
}

bool CompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    aiwrite::Model m;
    m.globalSize = 8;
    aiwrite::Variable g;
    g.id = 1;
    g.flags = 0x1;
    g.value = 41;
    m.globals = {g};
    m.instanceSize = 16;
    aiwrite::Variable big;
    big.id = 2;
    big.size = 8;
    // The eight bytes fill 8 to 15 of the 16-byte instance block, so the last value, 8, is
    // expected at index 15.
    big.offset = 8;
    big.flags = 0x3;
    big.bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    m.instance = {big};
    m.procedures = {aiwrite::procedure(1, 0, {0xABCD})};
    const aiwrite::Record r = aiwrite::writeModel(m);
    ByteReader data(r.body.data(), r.body.size());
    ByteReader kr;
    AI_st_KeyCursor keys{&kr};
    AI_st_Model* model = AI_fn_pReadModel(data, keys);
    KIT_CHECK(model != nullptr);
    // A failed check does not end the function, so a null model has to return here.
    if (!model) return false;
    AI_fn_vResetModelVariables(0);
    g_instance = AI_fn_pNewInstance(1);
    AI_fn_ucAddModel(g_instance, model, true);
    AI_st_OverrideTable* t = AI_fn_pNewOverrideTable(0);
    AI_st_OverrideEntry* o = AI_fn_pGetOverride(t, 0, model->m_pstInstanceDescriptor);
    std::memset(reinterpret_cast<void*>(o->m_ulValue), 9, 8);
    g_instance->m_apstOverrides[0] = t;
    const void* oldModel = model;
    const void* oldInstance = g_instance;

    compactionkit::compactThroughHole(hole, RelocateAll);
    AI_st_Model* moved = AI_g_apstModels[0];
    KIT_CHECK(moved != oldModel, "the model moved");
    KIT_CHECK(g_instance != oldInstance, "the instance moved");
    KIT_CHECK(g_instance->m_apstModels[0] == moved);
    // The low four bits of a list word are not part of the address and are masked off before
    // comparing.
    KIT_CHECK((g_instance->m_aulModelList[0] & ~uintptr_t(0xF)) == reinterpret_cast<uintptr_t>(moved));
    // The track slots lie directly behind the instance in the same block.
    KIT_CHECK(g_instance->m_pstTracks == reinterpret_cast<AI_st_TrackSlot*>(g_instance + 1));
    KIT_CHECK(moved->m_ppstProcedures[0]->m_pulImage[2] == 0xABCD);
    KIT_CHECK(moved->m_pucGlobalBlock[0] == 41);
    const AI_st_VarDescriptor* d = moved->m_pstInstanceDescriptor;
    KIT_CHECK(d->m_pstEntries == reinterpret_cast<const AI_st_VarEntry*>(d + 1));
    KIT_CHECK(reinterpret_cast<const uint8_t*>(d->m_pstEntries[0].m_ulValue)[7] == 8);
    // Still the model's 8: the override's 9 reaches the block only with the reset below.
    KIT_CHECK(g_instance->m_apucBlocks[0][15] == 8);
    const AI_st_OverrideTable* mt = g_instance->m_apstOverrides[0];
    KIT_CHECK(reinterpret_cast<const uint8_t*>(mt->m_pstEntries[0].m_ulValue)[3] == 9);
    MEM_g_stServices = MEM_k_stDefaultServices;
    AI_fn_vResetInstanceVariables(g_instance, 0);
    KIT_CHECK(g_instance->m_apucBlocks[0][15] == 9, "the override still applies");
    AI_fn_vDeleteInstance(g_instance);
    // Deleting the instance also took the model out; nothing here deletes it separately.
    KIT_CHECK(AI_g_ulModelCount == 0);
    return compactionkit::checksHeld();
}

TEST(AIRelocation, ModelsAndInstancesFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck); }

}  // namespace
