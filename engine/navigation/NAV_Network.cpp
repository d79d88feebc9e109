/*
 * Makes and frees network records and finds the network that a navshape or network element uses. A
 * lookup goes from the element to its navshape, whose flags tell whether the one untyped pointer
 * is a network or another navshape. A missing link on the way gives null.
 */
#include "engine/navigation/NAV_Network.h"

#include <cstring>

#include "engine/MEMory/MEM.h"
#include "engine/navigation/NAV_Navshape.h"

NAV_st_Network* NAV_fn_pstNewNetwork() {
    auto* n = static_cast<NAV_st_Network*>(MEM_fn_pvAlloc(sizeof(NAV_st_Network)));
    std::memset(n, 0, sizeof(NAV_st_Network));
    // Set after the zero fill, which would otherwise wipe it.
    n->m_uwValue = 0xFFFF;
    return n;
}

void NAV_fn_vReleaseNetwork(NAV_st_Network* network) {
    if (network) MEM_fn_vFree(network);
}

NAV_st_Network* NAV_fn_pstGetNavshapeNetwork(const NAV_st_Navshape* navshape) {
    if (!navshape) return nullptr;
    // Tested first, so ownership wins if both flags are set.
    if (navshape->m_uwFlags & NAV_k_NavshapeOwnsNetwork) return static_cast<NAV_st_Network*>(navshape->m_pvNetworkOrNavshape);
    if (navshape->m_uwFlags & NAV_k_NavshapeRefersToOther) {
        // If A refers to B and B refers to C, which owns the network, the answer for A is null.
        const auto* other = static_cast<const NAV_st_Navshape*>(navshape->m_pvNetworkOrNavshape);
        // One step only: a navshape that refers to another does not own the other's reference.
        if (other && (other->m_uwFlags & NAV_k_NavshapeOwnsNetwork))
            return static_cast<NAV_st_Network*>(other->m_pvNetworkOrNavshape);
    }
    return nullptr;
}

NAV_st_Network* NAV_fn_poGetNetworkOfElement(const NAV_st_NetworkElement* element) {
    return element ? NAV_fn_pstGetNavshapeNetwork(element->m_pstNavshape) : nullptr;
}
