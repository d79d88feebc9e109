// The visual natives called by id on an object with a visual: flags and flag
// bytes, model elements by LOD level with their materials, variants, fades
// and instance entries, the visual request list, and the skeleton's nodes,
// transforms and the bone that crosses a plane.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/MATH.h"
#include "engine/game/objects/OBJ.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/NativeKit.h"

namespace {

using nativekit::Call;

// Natives that answer with a small index or node number return 255 when they have none; kNoKey is
// the full-word counterpart, used by 0x3A4, which answers with a node's id.
constexpr AI_Word kNoneByte = 255;
constexpr AI_Word kNoKey = 0xFFFFFFFFu;

// Call takes and returns plain AI words, so floats and addresses have to be converted on the way
// in and floats again on the way out. An unconverted 0.5f would turn into the integer 0.
AI_Word VisF(float f) { return AI_fn_ulFloatWord(f); }
float VisFloat(AI_Word w) { return AI_fn_fWordFloat(w); }
AI_Word VisPtr(const void* p) { return AI_fn_ulPointerWord(p); }

// Only the translation is replaced in a copy of the identity, so the axes stay the unit axes.
// Negating the offset therefore gives the exact inverse, which GiveModel uses for the inverse bind
// matrices.
MATH_st_Matrix VisTranslation(float x, float y, float z) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    m.T = {x, y, z};
    return m;
}

// Compares by component with an absolute tolerance of 1e-5, enough for the small coordinates these
// tests use.
void VisExpectVector(const MATH_st_Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// The model: two elements in two LOD rows, each element with two material
// slots and two variant rows; element ids 0x10 + index over the table (row 1
// holds 0x12 and 0x13). Element 0's mesh names element 1 as linked to it.
// The skeleton: node 0 (id 100) the root at the origin, node 1 (id 101) at
// z 1 under node 0, node 2 (id 102) at z 3 under node 1, node 3 (id 103) a
// second child of node 0; a point entry for id 101.
class AiVisualNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BAS_fn_vInitScratchArea();
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        AI_g_pstEngine = AI_fn_pNewEngineRecord();
        // The live counts are global, so they are noted before the test creates a model or
        // material. TearDown compares against these values and not against zero.
        m_liveModels = GRO_g_ulLiveModels;
        m_liveMaterials = MAT_g_ulLiveMaterials;
        m_current = OBJ_fn_poAllocGameObject();
        ASSERT_NE(m_current, nullptr);
        // The visual comes with the identity bit: after this call m_pstVisual is set, and changing
        // the flags without the bit makes it null again.
        OBJ_fn_vChangeIdentityFlags(m_current, OBJ_k_Id_Position | OBJ_k_Id_Visual);
        const MATH_st_Vector origin{0.0f, 0.0f, 0.0f};
        OBJ_fn_vSetPosition(m_current, &origin);
        m_visual = m_current->m_pstVisual;
        ASSERT_NE(m_visual, nullptr);
        // The natives take no object argument. They act on the engine record's current object, so
        // without this line they would not reach m_visual.
        AI_g_pstEngine->m_pstCurrentObject = m_current;
        // The request list is global and outlives the object. It is cleared here and again in
        // TearDown, so that no entry keeps pointing at an object of an earlier test.
        GFX_fn_vClearVisualRequests(&GFX_g_stVisualRequests);
    }
    void TearDown() override {
        GFX_fn_vClearVisualRequests(&GFX_g_stVisualRequests);
        // The count is set to one so that this single release is the last and takes the visual and
        // its model along, whatever references the test left. The live model count below depends
        // on it.
        m_current->m_uwReferenceCount = 1;
        OBJ_fn_vReleaseGameObject(m_current, 0);
        // Gives back the reference that Material() took for the test. Copies made by native 0x3C4
        // are not in this list, hence the separate release that follows; both must come before the
        // material count is compared.
        for (MAT_st_Material* m : m_materials) MAT_fn_vReleaseMaterial(m);
        MAT_fn_vReleaseCopiedMaterials();
        EXPECT_EQ(GRO_g_ulLiveModels, m_liveModels) << "every model copy is released with the visual";
        EXPECT_EQ(MAT_g_ulLiveMaterials, m_liveMaterials) << "every material copy is released";
        AI_fn_vDeleteEngineRecord(AI_g_pstEngine);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
        BAS_fn_vFreeScratchArea();
    }

    // The additional reference keeps the pointer valid for the test even after a model slot lets
    // go of the material. Recording it in m_materials is what gets that reference released in
    // TearDown.
    MAT_st_Material* Material() {
        MAT_st_Material* m = MAT_fn_pCreateMaterial(0);
        ++m->m_uwRefCount;   // the test's own
        m_materials.push_back(m);
        return m;
    }

    // Builds the model and hands it to the visual, which releases it in TearDown. The returned
    // pointer is for inspection and must not be released by the test. A native that makes the
    // model private replaces the visual's model, and then this pointer is the source model.
    GRO_st_Model* GiveModel() {
        GRO_st_Model* model = GRO_fn_pstCreateModel(2, 2);
        for (float d : {10.0f, 30.0f})
            *static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&model->m_stLodTable, sizeof(GRO_st_LodEntry))) = {d, 0.0f};
        // The table runs level by level, two elements to a level: index 3 is element 1 of level 1,
        // or level * 2 + element.
        for (uint32_t i = 0; i < 4; ++i) {
            GRO_st_ModelElement* e = &model->pstElements()[i];
            GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(0);
            // Gives every box value its own number so that a mix-up shows: element 2 gets 20 to
            // 25, read back as low corner 20, 21, 22 and high corner 23, 24, 25.
            for (uint32_t k = 0; k < 6; ++k) mesh->m_afBox[k] = float(i * 10 + k);
            // This byte is the link to element 1 that the fade test follows.
            if (i == 0) mesh->m_ucTail = 1;
            GRO_fn_vInitModelElement(e, mesh, 2);
            e->m_ulElementId = 0x10 + i;
            // Two variant rows over two slots give four bytes per element, addressed as row * 2 +
            // slot.
            GFX_fn_vSetElementVariantCount(e, 2);
        }
        // One material sits in slot 0 of all four elements, so a test can tell a change across the
        // levels of one element from a change that leaks into the other element. Slot 1 of element
        // 0 gets a different one.
        m_shared = Material();
        for (uint32_t i = 0; i < 4; ++i) GRO_fn_vSetElementMaterial(&model->pstElements()[i], 0, m_shared);
        GRO_fn_vSetElementMaterial(&model->pstElements()[0], 1, Material());

        GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(4, 0, 1);
        // The z values are positions in the skeleton's space, not offsets from the parent: node 2
        // stands at z 3 and its parent at z 1, so its offset is 2. Each parent comes before its
        // children.
        const struct {
            uint32_t id;
            uint8_t parent;
            float z;
        } nodes[] = {{100, GRO_C_NoNode, 0.0f}, {101, 0, 1.0f}, {102, 1, 3.0f}, {103, 0, -1.0f}};
        for (uint32_t i = 0; i < 4; ++i) {
            GRO_st_SkeletonNode& n = s->pstNodes()[i];
            std::memset(static_cast<void*>(&n), 0, sizeof n);
            n.m_ulId = nodes[i].id;
            n.m_ucParent = nodes[i].parent;
            n.m_stBind = VisTranslation(0.0f, 0.0f, nodes[i].z);
            n.m_stInverseBind = VisTranslation(0.0f, 0.0f, -nodes[i].z);
            n.m_stLocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
            n.m_fScale = 1.0f;
        }
        // The entry names its node by id and not by index: 101 is node 1. The six values differ so
        // that swapped vectors would be noticed.
        s->m_pstPoints[0] = {101, {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
        GRO_fn_vSetModelSkeleton(model, s);
        GFX_fn_vSetVisualModel(m_visual, model);
        return model;
    }

    // The visual without its instance record (a model's refresh makes one).
    void DropInstance() {
        // Goes through the flag operation because that is what deletes the record. Clearing the
        // bit in m_ulFlags by hand would leave m_pstInstance set.
        GFX_fn_vSetVisualFlags(m_visual, m_visual->m_ulFlags & ~GFX_k_VisualInstance);
        ASSERT_EQ(m_visual->m_pstInstance, nullptr);
    }
    // Posed node matrices for every node (their rest pose).
    void GiveBones() { GFX_fn_vSetVisualMatrixCount(m_visual, 4); }

    OBJ_cl_GameObject* m_current = nullptr;
    // A copy of the object's pointer taken in SetUp. It does not follow when a test takes the
    // visual identity away, so use m_current->m_pstVisual after such a change.
    GFX_st_Visual* m_visual = nullptr;
    MAT_st_Material* m_shared = nullptr;
    // Every material here carries one reference owned by the test.
    std::vector<MAT_st_Material*> m_materials;
    uint32_t m_liveModels = 0;
    uint32_t m_liveMaterials = 0;
};

// ---- Flags and values ----

TEST_F(AiVisualNativesTest, FlagChangesGoThroughTheVisualsFlagOperation) {
    // The first word holds the new bits and the second the bits to be replaced, so a 0 with a mask
    // clears, as the later calls do.
    Call(0x399, {GFX_k_VisualInstance | 0x1, 0x1});
    EXPECT_EQ(m_visual->m_ulFlags & (GFX_k_VisualInstance | 0x1), GFX_k_VisualInstance | 0x1u);
    EXPECT_NE(m_visual->m_pstInstance, nullptr) << "setting bit 4 makes the instance record";
    EXPECT_EQ(Call(0x398, {0x1}), 1u);
    EXPECT_EQ(Call(0x398, {0x2}), 0u);
    Call(0x399, {0, GFX_k_VisualInstance});
    EXPECT_EQ(m_visual->m_pstInstance, nullptr) << "clearing it deletes the record";
    EXPECT_EQ(m_visual->m_ulFlags & 0x1u, 0x1u) << "bits outside the mask stay";

    // The group byte survives only with its flag: the native sets both.
    Call(0x3B7, {0x5A});
    EXPECT_EQ(m_visual->m_ucGroupByte, 0x5A);
    EXPECT_TRUE(m_visual->m_ulFlags & GFX_k_VisualKeepsGroupByte);
    // Changes an unrelated bit just to run the flag operation again, which would drop the group
    // byte if its flag were not set.
    Call(0x399, {0, 0x1});
    EXPECT_EQ(m_visual->m_ucGroupByte, 0x5A);
}

TEST_F(AiVisualNativesTest, ModeBitsValuesAndStateBytes) {
    // The high bits start set and the low ones clear, so a write outside the intended bits would
    // show. 7 is cut to 3, giving 0xF3; then the low four bits are replaced by 4, giving 0xF4.
    m_visual->m_ucRenderByte = 0xF0;
    Call(0x3C9, {0x7});
    EXPECT_EQ(m_visual->m_ucRenderByte, 0xF3) << "only the low two bits";
    Call(0x3AA, {0x04, 0x0F});
    EXPECT_EQ(m_visual->m_ucRenderByte, 0xF4);

    EXPECT_FLOAT_EQ(m_visual->m_fFirstSetting, 0.0f);
    EXPECT_FLOAT_EQ(m_visual->m_fSecondSetting, 1.0f);
    Call(0x3CB, {VisF(0.25f)});
    Call(0x3AB, {VisF(2.5f)});
    EXPECT_FLOAT_EQ(m_visual->m_fFirstSetting, 0.25f);
    EXPECT_FLOAT_EQ(m_visual->m_fSecondSetting, 2.5f);

    EXPECT_FLOAT_EQ(VisFloat(Call(0x3AC)), 1.0f) << "a new visual's screen size is 255";
    // The byte is answered as a fraction of 255: 51 / 255 is 0.2.
    m_visual->m_ucScreenSize = 51;
    EXPECT_FLOAT_EQ(VisFloat(Call(0x3AC)), 0.2f);

    EXPECT_EQ(Call(0x3B3), 0u) << "the draw word starts at 0xC00";
    m_visual->m_uwDrawWord |= 0x2000;
    EXPECT_EQ(Call(0x3B3), 1u);
}

TEST_F(AiVisualNativesTest, OpaqueNeedsTheVisibleBitAndAFadeAbove225) {
    // 226 and 225 stand on either side of the limit, so the comparison is strict. The last row
    // shows that a full fade does not make up for a missing visible bit.
    const struct {
        uint8_t runtime;
        uint8_t fade;
        AI_Word opaque;
    } cases[] = {{OBJ_k_Rt_Visible, 255, 1}, {OBJ_k_Rt_Visible, 226, 1}, {OBJ_k_Rt_Visible, 225, 0}, {0, 255, 0}};
    for (const auto& c : cases) {
        m_current->m_ucRuntimeFlags = c.runtime;
        m_visual->m_ucFadeB = c.fade;
        EXPECT_EQ(Call(0x3B2), c.opaque) << int(c.runtime) << " " << int(c.fade);
    }
}

// Without the visual identity every native answers its neutral value and
// touches nothing.
TEST_F(AiVisualNativesTest, AnObjectWithoutAVisualGetsTheNeutralAnswers) {
    // The model holds element id 0x10 and node id 100, which the calls below ask for, so the
    // neutral answers come from the missing visual and not from a failed search.
    GiveModel();
    OBJ_fn_vChangeIdentityFlags(m_current, OBJ_k_Id_Position);
    ASSERT_EQ(m_current->m_pstVisual, nullptr);
    MATH_st_Vector a{7, 7, 7}, b{7, 7, 7};
    const struct {
        uint32_t id;
        std::vector<AI_Word> args;
        AI_Word expected;
    } cases[] = {
        {0x398, {0xFFFFFFFFu}, 0},  {0x3B3, {}, 0},           {0x3AC, {}, VisF(0.0f)}, {0x3B2, {}, 0},
        {0x3C8, {}, 0},             {0x3A2, {0x10}, kNoneByte}, {0x3A7, {0x10}, kNoneByte}, {0x3A8, {0, 1}, kNoneByte},
        {0x3C5, {0, 0}, 0},         {0x3CA, {0}, 0},          {0x39D, {}, 0},          {0x39B, {100}, kNoneByte},
        {0x3A4, {0}, kNoKey},       {0x39E, {0}, kNoneByte},   {0x39C, {0, 0xFFFF}, kNoneByte},
        {0x39F, {VisPtr(&a), VisPtr(&b), VisPtr(&a), 0, 0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.id, c.args), c.expected) << std::hex << c.id;
    // These have no answer to compare; the loop checks that they can run without a visual. One
    // argument list serves them all, with a float in third place for those that take one there.
    for (uint32_t id : {0x399u, 0x3B7u, 0x3C9u, 0x3AAu, 0x3CBu, 0x3ABu, 0x3C3u, 0x3C4u, 0x3A0u, 0x3A1u, 0x3A5u, 0x3A6u,
                        0x3A9u, 0x3C2u})
        Call(id, {1, 1, VisF(1.0f)});
    // Unlike the plane query in the table, this native does write its results: both vectors end as
    // zero.
    Call(0x3BE, {1, VisPtr(&a), VisPtr(&b)});
    VisExpectVector(a, 0, 0, 0);
    VisExpectVector(b, 0, 0, 0);
}

// ---- Elements and materials ----

TEST_F(AiVisualNativesTest, ElementSearchesAndReads) {
    GRO_st_Model* model = GiveModel();
    EXPECT_EQ(Call(0x3C8), 2u);
    // The index counts through the whole table, so it can exceed the element count: 0x13 gives 3
    // in a model of two elements. 0x3A7 looks at the first two entries and misses it.
    EXPECT_EQ(Call(0x3A2, {0x13}), 3u) << "the search runs over every level's elements";
    EXPECT_EQ(Call(0x3A7, {0x13}), kNoneByte) << "the second search stops at the element count";
    EXPECT_EQ(Call(0x3A7, {0x11}), 1u);
    EXPECT_EQ(Call(0x3A2, {0x99}), kNoneByte);
    EXPECT_EQ(Call(0x3CA, {0}), 2u);
    EXPECT_EQ(Call(0x3CA, {9}), 0u);
    EXPECT_EQ(AI_fn_pWordPointer(Call(0x3C5, {0, 0})), m_shared);
    EXPECT_EQ(Call(0x3C5, {0, 2}), 0u) << "a slot past the slot count";

    MATH_st_Vector low{9, 9, 9}, high{9, 9, 9};
    Call(0x3C7, {2, VisPtr(&low), VisPtr(&high)});
    VisExpectVector(low, 20, 21, 22);
    VisExpectVector(high, 23, 24, 25);
    // Index 4 is one past the four table entries. The vector still held 20, 21, 22, so the zeros
    // prove that a bad index clears the result.
    Call(0x3C7, {4, VisPtr(&low), VisPtr(&high)});
    VisExpectVector(low, 0, 0, 0);
    (void)model;
}

// The material's key is the key of the bigfile entry it was loaded from; a
// copy made at run time has none.
TEST_F(AiVisualNativesTest, AnElementsMaterialIsFoundByItsKey) {
    constexpr uint32_t kKey = 0x6A0001;
    GiveModel();
    LOA_fn_vCreateContext();
    bigbuild::Entry entry;
    entry.key = kKey;
    entry.type = 0;
    entry.payload = {1, 2, 3, 4};
    const std::string path = ::testing::TempDir() + "kolm-visual-natives-" +
                             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, {entry}));
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, kKey);
    ASSERT_GE(index, 0);
    // Stands in for loading: it ties the material's address to the entry, which is how a material
    // gets its key. As m_shared is in slot 0 everywhere, the searches below answer slot 0.
    ASSERT_TRUE(LOA_fn_bSetEntryAddress(index, BIG_g_pstReader, m_shared));
    EXPECT_EQ(Call(0x3A8, {0, kKey}), 0u);
    EXPECT_EQ(Call(0x3A8, {3, kKey}), 0u) << "an element of level 1";
    EXPECT_EQ(Call(0x3A8, {0, kKey + 1}), kNoneByte);
    EXPECT_EQ(Call(0x3A8, {0, kNoKey}), kNoneByte) << "no key names the slot that has none";
    Call(0x3C4, {0, 0});
    EXPECT_EQ(Call(0x3A8, {0, kKey}), kNoneByte) << "the own copy has no key";
    // The entry must let go of the address before TearDown releases the material, and while the
    // context still exists.
    LOA_fn_bClearEntryAddress(index, BIG_g_pstReader);
    LOA_fn_vDestroyContext();
    std::remove(path.c_str());
}

TEST_F(AiVisualNativesTest, MakeModelUniqueCopiesTheModelOnce) {
    GRO_st_Model* loaded = GiveModel();
    // Counted after GiveModel, so the only increase can be the private copy. The loaded model
    // stays alive as the source model, which makes the total one more and not the same.
    const uint32_t before = GRO_g_ulLiveModels;
    Call(0x3C3);
    EXPECT_EQ(GRO_g_ulLiveModels, before + 1);
    GRO_st_Model* copy = m_visual->m_pstModel;
    EXPECT_NE(copy, loaded);
    EXPECT_EQ(m_visual->m_pstSourceModel, loaded) << "the model it was loaded with is kept";
    EXPECT_TRUE(m_visual->m_uwState & GFX_k_VisualStatePrivateModel);
    Call(0x3C3);
    EXPECT_EQ(GRO_g_ulLiveModels, before + 1) << "a second call copies nothing";
    EXPECT_EQ(m_visual->m_pstModel, copy);
}

TEST_F(AiVisualNativesTest, MakeMaterialUniqueCopiesTheSlotInEveryLevelThatSharesIt) {
    GiveModel();
    Call(0x3C4, {0, 0});
    // Reads the visual's present model, so the check does not depend on the native having left the
    // model pointer unchanged.
    MAT_st_Material* copy = GRO_fn_pstModelElement(m_visual->m_pstModel, 0, 0)->m_ppstSlots[0];
    ASSERT_NE(copy, m_shared);
    EXPECT_TRUE(copy->m_ulFlags & MAT_C_MaterialCopy);
    EXPECT_EQ(GRO_fn_pstModelElement(m_visual->m_pstModel, 0, 1)->m_ppstSlots[0], copy);
    EXPECT_EQ(GRO_fn_pstModelElement(m_visual->m_pstModel, 1, 0)->m_ppstSlots[0], m_shared) << "other elements keep theirs";
    const uint32_t live = MAT_g_ulLiveMaterials;
    Call(0x3C4, {0, 0});
    EXPECT_EQ(MAT_g_ulLiveMaterials, live) << "an own copy is not copied again";
}

TEST_F(AiVisualNativesTest, VariantRowAndBytesActAtTheCurrentLevel) {
    GRO_st_Model* model = GiveModel();
    // The natives take no level argument; they use the visual's current one. The element, row and
    // slot in the calls below are therefore looked up in level 1.
    m_visual->m_ucLod = 1;
    Call(0x3A0, {1, 1});
    EXPECT_EQ(GRO_fn_pstModelElement(model, 1, 1)->m_ucVariantRow, 1);
    EXPECT_EQ(GRO_fn_pstModelElement(model, 1, 0)->m_ucVariantRow, 0);

    // The value is held to 0 to 1 and rounded to a byte: 0.5 * 255 is 127.5 and gives 128. The
    // element fade native truncates the same product to 127.
    const struct {
        float x;
        uint8_t byte;
    } cases[] = {{1.0f, 255}, {0.0f, 0}, {0.5f, 128}, {7.0f, 255}, {-1.0f, 0}};
    const GRO_st_ModelElement* e = GRO_fn_pstModelElement(model, 1, 1);
    for (const auto& c : cases) {
        Call(0x3A3, {1, 1, 1, VisF(c.x)});
        EXPECT_EQ(e->m_pucVariantBytes[1 * 2 + 1], c.byte) << c.x;
    }
    EXPECT_EQ(GRO_fn_pstModelElement(model, 1, 0)->m_pucVariantBytes[3], 0) << "level 0 untouched";

    // A level the model lacks reads level 0; a row or slot outside the table writes nothing.
    m_visual->m_ucLod = 5;
    Call(0x3A3, {0, 0, 1, VisF(1.0f)});
    EXPECT_EQ(GRO_fn_pstModelElement(model, 0, 0)->m_pucVariantBytes[1], 255);
    Call(0x3A3, {0, 2, 0, VisF(1.0f)});
    // Row 0 with slot 2 would land on byte 2, the first byte of row 1, if just the total size were
    // tested. That is why byte 2 is checked below.
    Call(0x3A3, {0, 0, 2, VisF(1.0f)});
    // Element 2 exists in the table as level 1's first, but an element argument counts within a
    // level, so it is out of range.
    Call(0x3A3, {2, 0, 0, VisF(1.0f)});
    EXPECT_EQ(GRO_fn_pstModelElement(model, 0, 0)->m_pucVariantBytes[0], 0);
    EXPECT_EQ(GRO_fn_pstModelElement(model, 0, 0)->m_pucVariantBytes[2], 0);
}

TEST_F(AiVisualNativesTest, ElementFadeMakesTheRecordAndReachesTheLinkedElement) {
    GiveModel();
    // Giving the visual a model also made an instance record. It is removed so that the fade call
    // has to make a new one.
    DropInstance();
    Call(0x3A1, {0, VisF(0.5f)});
    const GFX_st_VisualInstance* r = m_visual->m_pstInstance;
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(m_visual->m_ulFlags & GFX_k_VisualInstance);
    ASSERT_NE(r->m_pstFades, nullptr);
    ASSERT_EQ(r->m_ucElementCount, 2);
    EXPECT_EQ(r->m_pstFades[0].ucFadeA, 127) << "truncated";
    // The product of the two fade bytes is at most 255 * 255 = 65025, which fits the 16 bits.
    EXPECT_EQ(r->m_pstFades[0].uwProduct, uint16_t(127 * r->m_pstFades[0].ucFadeB));
    EXPECT_EQ(r->m_pstFades[1].uwProduct, r->m_pstFades[0].uwProduct) << "element 0's mesh links element 1";
    Call(0x3A1, {2, VisF(0.0f)});   // past the element count
    EXPECT_EQ(r->m_pstFades[0].ucFadeA, 127);
}

// ---- Instance entries ----

TEST_F(AiVisualNativesTest, InstanceEntriesStopAt127AndClear) {
    GiveModel();
    DropInstance();
    Call(0x3A6, {1, 2, VisF(0.5f)});
    EXPECT_EQ(m_visual->m_pstInstance, nullptr) << "a weighted entry does not make the record";
    // Element 2 equals the element count; the test for it comes before the record is made, so not
    // even an empty record appears.
    Call(0x3A5, {2, 3});
    EXPECT_EQ(m_visual->m_pstInstance, nullptr) << "an element past the count adds nothing";

    Call(0x3A5, {1, 3});
    GFX_st_VisualInstance* r = m_visual->m_pstInstance;
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->m_ucEntriesUsed, 1);
    EXPECT_EQ(r->m_pstEntries[0].ucFirst, 1);
    EXPECT_EQ(r->m_pstEntries[0].ucThird, 3) << "the count of weighted entries that follow";
    EXPECT_EQ(r->m_pstEntries[0].uwValue, 0);

    // Weights are stored as signed 16-bit values in steps of 1/8192: 0.5 becomes 4096. 10 would be
    // 81920 and is held at 32767, and -10 at -32768.
    const struct {
        float weight;
        int16_t value;
    } weights[] = {{0.5f, 4096}, {-1.0f, -8192}, {10.0f, INT16_MAX}, {-10.0f, INT16_MIN}};
    for (const auto& w : weights) {
        Call(0x3A6, {7, 8, VisF(w.weight)});
        // The entry is looked up anew after each call, because adding one may move the list when
        // its capacity grows.
        const GFX_st_InstanceEntry& e = r->m_pstEntries[r->m_ucEntriesUsed - 1];
        EXPECT_EQ(e.ucFirst, 7);
        EXPECT_EQ(e.ucThird, 8);
        EXPECT_EQ(int16_t(e.uwValue), w.value) << w.weight;
    }

    while (r->m_ucEntriesUsed < 126) Call(0x3A6, {0, 0, VisF(0.0f)});
    Call(0x3A6, {0, 0, VisF(0.0f)});
    EXPECT_EQ(r->m_ucEntriesUsed, 127) << "126 entries still take one";
    // The limit holds for both kinds of entry, weighted and element, so each is tried once on the
    // full list.
    Call(0x3A6, {0, 0, VisF(0.0f)});
    Call(0x3A5, {0, 1});
    EXPECT_EQ(r->m_ucEntriesUsed, 127) << "127 entries take no more";

    const uint8_t capacity = r->m_ucEntryCapacity;
    Call(0x3A9);
    EXPECT_EQ(r->m_ucEntriesUsed, 0);
    EXPECT_EQ(r->m_ucEntryCapacity, capacity) << "the list's storage is kept";
    Call(0x3A5, {0, 1});
    EXPECT_EQ(r->m_ucEntriesUsed, 1);
}

TEST_F(AiVisualNativesTest, AFullVisualRequestListRefusesWithAMessage) {
    struct Counter {
        uint8_t pad;
        uint8_t bytes[2];   // an unaligned 16-bit counter, as AI variables may be
    } counter{};
    const AI_Word word = VisPtr(counter.bytes);
    Call(0x3C6, {5, 6, word});
    ASSERT_EQ(GFX_g_stVisualRequests.m_ulCount, 1u);
    const GFX_st_VisualRequest& first = GFX_g_stVisualRequests.m_astEntries[0];
    EXPECT_EQ(first.m_poObject, m_current);
    EXPECT_EQ(first.m_ulFirst, 5u);
    EXPECT_EQ(first.m_ulSecond, 6u);
    Call(0x3C6, {5, 6, 0});   // without a counter
    while (GFX_g_stVisualRequests.m_ulCount < GFX_k_VisualRequestMax) Call(0x3C6, {1, 2, word});
    uint16_t count;
    std::memcpy(&count, counter.bytes, sizeof count);
    // The list is full, but the request sent with a null counter was not counted, so the counter
    // stays one behind.
    EXPECT_EQ(count, GFX_k_VisualRequestMax - 1);

    // Static because the sink is a lambda without captures, as a plain function pointer needs. It
    // keeps its text between runs of the test, hence the clear.
    static std::string s_errors;
    s_errors.clear();
    DBG_fn_vSetErrorsQuiet(true);
    const DBG_tdpfn_Sink previous = DBG_fn_pSetSink(
        [](DBG_en_Channel channel, const char* line, void*) {
            if (channel == DBG_k_Error) s_errors += line;
        },
        nullptr);
    Call(0x3C6, {9, 9, word});
    // The former sink returns before anything is checked, so later messages do not end up in
    // s_errors.
    DBG_fn_pSetSink(previous, nullptr);
    DBG_fn_vSetErrorsQuiet(false);
    EXPECT_EQ(GFX_g_stVisualRequests.m_ulCount, GFX_k_VisualRequestMax);
    EXPECT_NE(s_errors.find("visual request list is full"), std::string::npos) << s_errors;
    std::memcpy(&count, counter.bytes, sizeof count);
    EXPECT_EQ(count, GFX_k_VisualRequestMax - 1) << "a refused request does not count";
}

// ---- Skeleton ----

TEST_F(AiVisualNativesTest, NodeQueries) {
    GiveModel();
    EXPECT_EQ(Call(0x39D), 4u);
    DropInstance();
    EXPECT_EQ(Call(0x39B, {102}), kNoneByte) << "the search needs the instance flag";
    // Giving the visual node matrices also brings the instance flag back, so the same search now
    // succeeds.
    GiveBones();
    EXPECT_EQ(Call(0x39B, {102}), 2u);
    EXPECT_EQ(Call(0x39B, {555}), kNoneByte);
    EXPECT_EQ(Call(0x3A4, {3}), 103u);
    EXPECT_EQ(Call(0x3A4, {4}), kNoKey);
    EXPECT_EQ(Call(0x39E, {2}), 1u);
    EXPECT_EQ(Call(0x39E, {0}), kNoneByte);
    EXPECT_EQ(Call(0x39E, {4}), kNoneByte);

    // The search begins one past the start index, which is a signed 16-bit value. Passing each
    // answer back as the next start walks all children: for node 0, from -1 to 1, then 3, then
    // none. The no-node parent finds the root.
    const struct {
        AI_Word parent, start, next;
    } children[] = {
        {0, 0xFFFF, 1},   // -1 starts at node 0
        {0, 1, 3},        {0, 3, kNoneByte},   // from the last node: none
        {GRO_C_NoNode, 0xFFFF, 0}, {1, 0xFFFF, 2}, {2, 0xFFFF, kNoneByte},
    };
    for (const auto& c : children)
        EXPECT_EQ(Call(0x39C, {c.parent, c.start}), c.next) << c.parent << " after " << int16_t(c.start);

    MATH_st_Vector a{7, 7, 7}, b{7, 7, 7};
    Call(0x3BE, {1, VisPtr(&a), VisPtr(&b)});
    VisExpectVector(a, 1, 2, 3);
    VisExpectVector(b, 4, 5, 6);
    Call(0x3BE, {2, VisPtr(&a), VisPtr(&b)});
    VisExpectVector(a, 0, 0, 0);   // no point entry for its id
    a = b = {7, 7, 7};
    Call(0x3BE, {4, VisPtr(&a), VisPtr(&b)});
    VisExpectVector(b, 0, 0, 0);   // the index equal to the node count names no node
}

TEST_F(AiVisualNativesTest, NodeTransformsInTheObjectsSpaces) {
    GiveModel();
    GiveBones();
    const MATH_st_Vector at{10.0f, 0.0f, 0.0f};
    // The object is moved to x 10 so that the spaces differ: node 2 is at 10, 0, 3 in the world,
    // at 0, 0, 3 in the object, and at 0, 0, 2 from its parent (3 - 1).
    OBJ_fn_vSetPosition(m_current, &at);

    MATH_st_Vector p{9, 9, 9};
    EXPECT_EQ(Call(0x3C1, {VisPtr(&p), 2, 0}), VisPtr(&p));
    VisExpectVector(p, 10, 0, 3);
    Call(0x3C1, {VisPtr(&p), 2, 1});
    VisExpectVector(p, 0, 0, 3);
    Call(0x3C1, {VisPtr(&p), 2, 2});
    VisExpectVector(p, 0, 0, 2);   // relative to its parent

    MATH_st_Vector r[4];
    // The results are the three axes and then the position. The low 16 bits of the second word are
    // the axis code; with none above them, the space is 0, the world.
    Call(0x3BF, {2, GFX_k_AxisCodeAsIs, VisPtr(&r[0]), VisPtr(&r[1]), VisPtr(&r[2]), VisPtr(&r[3])});
    VisExpectVector(r[0], 1, 0, 0);
    VisExpectVector(r[2], 0, 0, 1);
    VisExpectVector(r[3], 10, 0, 3);
    Call(0x3BF, {2, GFX_k_AxisCodeAsIs | (1u << 16), 0, 0, 0, VisPtr(&r[3])});
    VisExpectVector(r[3], 0, 0, 3);   // space 1 in bits 16 to 23; null results skipped

    MATH_st_Matrix m;
    // Fills the matrix with a pattern so that the checks on the w values prove they were written:
    // 0 for the axes and 1 for the position.
    std::memset(&m, 0x7F, sizeof m);
    EXPECT_EQ(Call(0x3C0, {VisPtr(&m), 1, GFX_k_AxisCodeAsIs}), VisPtr(&m));
    VisExpectVector(m.T, 10, 0, 1);
    EXPECT_EQ(m.Xw, 0.0f);
    EXPECT_EQ(m.Yw, 0.0f);
    EXPECT_EQ(m.Zw, 0.0f);
    EXPECT_EQ(m.Tw, 1.0f);

    MATH_st_Vector y, z, t;
    Call(0x39A, {VisPtr(&y), VisPtr(&z), VisPtr(&t), 1});
    VisExpectVector(y, 0, 1, 0);
    VisExpectVector(z, 0, 0, 1);
    VisExpectVector(t, 10, 0, 1);
    Call(0x39A, {VisPtr(&y), VisPtr(&z), VisPtr(&t), 9});
    VisExpectVector(t, 10, 0, 0);   // a node past the skeleton has the identity pose
}

// Bones 0-1 (z 0 to 1), 1-2 (z 1 to 3) and 0-3 (z 0 to -1), the object at x 10.
TEST_F(AiVisualNativesTest, TheFirstBoneCrossingAPlaneNamesItsNodeAndWritesThePoint) {
    GiveModel();
    GiveBones();
    const MATH_st_Vector at{10.0f, 0.0f, 0.0f};
    OBJ_fn_vSetPosition(m_current, &at);
    // Bones are tried in the order of their child nodes and the first crossing wins. For z 2, bone
    // 0-1 ends at 1, and bone 1-2 is met halfway, (2 - 1) / (3 - 1). The answer is parent 1, or
    // node 2 when own is set. The normal's length and sign do not matter, as -4 shows.
    const struct {
        const char* name;
        MATH_st_Vector point, normal;
        AI_Word own;
        AI_Word answer;
        uint8_t byte;
        MATH_st_Vector written;
    } cases[] = {
        {"bone 1-2 crosses z 2: its parent", {0, 0, 2}, {0, 0, 1}, 0, 1, 1, {10, 0, 2}},
        {"the node itself with the last argument", {0, 0, 2}, {0, 0, -4}, 1, 1, 2, {10, 0, 2}},
        {"bone 0-1 crosses z 0.5 first", {0, 0, 0.5f}, {0, 0, 1}, 0, 1, 0, {10, 0, 0.5f}},
        {"beyond every bone: the last meeting stays", {0, 0, 10}, {0, 0, 1}, 0, 0, 77, {10, 0, 10}},
        {"parallel to every bone: nothing written", {5, 0, 0}, {1, 0, 0}, 0, 0, 77, {-1, -1, -1}},
        {"a zero normal meets nothing", {0, 0, 2}, {0, 0, 0}, 0, 0, 77, {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        // -1 and 77 are values no crossing here yields, so an untouched result can be told from a
        // written one. A meeting outside a bone writes the point but leaves the byte alone.
        MATH_st_Vector written{-1, -1, -1};
        uint8_t byte = 77;
        EXPECT_EQ(Call(0x39F, {VisPtr(&c.point), VisPtr(&c.normal), VisPtr(&written), VisPtr(&byte), c.own}), c.answer)
            << c.name;
        EXPECT_EQ(byte, c.byte) << c.name;
        VisExpectVector(written, c.written.x, c.written.y, c.written.z);
    }

    // Without a byte address the answer still comes; the posed matrices count,
    // not the rest pose: node 2 pulled to z 1.5 no longer reaches z 2.
    MATH_st_Vector written{0, 0, 0};
    const MATH_st_Vector point{0, 0, 2}, normal{0, 0, 1};
    EXPECT_EQ(Call(0x39F, {VisPtr(&point), VisPtr(&normal), VisPtr(&written), 0, 0}), 1u);
    // Bone 1-2 now runs from z 1 to 1.5, so the plane at z 2 is met beyond its end and the answer
    // turns to 0.
    m_visual->m_pstInstance->m_pstBones[2] = VisTranslation(0.0f, 0.0f, 1.5f);
    EXPECT_EQ(Call(0x39F, {VisPtr(&point), VisPtr(&normal), VisPtr(&written), 0, 0}), 0u);
}

}  // namespace
