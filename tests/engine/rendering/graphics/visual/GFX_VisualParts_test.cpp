// The visual's level of detail from the camera position, unique materials
// over LOD rows, per-element parameters, the shared placeholder model, the
// colour streams a copy cannot keep, and the small draw-word setters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/detail/GFX_LightList.h"
#include "engine/rendering/graphics/detail/GFX_ObjectCopy.h"
#include "engine/rendering/graphics/detail/GFX_Visual.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"

namespace {

// Exercises separate parts of a visual: the level of detail, unique materials, element parameters,
// the placeholder model, colour streams on copying, and setters. VpartsVisual creates the visual
// and destroys it at the end of its scope, so checks placed after that scope see the reference
// counts with the visual gone. Small helpers build models in memory, and GFX_fn_vSetVisualModel
// hands them to a visual, whose references then keep them alive. Tests that need a model, material
// or buffer to outlive the visual take a reference of their own first.
struct VpartsVisual {
    GFX_st_Visual* v = GFX_fn_pstCreateVisual();
    ~VpartsVisual() { GFX_fn_vDestroyVisual(v); }
};

// A model of one element per row whose LOD table holds the distances.
GRO_st_Model* VpartsLodModel(std::vector<float> distances) {
    // A model needs at least one row, so an empty list still gives one, with nothing in its LOD
    // table.
    GRO_st_Model* m = GRO_fn_pstCreateModel(1, uint8_t(distances.empty() ? 1 : distances.size()));
    for (float d : distances)
        *static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&m->m_stLodTable, sizeof(GRO_st_LodEntry))) = {d, 0.0f};
    return m;
}

// The distances 10, 30 and 60 divide the rows. A camera at x 95 is 5 from the centre and stays in
// row 0; at y 20 it is 20 away and gets row 1; at z -100 it is past 60 and gets row 2, the last.
// The scale multiplies the distance: a camera 40 away with scale 0.5 counts as 20.
TEST(VisualLod, TheRowFollowsTheDistanceFromTheCameraToTheBoxCentre) {
    struct Case {
        const char* name;
        bool box;              // a box of side 2 around (100, 0, 0); else the bare position (100, 0, 0)
        uint32_t flags;
        MATH_st_Vector camera;
        float scale;
        uint8_t row;
        // The way covered between two distances: 20 between 10 and 30 gives (20 - 10) / (30 - 10)
        // = 0.5.
        float blend;
    } cases[] = {
        {"near the box", true, 0, {95, 0, 0}, 1.0f, 0, -1.0f},
        {"between rows 1 and 2", true, 0, {100, 20, 0}, 1.0f, 1, 0.5f},
        {"past the last distance", true, 0, {100, 0, -100}, 1.0f, 2, 0.5f},
        {"the scale shortens the distance", true, 0, {60, 0, 0}, 0.5f, 1, 0.5f},
        {"the position stands for a missing box", false, GFX_k_VisualPositionOnly, {100, 0, 20}, 1.0f, 1, 0.5f},
        {"flag bit 10 keeps row 0", true, GFX_k_VisualScreenPlacement, {100, 0, -100}, 1.0f, 0, 0.5f},
    };
    VpartsVisual h;
    GFX_fn_vSetVisualModel(h.v, VpartsLodModel({10, 30, 60}));
    // The corners average to (100, 0, 0), the same point as the bare position, so cases with and
    // without a box share their distances.
    GEO_st_Box box{{99, -1, -1}, {101, 1, 1}};
    MATH_st_Vector position{100, 0, 0};
    // Identity sits at the origin. Measured from there, the first camera would be 95 away instead
    // of 5 and get row 2, not row 0.
    MATH_st_Matrix far = MATH_g_stIdentityMatrix;   // a matrix placement far from the box
    // One visual serves all cases, so state carries over: the 0.5 expected past the last distance
    // and under flag bit 10 equals what the case before left. Reordering the table can change
    // those results.
    for (const Case& c : cases) {
        GFX_fn_vSetVisualFlags(h.v, c.flags);
        h.v->m_pvBoundingVolume = c.box ? &box : nullptr;
        // The pointer is untyped. Under GFX_k_VisualPositionOnly it leads to a vector, otherwise
        // to a matrix, so flag and pointer must agree before the selection reads it.
        h.v->m_pvTransform = c.box ? static_cast<void*>(&far) : static_cast<void*>(&position);
        EXPECT_EQ(GFX_fn_ucSelectVisualLod(h.v, &c.camera, c.scale), c.row) << c.name;
        // The row is both returned and stored, and the two must not drift apart.
        EXPECT_EQ(h.v->m_ucLod, c.row) << c.name;
        EXPECT_FLOAT_EQ(h.v->m_fLodBlend, c.blend) << c.name;
    }
}

TEST(VisualLod, AVisualWithoutRowsToChooseFromKeepsItsRow) {
    VpartsVisual h;
    const MATH_st_Vector camera{1000, 0, 0};
    // Neither a missing model nor a one-row model has a row 3, so getting 3 back shows that the
    // value is left alone, not even clamped.
    h.v->m_ucLod = 3;
    EXPECT_EQ(GFX_fn_ucSelectVisualLod(h.v, &camera, 1.0f), 3);   // no model
    GFX_fn_vSetVisualModel(h.v, VpartsLodModel({10}));
    EXPECT_EQ(GFX_fn_ucSelectVisualLod(h.v, &camera, 1.0f), 3);   // one row
    EXPECT_EQ(h.v->m_fLodBlend, -1.0f);
}

// A model of one element with two slots in three LOD rows: row 0 {a, -},
// row 1 {a, x}, row 2 {b, x}.
struct VpartsMaterials {
    // The counters are sampled before the materials and the model exist, because members are
    // initialised in declaration order. Moving these two below the others would break the
    // destructor's comparison.
    uint32_t live = MAT_g_ulLiveMaterials;
    uint32_t liveModels = GRO_g_ulLiveModels;
    MAT_st_Material* a = MAT_fn_pCreateMaterial(0);
    MAT_st_Material* b = MAT_fn_pCreateMaterial(0);
    MAT_st_Material* x = MAT_fn_pCreateMaterial(0);
    GRO_st_Model* shared = VpartsLodModel({10, 30, 60});
    VpartsMaterials() {
        // These references keep the three materials valid for the checks even if no model slot
        // holds them any more.
        for (MAT_st_Material* m : {a, b, x}) ++m->m_uwRefCount;   // the test's own
        GRO_fn_vSetElementMaterial(GRO_fn_pstModelElement(shared, 0, 0), 0, a);
        // A null material still makes the slot exist: row 0 counts two slots, the second one
        // empty.
        GRO_fn_vSetElementMaterial(GRO_fn_pstModelElement(shared, 0, 0), 1, nullptr);
        GRO_fn_vSetElementMaterial(GRO_fn_pstModelElement(shared, 0, 1), 0, a);
        GRO_fn_vSetElementMaterial(GRO_fn_pstModelElement(shared, 0, 1), 1, x);
        GRO_fn_vSetElementMaterial(GRO_fn_pstModelElement(shared, 0, 2), 0, b);
        GRO_fn_vSetElementMaterial(GRO_fn_pstModelElement(shared, 0, 2), 1, x);
        GRO_fn_vAddModelRef(shared);
    }
    ~VpartsMaterials() {
        GRO_fn_vReleaseModel(shared);
        for (MAT_st_Material* m : {a, b, x}) MAT_fn_vReleaseMaterial(m);
        // Holds only if every visual using the model is gone by now, private models and material
        // copies included. Visuals in these tests live in inner scopes or are declared after this
        // object, so they end first.
        EXPECT_EQ(MAT_g_ulLiveMaterials, live);
        EXPECT_EQ(GRO_g_ulLiveModels, liveModels);
    }
    // Goes through the visual's current model, so once the visual has a private model this reads
    // that one and not the shared one.
    MAT_st_Material* slot(const GFX_st_Visual* v, uint32_t row, uint8_t s) const {
        return GRO_fn_pstModelElement(v->m_pstModel, 0, row)->m_ppstSlots[s];
    }
};

TEST(VisualMaterials, AUniqueMaterialReplacesRowZerosMaterialInEveryRowThatHeldIt) {
    VpartsMaterials k;
    {
        VpartsVisual h;
        GFX_fn_vSetVisualModel(h.v, k.shared);
        // Read before the call, when the test and the shared model's rows 0 and 1 hold the
        // material.
        const uint16_t aRefs = k.a->m_uwRefCount;
        GFX_fn_vMakeVisualMaterialUnique(h.v, 0, 0);
        // Other visuals may show the shared model, so the replacement has to happen in a private
        // one.
        ASSERT_NE(h.v->m_pstModel, k.shared);
        EXPECT_TRUE(h.v->m_uwState & GFX_k_VisualStatePrivateModel);
        MAT_st_Material* copy = k.slot(h.v, 0, 0);
        ASSERT_NE(copy, k.a);
        EXPECT_TRUE(copy->m_ulFlags & MAT_C_MaterialCopy);
        EXPECT_EQ(k.slot(h.v, 1, 0), copy);
        EXPECT_EQ(k.slot(h.v, 2, 0), k.b);   // held another material: untouched
        // One reference for each of rows 0 and 1, and none left over from making the copy.
        EXPECT_EQ(copy->m_uwRefCount, 2);
        EXPECT_EQ(GRO_fn_pstModelElement(k.shared, 0, 1)->m_ppstSlots[0], k.a);   // the shared model keeps a
        // The private copy let go of a in rows 0 and 1; the shared model still holds it.
        EXPECT_EQ(k.a->m_uwRefCount, aRefs);

        GFX_fn_vMakeVisualMaterialUnique(h.v, 0, 0);   // already a run-time copy: nothing
        EXPECT_EQ(k.slot(h.v, 0, 0), copy);
        EXPECT_EQ(k.slot(h.v, 1, 0), copy);
    }
}

TEST(VisualMaterials, AnEmptyOrMissingSlotOnlyMakesTheModelPrivate) {
    VpartsMaterials k;
    struct Case {
        const char* name;
        uint8_t element, slot;
        // A bad element leaves the shared model in place, while an empty or missing slot still
        // leaves the visual with a private model in which nothing was replaced.
        bool makesPrivate;
    } cases[] = {
        {"a slot row 0 leaves empty", 0, 1, true},
        {"a slot row 0 does not have", 0, 5, true},
        {"an element past the model's", 1, 0, false},
    };
    for (const Case& c : cases) {
        VpartsVisual h;
        GFX_fn_vSetVisualModel(h.v, k.shared);
        GFX_fn_vMakeVisualMaterialUnique(h.v, c.element, c.slot);
        EXPECT_EQ(h.v->m_pstModel != k.shared, c.makesPrivate) << c.name;
        // Row 0 has no material in slot 1, so there is nothing to look for in the other rows, and
        // x must survive there.
        EXPECT_EQ(k.slot(h.v, 1, 1), k.x) << c.name;   // no further row touched
        EXPECT_EQ(k.slot(h.v, 2, 1), k.x) << c.name;
        EXPECT_EQ(k.slot(h.v, 0, 0), k.a) << c.name;
        // Asking for slot 5 must not lengthen the slot list.
        EXPECT_EQ(GRO_fn_pstModelElement(h.v->m_pstModel, 0, 0)->m_ucSlotCount, 2) << c.name;
    }
}

// Two elements: element 0 with two material slots, element 1 with none.
GRO_st_Model* VpartsParamModel() {
    GRO_st_Model* m = GRO_fn_pstCreateModel(2);
    // Element 1 is left without slots on purpose, for the case that must be refused.
    GFX_fn_vSetElementMaterialCount(GRO_fn_pstModelElement(m, 0), 2);
    return m;
}

TEST(VisualElementParams, ValuesLandInTheirSlotAndComponentAndBadIndicesStoreNothing) {
    VpartsVisual h;
    GFX_fn_vSetVisualModel(h.v, VpartsParamModel());
    GFX_fn_vSetVisualElementParam(h.v, 0, 1, 2, 1.5f, -2.5f);
    // No instance record existed before; storing the first value has to create it along with the
    // arrays.
    ASSERT_NE(h.v->m_pstInstance, nullptr);
    EXPECT_TRUE(h.v->m_uwState & GFX_k_VisualStateElementParams);
    GFX_fn_vSetVisualElementParam(h.v, 0, 0, 0, 3.0f, 4.0f);
    // Refused: each would land outside the arrays.
    struct Case {
        const char* name;
        uint8_t element, slot, component;
    } refused[] = {
        {"an element past the model's", 2, 0, 0},
        {"a slot the element lacks", 0, 2, 0},
        {"an element without slots", 1, 0, 0},
        {"component 4", 0, 0, 4},
    };
    for (const Case& c : refused) GFX_fn_vSetVisualElementParam(h.v, c.element, c.slot, c.component, 9.0f, 9.0f);
    EXPECT_EQ(GFX_fn_pfVisualElementParams(h.v, 2, 0), nullptr);
    EXPECT_EQ(GFX_fn_pfVisualElementParams(h.v, 0, 2), nullptr);
    EXPECT_EQ(GFX_fn_pfVisualElementParams(h.v, 1, 0), nullptr);
    // Indexed by slot, then by first or second value, then by component. The call for slot 1,
    // component 2 puts 1.5 in the first row and -2.5 in the second; components never set read 0,
    // and the refused 9s appear nowhere.
    const float want[2][2][4] = {{{3, 0, 0, 0}, {4, 0, 0, 0}}, {{0, 0, 1.5f, 0}, {0, 0, -2.5f, 0}}};
    for (uint8_t slot = 0; slot < 2; ++slot) {
        const float (*p)[4] = GFX_fn_pfVisualElementParams(h.v, 0, slot);
        ASSERT_NE(p, nullptr) << int(slot);
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i) EXPECT_EQ(p[k][i], want[slot][k][i]) << int(slot) << k << i;
    }

    // Slots added after the arrays were made are refused rather than written past them.
    GFX_fn_vSetElementMaterialCount(GRO_fn_pstModelElement(h.v->m_pstModel, 0), 4);
    GFX_fn_vSetVisualElementParam(h.v, 0, 3, 0, 1.0f, 1.0f);
    EXPECT_EQ(GFX_fn_pfVisualElementParams(h.v, 0, 3), nullptr);

    GFX_fn_vFreeVisualElementParams(h.v);
    EXPECT_FALSE(h.v->m_uwState & GFX_k_VisualStateElementParams);
    // Slot 1 held values a moment ago; after freeing, the lookup has to answer null.
    EXPECT_EQ(GFX_fn_pfVisualElementParams(h.v, 0, 1), nullptr);
}

TEST(VisualElementParams, AnotherModelOrTheRecordsEndFreesTheArrays) {
    VpartsVisual h;
    GFX_fn_vSetVisualModel(h.v, VpartsParamModel());
    GFX_fn_vSetVisualElementParam(h.v, 0, 0, 0, 1.0f, 2.0f);
    ASSERT_NE(GFX_fn_pfVisualElementParams(h.v, 0, 0), nullptr);
    // A model with more elements: the arrays of the old one must not be read as its own.
    GRO_st_Model* wider = GRO_fn_pstCreateModel(5);
    GFX_fn_vSetVisualModel(h.v, wider);
    EXPECT_FALSE(h.v->m_uwState & GFX_k_VisualStateElementParams);
    EXPECT_EQ(GFX_fn_pfVisualElementParams(h.v, 0, 0), nullptr);
    // The slot is added before the first value is stored, so the arrays made by that store include
    // it. In the test above, slots added afterwards are refused.
    GFX_fn_vSetElementMaterialCount(GRO_fn_pstModelElement(wider, 4), 1);
    GFX_fn_vSetVisualElementParam(h.v, 4, 0, 3, 1.0f, 2.0f);
    ASSERT_NE(GFX_fn_pfVisualElementParams(h.v, 4, 0), nullptr);
    EXPECT_EQ(GFX_fn_pfVisualElementParams(h.v, 4, 0)[1][3], 2.0f);
    // Dropping the flag ends the instance record, so the state bit has to go too, or it would
    // promise arrays that no longer exist.
    GFX_fn_vSetVisualFlags(h.v, h.v->m_ulFlags & ~GFX_k_VisualInstance);   // the record goes with its arrays
    EXPECT_FALSE(h.v->m_uwState & GFX_k_VisualStateElementParams);
}

TEST(VisualPlaceholder, OneSharedTextModelHeldOnceUntilReleased) {
    // Counted before the first call, which creates the model. The final comparison needs no
    // placeholder to exist at this point.
    const uint32_t live = GRO_g_ulLiveModels;
    GRO_st_Model* m = GFX_fn_pstPlaceholderModel();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GFX_fn_pstPlaceholderModel(), m);
    EXPECT_EQ(m->m_ucElementCount, 1);
    // The single reference belongs to the placeholder's own keeper: neither of the two requests
    // added one, so callers have none to give back.
    EXPECT_EQ(m->m_uwReferenceCount, 1);
    {
        VpartsVisual h;
        GFX_fn_vSetVisualModel(h.v, m);
        // The visual adds two, one for its source model and one for the model it draws.
        EXPECT_EQ(m->m_uwReferenceCount, 3);
    }
    EXPECT_EQ(m->m_uwReferenceCount, 1);
    // Visuals coming and going do not free the model; only this call drops the last reference.
    GFX_fn_vReleasePlaceholderModel();
    EXPECT_EQ(GRO_g_ulLiveModels, live);
}

// A model of two elements over meshes of the given vertex counts.
GRO_st_Model* VpartsStreamModel(uint16_t first, uint16_t second) {
    GRO_st_Model* m = GRO_fn_pstCreateModel(2);
    const uint16_t counts[2] = {first, second};
    for (uint8_t e = 0; e < 2; ++e) {
        GRO_cl_Mesh* mesh = GRO_fn_pstCreateMesh(1);
        // The stream checks compare vertex counts, so the mesh needs no vertex data here.
        mesh->m_uwVertexCount = counts[e];
        // Empty braces clear every other field, leaving the element with a mesh and nothing else.
        GRO_st_ModelElement element{};
        element.m_pstMesh = mesh;
        GRO_fn_vSetModelElement(m, e, &element);
    }
    return m;
}

TEST(VisualCopy, ColourStreamsThatNoLongerFitTheModelAreDropped) {
    // Both visuals show one model whose meshes had 4 and 8 vertices when the
    // destination's streams were attached; then the meshes change.
    struct Case {
        const char* name;
        uint16_t first, second;
        bool keepsFirst, keepsSecond;
    } cases[] = {
        {"the same vertex counts keep both", 4, 8, true, true},
        {"element 1 changed: its stream goes", 4, 6, true, false},
        {"both changed: the array goes", 5, 6, false, false},
    };
    for (const Case& c : cases) {
        // Sizes 16 and 32 come to four for each vertex of meshes with 4 and 8 vertices.
        GDRV_st_BufferHandle* s0 = GDRV_fn_pstCreateVertexBuffer(16, 0);
        GDRV_st_BufferHandle* s1 = GDRV_fn_pstCreateVertexBuffer(32, 0);
        // The test's own reference keeps each buffer readable after the visuals are gone and makes
        // 1 the count that means nobody else holds it.
        GDRV_fn_vAddBufferRef(s0);
        GDRV_fn_vAddBufferRef(s1);
        {
            VpartsVisual source, destination;
            GRO_st_Model* model = VpartsStreamModel(4, 8);
            GFX_fn_vSetVisualModel(source.v, model);
            GFX_fn_vSetVisualModel(destination.v, model);
            ASSERT_TRUE(GFX_fn_bSetVisualColorStream(destination.v, 0, s0)) << c.name;
            ASSERT_TRUE(GFX_fn_bSetVisualColorStream(destination.v, 1, s1)) << c.name;
            // Changed only after attaching, when the streams still fitted, so it is the copy that
            // has to notice the mismatch.
            GRO_fn_pstModelElement(model, 0)->m_pstMesh->m_uwVertexCount = c.first;
            GRO_fn_pstModelElement(model, 1)->m_pstMesh->m_uwVertexCount = c.second;
            GFX_fn_vCopyVisual(destination.v, source.v);
            // Two means the test and the destination; one means the destination let its stream go.
            EXPECT_EQ(s0->m_uwRefCount, c.keepsFirst ? 2 : 1) << c.name;
            EXPECT_EQ(s1->m_uwRefCount, c.keepsSecond ? 2 : 1) << c.name;
            // Flag and array stand or fall together: one fitting stream is enough to keep both,
            // and with none left both must go.
            EXPECT_EQ((destination.v->m_ulFlags & GFX_k_VisualColorStreams) != 0, c.keepsFirst || c.keepsSecond)
                << c.name;
            EXPECT_EQ(destination.v->m_ppstColorStreams != nullptr, c.keepsFirst || c.keepsSecond) << c.name;
        }
        // Streams that were kept must be given back when the destination is destroyed.
        EXPECT_EQ(s0->m_uwRefCount, 1) << c.name;
        EXPECT_EQ(s1->m_uwRefCount, 1) << c.name;
        GDRV_fn_vReleaseVertexBuffer(s0);
        GDRV_fn_vReleaseVertexBuffer(s1);
    }
}

TEST(VisualSetters, TheDrawWordsFieldsChangeOnlyTheirBits) {
    struct Case {
        const char* name;
        uint16_t start;
        int op;   // 0 field, 1 masked bits, 2 clear
        // For masked bits a is the mask and b the value. Start 0x003F with mask 0x0F and value
        // 0x05 keeps 0x30 and adds 0x05, giving 0x0035. Only mask bits within 0x3F count.
        uint16_t a, b;
        // For the field, the word is start without 0x0E00, plus the low three bits of a moved up
        // by nine: 0xFFFF with 2 gives 0xF1FF | 0x0400 = 0xF5FF. Clearing removes 0xE03F, so
        // 0xFFFF becomes 0x1FC0.
        uint16_t want;
    } cases[] = {
        {"the 3-bit field replaces bits 9-11", 0xFFFF, 0, 0x2, 0, 0xF5FF},
        {"the field keeps only three bits", 0x0000, 0, 0xF, 0, 0x0E00},
        {"masked bits are cleared then set", 0x003F, 1, 0x0F, 0x05, 0x0035},
        {"the mask is limited to bits 0-5", 0xFFC0, 1, 0xFFFF, 0x0000, 0xFFC0},
        {"value bits outside the mask stay out", 0x0000, 1, 0x01, 0x3F, 0x0001},
        {"clearing takes bits 0-5 and 13-15", 0xFFFF, 2, 0, 0, 0x1FC0},
    };
    VpartsVisual h;
    for (const Case& c : cases) {
        // Written directly, so no case depends on the result of the one before.
        h.v->m_uwDrawWord = c.start;
        if (c.op == 0) GFX_fn_vSetVisualDrawField(h.v, uint8_t(c.a));
        if (c.op == 1) GFX_fn_vSetVisualDrawBits(h.v, c.a, c.b);
        if (c.op == 2) GFX_fn_vClearVisualDrawBits(h.v);
        EXPECT_EQ(h.v->m_uwDrawWord, c.want) << c.name;
    }
}

TEST(VisualSetters, ExtraRecordLightsAndCopiedSettings) {
    VpartsVisual h, other;
    GFX_fn_vSetVisualExtra(h.v, GFX_fn_pstCreateVisualExtra());
    EXPECT_TRUE(h.v->m_ulFlags & GFX_k_VisualExtra);
    GFX_fn_vSetVisualExtra(h.v, GFX_fn_pstCreateVisualExtra());   // the first one is released, not leaked
    GFX_fn_vSetVisualExtra(h.v, nullptr);
    EXPECT_FALSE(h.v->m_ulFlags & GFX_k_VisualExtra);

    EXPECT_EQ(GFX_fn_pstVisualLight(h.v, 0), nullptr);   // no list
    // Bit 0 is in both words and ends clear, while bit 12 ends set: where the two words overlap,
    // the last one, which clears, wins.
    GFX_fn_vSetVisualStateBits(h.v, 0x1000 | 0x0001, 0x0001);
    EXPECT_EQ(h.v->m_uwState & 0x1001, 0x1000);

    h.v->m_ucClearedByte = 9;
    h.v->m_aulWords[1] = 77;
    h.v->m_uwDrawWord = 0x1234;
    GFX_fn_vSetVisualScreenSize(h.v, 12);
    // What a frame's drawing found on a copy of the visual: a query in
    // flight, its last answer, the slot results, the visible byte and that
    // it was seen.
    h.v->m_ucSeenCountdown = 255;
    h.v->m_lQueryIndex = 17;
    h.v->m_lLastQueryResult = 0;
    h.v->m_ulOcclusionWord = 0x80000009u;
    h.v->m_ucVisible = 0xFF;
    // The destination comes first, the reverse of GFX_fn_vCopyVisualInstance.
    GFX_fn_vCopyVisualDrawSettings(other.v, h.v);
    EXPECT_EQ(other.v->m_lQueryIndex, 17);
    EXPECT_EQ(other.v->m_lLastQueryResult, 0);
    EXPECT_EQ(other.v->m_ulOcclusionWord, 0x80000009u);
    EXPECT_EQ(other.v->m_ucVisible, 0xFF);
    EXPECT_EQ(other.v->m_ucSeenCountdown, 255);
    EXPECT_EQ(other.v->m_uwDrawWord, 0x1234);
    EXPECT_EQ(other.v->m_aulWords[1], 77u);
    EXPECT_EQ(other.v->m_ucScreenSize, 12);
    // Taking the byte returns it and resets it, so a second read finds 0.
    EXPECT_EQ(GFX_fn_ucTakeVisualClearedByte(other.v), 9);
    EXPECT_EQ(other.v->m_ucClearedByte, 0);
}

}  // namespace
