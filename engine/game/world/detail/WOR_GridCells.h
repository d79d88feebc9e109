#pragma once
// The world's instance grid: its layers (one kind of placed object each), its
// cells with their per-layer item arrays, the streams they are read from, and
// two small records of the world modules.
//
// Every stream is read through bounded cursors (the record's data bytes and
// its key list). A reader that runs out refuses the record with a message,
// keeps nothing it half read and never reads past the cursors.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct OBJ_cl_GameObject;
struct MAT_st_Material;
struct GFX_st_GridRenderRecord;

// A cell holds at most this many layers; a grid with more is refused.
constexpr uint32_t WOR_k_GridMaxLayers = 50;

struct WOR_st_GridLayer {
    uint16_t uwReferenceCount;
    OBJ_cl_GameObject* poObject;              // the placed object's template, one reference
    MAT_st_Material* pstMaterial;             // kind 1 only, one reference
    GFX_st_GridRenderRecord* pstRender;       // the renderer's record, one reference
    uint32_t ulLayerIndex;
    uint32_t ulValue;
    uint16_t auwValues[4];                    // kind 1 only
    uint16_t uwVisualValue;
    uint8_t ucValid;
    uint32_t ulKind;                          // 0 or 1
    float fRadius;
};

// Six values, two bytes nobody sets, three values and the kind: 24 bytes.
struct WOR_st_GridItem {
    uint16_t auwG[6];                         // g0..g5
    uint8_t aucUnused[2];
    uint16_t auwG2[3];                        // g6 (a percentage, 0 read as 100), g7, g8
    uint32_t ulKind;
};
static_assert(sizeof(WOR_st_GridItem) == 24);

struct WOR_st_GridItemArray {
    WOR_st_GridItem* pstData;                 // engine heap
    uint32_t ulCapacity;
    uint32_t ulCount;
};

// What a cell needs of its grid: the origin and the cell size.
struct WOR_st_GridFrame {
    float fOriginX, fOriginY, fOriginZ;
    uint32_t ulCellSize;
};

struct WOR_st_GridCell {
    MATH_st_Vector stBoxMin, stBoxMax;        // world space
    MATH_st_Vector stCentre;                  // centre of the cell's square
    MATH_st_Vector stBoxCentre;               // 0 until read
    uint32_t ulColumn, ulRow;
    uint32_t ulSpare;
    uint32_t aulLayerValues[WOR_k_GridMaxLayers];
    const WOR_st_GridFrame* pstGrid;
    uint8_t ucEmpty;                          // 1 until an item is read
    uint8_t aucFlags[2];
    uint8_t ucSpare;
    uint32_t ulLayerCount;                    // the L it was made for
    WOR_st_GridItemArray astItems[1];         // ulLayerCount of them
};

// ---- Layers ----------------------------------------------------------------------------
WOR_st_GridLayer* WOR_fn_pstNewGridLayer();
void WOR_fn_vInitGridLayer(WOR_st_GridLayer* layer);
// Kind (byte), value (u32), the object's key, and for kind 1 the material's
// key and four u16. Each key is requested with a reference into its field; a
// request refused clears valid. False (nothing requested) when the stream
// runs out or the kind is neither 0 nor 1.
bool WOR_fn_bReadGridLayer(WOR_st_GridLayer* layer, ByteReader& data, ByteReader& keys);
// Clears valid unless the object exists, has a visual (identity bit 3) with
// a model, and the mesh of the model's first element has flag bit 0 clear.
void WOR_fn_vCheckGridLayer(WOR_st_GridLayer* layer);
// What the grid's owning module keeps of its layers: set once a layer could
// not be shown.
struct WOR_st_GridOwner {
    uint8_t ucInvalidLayer;
};
void WOR_fn_vSetInvalidLayerFlag(WOR_st_GridOwner* owner);
// After the layer's loads: the validity test, then the renderer's record (one
// reference taken; a record of an earlier bind is released). A valid layer
// takes the visual's file word, draws the visual's model with flag 1 and gets
// the radius of the object's size class; an invalid one gets a record
// without a model, value 0 and flag 0, and marks the owner.
void WOR_fn_vBindGridLayer(WOR_st_GridLayer* layer, WOR_st_GridOwner* owner);
// Drops a reference; at zero releases the material, the render record and
// the object and frees the layer.
void WOR_fn_vReleaseGridLayer(WOR_st_GridLayer* layer);
// Relocation step of a layer: its object, render record and material.
void WOR_fn_vRelocateGridRecord(WOR_st_GridLayer* layer);

// ---- Cells ------------------------------------------------------------------------------
uint32_t WOR_fn_ulGridCellSize(uint32_t layers);
void WOR_fn_vGridCellCentre(MATH_st_Vector* out, const WOR_st_GridFrame* grid, uint32_t column, uint32_t row);
// Null (with a message) for more than WOR_k_GridMaxLayers layers.
WOR_st_GridCell* WOR_fn_pstNewGridCell(const WOR_st_GridFrame* grid, uint32_t column, uint32_t row, uint32_t layers);
// The box moved by the origin, then per layer a u32 item count and its
// items. True when at least one item was read. A count the remaining bytes
// cannot hold, a layer count other than the cell's, or a stream that runs
// out refuses the cell: false, every item array emptied, the cell empty.
bool WOR_fn_bReadGridCell(WOR_st_GridCell* cell, const MATH_st_Vector* origin, uint32_t layers, ByteReader& data,
                          ByteReader& keys);
void WOR_fn_vFreeGridCell(uint32_t layers, WOR_st_GridCell* cell);
bool WOR_fn_bGridBoxesOverlap(const GEO_st_Box* a, const GEO_st_Box* b);

// ---- Item arrays -----------------------------------------------------------------------
WOR_st_GridItem* WOR_fn_pGridItem(WOR_st_GridItemArray* array, uint32_t i);
// Capacity for n items, rounded up to whole 16-byte blocks. 0 frees; a count
// that would no longer fit leaves the array unchanged.
void WOR_fn_vSetGridItemCapacity(WOR_st_GridItemArray* array, uint32_t n);
void WOR_fn_vReserveGridItems(WOR_st_GridItemArray* array, uint32_t n);
void WOR_fn_vResizeGridItems(WOR_st_GridItemArray* array, uint32_t n);
void WOR_fn_vFreeGridItems(WOR_st_GridItemArray* array);
// Reads one item; false when the stream runs out.
bool WOR_fn_bReadGridItem(WOR_st_GridItem* item, ByteReader& data, ByteReader& keys);

// ---- Small records --------------------------------------------------------------------
struct WOR_st_SmallRecord {
    uint16_t uwValue;
    uint8_t aucBytes[4];
};
// 16 bytes: the value in 4 bytes, four bytes, 8 bytes skipped. False when
// the stream runs out (the record is left as it was).
bool WOR_fn_bReadSmallRecord(WOR_st_SmallRecord* record, ByteReader& data);
bool WOR_fn_bSkipSmallRecord(ByteReader& data);

// Arrays of three-word entries whose third word is a pointer.
struct WOR_st_FieldEntry {
    uintptr_t aulWords[2];
    void* pvField;
};
void** WOR_fn_pEntryField(WOR_st_FieldEntry* data, uint32_t i);
void WOR_fn_vRelocateEntryField(WOR_st_FieldEntry* entry);
