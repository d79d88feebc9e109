// The light table: registered lights by slot id, the parallel light-space
// entries of the current view, the stack of freed ids, the distance fades and
// the snapshot that threads drawing from the safe data read.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/lights/detail/LIG_Light.h"
#include "engine/rendering/lights/detail/LIG_LightSnapshot.h"
#include "engine/rendering/lights/detail/LIG_RunReport.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"
#include "engine/foundation/records/object/OBJ_Records.h"

namespace {
// Without the object module a light only gives back the reference it took
// on its object.
void LIG_fn_vDropObjectReference(OBJ_cl_GameObject* poObject, uint8_t) { --poObject->m_uwReferenceCount; }

constexpr LIG_st_Services LIG_fn_stDefaultServices() {
    LIG_st_Services t = {LIG_SERVICES(ENG_SERVICE_DEFAULT, LIG_st_Services)};
    t.m_pfnReleaseGameObject = &LIG_fn_vDropObjectReference;
    return t;
}
}  // namespace

extern constexpr LIG_st_Services LIG_k_stDefaultServices = LIG_fn_stDefaultServices();
constinit LIG_st_Services LIG_g_stServices = LIG_k_stDefaultServices;
LIG_st_RunReport LIG_g_stRunReport;
uint32_t LIG_g_ulLightTableSnapshot = 0xFFFFFFFFu;

namespace {
BAS_st_Array<LIG_st_Light*> g_stTable;
BAS_st_Array<MATH_st_Matrix> g_stLightSpace;   // parallel to g_stTable, by slot id
BAS_st_Array<uint16_t> g_stFreeIds;            // a stack: the last freed id is reused first
uint32_t g_ulRegistered;
uint8_t g_ucActiveCount;
LIG_st_Light* g_apstActive[LIG_k_ActiveLightMax];

uint32_t RoundUp(uint32_t n, uint32_t step) { return (n + step - 1u) / step * step; }

// A reserve reallocates only when the capacity changes and still holds the
// count; 0 frees.
template <class T> void Reserve(BAS_st_Array<T>* a, uint32_t capacity) {
    if (capacity == 0) {
        BAS_fn_vFreeArray(a);
        return;
    }
    if (capacity == a->m_ulCapacity || capacity < a->m_ulCount) return;
    a->m_pvData = MEM_fn_pvRealloc(a->m_pvData, size_t(capacity) * sizeof(T));
    a->m_ulCapacity = capacity;
}

// Pushes grow by doubling; from 0 the first push reserves what it needs.
template <class T> void MakeRoom(BAS_st_Array<T>* a, void (*reserve)(uint32_t)) {
    if (a->m_ulCount < a->m_ulCapacity) return;
    reserve(a->m_ulCapacity ? a->m_ulCapacity * 2u : a->m_ulCount + 1u);
}

void ReserveLightSpace(uint32_t capacity) { GDRV_fn_vReserveArray64(&g_stLightSpace, capacity); }

bool SnapshotSource(uint32_t* count, LIG_st_Light* const** lights) {
    if (!LIG_fn_bThreadReadsSnapshot()) {
        *count = g_stTable.m_ulCount;
        *lights = BAS_fn_pGetData(&g_stTable);
        return true;
    }
    // Drawing reads the frame's copies; no snapshot means no light.
    const LIG_st_LightTableSnapshot* snapshot = LIG_fn_pstGetLightTableSnapshot();
    *count = snapshot ? snapshot->m_ulCount : 0;
    *lights = snapshot ? snapshot->m_ppstSlots : nullptr;
    return snapshot != nullptr;
}

float Fade(float d, float start, float end) { return 1.0f - (d - start) / (end - start); }

// Whether a distance whose square is d2 lies below s, decided without the
// square root: only when it lies below by more than the root's rounding, so
// that a distance at the start itself still takes the fading formula.
// A start at or below zero (or not a number) gives a bound at or below zero
// (or not a number), which no squared distance lies below: the sign test
// needs no branch of its own.
bool ClearlyNearer(float d2, float s) { return d2 < s * std::fabs(s) * 0.999999f; }

// Writes that would leave a field as it is are skipped (compared bit for
// bit): most lights keep their fades from frame to frame, and a record the
// walk then only reads stays clean in the cache instead of being written back.
template <class T> void Keep(T* field, T value) {
    if (std::memcmp(field, &value, sizeof(T)) != 0) *field = value;
}

// The walk reads and writes only the record's head: a field added before
// the fades would push them back into another cache line.
static_assert(offsetof(LIG_st_Light, m_fLightFade) + sizeof(float) <= 40);

// The fades of a light whose view-space position is p (row 3 of its entry),
// given the light's kind and flags as read before its products.
// In line: the view-space walk runs it for every light.
[[gnu::always_inline]] inline void UpdateFades(LIG_st_Light* l, uint8_t kind, uint16_t oldFlags,
                                               const MATH_st_Vector& p) {
    // The flag setter's rules concern bits 11 and 14, which clearing bits
    // 1, 12 and 13 leaves as they are: the bits are cleared in place.
    uint16_t flags = uint16_t(oldFlags & 0xCFFDu);
    if (kind != LIG_k_KindPoint && kind != LIG_k_KindSpot) {
        Keep(&l->m_uwFlags, flags);
        Keep(&l->m_fLightFade, 1.0f);
        return;
    }
    const float d2 = p.x * p.x + p.y * p.y + p.z * p.z;
    const float ls = l->m_afThirdRange[0], le = l->m_afThirdRange[1];
    const bool shadow = (flags & LIG_k_FlagShadowMap) != 0;
    // Most lights lie well inside both fade starts: they need no distance.
    if (ClearlyNearer(d2, ls) && (!shadow || ClearlyNearer(d2, l->m_afSecondRange[0]))) {
        Keep(&l->m_fLightFade, 1.0f);
        if (shadow) Keep(&l->m_fShadowFade, 1.0f);
        Keep(&l->m_uwFlags, flags);
        return;
    }
    const float d = std::sqrt(d2);
    float lightFade;
    if (d < ls) {
        lightFade = 1.0f;
    } else if (d < le) {
        lightFade = Fade(d, ls, le);
    } else {
        lightFade = 0.0f;
        flags |= LIG_k_FlagLightFadedOut;
    }
    Keep(&l->m_fLightFade, lightFade);
    if (shadow) {
        const float ss = l->m_afSecondRange[0], se = l->m_afSecondRange[1];
        float shadowFade;
        if (d < ss) {
            shadowFade = 1.0f;
        } else if (d < se) {
            shadowFade = Fade(d, ss, se);
            flags |= LIG_k_FlagShadowFading;
        } else {
            shadowFade = 0.0f;
            flags |= LIG_k_FlagShadowFadedOut | LIG_k_FlagShadowFading;
        }
        Keep(&l->m_fShadowFade, shadowFade);
    }
    Keep(&l->m_uwFlags, flags);
}
}  // namespace

// ---- Capacity --------------------------------------------------------------------------------
void LIG_fn_vReserveLightTable(uint32_t ulCapacity) { Reserve(&g_stTable, RoundUp(ulCapacity, 4)); }
void LIG_fn_vReserveFreeIdList(uint32_t ulCapacity) { Reserve(&g_stFreeIds, RoundUp(ulCapacity, 8)); }
void GDRV_fn_vReserveArray64(BAS_st_Array<MATH_st_Matrix>* a, uint32_t ulCapacity) { Reserve(a, ulCapacity); }
uint32_t LIG_fn_ulLightTableCapacity() { return g_stTable.m_ulCapacity; }
uint32_t LIG_fn_ulFreeIdCapacity() { return g_stFreeIds.m_ulCapacity; }
uint32_t LIG_fn_ulFreeIdCount() { return g_stFreeIds.m_ulCount; }
uint32_t LIG_fn_ulLightTableCount() { return g_stTable.m_ulCount; }

void LIG_fn_vInitLightTable() {
    BAS_fn_vInitArray(&g_stTable);
    BAS_fn_vInitArray(&g_stLightSpace);
    BAS_fn_vInitArray(&g_stFreeIds);
    g_ulRegistered = 0;
    ReserveLightSpace(64);
    LIG_fn_vReserveLightTable(64);
    LIG_fn_vReserveFreeIdList(16);
}

void LIG_fn_vCloseLightTable() {
    for (uint32_t i = 0; i < g_stTable.m_ulCount; ++i)
        if (LIG_st_Light* l = *BAS_fn_pGetElement(&g_stTable, i)) l->m_uwSlotId = LIG_k_NoSlot;
    BAS_fn_vFreeArray(&g_stTable);
    BAS_fn_vFreeArray(&g_stLightSpace);
    BAS_fn_vFreeArray(&g_stFreeIds);
    g_ulRegistered = 0;
    g_ucActiveCount = 0;
}

void LIG_fn_vClearLightTable() {
    // The lights still listed keep no id that the next registration could hand out twice.
    for (uint32_t i = 0; i < g_stTable.m_ulCount; ++i)
        if (LIG_st_Light* l = *BAS_fn_pGetElement(&g_stTable, i)) l->m_uwSlotId = LIG_k_NoSlot;
    g_stTable.m_ulCount = 0;
    g_stLightSpace.m_ulCount = 0;
    g_stFreeIds.m_ulCount = 0;
    g_ulRegistered = 0;
}

// ---- Slots -------------------------------------------------------------------------------------
void LIG_fn_vRegisterLight(LIG_st_Light* l) {
    if (!l || l->m_uwSlotId != LIG_k_NoSlot) return;
    uint32_t id;
    if (g_stFreeIds.m_ulCount) {
        id = *BAS_fn_pGetElement(&g_stFreeIds, --g_stFreeIds.m_ulCount);
    } else {
        id = g_stTable.m_ulCount;
        if (id >= LIG_k_NoSlot) {
            // 0xFFFF means no slot: the light stays out of the table and is not drawn.
            DBG_fn_vError("Light: all 65535 light slots are in use; the light is not drawn\n");
            return;
        }
        // The light's view-space record is made by the next view begin: the
        // object loader registers lights on a worker while another thread draws.
        MakeRoom(&g_stTable, LIG_fn_vReserveLightTable);
        *BAS_fn_pAppend(&g_stTable) = nullptr;
    }
    *BAS_fn_pGetElement(&g_stTable, id) = l;
    l->m_uwSlotId = uint16_t(id);
    ++g_ulRegistered;
    LIG_st_RunReport& report = LIG_g_stRunReport;
    report.m_ulRegistered.fetch_add(1, std::memory_order_relaxed);
    switch (l->m_ucKind) {
    case LIG_k_KindPoint: report.m_ulPoint.fetch_add(1, std::memory_order_relaxed); break;
    case LIG_k_KindSpot: report.m_ulSpot.fetch_add(1, std::memory_order_relaxed); break;
    case LIG_k_KindDirectional: report.m_ulDirectional.fetch_add(1, std::memory_order_relaxed); break;
    case LIG_k_KindCubeMap: report.m_ulCubeMap.fetch_add(1, std::memory_order_relaxed); break;
    default: break;
    }
}

void LIG_fn_vReleaseLightSlot(LIG_st_Light* l) {
    if (!l || l->m_uwSlotId == LIG_k_NoSlot) return;
    const uint32_t id = l->m_uwSlotId;
    l->m_uwSlotId = LIG_k_NoSlot;
    // An id the table does not give to this light is not pushed: it would
    // hand out a slot that another light holds.
    if (id >= g_stTable.m_ulCount || *BAS_fn_pGetElement(&g_stTable, id) != l) return;
    *BAS_fn_pGetElement(&g_stTable, id) = nullptr;
    --g_ulRegistered;
    MakeRoom(&g_stFreeIds, LIG_fn_vReserveFreeIdList);
    *BAS_fn_pAppend(&g_stFreeIds) = uint16_t(id);
}

LIG_st_Light* LIG_fn_pstGetRegisteredLight(uint16_t uwSlotId) {
    uint32_t count;
    LIG_st_Light* const* lights;
    SnapshotSource(&count, &lights);
    return uwSlotId < count ? lights[uwSlotId] : nullptr;
}

uint32_t LIG_fn_ulRegisteredLightCount() { return g_ulRegistered; }

MATH_st_Matrix* LIG_fn_pstLightRecord(uint16_t uwSlotId) {
    return uwSlotId < g_stLightSpace.m_ulCount ? BAS_fn_pGetElement(&g_stLightSpace, uwSlotId) : nullptr;
}

// ---- View space and fades ------------------------------------------------------------------------
void LIG_fn_vComputeViewSpaceLights(const MATH_st_Matrix* pstView) {
    uint32_t count;
    LIG_st_Light* const* lights;
    SnapshotSource(&count, &lights);
    // The view-space records belong to the drawing: they grow here, on the
    // thread that draws, to the slots of the table it reads.
    while (g_stLightSpace.m_ulCount < count) {
        MakeRoom(&g_stLightSpace, ReserveLightSpace);
        *BAS_fn_pAppend(&g_stLightSpace) = MATH_g_stIdentityMatrix;
    }
    MATH_st_Matrix* entries = BAS_fn_pGetData(&g_stLightSpace);
    // Held apart from the locals whose address the snapshot read took, so
    // that the products' calls do not make the compiler read it again.
    LIG_st_Light* const* const table = lights;
    for (uint32_t i = 0; i < count; ++i) {
        LIG_st_Light* l = table[i];
        if (!l || !l->m_pstMatrix) continue;
        MATH_st_Matrix* e = &entries[i];
        // Read once: the products' calls would otherwise make them read again.
        const uint8_t kind = l->m_ucKind;
        const uint16_t flags = l->m_uwFlags;
        if (flags & LIG_k_FlagCastsShadows) {
            MATH_fn_vMulMatrixAffine(e, l->m_pstMatrix, pstView);
        } else {
            if (kind == LIG_k_KindDirectional || kind == LIG_k_KindSpot)
                MATH_fn_vRotateVector(&e->Y, pstView, &l->m_pstMatrix->Y);
            if (kind == LIG_k_KindCubeMap || kind == LIG_k_KindPoint || kind == LIG_k_KindSpot)
                MATH_fn_vTransformPoint(&e->T, pstView, &l->m_pstMatrix->T);
        }
        UpdateFades(l, kind, flags, e->T);
    }
}

float LIG_fn_fGetViewDistanceSquared(const LIG_st_Light* l, float* pfOut) {
    const MATH_st_Matrix* e = LIG_fn_pstLightRecord(l->m_uwSlotId);
    const float d2 = e ? e->T.x * e->T.x + e->T.y * e->T.y + e->T.z * e->T.z : 0.0f;
    if (pfOut) *pfOut = d2;
    return d2;
}

void LIG_fn_vUpdateLightFades(LIG_st_Light* l) {
    const MATH_st_Matrix* e = LIG_fn_pstLightRecord(l->m_uwSlotId);
    UpdateFades(l, l->m_ucKind, l->m_uwFlags, e ? e->T : MATH_st_Vector{0.0f, 0.0f, 0.0f});
}

// ---- The snapshot drawing reads --------------------------------------------------------
namespace {
uint32_t SnapshotBytes(uint32_t ulCount) {
    return uint32_t(sizeof(LIG_st_LightTableSnapshot)) + ulCount * uint32_t(sizeof(LIG_st_Light*));
}
}  // namespace

bool LIG_fn_bThreadReadsSnapshot() {
    return LIG_g_stServices.m_pfnThreadReadsSafeData();
}

void LIG_fn_vSnapshotLightTable() {
    const LIG_st_Services& safe = LIG_g_stServices;
    LIG_g_ulLightTableSnapshot = 0xFFFFFFFFu;
    const uint32_t count = g_stTable.m_ulCount;
    uint32_t handle = 0xFFFFFFFFu;
    auto* snapshot = static_cast<LIG_st_LightTableSnapshot*>(safe.m_pfnReserve(SnapshotBytes(count), &handle));
    if (!snapshot) return;
    snapshot->m_ulCount = count;
    snapshot->m_ppstSlots = reinterpret_cast<LIG_st_Light**>(snapshot + 1);
    for (uint32_t i = 0; i < count; ++i) {
        const LIG_st_Light* live = *BAS_fn_pGetElement(&g_stTable, i);
        snapshot->m_ppstSlots[i] = live ? safe.m_pfnLightCopy(live) : nullptr;
    }
    LIG_g_ulLightTableSnapshot = handle;
}

const LIG_st_LightTableSnapshot* LIG_fn_pstGetLightTableSnapshot() {
    const LIG_st_Services& safe = LIG_g_stServices;
    if (LIG_g_ulLightTableSnapshot == 0xFFFFFFFFu) return nullptr;
    const auto* snapshot = static_cast<const LIG_st_LightTableSnapshot*>(
        safe.m_pfnHandleAddress(LIG_g_ulLightTableSnapshot, uint32_t(sizeof(LIG_st_LightTableSnapshot))));
    // The slots must lie inside what was stored too.
    if (!snapshot || !safe.m_pfnHandleAddress(LIG_g_ulLightTableSnapshot, SnapshotBytes(snapshot->m_ulCount)))
        return nullptr;
    return snapshot;
}

// ---- Relocation -------------------------------------------------------------------------------------
void LIG_fn_vRelocateLightTable() {
    BAS_fn_vRelocateArray(&g_stTable);
    BAS_fn_vRelocateArrayData(&g_stLightSpace);
    BAS_fn_vRelocateArrayData(&g_stFreeIds);
    for (uint32_t i = 0; i < g_ucActiveCount; ++i) MEM_fn_vRelocate(g_apstActive[i]);
}

// ---- The frame's active lights -----------------------------------------------------------------------
void LIG_fn_vSetActiveLights(LIG_st_Light* const* ppstLights, uint32_t ulCount) {
    if (ulCount > LIG_k_ActiveLightMax) ulCount = LIG_k_ActiveLightMax;
    if (ulCount) std::memcpy(g_apstActive, ppstLights, ulCount * sizeof(LIG_st_Light*));
    g_ucActiveCount = static_cast<uint8_t>(ulCount);
}

uint8_t LIG_fn_ucActiveLightCount() { return g_ucActiveCount; }

LIG_st_Light* LIG_fn_pstActiveLight(uint8_t ucIndex) { return ucIndex < g_ucActiveCount ? g_apstActive[ucIndex] : nullptr; }

void LIG_fn_vForgetActiveLight(const LIG_st_Light* l) {
    uint8_t kept = 0;
    for (uint8_t i = 0; i < g_ucActiveCount; ++i)
        if (g_apstActive[i] != l) g_apstActive[kept++] = g_apstActive[i];
    g_ucActiveCount = kept;
}
