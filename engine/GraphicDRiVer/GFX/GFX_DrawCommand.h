#pragma once
// A draw command of a world's per-frame draw list: a callback and four
// argument words, the first a view and the second an object pointer whose
// low bit is a flag. The "Draw" task runs the list in order.
#include <cstdint>

struct GFX_st_View;
struct GFX_st_DrawCommand;

using GFX_tdpfn_DrawCommand = void (*)(GFX_st_DrawCommand* command);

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

// Relocation step: the view and the object pointer are translated, the
// object word's low bit kept.
void GFX_fn_vRelocateDrawCommand(GFX_st_DrawCommand* command);
