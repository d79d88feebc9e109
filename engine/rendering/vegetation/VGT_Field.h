#pragma once
// Vegetation fields and sets.
//
// A field is a rectangular grid of vegetation cells laid over part of a
// world and drawn in layers with distance-based detail levels (bigfile type
// 22937). A set names the fields of a world (type 22756). The current world
// keeps one merged set of all its fields; each frame the pre-update finds,
// for every field, the cells near the camera and inside the view, gives each
// of them a detail level per layer and picks the game objects that bend the
// vegetation (interactors); the vertex update then switches the vertex data
// of the fields whose bounds changed. Cells and layers are the graphic
// side's (engine/rendering/models/detail/VGT_Cell.h), and so is the graphic object
// each field is drawn through.
//
// Field record, after the entry's key list (little-endian):
//   u32 version: below 48 nothing more is read and the field keeps its defaults
//   3 x f32 origin (the loading world's offset vector is added)
//   u32 columns, u32 rows, 4 bytes skipped, u32 cell size, 4 bytes skipped
//   f32 distance 0 (0 means 900), 9 bytes skipped
//   3 x f32 distances 1 to 3 (100 means 6400, 14400, 40000)
//   2 bytes skipped, u32 interactors per layer (1 means 6), u32 layer count,
//   4 bytes skipped, then each layer's record (VGT_Cell.h)
//   from version 49: one byte per grid place (0: the cell exists)
//   then one cell record per grid place (VGT_Cell.h)
// Versions 48 and 49 stored the grid with the row count as stride; their
// cells are placed again with the column count as stride, and those that fall
// outside the grid are dropped. A record whose grid, layers or cells do not
// fit the entry is refused with a message and the field keeps its defaults.
//
// Set record: the entry's key list, then u32 skipped, u32 field count n, and
// the n field keys from the key list.
//
// Loader requests take the loading world as their user value (0: none).
// Everything runs on the thread of the frame task or between frames.
#include <cstdint>

#include "engine/rendering/models/GRO.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/bigfile/BIG.h"

struct GRO_st_VegetationObject;
struct GFX_st_View;
struct OBJ_cl_GameObject;
struct WOR_cl_World;
class LOA_cl_Record;

constexpr uint16_t VGT_k_FieldSetType = 22756;
constexpr uint16_t VGT_k_FieldType = 22937;

constexpr int32_t VGT_k_DefaultVisibleRadius = 20;
constexpr uint32_t VGT_k_DefaultInteractorsPerLayer = 6;
constexpr float VGT_k_DefaultDistances[4] = {900.0f, 6400.0f, 14400.0f, 40000.0f};
// Level 0 never ends nearer than this squared distance; level 3 ends at most
// at one of these (large layers, others).
constexpr float VGT_k_MinLevel0Distance = 6400.0f;
constexpr float VGT_k_MaxLevel3DistanceLarge = 360000.0f;
constexpr float VGT_k_MaxLevel3Distance = 40000.0f;
// Interaction kinds.
constexpr uint8_t VGT_k_InteractorAlways = 3;
constexpr uint8_t VGT_k_InteractorNever = 4;
// Below this many interactors the sort is an exchange sort, else a radix sort.
constexpr uint32_t VGT_k_ExchangeSortLimit = 60;

struct VGT_st_SortedInteractor {
    float fSquaredDistance;
    OBJ_cl_GameObject* poObject;
};

struct VGT_st_Field {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucMerged;
    uint8_t m_ucAttached;
    GRO_st_VegetationObject* m_pstGraphicObject;   // counted
    MATH_st_Vector m_stOrigin;
    int32_t m_lVisibleRadius;                   // cells
    uint32_t m_ulColumns;
    uint32_t m_ulRows;
    float m_afDistances[4];                     // squared
    uint32_t m_ulCellSize;
    uint8_t m_ucNeedsChannelFlag;               // interactors must have their channel flag
    uint8_t m_ucBoundsDirty;
    uint8_t m_ucBoundsChanged;                  // since the last vertex update
    uint8_t m_ucFogLimit;
    uint8_t m_ucFarLimit;
    int32_t m_lCameraColumn;                    // not clamped
    int32_t m_lCameraRow;
    uint32_t m_ulCameraCell;                    // clamped into the grid
    VGT_st_Cell* m_pstCameraCell;
    int32_t m_lPreviousCameraCell;              // -1 after a reset
    uint32_t m_ulInteractorsPerLayer;
    GEO_st_Box m_stBounds;
    BAS_st_Array<VGT_st_Layer*> m_stLayers;
    BAS_st_Array<VGT_st_Cell*> m_stCells;       // columns x rows, row-major, null where no cell
    BAS_st_Array<OBJ_cl_GameObject*> m_stCandidates;
    BAS_st_Array<VGT_st_SortedInteractor> m_stSorted;
    uint32_t m_ulCellLayerCount;                // slots of each cell (the layer count; 50 for version 48)
};

struct VGT_st_FieldSet {
    uint16_t m_uwReferenceCount;
    uint8_t m_ucLoaded;                         // 1 loaded, 0 the world's merged set
    uint8_t m_ucOwnsGraphicList;
    BAS_st_Array<VGT_st_Field*> m_stFields;     // null where a request failed
    BAS_st_Array<GRO_st_VegetationObject*>* m_pstGraphicList;   // null when not owned
};

// Fields and sets alive (made and not yet freed).
extern uint32_t VGT_g_ulLiveFields;
extern uint32_t VGT_g_ulLiveSets;

// ---- Records -----------------------------------------------------------------------------
// A field with every default and a graphic object of its own.
VGT_st_Field* VGT_fn_pstNewField();
// A set, reference count 0.
VGT_st_FieldSet* VGT_fn_pstNewFieldSet(uint8_t ucLoaded, uint8_t ucOwnsGraphicList);

// ---- Loaders ------------------------------------------------------------------------------
// Loaders of types 22756 and 22937 (user value: the loading world or 0).
void* VGT_fn_poLoadFieldSet(int32_t lEntry, const LOA_st_LoadContext& roContext);
void* VGT_fn_poLoadField(int32_t lEntry, const LOA_st_LoadContext& roContext);
// The field reader over one opened entry, for the loader, the tests and the
// fuzz targets: the field, never null (a default field for damaged data).
VGT_st_Field* VGT_fn_pstReadField(const LOA_cl_Record& roRecord, const MATH_st_Vector* pstOffset);
// Registers both loaders.
void VGT_fn_vRegisterLoaders();

// ---- References ----------------------------------------------------------------------------
// One reference less; at zero every field is released, the field array
// freed, the graphic list released, the loader forgets the set and it is freed.
void VGT_fn_vReleaseFieldSet(VGT_st_FieldSet* pstSet);
// One reference less; at zero its graphic object, cells and layers are
// released and its arrays and itself freed.
void VGT_fn_vReleaseField(VGT_st_Field* pstField);

// ---- The world's merged set ----------------------------------------------------------------
// A world takes a loaded set: the world's merged set is made when it has
// none; every field joins it (a reference each) and its graphic object joins
// the merged graphic list; the fields are marked merged.
void VGT_fn_vMergeFieldSet(WOR_cl_World* pstWorld, VGT_st_FieldSet* pstSet);
// Attaches every field's layers to its graphic object once and computes its
// visible radius; the set's graphic list gains the missing graphic objects.
void VGT_fn_vAttachFieldSet(VGT_st_FieldSet* pstSet);
// Takes a set's fields (or one field) out of the merged set (the last field
// moves into the freed place), their graphic objects out of its graphic list,
// and releases them.
void VGT_fn_vRemoveFieldSet(VGT_st_FieldSet* pstMerged, VGT_st_FieldSet* pstSet);
void VGT_fn_vRemoveField(VGT_st_FieldSet* pstMerged, VGT_st_Field* pstField);
// An object leaves the world: out of every field's interactor lists.
void VGT_fn_vForgetInteractor(VGT_st_FieldSet* pstSet, OBJ_cl_GameObject* poObject);
// Empties the candidate and sorted lists, the layers' lists and the graphic
// object's cells, and forgets the previous camera cell.
void VGT_fn_vResetInteractors(VGT_st_Field* pstField);

// ---- Per frame ------------------------------------------------------------------------------
// The instances of one layer over all cells of the field.
uint32_t VGT_fn_ulLayerInstanceCount(const VGT_st_Field* pstField, uint32_t ulLayer);
// The visible radius in cells from the layers' largest level-3 distance.
int32_t VGT_fn_lComputeVisibleRadius(const VGT_st_Field* pstField);
// The pre-update of one field of the world, seen from the world's first view.
void VGT_fn_vPreUpdateField(WOR_cl_World* pstWorld, VGT_st_Field* pstField);
// The vertex update of one field: when its bounds changed or its object is
// marked, the object's instances are copied into its other buffers, and the
// flag and the mark are cleared.
void VGT_fn_vUpdateFieldVertices(VGT_st_Field* pstField);
// The level-0 to level-3 squared distances of a layer in a field.
void VGT_fn_vLayerDistances(const VGT_st_Field* pstField, const VGT_st_Layer* pstLayer, float afOut[4]);
// The detail level for a squared distance: 0 to 3, or VGT_k_NoLevel beyond.
uint8_t VGT_fn_ucDetailLevel(const float afDistances[4], float fSquaredDistance);
// Sorts by squared distance, nearest first.
void VGT_fn_vSortInteractors(VGT_st_SortedInteractor* pstEntries, uint32_t ulCount);

// ---- Relocation steps ------------------------------------------------------------------------
void VGT_fn_vRelocateFieldSet(VGT_st_FieldSet* pstSet);
void VGT_fn_vRelocateField(VGT_st_Field* pstField);
// A field pointing to a set (translated and followed).
void VGT_fn_vRelocateFieldSetRef(VGT_st_FieldSet** ppstField);
