// The navigation networks of the current world (NAV): which navshape holds
// or is nearest to a position, the networks' members and identifier bits,
// the navshapes' type and colour words, the shapes of a network with their
// vertices, edges and edge links, distances and crossings against a
// network's outline, clipped circles, tangent vertices, points moved onto
// or away from an outline, path-length estimates, and the obstacle discs.
//
// A network's shapes are its listed navshapes (contour i of its outline
// holds shape i), followed by its obstacle entries, which AI code names by
// their game objects. Navshape words are used only when they name a
// navshape of the current world with a network; the natives answer a
// neutral value otherwise. Records handed back are module-wide, as the
// pushed-value convention asks.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/natives/detail/AI_NativesNAV.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/foundation/records/object/OBJ_Records.h"

using namespace navn;

namespace {

// Element type codes handed to navNetworks_NewArray. For objects and navshapes the code also
// indexes AI_g_awTypeSize to get the element size; the vector array passes sizeof(MATH_st_Vector)
// instead.
constexpr uint8_t navNetworks_kVectorArray = 9;
constexpr uint8_t navNetworks_kObjectArray = 12;
constexpr uint8_t navNetworks_kNavshapeArray = 13;
// Record arrays share this type byte and are told apart by the value word: 1 for tangent records,
// 2 for sphere records. Their element size is the sizeof of the record, since no type code gives
// it.
constexpr uint8_t navNetworks_kRecordArray = 0xFF;
constexpr AI_Word navNetworks_kTangentRecords = 1;
constexpr AI_Word navNetworks_kSphereRecords = 2;
// Doubles as "nothing found yet" in the minimum searches and as the distance answered when there
// is no network or no readable position.
constexpr float navNetworks_kFar = FLT_MAX;  // 3.4028235e38
// Serves two purposes: the step by which GetInnerPoint leaves the outline, and an argument of the
// nearest-network searches. Changing it affects both.
constexpr float navNetworks_kInnerStep = 0.0001f;

// ---- Records AI code reads ----------------------------------------------------------------

struct navNetworks_st_NearestEdge {
    // The remaining fields belong to the latest successful search: a failed one clears this byte
    // and leaves them as they were, so test it before reading on.
    uint8_t ucFound;
    uint8_t aucSpare[3];
    AI_Word ulShapeId;
    uint32_t ulFirst;
    float afFirst[3];
    uint32_t ulSecond;
    float afSecond[3];
};
// AI code reads the record by byte offset, so the layout is fixed: 4 bytes of flag and spare, 4 of
// id, then two pairs of 4-byte index and 12-byte position, 4 + 4 + 16 + 16 = 40.
static_assert(sizeof(navNetworks_st_NearestEdge) == 40);

struct navNetworks_st_EdgeLink {
    // The far navshape, or 0 when the far end's shape does not refer to one.
    AI_Word ulNavshape;
    uint32_t ulShape;
    uint32_t ulEdge;
    float afPosition[3];
};
static_assert(sizeof(navNetworks_st_EdgeLink) == 24);

struct navNetworks_st_Crossing {
    // Set to 1 once both ends of the crossed edge have been located; at 0 the rest of the record
    // is left from an earlier call.
    uint8_t ucHit;
    uint8_t aucSpare[3];
    float afPoint[3];
    AI_Word ulShapeId;
    uint32_t ulFirst;
    float afFirst[3];
    uint32_t ulSecond;
    float afSecond[3];
    uint16_t uwFlags;
    uint16_t uwEdgeFlags;
    float afNormal[3];
};
// The two 16-bit flag words fill one 4-byte slot between the second position and the normal;
// widening one of them would shift afNormal and break the size of 68.
static_assert(sizeof(navNetworks_st_Crossing) == 68);

struct navNetworks_st_Tangent {
    // Unlike the nearest-edge record, each position here comes before its vertex index.
    AI_Word ulShapeId;
    float afFirst[3];
    uint32_t ulFirst;
    float afSecond[3];
    uint32_t ulSecond;
};
static_assert(sizeof(navNetworks_st_Tangent) == 36);

struct navNetworks_st_SphereVertex {
    AI_Word ulNavshape;
    AI_Word ulShapeId;
    uint32_t ulVertex;
    float afPosition[3];
};
static_assert(sizeof(navNetworks_st_SphereVertex) == 24);

// One record for each native that hands one back. The next call of the same native overwrites it,
// so a result has to be used before the call is repeated.
navn_st_EdgeRecord navNetworks_g_stEdgeInfo;
navNetworks_st_NearestEdge navNetworks_g_stNearestEdge;
navNetworks_st_EdgeLink navNetworks_g_stEdgeLink;
navNetworks_st_Crossing navNetworks_g_stCrossing;
// Elements reach the AI arrays through one copy, so one word serves them all.
alignas(16) unsigned char navNetworks_g_aucStaging[64];

void navNetworks_Put(float* pf, const MATH_st_Vector& v) {
    pf[0] = v.x;
    pf[1] = v.y;
    pf[2] = v.z;
}

// Full three-dimensional distance, used for the path estimate; the outline helpers further down
// ignore z.
float navNetworks_Distance(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Takes a running index, which counts through the points of the contours one after another. No
// range test is made here, so callers first bound the index by a contour's size or by the point
// count.
MATH_st_Vector navNetworks_Point(const NAV_st_Network* network, uint32_t ulIndex) {
    return *BAS_fn_pGetElement(&network->m_pstMergedSet->stPoints, ulIndex);
}

uint32_t navNetworks_PointCount(const NAV_st_Network* network) { return network->m_pstMergedSet->stPoints.m_ulCount; }

// The outline's pstPoints are addressed with the same running indices as navNetworks_Point, which
// is why edge ends found by the outline searches can go straight to navNetworks_Locate.
GEO_st_Outline navNetworks_Outline(const NAV_st_Network* network) {
    return NAV_fn_stContourSetView(network->m_pstMergedSet);
}

// A new array; null (the handle -1) when the table is full.
AI_Handle navNetworks_NewArray(uint16_t uwSize, uint32_t ulCount, uint8_t ucType, AI_Word ulValue,
                               AI_st_Array** ppstArray) {
    // An empty result still asks for room for one element, so that callers get a handle to an
    // empty array and not the failure value.
    const int32_t capacity = ulCount > 0 ? int32_t(ulCount) : 1;
    const AI_Handle h = AI_fn_hAllocObjectHandle(uwSize, capacity, ucType, 0, ulValue);
    *ppstArray = h == AI_k_NoHandle ? nullptr : AI_fn_pObjectFromHandle(h);
    // Both kinds of failure end in the same pair, a null array and AI_k_NoHandle. Callers rely on
    // the null to skip their fill loops.
    return *ppstArray ? h : AI_k_NoHandle;
}

// Copies the value into the staging buffer and passes that buffer's address as the element word.
// The buffer holds 64 bytes, which ulBytes must not exceed; the largest record appended here is
// the tangent record with 36.
void navNetworks_AppendBytes(AI_st_Array* pstArray, const void* pvValue, uint32_t ulBytes) {
    std::memcpy(navNetworks_g_aucStaging, pvValue, ulBytes);
    // Writing at index m_lCount, one past the last element, is what makes this an append: with 3
    // elements present, the new one goes to index 3.
    AI_fn_vArraySetAt(pstArray, pstArray->m_lCount, AI_fn_ulPointerWord(navNetworks_g_aucStaging));
}

// For arrays whose element is a single word: the word itself is the value here, not the address of
// one.
void navNetworks_AppendWord(AI_st_Array* pstArray, AI_Word ulWord) {
    AI_fn_vArraySetAt(pstArray, pstArray->m_lCount, ulWord);
}

// The navshape of a listed shape index, or null.
NAV_st_Navshape* navNetworks_Shape(const NAV_st_Network* network, uint32_t ulIndex) {
    // Obstacle entries come after the listed navshapes, so their indices fail this test and give
    // null; callers that need a navshape have to handle that.
    return ulIndex < navn_ShapeCount(network) ? *BAS_fn_pGetElement(&network->m_stListedNavshapes, ulIndex) : nullptr;
}

// The network that a navshape argument reaches, with its navshape.
NAV_st_Network* navNetworks_Network(AI_Word ulWord, NAV_st_Navshape** ppstNavshape = nullptr) {
    // The navshape is handed out even when it has no network, so callers have to test the returned
    // network before relying on both. A word that names no navshape leaves null in each.
    NAV_st_Navshape* n = navn_Navshape(ulWord);
    if (ppstNavshape) *ppstNavshape = n;
    return navn_Network(n);
}

// Running index of vertex v of a shape id's contour; false when the id or
// the vertex names nothing.
bool navNetworks_Vertex(const NAV_st_Network* network, AI_Word ulId, uint32_t ulVertex, uint32_t* pulRunning,
                        uint32_t* pulSize = nullptr) {
    // Converts a shape id and a local vertex into a running index: a contour that starts at 10
    // with 4 vertices turns vertex 2 into 12 and refuses vertex 4. On false the outputs are not
    // written.
    uint32_t first = 0, size = 0;
    if (!network || !navn_Contour(network, navn_ShapeIndex(network, ulId), &first, &size) || ulVertex >= size)
        return false;
    *pulRunning = first + ulVertex;
    if (pulSize) *pulSize = size;
    return true;
}

// The contour that holds a running index, as a shape id and the index
// within the contour.
bool navNetworks_Locate(const NAV_st_Network* network, uint32_t ulRunning, AI_Word* pulShapeId, uint32_t* pulLocal) {
    // The inverse of navNetworks_Vertex: running index 12 in a contour that starts at 10 gives
    // local vertex 2.
    const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(network->m_pstMergedSet, ulRunning);
    // 0xFFFF is the contour number for an index that no contour holds; it must not reach
    // navn_ShapeId.
    if (g.ulContour == 0xFFFF) return false;
    *pulShapeId = navn_ShapeId(network, g.ulContour);
    *pulLocal = ulRunning - g.ulFirst;
    return true;
}

// The nearest outline edge, the nearest point c of it and the normal
// interpolated there from the per-vertex normals (not normalised); false
// without an edge.
bool navNetworks_NearestEdgePoint(const NAV_st_Network* network, const MATH_st_Vector& p, MATH_st_Vector* pc,
                                  MATH_st_Vector* pn, float* pfSquared) {
    const GEO_st_Outline outline = navNetworks_Outline(network);
    // The edge ends start at -1, so a search that finds no edge is recognised by the test after it
    // and no negative index reaches pstPoints.
    GEO_st_NearestEdge nearest{0, 1e16f, -1, -1};
    GEO_fn_vNearestOutlineEdge2D(&outline, &p, &nearest, 0);
    if (nearest.lEdgeStart < 0 || nearest.lEdgeEnd < 0 || !outline.pstPoints) return false;
    const MATH_st_Vector a = outline.pstPoints[nearest.lEdgeStart];
    const MATH_st_Vector b = outline.pstPoints[nearest.lEdgeEnd];
    GEO_fn_vClosestPointOnSegment(&a, &b, &p, pc);
    // Both lengths are horizontal and squared; the root of their quotient is the fraction of the
    // edge covered by c. With a = (0, 0), b = (4, 0) and c = (1, 0), ca is 1, ba is 16 and t is
    // 0.25.
    const float ca = (pc->x - a.x) * (pc->x - a.x) + (pc->y - a.y) * (pc->y - a.y);
    const float ba = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    // An edge without horizontal length would divide by zero; t = 0 then takes the start vertex's
    // normal.
    const float t = ba > 0.0f ? std::sqrt(ca / ba) : 0.0f;
    MATH_st_Vector na{0.0f, 0.0f, 0.0f}, nb{0.0f, 0.0f, 0.0f};
    // Without per-vertex directions the normal stays zero. The callers notice this when
    // navNetworks_NormaliseHorizontal refuses it, and then skip the step along it.
    if (outline.pstVertexDirections) {
        na = outline.pstVertexDirections[nearest.lEdgeStart];
        nb = outline.pstVertexDirections[nearest.lEdgeEnd];
    }
    *pn = {na.x + t * (nb.x - na.x), na.y + t * (nb.y - na.y), 0.0f};
    if (pfSquared) *pfSquared = nearest.fSqDistance;
    return true;
}

bool navNetworks_NormaliseHorizontal(MATH_st_Vector* v) {
    const float l = std::sqrt(v->x * v->x + v->y * v->y);
    // Written as a negated comparison so that a NaN length is refused together with zero. The
    // vector is left unchanged in that case.
    if (!(l > 0.0f)) return false;
    v->x /= l;
    v->y /= l;
    v->z = 0.0f;
    return true;
}

// z clamped to the network's height band.
float navNetworks_BandZ(const NAV_st_Network* network, float z) {
    // Keeps a moved point at the height of the original point where the band permits it, instead
    // of taking the z of an outline vertex: with a band from 2 to 5, z = 1 becomes 2 and z = 3
    // stays.
    const NAV_st_ContourSet* set = network->m_pstMergedSet;
    if (set->fBandLow > z) return set->fBandLow;
    if (set->fBandHigh < z) return set->fBandHigh;
    return z;
}

// Squared horizontal distance from p to the line through a and b, and to the segment.
float navNetworks_LineSquared(const MATH_st_Vector& p, const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const float px = p.x - a.x, py = p.y - a.y;
    // When a and b coincide horizontally there is no line, so the squared distance to a is given.
    if (!(l2 > 0.0f)) return px * px + py * py;
    const float cross = px * dy - py * dx;
    // The cross product is distance times edge length, so its square over l2 is the squared
    // distance. For a = (0, 0), b = (4, 0), p = (0, 3): cross is -12, and 144 / 16 = 9.
    return cross * cross / l2;
}

float navNetworks_SegmentSquared(const MATH_st_Vector& p, const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    // Position of the foot point along the edge, as a fraction. For a = (0, 0), b = (4, 0), p =
    // (6, 0) it is 24 / 16 = 1.5, clamped to 1, so the squared distance is measured to b and comes
    // to 4.
    float t = l2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// The edge record as AI code reads it, from the navigation's edge information.
void navNetworks_FillEdgeRecord(navn_st_EdgeRecord* r, const NAV_st_Network* network,
                                const WAY_st_SubnavshapeEdgeInfo& e) {
    *r = navn_st_EdgeRecord{};
    r->ucValid = e.ucValid;
    // GetEdgeInfo may come here with a null network, but then with zeroed edge information.
    // Leaving now keeps network from being used below and gives AI code a record of zeros.
    if (!e.ucValid) return;
    r->ulNavshape = AI_fn_ulPointerWord(e.pstNavshape);
    // Undoes the two meanings of ulElement: a value below the shape count is a listed index and is
    // passed on as a number, a larger one is an obstacle's game object and becomes a pointer word.
    // 0 stays the number 0 even if the network lists no shapes.
    r->ulShapeId = e.ulElement < navn_ShapeCount(network) || e.ulElement == 0
                       ? static_cast<AI_Word>(e.ulElement)
                       : AI_fn_ulPointerWord(reinterpret_cast<const void*>(e.ulElement));
    r->uwVertex = e.uwFirstPoint;
    r->uwFlags = e.uwElementTag;
    navNetworks_Put(r->afPosition, e.stPoint);
    navNetworks_Put(r->afNormal, e.stNormal);
    r->ucHasEdge = e.ucHasCorner;
    r->uwEdgeFlags = e.uwCornerValue;
}

// The corner (edge record) e of a listed shape, or null.
NAV_st_NavshapeCorner* navNetworks_Edge(const NAV_st_Network* network, AI_Word ulId, uint32_t ulEdge) {
    // Obstacles have no listed navshape, so an obstacle's id gives null here just as an unknown
    // shape does.
    const NAV_st_Navshape* shape = navNetworks_Shape(network, navn_ShapeIndex(network, ulId));
    return shape ? NAV_fn_pstGetCorner(shape, ulEdge) : nullptr;
}

}  // namespace

// ---- Network queries ---------------------------------------------------------------------------------

AI_Word AI_Function_NAV_FindNetworkAtPosition(const AI_Word* args) {
    MATH_st_Vector p;
    // An unreadable or non-finite position ends the search with 0, which AI code sees as no
    // navshape; the text names the operation for the reader's message.
    if (!AI_fn_bReadFiniteVector(args[0], "a network search", &p)) return 0;
    // The third argument is reduced to 0 or 1 before it is passed on, so any nonzero word from AI
    // code counts as set.
    return AI_fn_ulPointerWord(NAV_fn_poFindNetworkAtPosition(&p, navn_Mask(args[1]), args[2] ? 1 : 0));
}

AI_Word AI_Function_NAV_IsOnNetwork(const AI_Word* args) {
    MATH_st_Vector p;
    if (!AI_fn_bReadFiniteVector(args[0], "a network search", &p)) return 0;
    // Asks for containment, not nearness: the navshape found is reduced to a yes or no.
    return NAV_fn_poFindNetworkContaining(&p, navn_Mask(args[1])) ? 1 : 0;
}

AI_Word AI_Function_NAV_FindNearestNetwork(const AI_Word* args) {
    MATH_st_Vector p;
    if (!AI_fn_bReadFiniteVector(args[0], "a network search", &p)) return 0;
    // The nearest point is not wanted here, hence the null; FindNearestNetworkPoint is the variant
    // that hands it out.
    return AI_fn_ulPointerWord(
        NAV_fn_poFindNearestNetwork(&p, nullptr, navn_Mask(args[1]), navNetworks_kInnerStep, nullptr));
}

AI_Word AI_Function_NAV_FindNearestNetworkPoint(const AI_Word* args) {
    MATH_st_Vector p, nearest{0.0f, 0.0f, 0.0f};
    if (!AI_fn_bReadFiniteVector(args[1], "a network search", &p)) return 0;
    NAV_st_Navshape* n = NAV_fn_poFindNearestNetwork(&p, &nearest, navn_Mask(args[2]), navNetworks_kInnerStep, nullptr);
    // The caller's vector is written when a navshape was found and otherwise keeps its old
    // contents, so the returned navshape has to be tested before the point is used.
    if (n) AI_fn_ulWriteVector(args[0], nearest);
    return AI_fn_ulPointerWord(n);
}

AI_Word AI_Function_NAV_FindNetworksById(const AI_Word* args) {
    GEO_st_PointerList* list =
        NAV_fn_poCollectNetworksByType(uint16_t(args[0]), uint16_t(args[1]), uint16_t(args[2]), uint16_t(args[3]),
                                       uint16_t(args[4]), uint16_t(args[5]));
    // No list at all gives AI_k_NoHandle, whereas a list with no entries goes on and gives a
    // handle to an empty array.
    if (!list) return AI_k_NoHandle;
    AI_st_Array* a = nullptr;
    const AI_Handle h = navNetworks_NewArray(AI_g_awTypeSize[navNetworks_kNavshapeArray], list->m_ulCount,
                                             navNetworks_kNavshapeArray, 0, &a);
    // If the array could not be made the loop is skipped, but control still reaches the two frees
    // below.
    for (uint32_t i = 0; a && i < list->m_ulCount; ++i)
        navNetworks_AppendWord(a, AI_fn_ulPointerWord(list->m_ppvData[i]));
    // This native owns the list it was given. The element data goes first because the pointer to
    // it lives in the list structure that the next line frees.
    GEO_fn_vFreeArrayData(list);
    MEM_fn_vFree(list);
    return h;
}

AI_Word AI_Function_NAV_GetNetworkMembers(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    // 0xFF stands for members of whatever group. The group field compared below has 6 bits, so
    // values from 64 to 254 match no member.
    const uint32_t group = args[1] & 0xFF;
    const uint32_t mask = args[2];
    // Without a network the count is 0 and the caller still gets an empty array. Otherwise it is
    // an upper bound for the capacity, as the filters below may drop members.
    const uint32_t count = network ? network->m_stObjectsInside.m_ulCount : 0;
    AI_st_Array* a = nullptr;
    const AI_Handle h =
        navNetworks_NewArray(AI_g_awTypeSize[navNetworks_kObjectArray], count, navNetworks_kObjectArray, 0, &a);
    for (uint32_t i = 0; a && i < count; ++i) {
        OBJ_cl_GameObject* o = *BAS_fn_pGetElement(&network->m_stObjectsInside, i);
        const NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(o);
        if (!nav) continue;
        // The flag word packs the group into bits 24 to 29 and single flags into the low 24 bits.
        // 0x05000003 is group 5 with flags 1 and 2 set.
        if (group != 0xFF && ((nav->m_ulFlags >> 24) & 0x3F) != group) continue;
        // One shared bit is enough to be kept: for flags 0x05000003 a mask of 2 keeps the member
        // and a mask of 4 drops it. Mask bits above the low 24 have no effect, and mask 0 drops
        // everything.
        if (!(nav->m_ulFlags & 0x00FFFFFFu & mask)) continue;
        navNetworks_AppendWord(a, AI_fn_ulPointerWord(o));
    }
    return h;
}

AI_Word AI_Function_NAV_GetNetworkId(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    // A 0 is also the answer when there is no network, so it does not prove that a network with
    // identifier 0 exists.
    return network ? network->m_uwType : 0;
}

AI_Word AI_Function_NAV_FindVerticesInSphere(const AI_Word* args) {
    MATH_st_Vector centre;
    const float radius = AI_fn_fWordFloat(args[1]);
    BAS_st_Array<NAV_st_NetworkPoint> points;
    BAS_fn_vInitArray(&points);
    // A bad centre or radius skips the search and leaves the list empty, so the caller gets an
    // empty array and not a failure.
    if (AI_fn_bReadFiniteVector(args[0], "a vertex search", &centre) && std::isfinite(radius))
        NAV_fn_vCollectVerticesInSphere(&centre, radius, &points, uint16_t(args[2]));
    AI_st_Array* a = nullptr;
    const AI_Handle h = navNetworks_NewArray(sizeof(navNetworks_st_SphereVertex), points.m_ulCount,
                                             navNetworks_kRecordArray, navNetworks_kSphereRecords, &a);
    for (uint32_t i = 0; a && i < points.m_ulCount; ++i) {
        const NAV_st_NetworkPoint& p = *BAS_fn_pGetElement(&points, i);
        navNetworks_st_SphereVertex r{};
        r.ulNavshape = AI_fn_ulPointerWord(p.pstNavshape);
        // The points may come from several navshapes, so the network is looked up for each point
        // before its group number is turned into a shape id.
        r.ulShapeId = navn_ShapeId(NAV_fn_poGetNetworkOfElement(p.pstNavshape), p.ulGroup);
        r.ulVertex = p.ulIndexInGroup;
        navNetworks_Put(r.afPosition, p.stPosition);
        navNetworks_AppendBytes(a, &r, sizeof(r));
    }
    // Freed after the loop, because p refers to elements inside this array; it is also reached
    // when the AI array could not be made.
    BAS_fn_vFreeArray(&points);
    return h;
}

// ---- Navshapes and shapes ----------------------------------------------------------------------------

AI_Word AI_Function_NAV_GetShapeType(const AI_Word* args) {
    const NAV_st_Navshape* n = navn_Navshape(args[0]);
    return n ? n->m_uwTypeMask : 0;
}

AI_Word AI_Function_NAV_TestShapeType(const AI_Word* args) {
    const NAV_st_Navshape* n = navn_Navshape(args[0]);
    // The type word has 16 bits, so the upper half of the argument is cut off. One shared bit
    // makes the answer 1.
    return n && (n->m_uwTypeMask & args[1] & 0xFFFF) ? 1 : 0;
}

AI_Word AI_Function_NAV_SetShapeColour(const AI_Word* args) {
    // Replaces the whole working colour word. The loaded word, which the natives ending in B read,
    // stays as it is.
    if (NAV_st_Navshape* n = navn_Navshape(args[0])) n->m_ulWorkTypeMask = args[1];
    return 0;
}

AI_Word AI_Function_NAV_ChangeShapeColour(const AI_Word* args) {
    // Clears the bits of args[2] first and then sets those of args[1], so a bit named in both ends
    // up set. From 0x0F, setting 0x10 and clearing 0x03 gives 0x0C | 0x10 = 0x1C.
    if (NAV_st_Navshape* n = navn_Navshape(args[0])) n->m_ulWorkTypeMask = args[1] | (n->m_ulWorkTypeMask & ~args[2]);
    return 0;
}

AI_Word AI_Function_NAV_GetShapeColour(const AI_Word* args) {
    const NAV_st_Navshape* n = navn_Navshape(args[0]);
    return n ? n->m_ulWorkTypeMask : 0;
}

AI_Word AI_Function_NAV_GetShapeColourB(const AI_Word* args) {
    const NAV_st_Navshape* n = navn_Navshape(args[0]);
    // The natives here change the working word and not this one, so it can be compared with the
    // working word to see what has been changed.
    return n ? n->m_ulLoadedTypeMask : 0;
}

AI_Word AI_Function_NAV_TestShapeColour(const AI_Word* args) {
    const NAV_st_Navshape* n = navn_Navshape(args[0]);
    return n && (n->m_ulWorkTypeMask & args[1]) ? 1 : 0;
}

AI_Word AI_Function_NAV_TestShapeColourB(const AI_Word* args) {
    const NAV_st_Navshape* n = navn_Navshape(args[0]);
    return n && (n->m_ulLoadedTypeMask & args[1]) ? 1 : 0;
}

AI_Word AI_Function_NAV_GetShape(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    // An id that belongs to an obstacle gives 0, as an obstacle has no listed navshape to return.
    return network ? AI_fn_ulPointerWord(navNetworks_Shape(network, navn_ShapeIndex(network, args[1]))) : 0;
}

AI_Word AI_Function_NAV_IsShapeIdValid(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    bool valid = false;
    // The returned index is ignored on purpose: validity is reported through the flag alone.
    if (network) navn_ShapeIndex(network, args[1], &valid);
    return valid ? 1 : 0;
}

AI_Word AI_Function_NAV_GetVertexPosition(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[1]);
    uint32_t running = 0;
    // args[0] is where the vector result goes, so the navshape, shape id and vertex follow from
    // args[1] on. Anything that does not name a vertex gives the zero vector.
    if (!navNetworks_Vertex(network, args[2], args[3], &running))
        return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    return AI_fn_ulWriteVector(args[0], navNetworks_Point(network, running));
}

AI_Word AI_Function_NAV_GetPreviousVertex(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    uint32_t first = 0, size = 0;
    if (!network || !navn_Contour(network, navn_ShapeIndex(network, args[1]), &first, &size) || size == 0) return 0;
    // Steps backwards round the closed contour: with 4 vertices, 2 gives 1 and 0 wraps to 3. The
    // caller's index has to be below the contour's size, since it is not compared with it here.
    return args[2] > 0 ? args[2] - 1 : size - 1;
}

AI_Word AI_Function_NAV_GetNextVertex(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    uint32_t first = 0, size = 0;
    if (!network || !navn_Contour(network, navn_ShapeIndex(network, args[1]), &first, &size) || size == 0) return 0;
    // Steps forwards round the closed contour: with 4 vertices, 1 gives 2 and 3 wraps to 0. The
    // wrap tests for the last vertex exactly, so the index passed in has to belong to the contour.
    return args[2] == size - 1 ? 0 : args[2] + 1;
}

AI_Word AI_Function_NAV_HasEdgeLink(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    const NAV_st_NavshapeCorner* edge = network ? navNetworks_Edge(network, args[1], args[2]) : nullptr;
    // uwId is the edge's link number, with 0xFFFF for an edge without one. GetEdgeLink uses the
    // same number as an index into the shape's records.
    return edge && edge->uwId != 0xFFFF ? 1 : 0;
}

// The far side of an edge's link: the link record joins the edge's own end
// object to another navshape's corner.
AI_Word AI_Function_NAV_GetEdgeLink(const AI_Word* args) {
    NAV_st_Navshape* navshape = nullptr;
    const NAV_st_Network* network = navNetworks_Network(args[1], &navshape);
    const uint32_t index = network ? navn_ShapeIndex(network, args[2]) : 0;
    const NAV_st_Navshape* shape = network ? navNetworks_Shape(network, index) : nullptr;
    const NAV_st_NavshapeCorner* edge = shape ? NAV_fn_pstGetCorner(shape, args[3]) : nullptr;
    // The link number indexes the loaded records of the shape that owns the edge, not those of the
    // whole navshape, and is held against their count before use.
    const NAV_st_LinkRecord* link =
        edge && edge->uwId != 0xFFFF && edge->uwId < shape->m_stLoadedRecords.m_ulCount
            ? *BAS_fn_pGetElement(&shape->m_stLoadedRecords, edge->uwId)
            : nullptr;
    if (!link) {
        // Nothing to read: the module gets one null word in place of the record.
        if (AI_g_pstEngine && AI_g_bDLLLoaded) AI_fn_vPushWord(AI_g_pstEngine, 0);
        return 0;
    }
    // A link record does not say which end is near. The end that is the edge's own anchor is the
    // near one, so the other is taken.
    OBJ_cl_GameObject* farObject = link->poFirst == edge->poAnchor ? link->poSecond : link->poFirst;
    const NAV_st_Navshape* farShape = farObject ? NAV_fn_poGetObjectNavshape(farObject) : nullptr;
    // The pointer field can hold a network or a navshape, and this flag says which. The cast is
    // valid under the flag alone, so the test must stay in front of it.
    NAV_st_Navshape* farNavshape = farShape && (farShape->m_uwFlags & NAV_k_NavshapeRefersToOther)
                                       ? static_cast<NAV_st_Navshape*>(farShape->m_pvNetworkOrNavshape)
                                       : nullptr;
    navNetworks_st_EdgeLink& r = navNetworks_g_stEdgeLink;
    r.ulNavshape = AI_fn_ulPointerWord(farNavshape);
    // Remains 0xFFFF if no far edge is matched. ulShape and afPosition are written on a match
    // only, so AI code should look at this field before them.
    r.ulEdge = 0xFFFF;
    const NAV_st_Network* farNetwork = navn_Network(farNavshape);
    // The far shape is known by pointer, but the record needs its index, so the far network's
    // listed shapes are compared one by one.
    for (uint32_t i = 0; farNetwork && i < navn_ShapeCount(farNetwork); ++i)
        if (navNetworks_Shape(farNetwork, i) == farShape) {
            r.ulShape = i;
            // The far edge is the first one anchored to the far object; its number is also the
            // vertex at which it starts.
            for (uint32_t e = 0; e < farShape->m_stElements.m_ulCount; ++e)
                if (BAS_fn_pGetElement(&farShape->m_stElements, e)->poAnchor == farObject) {
                    r.ulEdge = e;
                    uint32_t first = 0, size = 0;
                    // The vertex is read from the merged set while e counts the shape's own
                    // elements, so e is checked against the contour's size too.
                    if (navn_Contour(farNetwork, i, &first, &size) && e < size)
                        navNetworks_Put(r.afPosition, navNetworks_Point(farNetwork, first + e));
                    break;
                }
            break;
        }
    return AI_fn_ulReturnPushedValue(&r, sizeof(r));
}

AI_Word AI_Function_NAV_GetEdgeInfo(const AI_Word* args) {
    NAV_st_Navshape* navshape = nullptr;
    const NAV_st_Network* network = navNetworks_Network(args[0], &navshape);
    bool valid = false;
    const uint32_t index = network ? navn_ShapeIndex(network, args[1], &valid) : 0;
    uint32_t first = 0, size = 0;
    // Zeroed so that arguments which fail the test below produce a record with ucValid 0.
    WAY_st_SubnavshapeEdgeInfo info{};
    // Both vertices are local to the contour and must lie inside it before the way code is asked
    // about the edge between them.
    if (valid && navn_Contour(network, index, &first, &size) && args[2] < size && args[3] < size)
        WAY_cl_Way::GetSubnavshapeEdgeInfo(&info, navshape, index, args[2], args[3]);
    navNetworks_FillEdgeRecord(&navNetworks_g_stEdgeInfo, network, info);
    return AI_fn_ulReturnPushedValue(&navNetworks_g_stEdgeInfo, sizeof(navNetworks_g_stEdgeInfo));
}

AI_Word AI_Function_NAV_SetEdgeFlagBit(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    const uint32_t bit = args[3] & 0xFF;
    // The flag word has 16 bits. Bit 3 gives mask 0x0008, while bit 16 and above give mask 0,
    // which the test below turns into no change.
    const uint16_t mask = bit < 16 ? static_cast<uint16_t>(1u << bit) : 0;
    const NAV_st_Navshape* shape = network ? navNetworks_Shape(network, args[1]) : nullptr;
    NAV_st_NavshapeCorner* edge = shape ? NAV_fn_pstGetCorner(shape, args[2]) : nullptr;
    if (!edge || !mask) return 0;
    // Sets or clears one bit and keeps the others: with mask 0x0008, 0x0011 becomes 0x0019 when
    // set and returns to 0x0011 when cleared. GetDistanceToEdges selects edges by this same kind
    // of word.
    edge->uwState = static_cast<uint16_t>((args[4] & 0xFF) ? edge->uwState | mask : edge->uwState & ~mask);
    return 0;
}

AI_Word AI_Function_NAV_FindNearestEdge(const AI_Word* args) {
    const NAV_st_Network* network = navNetworks_Network(args[0]);
    MATH_st_Vector p;
    const float d = AI_fn_fWordFloat(args[2]);
    navNetworks_st_NearestEdge& r = navNetworks_g_stNearestEdge;
    // The record is shared between calls, so the flag is cleared before anything can fail;
    // otherwise an earlier hit would be reported again.
    r.ucFound = 0;
    if (network && AI_fn_bReadFiniteVector(args[1], "a nearest-edge search", &p) && std::isfinite(d)) {
        const GEO_st_Outline outline = navNetworks_Outline(network);
        GEO_st_EdgeWithin within{-1, -1, -1, -1};
        uint32_t first = 0, second = 0;
        AI_Word id = 0, secondId = 0;
        // The order matters: the signs of the edge ends are tested before the casts, since -1
        // would turn into a huge unsigned index.
        if (outline.pstPoints && GEO_fn_bNearestEdgeWithin2D(&outline, &p, &within, d) && within.lEdgeStart >= 0 &&
            within.lEdgeEnd >= 0 && navNetworks_Locate(network, uint32_t(within.lEdgeStart), &id, &first) &&
            navNetworks_Locate(network, uint32_t(within.lEdgeEnd), &secondId, &second)) {
            r.ucFound = 1;
            // One id covers both vertices because an edge joins two points of the same contour;
            // the second lookup is needed for its local index.
            r.ulShapeId = id;
            r.ulFirst = first;
            navNetworks_Put(r.afFirst, outline.pstPoints[within.lEdgeStart]);
            r.ulSecond = second;
            navNetworks_Put(r.afSecond, outline.pstPoints[within.lEdgeEnd]);
        }
    }
    return AI_fn_ulReturnPushedValue(&r, sizeof(r));
}

// Mask 0: the distance to the whole outline. Otherwise only the navshape's
// own edges whose flag word shares a bit with the mask count; none gives
// the square root of the starting value.
AI_Word AI_Function_NAV_GetDistanceToEdges(const AI_Word* args) {
    NAV_st_Navshape* navshape = nullptr;
    const NAV_st_Network* network = navNetworks_Network(args[0], &navshape);
    MATH_st_Vector p;
    // Failure gives the largest float, so a caller that tests for "closer than" treats it as far
    // away. A mask that matches no edge gives a different large value, about 1.84e19.
    if (!network || !AI_fn_bReadFiniteVector(args[1], "an edge distance", &p))
        return AI_fn_ulFloatWord(navNetworks_kFar);
    const uint16_t mask = static_cast<uint16_t>(args[2]);
    if (mask == 0) {
        const GEO_st_Outline outline = navNetworks_Outline(network);
        return AI_fn_ulFloatWord(GEO_fn_fDistanceToOutline2D(&outline, &p));
    }
    float best = navNetworks_kFar;
    const uint32_t edges = navshape->m_stElements.m_ulCount;
    const uint32_t points = navNetworks_PointCount(network);
    for (uint32_t i = 0; i < edges; ++i) {
        if (!(BAS_fn_pGetElement(&navshape->m_stElements, i)->uwState & mask)) continue;
        // The contour is closed: with 4 edges, edge 3 runs from point 3 back to point 0.
        const uint32_t next = i + 1 == edges ? 0 : i + 1;
        // The navshape's own element numbers are used directly as running indices, which relies on
        // its own contour standing first in the merged set. The test keeps them within the merged
        // points.
        if (i >= points || next >= points) continue;
        const MATH_st_Vector a = navNetworks_Point(network, i), b = navNetworks_Point(network, next);
        // The segment lies on the line, so it cannot be nearer than the line is. An edge whose
        // line is already no better than the best is passed over without the costlier clamped
        // distance.
        if (navNetworks_LineSquared(p, a, b) >= best) continue;
        const float s = navNetworks_SegmentSquared(p, a, b);
        if (s < best) best = s;
    }
    return AI_fn_ulFloatWord(std::sqrt(best));
}

AI_Word AI_Function_NAV_FindOutlineCrossing(const AI_Word* args) {
    NAV_st_Navshape* navshape = nullptr;
    const NAV_st_Network* network = navNetworks_Network(args[0], &navshape);
    MATH_st_Vector from, to, hit;
    navNetworks_st_Crossing& r = navNetworks_g_stCrossing;
    // Cleared first for the same reason as in FindNearestEdge: the record still holds the previous
    // call's crossing.
    r.ucHit = 0;
    int32_t s = -1, e = -1;
    if (network && AI_fn_bReadFiniteVector(args[1], "an outline crossing", &from) &&
        AI_fn_bReadFiniteVector(args[2], "an outline crossing", &to)) {
        const GEO_st_Outline outline = navNetworks_Outline(network);
        AI_Word id = 0, secondId = 0;
        uint32_t first = 0, second = 0;
        if (outline.pstPoints && GEO_fn_bSegmentHitsOutline2D(&outline, &from, &to, &hit, &s, &e) && s >= 0 && e >= 0 &&
            navNetworks_Locate(network, uint32_t(s), &id, &first) &&
            navNetworks_Locate(network, uint32_t(e), &secondId, &second)) {
            r.ucHit = 1;
            navNetworks_Put(r.afPoint, hit);
            r.ulShapeId = id;
            r.ulFirst = first;
            navNetworks_Put(r.afFirst, outline.pstPoints[s]);
            r.ulSecond = second;
            navNetworks_Put(r.afSecond, outline.pstPoints[e]);
            // The way code wants the contour number, whereas the record carries a shape id that
            // may be a game object, so the start index is located once more.
            const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(network->m_pstMergedSet, uint32_t(s));
            WAY_st_SubnavshapeEdgeInfo info{};
            WAY_cl_Way::GetSubnavshapeEdgeInfo(&info, navshape, g.ulContour, first, second);
            r.uwFlags = info.uwElementTag;
            r.uwEdgeFlags = info.uwCornerValue;
            navNetworks_Put(r.afNormal, info.stNormal);
        }
    }
    return AI_fn_ulReturnPushedValue(&r, sizeof(r));
}

// Link cost to the target navshape (0 on the same one; else the cheapest
// connector among its network's members whose far end stands on the
// start), then the straight way to the vertex, or the shorter way round
// its contour from a silhouette vertex when the outline is in the way.
AI_Word AI_Function_NAV_EstimatePathLength(const AI_Word* args) {
    // Lengths are not negative, so -1 can stand for "no estimate".
    const AI_Word none = AI_fn_ulFloatWord(-1.0f);
    NAV_st_Navshape* start = navn_Navshape(args[0]);
    NAV_st_Navshape* target = nullptr;
    const NAV_st_Network* network = navNetworks_Network(args[2], &target);
    MATH_st_Vector p;
    bool valid = false;
    if (!network || !AI_fn_bReadFiniteVector(args[1], "a path estimate", &p)) return none;
    const uint32_t contour = navn_ShapeIndex(network, args[3], &valid);
    uint32_t first = 0, size = 0;
    // From here on the vertex is known to lie in its contour. The walk round the contour further
    // down depends on this to come to an end.
    if (!valid || !navn_Contour(network, contour, &first, &size) || args[4] >= size) return none;

    float link = 0.0f;
    // On the same navshape the way begins at the given position and no link cost is added.
    MATH_st_Vector entry = p;
    if (start != target) {
        link = navNetworks_kFar;
        for (uint32_t i = 0; i < network->m_stObjectsInside.m_ulCount; ++i) {
            OBJ_cl_GameObject* member = *BAS_fn_pGetElement(&network->m_stObjectsInside, i);
            if (!member || member->m_ucKind != 1) continue;
            const NAV_st_Navshape* connector = NAV_fn_poGetObjectNavshape(member);
            if (!connector || !(connector->m_uwFlags & NAV_k_NavshapeEndPoint)) continue;
            const uint32_t points = connector->m_stElements.m_ulCount;
            if (points == 0) continue;
            const NAV_st_NavshapeCorner* head = BAS_fn_pGetElement(&connector->m_stElements, 0);
            const NAV_st_NavshapeCorner* tail = BAS_fn_pGetElement(&connector->m_stElements, points - 1);
            // The connector's first and last corners carry the objects at its two ends. Whichever
            // of them is not the member is the far end.
            OBJ_cl_GameObject* farObject = head->poAnchor == member ? tail->poAnchor : head->poAnchor;
            const NAV_st_NavObject* farNav = NAV_fn_pstNavObjectOf(farObject);
            if (!farNav || farNav->m_pstCurrentNavshape != start) continue;
            float cost = navNetworks_Distance(p, NAV_fn_stObjectPosition(member));
            // Adds up the legs between consecutive corners: legs of 2 and 3 add 5, and a connector
            // with a single corner adds nothing.
            for (uint32_t k = 1; k < points; ++k)
                cost +=
                    navNetworks_Distance(NAV_fn_stCornerPosition(BAS_fn_pGetElement(&connector->m_stElements, k - 1)),
                                         NAV_fn_stCornerPosition(BAS_fn_pGetElement(&connector->m_stElements, k)));
            if (cost < link) {
                link = cost;
                entry = NAV_fn_stObjectPosition(farObject);
            }
        }
        // The exact comparison is sound because link changes only when a smaller cost is stored;
        // an unchanged value means no connector leads to the start.
        if (link == navNetworks_kFar) return none;
    }

    const uint32_t vertex = args[4];
    const MATH_st_Vector v = navNetworks_Point(network, first + vertex);
    const float straight = navNetworks_Distance(v, entry);
    const GEO_st_Outline outline = navNetworks_Outline(network);
    MATH_st_Vector hit;
    int32_t s = -1, e = -1;
    if (!GEO_fn_bSegmentHitsOutline2D(&outline, &entry, &v, &hit, &s, &e)) return AI_fn_ulFloatWord(straight + link);
    const float hx = hit.x - v.x, hy = hit.y - v.y;
    // The vertex lies on the outline, so a clear line to it may still report a hit at its end. A
    // hit within 0.01 horizontally (0.0001 squared) therefore counts as arrival.
    if (hx * hx + hy * hy <= 0.0001f) return AI_fn_ulFloatWord(straight + link);

    std::vector<GEO_st_Silhouette> silhouette(size);
    std::vector<float> lengths(size);
    const uint32_t listed = GEO_fn_ulVisibleContourTangents2D(&outline, &entry, contour, first, silhouette.data());
    const float total = GEO_fn_fContourEdgeLengths(&outline, contour, first, lengths.data());
    float detour = navNetworks_kFar;
    // Both bounds are needed: listed is how many tangents were found, size is how many records the
    // buffer has room for.
    for (uint32_t i = 0; i < listed && i < size; ++i) {
        // Silhouette vertices are running indices, while lengths is indexed from the contour's
        // start.
        const int32_t at = silhouette[i].lVertex - int32_t(first);
        if (at < 0 || uint32_t(at) >= size) continue;
        float walk = 0.0f;
        // Goes forward from the silhouette vertex, wrapping at the end, where lengths[k] is the
        // edge that leaves vertex k. For lengths 1, 2, 3, 4 the walk from 3 to 2 is 4 + 1 + 2 = 7.
        for (uint32_t k = uint32_t(at); k != vertex; k = k + 1 == size ? 0 : k + 1) walk += lengths[k];
        // The opposite way round is the rest of the contour: with a total of 10 and a walk of 7 it
        // is 3, which is taken.
        const float cost = walk < total - walk ? walk : total - walk;
        if (cost < detour) detour = cost;
    }
    if (detour == navNetworks_kFar) return none;
    // A sum of three parts: a detour of 3, a straight distance of 10 and no link cost give 13.
    return AI_fn_ulFloatWord(detour + straight + link);
}

// ---- Geometry on the networks ------------------------------------------------------------------------

AI_Word AI_Function_NAV_GetTangentVertices(const AI_Word* args) {
    // Works on the network the current object stands on, not on a navshape argument. Without one
    // the result is an empty array.
    const NAV_st_NavObject* nav = navn_Current();
    const NAV_st_Network* network = nav ? navn_Network(nav->m_pstCurrentNavshape) : nullptr;
    MATH_st_Vector p;
    const bool read = AI_fn_bReadFiniteVector(args[0], "a tangent search", &p);
    uint32_t kept = 0;
    std::vector<GEO_st_Silhouette> records;
    GEO_st_Outline outline{};
    if (network && read) {
        outline = navNetworks_Outline(network);
        // One record per outline point, so the search has room for each vertex of the outline.
        records.resize(navNetworks_PointCount(network));
        if (!records.empty() && outline.pstPoints) {
            const uint32_t found = GEO_fn_ulTangentVertices2D(&outline, (args[1] & 0xFF) ? 1.0f : -1.0f, &p,
                                                              records.data(), uint32_t(records.size()));
            // The filter works on the same buffer, leaving the visible vertices in its first kept
            // places.
            kept = GEO_fn_ulFilterVisibleVertices2D(&outline, &p, records.data(), found);
        }
    }
    AI_st_Array* a = nullptr;
    const AI_Handle h = navNetworks_NewArray(sizeof(navNetworks_st_Tangent), kept, navNetworks_kRecordArray,
                                             navNetworks_kTangentRecords, &a);
    const uint32_t points = network ? navNetworks_PointCount(network) : 0;
    for (uint32_t i = 0; a && i < kept; ++i) {
        const GEO_st_Silhouette& s = records[i];
        // The signs are tested before the casts, and both indices are held against the point
        // count, because they address pstPoints directly below.
        if (s.lVertex < 0 || s.lChosen < 0 || uint32_t(s.lVertex) >= points || uint32_t(s.lChosen) >= points) continue;
        const NAV_st_IndexGroup g = NAV_fn_stLocateIndexInGroups(network->m_pstMergedSet, uint32_t(s.lVertex));
        if (g.ulContour == 0xFFFF) continue;
        navNetworks_st_Tangent r{};
        r.ulShapeId = navn_ShapeId(network, g.ulContour);
        navNetworks_Put(r.afFirst, outline.pstPoints[s.lVertex]);
        r.ulFirst = uint32_t(s.lVertex) - g.ulFirst;
        navNetworks_Put(r.afSecond, outline.pstPoints[s.lChosen]);
        // Measured from the start of the first vertex's contour, on the footing that both vertices
        // belong to the same contour.
        r.ulSecond = uint32_t(s.lChosen) - g.ulFirst;
        navNetworks_AppendBytes(a, &r, sizeof(r));
    }
    return h;
}

// The caller's buffers take the clipped circle's points and its contour
// counts with a 0 after them; a buffer too short for them (on the value
// stack) is not written.
AI_Word AI_Function_NAV_ClipCircle(const AI_Word* args) {
    const NAV_st_NavObject* nav = navn_Current();
    const NAV_st_Network* network = nav ? navn_Network(nav->m_pstCurrentNavshape) : nullptr;
    MATH_st_Vector centre;
    const float radius = AI_fn_fWordFloat(args[1]);
    if (!network || !AI_fn_bReadFiniteVector(args[0], "a clipped circle", &centre) || !std::isfinite(radius)) return 0;
    // A temporary work record that lives between the intersection and the building of the outline;
    // it is freed right after, before the exits further down.
    auto* view = static_cast<GEO_st_CircleView*>(MEM_fn_pvAlloc(sizeof(GEO_st_CircleView)));
    std::vector<MATH_st_Vector> points(GEO_k_CircleOutlineMaxPoints);
    // Two places: the count of the single contour and the 0 that ends the list.
    uint16_t counts[2] = {0, 0};
    const GEO_st_Outline outline = navNetworks_Outline(network);
    GEO_fn_vIntersectCircleOutline2D(view, &outline, radius, &centre);
    GEO_st_Outline circle{};
    circle.pstPoints = points.data();
    circle.puwContourCounts = counts;
    // The limit has to match the size of the points vector, as the outline is written straight
    // into it.
    GEO_fn_vBuildCircleOutline2D(view, &circle, GEO_k_CircleOutlineMaxPoints);
    MEM_fn_vFree(view);
    // The clipped circle is one contour (none when nothing is left of it).
    const uint32_t contours = circle.uwContourCount ? 1 : 0;
    const uint32_t total = contours ? counts[0] : 0;
    void* pvPoints = AI_fn_pWordBytes(args[2], uint64_t(total) * sizeof(MATH_st_Vector));
    void* pvCounts = AI_fn_pWordBytes(args[3], uint64_t(contours + 1) * sizeof(uint16_t));
    // Both buffers are checked before either is written, so the caller does not end up with points
    // that lack their counts.
    if (!pvPoints || !pvCounts) {
        DBG_fn_vError("AI: a clipped circle without room for its points is refused\n");
        return 0;
    }
    std::memcpy(pvPoints, points.data(), size_t(total) * sizeof(MATH_st_Vector));
    // Puts the end mark after the last count. A contour of 12 points gives 12, 0; an empty result
    // gives a single 0 and no points.
    counts[contours] = 0;
    std::memcpy(pvCounts, counts, size_t(contours + 1) * sizeof(uint16_t));
    return 0;
}

AI_Word AI_Function_NAV_ProjectPointOnNetwork(const AI_Word* args) {
    MATH_st_Vector p;
    if (!AI_fn_bReadFiniteVector(args[1], "a projection", &p)) return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    const NAV_st_Network* network = navNetworks_Network(args[2]);
    // Without a network the position comes back unchanged.
    return AI_fn_ulWriteVector(args[0], network ? NAV_fn_stProjectPointOnShape(network, &p) : p);
}

AI_Word AI_Function_NAV_GetInnerPoint(const AI_Word* args) {
    MATH_st_Vector p;
    if (!AI_fn_bReadFiniteVector(args[1], "an inner point", &p)) return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    const NAV_st_Network* network = navNetworks_Network(args[2]);
    MATH_st_Vector c, n;
    if (!network || !navNetworks_NearestEdgePoint(network, p, &c, &n, nullptr)) return AI_fn_ulWriteVector(args[0], p);
    // With no usable normal the point stays on the outline itself instead of being moved in a
    // meaningless direction.
    if (navNetworks_NormaliseHorizontal(&n)) {
        c.x += navNetworks_kInnerStep * n.x;
        c.y += navNetworks_kInnerStep * n.y;
    }
    // The height comes from the given point, kept inside the band, and replaces the one taken from
    // the edge.
    c.z = navNetworks_BandZ(network, p.z);
    return AI_fn_ulWriteVector(args[0], c);
}

// A point nearer than d to the nearest network's outline is moved to d
// from it along the outline's inner normal, or half-way to the first wall
// that stands in the way; a point already d or more away stays.
AI_Word AI_Function_NAV_KeepAwayFromOutline(const AI_Word* args) {
    MATH_st_Vector p;
    const float d = AI_fn_fWordFloat(args[2]);
    if (!AI_fn_bReadFiniteVector(args[1], "an outline distance", &p)) return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    // A distance that is not finite skips the search, which leads to the same answer as finding no
    // network: the point unchanged.
    const NAV_st_Navshape* nearest =
        std::isfinite(d) ? NAV_fn_poFindNearestNetwork(&p, nullptr, navn_Mask(args[3]), navNetworks_kInnerStep, nullptr)
                         : nullptr;
    const NAV_st_Network* network = navn_Network(nearest);
    MATH_st_Vector c, n;
    float squared = 0.0f;
    if (!network || !navNetworks_NearestEdgePoint(network, p, &c, &n, &squared)) return AI_fn_ulWriteVector(args[0], p);
    // Compared as squares: the edge search gives the squared distance.
    if (d * d <= squared) return AI_fn_ulWriteVector(args[0], p);
    // Without a direction to move in, the point is left where it is.
    if (!navNetworks_NormaliseHorizontal(&n)) return AI_fn_ulWriteVector(args[0], p);
    // Starts a hair off the edge, so that the test below does not report the edge the point is
    // leaving as the first wall.
    const MATH_st_Vector from{c.x + 0.00001f * n.x, c.y + 0.00001f * n.y, c.z};
    const MATH_st_Vector to{c.x + d * n.x, c.y + d * n.y, c.z};
    const GEO_st_Outline outline = navNetworks_Outline(network);
    MATH_st_Vector hit, result = to;
    // A wall nearer than d shortens the move: with d = 2 and a wall 1 away, the point ends about
    // 0.5 from the outline, between the two walls.
    if (GEO_fn_bSegmentHitsOutline2D(&outline, &from, &to, &hit, nullptr, nullptr))
        result = {(from.x + hit.x) * 0.5f, (from.y + hit.y) * 0.5f, (from.z + hit.z) * 0.5f};
    result.z = navNetworks_BandZ(network, p.z);
    return AI_fn_ulWriteVector(args[0], result);
}

// ---- Obstacle discs ------------------------------------------------------------------------------------

// The vector's z is the disc's radius.
AI_Word AI_Function_NAV_AddObstacleDisc(const AI_Word* args) {
    MATH_st_Vector p;
    // An unreadable vector adds no disc. The arguments are x, y and radius.
    if (AI_fn_bReadFiniteVector(args[0], "an obstacle disc", &p)) GEO_fn_vAddDisc(p.x, p.y, p.z);
    return 0;
}

AI_Word AI_Function_NAV_PushOutOfDiscs(const AI_Word* args) {
    MATH_st_Vector p;
    if (!AI_fn_bReadFiniteVector(args[0], "a push out of the discs", &p)) return 0;
    // The agent is a disc as well: the vector's z is its radius, as with the obstacle discs.
    GEO_st_Disc agent{p.x, p.y, p.z};
    GEO_fn_vPushOutOfDiscs(&agent);
    // The result goes back into the caller's own vector. Two floats are written, so its third, the
    // agent's radius, survives for the next call.
    if (void* pvOut = AI_fn_pWordBytes(args[0], 2 * sizeof(float))) {
        const float xy[2] = {agent.fX, agent.fY};
        std::memcpy(pvOut, xy, sizeof(xy));
    }
    return 0;
}

AI_Word AI_Function_NAV_FindPathAroundDiscs(const AI_Word* args) {
    MATH_st_Vector from, to;
    if (!GEO_g_pstDiscTree || !AI_fn_bReadFiniteVector(args[0], "a detour", &from) || !AI_fn_bReadFiniteVector(args[1], "a detour", &to))
        return AI_k_NoHandle;
    // The start vector's z is the radius of the moving disc; the target's z is not used.
    const GEO_st_Disc start{from.x, from.y, from.z};
    GEO_st_SweptDisc path;
    GEO_fn_vMakeSweptDisc(&path, &start, to.x, to.y);
    BAS_st_Array<GEO_st_Point2D> points;
    BAS_fn_vInitArray(&points);
    GEO_fn_vDetourAroundDiscs(&path, &points, (args[2] & 0xFF) != 0);
    AI_Handle h = AI_k_NoHandle;
    AI_st_Array* a = nullptr;
    // Unlike the searches above, a path without points gives AI_k_NoHandle and not an empty array.
    if (points.m_ulCount >= 1)
        h = navNetworks_NewArray(sizeof(MATH_st_Vector), points.m_ulCount, navNetworks_kVectorArray, 0, &a);
    for (uint32_t i = 0; a && i < points.m_ulCount; ++i) {
        const GEO_st_Point2D& q = *BAS_fn_pGetElement(&points, i);
        // The path is flat, so z is set to 0 and the caller has to supply heights itself.
        const MATH_st_Vector v{q.fX, q.fY, 0.0f};
        navNetworks_AppendBytes(a, &v, sizeof(v));
    }
    BAS_fn_vFreeArray(&points);
    return h;
}

AI_Word AI_Function_NAV_IsAvailable(const AI_Word*) { return 1; }

// ---- Empty natives ------------------------------------------------------------------------------------

AI_Word AI_Function_NAV_EmptyACB(const AI_Word*) { return 0; }
// The empty natives take no arguments and answer a constant. -1 is the value of a missing array
// handle, so AI code sees these as having no result array.
AI_Word AI_Function_NAV_EmptyACC(const AI_Word*) { return AI_Word(-1); }
AI_Word AI_Function_NAV_EmptyACD(const AI_Word*) { return 0; }
AI_Word AI_Function_NAV_EmptyACE(const AI_Word*) { return AI_Word(-1); }
AI_Word AI_Function_NAV_EmptyACF(const AI_Word*) { return 0; }
AI_Word AI_Function_NAV_EmptyAD0(const AI_Word*) { return 0; }
AI_Word AI_Function_NAV_EmptyAD1(const AI_Word*) { return 0; }
AI_Word AI_Function_NAV_EmptyAD2(const AI_Word*) { return AI_Word(-1); }
AI_Word AI_Function_NAV_EmptyAD3(const AI_Word*) { return AI_Word(-1); }
AI_Word AI_Function_NAV_EmptyAD4(const AI_Word*) { return AI_Word(-1); }
AI_Word AI_Function_NAV_EmptyAD5(const AI_Word*) { return 0; }
AI_Word AI_Function_NAV_EmptyAD9(const AI_Word*) { return 0; }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesNAV_Networks(size_t* pCount) {
    // Each entry has the native's number, its function and a signature: the result's letter before
    // the colon, the arguments' letters after it. Natives with result V get the result's place as
    // args[0], which the signature does not list, so "V:pii" reads its arguments from args[1] to
    // args[3]. A change in a native's arguments must be matched here.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x960, NAV_GetNetworkMembers, "i:pii"),
        AI_NATIVE(0x961, NAV_GetNetworkId, "h:p"),
        AI_NATIVE(0x962, NAV_GetShapeType, "h:p"),
        AI_NATIVE(0x963, NAV_TestShapeType, "h:pi"),
        AI_NATIVE(0x964, NAV_SetShapeColour, "n:pi"),
        AI_NATIVE(0x965, NAV_ChangeShapeColour, "n:pii"),
        AI_NATIVE(0x966, NAV_GetShapeColour, "i:p"),
        AI_NATIVE(0x967, NAV_GetShapeColourB, "i:p"),
        AI_NATIVE(0x968, NAV_TestShapeColour, "b:pi"),
        AI_NATIVE(0x969, NAV_TestShapeColourB, "b:pi"),
        AI_NATIVE(0x96A, NAV_FindNetworksById, "i:iiiiii"),
        AI_NATIVE(0x96F, NAV_GetVertexPosition, "V:pii"),
        AI_NATIVE(0x971, NAV_FindOutlineCrossing, "x:ppp"),
        AI_NATIVE(0x972, NAV_EstimatePathLength, "f:pppii"),
        AI_NATIVE(0x973, NAV_GetEdgeLink, "x:ipii"),
        AI_NATIVE(0x988, NAV_GetTangentVertices, "i:pi"),
        AI_NATIVE(0x989, NAV_ClipCircle, "n:pfpp"),
        AI_NATIVE(0x98A, NAV_FindNetworkAtPosition, "p:pii"),
        AI_NATIVE(0x98C, NAV_GetPreviousVertex, "i:pii"),
        AI_NATIVE(0x98D, NAV_GetNextVertex, "i:pii"),
        AI_NATIVE(0x98E, NAV_GetEdgeInfo, "x:piii"),
        AI_NATIVE(0x98F, NAV_FindVerticesInSphere, "i:pfi"),
        AI_NATIVE(0x990, NAV_FindNearestEdge, "x:ppf"),
        AI_NATIVE(0x991, NAV_GetDistanceToEdges, "f:ppi"),
        AI_NATIVE(0xABE, NAV_HasEdgeLink, "b:pii"),
        AI_NATIVE(0xABF, NAV_FindNearestNetworkPoint, "p:ppi"),
        AI_NATIVE(0xAC3, NAV_SetEdgeFlagBit, "n:piiii"),
        AI_NATIVE(0xAC5, NAV_FindNearestNetwork, "p:pi"),
        AI_NATIVE(0xAC6, NAV_GetInnerPoint, "V:pp"),
        AI_NATIVE(0xAC8, NAV_IsShapeIdValid, "b:pi"),
        AI_NATIVE(0xAC9, NAV_KeepAwayFromOutline, "V:pfi"),
        AI_NATIVE(0xACA, NAV_IsOnNetwork, "b:pi"),
        AI_NATIVE(0xACB, NAV_EmptyACB, "n:"),
        AI_NATIVE(0xACC, NAV_EmptyACC, "i:"),
        AI_NATIVE(0xACD, NAV_EmptyACD, "i:"),
        AI_NATIVE(0xACE, NAV_EmptyACE, "i:"),
        AI_NATIVE(0xACF, NAV_EmptyACF, "i:"),
        AI_NATIVE(0xAD0, NAV_EmptyAD0, "n:"),
        AI_NATIVE(0xAD1, NAV_EmptyAD1, "b:"),
        AI_NATIVE(0xAD2, NAV_EmptyAD2, "i:"),
        AI_NATIVE(0xAD3, NAV_EmptyAD3, "i:"),
        AI_NATIVE(0xAD4, NAV_EmptyAD4, "i:"),
        AI_NATIVE(0xAD5, NAV_EmptyAD5, "n:"),
        AI_NATIVE(0xAD8, NAV_ProjectPointOnNetwork, "V:pp"),
        AI_NATIVE(0xAD9, NAV_EmptyAD9, "n:"),
        AI_NATIVE(0xADA, NAV_GetShape, "p:pi"),
        AI_NATIVE(0xAEC, NAV_AddObstacleDisc, "n:p"),
        AI_NATIVE(0xAED, NAV_PushOutOfDiscs, "n:p"),
        AI_NATIVE(0xAEE, NAV_FindPathAroundDiscs, "i:ppi"),
        AI_NATIVE(0xAEF, NAV_IsAvailable, "b:"),
    };
    *pCount = std::size(kEntries);
    // The table is static, so the pointer stays valid after the return.
    return kEntries;
}
