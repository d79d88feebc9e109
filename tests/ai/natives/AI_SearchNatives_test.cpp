// The two object-search natives called by id: the filter record by address,
// the array by handle, the count of the array after the search.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/foundation/records/world/WOR_Record.h"
#include "tests/kit/NativeKit.h"

namespace {

using nativekit::Call;

// Runs the two search natives against a hand-built world of three objects on the x axis. SetUp
// creates the engine record and handle table, then makes the current-world service return this
// world. The test passes an array handle and the filter's address through Call and checks the
// count that comes back. TearDown puts the default service back and frees the runtime records.
class AiSearchNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
        m_world = std::make_unique<WOR_cl_World>();
        // The service is a plain function pointer, so its lambda can capture nothing and reaches
        // the world through a static.
        s_world = m_world.get();
        OBJ_g_stWorldServices.m_pfnCurrentWorld = [] { return s_world; };
        // Sized before the loop because addresses of elements are kept; growing either vector
        // later would leave them dangling.
        m_positions.resize(3);
        m_objects.resize(3);
        for (size_t i = 0; i < 3; ++i) {
            OBJ_cl_GameObject& o = m_objects[i];
            std::memset(&o, 0, sizeof o);
            m_positions[i] = {float(i), 0.0f, 0.0f};
            o.m_pvTransform = &m_positions[i];
            o.m_ulIdentity = OBJ_k_Id_Position;
            o.m_ucKind = 1;
            o.m_uwStatus = OBJ_k_St_Static;
            m_pairs.push_back({&o, 0});
        }
        // Taken only after the last push_back, since a reallocation would move the pairs the table
        // points at.
        m_world->mo_AllGameObjectTable.m_ppvData = reinterpret_cast<void**>(m_pairs.data());
        m_world->mo_AllGameObjectTable.m_ulCount = uint32_t(m_pairs.size());
        // With x at 0, 1 and 2, a radius of 1.5 takes the first two objects and leaves out the
        // third.
        m_filter.m_fRadius = 1.5f;
        m_filter.m_ulIdentityAny = 0xFFFFFFFFu;
        m_filter.m_ucKindAny = 0xFF;
        m_filter.m_uwStatusAny = 0xFFFF;
        m_filter.m_uwAIWord0Any = 0xFFFF;
        m_filter.m_uwAIWord1MaskA = 0xFFFF;
    }
    void TearDown() override {
        OBJ_g_stWorldServices.m_pfnCurrentWorld = OBJ_k_stDefaultWorldServices.m_pfnCurrentWorld;
        AI_fn_vFreeHandleTable();
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
    }
    struct Pair {
        OBJ_cl_GameObject* o;
        uintptr_t identity;
    };
    std::unique_ptr<WOR_cl_World> m_world;
    std::vector<MATH_st_Vector> m_positions;
    std::vector<OBJ_cl_GameObject> m_objects;
    std::vector<Pair> m_pairs;
    OBJ_st_SearchFilter m_filter{};
    static inline WOR_cl_World* s_world = nullptr;
};

TEST_F(AiSearchNativesTest, BothNativesReturnTheArraysCount) {
    const AI_Handle h = AI_fn_hAllocObjectHandle(4, 2, 0x01, 0, 0);
    const AI_Word filter = AI_fn_ulPointerWord(&m_filter);
    EXPECT_EQ(Call(0x467, {AI_Word(h), filter}), 2u);   // x 0 and 1
    // The array keeps what it held: the search appends.
    EXPECT_EQ(Call(0x467, {AI_Word(h), filter}), 4u);
    // Two searches leave objects 0, 1, 0, 1, so index 3 is object 1 again.
    EXPECT_EQ(AI_fn_pWordPointer(AI_fn_ulArrayGetAt(AI_fn_pObjectFromHandle(h), 3)), &m_objects[1]);
    // Model key 0 keeps every object; another key keeps only AI instances using it.
    EXPECT_EQ(Call(0x43C, {AI_Word(h), 0, filter}), 6u);
    // The zeroed objects have no AI instance, so nothing is appended and the count stays 6.
    EXPECT_EQ(Call(0x43C, {AI_Word(h), 0x00ABCDEFu, filter}), 6u);
    // A handle naming no array collects nothing.
    EXPECT_EQ(Call(0x467, {AI_Word(AI_k_NoHandle), filter}), 0u);
}

}  // namespace
