#pragma once
// The commands of a world's per-frame draw list (the record itself:
// record/GFX_DrawCommandRecord.h). Each receives the world, the command and
// the result of the previous command (1 for the first) and answers its own
// result; a command that receives 0 does nothing and answers 0, except the
// begin commands, which ignore their input. So a view that cannot be drawn
// silences its commands up to the next begin command.
//
// The list is built by GFX_fn_vBuildWorldDrawLists (it reads the world
// record, so it lives with the world: engine/world/GFX_WorldDrawLists.h).
#include <cstdint>

#include "engine/GraphicDRiVer/GFX/record/GFX_DrawCommandRecord.h"
#include "engine/base/BAS_Array.h"

// Relocation step: the view and the object pointer are translated, the
// object word's low bit kept.
void GFX_fn_vRelocateDrawCommand(GFX_st_DrawCommand* command);

// Appends one command, all zero, for the caller to fill. The capacity
// doubles (an empty list takes exactly one; a doubling that overflows
// becomes 0xFFFFFFFF).
GFX_st_DrawCommand* GFX_fn_pstPushDrawRecord(BAS_st_Array<GFX_st_DrawCommand>* list);

// Pass sets of the render commands (the renderer's view-render flags): all
// passes for the views, no shadows and no effects for render-to-texture views.
constexpr uint32_t GFX_k_PassSetView = 0x17F;
constexpr uint32_t GFX_k_PassSetTargetView = 0x12F;
// Fourth argument of the gather command: bit 31 reads the safe-data snapshot.
constexpr uint32_t GFX_k_GatherFromSnapshot = 0x80000000u;

// ---- The commands ----------------------------------------------------------------------------
// Each answers 0 when its input is 0 (the begin commands excepted). The scene
// renderer's gather, shadow, vegetation and screen-pass stages are not built:
// the commands that hand over to them do what the renderer has so far.

// The world's render-to-texture views: none is drawn yet; 1.
uint8_t GFX_fn_bRenderTargetViewsCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// Clears the HDR and no-shadow switches, opens the scene once per frame,
// records the command view; 0 without a view; sets the HDR switch for a view
// of the HDR chain (flag 0x40) while HDR is on; 0 for a view whose scaled
// width or height is 0; else makes the view current with its camera; 1.
uint8_t GFX_fn_bBeginViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// The view's objects, lights and effects are the scene renderer's to gather:
// answers its input.
uint8_t GFX_fn_bGatherViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// Set the renderer context's vegetation and user-interface draw requests.
uint8_t GFX_fn_bRequestVegetationCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
uint8_t GFX_fn_bRequestUICommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// Renders the view with the pass set (third argument; shadows dropped while
// the no-shadow switch is set) and empties the frame lists; 1.
uint8_t GFX_fn_bRenderViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// HDR frame end: with HDR on, for a view of non-zero scaled size, clears the
// HDR switch, makes the view current and runs the renderer's end of frame; 1.
// Otherwise 0.
uint8_t GFX_fn_bDrawViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// The second begin and render of the HDR chain (what is drawn over the
// post-processed image).
uint8_t GFX_fn_bBeginViewCommandB(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
uint8_t GFX_fn_bRenderViewCommandB(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// An object's draw method with its block: objects have no draw method yet; 1.
// The block (second argument) is the command's own: its first word is a
// material holding one reference; GFX_fn_vFreeStaleDrawRecords releases both.
uint8_t GFX_fn_bObjectCallCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// A screen sprite: the renderer keeps no sprite list yet; answers its input.
uint8_t GFX_fn_bScreenSpriteCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// Closes the scene, presents and marks the scene closed; 1.
uint8_t GFX_fn_bEndFrameCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);

// The view of the last begin command (null before one).
extern GFX_st_View* GFX_g_pstCommandView;
