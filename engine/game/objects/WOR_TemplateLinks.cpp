/*
 * Keeps the global template table, which consists of world entries with their variant slots and of
 * links that join a child object to a parent and settings. New records are zeroed, take a counted
 * reference on their object and are appended to one of two pointer arrays. They leave either
 * through WOR_fn_vForgetObjectEntries, which lowers counts without destroying anything, or through
 * WOR_fn_vClearTemplateTable, which really releases the objects. When the heap is compacted, the
 * relocation function updates the arrays first and then the pointers inside the records.
 */
#include "engine/game/objects/detail/WOR_TemplateLinks.h"
// The world's template table sits below the world module: the game-object loader fills it.

#include <cstring>

#include "engine/rendering/models/GRO.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/simulation/collision2d/COL.h"
#include "engine/game/objects/detail/OBJ_GameObject.h"
#include "engine/game/objects/detail/OBJ_TemplateLinks.h"

WOR_st_TemplateTable WOR_g_stTemplateTable = {};

namespace {

// Zeroing matters: the free and setter functions test the array pointers for null before freeing
// them.
template <class T> T* NewRecord() {
    void* p = MEM_fn_pvAlloc(static_cast<uint32_t>(sizeof(T)));
    std::memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}

// Zero slots give null instead of an empty allocation, and new slots start out null.
void** NewSlots(uint8_t n) {
    if (n == 0) return nullptr;
    void* p = MEM_fn_pvAlloc(static_cast<uint32_t>(sizeof(void*) * n));
    std::memset(p, 0, sizeof(void*) * n);
    return static_cast<void**>(p);
}

// Frees the slot arrays and the record, but not what the slots point to; the object reference has
// to be given up by the caller.
void FreeWorldEntry(WOR_st_WorldEntry* e) {
    if (e->ppvVariants) MEM_fn_vFree(e->ppvVariants);
    if (e->ppvSecondVariants) MEM_fn_vFree(e->ppvSecondVariants);
    MEM_fn_vFree(e);
}

// As with world entries, the references on child and parent are the caller's business.
void FreeLink(WOR_st_ObjectLink* l) {
    if (l->puwRecords) MEM_fn_vFree(l->puwRecords);
    MEM_fn_vFree(l);
}

// Drops a reference that an entry held, without ever destroying the object:
// used when the loader gives up on an object it is still building.
void DropWithoutRelease(OBJ_cl_GameObject* o) {
    // The test for zero keeps the unsigned count from wrapping round.
    if (o && o->m_uwReferenceCount) --o->m_uwReferenceCount;
}

}  // namespace

// Linear search that returns the first match, or null when the object has no entry.
WOR_st_WorldEntry* WOR_fn_poFindWorldEntry(OBJ_cl_GameObject* o) {
    BAS_st_Array<WOR_st_WorldEntry*>& a = WOR_g_stTemplateTable.stEntries;
    WOR_st_WorldEntry** d = BAS_fn_pGetData(&a);
    for (uint32_t i = 0; i < a.m_ulCount; ++i)
        if (d[i]->poObject == o) return d[i];
    return nullptr;
}

WOR_st_WorldEntry* WOR_fn_poNewWorldEntry(OBJ_cl_GameObject* o) {
    WOR_st_WorldEntry* e = NewRecord<WOR_st_WorldEntry>();
    e->poObject = o;
    // Held until the entry is forgotten or the table is cleared.
    if (o) OBJ_fn_vAddReference(o);
    BAS_fn_ulPushValue(&WOR_g_stTemplateTable.stEntries, &e);
    return e;
}

WOR_st_ObjectLink* WOR_fn_poNewLinkEntry(OBJ_cl_GameObject* child) {
    WOR_st_ObjectLink* l = NewRecord<WOR_st_ObjectLink>();
    // The link's own count, separate from the reference taken on the child below. The parent,
    // settings and records remain null from the zeroing.
    l->uwReferenceCount = 1;
    l->poChild = child;
    if (child) OBJ_fn_vAddReference(child);
    BAS_fn_ulPushValue(&WOR_g_stTemplateTable.stLinks, &l);
    return l;
}

// Replaces both arrays: earlier slot contents are lost, the new slots are null, and the second
// array is absent until someone else sets it.
void WOR_fn_vSetWorldEntrySlots(WOR_st_WorldEntry* e, uint8_t n) {
    if (e->ppvVariants) MEM_fn_vFree(e->ppvVariants);
    if (e->ppvSecondVariants) MEM_fn_vFree(e->ppvSecondVariants);
    e->ppvVariants = NewSlots(n);
    e->ppvSecondVariants = nullptr;
    e->ucSecondArray = 0;
    e->ucSlotCount = n;
}

// Copies uwValue into the records, so that field has to be set beforehand.
void WOR_fn_vSetLinkVariants(WOR_st_ObjectLink* l, uint8_t a, uint8_t count) {
    l->ucVariant = a;
    l->ucCount = count;
    if (l->puwRecords) MEM_fn_vFree(l->puwRecords), l->puwRecords = nullptr;
    if (count > 1) {
        // One record fewer than the count: a count of 4 allocates 6 bytes and fills records 0 to
        // 2, while 0 or 1 leaves no array.
        l->puwRecords = static_cast<uint16_t*>(MEM_fn_pvAlloc(static_cast<uint32_t>(2u * (count - 1u))));
        for (uint32_t i = 0; i + 1 < count; ++i) l->puwRecords[i] = l->uwValue;
    }
}

void WOR_fn_vForgetObjectEntries(OBJ_cl_GameObject* o) {
    BAS_st_Array<WOR_st_ObjectLink*>& links = WOR_g_stTemplateTable.stLinks;
    // The loader has withdrawn its request for the template: nothing fills
    // the link's template slot any more, and the link goes. The others keep
    // their order.
    for (uint32_t i = links.m_ulCount; i-- > 0;) {
        WOR_st_ObjectLink* l = BAS_fn_pGetData(&links)[i];
        // Only the child is compared; a link that has the object just as its parent stays.
        if (l->poChild != o) continue;
        DropWithoutRelease(l->poChild);
        DropWithoutRelease(l->poParent);
        FreeLink(l);
        BAS_fn_vRemoveAtOrdered(&links, i);
    }
    BAS_st_Array<WOR_st_WorldEntry*>& entries = WOR_g_stTemplateTable.stEntries;
    for (uint32_t i = entries.m_ulCount; i-- > 0;) {
        WOR_st_WorldEntry* e = BAS_fn_pGetData(&entries)[i];
        if (e->poObject != o) continue;
        DropWithoutRelease(o);
        FreeWorldEntry(e);
        // The last entry moves into the gap. Going backwards, it has already been checked:
        // removing index 1 of 3 brings entry 2 there, and the loop goes on with index 0.
        BAS_fn_vSwapRemoveAt(&entries, i);
    }
}

void WOR_fn_vClearTemplateTable() {
    BAS_st_Array<WOR_st_ObjectLink*>& links = WOR_g_stTemplateTable.stLinks;
    BAS_st_Array<WOR_st_WorldEntry*>& entries = WOR_g_stTemplateTable.stEntries;
    // The records first, then the references: a release may destroy an object.
    for (uint32_t i = 0; i < links.m_ulCount; ++i) {
        WOR_st_ObjectLink* l = BAS_fn_pGetData(&links)[i];
        // Unlike forgetting, this is a full release, so the object may be destroyed here.
        if (l->poChild) OBJ_fn_vReleaseGameObject(l->poChild, 0);
        if (l->poParent) OBJ_fn_vReleaseGameObject(l->poParent, 0);
        FreeLink(l);
    }
    for (uint32_t i = 0; i < entries.m_ulCount; ++i) {
        WOR_st_WorldEntry* e = BAS_fn_pGetData(&entries)[i];
        if (e->poObject) OBJ_fn_vReleaseGameObject(e->poObject, 0);
        FreeWorldEntry(e);
    }
    // Comes last because both loops still read the record pointers from these arrays.
    BAS_fn_vFreeArray(&links);
    BAS_fn_vFreeArray(&entries);
}

void WOR_fn_vRelocateTemplateTable() {
    BAS_st_Array<WOR_st_ObjectLink*>& links = WOR_g_stTemplateTable.stLinks;
    BAS_st_Array<WOR_st_WorldEntry*>& entries = WOR_g_stTemplateTable.stEntries;
    // The arrays come first, since the loops below fetch the records through their data pointers.
    BAS_fn_vRelocateArray(&links);
    BAS_fn_vRelocateArray(&entries);
    for (uint32_t i = 0; i < links.m_ulCount; ++i) {
        WOR_st_ObjectLink* l = BAS_fn_pGetData(&links)[i];
        // A record for which this answers false is skipped, so its fields are not relocated again.
        if (!MEM_fn_bBeginRelocation(l)) continue;
        MEM_fn_vRelocate(l->poChild);
        MEM_fn_vRelocate(l->poParent);
        MEM_fn_vRelocate(l->pvSettings);
        // The settings pointer is updated before it is followed, so the nested data is reached at
        // its new address.
        if (l->pvSettings && MEM_fn_bShouldFollow(l->pvSettings))
            OBJ_fn_vRelocateTemplateSettings(static_cast<OBJ_st_TemplateSettings*>(l->pvSettings));
        MEM_fn_vRelocate(l->puwRecords);
    }
    for (uint32_t i = 0; i < entries.m_ulCount; ++i) {
        WOR_st_WorldEntry* e = BAS_fn_pGetData(&entries)[i];
        if (!MEM_fn_bBeginRelocation(e)) continue;
        MEM_fn_vRelocate(e->poObject);
        // Both array pointers have to be current before the loop below indexes them.
        MEM_fn_vRelocate(e->ppvVariants);
        MEM_fn_vRelocate(e->ppvSecondVariants);
        // The level models, and the keyed item lists of the second array,
        // each followed once per compaction.
        for (uint32_t k = 0; k < e->ucSlotCount; ++k) {
            // Slots of the first array are treated as model references, those of the second as
            // collision models; ucSlotCount bounds both.
            if (e->ppvVariants) GRO_fn_vRelocateModelRef(reinterpret_cast<GRO_st_Model**>(&e->ppvVariants[k]));
            if (!e->ppvSecondVariants) continue;
            MEM_fn_vRelocate(e->ppvSecondVariants[k]);
            if (e->ppvSecondVariants[k] && MEM_fn_bShouldFollow(e->ppvSecondVariants[k]))
                COL_fn_vRelocateCollisionModel(static_cast<COL_st_CollisionModel*>(e->ppvSecondVariants[k]));
        }
    }
}
