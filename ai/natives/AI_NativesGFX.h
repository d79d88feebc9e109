#pragma once
// What the graphics natives share: the views of the current world by index
// and its first active view. A view index is an unsigned byte; an index at or
// past the world's view count names no view, and the native then gives its
// neutral result.
#include "ai/runtime/AI_Engine.h"
#include "engine/world/WOR_Viewports.h"

namespace gfxn {

inline GFX_st_View* View(AI_Word ulIndex) {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    return world ? WOR_fn_pGetViewportView(world, static_cast<uint8_t>(ulIndex)) : nullptr;
}

// The first view, in table order, that exists and is active (bit 0 of its
// first byte).
inline GFX_st_View* FirstActiveView() {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    return world ? WOR_fn_pGetScreenView(world) : nullptr;
}

}  // namespace gfxn
