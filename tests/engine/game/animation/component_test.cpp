// The animation component: creation, slots, copy, reset with its default
// action and group, and the key hook of the game-object loader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_ActionBank.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimGroup.h"
#include "engine/game/animation/detail/ACT_AnimRecord.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/game/animation/detail/ACT_Module.h"
#include "engine/foundation/base/ByteStream.h"
#include "tests/engine/game/animation/SetListKit.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/game/animation/AnimModuleKit.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/game/animation/AnimLoadKit.h"

namespace {

// A one-entry set; with `loaded` its entry holds an animation of 31 frames.
ACT_st_AnimSet* cmtSet(bool loaded) {
    // The head and the entry behind it come from one block, as Entries() expects. The entry starts
    // without an animation, and that null pointer is what makes a set count as not loaded in the
    // reset test.
    auto* s = static_cast<ACT_st_AnimSet*>(MEM_fn_pvAlloc(sizeof(ACT_st_AnimSet) + sizeof(ACT_st_AnimSetEntry)));
    std::memset(s, 0, sizeof(*s) + sizeof(ACT_st_AnimSetEntry));
    s->m_uwReferenceCount = 1;
    s->m_uwDuration = 31;
    s->m_ucCount = 1;
    s->m_ucSetByte = 0xFF;
    s->Entries()[0] = {1, 30, ACT_k_EndOfChain, 0, 0, nullptr};
    if (loaded) {
        auto* a = static_cast<ACT_st_Animation*>(MEM_fn_pvAlloc(sizeof(ACT_st_Animation)));
        std::memset(a, 0, sizeof(*a));
        a->m_uwReferenceCount = 1;
        a->m_uwLength = 31;
        a->m_fRate = 30.0f;
        s->Entries()[0].m_pstAnimation = a;
    }
    return s;
}

// The groups are cleared before the module closes, so a test that stops early on a failed check
// leaves no group behind for the next one.
class AnimComponentTest : public animkit::ModuleTest {
protected:
    void TearDown() override {
        ACT_fn_vClearAnimGroups();
        animkit::CloseModule();
    }
};

TEST_F(AnimComponentTest, CreationValues) {
    // A new component is unbound and has no requests: 0xFFFF stands for no graph and for both ends
    // of an empty request list.
    ACT_st_AnimComponent* c = ACT_fn_pNewAnimComponent();
    EXPECT_EQ(c->m_fSpeed, 1.0f);
    EXPECT_EQ(c->m_uwStateFlags, 2);
    EXPECT_EQ(c->m_uwRequestHead, 0xFFFF);
    EXPECT_EQ(c->m_uwRequestTail, 0xFFFF);
    EXPECT_EQ(c->m_ucBonesToEvaluate, 127);
    EXPECT_EQ(c->m_uwCost, 1);
    EXPECT_EQ(c->m_fDetailScale, 1.0f);
    EXPECT_EQ(c->m_stBinding.m_ulGraph, 0xFFFFu);
    EXPECT_EQ(c->m_stJointParameters.m_fWeight, 1.0f);
    EXPECT_EQ(c->m_stJointParameters.m_aucBytes[1], 1);
    // There are eight extra transforms, 0 to 7, which start as identity. Index 8 is out of range:
    // reading gives a null pointer and writing is ignored.
    EXPECT_EQ(ACT_fn_pGetExtraTransform(c, 7)->T.x, 0.0f);
    EXPECT_EQ(ACT_fn_pGetExtraTransform(c, 7)->Y.y, 1.0f);
    EXPECT_EQ(ACT_fn_pGetExtraTransform(c, 8), nullptr);
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.T.x = 4.0f;
    ACT_fn_vSetExtraTransform(c, 8, &m);   // ignored
    ACT_fn_vSetExtraTransform(c, 2, &m);
    EXPECT_EQ(ACT_fn_pGetExtraTransform(c, 2)->T.x, 4.0f);
    ACT_fn_vDeleteAnimComponent(c);
}

// A component plays from a list or from a bank, and each slot holds a counted reference. Setting a
// bank releases the list, so its count falls from 2 back to the 1 that the test holds.
TEST_F(AnimComponentTest, BankReplacesListAndNullReleasesBoth) {
    ACT_st_AnimComponent* c = ACT_fn_pNewAnimComponent();
    ACT_st_AnimSetList* list = setlistkit::NewList(0, 0xFF, {});
    ACT_fn_vSetSlotList(c, list);   // the component's reference
    EXPECT_EQ(list->m_uwReferenceCount, 2);
    EXPECT_EQ(ACT_fn_pGetSlotList(c, 0), list);
    EXPECT_EQ(ACT_fn_pGetSlotList(c, 1), nullptr);

    ACT_st_ActionBank* bank = ACT_fn_pNewActionBank();
    // The new bank gets the test's own reference by hand. Without it, the component would hold the
    // sole reference, and emptying the slot would free the bank before the checks below read it.
    bank->m_uwReferenceCount = 1;
    ACT_fn_vSetSlotBank(c, bank);
    EXPECT_EQ(c->m_pstList, nullptr);
    EXPECT_EQ(list->m_uwReferenceCount, 1);
    EXPECT_EQ(bank->m_uwReferenceCount, 2);
    ACT_fn_vSetSlotBank(c, bank);   // the same bank: nothing
    EXPECT_EQ(bank->m_uwReferenceCount, 2);

    ACT_fn_vSetSlotList(c, list);
    // A null bank empties both slots. Each count is back at 1, the test's own, which is dropped at
    // the end after the component is gone.
    ACT_fn_vSetSlotBank(c, nullptr);
    EXPECT_EQ(c->m_pstBank, nullptr);
    EXPECT_EQ(c->m_pstList, nullptr);
    EXPECT_EQ(bank->m_uwReferenceCount, 1);
    EXPECT_EQ(list->m_uwReferenceCount, 1);
    ACT_fn_vDeleteAnimComponent(c);
    ACT_fn_vReleaseActionBank(bank);
    ACT_fn_vReleaseAnimSetList(list);
}

TEST_F(AnimComponentTest, CopyTakesTheSourcesSlotsAndFlags) {
    ACT_st_AnimSetList* shared = setlistkit::NewList(0, 0xFF, {});
    ACT_st_AnimSetList* other = setlistkit::NewList(0, 0xFF, {});
    ACT_st_AnimComponent* src = ACT_fn_pNewAnimComponent();
    ACT_st_AnimComponent* dst = ACT_fn_pNewAnimComponent();
    ACT_fn_vSetSlotList(src, shared);
    ACT_fn_vSetSlotList(dst, shared);
    src->m_uwStateFlags = 0x31;
    src->m_ucCopiedByte = 9;
    src->m_ucOutputFlags = 0x03;
    dst->m_ucOutputFlags = 0xFC;
    // The request head is not copied: the destination loses its own pending requests and ends with
    // 0xFFFF, an empty list.
    dst->m_uwRequestHead = 4;
    ACT_fn_vCopyAnimComponent(dst, src);
    EXPECT_EQ(shared->m_uwReferenceCount, 3);   // equal lists: no extra reference
    EXPECT_EQ(dst->m_uwStateFlags, 0x31);
    EXPECT_EQ(dst->m_ucCopiedByte, 9);
    EXPECT_EQ(dst->m_ucOutputFlags, 0xF7);   // bits 0-1 copied, 2 and 4-7 kept, 3 cleared
    EXPECT_EQ(dst->m_uwRequestHead, 0xFFFF);

    // The source moves to the other list, leaving shared with 2 references: the test's and the
    // destination's. The test then gives up its reference to other, so the source alone keeps it
    // alive until the copy raises it to 2 again.
    ACT_fn_vSetSlotList(src, other);
    ACT_fn_vReleaseAnimSetList(other);
    ACT_fn_vCopyAnimComponent(dst, src);
    EXPECT_EQ(dst->m_pstList, other);
    EXPECT_EQ(other->m_uwReferenceCount, 2);
    EXPECT_EQ(shared->m_uwReferenceCount, 1);   // the old one released by both
    ACT_fn_vDeleteAnimComponent(src);
    ACT_fn_vDeleteAnimComponent(dst);
    ACT_fn_vReleaseAnimSetList(shared);
}

// The default slot is an index into the list, whose first action is 100, so slot 3 starts action
// 103. Nothing starts for 0xFF, for slot 7 beyond the four sets, or for a set without an
// animation, and the component then stays unbound.
TEST_F(AnimComponentTest, ResetStartsTheDefaultAction) {
    struct Case {
        uint8_t defaultSlot;
        bool loaded;
        uint16_t playing;   // 0xFFFF: nothing started
    } cases[] = {{3, true, 103}, {0xFF, true, 0xFFFF}, {3, false, 0xFFFF}, {7, true, 0xFFFF}};
    for (const Case& c : cases) {
        ACT_st_AnimComponent* component = ACT_fn_pNewAnimComponent();
        component->m_pstList =
            setlistkit::NewList(100, c.defaultSlot, {cmtSet(true), cmtSet(true), cmtSet(true), cmtSet(c.loaded)});
        // Values that differ from those of a new component, so that the reset shows. Speed and
        // state flags return to 1 and 2; of the output flags the excluded bit is removed while bit
        // 0 survives.
        component->m_fSpeed = 3.0f;
        component->m_uwStateFlags = 0x40;
        component->m_ucOutputFlags = ACT_k_OutputExcluded | 0x01;
        ACT_fn_vResetAnimComponent(component, nullptr);
        EXPECT_EQ(component->m_fSpeed, 1.0f);
        EXPECT_EQ(component->m_uwStateFlags, 2);
        EXPECT_EQ(component->m_ucOutputFlags, 0x01);
        if (c.playing == 0xFFFF) {
            EXPECT_EQ(component->m_stBinding.m_ulGraph, 0xFFFFu) << "slot " << int(c.defaultSlot);
        } else {
            // Starting the default action binds the manager's graph and puts the action into its
            // first slot, although the selection used for this is gone again afterwards.
            EXPECT_EQ(component->m_stBinding.m_ulGraph, ACT_g_pstManager->m_uwGraph);
            EXPECT_EQ(ACT_fn_uwGetNodeAnimation(&component->m_stBinding, ACT_g_pstManager->m_auwSlotNodes[0]),
                      c.playing);
        }
        EXPECT_EQ(ACT_g_pstManager->m_pstComponent, nullptr);   // the selection is cleared
        ACT_fn_vDeleteAnimComponent(component);
    }
}

TEST_F(AnimComponentTest, ResettingAGroupOwnerFreesItsMembers) {
    OBJ_st_Extended ext[3];
    OBJ_cl_GameObject objects[3];
    // The objects are plain zeroed memory, filled in just as far as the group functions need: the
    // identity bits for an animation and an extended part, and the pointer that leads to the
    // component.
    std::memset(ext, 0, sizeof(ext));
    std::memset(static_cast<void*>(objects), 0, sizeof(objects));
    for (int i = 0; i < 3; ++i) {
        ext[i].pstAnimation = ACT_fn_pNewAnimComponent();
        objects[i].m_ulIdentity = OBJ_k_Id_Animation | OBJ_k_Id_Extended;
        objects[i].m_pstExtended = &ext[i];
    }
    ACT_fn_vCreateAnimGroup(&objects[0], &objects[1]);
    ACT_fn_vAddToAnimGroup(ext[0].pstAnimation->m_pstGroup, &objects[2]);
    ACT_st_AnimGroup* group = ext[0].pstAnimation->m_pstGroup;
    ASSERT_NE(group, nullptr);
    // A member's deletion takes it out of the group.
    ACT_fn_vDeleteAnimComponent(ext[2].pstAnimation);
    // The object outlives its component, so the pointer is cleared; the group's destruction below
    // must not reach freed memory through it.
    ext[2].pstAnimation = nullptr;
    // One member is left, the second object. The owner is not counted among the members.
    EXPECT_EQ(BAS_fn_ulGetCount(&group->m_stMembers), 1u);
    // The owner's reset destroys the group: the member animates on its own.
    ACT_fn_vResetAnimComponent(ext[0].pstAnimation, &objects[0]);
    EXPECT_EQ(ext[0].pstAnimation->m_pstGroup, nullptr);
    EXPECT_EQ(ext[1].pstAnimation->m_pstGroup, nullptr);
    EXPECT_EQ(ext[0].pstAnimation->m_uwStateFlags & (ACT_k_StateAlways4 | ACT_k_StateAlways5), 0);
    EXPECT_EQ(BAS_fn_ulGetCount(&ACT_g_aAnimGroups), 0u);
    ACT_fn_vDeleteAnimComponent(ext[0].pstAnimation);
    ACT_fn_vDeleteAnimComponent(ext[1].pstAnimation);
}

// Checks that the rest pose is composed from parent to child. The half turn of bone 0 takes the
// child's offset (0, 2, 0) to (0, -2, 0); added to the parent's (1, 0, 0) this gives (1, -2, 0),
// with the x axis pointing to -1.
TEST_F(AnimComponentTest, VisualResetsBuildTheRestPoseAndShowEveryElement) {
    GRO_st_Skeleton* skeleton = GRO_fn_pstCreateSkeleton(2, 0, 0);
    GRO_st_SkeletonNode* nodes = skeleton->pstNodes();
    std::memset(static_cast<void*>(nodes), 0, 2 * sizeof(GRO_st_SkeletonNode));
    nodes[0].m_ucParent = GRO_C_NoNode;
    nodes[0].m_stLocalRotation = {0.0f, 0.0f, 1.0f, 0.0f};   // half a turn about z
    nodes[0].m_stLocalPosition = {1.0f, 0.0f, 0.0f};
    nodes[1].m_ucParent = 0;
    nodes[1].m_stLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
    nodes[1].m_stLocalPosition = {0.0f, 2.0f, 0.0f};
    // A model's element records follow its head, and the reset reads them.
    struct {
        GRO_st_Model head;
        GRO_st_ModelElement elements[2];
    } block;
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    GRO_st_Model& model = block.head;
    model.m_ucElementCount = 2;
    model.m_pstSkeleton = skeleton;
    MATH_st_Matrix bones[2] = {};
    GFX_st_VisualInstance instance;
    std::memset(&instance, 0, sizeof(instance));
    instance.m_ucBoneCount = 2;
    instance.m_pstBones = bones;
    GFX_st_Visual visual;
    std::memset(static_cast<void*>(&visual), 0, sizeof(visual));
    visual.m_ulFlags = 0x10;
    visual.m_pstModel = &model;
    visual.m_pstInstance = &instance;
    ACT_st_AnimComponent* component = ACT_fn_pNewAnimComponent();
    const ACT_st_AnimView view = {nullptr, component, &visual, &model, skeleton, bones, nodes};

    ACT_fn_vResetBindPose(&view);
    EXPECT_NEAR(bones[0].T.x, 1.0f, 1e-6);
    EXPECT_NEAR(bones[1].T.x, 1.0f, 1e-6);   // the child's offset turned by its parent
    EXPECT_NEAR(bones[1].T.y, -2.0f, 1e-6);
    EXPECT_NEAR(bones[1].X.x, -1.0f, 1e-6);

    // The element count comes from the model, and the instance receives one fade record for each
    // element. Every record starts with ucFadeA at 255, and uwProduct must agree with the two fade
    // bytes it is formed from.
    ACT_fn_vResetVisualEntries(&view);
    ASSERT_EQ(instance.m_ucElementCount, 2);
    ASSERT_NE(instance.m_pstFades, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(instance.m_pstFades[i].ucFadeA, 255);
        EXPECT_EQ(instance.m_pstFades[i].uwProduct, instance.m_pstFades[i].ucFadeB * 255);
    }
    uint32_t counts[5];
    ACT_fn_vGetSectionCounts(&view, counts);
    EXPECT_EQ(std::vector<uint32_t>(counts, counts + 5), (std::vector<uint32_t>{2, 2, 2, 0, 2}));
    instance.m_pstBones = nullptr;   // the test's own array
    // The bone matrices live on the stack and were detached above, so this releases what the reset
    // allocated. The skeleton goes last because the view and the model refer to it.
    GFX_fn_vClearVisualInstance(&instance);
    ACT_fn_vDeleteAnimComponent(component);
    GRO_fn_vDestroySkeleton(skeleton);
}

// ---- The key hook of the game-object loader ------------------------------------------------
class AnimComponentKeyTest : public animkit::LoaderFixture {};

// The type of the entry behind the key decides which slot is filled. A key of another type, the
// empty key 0xFFFFFFFF and a key that is absent from the file leave both slots empty without an
// error.
TEST_F(AnimComponentKeyTest, KeyRequestsAListOrABankByType) {
    open({animkit::entry(0x10, ACT_k_AnimSetListType, {}, animwrite::animSetListBody(0, 0xFF, 100)),
          animkit::entry(0x20, ACT_k_ActionBankType, {}, animwrite::actionBankFlatBody(0)),
          animkit::animationEntry(0x30, 5)});
    struct Case {
        uint32_t key;
        bool list, bank;
    } cases[] = {{0x10, true, false}, {0x20, false, true}, {0x30, false, false}, {0xFFFFFFFFu, false, false},
                 {0x99, false, false}};
    for (const Case& c : cases) {
        ACT_st_AnimComponent* component = ACT_fn_pNewAnimComponent();
        ByteReader keys(&c.key, sizeof(c.key));
        ACT_fn_vLoadAnimComponentKey(component, keys);
        // Reading the key just places a request; the slots are filled when the loader is flushed,
        // so the checks have to come after this call.
        LOA_fn_vFlush();
        // The four bytes of the key are consumed in every case, even when it leads nowhere.
        // Otherwise the reader would be out of step for whatever follows in the stream.
        EXPECT_EQ(keys.remaining(), 0u);
        EXPECT_EQ(component->m_pstList != nullptr, c.list) << std::hex << c.key;
        EXPECT_EQ(component->m_pstBank != nullptr, c.bank) << std::hex << c.key;
        // Loading the key also clears the state flags, which a new component starts with at 2.
        EXPECT_EQ(component->m_uwStateFlags, 0);
        ACT_fn_vDeleteAnimComponent(component);
    }
    ByteReader keys("\xFF\xFF\xFF\xFF", 4);
    ACT_fn_vLoadAnimComponentKey(nullptr, keys);   // an instance only takes its key
    EXPECT_EQ(keys.remaining(), 0u);
}

}  // namespace
