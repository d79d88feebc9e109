#pragma once
// Navigation objects: what lets a game object find paths. Each one is listed
// in the global list of navigation objects while it lives.
#include <cstdint>

struct NAV_st_NavObject {
    uint32_t aulWords[4];        // the first carries the state bits 0xC0000000 after a restore
    uint8_t aucBytes[2];
    uint16_t auwValues[2];
    uint32_t aulSaved[3];        // saved copies restored by a reset
    void* pvOwner;               // the object it is attached to, null when detached
    void* pvWork;                // work lists, freed when detached
};

NAV_st_NavObject* NAV_fn_pstNewNavObject();
// Unregisters, detaches and frees it.
void NAV_fn_vDeleteNavObject(NAV_st_NavObject* navObject, void* object);
// Detaches it from its object and frees its work lists.
void NAV_fn_vDetachNavObject(NAV_st_NavObject* navObject);
uint32_t NAV_fn_ulGetNavObjectCount();
void NAV_fn_vRelocateNavObject(NAV_st_NavObject* navObject);
