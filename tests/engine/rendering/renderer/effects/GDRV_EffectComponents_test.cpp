// The effect components' draws: which kind list or queue a component goes
// to, when the particle state block is applied, the lights and fog an effect
// draw hands the shader, trails from the shared stream, and the matrix of a
// mesh particle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "engine/rendering/renderer/detail/GDRV_EffectComponents.h"
#include "engine/rendering/renderer/detail/PAR_EffectMeshDraw.h"
#include "engine/rendering/shaders/SHD.h"
#include "tests/engine/rendering/renderer/RendererKit.h"
#include "tests/engine/rendering/renderer/draws/ElementDrawKit.h"

namespace {

// An emitter component over records of the test's own (the dispatch only
// asks that a buffer exists).
struct Emitter {
    PAR_st_EffectParticleParams params{};
    PAR_st_EffectEmitter emitter{};
    GFX_st_EffectComponent component{};
    uint8_t records[4 * PAR_k_RecordBytes96] = {};

    // The pointers lead into this same object: component to emitter, emitter to params and
    // records. An Emitter must therefore stay where it is and outlive the dispatches and draws
    // that use it; a copy would point back at the first one. A draw index of -1 means it has no
    // stream entry this frame.
    explicit Emitter(uint8_t renderKind = PAR_k_RenderPoints, uint8_t blend = PAR_k_BlendAdd) {
        params.m_ucRenderKind = renderKind;
        params.m_ucBlendMode = blend;
        params.m_fIntensity = 1.0f;
        emitter.m_pstParams = &params;
        emitter.m_pvBuffer = records;
        emitter.m_uwLiveCount = 1;
        emitter.m_fAlpha = 1.0f;
        emitter.m_fScale = 1.0f;
        emitter.m_sDrawIndex = -1;
        component.m_ulKind = GFX_k_FxKindParticles;
        component.m_pvPayload = &emitter;
    }
};

// A trail component whose payload points at the trail beside it, so it must not be copied or moved
// either. One pool and no finished flag get it dispatched; with every draw index at -1 it has
// nothing to draw until a test assigns entries.
struct Trail {
    TRL_st_Trail trail{};
    GFX_st_EffectComponent component{};

    explicit Trail(uint8_t flags = 0) {
        trail.m_ucFlags = flags;
        trail.m_ucPoolCount = 1;
        trail.m_fIntensity = 1.0f;
        for (int16_t& index : trail.m_awDrawIndex) index = -1;
        component.m_ulKind = GFX_k_FxKindTrail;
        component.m_pvPayload = &trail;
    }
};

// An effect set over the given components (not owned).
struct Set {
    GFX_st_EffectSet set{};
    std::vector<GFX_st_EffectComponent*> components;

    // The set points into the vector's storage, so components must not grow once the constructor
    // is done. The count is narrowed to a byte, which caps a set at 255 components.
    Set(std::initializer_list<GFX_st_EffectComponent*> list, float strength = 1.0f, uint32_t flags = 0)
        : components(list) {
        set.m_fStrength = strength;
        set.m_ulFlags = flags;
        set.m_ucComponentCount = static_cast<uint8_t>(components.size());
        set.m_ppstComponents = components.data();
    }
    ~Set() { BAS_fn_vFreeArray(&set.m_stKeys); }
    void light(LIG_st_Light* l) { BAS_fn_ulPushValue(&set.m_stKeys, &l); }
};

// Fixture that follows a component from dispatch to its destination: view() hands sets to the
// dispatcher, list() and queue() read back where their components went, and the constant and state
// readers show what a draw left on the device.
class EffectDraws : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        device = GDRV_g_pstDriver->m_pstDevice;
    }
    void TearDown() override {
        // The entries point at Set objects local to the test body, which are gone by now, so they
        // are cleared before anything else runs. The streams are released here too in case an
        // ASSERT ended a test before it did so itself.
        BAS_fn_vClearArray(&context->m_stEffectVisuals);
        TRL_fn_vReleaseTrailBuffers();
        PAR_fn_vReleaseEffectStreams();
        RendererTest::TearDown();
    }
    // Replaces the view's effect sets and dispatches them. Queue 0 is emptied here, but the kind
    // lists are not: the dispatch has to reset those itself, as tests that call this twice rely
    // on.
    void view(std::initializer_list<Set*> sets) {
        BAS_fn_vClearArray(&context->m_stEffectVisuals);
        for (Set* s : sets) {
            void* entry = &s->set;
            BAS_fn_ulPushValue(&context->m_stEffectVisuals, &entry);
        }
        BAS_fn_vClearArray(&context->m_astRenderQueue[0]);
        GDRV_fn_vDispatchEffectComponents(context);
    }
    std::vector<GFX_st_EffectComponent*> list(uint32_t k) const {
        std::vector<GFX_st_EffectComponent*> out;
        for (uint32_t i = 0; i < context->m_astKindLists[k].m_ulCount; ++i)
            out.push_back(static_cast<GFX_st_EffectComponent*>(BAS_fn_pGetElement(&context->m_astKindLists[k], i)->m_pvComponent));
        return out;
    }
    std::vector<GFX_st_EffectComponent*> queue() const {
        std::vector<GFX_st_EffectComponent*> out;
        const GDRV_st_RenderQueue* q = &context->m_astRenderQueue[0];
        for (uint32_t i = 0; i < q->m_ulCount; ++i) {
            const GDRV_st_RenderQueueEntry* e = &BAS_fn_pGetData(q)[i];
            EXPECT_EQ(e->m_ucKind, 1);
            out.push_back(static_cast<GFX_st_EffectComponent*>(e->m_pvComponent));
        }
        return out;
    }
    std::array<int, 4> intConstant(uint32_t r) const {
        std::array<int, 4> v{};
        device->GetVertexShaderConstantI(r, v.data(), 1);
        return v;
    }
    std::array<float, 4> floatConstant(uint32_t r) const {
        std::array<float, 4> v{};
        device->GetVertexShaderConstantF(r, v.data(), 1);
        return v;
    }
    DWORD zWrite() const {
        DWORD v = 0xFFFFFFFF;
        device->GetRenderState(D3DRS_ZWRITEENABLE, &v);
        return v;
    }
    using Components = std::vector<GFX_st_EffectComponent*>;
    IDirect3DDevice9* device = nullptr;
};

// Set strength and emitter alpha are each held against 0.0001, and the limit itself passes:
// 0.00009 in either one is enough to drop the emitter.
TEST_F(EffectDraws, FaintSetsAndEmittersAreNotDispatched) {
    struct Case {
        float strength, alpha;
        bool dispatched;
    } cases[] = {{0.00009f, 1.0f, false}, {0.0001f, 1.0f, true}, {1.0f, 0.0001f, true}, {1.0f, 0.00009f, false}};
    for (const Case& c : cases) {
        Emitter e(PAR_k_RenderPoints, PAR_k_BlendAlphaTested);
        e.emitter.m_fAlpha = c.alpha;
        Set s({&e.component}, c.strength);
        view({&s});
        EXPECT_EQ(list(0).size(), c.dispatched ? 1u : 0u) << c.strength << " " << c.alpha;
    }
}

// Each emitter lacks exactly one thing, and the last component has no payload at all, so the four
// cases are met one by one.
TEST_F(EffectDraws, EmittersWithoutParticlesParametersOrBufferAreSkipped) {
    Emitter dead, bare, empty;
    dead.emitter.m_uwLiveCount = 0;
    bare.emitter.m_pstParams = nullptr;
    empty.emitter.m_pvBuffer = nullptr;
    GFX_st_EffectComponent none{};
    none.m_ulKind = GFX_k_FxKindParticles;
    Set s({&dead.component, &bare.component, &empty.component, &none});
    view({&s});
    for (uint32_t k = 0; k < GDRV_C_KindListCount; ++k) EXPECT_TRUE(list(k).empty()) << k;
    EXPECT_TRUE(queue().empty());
}

// The blend mode picks the destination: alpha-tested goes to list 0, alpha-blended to the queue.
// The repass flag adds list 5 without taking the emitter out of the queue, so that one component
// appears twice, and the queue keeps the order of the set.
TEST_F(EffectDraws, EmittersGoToTheirKindListsAndTheQueue) {
    Emitter tested(PAR_k_RenderPoints, PAR_k_BlendAlphaTested), blended(PAR_k_RenderPoints, PAR_k_BlendAlpha),
        repass(PAR_k_RenderPoints, PAR_k_BlendAdd);
    repass.params.m_ulFlagsA = PAR_k_FlagAAlphaRepass;
    Set plain({&tested.component, &blended.component, &repass.component});
    view({&plain});
    EXPECT_EQ(list(0), Components{&tested.component});
    EXPECT_EQ(list(5), Components{&repass.component});
    EXPECT_EQ(queue(), (Components{&blended.component, &repass.component}));

    // Set flag bit 3 moves the alpha-tested emitter to list 1, which no pass draws.
    Set odd({&tested.component}, 1.0f, GDRV_k_FxSetOddLists);
    view({&odd});
    EXPECT_TRUE(list(0).empty());
    EXPECT_EQ(list(1), Components{&tested.component});
}

TEST_F(EffectDraws, MeshEmittersFollowTheirModelsFirstMaterial) {
    GRO_st_Model* model = RendererTest::model(1, false);
    MAT_st_Material* material = MAT_fn_pCreateMaterial(1);
    // The element borrows this local array, so its slots must be emptied again before the test
    // ends; otherwise the model would be left pointing at a dead stack frame.
    MAT_st_Material* slots[1] = {material};
    model->pstElements()[0].m_ucSlotCount = 1;
    model->pstElements()[0].m_ppstSlots = slots;
    Emitter mesh(PAR_k_RenderMeshes), distortion(PAR_k_RenderMeshes), bare(PAR_k_RenderMeshes);
    mesh.params.m_pvResource = distortion.params.m_pvResource = model;
    distortion.params.m_ulFlagsA = PAR_k_FlagADistortion;
    // Under the odd-lists flag the opaque mesh lands in list 1, while the distortion emitter stays
    // in list 5. The emitter without a model goes nowhere.
    Set s({&mesh.component, &distortion.component, &bare.component}, 1.0f, GDRV_k_FxSetOddLists);
    view({&s});
    EXPECT_EQ(list(1), Components{&mesh.component});   // opaque material
    EXPECT_EQ(list(5), Components{&distortion.component});
    // Bit 0 of the flags is all that changes, and it moves the mesh emitter from its list to the
    // queue.
    material->m_ucFlags |= 1;   // transparent
    view({&s});
    EXPECT_TRUE(list(1).empty());
    EXPECT_EQ(queue(), Components{&mesh.component});
    model->pstElements()[0].m_ucSlotCount = 0;
    model->pstElements()[0].m_ppstSlots = nullptr;
    MAT_fn_vReleaseMaterial(material);
}

TEST_F(EffectDraws, TrailsGoToTheirListsUnlessFinished) {
    MAT_st_Material* transparent = MAT_fn_pCreateMaterial(1);
    transparent->m_ucFlags = 1;
    // Distortion trails have list 4, apart from the distortion emitters in list 5. A trail without
    // a material counts as opaque; the finished one and the one without pools are expected
    // nowhere.
    Trail distortion(1u << 5), queued, opaque, finished(TRL_k_FlagFinished), empty;
    distortion.trail.m_pstMaterial = transparent;   // bit 5 wins over the material
    queued.trail.m_pstMaterial = transparent;
    empty.trail.m_ucPoolCount = 0;
    Set s({&distortion.component, &queued.component, &opaque.component, &finished.component, &empty.component});
    view({&s});
    EXPECT_EQ(list(4), Components{&distortion.component});
    EXPECT_EQ(queue(), Components{&queued.component});
    EXPECT_EQ(list(0), Components{&opaque.component});
    MAT_fn_vReleaseMaterial(transparent);
}

TEST_F(EffectDraws, ParticleStatesAreAppliedOnceARunAndAgainAfterATrail) {
    PAR_fn_vCreateEffectStreams();
    Emitter e;
    GDRV_st_StreamBatch* entry = PAR_fn_pstAppendStreamEntry(&PAR_g_stEffectStreams.m_stBatches);
    std::memset(entry, 0, sizeof *entry);
    // Owner and draw index tie the entry and the emitter together. The rest of the entry is zero,
    // so it holds no quads; the test watches the states and not the draws.
    entry->m_pvOwner = &e.emitter;
    e.emitter.m_sDrawIndex = 0;
    Trail t;
    Set s({&t.component, &e.component});
    GDRV_cl_Driver* d = GDRV_g_pstDriver;

    GDRV_st_EffectDrawFlags flags = GDRV_fn_stFreshEffectDrawFlags();
    GDRV_fn_vDrawEffectComponent(context, &s.set, &t.component, &flags);
    EXPECT_EQ(flags.m_bParticleStates, 0);
    // Z-write serves as the marker from here on: the particle block turns it off, so 0 after a
    // draw means the block was applied and 1 means it was left alone.
    GDRV_fn_vSetZWriteEnable(d, 1);   // what a trail's opaque material leaves
    GDRV_fn_vDrawEffectComponent(context, &s.set, &e.component, &flags);
    EXPECT_EQ(zWrite(), 0u);
    EXPECT_EQ(flags.m_bParticleStates, 1);
    EXPECT_EQ(flags.m_bStatesDisturbed, 0);

    // The second emitter of the run finds the block in force and leaves the
    // states alone.
    GDRV_fn_vSetZWriteEnable(d, 1);
    GDRV_fn_vDrawEffectComponent(context, &s.set, &e.component, &flags);
    EXPECT_EQ(zWrite(), 1u);

    // A trail between them clears the first flag: the block comes back.
    GDRV_fn_vDrawEffectComponent(context, &s.set, &t.component, &flags);
    GDRV_fn_vDrawEffectComponent(context, &s.set, &e.component, &flags);
    EXPECT_EQ(zWrite(), 0u);

    // An emitter without an entry this frame applies nothing.
    e.emitter.m_sDrawIndex = -1;
    flags = GDRV_fn_stFreshEffectDrawFlags();
    GDRV_fn_vSetZWriteEnable(d, 1);
    GDRV_fn_vDrawEffectComponent(context, &s.set, &e.component, &flags);
    EXPECT_EQ(zWrite(), 1u);
    EXPECT_EQ(flags.m_bStatesDisturbed, 1);
    PAR_fn_vReleaseEffectStreams();
}

TEST_F(EffectDraws, LightsAreKeptByKindUpToTheShadersRoom) {
    // 3 directional, 5 point and 1 spot light, interleaved.
    std::vector<LIG_st_Light> lights(9);
    std::vector<MATH_st_Matrix> matrices(9, MATH_g_stIdentityMatrix);
    const uint8_t kinds[9] = {LIG_k_KindPoint,       LIG_k_KindDirectional, LIG_k_KindPoint, LIG_k_KindSpot,
                              LIG_k_KindDirectional, LIG_k_KindPoint,       LIG_k_KindPoint, LIG_k_KindDirectional,
                              LIG_k_KindPoint};
    std::vector<LIG_st_Light*> list;
    for (uint32_t i = 0; i < 9; ++i) {
        lights[i].m_ucKind = kinds[i];
        // The index is written into the colour, the position and the Y axis, so a constant read
        // back names the light it came from.
        lights[i].m_afColor[0] = float(i);
        matrices[i].T = {float(i), 0.0f, 0.0f};
        matrices[i].Y = {0.0f, float(i), 0.0f};
        lights[i].m_pstMatrix = &matrices[i];
        list.push_back(&lights[i]);
    }
    uint32_t key = PAR_k_KeyLighting;
    GDRV_fn_vSetEffectLighting(context, nullptr, &key, 0, false, list.data(), 9);
    EXPECT_EQ(key, PAR_k_KeyLighting);
    // Loop registers of a vertex shader hold count, start and step. The counts stop at 2
    // directional, 4 point and 1 spot light, so the third directional light (7) and the fifth
    // point light (8) are dropped.
    EXPECT_EQ(intConstant(2), (std::array<int, 4>{2, 0, 1, 0}));
    EXPECT_EQ(intConstant(0), (std::array<int, 4>{4, 0, 1, 0}));
    EXPECT_EQ(intConstant(1), (std::array<int, 4>{1, 0, 1, 0}));
    // The first two directional lights (1 and 4), the first four point
    // lights (0, 2, 5, 6) and the spot light (3).
    EXPECT_EQ(floatConstant(58)[0], 1.0f);
    EXPECT_EQ(floatConstant(59)[0], 4.0f);
    // A direction comes from the matrix's Y axis, so light 4 shows its 4 in the second component.
    EXPECT_EQ(floatConstant(61)[1], 4.0f);   // second direction
    const float points[4] = {0.0f, 2.0f, 5.0f, 6.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(floatConstant(30 + i)[0], points[i]);
        EXPECT_EQ(floatConstant(34 + i)[0], points[i]);   // position
    }
    EXPECT_EQ(floatConstant(42)[0], 3.0f);
    EXPECT_EQ(floatConstant(46)[0], 3.0f);
    EXPECT_EQ(floatConstant(54)[1], 3.0f);
}

// The lighting bit survives only when both sides agree: without lights it is taken out and the
// other bits stay, and lights alone do not add it.
TEST_F(EffectDraws, LightingKeyWithoutLightsLosesItsBit) {
    uint32_t key = PAR_k_KeyLighting | PAR_k_KeyDepthAlpha;
    GDRV_fn_vSetEffectLighting(context, nullptr, &key, 0, false, nullptr, 0);
    EXPECT_EQ(key, PAR_k_KeyDepthAlpha);
    // Lights do not light an emitter whose key asks for none either.
    LIG_st_Light light{};
    light.m_ucKind = LIG_k_KindPoint;
    LIG_st_Light* lights[1] = {&light};
    key = 0;
    GDRV_fn_vSetEffectLighting(context, nullptr, &key, 0, false, lights, 1);
    EXPECT_EQ(key, 0u);
}

TEST_F(EffectDraws, DrawStateLightCopyStopsAtTheTablesRoom) {
    std::vector<LIG_st_Light> lights(40);
    std::vector<LIG_st_Light*> list;
    for (LIG_st_Light& l : lights) list.push_back(&l);
    GFX_st_DrawState draw{};
    draw.m_ulKeyWord = 1;   // unlit
    uint32_t key = PAR_k_KeyLighting;
    // Given a draw state, the call copies the lights into the context's table and points the state
    // at it, so the list holds only until that table is filled again. Of the 40 lights offered,
    // those beyond its room are left out.
    GDRV_fn_vSetEffectLighting(context, &draw, &key, 1u << 18, false, list.data(), 40);
    EXPECT_EQ(draw.m_ucLightCount, GDRV_C_DrawLightSlots);
    EXPECT_EQ(draw.m_ppstLights, context->m_apstDrawLights);
    EXPECT_EQ(context->m_apstDrawLights[31], &lights[31]);
    // Lit, and fogged through the state rather than the key.
    EXPECT_EQ(draw.m_ulKeyWord, 1u << 27);
    EXPECT_EQ(key, PAR_k_KeyLighting);
}

TEST_F(EffectDraws, FogModeChoosesTheKeysFogBits) {
    ASSERT_TRUE(context->m_pstEnvironment);
    context->m_pstEnvironment->ucFogFlags = 0x8 | 1;   // fog on, linear
    // The key starts with the other mode's bit, and the second call starts with what the first one
    // left, so both show that stale fog bits are removed. The fifth argument adds the black-fog
    // bit.
    uint32_t key = PAR_k_KeyExpFog;
    GDRV_fn_vSetEffectLighting(context, nullptr, &key, 1u << 18, true, nullptr, 0);
    EXPECT_EQ(key, PAR_k_KeyLinearFog | PAR_k_KeyBlackFog);
    context->m_pstEnvironment->ucFogFlags = 0x8 | 2;
    GDRV_fn_vSetEffectLighting(context, nullptr, &key, 1u << 18, false, nullptr, 0);
    EXPECT_EQ(key, PAR_k_KeyExpFog);
}

TEST_F(EffectDraws, EmitterWithoutABindableVariantIsNotDrawn) {
    PAR_fn_vCreateEffectStreams();
    PAR_st_ShaderSet* saved = PAR_g_pstShaderSet;
    PAR_g_pstShaderSet = nullptr;   // no variant can be bound
    Emitter e;
    GDRV_st_StreamBatch* entry = PAR_fn_pstAppendStreamEntry(&PAR_g_stEffectStreams.m_stBatches);
    std::memset(entry, 0, sizeof *entry);
    // Three quads, so that an empty draw log comes from the missing variant and not from an empty
    // entry.
    entry->m_aulData[PAR_k_EntryQuadCount] = 3;
    Set s({&e.component});
    d3d9_testing::ClearDraws(device);
    GDRV_fn_vDrawEffectEmitter(context, &s.set, &e.component, entry, GDRV_fn_pstStreamBuffer(&PAR_g_stEffectStreams, 0),
                               GDRV_fn_pstStreamBuffer(&PAR_g_stEffectStreams, 1));
    EXPECT_TRUE(d3d9_testing::Draws(device).empty());
    PAR_g_pstShaderSet = saved;
    PAR_fn_vReleaseEffectStreams();
}

// The same with the classic variant sets and the default material, which
// material preparations need.
class PreparedEffectDraws : public elementdrawkit::ElementDrawTest {
protected:
    void TearDown() override {
        TRL_fn_vReleaseTrailBuffers();
        ElementDrawTest::TearDown();
    }
};

TEST_F(PreparedEffectDraws, TrailsDrawTheirPoolsStripsFromTheSharedStream) {
    TRL_fn_vCreateTrailBuffers();
    GDRV_fn_ulAddDynamicStreamEntry(&TRL_g_stSharedStream, 0, 0, nullptr);
    // This second entry holds 8 primitives at byte 240, ten vertices of 24 bytes into the stream;
    // the first one has none.
    GDRV_fn_ulAddDynamicStreamEntry(&TRL_g_stSharedStream, 240, 8, nullptr);
    Trail t;   // drawn with the default material
    t.trail.m_ucPoolCount = 3;
    // Three pools give one draw: index 1 leads to the filled entry, 0 to the empty one, and 7 lies
    // past the two entries added.
    t.trail.m_awDrawIndex[0] = 1;
    t.trail.m_awDrawIndex[1] = 0;    // no primitives: not drawn
    t.trail.m_awDrawIndex[2] = 7;    // beyond the entries
    d3d9_testing::ClearDraws(dev());
    const uint32_t before = GDRV_g_stDrawReport.m_ulEffectComponentsDrawn.load();
    GDRV_fn_vDrawEffectTrail(GDRV_g_pstRenderer, &t.component);
    const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(dev());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].primitiveCount, 8u);
    EXPECT_EQ(draws[0].streams[0].offset, 240u);
    EXPECT_EQ(draws[0].streams[0].stride, 24u);
    EXPECT_EQ(GDRV_g_stDrawReport.m_ulEffectComponentsDrawn.load(), before + 1);

    // No pool with an entry this frame: nothing at all.
    t.trail.m_awDrawIndex[0] = -1;
    t.trail.m_awDrawIndex[1] = -1;
    d3d9_testing::ClearDraws(dev());
    GDRV_fn_vDrawEffectTrail(GDRV_g_pstRenderer, &t.component);
    EXPECT_TRUE(d3d9_testing::Draws(dev()).empty());
}

TEST_F(PreparedEffectDraws, QuadEmitterDrawsItsEntrysQuadsWithTheSharedIndices) {
    PAR_fn_vCreateEffectStreams();
    PAR_st_ShaderSet* saved = PAR_g_pstShaderSet;
    // A variant has to be bindable for anything to be drawn, hence a shader set of the test's own.
    // The global one is kept aside and put back once this one is destroyed.
    PAR_g_pstShaderSet = PAR_fn_pstCreateShaderSet();
    Emitter e(PAR_k_RenderPoints, PAR_k_BlendAlpha);
    e.emitter.m_fLifetime = 2.0f;
    e.emitter.m_fAlpha = 0.5f;
    e.params.m_fIntensity = 3.0f;
    e.params.m_ulFlagsB = PAR_k_FlagBDoubleIntensity;
    GDRV_st_StreamBatch* entry = PAR_fn_pstAppendStreamEntry(&PAR_g_stEffectStreams.m_stBatches);
    std::memset(entry, 0, sizeof *entry);
    // 480 bytes are twelve vertices of 40 bytes into the stream. Three quads then give 3 x 4 = 12
    // vertices and 3 x 2 = 6 triangles.
    entry->m_aulData[PAR_k_EntryQuadOffset] = 480;
    entry->m_aulData[PAR_k_EntryQuadCount] = 3;
    Set s({&e.component}, 0.5f);
    d3d9_testing::ClearDraws(dev());
    const uint32_t before = GDRV_g_stDrawReport.m_ulEffectComponentsDrawn.load();
    GDRV_fn_vDrawEffectEmitter(GDRV_g_pstRenderer, &s.set, &e.component, entry,
                               GDRV_fn_pstStreamBuffer(&PAR_g_stEffectStreams, 0),
                               GDRV_fn_pstStreamBuffer(&PAR_g_stEffectStreams, 1));
    const std::vector<d3d9_testing::DrawRecord> draws = d3d9_testing::Draws(dev());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draws[0].numVertices, 12u);
    EXPECT_EQ(draws[0].primitiveCount, 6u);
    EXPECT_EQ(draws[0].streams[0].offset, 480u);
    EXPECT_EQ(draws[0].streams[0].stride, 40u);
    EXPECT_EQ(draws[0].RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(GDRV_g_stDrawReport.m_ulEffectComponentsDrawn.load(), before + 1);
    float params[4] = {};
    // The register holds the lifetime 2, the intensity 3 x 2 = 6, the value 0.0001 where no
    // depth-alpha distance is set, and alpha 0.5 x set strength 0.5 = 0.25.
    dev()->GetVertexShaderConstantF(12, params, 1);
    EXPECT_EQ(params[0], 2.0f);
    EXPECT_EQ(params[1], 6.0f);        // the intensity doubled
    EXPECT_EQ(params[2], 0.0001f);     // no depth-alpha distance
    EXPECT_EQ(params[3], 0.25f);       // alpha x the set's intensity
    PAR_fn_vDestroyShaderSet(PAR_g_pstShaderSet);
    PAR_g_pstShaderSet = saved;
    PAR_fn_vReleaseEffectStreams();
}

TEST(EffectMeshParticles, ScaleFollowsTheOrientationKind) {
    // One 96-byte record at (1, 2, 3), age 0, life code 127, sizes w = 327.67
    // and h = 655.34 size units (1 and 2 in the world) held over the life.
    PAR_st_EffectParticleParams params{};
    params.m_afSizeKeyTimes[1] = 0.5f;
    params.m_afSizeKeyTimes[2] = 0.75f;
    PAR_st_EffectEmitter e{};
    e.m_pstParams = &params;
    e.m_fLifetime = 1.0f;
    e.m_fSizeScale = 1.0f;
    uint8_t record[PAR_k_RecordBytes96] = {};
    const float position[3] = {1.0f, 2.0f, 3.0f};
    std::memcpy(record, position, sizeof position);
    record[PAR_k_RecLifeCode] = 127;
    for (uint32_t k = 0; k < 4; ++k) {
        // The sizes are stored as whole numbers, so 327.67 and 655.34 round to 328 and 655. The
        // expected values are therefore scaled from these, not taken as exactly 1 and 2. All four
        // keys are alike, so age has no influence.
        const int16_t w = 328, h = 655;
        std::memcpy(record + PAR_k_RecSizeKeys + 2 * k, &w, 2);
        std::memcpy(record + PAR_k_RecSecondSize96 + 2 * k, &h, 2);
    }
    struct Case {
        uint8_t kind;
        // 1 stands for w and 2 for h. Kind 3 takes w along x and h along the other two, kind 2 has
        // w on z, kinds 1 and 4 have it on y, and kind 0 scales evenly by w.
        float x, y, z;   // in units of w = 1
    } cases[] = {{3, 1, 2, 2}, {2, 2, 2, 1}, {1, 2, 1, 2}, {4, 2, 1, 2}, {0, 1, 1, 1}};
    for (const Case& c : cases) {
        params.m_ucOrientationKind = c.kind;
        MATH_st_Matrix m;
        PAR_fn_vEffectMeshParticleMatrix(&e, record, &m);
        const float w = 328 * PAR_k_SizeToWorld, h = 655 * PAR_k_SizeToWorld;
        const float x = c.x == 1 ? w : h, y = c.y == 1 ? w : h, z = c.z == 1 ? w : h;
        EXPECT_NEAR(m.X.x, x, 1e-4f) << int(c.kind);
        EXPECT_NEAR(m.Y.y, y, 1e-4f) << int(c.kind);
        EXPECT_NEAR(m.Z.z, z, 1e-4f) << int(c.kind);
        EXPECT_EQ(m.X.y, 0.0f);
        EXPECT_EQ(m.T.x, 1.0f);
        EXPECT_EQ(m.T.z, 3.0f);
    }
    // A local-space emitter under a parent position carries its particles there.
    const float parent[3] = {10.0f, 0.0f, 0.0f};
    e.m_uwFlags = PAR_k_EmitLocalSpace;
    e.m_pstParentMatrix = const_cast<float*>(parent);
    MATH_st_Matrix m;
    PAR_fn_vEffectMeshParticleMatrix(&e, record, &m);
    EXPECT_EQ(m.T.x, 11.0f);
}

}  // namespace
