// The world-side link's completion: the keyed item list delivered into an
// object's collision pair selects its default entry, holding exactly the one
// reference the request added.
#include <gtest/gtest.h>

#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_Loader.h"
#include "engine/game/objects/detail/OBJ_Sequence.h"
#include "tests/kit/Kit.h"

namespace {

class WorldSideLink : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
    }
    void TearDown() override {
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
};

TEST_F(WorldSideLink, TheDeliveredListSelectsItsDefaultEntry) {
    int items[3] = {1, 2, 3};
    struct Case {
        uint16_t entries, defaultIndex;
        bool delivered;
        int expected;   // index into items, -1: no entry
    };
    const Case cases[] = {
        {3, 0, true, 0}, {3, 2, true, 2},
        {3, 5, true, -1},    // a default outside the table selects nothing
        {0, 0, true, -1},    // an empty list
        {3, 0, false, -1},   // the list never came: the pair stays empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, default " << c.defaultIndex << ", delivered "
                                        << c.delivered);
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, OBJ_k_Id_CollisionObject | OBJ_k_Id_WorldBox);
        OBJ_fn_vAddReference(o);
        OBJ_fn_vSetCollisionObject(o, OBJ_fn_pstNewCollisionObject());
        COL_st_CollisionModel* list = COL_fn_pstNewCollisionModel(c.entries);
        list->m_uwDefaultIndex = c.defaultIndex;
        for (uint16_t i = 0; i < c.entries; ++i) list->m_ppvEntries[i] = &items[i];
        if (c.delivered) {
            // What a request with the reference flag leaves in the slot.
            o->m_pstCollisionObject->pstModel = list;
            ++list->m_uwReferenceCount;
        }
        ++list->m_uwReferenceCount;   // the test's own hold, to see the balance
        OBJ_fn_vOnWorldSideRecord(reinterpret_cast<uintptr_t>(o), 0, 0, 0);
        ASSERT_NE(o->m_pstCollisionObject, nullptr);
        EXPECT_EQ(o->m_pstCollisionObject->pstModel, c.delivered ? list : nullptr);
        EXPECT_EQ(o->m_pstCollisionObject->pvSelectedEntry, c.expected < 0 ? nullptr : &items[c.expected]);
        EXPECT_EQ(list->m_uwReferenceCount, c.delivered ? 2 : 1);
        OBJ_fn_vReleaseGameObject(o, 0);
        EXPECT_EQ(list->m_uwReferenceCount, 1);
        COL_fn_vReleaseCollisionModel(list);
    }
}

}  // namespace
