#pragma once
// Navigation shapes and network elements, as far as game objects reach them:
// a network element knows the navshape it belongs to, and the anchor object
// of a navshape's first element stands for the shape.
#include <cstdint>

#include "engine/base/BAS_Array.h"

struct OBJ_cl_GameObject;
struct NAV_st_Network;

constexpr uint16_t NAV_k_NavshapeOwnsNetwork = 0x2;
constexpr uint16_t NAV_k_NavshapeRefersToOther = 0x4;
constexpr uint16_t NAV_k_NavshapeEndPoint = 0x8;
constexpr uint16_t NAV_k_NavshapeJoinedHost = 0x100;

struct NAV_st_Element {
    OBJ_cl_GameObject* poAnchor;   // null: an empty slot
    uint16_t uwState;              // the element's state, and the value it restarts from
    uint16_t uwLoadedState;
    uint32_t ulValue;              // the element's value, and the value it restarts from
    uint32_t ulLoadedValue;
};

struct NAV_st_Navshape {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwFlags;
    BAS_st_Array<NAV_st_Element> m_stElements;
    uint16_t m_uwTypeMask;
    uint16_t m_uwTag;              // the tag, and the tag it restarts from
    uint16_t m_uwLoadedTag;
    void* m_pvNetworkOrNavshape;   // own network (0x2) or the referenced navshape (0x4)
    uint8_t m_ucProcessed;
};

// Network-element flag read by the object side: the element is linked to its navshape.
constexpr uint8_t NAV_k_ElementLinked = 0x02;

struct NAV_st_NetworkElement {
    uint8_t m_ucFlags;
    NAV_st_Navshape* m_pstNavshape;
};

// The anchor object of the navshape's first element; null when the navshape
// is null, has no element or its first slot is empty.
OBJ_cl_GameObject* NAV_fn_poFirstElementObject(const NAV_st_Navshape* pstNavshape);
// Relocation step: header test, then the element array with its anchor
// objects and the network-or-navshape pointer.
void NAV_fn_vRelocateNavshape(NAV_st_Navshape* pstNavshape);
// Lowers the navshape's reference count; at zero frees its elements and the record.
void NAV_fn_vReleaseNavshape(NAV_st_Navshape* pstNavshape);
