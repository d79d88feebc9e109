// Field and set records: creation, the two loaders, release and relocation.
#include "engine/rendering/vegetation/VGT_Field.h"

#include <cstring>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/records/world/WOR_Record.h"

uint32_t VGT_g_ulLiveFields;
uint32_t VGT_g_ulLiveSets;

namespace {

// Versions that change the format.
constexpr uint32_t kVgtFieldFirstVersion = 48;
constexpr uint32_t kVgtFieldCellTableVersion = 49;
constexpr uint32_t kVgtFieldColumnStrideVersion = 50;
// Version 48 made every cell with this many slots, whatever the layer count.
constexpr uint32_t kVgtFieldOldCellLayers = 50;
// Stored values that stand for the defaults.
constexpr float kVgtFieldStoredDefault0 = 0.0f;
constexpr float kVgtFieldStoredDefault = 100.0f;

// Where field deliveries into a released set go, a block at a time.
constexpr uint32_t kVgtFieldDiscardSlots = 256;
VGT_st_Field* s_apstVgtFieldDiscarded[kVgtFieldDiscardSlots];

struct VgtFieldHeader {
    uint32_t version;
    MATH_st_Vector origin;
    uint32_t columns;
    uint32_t rows;
    uint32_t cellSize;
    float distances[4];
    uint32_t interactors;
    uint32_t layerCount;
};

// Reads the fixed part behind the version; the reader fails when it is cut short.
void VgtFieldReadHeader(ByteReader* in, VgtFieldHeader* h) {
    h->origin.x = in->f32();
    h->origin.y = in->f32();
    h->origin.z = in->f32();
    h->columns = in->u32();
    h->rows = in->u32();
    in->skip(4);
    h->cellSize = in->u32();
    in->skip(4);
    h->distances[0] = in->f32();
    in->skip(4 + 5);
    for (int i = 1; i < 4; ++i) h->distances[i] = in->f32();
    in->skip(2);
    h->interactors = in->u32();
    h->layerCount = in->u32();
    in->skip(4);
}

// Whether the record behind the version is all there: header, layers (with
// their keys), the cell table and one cell record per grid place.
bool VgtFieldFits(ByteReader in, ByteReader keys, uint32_t version, const char** why) {
    VgtFieldHeader h{};
    VgtFieldReadHeader(&in, &h);
    if (!in.ok()) {
        *why = "header cut short";
        return false;
    }
    if (h.layerCount > in.remaining() / VGT_k_LayerRecordSize) {
        *why = "layer count past the entry";
        return false;
    }
    for (uint32_t i = 0; i < h.layerCount; ++i) {
        if (!VGT_fn_bSkipLayer(&in, &keys)) {
            *why = "layers past the entry or its keys";
            return false;
        }
    }
    const uint64_t places = uint64_t(h.columns) * uint64_t(h.rows);
    const uint64_t perPlace = VGT_k_CellRecordSize + (version >= kVgtFieldCellTableVersion ? 1u : 0u);
    if (places > in.remaining() / perPlace) {
        *why = "grid and cell table past the entry";
        return false;
    }
    return true;
}

// The grid place of stored cell i: versions 48 and 49 stored the grid with
// the row count as stride.
void VgtFieldPlace(uint32_t version, const VGT_st_Field* f, uint32_t i, uint32_t* column, uint32_t* row) {
    const uint32_t stride = version < kVgtFieldColumnStrideVersion ? f->m_ulRows : f->m_ulColumns;
    *column = i % stride;
    *row = i / stride;
}

void VgtFieldBuild(VGT_st_Field* f, ByteReader* in, ByteReader* keys, uint32_t version,
                   const MATH_st_Vector* offset) {
    VgtFieldHeader h{};
    VgtFieldReadHeader(in, &h);
    f->m_stOrigin = h.origin;
    if (offset) {
        f->m_stOrigin.x += offset->x;
        f->m_stOrigin.y += offset->y;
        f->m_stOrigin.z += offset->z;
    }
    f->m_ulColumns = h.columns;
    f->m_ulRows = h.rows;
    f->m_ulCellSize = h.cellSize;
    f->m_afDistances[0] = h.distances[0] == kVgtFieldStoredDefault0 ? VGT_k_DefaultDistances[0] : h.distances[0];
    for (int i = 1; i < 4; ++i)
        f->m_afDistances[i] = h.distances[i] == kVgtFieldStoredDefault ? VGT_k_DefaultDistances[i] : h.distances[i];
    f->m_ulInteractorsPerLayer = h.interactors == 1 ? VGT_k_DefaultInteractorsPerLayer : h.interactors;

    BAS_fn_vSetCapacity(&f->m_stLayers, h.layerCount);
    for (uint32_t i = 0; i < h.layerCount; ++i) {
        VGT_st_Layer* layer = VGT_fn_pstNewLayer(i);
        VGT_fn_vReadLayer(layer, in, keys);
        BAS_fn_ulPushValue(&f->m_stLayers, &layer);
    }

    const uint32_t places = h.columns * h.rows;   // checked against the entry: no overflow
    const uint8_t* table = version >= kVgtFieldCellTableVersion ? in->view(places) : nullptr;
    f->m_ulCellLayerCount = version < kVgtFieldCellTableVersion ? kVgtFieldOldCellLayers : h.layerCount;
    BAS_fn_vSetCapacity(&f->m_stCells, places);
    BAS_fn_vSetCount(&f->m_stCells, places);
    if (places) std::memset(f->m_stCells.m_pvData, 0, size_t(places) * sizeof(VGT_st_Cell*));
    for (uint32_t i = 0; i < places; ++i) {
        uint32_t column = 0, row = 0;
        VgtFieldPlace(version, f, i, &column, &row);
        VGT_st_Cell* cell = VGT_fn_poNewCell(&f->m_stOrigin, column, row, f->m_ulCellLayerCount);
        VGT_fn_vReadCell(cell, &f->m_stOrigin, in);
        // Absent cells, and cells of the old layout that fall outside the grid, go.
        if ((table && table[i] != 0) || column >= h.columns || row >= h.rows) {
            VGT_fn_vFreeCell(f->m_ulCellLayerCount, cell);
            continue;
        }
        *BAS_fn_pGetElement(&f->m_stCells, row * h.columns + column) = cell;
    }

    GRO_st_VegetationObject* g = f->m_pstGraphicObject;
    g->m_stOrigin = f->m_stOrigin;
    g->m_ulColumns = f->m_ulColumns;
    g->m_ulRows = f->m_ulRows;
    g->m_ulCellSize = f->m_ulCellSize;
    g->m_fCellSize = float(f->m_ulCellSize);
    // The draw's reference position.
    g->m_afValues[3] = f->m_stOrigin.x;
    g->m_afValues[4] = f->m_stOrigin.y;
    g->m_afValues[5] = f->m_stOrigin.z;
}

void VgtFieldForget(void* record) {
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(record, BIG_g_pstReader);
}

}  // namespace

// ---- Records -----------------------------------------------------------------------------

VGT_st_Field* VGT_fn_pstNewField() {
    auto* f = static_cast<VGT_st_Field*>(MEM_fn_pvAlloc(sizeof(VGT_st_Field)));
    std::memset(static_cast<void*>(f), 0, sizeof(*f));
    f->m_pstGraphicObject = GRO_fn_pstNewVegetationObject();
    GRO_fn_vAddGraphicObjectRef(f->m_pstGraphicObject);
    f->m_lVisibleRadius = VGT_k_DefaultVisibleRadius;
    for (int i = 0; i < 4; ++i) f->m_afDistances[i] = VGT_k_DefaultDistances[i];
    f->m_lPreviousCameraCell = -1;
    f->m_ulInteractorsPerLayer = VGT_k_DefaultInteractorsPerLayer;
    GEO_fn_vResetBox(&f->m_stBounds);
    ++VGT_g_ulLiveFields;
    return f;
}

VGT_st_FieldSet* VGT_fn_pstNewFieldSet(uint8_t ucLoaded, uint8_t ucOwnsGraphicList) {
    auto* s = static_cast<VGT_st_FieldSet*>(MEM_fn_pvAlloc(sizeof(VGT_st_FieldSet)));
    std::memset(static_cast<void*>(s), 0, sizeof(*s));
    s->m_ucLoaded = ucLoaded;
    s->m_ucOwnsGraphicList = ucOwnsGraphicList;
    if (ucOwnsGraphicList) s->m_pstGraphicList = GRO_fn_pstNewVegetationList();
    ++VGT_g_ulLiveSets;
    return s;
}

// ---- Loaders ------------------------------------------------------------------------------

VGT_st_Field* VGT_fn_pstReadField(const LOA_cl_Record& roRecord, const MATH_st_Vector* pstOffset) {
    VGT_st_Field* f = VGT_fn_pstNewField();
    const uint32_t ulSize = roRecord.size();
    if (!roRecord.ok()) {
        // A key list past the entry is reported by the opening.
        if (roRecord.empty()) DBG_fn_vError("Vegetation field: the entry is empty\n");
        return f;
    }
    ByteReader keys = roRecord.keys();
    ByteReader in = roRecord.data();
    const uint32_t version = in.u32();
    if (!in.ok()) {
        DBG_fn_vError("Vegetation field: no version (%u bytes)\n", ulSize);
        return f;
    }
    if (version < kVgtFieldFirstVersion) return f;
    const char* why = "";
    if (!VgtFieldFits(in, keys, version, &why)) {
        DBG_fn_vError("Vegetation field: version %u refused: %s\n", version, why);
        return f;
    }
    VgtFieldBuild(f, &in, &keys, version, pstOffset);
    return f;
}

void* VGT_fn_poLoadField(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    // A copy: the requests made while reading may start reads into the buffer.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, VGT_k_FieldType, "Vegetation field", LOA_k_RecordCopy);
    if (record.empty()) return nullptr;
    const auto* world = roContext.object<const WOR_cl_World>();
    return VGT_fn_pstReadField(record, world ? &world->m_stWorldOffset : nullptr);
}

namespace {

// The set whose loader is asking for its fields: fields loaded already
// arrive at once, before the loader has registered the set's address.
VGT_st_FieldSet* s_pstVgtFieldSetBeingLoaded = nullptr;

// A world that loads a set takes it: once every field it asked for has
// arrived, the fields join the world's merged set. The set is found again by
// its key, so that a set released before its fields came is not touched.
void VgtFieldTakeLoadedSet(uintptr_t ulWorld, uintptr_t ulKey, uintptr_t ulSet, uintptr_t) {
    if (!BIG_g_pstReader) return;
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, static_cast<uint32_t>(ulKey));
    if (entry < 0) return;
    auto* set = static_cast<VGT_st_FieldSet*>(BIG_g_pstReader->m_pstEntries[entry].m_pvAddress);
    if (!set && reinterpret_cast<VGT_st_FieldSet*>(ulSet) == s_pstVgtFieldSetBeingLoaded)
        set = s_pstVgtFieldSetBeingLoaded;
    auto* world = reinterpret_cast<WOR_cl_World*>(ulWorld);
    if (!set || !world) return;
    VGT_fn_vMergeFieldSet(world, set);
    VGT_fn_vAttachFieldSet(world->m_pstVegetationSet);
}

}  // namespace

void* VGT_fn_poLoadFieldSet(int32_t lEntry, const LOA_st_LoadContext& roContext) {
    // A copy: the requests made while reading may start reads into the buffer.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, VGT_k_FieldSetType, "Vegetation set");
    if (!record.bytes()) return nullptr;
    // A set whose key list does not fit its entry is empty.
    VGT_st_FieldSet* set = VGT_fn_pstNewFieldSet(1, 1);
    if (!record.ok()) return set;
    const uint32_t keyCount = record.keyCount();
    ByteReader& keys = record.keys();
    ByteReader& in = record.data();
    in.skip(4);
    const uint32_t count = in.u32();
    if (!in.ok() || count > keyCount) {
        DBG_fn_vError("Vegetation set: %u fields for %u keys\n", count, keyCount);
        return set;
    }
    // Every slot exists before the first request: the array never moves
    // while deliveries may still come.
    BAS_fn_vSetCapacity(&set->m_stFields, count);
    BAS_fn_vSetCount(&set->m_stFields, count);
    if (count) std::memset(set->m_stFields.m_pvData, 0, size_t(count) * sizeof(VGT_st_Field*));
    // Only fields are asked for, so that no other record fills a slot.
    std::vector<uint32_t> fieldKeys(count, BIG_k_NoKey);
    int32_t asked = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = keys.u32();
        if (BIG_fn_uwGetEntryType(key) != VGT_k_FieldType) continue;
        fieldKeys[i] = key;
        ++asked;
    }
    // A set is taken by the world that loads it, once its fields are in.
    s_pstVgtFieldSetBeingLoaded = set;
    if (roContext.word())
        LOA_fn_vSetGroupCallback(asked, VgtFieldTakeLoadedSet, roContext.word(),
                                 BIG_g_pstReader->m_pstEntries[lEntry].m_ulKey, reinterpret_cast<uintptr_t>(set), 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (fieldKeys[i] == BIG_k_NoKey) continue;
        LOA_fn_bRequestLoad(fieldKeys[i], LOA_k_AddReference, roContext.word(),
                            reinterpret_cast<void**>(BAS_fn_pGetElement(&set->m_stFields, i)));
    }
    s_pstVgtFieldSetBeingLoaded = nullptr;
    return set;
}

void VGT_fn_vRegisterLoaders() {
    LOA_fn_lRegisterLoader(VGT_k_FieldSetType, VGT_fn_poLoadFieldSet);
    LOA_fn_lRegisterLoader(VGT_k_FieldType, VGT_fn_poLoadField);
}

// ---- References ----------------------------------------------------------------------------

void VGT_fn_vReleaseFieldSet(VGT_st_FieldSet* pstSet) {
    if (!pstSet) return;
    if (pstSet->m_uwReferenceCount > 1) {
        --pstSet->m_uwReferenceCount;
        return;
    }
    bool empty = false;
    for (uint32_t i = 0; i < pstSet->m_stFields.m_ulCount; ++i) {
        VGT_st_Field* f = *BAS_fn_pGetElement(&pstSet->m_stFields, i);
        if (f)
            VGT_fn_vReleaseField(f);
        else
            empty = true;
    }
    if (empty && pstSet->m_ucLoaded) {
        // A field still on its way goes to the discard slots, not into the freed array.
        auto* slots = static_cast<VGT_st_Field**>(pstSet->m_stFields.m_pvData);
        for (uint32_t at = 0; at < pstSet->m_stFields.m_ulCount; at += kVgtFieldDiscardSlots) {
            const uint32_t n = pstSet->m_stFields.m_ulCount - at < kVgtFieldDiscardSlots
                                   ? pstSet->m_stFields.m_ulCount - at
                                   : kVgtFieldDiscardSlots;
            LOA_fn_vMoveResultAddresses(slots + at, size_t(n) * sizeof(VGT_st_Field*), s_apstVgtFieldDiscarded);
        }
    }
    BAS_fn_vFreeArray(&pstSet->m_stFields);
    GRO_fn_vReleaseVegetationList(pstSet->m_pstGraphicList);
    if (pstSet->m_ucLoaded) VgtFieldForget(pstSet);
    MEM_fn_vFree(pstSet);
    --VGT_g_ulLiveSets;
}

void VGT_fn_vReleaseField(VGT_st_Field* pstField) {
    if (!pstField) return;
    if (pstField->m_uwReferenceCount > 1) {
        --pstField->m_uwReferenceCount;
        return;
    }
    GRO_fn_vReleaseGraphicObject(pstField->m_pstGraphicObject);
    for (uint32_t i = 0; i < pstField->m_stCells.m_ulCount; ++i)
        VGT_fn_vFreeCell(pstField->m_ulCellLayerCount, *BAS_fn_pGetElement(&pstField->m_stCells, i));
    for (uint32_t i = 0; i < pstField->m_stLayers.m_ulCount; ++i)
        VGT_fn_vReleaseLayer(*BAS_fn_pGetElement(&pstField->m_stLayers, i));
    BAS_fn_vFreeArray(&pstField->m_stCells);
    BAS_fn_vFreeArray(&pstField->m_stLayers);
    BAS_fn_vFreeArray(&pstField->m_stCandidates);
    BAS_fn_vFreeArray(&pstField->m_stSorted);
    VgtFieldForget(pstField);
    MEM_fn_vFree(pstField);
    --VGT_g_ulLiveFields;
}

// ---- Relocation steps ------------------------------------------------------------------------

void VGT_fn_vRelocateField(VGT_st_Field* pstField) {
    if (!pstField || !MEM_fn_bBeginRelocation(pstField)) return;
    GRO_fn_vRelocateGraphicObjectRef(&pstField->m_pstGraphicObject);
    MEM_fn_vRelocate(pstField->m_pstCameraCell);
    BAS_fn_vRelocateArray(&pstField->m_stLayers);
    for (uint32_t i = 0; i < pstField->m_stLayers.m_ulCount; ++i)
        if (VGT_st_Layer* l = *BAS_fn_pGetElement(&pstField->m_stLayers, i); MEM_fn_bShouldFollow(l))
            VGT_fn_vRelocateLayer(l);
    BAS_fn_vRelocateArray(&pstField->m_stCells);
    for (uint32_t i = 0; i < pstField->m_stCells.m_ulCount; ++i)
        if (VGT_st_Cell* c = *BAS_fn_pGetElement(&pstField->m_stCells, i); MEM_fn_bShouldFollow(c))
            VGT_fn_vRelocateCell(c);
    BAS_fn_vRelocateArray(&pstField->m_stCandidates);
    BAS_fn_vRelocateArray(&pstField->m_stSorted, &VGT_st_SortedInteractor::poObject);
}

void VGT_fn_vRelocateFieldSet(VGT_st_FieldSet* pstSet) {
    if (!pstSet || !MEM_fn_bBeginRelocation(pstSet)) return;
    BAS_fn_vRelocateArray(&pstSet->m_stFields);
    for (uint32_t i = 0; i < pstSet->m_stFields.m_ulCount; ++i)
        if (VGT_st_Field* f = *BAS_fn_pGetElement(&pstSet->m_stFields, i); MEM_fn_bShouldFollow(f))
            VGT_fn_vRelocateField(f);
    GRO_fn_vRelocateVegetationListRef(&pstSet->m_pstGraphicList);
}

void VGT_fn_vRelocateFieldSetRef(VGT_st_FieldSet** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField)) VGT_fn_vRelocateFieldSet(*ppstField);
}
