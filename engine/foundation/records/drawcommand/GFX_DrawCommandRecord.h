#pragma once
// A draw command of a world's per-frame draw list: a callback and four
// argument words. The world record holds its draw list by value, so the
// record lives here, below both the world record and the rendering layer;
// the commands themselves are the rendering layer's (GFX_DrawCommand.h).
//
// The callback receives the world, the command and the result of the
// previous command (1 for the first) and answers its own result. The first
// argument is a view (or the object, or the material, of the commands that
// take one), the second a second pointer whose low bit may be a flag; the
// last two are plain words.
#include <cstdint>

struct GFX_st_View;
struct GFX_st_DrawCommand;
struct WOR_cl_World;

using GFX_tdpfn_DrawCommand = uint8_t (*)(WOR_cl_World* world, GFX_st_DrawCommand* command, uint8_t ucInput);

struct GFX_st_DrawCommand {
    GFX_tdpfn_DrawCommand pfnCallback;
    uintptr_t aulArguments[4];   // view, object | flag, two words of the callback's own
};

inline GFX_st_View* GFX_fn_pGetDrawCommandView(const GFX_st_DrawCommand* c) {
    return reinterpret_cast<GFX_st_View*>(c->aulArguments[0]);
}
inline void* GFX_fn_pGetDrawCommandObject(const GFX_st_DrawCommand* c) {
    return reinterpret_cast<void*>(c->aulArguments[1] & ~uintptr_t(1));
}
inline bool GFX_fn_bGetDrawCommandFlag(const GFX_st_DrawCommand* c) { return (c->aulArguments[1] & 1u) != 0; }
