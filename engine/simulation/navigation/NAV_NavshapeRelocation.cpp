// Relocation steps of navshapes and their corners.
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/simulation/navigation/detail/NAV_NavshapeLoader.h"

// The member pointer handed to the array helper names the one address inside a link that has to
// move along with the link storage.
void NAV_fn_vRelocateNavshapeCorner(NAV_st_NavshapeCorner* c) {
    MEM_fn_vRelocate(c->poAnchor);
    for (BAS_st_Array<NAV_st_NavshapeLink>& list : c->astLinks) BAS_fn_vRelocateArray(&list, &NAV_st_NavshapeLink::pstTarget);
}

// The list's storage is rebased before its elements are read, and the same holds for the entries
// of each piece; the other way round, the loops would read through old addresses.
void NAV_fn_vRelocatePieceList(BAS_st_Array<NAV_st_Outline>* list) {
    BAS_fn_vRelocateArrayData(list);
    for (uint32_t i = 0; i < list->m_ulCount; ++i) {
        NAV_st_Outline* piece = BAS_fn_pGetElement(list, i);
        BAS_fn_vRelocateArrayData(&piece->stPoints);
        BAS_fn_vRelocateArrayData(&piece->stEntries);
        for (uint32_t k = 0; k < piece->stEntries.m_ulCount; ++k) {
            NAV_st_OutlineEntry* e = BAS_fn_pGetElement(&piece->stEntries, k);
            // An entry's value is either a small number or a corner's address. 8192 stays as it
            // is, while 8193 is taken for an address and rebased.
            if (e->ulValue <= 8192u) continue;
            void* corner = reinterpret_cast<void*>(e->ulValue);
            MEM_fn_vRelocatePointer(&corner);
            e->ulValue = reinterpret_cast<uintptr_t>(corner);
        }
    }
}

void NAV_fn_vRelocateNavshape(NAV_st_Navshape* pstNavshape) {
    if (!pstNavshape || !MEM_fn_bBeginRelocation(pstNavshape)) return;
    BAS_fn_vRelocateArrayData(&pstNavshape->m_stElements);
    for (uint32_t i = 0; i < pstNavshape->m_stElements.m_ulCount; ++i)
        NAV_fn_vRelocateNavshapeCorner(BAS_fn_pGetElement(&pstNavshape->m_stElements, i));
    // The array holds pointers to records, so the pointers are rebased first and then followed, as
    // far as MEM_fn_bShouldFollow allows.
    BAS_fn_vRelocateArray(&pstNavshape->m_stLoadedRecords);
    for (uint32_t i = 0; i < pstNavshape->m_stLoadedRecords.m_ulCount; ++i) {
        NAV_st_LinkRecord* l = *BAS_fn_pGetElement(&pstNavshape->m_stLoadedRecords, i);
        if (MEM_fn_bShouldFollow(l)) NAV_fn_vRelocateLinkRecord(l);
    }
    NAV_fn_vRelocatePieceList(&pstNavshape->m_stPieces);
    // A list lent by a network rebuild moves with the navshape: dropping it
    // here would lose it (its storage never freed) and the pieces the
    // network's element sets came from.
    BAS_st_Array<NAV_st_Outline>* inUse = pstNavshape->m_pstPiecesInUse;
    // The pointer may still hold the old address of the navshape's own list or already the new
    // one, so both forms are compared.
    if (inUse && MEM_fn_pvRelocatedAddress(inUse) != &pstNavshape->m_stPieces && inUse != &pstNavshape->m_stPieces) {
        MEM_fn_vRelocate(pstNavshape->m_pstPiecesInUse);
        NAV_fn_vRelocatePieceList(pstNavshape->m_pstPiecesInUse);
    } else {
        pstNavshape->m_pstPiecesInUse = nullptr;
        pstNavshape->m_ucChanged = 0;
    }
    // Values up to 8192 in navigation's pointer fields are no pointers.
    if (reinterpret_cast<uintptr_t>(pstNavshape->m_pvNetworkOrNavshape) <= 8192u) return;
    // The field holds a network or another navshape. The pointer is rebased for both, but the
    // contents are followed just for a navshape that owns its network.
    MEM_fn_vRelocate(pstNavshape->m_pvNetworkOrNavshape);
    if ((pstNavshape->m_uwFlags & NAV_k_NavshapeOwnsNetwork) && MEM_fn_bShouldFollow(pstNavshape->m_pvNetworkOrNavshape))
        NAV_fn_vRelocateNetworkRecord(static_cast<NAV_st_Network*>(pstNavshape->m_pvNetworkOrNavshape));
}
