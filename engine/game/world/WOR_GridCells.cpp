/*
 * Loads, binds and frees the layers and cells of a world grid, together with the growable item
 * arrays the cells hold. A layer is read first, which requests its object and material, and is
 * bound afterwards, which checks the object's model and creates the render record. A cell is
 * allocated for a fixed number of layers and then read, with one item array for each layer.
 * Records come from two streams, one for plain data and one for keys, which must be advanced in
 * step. Failed reads are reported by a false result.
 */
#include "engine/game/world/detail/WOR_GridCells.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/GFX_Rendering.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/models/GRO.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/game/objects/OBJ.h"

namespace {

constexpr uint32_t gc_k_NoKey = 0xFFFFFFFFu;
// The fewest bytes an item takes in the stream (kind and the skipped 8).
constexpr size_t gc_k_MinItemBytes = 9;

// Rounds the byte size up to a multiple of 16 and returns how many whole items fit, which is at
// least n. The product is formed in 64 bits so that a large n does not wrap before the rounding.
uint32_t gc_CapacityFor(uint32_t n) {
    const uint64_t bytes = (uint64_t(n) * sizeof(WOR_st_GridItem) + 15u) & ~uint64_t(15);
    return static_cast<uint32_t>(bytes / sizeof(WOR_st_GridItem));
}

// Frees the items but keeps the cell, so a read that fails halfway leaves no partly filled layers
// behind.
void gc_EmptyCell(WOR_st_GridCell* cell, uint32_t layers) {
    for (uint32_t l = 0; l < layers; ++l) WOR_fn_vFreeGridItems(&cell->astItems[l]);
    cell->ucEmpty = 1;
}

}  // namespace

// ---- Layers ----------------------------------------------------------------------------
void WOR_fn_vInitGridLayer(WOR_st_GridLayer* layer) {
    // Clearing the whole record makes its pointers null, which is how the release tells what the
    // layer holds. ucValid starts at 1, and the read and check steps only ever clear it.
    std::memset(layer, 0, sizeof(*layer));
    layer->ucValid = 1;
    layer->fRadius = 1.0f;
}

WOR_st_GridLayer* WOR_fn_pstNewGridLayer() {
    auto* layer = static_cast<WOR_st_GridLayer*>(MEM_fn_pvAlloc(sizeof(WOR_st_GridLayer)));
    WOR_fn_vInitGridLayer(layer);
    return layer;
}

// Takes the whole record into locals first, so a short record or an unknown kind leaves the layer
// untouched. Kind 1 adds a material key and four 16-bit values. True means the record was well
// formed; a failed load request still returns true but clears ucValid.
bool WOR_fn_bReadGridLayer(WOR_st_GridLayer* layer, ByteReader& data, ByteReader& keys) {
    const uint8_t kind = data.u8();
    const uint32_t value = data.u32();
    const uint32_t objectKey = keys.u32();
    uint32_t materialKey = gc_k_NoKey;
    uint16_t values[4] = {};
    if (kind == 1) {
        materialKey = keys.u32();
        for (uint16_t& v : values) v = data.u16();
    }
    if (!data.ok() || !keys.ok()) {
        DBG_fn_vError("Grid layer: the record is cut short\n");
        return false;
    }
    if (kind > 1) {
        DBG_fn_vError("Grid layer: kind %u is neither 0 nor 1\n", kind);
        return false;
    }
    layer->ulKind = kind;
    layer->ulValue = value;
    if (kind == 1) std::memcpy(layer->auwValues, values, sizeof(values));
    // The layer draws through its object's visual with its material and
    // releases each as what it is: a key naming a record of another type
    // (damaged data) leaves the layer invalid, as a missing key does.
    if (!LOA_fn_bRequestLoadAs(objectKey, OBJ_k_GameObjectType, LOA_k_AddReference, 0,
                               reinterpret_cast<void**>(&layer->poObject)))
        layer->ucValid = 0;
    if (kind == 1 && !LOA_fn_bRequestLoadAs(materialKey, MAT_C_TypeMaterial, LOA_k_AddReference, 0,
                                            reinterpret_cast<void**>(&layer->pstMaterial)))
        layer->ucValid = 0;
    return true;
}

// A layer can be shown only if its object has a visual whose model's first element has a mesh and
// bit 0 of the mesh flags is clear. A layer already invalid is not made valid again.
void WOR_fn_vCheckGridLayer(WOR_st_GridLayer* layer) {
    const OBJ_cl_GameObject* o = layer->poObject;
    const GFX_st_Visual* v = o && (o->m_ulIdentity & OBJ_k_Id_Visual) ? o->m_pstVisual : nullptr;
    GRO_st_Model* model = v ? v->m_pstModel : nullptr;
    const GRO_st_ModelElement* first =
        model && model->m_ucElementCount ? GRO_fn_pstModelElement(model, 0, 0) : nullptr;
    // The element keeps its mesh's flag word once the model is complete.
    const bool shown = first && first->m_pstMesh && !(first->m_ulMeshFlags & 1u);
    if (!shown) layer->ucValid = 0;
}

void WOR_fn_vSetInvalidLayerFlag(WOR_st_GridOwner* owner) {
    if (owner) owner->ucInvalidLayer = 1;
}

// Gives the layer a render record in either case: an invalid layer gets one without a model and
// sets the owner's ucInvalidLayer.
void WOR_fn_vBindGridLayer(WOR_st_GridLayer* layer, WOR_st_GridOwner* owner) {
    if (!layer) return;
    WOR_fn_vCheckGridLayer(layer);
    GFX_st_GridRenderRecord* render;
    if (layer->ucValid) {
        // The check just made clears ucValid when the object, visual or model is null, so these
        // pointers can be followed without further tests.
        const OBJ_cl_GameObject* o = layer->poObject;
        const GFX_st_Visual* v = o->m_pstVisual;
        layer->uwVisualValue = v->m_uwFileWord;
        render = GFX_fn_pstNewGridRenderRecord(static_cast<uint8_t>(layer->ulKind), v->m_pstModel, layer->pstMaterial,
                                               layer->ulValue, 1, layer->auwValues[0], layer->auwValues[1],
                                               layer->uwVisualValue);
        // The table holds squared distances and is indexed by the low four bits of the class byte;
        // an entry of 400 gives a radius of 20.
        layer->fRadius = std::sqrt(OBJ_g_afDistanceRangeSquared[o->m_ucDistanceClasses & 0x0Fu]);
    } else {
        render = GFX_fn_pstNewGridRenderRecord(static_cast<uint8_t>(layer->ulKind), nullptr, layer->pstMaterial, 0, 0,
                                               layer->auwValues[0], layer->auwValues[1], layer->uwVisualValue);
        WOR_fn_vSetInvalidLayerFlag(owner);
    }
    // The new record is counted before the old one is released, so the layer's reference would
    // survive even if both were the same record.
    ++render->uwReferenceCount;
    if (layer->pstRender) GFX_fn_vReleaseGridRenderRecord(layer->pstRender);
    layer->pstRender = render;
}

void WOR_fn_vReleaseGridLayer(WOR_st_GridLayer* layer) {
    if (!layer) return;
    // With other holders left, only the count drops. A count of 1, or the 0 set by the
    // initialisation, means this release frees the layer and gives back its material, render
    // record and object.
    if (layer->uwReferenceCount > 1) {
        --layer->uwReferenceCount;
        return;
    }
    if (layer->pstMaterial) MAT_fn_vReleaseMaterial(layer->pstMaterial);
    layer->pstMaterial = nullptr;
    if (layer->pstRender) GFX_fn_vReleaseGridRenderRecord(layer->pstRender);
    layer->pstRender = nullptr;
    if (layer->poObject) OBJ_fn_vReleaseGameObject(layer->poObject, 0);
    layer->poObject = nullptr;
    MEM_fn_vFree(layer);
}

void WOR_fn_vRelocateGridRecord(WOR_st_GridLayer* layer) {
    if (!MEM_fn_bBeginRelocation(layer)) return;
    MEM_fn_vRelocate(layer->poObject);
    MEM_fn_vRelocate(layer->pstRender);
    MEM_fn_vRelocate(layer->pstMaterial);
}

// ---- Cells ------------------------------------------------------------------------------
uint32_t WOR_fn_ulGridCellSize(uint32_t layers) { return 12u * layers + 268u; }

// With an origin x of 100 and cells of size 50, column 3 has its centre at 100 + 150 + 25 = 275.
// The height is that of the grid's origin.
void WOR_fn_vGridCellCentre(MATH_st_Vector* out, const WOR_st_GridFrame* grid, uint32_t column, uint32_t row) {
    const uint32_t size = grid->ulCellSize;
    out->x = grid->fOriginX + static_cast<float>(column * size) + static_cast<float>(size) * 0.5f;
    out->y = grid->fOriginY + static_cast<float>(row * size) + static_cast<float>(size) * 0.5f;
    out->z = grid->fOriginZ;
}

WOR_st_GridCell* WOR_fn_pstNewGridCell(const WOR_st_GridFrame* grid, uint32_t column, uint32_t row, uint32_t layers) {
    if (layers > WOR_k_GridMaxLayers) {
        DBG_fn_vError("Grid cell: %u layers, at most %u\n", layers, WOR_k_GridMaxLayers);
        return nullptr;
    }
    // The item arrays trail the cell in the same block, sized by the layer count, with room for
    // one even when there are no layers. Clearing the block makes each array start empty.
    const size_t bytes = offsetof(WOR_st_GridCell, astItems) + sizeof(WOR_st_GridItemArray) * (layers ? layers : 1);
    auto* cell = static_cast<WOR_st_GridCell*>(MEM_fn_pvAlloc(static_cast<uint32_t>(bytes)));
    std::memset(cell, 0, bytes);
    cell->ulColumn = column;
    cell->ulRow = row;
    cell->pstGrid = grid;
    cell->ucEmpty = 1;
    cell->ulLayerCount = layers;
    // Without a grid the centre stays at zero.
    if (grid) WOR_fn_vGridCellCentre(&cell->stCentre, grid, column, row);
    return cell;
}

bool WOR_fn_bReadGridItem(WOR_st_GridItem* item, ByteReader& data, ByteReader& keys) {
    WOR_st_GridItem it{};
    // Kinds 0 and 1 carry further values; other kinds end after these skips, which gives the
    // 9-byte minimum used to check item counts.
    it.ulKind = data.u8();
    data.skip(8);
    keys.skip(4);
    if (it.ulKind <= 1) {
        // The stream order differs from the field order: the first value goes to auwG[4], the
        // fourth to auwG[0]. Kind 0 stops after seven values, so auwG2[1] and auwG2[2] stay 0.
        uint16_t* const order[] = {&it.auwG[4], &it.auwG[5], &it.auwG[3], &it.auwG[0], &it.auwG[1],
                                   &it.auwG[2], &it.auwG2[0], &it.auwG2[1], &it.auwG2[2]};
        const int n = it.ulKind == 0 ? 7 : 9;
        for (int i = 0; i < n; ++i) *order[i] = data.u16();
        data.skip(4);
    }
    // A zero here is replaced by 100, also for kinds that read no values.
    if (it.auwG2[0] == 0) it.auwG2[0] = 100;
    if (!data.ok() || !keys.ok()) return false;
    *item = it;
    return true;
}

// Fills the box and the items of a cell made earlier. The result is true only when at least one
// item was read, so false covers both a damaged record and one without items.
bool WOR_fn_bReadGridCell(WOR_st_GridCell* cell, const MATH_st_Vector* origin, uint32_t layers, ByteReader& data,
                          ByteReader& keys) {
    // The item arrays were allocated for ulLayerCount layers, so a larger count would write past
    // the end of the cell.
    if (layers > WOR_k_GridMaxLayers || layers != cell->ulLayerCount) {
        DBG_fn_vError("Grid cell: %u layers for a cell made for %u\n", layers, cell->ulLayerCount);
        return false;
    }
    float f[6];
    for (float& v : f) v = data.f32();
    if (!data.ok()) {
        DBG_fn_vError("Grid cell: the box is cut short\n");
        return false;
    }
    const MATH_st_Vector o = origin ? *origin : MATH_st_Vector{0.0f, 0.0f, 0.0f};
    // The box is stored relative to the origin passed in; a null origin adds nothing.
    cell->stBoxMin = {f[0] + o.x, f[1] + o.y, f[2] + o.z};
    cell->stBoxMax = {f[3] + o.x, f[4] + o.y, f[5] + o.z};
    cell->stBoxCentre = {(cell->stBoxMin.x + cell->stBoxMax.x) * 0.5f, (cell->stBoxMin.y + cell->stBoxMax.y) * 0.5f,
                         (cell->stBoxMin.z + cell->stBoxMax.z) * 0.5f};
    bool any = false;
    for (uint32_t l = 0; l < layers; ++l) {
        // The count is checked before memory is reserved for it: with 90 data bytes left, at most
        // 10 items are accepted, and 40 key bytes must be left for them.
        const uint32_t n = data.u32();
        // Every item takes at least its kind and 8 bytes, and one key.
        if (!data.ok() || n > data.remaining() / gc_k_MinItemBytes || n > keys.remaining() / 4) {
            DBG_fn_vError("Grid cell (%u, %u): layer %u claims %u items the record cannot hold\n", cell->ulColumn,
                          cell->ulRow, l, n);
            gc_EmptyCell(cell, layers);
            return false;
        }
        if (n == 0) continue;
        WOR_st_GridItemArray* a = &cell->astItems[l];
        WOR_fn_vResizeGridItems(a, n);
        for (uint32_t i = 0; i < n; ++i) {
            if (!WOR_fn_bReadGridItem(WOR_fn_pGridItem(a, i), data, keys)) {
                DBG_fn_vError("Grid cell (%u, %u): item %u of layer %u is cut short\n", cell->ulColumn, cell->ulRow,
                              i, l);
                gc_EmptyCell(cell, layers);
                return false;
            }
        }
        cell->ucEmpty = 0;
        any = true;
    }
    return any;
}

void WOR_fn_vFreeGridCell(uint32_t layers, WOR_st_GridCell* cell) {
    if (!cell) return;
    // The smaller of both counts is used, so the loop stays inside the arrays the cell really has.
    const uint32_t n = layers < cell->ulLayerCount ? layers : cell->ulLayerCount;
    for (uint32_t l = 0; l < n; ++l) WOR_fn_vFreeGridItems(&cell->astItems[l]);
    MEM_fn_vFree(cell);
}

bool WOR_fn_bGridBoxesOverlap(const GEO_st_Box* a, const GEO_st_Box* b) { return GEO_fn_bBoxesOverlap(a, b); }

// ---- Item arrays -----------------------------------------------------------------------
WOR_st_GridItem* WOR_fn_pGridItem(WOR_st_GridItemArray* array, uint32_t i) { return array->pstData + i; }

// Can grow or shrink the storage, but leaves it alone when the present items would not fit the new
// capacity. Zero is different: it frees the storage and drops the items.
void WOR_fn_vSetGridItemCapacity(WOR_st_GridItemArray* array, uint32_t n) {
    if (n == 0) {
        WOR_fn_vFreeGridItems(array);
        return;
    }
    const uint32_t capacity = gc_CapacityFor(n);
    if (capacity == array->ulCapacity || array->ulCount > capacity) return;
    const uint32_t bytes = capacity * static_cast<uint32_t>(sizeof(WOR_st_GridItem));
    array->pstData = static_cast<WOR_st_GridItem*>(array->pstData ? MEM_fn_pvRealloc(array->pstData, bytes)
                                                                  : MEM_fn_pvAlloc(bytes));
    array->ulCapacity = capacity;
}

void WOR_fn_vReserveGridItems(WOR_st_GridItemArray* array, uint32_t n) {
    if (array->ulCapacity < n) WOR_fn_vSetGridItemCapacity(array, n);
}

// Items added at the end are zeroed: going from 2 to 5 clears items 2, 3 and 4. Shrinking keeps
// the storage, even down to 0.
void WOR_fn_vResizeGridItems(WOR_st_GridItemArray* array, uint32_t n) {
    WOR_fn_vReserveGridItems(array, n);
    if (n > array->ulCount)
        std::memset(static_cast<void*>(array->pstData + array->ulCount), 0,
                    sizeof(WOR_st_GridItem) * (n - array->ulCount));
    array->ulCount = n;
}

void WOR_fn_vFreeGridItems(WOR_st_GridItemArray* array) {
    if (array->pstData) MEM_fn_vFree(array->pstData);
    array->pstData = nullptr;
    array->ulCapacity = 0;
    array->ulCount = 0;
}

// ---- Small records --------------------------------------------------------------------
bool WOR_fn_bReadSmallRecord(WOR_st_SmallRecord* record, ByteReader& data) {
    // Reading goes through a copy, and the caller's reader moves on only once the whole record is
    // there: 4 + 4 + 8 = 16 bytes, the length that WOR_fn_bSkipSmallRecord steps over.
    ByteReader r = data;
    const uint32_t value = r.u32();
    uint8_t bytes[4];
    for (uint8_t& b : bytes) b = r.u8();
    r.skip(8);
    if (!r.ok()) {
        DBG_fn_vError("Small world record: cut short\n");
        // Asking for one byte more than is left makes the caller's reader run out too, instead of
        // resting at the start of the broken record.
        data.skip(data.remaining() + 1);
        return false;
    }
    // Only the low 16 bits are kept: 0x00012345 becomes 0x2345.
    record->uwValue = static_cast<uint16_t>(value);
    std::memcpy(record->aucBytes, bytes, 4);
    data = r;
    return true;
}

bool WOR_fn_bSkipSmallRecord(ByteReader& data) { return data.skip(16); }

void** WOR_fn_pEntryField(WOR_st_FieldEntry* data, uint32_t i) { return &data[i].pvField; }

void WOR_fn_vRelocateEntryField(WOR_st_FieldEntry* entry) { MEM_fn_vRelocate(entry->pvField); }
