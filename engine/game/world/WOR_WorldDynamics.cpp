#include "engine/game/world/detail/WOR_WorldDynamics.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/game/objects/OBJ.h"
#include "engine/simulation/physics/PHY.h"
#include "engine/simulation/physics/PHY_Dynamics.h"
#include "engine/game/world/detail/WOR_Activation.h"
#include "engine/game/world/detail/WOR_World.h"
#include "engine/game/world/detail/WOR_WorldManager.h"
#include "engine/foundation/text/TXT.h"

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
            if (!d || d->m_ucKind != PHY_k_DynamicsRigid || (d->m_ucFlags & PHY_k_DynamicsActive)) continue;
            d->m_fTime = 0.0f;
        }
    }
    if (ucResetScene) PHY_fn_vResetPhysics();
    // The ragdoll templates belong to the world that goes.
    RAG_fn_vClearTemplateTable();

    if (ENG_g_pstDynamicsUpdate) {
        ENG_g_pstDynamicsUpdate->m_ucRequested = 0;
        ENG_g_pstDynamicsUpdate->m_ulCounter = 0;
    }
    if (queue) queue->m_ucRecord = record;
}

// The physics materials are the records of the project's parameter table,
// in table order: a kind-0 record is a material (its values in the order the
// scene reads them), a record of another kind is a disabled entry, and a
// slot whose record has not arrived is a null entry. The list is rebuilt
// when the table or its record count changes (world loads, at the end of a
// frame); callers read it at once.
namespace {

struct WdyMaterials {
    std::mutex oLock;
    const PRM_st_Table* pstTable = nullptr;
    uint32_t ulCount = 0;
    std::vector<PHY_st_WorldMaterial> astEntries;
    std::vector<PHY_st_WorldMaterial*> apstList;
};

WdyMaterials& WdyMaterialList() {
    static WdyMaterials s_oWdyMaterials;
    return s_oWdyMaterials;
}

void WdyFillMaterial(const PRM_st_Record* record, PHY_st_WorldMaterial* out) {
    *out = PHY_st_WorldMaterial{};
    out->m_uwId = record->m_uwId;
    out->m_ucDisabled = record->m_ucKind != 0;
    if (out->m_ucDisabled) return;
    const auto* r = reinterpret_cast<const PRM_st_RecordKind0*>(record);
    out->m_fDynamicFriction = r->m_afFirst[0];
    out->m_fStaticFriction = r->m_afFirst[1];
    out->m_uwRestitutionHalf = r->m_auwFirstHalf[0];
    out->m_fSpring = r->m_afSecond[0];
    out->m_fDamper = r->m_afSecond[1];
    out->m_fDynamicFrictionV = r->m_afThird[0];
    out->m_fStaticFrictionV = r->m_afThird[1];
    for (int i = 0; i < 3; ++i) out->m_afDirOfAnisotropy[i] = r->m_afThird[2 + i];
    out->m_ulFrictionCombineMode = static_cast<uint32_t>(r->m_lSecondInteger);
    out->m_fSpringTarget = r->m_fLast;
}

}  // namespace

PRM_st_Record* WOR_fn_pGetParameterRecord(uint16_t id) {
    PRM_st_Table* table = WOR_g_pstWorldManager ? WOR_g_pstWorldManager->m_pstParamTable : nullptr;
    return table ? PRM_fn_pGetRecordById(table, id) : nullptr;
}

uint16_t WOR_fn_uwGetPhysicsMaterials(PHY_st_WorldMaterial* const** list) {
    *list = nullptr;
    WdyMaterials& m = WdyMaterialList();
    std::lock_guard<std::mutex> lock(m.oLock);
    const PRM_st_Table* table = WOR_g_pstWorldManager ? WOR_g_pstWorldManager->m_pstParamTable : nullptr;
    // The list holds a 16-bit count.
    const uint32_t count = table ? std::min<uint32_t>(table->m_stRecords.m_ulCount, 0xFFFF) : 0;
    bool stale = table != m.pstTable || count != m.ulCount;
    for (uint32_t i = 0; !stale && i < count; ++i) {
        const PRM_st_Record* r = BAS_fn_pGetData(&table->m_stRecords)[i];
        stale = (r == nullptr) != (m.apstList[i] == nullptr) || (r && r->m_uwId != m.apstList[i]->m_uwId);
    }
    if (stale) {
        m.pstTable = table;
        m.ulCount = count;
        m.astEntries.assign(count, PHY_st_WorldMaterial{});
        m.apstList.assign(count, nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            const PRM_st_Record* r = BAS_fn_pGetData(&table->m_stRecords)[i];
            if (!r) continue;
            WdyFillMaterial(r, &m.astEntries[i]);
            m.apstList[i] = &m.astEntries[i];
        }
    }
    if (!count) return 0;
    *list = m.apstList.data();
    return static_cast<uint16_t>(count);
}
