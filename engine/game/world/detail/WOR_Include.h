#pragma once
// Objects and lights in a world, and sub-worlds included into a host world.
//
// An object takes part in a world through the world's tables: its activity
// table, its visibility table and the all-objects table; each table that
// holds it holds one reference. A loaded sub-world is included into a host by
// entering its objects, navshapes and slot records into the host, and
// excluded again by taking them out. Main thread only, between frames.
#include <cstdint>

#include "engine/game/world/detail/WOR_World.h"

struct NAV_st_Navshape;

// WOR_fn_vAddGameObject and WOR_fn_vRemoveGameObject are declared with the
// activation tables (WOR_Activation.h).

// Takes an object of an excluded sub-world out of the host's tables.
void WOR_fn_vDetachGameObject(OBJ_cl_GameObject* object, WOR_cl_World* host);

// Includes a loaded sub-world into the host: its objects enter the host's
// tables (active and visible with `activate`, else inactive), or, with
// `referencesOnly`, only its all-objects table.
void WOR_fn_vIncludeWorld(WOR_cl_World* host, WOR_cl_World* world, uint8_t activate, uint8_t referencesOnly);
// Excludes an included sub-world. With `releaseNow` the world is released at
// once, else it is kept in the host's kept sub-worlds. A world that is not
// included is only released, and only with `releaseNow`.
void WOR_fn_vExcludeWorld(WOR_cl_World* host, WOR_cl_World* world, uint8_t releaseNow);

// ---- Lights ----------------------------------------------------------------------------
void WOR_fn_vRegisterLightObject(WOR_cl_World* world, OBJ_cl_GameObject* lightObject);
void WOR_fn_vUnregisterLightObject(WOR_cl_World* world, OBJ_cl_GameObject* lightObject);
// Gives every all-objects light (kind 3) of the world to a lit object.
void WOR_fn_vLinkObjectToLights(WOR_cl_World* world, OBJ_cl_GameObject* object);
void WOR_fn_vLinkAllObjectsToLights(WOR_cl_World* world);
// The current world's light objects: each entry holds one reference; an
// object that is not listed is not removed (nor released).
void WOR_fn_vAddLightObject(OBJ_cl_GameObject* lightObject);
void WOR_fn_vRemoveLightObject(OBJ_cl_GameObject* lightObject);
void WOR_fn_vUnlinkLightsOfRemovedObject(WOR_cl_World* world, OBJ_cl_GameObject* object);
// The first object of the world's all-objects table whose light is `light`.
OBJ_cl_GameObject* WOR_fn_poFindLightObject(WOR_cl_World* world, const LIG_st_Light* light);

// ---- Object values ----------------------------------------------------------------------
// Activators of the current world: {object, 100.0} appended once.
void WOR_fn_vAddActivator(OBJ_cl_GameObject* object);
void WOR_fn_vSetFirstObjectValue(OBJ_cl_GameObject* object, float value);
void WOR_fn_vSetObjectValueB(WOR_cl_World* world, uint32_t n, OBJ_cl_GameObject* object, float value);
bool WOR_fn_bRemoveObjectValue(WOR_cl_World* world, OBJ_cl_GameObject* object);

// ---- Queries -----------------------------------------------------------------------------
bool WOR_fn_bHasObject(const WOR_cl_World* world, const OBJ_cl_GameObject* object);
bool WOR_fn_bHasNavshape(const WOR_cl_World* world, const NAV_st_Navshape* navshape);
bool WOR_fn_bIsNavshapeReferenced(const NAV_st_Navshape* navshape);
bool WOR_fn_bIsNotNeverActive(const OBJ_cl_GameObject* object);
// Appends the world's running AI objects to the AI module's object list.
void WOR_fn_vCollectAIObjects(WOR_cl_World* world);
// Calls fn(object, argument) for each object of bucket k of the current
// world's category buckets, in order.
void WOR_fn_vForEachObjectInTable(uint32_t bucket, void (*fn)(OBJ_cl_GameObject*, void*), void* argument);
