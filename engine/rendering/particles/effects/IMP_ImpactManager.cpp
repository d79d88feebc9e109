/*
 * Owns the storage behind impact marks: pools of impacts and polygons linked by index, the impact
 * types with their textures, and two dynamic vertex buffers. One buffer index splits the pair into
 * two sides: drawing takes the buffer and vertex counts of the side opposite the index, and a flip
 * exchanges them. The buffers are released when the device is lost and made again on reset, while
 * the pools and types stay in memory. Creation registers the device callbacks, and destruction
 * removes them before anything is freed.
 */
#include "engine/rendering/particles/effects/detail/IMP_ImpactManager.h"

#include <cstring>

#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"

IMP_st_ImpactManager* IMP_g_pstManager = nullptr;

namespace {

// Both dynamic write-only buffers of 2000 mark vertices. A refused buffer
// leaves a null pointer: the vertex pass then fails to lock and writes
// nothing.
void ImpCreateBuffers(IMP_st_ImpactManager* m) {
    // Each handle is wiped without a release, so the buffers must be new or already released, as
    // IMP_fn_vOnDeviceLost leaves them before a reset.
    for (GDRV_st_BufferHandle& b : m->m_astVertexBuffers) {
        std::memset(&b, 0, sizeof b);
        b.m_poBuffer = GDRV_fn_pCreateVertexBuffer(IMP_k_BufferBytes, GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly);
        b.m_ulByteSize = IMP_k_BufferBytes;
        b.m_ulCreationFlags = GDRV_C_BufferDynamic | GDRV_C_BufferWriteOnly;
        b.m_ulCount = IMP_k_BufferBytes;
    }
}

void ImpReleaseBuffers(IMP_st_ImpactManager* m) {
    for (GDRV_st_BufferHandle& b : m->m_astVertexBuffers) {
        if (b.m_poBuffer) b.m_poBuffer->Release();
        std::memset(&b, 0, sizeof b);
    }
}

}  // namespace

void IMP_fn_vInitManager(IMP_st_ImpactManager* m) {
    // Nothing held before is freed, so this is for fresh memory or a manager whose arrays and
    // buffers are already gone. The zeroing must come before the capacities are set, since it
    // wipes the array headers too.
    std::memset(m, 0, sizeof *m);
    BAS_fn_vSetCapacity(&m->m_stImpacts, 10);
    BAS_fn_vSetCapacity(&m->m_stPolygons, 20);
    BAS_fn_vSetCapacity(&m->m_stPending, 20);
    m->m_ulKeyCounter = 1;
    // Ten free impacts and twenty free polygons, each chained to the next.
    for (int32_t i = 0; i < 10; ++i) {
        IMP_st_Impact* r = BAS_fn_pAppend(&m->m_stImpacts);
        std::memset(r, 0, sizeof *r);
        r->m_fLife = -1.0f;
        r->m_lType = -1;
        // Links are indexes into the array, with -1 as the end, so they stay valid when the
        // array's memory moves. Impact 0 gets previous -1 and next 1; impact 9 gets previous 8 and
        // next -1.
        r->m_lPrev = i - 1;
        r->m_lNext = i == 9 ? -1 : i + 1;
        r->m_lFirstPolygon = -1;
    }
    for (int32_t i = 0; i < 20; ++i) {
        IMP_st_ImpactPolygon* p = BAS_fn_pAppend(&m->m_stPolygons);
        std::memset(p, 0, sizeof *p);
        p->m_lPrev = i - 1;
        p->m_lNext = i == 19 ? -1 : i + 1;
    }
    // Both free chains start at element 0, the head of the links built above.
    m->m_lFreeImpact = 0;
    m->m_lFreePolygon = 0;
    ImpCreateBuffers(m);
}

IMP_st_ImpactManager* IMP_fn_pstCreateManager() {
    auto* m = static_cast<IMP_st_ImpactManager*>(MEM_fn_pvAlloc(sizeof(IMP_st_ImpactManager)));
    IMP_fn_vInitManager(m);
    // The manager's address is the callback argument, so the same functions and address must be
    // given again to unregister.
    GDRV_fn_pRegisterResetCallbacks(&IMP_fn_vOnDeviceLost, &IMP_fn_vOnDeviceReset, m, nullptr);
    return m;
}

void IMP_fn_vFreeManagerArrays(IMP_st_ImpactManager* m) {
    // Has to come first: the textures are reached through the type array, which is freed below.
    IMP_fn_vClearImpactTypes(m);
    BAS_fn_vFreeArray(&m->m_stGroups);
    BAS_fn_vFreeArray(&m->m_stGroupTypes);
    BAS_fn_vFreeArray(&m->m_stTypes);
    BAS_fn_vFreeArray(&m->m_stImpacts);
    BAS_fn_vFreeArray(&m->m_stPolygons);
    BAS_fn_vFreeArray(&m->m_stPending);
    ImpReleaseBuffers(m);
    m->m_pvLocked = nullptr;
}

void IMP_fn_vDestroyManager(IMP_st_ImpactManager* m) {
    if (!m) return;
    // Unregistered before the memory goes, or a later device reset would call back into a freed
    // manager.
    GDRV_fn_bUnregisterResetCallbacks(&IMP_fn_vOnDeviceLost, &IMP_fn_vOnDeviceReset, m, nullptr);
    IMP_fn_vFreeManagerArrays(m);
    MEM_fn_vFree(m);
    // Cleared only when it names this manager, so destroying another one leaves the global alone.
    if (IMP_g_pstManager == m) IMP_g_pstManager = nullptr;
}

// Direct3D 9 keeps dynamic buffers in the default pool, and a device reset fails while such
// resources are still held.
void IMP_fn_vOnDeviceLost(void* pvManager, void*) {
    if (pvManager) ImpReleaseBuffers(static_cast<IMP_st_ImpactManager*>(pvManager));
}

void IMP_fn_vOnDeviceReset(void* pvManager, void*) {
    if (pvManager) ImpCreateBuffers(static_cast<IMP_st_ImpactManager*>(pvManager));
}

// Textures are released while the type records can still be read, then the types and both group
// arrays are emptied together. The impact and polygon pools are not touched.
void IMP_fn_vClearImpactTypes(IMP_st_ImpactManager* m) {
    if (!m) return;
    for (uint32_t i = 0; i < m->m_stTypes.m_ulCount; ++i) IMP_fn_vReleaseImpactTypeTextures(BAS_fn_pGetElement(&m->m_stTypes, i));
    BAS_fn_vClearArray(&m->m_stTypes);
    BAS_fn_vClearArray(&m->m_stGroups);
    BAS_fn_vClearArray(&m->m_stGroupTypes);
}

uint32_t IMP_fn_ulGetTypeCount(const IMP_st_ImpactManager* m) { return m ? m->m_stTypes.m_ulCount : 0; }

MAT_cl_Texture* IMP_fn_pstGetTypeTexture(const IMP_st_ImpactManager* m, uint32_t ulType) {
    return m && ulType < m->m_stTypes.m_ulCount ? BAS_fn_pGetElement(&m->m_stTypes, ulType)->m_pstTexture : nullptr;
}

MAT_cl_Texture* IMP_fn_pstGetTypeSecondTexture(const IMP_st_ImpactManager* m, uint32_t ulType) {
    return m && ulType < m->m_stTypes.m_ulCount ? BAS_fn_pGetElement(&m->m_stTypes, ulType)->m_pstSecondTexture
                                                : nullptr;
}

GDRV_st_BufferHandle* IMP_fn_pstGetDrawBuffer(IMP_st_ImpactManager* m) {
    // The side opposite the buffer index: index 0 draws buffer 1, index 1 draws buffer 0.
    return m ? &m->m_astVertexBuffers[1u - (m->m_ulBuffer & 1u)] : nullptr;
}

uint32_t IMP_fn_ulGetTypeTriangleCount(const IMP_st_ImpactManager* m, uint32_t ulType) {
    if (!m || ulType >= m->m_stTypes.m_ulCount) return 0;
    // Counts are kept per side, so this reads the same side as IMP_fn_pstGetDrawBuffer. Three
    // vertices make a triangle: 12 vertices give 4.
    return BAS_fn_pGetElement(&m->m_stTypes, ulType)->m_aulVertexCount[1u - (m->m_ulBuffer & 1u)] / 3;
}

void IMP_fn_vFlipBuffers(IMP_st_ImpactManager* m) {
    if (m) m->m_ulBuffer = 1u - (m->m_ulBuffer & 1u);
}

void IMP_fn_vSetFrozen(IMP_st_ImpactManager* m, uint8_t ucValue) {
    if (m) m->m_bFrozen = ucValue;
}

void IMP_fn_vClearPendingProjections(IMP_st_ImpactManager* m) {
    if (m) BAS_fn_vClearArray(&m->m_stPending);
}

void IMP_fn_vInitImpactType(IMP_st_ImpactType* t, float fSize, float fTwist, float fLifetime, float fFadeTime,
                            uint8_t ucBlend, uint8_t ucQuarter) {
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    t->m_lLeader = -1;
    t->m_fSize = fSize;
    t->m_fTwist = fTwist;
    t->m_fLifetime = fLifetime;
    t->m_fFadeTime = fFadeTime;
    t->m_fInvFadeTime = 1.0f / fFadeTime;
    t->m_ucFlags = ucQuarter ? IMP_k_TypeQuarter : 0;
    t->m_ucBlend = ucBlend;
    t->m_ucShadeShift = 3;
}

IMP_st_ImpactType* IMP_fn_pstNewImpactType(float fSize, float fTwist, float fLifetime, float fFadeTime, uint8_t ucBlend,
                                           uint8_t ucQuarter) {
    auto* t = static_cast<IMP_st_ImpactType*>(MEM_fn_pvAlloc(sizeof(IMP_st_ImpactType)));
    IMP_fn_vInitImpactType(t, fSize, fTwist, fLifetime, fFadeTime, ucBlend, ucQuarter);
    return t;
}

void IMP_fn_vReleaseImpactTypeTextures(IMP_st_ImpactType* t) {
    if (!t) return;
    if (t->m_pstTexture) MAT_fn_vReleaseTexture(t->m_pstTexture);
    if (t->m_pstSecondTexture) MAT_fn_vReleaseTexture(t->m_pstSecondTexture);
    // Nulling both pointers lets a second call on the same type release nothing.
    t->m_pstTexture = t->m_pstSecondTexture = nullptr;
}

// For types allocated by IMP_fn_pstNewImpactType only; the manager's own types are array elements
// and go with their array.
void IMP_fn_vDeleteImpactType(IMP_st_ImpactType* t) {
    if (!t) return;
    IMP_fn_vReleaseImpactTypeTextures(t);
    MEM_fn_vFree(t);
}

void IMP_fn_vRelocateImpactType(IMP_st_ImpactType* t) {
    if (!t) return;
    MEM_fn_vRelocate(t->m_pstTexture);
    MEM_fn_vRelocate(t->m_pstSecondTexture);
}

void IMP_fn_vRelocateManagerArrays(IMP_st_ImpactManager* m) {
    if (!m) return;
    // The array data pointers are corrected before the loop below, which reads the type records
    // through them.
    BAS_fn_vRelocateArrayData(&m->m_stGroups);
    BAS_fn_vRelocateArrayData(&m->m_stGroupTypes);
    BAS_fn_vRelocateArrayData(&m->m_stTypes);
    BAS_fn_vRelocateArrayData(&m->m_stImpacts);
    BAS_fn_vRelocateArrayData(&m->m_stPolygons);
    BAS_fn_vRelocateArrayData(&m->m_stPending);
    // The leaders hold their textures: a texture record that moved is followed.
    for (uint32_t i = 0; i < m->m_stTypes.m_ulCount; ++i) IMP_fn_vRelocateImpactType(BAS_fn_pGetElement(&m->m_stTypes, i));
}
