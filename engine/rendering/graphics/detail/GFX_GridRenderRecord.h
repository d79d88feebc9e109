#pragma once
// What the renderer keeps for one layer of a world's instance grid: the
// kind, the model drawn (none for a layer that cannot be shown), its
// material, the layer's values and a reference count. The record points to
// the model and the material without holding them: the grid layer does.
#include <cstdint>

struct GRO_st_Model;
struct MAT_st_Material;

struct GFX_st_GridRenderRecord {
    uint16_t uwReferenceCount;
    uint8_t ucKind;
    uint8_t ucValid;
    GRO_st_Model* pstModel;
    MAT_st_Material* pstMaterial;
    uint32_t ulValue;
    uint16_t auwValues[2];
    uint16_t uwVisualValue;
};

// A record with reference count 0; the caller takes the first reference.
GFX_st_GridRenderRecord* GFX_fn_pstNewGridRenderRecord(uint8_t kind, GRO_st_Model* model, MAT_st_Material* material,
                                                      uint32_t value, uint8_t valid, uint16_t value0, uint16_t value1,
                                                      uint16_t visualValue);
// Drops a reference; the last one frees the record.
void GFX_fn_vReleaseGridRenderRecord(GFX_st_GridRenderRecord* record);
void GFX_fn_vRelocateGridRenderRecord(GFX_st_GridRenderRecord* record);
