// The loaders of models (type 7668) and vertex colour streams (type 23299).
// A model record is walked twice: the first walk checks every count against
// the data and the key list, the second creates the model and requests its
// meshes, materials, linked model and skeleton. So a damaged record gives no
// model and takes no reference.
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/rendering/models/detail/GRO_ModelElement.h"
#include "engine/rendering/models/detail/GRO_Skeleton.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

constexpr uint32_t GroModelLoadFlagLinked = 0x4u;
constexpr uint32_t GroModelLoadFlagFloats = 0x1u;
constexpr uint32_t GroModelLoadFlagWeights = 0x2u;

#define GRO_MODEL_REFUSE(...)                                        \
    do {                                                             \
        DBG_fn_vError("model: the record is refused: " __VA_ARGS__); \
        return nullptr;                                              \
    } while (0)

struct GroModelLoadKeys {
    ByteReader m_stReader;
    uint32_t m_ulLeft;
    uint32_t take() {
        if (!m_ulLeft) return BIG_k_NoKey;
        --m_ulLeft;
        return m_stReader.u32();
    }
};

// Whether the bigfile holds a key as a record of the type (a key it lacks
// is refused at once by the loader).
bool GroModelLoadKnown(uint32_t ulKey, uint16_t uwType) {
    return ulKey != BIG_k_NoKey && BIG_g_pstReader && BIG_fn_uwGetEntryType(ulKey) == uwType;
}

// A counted request for a record of one type: a key that names a record of
// another type is refused like a missing key (still counted by an open load
// group), so that, say, a model never lands in a mesh field.
bool GroModelLoadRequest(uint32_t ulKey, uint16_t uwType, uintptr_t ulUser, void** ppvDestination) {
    return LOA_fn_bRequestLoadAs(ulKey, uwType, LOA_k_AddReference, ulUser, ppvDestination);
}

// Head of a record: the counts the two walks share.
struct GroModelLoadHead {
    uint8_t m_ucElements;
    uint32_t m_ulFileFlags;
    uint8_t m_ucFloatCount;
    uint8_t m_ucWeightCount;
    uint16_t m_uwLodCount;
    uint32_t m_ulRows;
};

bool GroModelLoadReadHead(ByteReader& data, GroModelLoadHead* h) {
    uint8_t c = data.u8();
    h->m_ulFileFlags = 0;
    if (c & 0x80) {
        h->m_ulFileFlags = data.u32();
        c &= 0x7F;
    }
    h->m_ucElements = c;
    h->m_ucFloatCount = 0;
    h->m_ucWeightCount = 0;
    if (h->m_ulFileFlags & GroModelLoadFlagFloats) {
        h->m_ucFloatCount = data.u8();
        data.skip(size_t(h->m_ucFloatCount) * 4);
    }
    if (h->m_ulFileFlags & GroModelLoadFlagWeights) {
        h->m_ucWeightCount = data.u8();
        data.skip(size_t(h->m_ucWeightCount) * 8);
    }
    h->m_uwLodCount = data.u16();
    data.skip(size_t(h->m_uwLodCount) * 8);
    h->m_ulRows = h->m_uwLodCount ? h->m_uwLodCount : 1;
    return data.ok();
}

// The checking walk of the element records: true when they fit the data and
// the keys; *pulRequests receives the element requests the second walk makes.
bool GroModelLoadCheckElements(ByteReader data, GroModelLoadKeys keys, const GroModelLoadHead& h,
                               uint32_t* pulRequests) {
    uint32_t requests = 0;
    for (uint32_t i = 0; i < h.m_ulRows * h.m_ucElements; ++i) {
        const uint32_t mesh = keys.take();
        const uint8_t n = data.u8();
        const uint8_t flags = data.u8();
        const uint32_t marker = (flags & GRO_C_ElementVariantsInFile) ? data.u32() : 0;
        const uint8_t r = marker ? data.u8() : 0;
        if (!data.ok()) return false;
        const uint32_t elementKeys = n + uint32_t(r) * n;
        if (keys.m_ulLeft < elementKeys) return false;
        // An element whose mesh the bigfile lacks is dropped: its keys are passed over.
        if (GroModelLoadKnown(mesh, GRO_C_MeshType)) {
            requests += 1 + elementKeys;
        } else {
            ++requests;
            if (mesh != BIG_k_NoKey)
                DBG_fn_vError("model: element %u: its mesh %08X is not in the bigfile (or not a mesh); the element is "
                              "dropped\n",
                              i, mesh);
        }
        for (uint32_t k = 0; k < elementKeys; ++k) keys.take();
    }
    *pulRequests = requests;
    return true;
}

void GroModelLoadRequestMaterial(uint32_t ulKey, MAT_st_Material** ppstDestination, bool bDefault) {
    if (GroModelLoadRequest(ulKey, MAT_C_TypeMaterial, 0, reinterpret_cast<void**>(ppstDestination))) return;
    *ppstDestination = nullptr;
    if (bDefault && MAT_g_pstDefaultMaterial) {
        ++MAT_g_pstDefaultMaterial->m_uwRefCount;
        *ppstDestination = MAT_g_pstDefaultMaterial;
    }
}

// Reads one element record into a place of the grid; true when the place is
// taken (its mesh is known to the bigfile).
bool GRO_fn_bReadModelElement(GRO_st_ModelElement* pstElement, ByteReader* pstData, GroModelLoadKeys* pstKeys) {
    GroModelLoadKeys& keys = *pstKeys;
    const uint32_t meshKey = keys.take();
    const uint8_t n = pstData->u8();
    const uint8_t flags = pstData->u8();
    const uint32_t marker = (flags & GRO_C_ElementVariantsInFile) ? pstData->u32() : 0;
    const uint8_t r = marker ? pstData->u8() : 0;
    const uint32_t elementKeys = n + uint32_t(r) * n;
    if (!GroModelLoadKnown(meshKey, GRO_C_MeshType)) {
        LOA_fn_bRequestLoad(BIG_k_NoKey, LOA_k_AddReference, 0, nullptr);   // counted by the open group
        for (uint32_t k = 0; k < elementKeys; ++k) keys.take();
        return false;
    }
    // What a dropped element left in this place is let go before it is reused.
    GRO_fn_vClearModelElement(pstElement);
    pstElement->m_ucFlags = flags;
    const bool accepted =
        GroModelLoadRequest(meshKey, GRO_C_MeshType, 0, reinterpret_cast<void**>(&pstElement->m_pstMesh));
    GFX_fn_vSetElementMaterialCount(pstElement, n);
    for (uint32_t i = 0; i < n; ++i) GroModelLoadRequestMaterial(keys.take(), &pstElement->m_ppstSlots[i], true);
    if (r) {
        GFX_fn_vSetElementVariantCount(pstElement, r);
        for (uint32_t i = 0; i < uint32_t(r) * n; ++i)
            GroModelLoadRequestMaterial(keys.take(), &pstElement->m_ppstVariants[i], false);
    }
    // A mesh refused after the check (no request could be queued) still
    // takes the place: the element keeps a null mesh and loses its slots
    // when the model completes, after every request has delivered.
    (void)accepted;
    return true;
}

}  // namespace

void* GRO_fn_lLoadModel(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, GRO_C_ModelType, "model", LOA_k_RecordView);
    if (!record.ok()) return nullptr;
    const uint32_t keyCount = record.keyCount();
    GroModelLoadKeys keys{record.keys(), keyCount};
    ByteReader& data = record.data();

    // Checking walk.
    GroModelLoadHead h;
    ByteReader check = data;
    if (!GroModelLoadReadHead(check, &h)) GRO_MODEL_REFUSE("its head runs past its data\n");
    if (h.m_ucElements * h.m_ulRows > 255)
        GRO_MODEL_REFUSE("%u elements in %u rows pass 255\n", unsigned(h.m_ucElements), unsigned(h.m_ulRows));
    if (h.m_ucFloatCount > GRO_C_FloatTableSize) GRO_MODEL_REFUSE("%u float values (at most 128)\n", unsigned(h.m_ucFloatCount));
    GroModelLoadKeys checkKeys = keys;
    const uint32_t linkedKeys = (h.m_ulFileFlags & GroModelLoadFlagLinked) ? 1 : 0;
    if (checkKeys.m_ulLeft < linkedKeys + 1) GRO_MODEL_REFUSE("%u keys are too few\n", keyCount);
    checkKeys.m_ulLeft -= 1;   // the skeleton key, last of the list
    for (uint32_t i = 0; i < linkedKeys; ++i) checkKeys.take();
    uint32_t requests = 0;
    if (!GroModelLoadCheckElements(check, checkKeys, h, &requests))
        GRO_MODEL_REFUSE("its elements run past its data or its keys\n");

    // Creating walk. The skeleton key is the last of the list.
    ByteReader lastKey(record.bytes(), record.size());
    lastKey.skip(size_t(keyCount) * 4);
    const uint32_t skeletonKey = lastKey.u32();
    keys.m_ulLeft = keyCount - 1;
    ByteReader head = data;
    head.u8();
    if (h.m_ulFileFlags) head.u32();
    uint32_t linkedKey = linkedKeys ? keys.take() : BIG_k_NoKey;
    // A model linked to itself would load itself again without end.
    if (linkedKey != BIG_k_NoKey && BIG_g_pstReader && lEntry >= 0 &&
        uint32_t(lEntry) < BIG_g_pstReader->m_ulEntryCount && BIG_g_pstReader->m_pstEntries[lEntry].m_ulKey == linkedKey) {
        DBG_fn_vError("model: key %08X links to itself; the link is dropped\n", linkedKey);
        linkedKey = BIG_k_NoKey;
    }
    GRO_st_FloatTable* floats = nullptr;
    if (h.m_ulFileFlags & GroModelLoadFlagFloats) {
        head.u8();
        floats = GRO_fn_pstCreateFloatTable();
        std::memset(floats->m_afValues, 0, sizeof(floats->m_afValues));
        for (uint32_t i = 0; i < h.m_ucFloatCount; ++i) floats->m_afValues[i] = head.f32();
    }
    GRO_st_Model* m = GRO_fn_pstCreateModel(h.m_ucElements, static_cast<uint8_t>(h.m_ulRows));
    if (h.m_ulFileFlags & GroModelLoadFlagWeights) {
        head.u8();
        for (uint32_t i = 0; i < h.m_ucWeightCount; ++i) {
            auto* w = static_cast<GRO_st_NodeWeight*>(BAS_fn_pAppendRaw(&m->m_stNodeWeights, sizeof(GRO_st_NodeWeight)));
            w->m_ulNode = head.u32();
            w->m_fWeight = head.f32();
            w->m_fNormalised = 0.0f;
        }
        GRO_fn_vNormaliseNodeWeights(&m->m_stNodeWeights);
    }
    head.u16();
    if (h.m_uwLodCount) {
        BAS_fn_vSetCapacityRaw(&m->m_stLodTable, sizeof(GRO_st_LodEntry), h.m_uwLodCount);
        for (uint32_t i = 0; i < h.m_uwLodCount; ++i) {
            auto* e = static_cast<GRO_st_LodEntry*>(BAS_fn_pAppendRaw(&m->m_stLodTable, sizeof(GRO_st_LodEntry)));
            e->m_fDistance = head.f32();
            e->m_fSecond = head.f32();
        }
    }
    GRO_fn_vSetModelFloatTable(m, floats);

    if (requests) LOA_fn_vSetGroupCallback(int32_t(requests), GRO_fn_vCompleteModel, reinterpret_cast<uintptr_t>(m), 0, 0, 0);
    const uint32_t c = h.m_ucElements;
    for (uint32_t row = 0; row < h.m_ulRows; ++row) {
        uint32_t cursor = 0;   // never ahead of the column
        for (uint32_t col = 0; col < c; ++col)
            if (GRO_fn_bReadModelElement(&m->pstElements()[row * c + cursor], &head, &keys)) ++cursor;
    }
    if (!requests) GRO_fn_vCompleteModel(reinterpret_cast<uintptr_t>(m), 0, 0, 0);

    if (!GroModelLoadRequest(linkedKey, GRO_C_ModelType, reinterpret_cast<uintptr_t>(m),
                             reinterpret_cast<void**>(&m->m_pstLinkedModel)))
        m->m_pstLinkedModel = nullptr;
    if (skeletonKey != BIG_k_NoKey) {
        if (!(h.m_ulFileFlags & GroModelLoadFlagWeights))
            LOA_fn_vSetGroupCallback(1, GRO_fn_vCompleteModelSkeleton, reinterpret_cast<uintptr_t>(m), 0, 0, 0);
        GroModelLoadRequest(skeletonKey, GRO_C_SkeletonType, 0, reinterpret_cast<void**>(&m->m_pstSkeleton));
    }
    // The skeleton key, last of the list, was read apart from the others.
    LOA_fn_vRecordReadAs(record, head.ok() ? head.offset() : data.size(), keyCount - keys.m_ulLeft);
    return m;
}

void* GRO_fn_lLoadColorStream(int32_t lEntry, const LOA_st_LoadContext&) {
    LOA_cl_Record opened =
        LOA_fn_oOpenRecord(lEntry, GRO_C_ColorStreamType, "colour stream", LOA_k_RecordView);
    if (!opened.ok()) return nullptr;
    ByteReader& record = opened.data();
    const uint16_t count = record.u16();
    if (!record.ok() || !record.has(size_t(count) * 4)) {
        DBG_fn_vError("colour stream: the record is refused: %u values run past its data\n", unsigned(count));
        return nullptr;
    }
    GDRV_st_BufferHandle* h = GDRV_fn_pstCreateVertexBuffer(uint32_t(count) * 4, 0);
    if (!h) return nullptr;
    IDirect3DVertexBuffer9* vb = GDRV_fn_pVertexBuffer(h);
    void* p = nullptr;
    if (vb && count && SUCCEEDED(vb->Lock(0, 0, &p, D3DLOCK_NOSYSLOCK)) && p) {
        record.bytes(p, size_t(count) * 4);
        vb->Unlock();
    }
    return h;
}
