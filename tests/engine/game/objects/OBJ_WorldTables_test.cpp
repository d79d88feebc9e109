// The identity cached in the current world's active and visible tables
// follows every identity change of the objects they hold.
#include <gtest/gtest.h>

#include <memory>

#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_WorldTables.h"
#include "engine/game/world/WOR.h"
#include "engine/game/objects/detail/OBJ_Services.h"

namespace {

// Puts a hand-made world behind the object module's current-world service, so that an identity
// change finds the tables of m_world. The tests enter objects by hand, so the stored index, the
// table's count and the object's table states must agree unless a test breaks that on purpose.
class WorldTables : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        m_world = std::make_unique<WOR_cl_World>();
        m_current = m_world.get();
        s_current = &m_current;
        // The service is a plain function pointer, so the lambda can capture nothing and reaches
        // the fixture through the static s_current. The extra level of pointer lets a test set
        // m_current to null and have the next call see it.
        OBJ_g_stWorldServices.m_pfnCurrentWorld = [] { return *s_current; };
        Table(&m_world->mo_ActiveGameObjectTable);
        Table(&m_world->mo_VisibleGameObjectTable);
    }
    void TearDown() override {
        // The default service goes back first, so that the releases below no longer reach m_world,
        // whose arrays are freed by then.
        OBJ_g_stWorldServices.m_pfnCurrentWorld = OBJ_k_stDefaultWorldServices.m_pfnCurrentWorld;
        MEM_fn_vFree(m_world->mo_ActiveGameObjectTable.m_ppvData);
        MEM_fn_vFree(m_world->mo_VisibleGameObjectTable.m_ppvData);
        // Gives back the one reference New added. The pools must still be open here.
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    static void Table(WOR_st_ObjectTable* t) {
        t->m_ulCapacity = 8;
        // Room for 8 pairs of two pointer-sized words each, one for the object and one for its
        // identity.
        t->m_ppvData = static_cast<void**>(MEM_fn_pvAlloc(2 * 8 * sizeof(void*)));
    }
    static WOR_st_TablePair* Pairs(WOR_st_ObjectTable* t) { return reinterpret_cast<WOR_st_TablePair*>(t->m_ppvData); }
    // Enters the object at the end of the table, as the activation code does.
    static void Enter(WOR_st_ObjectTable* t, OBJ_cl_GameObject* o, uint16_t* index) {
        *index = static_cast<uint16_t>(t->m_ulCount);
        // The first object gets index 0 and leaves the count at 1. Nothing checks the capacity, so
        // a test may enter at most 8 objects.
        Pairs(t)[t->m_ulCount++] = {o, o->m_ulIdentity};
    }
    OBJ_cl_GameObject* New(OBJ_fl_Identity identity) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_vAddReference(o);
        m_objects.push_back(o);
        return o;
    }
    OBJ_cl_GameObject* NewInBothTables(OBJ_fl_Identity identity) {
        OBJ_cl_GameObject* o = New(identity);
        Enter(&m_world->mo_ActiveGameObjectTable, o, &o->m_uwActivationIndex);
        Enter(&m_world->mo_VisibleGameObjectTable, o, &o->m_uwVisibilityIndex);
        // Both nibbles read 0xE, so both tables follow the object: the low nibble stands for the
        // active table, the high one for the visible table.
        o->m_ucTableStates = 0xEE;
        return o;
    }

    std::unique_ptr<WOR_cl_World> m_world;
    WOR_cl_World* m_current = nullptr;
    static inline WOR_cl_World** s_current = nullptr;
    std::vector<OBJ_cl_GameObject*> m_objects;
};

TEST_F(WorldTables, BothCachedWordsFollowEveryChange) {
    OBJ_cl_GameObject* other = NewInBothTables(0x1);
    OBJ_cl_GameObject* o = NewInBothTables(0x1);
    // The object sits at index 1 behind its neighbour, so a write that ignored the index would
    // show in entry 0.
    for (OBJ_fl_Identity next : {0x3u, 0x0000020Bu, 0x00004003u, 0x1u}) {
        OBJ_fn_vChangeIdentityFlags(o, next);
        EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[1].ulIdentity, o->m_ulIdentity);
        EXPECT_EQ(Pairs(&m_world->mo_VisibleGameObjectTable)[1].ulIdentity, o->m_ulIdentity);
    }
    // The neighbour's entries are not touched.
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[0].ulIdentity, other->m_ulIdentity);
    EXPECT_EQ(Pairs(&m_world->mo_VisibleGameObjectTable)[0].ulIdentity, other->m_ulIdentity);
}

TEST_F(WorldTables, OnlyTheTablesTheObjectIsShownInFollow) {
    OBJ_cl_GameObject* o = NewInBothTables(0x1);
    o->m_ucTableStates = 0x0E;   // active, but in a hidden table
    OBJ_fn_vChangeIdentityFlags(o, 0x3);
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[0].ulIdentity, 0x3u);
    EXPECT_EQ(Pairs(&m_world->mo_VisibleGameObjectTable)[0].ulIdentity, 0x1u);

    o->m_ucTableStates = 0xE0;   // visible, inactive
    OBJ_fn_vChangeIdentityFlags(o, 0x1);
    // The 0x3 left by the step before shows that the change back to 0x1 was not written to the
    // active table.
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[0].ulIdentity, 0x3u);
    EXPECT_EQ(Pairs(&m_world->mo_VisibleGameObjectTable)[0].ulIdentity, 0x1u);
}

TEST_F(WorldTables, AStaleIndexChangesNoOtherEntry) {
    OBJ_cl_GameObject* a = NewInBothTables(0x1);
    OBJ_cl_GameObject* b = New(0x1);
    b->m_ucTableStates = 0xEE;
    b->m_uwActivationIndex = 0;      // a's entry, not b's
    // Index 7 lies within the capacity of 8 but beyond the count of 1, so the count has to be the
    // limit.
    b->m_uwVisibilityIndex = 7;      // past the entries in use
    OBJ_fn_vChangeIdentityFlags(b, 0x3);
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[0].poObject, a);
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[0].ulIdentity, 0x1u);
    EXPECT_EQ(m_world->mo_VisibleGameObjectTable.m_ulCount, 1u);
}

TEST_F(WorldTables, WithoutACurrentWorldNothingIsWritten) {
    OBJ_cl_GameObject* o = NewInBothTables(0x1);
    m_current = nullptr;
    OBJ_fn_vChangeIdentityFlags(o, 0x3);
    // Index 0 is in use, so the missing world alone keeps 0x77 out.
    OBJ_fn_vSetActiveTableIdentity(0, 0x77);
    m_current = m_world.get();
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[0].ulIdentity, 0x1u);
}

TEST_F(WorldTables, TheSettersWriteTheIndexedEntryOnly) {
    NewInBothTables(0x1);
    NewInBothTables(0x1);
    OBJ_fn_vSetActiveTableIdentity(1, 0xABCD);
    OBJ_fn_vSetVisibleTableIdentity(0, 0x1234);
    // Index 2 equals the count after two entries, the first index that must be refused.
    OBJ_fn_vSetVisibleTableIdentity(2, 0x5555);   // past the table: ignored
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[0].ulIdentity, 0x1u);
    EXPECT_EQ(Pairs(&m_world->mo_ActiveGameObjectTable)[1].ulIdentity, 0xABCDu);
    EXPECT_EQ(Pairs(&m_world->mo_VisibleGameObjectTable)[0].ulIdentity, 0x1234u);
    EXPECT_EQ(Pairs(&m_world->mo_VisibleGameObjectTable)[1].ulIdentity, 0x1u);
}

}  // namespace
