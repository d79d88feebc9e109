/*
 * Builds, reads, relocates and frees the cells of a vegetation grid and the counted layers their
 * instances belong to. A cell is one block, its head followed by one slot per layer, and a layer's
 * index in the object picks its slot. A layer starts zeroed with one reference, then takes its
 * fields and model requests from two parallel streams, one of data and one of keys. The loader
 * writes each model into the layer's own field, possibly later, so attaching and releasing both
 * depend on whether delivery has happened. Two global counters follow the live blocks.
 */
#include "engine/rendering/models/detail/VGT_Cell.h"

#include <cstring>

#include "engine/rendering/models/detail/GRO_Vegetation.h"
#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"

// Changes only when a block is made or freed; dropping one of several references to a layer leaves
// its count alone.
uint32_t VGT_g_ulLiveCells;
uint32_t VGT_g_ulLiveLayers;

namespace {
// Where a model still on its way into a released layer is delivered instead.
GRO_st_Model* s_pstVgtCellDiscardedModel;

// Asks for a layer's model: a key that names another record is refused, so
// that no other record ends up read as one.
bool VgtCellRequestModel(uint32_t key, GRO_st_Model** slot) {
    *slot = nullptr;
    // The slot is already null here, so a refused key leaves no stale pointer behind.
    if (key == 0 || key == BIG_k_NoKey) return false;
    return LOA_fn_bRequestLoadAs(key, GRO_C_ModelType, LOA_k_AddReference, 0, reinterpret_cast<void**>(slot));
}

// The slot lies inside a layer about to be freed. A delivery still pending would write into that
// freed block, which is why its target address is moved first.
void VgtCellForgetSlot(GRO_st_Model** slot, bool requested) {
    if (*slot) {
        GRO_fn_vReleaseModel(*slot);
        *slot = nullptr;
    } else if (requested) {
        // Asked for and not delivered yet: the delivery goes elsewhere.
        LOA_fn_vMoveResultAddresses(slot, sizeof(*slot), &s_pstVgtCellDiscardedModel);
    }
}
}  // namespace

// ---- Cells -----------------------------------------------------------------------------

VGT_st_Cell* VGT_fn_poNewCell(const MATH_st_Vector*, uint32_t ulColumn, uint32_t ulRow, uint32_t ulLayerCount) {
    // Widening the count to size_t before the multiplication keeps the product from wrapping at 32
    // bits.
    const size_t size = sizeof(VGT_st_Cell) + size_t(ulLayerCount) * sizeof(VGT_st_CellSlot);
    auto* c = static_cast<VGT_st_Cell*>(MEM_fn_pvAlloc(size));
    std::memset(static_cast<void*>(c), 0, size);
    c->m_ulColumn = ulColumn;
    c->m_ulRow = ulRow;
    GEO_fn_vResetBox(&c->m_stBox);
    c->m_ulLayerCount = ulLayerCount;
    for (uint32_t i = 0; i < ulLayerCount; ++i) c->pstSlots()[i].ucLevel = VGT_k_NoLevel;
    ++VGT_g_ulLiveCells;
    return c;
}

void VGT_fn_vFreeCell(uint32_t ulLayerCount, VGT_st_Cell* pstCell) {
    if (!pstCell) return;
    // The smaller count bounds the loop: a caller's 5 against a cell of 3 slots stops after 3,
    // inside the block.
    for (uint32_t i = 0; i < ulLayerCount && i < pstCell->m_ulLayerCount; ++i)
        BAS_fn_vFreeArray(&pstCell->pstSlots()[i].stInstances);
    MEM_fn_vFree(pstCell);
    --VGT_g_ulLiveCells;
}

void VGT_fn_vReadCell(VGT_st_Cell* pstCell, const MATH_st_Vector* pstOrigin, ByteReader* pIn) {
    // A record cut short leaves the cell's box as it was instead of half filled.
    if (!pIn->has(VGT_k_CellRecordSize)) {
        pIn->skip(VGT_k_CellRecordSize);
        return;
    }
    GEO_st_Box box;
    // Stored corners are relative to the origin: a stored x of 2 with an origin x of 100 gives
    // 102. One read per statement fixes the stream order, minimum before maximum.
    box.stMin.x = pIn->f32() + pstOrigin->x;
    box.stMin.y = pIn->f32() + pstOrigin->y;
    box.stMin.z = pIn->f32() + pstOrigin->z;
    box.stMax.x = pIn->f32() + pstOrigin->x;
    box.stMax.y = pIn->f32() + pstOrigin->y;
    box.stMax.z = pIn->f32() + pstOrigin->z;
    pstCell->m_stBox = box;
}

void VGT_fn_vRelocateCell(VGT_st_Cell* pstCell) {
    // Pointers must be translated once only, so a refused start leaves the slots' arrays
    // untouched.
    if (!pstCell || !MEM_fn_bBeginRelocation(pstCell)) return;
    for (uint32_t i = 0; i < pstCell->m_ulLayerCount; ++i) BAS_fn_vRelocateArray(&pstCell->pstSlots()[i].stInstances);
}

// ---- Layers ----------------------------------------------------------------------------

VGT_st_Layer* VGT_fn_pstNewLayer(uint32_t ulIndex) {
    auto* l = static_cast<VGT_st_Layer*>(MEM_fn_pvAlloc(sizeof(VGT_st_Layer)));
    std::memset(static_cast<void*>(l), 0, sizeof(*l));
    l->m_uwReferenceCount = 1;
    l->m_ulIndex = ulIndex;
    l->m_ucOne = 1;
    l->m_fSizeFactor = 1.0f;
    ++VGT_g_ulLiveLayers;
    return l;
}

// Must consume exactly what VGT_fn_vReadLayer does, or later layers read from the wrong place. The
// kind decides whether one key or two are passed over.
bool VGT_fn_bSkipLayer(ByteReader* pIn, ByteReader* pKeys) {
    const uint8_t kind = pIn->u8();
    pIn->u32();
    pKeys->u32();
    if (kind & VGT_k_LayerTwoModels) pKeys->u32();
    return pIn->ok() && pKeys->ok();
}

void VGT_fn_vReadLayer(VGT_st_Layer* pstLayer, ByteReader* pIn, ByteReader* pKeys) {
    const uint8_t kind = pIn->u8();
    const uint32_t word = pIn->u32();
    const uint32_t key = pKeys->u32();
    // Without a second model the key becomes BIG_k_NoKey, which VgtCellRequestModel refuses, so
    // bit 2 stays clear.
    const uint32_t second = (kind & VGT_k_LayerTwoModels) ? pKeys->u32() : BIG_k_NoKey;
    // Checked before any field is written, so a short stream leaves the layer as it was and
    // requests nothing.
    if (!pIn->ok() || !pKeys->ok()) return;
    pstLayer->m_ucKind = kind;
    pstLayer->m_ulWord = word;
    // Keeps the low half of the word: 0x00030005 gives 0x0005.
    pstLayer->m_uwChannelMask = static_cast<uint16_t>(word & 0xFFFFu);
    // The bit remembers the request, since a null slot alone can't tell a pending model from none.
    if (VgtCellRequestModel(key, &pstLayer->m_pstGraphicData)) pstLayer->m_ucRequested |= 1u;
    if (VgtCellRequestModel(second, &pstLayer->m_pstSecondData)) pstLayer->m_ucRequested |= 2u;
}

void VGT_fn_vAttachLayer(VGT_st_Layer* pstLayer, GRO_st_VegetationObject* pstObject, uint32_t ulMaxInstances) {
    if (!pstObject || pstLayer->m_pstBatch) return;
    GRO_st_VegetationBatch* batch =
        GRO_fn_pstNewVegetationBatch(pstLayer->m_pstGraphicData, 0, nullptr, ulMaxInstances, 1, 0, 0, 0xFFFF);
    // The batch index is the layer's place in the object: the cells keep
    // one instance slot per layer in that order.
    GRO_fn_vAddVegetationBatch(pstObject, batch);
    // Counts the layer's own pointer, given back in VGT_fn_vReleaseLayer.
    ++batch->m_uwReferenceCount;
    pstLayer->m_pstBatch = batch;
}

bool VGT_fn_bIsLayerLarge(const VGT_st_Layer* pstLayer) {
    const GRO_st_Model* m = pstLayer->m_pstGraphicData;
    // False until the model is delivered, or when it has no float table; a first value of exactly
    // 1.0 counts as large.
    return m && m->m_pstFloatTable && m->m_pstFloatTable->m_afValues[0] >= 1.0f;
}

void VGT_fn_vReleaseLayer(VGT_st_Layer* pstLayer) {
    if (!pstLayer) return;
    // With two holders, the first call only lowers the count to 1 and the second frees everything.
    if (pstLayer->m_uwReferenceCount > 1) {
        --pstLayer->m_uwReferenceCount;
        return;
    }
    VgtCellForgetSlot(&pstLayer->m_pstGraphicData, pstLayer->m_ucRequested & 1u);
    VgtCellForgetSlot(&pstLayer->m_pstSecondData, pstLayer->m_ucRequested & 2u);
    GRO_fn_vReleaseVegetationBatch(pstLayer->m_pstBatch);
    BAS_fn_vFreeArray(&pstLayer->m_stDrawList);
    BAS_fn_vFreeArray(&pstLayer->m_stInteractors);
    MEM_fn_vFree(pstLayer);
    --VGT_g_ulLiveLayers;
}

void VGT_fn_vRelocateLayer(VGT_st_Layer* pstLayer) {
    if (!pstLayer || !MEM_fn_bBeginRelocation(pstLayer)) return;
    GRO_fn_vRelocateModelRef(&pstLayer->m_pstGraphicData);
    GRO_fn_vRelocateModelRef(&pstLayer->m_pstSecondData);
    // The batch is translated with the object that holds it.
    MEM_fn_vRelocate(pstLayer->m_pstBatch);
    BAS_fn_vRelocateArray(&pstLayer->m_stDrawList);
    BAS_fn_vRelocateArray(&pstLayer->m_stInteractors);
}
