#pragma once
// The occlusion pass's box draw: the renderer's unit box (the driver's
// occlusion set) scaled and placed onto a box and drawn with the simple
// static-geometry shaders, inside the caller's query. The shaders live in
// the shader module above the driver, hence here rather than beside the set.
#include <cstdint>

// Declaration of the box's vertices: one float triple of position.
constexpr uint32_t GDRV_C_OcclusionBoxDeclaration = 49;
// Simple shaders the boxes draw with: "StaticGeometryVShader" and "WhiteColorPShader".
constexpr uint32_t GDRV_C_OcclusionBoxVertexShader = 1;
constexpr uint32_t GDRV_C_OcclusionBoxPixelShader = 5;

// The device state for boxes: the two simple shaders (no pixel shader when
// it is missing), the box declaration, the set's buffers as stream 0
// (stride 12) and indices (none for a buffer the device refused, or without
// a set), clockwise culling and no depth writes.
void GDRV_fn_vSetOcclusionBoxState();
// Draws the unit box over a box {minimum x, y, z, maximum x, y, z}: the box
// matrix (diagonal max - min, translation the centre) times the renderer
// context's view-projection, transposed into vertex registers c0 to c3, then
// twelve triangles of eight vertices. The caller issues the query around it.
// Nothing without a context.
void GDRV_fn_vDrawOcclusionBox(const float* pfBox);
