// The text context, its current font with the font's material, its glyph
// buffer pool and a text mesh follow a real heap compaction (in a child
// process: a compaction moves every block of the process).
#include <gtest/gtest.h>

#include "tests/engine/rendering/fonts/TextKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

// A global because the relocation callback is a plain function and has no other way to reach the
// test's mesh.
GRO_cl_Mesh* g_pstTextRelocMesh;
// Indices shared by the two address arrays. The initialiser of `old` in compactAndCheck has to
// list its blocks in this same order.
enum { kTextOldContext, kTextOldFont, kTextOldMaterial, kTextOldPool, kTextOldVertices, kTextOldMesh, kTextOldCount };
const void* g_apvTextOld[kTextOldCount];
void* g_apvTextNew[kTextOldCount];

// Runs during the compaction. The new addresses are looked up from the saved old ones, then for
// both the context and the mesh the pointer itself is moved before the pointers inside the block
// are, since the second call already goes through the new address.
void TextRelocateAll(uint32_t) {
    for (int i = 0; i < kTextOldCount; ++i) g_apvTextNew[i] = MEM_fn_pvRelocatedAddress(g_apvTextOld[i]);
    MEM_fn_vRelocate(GDRV_g_pstTextContext);
    GDRV_fn_vRelocateTextContext(GDRV_g_pstTextContext);
    MEM_fn_vRelocate(g_pstTextRelocMesh);
    GRO_fn_vRelocateMesh(g_pstTextRelocMesh);
}

class TextRelocation : public textkit::TextTest {
protected:
    // Runs in the child process. The fixture's context is replaced after the hole is taken, so
    // that the blocks under test are allocated with the hole already in place and have to move
    // when it closes.
    bool compactAndCheck() {
        GDRV_fn_vDeleteTextContext(GDRV_g_pstTextContext);
        void* hole = compactionkit::takeCompactionHole();
        GDRV_g_pstTextContext = GDRV_fn_pstNewTextContext();
        GDRV_st_Font* font = layoutFont();
        g_pstTextRelocMesh = GRO_fn_pstCreateMesh(1);
        g_pstTextRelocMesh->m_uwRefCount = 1;
        GDRV_fn_vBuildTextMesh(GDRV_g_pstTextContext, g_pstTextRelocMesh, "ab", 0.0f, 0.0f);
        // Addresses are noted only after the text is built, when the pool and the buffers exist.
        const void* old[kTextOldCount] = {GDRV_g_pstTextContext, font, font->m_pstMaterial,
                                          GDRV_g_pstTextContext->m_stPool.m_pvData,
                                          g_pstTextRelocMesh->m_pstVertexBuffer, g_pstTextRelocMesh};
        for (int i = 0; i < kTextOldCount; ++i) g_apvTextOld[i] = old[i];

        compactionkit::compactThroughHole(hole, TextRelocateAll);
        GDRV_st_TextContext* c = GDRV_g_pstTextContext;
        KIT_CHECK(c == g_apvTextNew[kTextOldContext]);
        // Without this the other checks would also hold for a compaction that moved nothing.
        KIT_CHECK(g_apvTextNew[kTextOldContext] != g_apvTextOld[kTextOldContext], "the context moved");
        KIT_CHECK(c->m_pstFont == g_apvTextNew[kTextOldFont]);
        KIT_CHECK(c->m_pstFont->m_pstMaterial == g_apvTextNew[kTextOldMaterial]);
        KIT_CHECK(c->m_stPool.m_pvData == g_apvTextNew[kTextOldPool]);
        KIT_CHECK(BAS_fn_pGetElement(&c->m_stPool, 0)->m_pstVertices == g_apvTextNew[kTextOldVertices]);
        KIT_CHECK(g_pstTextRelocMesh == g_apvTextNew[kTextOldMesh]);
        KIT_CHECK(g_pstTextRelocMesh->m_pstVertexBuffer == g_apvTextNew[kTextOldVertices],
                  "the mesh and the pool share the moved buffer");
        // Measuring goes from the context through the font and its material to the texture, so a
        // stale pointer on the way would show here.
        KIT_CHECK(GDRV_fn_fCharWidth('a') == 0.125f, "the font still measures through its moved material");
        GRO_cl_Mesh* again = GRO_fn_pstCreateMesh(1);
        again->m_uwRefCount = 1;
        GDRV_fn_vBuildTextMesh(c, again, "cd", 0.0f, 0.0f);
        // Two characters make four triangles.
        KIT_CHECK(again->element(0).m_uwPrimitiveCount == 4, "the moved pool serves a new text");
        GRO_fn_vReleaseMesh(again);
        GRO_fn_vReleaseMesh(g_pstTextRelocMesh);
        // The default memory services go back in after the last mesh is released.
        MEM_g_stServices = MEM_k_stDefaultServices;
        return compactionkit::checksHeld();
    }
};

TEST_F(TextRelocation, ContextFontsAndPoolFollowACompaction) {
    KIT_EXPECT_PASSES_IN_CHILD([this] { return compactAndCheck(); });
}

}  // namespace
