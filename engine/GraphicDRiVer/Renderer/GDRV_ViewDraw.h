#pragma once
// The scene renderer's draws that read the view record: rendering a view
// and drawing its overlay slots. The rendering layer reaches them through
// its service table (GFX_st_Services).
#include <cstdint>

#include "engine/GraphicDRiVer/GDRV/GDRV_RendererGlobals.h"

struct GFX_st_View;
struct GFX_st_Visual;
struct GRO_st_ModelElement;

// Opens the scene (the driver's count), makes the view current with its
// camera (pixel rectangle, projection kind, pixel scale and, for the fog,
// the camera's far plane), keeps the flags in the renderer context for the
// length of the view and runs one pass (GDRV_fn_vRenderPass). The scene
// stays open for the caller to close. Nothing without a device, a context
// or a view.
void GDRV_fn_vRenderView(GFX_st_View* pstView, uint32_t ulFlags);

// Overlay slots 1 to 9 in order: each slot whose value is above 0.001 and
// that holds a material with a layer has its first layer prepared as a
// screen-space draw of the classic path and covers the view's pixel
// rectangle with one textured quad (pre-transformed vertices, declaration
// 60, texture coordinates 0 to 1). A material that cannot be prepared is
// skipped. Nothing without a device or a view.
constexpr float GDRV_k_OverlayThreshold = 0.001f;
void GDRV_fn_vDrawOverlaySlots(GFX_st_View* pstView);

// One element drawn on its own, outside the pass lists. The two values are
// the model element and the visual it belongs to: the least draw of an
// element, with no queues, transparency, stencil marks or shells. The
// mesh's index buffer and vertex buffer (stream 0, the mesh's stride) are
// bound; each primitive group with primitives takes the material of its
// slot (the default material when the slot is empty), has that material's
// first layer prepared by the classic path with the visual and the game
// clock, and is drawn once with the mesh's declaration (indexed when the
// mesh has indices). A group whose material cannot be prepared is skipped.
// Nothing without a device, an element, a visual, a mesh or vertex data.
void GDRV_fn_vDrawElement(GRO_st_ModelElement* pstElement, GFX_st_Visual* pstVisual);
