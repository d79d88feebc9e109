// The relocation step of game objects, run by a real heap compaction.
//
// A compaction moves every block of the process's engine heap, so it runs in
// a child process (a death test that exits 0 when every check passed).
#include <gtest/gtest.h>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_WorldIds.h"
#include "tests/engine/game/objects/ObjectCompactionKit.h"

namespace {

bool CompactAndCheck() {
    void* hole = objectcompactionkit::openTablesAboveHole();
    OBJ_g_ulCurrentWorldKey = 0x5DF20001;

    // A light object with a matrix, a lit visual with a box, AI and sound.
    OBJ_cl_GameObject* lamp = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(lamp, 0x00004003);
    OBJ_fn_pstMatrix(lamp)->T = {1.0f, 2.0f, 3.0f};
    lamp->m_pstExtended->pstLight->m_fFar = 12.5f;

    OBJ_cl_GameObject* actor = OBJ_fn_poAllocGameObject();
    OBJ_fn_vChangeIdentityFlags(actor, 0x0020100B | 0x200);
    OBJ_fn_pstMatrix(actor)->T = {7.0f, 8.0f, 9.0f};
    actor->m_pstAIInstance = AI_fn_pstNewInstance(32);
    actor->m_pstAIInstance->m_pucVariables[31] = 0x5A;
    actor->m_pstExtended->pstCollisionInfo->fScale2 = 3.5f;
    LIG_fn_vAddLitObject(lamp->m_pstExtended->pstLight, actor);

    const void* oldMatrix = actor->m_pvTransform;
    const void* oldVisual = actor->m_pstVisual;
    const void* oldAI = actor->m_pstAIInstance;
    const void* oldAIBlock = actor->m_pstAIInstance->m_pucVariables;
    const void* oldLight = lamp->m_pstExtended->pstLight;
    const void* oldKeys = OBJ_g_stKeyToId.m_pstData;

    objectcompactionkit::compactObjectTables(hole);

    // Every block moved, and every pointer followed it.
    KIT_CHECK(actor->m_pvTransform != oldMatrix);
    KIT_CHECK(actor->m_pstVisual != oldVisual);
    KIT_CHECK(actor->m_pstAIInstance != oldAI);
    KIT_CHECK(actor->m_pstAIInstance->m_pucVariables != oldAIBlock);
    KIT_CHECK(lamp->m_pstExtended->pstLight != oldLight);
    KIT_CHECK(OBJ_g_stKeyToId.m_pstData != oldKeys);

    KIT_CHECK(OBJ_fn_pstMatrix(actor)->T.y == 8.0f);
    KIT_CHECK(actor->m_pstVisual->m_pvTransform == actor->m_pvTransform);
    KIT_CHECK(actor->m_pstVisual->m_pvBoundingVolume == actor->m_pstBoundingVolume);
    KIT_CHECK(actor->m_pstAIInstance->m_pucVariables[31] == 0x5A);
    KIT_CHECK(actor->m_pstExtended->pstCollisionInfo->fScale2 == 3.5f);
    KIT_CHECK(lamp->m_pstExtended->pstLight->m_pstMatrix == OBJ_fn_pstMatrix(lamp));
    KIT_CHECK(lamp->m_pstExtended->pstLight->m_fFar == 12.5f);
    KIT_CHECK(LIG_fn_bIsLitObject(lamp->m_pstExtended->pstLight, actor));
    KIT_CHECK(OBJ_g_stKeyToId.m_ulCount == 1 && OBJ_g_stKeyToId.m_pstData[0].ulKey == 0x5DF20001u);

    KIT_CHECK(objectcompactionkit::heapHolds());

    // Everything still tears down cleanly.
    OBJ_fn_vChangeIdentityFlags(actor, 0);
    OBJ_fn_vChangeIdentityFlags(lamp, 0);
    KIT_CHECK(OBJ_g_stExtendedPool.m_ulLive == 0);
    return objectcompactionkit::closeTablesAndFinish();
}

TEST(ObjectRelocation, CompactionTranslatesObjectsAndTheirComponents) {
    KIT_EXPECT_PASSES_IN_CHILD(CompactAndCheck);
}

}  // namespace
