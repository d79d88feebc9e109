#pragma once
// The request that the next "Dynamics Update" snap an object's bodies to its
// pose, made by code that changes bones after the animation step.

struct OBJ_cl_GameObject;

// Sets the snap-pending byte of the object's dynamics state when it has a
// rigid dynamics record holding body, part or joint instances; otherwise
// nothing.
void PHY_fn_vMarkSnapPending(OBJ_cl_GameObject* poObject);
