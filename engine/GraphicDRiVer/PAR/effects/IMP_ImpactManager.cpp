#include "engine/GraphicDRiVer/PAR/effects/IMP_ImpactManager.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

IMP_st_ImpactManager* IMP_g_pstImpactManager = nullptr;

IMP_st_ImpactManager* IMP_fn_pstCreateImpactManager() {
    auto* manager = static_cast<IMP_st_ImpactManager*>(MEM_fn_pvAlloc(sizeof(IMP_st_ImpactManager)));
    std::memset(manager, 0, sizeof *manager);
    manager->m_ulKeyCounter = 1;
    return manager;
}

void IMP_fn_vDestroyImpactManager(IMP_st_ImpactManager* pstManager) {
    if (!pstManager) return;
    BAS_fn_vFreeArray(&pstManager->m_stImpacts);
    BAS_fn_vFreeArray(&pstManager->m_stImpactTypes);
    MEM_fn_vFree(pstManager);
}

uint32_t IMP_fn_ulLiveCount(const IMP_st_ImpactManager* pstManager) {
    return pstManager ? pstManager->m_stImpacts.m_ulCount : 0;
}

void IMP_fn_vRemoveImpact(IMP_st_ImpactManager* pstManager, uint32_t ulIndex) {
    if (!pstManager || ulIndex >= pstManager->m_stImpacts.m_ulCount) return;
    BAS_fn_vSwapRemoveAt(&pstManager->m_stImpacts, ulIndex);
}

void IMP_fn_vClearImpactTypes(IMP_st_ImpactManager* pstManager) {
    if (pstManager) pstManager->m_stImpactTypes.m_ulCount = 0;
}

void IMP_fn_vRemoveAllImpacts(IMP_st_ImpactManager* pstManager) {
    // From the last: each removal moves the last live mark into the removed
    // one's place, so removing from the first would skip marks.
    for (uint32_t i = IMP_fn_ulLiveCount(pstManager); i-- > 0;) IMP_fn_vRemoveImpact(pstManager, i);
}

void IMP_fn_vSetFrozen(IMP_st_ImpactManager* pstManager, uint8_t ucValue) {
    if (pstManager) pstManager->m_bFrozen = ucValue;
}

int32_t IMP_fn_lGetImpactType(IMP_st_ImpactManager* pstManager, uint32_t ulKey, float fSize, float fTwist,
                              float fLifetime, float fFadeTime, uint8_t ucBlend, uint8_t ucQuarter) {
    if (!pstManager) return -1;
    IMP_st_ImpactType wanted{ulKey, fSize, fTwist, fLifetime, fFadeTime, ucBlend,
                             static_cast<uint8_t>(ucQuarter ? IMP_k_TypeQuarter : 0)};
    for (uint32_t i = 0; i < pstManager->m_stImpactTypes.m_ulCount; ++i) {
        const IMP_st_ImpactType* t = BAS_fn_pGetElement(&pstManager->m_stImpactTypes, i);
        // Exact comparisons: equal requests name one type.
        if (t->m_ulKey == wanted.m_ulKey && t->m_fSize == wanted.m_fSize && t->m_fTwist == wanted.m_fTwist &&
            t->m_fLifetime == wanted.m_fLifetime && t->m_fFadeTime == wanted.m_fFadeTime &&
            t->m_ucBlend == wanted.m_ucBlend && (t->m_ucFlags & IMP_k_TypeQuarter) == wanted.m_ucFlags)
            return static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(BAS_fn_ulPushValue(&pstManager->m_stImpactTypes, &wanted));
}

uint32_t IMP_fn_ulAddImpactAtHit(IMP_st_ImpactManager* pstManager, int32_t* plChain, int32_t lType, uint8_t ucKind,
                                 bool bNewKey) {
    if (!pstManager || !plChain || lType < 0 || uint32_t(lType) >= pstManager->m_stImpactTypes.m_ulCount) return 0;
    if (pstManager->m_stImpacts.m_ulCount >= IMP_k_MaxLiveImpacts) {
        // Of equal lives the lowest index goes.
        uint32_t oldest = 0;
        for (uint32_t i = 1; i < pstManager->m_stImpacts.m_ulCount; ++i)
            if (BAS_fn_pGetElement(&pstManager->m_stImpacts, i)->m_fLife <
                BAS_fn_pGetElement(&pstManager->m_stImpacts, oldest)->m_fLife)
                oldest = i;
        IMP_fn_vRemoveImpact(pstManager, oldest);
    }
    if (*plChain < 0 || *plChain > 0xFF) {
        *plChain = static_cast<int32_t>(pstManager->m_ulNextChain & 0xFF);
        pstManager->m_ulNextChain = (pstManager->m_ulNextChain + 1) & 0xFF;
    }
    if (bNewKey && ++pstManager->m_ulKeyCounter == 0) pstManager->m_ulKeyCounter = 1;
    const IMP_st_Impact impact{pstManager->m_ulKeyCounter, static_cast<uint8_t>(*plChain), ucKind,
                               BAS_fn_pGetElement(&pstManager->m_stImpactTypes, uint32_t(lType))->m_fLifetime};
    BAS_fn_ulPushValue(&pstManager->m_stImpacts, &impact);
    return impact.m_ulKey;
}

uint32_t IMP_fn_ulAddProjectedImpact(IMP_st_ImpactManager*, const float*, const float*, int32_t, uint8_t) { return 0; }

void IMP_fn_vResetImpactManager(IMP_st_ImpactManager* pstManager) {
    if (!pstManager) return;
    IMP_fn_vRemoveAllImpacts(pstManager);
    pstManager->m_ulSecondCount = 0;
    IMP_fn_vClearImpactTypes(pstManager);
}

namespace {
// A chain index outside 0..255 names no chain: nothing matches it.
bool IMP_fn_bInChain(const IMP_st_Impact& stImpact, int32_t lChain) {
    return lChain >= 0 && lChain <= 0xFF && stImpact.m_ucChain == uint8_t(lChain);
}

// Removes the matching impacts, all of them or only the first. Removing
// moves the last live impact into the freed index, so the index is tested
// again before moving on.
template <typename Match>
void IMP_fn_vRemoveMatching(IMP_st_ImpactManager* manager, bool bFirstOnly, Match fnMatch) {
    if (!manager) return;
    for (uint32_t i = 0; i < manager->m_stImpacts.m_ulCount;) {
        if (!fnMatch(*BAS_fn_pGetElement(&manager->m_stImpacts, i))) {
            ++i;
            continue;
        }
        IMP_fn_vRemoveImpact(manager, i);
        if (bFirstOnly) return;
    }
}
}  // namespace

void IMP_fn_vRemoveImpactChain(int32_t lChain) {
    IMP_fn_vRemoveMatching(IMP_g_pstImpactManager, false, [&](const IMP_st_Impact& s) { return IMP_fn_bInChain(s, lChain); });
}

void IMP_fn_vRemoveImpactsOfKind(int32_t lChain, uint8_t ucKind) {
    IMP_fn_vRemoveMatching(IMP_g_pstImpactManager, false, [&](const IMP_st_Impact& s) { return IMP_fn_bInChain(s, lChain) && s.m_ucKind == ucKind; });
}

void IMP_fn_vRemoveImpactByKey(int32_t lChain, uint32_t ulKey) {
    IMP_fn_vRemoveMatching(IMP_g_pstImpactManager, true, [&](const IMP_st_Impact& s) { return IMP_fn_bInChain(s, lChain) && s.m_ulKey == ulKey; });
}

void IMP_fn_vRemoveImpactByKeyAndKind(int32_t lChain, uint32_t ulKey, uint8_t ucKind) {
    IMP_fn_vRemoveMatching(IMP_g_pstImpactManager, true, [&](const IMP_st_Impact& s) {
        return IMP_fn_bInChain(s, lChain) && s.m_ulKey == ulKey && s.m_ucKind == ucKind;
    });
}

void IMP_fn_vRemoveImpactsByKey(IMP_st_ImpactManager* pstManager, uint32_t ulKey) {
    IMP_fn_vRemoveMatching(pstManager, false, [&](const IMP_st_Impact& s) { return s.m_ulKey == ulKey; });
}

void IMP_fn_vBuildImpactVertices(float fTimeStep) {
    IMP_st_ImpactManager* manager = IMP_g_pstImpactManager;
    if (!manager || manager->m_bFrozen || manager->m_stImpactTypes.m_ulCount == 0) return;
    // A loaded system ages its marks faster, so crowded scenes thin out first.
    // A negative or NaN step would make marks immortal: it ages by nothing.
    const float step = fTimeStep > 0.0f ? fTimeStep : 0.0f;
    const float ageing = step * (manager->m_fLoad + 1.0f);
    for (uint32_t i = 0; i < manager->m_stImpacts.m_ulCount;) {
        IMP_st_Impact* impact = BAS_fn_pGetElement(&manager->m_stImpacts, i);
        impact->m_fLife -= ageing;
        // A mark whose life is exactly 0 lives one more frame. Removing moves
        // the last live mark here: the index is aged next, not skipped.
        if (impact->m_fLife < 0.0f) IMP_fn_vRemoveImpact(manager, i);
        else ++i;
    }
    // 400 live marks weigh 1 before squaring; the measure is smoothed over
    // about ten frames and capped.
    const float live = static_cast<float>(manager->m_stImpacts.m_ulCount) * 0.0025f;
    const float load = 0.1f * (live * live) + 0.9f * manager->m_fLoad;
    manager->m_fLoad = load > IMP_k_MaxLoad ? IMP_k_MaxLoad : load;
    manager->m_ulBuffer = 1u - (manager->m_ulBuffer & 1u);
}

void IMP_fn_vRelocateImpactManager(IMP_st_ImpactManager* pstManager) {
    if (!pstManager || !MEM_fn_bBeginRelocation(pstManager)) return;
    BAS_fn_vRelocateArrayData(&pstManager->m_stImpacts);
    BAS_fn_vRelocateArrayData(&pstManager->m_stImpactTypes);
}
