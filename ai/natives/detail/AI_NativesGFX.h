#pragma once
// What the graphics natives share: the views of the current world by index
// and its first active view. A view index is an unsigned byte; an index at or
// past the world's view count names no view, and the native then gives its
// neutral result.
#include "ai/runtime/AI_Runtime.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/game/world/WOR_Scene.h"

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

// The current world's view count (0 without a world).
inline uint32_t ViewCount() {
    WOR_cl_World* world = WOR_g_pstCurrentWorld;
    return world ? world->mst_Viewports.m_ulCount : 0;
}

// The index of the first active view; the view count when there is none.
inline uint32_t FirstActiveViewIndex() {
    const uint32_t count = ViewCount();
    for (uint32_t i = 0; i < count; ++i) {
        const GFX_st_View* view = BAS_fn_pGetElement(&WOR_g_pstCurrentWorld->mst_Viewports, i)->pstView;
        if (view && (view->m_uwFlags & GFX_k_ViewScreen)) return i;
    }
    return count;
}

}  // namespace gfxn
