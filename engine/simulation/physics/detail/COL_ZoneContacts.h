#pragma once
// Zone contacts: which collision zones of an object touch the zones of the
// objects in its overlap list, one pair per step. The zones are the shapes
// of the objects' collision-shape sets flagged as zones, so the step lives
// with the shape sets, under the collision prefix its callers use.
//
// The walk state is a 32-bit cursor that the caller keeps between steps:
// bits 0-7 the overlap-list index; 8-13 the other object's zone; 14-19 the
// own zone; 20-25 the own first zone, for restarting on the next object;
// 26 hold (the next step starts at the same index); 27 start (the next step
// first looks up the own first zone); 28 done; 29 the other object's zones
// start from its first.
#include <cstdint>

struct OBJ_cl_GameObject;
struct COL_st_Primitive;

constexpr uint32_t COL_k_CursorIndex = 0x000000FFu;
constexpr uint32_t COL_k_CursorOtherZone = 0x00003F00u;
constexpr uint32_t COL_k_CursorOwnZone = 0x000FC000u;
constexpr uint32_t COL_k_CursorFirstZone = 0x03F00000u;
constexpr uint32_t COL_k_CursorHold = 0x04000000u;
constexpr uint32_t COL_k_CursorStart = 0x08000000u;
constexpr uint32_t COL_k_CursorDone = 0x10000000u;
constexpr uint32_t COL_k_CursorFresh = 0x20000000u;
// The cursor a walk begins with.
constexpr uint32_t COL_k_CursorBegin = COL_k_CursorHold | COL_k_CursorStart;
// A zone index the cursor can hold; zones past it take no part.
constexpr uint32_t COL_k_CursorZoneLimit = 64;
// The identity mask that asks nothing beyond the zone bit.
constexpr uint32_t COL_k_AnyIdentity = 0xFFFFFFFFu;

constexpr uint16_t COL_k_PrimZone = 0x0020;

// The object's overlap list and its count; false when the engine keeps none
// for it.
bool COL_fn_bGetOverlapList(OBJ_cl_GameObject* object, OBJ_cl_GameObject* const** list, uint32_t* count);
// The zone in the world: its kind (2 sphere, 3 box, 5 capsule) and the
// geometry placed on its node and by the object's transform (radii scaled
// with the object, a box's half extents kept as they are); false for a
// shape that is no zone of those kinds.
struct COL_st_WorldZone {
    uint8_t ucKind;
    float afGeometry[7];
};
bool COL_fn_bPlaceZone(OBJ_cl_GameObject* object, const COL_st_Primitive* shape, COL_st_WorldZone* out);
// The pair test of two placed zones, touching included.
bool COL_fn_bZonesTouch(const COL_st_WorldZone* own, const COL_st_WorldZone* other);
// The next cursor of a zone walk over the object's overlap list: the
// other objects must have a shape set (identity 0x800) and every bit of
// the mask (COL_k_AnyIdentity: none asked).
uint32_t COL_fn_ulNextZoneContact(uint32_t cursor, OBJ_cl_GameObject* object, uint32_t identityMask);
