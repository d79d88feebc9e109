#pragma once
// Navigation networks as far as navshapes and game objects reach them: a
// navshape that owns a network (flag 0x2) holds its record; a navshape that
// refers to another one (flag 0x4) uses that one's network.
#include <cstdint>

#include "engine/geometry/GEO_Outline.h"

struct NAV_st_Navshape;
struct NAV_st_NavObject;
struct NAV_st_NetworkElement;

// A network's outline record: the height band, then the outline arrays.
struct NAV_st_NetworkOutline {
    float fMinHeight;
    float fMaxHeight;
    GEO_st_Outline stOutline;
};

struct NAV_st_GroupMapEntry {
    uint32_t ulFirst;
    uint32_t ulGroupValue;
};

struct NAV_st_Network {
    uint16_t m_uwValue;          // the value its data begins with; 0xFFFF when made
    uint32_t m_ulTracking;       // cleared when the network's ways are reset
    uint32_t m_ulRebuildQueued;  // cleared when the network's ways are reset
    // What the world's forced refresh and the position queries read
    // (NAV_NetworkPasses.h).
    uint8_t m_ucPassStamp;
    uint32_t m_ulBorderLinks;
    uint8_t m_ucConnectorsDone;
    uint16_t m_uwType;
    uint32_t m_ulWaypointCount;
    uint32_t m_ulFirstMappedGroup;
    NAV_st_GroupMapEntry* m_pstGroupMap;   // two-word entries
    uint32_t m_ulGroupMapCount;
    uint32_t m_ulGroupSize;                // points per group; 0: one group
    NAV_st_NetworkOutline m_stOutline;
};

// A network with its value 0xFFFF and nothing tracked or queued.
NAV_st_Network* NAV_fn_pstNewNetwork();
void NAV_fn_vReleaseNetwork(NAV_st_Network* network);
// The navshape's own network (flag 0x2), the network of the navshape it
// refers to (flag 0x4), else null.
NAV_st_Network* NAV_fn_pstGetNavshapeNetwork(const NAV_st_Navshape* navshape);
// The network of the element's navshape; null without one.
NAV_st_Network* NAV_fn_poGetNetworkOfElement(const NAV_st_NetworkElement* element);
