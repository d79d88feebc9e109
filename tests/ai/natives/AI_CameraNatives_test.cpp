// The camera natives on the current world's views: field of view with the
// view's pixel scale, clip distances (far 2100 when not beyond near), the
// maximum visible distance, and the views whose camera follows the current
// object.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "tests/kit/NativeKit.h"
#include "tests/kit/WorldKit.h"

namespace camnatives_test {
namespace {

using nativekit::Call;

AI_Word F(float f) { return AI_fn_ulFloatWord(f); }
float Fl(AI_Word w) { return AI_fn_fWordFloat(w); }

class CameraNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
        camera = world.view->m_pstCamera;
    }
    void TearDown() override {
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    AI_st_Engine* e = nullptr;
    worldkit::World world;
    GFX_st_Camera* camera = nullptr;
};

TEST_F(CameraNativesTest, FieldOfViewAndTheViewScale) {
    Call(0x73, {0, F(1.0f)});
    EXPECT_FLOAT_EQ(camera->m_fFieldOfView, 1.0f);
    EXPECT_FLOAT_EQ(Fl(Call(0x74, {0})), 1.0f);
    const float half = float(world.view->m_uwHeight) * world.view->m_fHeight * 0.5f;
    EXPECT_FLOAT_EQ(world.view->m_fPixelScale, std::tan(0.25f) / half);
}

TEST_F(CameraNativesTest, ClipDistancesTakeTheDefaultFarWhenFarIsNotBeyondNear) {
    struct Case {
        float near, far, stored;
    };
    for (const Case& c : {Case{1.0f, 500.0f, 500.0f}, Case{10.0f, 5.0f, 2100.0f}, Case{7.0f, 7.0f, 2100.0f}}) {
        Call(0x76, {0, F(c.near), F(c.far)});
        EXPECT_FLOAT_EQ(camera->m_fNear, c.near);
        EXPECT_FLOAT_EQ(camera->m_fFar, c.stored) << c.near << " " << c.far;
    }
}

// The smaller of the maximum distance and the far distance.
TEST_F(CameraNativesTest, MaxDistanceIsBoundByTheFarDistance) {
    Call(0x76, {0, F(1.0f), F(300.0f)});
    Call(0x6F, {0, F(200.0f)});
    EXPECT_FLOAT_EQ(camera->m_fFarLimit, 200.0f);
    EXPECT_FLOAT_EQ(Fl(Call(0x70, {0})), 200.0f);
    Call(0x6F, {0, F(900.0f)});
    EXPECT_FLOAT_EQ(Fl(Call(0x70, {0})), 300.0f);
}

// An index at or past the view count names no view: nothing changes, the
// getters answer 0.
TEST_F(CameraNativesTest, AViewIndexPastTheCountDoesNothing) {
    const GFX_st_Camera before = *camera;
    for (AI_Word index : {1u, 255u}) {
        Call(0x73, {index, F(0.3f)});
        Call(0x76, {index, F(2.0f), F(3.0f)});
        Call(0x6F, {index, F(4.0f)});
        Call(0x6E, {index});
        EXPECT_EQ(Fl(Call(0x74, {index})), 0.0f);
        EXPECT_EQ(Fl(Call(0x70, {index})), 0.0f);
    }
    EXPECT_EQ(camera->m_fFieldOfView, before.m_fFieldOfView);
    EXPECT_EQ(camera->m_fNear, before.m_fNear);
    EXPECT_EQ(camera->m_fFar, before.m_fFar);
    EXPECT_EQ(camera->m_fFarLimit, before.m_fFarLimit);
    EXPECT_EQ(camera->m_pstMatrix, before.m_pstMatrix);
}

// Made a view's camera, the object gets a full matrix; the object natives
// then reach every view that follows it, and only those.
TEST_F(CameraNativesTest, TheCurrentObjectBecomesTheCameraAndDrivesItsViews) {
    OBJ_cl_GameObject* o = world.Make(5.0f);
    e->m_pstCurrentObject = o;
    Call(0x71, {F(0.7f)});
    Call(0x72, {F(3.0f), F(1.0f)});
    EXPECT_NE(camera->m_fFieldOfView, 0.7f) << "no full matrix, no view follows it";

    Call(0x6E, {0});
    ASSERT_TRUE(o->m_ulIdentity & OBJ_k_Id_Matrix);
    EXPECT_EQ(camera->m_pstMatrix, o->m_pvTransform);
    Call(0x71, {F(0.7f)});
    Call(0x72, {F(3.0f), F(1.0f)});
    EXPECT_FLOAT_EQ(camera->m_fFieldOfView, 0.7f);
    EXPECT_FLOAT_EQ(camera->m_fNear, 3.0f);
    EXPECT_FLOAT_EQ(camera->m_fFar, 2100.0f);
    const float half = float(world.view->m_uwHeight) * world.view->m_fHeight * 0.5f;
    EXPECT_FLOAT_EQ(world.view->m_fPixelScale, std::tan(0.7f * 0.25f) / half);
    // The view stops following it before the object goes.
    GFX_fn_vResetCameraMatrixPointer(camera);
}

}  // namespace
}  // namespace camnatives_test
