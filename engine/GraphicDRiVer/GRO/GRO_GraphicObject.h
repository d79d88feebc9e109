#pragma once
// Graphic objects: what the renderer draws one vegetation field through. A
// graphic object carries the field's grid (origin, columns, rows, cell size),
// the camera it was last updated for, the bounds of the cells it draws, one
// element per vegetation layer (each holding the layer's model) and the cells
// registered with it, and it switches between two vertex buffers, one that is
// written while the other is drawn. It lives here, beside the models, and not
// with the scene renderer, because the vegetation layers below the renderer
// create its elements and the elements hold models.
//
// Graphic lists are heap arrays of graphic-object pointers, each entry
// holding one reference.
#include <cstdint>

#include "engine/base/BAS_Array.h"
#include "engine/geometry/GEO_Shapes.h"
#include "engine/math/MATH.h"

struct GRO_st_Model;
struct LIG_st_Light;

// One element per layer: the layer's model, with a reference, and the lights
// that reach it. Drawing reads the draw-time list instead: the frame's copies
// of those lights, written by the safe-data store into its arena (valid for
// that frame only, never freed here).
struct GRO_st_GraphicElement {
    uint16_t m_uwReferenceCount;
    GRO_st_Model* m_pstGraphicData;   // null when the layer has none
    BAS_st_Array<LIG_st_Light*> m_stLights;
    LIG_st_Light** m_ppstDrawLights;
    uint32_t m_ulDrawLightCount;
};

struct GRO_st_GraphicObject {
    uint16_t m_uwReferenceCount;
    MATH_st_Vector m_stOrigin;
    uint32_t m_ulColumns;
    uint32_t m_ulRows;
    uint32_t m_ulCellSize;
    float m_fCellSize;
    // The camera of the last update.
    MATH_st_Vector m_stCameraPosition;
    MATH_st_Vector m_stCameraAxis;
    float m_fFarDistance;
    float m_fViewValue;
    GEO_st_Box m_stBounds;                               // empty at start
    BAS_st_Array<GRO_st_GraphicElement*> m_stElements;   // a reference each
    BAS_st_Array<void*> m_stCells;                       // the cells it draws (not owned)
    uint32_t m_ulBufferIndex;                            // the vertex buffer drawn: 0 or 1
};

using GRO_st_GraphicList = BAS_st_Array<GRO_st_GraphicObject*>;

// Graphic objects and elements alive (made and not yet freed).
extern uint32_t GRO_g_ulLiveGraphicObjects;

// Reference count 0, empty lists, empty bounds, everything else 0.
GRO_st_GraphicObject* GRO_fn_poInitGraphicObject(GRO_st_GraphicObject* pstObject);
// A heap block initialised as above.
GRO_st_GraphicObject* GRO_fn_poNewGraphicObject();
void GRO_fn_vAddGraphicObjectRef(GRO_st_GraphicObject* pstObject);
// One reference less; at zero its elements are released, its lists freed and
// its block freed. A null object is ignored.
void GRO_fn_vReleaseGraphicObject(GRO_st_GraphicObject* pstObject);
// Switches the vertex buffer drawn.
void GRO_fn_vSwapDynamicBuffers(GRO_st_GraphicObject* pstObject);
// A new element for a layer's model (a reference on the model, which may be
// null), without lights; the object keeps one reference on the element and
// the caller gets another (reference count 2).
GRO_st_GraphicElement* GRO_fn_pstAddGraphicElement(GRO_st_GraphicObject* pstObject, GRO_st_Model* pstGraphicData);
// One reference less; at zero its model is released, its light list freed
// and it is freed.
void GRO_fn_vReleaseGraphicElement(GRO_st_GraphicElement* pstElement);
// The cells the object draws: appended once each; emptied.
void GRO_fn_vRegisterCell(GRO_st_GraphicObject* pstObject, void* pvCell);
void GRO_fn_vClearCells(GRO_st_GraphicObject* pstObject);

// ---- Graphic lists --------------------------------------------------------------------
// Appends the object unless present, taking a reference.
void GRO_fn_vAddToGraphicList(GRO_st_GraphicList* pstList, GRO_st_GraphicObject* pstObject);
// Removes it when present (the last entry moves into its place) and releases it.
void GRO_fn_vRemoveFromGraphicList(GRO_st_GraphicList* pstList, GRO_st_GraphicObject* pstObject);
// Appends without the presence check or a reference; the index.
uint32_t GRO_fn_ulPushGraphicList(GRO_st_GraphicList* pstList, GRO_st_GraphicObject* pstObject);
// A heap list, empty.
GRO_st_GraphicList* GRO_fn_pstNewGraphicList();
// Releases every object and frees the list (data and block).
void GRO_fn_vReleaseGraphicList(GRO_st_GraphicList* pstList);

// ---- Relocation steps ----------------------------------------------------------------------
void GRO_fn_vRelocateGraphicObject(GRO_st_GraphicObject* pstObject);
// An element: its model reference and its light list (data and lights).
void GRO_fn_vRelocateGraphicElement(GRO_st_GraphicElement* pstElement);
// A field pointing to a graphic object (translated and followed).
void GRO_fn_vRelocateGraphicObjectRef(GRO_st_GraphicObject** ppstField);
// A field pointing to a heap list: the list block, its data and each object.
void GRO_fn_vRelocateGraphicListRef(GRO_st_GraphicList** ppstField);
