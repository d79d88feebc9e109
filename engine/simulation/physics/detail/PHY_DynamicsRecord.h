#pragma once
// Dynamics definitions as stored: a joint-set definition (type 0x4113), read
// from a bigfile entry or embedded in a game-object record, becomes a
// dynamics model with its configurations. A game-object record names its
// dynamics by key: a joint set or a dynamics zone (type 0x40C5, the
// force-field records of PHY_ForceField.h).
#include <cstdint>

#include "engine/foundation/bigfile/BIG.h"

class ByteReader;
struct OBJ_cl_GameObject;
struct PHY_st_DynamicsModel;
struct PHY_st_DynamicsObject;

constexpr uint16_t PHY_k_JointSetType = 0x4113;

// Reads a definition at the cursor into a new model (reference count 0).
// Null, with a message and nothing kept, when the data ends early.
PHY_st_DynamicsModel* PHY_fn_pReadJointSet(ByteReader& data);
// Loader of type 0x4113: the entry's definition (after its key list) as a
// model with reference count 0; null for an entry without data, and (with a
// message) for a key list or definition that runs past the entry.
void* PHY_fn_pLoadJointSetDefinition(int32_t entry, const LOA_st_LoadContext& roContext);
// Steps over a definition at the cursor without keeping it; false (the
// reader failed) when the data ends early.
bool PHY_fn_bSkipJointSet(ByteReader& data);
// A dynamics record holding a reference on the definition that follows in
// the object record. Null, with a message, when the definition is cut short.
PHY_st_DynamicsObject* PHY_fn_pNewEmbeddedDynamicsRef(ByteReader& data);
// The dynamics record a game object's key names, the key taken from the
// record's key list. Null when the key is -1, is not in the bigfile, or is
// of a type other than a joint set or a dynamics zone (nothing reported).
// A joint set gives a kind-0 record, a zone a kind-1 record; the record's
// slot receives the definition or the zone through a request that takes one
// reference (the object as user value), at once when it is loaded already.
PHY_st_DynamicsObject* PHY_fn_pReadDynamicsRef(OBJ_cl_GameObject* object, ByteReader& keys);
// The kind-1 record of a zone key (see above); null when the request is
// refused.
PHY_st_DynamicsObject* PHY_fn_pNewZoneRef(uint32_t key, OBJ_cl_GameObject* object);
