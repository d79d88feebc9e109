#pragma once
// Models (bigfile records of type 7668): a grid of model elements, one row
// per level of detail and one column per element, each pairing a mesh with
// material slots and optional variant tables; a LOD distance table; an
// optional skeleton, shared float table, list of weighted skeleton nodes and
// linked model. Shared by reference count, copied when an object needs a
// private one. Also the loader of vertex colour streams (type 23299).
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/bigfile/BIG.h"

class GRO_cl_Mesh;
struct GRO_st_Skeleton;
struct MAT_st_Material;

constexpr uint16_t GRO_C_ModelType = 7668;
constexpr uint16_t GRO_C_ColorStreamType = 23299;

// Model flags.
constexpr uint32_t GRO_C_ModelLodBlend = 0x1u;

// Element flags.
constexpr uint8_t GRO_C_ElementCopied = 0x1u;       // of a copied model: slots are left as they are
constexpr uint8_t GRO_C_ElementFaded = 0x2u;        // needs a per-element fade entry, starts hidden
constexpr uint8_t GRO_C_ElementFlaggedMaterial = 0x4u;
constexpr uint8_t GRO_C_ElementVariantsInFile = 0x8u;

constexpr uint32_t GRO_C_FloatTableSize = 128;
constexpr uint32_t GRO_C_DefaultNodeWeightCount = 17;

struct GRO_st_FloatTable {
    uint16_t m_uwReferenceCount;
    float m_afValues[GRO_C_FloatTableSize];
};

struct GRO_st_LodEntry {
    float m_fDistance;
    float m_fSecond;
};

struct GRO_st_NodeWeight {
    uint32_t m_ulNode;            // skeleton node index
    float m_fWeight;
    float m_fNormalised;
};

struct GRO_st_ModelElement {
    GRO_cl_Mesh* m_pstMesh;           // counted; null when the entry holds no element
    uint8_t m_ucFlags;
    uint8_t m_ucSlotCount;            // s
    uint8_t m_ucVariantRowCount;      // v
    uint8_t m_ucVariantRow;           // the row the variant lookups read
    uint32_t m_ulElementId;           // the mesh's identifier once the model completes
    uint32_t m_ulMeshFlags;           // the mesh's flag word once the model completes
    MAT_st_Material** m_ppstSlots;    // s counted materials
    MAT_st_Material** m_ppstVariants; // v x s counted materials, row-major, null entries allowed
    uint8_t* m_pucVariantBytes;       // v x s bytes laid out like the variants
};

struct GRO_st_Model {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucElementCount;         // c, elements per LOD row
    uint8_t m_ucEntryCount;           // c x rows
    GRO_st_Skeleton* m_pstSkeleton;   // counted; null when none
    BAS_st_Array<GRO_st_LodEntry> m_stLodTable;
    uint32_t m_ulFlags;
    GRO_st_FloatTable* m_pstFloatTable;            // counted; null when none
    BAS_st_Array<GRO_st_NodeWeight> m_stNodeWeights;
    GRO_st_Model* m_pstLinkedModel;                // counted; null when none

    // Kept while the visual layer moves to the element grid: the local box a
    // text model writes, the mesh of element (0, 0) (not a reference of its
    // own: the element holds it) and whether the block was made here (a
    // model built by hand is never freed).
    GEO_st_Box m_stBox;
    GRO_cl_Mesh* m_pstMesh;
    uint8_t m_ucCreated;

    // The element grid follows the head in the same block: element (row r,
    // column e) has index r x c + e.
    GRO_st_ModelElement* pstElements() { return reinterpret_cast<GRO_st_ModelElement*>(this + 1); }
    const GRO_st_ModelElement* pstElements() const {
        return reinterpret_cast<const GRO_st_ModelElement*>(this + 1);
    }
};
static_assert(sizeof(GRO_st_Model) % alignof(GRO_st_ModelElement) == 0, "elements follow the head");

// Model blocks alive (created and not yet freed).
extern uint32_t GRO_g_ulLiveModels;
// The default node-weight table: {skeleton node id, weight}.
struct GRO_st_DefaultNodeWeight {
    uint32_t m_ulNodeId;
    float m_fWeight;
};
extern const GRO_st_DefaultNodeWeight GRO_g_astDefaultNodeWeights[GRO_C_DefaultNodeWeightCount];

// ---- Life ------------------------------------------------------------------------------------
// Every head field and element zeroed, c elements, entry count c x rows (as a byte).
GRO_st_Model* GRO_fn_pstCreateModel(uint8_t ucElementCount, uint8_t ucLodRows = 1);
// Loader of type 7668: the model, or null for an empty or damaged record.
void* GRO_fn_lLoadModel(int32_t lEntry, const LOA_st_LoadContext& roContext);
// A new model, reference count 0: same grid (elements flagged as copied),
// skeleton, float table, LOD table and linked model; no node weights.
GRO_st_Model* GRO_fn_pstCopyModel(GRO_st_Model* pstSource);
void GRO_fn_vAddModelRef(GRO_st_Model* pstModel);
// One reference less; at 0 everything it holds is released and it is freed.
// Models left holding only each other through their links (A to B to A)
// are released together.
void GRO_fn_vReleaseModel(GRO_st_Model* pstModel);
// Relocation steps: the model (once per compaction), a field pointing to a
// model, a field pointing to a mesh.
void GRO_fn_vRelocateModel(GRO_st_Model* pstModel);
void GRO_fn_vRelocateModelRef(GRO_st_Model** ppstField);
void GRO_fn_vRelocateMeshRef(GRO_cl_Mesh** ppstField);

// Load-group callbacks of the loader (argument 0: the model).
void GRO_fn_vCompleteModel(uintptr_t ulModel, uintptr_t, uintptr_t, uintptr_t);
void GRO_fn_vCompleteModelSkeleton(uintptr_t ulModel, uintptr_t, uintptr_t, uintptr_t);
// Every LOD row draws from row 0's vertex data with its own index data.
void GRO_fn_vShareLodMeshData(GRO_st_Model* pstModel);

// ---- Level of detail -------------------------------------------------------------------------
uint8_t GRO_fn_ucModelLodRowCount(const GRO_st_Model* pstModel);   // LOD table count, at least 1
// Row for a distance; *pfBlend receives -1 (no blending) or the blend, or is left alone.
uint8_t GRO_fn_ucModelLodFromDistance(const GRO_st_Model* pstModel, float fDistance, float* pfBlend);

// ---- Counted references ----------------------------------------------------------------------
void GRO_fn_vSetModelSkeleton(GRO_st_Model* pstModel, GRO_st_Skeleton* pstSkeleton);
void GRO_fn_vSetModelFloatTable(GRO_st_Model* pstModel, GRO_st_FloatTable* pstTable);
GRO_st_FloatTable* GRO_fn_pstCreateFloatTable();       // reference count 0, values not initialised
void GRO_fn_vReleaseFloatTable(GRO_st_FloatTable* pstTable);
float* GRO_fn_pfModelFloatTable(GRO_st_Model* pstModel);   // null without a table

// ---- Node weights ----------------------------------------------------------------------------
void GRO_fn_vNormaliseNodeWeights(BAS_st_Array<GRO_st_NodeWeight>* pstWeights);
void GRO_fn_vBuildDefaultNodeWeights(BAS_st_Array<GRO_st_NodeWeight>* pstWeights, const GRO_st_Skeleton* pstSkeleton);
void GRO_fn_vSetNodeWeight(BAS_st_Array<GRO_st_NodeWeight>* pstWeights, uint32_t ulNode, float fWeight);
float GRO_fn_fGetNodeWeight(const BAS_st_Array<GRO_st_NodeWeight>* pstWeights, uint32_t ulNode);
GRO_st_NodeWeight* GRO_fn_pstNodeWeightAt(const BAS_st_Array<GRO_st_NodeWeight>* pstWeights, uint32_t ulIndex);

// ---- Elements --------------------------------------------------------------------------------
// Element (column, row); null outside the grid.
GRO_st_ModelElement* GRO_fn_pstModelElement(GRO_st_Model* pstModel, uint32_t ulColumn, uint32_t ulRow = 0);
// The column taken modulo the element count; null for a model without elements.
GRO_st_ModelElement* GRO_fn_pstModelElementWrapped(GRO_st_Model* pstModel, uint32_t ulColumn, uint32_t ulRow = 0);
void GRO_fn_vSetModelElement(GRO_st_Model* pstModel, uint32_t ulColumn, const GRO_st_ModelElement* pstSource);
void GRO_fn_vSetModelElementAt(GRO_st_Model* pstModel, uint32_t ulColumn, uint32_t ulRow,
                               const GRO_st_ModelElement* pstSource);
GRO_st_ModelElement* GRO_fn_pstFindElementById(GRO_st_Model* pstModel, uint32_t ulId);
uint8_t GRO_fn_ucFindElementById(const GRO_st_Model* pstModel, uint32_t ulId);   // 255 when none
// Gives element (0, 0) the mesh (counted), releasing the previous one.
void GRO_fn_vSetModelMesh(GRO_st_Model* pstModel, GRO_cl_Mesh* pstMesh);

// ---- Vertex colour streams -------------------------------------------------------------------
// Loader of type 23299: a vertex buffer of count x 4 bytes, or null.
void* GRO_fn_lLoadColorStream(int32_t lEntry, const LOA_st_LoadContext& roContext);
