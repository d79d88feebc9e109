// Navshape fields as the 2D collision reads them.
#include "engine/simulation/navigation/detail/NAV_CollisionSource.h"

#include "engine/simulation/navigation/detail/NAV_Navshape.h"
#include "engine/simulation/navigation/detail/NAV_Network.h"

namespace {

// The network whose list a navshape stands for: its own, or its parent's.
const NAV_st_Network* CollisionSourceNetwork(const NAV_st_Navshape* n) {
    // The untyped pointer is checked first because the flags below only say how to cast it, not
    // that it is set.
    if (!n || !n->m_pvNetworkOrNavshape) return nullptr;
    // The same field holds either a network or another navshape. Ownership is tested first, so it
    // wins when both flags are set.
    if (n->m_uwFlags & NAV_k_NavshapeOwnsNetwork) return static_cast<const NAV_st_Network*>(n->m_pvNetworkOrNavshape);
    if (n->m_uwFlags & NAV_k_NavshapeRefersToOther) {
        const auto* parent = static_cast<const NAV_st_Navshape*>(n->m_pvNetworkOrNavshape);
        // Only one step is followed: a parent that does not own a network itself gives null, even
        // when it refers to yet another navshape.
        if ((parent->m_uwFlags & NAV_k_NavshapeOwnsNetwork) && parent->m_pvNetworkOrNavshape)
            return static_cast<const NAV_st_Network*>(parent->m_pvNetworkOrNavshape);
    }
    return nullptr;
}

}  // namespace

// Bit 1 is set for a closed navshape and bit 2 when a network can be resolved, so a closed
// navshape with a network gives 3. Null gives 0.
uint16_t NAV_fn_uwCollisionStatus(const NAV_st_Navshape* n) {
    if (!n) return 0;
    uint16_t status = (n->m_uwFlags & NAV_k_NavshapeClosed) ? 1 : 0;
    if (CollisionSourceNetwork(n)) status |= 2;
    return status;
}

uint32_t NAV_fn_ulCollisionMemberCount(const NAV_st_Navshape* n) {
    const NAV_st_Network* network = CollisionSourceNetwork(n);
    return network ? network->m_stListedNavshapes.m_ulCount : 0;
}

// Resolves the network in the same way as the member count, so indices from 0 to that count less
// one are accepted and others give null.
NAV_st_Navshape* NAV_fn_pstCollisionMember(const NAV_st_Navshape* n, uint32_t index) {
    const NAV_st_Network* network = CollisionSourceNetwork(n);
    if (!network || index >= network->m_stListedNavshapes.m_ulCount) return nullptr;
    return *BAS_fn_pGetElement(&network->m_stListedNavshapes, index);
}

uint32_t NAV_fn_ulCollisionNodeCount(const NAV_st_Navshape* n) { return n ? n->m_stElements.m_ulCount : 0; }

uint16_t NAV_fn_uwCollisionNodeFlags(const NAV_st_Navshape* n, uint32_t node) {
    const NAV_st_NavshapeCorner* c = NAV_fn_pstGetCorner(n, node);
    return c ? c->uwState : 0;
}

MATH_st_Vector NAV_fn_stCollisionNodePosition(const NAV_st_Navshape* n, uint32_t node) {
    const NAV_st_NavshapeCorner* c = NAV_fn_pstGetCorner(n, node);
    return c ? NAV_fn_stCornerPosition(c) : MATH_st_Vector{0.0f, 0.0f, 0.0f};
}

void* NAV_fn_pvCollisionNodeNeighbour(const NAV_st_Navshape* n, uint32_t node) {
    const NAV_st_NavshapeCorner* c = NAV_fn_pstGetCorner(n, node);
    // The corner's id is an index into the navshape's loaded records. 0xFFFF stands for no record,
    // and an id past the array also gives null.
    if (!c || c->uwId == 0xFFFF || c->uwId >= n->m_stLoadedRecords.m_ulCount) return nullptr;
    return *BAS_fn_pGetElement(&n->m_stLoadedRecords, c->uwId);
}

NAV_st_Navshape* NAV_fn_pstCollisionNeighbourOther(const void* link, const NAV_st_Navshape* n) {
    if (!link) return nullptr;
    const auto* l = static_cast<const NAV_st_LinkRecord*>(link);
    // The first side is returned when it has a navshape other than n. Otherwise the second side is
    // returned without being compared with n, so the caller can get n itself or null.
    NAV_st_Navshape* first = NAV_fn_poGetObjectNavshape(l->poFirst);
    if (first && first != n) return first;
    return NAV_fn_poGetObjectNavshape(l->poSecond);
}
