#pragma once
// What the visual code calls above the rendering layer. The program fills
// the table at start-up (engine/program/exe) and clears it at shutdown.
#include <cstdint>

struct GDRV_st_RendererContext;
struct OBJ_cl_GameObject;
struct GFX_st_View;
struct GFX_st_ViewOverlaySlot;
struct GFX_st_Visual;
struct GRO_st_ModelElement;
struct GRO_st_StaticGroup;
struct STX_st_RevudOdoruva;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define GFX_SERVICES(X, T)                                                                                            \
    /* Dissolves the static group a visual is drawn with (the scene                                                   \
       renderer's static groups, which sit above the visuals): every member                                           \
       is drawn on its own again. Without it a visual keeps its group pointer                                         \
       (only the group code makes groups). */                                                                         \
    X(T, void, m_pfnDissolveStaticGroup, (GRO_st_StaticGroup* pstGroup))                                              \
    /* Marks the viewports of the current world (if any) as changed, after                                            \
       a display or HDR change resized the main view. */                                                              \
    X(T, void, m_pfnMarkViewportsChanged, ())                                                                         \
    /* The current world's RevudOdoruva grid, null without a current world or                                         \
       grid. Without it views touch no grid cell. */                                                                  \
    X(T, STX_st_RevudOdoruva*, m_pfnCurrentRevudOdoruvaGrid, ())                                                      \
    /* The impact marks of one chain (the effects' impact manager, which                                              \
       sits above the visuals; nothing without a manager): every mark, those                                          \
       of a kind, the first with a key, the first with a key and kind. */                                             \
    X(T, void, m_pfnRemoveImpactChain, (int32_t lChain))                                                              \
    X(T, void, m_pfnRemoveImpactsOfKind, (int32_t lChain, uint8_t ucKind))                                            \
    X(T, void, m_pfnRemoveImpactByKey, (int32_t lChain, uint32_t ulKey))                                              \
    X(T, void, m_pfnRemoveImpactByKeyAndKind, (int32_t lChain, uint32_t ulKey, uint8_t ucKind))                      \
    /* The scene renderer (engine/rendering/renderer, above the                                                    \
       rendering layer). Its context's life with the render managers: made                                            \
       at their start, destroyed at their close, relocated with the device's                                          \
       records. Without them no context is made. */                                                                   \
    X(T, GDRV_st_RendererContext*, m_pfnCreateRenderer, ())                                                           \
    X(T, void, m_pfnDestroyRenderer, ())                                                                              \
    X(T, void, m_pfnRelocateRenderer, ())                                                                             \
    /* A view's render with its flags, one pass on the current view, the end                                          \
       of a view's frame; the overlay slots of a view; one element of a                                               \
       visual drawn on its own. Without them nothing is drawn. */                                                     \
    X(T, void, m_pfnRenderView, (uint32_t ulFlags, uint32_t ulClearColour))                                        \
    X(T, void, m_pfnRenderPass, ())                                                                                   \
    X(T, void, m_pfnRenderFrame, (GFX_st_View * pstView, GFX_st_View * pstFrameView))                                 \
    X(T, bool, m_pfnDrawScreenOverlays, (const GFX_st_ViewOverlaySlot* pstCells))                                    \
    X(T, void, m_pfnDrawElement, (GRO_st_ModelElement * pstElement, GFX_st_Visual * pstVisual))                       \
    /* The post-processing record's start (device, reset hooks, targets for                                           \
       the size), its shaders' and targets' release and the targets made                                              \
       again for a new size. */                                                                                       \
    X(T, void, m_pfnInitPostProcess, (uint32_t ulWidth, uint32_t ulHeight))                                           \
    X(T, void, m_pfnReleasePostShaders, ())                                                                           \
    X(T, void, m_pfnReleasePostRenderTargets, ())                                                                     \
    X(T, void, m_pfnCreatePostRenderTargets, (uint32_t ulWidth, uint32_t ulHeight))                                  \
    /* The frame's safe-data copy of an object's visual (the object module's                                          \
       snapshot, above the visuals), whatever the calling thread reads; null                                          \
       when the object has none this frame. Without it there is no copy. */                                           \
    X(T, GFX_st_Visual*, m_pfnObjectVisualCopy, (OBJ_cl_GameObject * poObject))

struct GFX_st_Services {
#define GFX_SERVICE_FIELD(T, type, field, params) type(*field) params;
    GFX_SERVICES(GFX_SERVICE_FIELD, GFX_st_Services)
#undef GFX_SERVICE_FIELD
};
extern GFX_st_Services GFX_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const GFX_st_Services GFX_k_stDefaultServices;
