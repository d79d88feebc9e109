#pragma once
// The instanced draw of vegetation objects; GRO prefix, here because the
// draw binds the renderer's default visual, its lights and its matrices.
#include <cstdint>

struct GDRV_st_RendererContext;
struct GFX_st_DrawState;
struct MAT_st_Material;
struct GRO_st_VegetationBatch;
struct GRO_st_VegetationGroup;
struct GRO_st_VegetationObject;

// Every draw record of the object once per distance band that has
// instances of its batch: stream 0 the mesh repeated for each instance,
// stream 1 the band's instances.
void GRO_fn_vDrawVegetationObject(GRO_st_VegetationObject* pstObject);
// Every object of a vegetation list, in order (the context keeps the list
// as an untyped pointer).
void GRO_fn_vDrawVegetationList(void* pvList);
// Stream 1 at the band's instances (and the mode-1 counts, the position
// unpacking of compressed meshes); always succeeds.
bool GRO_fn_bBindVegetationBatch(GRO_st_VegetationBatch* pstBatch, const GRO_st_VegetationGroup* pstGroup,
                                 uint32_t ulBand);
// Layer 0 of the material set up on the renderer's default visual with the
// draw state, the view matrices and the scene time; lLod names the shader
// tree's level of detail (-1: the automatic choice). False when it does not draw.
bool GRO_fn_bPrepareDefaultVisualLayer(int32_t lLod, MAT_st_Material* pstMaterial, GFX_st_DrawState* pstDraw);
// Whether an object of the context's vegetation list has its update byte
// set; false without a list or with an empty one.
bool GRO_fn_bVegetationListHasUpdate(const GDRV_st_RendererContext* pstContext);
// The group's material for the band; false when the group does not draw.
bool GRO_fn_bPrepareVegetationGroup(const GRO_st_VegetationObject* pstObject, GRO_st_VegetationGroup* pstGroup,
                                    const GRO_st_VegetationBatch* pstBatch, uint32_t ulBand);
