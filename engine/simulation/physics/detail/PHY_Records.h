#pragma once
// The records that pair the engine's objects with the physics layer's: the
// actor record (payload of an actor-pool entry) and the shape instance (the
// user data of every shape the engine creates). Commands, reports and
// queries read them; PHY_Actor.h and PHY_ShapeInstance.h make them.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

class NxActor;
class NxShape;
class PHY_cl_TriList;
struct OBJ_cl_GameObject;

struct PHY_st_ActorRecord {
    NxActor* m_poActor;              // null while the record is free
    OBJ_cl_GameObject* m_poOwner;    // set by the creator
    float m_fPushValue;              // impulse limit of controllers walking into the actor; 100 at creation
    uint32_t m_ulPushFrame;          // frame counter of the last controller push
    uint8_t m_ucIndex;               // body index; 255 at creation
    uint8_t m_ucFlags;
};

constexpr uint8_t PHY_k_NoIndex = 255;

struct PHY_st_ShapeInstance {
    NxShape* m_poShape;              // the shape's user data points back here
    PHY_st_ActorRecord* m_pstActor;
    OBJ_cl_GameObject* m_poObject;
    PHY_cl_TriList* m_poTriList;     // mesh shapes only
    uint32_t m_aulGroupsMask[4];     // the shape's groups mask, word 0 first
    uint8_t m_ucPartIndex;
    uint8_t m_ucShapeIndex;          // in the object's shape set; 255 none (mesh shapes)
    uint8_t m_ucSecondIndex;         // mesh shapes: the mesh's index in the object's mesh list
    uint8_t m_ucBoneIndex;
    uint8_t m_ucFlags;
    uint8_t m_ucUserByte;            // AI code's own byte; nothing in the engine reads it
    uint8_t m_aucSpare[2];
    MATH_st_Matrix m_stRelativePose;
};
