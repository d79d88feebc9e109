// The scene's contact report: touch states and contact collectors.
#include "engine/simulation/physics/detail/PHY_ContactReport.h"

#include <cstring>

#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/simulation/physics/detail/PHY_DynamicsObject.h"
#include "engine/simulation/physics/detail/PHY_Records.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"

namespace {

// Stands for "no id" in an entry: both ids of a side without an owning object, and the shape id of
// a shape without an instance record.
constexpr uint8_t contact_kNoId = 255;

// The entries of a collecting dynamics object, or null.
BAS_st_ArrayBase* ContactCollector(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Dynamics) || !o->m_pstDynamics) return nullptr;
    PHY_st_DynamicsObject* d = o->m_pstDynamics;
    // Only rigid dynamics objects collect; every other kind ends here.
    if (d->m_ucKind != PHY_k_DynamicsRigid) return nullptr;
    const PHY_st_DynamicsReports& c = d->m_stState.m_stReports;
    // A set flag with no array yet also gives null, so the caller needs just one test.
    return c.m_ucFlag == PHY_k_CollectContacts ? c.m_pstFirst : nullptr;
}

// The contact-state record: its state byte says touching (1), its link the
// partner.
OBJ_st_CollisionInfo* ContactState(OBJ_cl_GameObject* o) {
    // The object itself is not tested for null, so callers must do that first, as onContactNotify
    // does.
    if (!(o->m_ulIdentity & OBJ_k_Id_CollisionInfo) || !o->m_pstExtended) return nullptr;
    return o->m_pstExtended->pstCollisionInfo;
}

// The record holds a single partner, so a touch with a second object replaces the first. Repeated
// touches with the recorded partner write nothing.
void ContactTouch(OBJ_cl_GameObject* self, OBJ_cl_GameObject* other, bool ended) {
    OBJ_st_CollisionInfo* s = ContactState(self);
    if (!s) return;
    if (ended && s->pvLink == other) {
        s->aucState[2] = 0;
        s->pvLink = nullptr;
    } else if (s->pvLink != other) {
        // An end for another partner than the recorded one records it as
        // touching, as the report always did.
        s->aucState[2] = 1;
        s->pvLink = other;
    }
}

// Answers whether the shape is in the actor's list, not where. A null list gives false.
bool ContactShapeIndex(NxActor* actor, NxShape* shape) {
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 i = 0; shapes && i < actor->getNbShapes(); ++i)
        if (shapes[i] == shape) return true;
    return false;
}

// One half of a contact pair. Actor, record, object and collector are set once per notification;
// material and ids are set again for each shape pair.
struct ContactSide {
    NxActor* actor;
    PHY_st_ActorRecord* record;
    OBJ_cl_GameObject* object;
    BAS_st_ArrayBase* collector;
    int16_t material;
    uint8_t shapeId;
    uint8_t bodyId;
};

void ContactAppend(BAS_st_ArrayBase* a, const PHY_st_ContactEntry& e) {
    // A full collector drops further contacts silently.
    if (a->m_ulCount >= PHY_k_ContactEntriesMax) return;
    // Doubling keeps reallocations rare: the capacity goes 0, 1, 2, 4, 8. The zero case needs its
    // own branch, since twice zero would never grow.
    if (a->m_ulCount >= a->m_ulCapacity)
        PHY_fn_vGrowContactArray(a, a->m_ulCapacity ? a->m_ulCapacity * 2 : a->m_ulCount + 1);
    auto* at = static_cast<PHY_st_ContactEntry*>(BAS_fn_pAppendRaw(a, sizeof(PHY_st_ContactEntry)));
    *at = e;
}

}  // namespace

PHY_cl_ContactReport::PHY_cl_ContactReport() {
    // 0xFFFF reads back as -1 through the signed cast in PHY_fn_wContactMaterial, so an unset
    // material looks the same as an index out of range.
    for (uint16_t& e : m_auwMaterialMap) e = 0xFFFF;
}

int16_t PHY_fn_wContactMaterial(uint32_t index) {
    const PHY_st_Scene* s = PHY_g_pstScene;
    if (index >= 256 || !s || !s->m_poContactReport) return -1;
    return static_cast<int16_t>(s->m_poContactReport->m_auwMaterialMap[index]);
}

void PHY_fn_vSetContactMaterial(uint32_t index, int16_t number) {
    PHY_st_Scene* s = PHY_g_pstScene;
    // Without a scene or report the number is dropped, so materials must be set once the report
    // exists. Passing -1 puts an index back to unset.
    if (index < 256 && s && s->m_poContactReport)
        s->m_poContactReport->m_auwMaterialMap[index] = static_cast<uint16_t>(number);
}

// Resolves both actors to their owners, updates the touch states, then walks the stream by shape
// pair, patch and point. Each point becomes one entry, which goes to every side that collects.
void PHY_cl_ContactReport::onContactNotify(NxContactPair& pair, NxU32 events) {
    ContactSide side[2];
    for (int i = 0; i < 2; ++i) {
        side[i] = {};
        side[i].actor = pair.actors[i];
        side[i].record = side[i].actor ? static_cast<PHY_st_ActorRecord*>(side[i].actor->userData) : nullptr;
        // The cast is unchecked, so an actor's userData must be null or a PHY_st_ActorRecord. One
        // side without a record ends the whole report.
        if (!side[i].record) return;
        side[i].object = side[i].record->m_poOwner;
        side[i].collector = ContactCollector(side[i].object);
    }
    // This comes before the touch states, so they change only when at least one of the two objects
    // collects contacts.
    if (!side[0].collector && !side[1].collector) return;
    // Two actors may share one owner; without the last test that object would be recorded as its
    // own partner.
    if (side[0].object && side[1].object && side[0].object != side[1].object) {
        const bool ended = (events & NX_NOTIFY_ON_END_TOUCH) != 0;
        ContactTouch(side[0].object, side[1].object, ended);
        ContactTouch(side[1].object, side[0].object, ended);
    }
    // Touch states are already up to date here; only the point entries need the stream.
    if (!pair.stream) return;
    NxContactStreamIterator it(pair.stream);
    while (it.goNextPair()) {
        NxShape* shape[2] = {it.getShape(0), it.getShape(1)};
        if (!shape[0] || !shape[1]) {
            // A pair with a missing shape gives no entries; its patches and points are read past
            // before the next pair.
            while (it.goNextPatch())
                while (it.goNextPoint()) {
                }
            continue;
        }
        // A shape that its actor no longer lists ends the report. Entries appended for earlier
        // pairs stay.
        if (!ContactShapeIndex(side[0].actor, shape[0]) || !ContactShapeIndex(side[1].actor, shape[1])) return;
        for (int i = 0; i < 2; ++i) {
            side[i].material = PHY_fn_wContactMaterial(shape[i]->getMaterial());
            const auto* si = static_cast<const PHY_st_ShapeInstance*>(shape[i]->userData);
            // Controller shapes have null userData once PHY_fn_vApplyControllerGroups has run, so
            // they report contact_kNoId here.
            side[i].shapeId = side[i].object && si ? si->m_ucShapeIndex : contact_kNoId;
            side[i].bodyId = side[i].object ? side[i].record->m_ucIndex : contact_kNoId;
        }
        while (it.goNextPatch()) {
            // The normal belongs to the patch and is shared by all its points.
            const NxVec3& n = it.getPatchNormal();
            while (it.goNextPoint()) {
                const NxVec3& p = it.getPoint();
                PHY_st_ContactEntry e;
                // Clearing first leaves a zero velocity for a side without an owner, which the
                // loop below skips.
                std::memset(static_cast<void*>(&e), 0, sizeof(e));
                e.m_stPoint = {p.x, p.y, p.z};
                e.m_stNormal = {n.x, n.y, n.z};
                e.m_fSeparation = it.getSeparation();
                // All bits set is the same pattern as an unmapped material. Only the first element
                // of each list gets a number.
                std::memset(e.m_awMaterial0, 0xFF, sizeof(e.m_awMaterial0));
                std::memset(e.m_awMaterial1, 0xFF, sizeof(e.m_awMaterial1));
                e.m_awMaterial0[0] = side[0].material;
                e.m_awMaterial1[0] = side[1].material;
                for (int i = 0; i < 2; ++i) {
                    e.m_aucShapeId[i] = side[i].shapeId;
                    e.m_aucBodyId[i] = side[i].bodyId;
                    e.m_apoObject[i] = side[i].object;
                    if (side[i].object) {
                        const NxVec3 v = side[i].actor->getPointVelocity(p);
                        e.m_astVelocity[i] = {v.x, v.y, v.z};
                    }
                }
                // Both collectors get the same entry with the sides in the same order, so a reader
                // must compare m_apoObject to find its own side.
                for (int i = 0; i < 2; ++i)
                    if (side[i].collector) ContactAppend(side[i].collector, e);
            }
        }
    }
}

// ---- Collector arrays -------------------------------------------------------------------------------
BAS_st_ArrayBase* PHY_fn_pNewContactArray() {
    auto* a = static_cast<BAS_st_ArrayBase*>(MEM_fn_pvAlloc(sizeof(BAS_st_ArrayBase)));
    // Zero count and capacity make a valid empty array; the first ContactAppend gives it storage.
    std::memset(static_cast<void*>(a), 0, sizeof(*a));
    return a;
}

namespace {
void ContactFree(BAS_st_ArrayBase** a) {
    if (!*a) return;
    // The storage goes before the header that points to it. Clearing the caller's pointer
    // afterwards makes a second call harmless.
    BAS_fn_vFreeArray(*a);
    MEM_fn_vFree(*a);
    *a = nullptr;
}
}  // namespace

void PHY_fn_vFreeContactArray(PHY_st_DynamicsReports* c) {
    // Frees the array that ContactCollector hands out; the second one has its own function below.
    if (c) ContactFree(&c->m_pstFirst);
}

void PHY_fn_vFreeCollectorExtra(PHY_st_DynamicsReports* c) {
    if (c) ContactFree(&c->m_pstSecond);
}

void PHY_fn_vGrowContactArray(BAS_st_ArrayBase* a, uint32_t capacity) {
    // Never shrinks. Capacity counts entries, not bytes, and the element size must match the one
    // ContactAppend uses.
    if (a && capacity > a->m_ulCapacity) BAS_fn_vSetCapacityRaw(a, sizeof(PHY_st_ContactEntry), capacity);
}

void PHY_fn_vRelocateContactArray(BAS_st_ArrayBase* a) {
    // The entries are reached through m_pvData, so that pointer must already be usable when this
    // runs.
    auto* e = a ? static_cast<PHY_st_ContactEntry*>(a->m_pvData) : nullptr;
    for (uint32_t i = 0; e && i < a->m_ulCount; ++i) {
        MEM_fn_vRelocate(e[i].m_apoObject[0]);
        MEM_fn_vRelocate(e[i].m_apoObject[1]);
    }
}
