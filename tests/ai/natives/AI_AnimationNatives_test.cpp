// The action natives as AI code calls them on an animated object: playing
// through the manager (and nothing selected afterwards), parts of a
// sequence at a time, lengths, the channel edit buffer and its lock,
// control rows, stored matrices, animation groups, requests in order, and
// what an object without an animation component gets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/game/animation/joints/JOC.h"
#include "engine/foundation/math/MATH.h"
#include "tests/engine/game/animation/AnimModuleKit.h"
#include "tests/engine/game/animation/PoseTestKit.h"
#include "tests/engine/game/animation/SetListKit.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"
#include "tests/kit/BigfileKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace animnat {

using jocrig::Rig;

AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
AI_Word P(const void* p) { return AI_fn_ulPointerWord(p); }
float AsFloat(AI_Word w) { return AI_fn_fWordFloat(w); }

// Actions 10 to 13 of a hand-built list: 10 and 11 one part each (11 and 21
// frames), 12 two parts in a chain, 13 a first part repeated without end.
struct ActionSets {
    posekit::AnimPtr shortAnim = posekit::animation(11, {});
    posekit::AnimPtr longAnim = posekit::animation(21, {});
    posekit::SetBlock walk = posekit::setOf({{shortAnim.get(), 1, 0xFF, 10}});
    posekit::SetBlock run = posekit::setOf({{longAnim.get(), 1, 0xFF, 20}});
    posekit::SetBlock chain = posekit::setOf({{shortAnim.get(), 1, 1, 10}, {shortAnim.get(), 1, 0xFF, 5}});
    posekit::SetBlock endless = posekit::setOf({{shortAnim.get(), 0, 1, 10}, {shortAnim.get(), 1, 0xFF, 10}});
};

class AnimationNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        animkit::OpenModule();
        JOC_fn_vStartModule();
        OBJ_fn_vInitObjectTable();
        if (!ACT_g_pstRequestManager) ACT_g_pstRequestManager = ACT_fn_pstNewRequestManager();
        engine_ = AI_fn_pNewEngineRecord();
        saved_ = AI_g_pstEngine;
        AI_g_pstEngine = engine_;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    }
    void TearDown() override {
        AI_fn_vFreeHandleTable();
        AI_fn_vFreeTempStringPool();
        AI_g_pstEngine = saved_;
        AI_fn_vDeleteEngineRecord(engine_);
        ACT_fn_vFreeRequestManager(ACT_g_pstRequestManager);
        ACT_g_pstRequestManager = nullptr;
        OBJ_fn_vCloseObjectTable();
        JOC_fn_vStopModule();
        animkit::CloseModule();
    }
    AI_Word Call(OBJ_cl_GameObject* current, uint16_t id, std::initializer_list<AI_Word> words = {}) {
        engine_->m_pstCurrentObject = current;
        const AI_Word w = nativekit::Call(id, words);
        EXPECT_EQ(ACT_g_pstManager->m_pstComponent, nullptr) << "native 0x" << std::hex << id << " left a selection";
        EXPECT_EQ(ACT_g_pstManager->m_pstBinding, nullptr);
        return w;
    }
    // Gives the rig the test's list (freed by Release, the sets kept).
    static void GiveList(Rig& r, ActionSets& s) {
        r.Component()->m_pstList =
            setlistkit::NewList(10, 0xFF, {s.walk.set(), s.run.set(), s.chain.set(), s.endless.set()});
    }
    static void Release(Rig& r) {
        ACT_fn_vUnbindGraph(&r.Component()->m_stBinding);
        MEM_fn_vFree(r.Component()->m_pstList);
        r.Component()->m_pstList = nullptr;
    }

    AI_st_Engine* engine_ = nullptr;
    AI_st_Engine* saved_ = nullptr;
};

Rig* NewRig() { return new Rig({{255, {0, 0, 0}}, {0, {0, 1, 0}}, {1, {0, 2, 0}}, {0, {1, 0, 0}}}); }

// ---- Playing -------------------------------------------------------------------------------------

TEST_F(AnimationNativesTest, BlendedPlayWithoutBlendTimeIsThePlainPlay) {
    ActionSets sets;
    std::unique_ptr<Rig> plain(NewRig()), blended(NewRig());
    GiveList(*plain, sets);
    GiveList(*blended, sets);
    // Both play action 10 first, so that a blend would have a layer to keep.
    Call(&plain->object, 0x1E2, {10, F(0.0f)});
    Call(&blended->object, 0x1E2, {10, F(0.0f)});
    Call(&plain->object, 0x1E2, {11, F(0.25f)});
    Call(&blended->object, 0x1E4, {11, F(0.25f), F(0.0f)});
    const ACT_st_GraphBinding& a = plain->Component()->m_stBinding;
    const ACT_st_GraphBinding& b = blended->Component()->m_stBinding;
    ASSERT_EQ(a.m_stNodes.m_ulCount, b.m_stNodes.m_ulCount);
    ASSERT_GT(a.m_stNodes.m_ulCount, 0u);
    for (uint32_t p = 0; p < a.m_stNodes.m_ulCount; ++p) {
        const ACT_st_NodeState* x = BAS_fn_pGetElement(&a.m_stNodes, p);
        const ACT_st_NodeState* y = BAS_fn_pGetElement(&b.m_stNodes, p);
        SCOPED_TRACE(::testing::Message() << "node position " << p);
        EXPECT_EQ(x->m_ucFlags, y->m_ucFlags);
        EXPECT_EQ(x->m_fTime, y->m_fTime);
        EXPECT_EQ(x->m_pstSet, y->m_pstSet);
        EXPECT_EQ(x->m_uwCurrent, y->m_uwCurrent);
        EXPECT_EQ(x->m_ucSelected, y->m_ucSelected);
        EXPECT_EQ(x->m_fBlendRemaining, y->m_fBlendRemaining);
    }
    for (uint32_t l = 0; l < a.m_stLinkWeights.m_ulCount; ++l)
        EXPECT_EQ(*BAS_fn_pGetElement(&a.m_stLinkWeights, l), *BAS_fn_pGetElement(&b.m_stLinkWeights, l)) << l;
    EXPECT_EQ(Call(&blended->object, 0x1FD, {0}), 11u);
    EXPECT_EQ(Call(&blended->object, 0x1FC), 1u) << "the former layer was stopped";

    // With a blend time the former layer keeps playing beside the new one.
    Call(&blended->object, 0x1E4, {10, F(0.0f), F(0.5f)});
    EXPECT_EQ(Call(&blended->object, 0x1FC), 2u);
    EXPECT_EQ(Call(&blended->object, 0x1D1), 1u);
    Release(*plain);
    Release(*blended);
}

TEST_F(AnimationNativesTest, PlayingQueriesReadTheFirstSlot) {
    ActionSets sets;
    std::unique_ptr<Rig> r(NewRig());
    GiveList(*r, sets);
    EXPECT_EQ(Call(&r->object, 0x1F2), 0xFFFFFFFFu) << "no layer yet";
    Call(&r->object, 0x1E2, {11, F(0.5f)});
    EXPECT_EQ(Call(&r->object, 0x1CF), 0u);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1F4)), 0.5f);
    // 21 frames: frame 10 at half time, and the count of the running one.
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1F5)), 10.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1F6, {0xFFFFFFFFu})), 21.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1F6, {10})), 11.0f);
    EXPECT_EQ(AsFloat(Call(&r->object, 0x1F9)), 0.0f);
    Call(&r->object, 0x1EE, {F(5.0f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1F4)), 0.25f);
    EXPECT_EQ(Call(&r->object, 0x219, {12}), 1u);
    EXPECT_EQ(Call(&r->object, 0x219, {14}), 0u);
    EXPECT_EQ(Call(&r->object, 0x1CC, {11}), 1u) << "a slot node holds it";
    EXPECT_EQ(Call(&r->object, 0x1CC, {12}), 0u);
    // Two at once: the second at its weight; queued while they play, the
    // next action waits on the first slot.
    Call(&r->object, 0x1E5, {10, 11, F(0.3f), F(0.0f)});
    EXPECT_EQ(Call(&r->object, 0x1FC), 2u);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1F3)), 0.3f);
    Call(&r->object, 0x1E9, {12, F(0.0f)});
    EXPECT_EQ(Call(&r->object, 0x1F2), 12u);
    EXPECT_EQ(Call(&r->object, 0x1FD, {0}), 10u);
    Release(*r);
}

// The part at a time walks the chain by repeat x (frames - 1); a part
// repeated without end holds the rest of the time.
TEST_F(AnimationNativesTest, ThePartAtATimeWalksTheChain) {
    ActionSets sets;
    std::unique_ptr<Rig> r(NewRig());
    GiveList(*r, sets);
    struct Case {
        uint16_t id;
        float time;
        uint32_t part, repeat;
        float rate;
    } cases[] = {{12, 0.3f, 0, 1, 10.0f}, {12, 0.6f, 1, 1, 5.0f}, {13, 0.9f, 0, 0, 10.0f}, {10, 0.5f, 0, 1, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "action " << c.id << " at " << c.time);
        Call(&r->object, 0x1E2, {c.id, F(c.time)});
        EXPECT_EQ(Call(&r->object, 0x1FB, {0}), c.part);
        EXPECT_EQ(Call(&r->object, 0x514), c.part);
        EXPECT_EQ(Call(&r->object, 0x515), c.repeat);
        EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x516)), c.rate);
    }
    EXPECT_EQ(Call(&r->object, 0x1FB, {1}), 255u) << "no second layer";
    Call(&r->object, 0x1E2, {99, F(0.0f)});
    EXPECT_EQ(Call(&r->object, 0x514), 0xFFFFFFFFu);
    EXPECT_EQ(Call(&r->object, 0x515), 0u);
    Release(*r);
}

TEST_F(AnimationNativesTest, LengthSumsThePartsAtThePlaybackRate) {
    ActionSets sets;
    std::unique_ptr<Rig> r(NewRig());
    GiveList(*r, sets);
    r->Component()->m_fSpeed = 2.0f;
    struct Case {
        uint16_t id;
        AI_Word byRate;
        float seconds;
    } cases[] = {{10, 0, 1.0f}, {11, 0, 1.0f}, {12, 0, 3.0f}, {12, 1, 1.5f}, {12, 0x100, 3.0f}, {14, 1, 0.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1CE, {c.id, c.byRate})), c.seconds) << c.id << " " << c.byRate;
    EXPECT_EQ(Call(&r->object, 0x1DF), 0xFFFFu) << "the list has no default";
    Release(*r);
}

// Set lists by key: a list loaded under a key goes into a slot of the
// object's own bank, its entries are found by key, and its directory
// location is told by slot.
TEST_F(AnimationNativesTest, SetListsOfAKeyGoIntoTheObjectsOwnBank) {
    constexpr uint32_t kListKey = 0x5000;
    ActionSets sets;
    for (posekit::SetBlock* b : {&sets.walk, &sets.run, &sets.chain, &sets.endless}) b->set()->m_uwReferenceCount = 100;
    bigbuild::Entry e;
    e.key = kListKey;
    e.type = ACT_k_AnimSetListType;
    e.payload = {0, 0, 0, 0};
    const int32_t index = bigfilekit::openFuzzBigfile("action-natives", {e}, kListKey);
    ASSERT_GE(index, 0);
    // Lists the test holds: no release in the test frees them.
    ACT_st_AnimSetList* loaded = setlistkit::NewList(20, 0xFF, {sets.run.set()});
    ACT_st_AnimSetList* own = setlistkit::NewList(10, 0, {sets.walk.set(), sets.chain.set()});
    loaded->m_uwReferenceCount = own->m_uwReferenceCount = 100;
    ASSERT_TRUE(LOA_fn_bSetEntryAddress(index, BIG_g_pstReader, loaded));
    std::unique_ptr<Rig> r(NewRig());
    ACT_st_AnimComponent* c = r->Component();
    c->m_pstList = own;

    EXPECT_EQ(Call(&r->object, 0x53C, {20, kListKey}), 1u);
    EXPECT_EQ(Call(&r->object, 0x53C, {11, 0xFFFFFFFFu}), 2u) << "the object's own sets";
    EXPECT_EQ(Call(&r->object, 0x53C, {11, kListKey}), 0u);
    EXPECT_EQ(Call(&r->object, 0x1DF), 10u);
    // Without a bank: two slots, the new list then the former, swapped by
    // a slot byte other than 0.
    Call(&r->object, 0x21B, {kListKey, 1});
    ASSERT_NE(c->m_pstBank, nullptr);
    EXPECT_EQ(c->m_pstList, nullptr);
    EXPECT_EQ(c->m_pstBank->m_ucPrivate, 1);
    ASSERT_EQ(c->m_pstBank->m_stLists.m_ulCount, 2u);
    EXPECT_EQ(*BAS_fn_pGetElement(&c->m_pstBank->m_stLists, 0), own);
    EXPECT_EQ(*BAS_fn_pGetElement(&c->m_pstBank->m_stLists, 1), loaded);
    EXPECT_EQ(Call(&r->object, 0x219, {20}), 1u);
    EXPECT_EQ(Call(&r->object, 0x219, {11}), 1u);
    EXPECT_EQ(Call(&r->object, 0x1DF), 10u) << "the first id of the first list";
    EXPECT_EQ(Call(&r->object, 0x545, {1}), BIG_g_pstReader->m_pstEntries[index].m_ulLocation);
    EXPECT_EQ(Call(&r->object, 0x545, {0}), 0xFFFFFFFFu) << "a list of no entry";
    EXPECT_EQ(Call(&r->object, 0x545, {2}), 0xFFFFFFFFu);
    // A slot past the bank's is clamped to its last.
    Call(&r->object, 0x21B, {kListKey, 9});
    EXPECT_EQ(Call(&r->object, 0x219, {11}), 1u);
    EXPECT_EQ(Call(&r->object, 0x545, {0}), 0xFFFFFFFFu);
    // Replacing leaves a slot that does not exist alone.
    Call(&r->object, 0x906, {kListKey, 5});
    EXPECT_EQ(Call(&r->object, 0x219, {11}), 1u);
    Call(&r->object, 0x906, {kListKey, 0});
    EXPECT_EQ(Call(&r->object, 0x219, {11}), 0u);
    EXPECT_EQ(Call(&r->object, 0x545, {0}), BIG_g_pstReader->m_pstEntries[index].m_ulLocation);
    // A key that names no list changes nothing.
    Call(&r->object, 0x21B, {kListKey + 1, 0});
    EXPECT_EQ(c->m_pstBank->m_stLists.m_ulCount, 2u);

    ACT_fn_vSetSlotBank(c, nullptr);
    LOA_fn_bClearEntryAddress(index, BIG_g_pstReader);
    EXPECT_EQ(loaded->m_uwReferenceCount, 100) << "every reference the bank took is given back";
    EXPECT_EQ(own->m_uwReferenceCount, 99) << "the component's own reference went with its list";
    MEM_fn_vFree(loaded);
    MEM_fn_vFree(own);
}

// Nodes by key on the object's binding, and the layers whose ids no longer
// name what they hold.
TEST_F(AnimationNativesTest, NodesByKeyAndStaleLayers) {
    ActionSets sets;
    std::unique_ptr<Rig> r(NewRig());
    GiveList(*r, sets);
    Call(&r->object, 0x1EA);
    const AI_Word s0 = ACT_g_pstManager->m_auwSlotNodes[0], s1 = ACT_g_pstManager->m_auwSlotNodes[1];
    const AI_Word group = ACT_g_pstManager->m_auwGroupNodes[0];
    // Set up on an entry, not started.
    Call(&r->object, 0x20D, {s0, 11, F(0.5f)});
    EXPECT_EQ(Call(&r->object, 0x532, {s0}), 11u);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x212, {s0})), 0.5f);
    EXPECT_EQ(Call(&r->object, 0x213, {s0}), 1u);
    Call(&r->object, 0x543, {s0, F(0.25f)});
    Call(&r->object, 0x543, {s1, F(0.75f)});   // no animation: its time stays
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x212, {s0})), 0.25f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x212, {s1})), 0.0f);
    Call(&r->object, 0x905, {s0, F(-1.0f)});
    EXPECT_EQ(Call(&r->object, 0x213, {s0}), 0u) << "started with its time kept";
    Call(&r->object, 0x211, {s0});
    EXPECT_EQ(Call(&r->object, 0x213, {s0}), 1u);
    Call(&r->object, 0x534, {s0, 10});
    EXPECT_EQ(Call(&r->object, 0x533, {s0}), 10u);
    // Weights of animation nodes only; other kinds answer 1.
    Call(&r->object, 0x902, {s0, F(2.0f)});
    Call(&r->object, 0x902, {group, F(2.0f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x903, {s0})), 2.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x903, {group})), 1.0f);
    EXPECT_EQ(Call(&r->object, 0x535, {group}), 0xFFFFFFFFu);
    EXPECT_EQ(Call(&r->object, 0x532, {0xFFFF}), 0xFFFFu);

    // The list changes under the node: id 11 now names the walk, id 13 (the
    // next) nothing.
    Call(&r->object, 0x534, {s0, 13});
    ACT_st_AnimSetList* list = r->Component()->m_pstList;
    list->Sets()[1] = sets.walk.set();
    list->m_ucCount = 3;
    const AI_Handle compared = AI_fn_hAllocObjectHandle(4, 0, 6, 0, 0);
    const AI_Handle plain = AI_fn_hAllocObjectHandle(4, 0, 6, 0, 0);
    const uint32_t layers = ACT_k_ManagerGroups * ACT_k_ManagerSlots;
    EXPECT_EQ(Call(&r->object, 0xB41, {compared, 1}), layers);
    EXPECT_EQ(Call(&r->object, 0xB41, {plain, 0}), layers);
    const uint32_t position = ACT_fn_uwFindNodePosition(
        ACT_fn_pGetCompiledGraph(r->Component()->m_stBinding.m_ulGraph), static_cast<uint16_t>(s0));
    ASSERT_EQ(AI_fn_pObjectFromHandle(compared)->m_lCount, 1);
    EXPECT_EQ(AI_fn_ulArrayGetAt(AI_fn_pObjectFromHandle(compared), 0), 0xC000u | position);
    ASSERT_EQ(AI_fn_pObjectFromHandle(plain)->m_lCount, 1);
    EXPECT_EQ(AI_fn_ulArrayGetAt(AI_fn_pObjectFromHandle(plain), 0), 0x8000u | position);
    // An array of records would take the indexes for addresses: nothing is appended.
    DBG_fn_vSetErrorsQuiet(true);
    const AI_Handle records = AI_fn_hAllocObjectHandle(36, 0, 0xFF, 0, 0);
    EXPECT_EQ(Call(&r->object, 0xB41, {records, 1}), layers);
    EXPECT_EQ(AI_fn_pObjectFromHandle(records)->m_lCount, 0);
    Release(*r);
}

TEST_F(AnimationNativesTest, NodeAndLinkTablesTakeFreeEntries) {
    const AI_Word blend = Call(nullptr, 0x209, {ACT_k_NodeBlend, 3, nativekit::PoolText("blend")});
    const AI_Word leaf = Call(nullptr, 0x209, {ACT_k_NodeAnimation, 0, 0});
    ASSERT_NE(blend, 0xFFFFu);
    ASSERT_NE(leaf, 0xFFFFu);
    EXPECT_EQ(ACT_fn_ucGetNodeSubKind(static_cast<uint16_t>(blend)), 0) << "sub-kind 3 is for parameter nodes";
    EXPECT_EQ(Call(nullptr, 0x209, {9, 0, 0}), 0xFFFFu);
    const AI_Word link = Call(nullptr, 0x20A, {leaf, blend, 4, 0xFFFF});
    ASSERT_NE(link, 0xFFFFu);
    const ACT_st_LinkEntry* entry = ACT_fn_pGetLink(static_cast<uint16_t>(link));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_uwChild, leaf);
    EXPECT_EQ(entry->m_uwParent, blend);
    EXPECT_EQ(entry->m_ucChannelSet, 4);
    EXPECT_EQ(Call(nullptr, 0x20A, {blend, leaf, 0, 0xFFFF}), 0xFFFFu) << "an animation node has no children";
}

// ---- Channel blocks ------------------------------------------------------------------------

TEST_F(AnimationNativesTest, EditsReachThePoolBlockOnlyWhenStored) {
    std::unique_ptr<Rig> r(NewRig());
    ACT_st_ChannelBlock* last = ACT_fn_pGetPoolChannelBlock(ACT_k_LastChannelSet);
    ACT_fn_pfGetChannelSection(last, 0)[0] = 0.25f;
    // An index above the pool edits its last block.
    Call(&r->object, 0x200, {255});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1D2)), 0.25f);
    Call(&r->object, 0x1D0, {F(0.5f)});
    Call(&r->object, 0x1DB, {F(0.125f)});
    Call(&r->object, 0x538, {7, F(0.75f)});
    Call(&r->object, 0x205, {3, F(2.0f)});
    Call(&r->object, 0x207, {2, F(3.0f)});   // node 2 and its ancestors 1 and 0
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1D2)), 0.5f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x206, {1})), 3.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x206, {3})), 2.0f);
    EXPECT_EQ(ACT_fn_pfGetChannelSection(last, 0)[0], 0.25f) << "not stored yet";

    Call(&r->object, 0x201);
    EXPECT_EQ(ACT_fn_pfGetChannelSection(last, 0)[0], 0.5f);
    EXPECT_EQ(ACT_fn_pfGetChannelSection(last, 2)[0], 0.125f);
    EXPECT_EQ(ACT_fn_pfGetChannelSection(last, 3)[7], 0.75f);
    const float* nodes = ACT_fn_pfGetChannelSection(last, 6);
    EXPECT_EQ(nodes[0], 3.0f);
    EXPECT_EQ(nodes[2], 3.0f);
    EXPECT_EQ(nodes[3], 2.0f);
    EXPECT_EQ(ACT_fn_pfGetChannelSection(ACT_fn_pGetPoolChannelBlock(0), 0)[0], 1.0f);
    const ACT_st_ChannelBlock* current = ACT_g_pstChannelEditBuffer;
    for (uint32_t i = 0; i < current->m_ulValueCount; ++i)
        ASSERT_EQ(current->m_afValues[i], 1.0f) << "value " << i << " of the current block";
    EXPECT_EQ(ACT_g_stChannelEdit.m_ucEditing, 0);

    // The subtree below node 1: nodes 1 and 2, not 0 or 3.
    Call(&r->object, 0x208, {1, F(0.5f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x206, {2})), 0.5f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x206, {3})), 1.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x206, {0})), 1.0f);
}

TEST_F(AnimationNativesTest, WriteLockedChannelNativesDoNothing) {
    std::unique_ptr<Rig> r(NewRig());
    Call(&r->object, 0x200, {4});
    Call(&r->object, 0x203, {F(0.5f)});
    ACT_fn_vLockChannelEdit(true);
    std::vector<float> before(ACT_g_pstChannelEditBuffer->m_afValues,
                              ACT_g_pstChannelEditBuffer->m_afValues + ACT_k_ChannelValueCount);
    struct Case {
        uint16_t id;
        std::initializer_list<AI_Word> args;
    } cases[] = {{0x202, {}},          {0x203, {F(2.0f)}},   {0x1D0, {F(2.0f)}},   {0x1DB, {F(2.0f)}},
                 {0x537, {F(2.0f)}},   {0x538, {1, F(2.0f)}}, {0x204, {F(2.0f)}},   {0x205, {1, F(2.0f)}},
                 {0x207, {2, F(2.0f)}}, {0x208, {0, F(2.0f)}}};
    for (const Case& c : cases) {
        Call(&r->object, c.id, c.args);
        EXPECT_EQ(std::memcmp(before.data(), ACT_g_pstChannelEditBuffer->m_afValues, before.size() * sizeof(float)), 0)
            << "native 0x" << std::hex << c.id;
    }
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x539, {1})), 0.5f) << "reads still answer";
    // Editing a block clears the lock.
    Call(&r->object, 0x200, {4});
    Call(&r->object, 0x537, {F(2.0f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x539, {7})), 2.0f);
}

// ---- Control rows --------------------------------------------------------------------------

TEST_F(AnimationNativesTest, ControlRowsDriveVariablesAndNodeWeights) {
    std::unique_ptr<Rig> r(NewRig());
    Call(&r->object, 0x1EA);   // binds the object to the manager graph
    const AI_Word var = ACT_g_pstManager->m_auwSlotLinks[0], var2 = ACT_g_pstManager->m_auwSlotLinks[1];
    const AI_Word node = ACT_g_pstManager->m_auwSlotNodes[0];
    Call(&r->object, 0x8FC, {2});
    Call(&r->object, 0x8FD, {0, 1});
    Call(&r->object, 0x8FE, {0, 0, var, 0});
    // Past the room 0x8FD gave: the row grows.
    Call(&r->object, 0x8FE, {0, 0, var2, 1});
    Call(&r->object, 0x8FE, {0, 1, node, 2});
    Call(&r->object, 0x8FF, {0, F(0.25f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x215, {var})), 0.25f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x215, {var2})), 0.75f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x903, {node})), -0.25f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x900, {0})), 0.25f);
    const ACT_st_GraphControl* row = BAS_fn_pGetElement(&r->Component()->m_stBinding.m_stControls, 0);
    EXPECT_EQ(row->m_ucAdded, 3);

    // A row beyond the table changes nothing.
    for (uint16_t id : {0x8FD, 0x8FE, 0x8FF}) Call(&r->object, id, {5, 0, var, 0});
    EXPECT_EQ(AsFloat(Call(&r->object, 0x900, {5})), 0.0f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x215, {var})), 0.25f);
    // A row counts its items in a byte: the 256th is refused.
    for (int i = 0; i < 300; ++i) Call(&r->object, 0x8FE, {1, 0, var, 0});
    EXPECT_EQ(BAS_fn_pGetElement(&r->Component()->m_stBinding.m_stControls, 1)->m_ucAdded, 255);
    // Re-initialising a row empties it.
    Call(&r->object, 0x8FD, {0, 4});
    Call(&r->object, 0x8FF, {0, F(0.5f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x215, {var})), 0.25f);
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x900, {0})), 0.5f);
    ACT_fn_vUnbindGraph(&r->Component()->m_stBinding);
}

// ---- Component settings ------------------------------------------------------------------

TEST_F(AnimationNativesTest, StoredMatricesAndFlagsOfTheComponent) {
    std::unique_ptr<Rig> r(NewRig());
    ACT_st_AnimComponent* c = r->Component();
    c->m_astExtraTransforms[2].T = {1.0f, 2.0f, 3.0f};
    c->m_ucStepByte = 0x04;
    MATH_st_Matrix out;
    struct Case {
        AI_Word index;
        bool stored;
    } cases[] = {{2, true}, {1, false}, {8, false}, {0x102, true}};
    for (const Case& k : cases) {
        std::memset(&out, 0x7F, sizeof out);
        EXPECT_EQ(Call(&r->object, 0x53F, {P(&out), k.index}), k.stored ? 1u : 0u) << k.index;
        const MATH_st_Matrix& want = k.stored ? c->m_astExtraTransforms[2] : MATH_g_stIdentityMatrix;
        EXPECT_EQ(std::memcmp(&out, &want, sizeof out), 0) << k.index;
    }
    // The low byte of the flag word: bits OR (low AND NOT mask).
    c->m_uwStateFlags = 0x0F0F;
    Call(&r->object, 0x1DE, {0x30, 0x0F});
    EXPECT_EQ(c->m_uwStateFlags, 0x0F30);
    EXPECT_EQ(Call(&r->object, 0x1DD, {0x10}), 1u);
    EXPECT_EQ(Call(&r->object, 0x1DD, {0x0F}), 0u);
    c->m_uwStateFlags = 0x0800;
    MATH_st_Vector v{9, 9, 9};
    EXPECT_EQ(Call(&r->object, 0x542, {P(&v), 0}), 0u) << "flag 0x200 absent";
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(Call(&r->object, 0x542, {P(&v), 2}), 1u) << "flag 0x800";
    EXPECT_EQ(Call(&r->object, 0x542, {P(&v), 10}), 0u);
    Call(&r->object, 0x1D9, {F(0.5f)});
    EXPECT_FLOAT_EQ(AsFloat(Call(&r->object, 0x1D7)), 0.5f);
    Call(&r->object, 0x901, {7});
    EXPECT_EQ(c->m_ucControlMode, 3);
}

// ---- Groups --------------------------------------------------------------------------------

TEST_F(AnimationNativesTest, JoiningLeavingAndLeadingGroups) {
    std::unique_ptr<Rig> a(NewRig()), leader(NewRig()), c(NewRig());
    EXPECT_EQ(Call(&a->object, 0x1D3), 0u);
    // A groupless object leads the group it is joined to.
    Call(&a->object, 0x1D4, {P(&leader->object)});
    ASSERT_NE(leader->Component()->m_pstGroup, nullptr);
    EXPECT_EQ(leader->Component()->m_uwStateFlags & 0x30, 0x30);
    EXPECT_EQ(Call(&a->object, 0x1D3), 2u);
    EXPECT_EQ(Call(&leader->object, 0x1D3), 1u);
    // Joining a member joins its group, once.
    Call(&c->object, 0x1D4, {P(&a->object)});
    Call(&c->object, 0x1D4, {P(&a->object)});
    ACT_st_AnimGroup* group = leader->Component()->m_pstGroup;
    EXPECT_EQ(c->Component()->m_pstGroup, group);
    EXPECT_EQ(group->m_stMembers.m_ulCount, 2u);
    // Object 0 leaves.
    Call(&a->object, 0x1D4, {0});
    EXPECT_EQ(Call(&a->object, 0x1D3), 0u);
    EXPECT_EQ(group->m_stMembers.m_ulCount, 1u);
    EXPECT_EQ(Call(&c->object, 0x1D3), 2u);
    ACT_fn_vClearAnimGroups();
}

// ---- Requests -------------------------------------------------------------------------------

TEST_F(AnimationNativesTest, RequestsOfAFrameApplyInTheOrderQueued) {
    std::unique_ptr<Rig> r(NewRig());
    const MATH_st_Vector to{0.0f, 6.0f, 0.0f}, by{0.0f, 0.0f, 1.0f};
    // Moved to a point, then by an offset: the other order would lose the offset.
    Call(&r->object, 0x51E, {1, P(&to), F(0.0f), 0, 0});
    Call(&r->object, 0x51F, {1, P(&by), F(0.0f), 0, 0});
    Call(&r->object, 0x520);
    EXPECT_FLOAT_EQ(r->bones[1].T.y, 6.0f);
    EXPECT_FLOAT_EQ(r->bones[1].T.z, 1.0f);
    // Setting and clearing flag 1 in one call leaves it at 0.
    Call(&r->object, 0x527, {1});
    Call(&r->object, 0x529, {1, 1});
    EXPECT_EQ(Call(&r->object, 0x528), 0u);
}

// ---- Without an animation component ------------------------------------------------

// Every action native on an object without an animation component changes
// nothing on it and answers its neutral value.
TEST_F(AnimationNativesTest, WithoutAComponentEveryNativeIsNeutral) {
    DBG_fn_vSetErrorsQuiet(true);
    OBJ_cl_GameObject bare{};
    bare.m_uwReferenceCount = 100;
    alignas(16) uint8_t buffer[128] = {};
    const std::vector<AI_st_NativePair> natives = ainatives::NativesOfDomain("ACT");
    ASSERT_GE(natives.size(), 122u);
    struct Neutral {
        uint16_t id;
        AI_Word value;
    } const neutral[] = {{0x1FD, 0xFFFF},     {0x1F2, 0xFFFFFFFFu}, {0x1FB, 255},        {0x514, 0xFFFFFFFFu},
                         {0x1DF, 0xFFFF},     {0x1CF, 1},           {0x213, 1},          {0x532, 0xFFFF},
                         {0x533, 0xFFFF},     {0x535, 0xFFFFFFFFu}, {0x545, 0xFFFFFFFFu}, {0xB42, F(-1.0f)},
                         {0x903, F(1.0f)}};
    for (const AI_st_NativePair& n : natives) {
        // Engine-wide tables and the edit buffer do not belong to an object.
        const bool engineWide = (n.m_uwId >= 0x200 && n.m_uwId <= 0x20A) || n.m_uwId == 0x1D0 || n.m_uwId == 0x1D2 ||
                                n.m_uwId == 0x1DB || n.m_uwId == 0x1DC || (n.m_uwId >= 0x537 && n.m_uwId <= 0x539);
        std::vector<AI_Word> args(AI_k_NativeMaxWords, 0);
        args[0] = P(buffer);
        const AI_Word w = Call(&bare, n.m_uwId, {args[0], 0, 0, 0, 0, 0});
        if (engineWide) continue;
        AI_Word want = 0;
        for (const Neutral& k : neutral)
            if (k.id == n.m_uwId) want = k.value;
        const char r = n.m_szSignature[0];
        if (r == 'V' || r == 'x') continue;   // the buffer's word, the pushed size
        EXPECT_EQ(w, want) << n.m_szName;
    }
    EXPECT_EQ(bare.m_ulIdentity, 0u);
    EXPECT_EQ(ACT_g_pstRequestManager->m_uwRequestCount, 0);
}

}  // namespace animnat
