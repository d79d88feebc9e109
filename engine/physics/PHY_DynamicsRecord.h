#pragma once
// Dynamics references read from game-object records.
#include <cstdint>

class ByteReader;
struct PHY_st_DynamicsObject;

constexpr uint16_t PHY_k_JointSetType = 0x4113;

// A dynamics record for an object without template whose record embeds its
// joint-set definition: a 16-bit actor count. Null, with a message, when the
// definition is cut short.
PHY_st_DynamicsObject* PHY_fn_pNewEmbeddedDynamicsRef(ByteReader& data);
