#pragma once
// The slot layer of the character controllers: a table of 256 pointers to
// the physics layer's controllers, addressed by the slot of the controller
// record that owns each (PHY_Controller.h). Creation, release, moves,
// position read-back and write, resizing and the hit report through which a
// moving controller pushes free bodies and finds flat ground.
//
// Positions here are the engine's: the layer's controller sits the skin
// width (0.03) higher, which is added on the way in and taken off on the
// way out.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

class NxActor;
class NxController;
class NxScene;

constexpr uint32_t PHY_k_NxControllerSlots = 256;
constexpr float PHY_k_ControllerSkinWidth = 0.03f;

// Controller kinds: 0 box, 2 capsule; every other kind makes nothing.
constexpr uint8_t PHY_k_NxControllerBox = 0;
constexpr uint8_t PHY_k_NxControllerCapsule = 2;

// Allocates and zeroes the table (a table made before is freed first).
void PHY_fn_vAllocControllerTable();
// Box: the size is the three half extents. Capsule: radius size x, height
// 2 x size z (y unused). The descriptor is z-up with the skin width above,
// the caller's step offset and slope limit, and the shared hit report. The
// result (null when the layer refuses) is stored in the slot. Other kinds,
// no table, a slot past 255 or no scene: null and the slot unchanged.
NxController* PHY_fn_poCreateNxController(uint8_t kind, NxScene* scene, uint32_t slot, const MATH_st_Vector* position,
                                          const MATH_st_Vector* size, float stepOffset, float slopeLimit);
void PHY_fn_vReleaseNxController(uint32_t slot);
// Frees the table and releases every controller of the layer.
void PHY_fn_vPurgeControllers();
void PHY_fn_vUpdateControllers();
// Moves by direction x length plus the vertical term on z, telling the
// controller first when the scene changed; answers the collision flags
// (0 for an empty slot).
uint32_t PHY_fn_ulMoveController(uint32_t slot, const MATH_st_Vector* direction, float length, uint32_t activeGroups,
                                 float verticalTerm, bool sceneChanged);
// The origin for an empty slot or before the table exists.
void PHY_fn_vGetNxControllerPosition(uint32_t slot, MATH_st_Vector* out);
void PHY_fn_vSetNxControllerPosition(uint32_t slot, const MATH_st_Vector* position);
void PHY_fn_vSetNxControllerStepOffset(uint32_t slot, float value);
// Each calls the layer only for a value that changes.
void PHY_fn_vResizeBoxController(uint32_t slot, const MATH_st_Vector* size);
void PHY_fn_vResizeCapsuleController(uint32_t slot, const MATH_st_Vector* size);
// Grows (or shrinks) a box keeping its bottom, after a test move up and back
// down: false, and the extents kept, when the move up met something above.
bool PHY_fn_bGrowBoxController(uint32_t slot, const MATH_st_Vector* extents);
NxActor* PHY_fn_poGetControllerActor(uint32_t slot);
NxController* PHY_fn_poGetController(uint32_t slot);

// Relocation: the table pointer and its entries that lie in the heap's
// moved range.
void PHY_fn_vRelocateControllerTable();
void PHY_fn_vRelocateControllerTablePointer();
void* PHY_fn_vRelocatePointerInPlace(void** pointer);

