#pragma once
// Collision-shape sets from the bigfile (type 26674) and inline in
// game-object records.
//
// Stored set: u8 n, then n shapes, then one byte passed over. A set read by
// key takes its n shapes from the next n keys of its key list, each of which
// must name a collision shape (type 27118); an inline set holds n shape
// records (COL_CollisionRecords.h) in its data.
//
// A shape that cannot be had (a refused request, a key that is no shape, a
// key list that runs out, the no-shape marker) leaves its entry null and the
// set keeps its count n, so that the set's users, who skip null entries,
// still reach every later shape. A set whose data runs short is refused with
// a message, builds nothing and reads nothing past its record.
#include <cstdint>

#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/physics/detail/PHY_ObjectDynamics.h"
#include "engine/foundation/bigfile/BIG.h"

constexpr uint16_t PHY_k_ShapeSetType = 26674;
// PHY_fn_pReadShapeSet's argument.
constexpr uint8_t PHY_k_ShapesInline = 0;
constexpr uint8_t PHY_k_ShapesByKey = 1;

// Loader of type 26674: null for an entry without data beyond its key count
// or a damaged record; otherwise a set by key, reference count 0.
void* PHY_fn_pLoadShapeSet(int32_t entry, const LOA_st_LoadContext& roContext);
// Reads a set at the reader's data cursor (shapes by key: PHY_k_ShapesByKey;
// inline: PHY_k_ShapesInline) and advances the data and key cursors past
// it. The set's own reference count is 0; each inline shape holds one
// reference from the set. Null, with the cursors unmoved, for a damaged set.
PHY_st_ShapeSet* PHY_fn_pReadShapeSet(uint8_t byKey);
// An inline set from a byte reader (null, reader failed, when damaged), and
// its check alone: false, reader failed, when the set runs short.
PHY_st_ShapeSet* PHY_fn_pReadInlineShapeSet(ByteReader& data);
bool PHY_fn_bSkipInlineShapeSet(ByteReader& data);
