// The current object's navigation object (NAV): its masks, group values and
// settings, the network element under it and the positions its update
// keeps, its obstacle switch, its path requests and what they found.
//
// A path request waits in the navigation's synchro queue until the next
// frame's PathfindSynchro task; the status is the one the navigation
// stored. Without a navigation object the natives change nothing and
// answer 0, null or the zero vector; navshape and object words from AI code
// are used only when they name a navshape of the current world or a live
// object.
#include "ai/natives/detail/AI_NativesNAV.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/BAS.h"
#include "engine/simulation/navigation/NAV_Building.h"
#include "engine/simulation/navigation/NAV.h"
#include "engine/game/objects/OBJ.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace navn {

// Null when no AI engine exists or when the lookup finds no navigation object for the current
// object. The natives below fetch it afresh in each call instead of keeping the pointer between
// calls.
NAV_st_NavObject* navn_Current() {
    return AI_g_pstEngine ? NAV_fn_pstNavObjectOf(AI_fn_poCurrentObject()) : nullptr;
}

NAV_st_Navshape* navn_Navshape(AI_Word ulWord) {
    // Zero and words carrying the stack tag are refused before the word is turned into a pointer.
    // The world check that follows then decides whether that pointer names a navshape that may be
    // used.
    if (ulWord == 0 || (ulWord & AI_k_StackWordTag)) return nullptr;
    auto* pstNavshape = AI_fn_pWordAs<NAV_st_Navshape>(ulWord);
    return NAV_fn_bIsCurrentWorldNavshape(pstNavshape) ? pstNavshape : nullptr;
}

// A network without a merged contour set counts as no network here, so callers test a single
// pointer for both cases.
NAV_st_Network* navn_Network(const NAV_st_Navshape* pstNavshape) {
    NAV_st_Network* pstNetwork = pstNavshape ? NAV_fn_poGetNetworkOfElement(pstNavshape) : nullptr;
    return pstNetwork && pstNetwork->m_pstMergedSet ? pstNetwork : nullptr;
}

uint16_t navn_Mask(AI_Word ulWord) {
    // Low bits 0xFFFF ask for the current object's own network mask; the upper half of the word
    // plays no part. So 0x00010003 gives 3, while 0x0001FFFF gives m_uwTypeMask, or 0 without a
    // navigation object.
    if ((ulWord & 0xFFFF) != 0xFFFF) return static_cast<uint16_t>(ulWord);
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? nav->m_uwTypeMask : 0;
}

// A null network has zero shapes, so callers can compare an index with the count without testing
// the pointer first.
uint32_t navn_ShapeCount(const NAV_st_Network* pstNetwork) {
    return pstNetwork ? pstNetwork->m_stListedNavshapes.m_ulCount : 0;
}

// Turns an id from AI code into one running index: listed navshapes come first, then the obstacle
// entries. With 5 shapes, id 3 stays 3, and the address of the object in obstacle entry 2 becomes
// 5 + 2 = 7. An unknown id also returns 0, so only pbValid tells it apart from shape 0.
uint32_t navn_ShapeIndex(const NAV_st_Network* pstNetwork, AI_Word ulId, bool* pbValid) {
    if (pbValid) *pbValid = true;
    const uint32_t count = navn_ShapeCount(pstNetwork);
    // Id 0 passes as valid even when the network is null or lists no shapes. Small numbers are
    // taken as indices before any address comparison is made.
    if (ulId == 0 || ulId < count) return ulId;
    // Compared as addresses: a word that names no pointer matches no entry.
    const void* pvObject = (ulId & AI_k_StackWordTag) ? nullptr : AI_fn_pWordPointer(ulId);
    if (pvObject && pstNetwork) {
        const BAS_st_Array<NAV_st_ObstacleEntry>& entries = pstNetwork->m_stObstacles;
        for (uint32_t i = 0; i < entries.m_ulCount; ++i)
            if (BAS_fn_pGetElement(&entries, i)->poObject == pvObject) return count + i;
    }
    if (pbValid) *pbValid = false;
    return 0;
}

// The reverse of navn_ShapeIndex: shapes answer with their index, obstacle entries with their
// object's address. With 5 shapes, index 7 names obstacle entry 2. An index past both lists gives
// 0, which is also the id of the first shape.
AI_Word navn_ShapeId(const NAV_st_Network* pstNetwork, uint32_t ulIndex) {
    const uint32_t count = navn_ShapeCount(pstNetwork);
    if (ulIndex < count) return ulIndex;
    // Cannot wrap, because the test above has already returned for every index below count.
    const uint32_t entry = ulIndex - count;
    if (!pstNetwork || entry >= pstNetwork->m_stObstacles.m_ulCount) return 0;
    return AI_fn_ulPointerWord(BAS_fn_pGetElement(&pstNetwork->m_stObstacles, entry)->poObject);
}

// Finds where one contour lies in the shared point array. Only the sizes are stored, with the
// contours back to back, so the start is the sum of the sizes before it: with sizes 4, 3 and 6,
// contour 2 starts at 7 and has 6 points. The outputs are written only when the result is true.
bool navn_Contour(const NAV_st_Network* pstNetwork, uint32_t ulContour, uint32_t* pulFirst, uint32_t* pulSize) {
    const NAV_st_ContourSet* set = pstNetwork ? pstNetwork->m_pstMergedSet : nullptr;
    if (!set || ulContour >= set->stContourSizes.m_ulCount) return false;
    uint32_t first = 0;
    for (uint32_t c = 0; c < ulContour; ++c) first += *BAS_fn_pGetElement(&set->stContourSizes, c);
    const uint32_t size = *BAS_fn_pGetElement(&set->stContourSizes, ulContour);
    // Widened to 64 bits so that this addition cannot wrap and let a range beyond the stored
    // points pass. In the example above, 7 + 6 needs at least 13 points.
    if (uint64_t(first) + size > set->stPoints.m_ulCount) return false;
    *pulFirst = first;
    *pulSize = size;
    return true;
}

}  // namespace navn

using namespace navn;

namespace {

// Layout of m_ulFlags and m_ulLoadedFlags as used here: bits 0 to 23 hold the type mask and bits
// 24 to 29 the group. The setters leave bits 30 and 31 as they are.
constexpr uint32_t navn_kTypeBits = 0x00FFFFFFu;
constexpr uint32_t navn_kGroupShift = 24;
constexpr uint32_t navn_kGroupBits = 0x3Fu << navn_kGroupShift;
constexpr uint8_t navn_kVectorArray = 9;

// The mask comes before the shift so that bits 30 and 31 don't leak into the group: 0x45001234
// gives 5, not 0x45.
uint32_t navn_Group(uint32_t ulWord) { return (ulWord & navn_kGroupBits) >> navn_kGroupShift; }

// The way-point information of the last call, which AI code may read
// after the native returned.
navn_st_EdgeRecord navn_g_stWayPointInfo;
// Way-point positions reach the new array through one copy.
MATH_st_Vector navn_g_stStaging;

}  // namespace

// ---- Settings ------------------------------------------------------------------------------------

AI_Word AI_Function_NAV_SetGroup(const AI_Word* args) {
    // The group is cut to six bits, so 70 is stored as 6. The type mask in the same word is kept.
    if (NAV_st_NavObject* nav = navn_Current())
        nav->m_ulFlags = (nav->m_ulFlags & ~navn_kGroupBits) | ((args[0] & 0x3Fu) << navn_kGroupShift);
    return 0;
}

AI_Word AI_Function_NAV_GetGroup(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? navn_Group(nav->m_ulFlags) : 0;
}

// Reads the group from m_ulLoadedFlags, which none of the setters here writes, so a call to
// NAV_SetGroup does not change this answer. The other B natives read the same word.
AI_Word AI_Function_NAV_GetGroupB(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? navn_Group(nav->m_ulLoadedFlags) : 0;
}

AI_Word AI_Function_NAV_SetTypeMask(const AI_Word* args) {
    // Replaces all 24 type bits at once. The group bits in args[0] are masked off, so a full flag
    // word passed in cannot change the group.
    if (NAV_st_NavObject* nav = navn_Current())
        nav->m_ulFlags = (nav->m_ulFlags & ~navn_kTypeBits) | (args[0] & navn_kTypeBits);
    return 0;
}

AI_Word AI_Function_NAV_ChangeTypeMask(const AI_Word* args) {
    if (NAV_st_NavObject* nav = navn_Current()) {
        // The bits of args[1] are removed first and those of args[0] added afterwards, so a bit
        // named in both ends up set. With mask 0110, adding 0001 and removing 0011 keeps 0100 and
        // gives 0101.
        const uint32_t kept = nav->m_ulFlags & navn_kTypeBits & ~(args[1] & navn_kTypeBits);
        nav->m_ulFlags = (nav->m_ulFlags & ~navn_kTypeBits) | kept | (args[0] & navn_kTypeBits);
    }
    return 0;
}

AI_Word AI_Function_NAV_GetTypeMask(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? nav->m_ulFlags & navn_kTypeBits : 0;
}

AI_Word AI_Function_NAV_GetTypeMaskB(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? nav->m_ulLoadedFlags & navn_kTypeBits : 0;
}

AI_Word AI_Function_NAV_TestTypeMask(const AI_Word* args) {
    const NAV_st_NavObject* nav = navn_Current();
    // One shared bit is enough for a 1. Bits of args[0] above bit 23 are ignored, so a group value
    // never makes the test succeed.
    return nav && (nav->m_ulFlags & navn_kTypeBits & args[0]) ? 1 : 0;
}

AI_Word AI_Function_NAV_TestTypeMaskB(const AI_Word* args) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav && (nav->m_ulLoadedFlags & navn_kTypeBits & args[0]) ? 1 : 0;
}

AI_Word AI_Function_NAV_GetValue16(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? nav->m_uwSlotMask : 0;
}

AI_Word AI_Function_NAV_SetValue16(const AI_Word* args) {
    if (NAV_st_NavObject* nav = navn_Current()) nav->m_uwSlotMask = static_cast<uint16_t>(args[0]);
    return 0;
}

AI_Word AI_Function_NAV_SetNetworkMask(const AI_Word* args) {
    // This 16-bit mask is separate from the 24-bit type mask in m_ulFlags. It is the one navn_Mask
    // substitutes for 0xFFFF and NAV_GetElement searches with.
    if (NAV_st_NavObject* nav = navn_Current()) nav->m_uwTypeMask = static_cast<uint16_t>(args[0]);
    return 0;
}

AI_Word AI_Function_NAV_SetPathRadius(const AI_Word* args) {
    const float radius = AI_fn_fWordFloat(args[0]);
    NAV_st_NavObject* nav = navn_Current();
    // Checked before the number is, so an object without a navigation object gets no message even
    // for a bad radius. A refused radius leaves the previous one in place.
    if (!nav) return 0;
    // The radius becomes the clearance of every later search.
    if (!std::isfinite(radius)) {
        DBG_fn_vError("AI: a path radius that is not a finite number is refused\n");
        return 0;
    }
    nav->m_fRadius = radius;
    return 0;
}

// 0 and 1 both mean the default budget, which the search reads from 1.
AI_Word AI_Function_NAV_SetSearchSteps(const AI_Word* args) {
    if (NAV_st_NavObject* nav = navn_Current()) {
        // Cut to a byte before the comparison below, so 300 becomes 44, and 256 becomes 0 and then
        // 1.
        const uint8_t steps = static_cast<uint8_t>(args[0]);
        nav->m_ucStepBudget = steps <= 1 ? 1 : steps;
        nav->m_ucStepByte = static_cast<uint8_t>(args[1]);
    }
    return 0;
}

AI_Word AI_Function_NAV_SetRequestFlag(const AI_Word* args) {
    // Stores the low byte of the word straight into m_ucSearchDone; no search is started or
    // stopped here.
    if (NAV_st_NavObject* nav = navn_Current()) nav->m_ucSearchDone = static_cast<uint8_t>(args[0]);
    return 0;
}

AI_Word AI_Function_NAV_SetUserRef1(const AI_Word* args) {
    // The two user words are kept and returned unchanged; nothing in these natives interprets
    // them.
    if (NAV_st_NavObject* nav = navn_Current()) nav->m_aulUserWords[0] = args[0];
    return 0;
}

AI_Word AI_Function_NAV_GetUserRef1(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? nav->m_aulUserWords[0] : 0;
}

AI_Word AI_Function_NAV_SetUserRef2(const AI_Word* args) {
    if (NAV_st_NavObject* nav = navn_Current()) nav->m_aulUserWords[1] = args[0];
    return 0;
}

AI_Word AI_Function_NAV_GetUserRef2(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? nav->m_aulUserWords[1] : 0;
}

AI_Word AI_Function_NAV_SetObstacleActive(const AI_Word* args) {
    // Only the low byte of args[0] decides on or off, and it is reduced to 1 or 0. args[2] is cut
    // to 16 bits.
    if (NAV_st_NavObject* nav = navn_Current())
        NAV_fn_vSetNavObjectActive(nav, AI_fn_poCurrentObject(), static_cast<uint8_t>(args[0]) ? 1 : 0,
                                   args[1], static_cast<uint16_t>(args[2]));
    return 0;
}

// The bit goes into the flag word of a shape of the navshape's network, or
// into the obstacle flags of the object the id names; bit 8 and above make
// an empty 8-bit mask and change nothing.
AI_Word AI_Function_NAV_SetShapeFlagBit(const AI_Word* args) {
    const uint32_t bit = args[2] & 0xFF;
    const uint8_t mask = bit < 8 ? static_cast<uint8_t>(1u << bit) : 0;
    const bool on = (args[3] & 0xFF) != 0;
    if (mask == 0) return 0;
    const NAV_st_Network* network = navn_Network(navn_Navshape(args[0]));
    // An args[1] below the shape count is a shape index. In all other cases, including when
    // args[0] gives no usable network, args[1] is read further down as an object word.
    if (network && args[1] < navn_ShapeCount(network)) {
        NAV_st_Navshape* shape = *BAS_fn_pGetElement(&network->m_stListedNavshapes, args[1]);
        // The mask is widened to int before it is inverted, so clearing a bit keeps the upper byte
        // of the 16-bit tag. Setting bit 3 in 0x0105 gives 0x010D.
        if (shape) shape->m_uwTag = static_cast<uint16_t>(on ? shape->m_uwTag | mask : shape->m_uwTag & ~mask);
        return 0;
    }
    // Here the navigation object belongs to the object named by args[1], not to the current
    // object.
    if (NAV_st_NavObject* nav = NAV_fn_pstNavObjectOf(AI_fn_poWordObject(args[1], "NAV natives")))
        nav->m_ucByte = static_cast<uint8_t>(on ? nav->m_ucByte | mask : nav->m_ucByte & ~mask);
    return 0;
}

// ---- State -------------------------------------------------------------------------------------

AI_Word AI_Function_NAV_GetElement(const AI_Word* args) {
    const NAV_st_NavObject* nav = navn_Current();
    if (!nav) return 0;
    // A zero low byte asks for the previous navshape, which may be null and gets no fallback.
    if (!(args[0] & 0xFF)) return AI_fn_ulPointerWord(nav->m_pstPreviousNavshape);
    if (nav->m_pstCurrentNavshape) return AI_fn_ulPointerWord(nav->m_pstCurrentNavshape);
    // With no current navshape stored, one is looked up at the object's position using its network
    // mask. The result is only returned, not stored, so each such call searches again.
    const MATH_st_Vector at = NAV_fn_stObjectPosition(AI_fn_poCurrentObject());
    return AI_fn_ulPointerWord(NAV_fn_poFindNetworkAtPosition(&at, nav->m_uwTypeMask, 1));
}

AI_Word AI_Function_NAV_GetElementOrNearest(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    if (!nav) return 0;
    // Unlike NAV_GetElement, this makes no position search; it chooses between two stored
    // navshapes.
    return AI_fn_ulPointerWord(nav->m_pstCurrentNavshape ? nav->m_pstCurrentNavshape : nav->m_pstBandOnlyNavshape);
}

AI_Word AI_Function_NAV_GetPosition(const AI_Word* args) {
    NAV_st_NavObject* nav = navn_Current();
    if (!nav) return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    // args[0] is where the vector goes, so the native's own parameter is args[1]. A nonzero low
    // byte returns the stored last position with no update.
    if (args[1] & 0xFF) return AI_fn_ulWriteVector(args[0], nav->m_stLastPosition);
    // The update must come before the read below, so that the returned position is the one this
    // call leaves behind. This branch therefore changes the navigation object's state, while the
    // one above only reads it.
    NAV_fn_vUpdateNavObject(nav, AI_fn_poCurrentObject(), 0.0f);
    return AI_fn_ulWriteVector(args[0], nav->m_stLeavePosition);
}

AI_Word AI_Function_NAV_GetElementTime(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return AI_fn_ulFloatWord(nav ? nav->m_fTimeOutside : 0.0f);
}

AI_Word AI_Function_NAV_GetNearestBoundary(const AI_Word* args) {
    const NAV_st_NavObject* nav = navn_Current();
    const MATH_st_Vector normal = NAV_fn_stGetExitNormal(nav);
    // There are two results: the normal goes out through args[1], the exit point is the returned
    // vector. The point is read as stored, without the update that NAV_GetPosition makes.
    AI_fn_ulWriteWordValue(args[1], normal);
    return AI_fn_ulWriteVector(args[0], nav ? nav->m_stExitPoint : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

// ---- Paths ---------------------------------------------------------------------------------------

// The first word is not read; start and target pass by address. A full
// queue (256 requests in one frame) refuses the request with a message.
AI_Word AI_Function_NAV_RequestPath(const AI_Word* args) {
    NAV_st_NavObject* nav = navn_Current();
    MATH_st_Vector start, target;
    // An object without a navigation object, or a vector that is no address,
    // asks for nothing rather than reading through null.
    if (!nav) {
        DBG_fn_vError("AI: a path request without a navigation object is refused\n");
        return 0;
    }
    // Both vectors must be readable and finite before anything is queued; a bad start ends the
    // call before the target is read.
    if (!AI_fn_bReadFiniteVector(args[1], "a path request", &start) || !AI_fn_bReadFiniteVector(args[2], "a path request", &target))
        return 0;
    // The queue's answer is dropped and AI code gets 0 either way, so a script follows its request
    // through NAV_GetPathStatus.
    NAV_fn_bQueuePathRequest(nav, &start, &target);
    return 0;
}

AI_Word AI_Function_NAV_GetPathStatus(const AI_Word*) {
    const NAV_st_NavObject* nav = navn_Current();
    return nav ? nav->m_ulPathState : NAV_k_PathNone;
}

// Hands the way-point positions to AI code as a new array and then clears the path, so the same
// path can be taken only once. An empty path gives AI_k_NoHandle, not an empty array.
AI_Word AI_Function_NAV_TakePathPoints(const AI_Word*) {
    NAV_st_NavObject* nav = navn_Current();
    const uint32_t count = nav ? nav->m_stWayPoints.m_ulCount : 0;
    if (count == 0) return AI_k_NoHandle;
    const AI_Handle hArray =
        AI_fn_hAllocObjectHandle(sizeof(MATH_st_Vector), int32_t(count), navn_kVectorArray, 0, 0);
    AI_st_Array* pstArray = hArray == AI_k_NoHandle ? nullptr : AI_fn_pObjectFromHandle(hArray);
    // Without a handle the path stays, so that a later call can take it.
    if (!pstArray) return AI_k_NoHandle;
    // The array setter takes its element as an address word. The staging vector is static, so one
    // word serves the whole loop while its contents change.
    const AI_Word ulStaging = AI_fn_ulPointerWord(&navn_g_stStaging);
    for (uint32_t i = 0; i < count; ++i) {
        navn_g_stStaging = BAS_fn_pGetElement(&nav->m_stWayPoints, i)->stPosition;
        // The write index is the array's own count, read again for each point, so the points keep
        // the path's order.
        AI_fn_vArraySetAt(pstArray, pstArray->m_lCount, ulStaging);
    }
    // Must stay after the loop, which still reads m_stWayPoints.
    NAV_fn_vClearPath(nav);
    return hArray;
}

AI_Word AI_Function_NAV_GetWayPointInfo(const AI_Word* args) {
    const NAV_st_NavObject* nav = navn_Current();
    // nav may be null here. The code relies on the lookup to answer with a record even then, since
    // ucValid is read at once.
    const NAV_st_WayPointInfo* info = NAV_fn_vGetWayPointInfo(nav, args[0]);
    navn_st_EdgeRecord& r = navn_g_stWayPointInfo;
    // The record is shared by all objects and calls, so it is reset first. Otherwise an invalid
    // answer would still carry the fields of an earlier way point.
    r = navn_st_EdgeRecord{};
    r.ucValid = info->ucValid;
    if (info->ucValid) {
        r.ucOnVertex = info->ucCornerWayPoint;
        r.ulNavshape = AI_fn_ulPointerWord(info->pstNavshape);
        // Asks for the network directly instead of through navn_Network, so a network without a
        // merged set still has its shapes counted. Without a navshape the count is 0, and any
        // nonzero element is taken as an object address.
        const NAV_st_Network* network = info->pstNavshape ? NAV_fn_poGetNetworkOfElement(info->pstNavshape) : nullptr;
        // The service names a dynamic entry by its object, a shape by its index.
        r.ulShapeId = info->ulElement < navn_ShapeCount(network) || info->ulElement == 0
                          ? static_cast<AI_Word>(info->ulElement)
                          : AI_fn_ulPointerWord(reinterpret_cast<const void*>(info->ulElement));
        r.uwVertex = info->uwPoint;
        r.uwFlags = info->uwElementTag;
        r.afNormal[0] = info->stNormal.x;
        r.afNormal[1] = info->stNormal.y;
        r.afNormal[2] = info->stNormal.z;
        r.ucHasEdge = info->ucJoined;
        r.uwEdgeFlags = info->uwJoinedValue;
        r.ucLinked = info->ucHasCorner;
        r.ucForwards = info->ucForwards;
        r.uwLinkWord = info->uwLinkValue;
    }
    return AI_fn_ulReturnPushedValue(&r, sizeof(r));
}

// The goal list starts again (three entries' room) on the first goal after
// a search ended; the entry's address goes back to AI code.
AI_Word AI_Function_NAV_AddGoal(const AI_Word* args) {
    NAV_st_NavObject* nav = navn_Current();
    MATH_st_Vector at;
    const float value = AI_fn_fWordFloat(args[0]);
    // Tested before the list is touched, so a refused goal neither restarts the list nor clears
    // m_ucPathChanged.
    if (!nav || !AI_fn_bReadFiniteVector(args[1], "a navigation goal", &at)) return 0;
    // m_ucPathChanged marks the list as used up. Clearing it below lets the following goals append
    // to the same list; freeing the array ends the life of entry addresses handed out before.
    if (nav->m_ucPathChanged) {
        BAS_fn_vFreeArray(&nav->m_stObstacleCircles);
        BAS_fn_vSetCapacity(&nav->m_stObstacleCircles, 3);
        nav->m_ucPathChanged = 0;
    }
    NAV_st_ObstacleCircle* entry = BAS_fn_pAppend(&nav->m_stObstacleCircles);
    entry->fRadius = value;
    entry->stCentre = at;
    // The address points into m_stObstacleCircles itself, so it is usable only as long as that
    // array keeps its storage.
    return AI_fn_ulPointerWord(entry);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesNAV(size_t* pCount) {
    // Each row joins an id, a native and its signature. The letters after the colon follow the
    // order of the args words, but a V result puts the destination address first: in
    // NAV_GetPosition, "V:i", the i is args[1], while in NAV_GetElement, "p:i", it is args[0]. A
    // changed parameter must be changed in both places.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x96D, NAV_SetObstacleActive, "n:iii"),
        AI_NATIVE(0x96E, NAV_SetPathRadius, "n:f"),
        AI_NATIVE(0x970, NAV_SetShapeFlagBit, "n:piii"),
        AI_NATIVE(0x974, NAV_SetGroup, "n:i"),
        AI_NATIVE(0x975, NAV_GetGroup, "c:"),
        AI_NATIVE(0x976, NAV_SetTypeMask, "n:i"),
        AI_NATIVE(0x977, NAV_ChangeTypeMask, "n:ii"),
        AI_NATIVE(0x978, NAV_GetTypeMask, "i:"),
        AI_NATIVE(0x979, NAV_TestTypeMask, "b:i"),
        AI_NATIVE(0x97A, NAV_GetGroupB, "c:"),
        AI_NATIVE(0x97B, NAV_GetTypeMaskB, "i:"),
        AI_NATIVE(0x97C, NAV_TestTypeMaskB, "b:i"),
        AI_NATIVE(0x97D, NAV_GetElement, "p:i"),
        AI_NATIVE(0x97E, NAV_GetPosition, "V:i"),
        AI_NATIVE(0x97F, NAV_GetElementTime, "f:"),
        AI_NATIVE(0x980, NAV_GetNearestBoundary, "V:p"),
        AI_NATIVE(0x981, NAV_SetUserRef1, "n:i"),
        AI_NATIVE(0x982, NAV_GetUserRef1, "i:"),
        AI_NATIVE(0x983, NAV_SetUserRef2, "n:i"),
        AI_NATIVE(0x984, NAV_GetUserRef2, "i:"),
        AI_NATIVE(0x985, NAV_RequestPath, "n:ipp"),
        AI_NATIVE(0x986, NAV_TakePathPoints, "i:"),
        AI_NATIVE(0x987, NAV_GetPathStatus, "i:"),
        AI_NATIVE(0x98B, NAV_GetWayPointInfo, "x:i"),
        AI_NATIVE(0xAC0, NAV_AddGoal, "p:fp"),
        AI_NATIVE(0xAC1, NAV_SetNetworkMask, "n:i"),
        AI_NATIVE(0xAC2, NAV_GetElementOrNearest, "p:"),
        AI_NATIVE(0xAC4, NAV_SetSearchSteps, "n:ii"),
        AI_NATIVE(0xAC7, NAV_SetRequestFlag, "n:i"),
        AI_NATIVE(0xAD6, NAV_GetValue16, "h:"),
        AI_NATIVE(0xAD7, NAV_SetValue16, "n:i"),
    };
    *pCount = std::size(kEntries);
    // The table has static storage, so the pointer stays valid after the return. The count is
    // taken from the array, so a new row needs no other change here.
    return kEntries;
}
