// Binding the tracks that name something of the object other than its root,
// bones and attachments: tagged skeleton entries, morph targets of a model
// element, the visual's per-element entries, components of the effect set,
// and what the morph and effect tracks then give when they are evaluated.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/game/animation/detail/ACT_SequencePlayer.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/engine/game/animation/PoseTestKit.h"

namespace {

using namespace posekit;

constexpr uint8_t kBkNone = ACT_k_NoSlot;
constexpr uint32_t kBkMissing = 0x999;

// Track order of the animation every case binds.
enum BkTrack : uint32_t {
    kBkTagged,          // kind 3, tagged entry 2
    kBkTaggedMissing,   // kind 3, no such entry
    kBkMorph,           // kind 5, element 1 with morph targets
    kBkMorphMissing,    // kind 5, no such element
    kBkEntries,         // kind 6, one channel per visual entry
    kBkEffect,          // kind 7, component 1
    kBkEffectMissing,   // kind 7, no such component
    kBkElement,         // kind 8, element 2
    kBkTrackCount
};

// A skeleton with three tagged entries, a model of three elements (element
// 1's mesh has morph targets with parameter ids 0xA1 to 0xA3), an effect set
// of three components, and step inputs naming them.
struct BkObject {
    SkeletonPtr skel = skeleton({{10}, {11, 0}});
    GRO_st_Model* model = GRO_fn_pstCreateModel(3);
    GFX_st_EffectSet* effects = GFX_fn_pstCreateEffectSet(3);
    ACT_st_StepInputs inputs{};

    BkObject() {
        skel->m_ucEntryCount = 3;
        for (uint32_t i = 0; i < 3; ++i) {
            skel->m_astEntries[i].m_ulId = 0x300 + i;
            model->pstElements()[i].m_ulElementId = 0x500 + i;
            effects->m_ppstComponents[i]->m_ulId = 0x700 + i;
        }
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(0);
        mesh->m_pstMorphTargets = GRO_fn_pstCreateMorphTargetSet(3, 0);
        for (uint32_t t = 0; t < 3; ++t) mesh->m_pstMorphTargets->m_astTargets[t].m_ulKey = 0xA1 + t;
        GRO_fn_vAddMeshRef(mesh);
        model->pstElements()[1].m_pstMesh = mesh;
        GRO_fn_vAddModelRef(model);
        inputs.m_ucAnimated = 1;
        inputs.m_ucHasVisual = 1;
        inputs.m_ucElementCount = 3;
        inputs.m_pstSkeleton = skel.get();
        inputs.m_pstModel = model;
        inputs.m_pstEffectSet = effects;
    }
    ~BkObject() {
        GRO_fn_vReleaseModel(model);
        GFX_fn_vDestroyEffectSet(effects);
    }
};

PkAnimPtr bkAnimation() {
    const Bytes none;   // a channel without a curve
    return animation(2, {
        {0x302, ACT_k_TrackSkeletonExtra, {{ACT_k_ChannelTranslation, constantVector({1, 1, 1})}}},
        {kBkMissing, ACT_k_TrackSkeletonExtra, {{ACT_k_ChannelTranslation, constantVector({1, 1, 1})}}},
        {0x501, ACT_k_TrackMorph, {{0xA3, constant(0.5f)}, {0xA2, none}, {0xA1, constant(0.25f)}, {0xB0, constant(1.0f)}}},
        {kBkMissing, ACT_k_TrackMorph, {{0xA1, constant(0.5f)}}},
        {0, ACT_k_TrackVisualEntry, {{0x502, constant(0.5f)}, {kBkMissing, constant(0.5f)}}},
        {0x701, ACT_k_TrackEffect, {{ACT_k_ChannelTranslation, constantVector({4, 5, 6})}}},
        {kBkMissing, ACT_k_TrackEffect, {{ACT_k_ChannelTranslation, constantVector({4, 5, 6})}}},
        {0x502, ACT_k_TrackElement, {{ACT_k_ChannelTranslation, constantVector({1, 2, 3})}}},
    });
}

PlayStatePtr bkBind(const ACT_st_Animation* a, const ACT_st_StepInputs* inputs) {
    PlayStatePtr p(ACT_fn_pNewPlayState(a));
    ACT_fn_vPrepareTrackMap(a, p.get());
    ACT_fn_vBindTracks(p.get(), a, inputs);
    return p;
}

uint8_t bkChannelTarget(const ACT_st_Animation* a, uint32_t track, uint32_t channel) {
    return static_cast<uint8_t>(a->Tracks()[track]->Channels()[channel].m_ulBinding & 0xFF);
}

TEST(BindingKinds, TargetsByWhatTheObjectHas) {
    struct Case {
        const char* name;
        bool visual, effectSet;
        uint8_t targets[kBkTrackCount];
    };
    const Case cases[] = {
        {"everything", true, true, {2, kBkNone, 1, kBkNone, kBkNone, 1, kBkNone, 2}},
        // Kinds 3, 5, 6 and 8 need a visual; effects only the effect set.
        {"no visual", false, true, {kBkNone, kBkNone, kBkNone, kBkNone, kBkNone, 1, kBkNone, kBkNone}},
        {"no effect set", true, false, {2, kBkNone, 1, kBkNone, kBkNone, kBkNone, kBkNone, 2}},
    };
    for (const Case& c : cases) {
        BkObject o;
        if (!c.visual) {
            o.inputs.m_ucHasVisual = 0;
            o.inputs.m_pstSkeleton = nullptr;
        }
        if (!c.effectSet) o.inputs.m_pstEffectSet = nullptr;
        PkAnimPtr a = bkAnimation();
        ASSERT_NE(a, nullptr);
        PlayStatePtr p = bkBind(a.get(), &o.inputs);
        for (uint32_t t = 0; t < kBkTrackCount; ++t) EXPECT_EQ(targetOf(p.get(), t), c.targets[t]) << c.name << " track " << t;
    }
}

TEST(BindingKinds, ChannelTargetsOfMorphAndEntryTracks) {
    BkObject o;
    PkAnimPtr a = bkAnimation();
    ASSERT_NE(a, nullptr);
    PlayStatePtr p = bkBind(a.get(), &o.inputs);
    const struct {
        uint32_t track, channel;
        uint8_t target;
    } cases[] = {
        {kBkMorph, 0, 2},       // parameter id 0xA3 is the element's third morph target
        {kBkMorph, 1, 1},       // looked up whether or not the channel has a curve
        {kBkMorph, 2, 0},
        {kBkMorph, 3, 0xFF},    // not among the element's parameter ids
        {kBkEntries, 0, 2},     // the visual's entry of element 0x502
        {kBkEntries, 1, 0xFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bkChannelTarget(a.get(), c.track, c.channel), c.target) << c.track << "/" << c.channel;

    // An object without the element (nor a visual) binding the same shared
    // animation leaves the words the first object wrote.
    BkObject bare;
    bare.inputs.m_ucHasVisual = 0;
    bare.inputs.m_pstSkeleton = nullptr;
    PlayStatePtr q = bkBind(a.get(), &bare.inputs);
    for (const auto& c : cases)
        EXPECT_EQ(bkChannelTarget(a.get(), c.track, c.channel), c.target) << "after a bare object, " << c.track;
}

TEST(BindingKinds, MorphAndEffectTracksPlayOnceBound) {
    BkObject o;
    PkAnimPtr a = bkAnimation();
    ASSERT_NE(a, nullptr);
    PlayStatePtr p = bkBind(a.get(), &o.inputs);
    WorkspacePtr ws = workspace(o.skel.get());
    ws->m_stInputs = o.inputs;
    ACT_st_Pose& pose = ws->m_stLayer;
    ACT_fn_vResetPose(&pose);
    ACT_fn_vEvaluateAnimation(ws.get(), &pose, a.get(), p.get());

    // Morph list of element 1: target 2 (0.5), then target 0 carrying the
    // curveless channel before it (span 2, 0.25); the unknown id is skipped.
    EXPECT_TRUE(pose.m_ulFlags & ACT_k_PoseHasMorphs);
    const ACT_st_MorphList& list = pose.m_astMorphs[1];
    ASSERT_EQ(list.m_ucCount, 2);
    EXPECT_EQ(list.m_aucTarget[0], 2);
    EXPECT_EQ(list.m_aucSpan[0], 1);
    EXPECT_FLOAT_EQ(list.m_afValue[0], 0.5f);
    EXPECT_EQ(list.m_aucTarget[1], 0);
    EXPECT_EQ(list.m_aucSpan[1], 2);
    EXPECT_FLOAT_EQ(list.m_afValue[1], 0.25f);
    for (uint32_t i = 0; i < ACT_k_PoseMorphLists; ++i) {
        if (i == 1) continue;
        EXPECT_EQ(pose.m_astMorphs[i].m_ucCount, 0) << i;
    }

    // The effect track drives the slot of component 0x701 only.
    const ACT_st_EffectSlot& e = pose.m_astEffects[1];
    ASSERT_TRUE(e.m_ulFlags & ACT_k_EffectTranslation);
    EXPECT_FLOAT_EQ(e.m_stTranslation.y, 5.0f);
    for (uint32_t i = 0; i < ACT_k_PoseEffects; ++i) {
        if (i == 1) continue;
        EXPECT_EQ(pose.m_astEffects[i].m_ulFlags, 0u) << i;
    }
}

TEST(BindingKinds, EffectSlotsEndAtThePoseLimit) {
    // A component past the pose's 64 effect slots has no slot to drive.
    BkObject o;
    GFX_fn_vSetEffectComponentCount(o.effects, 70);
    o.effects->m_ppstComponents[64]->m_ulId = 0x7AA;
    o.effects->m_ppstComponents[63]->m_ulId = 0x7BB;
    PkAnimPtr a = animation(2, {{0x7AA, ACT_k_TrackEffect, {{ACT_k_ChannelTranslation, constantVector({1, 1, 1})}}},
                                {0x7BB, ACT_k_TrackEffect, {{ACT_k_ChannelTranslation, constantVector({1, 1, 1})}}}});
    ASSERT_NE(a, nullptr);
    PlayStatePtr p = bkBind(a.get(), &o.inputs);
    EXPECT_EQ(targetOf(p.get(), 0), kBkNone);
    EXPECT_EQ(targetOf(p.get(), 1), 63);
}

TEST(BindingKinds, ASequenceAnimationBindsTheObjectsElementsAndEffects) {
    // A sequence atom plays an animation outside a frame step: the binding
    // reads the model and the effect set from the object itself.
    BkObject o;
    GFX_st_Visual* visual = GFX_fn_pstCreateVisual();
    GFX_fn_vSetVisualModel(visual, o.model);
    OBJ_st_Extended extended{};
    extended.pstEffectSet = o.effects;
    OBJ_cl_GameObject object{};
    object.m_ulIdentity = OBJ_k_Id_Visual | OBJ_k_Id_Extended | OBJ_k_Id_EffectSet;
    object.m_pstVisual = visual;
    object.m_pstExtended = &extended;
    PkAnimPtr a = bkAnimation();
    ASSERT_NE(a, nullptr);
    ACT_st_SequencePlayer* player = nullptr;
    ACT_fn_vPlaySequenceAnimation(&player, a.get(), &object, 0.0f);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(BAS_fn_ulGetCount(&player->stLayers), 1u);
    const ACT_st_PlayState* p = BAS_fn_pGetElement(&player->stLayers, 0)->pstPlayState;
    EXPECT_EQ(targetOf(p, kBkMorph), 1);
    EXPECT_EQ(targetOf(p, kBkEffect), 1);
    EXPECT_EQ(targetOf(p, kBkElement), 2);
    ACT_fn_vDeleteSequencePlayer(&player);
    GFX_fn_vDestroyVisual(visual);
}

}  // namespace
