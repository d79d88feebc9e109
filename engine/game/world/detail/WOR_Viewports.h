#pragma once
// Viewports of a world and the camera tests over their camera records.
//
// A world draws through at most 15 viewports; the index of a deleted one is
// reused last-in first-out and the table never shrinks. Each viewport index
// has a camera record, refreshed every frame by the visibility pass, against
// which the distance and visibility tests below are answered.
#include <cstdint>

#include "engine/game/world/detail/WOR_World.h"

struct GFX_st_Visual;
struct GFX_st_PostProcessBlock;
struct STX_st_RevudOdoruva;

bool WOR_fn_vDeleteViewport(WOR_cl_World* world, uint8_t index);
void WOR_fn_vRemoveViewportsOfView(WOR_cl_World* world, GFX_st_View* view);
void WOR_fn_vDeleteWorldViews(WOR_cl_World* world);
// The restart's name for the same deletion: every viewport whose view is not
// active (flag 0x1) goes with its view. Active views stay, among them the
// screen's view, which the world switch hands from world to world; the
// viewports of render-to-texture views go too, and the restart unregisters
// their records afterwards (GFX_fn_vUnregisterViewport).
inline void WOR_fn_vDeleteInactiveViewports(WOR_cl_World* world) { WOR_fn_vDeleteWorldViews(world); }
// The post-processing of every viewport view back to its start: the view's
// instances are released and its block moves to the fade-out target at once.
void WOR_fn_vResetViewPostProcess(WOR_cl_World* world);
// What a restart gives the first active viewport view: its two state bytes
// 1 and 0 and the rectangle fractions (0, 0, 1, 1). Nothing without one.
void WOR_fn_vResetFirstActiveView(WOR_cl_World* world);
void WOR_fn_vSetMainViewport(WOR_cl_World* world, uint8_t index);
inline void WOR_fn_vMarkViewportsChanged(WOR_cl_World* w) { w->m_ucViewportsChanged = 1; }
// The same for the current world, if any (after a display or HDR change
// resized the main view).
inline void WOR_fn_vMarkCurrentViewportsChanged() {
    if (WOR_g_pstCurrentWorld) WOR_fn_vMarkViewportsChanged(WOR_g_pstCurrentWorld);
}
GFX_st_View* WOR_fn_pGetScreenView(WOR_cl_World* world);
// The view of a viewport index, null when the index is at or past the table's
// count or its slot is free.
GFX_st_View* WOR_fn_pGetViewportView(WOR_cl_World* world, uint8_t index);
void WOR_fn_vRefreshViewports();
void WOR_fn_vSetViewportCamera(uint8_t index, OBJ_cl_GameObject* object);
long WOR_fn_lFindViewportOfCamera(OBJ_cl_GameObject* object);
void WOR_fn_vDetachCameraFromViewports(WOR_cl_World* world, void* transform);
// For each viewport view with the super-texture flag (0x100): the current
// world's super-texture record is updated from that view's camera position.
void WOR_fn_vUpdateRevudOdoruva(WOR_cl_World* world);
// The post-process block of the current world's first viewport view (index
// order) with flag 0x1, or null: what sequences drive.
GFX_st_PostProcessBlock* WOR_fn_pstGetActivePostProcessBlock();
// The current world's RevudOdoruva grid, or null.
STX_st_RevudOdoruva* WOR_fn_pstGetCurrentRevudOdoruvaGrid();
// Recomputes the view-projection matrix of every viewport view.
void WOR_fn_vUpdateViewProjections(WOR_cl_World* world);

// ---- Camera tests ------------------------------------------------------------------------
// Squared distance from a point to a box, 0 inside.
float WOR_fn_fSquaredDistanceToBox(const MATH_st_Vector* point, const GEO_st_Box* box);
bool WOR_fn_bIsNearAnyCamera(OBJ_cl_GameObject* object);
bool WOR_fn_bIsSeenByAnyCamera(OBJ_cl_GameObject* object, float size, float openness);
bool WOR_fn_bIsObjectInViewRange(WOR_cl_World* world, OBJ_cl_GameObject* object, GFX_st_Visual* visual,
                                 float margin);
bool WOR_fn_bGetFlatCameraDistance(WOR_cl_World* world, OBJ_cl_GameObject* object, float radius, float* out);
bool WOR_fn_bGetMaxProjectedSize(OBJ_cl_GameObject* object, float* out);
// The first drawn camera only: squared distance to a cube of half size x
// around the centre of the object's box (0 and true inside it), or to its
// position; false without a drawn camera.
bool WOR_fn_bGetFirstCameraDistance(OBJ_cl_GameObject* object, float halfSize, float* out);
// d^2 from the point to the object's box (0 inside), weighted by its
// visibility class, below the threshold. With fromSafeData the box is the
// one of the object's safe-data entry and d^2 is stored in its distance word
// (false without an entry); else the live box, d^2 stored in its visual.
bool WOR_fn_bIsWithinClassDistance(OBJ_cl_GameObject* object, bool fromSafeData, const MATH_st_Vector* point,
                                   float threshold);
// What the projected-radius test reads of an effect record: its enable byte
// and the size value of its model.
struct WOR_st_EffectModel {
    float fSize;
};
struct WOR_st_EffectRecord {
    uint8_t ucEnabled;
    const WOR_st_EffectModel* pstModel;
};
// The largest s / (|point - camera|^2 x projection factor) over the cameras;
// false (out 0) when the record is disabled or no camera counted.
bool WOR_fn_bGetMaxProjectedRadius(const MATH_st_Vector* point, WOR_cl_World* world, const WOR_st_EffectRecord* effect,
                                   float* out);
// True when the frustum of some camera whose viewport view draws into a
// render target (0x40) holds the box.
bool WOR_fn_bIsInAnyViewFrustum(WOR_cl_World* world, const GEO_st_Box* box);
// The animation's tests of an object against the current world's views
// (the animation table's entries). In a view: the object's box (or its
// position) passes the frustum test of some view that draws into a render
// target. Within the update range: the object's distance to the nearest
// camera, as a fraction of that camera's range, is at most fFar when the
// object is in a view and at most fNear when it is not; with no current
// world or no camera everything is in range. The screen size: the largest
// projected size over the cameras, false and 0 when the object is in no view.
bool OBJ_fn_bIsInAnyView(const OBJ_cl_GameObject* object);
bool OBJ_fn_bIsWithinUpdateRange(const OBJ_cl_GameObject* object, float fNear, float fFar);
bool OBJ_fn_bGetScreenSize(const OBJ_cl_GameObject* object, float* out);
// On the current world: the first object of visible bucket 0 when its
// visual's box overlaps the box; a found flag records the answer.
extern uint8_t WOR_g_ucBucketOverlapFound;
void WOR_fn_vFindBucketOverlap(const MATH_st_Vector* minimum, const MATH_st_Vector* maximum, OBJ_cl_GameObject** out);
