/*
 * Creates, copies, completes and frees models: counted blocks that hold a grid of elements, one
 * column per element and one row per level of detail. A model owns references to its meshes,
 * skeleton, float table and linked model, and gives them back when its own count runs out.
 * m_pstMesh repeats the mesh of the first entry, so code that changes that entry has to update
 * both. After loading, completion refreshes the identifiers, lets the lower detail rows share the
 * first row's vertex data, and default node weights are built from the skeleton.
 */
#include "engine/rendering/models/detail/GRO_Model.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/models/detail/GRO_ModelElement.h"
#include "engine/rendering/models/detail/GRO_Skeleton.h"
#include "engine/rendering/models/mesh/GRO_Mesh.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"

uint32_t GRO_g_ulLiveModels = 0;

// The weights matter in proportion, not as parts of 1: all the rows together add up to about 107,
// and GRO_fn_vNormaliseNodeWeights divides by the sum of those found in a skeleton.
const GRO_st_DefaultNodeWeight GRO_g_astDefaultNodeWeights[GRO_C_DefaultNodeWeightCount] = {
    {1393476043u, 9.368f}, {2402941518u, 14.052f}, {372288500u, 23.42f},  {2149808493u, 9.368f},
    {130111906u, 7.8f},    {392266736u, 9.9f},     {101577729u, 4.6f},    {1486391408u, 1.4f},
    {3951233754u, 2.7f},   {2310617728u, 2.3f},    {3061183340u, 0.6f},   {1971262097u, 9.9f},
    {2252147196u, 4.6f},   {2601793068u, 1.4f},    {1806956327u, 2.7f},   {1918345642u, 2.3f},
    {1979272496u, 0.6f},
};

namespace {

// The mesh's identifier is the first word of its record, kept as read.
uint32_t GroModelMeshId(const GRO_cl_Mesh* pstMesh) {
    uint32_t id;
    std::memcpy(&id, &pstMesh->m_fLead, 4);
    return id;
}

}  // namespace

GRO_st_Model* GRO_fn_pstCreateModel(uint8_t ucElementCount, uint8_t ucLodRows) {
    // No rows counts as one row. 3 elements with 2 rows give 6 entries.
    const uint32_t rows = ucLodRows ? ucLodRows : 1;
    const uint8_t entries = static_cast<uint8_t>(ucElementCount * rows);
    // Model and entries share one block, so a single free releases both and the number of entries
    // is fixed from here on.
    const uint32_t size = uint32_t(sizeof(GRO_st_Model) + sizeof(GRO_st_ModelElement) * entries);
    auto* m = static_cast<GRO_st_Model*>(MEM_fn_pvAlloc(size));
    // Clearing also sets the reference count to 0, so whoever keeps the model has to call
    // GRO_fn_vAddModelRef.
    std::memset(static_cast<void*>(m), 0, size);
    m->m_ucElementCount = ucElementCount;
    m->m_ucEntryCount = entries;
    m->m_ucCreated = 1;
    ++GRO_g_ulLiveModels;
    return m;
}

void GRO_fn_vAddModelRef(GRO_st_Model* pstModel) {
    if (pstModel) ++pstModel->m_uwReferenceCount;
}

namespace {
// Models linked in a ring that only hold each other (each counted once, by
// the one before it) can no longer be reached from outside, and nothing
// would ever release them. Rings longer than a model's element limit are
// not looked for.
bool GroModelIsOrphanRing(const GRO_st_Model* pstModel) {
    const GRO_st_Model* p = pstModel;
    for (uint32_t steps = 0; steps < 256; ++steps) {
        // One count above 1 means that something besides the ring holds a member, and the whole
        // ring must stay.
        if (p->m_uwReferenceCount != 1) return false;
        p = p->m_pstLinkedModel;
        if (!p) return false;
        if (p == pstModel) return true;
    }
    return false;
}
}  // namespace

void GRO_fn_vReleaseModel(GRO_st_Model* pstModel) {
    if (!pstModel) return;
    if (pstModel->m_uwReferenceCount > 1) {
        --pstModel->m_uwReferenceCount;
        // Suppose A and B link to each other and A has one outside holder. Its release takes A
        // from 2 to 1, and now both counts are 1. The cut clears A's link and releases B, which
        // frees B and then, through B's link, A. After that call pstModel is gone and must not be
        // touched.
        if (pstModel->m_uwReferenceCount == 1 && pstModel->m_pstLinkedModel && GroModelIsOrphanRing(pstModel)) {
            // Cutting the ring here releases its members one after the
            // other, this model last.
            GRO_st_Model* next = pstModel->m_pstLinkedModel;
            pstModel->m_pstLinkedModel = nullptr;
            GRO_fn_vReleaseModel(next);
        }
        return;
    }
    // Counts of 0 and 1 both end here, so releasing a model that was never referenced frees it
    // too.
    pstModel->m_uwReferenceCount = 0;
    // Without the created mark only the count is reset; the block and what it refers to are left
    // as they are.
    if (!pstModel->m_ucCreated) return;
    GRO_st_ModelElement* e = pstModel->pstElements();
    for (uint32_t i = 0; i < pstModel->m_ucEntryCount; ++i) {
        if (e[i].m_pstMesh) GRO_fn_vReleaseMesh(e[i].m_pstMesh);
        e[i].m_pstMesh = nullptr;
        // A count of 0 is set for variants and materials before the block that holds the element
        // is freed.
        GFX_fn_vSetElementVariantCount(&e[i], 0);
        GFX_fn_vSetElementMaterialCount(&e[i], 0);
    }
    pstModel->m_pstMesh = nullptr;
    // Done before the free, while the address still belongs to this model.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstModel, BIG_g_pstReader);
    GRO_fn_vReleaseSkeleton(pstModel->m_pstSkeleton);
    GRO_fn_vReleaseFloatTable(pstModel->m_pstFloatTable);
    BAS_fn_vFreeArray(&pstModel->m_stLodTable);
    BAS_fn_vFreeArray(&pstModel->m_stNodeWeights);
    // Saved before the free, because the link lives in the block. The linked model goes last, once
    // this one is gone and counted out.
    GRO_st_Model* linked = pstModel->m_pstLinkedModel;
    MEM_fn_vFree(pstModel);
    --GRO_g_ulLiveModels;
    GRO_fn_vReleaseModel(linked);
}

// Makes a model with its own entries and level table, while skeleton, float table and linked model
// are shared and counted once more. The copy starts with no references of its own. Node weights
// are not carried over, so its weight array is empty.
GRO_st_Model* GRO_fn_pstCopyModel(GRO_st_Model* pstSource) {
    if (!pstSource) return nullptr;
    const uint32_t rows = GRO_fn_ucModelLodRowCount(pstSource);
    GRO_st_Model* m = GRO_fn_pstCreateModel(pstSource->m_ucElementCount, static_cast<uint8_t>(rows));
    GRO_fn_vSetModelSkeleton(m, pstSource->m_pstSkeleton);
    GRO_fn_vSetModelFloatTable(m, pstSource->m_pstFloatTable);
    const uint32_t n = pstSource->m_stLodTable.m_ulCount;
    if (n) {
        // The table is sized before the raw copy, and the count is set by hand, since memcpy does
        // not touch it.
        BAS_fn_vSetCapacityRaw(&m->m_stLodTable, sizeof(GRO_st_LodEntry), n);
        std::memcpy(m->m_stLodTable.m_pvData, pstSource->m_stLodTable.m_pvData, n * sizeof(GRO_st_LodEntry));
        m->m_stLodTable.m_ulCount = n;
    }
    m->m_ulFlags = pstSource->m_ulFlags;
    m->m_stBox = pstSource->m_stBox;
    // The copy is sized by elements times level rows, which need not equal the source's entry
    // count, so the smaller number bounds the loop.
    const uint32_t entries = m->m_ucEntryCount < pstSource->m_ucEntryCount ? m->m_ucEntryCount : pstSource->m_ucEntryCount;
    for (uint32_t i = 0; i < entries; ++i) {
        GRO_fn_vCopyModelElement(&m->pstElements()[i], &pstSource->pstElements()[i]);
        m->pstElements()[i].m_ucFlags = pstSource->pstElements()[i].m_ucFlags | GRO_C_ElementCopied;
    }
    m->m_pstMesh = m->m_ucEntryCount ? m->pstElements()[0].m_pstMesh : nullptr;
    m->m_pstLinkedModel = pstSource->m_pstLinkedModel;
    // The link was copied as a plain pointer, so its reference is added here to match the release
    // in GRO_fn_vReleaseModel.
    GRO_fn_vAddModelRef(m->m_pstLinkedModel);
    return m;
}

// ---- Level of detail ---------------------------------------------------------------------------

uint8_t GRO_fn_ucModelLodRowCount(const GRO_st_Model* pstModel) {
    const uint32_t n = pstModel->m_stLodTable.m_ulCount;
    return static_cast<uint8_t>(n ? n : 1);
}

// Returns the row to draw and how far it is blended. With distances 10, 20 and 40, a distance of
// 15 gives row 1 with blend 0.5, 30 gives row 1 with blend 1, and 50 gives row 2. At 5 the answer
// is row 0 with -1, or row 1 with 0 if the model has GRO_C_ModelLodBlend. From row 2 on, *pfBlend
// keeps the caller's value.
uint8_t GRO_fn_ucModelLodFromDistance(const GRO_st_Model* pstModel, float fDistance, float* pfBlend) {
    const uint32_t n = pstModel->m_stLodTable.m_ulCount;
    const GRO_st_LodEntry* d = BAS_fn_pGetData(&pstModel->m_stLodTable);
    uint32_t k = 0;
    if (n > 1) {
        // The last row holds for distances beyond the whole table. Otherwise row i - 1 reaches up
        // to the distance of row i, inclusive.
        k = n - 1;
        for (uint32_t i = 1; i < n; ++i)
            if (fDistance <= d[i].m_fDistance) {
                k = i - 1;
                break;
            }
    }
    // A first distance that is not above 0 turns blending off; -1 lies outside the blend range of
    // 0 to 1. The count is tested first, so an empty table is never read.
    if (n <= 1 || !(d[0].m_fDistance > 0.0f)) {
        *pfBlend = -1.0f;
        return static_cast<uint8_t>(k);
    }
    if (k == 1) {
        *pfBlend = 1.0f;
        return 1;
    }
    if (k >= 2) return static_cast<uint8_t>(k);
    if (fDistance <= d[0].m_fDistance) {
        if (pstModel->m_ulFlags & GRO_C_ModelLodBlend) {
            *pfBlend = 0.0f;
            return 1;
        }
        *pfBlend = -1.0f;
        return 0;
    }
    // Only distances above the first and up to the second get here, and the blend rises from 0 to
    // 1 between them.
    const float span = d[1].m_fDistance - d[0].m_fDistance;
    *pfBlend = span <= 0.0f ? 0.0f : (fDistance - d[0].m_fDistance) / span;
    return 1;
}

// ---- Counted references ------------------------------------------------------------------------

void GRO_fn_vSetModelSkeleton(GRO_st_Model* pstModel, GRO_st_Skeleton* pstSkeleton) {
    if (pstModel->m_pstSkeleton == pstSkeleton) return;
    if (pstModel->m_pstSkeleton) {
        // The float table belongs with the old skeleton and is dropped along with it, so a new
        // table has to be set after the skeleton, not before.
        GRO_fn_vReleaseFloatTable(pstModel->m_pstFloatTable);
        pstModel->m_pstFloatTable = nullptr;
        GRO_fn_vReleaseSkeleton(pstModel->m_pstSkeleton);
    }
    pstModel->m_pstSkeleton = pstSkeleton;
    GRO_fn_vAddSkeletonRef(pstSkeleton);
    // Weights name nodes by their index in the skeleton, so they mean nothing for another one.
    BAS_fn_vFreeArray(&pstModel->m_stNodeWeights);
}

void GRO_fn_vSetModelFloatTable(GRO_st_Model* pstModel, GRO_st_FloatTable* pstTable) {
    if (pstModel->m_pstFloatTable == pstTable) return;
    // The new table is counted before the old one is released.
    if (pstTable) ++pstTable->m_uwReferenceCount;
    GRO_fn_vReleaseFloatTable(pstModel->m_pstFloatTable);
    pstModel->m_pstFloatTable = pstTable;
}

GRO_st_FloatTable* GRO_fn_pstCreateFloatTable() {
    auto* t = static_cast<GRO_st_FloatTable*>(MEM_fn_pvAlloc(sizeof(GRO_st_FloatTable)));
    // A new table has no holder yet and its values are not set; GRO_fn_vSetModelFloatTable adds
    // the first reference.
    t->m_uwReferenceCount = 0;
    return t;
}

void GRO_fn_vReleaseFloatTable(GRO_st_FloatTable* pstTable) {
    if (!pstTable) return;
    if (pstTable->m_uwReferenceCount > 1) {
        --pstTable->m_uwReferenceCount;
        return;
    }
    MEM_fn_vFree(pstTable);
}

float* GRO_fn_pfModelFloatTable(GRO_st_Model* pstModel) {
    return pstModel->m_pstFloatTable ? pstModel->m_pstFloatTable->m_afValues : nullptr;
}

// ---- Node weights ------------------------------------------------------------------------------

void GRO_fn_vNormaliseNodeWeights(BAS_st_Array<GRO_st_NodeWeight>* pstWeights) {
    GRO_st_NodeWeight* w = BAS_fn_pGetData(pstWeights);
    float sum = 0.0f;
    for (uint32_t i = 0; i < pstWeights->m_ulCount; ++i) sum += w[i].m_fWeight;
    // Weights 1 and 3 become 0.25 and 0.75. A sum near zero or below gives a factor of 1, which
    // avoids the division and leaves the weights as they are.
    const float factor = sum > 0.000001f ? 1.0f / sum : 1.0f;
    for (uint32_t i = 0; i < pstWeights->m_ulCount; ++i) w[i].m_fNormalised = w[i].m_fWeight * factor;
}

void GRO_fn_vBuildDefaultNodeWeights(BAS_st_Array<GRO_st_NodeWeight>* pstWeights, const GRO_st_Skeleton* pstSkeleton) {
    // Whatever the array held is replaced, not added to. Without a skeleton it ends up empty.
    pstWeights->m_ulCount = 0;
    if (pstSkeleton) {
        for (const GRO_st_DefaultNodeWeight& row : GRO_g_astDefaultNodeWeights) {
            const uint8_t node = GRO_fn_ucFindSkeletonNode(pstSkeleton, row.m_ulNodeId);
            // Rows whose node this skeleton lacks are skipped, and the rest share the whole when
            // normalised below.
            if (node == GRO_C_NoNode) continue;
            auto* e = static_cast<GRO_st_NodeWeight*>(BAS_fn_pAppendRaw(pstWeights, sizeof(GRO_st_NodeWeight)));
            *e = {node, row.m_fWeight, 0.0f};
        }
    }
    GRO_fn_vNormaliseNodeWeights(pstWeights);
}

// Changes, adds or removes one node's weight; a weight of about 0 means removal. The normalised
// values are not touched, so GRO_fn_vNormaliseNodeWeights has to run after the last change.
void GRO_fn_vSetNodeWeight(BAS_st_Array<GRO_st_NodeWeight>* pstWeights, uint32_t ulNode, float fWeight) {
    GRO_st_NodeWeight* w = BAS_fn_pGetData(pstWeights);
    for (uint32_t i = 0; i < pstWeights->m_ulCount; ++i) {
        if (w[i].m_ulNode != ulNode) continue;
        if (std::fabs(fWeight) > 0.000001f) {
            w[i].m_fWeight = fWeight;
        } else {
            // Closing the gap keeps the order of the remaining entries. For the last entry the
            // length is 0 and nothing moves.
            std::memmove(&w[i], &w[i + 1], (pstWeights->m_ulCount - i - 1) * sizeof(GRO_st_NodeWeight));
            --pstWeights->m_ulCount;
        }
        return;
    }
    if (std::fabs(fWeight) < 0.000001f) return;
    auto* e = static_cast<GRO_st_NodeWeight*>(BAS_fn_pAppendRaw(pstWeights, sizeof(GRO_st_NodeWeight)));
    *e = {ulNode, fWeight, 0.0f};
}

float GRO_fn_fGetNodeWeight(const BAS_st_Array<GRO_st_NodeWeight>* pstWeights, uint32_t ulNode) {
    const GRO_st_NodeWeight* w = BAS_fn_pGetData(pstWeights);
    for (uint32_t i = 0; i < pstWeights->m_ulCount; ++i)
        if (w[i].m_ulNode == ulNode) return w[i].m_fWeight;
    // A node without an entry reads as weight 0, in keeping with removal at 0.
    return 0.0f;
}

GRO_st_NodeWeight* GRO_fn_pstNodeWeightAt(const BAS_st_Array<GRO_st_NodeWeight>* pstWeights, uint32_t ulIndex) {
    return ulIndex < pstWeights->m_ulCount ? BAS_fn_pGetElement(pstWeights, ulIndex) : nullptr;
}

// ---- Elements ----------------------------------------------------------------------------------

GRO_st_ModelElement* GRO_fn_pstModelElement(GRO_st_Model* pstModel, uint32_t ulColumn, uint32_t ulRow) {
    if (!pstModel || ulColumn >= pstModel->m_ucElementCount) return nullptr;
    // Entries lie row after row: with 3 columns, column 1 of row 2 is entry 7. The column is
    // checked on its own, as a too large one would land in the next row.
    const uint32_t i = ulRow * pstModel->m_ucElementCount + ulColumn;
    return i < pstModel->m_ucEntryCount ? &pstModel->pstElements()[i] : nullptr;
}

GRO_st_ModelElement* GRO_fn_pstModelElementWrapped(GRO_st_Model* pstModel, uint32_t ulColumn, uint32_t ulRow) {
    if (!pstModel || !pstModel->m_ucElementCount) return nullptr;
    // Only the column wraps: column 5 of 3 becomes 2, while a row past the end still gives null.
    // The check above keeps the divisor from being 0.
    return GRO_fn_pstModelElement(pstModel, ulColumn % pstModel->m_ucElementCount, ulRow);
}

void GRO_fn_vSetModelElementAt(GRO_st_Model* pstModel, uint32_t ulColumn, uint32_t ulRow,
                               const GRO_st_ModelElement* pstSource) {
    GRO_st_ModelElement* e = GRO_fn_pstModelElement(pstModel, ulColumn, ulRow);
    // An entry given as its own source is left alone.
    if (!e || e == pstSource) return;
    GRO_fn_vCopyModelElement(e, pstSource);
    if (e == pstModel->pstElements()) pstModel->m_pstMesh = e->m_pstMesh;
}

void GRO_fn_vSetModelElement(GRO_st_Model* pstModel, uint32_t ulColumn, const GRO_st_ModelElement* pstSource) {
    GRO_fn_vSetModelElementAt(pstModel, ulColumn, 0, pstSource);
}

uint8_t GRO_fn_ucFindElementById(const GRO_st_Model* pstModel, uint32_t ulId) {
    for (uint32_t i = 0; i < pstModel->m_ucEntryCount; ++i)
        if (pstModel->pstElements()[i].m_ulElementId == ulId) return static_cast<uint8_t>(i);
    // 255 can stand for "not found" because a model made here has at most 255 entries, so the
    // highest index is 254. The search covers all rows and returns the lowest match.
    return 255;
}

GRO_st_ModelElement* GRO_fn_pstFindElementById(GRO_st_Model* pstModel, uint32_t ulId) {
    const uint8_t i = GRO_fn_ucFindElementById(pstModel, ulId);
    return i == 255 ? nullptr : &pstModel->pstElements()[i];
}

void GRO_fn_vSetModelMesh(GRO_st_Model* pstModel, GRO_cl_Mesh* pstMesh) {
    if (!pstModel->m_ucEntryCount) return;
    GRO_st_ModelElement* e = pstModel->pstElements();
    if (e->m_pstMesh != pstMesh) {
        // The new mesh is counted before the old one is released, so the swap cannot free anything
        // the new one still needs through a shared reference.
        if (pstMesh) GRO_fn_vAddMeshRef(pstMesh);
        if (e->m_pstMesh) GRO_fn_vReleaseMesh(e->m_pstMesh);
        e->m_pstMesh = pstMesh;
    }
    // Identifier and flags are refreshed even if the mesh is unchanged. A null mesh leaves the
    // previous ones in the entry.
    if (pstMesh) {
        e->m_ulElementId = GroModelMeshId(pstMesh);
        e->m_ulMeshFlags = pstMesh->m_ulFlags;
    }
    pstModel->m_pstMesh = pstMesh;
}

// ---- Completion --------------------------------------------------------------------------------

void GRO_fn_vShareLodMeshData(GRO_st_Model* pstModel) {
    // For each column, the mesh in row 0 is the source and the meshes in the rows below take over
    // its vertex data, so that they differ in what they draw and not in the vertices they draw
    // from.
    const uint32_t c = pstModel->m_ucElementCount;
    const uint32_t rows = c ? pstModel->m_ucEntryCount / c : 0;
    for (uint32_t col = 0; col < c; ++col) {
        GRO_cl_Mesh* p = pstModel->pstElements()[col].m_pstMesh;
        if (!p) continue;
        // This flag makes GRO_fn_ucModelLodFromDistance answer row 1 with blend 0, rather than row
        // 0, at close range.
        if (p->m_ulFlags & GRO_C_MeshLodData) pstModel->m_ulFlags |= GRO_C_ModelLodBlend;
        for (uint32_t r = 1; r < rows; ++r) {
            GRO_cl_Mesh* q = pstModel->pstElements()[r * c + col].m_pstMesh;
            if (!q || q == p) continue;
            if (q->m_pstVertexBuffer != p->m_pstVertexBuffer) {
                // Each mesh that takes the buffer holds a reference of its own, and gives up the
                // one to its former buffer.
                if (p->m_pstVertexBuffer) GDRV_fn_vAddBufferRef(p->m_pstVertexBuffer);
                GDRV_fn_vReleaseVertexBuffer(q->m_pstVertexBuffer);
                q->m_pstVertexBuffer = p->m_pstVertexBuffer;
            }
            q->m_uwVertexCount = p->m_uwVertexCount;
            // The compressed flag describes the vertices, so it has to follow the buffer. The
            // format is selected again afterwards, once the flag is right.
            q->m_ulFlags = (q->m_ulFlags & ~GRO_C_MeshCompressed) | (p->m_ulFlags & GRO_C_MeshCompressed);
            GRO_fn_vSelectMeshFormat(q);
            if ((p->m_ulFlags & GRO_C_MeshMorphTargets) && q->m_pstMorphTargets != p->m_pstMorphTargets)
                GRO_fn_vSetMeshMorphTargets(q, p->m_pstMorphTargets);
            // Names are matched by position, as far as both meshes have elements.
            const uint32_t k = q->m_ucElementCount < p->m_ucElementCount ? q->m_ucElementCount : p->m_ucElementCount;
            for (uint32_t i = 0; i < k; ++i) GRO_fn_vSetElementName(&q->element(i), p->element(i).m_pstName);
        }
    }
}

void GRO_fn_vCompleteModel(uintptr_t ulModel, uintptr_t, uintptr_t, uintptr_t) {
    auto* m = reinterpret_cast<GRO_st_Model*>(ulModel);
    if (!m) return;
    for (uint32_t i = 0; i < m->m_ucEntryCount; ++i) {
        GRO_st_ModelElement* e = &m->pstElements()[i];
        if (e->m_pstMesh) {
            // The entries' copies of identifier and flags are brought in line with the meshes
            // before each element is finished.
            e->m_ulElementId = GroModelMeshId(e->m_pstMesh);
            e->m_ulMeshFlags = e->m_pstMesh->m_ulFlags;
        }
        GRO_fn_vFinishModelElement(e);
    }
    m->m_pstMesh = m->m_ucEntryCount ? m->pstElements()[0].m_pstMesh : nullptr;
    GRO_fn_vShareLodMeshData(m);
}

void GRO_fn_vCompleteModelSkeleton(uintptr_t ulModel, uintptr_t, uintptr_t, uintptr_t) {
    auto* m = reinterpret_cast<GRO_st_Model*>(ulModel);
    // Weights that are already there win; the defaults only fill an empty array.
    if (m && m->m_stNodeWeights.m_ulCount == 0) GRO_fn_vBuildDefaultNodeWeights(&m->m_stNodeWeights, m->m_pstSkeleton);
}

// ---- Relocation --------------------------------------------------------------------------------

void GRO_fn_vRelocateMeshRef(GRO_cl_Mesh** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    // The field is relocated first, so the mesh is followed at its new address.
    if (MEM_fn_bShouldFollow(*ppstField)) GRO_fn_vRelocateMesh(*ppstField);
}

void GRO_fn_vRelocateModel(GRO_st_Model* pstModel) {
    // Models can be linked in a ring, so this check has to come before the linked model is
    // followed below; a refusal stops the walk.
    if (!pstModel || !MEM_fn_bBeginRelocation(pstModel)) return;
    for (uint32_t i = 0; i < pstModel->m_ucEntryCount; ++i) GRO_fn_vRelocateModelElement(&pstModel->pstElements()[i]);
    // Only the pointer is adjusted, since the same mesh is also held by the first entry, relocated
    // above.
    MEM_fn_vRelocate(pstModel->m_pstMesh);
    GRO_fn_vRelocateSkeletonRef(&pstModel->m_pstSkeleton);
    MEM_fn_vRelocate(pstModel->m_pstFloatTable);
    GRO_fn_vRelocateModelRef(&pstModel->m_pstLinkedModel);
    BAS_fn_vRelocateArrayData(&pstModel->m_stNodeWeights);
    BAS_fn_vRelocateArrayData(&pstModel->m_stLodTable);
}

void GRO_fn_vRelocateModelRef(GRO_st_Model** ppstField) {
    MEM_fn_vRelocate(*ppstField);
    if (MEM_fn_bShouldFollow(*ppstField)) GRO_fn_vRelocateModel(*ppstField);
}
