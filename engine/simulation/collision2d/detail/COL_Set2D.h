#pragma once
// 2D collision sets: small collision worlds with an origin offset of their
// own, holding member disks and walls (shapes built from navigation network
// elements). Walls and member disks are stored relative to the offset.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/math/MATH.h"

struct COL_st_Disk;
struct COL_st_EdgeLink;
struct NAV_st_Navshape;

// A wall point: position, then the flags of the network node it came from.
// Edge i runs from point i to point i+1 (a closed shape also from the last
// point to point 0); an edge's flags are those of its first point.
struct COL_st_ShapePoint {
    float x, y, z;
    uint16_t uwFlags;
};

// A wall: an outline (closed) or a polyline (open).
struct COL_st_Shape {
    BAS_st_Array<COL_st_ShapePoint> stPoints;
    MATH_st_Vector stBoxMin;       // x-y box of the points; z keeps its empty value
    MATH_st_Vector stBoxMax;
    NAV_st_Navshape* pstSource;    // the element it was built from: the shape's key
    uint32_t ulStoredMask;         // type mask given when added; returned on removal
};

// ---- Broad-phase records ----
// Endpoint kinds; after the static list is sorted, a static endpoint's kind
// holds its end position instead.
constexpr uint16_t COL_k_EndpointStaticStart = 0;
constexpr uint16_t COL_k_EndpointDynamicStart = 1;
constexpr uint16_t COL_k_EndpointDynamicEnd = 3;   // bit 1: an end

struct COL_st_Endpoint {
    uint32_t ulKey;       // an x coordinate: a float, then its sortable form
    uint16_t uwEntry;
    uint16_t uwKind;
};

struct COL_st_YInterval {
    float fMin;
    float fMax;
};

// Entry key of an edge: bits 30-31 the shape list, 16-29 the shape's index in
// it, 0-15 the edge's index in the shape.
using COL_st_EdgeKey = uint32_t;
constexpr uint32_t COL_k_ShapeIndex_Max = 16383;

// Two disk indexes of the set's member list, lower first.
struct COL_st_DiskPairEntry {
    uint16_t uwA;
    uint16_t uwB;
};
// A disk index of the member list, then an edge entry number.
struct COL_st_DiskEdgePair {
    uint16_t uwDisk;
    uint16_t uwEdge;
};

// Shape lists of a set, in broad-phase order.
enum COL_en_ShapeList : uint32_t {
    COL_k_ClosedBackground = 0,
    COL_k_OpenBackground = 1,
    COL_k_ClosedExtra = 2,
    COL_k_OpenExtra = 3,
};

struct COL_st_Set {
    // Broad-phase data.
    BAS_st_Array<COL_st_Endpoint> stDynamicEndpoints;   // two per disk
    BAS_st_Array<COL_st_Endpoint> stStaticEndpoints;    // one per edge
    BAS_st_Array<COL_st_DiskPairEntry> stDiskPairs;
    BAS_st_Array<COL_st_DiskEdgePair> stDiskEdgePairs;
    BAS_st_Array<COL_st_YInterval> stYIntervals;        // by entry number
    BAS_st_Array<uint32_t> stStaticMaxima;              // by edge entry number
    BAS_st_Array<COL_st_EdgeKey> stEntryKeys;           // by edge entry number
    uint32_t ulEdgeEntryCount;
    // Walls, by COL_en_ShapeList.
    BAS_st_Array<COL_st_Shape*> astShapes[4];
    BAS_st_Array<COL_st_Disk*> stDisks;                 // the members
    BAS_st_Array<COL_st_EdgeLink*> stLinks;
    MATH_st_Vector stBoxMin;
    MATH_st_Vector stBoxMax;
    MATH_st_Vector stPreviousBoxMin;
    MATH_st_Vector stPreviousBoxMax;
    MATH_st_Vector stOffset;                            // the set's origin in the world
    float fLargestOuterRadius;                          // of any disk ever put in
    int32_t lSlot;
    uint8_t ucActive;
    uint8_t ucStaticPartBuilt;
};

// ---- Sets ----
// A new set with its lists reserved; its slot, or -1 when no slot could be had.
int32_t COL_fn_ulCreateSet();
// Takes every member out (world position kept, set null) or destroys them,
// then frees the set with its walls and link list.
void COL_fn_vDestroySet(int32_t lSlot, bool bDestroyDisks);
// Frees a set's lists, walls and link list and the record (its slot and
// members are the caller's).
void COL_fn_vDestroySetRecord(COL_st_Set* pstSet);
void COL_fn_vSetSetActive(int32_t lSlot, bool bActive);
bool COL_fn_bSetHasSource(const COL_st_Set* pstSet, const NAV_st_Navshape* pstElement);
// Appends to or removes from the set's link list (the last entry fills the gap).
void COL_fn_vAddLinkToSet(COL_st_Set* pstSet, COL_st_EdgeLink* pstLink);
void COL_fn_vRemoveLinkFromSet(COL_st_Set* pstSet, COL_st_EdgeLink* pstLink);

// ---- Relocation ----
void COL_fn_vRelocateShape(COL_st_Shape* pstShape);
// The set's arrays, member and link pointers, shapes and broad-phase lists.
void COL_fn_vRelocateSet(COL_st_Set* pstSet);
