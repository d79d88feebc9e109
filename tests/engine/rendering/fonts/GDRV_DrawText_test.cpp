// Text drawn again into a text visual's model element: the element keeps a
// material slot, gives back the material of its first slot (the font's
// texture is what the text shows) and its mesh holds the new glyph quads.
#include "tests/engine/rendering/fonts/TextKit.h"

#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"

namespace {

using textkit::TextTest;

TEST_F(TextTest, DrawingTextRefillsTheElementAndGivesBackItsFirstMaterial) {
    layoutFont();
    struct Case {
        const char* what;
        uint8_t slotsBefore;   // materials in the slots before the draw
        const char* text;
        size_t quads;
        uint8_t slotsAfter;
    } cases[] = {
        {"an element without slots gets one", 0, "Kolm", 4, 1},
        {"an element with two slots keeps both", 2, "ab", 2, 2},
        {"one slot, the text wrapped over two lines", 1, "ab\\ncd", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t liveBefore = MAT_g_ulLiveMaterials;
        GRO_st_ModelElement* e = GRO_fn_pstCreateModelElement();
        GRO_cl_Mesh* mesh = newMesh();
        GRO_fn_vAddMeshRef(mesh);
        e->m_pstMesh = mesh;
        std::vector<MAT_st_Material*> made;
        for (uint8_t s = 0; s < c.slotsBefore; ++s) {
            made.push_back(MAT_fn_pCreateMaterial(1));
            GRO_fn_vSetElementMaterial(e, s, made.back());
        }

        GDRV_fn_vDrawText(e, c.text, 0.0f, 0.0f);
        EXPECT_EQ(e->m_ucSlotCount, c.slotsAfter);
        ASSERT_GE(e->m_ucSlotCount, 1);
        EXPECT_EQ(e->m_ppstSlots[0], nullptr);
        for (uint8_t s = 1; s < c.slotsBefore; ++s) EXPECT_EQ(e->m_ppstSlots[s], made[s]) << "slot " << int(s);
        // Only the first slot's material went: it was the slot's alone.
        EXPECT_EQ(MAT_g_ulLiveMaterials, liveBefore + (c.slotsBefore > 1 ? c.slotsBefore - 1u : 0u));
        EXPECT_EQ(quads(mesh).size(), c.quads);
        EXPECT_EQ(mesh->element(0).m_uwPrimitiveCount, 2 * c.quads);

        GRO_fn_vDestroyModelElement(e);
        EXPECT_EQ(MAT_g_ulLiveMaterials, liveBefore);
    }
}

// Without a mesh there is nothing to lay the text into: the element, its
// slots and its material stay as they were.
TEST_F(TextTest, DrawingTextIntoAnElementWithoutAMeshChangesNothing) {
    layoutFont();
    GRO_st_ModelElement* e = GRO_fn_pstCreateModelElement();
    GDRV_fn_vDrawText(e, "Kolm", 0.0f, 0.0f);
    EXPECT_EQ(e->m_ucSlotCount, 0);
    MAT_st_Material* m = MAT_fn_pCreateMaterial(1);
    GRO_fn_vSetElementMaterial(e, 0, m);
    GDRV_fn_vDrawText(e, "Kolm", 0.0f, 0.0f);
    EXPECT_EQ(e->m_ucSlotCount, 1);
    EXPECT_EQ(e->m_ppstSlots[0], m);
    GDRV_fn_vDrawText(nullptr, "Kolm", 0.0f, 0.0f);
    GRO_fn_vDestroyModelElement(e);
}

}  // namespace
