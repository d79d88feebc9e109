// Writing the output pose to the object: root outputs and extra transforms
// of the component, bone matrices and morph entries of the visual, and the
// end-of-frame release flush.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_PoseOutput.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/game/animation/PoseTestKit.h"

namespace {

using namespace posekit;

// Each test builds its own fixture, so nothing carries over between cases. The object, component
// and view refer to each other by raw address, so a fixture must stay where it was built; a copied
// one would still point into the original.
struct OutputFixture {
    ACT_st_AnimComponent component{};
    OBJ_cl_GameObject object{};
    MATH_st_Matrix objectMatrix = MATH_g_stIdentityMatrix;
    ACT_st_AnimView view{};
    WorkspacePtr ws = workspace();

    OutputFixture() {
        component.m_fSpeed = 1.0f;
        component.m_uwStateFlags = ACT_k_StateAnimated;
        object.m_pvTransform = &objectMatrix;
        view.m_pvObject = &object;
        view.m_pstComponent = &component;
        // The binding is done here for a view with no visual, model or skeleton. Tests that add
        // one of these to the view bind again before they apply the pose.
        ACT_fn_vBindWorkspaceContext(&view, ws.get());
    }
    ACT_st_RootSlot& root() { return ws->m_stOutput.m_stRoot; }
};

TEST(PoseOutput, RootOutputsAndVelocities) {
    struct Case {
        const char* name;
        float step;
        bool fullMatrix;
        MATH_st_Vector velocity;
    };
    const Case cases[] = {
        {"a paused object has no velocity", 0.0f, false, {0, 0, 0}},
        {"the root's own frame", 0.5f, false, {2, 0, 0}},
        {"turned by the object's matrix", 0.5f, true, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        OutputFixture f;
        f.ws->m_stInputs.m_fStepTime = c.step;
        if (c.fullMatrix) {
            f.object.m_ulIdentity |= OBJ_k_Id_Matrix;
            const MATH_st_Quaternion turn = aboutZ(3.14159265f / 2);
            MATH_fn_vQuaternionToMatrix(&f.objectMatrix, &turn, 1);
        }
        // The first rotation is the root's orientation, checked through the axis rows. The second,
        // 0.1 radians about z, feeds only the angular velocity.
        f.root() = {{3, 4, 5}, ACT_k_RootTranslation | ACT_k_RootRotation, aboutZ(3.14159265f / 2), aboutZ(0.1f),
                    {1, 0, 0}};
        ACT_fn_vOutputRootAndAttachments(f.ws.get());
        // The root translation and axes are expected to be the same in all three cases; step time
        // and object matrix affect only the velocities.
        EXPECT_FLOAT_EQ(f.component.m_stRootTranslation.y, 4.0f) << c.name;
        EXPECT_NEAR(f.component.m_stRootAxis1.x, -1.0f, 1e-6f) << c.name;   // row 1 of a quarter turn about z
        EXPECT_NEAR(f.component.m_stRootAxis2.z, 1.0f, 1e-6f) << c.name;
        EXPECT_NEAR(f.component.m_stLinearVelocity.x, c.velocity.x, 1e-5f) << c.name;
        EXPECT_NEAR(f.component.m_stLinearVelocity.y, c.velocity.y, 1e-5f) << c.name;
        // Unlike the linear velocity, the expected spin is not divided by the step; the step
        // matters here only when it is zero. The object's turn is about z as well, so it leaves
        // the z component unchanged.
        const float spin = c.step == 0.0f ? 0.0f : 0.1f * ACT_k_AngularVelocityFactor;
        EXPECT_NEAR(f.component.m_stAngularVelocity.z, spin, 1e-4f) << c.name;
    }
}

TEST(PoseOutput, NoRootFlagsAndExtraTransforms) {
    OutputFixture f;
    // The nines are stale data. Reading zero afterwards proves that a root without flags is
    // written out as identity instead of being skipped.
    f.component.m_stRootTranslation = {9, 9, 9};
    ACT_st_AttachSlot& a = f.ws->m_stOutput.m_astAttachments[2];
    a.m_stTranslation = {1, 2, 3};
    // Only the translation is flagged, so the rows of the resulting matrix must come out as
    // identity.
    a.m_ulFlags = ACT_k_AttachTranslation;
    f.component.m_astExtraTransforms[5].T = {7, 7, 7};
    ACT_fn_vApplyPose(f.ws.get());
    EXPECT_FLOAT_EQ(f.component.m_stRootTranslation.x, 0.0f);
    EXPECT_FLOAT_EQ(f.component.m_stRootAxis1.y, 1.0f);
    EXPECT_FLOAT_EQ(f.component.m_stRootAxis2.z, 1.0f);
    const MATH_st_Matrix& m = f.component.m_astExtraTransforms[2];
    EXPECT_FLOAT_EQ(m.X.x, 1.0f);
    EXPECT_FLOAT_EQ(m.Y.y, 1.0f);
    EXPECT_FLOAT_EQ(m.T.z, 3.0f);
    EXPECT_FLOAT_EQ(m.Tw, 1.0f);
    EXPECT_FLOAT_EQ(f.component.m_astExtraTransforms[5].T.x, 0.0f);   // every slot is rewritten
}

TEST(PoseOutput, BoneMatrices) {
    OutputFixture f;
    // Bone 0 has no parent (0xFF), bones 1 and 3 hang from bone 0, and bone 2 hangs from bone 1.
    // The vectors are rest offsets from the parent, and the 0x2 on bone 3 keeps it at rest
    // whatever the pose holds.
    SkeletonPtr skel = skeleton({{1, 0xFF, {0, 0, 1}}, {2, 0, {1, 0, 0}}, {3, 1, {0, 1, 0}}, {4, 0, {0, 0, 2}, {0, 0, 0, 1}, 0x2}});
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    f.view.m_pstVisual = visual;
    f.view.m_pstSkeleton = skel.get();
    ACT_fn_vBindWorkspaceContext(&f.view, f.ws.get());
    ACT_st_Pose& pose = f.ws->m_stOutput;
    pose.m_astBones[1] = {{2, 1, 1}, ACT_k_BoneScale | ACT_k_BoneTranslation, {0, 0, 0, 1}, {5, 0, 0}, 1.0f};
    // This offset of 3 must not show up: the mask set below sends bone 2 back to its rest offset
    // of 1.
    pose.m_astBones[2] = {{1, 1, 1}, ACT_k_BoneTranslation, {0, 0, 0, 1}, {0, 3, 0}, 1.0f};
    pose.m_astBones[3] = {{1, 1, 1}, ACT_k_BoneTranslation, {0, 0, 0, 1}, {9, 9, 9}, 1.0f};
    f.ws->m_stInputs.m_aulBoneMask[0] = 0x4;   // bone 2 below its level of detail: rest
    ACT_fn_vApplyPose(f.ws.get());

    ASSERT_NE(visual->m_pstInstance, nullptr);
    ASSERT_EQ(visual->m_pstInstance->m_ucBoneCount, 4);
    const MATH_st_Matrix* bones = visual->m_pstInstance->m_pstBones;
    // The pose gives bone 0 nothing, so it keeps its rest offset, which its children then build
    // on.
    EXPECT_FLOAT_EQ(bones[0].T.z, 1.0f);
    // Bone 1 at (5, 0, 0) from its parent; its scale doubles its row 0 only.
    EXPECT_FLOAT_EQ(bones[1].T.x, 5.0f);
    EXPECT_FLOAT_EQ(bones[1].X.x, 2.0f);
    EXPECT_FLOAT_EQ(bones[1].Y.y, 1.0f);
    // Bone 2, masked: its rest translation, from the unscaled parent.
    EXPECT_FLOAT_EQ(bones[2].T.x, 5.0f);
    EXPECT_FLOAT_EQ(bones[2].T.y, 1.0f);
    // The parent's scale of 2 is not passed down; otherwise this would be 2.
    EXPECT_FLOAT_EQ(bones[2].X.x, 1.0f);
    // Bone 3 is never animated: rest.
    EXPECT_FLOAT_EQ(bones[3].T.z, 3.0f);
    EXPECT_EQ(visual->m_pstInstance->m_ulFlags, 0u);
    EXPECT_TRUE(f.component.m_ucOutputFlags & ACT_k_OutputBones);

    // Not animated this frame: the bone matrices stay, the entry list empties.
    const MATH_st_Matrix kept = bones[1];
    f.component.m_uwStateFlags = 0;
    // A changed pose makes a wrongly repeated write visible, as x would become 50 instead of
    // staying 5.
    pose.m_astBones[1].m_stTranslation = {50, 0, 0};
    visual->m_pstInstance->m_ucEntriesUsed = 0;
    GFX_st_InstanceEntry e{1, 0, 1, 0, 0};
    // One entry is put in by hand, so the zero count below can only come from the pose being
    // applied.
    GFX_fn_bAppendInstanceEntry(visual->m_pstInstance, &e);
    ACT_fn_vApplyPose(f.ws.get());
    EXPECT_FLOAT_EQ(visual->m_pstInstance->m_pstBones[1].T.x, kept.T.x);
    EXPECT_EQ(visual->m_pstInstance->m_ucEntriesUsed, 0);
    GFX_fn_vDestroyVisual(visual);
}

TEST(PoseOutput, VisualElements) {
    OutputFixture f;
    GRO_st_Model* model = GRO_fn_pstCreateModel(3);
    model->pstElements()[1].m_ulMeshFlags = 0x20;   // its weight is not animated
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    GFX_fn_vSetVisualModel(visual, model);
    f.view.m_pstVisual = visual;
    f.view.m_pstModel = model;
    ACT_fn_vBindWorkspaceContext(&f.view, f.ws.get());
    ACT_st_Pose& pose = f.ws->m_stOutput;
    pose.m_ulFlags = ACT_k_PoseElementWeightBelowOne | ACT_k_PoseElementAnimated | ACT_k_PoseHasMorphs;
    // A weight of 0.5 becomes a fade byte of 127: 0.5 * 255 is 127.5, cut down and not rounded up.
    for (uint32_t j = 0; j < 3; ++j) pose.m_astElements[j].m_fWeight = 0.5f;
    pose.m_astElements[0].m_ulFlags = ACT_k_ElementAnimated | ACT_k_ElementScale | ACT_k_ElementTranslation;
    pose.m_astElements[0].m_stScale = {3, 1, 1};
    pose.m_astElements[0].m_stTranslation = {0, 0, 4};
    // Inserting at the current count appends, so going from 6 down to 1 leaves the list ordered
    // from the highest target to the lowest.
    for (uint8_t t = 6; t >= 1; --t) ACT_fn_vInsertMorph(&pose.m_astMorphs[2], pose.m_astMorphs[2].m_ucCount, t, 1, 0.5f);
    ACT_fn_vApplyPose(f.ws.get());

    GFX_st_VisualInstance* r = visual->m_pstInstance;
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->m_pstFades, nullptr);
    EXPECT_EQ(r->m_pstFades[0].ucFadeA, 127);
    EXPECT_EQ(r->m_pstFades[2].ucFadeA, 127);
    EXPECT_EQ(r->m_pstFades[1].ucFadeA, 255);   // protected by its model flag
    ASSERT_NE(r->m_pstElementMatrices, nullptr);
    EXPECT_FLOAT_EQ(r->m_pstElementMatrices[0].X.x, 3.0f);
    EXPECT_FLOAT_EQ(r->m_pstElementMatrices[0].T.z, 4.0f);
    EXPECT_FLOAT_EQ(r->m_pstElementMatrices[1].X.x, 1.0f);
    // Six items: a header counting four, then the four of highest target.
    ASSERT_EQ(r->m_ucEntriesUsed, 5);
    // The header names the element, 2, and how many entries follow it. Those hold targets 6, 5, 4
    // and 3, each weighing 0.5 * 8192 = 4096; targets 2 and 1 are dropped.
    EXPECT_EQ(r->m_pstEntries[0].ucFirst, 2);
    EXPECT_EQ(r->m_pstEntries[0].ucThird, 4);
    EXPECT_EQ(r->m_pstEntries[1].ucThird, 6);
    EXPECT_EQ(r->m_pstEntries[1].uwValue, 4096);
    EXPECT_EQ(r->m_pstEntries[4].ucThird, 3);

    // Without a weight below one every element is fully shown, the protected one too.
    r->m_pstFades[1].ucFadeA = 9;
    // The weights of 0.5 and the six morph items are still in the pose. With the pose flags
    // cleared, neither may have any effect.
    pose.m_ulFlags = 0;
    ACT_fn_vApplyPose(f.ws.get());
    for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(r->m_pstFades[j].ucFadeA, 255) << j;
    EXPECT_EQ(r->m_ucEntriesUsed, 0);
    GFX_fn_vDestroyVisual(visual);
}

// A weight of 1 is stored as 8192. A span of 3 ending at target 7 covers 5, 6 and 7, and a
// positive value is multiplied by the span: 0.5 * 3 = 1.5 lies halfway from 5 to 6, while 0.2 * 3
// = 0.6 lies between the base shape, 0, and 5. A negative value is not multiplied: -0.5 gives
// -4096 towards the first target.
TEST(PoseOutput, MorphEntries) {
    struct Case {
        const char* name;
        uint8_t target, span;
        float value;
        uint8_t from, to;
        int16_t weight;
    };
    const Case cases[] = {
        {"between two targets", 7, 3, 0.5f, 5, 6, 4096},
        {"from the base shape", 7, 3, 0.2f, 0, 5, 4915},
        {"at the last target", 7, 3, 1.0f, 6, 7, 8192},
        {"a single target, negative", 4, 1, -0.25f, 0, 4, -2048},
        {"negative over a span", 7, 3, -0.5f, 0, 5, -4096},
        {"far past the 16-bit range saturates", 2, 1, 100.0f, 0, 2, 32767},
    };
    for (const Case& c : cases) {
        ACT_st_MorphList list{};
        ACT_fn_vInsertMorph(&list, 0, c.target, c.span, c.value);
        ACT_st_MorphEntry e{};
        ASSERT_EQ(ACT_fn_ulMorphListEntries(&list, &e, 1), 1u) << c.name;
        EXPECT_EQ(e.m_ucFrom, c.from) << c.name;
        EXPECT_EQ(e.m_ucTo, c.to) << c.name;
        EXPECT_EQ(e.m_wWeight, c.weight) << c.name;
    }
    // Items of value 0 give no entry; at most four are written.
    ACT_st_MorphList list{};
    for (uint8_t t = 6; t >= 1; --t) ACT_fn_vInsertMorph(&list, list.m_ucCount, t, 1, 0.5f);
    ACT_fn_vInsertMorph(&list, list.m_ucCount, 0, 1, 0.0f);
    ACT_st_MorphEntry out[ACT_k_OutputMorphEntries];
    // The result counts the items that have a value, not the entries written, so it can exceed the
    // array's size. A caller must limit it before looping over the output.
    EXPECT_EQ(ACT_fn_ulMorphListEntries(&list, out, ACT_k_OutputMorphEntries), 6u);
    EXPECT_EQ(out[0].m_ucTo, 6);
    EXPECT_EQ(out[3].m_ucTo, 3);
}

TEST(PoseOutput, ReleaseFlush) {
    PkAnimPtr a = animation(2, {});
    SetBlock set = setOf({{a.get()}});
    // Starting at 5 keeps the count above zero through both releases, so the set can still be read
    // afterwards.
    set.set()->m_uwReferenceCount = 5;
    WorkspacePtr ws = workspace();
    ACT_st_AnimSet* s = set.set();
    // The list stores the pointer itself, so the address of the pointer variable is passed.
    // Pushing it twice stands for two separate references to give back.
    BAS_fn_ulPushValue(&ws->m_stPendingReleases, &s);
    BAS_fn_ulPushValue(&ws->m_stPendingReleases, &s);
    ACT_fn_vFlushReleaseList(ws.get());
    EXPECT_EQ(set.set()->m_uwReferenceCount, 3);   // listed twice, released twice
    EXPECT_EQ(BAS_fn_ulGetCount(&ws->m_stPendingReleases), 0u);
    EXPECT_GT(ws->m_stPendingReleases.m_ulCapacity, 0u);   // the storage stays for the next frame
}

}  // namespace
