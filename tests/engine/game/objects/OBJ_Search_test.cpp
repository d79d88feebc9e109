// The AI's object search: the flag filter in its order, the model test, the
// sphere in its three forms, and the collection over the current world's
// object list into a script array.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/objects/detail/OBJ_Search.h"
#include "engine/game/objects/detail/OBJ_Services.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/engine/game/objects/ObjectKit.h"

namespace {

OBJ_st_SearchFilter AnyFilter() {
    OBJ_st_SearchFilter f{};
    f.m_fRadius = -1.0f;
    f.m_ulIdentityAny = 0xFFFFFFFFu;
    f.m_ucKindAny = 0xFF;
    f.m_uwStatusAny = 0xFFFF;
    f.m_uwAIWord0Any = 0xFFFF;
    f.m_uwAIWord1MaskA = 0xFFFF;
    return f;
}

class ObjectSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_world = std::make_unique<WOR_cl_World>();
        s_world = m_world.get();
        OBJ_g_stWorldServices.m_pfnCurrentWorld = [] { return s_world; };
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    }
    void TearDown() override {
        AI_fn_vFreeHandleTable();
        OBJ_g_stWorldServices.m_pfnCurrentWorld = OBJ_k_stDefaultWorldServices.m_pfnCurrentWorld;
        s_world = nullptr;
    }
    // An object at p with kind 1 and the status bit every filter here asks.
    OBJ_cl_GameObject* Make(MATH_st_Vector p, bool box = false) {
        objectkit::Recipe r;
        r.position = true;
        r.at = p;
        r.worldBox = box;
        OBJ_cl_GameObject* o = m_objects.Make(r);
        o->m_ucKind = 1;
        o->m_uwStatus |= OBJ_k_St_Static;
        m_list.push_back(o);
        return o;
    }
    // The world's object list as {object, identity} pairs, with a hole
    // before the last entry.
    void Publish() {
        m_pairs.clear();
        for (size_t i = 0; i < m_list.size(); ++i) {
            if (i + 1 == m_list.size()) m_pairs.push_back({reinterpret_cast<OBJ_cl_GameObject*>(uintptr_t(1)), 0});
            m_pairs.push_back({m_list[i], 0});
        }
        m_world->mo_AllGameObjectTable.m_ppvData = reinterpret_cast<void**>(m_pairs.data());
        m_world->mo_AllGameObjectTable.m_ulCount = uint32_t(m_pairs.size());
    }
    struct Pair {
        OBJ_cl_GameObject* o;
        uintptr_t identity;
    };
    std::vector<OBJ_cl_GameObject*> Collect(const OBJ_st_SearchFilter& f, AI_st_Array* a = nullptr, uint32_t model = 0) {
        Publish();
        AI_st_Array* array = a ? a : AI_fn_pObjectFromHandle(AI_fn_hAllocObjectHandle(4, 4, 0x01, 0, 0));
        OBJ_fn_vCollectObjectsInSphere(array, &f, model);
        std::vector<OBJ_cl_GameObject*> out;
        for (int32_t i = 0; i < array->m_lCount; ++i)
            out.push_back(static_cast<OBJ_cl_GameObject*>(AI_fn_pWordPointer(AI_fn_ulArrayGetAt(array, i))));
        return out;
    }

    objectkit::Objects m_objects;
    std::unique_ptr<WOR_cl_World> m_world;
    std::vector<OBJ_cl_GameObject*> m_list;
    std::vector<Pair> m_pairs;
    static inline WOR_cl_World* s_world = nullptr;
};

TEST_F(ObjectSearchTest, SphereTestsByRadiusAndBoundingRecord) {
    OBJ_cl_GameObject* centre = Make({0, 0, 0});
    OBJ_cl_GameObject* near = Make({1, 0, 0});
    OBJ_cl_GameObject* far = Make({5, 0, 0});
    OBJ_cl_GameObject* boxed = Make({3, 0, 0}, true);   // box 2.5 .. 3.5 in x
    OBJ_st_SearchFilter f = AnyFilter();
    // Below 0 there is no sphere: every object passing the flags, in list order.
    EXPECT_EQ(Collect(f), (std::vector<OBJ_cl_GameObject*>{centre, near, far, boxed}));
    f.m_fRadius = 0.0f;
    EXPECT_EQ(Collect(f), (std::vector<OBJ_cl_GameObject*>{centre}));
    f.m_afCentre[0] = 3.2f;   // inside the box only
    EXPECT_EQ(Collect(f), (std::vector<OBJ_cl_GameObject*>{boxed}));
    f.m_afCentre[0] = 0.0f;
    f.m_fRadius = 1.0f;   // the border counts
    EXPECT_EQ(Collect(f), (std::vector<OBJ_cl_GameObject*>{centre, near}));
    f.m_fRadius = 2.5f;   // the box's near face at 2.5
    EXPECT_EQ(Collect(f), (std::vector<OBJ_cl_GameObject*>{centre, near, boxed}));
    // With the oriented-box bit the extent vector widens the sphere around
    // the matrix's translation instead of the box test.
    objectkit::Recipe r;
    r.matrix = true;
    r.at = {4.0f, 0.0f, 0.0f};
    r.worldBox = true;
    OBJ_cl_GameObject* oriented = m_objects.Make(r);
    oriented->m_ucKind = 1;
    oriented->m_uwStatus |= OBJ_k_St_Static;
    oriented->m_ulIdentity |= OBJ_k_Id_OrientedBox;
    oriented->m_pstBoundingVolume->stOrientedBox.stExtents = {3.0f, 0.0f, 0.0f};
    m_list = {oriented};
    f.m_fRadius = 3.0f;   // 16 <= 9 + 9
    EXPECT_EQ(Collect(f).size(), 1u);
    f.m_fRadius = 2.0f;   // 16 > 4 + 9
    EXPECT_EQ(Collect(f).size(), 0u);
}

TEST_F(ObjectSearchTest, FlagFilterInItsOrder) {
    OBJ_cl_GameObject* o = Make({0, 0, 0});
    OBJ_st_SearchFilter f = AnyFilter();
    struct Case {
        const char* what;
        void (*change)(OBJ_st_SearchFilter*);
        bool passes;
    };
    const Case cases[] = {
        {"identity any 0 rejects all", [](OBJ_st_SearchFilter* x) { x->m_ulIdentityAny = 0; }, false},
        {"a refused identity bit", [](OBJ_st_SearchFilter* x) { x->m_ulIdentityNone = OBJ_k_Id_Position; }, false},
        {"kind any without the kind", [](OBJ_st_SearchFilter* x) { x->m_ucKindAny = 2; }, false},
        {"kind none with the kind", [](OBJ_st_SearchFilter* x) { x->m_ucKindNone = 1; }, false},
        {"status any without a bit", [](OBJ_st_SearchFilter* x) { x->m_uwStatusAny = OBJ_k_St_Inactive; }, false},
        {"status none with a bit", [](OBJ_st_SearchFilter* x) { x->m_uwStatusNone = OBJ_k_St_Static; }, false},
        // Without the game structure any active AI-word test rejects.
        {"AI word 0 any active", [](OBJ_st_SearchFilter* x) { x->m_uwAIWord0Any = 1; }, false},
        {"AI word 1 mask B active", [](OBJ_st_SearchFilter* x) { x->m_uwAIWord1MaskB = 1; }, false},
        {"all AI tests at no-test", [](OBJ_st_SearchFilter*) {}, true},
    };
    for (const Case& c : cases) {
        OBJ_st_SearchFilter changed = f;
        c.change(&changed);
        EXPECT_EQ(OBJ_fn_bPassesObjectFilter(&changed, o), c.passes) << c.what;
    }
}

TEST_F(ObjectSearchTest, AIWordTestsReadTheGameStructure) {
    OBJ_cl_GameObject* o = Make({0, 0, 0});
    o->m_pstExtended = OBJ_fn_pstNewExtended();
    OBJ_st_GameStruct words{{0x0002, 0x0001, 0xFFFF, 0xFFFF}};
    o->m_pstExtended->pstGameStruct = &words;
    o->m_ulIdentity |= OBJ_k_Id_Extended | OBJ_k_Id_GameStruct;
    OBJ_st_SearchFilter f = AnyFilter();
    EXPECT_TRUE(OBJ_fn_bPassesObjectFilter(&f, o));
    f.m_uwAIWord1MaskA = 0x0001;   // an exclusion: word 1 has bit 0
    EXPECT_FALSE(OBJ_fn_bPassesObjectFilter(&f, o));
    f.m_uwAIWord1MaskA = 0x0002;   // it never requires its bits
    EXPECT_TRUE(OBJ_fn_bPassesObjectFilter(&f, o));
    f.m_uwAIWord0Any = 0x0001;
    EXPECT_FALSE(OBJ_fn_bPassesObjectFilter(&f, o));
    f.m_uwAIWord0Any = 0x0003;
    EXPECT_TRUE(OBJ_fn_bPassesObjectFilter(&f, o));
    f.m_uwAIWord0None = 0x0002;
    EXPECT_FALSE(OBJ_fn_bPassesObjectFilter(&f, o));
    o->m_pstExtended->pstGameStruct = nullptr;
}

TEST_F(ObjectSearchTest, AppendsAfterWhatTheArrayHoldsAndNeedsAWorld) {
    OBJ_cl_GameObject* a = Make({0, 0, 0});
    OBJ_cl_GameObject* b = Make({1, 0, 0});
    AI_st_Array* array = AI_fn_pObjectFromHandle(AI_fn_hAllocObjectHandle(4, 4, 0x01, 0, 0));
    for (AI_Word w : {7u, 8u, 9u}) AI_fn_vArraySetAt(array, array->m_lCount, w);
    Collect(AnyFilter(), array);
    ASSERT_EQ(array->m_lCount, 5);
    EXPECT_EQ(AI_fn_ulArrayGetAt(array, 0), 7u);
    EXPECT_EQ(AI_fn_ulArrayGetAt(array, 2), 9u);
    EXPECT_EQ(AI_fn_pWordPointer(AI_fn_ulArrayGetAt(array, 3)), a);
    EXPECT_EQ(AI_fn_pWordPointer(AI_fn_ulArrayGetAt(array, 4)), b);
    // A model key keeps only objects whose AI instance uses the model.
    EXPECT_TRUE(Collect(AnyFilter(), nullptr, 0x1234).empty());
    // Without a current world nothing is collected.
    s_world = nullptr;
    const OBJ_st_SearchFilter f = AnyFilter();
    OBJ_fn_vCollectObjectsInSphere(array, &f, 0);
    EXPECT_EQ(array->m_lCount, 5);
}

}  // namespace
