// Instance records: bone matrices in posed and skinning form, element and
// fade counts, the variable-length entry list and copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/rendering/graphics/detail/GFX_VisualInstance.h"
#include "engine/rendering/models/GRO.h"

namespace {

// Exercises one instance record through its free functions: bone matrices switched between posed
// and skinning form, element matrices and fades under one shared count, an entry list whose count
// fits a byte, and copies. Each test owns its record through InstanceHolder, and tests that need
// rest matrices take them from a SkeletonHolder. The bone array has the same type in both forms,
// so GFX_k_InstanceSkinningForm in the flags is what tells them apart; matrices and flag have to
// change together.
MATH_st_Matrix InstRigid(float yaw, MATH_st_Vector t) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return {{c, 0, -s}, 0, {0, 1, 0}, 0, {s, 0, c}, 0, t, 1};
}

// A chain of three nodes with distinct rest matrices.
struct SkeletonHolder {
    // Made before the constructor body runs, which then takes the reference that the destructor
    // gives back.
    GRO_st_Skeleton* s = GRO_fn_pstCreateSkeleton(3, 0, 0);
    SkeletonHolder() {
        GRO_fn_vAddSkeletonRef(s);
        for (uint8_t i = 0; i < 3; ++i) {
            GRO_st_SkeletonNode& n = s->pstNodes()[i];
            std::memset(&n, 0, sizeof(n));
            n.m_ucParent = i == 0 ? GRO_C_NoNode : uint8_t(i - 1);
            // Node 2, for example, gets yaw 0.6 and translation (2, 4, -1). No two nodes agree, so
            // a conversion that used the wrong node's matrix would show.
            n.m_stBind = InstRigid(0.3f * i, {float(i), 2.0f * i, -1.0f});
            // Derived from the bind matrix set just above, so the order matters. A rigid inversion
            // is enough because InstRigid makes only a rotation and a translation.
            MATH_fn_vInvertRigidMatrix(&n.m_stInverseBind, &n.m_stBind);
        }
    }
    ~SkeletonHolder() { GRO_fn_vReleaseSkeleton(s); }
};

struct InstanceHolder {
    GFX_st_VisualInstance* r = GFX_fn_pstCreateVisualInstance();
    ~InstanceHolder() { GFX_fn_vDestroyVisualInstance(r); }
};

// Compares all sixteen floats one by one, so the tolerance is per element and 0.0f demands equal
// values. The message carries the index of the float that differs.
void ExpectNearMatrix(const MATH_st_Matrix& a, const MATH_st_Matrix& b, float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(MATH_fn_pfMatrix(&a)[i], MATH_fn_pfMatrix(&b)[i], tolerance) << what << " " << i;
}

TEST(VisualInstance, SkinningFormRoundTripsAndNodeMatricesAgreeInBothForms) {
    SkeletonHolder skel;
    InstanceHolder h;
    // Setting the count also fills the new matrices from the skeleton's bind pose, which the loop
    // below checks without tolerance.
    GFX_fn_vSetBoneMatrixCount(h.r, 3, skel.s);
    for (uint8_t i = 0; i < 3; ++i)
        ExpectNearMatrix(h.r->m_pstBones[i], skel.s->pstNodes()[i].m_stBind, 0.0f, "filled from the bind pose");
    MATH_st_Matrix posed[3];
    // The poses differ from the bind pose (yaws -0.7, 0.3 and 1.3), so the skinning matrices do
    // not collapse to identity. A copy stays in posed for the comparison after the restore.
    for (uint8_t i = 0; i < 3; ++i) posed[i] = h.r->m_pstBones[i] = InstRigid(-0.7f + i, {3.0f, -1.0f * i, 0.5f});

    MATH_st_Matrix before[3], after[3];
    // Taken while the record is in posed form, as the reference for the same query after the
    // conversion.
    for (uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(GFX_fn_bGetNodeMatrix(i, h.r, &before[i], skel.s));
    GFX_fn_vInitInstanceBoneMatrices(h.r, skel.s);
    ASSERT_TRUE(h.r->m_ulFlags & GFX_k_InstanceSkinningForm);
    for (uint8_t i = 0; i < 3; ++i) {
        // Every posed bone had T.x 3, yet here it must be exactly 0 with Tw exactly 1. Code that
        // takes a bone's position from T therefore has to look at the form flag first.
        EXPECT_EQ(h.r->m_pstBones[i].Tw, 1.0f);
        EXPECT_EQ(h.r->m_pstBones[i].T.x, 0.0f);
        ASSERT_TRUE(GFX_fn_bGetNodeMatrix(i, h.r, &after[i], skel.s));
        ExpectNearMatrix(after[i], before[i], 1e-5f, "node matrix in skinning form");
    }
    MATH_st_Matrix skin[3];
    // Kept both to prove that a second conversion is harmless and to compare with the skin
    // matrices computed from posed form further down.
    std::memcpy(skin, h.r->m_pstBones, sizeof(skin));
    GFX_fn_vInitInstanceBoneMatrices(h.r, skel.s);   // already converted: nothing changes
    EXPECT_EQ(0, std::memcmp(skin, h.r->m_pstBones, sizeof(skin)));

    GFX_fn_vRestoreInstanceBoneMatrices(h.r, skel.s);
    EXPECT_FALSE(h.r->m_ulFlags & GFX_k_InstanceSkinningForm);
    for (uint8_t i = 0; i < 3; ++i) {
        ExpectNearMatrix(h.r->m_pstBones[i], posed[i], 1e-5f, "back to posed form");
        MATH_st_Matrix s;
        ASSERT_TRUE(GFX_fn_bGetNodeSkinMatrix(i, h.r, &s, skel.s));   // computed on a copy
        // A caller gets the same skin matrix whichever form the record is in, within rounding.
        ExpectNearMatrix(s, skin[i], 1e-5f, "skin matrix from posed form");
    }
    GFX_fn_vRestoreInstanceBoneMatrices(h.r, skel.s);   // already posed: nothing changes
    ExpectNearMatrix(h.r->m_pstBones[0], posed[0], 1e-5f, "second restore");

    MATH_st_Matrix out;
    EXPECT_FALSE(GFX_fn_bGetNodeMatrix(3, h.r, &out, skel.s));     // past the bone count
    EXPECT_FALSE(GFX_fn_bGetNodeSkinMatrix(3, h.r, &out, skel.s));
    EXPECT_FALSE(GFX_fn_bGetNodeSkinMatrix(0, h.r, &out, nullptr));   // no skeleton to convert with
}

TEST(VisualInstance, ConversionsWithoutASkeletonCoveringTheBonesDoNothing) {
    SkeletonHolder skel;
    InstanceHolder h;
    GFX_fn_vSetBoneMatrixCount(h.r, 5, skel.s);   // two bones past the three nodes
    // Bones 3 and 4 have no node to take a bind matrix from; index 4, the last one, must hold
    // identity.
    EXPECT_EQ(0, std::memcmp(&h.r->m_pstBones[4], &MATH_g_stIdentityMatrix, sizeof(MATH_st_Matrix)));
    // Three nodes cannot convert five bones, and one flag covers the whole array, so the record
    // has to stay marked as posed.
    GFX_fn_vInitInstanceBoneMatrices(h.r, skel.s);
    EXPECT_FALSE(h.r->m_ulFlags & GFX_k_InstanceSkinningForm);
    GFX_fn_vInitInstanceBoneMatrices(h.r, nullptr);
    EXPECT_FALSE(h.r->m_ulFlags & GFX_k_InstanceSkinningForm);
}

TEST(VisualInstance, EntryListGrowsByDoublingToTwoHundredFiftyFiveThenRefuses) {
    InstanceHolder h;
    // Capacity starts at 4 and doubles, but 256 does not fit the byte that holds it, so the step
    // after 128 gives 255 and a further call leaves it there.
    const uint8_t expected[] = {4, 8, 16, 32, 64, 128, 255, 255};
    for (uint8_t capacity : expected) {
        GFX_fn_vGrowInstanceEntries(h.r);
        EXPECT_EQ(h.r->m_ucEntryCapacity, capacity);
    }
    // Reserving none frees the array, so the appends below start from nothing and have to grow the
    // list themselves.
    GFX_fn_vReserveInstanceEntries(h.r, 0);
    EXPECT_EQ(h.r->m_pstEntries, nullptr);

    for (uint32_t i = 0; i < 255; ++i) {
        // The values run up to 254 * 3 = 762, past a byte, so a value cut to eight bits would show
        // at the end of the list.
        const GFX_st_InstanceEntry e{uint8_t(i), 0, 0, 0, uint16_t(i * 3)};
        ASSERT_TRUE(GFX_fn_bAppendInstanceEntry(h.r, &e)) << i;
    }
    EXPECT_EQ(h.r->m_ucEntriesUsed, 255);
    const GFX_st_InstanceEntry extra{7, 0, 0, 0, 7};
    EXPECT_FALSE(GFX_fn_bAppendInstanceEntry(h.r, &extra));
    // A count that went on would wrap from 255 to 0 and lose the whole list.
    EXPECT_EQ(h.r->m_ucEntriesUsed, 255);
    EXPECT_EQ(h.r->m_pstEntries[254].uwValue, 254 * 3);

    GFX_fn_vReserveInstanceEntries(h.r, 10);   // cutting keeps the first entries
    EXPECT_EQ(h.r->m_ucEntriesUsed, 10);
    EXPECT_EQ(h.r->m_pstEntries[9].ucFirst, 9);
}

TEST(VisualInstance, ElementMatricesAndFadeEntriesShareTheElementCount) {
    InstanceHolder h;
    GFX_fn_vSetElementEntryCount(h.r, 2);
    ASSERT_NE(h.r->m_pstFades, nullptr);
    EXPECT_EQ(h.r->m_pstElementMatrices, nullptr);
    // A marked entry, to show that later changes of the count keep existing fades.
    h.r->m_pstFades[1] = {10, 0, 0};

    GFX_fn_vSetElementMatrixCount(h.r, 2);
    ASSERT_NE(h.r->m_pstElementMatrices, nullptr);
    EXPECT_EQ(h.r->m_ucElementCount, 2);

    GFX_fn_vSetElementMatrixCount(h.r, 4);   // fades follow, new ones opaque
    EXPECT_EQ(h.r->m_ucElementCount, 4);
    EXPECT_EQ(h.r->m_pstFades[1].ucFadeA, 10);
    // 65025 is 255 * 255, the product of two full fades.
    EXPECT_EQ(h.r->m_pstFades[3].uwProduct, 65025);

    GFX_fn_vSetElementMatrixCount(h.r, 0);   // fades remain: the count stays theirs
    EXPECT_EQ(h.r->m_pstElementMatrices, nullptr);
    EXPECT_EQ(h.r->m_ucElementCount, 4);

    GFX_fn_vSetElementEntryCount(h.r, 0);
    EXPECT_EQ(h.r->m_pstFades, nullptr);
    EXPECT_EQ(h.r->m_ucElementCount, 0);

    GFX_fn_vSetElementMatrixCount(h.r, 3);   // matrices alone
    GFX_fn_vSetElementEntryCount(h.r, 5);    // replaced by five identities
    EXPECT_EQ(h.r->m_ucElementCount, 5);
    EXPECT_EQ(0, std::memcmp(&h.r->m_pstElementMatrices[4], &MATH_g_stIdentityMatrix, sizeof(MATH_st_Matrix)));
    EXPECT_EQ(h.r->m_pstFades[0].ucFadeB, 255);
}

TEST(VisualInstance, CopyTakesEveryArrayAndTheFlags) {
    InstanceHolder src, dst;
    GFX_fn_vSetBoneMatrixCount(src.r, 2, nullptr);
    src.r->m_pstBones[1].T = {1, 2, 3};
    // Set by hand, as no skeleton is used here. The copy must carry it, or the copied matrices
    // would be read in the wrong form.
    src.r->m_ulFlags = GFX_k_InstanceSkinningForm;
    GFX_fn_vSetElementMatrixCount(src.r, 3);
    GFX_fn_vSetElementEntryCount(src.r, 3);
    src.r->m_pstFades[2] = {1, 2, 3};
    for (uint16_t i = 0; i < 5; ++i) {
        const GFX_st_InstanceEntry e{1, 0, 0, 0, i};
        GFX_fn_bAppendInstanceEntry(src.r, &e);
    }
    // The destination starts with more bones than the source, so the copy has to shrink its array
    // from seven to two.
    GFX_fn_vSetBoneMatrixCount(dst.r, 7, nullptr);
    GFX_fn_vCopyVisualInstance(src.r, dst.r);
    EXPECT_EQ(dst.r->m_ucBoneCount, 2);
    EXPECT_EQ(dst.r->m_pstBones[1].T.z, 3.0f);
    EXPECT_EQ(dst.r->m_ulFlags, GFX_k_InstanceSkinningForm);
    EXPECT_EQ(dst.r->m_ucElementCount, 3);
    // The stored 3, not 1 * 2: the copy takes the product as it stands.
    EXPECT_EQ(dst.r->m_pstFades[2].uwProduct, 3);
    EXPECT_EQ(dst.r->m_ucEntriesUsed, 5);
    EXPECT_EQ(dst.r->m_ucEntryCapacity, 5);   // sized to the used entries
    EXPECT_EQ(dst.r->m_pstEntries[4].uwValue, 4);

    InstanceHolder empty;
    // An empty source must clear what the destination held, leaving null pointers and zero counts
    // rather than stale arrays.
    GFX_fn_vCopyVisualInstance(empty.r, dst.r);
    EXPECT_EQ(dst.r->m_ucBoneCount, 0);
    EXPECT_EQ(dst.r->m_pstBones, nullptr);
    EXPECT_EQ(dst.r->m_pstElementMatrices, nullptr);
    EXPECT_EQ(dst.r->m_pstFades, nullptr);
    EXPECT_EQ(dst.r->m_pstEntries, nullptr);
    EXPECT_EQ(dst.r->m_ucElementCount, 0);
}

}  // namespace
