#pragma once
// The commands of a world's per-frame draw list (the record and its push:
// engine/rendering/graphics/detail/GFX_DrawCommand.h). Each receives the world, the
// command and the result of the previous command (1 for the first) and
// answers its own result; a command that receives 0 does nothing and
// answers 0, except the begin and end-frame commands, which ignore their
// input. So a view
// that is missing or has no size silences its commands up to the next begin
// command. On a frame that is not a view's (the frame number not a multiple
// of its divisor) every command of that view does nothing and answers 1.
//
// They read the world record, so they live with the world.
#include <cstdint>

#include "engine/foundation/records/drawcommand/GFX_DrawCommandRecord.h"

struct MAT_st_Material;

// Draws the world's render-to-texture views (each its begin, gather and
// render with the pass set of the fourth argument), with the quadtree
// visibility switch off meanwhile; 1 when every one of them drew (and when
// there is none).
uint8_t GFX_fn_bRenderTargetViewsCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// Clears the HDR and no-shadow switches, opens the frame's scene once,
// records the command view; 0 without a view; 1 at once on a frame that is
// not the view's; sets the HDR switch for a view of the HDR chain (flag
// 0x40) while HDR is on; 0 for a view whose scaled width or height is 0;
// else makes the view current with its camera; 1.
uint8_t GFX_fn_bBeginViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// At the view's frame, gathers the view's objects and effects into the
// renderer (GFX_fn_vGatherView), from the safe-data snapshot when bit 31 of
// the fourth argument is set; answers its input.
uint8_t GFX_fn_bGatherViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// Set the renderer context's vegetation and user-interface draw requests.
uint8_t GFX_fn_bRequestVegetationCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
uint8_t GFX_fn_bRequestUICommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// At the view's frame: renders the view with the pass set (third argument;
// shadows dropped while the no-shadow switch is set), empties the frame
// lists and the gathered objects, clears the gathered and main-view
// switches; with pass-set bit 5 and the quadtree visibility switch on hands
// the view's occlusion slot over to the world's quadtree; 1.
uint8_t GFX_fn_bRenderViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// HDR frame end: with HDR on, for a view of non-zero scaled size, clears the
// HDR switch, makes the view current and runs the renderer's end of frame; 1.
// Otherwise 0.
uint8_t GFX_fn_bDrawViewCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// The second begin and render of the HDR chain (what is drawn over the
// post-processed image).
uint8_t GFX_fn_bBeginViewCommandB(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
uint8_t GFX_fn_bRenderViewCommandB(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// The block of an object-call command: a screen quad that AI code asked for.
// The material holds one reference, which the list's release gives back.
// The rectangle is (x1, y1, x2, y2) in view-height units, y up, the view's
// centre at 0 (x scaled by the aspect when the aspect byte is set); the
// texture coordinates go round the corners (x1, y1), (x2, y1), (x2, y2),
// (x1, y2).
struct GFX_st_DrawQuadRecord {
    MAT_st_Material* m_pstMaterial;
    float m_afRect[4];
    float m_afColour[4];
    float m_afTexCoords[8];
    uint8_t m_ucAspect;
};

// The quad of its block (second argument; the first is the view it was asked
// for): drawn with its material, colour and texture coordinates when the
// input is not 0 and the block has a material; answers 0 for an input of 0,
// else 1. The block is the command's own: a rebuild of the list releases it
// and its material (GFX_fn_vFreeStaleDrawRecords).
uint8_t GFX_fn_bObjectCallCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// A screen sprite (material, flag byte, then x and y and width and height as
// two pairs of 16-bit floats): with input 1 and a material, appended to the
// renderer's sprite list for the next overlay pass. Answers its input.
uint8_t GFX_fn_bScreenSpriteCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);
// Closes the scene, presents, marks the scene closed and ages the glyph
// buffer pool (once a frame); with the quadtree visibility switch on hands
// the world's occlusion slots over to its quadtree; 1. Its input is not
// looked at: every frame that ran a list is closed and presented.
uint8_t GFX_fn_bEndFrameCommand(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);

// The view of the last begin command (null before one).
extern GFX_st_View* GFX_g_pstCommandView;

// Whether the frame number is one of the view's (a multiple of its divisor).
bool GFX_fn_bIsViewFrame(const GFX_st_View* view);
