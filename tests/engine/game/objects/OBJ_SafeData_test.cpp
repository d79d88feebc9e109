// A thread marked as a safe-data reader sees an object's transform as it was
// stored in the frame's snapshot; every other thread sees the live block.
#include <gtest/gtest.h>

#include <thread>

#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/game/objects/detail/SAF_FrameBuffer.h"
#include "tests/kit/Kit.h"

namespace {

class SafeData : public ::testing::Test {
protected:
    void SetUp() override {
        OBJ_fn_vInitObjectTable();
        OBJ_fn_vInitExtendedPool();
        SAF_fn_vCreateBuffer();
        SAF_fn_vResetBuffer();
    }
    void TearDown() override {
        SAF_g_lThreadReadsSafeData = 0;
        for (OBJ_cl_GameObject* o : m_objects) OBJ_fn_vReleaseGameObject(o, 0);
        SAF_fn_vDestroyBuffer();
        OBJ_fn_vCloseExtendedPool();
        OBJ_fn_vCloseObjectTable();
    }
    OBJ_cl_GameObject* New(OBJ_fl_Identity identity, MATH_st_Vector at) {
        OBJ_cl_GameObject* o = OBJ_fn_poAllocGameObject();
        OBJ_fn_vChangeIdentityFlags(o, identity);
        OBJ_fn_vAddReference(o);
        if (identity & OBJ_k_Id_Matrix) OBJ_fn_pstMatrix(o)->T = at;
        else *OBJ_fn_pstPositionVector(o) = at;
        m_objects.push_back(o);
        return o;
    }
    std::vector<OBJ_cl_GameObject*> m_objects;
};

TEST_F(SafeData, OnlyAReaderThreadReadsTheSnapshot) {
    OBJ_cl_GameObject* o = New(0x3, {1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(SAF_fn_bStoreObjectOnce(o));
    OBJ_fn_pstMatrix(o)->T = {9.0f, 9.0f, 9.0f};   // the frame moves on

    // The main thread, and any thread not marked, reads the live block.
    EXPECT_EQ(OBJ_fn_pGetTransform(o), o->m_pvTransform);
    EXPECT_FLOAT_EQ(OBJ_fn_pGetPositionSafe(o)->x, 9.0f);

    const MATH_st_Vector* seen = nullptr;
    void* transform = nullptr;
    std::thread reader([&] {
        SAF_g_lThreadReadsSafeData = -1;
        transform = OBJ_fn_pGetTransform(o);
        seen = OBJ_fn_pGetPositionSafe(o);
    });
    reader.join();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(transform, reinterpret_cast<uint8_t*>(SAF_fn_pstGetObjectEntry(o)) + 4);
    EXPECT_FLOAT_EQ(seen->x, 1.0f);
    EXPECT_FLOAT_EQ(seen->y, 2.0f);
    EXPECT_FLOAT_EQ(seen->z, 3.0f);
    // The reader's mark stayed on its own thread.
    EXPECT_EQ(SAF_g_lThreadReadsSafeData, 0);
    EXPECT_FALSE(GFX_fn_bIsStoringSafeData());
    // Set on this thread, the copies are read here too.
    SAF_g_lThreadReadsSafeData = -1;
    EXPECT_TRUE(GFX_fn_bIsStoringSafeData());
    EXPECT_EQ(OBJ_fn_pGetTransform(o), transform);
}

TEST_F(SafeData, APositionOnlyObjectIsStoredAsAMatrix) {
    OBJ_cl_GameObject* o = New(0x1, {4.0f, 5.0f, 6.0f});
    SAF_fn_bStoreObjectOnce(o);
    SAF_g_lThreadReadsSafeData = -1;
    const auto* m = static_cast<const MATH_st_Matrix*>(OBJ_fn_pGetTransform(o));
    MATH_st_Matrix expected = MATH_g_stIdentityMatrix;
    expected.T = {4.0f, 5.0f, 6.0f};
    EXPECT_TRUE(MATH_fn_bEqualMatrix(m, &expected));
}

TEST_F(SafeData, AnObjectOutsideTheSnapshotFallsBackToItsLiveBlock) {
    OBJ_cl_GameObject* stored = New(0x3, {1.0f, 0.0f, 0.0f});
    OBJ_cl_GameObject* fresh = New(0x3, {2.0f, 0.0f, 0.0f});
    SAF_fn_bStoreObjectOnce(stored);
    SAF_g_lThreadReadsSafeData = -1;
    EXPECT_EQ(fresh->m_ulSafeDataEntry, SAF_k_NoEntry);
    EXPECT_EQ(OBJ_fn_pGetTransform(fresh), fresh->m_pvTransform);
    // A handle left from an earlier frame names nothing in this one: it is
    // not followed.
    SAF_fn_vResetBuffer();
    EXPECT_EQ(SAF_fn_pstGetObjectEntry(stored), nullptr);
    EXPECT_EQ(OBJ_fn_pGetTransform(stored), stored->m_pvTransform);
}

TEST_F(SafeData, EntriesStayFoundAcrossManyStores) {
    for (int i = 0; i < 600; ++i) {
        OBJ_cl_GameObject* o = New(0x3, {float(i), 0.0f, 0.0f});
        ASSERT_TRUE(SAF_fn_bStoreObjectOnce(o));
    }
    SAF_g_lThreadReadsSafeData = -1;
    for (int i = 0; i < 600; ++i) EXPECT_FLOAT_EQ(OBJ_fn_pGetPositionSafe(m_objects[i])->x, float(i));
}

}  // namespace
