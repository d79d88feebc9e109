#pragma once
// A world's draw list and its table of viewports registered for drawing.
// They are the rendering layer's, but they read the world record, which sits
// above the rendering layer, so they live with the world.
#include <cstdint>

struct WOR_cl_World;
struct WOR_st_RenderTargetViewport;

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
// Releases the block of every object-call command (an engine-heap block
// whose first word is a material holding one reference) and empties the list.
void GFX_fn_vFreeStaleDrawRecords(WOR_cl_World* world);
// Removes one record of the world's table of viewports registered for
// drawing: its pool-target link is released, its viewport deleted (nothing
// when the viewport is gone already) and the last record moves into its
// place. Nothing for a record that is not in the table.
void GFX_fn_vUnregisterViewport(WOR_cl_World* world, WOR_st_RenderTargetViewport* record);
