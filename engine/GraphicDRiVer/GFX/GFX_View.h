#pragma once
// Views: what a world's viewport draws through. This is the part of the view
// record that the world side reads and writes: flags, the viewport's place on
// the screen, its camera and the view it may copy its size from.
#include <cstdint>

#include "engine/geometry/GEO_Shapes.h"
#include "engine/math/MATH.h"

// Flags of a view.
constexpr uint16_t GFX_k_ViewScreen = 0x0001;
constexpr uint16_t GFX_k_ViewMain = 0x0010;
constexpr uint16_t GFX_k_ViewRenderTarget = 0x0040;
constexpr uint16_t GFX_k_ViewSuperTexture = 0x0100;
constexpr uint16_t GFX_k_ViewSizeFromLinked = 0x0200;
constexpr uint8_t GFX_k_NoRenderTarget = 0xFF;

// The camera of a view: the matrix it looks through (by default its own,
// which follows the pointer), its field of view and its distances.
struct GFX_st_ViewCamera {
    uint32_t m_ulFlags;                 // 0x1: orthographic
    MATH_st_Matrix* m_pstMatrix;        // the camera matrix (rows X, Y forward, Z, T)
    MATH_st_Matrix m_stOwnMatrix;
    float m_fFieldOfView;               // radians
    float m_fNear;
    float m_fFar;
    float m_fMaxDistance;
};

struct GFX_st_View {
    uint16_t m_uwFlags;
    uint8_t m_ucViewportIndex;
    uint8_t m_ucRenderTarget;           // 0xFF none
    uint8_t m_ucLinkedByte;             // copied from the linked view
    uint8_t m_ucProperty;               // high nibble viewport index, low nibble property
    uint8_t m_ucProperty2;
    uint16_t m_uwTop, m_uwLeft, m_uwWidth, m_uwHeight;   // pixels
    float m_fLeft, m_fTop, m_fWidth, m_fHeight;          // normalised
    float m_fSizeFactorX, m_fSizeFactorY;
    float m_fPixelScale;
    GFX_st_ViewCamera m_stCamera;
    GFX_st_View* m_pstLinked;
    MATH_st_Matrix m_stViewProjection;  // inverse camera x perspective; written by the update below
};

// The factor in the pixel scale; 0.5 at start.
extern float GFX_g_fViewScaleFactor;
// The driver's view-range setting: the share of a camera's far distance that
// counts as its view range.
extern float GFX_g_fViewRangeSetting;
// Views created and not yet destroyed.
extern uint32_t GFX_g_ulViewCount;

// A view with zeroed rectangles, a normalised size of 1 and size factors of 1;
// its camera looks through its own identity matrix with a field of view of
// pi / 2, far 100, and no render target.
GFX_st_View* GFX_fn_pCreateView();
void GFX_fn_vDestroyView(GFX_st_View* view);
// Stores the normalised rectangle; a width (height) that would carry the
// rectangle past 1 is stored as 1.
void GFX_fn_vSetViewRect(GFX_st_View* view, float left, float top, float width, float height);
// Pixel scale = tan(fov / 4) / (pixel height x normalised height x factor);
// 1 for an orthographic camera or an empty height.
void GFX_fn_vUpdateViewScale(GFX_st_View* view);
// Scaled pixel sizes: the pixel size times the size factor, rounded to even.
uint16_t GFX_fn_uwGetScaledPixelWidth(const GFX_st_View* view);
uint16_t GFX_fn_uwGetScaledPixelHeight(const GFX_st_View* view);
// The combined view-projection matrix: inverse(camera matrix) x the
// perspective of the camera's field of view, the view's aspect, its near
// distance and its effective far distance (far x the view-range setting,
// at most the maximum distance), whatever the orthographic flag.
void GFX_fn_vUpdateViewProjectionMatrix(GFX_st_View* view);
// The view's far distance: the camera's far distance times the view-range
// setting, limited by the camera's maximum distance when it has one. The
// projection above uses the same distance.
float GFX_fn_fGetViewFarDistance(const GFX_st_View* view);
// True when the box lies (partly) inside the frustum of the view's
// view-projection matrix: false only when all eight corners lie outside the
// same clip plane.
bool GFX_fn_bViewFrustumTest(const GFX_st_View* view, const GEO_st_Box* box);
// Relocation step: the record, then its camera pointer and linked view.
void GFX_fn_vRelocateView(GFX_st_View* view);
