#pragma once
// Links of the Verlet soft objects: a table of 256 records in the pool that
// tie an object to a skeleton (kind 1) or give each of its particles a small
// physics actor (kind 2); kind 3 links hold nothing. Links are only
// appended; a full table refuses the next one.
#include <cstdint>

#include "engine/simulation/physics/detail/VRL_Pool.h"

// Append a link of kind 1, 2 or 3 for the object (its index) and return its
// index, or VRL_k_NoLink with a message when the table is full (the caller
// goes on without it). The index is also written into the object's first
// unused link slot. The actor link refills `uwRefill` instead when that
// names a link of the table.
uint16_t VRL_fn_uwNewBoneLink(VRL_st_Pool* pstPool, uint8_t ucObject, void* pvObject, uint8_t ucBoneCount);
uint16_t VRL_fn_uwNewActorLink(VRL_st_Pool* pstPool, uint8_t ucObject, void* pvObject, uint8_t ucActorCount,
                               uint16_t uwRefill = VRL_k_NoLink);
uint16_t VRL_fn_uwNewInertLink(VRL_st_Pool* pstPool, uint8_t ucObject);

void VRL_fn_vInitBoneLink(VRL_st_Link* pstLink, void* pvObject, uint8_t ucBoneCount);
// One actor per particle, each a dynamic body with a sphere of radius 0.1
// and the given game object. When the scene's actor pool runs out, the
// remaining particles keep no actor (a message says how many got one).
void VRL_fn_vInitActorLink(VRL_st_Link* pstLink, void* pvObject, uint8_t ucActorCount);
void VRL_fn_vFreeLink(VRL_st_Link* pstLink);

// The link's actors to their particles' current positions, at rest, woken.
void VRL_fn_vPlaceLinkActors(const VRL_st_SoftObject* pstObject, VRL_st_Link* pstLink);
// The links' work around a step.
void VRL_fn_vLinksBeforeStep(VRL_st_SoftObject* pstObject);
void VRL_fn_vLinksAfterStep(VRL_st_SoftObject* pstObject);
