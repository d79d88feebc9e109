/*
 * Checks that a menu context and the game objects it points to stay linked when heap compaction
 * moves them. The check builds a context with one entry, a filled stage and a no-entry owner,
 * compacts the heap through a hole, and compares the context's pointers with the moved objects.
 * The whole check runs in a child process.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ai/runtime/AI_MenuContext.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/CompactionKit.h"

namespace {

// Globals, because the compaction callback captures nothing and must update these pointers in
// place.
OBJ_cl_GameObject* g_owner;
OBJ_cl_GameObject* g_param;
OBJ_cl_GameObject* g_staged;
OBJ_cl_GameObject* g_noEntryOwner;

OBJ_cl_GameObject* NewHeapObject() {
    auto* o = static_cast<OBJ_cl_GameObject*>(MEM_fn_pvAlloc(sizeof(OBJ_cl_GameObject)));
    std::memset(o, 0, sizeof(*o));
    return o;
}

// A compaction moves the context and every object it names: owners, object
// parameters in the slot pool, staged objects, the current pointer and the
// no-entry record's owner follow.
bool ContextFollowsACompaction() {
    void* hole = compactionkit::takeCompactionHole();
    AI_st_MenuContext* saved = AI_g_pstMenuContext;
    AI_g_pstMenuContext = AI_fn_pNewMenuContext();
    AI_st_MenuContext* old = AI_g_pstMenuContext;
    g_owner = NewHeapObject();
    g_param = NewHeapObject();
    g_staged = NewHeapObject();
    g_noEntryOwner = NewHeapObject();
    OBJ_cl_GameObject* oldOwner = g_owner;
    AI_fn_vStageMenuInts(3, -1, -1, -1, -1, -1);
    AI_fn_vStageMenuObjects(g_param, g_owner, nullptr, nullptr, nullptr, nullptr);
    KIT_CHECK(AI_fn_lAddMenuEntry(g_owner, 0, 1, 12, 0.0f, 0, 0) == 1);
    // The add above emptied the stage; staging again leaves one object in the stage itself, so
    // entry slots and stage are both covered.
    AI_fn_vStageMenuObjects(g_staged, nullptr, nullptr, nullptr, nullptr, nullptr);
    old->m_stNoEntry.m_pOwner = g_noEntryOwner;

    compactionkit::compactThroughHole(hole, [](uint32_t) {
        MEM_fn_vRelocate(AI_g_pstMenuContext);
        // The context's inner pointers follow only after the context itself has its new address.
        if (MEM_fn_bShouldFollow(AI_g_pstMenuContext)) AI_fn_vRelocateMenuContext(AI_g_pstMenuContext);
        MEM_fn_vRelocate(g_owner);
        MEM_fn_vRelocate(g_param);
        MEM_fn_vRelocate(g_staged);
        MEM_fn_vRelocate(g_noEntryOwner);
    });
    AI_st_MenuContext* c = AI_g_pstMenuContext;
    KIT_CHECK(c != old, "the context moved");
    KIT_CHECK(g_owner != oldOwner, "the owner moved");
    KIT_CHECK(c->m_pstCurrentEntry == &c->m_stNoEntry);
    KIT_CHECK(c->m_stNoEntry.m_pOwner == g_noEntryOwner);
    KIT_CHECK(c->m_lEntryCount == 1);
    KIT_CHECK(c->m_astEntries[0].m_pOwner == g_owner);
    KIT_CHECK(c->m_stStage.m_apObjects[0] == g_staged);
    // The parameters as a fired procedure reads them.
    c->m_pstCurrentEntry = &c->m_astEntries[0];
    // Pointer and index are set by hand to the one entry, as the accessors read the current entry
    // and no walk is running.
    c->m_lCurrentIndex = 0;
    KIT_CHECK(AI_fn_lMenuInt(0) == 3);
    KIT_CHECK(AI_fn_pMenuObject(0) == g_param);
    KIT_CHECK(AI_fn_pMenuObject(1) == g_owner);
    MEM_g_stServices = MEM_k_stDefaultServices;
    AI_fn_vFreeMenuContext(c);
    AI_g_pstMenuContext = saved;
    return compactionkit::checksHeld();
}

TEST(MenuRelocation, TheContextAndTheObjectsItNamesFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD(ContextFollowsACompaction);
}

}  // namespace
