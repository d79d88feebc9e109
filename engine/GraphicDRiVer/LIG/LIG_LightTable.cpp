// The light table: registered lights by slot id. Freed ids are reused lowest first.
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"

namespace {
BAS_st_Array<LIG_st_Light*> g_stTable;
uint32_t g_ulRegistered;
}  // namespace

void LIG_fn_vRegisterLight(LIG_st_Light* pstLight) {
    if (!pstLight || pstLight->m_uwSlotId != LIG_k_NoSlot) return;
    uint32_t id = 0;
    while (id < g_stTable.m_ulCount && *BAS_fn_pGetElement(&g_stTable, id)) ++id;
    if (id >= LIG_k_NoSlot) return;   // every 16-bit id in use: the light stays unregistered
    if (id == g_stTable.m_ulCount) BAS_fn_ulPushValue(&g_stTable, &pstLight);
    else *BAS_fn_pGetElement(&g_stTable, id) = pstLight;
    pstLight->m_uwSlotId = static_cast<uint16_t>(id);
    ++g_ulRegistered;
}

void LIG_fn_vReleaseLight(LIG_st_Light* pstLight) {
    if (!pstLight || pstLight->m_uwSlotId == LIG_k_NoSlot) return;
    const uint32_t id = pstLight->m_uwSlotId;
    if (id < g_stTable.m_ulCount && *BAS_fn_pGetElement(&g_stTable, id) == pstLight) {
        *BAS_fn_pGetElement(&g_stTable, id) = nullptr;
        --g_ulRegistered;
    }
    pstLight->m_uwSlotId = LIG_k_NoSlot;
}

LIG_st_Light* LIG_fn_pstGetRegisteredLight(uint16_t uwSlotId) {
    return uwSlotId < g_stTable.m_ulCount ? *BAS_fn_pGetElement(&g_stTable, uwSlotId) : nullptr;
}

uint32_t LIG_fn_ulRegisteredLightCount() { return g_ulRegistered; }

void LIG_fn_vFreeLightTable() {
    for (uint32_t i = 0; i < g_stTable.m_ulCount; ++i)
        if (LIG_st_Light* l = *BAS_fn_pGetElement(&g_stTable, i)) l->m_uwSlotId = LIG_k_NoSlot;
    BAS_fn_vFreeArray(&g_stTable);
    g_ulRegistered = 0;
}
