// The light table: registered lights by slot id. Freed ids are reused lowest first.
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"
#include "engine/GraphicDRiVer/LIG/LIG_LightSnapshot.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

namespace {
// The index is the slot id and a null entry is a free slot. Releasing leaves a hole, so the count
// is the highest extent reached, not the number of lights.
BAS_st_Array<LIG_st_Light*> g_stTable;
BAS_st_Array<MATH_st_Matrix> g_stLigTableRecords;   // parallel to g_stTable, by slot id
// Counts the non-null entries, which the array's own count cannot tell.
uint32_t g_ulRegistered;
uint8_t g_ucLigActiveCount;
// Only the first g_ucLigActiveCount entries are meaningful; the pointers are not owned.
LIG_st_Light* g_apstLigActive[LIG_k_ActiveLightMax];
}  // namespace

void LIG_fn_vRegisterLight(LIG_st_Light* pstLight) {
    if (!pstLight || pstLight->m_uwSlotId != LIG_k_NoSlot) return;
    // The scan stops at the first hole or at the end: {A, null, C} gives id 1, {A, B} gives id 2
    // and grows both arrays together.
    uint32_t id = 0;
    while (id < g_stTable.m_ulCount && *BAS_fn_pGetElement(&g_stTable, id)) ++id;
    // 0xFFFF marks an unregistered light, so the last usable id is 0xFFFE.
    if (id >= LIG_k_NoSlot) return;   // every 16-bit id in use: the light stays unregistered
    if (id == g_stTable.m_ulCount) {
        BAS_fn_ulPushValue(&g_stTable, &pstLight);
        BAS_fn_ulPushValue(&g_stLigTableRecords, &MATH_g_stIdentityMatrix);
    } else {
        *BAS_fn_pGetElement(&g_stTable, id) = pstLight;
        *BAS_fn_pGetElement(&g_stLigTableRecords, id) = MATH_g_stIdentityMatrix;
    }
    pstLight->m_uwSlotId = static_cast<uint16_t>(id);
    ++g_ulRegistered;
}

void LIG_fn_vReleaseLight(LIG_st_Light* pstLight) {
    if (!pstLight || pstLight->m_uwSlotId == LIG_k_NoSlot) return;
    const uint32_t id = pstLight->m_uwSlotId;
    // The entry is cleared only if it still holds this very light, so a stale id cannot evict
    // another one. The matrix record stays until the slot is registered again.
    if (id < g_stTable.m_ulCount && *BAS_fn_pGetElement(&g_stTable, id) == pstLight) {
        *BAS_fn_pGetElement(&g_stTable, id) = nullptr;
        --g_ulRegistered;
    }
    pstLight->m_uwSlotId = LIG_k_NoSlot;
}

LIG_st_Light* LIG_fn_pstGetRegisteredLight(uint16_t uwSlotId) {
    const LIG_st_SafeDataServices& safe = LIG_g_stSafeDataServices;
    if (safe.m_pfnThreadReadsSafeData && safe.m_pfnThreadReadsSafeData()) {
        // Drawing reads the frame's copies; no snapshot means no light.
        const LIG_st_LightTableSnapshot* snapshot = LIG_fn_pstGetLightTableSnapshot();
        return snapshot && uwSlotId < snapshot->m_ulCount ? snapshot->m_ppstSlots[uwSlotId] : nullptr;
    }
    // The range check also turns LIG_k_NoSlot into null, as the table never grows past 0xFFFF
    // entries.
    return uwSlotId < g_stTable.m_ulCount ? *BAS_fn_pGetElement(&g_stTable, uwSlotId) : nullptr;
}

// ---- The snapshot drawing reads --------------------------------------------------------
LIG_st_SafeDataServices LIG_g_stSafeDataServices = {};
uint32_t LIG_g_ulLightTableSnapshot = 0xFFFFFFFFu;

namespace {
// Header and slots form one block; with 8-byte pointers the header takes 16 bytes, so three slots
// need 16 + 3 x 8 = 40.
uint32_t LigSnapshotBytes(uint32_t ulCount) {
    return uint32_t(sizeof(LIG_st_LightTableSnapshot)) + ulCount * uint32_t(sizeof(LIG_st_Light*));
}
}  // namespace

void LIG_fn_vStoreLightTableSnapshot() {
    const LIG_st_SafeDataServices& safe = LIG_g_stSafeDataServices;
    // Invalidated first, so that each early return below leaves no snapshot rather than the
    // previous one.
    LIG_g_ulLightTableSnapshot = 0xFFFFFFFFu;
    if (!safe.m_pfnReserve || !safe.m_pfnLightCopy) return;
    const uint32_t count = g_stTable.m_ulCount;
    uint32_t handle = 0xFFFFFFFFu;
    auto* snapshot = static_cast<LIG_st_LightTableSnapshot*>(safe.m_pfnReserve(LigSnapshotBytes(count), &handle));
    if (!snapshot) return;
    snapshot->m_ulCount = count;
    // The slot array starts right behind the header, inside the same reservation.
    snapshot->m_ppstSlots = reinterpret_cast<LIG_st_Light**>(snapshot + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const LIG_st_Light* live = *BAS_fn_pGetElement(&g_stTable, i);
        // Holes are copied as null to keep the index equal to the slot id.
        snapshot->m_ppstSlots[i] = live ? safe.m_pfnLightCopy(live) : nullptr;
    }
    // Published last, once every slot is filled.
    LIG_g_ulLightTableSnapshot = handle;
}

const LIG_st_LightTableSnapshot* LIG_fn_pstGetLightTableSnapshot() {
    const LIG_st_SafeDataServices& safe = LIG_g_stSafeDataServices;
    if (!safe.m_pfnHandleAddress || LIG_g_ulLightTableSnapshot == 0xFFFFFFFFu) return nullptr;
    // Checked in two steps: the header must be known to lie in the stored data before its count
    // can be read to size the full check.
    const auto* snapshot = static_cast<const LIG_st_LightTableSnapshot*>(
        safe.m_pfnHandleAddress(LIG_g_ulLightTableSnapshot, uint32_t(sizeof(LIG_st_LightTableSnapshot))));
    // The slots must lie inside what was stored too.
    if (!snapshot || !safe.m_pfnHandleAddress(LIG_g_ulLightTableSnapshot, LigSnapshotBytes(snapshot->m_ulCount)))
        return nullptr;
    return snapshot;
}

uint32_t LIG_fn_ulRegisteredLightCount() { return g_ulRegistered; }

void LIG_fn_vFreeLightTable() {
    // The lights outlive the table. Resetting their ids lets a later LIG_fn_vReleaseLight return
    // at once, and lets them register again.
    for (uint32_t i = 0; i < g_stTable.m_ulCount; ++i)
        if (LIG_st_Light* l = *BAS_fn_pGetElement(&g_stTable, i)) l->m_uwSlotId = LIG_k_NoSlot;
    BAS_fn_vFreeArray(&g_stTable);
    BAS_fn_vFreeArray(&g_stLigTableRecords);
    g_ulRegistered = 0;
    g_ucLigActiveCount = 0;
}

void LIG_fn_vRelocateLightTables() {
    // The array data comes first, because the loop reads the light pointers through it. The
    // matrices hold no pointers and need no step per element.
    BAS_fn_vRelocateArrayData(&g_stTable);
    for (uint32_t i = 0; i < g_stTable.m_ulCount; ++i) MEM_fn_vRelocate(*BAS_fn_pGetElement(&g_stTable, i));
    BAS_fn_vRelocateArrayData(&g_stLigTableRecords);
    for (uint32_t i = 0; i < g_ucLigActiveCount; ++i) MEM_fn_vRelocate(g_apstLigActive[i]);
}

MATH_st_Matrix* LIG_fn_pstLightRecord(uint16_t uwSlotId) {
    return uwSlotId < g_stLigTableRecords.m_ulCount ? BAS_fn_pGetElement(&g_stLigTableRecords, uwSlotId) : nullptr;
}

void LIG_fn_vSetActiveLights(LIG_st_Light* const* ppstLights, uint32_t ulCount) {
    if (ulCount > LIG_k_ActiveLightMax) ulCount = LIG_k_ActiveLightMax;
    // With a count of zero the source is not touched, so it may then be null.
    if (ulCount) std::memcpy(g_apstLigActive, ppstLights, ulCount * sizeof(LIG_st_Light*));
    g_ucLigActiveCount = static_cast<uint8_t>(ulCount);
}

uint8_t LIG_fn_ucActiveLightCount() { return g_ucLigActiveCount; }

LIG_st_Light* LIG_fn_pstActiveLight(uint8_t ucIndex) {
    return ucIndex < g_ucLigActiveCount ? g_apstLigActive[ucIndex] : nullptr;
}

// Compacts the list in place and keeps its order: forgetting B in {A, B, C, B} leaves {A, C}. The
// write index never passes the read index, so no unread entry is lost.
void LIG_fn_vForgetActiveLight(const LIG_st_Light* pstLight) {
    uint8_t kept = 0;
    for (uint8_t i = 0; i < g_ucLigActiveCount; ++i)
        if (g_apstLigActive[i] != pstLight) g_apstLigActive[kept++] = g_apstLigActive[i];
    g_ucLigActiveCount = kept;
}
