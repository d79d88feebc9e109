#pragma once
// Vegetation objects: what the renderer draws one vegetation field through,
// with hardware instancing. An object owns one batch per vegetation type (a
// model and its two instance buffers, written and drawn alternately), one
// group per material and vertex declaration, and one draw record per batch
// and mesh element. Each frame the vegetation module fills every batch's
// four band lists with the cells that draw the batch at that distance band;
// the copy moves the cells' instances into the batch's next buffer and the
// renderer draws each record once per band, whatever the number of plants.
//
// The object also keeps what the vegetation module writes for itself: the
// field's grid, the camera of the last update, the bounds and the cells
// registered with it. It lives here, beside the models, because the
// vegetation layers below the renderer create its batches.
//
// Vegetation lists are heap arrays of object pointers, each entry holding
// one reference; the renderer context points to the list it draws.
#include <cstdint>

#include "engine/rendering/shaders/SHD.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

class GRO_cl_Mesh;
struct GRO_st_Model;
struct GDRV_st_BufferHandle;
struct LIG_st_Light;
struct MAT_st_Material;
struct VGT_st_Cell;

// Instance records of the two modes, and the size of a cell's instance.
constexpr uint32_t GRO_k_VegetationBands = 4;
constexpr uint8_t GRO_k_InstanceSizeMode0 = 16;
constexpr uint8_t GRO_k_InstanceSizeMode1 = 20;
constexpr uint32_t GRO_k_CellInstanceSize = 24;   // sizeof(VGT_st_Instance)
// Group draw-state flags: compressed positions, instance modes 0 and 1.
constexpr uint32_t GRO_k_GroupCompressed = 0x200;
constexpr uint32_t GRO_k_GroupMode0 = 1u << 25;
constexpr uint32_t GRO_k_GroupMode1 = 1u << 26;
// Vertex-shader registers of the draw: parameter vector, mode-1 counts.
constexpr uint32_t GRO_k_ObjectParamRegister = 119;
constexpr uint32_t GRO_k_BatchCountsRegister = 121;

struct GRO_st_VegetationBatch {
    uint16_t m_uwReferenceCount;
    uint32_t m_ulIndex;                        // in its object's batch array
    GRO_cl_Mesh* m_pstMesh;                    // of the model's first element; null without a model
    GRO_st_Model* m_pstModel;                  // counted
    MAT_st_Material* m_pstMaterial;            // mode 1: the material of every group (counted)
    GDRV_st_BufferHandle* m_apstBuffers[2];    // the instance buffers, one reference each
    uint32_t m_ulCurrentBuffer;                // 0 or 1
    uint8_t m_ucVertexStride;                  // of the mesh
    uint8_t m_ucInstanceSize;                  // 16 or 20
    uint32_t m_ulMaxInstances;
    float m_fSquaredRadius;
    uint32_t m_ulBufferBytes;                  // of each instance buffer
    uint32_t m_ulMode;                         // 0 or 1; anything else disables the batch
    float m_afCounts[4];                       // the two creation counts as floats, then 0, 0
    uint8_t m_ucEnabled;
    uint8_t m_ucOne;
    uint32_t m_aulBandCounts[GRO_k_VegetationBands];    // instances of each band in the current buffer
    uint32_t m_aulBandOffsets[GRO_k_VegetationBands];   // their byte offsets
    uint32_t m_ulLimitedSources;
    uint16_t m_uwLayerMask;
    BAS_st_Array<void*> m_stSources;
    BAS_st_Array<VGT_st_Cell*> m_astBandCells[GRO_k_VegetationBands];   // filled by the vegetation module
    uint8_t m_ucCallbacks;                     // 1 while its reset callbacks are registered
    // The lights that reach the batch, and the draw-time list: the frame's
    // copies of those lights written by the safe-data store into its arena
    // (valid for that frame only, never freed here).
    BAS_st_Array<LIG_st_Light*> m_stLights;
    LIG_st_Light** m_ppstDrawLights;
    uint32_t m_ulDrawLightCount;
};

struct GRO_st_VegetationGroup {
    uint16_t m_uwReferenceCount;
    MAT_st_Material* m_pstMaterial;            // counted
    GFX_st_DrawState m_stDraw;                 // light count 0, the byte after it 0xFF at start
    uint32_t m_ulDeclaration;
};

struct GRO_st_VegetationDraw {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwMinIndex;
    uint16_t m_uwVertexCount;
    uint16_t m_uwStartIndex;
    uint16_t m_uwPrimitiveCount;
    uint32_t m_ulBatch;
    uint32_t m_ulGroup;
};

struct GRO_st_VegetationObject {
    uint16_t m_uwReferenceCount;
    float m_afValues[11];                      // 3 to 5: the reference position of the draw
    uint32_t m_ulWord;
    uint8_t m_ucHardwareInstancing;            // pixel shader level 13 or higher
    uint8_t m_ucUpdate;                        // set when the instances changed; the copy clears it
    uint8_t m_ucSingleTree;                    // every band draws with the first shader tree
    uint8_t m_aucOnes[2];
    float m_afParams[4];                       // sent to register 119 at each draw
    // The draw's state cache.
    uint32_t m_ulCurrentDeclaration;
    GRO_st_VegetationBatch* m_pstCurrentBatch;
    GRO_st_VegetationGroup* m_pstCurrentGroup;
    GEO_st_Box m_stBounds;                     // empty at start
    BAS_st_Array<GRO_st_VegetationBatch*> m_stBatches;   // a reference each
    BAS_st_Array<GRO_st_VegetationDraw*> m_stDraws;      // a reference each
    BAS_st_Array<GRO_st_VegetationGroup*> m_stGroups;    // a reference each

    // What the vegetation module keeps on it: the grid, the camera of the
    // last update and the cells registered with it (not owned).
    MATH_st_Vector m_stOrigin;
    uint32_t m_ulColumns;
    uint32_t m_ulRows;
    uint32_t m_ulCellSize;
    float m_fCellSize;
    MATH_st_Vector m_stCameraPosition;
    MATH_st_Vector m_stCameraAxis;
    float m_fFarDistance;
    float m_fViewValue;
    BAS_st_Array<void*> m_stCells;
};

using GRO_st_VegetationList = BAS_st_Array<GRO_st_VegetationObject*>;

// Objects, batches, groups and draw records alive (made and not yet freed).
extern uint32_t GRO_g_ulLiveGraphicObjects;

// ---- Objects ------------------------------------------------------------------------------
// Reference count 0, eleven floats 0, the instancing byte from the pixel
// shader level, the two bytes 1 and 1, an empty box and empty arrays.
GRO_st_VegetationObject* GRO_fn_vInitVegetationObject(GRO_st_VegetationObject* pstObject);
GRO_st_VegetationObject* GRO_fn_pstNewVegetationObject();
void GRO_fn_vAddGraphicObjectRef(GRO_st_VegetationObject* pstObject);
// One reference less; at zero its draw records, batches and groups are
// released, its arrays freed and its block freed. A null object is ignored.
void GRO_fn_vReleaseGraphicObject(GRO_st_VegetationObject* pstObject);
// Appends the batch (a reference) and, when it is enabled, a draw record for
// each element of its mesh, with a group per material and declaration.
void GRO_fn_vAddVegetationBatch(GRO_st_VegetationObject* pstObject, GRO_st_VegetationBatch* pstBatch);
// For each enabled batch: the other buffer becomes current and the band
// instances are copied into it.
void GRO_fn_vSwapDynamicBuffers(GRO_st_VegetationObject* pstObject);
// The copy of one batch into its current buffer (no switch).
void GRO_fn_vCopyBatchInstances(GRO_st_VegetationBatch* pstBatch);
// The cells the object draws: appended once each; emptied.
void GRO_fn_vRegisterCell(GRO_st_VegetationObject* pstObject, void* pvCell);
void GRO_fn_vClearCells(GRO_st_VegetationObject* pstObject);

// ---- Batches ------------------------------------------------------------------------------
GRO_st_VegetationBatch* GRO_fn_pstNewVegetationBatch(GRO_st_Model* pstModel, uint32_t ulMode,
                                                     MAT_st_Material* pstMaterial, uint32_t ulMaxInstances,
                                                     uint8_t ucEnabled, uint32_t ulCountA, uint32_t ulCountB,
                                                     uint16_t uwLayerMask);
void GRO_fn_vInitVegetationBatch(GRO_st_VegetationBatch* pstBatch, GRO_st_Model* pstModel, uint32_t ulMode,
                                 MAT_st_Material* pstMaterial, uint32_t ulMaxInstances, uint8_t ucEnabled,
                                 uint32_t ulCountA, uint32_t ulCountB, uint16_t uwLayerMask);
// Releases any previous buffers and makes two of instance size x maximum
// count bytes; a size of 0 disables the batch.
void GRO_fn_vCreateVegetationBatchBuffers(GRO_st_VegetationBatch* pstBatch);
void GRO_fn_vReleaseVegetationBatch(GRO_st_VegetationBatch* pstBatch);
// A source (its first byte the layer 1 to 16, its second the kind) joins the
// registered sources when its layer is in the mask: kind 3 always, others
// while fewer than the limit are registered.
void GRO_fn_vAddVegetationSource(GRO_st_VegetationBatch* pstBatch, void* pvSource, uint32_t ulLimit);
// Empties the four band lists.
void GRO_fn_vClearBandCells(GRO_st_VegetationBatch* pstBatch);

// ---- Groups --------------------------------------------------------------------------------
// The declaration index a group of that mesh declaration base and mode gets.
uint32_t GRO_fn_ulGroupDeclaration(uint32_t ulBase, uint32_t ulMode);
void GRO_fn_vInitVegetationGroup(GRO_st_VegetationGroup* pstGroup, MAT_st_Material* pstMaterial, uint32_t ulBase,
                                 uint32_t ulMode);

// ---- Lists ----------------------------------------------------------------------------------
GRO_st_VegetationList* GRO_fn_pstNewVegetationList();
// Appends the object unless present, taking a reference.
void GRO_fn_vAddVegetationObject(GRO_st_VegetationList* pstList, GRO_st_VegetationObject* pstObject);
// Removes it when present (the last entry moves into its place) and releases it.
void GRO_fn_vRemoveVegetationObject(GRO_st_VegetationList* pstList, GRO_st_VegetationObject* pstObject);
// The index of the object, or -1.
int32_t GRO_fn_lFindVegetationObject(const GRO_st_VegetationList* pstList, const GRO_st_VegetationObject* pstObject);
uint32_t GRO_fn_ulVegetationObjectCount(const GRO_st_VegetationList* pstList);
// Releases every object and frees the list; the renderer context stops
// pointing to it when it did.
void GRO_fn_vReleaseVegetationList(GRO_st_VegetationList* pstList);

// ---- Relocation steps ------------------------------------------------------------------------
void GRO_fn_vRelocateGraphicObject(GRO_st_VegetationObject* pstObject);
void GRO_fn_vRelocateGraphicObjectRef(GRO_st_VegetationObject** ppstField);
// A field pointing to a heap list: the list block, its data and each object.
void GRO_fn_vRelocateVegetationListRef(GRO_st_VegetationList** ppstField);
