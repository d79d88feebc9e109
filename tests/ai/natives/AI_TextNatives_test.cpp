// The text-object natives: a text object made from a pool string, and the
// current object's deletion request.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/game/objects/OBJ.h"
#include "tests/kit/ServiceKit.h"

namespace {

class AiTextNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
    }
    void TearDown() override {
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    // No current world: a new text object keeps one reference of its own.
    servicekit::Scoped<OBJ_st_WorldServices> m_world{OBJ_g_stWorldServices, OBJ_k_stDefaultWorldServices, OBJ_st_WorldServices{}};
};

TEST_F(AiTextNativesTest, CreateTextMakesATextObjectAndGivesTheStringBack) {
    char* text = AI_fn_szNewPoolString(8);
    ASSERT_NE(text, nullptr);
    std::strcpy(text, "World 1");
    const int32_t slot = AI_fn_lPoolSlotOf(text);
    ASSERT_GE(slot, 0);
    const AI_Word args[4] = {AI_fn_ulPointerWord(text), 3, 0xFFFFFFFFu, AI_fn_ulFloatWord(2.0f)};
    const AI_Word word = AI_Function_OBJ_CreateText(args);
    auto* o = AI_fn_pWordAs<OBJ_cl_GameObject>(word);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(OBJ_fn_bIsLiveObject(o));
    EXPECT_EQ(o->m_ulIdentity & 0x20Bu, 0x20Bu);
    EXPECT_TRUE(o->m_uwStatus & OBJ_k_St_CreatedForAI);
    EXPECT_EQ(o->m_uwReferenceCount, 1);
    EXPECT_NE(o->m_pstVisual, nullptr);
    const uint32_t used = AI_g_pstTempStringPool->m_stAllocator.m_aulUsed[slot / 32] >> (slot % 32);
    EXPECT_EQ(used & 1u, 0u) << "the string went back to the pool";
    OBJ_fn_vReleaseGameObject(o, 0);
    EXPECT_EQ(OBJ_g_stObjectTable.m_ulLiveCount, 0u);
}

// The deletion is asked once: a second call leaves the flags as the world's
// pass has left them (the deferred bit cleared after one pass).
TEST_F(AiTextNativesTest, DestroyAsksForTheCurrentObjectsDeletionOnce) {
    struct Case {
        const char* name;
        uint8_t before, after;
    };
    const Case cases[] = {
        {"fresh", 0x00, 0x18},
        {"active", 0x01, 0x19},
        {"asked already, deferral spent", 0x08, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        ASSERT_NE(o, nullptr);
        o->m_ucRuntimeFlags = c.before;
        AI_g_pstEngine->m_pstCurrentObject = o;
        AI_Function_OBJ_Destroy(nullptr);
        EXPECT_EQ(o->m_ucRuntimeFlags, c.after);
        o->m_uwReferenceCount = 1;
        OBJ_fn_vReleaseGameObject(o, 0);
    }
    AI_g_pstEngine->m_pstCurrentObject = nullptr;
}

}  // namespace
