/*
 * Makes empty navshapes, copies one for a duplicated set of objects, finds a corner by its anchor
 * and relocates a list of linked navshapes. A copy takes over the settings and corner words and
 * maps the anchors from old objects to new ones by their position in two parallel arrays. Links
 * and the contents of a network are not carried over.
 */
#include "engine/simulation/navigation/detail/NAV_NavshapeCopy.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"
#include "engine/foundation/records/object/OBJ_Records.h"

NAV_st_Navshape* NAV_fn_poNewNavshape() {
    auto* n = static_cast<NAV_st_Navshape*>(MEM_fn_pvAlloc(sizeof(NAV_st_Navshape)));
    std::memset(static_cast<void*>(n), 0, sizeof(NAV_st_Navshape));
    // Starts with one reference, so a single NAV_fn_vReleaseNavshape destroys it.
    n->m_uwReferenceCount = 1;
    n->m_uwFlags = 0x0280;
    n->m_uwTypeMask = 1;
    n->m_ulWorkTypeMask = n->m_ulLoadedTypeMask = 0xFFFFFF;
    n->m_fMargin = 1.0f;
    return n;
}

// The destination has to be initialised and hold neither corners nor a network, since corners are
// appended and the network pointer is overwritten.
void NAV_fn_vCopyNavshape(NAV_st_Navshape* d, const NAV_st_Navshape* s, OBJ_cl_GameObject* const* oldObjects,
                          OBJ_cl_GameObject* const* newObjects, uint32_t count) {
    // Bits 5 to 7 are load-time bits: the destination keeps its own.
    d->m_uwFlags = static_cast<uint16_t>((s->m_uwFlags & ~0x00E0u) | (d->m_uwFlags & 0x00E0u));
    d->m_uwTypeMask = s->m_uwTypeMask;
    d->m_ulWorkTypeMask = s->m_ulWorkTypeMask;
    d->m_ulLoadedTypeMask = s->m_ulLoadedTypeMask;
    d->m_uwTag = s->m_uwTag;
    d->m_uwLoadedTag = s->m_uwLoadedTag;
    for (uint32_t i = 0; i < s->m_stElements.m_ulCount; ++i) {
        const NAV_st_Element* e = BAS_fn_pGetElement(&s->m_stElements, i);
        OBJ_cl_GameObject* anchor = nullptr;
        if (e->poAnchor) {
            // An anchor found at oldObjects[2] becomes newObjects[2] in the copy.
            uint32_t k = 0;
            while (k < count && oldObjects[k] != e->poAnchor) ++k;
            // An anchor missing from oldObjects ends the corner loop, so the copy holds just the
            // corners before it.
            if (k == count) break;
            anchor = newObjects[k];
        }
        // The corner's id, values and words; its stored position, way points
        // and links are not copied.
        NAV_st_NavshapeCorner copy{};
        copy.poAnchor = anchor;
        copy.uwId = e->uwId;
        copy.uwState = e->uwState;
        copy.uwLoadedState = e->uwLoadedState;
        copy.ulValue = e->ulValue;
        copy.ulLoadedValue = e->ulLoadedValue;
        BAS_fn_ulPushValue(&d->m_stElements, &copy);
    }
    d->m_pvNetworkOrNavshape = nullptr;
    if (s->m_uwFlags & NAV_k_NavshapeOwnsNetwork) {
        // The copy needs a network of its own, because an owner releases its network when it is
        // destroyed and two owners would release the same one. Only the value word is taken over.
        NAV_st_Network* network = NAV_fn_pstNewNetwork();
        if (const NAV_st_Network* own = NAV_fn_pstGetNavshapeNetwork(s)) network->m_uwValue = own->m_uwValue;
        d->m_pvNetworkOrNavshape = network;
    } else if (s->m_uwFlags & NAV_k_NavshapeRefersToOther) {
        d->m_pvNetworkOrNavshape = s->m_pvNetworkOrNavshape;
    }
}

NAV_st_Element* NAV_fn_poFindEntryByKey(const NAV_st_Navshape* navshape, const OBJ_cl_GameObject* object) {
    if (!navshape || !object) return nullptr;
    const uint32_t n = navshape->m_stElements.m_ulCount < 65535u ? navshape->m_stElements.m_ulCount : 65535u;
    for (uint32_t i = 0; i < n; ++i) {
        NAV_st_Element* e = BAS_fn_pGetElement(&navshape->m_stElements, i);
        // The object is not null here, so a corner without an anchor cannot match; among
        // duplicates the first one wins.
        if (e->poAnchor == object) return e;
    }
    return nullptr;
}

void NAV_fn_vRelocateNavshapeList(OBJ_st_LinkedObjects* linked) {
    if (!MEM_fn_bBeginRelocation(linked)) return;
    for (uint32_t i = 0; i < linked->uwObjectCount; ++i) MEM_fn_vRelocatePointer(&linked->apvEntries[i]);
    for (uint32_t j = 0; j < linked->ucNavshapeCount; ++j) {
        // Navshapes follow the objects in one array: with three objects, navshape 0 is entry 3.
        // The reference lets the corrected address be written back into the array before the
        // navshape is followed.
        void*& entry = linked->apvEntries[linked->uwObjectCount + j];
        MEM_fn_vRelocatePointer(&entry);
        auto* navshape = static_cast<NAV_st_Navshape*>(entry);
        if (MEM_fn_bShouldFollow(navshape)) NAV_fn_vRelocateNavshape(navshape);
    }
}
