#pragma once
// Vegetation cells and layers: the graphic side of a vegetation field. A cell
// is one square of a field's grid with its box and, per layer, its plant
// instances and the detail level it draws that layer at; a layer is one kind
// of vegetation drawn over the field through its model. The field records and
// their per-frame selection are the vegetation module's (engine/rendering/vegetation);
// these records are read from the field's record by the readers below.
//
// Cell record (24 bytes): the box's minimum corner and maximum corner, three
// f32 each, relative to the field's origin.
// Layer record: a kind byte, a u32 whose low 16 bits are the layer's channel
// mask, and from the entry's key list the key of the layer's model and, when
// kind bit 0 is set, the key of its second model.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct GRO_st_Model;
struct GRO_st_VegetationBatch;
struct GRO_st_VegetationObject;
struct OBJ_cl_GameObject;

constexpr uint32_t VGT_k_CellRecordSize = 24;
constexpr uint32_t VGT_k_LayerRecordSize = 5;
constexpr uint8_t VGT_k_LayerTwoModels = 0x01;
constexpr uint8_t VGT_k_NoLevel = 0xFF;

// A plant instance: the renderer copies its first 16 or 20 bytes.
struct VGT_st_Instance {
    float afValues[6];
};

// One per layer in each cell.
struct VGT_st_CellSlot {
    BAS_st_Array<VGT_st_Instance> stInstances;
    uint8_t ucLevel;             // the layer's detail level in this cell this frame; VGT_k_NoLevel none
};

struct VGT_st_Cell {
    uint32_t m_ulColumn;
    uint32_t m_ulRow;
    GEO_st_Box m_stBox;          // world space
    uint8_t m_ucDisabled;
    uint32_t m_ulLayerCount;     // slots that follow the head
    VGT_st_CellSlot* pstSlots() { return reinterpret_cast<VGT_st_CellSlot*>(this + 1); }
    const VGT_st_CellSlot* pstSlots() const { return reinterpret_cast<const VGT_st_CellSlot*>(this + 1); }
};
static_assert(sizeof(VGT_st_Cell) % alignof(VGT_st_CellSlot) == 0, "slots follow the head");

struct VGT_st_Layer {
    uint16_t m_uwReferenceCount;
    GRO_st_Model* m_pstGraphicData;          // counted; null while not loaded or when absent
    GRO_st_VegetationBatch* m_pstBatch;      // counted once attached
    GRO_st_Model* m_pstSecondData;           // counted; null when none
    uint32_t m_ulIndex;                      // in its field
    uint16_t m_auwCounters[4];               // cells drawn at each level this frame
    uint8_t m_ucOne;                         // 1
    uint32_t m_ulWord;
    float m_fSizeFactor;                     // scales the layer's distances; 1.0
    uint8_t m_ucKind;
    uint16_t m_uwChannelMask;                // bit c - 1: interactors of channel c bend it
    uint8_t m_ucRequested;                   // bit 0 model, bit 1 second model: asked for
    BAS_st_Array<VGT_st_Cell*> m_stDrawList;             // this frame
    BAS_st_Array<OBJ_cl_GameObject*> m_stInteractors;    // this frame
};

// Cells and layers alive (made and not yet freed).
extern uint32_t VGT_g_ulLiveCells;
extern uint32_t VGT_g_ulLiveLayers;

// ---- Cells -----------------------------------------------------------------------------
// A cell for a grid place with one empty slot per layer (no level), its box
// the empty box.
VGT_st_Cell* VGT_fn_poNewCell(const MATH_st_Vector* pstOrigin, uint32_t ulColumn, uint32_t ulRow,
                              uint32_t ulLayerCount);
// Frees the slots' lists and the cell; the layer count must be the one it was made with.
void VGT_fn_vFreeCell(uint32_t ulLayerCount, VGT_st_Cell* pstCell);
// Reads the cell's record, moving the box by the origin; a record that is
// not all there leaves the box empty.
void VGT_fn_vReadCell(VGT_st_Cell* pstCell, const MATH_st_Vector* pstOrigin, ByteReader* pIn);
void VGT_fn_vRelocateCell(VGT_st_Cell* pstCell);

// ---- Layers ----------------------------------------------------------------------------
// A layer record: reference count 1, size factor 1, byte 1, nothing loaded.
VGT_st_Layer* VGT_fn_pstNewLayer(uint32_t ulIndex);
// Whether a layer's record is all there (payload bytes and keys); reads past it.
bool VGT_fn_bSkipLayer(ByteReader* pIn, ByteReader* pKeys);
// Reads a layer's record and requests its models (flag 2, user value 0) into
// the layer; a record that is not all there is left unread.
void VGT_fn_vReadLayer(VGT_st_Layer* pstLayer, ByteReader* pIn, ByteReader* pKeys);
// Creates the layer's batch in the field's vegetation object (once): mode 0,
// the layer's model, no material of its own, room for the layer's instances
// over all cells of the field, enabled, layer mask 0xFFFF.
void VGT_fn_vAttachLayer(VGT_st_Layer* pstLayer, GRO_st_VegetationObject* pstObject, uint32_t ulMaxInstances);
// Whether the layer's model marks it as large: the first value of its float
// table at least 1.0.
bool VGT_fn_bIsLayerLarge(const VGT_st_Layer* pstLayer);
// One reference less; at zero its models and element are released, requests
// still on their way into it are turned away, and it is freed.
void VGT_fn_vReleaseLayer(VGT_st_Layer* pstLayer);
void VGT_fn_vRelocateLayer(VGT_st_Layer* pstLayer);
