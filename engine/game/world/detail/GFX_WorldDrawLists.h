#pragma once
// A world's draw list: its build, its run (the prologue's lights, the
// commands in order, the re-entry guard), the gather of a view's objects,
// the pushers of the draw natives, and the table of viewports registered for
// drawing. They are the rendering layer's, but they read the world record,
// which sits above the rendering layer, so they live with the world (the
// commands: GFX_WorldDrawCommands.h).
#include <cstdint>

struct GFX_st_Camera;
struct GFX_st_DrawCommand;
struct GFX_st_RenderToTextureLink;
struct GFX_st_View;
struct GFX_st_Visual;
struct MAT_st_Material;
struct WOR_cl_World;
struct WOR_st_RenderTargetViewport;

// What the draw lists did over the run (the run report's): frames whose
// end-frame command ran, view renders, objects the gathers took; and the
// clock ticks of the last present.
struct GFX_st_DrawListCounts {
    uint32_t m_ulFramesDrawn;
    uint32_t m_ulViewRenders;
    uint32_t m_ulObjectsGathered;
    int64_t m_llPresentTicks;
    // Screen quads the object-call commands drew.
    uint32_t m_ulQuadsDrawn;
};
extern GFX_st_DrawListCounts GFX_g_stDrawListCounts;

// Rebuilds the world's draw-command list when its viewports changed: nothing
// for a world whose status is 1, whose viewports did not change, or that has
// no viewport or no display view (the first view with flag 0x1). The views
// drawn are the display view and every view without flag 0x1, by priority
// (the low nibble of the view's property byte, highest first); views with
// flag 0x2 are drawn only through a render-to-texture link. With HDR off
// each view gets begin, gather, vegetation and user-interface requests and
// render; with HDR on only the last display view of the table is drawn, then
// its frame end and a second begin and render for the user interface. The
// list ends with the end-frame command and the changed byte is cleared.
void GFX_fn_vBuildWorldDrawLists(WOR_cl_World* world);
// Runs the world's list unless the world skips this frame (m_ucSkipDraw).
void GFX_fn_vRunWorldDrawLists(WOR_cl_World* world);
// Runs a world's list in order, each command given the result of the one
// before (1 for the first), between the prologue (the frame's lights, the
// scene opened, the skinned instances in skinning form) and the epilogue
// (the instances back). A call made while the list runs does nothing.
void GFX_fn_vExecuteDrawCommands(WOR_cl_World* world);

// The views of a build in drawing order: by the key 255 minus the view's
// priority (the low nibble of its property byte), up to 59 views by the
// exchange sort (whose swaps decide the order of equal priorities), more by
// the stable radix sort.
void GFX_fn_vSortViewsByPriority(GFX_st_View** views, uint32_t ulCount);
// The occlusion slot of a view in the world's quadtree: its viewport index
// below 15; 15 (none) for a view that is not in the table.
uint32_t GFX_fn_ulViewSlot(const WOR_cl_World* world, const GFX_st_View* view);

// Gathers a view's objects into the renderer: nothing for a missing view or
// one with no layer. With the quadtree visibility switch set the view's
// frustum is built from its camera and the world's quadtree classifies its
// slot; each visible object of the world (its visual from the safe-data
// snapshot when asked) whose visual is not culled is taken. Then the lights
// of the world's light objects that are on and light objects (flags 0x1 and
// 0x800): points and kind-4 lights lose the shadow-map mark 0x200, the
// other kinds get it and go to the renderer's shadow lights; such a light
// with flag 0x4000 is the renderer's sun.
void GFX_fn_vGatherView(WOR_cl_World* world, uint8_t ucNoShadow, GFX_st_View* view, bool bFromSnapshot);
// Takes a gathered visual into the renderer's first object list, its level
// of detail first chosen from the view camera's position and field of view.
void GFX_fn_vAddObjectDraw(const GFX_st_View* view, GFX_st_Visual* visual);
// The visuals the gathers took into the renderer's first object list since
// the last view render (0 without a renderer context).
uint32_t GFX_fn_ulGatheredObjectCount();
void GFX_fn_vClearGatheredObjects();
// The frame's lights: both light slots emptied, then every light of the
// world's light objects (the snapshot's copy on a thread that reads it)
// updated; kind-4 lights with an extra record take a cube-map slot (flag
// bit 4, at most eight) or the probe slot (one), the others are dropped.
void GFX_fn_vCollectViewLights(WOR_cl_World* world);

// ---- Pushers (the draw domain's natives) ----------------------------------------------
// Each appends one command to the world's list and returns it.
GFX_st_DrawCommand* GFX_fn_pstPushBeginViewCommand(WOR_cl_World* world, GFX_st_View* view);
GFX_st_DrawCommand* GFX_fn_pstPushRenderViewCommand(WOR_cl_World* world, GFX_st_View* view, uint32_t ulPassSet,
                                                    uint32_t ulFlags);
// The block (engine heap, first word a material holding one reference) is
// the command's from now on.
GFX_st_DrawCommand* GFX_fn_pstPushObjectCallCommand(WOR_cl_World* world, void* pvObject, MAT_st_Material** ppBlock);
GFX_st_DrawCommand* GFX_fn_pstPushEndFrameCommand(WOR_cl_World* world);
// The rectangle as four 16-bit floats (x and y in the third argument, width
// and height in the fourth, the lower half first); the flag byte is stored
// as 1 only when the flag given is 1. The command takes a reference on the
// material.
GFX_st_DrawCommand* GFX_fn_pstPushScreenSpriteCommand(WOR_cl_World* world, MAT_st_Material* material, uint8_t ucFlag,
                                                      float x, float y, float width, float height);
// Releases the block of every object-call command (an engine-heap block
// whose first word is a material holding one reference) and the material
// reference of every screen-sprite command, and empties the list.
void GFX_fn_vFreeStaleDrawRecords(WOR_cl_World* world);
// The safe-data copy of a world's list (the "Draw" task runs it when the frame
// runs on several threads, while the AI's natives append to the live list):
// each object-call command of the copy gets a block of its own, its material
// one reference more, and each screen sprite's material one reference more,
// so that the live list may release its blocks before the copy is drawn.
// The blocks of the copy taken before are given back first; the release
// gives back the last copy's. Material counts change here: the release
// must not run beside a task that takes references (the loader), so the
// frame gives a copy back when it takes the next one, not in "Draw".
void GFX_fn_vTakeDrawListCopy(WOR_cl_World* copy);
void GFX_fn_vReleaseDrawListCopy();
// ---- Render-to-texture views ---------------------------------------------------------
// Places view ucViewIndex of the world's table on a pool target: with a
// pool index other than 255 the view takes the target's rectangle and the
// index goes into its first target byte, or into its second one (the one
// drawn into, flag 0x40) when bSecondSlot; with 255 the view takes the
// display view's pixel rectangle and the chosen byte is cleared (with flag
// 0x40 for the second). The pixel scale follows. False, nothing changed,
// for a missing view, a pool index without target, or 255 without display
// view.
bool GFX_fn_bSetViewViewport(WOR_cl_World* world, uint32_t ulViewIndex, uint8_t ucPoolIndex, bool bSecondSlot);
// Lists a render-to-texture link (at most two per world; a link already
// listed, a third one or a null one is refused: false). The entry's acquire
// step runs at once: a pool-target record holding a render target of half
// the display's size and, when the pool gave one, a world viewport (0, 0,
// 1, 1) whose view is drawn only through the link (flag bit 1) and draws
// into that target. The entry's release and acquire steps are registered as
// the device's reset steps while the link is listed.
bool GFX_fn_bAddRenderTargetView(WOR_cl_World* world, GFX_st_RenderToTextureLink* link);
// Unlists the link: its pool-target record released, its viewport deleted,
// its reset steps unregistered, the last entry moved into its place.
void GFX_fn_vRemoveRenderTargetView(WOR_cl_World* world, GFX_st_RenderToTextureLink* link);
// Unregisters the reset steps of an entry's link (nothing without one).
void GFX_fn_vForgetRenderTargetLink(WOR_cl_World* world, WOR_st_RenderTargetViewport* entry);
// The link camera mirrored in the plane (unit normal n, distance d) from the
// display camera: its matrix the display camera's times the reflection
// (rotation I - 2 n n^T, translation -2 d n); the field of view pi/2; half
// the display camera's near distance; a far distance of a quarter of the
// display camera's (with the far-clip coefficient), 2100 when that is not
// beyond the new near distance; a far limit of the smaller of the display
// camera's far distance and its limit.
void GFX_fn_vReflectLinkCamera(const GFX_st_Camera* display, const float afPlane[4], GFX_st_Camera* link);

// Removes one record of the world's table of viewports registered for
// drawing: its pool-target link is released, its viewport deleted (nothing
// when the viewport is gone already) and the last record moves into its
// place. Nothing for a record that is not in the table.
void GFX_fn_vUnregisterViewport(WOR_cl_World* world, WOR_st_RenderTargetViewport* record);
