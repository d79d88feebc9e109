#pragma once
// A game object's own time-of-day environment: the reference-counted holder
// that worlds use for theirs too, created when the object's identity gains
// the environment bit and released when it loses it.
#include <cstdint>

#include "engine/rendering/driver/GDRV_Shading.h"

class ByteReader;

using OBJ_st_Environment = WOR_st_EnvironmentHolder;

// Reference count 0, flag 0, key -1, with a new environment with its
// defaults; the caller takes the first reference.
OBJ_st_Environment* OBJ_fn_poNewEnvironment();
// Drops a reference; at zero frees the environment and the component.
void OBJ_fn_vReleaseEnvironment(OBJ_st_Environment* component);
// Reads the environment from the data cursor; with a record version of 2
// or more the key is the next u32 of the key cursor; with an environment of
// version 5 or more a byte follows in the data cursor, and the own-settings
// flag becomes 1 when it is 1, else 0. What a short cursor leaves unread
// stays as it was.
void OBJ_fn_vReadEnvironment(OBJ_st_Environment* component, uint32_t version, ByteReader* data, ByteReader* keys);
// The whole environment, the flag and the key; nothing when both are the
// same component.
void OBJ_fn_vCopyEnvironment(const OBJ_st_Environment* from, OBJ_st_Environment* to);
// out's environment = a's + (b's - a's) x factor.
void OBJ_fn_vLerpEnvironment(OBJ_st_Environment* out, const OBJ_st_Environment* a, const OBJ_st_Environment* b,
                             float factor);
// The component's environment evaluated at the day fraction t.
void OBJ_fn_vEvaluateDayTime(OBJ_st_Environment* component, float t);
// The record loaded for the component's key; null for key -1 or a key that
// is not loaded.
void* OBJ_fn_pGetEnvironmentRecord(const OBJ_st_Environment* component);
