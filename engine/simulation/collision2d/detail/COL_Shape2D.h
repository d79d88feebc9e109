#pragma once
// Walls of 2D collision sets: built from navigation network elements, added
// and removed inside the two edit brackets.
//
// Navigation sits above this module, so what is read of its elements comes
// through COL_st_NavshapeServices, filled by the program at start-up.
#include <cstdint>

#include "engine/simulation/collision2d/detail/COL_Set2D.h"
#include "engine/foundation/math/MATH.h"

struct NAV_st_Navshape;

// Element status bits as the walls read them.
constexpr uint16_t COL_k_ElementOutline = 0x1;   // its last node joins the first
constexpr uint16_t COL_k_ElementNetwork = 0x2;   // stands for its member elements

// Shapes per list and entries per set are numbered with 16 and 14 bits.
constexpr uint32_t COL_k_SetEntry_Max = 0xFFFF;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define COL_NAVSHAPE_SERVICES(X, T)                                                                                   \
    /* Status bits: COL_k_ElementOutline, COL_k_ElementNetwork. */                                                    \
    X(T, uint16_t, m_pfnStatus, (const NAV_st_Navshape* pstElement))                                                  \
    /* Member elements of a network element (or of the network it refers to). */                                      \
    X(T, uint32_t, m_pfnMemberCount, (const NAV_st_Navshape* pstElement))                                             \
    X(T, NAV_st_Navshape*, m_pfnMember, (const NAV_st_Navshape* pstElement, uint32_t ulIndex))                        \
    X(T, uint32_t, m_pfnNodeCount, (const NAV_st_Navshape* pstElement))                                               \
    X(T, uint16_t, m_pfnNodeTypeFlags, (const NAV_st_Navshape* pstElement, uint32_t ulNode))                          \
    /* The node's game object position: its matrix translation or stored                                              \
       position; (0, 0, 0) without a transform. */                                                                    \
    X(T, MATH_st_Vector, m_pfnNodePosition, (const NAV_st_Navshape* pstElement, uint32_t ulNode))                     \
    /* The neighbour record selected by the node's link index; null for none. */                                      \
    X(T, void*, m_pfnNodeNeighbour, (const NAV_st_Navshape* pstElement, uint32_t ulNode))                             \
    /* The element on the far side of a neighbour record seen from an element. */                                     \
    X(T, NAV_st_Navshape*, m_pfnNeighbourOtherElement, (const void* pvNeighbour, const NAV_st_Navshape* pstElement))

struct COL_st_NavshapeServices {
#define COL_NAVSHAPE_SERVICE_FIELD(T, type, field, params) type(*field) params;
    COL_NAVSHAPE_SERVICES(COL_NAVSHAPE_SERVICE_FIELD, COL_st_NavshapeServices)
#undef COL_NAVSHAPE_SERVICE_FIELD
};
extern COL_st_NavshapeServices COL_g_stNavshapeServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const COL_st_NavshapeServices COL_k_stDefaultNavshapeServices;

// Builds a wall from the element's nodes (null when the services are missing
// or the element has more points than an edge number can hold).
COL_st_Shape* COL_fn_pstBuildShape(const NAV_st_Navshape* pstElement);
void COL_fn_vFreeShape(COL_st_Shape* pstShape);

// Edit brackets. Between the halves the walls hold world coordinates.
void COL_fn_vOpenSetEdit(COL_st_Set* pstSet);
void COL_fn_vCloseSetEdit(COL_st_Set* pstSet);
void COL_fn_vOpenBackgroundEdit(COL_st_Set* pstSet);
// Recentres the set on its background walls; member disks keep their world
// positions and links get their offset difference again.
void COL_fn_vCloseBackgroundEdit(COL_st_Set* pstSet);

void COL_fn_vAddBackground(int32_t lSetSlot, NAV_st_Navshape* pstElement, uint32_t ulMask);
void COL_fn_vAddExtra(int32_t lSetSlot, NAV_st_Navshape* pstElement);
void COL_fn_vRemoveExtra(int32_t lSetSlot, NAV_st_Navshape* pstElement);
// Removes the first shape of the list built from the source (the last entry
// fills the gap) and returns its stored mask; 0 when none matches.
uint32_t COL_fn_lRemoveShapeByKey(BAS_st_Array<COL_st_Shape*>* pstList, const NAV_st_Navshape* pstSource);
// The world removes a network element: every live set loses its walls.
void COL_fn_vRemoveElementShapes(NAV_st_Navshape* pstElement);
// flags = (flags | setBits) & ~clearBits on that point of every wall of the element.
void COL_fn_vSetElementPointFlags(const NAV_st_Navshape* pstElement, uint32_t ulPoint, uint16_t uwSetBits,
                                  uint16_t uwClearBits);
// An open background wall of two points from two nodes of an element (source
// and mask 0), for a shared edge of a link.
void COL_fn_vAddLinkBackground(COL_st_Set* pstSet, const NAV_st_Navshape* pstElement, uint32_t ulNodeA,
                               uint32_t ulNodeB);

// Edge ends of a shape: point e and point (e + 1) mod count.
inline uint32_t COL_fn_ulShapePointCount(const COL_st_Shape* pstShape) { return pstShape->stPoints.m_ulCount; }
inline const COL_st_ShapePoint* COL_fn_pstShapePoint(const COL_st_Shape* pstShape, uint32_t ulPoint) {
    return BAS_fn_pGetElement(&pstShape->stPoints, ulPoint % pstShape->stPoints.m_ulCount);
}
