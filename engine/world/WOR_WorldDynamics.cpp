#include "engine/world/WOR_WorldDynamics.h"

#include "engine/DBG/DBG.h"
#include "engine/objects/OBJ_GameObject.h"
#include "engine/physics/PHY_CommandQueue.h"
#include "engine/physics/PHY_ObjectDynamics.h"
#include "engine/physics/PHY_Scene.h"
#include "engine/world/WOR_Activation.h"
#include "engine/world/WOR_World.h"

ENG_st_DynamicsUpdate* ENG_g_pstDynamicsUpdate = nullptr;

void WOR_fn_vResetWorldDynamics(WOR_cl_World* world, uint8_t ucResetScene) {
    // Commands recorded for the objects going away must not run later, and
    // none may be issued while their records are reset.
    PHY_st_CommandQueue* queue = PHY_g_pstCommandQueue;
    uint8_t record = 0;
    if (queue) {
        PHY_fn_vRewindCommandQueue(queue);
        record = queue->m_ucRecord;
        queue->m_ucRecord = 0;
    }

    if (world && world->m_stCategoryBuckets.ppoBlock) {
        const WOR_st_Buckets& b = world->m_stCategoryBuckets;
        OBJ_cl_GameObject** objects = b.ppoBlock + b.aulStart[WOR_k_CatDynamics];
        for (uint32_t i = 0; i < b.aulCount[WOR_k_CatDynamics]; ++i) {
            PHY_st_DynamicsObject* d = objects[i] ? OBJ_fn_pGetDynamicsPointer(objects[i]) : nullptr;
            if (!d || d->m_ucKind != PHY_k_DynamicsRigid || d->m_ucActive) continue;
            d->m_fTime = 0.0f;
        }
    }
    if (ucResetScene) PHY_fn_vResetPhysics();

    if (ENG_g_pstDynamicsUpdate) {
        ENG_g_pstDynamicsUpdate->m_ucRequested = 0;
        ENG_g_pstDynamicsUpdate->m_ulCounter = 0;
    }
    if (queue) queue->m_ucRecord = record;
}

// The world keeps no physics-material list yet: the scene starts with the
// default material alone.
uint16_t WOR_fn_uwGetPhysicsMaterials(PHY_st_WorldMaterial* const** list) {
    *list = nullptr;
    return 0;
}
