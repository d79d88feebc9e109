#pragma once
// Contour sets: closed contours with a height band, the run-time form of a
// network's area (its merged outline, contour 0 the outer boundary) and of
// each of its elements. Every point carries an outline entry naming the
// corner it comes from and its kind (0 to 2 a corner's offset points, 3 a
// point made at a crossing).
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/foundation/math/MATH.h"

struct NAV_st_ObstacleEntry;

// The corner record is a pointer-sized value; a copied entry may hold
// another value taken from a neighbour.
struct NAV_st_OutlineEntry {
    uintptr_t ulValue;
    uint8_t ucKind;
};
constexpr uint8_t NAV_k_EntryCrossing = 3;

struct NAV_st_ContourSet {
    float fBandLow;
    float fBandHigh;
    BAS_st_Array<MATH_st_Vector> stPoints;     // all contours, contour after contour
    BAS_st_Array<uint16_t> stContourSizes;
    BAS_st_Array<uint16_t> stContourTags;
    BAS_st_Array<MATH_st_Vector> stNormals;    // per point, z 0
    BAS_st_Array<uint16_t> stPointTags;
    BAS_st_Array<MATH_st_Vector> stBounds;     // per contour: centre x, centre y, squared half diagonal
    BAS_st_Array<NAV_st_OutlineEntry> stEntries;
    NAV_st_ObstacleEntry* pstObstacleView;     // a rebuilt merged set: the network's obstacles
    uint32_t ulObstacleViewCount;              // and the number of contours before theirs
    // One kind per obstacle contour (2: its entry waits to be taken out, the
    // outline tests pass over it); the obstacle entries themselves cannot
    // serve as the kinds in this build, their object word being wider.
    BAS_st_Array<GEO_st_ContourKind> stObstacleKinds;
};

// Band -0.5 and 2.0, arrays reserved for the points and contours given.
void NAV_fn_vInitContourSet(NAV_st_ContourSet* set, uint32_t points, uint32_t contours);
void NAV_fn_vReleaseContourSet(NAV_st_ContourSet* set);
// Appends one contour with its points, entries (null: empty entries of
// kind 3) and normals (null: computed from the neighbouring edges).
void NAV_fn_vAddContour(NAV_st_ContourSet* set, const MATH_st_Vector* points, const NAV_st_OutlineEntry* entries,
                        uint32_t count);
// Per-contour bounds: the centre of the x-y box and the squared distance
// from it to the box's minimum corner; an empty set gets one zero record.
void NAV_fn_vComputeContourBounds(NAV_st_ContourSet* set);
// The set as an outline for the 2D routines; with `contours` the first
// contours only (1: the outer boundary alone).
GEO_st_Outline NAV_fn_stContourSetView(const NAV_st_ContourSet* set, uint32_t contours = 0xFFFFFFFFu);

// The contour that holds a running point index: its number, first and last
// index and size; all 0xFFFF when the index lies in no contour.
struct NAV_st_IndexGroup {
    uint32_t ulContour;
    uint32_t ulFirst;
    uint32_t ulLast;
    uint32_t ulSize;
};
NAV_st_IndexGroup NAV_fn_stLocateIndexInGroups(const NAV_st_ContourSet* set, uint32_t index);
// The next and previous running index within the index's contour (wrapping);
// 0xFFFF outside every contour.
uint32_t NAV_fn_ulNextInContour(const NAV_st_ContourSet* set, uint32_t index);
uint32_t NAV_fn_ulPreviousInContour(const NAV_st_ContourSet* set, uint32_t index);
void NAV_fn_vRelocateContourSet(NAV_st_ContourSet* set);
