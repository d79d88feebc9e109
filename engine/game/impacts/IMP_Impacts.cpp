/*
 * Finds or makes impact types, takes mark records and removes them again, and defines the module's
 * service table and run counts. Types are grouped by their pair of textures, and each group's
 * members form one unbroken run in a shared index list. A record is live exactly while its owner
 * is set, and the scans here rely on that. Every removal, whether by index, tag, key, remaining
 * life or chain, ends in IMP_fn_vRemoveImpact, which unlinks the record and returns it and its
 * polygons to the free lists. The reset removes the impacts before the types because a removal
 * still looks up its type's leader.
 */
#include "engine/game/impacts/IMP_Impacts.h"

#include "engine/game/impacts/detail/IMP_Shared.h"

#include <cstring>

#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/graphics/GFX.h"
#include "engine/rendering/materials/MAT.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

// A constexpr object has internal linkage by default; extern makes it visible to the other users
// of the header.
extern constexpr IMP_st_Services IMP_k_stDefaultServices = {IMP_SERVICES(ENG_SERVICE_DEFAULT, IMP_st_Services)};
// constinit guarantees the table is set before any dynamic initialisation runs, so an early call
// finds the default entries and not null pointers.
constinit IMP_st_Services IMP_g_stServices = IMP_k_stDefaultServices;
IMP_st_RunCounts IMP_g_stRunCounts{};

namespace {

using imp::Record;

// The texture of a material layer's first stage; null without one.
MAT_cl_Texture* ImpLayerTexture(MAT_st_Material* material, uint32_t layer) {
    if (!material || layer >= material->m_ucLayerCount) return nullptr;
    MAT_st_Layer* l = MAT_fn_pstGetLayer(material, layer);
    if (!l->m_pstStages || l->m_ucStageCount == 0) return nullptr;
    return MAT_fn_pGetSlotTexture(&l->m_pstStages[0].m_stSlot);
}

// A high-water mark: clearing the types later does not lower it.
void ImpCountTypes(const IMP_st_ImpactManager* m) {
    if (m->m_stTypes.m_ulCount > IMP_g_stRunCounts.m_ulMostTypes)
        IMP_g_stRunCounts.m_ulMostTypes = m->m_stTypes.m_ulCount;
}

}  // namespace

// Searches the group with the same two textures for an equal type; failing that, adds a type to
// that group, or a new group when no leader matches.
int32_t IMP_fn_lGetImpactType(IMP_st_ImpactManager* m, MAT_st_Material* pstMaterial, float fSize, float fTwist,
                              float fLifetime, float fFadeTime, uint8_t ucBlend, uint8_t ucQuarter) {
    if (!m) return -1;
    MAT_cl_Texture* texture = ImpLayerTexture(pstMaterial, 0);
    // A missing material or layer gives a null texture, and null compares like any other value, so
    // untextured types share a group.
    MAT_cl_Texture* second =
        pstMaterial && pstMaterial->m_ucLayerCount >= 2 ? ImpLayerTexture(pstMaterial, 1) : nullptr;
    // Any nonzero request becomes the one flag bit, so 1 and 2 ask for the same type.
    const uint8_t quarter = ucQuarter ? IMP_k_TypeQuarter : 0;
    IMP_st_ImpactType wanted;
    IMP_fn_vInitImpactType(&wanted, fSize, fTwist, fLifetime, fFadeTime, ucBlend, ucQuarter);
    // Taken before any push, this is the index the new type will get.
    const int32_t index = int32_t(m->m_stTypes.m_ulCount);
    for (uint32_t g = 0; g < m->m_stGroups.m_ulCount; ++g) {
        IMP_st_ImpactTypeGroup* group = BAS_fn_pGetElement(&m->m_stGroups, g);
        const IMP_st_ImpactType* leader = BAS_fn_pGetElement(&m->m_stTypes, uint32_t(group->m_lLeader));
        // Only the leader carries the textures, so it alone is compared.
        if (leader->m_pstTexture != texture || leader->m_pstSecondTexture != second) continue;
        for (uint32_t k = 0; k < group->m_uwCount; ++k) {
            // The group's members are the entries from m_uwFirst up to m_uwFirst + m_uwCount in
            // the shared list; each entry is a type index.
            const uint32_t t = *BAS_fn_pGetElement(&m->m_stGroupTypes, group->m_uwFirst + k);
            const IMP_st_ImpactType* type = BAS_fn_pGetElement(&m->m_stTypes, t);
            // Exact comparisons: equal requests name one type.
            if (type->m_fSize == fSize && type->m_fTwist == fTwist && type->m_fLifetime == fLifetime &&
                type->m_fFadeTime == fFadeTime && type->m_ucBlend == ucBlend &&
                (type->m_ucFlags & IMP_k_TypeQuarter) == quarter)
                return int32_t(t);
        }
        // A new member of the group: no texture of its own, listed right
        // after the group's last type, the later groups moved up by one.
        wanted.m_lLeader = group->m_lLeader;
        // The group pointer stays usable, as this push and the append below grow other arrays.
        BAS_fn_ulPushValue(&m->m_stTypes, &wanted);
        const uint32_t at = group->m_uwFirst + group->m_uwCount;
        // Counted before the append, which would otherwise add its own new slot to the tail.
        const uint32_t tail = m->m_stGroupTypes.m_ulCount - at;
        BAS_fn_pAppend(&m->m_stGroupTypes);
        // With group A at 0 holding two types and group B at 2 holding one, new type 3 for A goes
        // to slot 2: B's entry moves to slot 3 and B's start becomes 3.
        if (tail) BAS_fn_vMoveElements(&m->m_stGroupTypes, at + 1, at, tail);
        *BAS_fn_pGetElement(&m->m_stGroupTypes, at) = uint32_t(index);
        ++group->m_uwCount;
        // Groups are stored in the order of their runs, so exactly the ones after this group have
        // shifted.
        for (uint32_t later = g + 1; later < m->m_stGroups.m_ulCount; ++later)
            ++BAS_fn_pGetElement(&m->m_stGroups, later)->m_uwFirst;
        ImpCountTypes(m);
        return index;
    }
    // A new group led by the new type, which holds both textures.
    wanted.m_lLeader = index;
    wanted.m_pstTexture = texture;
    wanted.m_pstSecondTexture = second;
    // One reference per texture for the whole group; members added later take none. A texture used
    // in both layers is counted twice.
    if (texture) ++texture->m_uwRefCount;
    if (second) ++second->m_uwRefCount;
    BAS_fn_ulPushValue(&m->m_stTypes, &wanted);
    // The run begins at the end of the list, so no other group moves. Its start is held in 16
    // bits.
    const IMP_st_ImpactTypeGroup group{index, uint16_t(m->m_stGroupTypes.m_ulCount), 1};
    BAS_fn_ulPushValue(&m->m_stGroups, &group);
    const uint32_t entry = uint32_t(index);
    BAS_fn_ulPushValue(&m->m_stGroupTypes, &entry);
    ImpCountTypes(m);
    return index;
}

int32_t IMP_fn_lAllocImpact(IMP_st_ImpactManager* m, GFX_st_Visual* pstOwner, int32_t lType, bool bNewKey,
                            uint8_t ucTag) {
    return imp::TakeRecord(m, pstOwner, lType, bNewKey, ucTag);
}

IMP_st_ImpactPolygon* IMP_fn_pstAllocPolygon(IMP_st_ImpactManager* m, int32_t lImpact, int32_t lShape) {
    return imp::TakePolygon(m, lImpact, lShape);
}

// The order of steps matters: the chain is unlinked while the owner is still known, and m_lNext is
// reused for the free list only after that.
void IMP_fn_vRemoveImpact(IMP_st_ImpactManager* m, int32_t lIndex) {
    if (!m || lIndex < 0 || uint32_t(lIndex) >= m->m_stImpacts.m_ulCount) return;
    IMP_st_Impact* r = Record(m, lIndex);
    // A free record is left alone, so removing the same index twice does no harm to the lists or
    // counts.
    if (!r->m_pstOwner) return;
    // Out of the owner's chain.
    if (r->m_lPrev >= 0)
        Record(m, r->m_lPrev)->m_lNext = r->m_lNext;
    else
        r->m_pstOwner->m_lImpactChain = r->m_lNext;
    if (r->m_lNext >= 0) Record(m, r->m_lNext)->m_lPrev = r->m_lPrev;
    r->m_fLife = -1.0f;
    r->m_pstOwner = nullptr;
    // The live count is kept on the group's leader, not on the type itself; the test keeps it from
    // wrapping below zero.
    if (IMP_st_ImpactType* leader = imp::Leader(m, r->m_lType); leader && leader->m_ulLive) --leader->m_ulLive;
    --m->m_ulLive;
    // A deferred cut of this record would read a record that no longer is
    // this mark (and an object that may be gone): it goes with it.
    for (uint32_t i = 0; i < m->m_stPending.m_ulCount;) {
        // After a removal the next entry has moved into slot i, so the index advances only when
        // nothing was taken out.
        if (BAS_fn_pGetElement(&m->m_stPending, i)->m_ulImpact == uint32_t(lIndex))
            BAS_fn_vRemoveAtOrdered(&m->m_stPending, i);
        else
            ++i;
    }
    // Back on the free list in index order: after the nearest free record below.
    int32_t below = lIndex - 1;
    while (below >= 0 && Record(m, below)->m_pstOwner) --below;
    // With 2 and 7 free, removing 5 walks down to 2 and links 2, 5, 7.
    if (below >= 0) {
        r->m_lNext = Record(m, below)->m_lNext;
        Record(m, below)->m_lNext = lIndex;
    } else {
        // No free record lies below, so this one becomes the head and the list still starts at its
        // lowest index.
        r->m_lNext = m->m_lFreeImpact;
        m->m_lFreeImpact = lIndex;
    }
    r->m_lPrev = -1;
    // Its polygons go in front of the free polygons.
    if (r->m_lFirstPolygon >= 0) {
        // The whole polygon list is spliced in at once: its last polygon is linked to the old free
        // head, then its first becomes the new head.
        int32_t last = r->m_lFirstPolygon;
        while (BAS_fn_pGetElement(&m->m_stPolygons, uint32_t(last))->m_lNext >= 0)
            last = BAS_fn_pGetElement(&m->m_stPolygons, uint32_t(last))->m_lNext;
        BAS_fn_pGetElement(&m->m_stPolygons, uint32_t(last))->m_lNext = m->m_lFreePolygon;
        m->m_lFreePolygon = r->m_lFirstPolygon;
        r->m_lFirstPolygon = -1;
    }
    r->m_ulVertices = 0;
}

void IMP_fn_vRemoveImpactIfTag(IMP_st_ImpactManager* m, int32_t lIndex, uint8_t ucTag) {
    // Checked here too because the record is read before the removal makes its own check.
    if (!m || lIndex < 0 || uint32_t(lIndex) >= m->m_stImpacts.m_ulCount) return;
    const IMP_st_Impact* r = Record(m, lIndex);
    if (r->m_pstOwner && r->m_ucTag == ucTag) IMP_fn_vRemoveImpact(m, lIndex);
}

// Two passes in index order: the first takes any mark that is unlikely to be missed, the second
// runs only when there is none and goes by remaining life.
void IMP_fn_vRemoveOldestImpact(IMP_st_ImpactManager* m) {
    if (!m) return;
    const uint32_t count = m->m_stImpacts.m_ulCount;
    for (uint32_t i = 0; i < count; ++i) {
        const IMP_st_Impact* r = Record(m, int32_t(i));
        if (r->m_pstOwner && !(r->m_ucFlags & IMP_k_ImpactArea) && r->m_pstOwner->m_ucSeenCountdown <= 250) {
            IMP_fn_vRemoveImpact(m, int32_t(i));
            return;
        }
    }
    float least = 1e20f;
    int32_t chosen = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const IMP_st_Impact* r = Record(m, int32_t(i));
        // The strict comparison keeps the lower index when lives are equal.
        if (r->m_pstOwner && r->m_fLife < least) {
            least = r->m_fLife;
            chosen = int32_t(i);
        }
    }
    // With nothing live the choice is still -1, which the removal ignores.
    IMP_fn_vRemoveImpact(m, chosen);
}

void IMP_fn_vRemoveImpactsByKey(IMP_st_ImpactManager* m, uint32_t ulKey) {
    if (!m) return;
    // Goes on after a match, since several records may carry one key. Removal does not shrink the
    // array, so the forward scan skips nothing.
    for (uint32_t i = 0; i < m->m_stImpacts.m_ulCount; ++i) {
        const IMP_st_Impact* r = Record(m, int32_t(i));
        if (r->m_pstOwner && r->m_ulKey == ulKey) IMP_fn_vRemoveImpact(m, int32_t(i));
    }
}

void IMP_fn_vRemoveAllImpacts(IMP_st_ImpactManager* m) {
    if (!m) return;
    for (uint32_t i = 0; i < m->m_stImpacts.m_ulCount; ++i) IMP_fn_vRemoveImpact(m, int32_t(i));
}

namespace {

// The first impact of the chain the head belongs to, re-read from the
// owner of that impact; -1 when there is none.
int32_t ImpChainStart(IMP_st_ImpactManager* m, int32_t lHead) {
    if (!m || lHead < 0 || uint32_t(lHead) >= m->m_stImpacts.m_ulCount) return -1;
    const IMP_st_Impact* r = Record(m, lHead);
    // The given index need not be the first of its chain: any live member leads to the owner's
    // current head. A freed record has no owner and ends the search.
    return r->m_pstOwner ? r->m_pstOwner->m_lImpactChain : -1;
}

// Walks the chain, removing what the match asks; the next index is read
// before a removal relinks the record.
template <typename Match>
void ImpRemoveFromChain(int32_t lHead, bool bFirstOnly, Match match) {
    IMP_st_ImpactManager* m = IMP_g_pstManager;
    // A null manager gives a start of -1, so the loop is not entered and the pointer is never
    // used.
    for (int32_t i = ImpChainStart(m, lHead); i >= 0;) {
        const IMP_st_Impact* r = Record(m, i);
        // After a removal m_lNext links free records, and following it would leave the chain.
        const int32_t next = r->m_lNext;
        const int verdict = match(*r);  // 0 go on, 1 remove, 2 stop
        if (verdict == 2) return;
        if (verdict == 1) {
            IMP_fn_vRemoveImpact(m, i);
            if (bFirstOnly) return;
        }
        i = next;
    }
}

}  // namespace

void IMP_fn_vRemoveImpactChain(int32_t lHead) {
    ImpRemoveFromChain(lHead, false, [](const IMP_st_Impact&) { return 1; });
}

void IMP_fn_vRemoveImpactsOfKind(int32_t lHead, uint8_t ucTag) {
    ImpRemoveFromChain(lHead, false, [&](const IMP_st_Impact& r) { return r.m_ucTag == ucTag ? 1 : 0; });
}

void IMP_fn_vRemoveImpactByKey(int32_t lHead, uint32_t ulKey) {
    ImpRemoveFromChain(lHead, true, [&](const IMP_st_Impact& r) { return r.m_ulKey == ulKey ? 1 : 0; });
}

void IMP_fn_vRemoveImpactByKeyAndKind(int32_t lHead, uint32_t ulKey, uint8_t ucTag) {
    // The first impact with the key decides: another tag stops the search.
    ImpRemoveFromChain(lHead, true, [&](const IMP_st_Impact& r) {
        // With key 7 under tag 1 ahead of key 7 under tag 2, a request for key 7 and tag 2 stops
        // at the first and removes nothing.
        if (r.m_ulKey != ulKey) return 0;
        return r.m_ucTag == ucTag ? 1 : 2;
    });
}

void IMP_fn_vResetManager(IMP_st_ImpactManager* m) {
    if (!m) return;
    IMP_fn_vRemoveAllImpacts(m);
    IMP_fn_vClearPendingProjections(m);
    IMP_fn_vClearImpactTypes(m);
}

void IMP_fn_vRelocateManager(IMP_st_ImpactManager* m) {
    if (!m || !MEM_fn_bBeginRelocation(m)) return;
    // The arrays come first, because the loop reaches each record through them.
    IMP_fn_vRelocateManagerArrays(m);
    for (uint32_t i = 0; i < m->m_stImpacts.m_ulCount; ++i) GFX_fn_vRelocateVisualRef(&Record(m, int32_t(i))->m_pstOwner);
}
