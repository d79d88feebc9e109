#pragma once
// Dynamics definitions as stored: a joint-set definition (type 0x4113), read
// from a bigfile entry or embedded in a game-object record, becomes a
// dynamics model with its configurations.
#include <cstdint>

class ByteReader;
struct PHY_st_DynamicsModel;
struct PHY_st_DynamicsObject;

constexpr uint16_t PHY_k_JointSetType = 0x4113;

// Reads a definition at the cursor into a new model (reference count 0).
// Null, with a message and nothing kept, when the data ends early.
PHY_st_DynamicsModel* PHY_fn_pReadJointSet(ByteReader& data);
// Steps over a definition at the cursor without keeping it; false (the
// reader failed) when the data ends early.
bool PHY_fn_bSkipJointSet(ByteReader& data);
// A dynamics record holding a reference on the definition that follows in
// the object record. Null, with a message, when the definition is cut short.
PHY_st_DynamicsObject* PHY_fn_pNewEmbeddedDynamicsRef(ByteReader& data);
