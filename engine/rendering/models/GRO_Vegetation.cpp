/*
 * Keeps the data for drawing vegetation by instancing. An object holds batches (a mesh with two
 * instance buffers), groups (a material with a vertex declaration) and draws, which tie one mesh
 * element to a batch and a group by index. Adding a batch creates its draws and finds or makes
 * their groups; later, each buffer swap copies the instances of the batch's cells, band after
 * band, into the buffer that has just become current. Objects, batches, groups and draws are
 * reference counted, while cells and sources are only borrowed. The relocation functions walk the
 * same tree and translate its pointers after memory has moved.
 */
#include "engine/rendering/models/detail/GRO_Vegetation.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Drawing.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/models/detail/GRO_Model.h"
#include "engine/rendering/models/detail/GRO_VegetationCopy.h"
#include "engine/rendering/models/detail/VGT_Cell.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/GEO.h"

// Counts objects, batches, groups and draws together. Lists are allocated another way and are not
// included.
uint32_t GRO_g_ulLiveGraphicObjects;

// The copy routines receive a cell's instances as bare bytes with no stride, so the structure and
// the constant have to agree.
static_assert(sizeof(VGT_st_Instance) == GRO_k_CellInstanceSize, "a cell's instance is 24 bytes");

namespace {
// Dynamic and write-only: the copy rewrites the whole buffer each time.
constexpr uint32_t kInstanceBufferFlags = 0x03;

// Asking early for what the copy of a cell reads: its slot of the batch's
// layer, and that slot's instances (the slot itself read by then).
void PrefetchSlot(const VGT_st_Cell* cell, uint32_t ulIndex) {
    if (cell && ulIndex < cell->m_ulLayerCount) __builtin_prefetch(&cell->pstSlots()[ulIndex]);
}
void PrefetchInstances(const VGT_st_Cell* cell, uint32_t ulIndex) {
    if (cell && ulIndex < cell->m_ulLayerCount) __builtin_prefetch(cell->pstSlots()[ulIndex].stInstances.m_pvData);
}

// The declaration bases whose instanced forms lie four slots on.
constexpr uint32_t kWideBases[] = {12, 18, 24};
// A source record: its layer (1 to 16) and its kind.
constexpr uint8_t kSourceAlways = 3;

// No constructor runs: an all-zero T must be a valid starting state. The reference count therefore
// starts at zero, and the first holder has to add its own.
template <class T>
T* NewZeroed() {
    auto* p = static_cast<T*>(MEM_fn_pvAlloc(sizeof(T)));
    std::memset(static_cast<void*>(p), 0, sizeof(T));
    ++GRO_g_ulLiveGraphicObjects;
    return p;
}

// The counterpart of NewZeroed. A block from any other allocation would throw the live count off.
void FreeCounted(void* p) {
    MEM_fn_vFree(p);
    --GRO_g_ulLiveGraphicObjects;
}

void AddMaterialRef(MAT_st_Material* m) {
    if (m) ++m->m_uwRefCount;
}

// The loop variable is a reference to the slot itself, so the slots end up null and a second call,
// such as the one at the start of buffer creation, finds nothing to release twice.
void ReleaseBuffers(GRO_st_VegetationBatch* b) {
    for (GDRV_st_BufferHandle*& buffer : b->m_apstBuffers) {
        GDRV_fn_vReleaseVertexBuffer(buffer);
        buffer = nullptr;
    }
}

// Device reset: the instance buffers live in the default pool, so they go
// before the reset and come back (empty) after it; the next copy fills them.
void BatchBeforeReset(void* pvBatch, void*) { ReleaseBuffers(static_cast<GRO_st_VegetationBatch*>(pvBatch)); }
void BatchAfterReset(void* pvBatch, void*) {
    GRO_fn_vCreateVegetationBatchBuffers(static_cast<GRO_st_VegetationBatch*>(pvBatch));
}

// The group holds one reference on its material, taken when it was initialised, and gives it back
// only when the last holder leaves.
void ReleaseGroup(GRO_st_VegetationGroup* g) {
    if (!g) return;
    if (g->m_uwReferenceCount > 1) {
        --g->m_uwReferenceCount;
        return;
    }
    MAT_fn_vReleaseMaterial(g->m_pstMaterial);
    FreeCounted(g);
}

// A draw stores batch and group as indices and holds no references, so only its own memory goes.
void ReleaseDraw(GRO_st_VegetationDraw* d) {
    if (!d) return;
    if (d->m_uwReferenceCount > 1) {
        --d->m_uwReferenceCount;
        return;
    }
    FreeCounted(d);
}

// The material of a mesh element: its slot in the model's first element's
// slot table, none when out of range; mode 1 uses the batch's own.
MAT_st_Material* ElementMaterial(const GRO_st_VegetationBatch* b, const GRO_st_MeshElement& e) {
    if (b->m_ulMode == 1) return b->m_pstMaterial;
    const GRO_st_Model* model = b->m_pstModel;
    if (!model || model->m_ucEntryCount == 0) return nullptr;
    // The batch takes its mesh from this same first model element, so the slot numbers in the mesh
    // match this table.
    const GRO_st_ModelElement& first = model->pstElements()[0];
    return e.m_ucMaterialSlot < first.m_ucSlotCount && first.m_ppstSlots ? first.m_ppstSlots[e.m_ucMaterialSlot]
                                                                         : nullptr;
}

// The field is translated first, because the material can only be reached through its new address.
void RelocateMaterialRef(MAT_st_Material** field) {
    MEM_fn_vRelocate(*field);
    if (MEM_fn_bShouldFollow(*field)) MAT_fn_vRelocateMaterial(*field);
}

// The caller has already translated the pointer to the batch itself. Here its fields are
// translated before anything is read through them.
void RelocateBatch(GRO_st_VegetationBatch* b) {
    if (!b || !MEM_fn_bBeginRelocation(b)) return;
    GRO_fn_vRelocateMeshRef(&b->m_pstMesh);
    GRO_fn_vRelocateModelRef(&b->m_pstModel);
    RelocateMaterialRef(&b->m_pstMaterial);
    BAS_fn_vRelocateArray(&b->m_stSources);
    for (GDRV_st_BufferHandle*& buffer : b->m_apstBuffers) GDRV_fn_vRelocateBufferRef(&buffer);
    // The cells belong to their field, which translates them itself.
    for (auto& band : b->m_astBandCells) BAS_fn_vRelocateArray(&band);
    BAS_fn_vRelocateArray(&b->m_stLights);
    // The driver translates its own reset-callback records.
}

// The material is the group's only pointer translated here.
void RelocateGroup(GRO_st_VegetationGroup* g) {
    if (!g || !MEM_fn_bBeginRelocation(g)) return;
    RelocateMaterialRef(&g->m_pstMaterial);
}
}  // namespace

// ---- Objects ------------------------------------------------------------------------------

GRO_st_VegetationObject* GRO_fn_vInitVegetationObject(GRO_st_VegetationObject* pstObject) {
    // Everything the object held is overwritten without being released, so this is for new memory
    // only. The non-zero defaults have to follow the clearing.
    std::memset(static_cast<void*>(pstObject), 0, sizeof(*pstObject));
    // A pixel shader level of 13 or more turns hardware instancing on; 12 leaves it off.
    pstObject->m_ucHardwareInstancing = SHD_fn_lPixelShaderLevel() >= 13 ? 1 : 0;
    pstObject->m_aucOnes[0] = pstObject->m_aucOnes[1] = 1;
    GEO_fn_vResetBox(&pstObject->m_stBounds);
    return pstObject;
}

GRO_st_VegetationObject* GRO_fn_pstNewVegetationObject() {
    return GRO_fn_vInitVegetationObject(NewZeroed<GRO_st_VegetationObject>());
}

void GRO_fn_vAddGraphicObjectRef(GRO_st_VegetationObject* pstObject) {
    if (pstObject) ++pstObject->m_uwReferenceCount;
}

// The arrays hold pointers, so the elements are released before the arrays are freed. A batch or
// group with another holder outlives the object. Of the cells only the array goes, since they are
// not owned here.
void GRO_fn_vReleaseGraphicObject(GRO_st_VegetationObject* pstObject) {
    if (!pstObject) return;
    if (pstObject->m_uwReferenceCount > 1) {
        --pstObject->m_uwReferenceCount;
        return;
    }
    for (uint32_t i = 0; i < pstObject->m_stDraws.m_ulCount; ++i)
        ReleaseDraw(*BAS_fn_pGetElement(&pstObject->m_stDraws, i));
    for (uint32_t i = 0; i < pstObject->m_stBatches.m_ulCount; ++i)
        GRO_fn_vReleaseVegetationBatch(*BAS_fn_pGetElement(&pstObject->m_stBatches, i));
    for (uint32_t i = 0; i < pstObject->m_stGroups.m_ulCount; ++i)
        ReleaseGroup(*BAS_fn_pGetElement(&pstObject->m_stGroups, i));
    BAS_fn_vFreeArray(&pstObject->m_stDraws);
    BAS_fn_vFreeArray(&pstObject->m_stBatches);
    BAS_fn_vFreeArray(&pstObject->m_stGroups);
    BAS_fn_vFreeArray(&pstObject->m_stCells);
    FreeCounted(pstObject);
}

// The object takes a reference on the batch. The batch's position becomes its m_ulIndex, which
// also selects the slot it reads in every cell, so the order of adding must match the order of the
// cells' layers.
void GRO_fn_vAddVegetationBatch(GRO_st_VegetationObject* pstObject, GRO_st_VegetationBatch* pstBatch) {
    if (!pstObject || !pstBatch) return;
    GRO_st_VegetationObject* o = pstObject;
    GRO_st_VegetationBatch* b = pstBatch;
    b->m_ulIndex = o->m_stBatches.m_ulCount;
    ++b->m_uwReferenceCount;
    BAS_fn_ulPushValue(&o->m_stBatches, &b);
    // A disabled batch has already been stored by now: it gets no draws but keeps its place, so
    // the indices of later batches still match their layers.
    if (!b->m_ucEnabled || !b->m_pstMesh) return;
    GRO_cl_Mesh* mesh = b->m_pstMesh;
    // The declaration depends on the mesh and the mode, not on the element, so one value serves
    // the whole loop.
    const uint32_t declaration = GRO_fn_ulGroupDeclaration(mesh->m_ucVertexDecl, b->m_ulMode);
    for (uint32_t e = 0; e < mesh->m_ucElementCount; ++e) {
        const GRO_st_MeshElement& element = mesh->element(e);
        MAT_st_Material* material = ElementMaterial(b, element);
        // The current count stands for "not found". With 3 groups and no match, group stays 3,
        // which is exactly the index the new group receives when it is pushed.
        uint32_t group = o->m_stGroups.m_ulCount;
        for (uint32_t g = 0; g < o->m_stGroups.m_ulCount; ++g) {
            const GRO_st_VegetationGroup* existing = *BAS_fn_pGetElement(&o->m_stGroups, g);
            if (existing->m_pstMaterial == material && existing->m_ulDeclaration == declaration) {
                group = g;
                break;
            }
        }
        if (group == o->m_stGroups.m_ulCount) {
            auto* created = NewZeroed<GRO_st_VegetationGroup>();
            GRO_fn_vInitVegetationGroup(created, material, mesh->m_ucVertexDecl, b->m_ulMode);
            // The reference must be added after the initialisation, which clears the whole group
            // and would wipe the count.
            ++created->m_uwReferenceCount;
            BAS_fn_ulPushValue(&o->m_stGroups, &created);
        }
        auto* draw = NewZeroed<GRO_st_VegetationDraw>();
        draw->m_uwMinIndex = element.m_uwFirstVertex;
        draw->m_uwVertexCount = element.m_uwVertexCount;
        draw->m_uwStartIndex = element.m_uwStartIndex;
        draw->m_uwPrimitiveCount = element.m_uwPrimitiveCount;
        // Indices stay valid when the arrays grow or their memory moves.
        draw->m_ulBatch = b->m_ulIndex;
        draw->m_ulGroup = group;
        ++draw->m_uwReferenceCount;
        BAS_fn_ulPushValue(&o->m_stDraws, &draw);
    }
}

// Fills the batch's current buffer from its band lists, with the bands packed back to back, and
// records how many instances each band received and at which byte it starts. Disabled batches are
// left untouched.
void GRO_fn_vCopyBatchInstances(GRO_st_VegetationBatch* pstBatch) {
    GRO_st_VegetationBatch* b = pstBatch;
    if (!b || !b->m_ucEnabled) return;
    // The mask keeps the index within the two buffers.
    GDRV_st_BufferHandle* buffer = b->m_apstBuffers[b->m_ulCurrentBuffer & 1u];
    void* data = nullptr;
    // A failed lock keeps the previous counts and offsets.
    if (!buffer || !GDRV_fn_bLockVertexBufferHolder(buffer, &data, 0, 0, 0) || !data) return;
    auto* out = static_cast<uint8_t*>(data);
    // A zero size leads to a capacity of zero just below rather than a division by zero.
    const uint32_t size = b->m_ucInstanceSize;
    // The vegetation module is meant to keep the bands within the buffer;
    // the copy does not rely on it and stops at the buffer's capacity, the
    // counts then counting what was copied.
    const uint32_t capacity = size ? b->m_ulBufferBytes / size : 0;
    uint32_t copied = 0;
    // The routine is chosen once per batch, outside the loops over bands and cells.
    const gro_vgt::CopyRun copyMode0 = gro_vgt::BestMode0Copy();
    for (uint32_t band = 0; band < GRO_k_VegetationBands; ++band) {
        uint32_t count = 0;
        const BAS_st_Array<VGT_st_Cell*>& cells = b->m_astBandCells[band];
        for (uint32_t i = 0; i < cells.m_ulCount && copied < capacity; ++i) {
            const VGT_st_Cell* cell = *BAS_fn_pGetElement(&cells, i);
            // The cells lie apart in the heap: the slot of the cell after
            // the next and the instances of the next are asked for while
            // this one copies.
            if (i + 2 < cells.m_ulCount) PrefetchSlot(*BAS_fn_pGetElement(&cells, i + 2), b->m_ulIndex);
            if (i + 1 < cells.m_ulCount) PrefetchInstances(*BAS_fn_pGetElement(&cells, i + 1), b->m_ulIndex);
            // A cell with fewer layers than this batch's index has nothing for it.
            if (!cell || b->m_ulIndex >= cell->m_ulLayerCount) continue;
            const BAS_st_Array<VGT_st_Instance>& instances = cell->pstSlots()[b->m_ulIndex].stInstances;
            uint32_t n = instances.m_ulCount;
            // The last cell is cut to what fits. With room for 100 and cells of 60, 30 and 40
            // instances, the copies are 60, 30 and 10, and the bands after that get a count of
            // zero.
            if (n > capacity - copied) n = capacity - copied;
            const auto* from = static_cast<const uint8_t*>(instances.m_pvData);
            // The position follows from the running total over all bands, which is what leaves no
            // gaps between them.
            uint8_t* to = out + size_t(copied) * size;
            // The instance size also tells the layouts apart: any size other than that of mode 0
            // takes the mode 1 copy.
            if (size == GRO_k_InstanceSizeMode0)
                copyMode0(to, from, n);
            else
                gro_vgt::CopyMode1(to, from, n);
            copied += n;
            count += n;
        }
        // Written for empty bands too, so no count from an earlier copy survives.
        b->m_aulBandCounts[band] = count;
    }
    GDRV_fn_vUnlockVertexBufferHolder(buffer);
    // Offsets are in bytes, each one the previous offset plus the previous band's size. With
    // 32-byte instances and 10 of them in band 0, band 1 starts at 320.
    b->m_aulBandOffsets[0] = 0;
    for (uint32_t band = 1; band < GRO_k_VegetationBands; ++band)
        b->m_aulBandOffsets[band] = b->m_aulBandOffsets[band - 1] + size * b->m_aulBandCounts[band - 1];
    // These are mere tallies that order no other memory, so relaxed additions are enough even from
    // several threads.
    GDRV_g_stDrawReport.m_ulVegetationBatches.fetch_add(1, std::memory_order_relaxed);
    GDRV_g_stDrawReport.m_ulVegetationInstancesCopied.fetch_add(copied, std::memory_order_relaxed);
}

void GRO_fn_vSwapDynamicBuffers(GRO_st_VegetationObject* pstObject) {
    if (!pstObject) return;
    for (uint32_t i = 0; i < pstObject->m_stBatches.m_ulCount; ++i) {
        GRO_st_VegetationBatch* b = *BAS_fn_pGetElement(&pstObject->m_stBatches, i);
        if (!b || !b->m_ucEnabled) continue;
        // The flip comes before the copy because the copy writes to the current buffer. The buffer
        // filled last time is thus left alone during this copy.
        b->m_ulCurrentBuffer ^= 1u;
        GRO_fn_vCopyBatchInstances(b);
    }
}

// Registering the same cell twice leaves one entry. No reference is taken, so the cell's owner
// must keep it alive while it is listed.
void GRO_fn_vRegisterCell(GRO_st_VegetationObject* pstObject, void* pvCell) {
    if (pstObject && pvCell) BAS_fn_ulAddUnique(&pstObject->m_stCells, &pvCell);
}

// Only the list is emptied; the cells themselves are untouched.
void GRO_fn_vClearCells(GRO_st_VegetationObject* pstObject) {
    if (pstObject) BAS_fn_vClearArray(&pstObject->m_stCells);
}

// ---- Batches ------------------------------------------------------------------------------

GRO_st_VegetationBatch* GRO_fn_pstNewVegetationBatch(GRO_st_Model* pstModel, uint32_t ulMode,
                                                     MAT_st_Material* pstMaterial, uint32_t ulMaxInstances,
                                                     uint8_t ucEnabled, uint32_t ulCountA, uint32_t ulCountB,
                                                     uint16_t uwLayerMask) {
    // The batch is returned with a count of zero. If GRO_fn_vAddVegetationBatch takes the only
    // reference, releasing the object frees the batch too.
    auto* b = NewZeroed<GRO_st_VegetationBatch>();
    GRO_fn_vInitVegetationBatch(b, pstModel, ulMode, pstMaterial, ulMaxInstances, ucEnabled, ulCountA, ulCountB,
                                uwLayerMask);
    return b;
}

// Expects zeroed memory: unlike the group's initialisation it does not clear the batch, and
// creating the buffers first releases whatever handles the slots hold. References are taken on the
// model and the material.
void GRO_fn_vInitVegetationBatch(GRO_st_VegetationBatch* pstBatch, GRO_st_Model* pstModel, uint32_t ulMode,
                                 MAT_st_Material* pstMaterial, uint32_t ulMaxInstances, uint8_t ucEnabled,
                                 uint32_t ulCountA, uint32_t ulCountB, uint16_t uwLayerMask) {
    GRO_st_VegetationBatch* b = pstBatch;
    b->m_pstModel = pstModel;
    if (pstModel) GRO_fn_vAddModelRef(pstModel);
    b->m_ulMode = ulMode;
    b->m_pstMaterial = pstMaterial;
    AddMaterialRef(pstMaterial);
    b->m_ulMaxInstances = ulMaxInstances;
    // Modes above 1 are accepted but leave the batch disabled.
    b->m_ucEnabled = (ucEnabled && ulMode <= 1) ? 1 : 0;
    b->m_afCounts[0] = float(ulCountA);
    b->m_afCounts[1] = float(ulCountB);
    b->m_ucOne = 1;
    b->m_uwLayerMask = uwLayerMask;
    // The mesh is borrowed and stays alive through the reference on its model. The references
    // taken above are kept even when there is no mesh, and the batch's release gives them back.
    GRO_cl_Mesh* mesh = pstModel && pstModel->m_ucEntryCount ? pstModel->pstElements()[0].m_pstMesh : nullptr;
    if (!mesh) {
        // Without a mesh there is nothing to draw or copy.
        b->m_ucEnabled = 0;
        return;
    }
    b->m_pstMesh = mesh;
    b->m_ucVertexStride = mesh->m_ucVertexSize;
    b->m_ucInstanceSize = ulMode == 1 ? GRO_k_InstanceSizeMode1 : GRO_k_InstanceSizeMode0;
    const float dx = mesh->m_afBox[3] - mesh->m_afBox[0];
    const float dy = mesh->m_afBox[4] - mesh->m_afBox[1];
    const float dz = mesh->m_afBox[5] - mesh->m_afBox[2];
    // The squared half diagonal of the box, as (d/2)² = d² × 0.25. Sides of 2, 4 and 4 give 36 ×
    // 0.25 = 9, a radius of 3.
    b->m_fSquaredRadius = (dx * dx + dy * dy + dz * dz) * 0.25f;
    GRO_fn_vCreateVegetationBatchBuffers(b);
    // The callbacks keep the bare address of the batch, so the result is remembered in order to
    // unregister them before the batch is freed.
    b->m_ucCallbacks = GDRV_fn_pRegisterResetCallbacks(&BatchBeforeReset, &BatchAfterReset, b, nullptr) ? 1 : 0;
}

void GRO_fn_vCreateVegetationBatchBuffers(GRO_st_VegetationBatch* pstBatch) {
    GRO_st_VegetationBatch* b = pstBatch;
    ReleaseBuffers(b);
    // The product is made in 64 bits so that it cannot wrap. 32 bytes × 134,217,729 instances
    // would wrap to 32 in 32 bits; here it exceeds the limit, becomes 0 and disables the batch.
    const uint64_t bytes = uint64_t(b->m_ucInstanceSize) * b->m_ulMaxInstances;
    b->m_ulBufferBytes = bytes <= 0xFFFFFFFFu ? uint32_t(bytes) : 0;
    if (b->m_ulBufferBytes == 0) {
        b->m_ucEnabled = 0;
        return;
    }
    for (GDRV_st_BufferHandle*& buffer : b->m_apstBuffers) {
        buffer = GDRV_fn_pstCreateVertexBuffer(b->m_ulBufferBytes, kInstanceBufferFlags);
        // The batch's own reference on each buffer, given back by ReleaseBuffers.
        GDRV_fn_vAddBufferRef(buffer);
    }
}

// The callbacks are unregistered before the memory goes, or a later device reset would call them
// with a dead batch. Of the sources and band cells only the arrays are freed, because the batch
// does not own what they point to.
void GRO_fn_vReleaseVegetationBatch(GRO_st_VegetationBatch* pstBatch) {
    GRO_st_VegetationBatch* b = pstBatch;
    if (!b) return;
    if (b->m_uwReferenceCount > 1) {
        --b->m_uwReferenceCount;
        return;
    }
    ReleaseBuffers(b);
    if (b->m_ucCallbacks) GDRV_fn_bUnregisterResetCallbacks(&BatchBeforeReset, &BatchAfterReset, b, nullptr);
    if (b->m_pstModel) GRO_fn_vReleaseModel(b->m_pstModel);
    MAT_fn_vReleaseMaterial(b->m_pstMaterial);
    BAS_fn_vFreeArray(&b->m_stSources);
    for (auto& band : b->m_astBandCells) BAS_fn_vFreeArray(&band);
    BAS_fn_vFreeArray(&b->m_stLights);
    FreeCounted(b);
}

// Keeps the pointer, not a copy, so the source must outlive its place in the batch. Byte 0 is the
// layer and byte 1 the kind.
void GRO_fn_vAddVegetationSource(GRO_st_VegetationBatch* pstBatch, void* pvSource, uint32_t ulLimit) {
    if (!pstBatch || !pvSource) return;
    const auto* source = static_cast<const uint8_t*>(pvSource);
    const uint8_t layer = source[0];
    // The range check comes first to keep the shift within the 16 bits of the mask. Layer 5 tests
    // bit 4, 0x10.
    if (layer < 1 || layer > 16 || !(pstBatch->m_uwLayerMask & (1u << (layer - 1)))) return;
    // Sources of the unlimited kind neither count nor stop at the limit. With a limit of 2, a
    // third source of another kind is dropped while one of this kind is still added.
    if (source[1] != kSourceAlways) {
        if (pstBatch->m_ulLimitedSources >= ulLimit) return;
        ++pstBatch->m_ulLimitedSources;
    }
    BAS_fn_ulPushValue(&pstBatch->m_stSources, &pvSource);
}

// The counts and offsets of the last copy stay as they are until the next one.
void GRO_fn_vClearBandCells(GRO_st_VegetationBatch* pstBatch) {
    if (!pstBatch) return;
    for (auto& band : pstBatch->m_astBandCells) BAS_fn_vClearArray(&band);
}

// ---- Groups --------------------------------------------------------------------------------

uint32_t GRO_fn_ulGroupDeclaration(uint32_t ulBase, uint32_t ulMode) {
    // Mode 1 takes the declaration right after that of mode 0. Base 12 gives 16 or 17, while base
    // 0, which is not in the table, gives 2 or 3.
    const uint32_t step = ulMode == 1 ? 1u : 0u;
    for (const uint32_t wide : kWideBases)
        if (ulBase == wide) return ulBase + 4 + step;
    return ulBase + 2 + step;
}

// Clears the group first, which the flags added further down rely on, and takes a reference on the
// material.
void GRO_fn_vInitVegetationGroup(GRO_st_VegetationGroup* pstGroup, MAT_st_Material* pstMaterial, uint32_t ulBase,
                                 uint32_t ulMode) {
    GRO_st_VegetationGroup* g = pstGroup;
    std::memset(static_cast<void*>(g), 0, sizeof(*g));
    g->m_stDraw.m_ucUnlit = 0xFF;
    g->m_pstMaterial = pstMaterial;
    AddMaterialRef(pstMaterial);
    // A material with no set of its own, which the default set does not
    // serve, is drawn with the renderer's instancing set.
    if (pstMaterial && !pstMaterial->m_pstTreeSet) {
        const GDRV_st_RendererContext* c = GDRV_g_pstRenderer;
        // All of these must hold for the default set to serve. The layer count is tested before
        // layer 0 is fetched, and either bit of 0x1800 in that layer's flags rules the default
        // out.
        const bool defaultApplies = c && GDRV_g_stRenderGlobals.m_ucDefaultTrees && c->m_pstDefaultSet &&
                                    pstMaterial->m_ucLayerCount &&
                                    !(MAT_fn_pstGetLayer(pstMaterial, 0)->m_ulFlags & 0x1800u);
        if (!defaultApplies) {
            if (SHD_st_ShaderTreeSet* instancing = GRO_fn_pGetInstancingTreeSet()) {
                // The set is stored in the material, not in the group, so everything else that
                // uses the material sees it as well. The reference added next belongs to the
                // material.
                pstMaterial->m_pstTreeSet = instancing;
                SHD_fn_vAddRefShaderTreeSet(instancing);
            }
        }
    }
    if (ulBase != 0) g->m_stDraw.m_ulDrawFlags |= GRO_k_GroupCompressed;
    if (ulMode == 0) g->m_stDraw.m_ulDrawFlags |= GRO_k_GroupMode0;
    if (ulMode == 1) g->m_stDraw.m_ulDrawFlags |= GRO_k_GroupMode1;
    // The same function supplies the value GRO_fn_vAddVegetationBatch searches for, which is how
    // later batches find this group again.
    g->m_ulDeclaration = GRO_fn_ulGroupDeclaration(ulBase, ulMode);
}

// ---- Lists ----------------------------------------------------------------------------------

GRO_st_VegetationList* GRO_fn_pstNewVegetationList() {
    // Allocated directly, so its release frees it directly too and the live count is not involved.
    auto* l = static_cast<GRO_st_VegetationList*>(MEM_fn_pvAlloc(sizeof(GRO_st_VegetationList)));
    std::memset(static_cast<void*>(l), 0, sizeof(*l));
    return l;
}

// A list holds one reference per object: adding an object that is already there changes nothing.
void GRO_fn_vAddVegetationObject(GRO_st_VegetationList* pstList, GRO_st_VegetationObject* pstObject) {
    if (!pstList || !pstObject) return;
    uint32_t index = 0;
    if (BAS_fn_bFindValue(pstList, &pstObject, &index)) return;
    GRO_fn_vAddGraphicObjectRef(pstObject);
    BAS_fn_ulPushValue(pstList, &pstObject);
}

// The object leaves the list before its reference is dropped, so the list does not point to freed
// memory. Swap removal does not keep the order, so an index found earlier may no longer fit.
void GRO_fn_vRemoveVegetationObject(GRO_st_VegetationList* pstList, GRO_st_VegetationObject* pstObject) {
    if (!pstList || !pstObject) return;
    uint32_t index = 0;
    if (!BAS_fn_bFindValue(pstList, &pstObject, &index)) return;
    BAS_fn_vSwapRemoveAt(pstList, index);
    GRO_fn_vReleaseGraphicObject(pstObject);
}

// Returns -1 for a null list as well as for an absent object.
int32_t GRO_fn_lFindVegetationObject(const GRO_st_VegetationList* pstList, const GRO_st_VegetationObject* pstObject) {
    if (!pstList) return -1;
    for (uint32_t i = 0; i < pstList->m_ulCount; ++i)
        if (*BAS_fn_pGetElement(pstList, i) == pstObject) return int32_t(i);
    return -1;
}

uint32_t GRO_fn_ulVegetationObjectCount(const GRO_st_VegetationList* pstList) {
    return pstList ? pstList->m_ulCount : 0;
}

// The list has no reference count of its own: it is freed at once, while its objects live on if
// others hold them.
void GRO_fn_vReleaseVegetationList(GRO_st_VegetationList* pstList) {
    if (!pstList) return;
    for (uint32_t i = 0; i < pstList->m_ulCount; ++i) GRO_fn_vReleaseGraphicObject(*BAS_fn_pGetElement(pstList, i));
    BAS_fn_vFreeArray(pstList);
    // Only the list the renderer draws is forgotten by it: a loaded set's own
    // list going must not leave the merged one undrawn.
    if (GDRV_st_RendererContext* c = GDRV_g_pstRenderer; c && c->m_pstVegetationList == pstList)
        c->m_pstVegetationList = nullptr;
    MEM_fn_vFree(pstList);
}

// ---- Relocation steps ----------------------------------------------------------------------

void GRO_fn_vRelocateGraphicObject(GRO_st_VegetationObject* pstObject) {
    // A false answer from the begin call ends the walk for this object. Each array is translated
    // before its elements are read.
    if (!pstObject || !MEM_fn_bBeginRelocation(pstObject)) return;
    GRO_st_VegetationObject* o = pstObject;
    BAS_fn_vRelocateArray(&o->m_stBatches);
    for (uint32_t i = 0; i < o->m_stBatches.m_ulCount; ++i) {
        GRO_st_VegetationBatch* b = *BAS_fn_pGetElement(&o->m_stBatches, i);
        if (MEM_fn_bShouldFollow(b)) RelocateBatch(b);
    }
    BAS_fn_vRelocateArray(&o->m_stDraws);
    for (uint32_t i = 0; i < o->m_stDraws.m_ulCount; ++i) {
        GRO_st_VegetationDraw* d = *BAS_fn_pGetElement(&o->m_stDraws, i);
        // A draw holds numbers only, so beginning its relocation is all it needs and the answer is
        // not used.
        if (MEM_fn_bShouldFollow(d)) MEM_fn_bBeginRelocation(d);
    }
    BAS_fn_vRelocateArray(&o->m_stGroups);
    for (uint32_t i = 0; i < o->m_stGroups.m_ulCount; ++i) {
        GRO_st_VegetationGroup* g = *BAS_fn_pGetElement(&o->m_stGroups, i);
        if (MEM_fn_bShouldFollow(g)) RelocateGroup(g);
    }
    // These two are translated but not followed; the walk goes through the arrays above.
    MEM_fn_vRelocate(o->m_pstCurrentBatch);
    MEM_fn_vRelocate(o->m_pstCurrentGroup);
    // The cells belong to their field, which translates them itself.
    BAS_fn_vRelocateArray(&o->m_stCells);
}

void GRO_fn_vRelocateGraphicObjectRef(GRO_st_VegetationObject** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField)) GRO_fn_vRelocateGraphicObject(*ppstField);
}

void GRO_fn_vRelocateVegetationListRef(GRO_st_VegetationList** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    GRO_st_VegetationList* list = *ppstField;
    if (!MEM_fn_bShouldFollow(list) || !MEM_fn_bBeginRelocation(list)) return;
    // Only the data pointer is translated here, because the loop translates each element itself.
    // The object's arrays above use the other call and read their elements straight afterwards.
    BAS_fn_vRelocateArrayData(list);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) GRO_fn_vRelocateGraphicObjectRef(BAS_fn_pGetElement(list, i));
}
