#pragma once
// Whether a game object counts as seen for the animation: an object may ask
// (control bit 30) to be animated only while it is shown.
#include "engine/foundation/records/object/OBJ_Records.h"

// With a visual: control bit 1 set and the visual seen within the last 29
// frames (countdown above 225). Without one: control bit 1. No side effects.
bool OBJ_fn_bPassesAnimationVisibility(const OBJ_cl_GameObject* poObject);
