#pragma once
// Views and cameras. A view is one rectangle of the screen that the scene
// renderer draws through one camera: its placement (fractions of a pixel
// area), its projection, the conversions between world points, pixels and
// screen-anchored coordinates, its colour curves, overlay slots, post-process
// block and the four device textures it keeps across device resets. Cameras
// are reference counted and may be shared by several views.
//
// Space: points are row vectors multiplied on the left of matrices; a camera
// looks along the y axis of its matrix with z up.
//
// No lock: the main thread and the frame tasks that own the world; device
// calls on the thread that owns the device.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct GFX_st_PostProcessBlock;
struct GFX_st_PostProcessParams;
struct MAT_st_Material;
struct IDirect3DTexture9;
struct STX_st_RevudOdoruva;

// Flags of a view. Bit 0 marks the application's screen view (only it
// follows display and HDR changes); 0x40 a view that draws into its own pool
// render target. The world's viewport code also uses 0x10 (its main
// viewport), 0x100 (drives the RevudOdoruva grid) and 0x200 (takes its pixel
// size from its linked view).
constexpr uint16_t GFX_k_ViewScreen = 0x0001;
constexpr uint16_t GFX_k_ViewMain = 0x0010;
constexpr uint16_t GFX_k_ViewRenderTarget = 0x0040;
constexpr uint16_t GFX_k_ViewSuperTexture = 0x0100;
constexpr uint16_t GFX_k_ViewSizeFromLinked = 0x0200;
// Render-flag bit 0: the view is drawn without its shadow pass (the draw
// list's gather and frame end set the renderer's no-shadow switch from it).
constexpr uint32_t GFX_k_ViewRenderNoShadows = 0x1;
// A render-target or depth-target index: the back buffer (or the device's
// depth surface).
constexpr uint8_t GFX_k_NoRenderTarget = 0xFF;
constexpr uint32_t GFX_k_ViewOverlaySlots = 9;

// Defaults of a new camera.
constexpr float GFX_k_CameraFieldOfView = 1.5707964f;
constexpr float GFX_k_CameraNear = 0.25f;
constexpr float GFX_k_CameraFar = 2100.0f;
constexpr float GFX_k_CameraFarLimit = 1500.0f;

struct GFX_st_Camera {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucOrthographic;          // 0 perspective
    MATH_st_Matrix* m_pstMatrix;       // camera to world; by default the next field
    MATH_st_Matrix m_stMatrix;
    float m_fFieldOfView;              // radians
    float m_fNear;
    float m_fFar;                      // scaled by the driver's far-clip coefficient
    float m_fFarLimit;
};

struct GFX_st_ViewEntry {
    float m_afValues[4];
    uint8_t m_ucByte;
    void* m_pvPointer;                 // never null
};

struct GFX_st_ViewOverlaySlot {
    MAT_st_Material* m_pstMaterial;
    float m_fValue;
};

// A view's dust settings: a word, two flags (GFX_k_ViewDust*), a vector that
// goes with GFX_k_ViewDustVector, and a reset request.
constexpr uint32_t GFX_k_ViewDustOn = 0x10;
constexpr uint32_t GFX_k_ViewDustVector = 0x20;
struct GFX_st_ViewDust {
    uint32_t m_ulWord;
    uint32_t m_ulFlags;
    MATH_st_Vector m_stVector;
    uint8_t m_ucReset;
};

struct GFX_st_View {
    uint16_t m_uwFlags;
    uint8_t m_ucDepthTarget;           // pool index whose depth surface the view shares; 0xFF the device's
    // The view's two pool targets (0xFF none). The second is the one its
    // scene is drawn into, with flag 0x40 (GFX_fn_vSetViewRenderTarget); the
    // first takes a view's finished picture (render-to-texture links of
    // format class 5 are bound there).
    uint8_t m_ucRenderTarget;          // pool index drawn into; 0xFF the back buffer
    uint8_t m_ucFirstTarget;
    uint8_t m_ucRendererByteB;
    GFX_st_PostProcessBlock* m_pstPostProcess;
    // Bit 0 no shadow pass (GFX_k_ViewRenderNoShadows); bit 1 set whenever
    // the colour curves change; bits 0 and 2 by GFX_fn_vSetViewDrawFlags;
    // bit 5 read by the scene renderer.
    uint32_t m_ulRenderFlags;
    float m_fRendererFloatA;
    uint8_t m_ucRendererByteC;
    uint32_t m_aulRendererBlockA[32];
    float m_fCurveParameter;
    float m_aafColorCurves[3][5];      // per channel, on a 0..255 scale
    float m_fRendererFloatB;
    uint8_t m_ucRendererSetting;
    float m_afRendererSettings[3];
    float m_fRendererFloatC;           // 0.0075
    float m_afRendererDistances[3];    // each added to the camera's near plane
    float m_fRendererFloatD;
    uint32_t m_ulRendererWord;
    IDirect3DTexture9* m_apstSmallTargets[2];   // 16 x 16 render targets, default pool
    IDirect3DTexture9* m_apstCurveTextures[2];  // 256 x 1 dynamic, default pool
    uint8_t m_ucCurvesChanged;
    GFX_st_ViewOverlaySlot m_astOverlaySlots[GFX_k_ViewOverlaySlots];
    MATH_st_Matrix m_stViewProjection; // inverse camera x perspective (GFX_fn_vUpdateViewProjectionMatrix)
    uint8_t m_ucProperty;              // the world's viewport code: high nibble index, low nibble kind
    // The view's two state fields: 1 and 1 at creation; a world restart
    // sets them to 1 and 0 on the world's first active view.
    uint8_t m_ucRendererByteD;
    uint16_t m_uwRendererWord;
    // The pixel area in which the fractions below are measured.
    uint16_t m_uwTop, m_uwLeft, m_uwWidth, m_uwHeight;
    float m_fLeft, m_fTop, m_fWidth, m_fHeight;   // fractions of the area
    float m_fPixelScale;
    GFX_st_Camera* m_pstCamera;        // one reference
    BAS_st_Array<GFX_st_ViewEntry> m_stEntries;
    uint32_t m_aulRendererBlockB[4];
    float m_fRendererFloatE;           // 1
    uint8_t m_ucRendererByteE;
    // The world's draw list draws the view on frames that are a multiple of
    // the divisor (0 and 1: every frame).
    uint8_t m_ucFrameDivisor;
    uint32_t m_ulUserWord;
    // What the world's viewport code keeps besides: a second property byte,
    // a byte and the pixel size copied from the linked view, two size factors
    // (1) and the linked view (null when none).
    uint8_t m_ucProperty2;
    uint8_t m_ucLinkedByte;
    // The gather takes only the objects whose layers share a bit with the
    // mask (none for 0; all at creation).
    uint16_t m_uwLayerMask;
    // Effect systems are drawn in the view when their view mask shares a bit
    // with this (all at creation).
    uint16_t m_uwEffectMask;
    float m_fSizeFactorX, m_fSizeFactorY;
    GFX_st_View* m_pstLinked;
    // The view's latest copy in the frame's safe data (valid for that frame only).
    GFX_st_View* m_pstSafeCopy;
    // What the renderer's frame end reads: the strength of the noise overlay
    // (drawn above 0.05; 0 at creation) and which of the two alternating
    // texture pairs is this frame's (toggled after every post chain).
    float m_fNoiseIntensity;
    uint8_t m_ucDoubleBuffer;
    // What the post-processing chain reads besides the block (all 0 at
    // creation): its own flags (GFX_k_ViewPost*), the extra-pass count (the
    // final picture kept in the first scene target for passes that follow),
    // the radial blur's switch and values (the first three used: aspect,
    // inner and outer radius) and the brightness added to the heat view.
    uint32_t m_ulPostFlags;
    uint8_t m_ucExtraPasses;
    uint8_t m_ucRadialBlur;
    float m_afRadialBlur[4];
    float m_fHeatBrightness;
    // The dust settings scripts give the view (no draw reads them yet).
    GFX_st_ViewDust m_stDust;
};
// Post flags of a view: the variant final pass, its picture kept in the
// first scene target; the view's own depth-of-field passes.
constexpr uint32_t GFX_k_ViewPostVariantFinal = 0x10;
constexpr uint32_t GFX_k_ViewPostDepthOfField = 0x20;

// Pixel rectangle of a view.
struct GFX_st_ViewRect {
    uint16_t m_uwX, m_uwY, m_uwWidth, m_uwHeight;
};

// Views created and not yet destroyed.
extern uint32_t GFX_g_ulViewCount;

// ---- Views ---------------------------------------------------------------------------------------
// A view with its own new camera and post-process block, its two curve
// textures (null when the device cannot make them) and its reset callbacks.
GFX_st_View* GFX_fn_pCreateView();
GFX_st_View* GFX_fn_pCreateViewWithArea(uint16_t uwWidth, uint16_t uwHeight, uint16_t uwX, uint16_t uwY);
// Destroys the block, unregisters the callbacks, releases the four textures
// and the camera reference, and frees the view.
void GFX_fn_vDestroyView(GFX_st_View* view);
void GFX_fn_vRelocateView(GFX_st_View* view);

// Area setters; each recomputes the pixel scale.
void GFX_fn_vSetViewArea(GFX_st_View* view, uint16_t uwX, uint16_t uwY, uint16_t uwWidth, uint16_t uwHeight);
// Rectangles {left, top, right, bottom}: 16-bit values taken as they are;
// 32-bit ones with a negative width or height give 0.
void GFX_fn_vSetViewAreaFromRect16(GFX_st_View* view, const uint16_t auwRect[4]);
void GFX_fn_vSetViewAreaFromRect(GFX_st_View* view, const int32_t alRect[4]);
// The fractions: x and y as given; a width (height) that carries the view past
// 1 becomes 1 (exactly 1 keeps it).
void GFX_fn_vSetViewRect(GFX_st_View* view, float x, float y, float w, float h);
void GFX_fn_vSetViewX(GFX_st_View* view, float x);
void GFX_fn_vSetViewY(GFX_st_View* view, float y);
void GFX_fn_vSetViewWidth(GFX_st_View* view, float w);
void GFX_fn_vSetViewHeight(GFX_st_View* view, float h);

// Pixel rectangle: left = x origin + trunc(W x x fraction), width =
// nearest(W x width fraction), the same vertically.
void GFX_fn_vGetViewRect(const GFX_st_View* view, GFX_st_ViewRect* out);
uint16_t GFX_fn_uwViewRight(const GFX_st_View* view);
uint16_t GFX_fn_uwViewBottom(const GFX_st_View* view);
// (W x width fraction) / (H x height fraction); 1 for an empty view.
float GFX_fn_fViewAspect(const GFX_st_View* view);
// Scaled pixel sizes: the area size times the size factor, rounded to even.
uint16_t GFX_fn_uwGetScaledPixelWidth(const GFX_st_View* view);
uint16_t GFX_fn_uwGetScaledPixelHeight(const GFX_st_View* view);

// A null camera is refused with a message.
void GFX_fn_vSetViewCamera(GFX_st_View* view, GFX_st_Camera* camera);
// Curves: 15 values (3 channels x 5) on a 0..4 scale, stored x 63.75.
void GFX_fn_vSetViewColorCurves(GFX_st_View* view, float fParameter, const float afCurves[15]);
void GFX_fn_vSetViewRendererSettings(GFX_st_View* view, uint8_t ucSetting, float a, float b, float c);
// Slot n from 1 to 9; others are refused with a message.
void GFX_fn_vSetViewOverlaySlot(GFX_st_View* view, uint32_t n, MAT_st_Material* material, float fValue);
void GFX_fn_vAddViewEntry(GFX_st_View* view, const float afValues[4], uint8_t ucByte, void* pvPointer);
void GFX_fn_vSetViewDrawFlags(GFX_st_View* view);
// The index becomes the view's render target; flag 0x40 follows it.
void GFX_fn_vSetViewRenderTarget(GFX_st_View* view, uint8_t ucIndex);
void GFX_fn_vStartViewPostProcess(GFX_st_View* view, const GFX_st_PostProcessParams* params, float fTime);
void GFX_fn_vStartViewSecondPostProcess(GFX_st_View* view, const GFX_st_PostProcessParams* params, float fTime);

const MATH_st_Vector* GFX_fn_pstGetViewCameraPosition(const GFX_st_View* view);
uint8_t GFX_fn_ucGetViewDepthTarget(const GFX_st_View* view);
GFX_st_PostProcessBlock* GFX_fn_pstGetViewPostProcessBlock(const GFX_st_View* view);
uint32_t GFX_fn_ulGetViewRenderFlags(const GFX_st_View* view);
uint32_t GFX_fn_ulGetViewUserWord(const GFX_st_View* view);
void GFX_fn_vSetViewUserWord(GFX_st_View* view, uint32_t ulWord);
// The current world's RevudOdoruva grid (through the service table), or null.
STX_st_RevudOdoruva* GFX_fn_pstGetCurrentRevudOdoruvaGrid();
// Every cell of that grid near the view's camera is used in this frame, so
// that its textures stay loaded.
void GFX_fn_vTouchRevudOdoruvasNearCamera(const GFX_st_View* view);

// Device-reset callbacks (argument: the view): the four textures are
// released before a reset and made again after it.
void GFX_fn_vViewBeforeReset(void* pvView, void* pvUnused);
void GFX_fn_vViewAfterReset(void* pvView, void* pvUnused);

// ---- Projections and measures --------------------------------------------------------------------
// Pixel scale = tan(fov / 4) / (area height x height fraction x 0.5); 1 for an
// orthographic camera (or an empty view).
void GFX_fn_vUpdateViewScale(GFX_st_View* view);
// Perspective (fov, aspect, near, effective far), or orthographic (aspect, 1,
// near, effective far) for an orthographic camera.
void GFX_fn_vBuildViewProjection(const GFX_st_View* view, MATH_st_Matrix* out);
// inverse(camera) x perspective, whatever the orthographic flag.
void GFX_fn_vUpdateViewProjectionMatrix(GFX_st_View* view);
// Normalised device coordinates (y up) to pixels (y down).
void GFX_fn_vBuildViewportMatrix(const GFX_st_View* view, MATH_st_Matrix* out);
// World point to pixels and depth (a wide depth range).
void GFX_fn_vProjectPoint(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in);
// Point to pixels; a point on the camera plane gives (-1, -1, -1) and true.
// With bClamp the point is held inside the view's rectangle (true); without,
// true when it lies inside.
bool GFX_fn_bProjectToViewPixels(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in,
                                 bool bCameraSpace, bool bClamp);
// Anchor kinds 0 to 8: row x 3 + column of a 3 x 3 grid over the view (row 0
// top, column 0 left); centred coordinates run from -aspect / 2 to
// aspect / 2 with y down; kinds above 8 measure from the centre.
bool GFX_fn_bAnchoredToWorld(uint32_t ulKind, const GFX_st_View* view, MATH_st_Vector* out, float x, float y,
                             float fDepth, bool bCameraSpace);
// The reverse: out = (x, y, depth); a point on the camera plane gives
// 3.4028235e38 three times. bClamp holds x and y in [-1, 1] and the depth
// between the near and the effective far plane.
bool GFX_fn_bWorldToAnchored(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in,
                             bool bCameraSpace, uint32_t ulKind, bool bClamp);
// The two projections that AI code asks of a view, with the answer of the
// one they run: a world (or camera-space) point to anchored coordinates of
// the kind, written back over the point; and a point to pixels, written to
// out (GFX_fn_bProjectToViewPixels).
int32_t GFX_fn_lProjectViewPoint(uint32_t ulKind, const GFX_st_View* view, MATH_st_Vector* point, bool bCameraSpace,
                                 bool bClamp);
int32_t GFX_fn_lProjectViewPointAlt(MATH_st_Vector* out, const GFX_st_View* view, const MATH_st_Vector* in,
                                    bool bCameraSpace, bool bClamp);
// Pixels and depth (0 near, 1 far) back to a world (or camera-space) point
// through the view's camera, projection and rectangle. False, out untouched,
// when the view has no camera, the mapping cannot be inverted (an empty
// view) or the point has no finite image.
bool GFX_fn_bUnprojectViewPoint(const GFX_st_View* view, MATH_st_Vector* out, const MATH_st_Vector* in,
                                bool bCameraSpace);
// False when the four extreme points of the projected box all lie beyond one
// side of the view-projection's volume.
bool GFX_fn_bBoxMayBeVisible(const GEO_st_Box* box, const GFX_st_View* view);
// Half the sum of the diagonals of the box's extreme points in pixels.
float GFX_fn_fProjectedBoxSize(const GFX_st_View* view, const GEO_st_Box* box);
// The side of the box's projected area over the view's, 0 to 255.
uint8_t GFX_fn_ucProjectedBoxCoverage(const GFX_st_View* view, const GEO_st_Box* box);
// True when the box lies (partly) inside the frustum of the view's
// view-projection matrix: false only when all eight corners lie outside the
// same clip plane.
bool GFX_fn_bViewFrustumTest(const GFX_st_View* view, const GEO_st_Box* box);

// ---- Current view and device viewport ------------------------------------------------------------
// Writes the view's rectangle into the top render-target entry and the device
// viewport, and the view, its rectangle, the camera (when not null) and the
// pixel scale into the renderer context.
void GFX_fn_vSetCurrentView(GFX_st_View* view, GFX_st_Camera* camera);
// The same for a 512 x 512 cube-map face.
void GFX_fn_vSetCameraFaceViewport(GFX_st_Camera* camera);
// Top render-target entry and device viewport only.
void GFX_fn_vSetDeviceViewportSize(uint16_t uwWidth, uint16_t uwHeight);
void GFX_fn_vSetDeviceViewportRect(uint16_t uwX, uint16_t uwY, uint16_t uwWidth, uint16_t uwHeight);

// ---- Cameras -------------------------------------------------------------------------------------
// No reference taken: whoever stores it does.
GFX_st_Camera* GFX_fn_pstCreateCamera();
void GFX_fn_vAddCameraRef(GFX_st_Camera* camera);
// One reference less; freed at 0.
void GFX_fn_vReleaseCamera(GFX_st_Camera* camera);
void GFX_fn_vRelocateCamera(GFX_st_Camera* camera);
void GFX_fn_vSetCameraMatrixPointer(GFX_st_Camera* camera, MATH_st_Matrix* matrix);
void GFX_fn_vResetCameraMatrixPointer(GFX_st_Camera* camera);
void GFX_fn_vResetCameraFov(GFX_st_Camera* camera);
float GFX_fn_fCameraNear(const GFX_st_Camera* camera);
// Far plane x the driver's far-clip coefficient (1 without a driver).
float GFX_fn_fCameraFar(const GFX_st_Camera* camera);
// min(effective far plane, far plane limit).
float GFX_fn_fCameraClampedFar(const GFX_st_Camera* camera);
// Turns the camera towards the point, z up; the translation stays.
void GFX_fn_vCameraLookAt(GFX_st_Camera* camera, const MATH_st_Vector* target);
void GFX_fn_vInvertCamera(const GFX_st_Camera* camera, MATH_st_Matrix* out);
void GFX_fn_vSetCameraPerspective(GFX_st_Camera* camera);
bool GFX_fn_bInUnitRange(float a, float b);
// Rotation of a camera looking at cube-map face 0 to 5 (others: identity).
void GFX_fn_vGetCubeFaceRotation(uint32_t ulFace, MATH_st_Matrix* out);
void GFX_fn_vGetCubeFaceCamera(uint32_t ulFace, const MATH_st_Vector* position, MATH_st_Matrix* out);
