// What the AI natives ask of the animation module: the object wrappers over
// the manager's operations, the root-motion queries and the per-channel
// services of the channel edit buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/detail/ACT_AIServices.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_ChannelBlock.h"
#include "engine/game/animation/detail/ACT_Graph.h"
#include "engine/game/animation/detail/ACT_GraphOps.h"
#include "engine/game/animation/detail/ACT_Module.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/engine/game/animation/AnimModuleKit.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/game/animation/PoseTestKit.h"
#include "tests/engine/game/animation/SetListKit.h"

namespace {

// Half of pi: a quarter turn in radians, the unit aboutZ takes.
constexpr float kAisQuarter = 1.5707964f;

// An object whose component plays from a hand-built list: action 10 walks
// along the root's own x axis (0 to 10 over frames 0 to 10) while the root
// is turned a quarter about z; action 11 turns about z (0 to 1 rad over the
// same frames); action 12 also carries target 3 at (1, 2, 3).
struct AisQueryObject {
    // Length 11 covers frames 0 to 10, so the ramp's last key falls on the last frame and x equals
    // the frame number.
    posekit::AnimPtr walk = posekit::animation(
        11, {{0, ACT_k_TrackRoot,
              {{ACT_k_ChannelTranslateX, posekit::ramp(10, 0.0f, 10.0f)},
               {ACT_k_ChannelRotation, posekit::constantRotation(posekit::aboutZ(kAisQuarter))}}}});
    posekit::AnimPtr turn =
        posekit::animation(11, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelRotateZ, posekit::ramp(10, 0.0f, 1.0f)}}}});
    posekit::AnimPtr carry = posekit::animation(
        11, {{0, ACT_k_TrackRoot, {{ACT_k_ChannelTranslateX, posekit::ramp(10, 0.0f, 10.0f)}}},
             {3, ACT_k_TrackAttachment, {{ACT_k_ChannelTranslation, posekit::constantVector({1.0f, 2.0f, 3.0f})}}}});
    // The sets point at the animations above. Members are destroyed in reverse order, so keep the
    // animations declared first.
    posekit::SetBlock walkSet = posekit::setOf({{walk.get()}});
    posekit::SetBlock turnSet = posekit::setOf({{turn.get()}});
    posekit::SetBlock carrySet = posekit::setOf({{carry.get()}});
    ACT_st_AnimComponent* component = ACT_fn_pNewAnimComponent();
    OBJ_cl_GameObject object{};
    MATH_st_Matrix transform[2]{MATH_g_stIdentityMatrix, MATH_g_stIdentityMatrix};

    AisQueryObject() {
        // The first action id is 10, so list positions 0, 1 and 2 answer to actions 10, 11 and 12.
        // Any other id, such as the 40 used below, has no set.
        component->m_pstList = setlistkit::NewList(10, 0xFF, {walkSet.set(), turnSet.set(), carrySet.set()});
        // The identity bit and the pointer go together: the bit says that the object carries a
        // transform.
        object.m_ulIdentity = OBJ_k_Id_Matrix;
        object.m_pvTransform = transform;
    }
    ~AisQueryObject() {
        // The sets belong to the test: the list goes without releasing them.
        MEM_fn_vFree(component->m_pstList);
        // Cleared so that deleting the component does not reach the list just freed.
        component->m_pstList = nullptr;
        ACT_fn_vDeleteAnimComponent(component);
    }
    // A copy would free the same list and component a second time, and its object would still
    // point at the first one's transform.
    AisQueryObject(const AisQueryObject&) = delete;
    AisQueryObject& operator=(const AisQueryObject&) = delete;
};

// Compares each component within 1e-4, since the values pass through sines, cosines and matrix
// products.
void AisExpectVector(const MATH_st_Vector& v, const MATH_st_Vector& e, const char* what) {
    EXPECT_NEAR(v.x, e.x, 1e-4f) << what;
    EXPECT_NEAR(v.y, e.y, 1e-4f) << what;
    EXPECT_NEAR(v.z, e.z, 1e-4f) << what;
}

}  // namespace

// One object serves every row; only its transform changes, and it is set again for each row.
TEST(AnimationQueries, Displacement) {
    AisQueryObject q;
    MATH_st_Matrix turnedObject = MATH_g_stIdentityMatrix;
    // A quarter turn about z: x goes to y and y to -x. The local vector (0, -5, 0) therefore
    // becomes -5 * Y = (5, 0, 0) in the world rows, with the position left out.
    turnedObject.X = {0.0f, 1.0f, 0.0f};
    turnedObject.Y = {-1.0f, 0.0f, 0.0f};
    turnedObject.T = {50.0f, 60.0f, 70.0f};   // a position never moves a vector
    struct Case {
        const char* what;
        uint16_t action;
        float t0, t1;
        uint8_t local;
        bool turned;
        MATH_st_Vector expected;
    };
    // The root moves (5, 0, 0) while turned a quarter about z: in its own
    // frame that is (0, -5, 0).
    const Case cases[] = {
        {"t0 = t1 gives nothing", 10, 4.0f, 4.0f, 0, false, {0, 0, 0}},
        {"local, object unturned", 10, 0.0f, 5.0f, 1, false, {0, -5, 0}},
        {"local, object turned: the same vector", 10, 0.0f, 5.0f, 1, true, {0, -5, 0}},
        {"world, object unturned", 10, 0.0f, 5.0f, 0, false, {0, -5, 0}},
        {"world, object turned a quarter", 10, 0.0f, 5.0f, 0, true, {5, 0, 0}},
        {"backwards", 10, 5.0f, 0.0f, 1, false, {0, 5, 0}},
        {"an action with no set", 40, 0.0f, 5.0f, 0, false, {0, 0, 0}},
        {"a set without root translation", 11, 0.0f, 5.0f, 0, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        q.transform[0] = c.turned ? turnedObject : MATH_g_stIdentityMatrix;
        // Starts at 9 so that the rows expecting zero also prove that the call wrote its result.
        MATH_st_Vector out{9, 9, 9};
        ACT_fn_vGetActionDisplacement(&out, &q.object, q.component, c.action, c.t0, c.t1, c.local);
        AisExpectVector(out, c.expected, c.what);
    }
    MATH_st_Vector out{9, 9, 9};
    ACT_fn_vGetActionDisplacement(&out, &q.object, nullptr, 10, 0.0f, 5.0f, 0);   // no component
    AisExpectVector(out, {0, 0, 0}, "no component");
}

// The result is a rotation vector, its length being the angle in radians between the two frames.
TEST(AnimationQueries, Rotation) {
    AisQueryObject q;
    MATH_st_Vector forward, backward, none, still;
    ACT_fn_vGetActionRotation(&forward, &q.object, q.component, 11, 0.0f, 5.0f);
    ACT_fn_vGetActionRotation(&backward, &q.object, q.component, 11, 5.0f, 0.0f);
    ACT_fn_vGetActionRotation(&none, &q.object, q.component, 40, 0.0f, 5.0f);
    // Action 10 holds its root at a fixed quarter turn, so the difference between frames is zero
    // although the rotation itself is not.
    ACT_fn_vGetActionRotation(&still, &q.object, q.component, 10, 0.0f, 5.0f);   // a constant turn
    // The ramp reaches 1 rad at frame 10, so frames 0 to 5 turn 0.5 rad. Only the size is checked
    // here; the sign is covered by the reversed query, which must give the exact opposite.
    EXPECT_NEAR(std::fabs(forward.z), 0.5f, 1e-4f);
    EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
    AisExpectVector(backward, {-forward.x, -forward.y, -forward.z}, "the turn back");
    AisExpectVector(none, {0, 0, 0}, "no set");
    AisExpectVector(still, {0, 0, 0}, "no change of turn");
}

// The target is given relative to the root at the reference time tRef. At frame 5 the root stands
// at x = 5, so the target at x = 1 comes out at 1 - 5 = -4. Its own curve is constant, so t
// changes nothing. Without the target, the result is false but the matrix still holds the inverse
// root, x = -5.
TEST(AnimationQueries, TargetTransform) {
    AisQueryObject q;
    struct Case {
        const char* what;
        uint32_t target;
        float t, tRef;
        bool found;
        MATH_st_Vector translation;
    };
    // The set lasts 11 frames: normalised 0.5 is frame 5.
    const Case cases[] = {
        {"root at the start", 3, 0.5f, 0.0f, true, {1, 2, 3}},
        {"root at frame 5", 3, 0.0f, 0.5f, true, {-4, 2, 3}},
        {"no such target: the inverse root", 4, 0.0f, 0.5f, false, {-5, 0, 0}},
    };
    for (const Case& c : cases) {
        // Zeroed, so the X axis checked below must come from the call, also in the row that
        // returns false.
        MATH_st_Matrix out{};
        EXPECT_EQ(ACT_fn_bGetTargetTransform(c.target, c.t, c.tRef, q.carrySet.set(), &out, &q.object), c.found)
            << c.what;
        AisExpectVector(out.T, c.translation, c.what);
        // The root of this animation never turns, so the x axis has to stay as it was.
        AisExpectVector(out.X, {1, 0, 0}, c.what);
    }
    MATH_st_Matrix out{};
    EXPECT_FALSE(ACT_fn_bGetTargetTransform(3, 0.0f, 0.0f, nullptr, &out, &q.object));
    // A null set gives false and an identity matrix. The comparison is bit for bit, so even a
    // negative zero would fail.
    EXPECT_EQ(std::memcmp(&out, &MATH_g_stIdentityMatrix, sizeof out), 0);
}

namespace {

// Opens and closes the module around each test, because the tests below work on its global channel
// edit buffer and manager.
class AisModuleTest : public animkit::ModuleTest {};

// An object with a visual whose skeleton is the tree
// 0 <- 1 <- 2, 0 <- 3 <- 4, 1 <- 5.
struct AisSkeletonObject {
    OBJ_cl_GameObject object{};
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    AisSkeletonObject() {
        // Each node is an id, then its parent's index: {3, 1} is the node at index 2, with id 3,
        // under index 1. The bone numbers in the tests are these indices, not the ids.
        posekit::SkeletonPtr s = posekit::skeleton({{1}, {2, 0}, {3, 1}, {4, 0}, {5, 3}, {6, 1}});
        GRO_st_Model* model = GRO_fn_pstCreateModel(1);
        // release() stops the unique_ptr from destroying the skeleton at the end of this
        // constructor, while the model still points at it. The reference added next accounts for
        // the model's hold.
        model->m_pstSkeleton = s.release();
        GRO_fn_vAddSkeletonRef(model->m_pstSkeleton);
        GFX_fn_vSetVisualModel(visual, model);
        object.m_ulIdentity = OBJ_k_Id_Visual;
        object.m_pstVisual = visual;
    }
    ~AisSkeletonObject() { GFX_fn_vDestroyVisual(visual); }
    AisSkeletonObject(const AisSkeletonObject&) = delete;
    AisSkeletonObject& operator=(const AisSkeletonObject&) = delete;
};

// Section 6 has one float per bone, 128 in all, so n must not exceed that. The values are copied
// so that a row can be compared as a whole.
std::vector<float> AisBones(uint32_t n) {
    const float* bones = ACT_fn_pfGetEditSection(6);
    return std::vector<float>(bones, bones + n);
}

}  // namespace

// A chain runs from a bone up through its parents to the root; a tree runs from a bone down
// through all its descendants.
TEST_F(AisModuleTest, BoneChainAndTreeChannels) {
    AisSkeletonObject o;
    struct Case {
        const char* what;
        bool tree;
        uint32_t bone;
        std::vector<float> expected;
    };
    // 0.5 marks a bone that was written, 1 is what the reset leaves. A tree need not be a run of
    // neighbouring indices: bone 5 hangs under bone 1, while 3 and 4 belong to another branch.
    const Case cases[] = {
        {"chain of the root: the root alone", false, 0, {0.5f, 1, 1, 1, 1, 1}},
        {"chain of bone 2: it, 1 and 0", false, 2, {0.5f, 0.5f, 0.5f, 1, 1, 1}},
        {"tree of the root: every bone", true, 0, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"tree of bone 1: 1, 2 and 5", true, 1, {1, 0.5f, 0.5f, 1, 1, 0.5f}},
        {"tree of a bone past the skeleton", true, 6, {1, 1, 1, 1, 1, 1}},
        {"chain of a bone past the skeleton", false, 200, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Needed for each row, as the values written for the row before would otherwise remain.
        ACT_fn_vResetChannelEditBuffer();
        if (c.tree) ACT_fn_vSetBoneTreeChannel(&o.object, c.bone, 0.5f);
        else ACT_fn_vSetBoneChainChannel(&o.object, c.bone, 0.5f);
        EXPECT_EQ(AisBones(6), c.expected) << c.what;
        EXPECT_EQ(ACT_fn_pfGetEditSection(6)[6], 1.0f) << c.what;   // nothing past the nodes
    }
    // Without a visual, or while the buffer is locked, nothing changes.
    ACT_fn_vResetChannelEditBuffer();
    // No identity bits and no visual, so there is no skeleton to walk.
    OBJ_cl_GameObject bare{};
    ACT_fn_vSetBoneTreeChannel(&bare, 0, 0.5f);
    ACT_fn_vSetBoneChainChannel(nullptr, 0, 0.5f);
    ACT_fn_vLockChannelEdit(true);
    ACT_fn_vSetBoneTreeChannel(&o.object, 0, 0.5f);
    ACT_fn_vLockChannelEdit(false);
    // One check covers all three calls above: no visual, no object, and a locked buffer.
    EXPECT_EQ(AisBones(6), std::vector<float>(6, 1.0f));
}

TEST_F(AisModuleTest, EditBufferAccessors) {
    // 0.25 differs from the 1 of the plain reset and from the 0 that a getter gives for a place it
    // does not serve, so an untouched value can be told apart below.
    ACT_fn_vResetChannelEditBufferTo(0.25f);
    const ACT_st_ChannelBlock* b = ACT_g_pstChannelEditBuffer;
    EXPECT_EQ(b->m_ulValueCount, ACT_k_ChannelValueCount);
    // ASSERT stops at the first wrong value instead of reporting each one in the buffer.
    for (uint32_t i = 0; i < ACT_k_ChannelValueCount; ++i) ASSERT_EQ(b->m_afValues[i], 0.25f) << i;

    ACT_fn_vSetEditSingleChannel(0, 2.0f);
    ACT_fn_vSetEditSingleChannel(2, 3.0f);
    ACT_fn_vSetEditSingleChannel(1, 9.0f);   // not a single-value section it serves
    EXPECT_EQ(ACT_fn_fGetEditSingleChannel(0), 2.0f);
    EXPECT_EQ(ACT_fn_fGetEditSingleChannel(2), 3.0f);
    // The getter answers 0 for a section it does not serve, neither the 9 just offered nor the
    // 0.25 stored by the reset.
    EXPECT_EQ(ACT_fn_fGetEditSingleChannel(1), 0.0f);
    EXPECT_EQ(*ACT_fn_pfGetEditSection(2), 3.0f);

    struct Case {
        uint32_t section, index;
        bool kept;
    };
    // The rows pair the last valid index with the first one past it: section 3 has 8 values,
    // section 4 has 12 and section 6 has 128. Section 5 is not served at all.
    const Case cases[] = {{3, 7, true}, {3, 8, false}, {4, 11, true}, {4, 12, false},
                          {6, 127, true}, {6, 128, false}, {5, 0, false}};
    for (const Case& c : cases) {
        ACT_fn_vSetEditChannel(c.section, c.index, 4.0f);
        // A refused index reads back as 0, not as the value that lies next in the block.
        EXPECT_EQ(ACT_fn_fGetEditChannel(c.section, c.index), c.kept ? 4.0f : 0.0f) << c.section << "/" << c.index;
    }
    // Nothing written past a section: the value after section 3 is section 4's first.
    EXPECT_EQ(ACT_fn_pfGetEditSection(4)[0], 0.25f);

    ACT_fn_vFillEditChannels(3, 5.0f);
    ACT_fn_vFillEditChannels(4, 6.0f);
    ACT_fn_vFillEditChannels(6, 7.0f);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ACT_fn_fGetEditChannel(3, i), 5.0f) << i;
    // The fill covers only the first 10 of section 4's 12 values. Index 10 keeps the 0.25 of the
    // reset and index 11 the 4 written by the table above.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(ACT_fn_fGetEditChannel(4, i), 6.0f) << i;
    EXPECT_EQ(ACT_fn_fGetEditChannel(4, 10), 0.25f);
    EXPECT_EQ(ACT_fn_fGetEditChannel(4, 11), 4.0f);
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(ACT_fn_fGetEditChannel(6, i), 7.0f) << i;
    // Section 7 can be reached through the general block accessor, but the edit accessor below
    // returns null for it.
    EXPECT_EQ(ACT_fn_pfGetChannelSection(ACT_g_pstChannelEditBuffer, 7)[0], 0.25f);   // section 7 untouched
    for (uint32_t section : {1u, 5u, 7u, 8u, 9u}) EXPECT_EQ(ACT_fn_pfGetEditSection(section), nullptr) << section;

    // A lock keeps every setter out.
    ACT_fn_vLockChannelEdit(true);
    // 8 is used nowhere else in this test, so a write that slipped past the lock would show in the
    // checks after unlocking.
    ACT_fn_vSetEditSingleChannel(0, 8.0f);
    ACT_fn_vSetEditChannel(3, 0, 8.0f);
    ACT_fn_vFillEditChannels(6, 8.0f);
    ACT_fn_vLockChannelEdit(false);
    EXPECT_EQ(ACT_fn_fGetEditSingleChannel(0), 2.0f);
    EXPECT_EQ(ACT_fn_fGetEditChannel(3, 0), 5.0f);
    EXPECT_EQ(ACT_fn_fGetEditChannel(6, 0), 7.0f);

    // The pool block being edited comes back over the buffer.
    ACT_fn_vBeginChannelEdit(300);   // clamped to 254
    ACT_fn_vSetEditChannel(6, 3, 0.125f);
    ACT_fn_vReloadChannelEditBuffer();
    // The reload drops the 0.125. The value is 1 and not the earlier 7, because the buffer now
    // holds the pool block's values instead of those filled before the edit began.
    EXPECT_EQ(ACT_fn_fGetEditChannel(6, 3), 1.0f);
    // Closes the edit begun above, so that the block is not left open when the module is reset.
    ACT_fn_vEndChannelEdit();
}

TEST_F(AisModuleTest, WrappersRunOnTheObjectAndClearTheSelection) {
    // This component gets no list, so it can be selected but has no action to play.
    ACT_st_AnimComponent* component = ACT_fn_pNewAnimComponent();
    // Destroyed when the test body ends, before TearDown, so its component is deleted while the
    // module is still open.
    AisQueryObject q;   // its list gives the actions 10 to 12
    ACT_fn_vPlayActionOnObject(q.component, 10, 0.0f);
    // The wrapper selects the component in the manager, runs the operation and clears the
    // selection. All three pointers must be null again, or a later manager call would act on this
    // object.
    EXPECT_EQ(ACT_g_pstManager->m_pstComponent, nullptr);
    EXPECT_EQ(ACT_g_pstManager->m_pstBinding, nullptr);
    EXPECT_EQ(ACT_g_pstManager->m_pvObject, nullptr);
    // 0xFFFF stands for no graph. The binding lives in the component, so what is playing survives
    // the cleared selection.
    EXPECT_NE(q.component->m_stBinding.m_ulGraph, 0xFFFFu);   // bound to the manager graph
    EXPECT_EQ(ACT_fn_uwGetPlayingNode(&q.component->m_stBinding, 0), ACT_g_pstManager->m_auwSlotNodes[0]);
    ACT_fn_vSetFrameOnObject(q.component, 3.0f);
    // Checked again after each wrapper, since each one selects and clears for itself.
    EXPECT_EQ(ACT_g_pstManager->m_pstComponent, nullptr);
    EXPECT_FALSE(ACT_fn_bIsGraphIdleOnObject(q.component));
    EXPECT_EQ(ACT_g_pstManager->m_pstComponent, nullptr);
    // Without a component nothing can be playing, so the answer is idle.
    EXPECT_TRUE(ACT_fn_bIsGraphIdleOnObject(nullptr));

    // Selection alone binds without playing.
    ACT_fn_vSelectAndClearObject(component);
    EXPECT_NE(component->m_stBinding.m_ulGraph, 0xFFFFu);
    // 0xFFFF means that no node plays: the component is bound to a graph but was never given an
    // action.
    EXPECT_EQ(ACT_fn_uwGetPlayingNode(&component->m_stBinding, 0), 0xFFFF);
    EXPECT_EQ(ACT_g_pstManager->m_pstComponent, nullptr);

    ACT_st_EvalContext* context = ACT_fn_pNewEvalContext(nullptr);
    // The answer is false, yet the call also fills the context with the component's binding and
    // graph, which the next two checks rely on.
    EXPECT_FALSE(ACT_fn_bIsOverrideBlendingOnObject(component, context));
    EXPECT_EQ(context->m_pstBinding, &component->m_stBinding);
    EXPECT_NE(context->m_pstGraph, nullptr);
    EXPECT_FALSE(ACT_fn_bIsOverrideBlendingOnObject(component, nullptr));
    // The context points into the component's binding, so it goes before the component does.
    ACT_fn_vDeleteEvalContext(context);
    ACT_fn_vPlayActionOnObject(nullptr, 10, 0.0f);   // no component: nothing
    ACT_fn_vDeleteAnimComponent(component);
}
