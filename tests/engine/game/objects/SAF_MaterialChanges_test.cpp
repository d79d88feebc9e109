// Deferred material changes: what each queued command does to the first
// layer of its material when the next frame applies it, what assignments do
// to a model's slots, and that every reference taken by the queues is given
// back, whether a change is applied, discarded or refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/SAF_FrameBuffer.h"
#include "engine/game/objects/detail/SAF_MaterialChanges.h"
#include "tests/kit/CompactionKit.h"

namespace {

class MaterialChanges : public ::testing::Test {
protected:
    void SetUp() override {
        SAF_fn_vCreateBuffer();
        // The count is a global of the material module, so each test is measured against its own
        // start and not against zero.
        live = MAT_g_ulLiveMaterials;
    }
    void TearDown() override {
        // The buffer goes first, then the test's own holds. A reference a queue had kept would
        // leave its material alive and show in the count below.
        SAF_fn_vDestroyBuffer();
        for (MAT_st_Material* m : held) MAT_fn_vReleaseMaterial(m);
        EXPECT_EQ(MAT_g_ulLiveMaterials, live);   // nothing leaked, nothing freed twice
    }
    // A one-layer material the test holds once.
    MAT_st_Material* Material() {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(1);
        m->m_uwRefCount = 1;
        held.push_back(m);
        return m;
    }
    static MAT_st_Layer* Layer(MAT_st_Material* m) { return MAT_fn_pstGetLayer(m, 0); }
    // Answers null when the layer has no entry for the key on that stage, which is how the tests
    // tell an absent parameter from one with a value.
    static const float* Param(MAT_st_Material* m, uint32_t stage, uint8_t key) {
        MAT_st_ParamEntry* e = stage == MAT_C_StagePixel ? MAT_fn_pstGetPixelStageParam(Layer(m), key)
                                                         : MAT_fn_pstFindVsParam(Layer(m), key);
        return e ? static_cast<const float*>(MAT_fn_pvParamData(e)) : nullptr;
    }
    std::vector<MAT_st_Material*> held;
    uint32_t live = 0;
};

// The sub-kind works as a stage mask: 1 is the pixel stage, 2 the vertex stage, 3 both. An entry
// that exists has only part of its value replaced, while a missing one is added with all four
// floats.
TEST_F(MaterialChanges, ColourCommandsByStage) {
    struct Case {
        const char* what;
        uint8_t kind, subKind;
        bool existing;            // parameter 0 on both stages before, (1, 1, 1, 1)
        const float* expectPixel;   // null: absent
        const float* expectVertex;
    };
    static const float added[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // Old and new values mixed. Over (1, 1, 1, 1), kind 0 takes the first three floats of the
    // added colour and keeps the fourth at 1, while kind 1 keeps the first three and takes 0.4.
    static const float rgb[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    static const float alpha[4] = {1.0f, 1.0f, 1.0f, 0.4f};
    static const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const Case cases[] = {
        {"kind 0 on both stages adds parameter 0 twice", 0, 3, false, added, added},
        {"kind 0 on both stages sets three floats", 0, 3, true, rgb, rgb},
        {"kind 0 on the pixel stage only", 0, 1, false, added, nullptr},
        {"kind 1 without the vertex bit changes nothing", 1, 1, false, nullptr, nullptr},
        {"kind 1 on the vertex stage sets the fourth float", 1, 3, true, ones, alpha},
        {"kind 1 adds a missing entry with four floats", 1, 2, false, nullptr, added},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MAT_st_Material* m = Material();
        if (c.existing) {
            // Both stages get the same starting value, so a command that touches one stage leaves
            // a recognisable (1, 1, 1, 1) on the other.
            MAT_fn_vSetParamByKey(0, Layer(m), ones);
            MAT_fn_vSetPixelParamByKey(0, Layer(m), ones);
        }
        ASSERT_TRUE(SAF_fn_bQueueCommand(m, c.kind, c.subKind, added));
        // The queue holds the material from here until the change is applied, so it would survive
        // a release by its owner in between.
        EXPECT_EQ(m->m_uwRefCount, 2);
        SAF_fn_vApplyDeferredChanges();
        EXPECT_EQ(m->m_uwRefCount, 1);
        EXPECT_EQ(SAF_g_pstBuffer->stCommands.ulUsed, 0u);
        for (uint32_t stage : {MAT_C_StagePixel, MAT_C_StageVertex}) {
            const float* expect = stage == MAT_C_StagePixel ? c.expectPixel : c.expectVertex;
            const float* got = Param(m, stage, 0);
            // Presence is compared before the values, so that the loop below does not read through
            // a null pointer.
            ASSERT_EQ(got == nullptr, expect == nullptr) << "stage " << stage;
            if (expect) {
                for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], expect[i]) << "stage " << stage << " float " << i;
            }
        }
    }
}

TEST_F(MaterialChanges, ParameterCommandsSetTheirKeyAndTheLayerFlags) {
    struct Case {
        uint8_t kind, key;
        // The flag states expected afterwards: key 6 keeps 0x2000, keys 7 and 8 keep 0x1000000,
        // and key 2 keeps neither.
        bool key6Flag, key8Or7Flag;
    };
    const Case cases[] = {{2, 2, false, false}, {3, 6, true, false}, {4, 8, false, true}, {5, 7, false, true}};
    const float value[4] = {5.0f, 6.0f, 7.0f, 8.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        MAT_st_Material* m = Material();
        // Starting with both bits set makes the clearing visible. Kind 3, for example, must leave
        // 0x2000 and remove 0x1000000.
        Layer(m)->m_ulFlags = 0x2000 | 0x1000000;   // both set before: each command sets or clears them
        ASSERT_TRUE(SAF_fn_bQueueCommand(m, c.kind, SAF_k_StagePixelBit | SAF_k_StageVertexBit, value));
        SAF_fn_vApplyDeferredChanges();
        for (uint32_t stage : {MAT_C_StagePixel, MAT_C_StageVertex}) {
            const float* got = Param(m, stage, c.key);
            ASSERT_NE(got, nullptr);
            // The last of the four floats shows that the whole value was stored.
            EXPECT_FLOAT_EQ(got[3], 8.0f);
        }
        EXPECT_EQ((Layer(m)->m_ulFlags & 0x2000) != 0, c.key6Flag);
        EXPECT_EQ((Layer(m)->m_ulFlags & 0x1000000) != 0, c.key8Or7Flag);
    }
}

TEST_F(MaterialChanges, TextureCommandsHoldAndReleaseTheirTextures) {
    // A null texture changes nothing and gives back only the material.
    MAT_st_Material* m = Material();
    ASSERT_TRUE(SAF_fn_bQueueTextureCommand(m, nullptr, 0, 0));
    EXPECT_EQ(m->m_uwRefCount, 2);
    SAF_fn_vApplyDeferredChanges();
    EXPECT_EQ(m->m_uwRefCount, 1);
    // No stage is made for the null texture.
    EXPECT_EQ(Layer(m)->m_ucStageCount, 0);

    // A texture is bound in its stage; the command's reference goes back.
    MAT_cl_Texture* t = MAT_fn_pstAllocTexture();
    t->m_uwRefCount = 1;
    ASSERT_TRUE(SAF_fn_bQueueTextureCommand(m, t, 2, 1));
    // One reference is the test's, the other the queued command's. Applying swaps the command's
    // for the one the stage takes, so the count reads 2 both before and after.
    EXPECT_EQ(t->m_uwRefCount, 2);
    SAF_fn_vApplyDeferredChanges();
    ASSERT_NE(MAT_fn_pstFindStage(Layer(m), 2), nullptr);
    EXPECT_EQ(t->m_uwRefCount, 2);   // the test's and the stage's

    // Discarding releases the textures and materials of kind 6 unapplied.
    MAT_st_Material* other = Material();
    ASSERT_TRUE(SAF_fn_bQueueTextureCommand(other, t, 3, 0));
    ASSERT_TRUE(SAF_fn_bQueueTexCoordCommand(other, SAF_k_CmdTexCoordRotation, 0, 45.0f, 0.0f));
    // The test, stage 2 of the first material and the waiting command hold one each. The other
    // material has its own hold plus one for each of its two commands.
    EXPECT_EQ(t->m_uwRefCount, 3);
    EXPECT_EQ(other->m_uwRefCount, 3);
    SAF_fn_vDiscardPendingCommands();
    EXPECT_EQ(t->m_uwRefCount, 2);
    EXPECT_EQ(other->m_uwRefCount, 1);
    EXPECT_EQ(MAT_fn_pstFindStage(Layer(other), 3), nullptr);
    // Dropping the stages gives back the reference stage 2 holds, so that the release below is the
    // last one.
    MAT_fn_vSetTextureStageCount(Layer(m), 0);
    MAT_fn_vReleaseTexture(t);
}

// The elements lie row by row, one row for each level of detail and two elements in a row. Element
// 1 is therefore found at 1, 3 and 5 in the model with three levels.
TEST_F(MaterialChanges, SlotAssignmentsReachEveryLevelAndBalanceTheirReferences) {
    struct Case {
        const char* what;
        uint8_t rows;
    };
    const Case cases[] = {{"a model without levels of detail", 1}, {"three levels", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GRO_st_Model* model = GRO_fn_pstCreateModel(2, c.rows);
        GFX_st_Visual visual{};
        visual.m_pstModel = model;
        OBJ_cl_GameObject o{};
        // The identity bit and the visual pointer are all this object has; the model is reached
        // through the visual when the change is applied.
        o.m_ulIdentity = OBJ_k_Id_Visual;
        o.m_pstVisual = &visual;
        MAT_st_Material* first = Material();
        MAT_st_Material* later = Material();
        // Two assignments to one slot in a frame: the later wins.
        ASSERT_TRUE(SAF_fn_bQueueMaterialSlotChange(&o, 1, 2, first));
        ASSERT_TRUE(SAF_fn_bQueueMaterialSlotChange(&o, 1, 2, later));
        SAF_fn_vApplyDeferredChanges();
        for (uint8_t row = 0; row < c.rows; ++row) {
            const GRO_st_ModelElement& e = model->pstElements()[row * 2 + 1];
            // Assigning slot 2 grows an empty element to three slots, 0 to 2.
            ASSERT_EQ(e.m_ucSlotCount, 3);
            EXPECT_EQ(e.m_ppstSlots[2], later);
            EXPECT_EQ(model->pstElements()[row * 2].m_ucSlotCount, 0);
        }
        // The assignment that lost must still give its reference back.
        EXPECT_EQ(first->m_uwRefCount, 1);
        // One reference for each level's slot on top of the test's own: 4 with three levels.
        EXPECT_EQ(later->m_uwRefCount, 1 + c.rows);
        EXPECT_EQ(SAF_g_pstBuffer->stMaterialSlots.ulCount, 0u);
        // Emptying the slots returns the levels' references, so the next check can find the test's
        // own hold alone.
        for (uint8_t row = 0; row < c.rows; ++row) GFX_fn_vSetElementMaterialCount(&model->pstElements()[row * 2 + 1], 0);
        EXPECT_EQ(later->m_uwRefCount, 1);
        GRO_fn_vReleaseModel(model);
    }
    // An element the model lacks is left alone, its reference given back.
    GRO_st_Model* model = GRO_fn_pstCreateModel(1, 1);
    GFX_st_Visual visual{};
    visual.m_pstModel = model;
    OBJ_cl_GameObject o{};
    o.m_ulIdentity = OBJ_k_Id_Visual;
    o.m_pstVisual = &visual;
    MAT_st_Material* m = Material();
    // The queue accepts an element number without checking it against the model. The model has one
    // element, so number 5 is found missing when the change is applied.
    ASSERT_TRUE(SAF_fn_bQueueMaterialSlotChange(&o, 5, 0, m));
    SAF_fn_vApplyDeferredChanges();
    EXPECT_EQ(m->m_uwRefCount, 1);
    EXPECT_EQ(model->pstElements()[0].m_ucSlotCount, 0);
    GRO_fn_vReleaseModel(model);
}

TEST_F(MaterialChanges, FullQueuesRefuseWithoutTakingAReference) {
    MAT_st_Material* m = Material();
    OBJ_cl_GameObject o{};
    // Equal assignments are not merged: each takes its own place in the queue and its own
    // reference.
    for (uint32_t i = 0; i < SAF_k_MaterialSlotCapacity; ++i) ASSERT_TRUE(SAF_fn_bQueueMaterialSlotChange(&o, 0, 0, m));
    EXPECT_FALSE(SAF_fn_bQueueMaterialSlotChange(&o, 0, 0, m));
    EXPECT_EQ(m->m_uwRefCount, 1 + SAF_k_MaterialSlotCapacity);

    const float value[4] = {};
    // How many commands fit depends on their size in the stream, so the loop counts until the
    // first refusal.
    uint32_t queued = 0;
    while (SAF_fn_bQueueCommand(m, 2, 1, value)) ++queued;
    EXPECT_GT(queued, 0u);
    EXPECT_LE(SAF_g_pstBuffer->stCommands.ulUsed, SAF_k_CommandBytes);
    EXPECT_FALSE(SAF_fn_bQueueTexCoordCommand(m, SAF_k_CmdTexCoordOffset, 0, 1.0f, 1.0f));
    MAT_cl_Texture* t = MAT_fn_pstAllocTexture();
    t->m_uwRefCount = 1;
    // A refused texture command must take neither a reference to the texture nor one to the
    // material, as the next two checks show.
    EXPECT_FALSE(SAF_fn_bQueueTextureCommand(m, t, 0, 0));
    EXPECT_EQ(t->m_uwRefCount, 1);
    EXPECT_EQ(m->m_uwRefCount, 1 + SAF_k_MaterialSlotCapacity + queued);
    // A kind outside 0 to 5 is not a parameter command.
    EXPECT_FALSE(SAF_fn_bQueueCommand(m, 6, 0, value));
    // The object has no visual: the assignments only give their references back.
    SAF_fn_vApplyDeferredChanges();
    // Every queued assignment and command has given its reference back, the ones without effect
    // included.
    EXPECT_EQ(m->m_uwRefCount, 1);
    MAT_fn_vReleaseTexture(t);
}

// ---- Relocation ---------------------------------------------------------------------------------------

MAT_st_Material* g_pstMcMaterial = nullptr;
// The relocation step is a plain function that receives only a number, so what it has to update is
// kept in globals.
MAT_cl_Texture* g_pstMcTexture = nullptr;
// Addresses from before the move, kept for comparison only; nothing may be read through them
// afterwards.
const void* g_apvMcOld[2];

// Each pointer into the compacted heap has to be passed on, the commands' as well as the test's
// own. One left out would keep naming the old place.
void McRelocateAll(uint32_t) {
    SAF_fn_vRelocateCommands(&SAF_g_pstBuffer->stCommands);
    MEM_fn_vRelocate(g_pstMcMaterial);
    MEM_fn_vRelocate(g_pstMcTexture);
}

// The record and its stream stay put (the stream is on the C run-time heap);
// the material and the texture a command holds move with the compaction.
bool McCompactAndCheck() {
    // Created before the hole is taken, while the material and the texture come after it and so
    // have free room to move into.
    SAF_fn_vCreateBuffer();
    void* hole = compactionkit::takeCompactionHole();
    g_pstMcMaterial = MAT_fn_pCreateMaterial(1);
    g_pstMcMaterial->m_uwRefCount = 1;
    g_pstMcTexture = MAT_fn_pstAllocTexture();
    g_pstMcTexture->m_uwRefCount = 1;
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    KIT_CHECK(SAF_fn_bQueueCommand(g_pstMcMaterial, SAF_k_CmdParam2, SAF_k_StagePixelBit, value));
    KIT_CHECK(SAF_fn_bQueueTextureCommand(g_pstMcMaterial, g_pstMcTexture, 1, 0));
    g_apvMcOld[0] = g_pstMcMaterial;
    g_apvMcOld[1] = g_pstMcTexture;
    compactionkit::compactThroughHole(hole, McRelocateAll);
    KIT_CHECK(g_pstMcMaterial != g_apvMcOld[0], "the material moved");
    SAF_st_Command header;
    // The first command's header lies at the start of the byte stream, and it is copied out so
    // that nothing is assumed about its alignment.
    std::memcpy(&header, SAF_g_pstBuffer->stCommands.pucData, sizeof(header));
    KIT_CHECK(header.pstMaterial == g_pstMcMaterial, "the command follows its material");
    // Applied after the move: the parameter lands on the moved material and
    // the texture's references balance.
    SAF_fn_vApplyDeferredChanges();
    // Key 2 is where SAF_k_CmdParam2 puts its value; the second float checked below is the 2.0
    // queued before the move.
    const float* got = static_cast<const float*>(MAT_fn_pvGetPixelParamData(MAT_fn_pstGetLayer(g_pstMcMaterial, 0), 2));
    KIT_CHECK(got && got[1] == 2.0f);
    KIT_CHECK(g_pstMcMaterial->m_uwRefCount == 1);
    KIT_CHECK(g_pstMcTexture->m_uwRefCount == 2, "the test's and the stage's");
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

// Moving blocks of the heap would disturb the other tests in this process, so the check runs in a
// child.
TEST(MaterialChangeRelocation, QueuedCommandsFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(McCompactAndCheck); }

}  // namespace
