#pragma once
// The skeleton of a game object's visual as the physics side reads it (its
// bodies, shapes and attachment points follow bones): served to physics
// through its world services, since physics lies below the visuals.
struct OBJ_cl_GameObject;
struct PHY_st_SkeletonView;

// The skeleton of the object's model with its nodes' parents and rest
// matrices, and the visual instance's bone matrices when they are in the
// object's space. False when the object has no visual, model or skeleton.
bool OBJ_fn_bGetPhysicsSkeleton(OBJ_cl_GameObject* object, PHY_st_SkeletonView* out);
