// Text models: a one-element model whose mesh holds the laid-out text, as
// the first kind of text object shows it.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/models/GRO.h"
#include "tests/engine/rendering/fonts/TextKit.h"

namespace {

using textkit::TextTest;

struct TextModelCase {
    const char* name;
    const char* text;
    uint32_t vertices;
};

TEST_F(TextTest, TextModelHoldsTheLaidOutTextInOneElement) {
    layoutFont();
    // An empty or missing text still gives a model with its mesh, which
    // holds the quad of one space.
    const TextModelCase cases[] = {
        {"two letters", "ab", 8},
        {"empty", "", 4},
        {"null", nullptr, 4},
    };
    for (const TextModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        GRO_st_Model* model = GFX_fn_pstCreateTextModel(c.text, 0.0f, 0.0f);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->m_uwReferenceCount, 0) << "the visual takes the first reference";
        EXPECT_EQ(model->m_ucElementCount, 1);
        GRO_cl_Mesh* mesh = model->m_pstMesh;
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->m_uwRefCount, 1) << "the model's";
        ASSERT_EQ(mesh->m_ucElementCount, 1);
        const GRO_st_MeshElement& e = mesh->element(0);
        EXPECT_EQ(e.m_ucPrimitiveType, 4) << "a triangle list";
        EXPECT_EQ(e.m_ucMaterialSlot, 0);
        EXPECT_EQ(e.m_pstName, nullptr);
        EXPECT_EQ(e.m_uwVertexCount, c.vertices);
        const GEO_st_Box& b = model->m_stBox;
        const float box[6] = {b.stMin.x, b.stMin.y, b.stMin.z, b.stMax.x, b.stMax.y, b.stMax.z};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i], mesh->m_afBox[i]) << "the model's box is its mesh's, " << i;
        if (c.vertices) {
            EXPECT_LT(box[0], box[3]) << "the glyphs have a width";
        }

        GFX_st_Visual visual{};
        GFX_fn_vSetVisualModel(&visual, model);
        EXPECT_EQ(model->m_uwReferenceCount, 2);   // the source and the drawn model
        GFX_fn_vSetVisualModel(&visual, nullptr);   // the last reference frees the model and its mesh
    }
}

// Laid out again with another text, the model keeps its mesh and takes the
// new box.
TEST_F(TextTest, TextModelRebuiltTakesTheNewBox) {
    layoutFont();
    GRO_st_Model* model = GFX_fn_pstCreateTextModel("ab", 0.0f, 0.0f);
    GRO_cl_Mesh* mesh = model->m_pstMesh;
    const float before = model->m_stBox.stMax.x - model->m_stBox.stMin.x;
    GFX_fn_vBuildTextGeometry(model, "abcd", 0.0f, 0.0f);
    EXPECT_EQ(model->m_pstMesh, mesh);
    EXPECT_EQ(mesh->element(0).m_uwVertexCount, 16u);
    EXPECT_FLOAT_EQ(model->m_stBox.stMax.x - model->m_stBox.stMin.x, 2.0f * before);
    model->m_uwReferenceCount = 1;
    GRO_fn_vReleaseModel(model);
}

}  // namespace
