// Viewports of a world: indices, placement, setters, refresh and the camera
// tests over the camera records.
#include <gtest/gtest.h>

#include "engine/rendering/graphics/GFX.h"
#include "engine/game/world/detail/WOR_Viewports.h"
#include "tests/kit/WorldKit.h"

namespace {

using worldkit::World;

TEST(WorldViewports, FifteenAtMostAndDeletedIndicesComeBackLastInFirstOut) {
    World world(false);
    WOR_cl_World* w = world.w;
    for (uint8_t i = 0; i < 15; ++i) EXPECT_EQ(w->uc_CreateViewport(0, 0, 1, 1, 0, 0), i);
    const uint32_t views = GFX_g_ulViewCount;
    EXPECT_EQ(w->uc_CreateViewport(0, 0, 1, 1, 0, 0), 0xFF);
    EXPECT_EQ(GFX_g_ulViewCount, views);   // the refused one made no view
    GFX_st_View* spare = GFX_fn_pCreateView();
    EXPECT_EQ(w->uc_AddViewport(spare), 0xFF);

    w->m_ucViewportsChanged = 0;
    EXPECT_TRUE(WOR_fn_vDeleteViewport(w, 3));
    EXPECT_EQ(w->m_ucViewportsChanged, 1);
    EXPECT_FALSE(WOR_fn_vDeleteViewport(w, 3));    // no view left there
    EXPECT_FALSE(WOR_fn_vDeleteViewport(w, 15));   // past the count
    EXPECT_EQ(w->uc_CreateViewport(0, 0, 1, 1, 0, 0), 3);

    EXPECT_TRUE(WOR_fn_vDeleteViewport(w, 5));
    EXPECT_TRUE(WOR_fn_vDeleteViewport(w, 9));
    EXPECT_EQ(w->uc_CreateViewport(0, 0, 1, 1, 0, 0), 9);
    EXPECT_EQ(w->uc_AddViewport(spare), 5);
    EXPECT_EQ(spare->m_ucProperty >> 4, 5);
    EXPECT_EQ(w->mst_Viewports.m_ulCount, 15u);

    // A view shown by several entries leaves them all, last first, and lives on.
    WOR_fn_vRemoveViewportsOfView(w, spare);
    EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, 5)->pstView, nullptr);
    EXPECT_EQ(w->uc_AddViewport(spare), 5);
    WOR_fn_vRemoveViewportsOfView(w, spare);
    GFX_fn_vDestroyView(spare);
}

TEST(WorldViewports, PlacementFollowsTheScreenViewAndSettersClamp) {
    World world(false);
    WOR_cl_World* w = world.w;
    // Without a screen view a viewport gets the default pixels.
    const uint8_t a = w->uc_CreateViewport(0.25f, 0.5f, 0.5f, 0.25f, 0x13, 0x77);
    GFX_st_View* va = BAS_fn_pGetElement(&w->mst_Viewports, a)->pstView;
    EXPECT_EQ(va->m_uwWidth, 1280);
    EXPECT_EQ(va->m_uwHeight, 720);
    EXPECT_EQ(va->m_ucProperty, (a << 4) | 0x3);
    EXPECT_EQ(va->m_ucProperty2, 0x77);
    EXPECT_FLOAT_EQ(va->m_fLeft, 0.25f);
    EXPECT_FLOAT_EQ(va->m_fHeight, 0.25f);

    va->m_uwFlags |= GFX_k_ViewScreen;
    va->m_uwTop = va->m_uwLeft = 0;
    GFX_fn_vSetViewRect(va, 0.0f, 0.0f, 0.5f, 0.5f);
    const uint8_t b = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    GFX_st_View* vb = BAS_fn_pGetElement(&w->mst_Viewports, b)->pstView;
    EXPECT_EQ(vb->m_uwLeft, 0);
    EXPECT_EQ(vb->m_uwTop, 0);
    EXPECT_EQ(vb->m_uwWidth, 640);
    EXPECT_EQ(vb->m_uwHeight, 360);
    EXPECT_EQ(WOR_fn_pGetScreenView(w), va);

    vb->m_fLeft = 0.7f;
    w->SetViewportWidth(b, 0.5f);
    EXPECT_FLOAT_EQ(vb->m_fWidth, 1.0f);
    w->SetViewportWidth(b, 0.3f);
    EXPECT_FLOAT_EQ(vb->m_fWidth, 0.3f);
    w->SetViewportHeight(b, 0.4f);
    EXPECT_FLOAT_EQ(vb->m_fHeight, 0.4f);
    w->SetViewportWidth(14, 0.1f);   // past the count: nothing

    w->m_ucViewportsChanged = 0;
    w->SetViewportProperties(b, 0x2A, 9);
    EXPECT_EQ(vb->m_ucProperty, (b << 4) | 0xA);
    EXPECT_EQ(vb->m_ucProperty2, 9);
    EXPECT_EQ(w->m_ucViewportsChanged, 1);

    WOR_fn_vSetMainViewport(w, b);
    EXPECT_TRUE(vb->m_uwFlags & GFX_k_ViewMain);
    EXPECT_FALSE(va->m_uwFlags & GFX_k_ViewMain);

    // Only views that are not screen views go with the world's views.
    WOR_fn_vDeleteWorldViews(w);
    EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, a)->pstView, va);
    EXPECT_EQ(BAS_fn_pGetElement(&w->mst_Viewports, b)->pstView, nullptr);
}

TEST(WorldViewports, RefreshCopiesFromTheLinkedView) {
    World world(false);
    WOR_cl_World* w = world.w;
    GFX_st_View* v = BAS_fn_pGetElement(&w->mst_Viewports, w->uc_CreateViewport(0, 0, 1, 1, 0, 0))->pstView;
    GFX_st_View* linked = GFX_fn_pCreateView();
    linked->m_uwFlags = GFX_k_ViewRenderTarget | GFX_k_ViewSizeFromLinked;
    linked->m_uwWidth = 320;
    linked->m_uwHeight = 200;
    linked->m_ucLinkedByte = 7;
    linked->m_ucRenderTarget = 4;
    v->m_pstLinked = linked;
    WOR_fn_vRefreshViewports();
    EXPECT_EQ(v->m_uwWidth, 320);
    EXPECT_EQ(v->m_uwHeight, 200);
    EXPECT_EQ(v->m_ucLinkedByte, 7);
    EXPECT_EQ(v->m_ucRenderTarget, 4);
    EXPECT_TRUE(v->m_uwFlags & GFX_k_ViewRenderTarget);

    linked->m_ucRenderTarget = GFX_k_NoRenderTarget;
    WOR_fn_vRefreshViewports();
    EXPECT_FALSE(v->m_uwFlags & GFX_k_ViewRenderTarget);
    v->m_pstLinked = nullptr;
    GFX_fn_vDestroyView(linked);
}

TEST(WorldViewports, SequencesDriveTheBlockOfTheFirstScreenView) {
    World world(false);
    WOR_cl_World* w = world.w;
    EXPECT_EQ(WOR_fn_pstGetActivePostProcessBlock(), nullptr);   // no viewport
    const uint8_t a = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    const uint8_t b = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    const uint8_t c = w->uc_CreateViewport(0, 0, 1, 1, 0, 0);
    GFX_st_View* vb = BAS_fn_pGetElement(&w->mst_Viewports, b)->pstView;
    GFX_st_View* vc = BAS_fn_pGetElement(&w->mst_Viewports, c)->pstView;
    BAS_fn_pGetElement(&w->mst_Viewports, a)->pstView->m_uwFlags |= GFX_k_ViewMain;   // not bit 0
    EXPECT_EQ(WOR_fn_pstGetActivePostProcessBlock(), nullptr);
    vc->m_uwFlags |= GFX_k_ViewScreen;
    vb->m_uwFlags |= GFX_k_ViewScreen;
    ASSERT_NE(vb->m_pstPostProcess, nullptr);
    EXPECT_EQ(WOR_fn_pstGetActivePostProcessBlock(), vb->m_pstPostProcess);   // index order
    WOR_g_pstCurrentWorld = nullptr;
    EXPECT_EQ(WOR_fn_pstGetActivePostProcessBlock(), nullptr);
    WOR_g_pstCurrentWorld = w;
}

TEST(WorldViewports, CameraBindingAndDetachment) {
    World world;
    OBJ_cl_GameObject* camera = world.Make(0.0f);
    camera->m_ulIdentity |= OBJ_k_Id_Matrix;
    WOR_fn_vSetViewportCamera(0, camera);
    EXPECT_EQ(world.view->m_pstCamera->m_pstMatrix, camera->m_pvTransform);
    EXPECT_EQ(WOR_fn_lFindViewportOfCamera(camera), 0);
    EXPECT_EQ(WOR_fn_lFindViewportOfCamera(nullptr), -1);
    WOR_fn_vDetachCameraFromViewports(world.w, camera->m_pvTransform);
    EXPECT_EQ(world.view->m_pstCamera->m_pstMatrix, &world.view->m_pstCamera->m_stMatrix);
    EXPECT_EQ(WOR_fn_lFindViewportOfCamera(camera), -1);
    WOR_fn_vSetViewportCamera(3, camera);   // past the count: nothing
    EXPECT_EQ(world.view->m_pstCamera->m_pstMatrix, &world.view->m_pstCamera->m_stMatrix);
}

TEST(WorldCameraRecords, MovementTurnAndRange) {
    World world;
    WOR_cl_World* w = world.w;
    MATH_st_Matrix* m = world.view->m_pstCamera->m_pstMatrix;
    WOR_fn_vUpdateCameraRecords(w);
    const WOR_st_CameraRecord& c = w->m_astCameras[0];
    EXPECT_FLOAT_EQ(c.fRange, worldkit::kRange);
    EXPECT_FLOAT_EQ(c.fInverseSquaredRange, 1.0f / (worldkit::kRange * worldkit::kRange));
    EXPECT_NEAR(c.fProjectionFactor, 1.0f, 1e-5f);   // tan^2(pi / 4)
    EXPECT_FLOAT_EQ(c.fMovement, 0.0f);

    m->T.x = 3.0f;   // a jump of 3 after standing still
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_FLOAT_EQ(c.fMovement, 9.0f);
    WOR_fn_vUpdateCameraRecords(w);   // then it stops
    EXPECT_FLOAT_EQ(c.fMovement, 6.3f);
    m->T.x = 100.0f;                  // clamped
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_FLOAT_EQ(c.fMovement, 100.0f);

    // Turning a quarter: 1 - cos 90 = 1.
    m->X = {0.0f, -1.0f, 0.0f};
    m->Y = {1.0f, 0.0f, 0.0f};
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_FLOAT_EQ(c.fTurn, 1.0f);
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_FLOAT_EQ(c.fTurn, 0.7f);

    // A narrower field of view zooms the range; an undrawn viewport drops out.
    world.view->m_pstCamera->m_fFieldOfView = 1.5707964f / 2.0f;
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_NEAR(c.fRange, 4.0f * worldkit::kRange, 1e-3f);
    w->m_ulDrawnViewportMask = 0;
    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_EQ(c.fRange, 0.0f);
    EXPECT_EQ(c.fInverseSquaredRange, 1e20f);
}

TEST(WorldCameraTests, NearSeenAndInRange) {
    World world;
    WOR_cl_World* w = world.w;
    OBJ_cl_GameObject* near = world.Make(4.9f);
    OBJ_cl_GameObject* edge = world.Make(5.0f);
    OBJ_cl_GameObject* far = world.Make(150.0f, true);

    // No drawn camera yet: nothing is near, everything is in range.
    EXPECT_FALSE(WOR_fn_bIsNearAnyCamera(near));
    EXPECT_TRUE(WOR_fn_bIsObjectInViewRange(w, far, far->m_pstVisual, 1.0f));

    WOR_fn_vUpdateCameraRecords(w);
    EXPECT_TRUE(WOR_fn_bIsNearAnyCamera(near));
    EXPECT_FALSE(WOR_fn_bIsNearAnyCamera(edge));
    EXPECT_FALSE(WOR_fn_bIsObjectInViewRange(w, far, far->m_pstVisual, 1.0f));
    EXPECT_TRUE(WOR_fn_bIsObjectInViewRange(w, far, far->m_pstVisual, 1.6f));
    far->m_ucDistanceClasses = 0x37;   // class 7: 1 / s^2 = 0.25, twice as far
    EXPECT_TRUE(WOR_fn_bIsObjectInViewRange(w, far, far->m_pstVisual, 1.0f));
    far->m_ucDistanceClasses = 0x33;

    // The refusals and acceptances before any distance.
    far->m_uwStatus |= OBJ_k_St_AlwaysVisible;
    EXPECT_TRUE(WOR_fn_bIsObjectInViewRange(w, far, far->m_pstVisual, 1.0f));
    far->m_uwStatus |= OBJ_k_St_NeverVisible;
    EXPECT_FALSE(WOR_fn_bIsObjectInViewRange(w, far, far->m_pstVisual, 1.0f));
    EXPECT_FALSE(WOR_fn_bIsNearAnyCamera(far));
    far->m_uwStatus = OBJ_k_St_OutOfBroadPhase | OBJ_k_St_AlwaysVisible;
    GRO_st_Model* model = far->m_pstVisual->m_pstModel;
    far->m_pstVisual->m_pstModel = nullptr;
    EXPECT_FALSE(WOR_fn_bIsObjectInViewRange(w, far, far->m_pstVisual, 1.0f));
    far->m_pstVisual->m_pstModel = model;

    // Seen: close enough, then by the cone in front of the camera.
    EXPECT_TRUE(WOR_fn_bIsSeenByAnyCamera(near, 1.0f, 0.0f));
    OBJ_cl_GameObject* ahead = world.Make(50.0f);
    OBJ_cl_GameObject* behind = world.Make(-50.0f);
    EXPECT_TRUE(WOR_fn_bIsSeenByAnyCamera(ahead, 100.0f, 0.0f));
    EXPECT_FALSE(WOR_fn_bIsSeenByAnyCamera(behind, 100.0f, 0.0f));
    EXPECT_TRUE(WOR_fn_bIsSeenByAnyCamera(behind, 100.0f, 1.0f));
    EXPECT_FALSE(WOR_fn_bIsSeenByAnyCamera(ahead, 1.0f, 0.0f));   // too small at that distance
}

}  // namespace

namespace {

TEST(WorldCameraTests, FirstCameraClassDistanceAndBucketOverlap) {
    World world;
    WOR_cl_World* w = world.w;
    OBJ_cl_GameObject* o = world.Make(10.0f, true);
    float d2 = -1.0f;
    EXPECT_FALSE(WOR_fn_bGetFirstCameraDistance(o, 1.0f, &d2));   // records not refreshed yet
    WOR_fn_vUpdateCameraRecords(w);
    ASSERT_TRUE(WOR_fn_bGetFirstCameraDistance(o, 1.0f, &d2));
    EXPECT_FLOAT_EQ(d2, 100.0f);

    // With a box the distance goes to a cube around its centre.
    OBJ_st_BoundingVolume volume{};
    volume.stWorldBox = {{-1.0f, 9.0f, -1.0f}, {1.0f, 11.0f, 1.0f}};
    o->m_pstBoundingVolume = &volume;
    o->m_ulIdentity |= OBJ_k_Id_WorldBox;
    ASSERT_TRUE(WOR_fn_bGetFirstCameraDistance(o, 2.0f, &d2));
    EXPECT_FLOAT_EQ(d2, 64.0f);
    ASSERT_TRUE(WOR_fn_bGetFirstCameraDistance(o, 20.0f, &d2));
    EXPECT_EQ(d2, 0.0f);   // the camera is inside

    const MATH_st_Vector origin{0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(WOR_fn_bIsWithinClassDistance(o, false, &origin, 81.5f));   // 9^2 to the box, factor 1
    EXPECT_FALSE(WOR_fn_bIsWithinClassDistance(o, false, &origin, 80.5f));
    o->m_ucDistanceClasses = 0x37;   // factor 0.25
    EXPECT_TRUE(WOR_fn_bIsWithinClassDistance(o, false, &origin, 21.0f));
    o->m_pstBoundingVolume = nullptr;
    o->m_ulIdentity &= ~OBJ_k_Id_WorldBox;

    // Bucket overlap against the first visual of the visible buckets.
    WOR_fn_vAddGameObject(w, o, WOR_k_SlotActive, WOR_k_SlotActive);
    WOR_fn_vUpdateVisibleTables();
    GRO_st_Model* model = o->m_pstVisual->m_pstModel;
    model->m_stBox = {{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    OBJ_cl_GameObject* found = nullptr;
    const MATH_st_Vector lo{-0.5f, 9.5f, -0.5f}, hi{0.5f, 10.5f, 0.5f};
    WOR_fn_vFindBucketOverlap(&lo, &hi, &found);
    EXPECT_EQ(WOR_g_ucBucketOverlapFound, 1);
    EXPECT_EQ(found, o);
    const MATH_st_Vector farLo{5.0f, 5.0f, 5.0f}, farHi{6.0f, 6.0f, 6.0f};
    found = nullptr;
    WOR_fn_vFindBucketOverlap(&farLo, &farHi, &found);
    EXPECT_EQ(WOR_g_ucBucketOverlapFound, 0);
    EXPECT_EQ(found, nullptr);

    WOR_fn_vHideVisual(o->m_pstVisual);
    EXPECT_TRUE(o->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);
    o->m_ucTableStates = 0x0E;
    WOR_fn_vMakeVisualVisible(o->m_pstVisual, w, o);
    EXPECT_FALSE(o->m_pstVisual->m_ulFlags & GFX_k_VisualHidden);
    EXPECT_EQ(o->m_ucTableStates, 0xEE);
    WOR_fn_vRemoveGameObject(o, w);
}

// The animation's view tests: in a view through the frustum of a view that
// draws into a target (the projection looks down the camera's z axis), the
// update range as a fraction of the camera's range (100 here) against the
// far limit in a view and the near one out of it, and the screen size of an
// object with a box, none out of every view.
TEST(WorldCameraTests, TheAnimationsViewTests) {
    World world;
    WOR_cl_World* w = world.w;
    OBJ_cl_GameObject* ahead = world.Make(0.0f);
    OBJ_cl_GameObject* behind = world.Make(0.0f);
    static_cast<MATH_st_Vector*>(ahead->m_pvTransform)->z = 10.0f;
    static_cast<MATH_st_Vector*>(behind->m_pvTransform)->z = -10.0f;
    // No camera yet: everything is in range, nothing in a view.
    EXPECT_TRUE(OBJ_fn_bIsWithinUpdateRange(behind, 0.0f, 0.0f));
    EXPECT_FALSE(OBJ_fn_bIsInAnyView(ahead));

    WOR_fn_vUpdateCameraRecords(w);
    WOR_fn_vUpdateViewProjections(w);
    world.view->m_uwFlags |= GFX_k_ViewRenderTarget;
    EXPECT_TRUE(OBJ_fn_bIsInAnyView(ahead));
    EXPECT_FALSE(OBJ_fn_bIsInAnyView(behind));
    // Both lie a tenth of the range away.
    EXPECT_TRUE(OBJ_fn_bIsWithinUpdateRange(ahead, 0.0f, 0.11f));
    EXPECT_FALSE(OBJ_fn_bIsWithinUpdateRange(ahead, 1.0f, 0.09f));
    EXPECT_TRUE(OBJ_fn_bIsWithinUpdateRange(behind, 0.11f, 0.0f));
    EXPECT_FALSE(OBJ_fn_bIsWithinUpdateRange(behind, 0.09f, 1.0f));

    float size = -1.0f;
    EXPECT_FALSE(OBJ_fn_bGetScreenSize(behind, &size));
    EXPECT_EQ(size, 0.0f);
    OBJ_st_BoundingVolume volume{};
    volume.stWorldBox = {{-1.0f, -1.0f, 9.0f}, {1.0f, 1.0f, 11.0f}};
    ahead->m_pstBoundingVolume = &volume;
    ahead->m_ulIdentity |= OBJ_k_Id_WorldBox;
    EXPECT_TRUE(OBJ_fn_bGetScreenSize(ahead, &size));
    EXPECT_GT(size, 0.0f);
    ahead->m_pstBoundingVolume = nullptr;
    ahead->m_ulIdentity &= ~OBJ_k_Id_WorldBox;
}

}  // namespace
