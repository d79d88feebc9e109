/*
 * Sets up, empties, relocates and queries the network record of a navshape: its contour sets, the
 * objects and navshapes listed in it, and the edges that join it to neighbouring networks. Point
 * and segment queries read either the merged set or the element sets in use. Both of these may
 * live inside the record or in a separate allocation, so release and relocation compare addresses
 * before they free or follow. Corner numbers run through the listed navshapes and then the extra
 * corners, and the subnavshape edges are stored in that numbering. Blocking tests and the
 * connection query cross from network to network through those edges.
 */
#include "engine/simulation/navigation/detail/NAV_Network.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/geometry/GEO.h"
#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/simulation/navigation/detail/NAV_LinkJobs.h"
#include "engine/simulation/navigation/detail/NAV_NavObject.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"
#include "engine/foundation/records/object/OBJ_Records.h"

// Compared with a network's m_ulVisitMark to tell whether the running query has been there. Both
// start at 0, so the counter must be raised before a query, or a fresh network counts as visited.
uint32_t NAV_g_ulRequestCounter;

// ---- Records ------------------------------------------------------------------------------------

void NAV_fn_vInitNetwork(NAV_st_Network* n) {
    // Zeroing leaves the lists empty and the flags clear. The two pointers set below aim into the
    // record itself, so a plain byte copy of a network would still refer to the sets of its
    // source.
    std::memset(static_cast<void*>(n), 0, sizeof(*n));
    n->m_pstElementSetsInUse = &n->m_stElementSets;
    NAV_fn_vInitContourSet(&n->m_stOwnSet, 0, 0);
    n->m_pstMergedSet = &n->m_stOwnSet;
    n->m_uwValue = 0xFFFF;
}

// The caller owns the result and gives it back through NAV_fn_vReleaseNetwork, which empties the
// record before it frees it.
NAV_st_Network* NAV_fn_pstNewNetwork() {
    auto* n = static_cast<NAV_st_Network*>(MEM_fn_pvAlloc(sizeof(NAV_st_Network)));
    NAV_fn_vInitNetwork(n);
    return n;
}

namespace {

// Acts as a filter for the loops over object lists: a null object, one without the extended
// identity bit or one without extended data yields null and is passed over.
NAV_st_NavObject* NavObjectOf(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstNavObject;
}

// The sets are released while the array still holds them; freeing the array first would lose the
// storage they own.
void ReleaseSetList(BAS_st_Array<NAV_st_ContourSet>* list) {
    for (uint32_t i = 0; i < list->m_ulCount; ++i) NAV_fn_vReleaseContourSet(BAS_fn_pGetElement(list, i));
    BAS_fn_vFreeArray(list);
}

void ReleaseElementSetLists(NAV_st_Network* n);

// The objects that left the network forget the navshape they left by.
void ForgetObjectsLeft(NAV_st_Network* n) {
    // Reads m_stObjectsLeft, so it has to run before that list is freed or cleared. Both callers
    // keep to this order.
    for (uint32_t i = 0; i < n->m_stObjectsLeft.m_ulCount; ++i)
        if (NAV_st_NavObject* nav = NavObjectOf(*BAS_fn_pGetElement(&n->m_stObjectsLeft, i))) {
            nav->m_pstPreviousNavshape = nullptr;
            nav->m_uwExitEdge = 0xFFFF;
        }
}

}  // namespace

namespace {
void ReleaseElementSetLists(NAV_st_Network* n) {
    // Goes first, because it compares the pointer in use with the own list to find out whether
    // there is a separate list to free.
    NAV_fn_vDropSeparateContourSets(n);
    // The drop above returns early on a null pointer and leaves it null, so the own list is put
    // back in use here for that case as well.
    n->m_pstElementSetsInUse = &n->m_stElementSets;
    n->m_ucSeparate = 0;
    ReleaseSetList(&n->m_stElementSets);
}
}  // namespace

// Empties the record but keeps it usable: afterwards the merged set and the element sets in use
// are the record's own again. Objects inside are told first, while the list naming them still
// exists; they lose their current navshape and are marked for an update.
void NAV_fn_vClearNetwork(NAV_st_Network* n) {
    if (!n) return;
    NAV_fn_vDropLinkJobsOf(n);
    for (uint32_t i = 0; i < n->m_stObjectsInside.m_ulCount; ++i)
        if (NAV_st_NavObject* nav = NavObjectOf(*BAS_fn_pGetElement(&n->m_stObjectsInside, i))) {
            nav->m_ulFlags |= NAV_k_NavUpdatePending;
            nav->m_pstCurrentNavshape = nullptr;
        }
    ForgetObjectsLeft(n);
    BAS_fn_vFreeArray(&n->m_stObjectsInside);
    BAS_fn_vFreeArray(&n->m_stObjectsLeft);
    BAS_fn_vFreeArray(&n->m_stObjectEvents);
    BAS_fn_vFreeArray(&n->m_stListedNavshapes);
    BAS_fn_vFreeArray(&n->m_stObstacles);
    BAS_fn_vFreeArray(&n->m_stSubnavshapeEdges);
    // A merged set of its own allocation needs two steps, its contents and then the record. The
    // own set is part of the network, so its address must not go to MEM_fn_vFree.
    if (n->m_pstMergedSet && n->m_pstMergedSet != &n->m_stOwnSet) {
        NAV_fn_vReleaseContourSet(n->m_pstMergedSet);
        MEM_fn_vFree(n->m_pstMergedSet);
    }
    n->m_pstMergedSet = &n->m_stOwnSet;
    // Released in both cases: when it was the merged set, and when a separate merged set had taken
    // its place.
    NAV_fn_vReleaseContourSet(&n->m_stOwnSet);
    ReleaseElementSetLists(n);
    NAV_fn_vFreeNetworkExtras(n);
    n->m_ulRebuildQueued = 0;
}

// Releases the extra corners and extra navshapes. Their links are dropped while the corners are
// still in memory, since the corner array holds the link lists. The navshapes lie by value in
// their array, so their contents are released one by one and the records go with the array.
void NAV_fn_vFreeNetworkExtras(NAV_st_Network* n) {
    if (!n) return;
    for (uint32_t i = 0; i < n->m_stExtraCorners.m_ulCount; ++i)
        NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&n->m_stExtraCorners, i), 0);
    BAS_fn_vFreeArray(&n->m_stExtraCorners);
    for (uint32_t i = 0; i < n->m_stExtraNavshapes.m_ulCount; ++i) {
        NAV_st_Navshape* s = BAS_fn_pGetElement(&n->m_stExtraNavshapes, i);
        for (uint32_t c = 0; c < s->m_stElements.m_ulCount; ++c)
            NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&s->m_stElements, c), 0);
        BAS_fn_vFreeArray(&s->m_stElements);
        // The pieces in use can be null, the navshape's own list or a separate one. Just the
        // separate one is freed as a record; the own list is emptied below in each case.
        if (s->m_pstPiecesInUse && s->m_pstPiecesInUse != &s->m_stPieces) {
            NAV_fn_vFreeOutlineList(s->m_pstPiecesInUse);
            MEM_fn_vFree(s->m_pstPiecesInUse);
        }
        NAV_fn_vFreeOutlineList(&s->m_stPieces);
    }
    BAS_fn_vFreeArray(&n->m_stExtraNavshapes);
}

// Takes back what obstacles did to the links: disabled links are enabled again and temporary ones
// are removed. The listed navshapes and their lasting links stay. Null entries in the list are
// passed over by the loop condition.
void NAV_fn_vResetNetworkWays(NAV_st_Network* n) {
    if (!n) return;
    BAS_fn_vFreeArray(&n->m_stObstacles);
    for (uint32_t i = 0; i < n->m_stListedNavshapes.m_ulCount; ++i) {
        NAV_st_Navshape* s = *BAS_fn_pGetElement(&n->m_stListedNavshapes, i);
        for (uint32_t c = 0; s && c < s->m_stElements.m_ulCount; ++c)
            for (BAS_st_Array<NAV_st_NavshapeLink>& list : BAS_fn_pGetElement(&s->m_stElements, c)->astLinks)
                for (uint32_t k = list.m_ulCount; k-- > 0;) {
                    // The list is walked from its end because links may be erased on the way. With
                    // three links the order is 2, 1, 0, so an erase at 1 leaves the link at 0
                    // still to be visited in its place.
                    NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&list, k);
                    // Undoes the disabling done by NAV_fn_vCullBlockedLinks.
                    l->ucEnabled = 1;
                    if (l->ucTemporary) NAV_fn_vEraseElement(&list, k);
                }
    }
    n->m_ulTracking = 0;
    n->m_ulRebuildQueued = 0;
}

// Detaches the objects from the network but leaves its contour sets, edges and extra corners in
// place, unlike NAV_fn_vClearNetwork.
void NAV_fn_vDropNetworkWays(NAV_st_Network* n) {
    if (!n) return;
    for (uint32_t i = 0; i < n->m_stObjectsInside.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = *BAS_fn_pGetElement(&n->m_stObjectsInside, i);
        // The connector ends inside lose their links.
        if (NAV_st_Navshape* c = NAV_fn_poGetObjectNavshape(o); c && (c->m_uwFlags & NAV_k_NavshapeEndPoint))
            for (uint32_t k = 0; k < c->m_stElements.m_ulCount; ++k)
                if (BAS_fn_pGetElement(&c->m_stElements, k)->poAnchor == o)
                    NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&c->m_stElements, k), 0);
        if (NAV_st_NavObject* nav = NavObjectOf(o)) {
            nav->m_ulFlags |= NAV_k_NavUpdatePending;
            nav->m_pstCurrentNavshape = nullptr;
        }
    }
    // Needs the entries of m_stObjectsLeft, so it comes before the lists are cleared.
    ForgetObjectsLeft(n);
    BAS_fn_vClearArray(&n->m_stObjectsInside);
    BAS_fn_vClearArray(&n->m_stObjectsLeft);
}

// The record itself is freed, so the caller's pointer is dead afterwards. For a network that
// should live on empty, NAV_fn_vClearNetwork alone is enough.
void NAV_fn_vReleaseNetwork(NAV_st_Network* n) {
    if (!n) return;
    NAV_fn_vClearNetwork(n);
    MEM_fn_vFree(n);
}

// Order matters throughout: the storage pointer of an array is rebased first, then its elements
// are read. A null network, or one for which MEM_fn_bBeginRelocation returns false, is left
// untouched.
void NAV_fn_vRelocateNetworkRecord(NAV_st_Network* n) {
    if (!n || !MEM_fn_bBeginRelocation(n)) return;
    // Settled before the pointers are rewritten. The merged pointer may name the own set by its
    // new address or by its old one; the second comparison brings both sides to relocated form to
    // catch the old one.
    const bool ownMerged = n->m_pstMergedSet == &n->m_stOwnSet ||
                           MEM_fn_pvRelocatedAddress(n->m_pstMergedSet) == MEM_fn_pvRelocatedAddress(&n->m_stOwnSet);
    NAV_fn_vRelocateContourSet(&n->m_stOwnSet);
    BAS_fn_vRelocateArrayData(&n->m_stExtraCorners);
    for (uint32_t i = 0; i < n->m_stExtraCorners.m_ulCount; ++i) {
        NAV_st_NavshapeCorner* c = BAS_fn_pGetElement(&n->m_stExtraCorners, i);
        MEM_fn_vRelocate(c->poAnchor);
        for (BAS_st_Array<NAV_st_NavshapeLink>& l : c->astLinks) BAS_fn_vRelocateArray(&l, &NAV_st_NavshapeLink::pstTarget);
    }
    BAS_fn_vRelocateArrayData(&n->m_stExtraNavshapes);
    for (uint32_t i = 0; i < n->m_stExtraNavshapes.m_ulCount; ++i) {
        NAV_st_Navshape* s = BAS_fn_pGetElement(&n->m_stExtraNavshapes, i);
        BAS_fn_vRelocateArrayData(&s->m_stElements);
        for (uint32_t c = 0; c < s->m_stElements.m_ulCount; ++c) {
            NAV_st_NavshapeCorner* k = BAS_fn_pGetElement(&s->m_stElements, c);
            MEM_fn_vRelocate(k->poAnchor);
            for (BAS_st_Array<NAV_st_NavshapeLink>& l : k->astLinks) BAS_fn_vRelocateArray(&l, &NAV_st_NavshapeLink::pstTarget);
        }
        // The field can hold small numbers in place of an address. Values up to 8192 are kept as
        // they are.
        if (reinterpret_cast<uintptr_t>(s->m_pvNetworkOrNavshape) > 8192u) MEM_fn_vRelocate(s->m_pvNetworkOrNavshape);
        // An obstacle's navshape keeps its pieces in its own list.
        NAV_fn_vRelocatePieceList(&s->m_stPieces);
        // Null makes readers fall back on m_stPieces, as NAV_fn_vCullBlockedLinks does.
        s->m_pstPiecesInUse = nullptr;
    }
    BAS_fn_vRelocateArray(&n->m_stObjectsInside);
    BAS_fn_vRelocateArray(&n->m_stObjectsLeft);
    BAS_fn_vRelocateArray(&n->m_stObjectEvents, &NAV_st_ObjectEvent::poObject);
    BAS_fn_vRelocateArray(&n->m_stListedNavshapes);
    BAS_fn_vRelocateArray(&n->m_stObstacles, &NAV_st_ObstacleEntry::poObject);
    BAS_fn_vRelocateArrayData(&n->m_stSubnavshapeEdges);
    for (uint32_t i = 0; i < n->m_stSubnavshapeEdges.m_ulCount; ++i) {
        NAV_st_SubnavshapeEdge* e = BAS_fn_pGetElement(&n->m_stSubnavshapeEdges, i);
        MEM_fn_vRelocate(e->pstOtherNavshape);
        MEM_fn_vRelocate(e->pstNetwork);
        MEM_fn_vRelocate(e->pstPartner);
        // Both link fields follow one rule: up to 8192 the value is a plain number and stays.
        // Above that it is an address, which is rebased and then followed if MEM_fn_bShouldFollow
        // agrees.
        for (void** link : {&e->pvLinkA, &e->pvLinkB}) {
            if (reinterpret_cast<uintptr_t>(*link) <= 8192u) continue;
            MEM_fn_vRelocatePointer(link);
            if (MEM_fn_bShouldFollow(*link)) NAV_fn_vRelocateLinkRecord(static_cast<NAV_st_LinkRecord*>(*link));
        }
    }
    // The own set was already relocated near the top, so here the pointer is simply aimed at it.
    // Relocating its contents again would rebase addresses that have moved already.
    if (ownMerged) {
        n->m_pstMergedSet = &n->m_stOwnSet;
    } else {
        MEM_fn_vRelocate(n->m_pstMergedSet);
        NAV_fn_vRelocateContourSet(n->m_pstMergedSet);
    }
    BAS_fn_vRelocateArrayData(&n->m_stElementSets);
    for (uint32_t i = 0; i < n->m_stElementSets.m_ulCount; ++i)
        NAV_fn_vRelocateContourSet(BAS_fn_pGetElement(&n->m_stElementSets, i));
    // A separate list is relocated in three layers: the pointer to the list, the list's storage,
    // then the sets in it. Without one, the pointer is aimed at the own list at its new place.
    if (n->m_ucSeparate && reinterpret_cast<uintptr_t>(n->m_pstElementSetsInUse) > 8192u) {
        MEM_fn_vRelocate(n->m_pstElementSetsInUse);
        BAS_fn_vRelocateArrayData(n->m_pstElementSetsInUse);
        for (uint32_t i = 0; i < n->m_pstElementSetsInUse->m_ulCount; ++i)
            NAV_fn_vRelocateContourSet(BAS_fn_pGetElement(n->m_pstElementSetsInUse, i));
    } else {
        n->m_pstElementSetsInUse = &n->m_stElementSets;
    }
}

// Two flags say what m_pvNetworkOrNavshape holds, so they must be tested before the cast. If A
// refers to B and B owns a network, A yields B's network; if B only refers on to C, A yields null.
NAV_st_Network* NAV_fn_pstGetNavshapeNetwork(const NAV_st_Navshape* navshape) {
    if (!navshape) return nullptr;
    if (navshape->m_uwFlags & NAV_k_NavshapeOwnsNetwork) return static_cast<NAV_st_Network*>(navshape->m_pvNetworkOrNavshape);
    if (navshape->m_uwFlags & NAV_k_NavshapeRefersToOther) {
        const auto* parent = static_cast<const NAV_st_Navshape*>(navshape->m_pvNetworkOrNavshape);
        // One step only: the parent's own network.
        if (parent && (parent->m_uwFlags & NAV_k_NavshapeOwnsNetwork))
            return static_cast<NAV_st_Network*>(parent->m_pvNetworkOrNavshape);
    }
    return nullptr;
}

NAV_st_Network* NAV_fn_poGetNetworkOfElement(const NAV_st_Navshape* element) {
    return NAV_fn_pstGetNavshapeNetwork(element);
}

BAS_st_Array<NAV_st_ContourSet>* NAV_fn_pstElementSets(const NAV_st_Network* n) {
    return n ? n->m_pstElementSetsInUse : nullptr;
}

// An index past the end gives null, so callers can pass a set number without checking it against
// the count.
NAV_st_ContourSet* NAV_fn_pstElementSet(const NAV_st_Network* n, uint32_t index) {
    BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    return sets && index < sets->m_ulCount ? BAS_fn_pGetElement(sets, index) : nullptr;
}

// Adds to the network's own list, even while a separate one is in use. NAV_fn_pstElementSets
// returns the list in use, so the new set shows up there just when that is the own list.
NAV_st_ContourSet* NAV_fn_pstAddElementSet(NAV_st_Network* n) {
    NAV_st_ContourSet* s = NAV_fn_pPushRecord<NAV_k_Bytes100>(&n->m_stElementSets);
    NAV_fn_vInitContourSet(s, 0, 0);
    return s;
}

// Puts an empty list with room for count sets in use and leaves the own list as it is.
// NAV_fn_vDropSeparateContourSets brings the own list back into use.
void NAV_fn_vUseSeparateContourSets(NAV_st_Network* n, uint32_t count) {
    if (!n) return;
    NAV_fn_vDropSeparateContourSets(n);   // never two separate lists: the older one would be lost
    auto* list = static_cast<BAS_st_Array<NAV_st_ContourSet>*>(MEM_fn_pvAlloc(sizeof(BAS_st_Array<NAV_st_ContourSet>)));
    *list = BAS_st_Array<NAV_st_ContourSet>{};
    NAV_fn_vReserveArray<NAV_k_Bytes100>(list, count);
    n->m_pstElementSetsInUse = list;
    n->m_ucSeparate = 1;
}

// The result tells whether a separate list was in use and has been freed. False means the own
// list, or none, was in use and nothing changed.
bool NAV_fn_vDropSeparateContourSets(NAV_st_Network* n) {
    if (!n || !n->m_pstElementSetsInUse || n->m_pstElementSetsInUse == &n->m_stElementSets) return false;
    ReleaseSetList(n->m_pstElementSetsInUse);
    MEM_fn_vFree(n->m_pstElementSetsInUse);
    n->m_pstElementSetsInUse = &n->m_stElementSets;
    n->m_ucSeparate = 0;
    return true;
}

NAV_st_Navshape* NAV_fn_poFirstListedNavshape(const NAV_st_Network* n) {
    return n && n->m_stListedNavshapes.m_ulCount ? *BAS_fn_pGetElement(&n->m_stListedNavshapes, 0) : nullptr;
}

// ---- Running corner indices --------------------------------------------------------------------

uint32_t NAV_fn_uwGetIndexOfElement(const NAV_st_Network* n, const NAV_st_NavshapeCorner* corner) {
    // 0xFFFF stands for not found. With listed navshapes of 4 and 3 corners, corner 2 of the
    // second gets 4 + 2 = 6 and the first extra corner gets 7. Adding or removing a listed
    // navshape therefore shifts the numbers of all that follow.
    if (!n || !corner) return 0xFFFF;
    uint32_t base = 0;
    for (uint32_t i = 0; i < n->m_stListedNavshapes.m_ulCount; ++i) {
        const NAV_st_Navshape* s = *BAS_fn_pGetElement(&n->m_stListedNavshapes, i);
        if (!s) continue;
        // The count is cut to 16 bits here and in NAV_fn_pGetElementByIndex alike. The two must
        // stay the same, or an index would lead back to a different corner.
        const uint32_t count = s->m_stElements.m_ulCount & 0xFFFF;
        const NAV_st_NavshapeCorner* first = BAS_fn_pGetData(&s->m_stElements);
        // Only addresses are compared; the corner is not read. An address that belongs to no
        // corner of this network thus ends as 0xFFFF.
        if (count && corner >= first && corner < first + count) return (base + static_cast<uint32_t>(corner - first)) & 0xFFFF;
        base += count;
    }
    const NAV_st_NavshapeCorner* extra = BAS_fn_pGetData(&n->m_stExtraCorners);
    if (extra && corner >= extra && corner < extra + n->m_stExtraCorners.m_ulCount)
        return (base + static_cast<uint32_t>(corner - extra)) & 0xFFFF;
    return 0xFFFF;
}

// The reverse of NAV_fn_uwGetIndexOfElement: the counts are subtracted until the index fits. With
// 4 and 3 corners, index 6 becomes 2 in the second navshape and index 7 becomes 0 among the extra
// corners. Past the end the result is null.
NAV_st_NavshapeCorner* NAV_fn_pGetElementByIndex(const NAV_st_Network* n, uint32_t index) {
    if (!n) return nullptr;
    for (uint32_t i = 0; i < n->m_stListedNavshapes.m_ulCount; ++i) {
        const NAV_st_Navshape* s = *BAS_fn_pGetElement(&n->m_stListedNavshapes, i);
        if (!s) continue;
        const uint32_t count = s->m_stElements.m_ulCount & 0xFFFF;
        if (index < count) return BAS_fn_pGetElement(&s->m_stElements, index);
        index -= count;
    }
    return index < n->m_stExtraCorners.m_ulCount ? BAS_fn_pGetElement(&n->m_stExtraCorners, index) : nullptr;
}

// ---- Objects inside --------------------------------------------------------------------------------

namespace {
// Entering twice adds no duplicate, and leaving a list the object is not in does nothing. Removal
// is by swap, so positions in the list do not last across a leave.
void EnterList(BAS_st_Array<OBJ_cl_GameObject*>* list, OBJ_cl_GameObject* o, bool enter) {
    uint32_t index;
    const bool present = BAS_fn_bFindValue(list, &o, &index);
    if (enter) {
        if (!present) NAV_fn_pPushValue<NAV_k_Bytes4>(list, o);
    } else if (present) {
        BAS_fn_vSwapRemoveAt(list, index);
    }
}
}  // namespace

// Changes the network's list alone. The object's own record of its current navshape is not touched
// here, so the caller has to keep the two in step.
void NAV_fn_vEnterNetwork(NAV_st_Network* n, OBJ_cl_GameObject* o, bool enter) {
    if (!n || !o) return;
    EnterList(&n->m_stObjectsInside, o, enter);
}

void NAV_fn_vEnterPreviousNetwork(NAV_st_Network* n, OBJ_cl_GameObject* o, bool enter) {
    if (!n || !o) return;
    EnterList(&n->m_stObjectsLeft, o, enter);
}

void NAV_fn_vAddObjectEvent(NAV_st_Network* n, uint32_t kind, OBJ_cl_GameObject* o, uint32_t edge) {
    if (!n || !o) return;
    // While tracking is off, just the present events get through. NAV_fn_vResetNetworkWays turns
    // tracking off.
    if (kind != NAV_k_EventPresent && !n->m_ulTracking) return;
    // One event per object: the first one stays. An object already noted as present gets no second
    // entry when it leaves, and the edge of that later event is not kept.
    for (uint32_t i = 0; i < n->m_stObjectEvents.m_ulCount; ++i)
        if (BAS_fn_pGetElement(&n->m_stObjectEvents, i)->poObject == o) return;
    NAV_fn_pPushValue<NAV_k_Bytes16>(&n->m_stObjectEvents,
                                     NAV_st_ObjectEvent{kind, o, kind == NAV_k_EventLeft ? edge : 0u});
}

// Appends the indices of merged points within the circle to out, without emptying it first, and
// returns how many were added. The points are tested in x and y; height counts just in the early
// test against the box.
uint32_t NAV_fn_ulPointsInCircle(const NAV_st_Network* n, const MATH_st_Vector* c, float radius, const GEO_st_Box* box,
                                 BAS_st_Array<uint16_t>* out) {
    if (!n || !n->m_pstMergedSet || !c || !out) return 0;
    if (box) {
        // Sphere against box: the squared distance from the centre to the box.
        float d = 0.0f;
        const float at[3] = {c->x, c->y, c->z};
        const float lo[3] = {box->stMin.x, box->stMin.y, box->stMin.z}, hi[3] = {box->stMax.x, box->stMax.y, box->stMax.z};
        // Each axis adds the squared gap between centre and box, or nothing when the centre lies
        // within the box on it. Gaps of 3 and 4 give 9 + 16 = 25: radius 4 has 16 and is turned
        // away, radius 5 has 25 and goes on.
        for (int k = 0; k < 3; ++k) {
            if (at[k] < lo[k]) d += (lo[k] - at[k]) * (lo[k] - at[k]);
            else if (at[k] > hi[k]) d += (at[k] - hi[k]) * (at[k] - hi[k]);
        }
        if (d > radius * radius) return 0;
    }
    const BAS_st_Array<MATH_st_Vector>& points = n->m_pstMergedSet->stPoints;
    uint32_t added = 0;
    // The indices are stored in 16 bits, so the walk ends after point 0xFFFF; a later one would
    // wrap round to a wrong index.
    for (uint32_t i = 0; i < points.m_ulCount && i <= 0xFFFF; ++i) {
        const MATH_st_Vector* q = BAS_fn_pGetElement(&points, i);
        const float dx = q->x - c->x, dy = q->y - c->y;
        if (dx * dx + dy * dy > radius * radius) continue;
        NAV_fn_pPushValue<NAV_k_Bytes2>(out, static_cast<uint16_t>(i));
        ++added;
    }
    return added;
}

// ---- Tests -------------------------------------------------------------------------------------------

namespace {

bool InBandHeight(const NAV_st_ContourSet* s, const MATH_st_Vector* p) {
    return p->z >= s->fBandLow && p->z <= s->fBandHigh;
}

// The segment test across networks sees every contour, obstacles marked
// for removal included.
bool Crosses(const NAV_st_ContourSet* s, const MATH_st_Vector* a, const MATH_st_Vector* b, MATH_st_Vector* at,
             int32_t* start, int32_t* end) {
    GEO_st_Outline o = NAV_fn_stContourSetView(s);
    o.pstContourKinds = nullptr;
    // A set without points or contours counts as not crossed.
    if (!o.pstPoints || o.uwContourCount == 0) return false;
    return GEO_fn_bSegmentHitsOutline2D(&o, a, b, at, start, end);
}

}  // namespace

// The height test comes first because it is cheap and the outline test looks at x and y alone.
// This test and NAV_fn_bIsPointInShape differ just in the view they ask of the merged set.
bool NAV_fn_bIsPointInBand(const NAV_st_Network* n, const MATH_st_Vector* p) {
    if (!n || !p || !n->m_pstMergedSet) return false;
    const NAV_st_ContourSet* s = n->m_pstMergedSet;
    if (!InBandHeight(s, p)) return false;
    const GEO_st_Outline o = NAV_fn_stContourSetView(s, 1);
    return o.uwContourCount && GEO_fn_bPointInOutline2D(&o, p);
}

bool NAV_fn_bIsPointInShape(const NAV_st_Network* n, const MATH_st_Vector* p) {
    if (!n || !p || !n->m_pstMergedSet) return false;
    const NAV_st_ContourSet* s = n->m_pstMergedSet;
    if (!InBandHeight(s, p)) return false;
    const GEO_st_Outline o = NAV_fn_stContourSetView(s);
    return o.uwContourCount && GEO_fn_bPointInOutline2D(&o, p);
}

bool NAV_fn_bPointInNetworkContours(const NAV_st_Network* n, const MATH_st_Vector* p, float height) {
    // The height given is an upper limit. The lower end of the band is not tested, so a caller
    // that cares about it checks it separately, as NAV_fn_stProjectPointOnShape does.
    if (!n || height < p->z) return false;
    const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    for (uint32_t i = 0; sets && i < sets->m_ulCount; ++i) {
        const GEO_st_Outline o = NAV_fn_stContourSetView(BAS_fn_pGetElement(sets, i));
        if (o.uwContourCount && GEO_fn_bPointInOutline2D(&o, p)) return true;
    }
    return false;
}

namespace {

MATH_st_Vector EdgeNormal(const MATH_st_Vector& a, const MATH_st_Vector& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float l = std::sqrt(dx * dx + dy * dy);
    // The normal points to the left of the direction from a to b: from (0,0) to (2,0) it is (0,1).
    // For a contour running counterclockwise that is inwards. Two equal points give a zero vector
    // in place of a division by zero.
    return l > 0.0f ? MATH_st_Vector{-dy / l, dx / l, 0.0f} : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

// The nearest point of a contour set's edges moved 0.01 inwards along the
// normal blended from the edge's two neighbouring edges.
bool NearestInward(const NAV_st_ContourSet* s, const MATH_st_Vector* p, MATH_st_Vector* out) {
    const GEO_st_Outline o = NAV_fn_stContourSetView(s);
    if (!o.pstPoints || o.uwContourCount == 0) return false;
    // The edge indices start at -1, so that an outline in which no edge was found can be told
    // apart below.
    GEO_st_NearestEdge near{0, 1e16f, -1, -1};
    GEO_fn_vNearestOutlineEdge2D(&o, p, &near, 1);
    if (near.lEdgeStart < 0 || near.lEdgeEnd < 0) return false;
    const MATH_st_Vector a = o.pstPoints[near.lEdgeStart];
    const MATH_st_Vector b = o.pstPoints[near.lEdgeEnd];
    MATH_st_Vector q;
    GEO_fn_vClosestPointOnSegment(&a, &b, p, &q);
    const float ab = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    const float aq = std::sqrt((q.x - a.x) * (q.x - a.x) + (q.y - a.y) * (q.y - a.y));
    // How far along the edge the nearest point lies, from 0 at its start to 1 at its end. On an
    // edge of length 4 with the point 1 from the start, t is 0.25, and the end's normal gets a
    // quarter of the weight.
    const float t = ab > 0.0f ? aq / ab : 0.0f;
    // The normals at the edge's two ends: the set's point normals, or the
    // blend of the two edges that meet at each end.
    auto pointNormal = [s, &o](uint32_t i) {
        if (i < s->stNormals.m_ulCount) return *BAS_fn_pGetElement(&s->stNormals, i);
        const MATH_st_Vector e1 = EdgeNormal(o.pstPoints[NAV_fn_ulPreviousInContour(s, i)], o.pstPoints[i]);
        const MATH_st_Vector e2 = EdgeNormal(o.pstPoints[i], o.pstPoints[NAV_fn_ulNextInContour(s, i)]);
        // The sum is left at its own length: two edges meeting at a right angle with normals (0,1)
        // and (-1,0) give (-1,1). The blended normal is brought to length 1 further down.
        return MATH_st_Vector{e1.x + e2.x, e1.y + e2.y, 0.0f};
    };
    const MATH_st_Vector na = pointNormal(static_cast<uint32_t>(near.lEdgeStart));
    const MATH_st_Vector nb = pointNormal(static_cast<uint32_t>(near.lEdgeEnd));
    float nx = na.x + t * (nb.x - na.x), ny = na.y + t * (nb.y - na.y);
    const float l = std::sqrt(nx * nx + ny * ny);
    // Normals that cancel each other leave no direction. The point then stays on the edge without
    // the shift.
    if (l > 0.0f) {
        nx /= l;
        ny /= l;
    }
    *out = {q.x + 0.01f * nx, q.y + 0.01f * ny, q.z};
    return true;
}

}  // namespace

MATH_st_Vector NAV_fn_stProjectPointOnShape(const NAV_st_Network* n, const MATH_st_Vector* p) {
    if (!n || !n->m_pstMergedSet) return *p;
    const NAV_st_ContourSet* s = n->m_pstMergedSet;
    const bool hasSets = NAV_fn_pstElementSets(n) && NAV_fn_pstElementSets(n)->m_ulCount;
    // Without element sets the merged outline says what lies in the network.
    const bool inside = hasSets ? NAV_fn_bPointInNetworkContours(n, p, s->fBandHigh) : NAV_fn_bIsPointInShape(n, p);
    // The lower end is checked here because the element set test does not do it. A point off the
    // band in height is treated like one outside the contours.
    if (p->z >= s->fBandLow && inside) return *p;
    MATH_st_Vector q;
    if (!NearestInward(s, p, &q)) return *p;
    // Just x and y are moved; the point keeps its own height, not that of the edge.
    q.z = p->z;
    return q;
}

// One crossed element set is enough to block. A null network or one without element sets blocks
// nothing here, unlike NAV_fn_bIsSegmentBlocked, which reports true for a null network.
bool NAV_fn_bSegmentBlockedByContours(const NAV_st_Network* n, const MATH_st_Vector* from, const MATH_st_Vector* to) {
    const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    for (uint32_t i = 0; sets && i < sets->m_ulCount; ++i) {
        const GEO_st_Outline o = NAV_fn_stContourSetView(BAS_fn_pGetElement(sets, i));
        if (o.uwContourCount && GEO_fn_bSegmentCrossesOutline2D(&o, from, to)) return true;
    }
    return false;
}

bool NAV_fn_bSegmentCrossesPieces(const BAS_st_Array<NAV_st_Outline>* pieces, const MATH_st_Vector* from,
                                  const MATH_st_Vector* to) {
    for (uint32_t i = 0; pieces && i < pieces->m_ulCount; ++i)
        if (NAV_fn_bSegmentCrossesOutline(BAS_fn_pGetElement(pieces, i), from, to)) return true;
    return false;
}

// Disables the links whose straight line from their corner's point to the link position crosses a
// piece of an obstacle. Links are not removed, so NAV_fn_vResetNetworkWays can enable them again.
void NAV_fn_vCullBlockedLinks(NAV_st_Network* n, const NAV_st_Navshape* obstacles, uint32_t count) {
    const BAS_st_Array<NAV_st_ContourSet>* sets = NAV_fn_pstElementSets(n);
    if (!sets || !obstacles) return;
    for (uint32_t si = 0; si < sets->m_ulCount; ++si) {
        const NAV_st_ContourSet* s = BAS_fn_pGetElement(sets, si);
        // Entry i describes point i, so the walk stops at the shorter of the two lists.
        const uint32_t points = s->stEntries.m_ulCount < s->stPoints.m_ulCount ? s->stEntries.m_ulCount : s->stPoints.m_ulCount;
        for (uint32_t i = 0; i < points; ++i) {
            const NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&s->stEntries, i);
            auto* corner = reinterpret_cast<NAV_st_NavshapeCorner*>(e->ulValue);
            // The kind selects one of the corner's link lists, so a kind above 2 must not be used
            // as an index.
            if (!corner || e->ucKind > 2) continue;
            const MATH_st_Vector* from = BAS_fn_pGetElement(&s->stPoints, i);
            BAS_st_Array<NAV_st_NavshapeLink>& links = corner->astLinks[e->ucKind];
            for (uint32_t k = 0; k < links.m_ulCount; ++k) {
                NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&links, k);
                // The enabled flag in the condition ends the search at the first obstacle that
                // blocks, and skips links that were disabled before.
                for (uint32_t o = 0; l->ucEnabled && o < count; ++o) {
                    const NAV_st_Navshape* obstacle = &obstacles[o];
                    const BAS_st_Array<NAV_st_Outline>* pieces =
                        obstacle->m_pstPiecesInUse ? obstacle->m_pstPiecesInUse : &obstacle->m_stPieces;
                    if (NAV_fn_bSegmentCrossesPieces(pieces, from, &l->stPosition)) l->ucEnabled = 0;
                }
            }
        }
    }
}

NAV_st_SubnavshapeEdge* NAV_fn_pFindSubnavshapeEdge(const NAV_st_Network* n, uint32_t k) {
    if (!n) return nullptr;
    for (uint32_t i = 0; i < n->m_stSubnavshapeEdges.m_ulCount; ++i) {
        NAV_st_SubnavshapeEdge* e = BAS_fn_pGetElement(&n->m_stSubnavshapeEdges, i);
        const uint32_t a = e->uwFirstCorner, b = e->uwLastCorner;
        // An edge's corner range includes both ends and may wrap past the last corner. From 2 to 5
        // it holds 2, 3, 4 and 5; from 10 to 1 it holds 10 and up as well as 0 and 1. A wrapped
        // range also takes in 0xFFFF, so a match alone does not prove that the corner exists.
        if (a <= b ? (k >= a && k <= b) : (k >= a || k <= b)) return e;
    }
    return nullptr;
}

namespace {

// The running corner index of a crossed edge's first point: the merged set
// numbers its points as the corners run; an element set names the corner in
// the point's outline entry.
uint32_t CornerAtPoint(const NAV_st_Network* n, const NAV_st_ContourSet* s, bool element, int32_t point) {
    if (point < 0) return 0xFFFF;
    if (!element) return static_cast<uint32_t>(point);
    if (static_cast<uint32_t>(point) >= s->stEntries.m_ulCount) return 0xFFFF;
    const auto* c = reinterpret_cast<const NAV_st_NavshapeCorner*>(BAS_fn_pGetElement(&s->stEntries, point)->ulValue);
    // The entry's value is used as an address to look up and is not read through. If it names no
    // corner of this network, the result is 0xFFFF.
    return NAV_fn_uwGetIndexOfElement(n, c);
}

bool Passable(const NAV_st_NavshapeCorner* c) { return c && (c->uwState & 0x2000); }

}  // namespace

// Follows the segment through at most one neighbour: out of this network over a passable edge,
// across the gap, into the other network and on to its end. Another crossing after that blocks. A
// negative set means the merged set, other values an element set; a set that does not exist blocks
// nothing.
bool NAV_fn_bIsSegmentBlocked(const NAV_st_Network* n, const MATH_st_Vector* from, const MATH_st_Vector* to,
                              int32_t set) {
    if (!n) return true;
    const NAV_st_ContourSet* s = set < 0 ? n->m_pstMergedSet : NAV_fn_pstElementSet(n, static_cast<uint32_t>(set));
    if (!s) return false;
    MATH_st_Vector x1;
    int32_t e1 = -1, e1End = -1;
    if (!Crosses(s, from, to, &x1, &e1, &e1End)) return false;
    const uint32_t k = CornerAtPoint(n, s, set >= 0, e1);
    const NAV_st_SubnavshapeEdge* edge = NAV_fn_pFindSubnavshapeEdge(n, k);
    // The corner is checked besides the edge, because k may be 0xFFFF and still fall in a wrapped
    // range. The lookup then gives null, which is not passable.
    if (!edge || !Passable(NAV_fn_pGetElementByIndex(n, k))) return true;
    const NAV_st_Network* o = NAV_fn_pstGetNavshapeNetwork(edge->pstOtherNavshape);
    if (!o || !o->m_pstMergedSet) return true;
    MATH_st_Vector x2;
    int32_t e2 = -1, e2End = -1;
    // Starts from the first crossing, so that the part already covered is not tested again. A
    // segment that does not reach the neighbour's outline ends between the networks and is
    // blocked.
    if (!Crosses(o->m_pstMergedSet, &x1, to, &x2, &e2, &e2End)) return true;
    // The crossing was found on the merged set, whose point numbers are corner numbers, so no
    // translation is needed.
    if (!Passable(NAV_fn_pGetElementByIndex(o, static_cast<uint32_t>(e2)))) return true;
    // The piece between the two crossings must stay between the edge's two ends.
    const NAV_st_NavshapeCorner* nFirst = NAV_fn_pGetElementByIndex(n, edge->uwFirstCorner);
    const NAV_st_NavshapeCorner* nLast = NAV_fn_pGetElementByIndex(n, edge->uwLastCorner);
    const NAV_st_NavshapeCorner* oEnd = NAV_fn_pGetElementByIndex(o, edge->uwPartnerEnd);
    const NAV_st_NavshapeCorner* oStart = NAV_fn_pGetElementByIndex(o, edge->uwPartnerStart);
    MATH_st_Vector hit;
    // The two sides of an edge run in opposite directions, so this network's first corner faces
    // the partner's end and its last corner faces the partner's start. Crossing either joining
    // line means leaving the gap sideways. A pair with a missing corner is not tested.
    if (nFirst && oEnd) {
        const MATH_st_Vector a = NAV_fn_stCornerPosition(nFirst), b = NAV_fn_stCornerPosition(oEnd);
        if (GEO_fn_bSegmentsIntersect2D(&x1, &x2, &a, &b, &hit)) return true;
    }
    if (nLast && oStart) {
        const MATH_st_Vector a = NAV_fn_stCornerPosition(nLast), b = NAV_fn_stCornerPosition(oStart);
        if (GEO_fn_bSegmentsIntersect2D(&x1, &x2, &a, &b, &hit)) return true;
    }
    const GEO_st_Outline view = NAV_fn_stContourSetView(o->m_pstMergedSet);
    // The second crossing lies on edge e2 itself, so that edge is left out; otherwise the rest of
    // the segment would hit it at its very start.
    return GEO_fn_bSegmentHitsOutlineExceptEdge2D(&view, &x2, to, e2, nullptr, nullptr, nullptr);
}

namespace {
// The set as the segment test across networks sees it: every contour.
GEO_st_Outline CrossingView(const NAV_st_ContourSet* s) {
    // A null set gives an empty view, which lets NAV_cl_SegmentTests be built for a network or set
    // that does not exist.
    GEO_st_Outline o{};
    if (s) o = NAV_fn_stContourSetView(s);
    o.pstContourKinds = nullptr;
    return o;
}
const NAV_st_ContourSet* SetOf(const NAV_st_Network* n, int32_t set) {
    if (!n) return nullptr;
    return set < 0 ? n->m_pstMergedSet : NAV_fn_pstElementSet(n, static_cast<uint32_t>(set));
}
}  // namespace

// Prepares many tests from one start point. The start is copied, while network and set are held by
// pointer and must outlive the object. m_oFan is built from m_pstSet, so m_pstSet has to stay
// declared before it in the class, as members are initialised in that order.
NAV_cl_SegmentTests::NAV_cl_SegmentTests(const NAV_st_Network* network, int32_t set, const MATH_st_Vector* from)
    : m_pstNetwork(network),
      m_lSet(set),
      m_pstSet(SetOf(network, set)),
      m_stFrom(*from),
      m_oFan(CrossingView(m_pstSet), *from) {}

bool NAV_cl_SegmentTests::Blocked(const MATH_st_Vector* to) const {
    if (!m_pstNetwork) return true;
    // Sorts out the segments that cross nothing, before the costlier full test. The results for a
    // null network and for a missing set match those of NAV_fn_bIsSegmentBlocked.
    if (!m_pstSet || !m_oFan.SegmentCrosses(to)) return false;
    // A crossing is let through only at a subnavshape edge: without any, it blocks.
    if (m_pstNetwork->m_stSubnavshapeEdges.m_ulCount == 0) return true;
    return NAV_fn_bIsSegmentBlocked(m_pstNetwork, &m_stFrom, to, m_lSet);
}

// Searches depth first, over shared edges and then over connectors. The mark stops it from going
// round in circles, and it is tested before the comparison with the target. A second query under
// the same counter value therefore gets false from networks the first one reached, even when from
// and to are equal.
bool NAV_fn_bNetworksConnected(NAV_st_Network* from, NAV_st_Network* to) {
    if (!from) return false;
    if (from->m_ulVisitMark == NAV_g_ulRequestCounter) return false;
    from->m_ulVisitMark = NAV_g_ulRequestCounter;
    if (from == to) return true;
    for (uint32_t i = 0; i < from->m_stSubnavshapeEdges.m_ulCount; ++i) {
        NAV_st_Network* other = NAV_fn_pstGetNavshapeNetwork(BAS_fn_pGetElement(&from->m_stSubnavshapeEdges, i)->pstOtherNavshape);
        if (other && NAV_fn_bNetworksConnected(other, to)) return true;
    }
    for (uint32_t i = 0; i < from->m_stObjectsInside.m_ulCount; ++i) {
        OBJ_cl_GameObject* o = *BAS_fn_pGetElement(&from->m_stObjectsInside, i);
        if (o->m_ucKind != OBJ_k_Kind_NetworkElement) continue;
        const NAV_st_Navshape* connector = NAV_fn_poGetObjectNavshape(o);
        // A connector counts when it is an end point, has bit 0 set in its work type mask and has
        // corners. The last condition also keeps the subtraction below from wrapping.
        if (!connector || !(connector->m_uwFlags & NAV_k_NavshapeEndPoint) || !(connector->m_ulWorkTypeMask & 1) ||
            connector->m_stElements.m_ulCount == 0)
            continue;
        const uint32_t last = connector->m_stElements.m_ulCount - 1;
        // The connector's two ends are its anchor object and the anchor of its last corner.
        // Whichever of them is not the object inside this network is the far end.
        OBJ_cl_GameObject* far = NAV_fn_poGetAnchorObject(connector) == o
                                     ? BAS_fn_pGetElement(&connector->m_stElements, last)->poAnchor
                                     : NAV_fn_poGetAnchorObject(connector);
        const NAV_st_NavObject* nav = NavObjectOf(far);
        // The query ends here, as it always has, when the far end stands on nothing.
        if (!nav || !nav->m_pstCurrentNavshape) return false;
        if (NAV_fn_bNetworksConnected(NAV_fn_pstGetNavshapeNetwork(nav->m_pstCurrentNavshape), to)) return true;
    }
    return false;
}

// ---- Subnavshape edges and routes ------------------------------------------------------------------

NAV_st_SubnavshapeEdge* NAV_fn_pResolvePartnerEdge(NAV_st_SubnavshapeEdge* e) {
    if (!e) return nullptr;
    // Cleared first, so that a failed search leaves no stale partner behind. The pointer found
    // goes into the other network's edge array and holds just as long as that array stays where it
    // is; after a change the edge must be resolved again.
    e->pstPartner = nullptr;
    const NAV_st_Network* other = NAV_fn_pstGetNavshapeNetwork(e->pstOtherNavshape);
    if (!other) return nullptr;
    for (uint32_t i = 0; i < other->m_stSubnavshapeEdges.m_ulCount; ++i) {
        NAV_st_SubnavshapeEdge* c = BAS_fn_pGetElement(&other->m_stSubnavshapeEdges, i);
        if (c->uwFirstCorner == e->uwPartnerStart) {
            e->pstPartner = c;
            return c;
        }
    }
    return nullptr;
}

NAV_st_SubnavshapeEdge* NAV_fn_pGetPartnerEdge(NAV_st_SubnavshapeEdge* e) {
    if (!e) return nullptr;
    // With bit 0 set, the edge stands for itself and no partner is looked up. Otherwise the stored
    // partner is used, and a search is made just when there is none.
    if (e->uwFlags & 1) return e;
    return e->pstPartner ? e->pstPartner : NAV_fn_pResolvePartnerEdge(e);
}

// Writes one pair per edge that has a partner, including those that lead elsewhere than to the
// target; the flag tells them apart. The result is true if one or more pairs lead to the target.
bool NAV_fn_bCollectPartnerEdges(BAS_st_Array<NAV_st_EdgePair>* out, const NAV_st_Network* target,
                                 const NAV_st_Network* n) {
    bool flagged = false;
    for (uint32_t i = 0; i < n->m_stSubnavshapeEdges.m_ulCount; ++i) {
        NAV_st_SubnavshapeEdge* e = BAS_fn_pGetElement(&n->m_stSubnavshapeEdges, i);
        NAV_st_SubnavshapeEdge* p = (e->uwFlags & 1) ? e : NAV_fn_pGetPartnerEdge(e);
        if (!p) continue;
        const uint8_t flag = NAV_fn_pstGetNavshapeNetwork(e->pstOtherNavshape) == target ? 1 : 0;
        NAV_fn_pPushValue<NAV_k_Bytes8>(out, NAV_st_EdgePair{p, flag});
        flagged = flagged || flag;
    }
    return flagged;
}

// A network marked broken by NAV_fn_vComputeNetworkRoutes gives no edges, and out is then left as
// it was.
bool NAV_fn_bEdgesBetween(BAS_st_Array<NAV_st_EdgePair>* out, const NAV_st_Network* target, const NAV_st_Network* n) {
    if (!target || !n || target->m_ucBroken || n->m_ucBroken) return false;
    // The look-up through third networks that the route query once made
    // decided nothing; only the direct edges count.
    return NAV_fn_bCollectPartnerEdges(out, target, n);
}

void NAV_fn_vBuildBorders(BAS_st_Array<NAV_st_Network*>* borders, const BAS_st_Array<NAV_st_EdgePair>* edges) {
    auto add = [borders](NAV_st_Network* n) {
        if (!n) return;
        uint32_t index;
        if (!BAS_fn_bFindValue(borders, &n, &index)) NAV_fn_pPushValue<NAV_k_Bytes4>(borders, n);
    };
    for (uint32_t i = 0; i < edges->m_ulCount; ++i) {
        const NAV_st_EdgePair* p = BAS_fn_pGetElement(edges, i);
        if (!p->ucFlag || !p->pstEdge) continue;
        NAV_st_Network* own = p->pstEdge->pstNetwork;
        NAV_st_Network* other = NAV_fn_pstGetNavshapeNetwork(p->pstEdge->pstOtherNavshape);
        // An edge without the bit is the partner, which sits in the target network, and its other
        // side is the network the pairs were collected from. Adding that side first gives the same
        // order as for an edge with the bit: starting network, then target.
        if (p->pstEdge->uwFlags & 1) {
            add(own);
            add(other);
        } else {
            add(other);
            add(own);
        }
    }
}

// Resolves the edges in both directions, so the partners get their own partner pointer refreshed
// too. The neighbours' edges must be in place before the call: one edge that finds no partner, or
// whose partner finds no way back, marks the whole network broken. The mark is set here but not
// cleared.
void NAV_fn_vComputeNetworkRoutes(NAV_st_Network* n) {
    if (!n) return;
    for (uint32_t i = 0; i < n->m_stSubnavshapeEdges.m_ulCount; ++i) {
        NAV_st_SubnavshapeEdge* e = BAS_fn_pGetElement(&n->m_stSubnavshapeEdges, i);
        NAV_st_SubnavshapeEdge* p = NAV_fn_pResolvePartnerEdge(e);
        if (!p || !NAV_fn_pResolvePartnerEdge(p)) n->m_ucBroken = 1;
    }
}
