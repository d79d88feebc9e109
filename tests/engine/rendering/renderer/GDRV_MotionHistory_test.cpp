// The motion history the render list keeps for the per-object motion blur:
// recording finds an element again or appends it, a first-seen element
// leaves no trail, skinned elements of 31 bones are skipped and 30 drawn, a
// paused draw keeps every stored matrix, and a list whose entries were all
// left out of a frame ends empty with its bone arrays given back.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/renderer/detail/GDRV_RenderList.h"
#include "engine/rendering/renderer/GDRV_Renderer.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "tests/engine/rendering/driver/DriverKit.h"

namespace {

// A matrix whose every entry is v (a stand-in for a transform).
MATH_st_Matrix Filled(float v) {
    MATH_st_Matrix m;
    float* f = &m.X.x;
    for (int i = 0; i < 16; ++i) f[i] = v + float(i) * 0.01f;
    return m;
}

class MotionHistoryTest : public driverkit::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(create());
        context = GDRV_fn_pstCreateRenderer();
        ASSERT_TRUE(context);
    }
    void TearDown() override {
        for (GFX_st_Visual* v : visuals) {
            GFX_st_VisualInstance* instance = v->m_pstInstance;
            GFX_fn_vSetVisualInstance(v, nullptr);
            if (instance) GFX_fn_vDestroyVisualInstance(instance);
            GRO_fn_vReleaseModel(v->m_pstModel);
            v->m_pstModel = nullptr;
            GFX_fn_vDestroyVisual(v);
        }
        GDRV_g_bPausedDraw = 0;
        GDRV_fn_vDestroyRenderer();
        DriverTest::TearDown();
    }
    // A visual of one element with one primitive group; skinned ones get a
    // skeleton and an instance of that many bones (bone b filled with b).
    GFX_st_Visual* visual(uint8_t bones) {
        GRO_st_Model* model = GRO_fn_pstCreateModel(1);
        model->m_uwReferenceCount = 1;
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
        mesh->m_uwRefCount = 1;
        mesh->element(0).m_uwPrimitiveCount = 2;
        mesh->element(0).m_ucPrimitiveType = D3DPT_TRIANGLELIST;
        model->pstElements()[0].m_pstMesh = mesh;
        GFX_st_Visual* v = GFX_fn_pstCreateVisual();
        v->m_pstModel = model;
        if (bones) {
            GRO_fn_vSetModelSkeleton(model, GRO_fn_pstCreateSkeleton(bones, bones, 0));
            GFX_st_VisualInstance* instance = GFX_fn_pstCreateVisualInstance();
            GFX_fn_vSetBoneMatrixCount(instance, bones, nullptr);
            for (uint8_t b = 0; b < bones; ++b) instance->m_pstBones[b] = Filled(float(b));
            GFX_fn_vSetVisualInstance(v, instance);
        }
        visuals.push_back(v);
        return v;
    }
    void record(GFX_st_Visual* v, uint32_t key) {
        GDRV_fn_vRecordRenderListEntry(context, v, 0, key, 0, 0, v->m_pstInstance != nullptr);
    }
    // One frame's motion pass with every recorded visual placed by the given
    // matrix under an identity view; answers the world-view (transposed)
    // that the pass drew with.
    MATH_st_Matrix frame(const MATH_st_Matrix& world) {
        placement = world;
        for (GFX_st_Visual* v : visuals) v->m_pvTransform = &placement;
        context->m_stViewMatrix = MATH_g_stIdentityMatrix;
        GDRV_fn_vDrawObjectMotionBlur(context);
        return context->m_stWorldViewT;
    }
    static MATH_st_Matrix vertexMatrix(uint32_t reg, uint32_t rows) {
        MATH_st_Matrix m = Filled(-1.0f);
        GDRV_fn_pGetDevice()->GetVertexShaderConstantF(reg, &m.X.x, rows);
        return m;
    }
    static bool sameRows(const MATH_st_Matrix& a, const MATH_st_Matrix& b, uint32_t rows) {
        return std::memcmp(&a, &b, rows * 4 * sizeof(float)) == 0;
    }
    GDRV_st_RenderListEntry* entry(uint32_t i) { return BAS_fn_pGetElement(&context->m_stRenderList, i); }

    GDRV_st_RendererContext* context = nullptr;
    std::vector<GFX_st_Visual*> visuals;
    MATH_st_Matrix placement;
};

TEST_F(MotionHistoryTest, RecordingFindsTheElementAgainOrAppendsIt) {
    GFX_st_Visual* a = visual(0);
    GFX_st_Visual* b = visual(4);
    context->m_ucDrawElement = 3;
    context->m_ucDrawModelElement = 0;
    record(a, 7);
    record(b, 7);
    GDRV_fn_vResetRenderListKeep(context);
    record(a, 7);   // found again: kept, nothing appended
    record(a, 8);   // another key: a new entry
    ASSERT_EQ(context->m_stRenderList.m_ulCount, 3u);
    ASSERT_EQ(context->m_stRenderTwins.m_ulCount, 3u);
    EXPECT_EQ(entry(0)->m_ucKeep, 1);
    EXPECT_EQ(entry(1)->m_ucKeep, 0);
    EXPECT_EQ(entry(2)->m_ucKeep, 1);
    EXPECT_EQ(entry(0)->m_ucValid, 0) << "no previous matrices yet";
    EXPECT_EQ(entry(0)->m_stPreviousBones.m_ulCount, 0u) << "rigid";
    EXPECT_EQ(entry(1)->m_stPreviousBones.m_ulCount, 4u) << "one matrix per bone";
    EXPECT_EQ(BAS_fn_pGetElement(&context->m_stRenderTwins, 0)->m_ucMatrixIndex, 3);
    // An override entry is found only with its own override.
    GRO_st_ModelElement* other = &b->m_pstModel->pstElements()[0];
    GDRV_fn_vRecordRenderListEntryOverride(context, a, other, 0, 7, 0, 0, false);
    EXPECT_EQ(context->m_stRenderList.m_ulCount, 4u);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntryOverride(context, a, other, 7, 0), 3);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(context, a, 7, 0), 0);
}

TEST_F(MotionHistoryTest, AVisualIsRecordedWholeWithItsFlagAndAboveSize16) {
    struct Case {
        uint32_t flags;
        uint8_t size;
        uint32_t entries;
    };
    for (const Case& c : {Case{0x4, 17, 1}, Case{0x4, 16, 0}, Case{0x0, 200, 0}}) {
        SCOPED_TRACE(int(c.size));
        GFX_st_Visual* v = visual(0);
        v->m_ulFlags = c.flags;
        v->m_ucScreenSize = c.size;
        context->m_stRenderList.m_ulCount = 0;
        context->m_stRenderTwins.m_ulCount = 0;
        GDRV_fn_vRecordObjectRenderList(context, v, 5, nullptr, 9);
        EXPECT_EQ(context->m_stRenderList.m_ulCount, c.entries);
        if (c.entries) EXPECT_EQ(GDRV_fn_lFindRenderListEntry(context, v, 5, 9), 0);
    }
}

TEST_F(MotionHistoryTest, AFirstSeenElementLeavesNoTrailAndAPausedDrawKeepsTheHistory) {
    GFX_st_Visual* v = visual(3);
    record(v, 1);
    const MATH_st_Matrix a = frame(Filled(1.0f));
    EXPECT_TRUE(sameRows(vertexMatrix(GDRV_k_MotionPreviousWorldViewRegister, 3), a, 3)) << "previous = current";
    EXPECT_EQ(entry(0)->m_ucValid, 1);
    const MATH_st_Matrix b = frame(Filled(2.0f));
    EXPECT_TRUE(sameRows(vertexMatrix(GDRV_k_MotionPreviousWorldViewRegister, 3), a, 3)) << "last frame's";
    EXPECT_TRUE(sameRows(entry(0)->m_stPreviousWorldView, b, 4));

    // Paused: the element is drawn from the stored matrices, which stay.
    GDRV_g_bPausedDraw = 1;
    MATH_st_Matrix* bones = v->m_pstInstance->m_pstBones;
    const MATH_st_Matrix storedBone = *BAS_fn_pGetElement(&entry(0)->m_stPreviousBones, 2);
    bones[2] = Filled(40.0f);
    frame(Filled(3.0f));
    EXPECT_TRUE(sameRows(vertexMatrix(GDRV_k_MotionPreviousWorldViewRegister, 3), b, 3));
    EXPECT_TRUE(sameRows(entry(0)->m_stPreviousWorldView, b, 4));
    EXPECT_TRUE(sameRows(*BAS_fn_pGetElement(&entry(0)->m_stPreviousBones, 2), storedBone, 4));
    // Running again, the new pose is stored after it was drawn against the old.
    GDRV_g_bPausedDraw = 0;
    const MATH_st_Matrix c = frame(Filled(3.0f));
    EXPECT_TRUE(sameRows(vertexMatrix(GDRV_k_MotionPreviousBonesRegister + 6, 3), storedBone, 3));
    EXPECT_TRUE(sameRows(vertexMatrix(GDRV_k_SkinningPaletteRegister + 6, 3), bones[2], 3));
    EXPECT_TRUE(sameRows(*BAS_fn_pGetElement(&entry(0)->m_stPreviousBones, 2), bones[2], 4));
    EXPECT_TRUE(sameRows(entry(0)->m_stPreviousWorldView, c, 4));
}

TEST_F(MotionHistoryTest, SkinnedElementsOf31BonesAreSkippedAnd30Drawn) {
    for (const uint8_t bones : {30, 31}) {
        SCOPED_TRACE(int(bones));
        context->m_stRenderList.m_ulCount = 0;
        context->m_stRenderTwins.m_ulCount = 0;
        GFX_st_Visual* v = visual(bones);
        record(v, 1);
        const MATH_st_Matrix marker = Filled(-7.0f);
        GDRV_fn_pGetDevice()->SetVertexShaderConstantF(GDRV_k_MotionPreviousBonesRegister, &marker.X.x, 3);
        GDRV_fn_pGetDevice()->SetVertexShaderConstantF(GDRV_k_MotionPreviousWorldViewRegister, &marker.X.x, 3);
        frame(Filled(1.0f));
        const bool drawn = bones < 31;
        // A new entry's previous palette is the current one.
        EXPECT_EQ(sameRows(vertexMatrix(GDRV_k_MotionPreviousBonesRegister, 3), v->m_pstInstance->m_pstBones[0], 3),
                  drawn);
        EXPECT_EQ(sameRows(vertexMatrix(GDRV_k_MotionPreviousWorldViewRegister, 3), marker, 3), !drawn);
        EXPECT_EQ(sameRows(vertexMatrix(GDRV_k_SkinningPaletteRegister + 3 * (bones - 1), 3),
                           v->m_pstInstance->m_pstBones[bones - 1], 3),
                  drawn);
        GDRV_fn_vDropRenderList();
    }
}

TEST_F(MotionHistoryTest, AListWhoseEntriesAreAllStaleEndsEmptyWithItsBonesGivenBack) {
    // Room for every entry first, so that only the bone arrays come and go.
    BAS_fn_vSetCapacity(&context->m_stRenderList, 8);
    BAS_fn_vSetCapacity(&context->m_stRenderTwins, 8);
    std::vector<void*> spacers;
    spacers.reserve(6);
    for (uint32_t i = 0; i < 3; ++i) {
        GFX_st_Visual* v = visual(uint8_t(4 + i));
        spacers.push_back(MEM_fn_pvAlloc(64));
        record(v, i);
        spacers.push_back(MEM_fn_pvAlloc(64));   // keeps the freed arrays apart
    }
    auto freeBlocks = [] {
        const MEM_st_HeapCounts counts = MEM_fn_stHeapCounts();
        return counts.fastBlocks + counts.binnedBlocks;
    };
    const uint32_t before = freeBlocks();
    GDRV_fn_vResetRenderListKeep(context);
    GDRV_fn_vCompactRenderList(context);
    EXPECT_EQ(context->m_stRenderList.m_ulCount, 0u);
    EXPECT_EQ(context->m_stRenderTwins.m_ulCount, 0u);
    EXPECT_EQ(freeBlocks(), before + 3) << "every bone array freed";
    for (void* p : spacers) MEM_fn_vFree(p);
}

}  // namespace

// Every drawn group records itself each frame, so the look-up runs on a list
// of hundreds of entries: it must find exactly what a walk of the list finds
// while the list grows, loses the elements not drawn again and grows back.
TEST_F(MotionHistoryTest, LookupsFollowTheListThroughGrowthAndCompaction) {
    constexpr uint32_t kVisuals = 300;
    for (uint32_t i = 0; i < kVisuals; ++i) visual(0);
    auto linear = [&](const GFX_st_Visual* v, uint32_t key, uint16_t key2) {
        for (uint32_t i = 0; i < context->m_stRenderList.m_ulCount; ++i) {
            const GDRV_st_RenderListEntry* e = entry(i);
            const GDRV_st_RenderListTwin* t = BAS_fn_pGetElement(&context->m_stRenderTwins, i);
            if (e->m_ulOwnerId == reinterpret_cast<uintptr_t>(v) && !e->m_pstElementOverride && t->m_ulKey == key &&
                t->m_uwKey2 == key2)
                return int32_t(i);
        }
        return -1;
    };
    auto frame = [&](uint32_t every) {
        GDRV_fn_vResetRenderListKeep(context);
        for (uint32_t i = 0; i < kVisuals; i += every)
            for (uint16_t g = 0; g < 2; ++g) GDRV_fn_vRecordRenderListEntry(context, visuals[i], 0, 7, g, uint8_t(g), false);
        GDRV_fn_vCompactRenderList(context);
    };
    auto check = [&](uint32_t expected) {
        ASSERT_EQ(context->m_stRenderList.m_ulCount, expected);
        for (uint32_t i = 0; i < kVisuals; ++i)
            for (uint16_t g = 0; g < 3; ++g) {
                const int32_t found = GDRV_fn_lFindRenderListEntry(context, visuals[i], 7, g);
                ASSERT_EQ(found, linear(visuals[i], 7, g)) << "visual " << i << " group " << g;
            }
    };
    frame(1);
    check(2 * kVisuals);
    frame(1);   // found again: nothing appended
    check(2 * kVisuals);
    frame(3);   // two thirds not drawn: compacted away
    check(2 * kVisuals / 3);
    frame(2);   // half drawn: some kept, the rest appended again
    check(2 * kVisuals / 2);
    EXPECT_EQ(GDRV_fn_lFindRenderListEntry(context, visuals[1], 7, 0), -1);
    EXPECT_GE(GDRV_fn_lFindRenderListEntry(context, visuals[2], 7, 1), 0);
}

// A view whose list empties each frame (nothing drawn twice in a row, as when
// the drawn world changes) records into the emptied list without a look-up
// of a list entry first: the index must hold only the entries recorded since,
// or it fills up over the frames and a look-up never ends.
TEST_F(MotionHistoryTest, AListEmptiedEveryFrameKeepsItsIndexInStep) {
    constexpr uint32_t kVisuals = 5;
    for (uint32_t i = 0; i < kVisuals; ++i) visual(0);
    auto indexed = [&] {
        uint32_t n = 0;
        for (uint32_t s = 0; s < context->m_stRenderListIndex.m_ulCount; ++s)
            n += BAS_fn_pGetData(&context->m_stRenderListIndex)[s] >= 0;
        return n;
    };
    for (uint32_t frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        GDRV_fn_vResetRenderListKeep(context);
        GDRV_fn_vCompactRenderList(context);
        ASSERT_EQ(context->m_stRenderList.m_ulCount, 0u);
        for (GFX_st_Visual* v : visuals) record(v, frame);
        ASSERT_LE(indexed(), kVisuals);
        for (uint32_t i = 0; i < kVisuals; ++i)
            ASSERT_EQ(GDRV_fn_lFindRenderListEntry(context, visuals[i], frame, 0), int32_t(i));
        ASSERT_EQ(indexed(), kVisuals);
    }
}
