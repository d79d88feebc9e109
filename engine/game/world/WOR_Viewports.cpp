// Viewports of a world: the table, its per-frame refresh and the camera tests.
#include "engine/game/world/detail/WOR_Viewports.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/objects/OBJ.h"
#include "engine/game/objects/OBJ_Components.h"
#include "engine/rendering/streaming/STX.h"

namespace {

WOR_st_ViewportEntry* Entries(WOR_cl_World* w) { return BAS_fn_pGetData(&w->mst_Viewports); }

// A free index: the last deleted one, else a new entry; 0xFF when full.
uint8_t TakeIndex(WOR_cl_World* w) {
    BAS_st_Array<uint8_t>& free = w->m_stFreeViewports;
    // The decrement comes first, so the reduced count is the index of the last element: with three
    // free indexes, element 2 is returned and two remain.
    if (free.m_ulCount) return *BAS_fn_pGetElement(&free, --free.m_ulCount);
    if (w->mst_Viewports.m_ulCount >= WOR_k_MaxViewports) return 0xFF;
    // A new entry starts without view or camera; the caller fills in the view.
    const WOR_st_ViewportEntry empty{nullptr, nullptr};
    return static_cast<uint8_t>(BAS_fn_ulPushValue(&w->mst_Viewports, &empty));
}

// The entry must already be cleared, since the next TakeIndex may hand this index out again.
void GiveBack(WOR_cl_World* w, uint8_t index) { BAS_fn_ulPushValue(&w->m_stFreeViewports, &index); }

}  // namespace

// Null means either an index past the table or a free slot, because deleting a viewport leaves a
// null entry behind.
GFX_st_View* WOR_fn_pGetViewportView(WOR_cl_World* world, uint8_t index) {
    if (index >= world->mst_Viewports.m_ulCount) return nullptr;
    return Entries(world)[index].pstView;
}

// Reserves a table index, creates a view for it and returns the index, or 0xFF when the table is
// full or no view could be created.
uint8_t WOR_cl_World::uc_CreateViewport(float left, float top, float width, float height, uint8_t property,
                                       uint8_t property2) {
    const uint8_t index = TakeIndex(this);
    if (index == 0xFF) return 0xFF;
    GFX_st_View* screen = WOR_fn_pGetScreenView(this);
    GFX_st_View* view = GFX_fn_pCreateView();
    if (!view) {
        // The index was taken before the view existed, so it has to go back or the slot would be
        // lost.
        GiveBack(this, index);
        return 0xFF;
    }
    // The new view's fractions are measured in the screen view's rectangle.
    if (screen) {
        GFX_st_ViewRect r;
        GFX_fn_vGetViewRect(screen, &r);
        GFX_fn_vSetViewArea(view, r.m_uwX, r.m_uwY, r.m_uwWidth, r.m_uwHeight);
    } else {
        // Without a screen view the fractions are measured in a fixed area of 1280 by 720.
        GFX_fn_vSetViewArea(view, 0, 0, 1280, 720);
    }
    GFX_fn_vSetViewRect(view, left, top, width, height);
    view->m_ucProperty2 = property2;
    // The high four bits hold the table index and the low four the property: index 3 with property
    // 0x15 gives 0x35. Only indexes up to 15 fit.
    view->m_ucProperty = static_cast<uint8_t>(index << 4 | (property & 0xF));
    Entries(this)[index].pstView = view;
    m_ucViewportsChanged = 1;
    return index;
}

// Enters a view the caller already has. The view keeps its low property bits and gets its index in
// the high ones; when the table is full it is left untouched.
uint8_t WOR_cl_World::uc_AddViewport(GFX_st_View* view) {
    const uint8_t index = TakeIndex(this);
    if (index == 0xFF) return 0xFF;
    Entries(this)[index].pstView = view;
    view->m_ucProperty = static_cast<uint8_t>(index << 4 | (view->m_ucProperty & 0xF));
    return index;
}

// Destroys the view and recycles its index. The table itself does not shrink, so other viewports
// keep their indexes. A free slot returns false, which keeps its index from entering the free list
// twice.
bool WOR_fn_vDeleteViewport(WOR_cl_World* world, uint8_t index) {
    GFX_st_View* view = WOR_fn_pGetViewportView(world, index);
    if (!view) return false;
    GFX_fn_vDestroyView(view);
    Entries(world)[index] = {nullptr, nullptr};
    GiveBack(world, index);
    world->m_ucViewportsChanged = 1;
    return true;
}

// Forgets the view without destroying it, in whichever entries hold it. The view must not be null:
// free entries hold null too and would match, putting their indexes on the free list again.
void WOR_fn_vRemoveViewportsOfView(WOR_cl_World* world, GFX_st_View* view) {
    // Counting down pushes the lowest index last, so it is reused first: a view found at 3 and 1
    // leaves 1 as the next index taken. The form of the test also ends correctly for an empty
    // table.
    for (uint32_t i = world->mst_Viewports.m_ulCount; i-- > 0;) {
        if (Entries(world)[i].pstView != view) continue;
        Entries(world)[i] = {nullptr, nullptr};
        GiveBack(world, static_cast<uint8_t>(i));
        world->m_ucViewportsChanged = 1;
    }
}

void WOR_fn_vDeleteWorldViews(WOR_cl_World* world) {
    // Deleting clears entries but never shortens the table, so the count can be read once.
    const uint32_t n = world->mst_Viewports.m_ulCount;
    for (uint32_t i = 0; i < n; ++i) {
        GFX_st_View* v = Entries(world)[i].pstView;
        // Screen views survive this call; the others are destroyed and their slots freed.
        if (v && !(v->m_uwFlags & GFX_k_ViewScreen)) WOR_fn_vDeleteViewport(world, static_cast<uint8_t>(i));
    }
    // Raised for a table with entries even when only screen views or free slots were found.
    if (n) world->m_ucViewportsChanged = 1;
}

void WOR_fn_vResetViewPostProcess(WOR_cl_World* world) {
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(world)[i].pstView;
        GFX_st_PostProcessBlock* block = v ? v->m_pstPostProcess : nullptr;
        if (!block) continue;
        // The instances are released first, then the block's fade-out transition is started with a
        // value of 0.
        GFX_fn_vReleasePostProcessInstances(block);
        GFX_fn_vStartPostProcessTransition(block, &block->m_stFadeOut, 0.0f);
    }
}

// Restores the first screen view in table order to the full rectangle, 0 to 1 on both axes, and
// leaves any further ones alone.
void WOR_fn_vResetFirstActiveView(WOR_cl_World* world) {
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(world)[i].pstView;
        if (!v || !(v->m_uwFlags & GFX_k_ViewScreen)) continue;
        v->m_ucRendererByteD = 1;
        v->m_uwRendererWord = 0;
        GFX_fn_vSetViewRect(v, 0.0f, 0.0f, 1.0f, 1.0f);
        return;
    }
}

// Works on the current world, not on the object it is called on. The setters for a single side
// below use their own world, so the two kinds can reach different tables.
void WOR_cl_World::SetViewportSize(uint8_t index, float left, float top, float width, float height) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    if (GFX_st_View* v = WOR_fn_pGetViewportView(w, index)) GFX_fn_vSetViewRect(v, left, top, width, height);
}

void WOR_cl_World::SetViewportLeft(uint8_t index, float left) {
    if (GFX_st_View* v = WOR_fn_pGetViewportView(this, index)) GFX_fn_vSetViewX(v, left);
}

void WOR_cl_World::SetViewportTop(uint8_t index, float top) {
    if (GFX_st_View* v = WOR_fn_pGetViewportView(this, index)) GFX_fn_vSetViewY(v, top);
}

void WOR_cl_World::SetViewportWidth(uint8_t index, float width) {
    if (GFX_st_View* v = WOR_fn_pGetViewportView(this, index)) GFX_fn_vSetViewWidth(v, width);
}

void WOR_cl_World::SetViewportHeight(uint8_t index, float height) {
    if (GFX_st_View* v = WOR_fn_pGetViewportView(this, index)) GFX_fn_vSetViewHeight(v, height);
}

// Also works on the current world instead of this one.
void WOR_cl_World::SetViewportProperties(uint8_t index, uint8_t property, uint8_t property2) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    GFX_st_View* v = WOR_fn_pGetViewportView(w, index);
    if (!v) return;
    // The high four bits hold the table index and must survive: 0x32 with property 7 becomes 0x37.
    v->m_ucProperty = static_cast<uint8_t>((v->m_ucProperty & 0xF0) | (property & 0xF));
    v->m_ucProperty2 = property2;
    w->m_ucViewportsChanged = 1;
}

// Moves the main flag to the view at the index and clears it on the others. An index without a
// view therefore leaves no view flagged.
void WOR_fn_vSetMainViewport(WOR_cl_World* world, uint8_t index) {
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(world)[i].pstView;
        if (!v) continue;
        if (i == index) v->m_uwFlags |= GFX_k_ViewMain;
        else v->m_uwFlags &= static_cast<uint16_t>(~GFX_k_ViewMain);
    }
}

// The first match in table order wins; null when no entry holds a screen view.
GFX_st_View* WOR_fn_pGetScreenView(WOR_cl_World* world) {
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(world)[i].pstView;
        if (v && (v->m_uwFlags & GFX_k_ViewScreen)) return v;
    }
    return nullptr;
}

// Pulls size, a byte and the render target from the linked view into each view that has one.
void WOR_fn_vRefreshViewports() {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return;
    for (uint32_t i = 0; i < w->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(w)[i].pstView;
        if (!v || !v->m_pstLinked) continue;
        const GFX_st_View* l = v->m_pstLinked;
        // The flags tested are those of the linked view, so the source decides what is passed on.
        // Only its size is taken; the area starts at 0, 0.
        if (l->m_uwFlags & GFX_k_ViewSizeFromLinked) GFX_fn_vSetViewArea(v, 0, 0, l->m_uwWidth, l->m_uwHeight);
        v->m_ucLinkedByte = l->m_ucLinkedByte;
        if (l->m_uwFlags & GFX_k_ViewRenderTarget) GFX_fn_vSetViewRenderTarget(v, l->m_ucRenderTarget);
    }
}

void WOR_fn_vSetViewportCamera(uint8_t index, OBJ_cl_GameObject* object) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !object) return;
    GFX_st_View* v = WOR_fn_pGetViewportView(w, index);
    if (!v) return;
    // The camera points at the object's own transform instead of holding a copy, so it follows the
    // object. The transform must be a matrix, and the camera has to be detached before that memory
    // goes away.
    GFX_fn_vSetCameraMatrixPointer(v->m_pstCamera, static_cast<MATH_st_Matrix*>(object->m_pvTransform));
    Entries(w)[index].poCamera = object;
}

// Matches on the transform pointer the camera uses, not on the object stored in the entry, so a
// camera that was detached is no longer found.
long WOR_fn_lFindViewportOfCamera(OBJ_cl_GameObject* object) {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || !object) return -1;
    for (uint32_t i = 0; i < w->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(w)[i].pstView;
        if (v && v->m_pstCamera->m_pstMatrix == object->m_pvTransform) return long(i);
    }
    return -1;
}

// The transform is only compared, never read. The entry's camera object is left as it is; just the
// matrix pointer of the camera is reset.
void WOR_fn_vDetachCameraFromViewports(WOR_cl_World* world, void* transform) {
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(world)[i].pstView;
        if (v && v->m_pstCamera->m_pstMatrix == transform) GFX_fn_vResetCameraMatrixPointer(v->m_pstCamera);
    }
}

// The views come from the given world but the grid from the current one, so both must exist. Tiles
// are marked around the camera of each view flagged for the super texture.
void WOR_fn_vUpdateRevudOdoruva(WOR_cl_World* world) {
    WOR_cl_World* current = WOR_g_pstCurrentWorld;
    if (!world || !current || !current->m_pvSuperTexture) return;
    auto* grid = static_cast<STX_st_RevudOdoruva*>(current->m_pvSuperTexture);
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i) {
        GFX_st_View* v = Entries(world)[i].pstView;
        if (!v || !(v->m_uwFlags & GFX_k_ViewSuperTexture)) continue;
        if (const MATH_st_Vector* position = GFX_fn_pstGetViewCameraPosition(v)) STX_fn_vMarkTilesNear(grid, position);
    }
}

// Null when there is no current world or it has no screen view.
GFX_st_PostProcessBlock* WOR_fn_pstGetActivePostProcessBlock() {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    GFX_st_View* v = w ? WOR_fn_pGetScreenView(w) : nullptr;
    return v ? GFX_fn_pstGetViewPostProcessBlock(v) : nullptr;
}

STX_st_RevudOdoruva* WOR_fn_pstGetCurrentRevudOdoruvaGrid() {
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    return w ? static_cast<STX_st_RevudOdoruva*>(w->m_pvSuperTexture) : nullptr;
}

void WOR_fn_vUpdateViewProjections(WOR_cl_World* world) {
    for (uint32_t i = 0; i < world->mst_Viewports.m_ulCount; ++i)
        if (GFX_st_View* v = Entries(world)[i].pstView) GFX_fn_vUpdateViewProjectionMatrix(v);
}

// ---- Camera tests ------------------------------------------------------------------------
float WOR_fn_fSquaredDistanceToBox(const MATH_st_Vector* p, const GEO_st_Box* b) {
    const float pc[3] = {p->x, p->y, p->z};
    const float lo[3] = {b->stMin.x, b->stMin.y, b->stMin.z};
    const float hi[3] = {b->stMax.x, b->stMax.y, b->stMax.z};
    float d = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // Clamps the coordinate into the box to get the nearest point on this axis. For a point at
        // x = 5 and a box from -1 to 1 that is 1, adding 16 to the sum. A point inside the box
        // gives 0.
        const float c = pc[k] < lo[k] ? lo[k] : pc[k] > hi[k] ? hi[k] : pc[k];
        d += (c - pc[k]) * (c - pc[k]);
    }
    return d;
}

namespace {

// The common refusals and acceptances of the camera tests: -1 false, 1 true,
// 0 go on measuring.
int CommonCase(OBJ_cl_GameObject* o) {
    // Refusals come first, so a never-visible object is turned down even if its visual has screen
    // placement.
    if ((o->m_uwStatus & OBJ_k_St_NeverVisible) || !(o->m_ulIdentity & OBJ_k_Id_Position)) return -1;
    if ((o->m_ulIdentity & OBJ_k_Id_Visual) && o->m_pstVisual &&
        (o->m_pstVisual->m_ulFlags & GFX_k_VisualScreenPlacement))
        return 1;
    return 0;
}

// The identity bit and the pointer are tested together, since the box is read through the pointer.
bool HasBox(const OBJ_cl_GameObject* o) { return (o->m_ulIdentity & OBJ_k_Id_WorldBox) && o->m_pstBoundingVolume; }

// Squared distance from a camera to the object: to its world box when it has
// one, else to its position.
float CameraDistance(OBJ_cl_GameObject* o, const MATH_st_Vector* camera) {
    if (HasBox(o))
        return WOR_fn_fSquaredDistanceToBox(camera, &o->m_pstBoundingVolume->stWorldBox);
    const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
    const float dx = p->x - camera->x, dy = p->y - camera->y, dz = p->z - camera->z;
    return dx * dx + dy * dy + dz * dz;
}

// Calls f for the camera records in use until it returns true. Record i belongs to viewport i,
// which callers rely on to look up the view. Callbacks that need a minimum or maximum over the
// cameras return false throughout.
template <class F> void ForEachCamera(WOR_cl_World* w, F f) {
    if (!w) return;
    const uint32_t n = w->mst_Viewports.m_ulCount;
    // Bounded twice because the viewport table and the fixed record array have separate sizes.
    for (uint32_t i = 0; i < n && i < WOR_k_CameraRecordCount; ++i) {
        WOR_st_CameraRecord& c = w->m_astCameras[i];
        // A range of zero marks a record that takes no part in the tests.
        if (c.fRange == 0.0f) continue;
        if (f(i, c)) return;
    }
}

}  // namespace

bool WOR_fn_bIsNearAnyCamera(OBJ_cl_GameObject* o) {
    if (const int c = CommonCase(o)) return c > 0;
    bool near = false;
    ForEachCamera(WOR_g_pstCurrentWorld, [&](uint32_t, WOR_st_CameraRecord& c) {
        // Both sides are squared, so this accepts anything closer than 5 units. A hit ends the
        // loop, so a later camera cannot overwrite it.
        near = CameraDistance(o, &c.stPosition) < 25.0f;
        return near;
    });
    return near;
}

bool WOR_fn_bIsSeenByAnyCamera(OBJ_cl_GameObject* o, float a, float b) {
    if (const int c = CommonCase(o)) return c > 0;
    bool seen = false;
    const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
    ForEachCamera(WOR_g_pstCurrentWorld, [&](uint32_t, WOR_st_CameraRecord& c) {
        const float d2 = CameraDistance(o, &c.stPosition);
        // Anything closer than 10 units counts as seen, whatever the direction and whatever a and
        // b are.
        if (d2 < 100.0f) return seen = true;
        // The constant is 2 / pi, so a field of view of pi / 2 gives f = 1.
        const float f = c.fFieldOfView * 0.63661975f;
        // The distance must stay below a / (f * f). With a = 20, that is 20 units at f = 1 and 80
        // at f = 0.5, so a narrower view sees farther.
        if (a * a <= d2 * f * f * f * f) return false;
        // At this end of b the cone below would cover practically all directions, so the angle is
        // not computed.
        if (b >= 0.9999f) return seen = true;
        MATH_st_Vector u{p->x - c.stPosition.x, p->y - c.stPosition.y, p->z - c.stPosition.z};
        const float len = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
        // The camera sits exactly on the object's position; there is no direction to test and the
        // division below would be by zero.
        if (len == 0.0f) return seen = true;
        const float dot = (u.x * c.stForward.x + u.y * c.stForward.y + u.z * c.stForward.z) / len;
        // The permitted angle from the forward axis blends from 0.6 times the field of view at b =
        // 0 to pi at b = 1. A field of view of 1.0 with b = 0.5 gives 0.3 + 1.5708 = 1.8708
        // radians. The cosine falls as the angle grows, hence the greater-than.
        seen = dot > std::cos(c.fFieldOfView * 0.6f * (1.0f - b) + 3.14159265f * b);
        return seen;
    });
    return seen;
}

bool WOR_fn_bIsObjectInViewRange(WOR_cl_World* w, OBJ_cl_GameObject* o, GFX_st_Visual* visual, float margin) {
    if ((o->m_uwStatus & OBJ_k_St_NeverVisible) || !(o->m_ulIdentity & OBJ_k_Id_Position)) return false;
    // A visual without a model or elements has nothing to draw, and this refusal outranks the
    // always-visible status below.
    if ((o->m_ulIdentity & OBJ_k_Id_Visual) && (!visual || !visual->m_pstModel || !visual->m_pstModel->m_ucElementCount))
        return false;
    if (o->m_uwStatus & OBJ_k_St_AlwaysVisible) return true;
    // Without viewports there is nothing to measure against, so the object passes.
    if (w->mst_Viewports.m_ulCount == 0) return true;
    if (visual && (visual->m_ulFlags & GFX_k_VisualScreenPlacement)) return true;
    if (o->m_ulIdentity & OBJ_k_Id_Particles) return true;
    const WOR_st_CameraRecord* best = nullptr;
    float bestD2 = 0.0f, bestWeighted = 0.0f;
    ForEachCamera(w, [&](uint32_t, WOR_st_CameraRecord& c) {
        const float d2 = CameraDistance(o, &c.stPosition);
        // Cameras compete on weighted distance, not on plain distance. A squared distance of 2500
        // with a factor of 0.0001 gives 0.25 and beats 900 with 0.0025, which gives 2.25, although
        // the second camera is closer.
        const float weighted = d2 * c.fInverseSquaredRange;
        if (!best || weighted < bestWeighted) {
            best = &c;
            bestD2 = d2;
            bestWeighted = weighted;
        }
        return false;
    });
    if (!best) return true;
    // Stores the plain squared distance to the chosen camera, not the weighted value, and does so
    // even if the object fails the range test below.
    if (visual) visual->m_fLodMetric = bestD2;
    const float r = best->fRange * margin;
    // A range of 100 and a margin of 1.5 accept distances under 150 at a visibility factor of 1. A
    // factor of 4 halves that to 75, since it multiplies the squared distance.
    return r * r > bestD2 * OBJ_fn_fGetVisibilityFactor(o);
}

// Gives the smallest squared distance in the x-y plane to a camera whose view has a render target.
// Returns false with 0 when there is none; objects accepted by CommonCase return true with 0.
bool WOR_fn_bGetFlatCameraDistance(WOR_cl_World* w, OBJ_cl_GameObject* o, float radius, float* out) {
    *out = 0.0f;
    if (const int c = CommonCase(o)) return c > 0;
    bool any = false;
    float best = 0.0f;
    const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
    ForEachCamera(w, [&](uint32_t i, WOR_st_CameraRecord& c) {
        GFX_st_View* v = BAS_fn_pGetData(&w->mst_Viewports)[i].pstView;
        if (!v || !(v->m_uwFlags & GFX_k_ViewRenderTarget)) return false;
        const float dx = p->x - c.stPosition.x, dy = p->y - c.stPosition.y;
        // The radius comes off before squaring: offsets of 3 and 4 with a radius of 2 leave 3, so
        // the result is 9. Inside the radius the distance is held at 0, as squaring a negative
        // rest would make it grow again.
        float d = std::sqrt(dx * dx + dy * dy) - radius;
        if (d < 0.0f) d = 0.0f;
        if (!any || d * d < best) best = d * d;
        any = true;
        return false;
    });
    *out = any ? best : 0.0f;
    return any;
}

// Reports the largest size over all cameras, as a ratio of squared lengths. An object without a
// world box gives false and 0.
bool WOR_fn_bGetMaxProjectedSize(OBJ_cl_GameObject* o, float* out) {
    *out = 0.0f;
    if (const int c = CommonCase(o)) return c > 0;
    if (!(o->m_ulIdentity & OBJ_k_Id_WorldBox) || !o->m_pstBoundingVolume) return false;
    const GEO_st_Box& b = o->m_pstBoundingVolume->stWorldBox;
    const MATH_st_Vector c{0.5f * (b.stMin.x + b.stMax.x), 0.5f * (b.stMin.y + b.stMax.y),
                           0.5f * (b.stMin.z + b.stMax.z)};
    const float ex = c.x - b.stMax.x, ey = c.y - b.stMax.y, ez = c.z - b.stMax.z;
    // The squared half diagonal of the box: half extents of 1, 2 and 2 give 9. At a squared
    // distance of 100 and a projection factor of 0.5 the result is 9 / 50 = 0.18.
    const float size = ex * ex + ey * ey + ez * ez;
    bool any = false;
    ForEachCamera(WOR_g_pstCurrentWorld, [&](uint32_t, WOR_st_CameraRecord& cam) {
        const float dx = c.x - cam.stPosition.x, dy = c.y - cam.stPosition.y, dz = c.z - cam.stPosition.z;
        const float denominator = (dx * dx + dy * dy + dz * dz) * cam.fProjectionFactor;
        // A camera at the box centre would divide by zero, so the largest finite float stands for
        // the size.
        const float v = denominator > 0.0f ? size / denominator : 3.4028235e38f;
        if (!any || v > *out) *out = v;
        any = true;
        return false;
    });
    return any;
}

// Takes the first camera with a nonzero range, not the nearest, and returns the distance squared.
// Without such a camera the result is false and out keeps its old value.
bool WOR_fn_bGetFirstCameraDistance(OBJ_cl_GameObject* o, float halfSize, float* out) {
    bool found = false;
    ForEachCamera(WOR_g_pstCurrentWorld, [&](uint32_t, WOR_st_CameraRecord& c) {
        found = true;
        if (HasBox(o)) {
            const GEO_st_Box& b = o->m_pstBoundingVolume->stWorldBox;
            const MATH_st_Vector m{0.5f * (b.stMin.x + b.stMax.x), 0.5f * (b.stMin.y + b.stMax.y),
                                   0.5f * (b.stMin.z + b.stMax.z)};
            // Only the centre of the world box is used; the extents are replaced by a cube of the
            // given half size. Objects without a box are measured to their position and ignore
            // halfSize.
            const GEO_st_Box cube{{m.x - halfSize, m.y - halfSize, m.z - halfSize},
                                  {m.x + halfSize, m.y + halfSize, m.z + halfSize}};
            *out = WOR_fn_fSquaredDistanceToBox(&c.stPosition, &cube);
        } else {
            const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
            const float dx = p->x - c.stPosition.x, dy = p->y - c.stPosition.y, dz = p->z - c.stPosition.z;
            *out = dx * dx + dy * dy + dz * dz;
        }
        return true;
    });
    return found;
}

// The threshold is compared with a squared distance times the visibility factor, so it has to be
// given squared as well.
bool WOR_fn_bIsWithinClassDistance(OBJ_cl_GameObject* o, bool fromSafeData, const MATH_st_Vector* point,
                                   float threshold) {
    float d2;
    if (fromSafeData) {
        // The drawing threads read the frame's snapshot, never the live box.
        SAF_st_Entry* e = SAF_fn_pstGetObjectEntry(o);
        // An object without a snapshot entry counts as out of range.
        if (!e) return false;
        d2 = WOR_fn_fSquaredDistanceToBox(point, &e->stBox);
        // Copies the bits of the float unconverted into the integer field: 1.0f is stored as
        // 0x3F800000, not as 1.
        std::memcpy(&e->ulDistance, &d2, sizeof(d2));
    } else {
        if (HasBox(o)) {
            d2 = WOR_fn_fSquaredDistanceToBox(point, &o->m_pstBoundingVolume->stWorldBox);
        } else {
            const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
            const float dx = p->x - point->x, dy = p->y - point->y, dz = p->z - point->z;
            d2 = dx * dx + dy * dy + dz * dz;
        }
        // The live path leaves the distance on the visual, where the snapshot path leaves it in
        // the entry.
        if ((o->m_ulIdentity & OBJ_k_Id_Visual) && o->m_pstVisual) o->m_pstVisual->m_fLodMetric = d2;
    }
    return d2 * OBJ_fn_fGetVisibilityFactor(o) < threshold;
}

// Works like WOR_fn_bGetMaxProjectedSize, but for a point and the size given by the effect's
// model. Disabled or null effects return false with 0.
bool WOR_fn_bGetMaxProjectedRadius(const MATH_st_Vector* point, WOR_cl_World* world, const WOR_st_EffectRecord* effect,
                                   float* out) {
    *out = 0.0f;
    if (!effect || !effect->ucEnabled) return false;
    // An effect without a model still reports true when a camera exists, with a size of 0 at any
    // nonzero denominator.
    const float size = effect->pstModel ? effect->pstModel->fSize : 0.0f;
    bool any = false;
    ForEachCamera(world, [&](uint32_t, WOR_st_CameraRecord& c) {
        const float dx = point->x - c.stPosition.x, dy = point->y - c.stPosition.y, dz = point->z - c.stPosition.z;
        const float denominator = (dx * dx + dy * dy + dz * dz) * c.fProjectionFactor;
        // A camera on the point sees the effect as large as it gets.
        const float v = denominator > 0.0f ? size / denominator : 3.4028235e38f;
        if (!any || v > *out) *out = v;
        any = true;
        return false;
    });
    return any;
}

bool WOR_fn_bIsInAnyViewFrustum(WOR_cl_World* world, const GEO_st_Box* box) {
    bool inside = false;
    ForEachCamera(world, [&](uint32_t i, WOR_st_CameraRecord&) {
        GFX_st_View* v = Entries(world)[i].pstView;
        // Views without a render target are skipped, so a box seen only by those counts as
        // outside.
        if (!v || !(v->m_uwFlags & GFX_k_ViewRenderTarget)) return false;
        inside = GFX_fn_bViewFrustumTest(v, box);
        return inside;
    });
    return inside;
}

bool OBJ_fn_bIsInAnyView(const OBJ_cl_GameObject* object) {
    // The tests below read the object only; the position getter is not const.
    auto* o = const_cast<OBJ_cl_GameObject*>(object);
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w) return false;
    if (const int c = CommonCase(o)) return c > 0;
    GEO_st_Box box;
    if (HasBox(o)) {
        box = o->m_pstBoundingVolume->stWorldBox;
    } else {
        const MATH_st_Vector* p = OBJ_fn_pGetPosition(o);
        // Without a world box the position serves as a box of zero size, so the same frustum test
        // can be used.
        box = {*p, *p};
    }
    return WOR_fn_bIsInAnyViewFrustum(w, &box);
}

bool OBJ_fn_bIsWithinUpdateRange(const OBJ_cl_GameObject* object, float fNear, float fFar) {
    auto* o = const_cast<OBJ_cl_GameObject*>(object);
    // A negative value means no camera has been measured yet.
    float nearest = -1.0f;
    ForEachCamera(WOR_g_pstCurrentWorld, [&](uint32_t, WOR_st_CameraRecord& c) {
        const float weighted = CameraDistance(o, &c.stPosition) * c.fInverseSquaredRange;
        if (nearest < 0.0f || weighted < nearest) nearest = weighted;
        return false;
    });
    // With no camera to measure against, the object stays within range.
    if (nearest < 0.0f) return true;
    // Objects in a view are held to fFar, the others to fNear.
    const float limit = OBJ_fn_bIsInAnyView(object) ? fFar : fNear;
    // The nearest value is a squared, weighted distance, so the limit is squared too: 0.25 passes
    // a limit of 0.5 but not one of 0.4, whose square is 0.16.
    return nearest <= limit * limit;
}

bool OBJ_fn_bGetScreenSize(const OBJ_cl_GameObject* object, float* out) {
    *out = 0.0f;
    // The view test comes first, so an object outside the views reports false and 0 whatever its
    // projected size.
    if (!OBJ_fn_bIsInAnyView(object)) return false;
    return WOR_fn_bGetMaxProjectedSize(const_cast<OBJ_cl_GameObject*>(object), out);
}

// Tells whether the last WOR_fn_vFindBucketOverlap call wrote its output.
uint8_t WOR_g_ucBucketOverlapFound;

// Tests the first object of bucket 0 against the given box. The output is written only on an
// overlap, so callers must read the flag before using it.
void WOR_fn_vFindBucketOverlap(const MATH_st_Vector* lo, const MATH_st_Vector* hi, OBJ_cl_GameObject** out) {
    WOR_g_ucBucketOverlapFound = 0;
    WOR_cl_World* w = WOR_g_pstCurrentWorld;
    if (!w || w->m_stVisibleBuckets.aulCount[0] == 0) return;
    OBJ_cl_GameObject* o = w->m_stVisibleBuckets.ppoBlock[w->m_stVisibleBuckets.aulStart[0]];
    GEO_st_Box b;
    if (!o->m_pstVisual || !GFX_fn_bGetVisualModelBox(o->m_pstVisual, &b)) return;
    // The comparisons are strict, so boxes that merely touch do not overlap: a model box ending at
    // x = 5 misses a query starting at 5.
    if (b.stMax.x > lo->x && b.stMax.y > lo->y && b.stMax.z > lo->z && b.stMin.x < hi->x && b.stMin.y < hi->y &&
        b.stMin.z < hi->z) {
        *out = o;
        WOR_g_ucBucketOverlapFound = 1;
    }
}
