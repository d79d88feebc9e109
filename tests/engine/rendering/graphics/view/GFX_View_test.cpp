// Views and cameras: fractions and pixel rectangles, far planes under the
// driver's far-clip coefficient, screen-anchored coordinates both ways,
// projections of points on the camera plane, box measures, colour curves,
// shared cameras, the current view and the four device textures that a view
// makes again after a device loss.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/graphics/detail/GFX_PostProcessBlock.h"
#include "engine/rendering/graphics/detail/GFX_View.h"
#include "tests/engine/rendering/driver/DriverKit.h"
#include "engine/rendering/graphics/GFX_Services.h"
#include "engine/rendering/streaming/STX.h"
#include "tests/kit/CompactionKit.h"
#include "tests/kit/ServiceKit.h"

namespace {

// A view over an area of its own, destroyed with the test.
struct ViewHolder {
    explicit ViewHolder(uint16_t width = 1280, uint16_t height = 720) : view(GFX_fn_pCreateView()) {
        GFX_fn_vSetViewArea(view, 0, 0, width, height);
    }
    ~ViewHolder() { GFX_fn_vDestroyView(view); }
    GFX_st_View* view;
};

// (p, 1) x M divided by w.
MATH_st_Vector Project(const MATH_st_Matrix& M, const MATH_st_Vector& p) {
    const float* m = MATH_fn_pfMatrix(&M);
    float r[4];
    for (int c = 0; c < 4; ++c) r[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c];
    return {r[0] / r[3], r[1] / r[3], r[2] / r[3]};
}

TEST(GFXView, FractionsStopAtTheViewEdge) {
    struct Case {
        float x, y, w, h, wantW, wantH;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.6f, 0.6f, 1.0f, 1.0f},     // past the edge: the whole remaining area is 1
        {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},     // exactly at the edge keeps it
        {0.25f, 0.75f, 0.75f, 0.3f, 0.75f, 1.0f},
        {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    ViewHolder v;
    for (const Case& c : cases) {
        GFX_fn_vSetViewRect(v.view, c.x, c.y, c.w, c.h);
        EXPECT_EQ(v.view->m_fLeft, c.x);
        EXPECT_EQ(v.view->m_fTop, c.y);
        EXPECT_EQ(v.view->m_fWidth, c.wantW) << c.x << " + " << c.w;
        EXPECT_EQ(v.view->m_fHeight, c.wantH) << c.y << " + " << c.h;
    }
    // The single setters measure against the stored x and y.
    GFX_fn_vSetViewRect(v.view, 0.0f, 0.0f, 1.0f, 1.0f);
    GFX_fn_vSetViewX(v.view, 0.6f);
    GFX_fn_vSetViewWidth(v.view, 0.5f);
    EXPECT_EQ(v.view->m_fWidth, 1.0f);
    GFX_fn_vSetViewY(v.view, 0.2f);
    GFX_fn_vSetViewHeight(v.view, 0.8f);
    EXPECT_EQ(v.view->m_fHeight, 0.8f);
}

TEST(GFXView, PixelRectangleAspectAndScale) {
    struct Case {
        uint16_t x, y, width, height;
        float fx, fy, fw, fh;
        GFX_st_ViewRect want;
    };
    const Case cases[] = {
        {0, 0, 1280, 720, 0.0f, 0.0f, 1.0f, 1.0f, {0, 0, 1280, 720}},
        {10, 20, 1280, 720, 0.25f, 0.5f, 0.5f, 0.25f, {330, 380, 640, 180}},
        // Positions truncate, sizes go to the nearest even on a tie.
        {0, 0, 5, 7, 0.5f, 0.5f, 0.5f, 0.5f, {2, 3, 2, 4}},
        {0, 0, 3, 3, 0.5f, 0.5f, 0.5f, 0.5f, {1, 1, 2, 2}},
        // Fractions from AI code past any pixel count (NaN, infinities, huge)
        // add nothing: the processor's out-of-range answer has a low half of 0.
        {10, 20, 1280, 720, std::nanf(""), -INFINITY, std::nanf(""), -INFINITY, {10, 20, 0, 0}},
        {10, 20, 1280, 720, 1.0e10f, 0.0f, -1.0e10f, INFINITY, {10, 20, 0, 720}},
    };
    ViewHolder v;
    for (const Case& c : cases) {
        GFX_fn_vSetViewArea(v.view, c.x, c.y, c.width, c.height);
        GFX_fn_vSetViewRect(v.view, c.fx, c.fy, c.fw, c.fh);
        GFX_st_ViewRect r;
        GFX_fn_vGetViewRect(v.view, &r);
        EXPECT_EQ(r.m_uwX, c.want.m_uwX);
        EXPECT_EQ(r.m_uwY, c.want.m_uwY);
        EXPECT_EQ(r.m_uwWidth, c.want.m_uwWidth);
        EXPECT_EQ(r.m_uwHeight, c.want.m_uwHeight);
        EXPECT_EQ(GFX_fn_uwViewRight(v.view), c.want.m_uwX + c.want.m_uwWidth);
        EXPECT_EQ(GFX_fn_uwViewBottom(v.view), c.want.m_uwY + c.want.m_uwHeight);
    }

    GFX_fn_vSetViewArea(v.view, 0, 0, 1280, 720);
    GFX_fn_vSetViewRect(v.view, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(GFX_fn_fViewAspect(v.view), 1.7777778f);
    GFX_fn_vUpdateViewScale(v.view);
    EXPECT_FLOAT_EQ(v.view->m_fPixelScale, std::tan(3.14159265f / 8.0f) / 360.0f);
    v.view->m_pstCamera->m_ucOrthographic = 1;
    GFX_fn_vUpdateViewScale(v.view);
    EXPECT_EQ(v.view->m_fPixelScale, 1.0f);

    // Rectangles as {left, top, right, bottom}; a negative 32-bit size is 0.
    const uint16_t r16[4] = {10, 20, 110, 220};
    GFX_fn_vSetViewAreaFromRect16(v.view, r16);
    EXPECT_EQ(v.view->m_uwLeft, 10);
    EXPECT_EQ(v.view->m_uwHeight, 200);
    const int32_t r32[4] = {50, 60, 40, 70};
    GFX_fn_vSetViewAreaFromRect(v.view, r32);
    EXPECT_EQ(v.view->m_uwWidth, 0);
    EXPECT_EQ(v.view->m_uwHeight, 10);
}

class GFXViewDevice : public driverkit::DriverTest {};

TEST_F(GFXViewDevice, FarPlanesFollowTheFarClipCoefficientAndTheLimit) {
    struct Case {
        float coef, far, limit, wantFar, wantClamped;
    };
    const Case cases[] = {
        {1.0f, GFX_k_CameraFar, GFX_k_CameraFarLimit, 2100.0f, 1500.0f},   // the defaults
        {0.5f, 2100.0f, 1500.0f, 1050.0f, 1050.0f},                        // under the limit
        {2.0f, 100.0f, 80.0f, 200.0f, 80.0f},
        {1.0f, 100.0f, 100.0f, 100.0f, 100.0f},
    };
    GFX_st_Camera* camera = GFX_fn_pstCreateCamera();
    EXPECT_EQ(camera->m_fFar, GFX_k_CameraFar);
    EXPECT_EQ(camera->m_fFarLimit, GFX_k_CameraFarLimit);
    EXPECT_EQ(GFX_fn_fCameraNear(camera), 0.25f);
    // No driver: the coefficient is its default 1.
    EXPECT_EQ(GFX_fn_fCameraFar(camera), 2100.0f);
    EXPECT_EQ(GFX_fn_fCameraClampedFar(camera), 1500.0f);
    ASSERT_TRUE(create());
    for (const Case& c : cases) {
        GDRV_g_pstDriver->m_stVideoSettings.m_fFarClipCoef = c.coef;
        camera->m_fFar = c.far;
        camera->m_fFarLimit = c.limit;
        EXPECT_EQ(GFX_fn_fCameraFar(camera), c.wantFar) << "coefficient " << c.coef;
        EXPECT_EQ(GFX_fn_fCameraClampedFar(camera), c.wantClamped) << "coefficient " << c.coef;
    }
    // Nobody took a reference: the release frees it (the leak sanitizer
    // would see a count that wrapped round instead).
    EXPECT_EQ(camera->m_uwReferenceCount, 0);
    GFX_fn_vReleaseCamera(camera);
}

TEST(GFXView, AnchorKindsPlaceThePointOnTheThreeByThreeGrid) {
    // Anchored (0, 0) of each kind, read back as centred coordinates (a kind
    // above 8 has no offset) and as normalised device coordinates.
    struct Case {
        uint16_t width, height;
        uint32_t kind;
        float ndcX, ndcY;
    };
    const Case cases[] = {
        {512, 512, 4, 0.0f, 0.0f},          // the centre
        {512, 512, 0, -1.0f, 1.0f},         // top-left corner
        {512, 512, 8, 1.0f, -1.0f},         // bottom-right corner
        {512, 512, 2, 1.0f, 1.0f},
        {1600, 1000, 0, -0.625f, 0.625f},   // aspect 1.6
        {1600, 1000, 12, 0.0f, 0.0f},       // no offset above 8
    };
    for (const Case& c : cases) {
        ViewHolder v(c.width, c.height);
        const float aspect = GFX_fn_fViewAspect(v.view);
        MATH_st_Vector world, centred;
        ASSERT_TRUE(GFX_fn_bAnchoredToWorld(c.kind, v.view, &world, 0.0f, 0.0f, 10.0f, false));
        ASSERT_TRUE(GFX_fn_bWorldToAnchored(v.view, &centred, &world, false, 9, false));
        EXPECT_NEAR(2.0f * centred.x / aspect, c.ndcX, 1e-4f) << "kind " << c.kind;
        // The vertical coordinate travels through the projections' depth slot,
        // where floats keep fewer of its digits.
        EXPECT_NEAR(-2.0f * centred.y / aspect, c.ndcY, 1e-3f) << "kind " << c.kind;
        EXPECT_NEAR(centred.z, 10.0f, 1e-3f);
        // The horizontal position also through the view's own projection.
        MATH_st_Matrix P;
        GFX_fn_vBuildViewProjection(v.view, &P);
        EXPECT_NEAR(Project(P, world).x, c.ndcX, 1e-4f) << "kind " << c.kind;
    }
}

TEST(GFXView, WorldToAnchoredUndoesAnchoredToWorld) {
    struct Case {
        uint32_t kind;
        float x, y, depth;
        bool cameraSpace;
    };
    const Case cases[] = {
        {0, 0.1f, 0.2f, 5.0f, false},   {4, -0.3f, 0.25f, 40.0f, false}, {8, -0.2f, -0.1f, 1.0f, false},
        {5, 0.0f, 0.0f, 250.0f, true},  {10, 0.4f, -0.4f, 12.0f, true},  {6, 0.05f, -0.3f, 0.5f, false},
    };
    ViewHolder v(1280, 720);
    // A camera away from the origin, turned towards a point.
    MATH_st_Matrix* m = v.view->m_pstCamera->m_pstMatrix;
    m->T = {3.0f, -4.0f, 2.0f};
    const MATH_st_Vector target{10.0f, 5.0f, 0.0f};
    GFX_fn_vCameraLookAt(v.view->m_pstCamera, &target);
    for (const Case& c : cases) {
        MATH_st_Vector world, back;
        ASSERT_TRUE(GFX_fn_bAnchoredToWorld(c.kind, v.view, &world, c.x, c.y, c.depth, c.cameraSpace));
        ASSERT_TRUE(GFX_fn_bWorldToAnchored(v.view, &back, &world, c.cameraSpace, c.kind, false));
        EXPECT_NEAR(back.x, c.x, 1e-3f) << "kind " << c.kind;
        EXPECT_NEAR(back.y, c.y, 5e-3f) << "kind " << c.kind;   // see above: the depth slot
        EXPECT_NEAR(back.z, c.depth, 1e-3f * c.depth) << "kind " << c.kind;
    }
    // The clamp holds x and y in [-1, 1] and the depth between the planes.
    MATH_st_Vector world, back;
    GFX_fn_bAnchoredToWorld(4, v.view, &world, 0.8f, -0.75f, 0.1f, false);
    GFX_fn_bWorldToAnchored(v.view, &back, &world, false, 0, true);
    EXPECT_EQ(back.x, 1.0f);
    EXPECT_NEAR(back.y, -0.25f, 5e-3f);
    EXPECT_EQ(back.z, 0.25f);
}

TEST(GFXView, PointsOnTheCameraPlaneGiveTheFixedAnswers) {
    ViewHolder v(1280, 720);
    // The projection's w is the point's depth coordinate: 0 on the camera plane.
    const MATH_st_Vector onPlane{3.0f, 5.0f, 0.0f};
    for (bool cameraSpace : {false, true}) {
        MATH_st_Vector out{};
        EXPECT_TRUE(GFX_fn_bProjectToViewPixels(v.view, &out, &onPlane, cameraSpace, false));
        EXPECT_EQ(out.x, -1.0f);
        EXPECT_EQ(out.y, -1.0f);
        EXPECT_EQ(out.z, -1.0f);
        EXPECT_TRUE(GFX_fn_bWorldToAnchored(v.view, &out, &onPlane, cameraSpace, 4, true));
        EXPECT_EQ(out.x, 3.4028235e38f);
        EXPECT_EQ(out.y, 3.4028235e38f);
        EXPECT_EQ(out.z, 3.4028235e38f);
    }
    // In front: the axis point lands on the view's centre; a point far to the
    // side lies outside unless clamped to the rectangle's edge.
    MATH_st_Vector out;
    const MATH_st_Vector ahead{0.0f, 0.0f, 10.0f};
    EXPECT_TRUE(GFX_fn_bProjectToViewPixels(v.view, &out, &ahead, false, false));
    EXPECT_NEAR(out.x, 640.0f, 1e-3f);
    EXPECT_NEAR(out.y, 360.0f, 1e-3f);
    const MATH_st_Vector aside{1000.0f, 0.0f, 10.0f};
    EXPECT_FALSE(GFX_fn_bProjectToViewPixels(v.view, &out, &aside, false, false));
    EXPECT_GT(out.x, 1280.0f);
    EXPECT_TRUE(GFX_fn_bProjectToViewPixels(v.view, &out, &aside, false, true));
    EXPECT_EQ(out.x, 1280.0f);
}

TEST(GFXView, BoxMeasures) {
    ViewHolder v(800, 800);
    GFX_fn_vUpdateViewProjectionMatrix(v.view);
    struct Case {
        GEO_st_Box box;
        bool visible;
    };
    const Case cases[] = {
        {{{-1.0f, -1.0f, 5.0f}, {1.0f, 1.0f, 6.0f}}, true},
        {{{-0.01f, -0.01f, 0.05f}, {0.01f, 0.01f, 0.1f}}, false},  // before the near plane
        {{{100.0f, -1.0f, 5.0f}, {101.0f, 1.0f, 6.0f}}, false},    // far right
        {{{-1.0f, 100.0f, 5.0f}, {1.0f, 101.0f, 6.0f}}, false},    // far up
        {{{-50.0f, -50.0f, 5.0f}, {50.0f, 50.0f, 6.0f}}, true},    // around the view
    };
    for (const Case& c : cases)
        EXPECT_EQ(GFX_fn_bBoxMayBeVisible(&c.box, v.view), c.visible)
            << c.box.stMin.x << " " << c.box.stMin.y << " " << c.box.stMin.z;

    // A box twice as near covers about twice the side; one past the view is
    // held at its edges.
    const GEO_st_Box nearBox{{-1.0f, -1.0f, 10.0f}, {1.0f, 1.0f, 10.0f}};
    const GEO_st_Box farBox{{-1.0f, -1.0f, 20.0f}, {1.0f, 1.0f, 20.0f}};
    const float nearSize = GFX_fn_fProjectedBoxSize(v.view, &nearBox);
    EXPECT_NEAR(nearSize / GFX_fn_fProjectedBoxSize(v.view, &farBox), 2.0f, 0.01f);
    const GEO_st_Box huge{{-1000.0f, -1000.0f, 1.0f}, {1000.0f, 1000.0f, 1.0f}};
    EXPECT_LE(GFX_fn_fProjectedBoxSize(v.view, &huge), 800.0f * std::sqrt(2.0f) + 1e-2f);

    // Coverage: the side of the projected outline over the view's side. At
    // 10 m a 20 m square spans 1 / tan(pi / 8) = 2.41 view sides.
    struct Coverage {
        GEO_st_Box box;
        uint8_t want;
    };
    const Coverage coverages[] = {
        {{{-10.0f, -10.0f, 10.0f}, {10.0f, 10.0f, 10.0f}}, 2},
        {{{-10.0f, -10.0f, 10.0f}, {10.0f, 10.0f, 11.0f}}, 2},
        {{{-1.0f, -1.0f, 10.0f}, {1.0f, 1.0f, 10.0f}}, 0},
        {{{-4.0f, -4.0f, 10.0f}, {4.0f, 4.0f, 10.0f}}, 1},
        {huge, 255},
    };
    for (const Coverage& c : coverages)
        EXPECT_EQ(GFX_fn_ucProjectedBoxCoverage(v.view, &c.box), c.want) << c.box.stMax.x << " " << c.box.stMax.z;
}

TEST(GFXView, EqualColourCurvesChangeNothing) {
    ViewHolder v;
    EXPECT_EQ(v.view->m_ucCurvesChanged, 1);
    EXPECT_EQ(v.view->m_aafColorCurves[2][4], 255.0f);
    v.view->m_ucCurvesChanged = 0;
    v.view->m_ulRenderFlags = 0;
    float curves[15];
    for (int i = 0; i < 15; ++i) curves[i] = float(i % 5) * 0.5f;
    struct Step {
        float parameter;
        float firstValue;
        uint8_t wantChanged;
    };
    const Step steps[] = {
        {1.0f, 0.0f, 1},   // new values
        {1.0f, 0.0f, 0},   // the same again: the consumer's clear stands
        {2.0f, 0.0f, 1},   // another parameter
        {2.0f, 0.5f, 1},   // another value
    };
    for (const Step& s : steps) {
        curves[0] = s.firstValue;
        GFX_fn_vSetViewColorCurves(v.view, s.parameter, curves);
        EXPECT_EQ(v.view->m_ucCurvesChanged, s.wantChanged) << s.parameter << " " << s.firstValue;
        EXPECT_EQ(v.view->m_ulRenderFlags & 2u, 2u);   // set in either case
        EXPECT_EQ(v.view->m_aafColorCurves[0][0], s.firstValue * 63.75f);
        v.view->m_ucCurvesChanged = 0;
        v.view->m_ulRenderFlags = 0;
    }
    EXPECT_EQ(v.view->m_aafColorCurves[1][4], 2.0f * 63.75f);
}

TEST(GFXView, SharedCamerasLiveWhileAViewHoldsThem) {
    GFX_st_View* a = GFX_fn_pCreateView();
    GFX_st_View* b = GFX_fn_pCreateView();
    GFX_st_Camera* shared = a->m_pstCamera;
    EXPECT_EQ(shared->m_uwReferenceCount, 1);
    GFX_fn_vSetViewCamera(b, shared);   // b's own camera goes
    EXPECT_EQ(shared->m_uwReferenceCount, 2);
    GFX_fn_vSetViewCamera(b, shared);   // the same one again takes nothing
    EXPECT_EQ(shared->m_uwReferenceCount, 2);
    GFX_fn_vSetViewCamera(b, nullptr);  // refused: b keeps it
    EXPECT_EQ(b->m_pstCamera, shared);
    GFX_fn_vDestroyView(a);
    EXPECT_EQ(shared->m_uwReferenceCount, 1);
    shared->m_fNear = 1.0f;   // still alive (the address sanitizer watches)
    GFX_fn_vDestroyView(b);
}

TEST(GFXView, RenderTargetIndexCarriesItsFlag) {
    ViewHolder v;
    EXPECT_EQ(v.view->m_ucRenderTarget, GFX_k_NoRenderTarget);
    EXPECT_EQ(v.view->m_ucDepthTarget, GFX_k_NoRenderTarget);
    const struct {
        uint8_t index;
        bool flag;
    } steps[] = {{4, true}, {0, true}, {GFX_k_NoRenderTarget, false}, {0xFE, true}};
    for (const auto& s : steps) {
        GFX_fn_vSetViewRenderTarget(v.view, s.index);
        EXPECT_EQ(v.view->m_ucRenderTarget, s.index);
        EXPECT_EQ((v.view->m_uwFlags & GFX_k_ViewRenderTarget) != 0, s.flag) << int(s.index);
    }
}

TEST(GFXView, EntriesOverlaySlotsAndDrawFlags) {
    ViewHolder v;
    const float values[4] = {1, 2, 3, 4};
    int anything = 0;
    GFX_fn_vAddViewEntry(v.view, values, 7, nullptr);   // refused
    GFX_fn_vAddViewEntry(v.view, values, 7, &anything);
    ASSERT_EQ(v.view->m_stEntries.m_ulCount, 1u);
    EXPECT_EQ(BAS_fn_pGetElement(&v.view->m_stEntries, 0)->m_afValues[3], 4.0f);

    GFX_fn_vSetViewOverlaySlot(v.view, 9, nullptr, 0.5f);
    EXPECT_EQ(v.view->m_astOverlaySlots[8].m_fValue, 0.5f);
    GFX_fn_vSetViewOverlaySlot(v.view, 0, nullptr, 0.25f);    // no slot 0
    GFX_fn_vSetViewOverlaySlot(v.view, 10, nullptr, 0.25f);   // nor 10
    for (const GFX_st_ViewOverlaySlot& s : v.view->m_astOverlaySlots) EXPECT_NE(s.m_fValue, 0.25f);

    v.view->m_ulRenderFlags = 0;
    GFX_fn_vSetViewDrawFlags(v.view);
    EXPECT_EQ(v.view->m_ulRenderFlags, 5u);
    v.view->m_ulRenderFlags = 1;
    GFX_fn_vSetViewDrawFlags(v.view);
    EXPECT_EQ(v.view->m_ulRenderFlags, 1u);
}

STX_st_RevudOdoruva* g_pstViewGrid;
STX_st_RevudOdoruva* ViewGrid() { return g_pstViewGrid; }

TEST(GFXView, TheCameraKeepsTheGridCellsNearItInUse) {
    // Four cells of 8 m; a camera 2 m inside cell 0 reaches only it.
    g_pstViewGrid = STX_fn_poCreate();
    g_pstViewGrid->stMin = {0.0f, 0.0f, 0.0f};
    g_pstViewGrid->stMax = {16.0f, 16.0f, 4.0f};
    g_pstViewGrid->fCellWidth = g_pstViewGrid->fCellDepth = 8.0f;
    ASSERT_TRUE(STX_fn_bBuildTiles(g_pstViewGrid, 16));
    ASSERT_EQ(g_pstViewGrid->ulColumns * g_pstViewGrid->ulRows, 4u);
    constexpr uint32_t kUntouched = 12345;
    auto touched = [] {
        uint32_t digits = 0;
        for (uint32_t i = 0; i < 4; ++i) digits = digits * 10 + (g_pstViewGrid->pstCells[i].ulLastUse != kUntouched);
        return digits;
    };
    ViewHolder v;
    v.view->m_pstCamera->m_stMatrix.T = {2.0f, 2.0f, 2.0f};
    for (uint32_t i = 0; i < 4; ++i) g_pstViewGrid->pstCells[i].ulLastUse = kUntouched;
    {
        // No current world: no grid, nothing touched.
        servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, GFX_k_stDefaultServices, {});
        EXPECT_EQ(GFX_fn_pstGetCurrentRevudOdoruvaGrid(), nullptr);
        GFX_fn_vTouchRevudOdoruvasNearCamera(v.view);
        EXPECT_EQ(touched(), 0u);
    }
    GFX_st_Services entries{};
    entries.m_pfnCurrentRevudOdoruvaGrid = ViewGrid;
    servicekit::Scoped<GFX_st_Services> services(GFX_g_stServices, GFX_k_stDefaultServices, entries);
    GFX_fn_vTouchRevudOdoruvasNearCamera(v.view);
    EXPECT_EQ(touched(), 1000u);
    STX_fn_vDelete(g_pstViewGrid);
}

TEST(GFXView, CubeFaceCamerasLookAlongTheirFaces) {
    const MATH_st_Vector forward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}};
    for (uint32_t face = 0; face < 6; ++face) {
        MATH_st_Matrix r;
        GFX_fn_vGetCubeFaceRotation(face, &r);
        // Faces 2 and 3 have rows 0 and 1 negated.
        EXPECT_NEAR(r.Y.x, forward[face].x, 1e-6f) << face;
        EXPECT_NEAR(r.Y.y, forward[face].y, 1e-6f) << face;
        EXPECT_NEAR(r.Y.z, forward[face].z, 1e-6f) << face;
        EXPECT_NEAR(MATH_fn_fDotProduct(&r.X, &r.Y), 0.0f, 1e-6f);
        EXPECT_NEAR(MATH_fn_fDotProduct(&r.Y, &r.Z), 0.0f, 1e-6f);
        const MATH_st_Vector at{1.0f, 2.0f, 3.0f};
        MATH_st_Matrix camera;
        GFX_fn_vGetCubeFaceCamera(face, &at, &camera);
        EXPECT_EQ(camera.T.x, 1.0f);
        EXPECT_EQ(camera.T.z, 3.0f);
    }
}

TEST_F(GFXViewDevice, CurrentViewReachesTheDeviceAndTheRendererContext) {
    ASSERT_TRUE(create());
    GDRV_st_RendererContext context{};
    GDRV_st_RendererContext* saved = GDRV_g_pstRenderer;
    GDRV_g_pstRenderer = &context;
    {
        ViewHolder v(800, 600);
        GFX_fn_vSetViewRect(v.view, 0.5f, 0.0f, 0.5f, 0.5f);
        GFX_fn_vSetCurrentView(v.view, nullptr);
        D3DVIEWPORT9 vp{};
        GDRV_fn_pGetDevice()->GetViewport(&vp);
        EXPECT_EQ(vp.X, 400u);
        EXPECT_EQ(vp.Width, 400u);
        EXPECT_EQ(vp.Height, 300u);
        GDRV_st_Viewport top{};
        GDRV_fn_vGetTopViewport(&top);
        EXPECT_EQ(top.m_uwX, 400);
        EXPECT_EQ(top.m_uwHeight, 300);
        EXPECT_EQ(context.m_pstCurrentView, v.view);
        EXPECT_EQ(context.m_stViewRect.m_uwWidth, 400);
        EXPECT_EQ(context.m_pstCurrentCamera, nullptr);   // no camera given: left alone
        EXPECT_EQ(context.m_fPixelScale, v.view->m_fPixelScale);

        v.view->m_pstCamera->m_ucOrthographic = 1;
        GFX_fn_vSetCurrentView(v.view, v.view->m_pstCamera);
        EXPECT_EQ(context.m_pstCurrentCamera, v.view->m_pstCamera);
        EXPECT_EQ(context.m_ucProjectionKind, 1);

        GFX_fn_vSetCameraFaceViewport(v.view->m_pstCamera);
        GDRV_fn_pGetDevice()->GetViewport(&vp);
        EXPECT_EQ(vp.Width, 512u);
        EXPECT_FLOAT_EQ(context.m_fPixelScale, std::tan(1.5707964f * 0.25f) / 256.0f);
    }
    GDRV_g_pstRenderer = saved;
}

TEST_F(GFXViewDevice, DeviceLossMakesTheFourTexturesAgain) {
    ASSERT_TRUE(create());
    IDirect3DDevice9* device = GDRV_fn_pGetDevice();
    GFX_st_View* view = GFX_fn_pCreateView();
    EXPECT_NE(view->m_apstCurveTextures[0], nullptr);
    EXPECT_NE(view->m_apstCurveTextures[1], nullptr);
    EXPECT_EQ(view->m_apstSmallTargets[0], nullptr);   // made by the first reset
    d3d9_testing::ClearCallCounts();

    // The first check finds the device still lost: the owners run both ways
    // around a reset that fails; the second resets it.
    d3d9_testing::LoseDevice(device, 1);
    GDRV_fn_vCheckDevice(false);
    d3d9_testing::ClearCallCounts();
    GDRV_fn_vCheckDevice(false);
    // Default-pool objects left alive would make the reset fail.
    EXPECT_EQ(d3d9_testing::SuccessfulResets(device), 1u);
    EXPECT_EQ(d3d9_testing::CallCount("IDirect3DDevice9::CreateTexture"), 4u);
    for (IDirect3DTexture9* t : {view->m_apstSmallTargets[0], view->m_apstSmallTargets[1],
                                 view->m_apstCurveTextures[0], view->m_apstCurveTextures[1]})
        EXPECT_NE(t, nullptr);
    D3DSURFACE_DESC desc{};
    view->m_apstSmallTargets[1]->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    view->m_apstCurveTextures[0]->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);

    // A texture the device refuses leaves its field null; the view lives on.
    d3d9_testing::FailCall("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    GFX_fn_vViewBeforeReset(view, nullptr);
    GFX_fn_vViewAfterReset(view, nullptr);
    EXPECT_EQ(view->m_apstSmallTargets[0], nullptr);
    EXPECT_NE(view->m_apstCurveTextures[1], nullptr);

    // Destroyed, the view leaves no callback and no device object (the
    // fixture's leak report).
    GFX_fn_vDestroyView(view);
    EXPECT_FALSE(GDRV_fn_bUnregisterResetCallbacks(GFX_fn_vViewBeforeReset, GFX_fn_vViewAfterReset, view, nullptr));
}

// ---- Compaction: the view, its camera, its block and its entries move ----------------------------
GFX_st_View* g_pstMovedView;

void ViewRelocateAll(uint32_t) {
    MEM_fn_vRelocate(g_pstMovedView);
    if (MEM_fn_bShouldFollow(g_pstMovedView)) GFX_fn_vRelocateView(g_pstMovedView);
}

bool CompactViewAndCheck() {
    void* hole = compactionkit::takeCompactionHole();
    GFX_st_View* view = GFX_fn_pCreateView();
    auto* target = static_cast<uint32_t*>(MEM_fn_pvAlloc(16));
    *target = 0x5EED;
    const float values[4] = {1, 2, 3, 4};
    GFX_fn_vAddViewEntry(view, values, 3, target);
    view->m_pstCamera->m_stMatrix.T = {7.0f, 8.0f, 9.0f};
    // A small value in an overlay slot is a handle, never followed.
    view->m_astOverlaySlots[2].m_pstMaterial = reinterpret_cast<MAT_st_Material*>(uintptr_t(0x40));
    const void* oldView = view;
    const void* oldCamera = view->m_pstCamera;
    const void* oldBlock = view->m_pstPostProcess;
    g_pstMovedView = view;
    compactionkit::compactThroughHole(hole, ViewRelocateAll);
    MEM_g_stServices = MEM_k_stDefaultServices;
    view = g_pstMovedView;
    KIT_CHECK(view != oldView, "the view moved");
    KIT_CHECK(view->m_pstCamera != oldCamera, "the camera moved and was followed");
    KIT_CHECK(view->m_pstCamera->m_pstMatrix == &view->m_pstCamera->m_stMatrix, "its own matrix followed it");
    KIT_CHECK(view->m_pstCamera->m_stMatrix.T.y == 8.0f);
    KIT_CHECK(view->m_pstPostProcess != oldBlock, "the block moved and was followed");
    KIT_CHECK(view->m_stEntries.m_ulCount == 1);
    auto* moved = static_cast<uint32_t*>(BAS_fn_pGetElement(&view->m_stEntries, 0)->m_pvPointer);
    KIT_CHECK(moved != target && *moved == 0x5EED, "the entry's pointer is translated");
    KIT_CHECK(reinterpret_cast<uintptr_t>(view->m_astOverlaySlots[2].m_pstMaterial) == 0x40);
    view->m_astOverlaySlots[2].m_pstMaterial = nullptr;
    MEM_fn_vFree(moved);
    GFX_fn_vDestroyView(view);
    return true;
}

TEST(GFXViewRelocation, CompactionMovesTheViewWithWhatItOwns) { KIT_EXPECT_PASSES_IN_CHILD(CompactViewAndCheck); }

}  // namespace
