/*
 * Answers questions about a navshape's corners, outline and network, and also restores its loaded
 * state, strips its links or releases it. A corner takes its position from its anchor object when
 * it has one, so an outline follows objects that move. The pointer m_pvNetworkOrNavshape has two
 * meanings: a navshape that owns its network points to that network and releases it, while a
 * subnavshape points to its parent and leaves it alone. The flags have to be tested before the
 * pointer is cast.
 */
#include "engine/simulation/navigation/detail/NAV_Navshape.h"

#include "engine/simulation/navigation/detail/NAV_Containers.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"
#include "engine/foundation/records/object/OBJ_Records.h"

OBJ_cl_GameObject* NAV_fn_poGetAnchorObject(const NAV_st_Navshape* pstNavshape) {
    if (!pstNavshape || pstNavshape->m_stElements.m_ulCount == 0) return nullptr;
    return BAS_fn_pGetElement(&pstNavshape->m_stElements, 0)->poAnchor;
}

OBJ_cl_GameObject* NAV_fn_poFirstElementObject(const NAV_st_Navshape* pstNavshape) {
    return NAV_fn_poGetAnchorObject(pstNavshape);
}

MATH_st_Vector NAV_fn_stObjectPosition(OBJ_cl_GameObject* o) {
    // An object without a transform counts as standing at the origin.
    if (!o || !o->m_pvTransform) return {0.0f, 0.0f, 0.0f};
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) return OBJ_fn_pstMatrix(o)->T;
    return *OBJ_fn_pstPositionVector(o);
}

MATH_st_Vector NAV_fn_stCornerPosition(const NAV_st_NavshapeCorner* c) {
    return c->poAnchor ? NAV_fn_stObjectPosition(c->poAnchor) : c->stPosition;
}

// Writes x and y pairs relative to the object's position, without turning them by its rotation.
// pfPoints needs room for two floats per corner, up to ulMax corners. With a null pfPoints the
// result is 0, but the height is still worked out.
uint32_t NAV_fn_ulGetNavshapeOutline(void* pvShape, OBJ_cl_GameObject* poObject, float* pfPoints, uint32_t ulMax,
                                     float* pfHeight) {
    const auto* n = static_cast<const NAV_st_Navshape*>(pvShape);
    if (pfHeight) *pfHeight = 0.0f;
    if (!n) return 0;
    // The band lives in a network: the navshape's own, or through the parent
    // navshape a subnavshape names.
    const NAV_st_Network* network = nullptr;
    if (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) {
        network = static_cast<const NAV_st_Network*>(n->m_pvNetworkOrNavshape);
    } else if (n->m_uwFlags & NAV_k_NavshapeRefersToOther) {
        const auto* parent = static_cast<const NAV_st_Navshape*>(n->m_pvNetworkOrNavshape);
        // Only one step is followed: a parent that does not own a network leaves the height at 0.
        if (parent && (parent->m_uwFlags & NAV_k_NavshapeOwnsNetwork))
            network = static_cast<const NAV_st_Network*>(parent->m_pvNetworkOrNavshape);
    }
    // A band from 0.5 to 0.75 gives a height of 2.5.
    if (network && pfHeight) *pfHeight = (network->m_stOwnSet.fBandHigh - network->m_stOwnSet.fBandLow) * 10.0f;
    // The corner count is a 16-bit word in the stored record.
    const uint32_t count = n->m_stElements.m_ulCount & 0xFFFFu;
    // The smaller of corner count and ulMax; the 16-bit mask above takes 65540 elements as 4.
    const uint32_t written = pfPoints ? (count < ulMax ? count : ulMax) : 0;
    const MATH_st_Vector origin = NAV_fn_stObjectPosition(poObject);
    for (uint32_t i = 0; i < written; ++i) {
        const MATH_st_Vector p = NAV_fn_stCornerPosition(NAV_fn_pstGetCorner(n, i));
        pfPoints[2 * i] = p.x - origin.x;
        pfPoints[2 * i + 1] = p.y - origin.y;
    }
    return written;
}

NAV_st_Navshape* NAV_fn_poGetObjectNavshape(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Extended) || !o->m_pstExtended || !o->m_pstExtended->pstNetworkElement)
        return nullptr;
    return o->m_pstExtended->pstNetworkElement;
}

NAV_st_NavshapeCorner* NAV_fn_pstGetCorner(const NAV_st_Navshape* n, uint32_t index) {
    if (!n || index >= n->m_stElements.m_ulCount) return nullptr;
    return BAS_fn_pGetElement(&n->m_stElements, index);
}

// With connectorsOnly set, only links to end-point navshapes go and the way points stay; otherwise
// all the lists are freed and the way points zeroed.
void NAV_fn_vDropCornerLinks(NAV_st_NavshapeCorner* c, uint8_t connectorsOnly) {
    if (!c) return;
    if (connectorsOnly) {
        for (BAS_st_Array<NAV_st_NavshapeLink>& list : c->astLinks)
            for (uint32_t i = list.m_ulCount; i-- > 0;) {
                // Walking from the back lets an entry be erased without disturbing those still to
                // be looked at.
                const NAV_st_Navshape* t = BAS_fn_pGetElement(&list, i)->pstTarget;
                if (t && (t->m_uwFlags & NAV_k_NavshapeEndPoint)) NAV_fn_vEraseElement(&list, i);
            }
        return;
    }
    for (BAS_st_Array<NAV_st_NavshapeLink>& list : c->astLinks) BAS_fn_vFreeArray(&list);
    for (MATH_st_Vector& w : c->astWayPoints) w = {0.0f, 0.0f, 0.0f};
}

void NAV_fn_vCommitCorner(NAV_st_NavshapeCorner* c) {
    // The copy goes from loaded to live, so changes made to state and value at run time are thrown
    // away.
    c->uwState = c->uwLoadedState;
    c->ulValue = c->ulLoadedValue;
    for (BAS_st_Array<NAV_st_NavshapeLink>& list : c->astLinks)
        for (uint32_t i = list.m_ulCount; i-- > 0;) {
            NAV_st_NavshapeLink* l = BAS_fn_pGetElement(&list, i);
            // Written before the erase, since l must not be used once its entry is gone.
            l->ucEnabled = 1;
            if (l->ucTemporary) NAV_fn_vEraseElement(&list, i);
        }
}

NAV_st_NavshapeLink* NAV_fn_pstAddCornerLink(NAV_st_NavshapeCorner* c, uint32_t list, const NAV_st_NavshapeLink& link) {
    if (!c || list > 2) return nullptr;
    return NAV_fn_pPushValue<NAV_k_Bytes40>(&c->astLinks[list], link);
}

BAS_st_Array<NAV_st_Outline>* NAV_fn_pstPieces(NAV_st_Navshape* n) {
    // The list in use may be a separate heap block; without one, the list embedded in the navshape
    // serves.
    return n->m_pstPiecesInUse ? n->m_pstPiecesInUse : &n->m_stPieces;
}

void NAV_fn_vReleaseNavshape(NAV_st_Navshape* pstNavshape) {
    if (!pstNavshape) return;
    // A count of 0 or 1 both mean the last user, and the navshape is then destroyed.
    if (pstNavshape->m_uwReferenceCount > 1) {
        --pstNavshape->m_uwReferenceCount;
        return;
    }
    // Only a separate list is a heap block of its own. If the pointer names the embedded
    // m_stPieces, freeing it would free memory inside the navshape; the contents of that list are
    // released below in either case.
    if (pstNavshape->m_pstPiecesInUse && pstNavshape->m_pstPiecesInUse != &pstNavshape->m_stPieces) {
        NAV_fn_vFreeOutlineList(pstNavshape->m_pstPiecesInUse);
        MEM_fn_vFree(pstNavshape->m_pstPiecesInUse);
    }
    pstNavshape->m_pstPiecesInUse = nullptr;
    NAV_fn_vFreeOutlineList(&pstNavshape->m_stPieces);
    // A navshape owns its network; a subnavshape only names its parent.
    if (pstNavshape->m_uwFlags & NAV_k_NavshapeOwnsNetwork)
        NAV_fn_vReleaseNetwork(static_cast<NAV_st_Network*>(pstNavshape->m_pvNetworkOrNavshape));
    // The navshape loader asks for these records with an added reference, and one release per
    // entry gives it back.
    for (uint32_t i = 0; i < pstNavshape->m_stLoadedRecords.m_ulCount; ++i)
        NAV_fn_vReleaseLinkRecord(*BAS_fn_pGetElement(&pstNavshape->m_stLoadedRecords, i));
    BAS_fn_vFreeArray(&pstNavshape->m_stLoadedRecords);
    for (uint32_t i = 0; i < pstNavshape->m_stElements.m_ulCount; ++i)
        NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&pstNavshape->m_stElements, i), 0);
    BAS_fn_vFreeArray(&pstNavshape->m_stElements);
    // The address is forgotten before the block is freed, as a later request for the same record
    // could otherwise be given a dead pointer.
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstNavshape, BIG_g_pstReader);
    MEM_fn_vFree(pstNavshape);
}

bool NAV_fn_bSameNavshapeData(const NAV_st_Navshape* a, const NAV_st_Navshape* b) {
    if (!a || !b) return false;
    // Bits 5 to 7 are set on both sides so that differences in them do not count: 0x0209 and
    // 0x0289 match.
    if ((a->m_uwFlags | 0x00E0) != (b->m_uwFlags | 0x00E0)) return false;
    if (a->m_uwTag != b->m_uwTag || a->m_uwLoadedTag != b->m_uwLoadedTag || a->m_ulWorkTypeMask != b->m_ulWorkTypeMask ||
        a->m_ulLoadedTypeMask != b->m_ulLoadedTypeMask || a->m_uwTypeMask != b->m_uwTypeMask ||
        a->m_stElements.m_ulCount != b->m_stElements.m_ulCount)
        return false;
    // Navshapes that refer to others match even if their parents differ. The rest match only when
    // neither holds a network pointer, so one with its own network does not even match itself.
    return (a->m_uwFlags & NAV_k_NavshapeRefersToOther) || (!a->m_pvNetworkOrNavshape && !b->m_pvNetworkOrNavshape);
}

void NAV_fn_vResetNavshapeState(NAV_st_Navshape* n) {
    if (!n) return;
    n->m_uwTag = n->m_uwLoadedTag;
    n->m_ulWorkTypeMask = n->m_ulLoadedTypeMask;
    for (uint32_t i = 0; i < n->m_stElements.m_ulCount; ++i) NAV_fn_vCommitCorner(BAS_fn_pGetElement(&n->m_stElements, i));
    if (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork)
        NAV_fn_vResetNetworkWays(static_cast<NAV_st_Network*>(n->m_pvNetworkOrNavshape));
}

void NAV_fn_vMarkNavshapeEdited(NAV_st_Navshape* n) {
    if (!n) return;
    n->m_ucEdited = 1;
    if (NAV_st_Network* network = NAV_fn_pstGetNavshapeNetwork(n)) network->m_ucConnectorsDone = 1;
}

void NAV_fn_vPurgeNavshapeLinks(NAV_st_Navshape* n) {
    if (!n) return;
    if (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork)
        NAV_fn_vDropNetworkWays(static_cast<NAV_st_Network*>(n->m_pvNetworkOrNavshape));
    const uint32_t count = n->m_stElements.m_ulCount;
    // A navshape that owns or refers to a network loses only connector links, at each corner. An
    // end-point navshape loses all its links, but just at the first and last corner.
    if (n->m_uwFlags & (NAV_k_NavshapeOwnsNetwork | NAV_k_NavshapeRefersToOther)) {
        for (uint32_t i = 0; i < count; ++i) NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&n->m_stElements, i), 1);
    } else if ((n->m_uwFlags & NAV_k_NavshapeEndPoint) && count) {
        NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&n->m_stElements, 0), 0);
        NAV_fn_vDropCornerLinks(BAS_fn_pGetElement(&n->m_stElements, count - 1), 0);
    }
    // With this bit gone, detaching a navigation object no longer keeps the navshape.
    n->m_uwFlags = static_cast<uint16_t>(n->m_uwFlags & ~NAV_k_NavshapeJoinedHost);
}
