// Impact type records made outside the manager's table (filled as the table
// fills a new type, holding their own texture references), and the
// relocation of type records, of the manager's impact owners and of a field
// naming a visual through a real heap compaction (in a child process: a
// compaction moves every block of the process).
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/impacts/IMP_Impacts.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "tests/engine/game/impacts/ImpactKit.h"
#include "tests/kit/CompactionKit.h"

namespace {

TEST(ImpactTypeRecord, ALooseTypeIsFilledAsTheTableFillsANewType) {
    struct Case {
        uint8_t blend, quarter;
        uint8_t flags;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 1, IMP_k_TypeQuarter}, Case{0, 7, IMP_k_TypeQuarter}}) {
        IMP_st_ImpactType* t = IMP_fn_pstNewImpactType(2.0f, 0.5f, 8.0f, 4.0f, c.blend, c.quarter);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->m_lLeader, -1) << "in no group";
        EXPECT_EQ(t->m_pstTexture, nullptr);
        EXPECT_EQ(t->m_pstSecondTexture, nullptr);
        EXPECT_EQ(t->m_fSize, 2.0f);
        EXPECT_EQ(t->m_fTwist, 0.5f);
        EXPECT_EQ(t->m_fLifetime, 8.0f);
        EXPECT_EQ(t->m_fFadeTime, 4.0f);
        EXPECT_EQ(t->m_fInvFadeTime, 0.25f);
        EXPECT_EQ(t->m_aulVertexCount[0] + t->m_aulVertexCount[1] + t->m_ulLive, 0u);
        EXPECT_EQ(t->m_ucFlags, c.flags);
        EXPECT_EQ(t->m_ucBlend, c.blend);
        EXPECT_EQ(t->m_ucShadeShift, 3);
        IMP_fn_vDeleteImpactType(t);
    }
    // The table's types take the same values through the same step.
    impactkit::Manager k;
    const int32_t index = IMP_fn_lGetImpactType(k.m, nullptr, 2.0f, 0.5f, 8.0f, 4.0f, 1, 1);
    IMP_st_ImpactType* table = BAS_fn_pGetElement(&k.m->m_stTypes, uint32_t(index));
    EXPECT_EQ(table->m_lLeader, index);
    EXPECT_EQ(table->m_fInvFadeTime, 0.25f);
    EXPECT_EQ(table->m_ucFlags, IMP_k_TypeQuarter);
    EXPECT_EQ(table->m_ucShadeShift, 3);
    IMP_fn_vDeleteImpactType(nullptr);   // nothing
}

TEST(ImpactTypeRecord, ALooseTypeGivesBackTheTexturesItHolds) {
    MAT_cl_Texture* textures[2] = {MAT_fn_pstAllocTexture(), MAT_fn_pstAllocTexture()};
    for (MAT_cl_Texture* t : textures) t->m_uwRefCount = 1;   // the test's own reference
    IMP_st_ImpactType* type = IMP_fn_pstNewImpactType(1.0f, 0.0f, 5.0f, 1.0f, 0, 0);
    auto hold = [&] {
        type->m_pstTexture = textures[0];
        type->m_pstSecondTexture = textures[1];
        for (MAT_cl_Texture* t : textures) ++t->m_uwRefCount;
    };
    hold();
    IMP_fn_vReleaseImpactTypeTextures(type);
    for (MAT_cl_Texture* t : textures) EXPECT_EQ(t->m_uwRefCount, 1);
    EXPECT_EQ(type->m_pstTexture, nullptr);
    EXPECT_EQ(type->m_pstSecondTexture, nullptr);
    IMP_fn_vReleaseImpactTypeTextures(type);   // none left: nothing
    for (MAT_cl_Texture* t : textures) EXPECT_EQ(t->m_uwRefCount, 1);
    // Deleting releases what the record still holds; only the first texture here.
    type->m_pstTexture = textures[0];
    ++textures[0]->m_uwRefCount;
    IMP_fn_vDeleteImpactType(type);
    EXPECT_EQ(textures[0]->m_uwRefCount, 1);
    EXPECT_EQ(textures[1]->m_uwRefCount, 1);
    for (MAT_cl_Texture* t : textures) MAT_fn_vReleaseTexture(t);
}

// ---- Relocation --------------------------------------------------------------------------------
IMP_st_ImpactType* g_pstType;
GFX_st_Visual* g_pstVisual;
const void* g_apvOld[4];   // type, its two texture blocks, the visual
void* g_apvNew[4];

void TypeRelocateAll(uint32_t) {
    for (int i = 0; i < 4; ++i) g_apvNew[i] = MEM_fn_pvRelocatedAddress(g_apvOld[i]);
    MEM_fn_vRelocate(g_pstType);
    IMP_fn_vRelocateImpactType(g_pstType);
    // Twice: a visual reached by two fields is relocated once.
    GFX_st_Visual* second = g_pstVisual;
    GFX_fn_vRelocateVisualRef(&g_pstVisual);
    GFX_fn_vRelocateVisualRef(&second);
    GFX_fn_vRelocateVisualRef(nullptr);
}

bool TypeCompactAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    g_pstType = IMP_fn_pstNewImpactType(3.0f, 0.0f, 5.0f, 1.0f, 0, 0);
    // Plain blocks in the textures' places: the step only translates them.
    auto* first = static_cast<uint32_t*>(MEM_fn_pvAlloc(64));
    auto* second = static_cast<uint32_t*>(MEM_fn_pvAlloc(64));
    *first = 0x11111111u;
    *second = 0x22222222u;
    g_pstType->m_pstTexture = reinterpret_cast<MAT_cl_Texture*>(first);
    g_pstType->m_pstSecondTexture = reinterpret_cast<MAT_cl_Texture*>(second);
    g_pstVisual = GFX_fn_pstCreateVisual();
    g_pstVisual->m_ucSortPriority = 7;
    const void* old[4] = {g_pstType, first, second, g_pstVisual};
    for (int i = 0; i < 4; ++i) g_apvOld[i] = old[i];

    compactionkit::compactThroughHole(hole, TypeRelocateAll);
    for (int i = 0; i < 4; ++i) KIT_CHECK(g_apvNew[i] && g_apvNew[i] != g_apvOld[i], "every block moved");
    KIT_CHECK(g_pstType == g_apvNew[0] && g_pstType->m_fSize == 3.0f);
    KIT_CHECK(g_pstType->m_pstTexture == g_apvNew[1] &&
              *reinterpret_cast<uint32_t*>(g_pstType->m_pstTexture) == 0x11111111u);
    KIT_CHECK(g_pstType->m_pstSecondTexture == g_apvNew[2] &&
              *reinterpret_cast<uint32_t*>(g_pstType->m_pstSecondTexture) == 0x22222222u);
    KIT_CHECK(g_pstVisual == g_apvNew[3] && g_pstVisual->m_ucSortPriority == 7);

    MEM_fn_vFree(g_pstType->m_pstTexture);
    MEM_fn_vFree(g_pstType->m_pstSecondTexture);
    g_pstType->m_pstTexture = g_pstType->m_pstSecondTexture = nullptr;
    IMP_fn_vDeleteImpactType(g_pstType);
    GFX_fn_vDestroyVisual(g_pstVisual);
    MEM_g_stServices = MEM_k_stDefaultServices;
    return compactionkit::checksHeld();
}

TEST(ImpactTypeRecord, ALooseTypeAndAVisualFieldFollowACompaction) { KIT_EXPECT_PASSES_IN_CHILD(TypeCompactAndCheck); }

}  // namespace
