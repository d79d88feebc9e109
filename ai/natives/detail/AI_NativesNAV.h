#pragma once
// What the navigation natives' files share: the current object's
// navigation object, navshape and object words checked before use, vector
// arguments and results, network masks, shape ids and the 52-byte edge
// record in which AI code reads edge and way-point information.
#include <cstdint>

#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/math/MATH.h"

struct NAV_st_ContourSet;
struct NAV_st_NavObject;
struct NAV_st_Navshape;
struct NAV_st_Network;
struct OBJ_cl_GameObject;

namespace navn {

// The current object's navigation object, null when it has none.
NAV_st_NavObject* navn_Current();
// The navshape a word names when it is one of the current world's (a word
// from AI code is never trusted as an address otherwise); null for 0.
NAV_st_Navshape* navn_Navshape(AI_Word ulWord);
// The network of such a navshape, when it has one with an outline.
NAV_st_Network* navn_Network(const NAV_st_Navshape* pstNavshape);
// A network mask argument: its low 16 bits, -1 standing for the current
// navigation object's network mask (0 without one).
uint16_t navn_Mask(AI_Word ulWord);

// Shape ids: 0 and values below the shape count are shape indices; other
// values name the game object of a dynamic entry, at index shape count +
// the entry's position. bValid tells whether the id named anything (0
// counts); an id that names nothing is index 0.
uint32_t navn_ShapeIndex(const NAV_st_Network* pstNetwork, AI_Word ulId, bool* pbValid = nullptr);
// The id of a shape index: the index below the shape count, the dynamic
// entry's object (as a pointer word) above it, 0 beyond the entries.
AI_Word navn_ShapeId(const NAV_st_Network* pstNetwork, uint32_t ulIndex);
uint32_t navn_ShapeCount(const NAV_st_Network* pstNetwork);
// The first running index and point count of contour c of the network's
// outline; false when it has no such contour.
bool navn_Contour(const NAV_st_Network* pstNetwork, uint32_t ulContour, uint32_t* pulFirst, uint32_t* pulSize);

// The edge record as AI code reads it (52 bytes): edge information and
// way-point information share its first fields.
struct navn_st_EdgeRecord {
    uint8_t ucValid;
    uint8_t ucOnVertex;      // way-point information: the way point is an outline vertex
    uint16_t uwSpare;
    AI_Word ulNavshape;
    AI_Word ulShapeId;
    uint16_t uwVertex;
    uint16_t uwFlags;
    float afPosition[3];
    float afNormal[3];
    uint8_t ucHasEdge;
    uint8_t ucSpare;
    uint16_t uwEdgeFlags;
    uint8_t ucLinked;
    uint8_t ucForwards;
    uint16_t uwLinkWord;
    uint32_t ulLast;
};
static_assert(sizeof(navn_st_EdgeRecord) == 52);

}  // namespace navn
