// The controller framework: the weight blend, the per-frame update of every
// set with prerequisites, which controllers act, the pose workspace's load
// and write-back, the set's lifetime and the natives that address slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/joints/detail/JOC_Aim.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "tests/engine/game/animation/joints/JocRigKit.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"

namespace fwtest {
namespace {

using jocrig::JointTest;
using jocrig::Rig;

// What the probes did, in order: each records its tag when applied.
std::vector<int>& FwApplied() {
    // One list is shared by all probes and lives as long as the process, so a test has to clear it
    // before counting a new frame.
    static std::vector<int> applied;
    return applied;
}

// A controller that records its applies and, when given a bone, writes a
// matrix into it with the given written flags (without reading the bone
// first, so a rotation-only write leaves a stale translation behind).
class FwProbe : public JOC_cl_Controller {
public:
    // With the default arguments a probe has no bone and writes nothing; it then serves only to
    // show that it ran and in what order.
    explicit FwProbe(int tag, uint8_t bone = JOC_k_NoBone, uint8_t written = 0, MATH_st_Matrix value = {})
        : m_iTag(tag), m_ucBone(bone), m_ucWritten(written), m_stValue(value) {}
    void Relocate() override {}
    // The bone is passed on even when it is JOC_k_NoBone, which the marking ignores.
    void MarkBones(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) override { JOC_fn_vMarkBoneUsed(w, m_ucBone); }
    void Apply(JOC_st_ControllerManager*, JOC_st_PoseWorkspace* w) override {
        // The tag is recorded before the bone is checked, so a probe without a bone still counts
        // as applied.
        FwApplied().push_back(m_iTag);
        if (!JOC_fn_bIsBone(w, m_ucBone) || !m_ucWritten) return;
        MATH_st_Matrix& m = w->m_astModel[m_ucBone];
        // Only the three axes are copied. T keeps what the workspace held, which lets a test see
        // whether the write-back replaces it with the parent's result.
        if (m_ucWritten & JOC_k_BoneRotation) {
            m.X = m_stValue.X;
            m.Y = m_stValue.Y;
            m.Z = m_stValue.Z;
        }
        if (m_ucWritten & JOC_k_BoneTranslation) m.T = m_stValue.T;
        // The flags tell the write-back which half of the matrix is valid; without this call the
        // change would not count as a write.
        JOC_fn_vMarkBoneWritten(w, m_ucBone, m_ucWritten);
    }
    bool AppliesToGroupMember() const override { return m_bMember; }

    int m_iTag;
    uint8_t m_ucBone;
    uint8_t m_ucWritten;
    MATH_st_Matrix m_stValue;
    bool m_bMember = false;
};

// ---- Weight blend --------------------------------------------------------------------------------

TEST(JointWeight, BlendsReachTheTargetExactlyWhenTheTimeRunsOut) {
    struct Case {
        // The initialisers read as time left, target, current value: {0.5, 1, 0} goes from 0 to 1
        // in half a second.
        JOC_st_Blend start;
        float dt;
        std::vector<float> values;   // after each frame
        const char* what;
    };
    // A frame moves the value by the remaining distance times dt over the time left. In the first
    // row that is 1 * 0.125 / 0.5 = 0.25, then 0.75 * 0.125 / 0.375 = 0.25 again. In the last row
    // 0.5 + 2.5 * 0.5 / 1 gives 1.75, which is held at 1, and the closing frame then sets the
    // target of 3 as it stands.
    const Case cases[] = {
        {{0.5f, 1.0f, 0.0f}, 0.125f, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}, "quarter steps, exact on the fourth"},
        {{0.5f, 0.0f, 1.0f}, 0.125f, {0.75f, 0.5f, 0.25f, 0.0f}, "down to zero"},
        {{0.2f, 1.0f, 0.0f}, 0.5f, {1.0f}, "a frame longer than the blend ends it"},
        {{0.0f, 0.6f, 0.1f}, 0.1f, {0.6f}, "no time: the target at once"},
        {{1.0f, 3.0f, 0.5f}, 0.5f, {1.0f, 3.0f}, "clamped to 1 while blending, the target unclamped at the end"},
    };
    for (const Case& c : cases) {
        JOC_st_Blend b = c.start;
        for (size_t i = 0; i < c.values.size(); ++i) {
            JOC_fn_vBlendWeight(&b, c.dt);
            EXPECT_FLOAT_EQ(b.m_fValue, c.values[i]) << c.what << ", frame " << i + 1;
        }
        // The time must land on exactly zero, since a small remainder would keep the blend
        // running.
        EXPECT_EQ(b.m_fTime, 0.0f) << c.what;
    }
    // The fourth quarter step is exactly 1.0, not a rounding of it.
    JOC_st_Blend b{0.5f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) JOC_fn_vBlendWeight(&b, 0.125f);
    // This compares exactly, where EXPECT_FLOAT_EQ above would let a few units in the last place
    // pass.
    EXPECT_EQ(b.m_fValue, 1.0f);
}

TEST(JointWeight, SetWeightWithoutTimeIsImmediate) {
    FwProbe k(0);
    // A new controller is enabled but has weight 0, so it has no pull until a weight is set.
    EXPECT_EQ(k.m_ucFlags, JOC_k_CtlEnabled);
    EXPECT_EQ(k.Weight(), 0.0f);
    k.SetWeight(0.3f, 0.0f);
    EXPECT_FLOAT_EQ(k.Weight(), 0.3f);
    k.SetWeight(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(k.Weight(), 0.3f) << "a blend time leaves the weight to the blend";
    k.UpdateWeight(nullptr, 0.25f);
    // Half of the blend time has passed, so half of the remaining 0.7 is added: 0.3 + 0.35 = 0.65.
    EXPECT_FLOAT_EQ(k.Weight(), 0.65f);
}

// ---- The per-frame update ---------------------------------------------------------------------

class JointUpdate : public JointTest {
protected:
    void SetUp() override {
        JointTest::SetUp();
        // The list outlives each test, so tags from an earlier test would otherwise be counted in
        // this one.
        FwApplied().clear();
    }
};

// Table order alone would give 1, 2. The order 2, 1 shows that a set first has its prerequisite
// updated, and the single 2 shows that b is not updated again when the table reaches it.
TEST_F(JointUpdate, APrerequisiteSetIsUpdatedFirstAndOnce) {
    Rig a({{255, {0, 0, 0}}}), b({{255, {0, 0, 0}}});
    a.MakeSet(1);   // first in the table
    b.MakeSet(1);
    a.Place(0, new FwProbe(1));
    b.Place(0, new FwProbe(2));
    JOC_fn_vSetPrerequisite(a.Set(), &b.object);
    EXPECT_EQ(b.object.m_uwReferenceCount, 101) << "the prerequisite is held";
    JOC_fn_vUpdateAll(0.1f);
    EXPECT_EQ(FwApplied(), (std::vector<int>{2, 1}));
    // The stamp holds the frame in which a set was last updated, and both sets must carry the
    // current one.
    EXPECT_EQ(a.Set()->m_uwFrameStamp, JOC_g_pstManager->m_uwFrameCounter);
    EXPECT_EQ(b.Set()->m_uwFrameStamp, JOC_g_pstManager->m_uwFrameCounter);

    // A cycle of prerequisites still updates each set once.
    JOC_fn_vSetPrerequisite(b.Set(), &a.object);
    FwApplied().clear();
    JOC_fn_vUpdateAll(0.1f);
    EXPECT_EQ(FwApplied().size(), 2u);
    // The owner as its own prerequisite is no link (and no count on itself).
    JOC_fn_vSetPrerequisite(a.Set(), &a.object);
    EXPECT_EQ(a.Set()->m_poPrerequisite, nullptr);
    EXPECT_EQ(b.object.m_uwReferenceCount, 100) << "the replaced prerequisite is released";
    FwApplied().clear();
    JOC_fn_vUpdateAll(0.1f);
    EXPECT_EQ(FwApplied(), (std::vector<int>{1, 2}));
}

TEST_F(JointUpdate, ASetMadeJustBeforeTheCounterWrapsIsUpdated) {
    // The next update steps the counter from 0xFFFF to 0. A new set whose stamp already matched
    // that value would look as if its frame were done and be passed over.
    JOC_g_pstManager->m_uwFrameCounter = 0xFFFF;
    Rig r({{255, {0, 0, 0}}});
    r.MakeSet(1);
    r.Place(0, new FwProbe(3));
    JOC_fn_vUpdateAll(0.1f);
    EXPECT_EQ(JOC_g_pstManager->m_uwFrameCounter, 0);
    EXPECT_EQ(FwApplied(), (std::vector<int>{3}));
}

// Each row changes the state of one object and looks at three results: whether the controller ran,
// whether its bone was written back and whether its weight moved on.
TEST_F(JointUpdate, OnlyEligibleControllersActAndHeldOutObjectsAreLeftAlone) {
    struct Case {
        bool member;
        bool evaluated;
        // The last two values keep the 0x01 of the plain case and add one more bit, so they show
        // that a deletion bit holds the object out even while it is in a world.
        uint8_t runtime;
        uint8_t flags;
        bool appliesToMember;
        bool applied;
        const char* what;
    };
    const Case cases[] = {
        {false, true, 0x01, JOC_k_CtlEnabled, false, true, "plain"},
        {false, true, 0x01, 0, false, false, "not enabled"},
        {false, true, 0x01, JOC_k_CtlEnabled | JOC_k_CtlDisabled, false, false, "disabled"},
        {false, false, 0x01, JOC_k_CtlEnabled, false, false, "pose not evaluated"},
        {false, false, 0x01, JOC_k_CtlEnabled | JOC_k_CtlWhenNotEvaluated, false, true, "acts without evaluation"},
        {true, true, 0x01, JOC_k_CtlEnabled, false, false, "group member, not an anchor"},
        {true, true, 0x01, JOC_k_CtlEnabled, true, true, "group member, anchor"},
        {false, true, 0x00, JOC_k_CtlEnabled, false, false, "not in a world"},
        {false, true, 0x09, JOC_k_CtlEnabled, false, false, "deletion requested"},
        {false, true, 0x11, JOC_k_CtlEnabled, false, false, "deletion deferred"},
    };
    for (const Case& c : cases) {
        Rig other({{255, {0, 0, 0}}});
        Rig r({{255, {0, 0, 0}}, {0, {0, 1, 0}}});
        r.MakeSet(2);
        // The bone rests at y = 1 and the probe writes y = 5, so the bone itself shows whether the
        // write reached the pose.
        auto* k = new FwProbe(7, 1, JOC_k_WroteTranslation, jocrig::Rotation(0, 0.0f, {0, 5, 0}));
        k->m_ucFlags = c.flags;
        k->m_bMember = c.appliesToMember;
        // Blending to 1 over one second, a frame of 0.25 must leave the weight at 0.25 if it
        // advances at all.
        k->SetWeight(1.0f, 1.0f);
        r.Place(1, k);
        ACT_st_AnimGroup group{};
        // The group belongs to another object, which makes the rig's object a member and not the
        // owner.
        group.m_poOwner = &other.object;
        if (c.member) r.Component()->m_pstGroup = &group;
        r.SetEvaluated(c.evaluated);
        r.object.m_ucRuntimeFlags = c.runtime;
        FwApplied().clear();
        JOC_fn_vUpdateAll(0.25f);
        EXPECT_EQ(FwApplied().size(), c.applied ? 1u : 0u) << c.what;
        EXPECT_EQ(r.bones[1].T.y, c.applied ? 5.0f : 1.0f) << c.what;
        // Only the runtime flags stop the weight. A controller that is disabled, not enabled or
        // skipped for want of an evaluated pose still blends, so it has the right weight when it
        // acts again.
        const bool heldOut = c.runtime != 0x01;
        EXPECT_FLOAT_EQ(k->Weight(), heldOut ? 0.0f : 0.25f) << c.what << ": weights advance unless held out";
        // The group is a local declared after the rig and is destroyed before it, so the component
        // must not keep its address.
        r.Component()->m_pstGroup = nullptr;
    }
}

// The set holds more controllers than one frame's list can take. Those that do not fit are left
// out of the frame with one message in total, not one for each.
TEST_F(JointUpdate, MoreThanTheFrameListWaitAndNothingIsWrittenOutside) {
    Rig r({{255, {0, 0, 0}}});
    r.MakeSet(64);
    for (int i = 0; i < 40; ++i) r.Place(static_cast<uint32_t>(i), new FwProbe(i));
    kit::DbgCapture capture;
    // The errors are expected here, and the capture still receives them while they are quiet.
    DBG_fn_vSetErrorsQuiet(true);
    JOC_fn_vUpdateAll(0.1f);
    DBG_fn_vSetErrorsQuiet(false);
    ASSERT_EQ(FwApplied().size(), JOC_k_FrameListSize);
    // The lowest slots win the places in the list, and they act in slot order.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(FwApplied()[i], i) << "slot order";
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u) << "one message for the frame";
}

// ---- Workspace ------------------------------------------------------------------------------------

// Tree: 0 root; 1 and 3 under 0; 2 under 1; 4 under 3.
std::vector<jocrig::Node> FwTree() {
    // The positions are in model space, not relative to the parent: bone 2 at z = 2 under bone 1
    // at z = 1 has a local offset of 1.
    return {{255, {0, 0, 0}}, {0, {0, 0, 1}}, {1, {0, 0, 2}}, {0, {1, 0, 0}}, {3, {2, 0, 0}}};
}

TEST_F(JointUpdate, LoadingTakesTheUsedBonesAndTheirDescendants) {
    Rig r(FwTree());
    auto w = std::make_unique<JOC_st_PoseWorkspace>();
    JOC_fn_vBindPoseWorkspace(&r.object, w.get());
    ASSERT_EQ(w->m_ucNodeCount, 5);
    // One used bone is enough to pull in its branch, as bone 2 must follow whenever bone 1 is
    // moved.
    JOC_fn_vMarkBoneUsed(w.get(), 1);
    JOC_fn_vMarkBoneUsed(w.get(), JOC_k_NoBone);   // ignored
    JOC_fn_vMarkBoneUsed(w.get(), 200);            // beyond the skeleton: ignored
    JOC_fn_vLoadPoseWorkspace(w.get());
    // Bone 0 gets only its inverse, which is needed to make bone 1 local to it. Bone 1 is used,
    // loaded and has an inverse for its own child. Bone 2 is loaded as a descendant, and the other
    // branch, 3 and 4, is left untouched.
    const uint8_t expected[5] = {JOC_k_BoneInverse, JOC_k_BoneUsed | JOC_k_BoneLoaded | JOC_k_BoneInverse,
                                 JOC_k_BoneLoaded, 0, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w->m_aucFlags[i], expected[i]) << "bone " << i;
    EXPECT_EQ(w->m_aucFlags[200], 0);
    // 2 - 1 = 1: the load has taken the parent's position out of the model-space matrix.
    EXPECT_FLOAT_EQ(w->m_astLocal[2].T.z, 1.0f) << "local to its parent";
    EXPECT_FLOAT_EQ(w->m_astLocal[1].T.z, 1.0f);
    // The function returns true only if the bone had to be rebuilt, and no bone has been written
    // since the load.
    EXPECT_FALSE(JOC_fn_bUpdateBoneMatrix(w.get(), 2)) << "nothing above it changed";
    EXPECT_FALSE(JOC_fn_bUpdateBoneMatrix(w.get(), JOC_k_NoBone));
}

TEST_F(JointUpdate, AnInstanceShorterThanItsSkeletonBoundsEveryLoop) {
    // The skeleton describes five bones, but the instance has matrices for three.
    Rig r(FwTree(), 3);
    auto w = std::make_unique<JOC_st_PoseWorkspace>();
    JOC_fn_vBindPoseWorkspace(&r.object, w.get());
    // The smaller count is the bound, so bone 3 is refused although the skeleton has a node for
    // it; using it would run past the instance's matrices.
    EXPECT_EQ(w->m_ucNodeCount, 3);
    EXPECT_FALSE(JOC_fn_bIsBone(w.get(), 3));
}

TEST_F(JointUpdate, WrittenBonesCarryTheirChildrenAndFollowTheirParents) {
    struct Case {
        // The probes are allocated once, when the table is built, and each is placed in one rig
        // only, so a row cannot be run twice.
        std::vector<FwProbe*> probes;
        std::vector<MATH_st_Vector> translations;   // of the five bones after the frame
        const char* what;
    };
    // A quarter turn about x takes (0, 0, 1) to (0, -1, 0).
    const MATH_st_Matrix aboutX = jocrig::Rotation(0, MATH_k_HalfPi);
    // In the second row the root goes to (5, 0, 0), so bone 1 lands at (5, 0, 1) from its local
    // offset, not at the old place the probe left in T. Its child's offset (0, 0, 1) is turned to
    // (0, -1, 0), which gives (5, -1, 1). In the third row bone 1 goes to z = 9 and bone 2 follows
    // at 9 + 1 = 10, while the other branch keeps its place.
    const Case cases[] = {
        {{new FwProbe(0, 0, JOC_k_WroteBoth, jocrig::Rotation(2, 0.0f, {1, 2, 3}))},
         {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {2, 2, 3}, {3, 2, 3}},
         "a moved root moves the whole skeleton"},
        {{new FwProbe(0, 0, JOC_k_WroteTranslation, jocrig::Rotation(2, 0.0f, {5, 0, 0})),
          new FwProbe(1, 1, JOC_k_WroteRotation, aboutX)},
         {{5, 0, 0}, {5, 0, 1}, {5, -1, 1}, {6, 0, 0}, {7, 0, 0}},
         "a rotation-only write takes its parent's translation; its child turns with it"},
        {{new FwProbe(0, 1, JOC_k_WroteTranslation, jocrig::Rotation(2, 0.0f, {0, 0, 9}))},
         {{0, 0, 0}, {0, 0, 9}, {0, 0, 10}, {1, 0, 0}, {2, 0, 0}},
         "a translation-only write keeps its own translation"},
        {{new FwProbe(0, 3)}, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 0}, {2, 0, 0}}, "a used bone nobody writes"},
    };
    for (const Case& c : cases) {
        Rig r(FwTree());
        r.MakeSet(static_cast<uint8_t>(c.probes.size()));
        for (size_t i = 0; i < c.probes.size(); ++i) r.Place(static_cast<uint32_t>(i), c.probes[i]);
        const std::vector<MATH_st_Matrix> before = r.bones;
        JOC_fn_vUpdateAll(0.1f);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(r.bones[i].T.x, c.translations[i].x, 1e-5f) << c.what << ", bone " << i;
            EXPECT_NEAR(r.bones[i].T.y, c.translations[i].y, 1e-5f) << c.what << ", bone " << i;
            EXPECT_NEAR(r.bones[i].T.z, c.translations[i].z, 1e-5f) << c.what << ", bone " << i;
        }
        // Only the second row has two probes. Here the axes are compared too, because the child
        // has to take over the rotation and not just the position it results in.
        if (c.probes.size() == 2) {
            EXPECT_LT(jocrig::MaxDifference(r.bones[1], jocrig::Rotation(0, MATH_k_HalfPi, {5, 0, 1})), 1e-5f);
            EXPECT_LT(jocrig::MaxDifference(r.bones[2], jocrig::Rotation(0, MATH_k_HalfPi, {5, -1, 1})), 1e-5f);
        }
    }
}

// The snap is asked for only when all three hold: the dynamics are of the rigid kind, they have
// joints, and a controller wrote a bone. Each of the later rows takes one of these away.
TEST_F(JointUpdate, AChangedPoseAsksTheDynamicsToSnap) {
    struct Case {
        uint8_t kind;
        bool instances;
        uint8_t written;
        uint8_t snap;
    };
    const Case cases[] = {
        {PHY_k_DynamicsRigid, true, JOC_k_WroteTranslation, 1},
        {PHY_k_DynamicsRigid, true, 0, 0},      // used, nothing written
        {PHY_k_DynamicsRigid, false, JOC_k_WroteTranslation, 0},
        {PHY_k_DynamicsSecond, true, JOC_k_WroteTranslation, 0},
    };
    for (const Case& c : cases) {
        Rig r({{255, {0, 0, 0}}});
        PHY_st_DynamicsObject dynamics;
        std::memset(static_cast<void*>(&dynamics), 0, sizeof dynamics);
        void* joint = nullptr;
        dynamics.m_ucKind = c.kind;
        // Only the pointer to the joint table has to be set; the one joint in it is null.
        if (c.instances) dynamics.m_stState.m_ppvJoints = &joint;
        // The identity bit goes with the pointer set on the next line; both describe the object as
        // having dynamics.
        r.object.m_ulIdentity |= OBJ_k_Id_Dynamics;
        r.object.m_pstDynamics = &dynamics;
        r.MakeSet(1);
        r.Place(0, new FwProbe(0, 0, c.written, jocrig::Rotation(2, 0.0f, {1, 0, 0})));
        JOC_fn_vUpdateAll(0.1f);
        EXPECT_EQ(dynamics.m_stState.m_ucSnapPending, c.snap) << int(c.kind) << " " << c.instances << " " << int(c.written);
    }
}

// ---- Sets and their natives -----------------------------------------------------------------------

TEST_F(JointUpdate, DeletingASetClearsItsComponentAndReleasesWhatItHeld) {
    Rig target({{255, {0, 0, 0}}}), before({{255, {0, 0, 0}}});
    Rig r({{255, {0, 0, 0}}});
    // The second slot stays empty, so the deletion also has to pass over a null slot.
    r.MakeSet(2);
    auto* look = new JOC_cl_LookAt();
    // The rigs count from 100, so the look-at's hold on its target shows as 101.
    JOC_fn_vSetLookAtObject(look, 0, &target.object, false);
    r.Place(0, look);
    JOC_fn_vSetPrerequisite(r.Set(), &before.object);
    EXPECT_EQ(target.object.m_uwReferenceCount, 101);
    EXPECT_EQ(LiveSets(), 1u);
    // This one call has to clear the component's pointer, destroy the controller, which releases
    // its target, release the prerequisite and take the set out of the manager's table.
    JOC_fn_vDeleteComponentSet(r.Set());
    EXPECT_EQ(r.Component()->m_pvControllerSet, nullptr);
    EXPECT_EQ(target.object.m_uwReferenceCount, 100);
    EXPECT_EQ(before.object.m_uwReferenceCount, 100);
    EXPECT_EQ(LiveSets(), 0u);
    // The set native makes a fresh one afterwards.
    Call(&r.object, 0x9A6, {3});
    ASSERT_NE(r.Set(), nullptr);
    EXPECT_EQ(r.Set()->m_ucSlotCount, 3);
    EXPECT_EQ(LiveSets(), 1u);
}

TEST_F(JointUpdate, TheComponentsResetsAndTheRestartDeleteSets) {
    // The animation side deletes a set through its service table, so the joint module's function
    // is put in that table for this test.
    ACT_st_Services entries = ACT_g_stServices;
    entries.m_pfnDeleteControllerSet = &JOC_fn_vDeleteComponentSet;
    servicekit::Scoped<ACT_st_Services> scoped(ACT_g_stServices, ACT_k_stDefaultServices, entries);
    Rig target({{255, {0, 0, 0}}});
    Rig a({{255, {0, 0, 0}}}), b({{255, {0, 0, 0}}}), c({{255, {0, 0, 0}}});
    for (Rig* r : {&a, &b, &c}) {
        r->MakeSet(1);
        auto* look = new JOC_cl_LookAt();
        JOC_fn_vSetLookAtObject(look, 0, &target.object, false);
        r->Place(0, look);
    }
    // Three look-ats each hold the same target: 100 + 3.
    EXPECT_EQ(target.object.m_uwReferenceCount, 103);
    // The object leaves its world: its actions are reset.
    ACT_fn_vResetObjectActions(a.Component());
    EXPECT_EQ(a.Set(), nullptr);
    EXPECT_EQ(LiveSets(), 2u);
    EXPECT_EQ(target.object.m_uwReferenceCount, 102);
    // The world restart deletes the rest.
    JOC_fn_vDeleteAllControllerSets();
    EXPECT_EQ(b.Set(), nullptr);
    EXPECT_EQ(c.Set(), nullptr);
    EXPECT_EQ(LiveSets(), 0u);
    EXPECT_EQ(target.object.m_uwReferenceCount, 100);
    // A set the manager does not hold is still destroyed and freed.
    JOC_st_ControllerSet* loose = JOC_fn_pstNewControllerSet(nullptr);
    JOC_fn_vInitControllerSet(loose, &b.object, 2);
    JOC_fn_vDeleteControllerSet(JOC_g_pstManager, loose);
    EXPECT_EQ(LiveSets(), 0u);
}

TEST_F(JointUpdate, TheSetNativeTwiceLeavesOneRegisteredSet) {
    Rig r({{255, {0, 0, 0}}});
    Call(&r.object, 0x9A6, {4});
    JOC_st_ControllerSet* first = r.Set();
    // The words are the slot, the source, the destination and whether these two are given by
    // index. This gives the first set a controller that has to be destroyed with it.
    Call(&r.object, 0x9C0, {0, 0, 0, 1});
    // A second call replaces the set, and its slot count is the new one, not the larger of the
    // two.
    Call(&r.object, 0x9A6, {2});
    EXPECT_NE(r.Set(), nullptr);
    EXPECT_EQ(r.Set()->m_ucSlotCount, 2);
    EXPECT_EQ(LiveSets(), 1u) << "the first set was deleted, not left registered";
    FwApplied().clear();
    JOC_fn_vUpdateAll(0.1f);   // nothing reaches the freed set
    (void)first;
    // An object without an animation component gets none.
    OBJ_cl_GameObject bare;
    // All bytes are zero, so the object has no animation component to hang a set on.
    std::memset(static_cast<void*>(&bare), 0, sizeof bare);
    DBG_fn_vSetErrorsQuiet(true);
    Call(&bare, 0x9A6, {2});
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(LiveSets(), 1u);
}

TEST_F(JointUpdate, SlotsBeyondTheSetAreRefusedWithAMessage) {
    Rig r({{255, {0, 0, 0}}, {0, {0, 1, 0}}});
    // Four slots make 0 to 3 valid, so slot 4 in the rows below is the first one past the end.
    Call(&r.object, 0x9A6, {4});
    Call(&r.object, 0x9C0, {1, 0, 1, 1});
    ASSERT_NE(r.Set()->m_ppoSlots[1], nullptr);
    struct Case {
        uint16_t id;
        std::vector<AI_Word> args;
    };
    const Case cases[] = {
        {0x9C0, {300, 0, 1, 1}},         // low byte 44
        {0x9C0, {4, 0, 1, 1}},
        {0x9AB, {4, F(1.0f), F(0.0f)}},
        {0x9BD, {255, 1}},
        {0x9B3, {4, 0, 1, 0, 1}},
        {0x9C1, {4, 0, 1, 0, 1}},
        {0x9BB, {4, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        DBG_fn_vSetErrorsQuiet(true);
        // Call is given six words each time, so the shorter argument lists are filled up with
        // zeros.
        AI_Word args[AI_k_NativeMaxWords] = {};
        std::copy(c.args.begin(), c.args.end(), args);
        Call(&r.object, c.id, {args[0], args[1], args[2], args[3], args[4], args[5]});
        DBG_fn_vSetErrorsQuiet(false);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "slot")) << std::hex << c.id;
    }
    // The refused calls must leave the set as it was, with slot 1 still the only one filled.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r.Set()->m_ppoSlots[i] != nullptr, i == 1) << "slot " << i;
}

TEST_F(JointUpdate, WeightAndDisableNativesReachTheSlot) {
    Rig before({{255, {0, 0, 0}}});
    Rig r({{255, {0, 0, 0}}, {0, {0, 1, 0}}});
    Call(&r.object, 0x9A6, {2});
    // The last word is 0, so 100 and 101 are node ids that have to be looked up; they resolve to
    // bones 0 and 1.
    Call(&r.object, 0x9C0, {0, 100, 101, 0});   // by id: source node 0, destination node 1
    auto* copy = dynamic_cast<JOC_cl_CopyRot*>(r.Set()->m_ppoSlots[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_ucSource, 0);
    EXPECT_EQ(copy->m_ucDestination, 1);
    Call(&r.object, 0x9AB, {0, F(0.3f), F(0.0f)});
    EXPECT_FLOAT_EQ(copy->Weight(), 0.3f);
    Call(&r.object, 0x9BD, {0, 1});
    EXPECT_EQ(copy->m_ucFlags, JOC_k_CtlEnabled | JOC_k_CtlDisabled);
    // 0x100 has a low byte of 0, so it switches the controller back on, although the whole word is
    // not zero.
    Call(&r.object, 0x9BD, {0, 0x100});   // only the low byte counts
    EXPECT_EQ(copy->m_ucFlags, JOC_k_CtlEnabled);
    Call(&r.object, 0x9BD, {1, 1});       // an empty slot: nothing
    // The prerequisite word names a live object of the object table; any
    // other word (an address inside an object, a stack word) sets none.
    OBJ_cl_GameObject* live = OBJ_fn_poAllocGameObject();
    // Starting from 1, the hold taken by the set shows as 2 and its release as 1 again.
    live->m_uwReferenceCount = 1;
    Call(&r.object, 0x9C3, {P(live)});
    EXPECT_EQ(r.Set()->m_poPrerequisite, live);
    EXPECT_EQ(live->m_uwReferenceCount, 2);
    // The first of these words, which is refused, already clears the link to the live object, and
    // the two after it must leave it cleared.
    for (const AI_Word word : {P(reinterpret_cast<uint8_t*>(&before.object) + 8), AI_k_StackWordTag | 9u, 5u}) {
        Call(&r.object, 0x9C3, {word});
        EXPECT_EQ(r.Set()->m_poPrerequisite, nullptr) << word;
    }
    EXPECT_EQ(live->m_uwReferenceCount, 1);
    EXPECT_EQ(before.object.m_uwReferenceCount, 100);
    // The slot is given back only after the set has dropped its hold, so no prerequisite is left
    // pointing at it.
    OBJ_fn_vFreeSlotOfObject(live);
    // A creating native replaces what the slot held.
    Call(&r.object, 0x9C0, {0, 1, 0, 1});
    // The slot is read again because the controller behind the earlier pointer has been replaced.
    // Source 1 and destination 0 are the other way round from before, so the new one can be told
    // apart.
    EXPECT_EQ(dynamic_cast<JOC_cl_CopyRot*>(r.Set()->m_ppoSlots[0])->m_ucDestination, 0);
}

// ---- Compaction ------------------------------------------------------------------------------------

std::vector<Rig*> g_apoFwMovedRigs;

// The compaction calls this with no pointer to the test's data, so the rigs to be moved are handed
// over in a global.
void FwRelocateAll(uint32_t) {
    for (Rig* r : g_apoFwMovedRigs) r->Relocate();
    JOC_fn_vRelocateModule();
}

// The body is a function of its own so that its rigs are destroyed when it returns, before the
// module is stopped.
void FwCompactInScope(void* hole);

bool FwCompactAndCompare() {
    // The hole is taken before the module allocates anything, so that what is allocated afterwards
    // can move when the hole is closed.
    void* hole = compactionkit::takeCompactionHole();
    JOC_fn_vStartModule();
    FwCompactInScope(hole);
    JOC_fn_vStopModule();
    return true;
}

void FwCompactInScope(void* hole) {
    Rig target({{255, {0, 0, 0}}});
    Rig r(FwTree());
    // The target is moved off the bone's own place, so the look-at has a real direction to turn
    // to.
    target.world[0].T = {3.0f, 4.0f, 0.0f};
    auto* look = new JOC_cl_LookAt();
    look->m_ucBone = 1;
    // With no blend time the full weight applies at once, and both updates therefore run with the
    // same weight.
    look->SetWeight(1.0f, 0.0f);
    JOC_fn_vSetLookAtObject(look, 0, &target.object, false);
    r.MakeSet(3);
    // Slot 1 is left empty, so the relocation also meets a null slot between two filled ones.
    r.Place(0, look);
    r.Place(2, new JOC_cl_CopyRot(4, 1));
    // The pose is saved before the first update, because that update changes the bones in place.
    const std::vector<MATH_st_Matrix> rest = r.bones;
    JOC_fn_vUpdateAll(0.1f);
    const std::vector<MATH_st_Matrix> expected = r.bones;

    g_apoFwMovedRigs = {&r, &target};
    // These old addresses are only compared with the new ones. After the move they must not be
    // followed.
    const void* oldManager = JOC_g_pstManager;
    const void* oldSet = r.Set();
    const void* oldLook = look;
    compactionkit::compactThroughHole(hole, &FwRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;
    KIT_CHECK(JOC_g_pstManager != oldManager, "the manager moved");
    KIT_CHECK(r.Set() != oldSet, "the set moved and the component follows it");
    KIT_CHECK(JOC_g_pstManager->m_stSets.m_ppvData[0] == r.Set(), "the table follows the set");
    // The cast goes through the moved object's virtual table, so it succeeds only if the
    // controller is still whole at its new address.
    auto* moved = dynamic_cast<JOC_cl_LookAt*>(r.Set()->m_ppoSlots[0]);
    KIT_CHECK(moved != nullptr && moved != oldLook, "the controller moved and is still a look-at");
    KIT_CHECK(moved && moved->m_apoTargets[0] == &target.object, "its target is kept");
    // The same start pose is put back, so the second update must give the same bones if the
    // relocated pointers lead to the same data.
    r.bones = rest;
    JOC_fn_vUpdateAll(0.1f);
    for (size_t i = 0; i < expected.size(); ++i)
        KIT_CHECK(jocrig::MaxDifference(r.bones[i], expected[i]) < 1e-6f, "the same bones after the move");
}

TEST(JointCompaction, MovesTheManagerSetsAndControllers) {
    // The child starts the module itself, so it must not already be running here.
    ASSERT_EQ(JOC_g_pstManager, nullptr);
    // The compaction runs in a child process, so the moved heap and the changed services do not
    // reach the other tests.
    KIT_EXPECT_PASSES_IN_CHILD(FwCompactAndCompare);
}

}  // namespace
}  // namespace fwtest
