#pragma once
// A world's per-frame draw list: the record's steps (the record itself:
// record/GFX_DrawCommandRecord.h) and the pass sets of its commands. The
// list's build and run and the commands read the world record, so they live
// with the world (engine/game/world/detail/GFX_WorldDrawLists.h, GFX_WorldDrawCommands.h).
#include <cstdint>

#include "engine/foundation/records/drawcommand/GFX_DrawCommandRecord.h"
#include "engine/foundation/base/BAS.h"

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
