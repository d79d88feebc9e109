/*
 * Keeps a fixed table of soft objects and the table of links that tie them to other game data.
 * Entries sit on a free or an active list, threaded by byte index, and move between them as
 * objects are created and released. The first update builds the active objects that are not marked
 * as placed, and updates then step the active list. Releasing everything empties the entries but
 * leaves them active until the pool is initialised again. The last functions translate stored
 * pointers when the memory manager moves blocks.
 */
#include "engine/simulation/physics/detail/VRL_Pool.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/VRL_Links.h"
#include "engine/simulation/physics/detail/VRL_Mesh.h"
#include "engine/simulation/physics/detail/VRL_Step.h"

// VRL_fn_pstNewPool does not set this; its caller has to store the result here before the
// functions that use the global pool can work on it.
VRL_st_Pool* VRL_g_pstPool = nullptr;

namespace {

void* vrlpool_Zeroed(uint32_t bytes) {
    if (!bytes) return nullptr;
    void* p = MEM_fn_pvAlloc(bytes);
    std::memset(p, 0, bytes);
    return p;
}

// Takes the pointer by reference and clears it, so a second call does nothing.
template <class T> void vrlpool_Free(T*& field) {
    if (field) MEM_fn_vFree(field);
    field = nullptr;
}

// Entries 0 -> 1 -> ... -> 127 -> 254 as the free list, the active list empty.
void vrlpool_ChainFree(VRL_st_Pool* pool) {
    for (uint8_t i = 0; i < VRL_k_ObjectCount; ++i) {
        VRL_st_SoftObject& o = pool->m_astObjects[i];
        o.m_ucNext = i + 1 < VRL_k_ObjectCount ? uint8_t(i + 1) : VRL_k_ListEnd;
        o.m_ucPrevious = i == 0 ? VRL_k_ListFirst : uint8_t(i - 1);
        o.m_wActorLink = -1;
    }
    pool->m_ucFreeHead = 0;
    pool->m_ucActiveHead = VRL_k_ListEnd;
    // Makes the next VRL_fn_vUpdateAll run its build pass again.
    pool->m_ucBuilt = 0;
}

// Takes the free head to the head of the active list; 254 when none is free.
uint8_t vrlpool_TakeEntry(VRL_st_Pool* pool) {
    // In a fresh pool the first call returns 0 and leaves the free head at 1. The second returns
    // 1, and the active list then reads 1, 0, 254, newest first.
    const uint8_t index = pool->m_ucFreeHead;
    if (index >= VRL_k_ObjectCount) return VRL_k_ListEnd;
    VRL_st_SoftObject& o = pool->m_astObjects[index];
    pool->m_ucFreeHead = o.m_ucNext;
    if (o.m_ucNext < VRL_k_ObjectCount) pool->m_astObjects[o.m_ucNext].m_ucPrevious = VRL_k_ListFirst;
    o.m_ucNext = pool->m_ucActiveHead;
    o.m_ucPrevious = VRL_k_ListFirst;
    if (pool->m_ucActiveHead < VRL_k_ObjectCount) pool->m_astObjects[pool->m_ucActiveHead].m_ucPrevious = index;
    pool->m_ucActiveHead = index;
    // Needed before a mesh is made, as vrlmesh_Create uses the index as its callback key.
    o.m_ucIndex = index;
    return index;
}

// Meant for entries on the active list: one without a valid previous index is taken for the active
// head. Removing 1 from 2, 1, 0 makes 2 and 0 point to each other.
void vrlpool_Unlink(VRL_st_Pool* pool, uint8_t index) {
    VRL_st_SoftObject& o = pool->m_astObjects[index];
    if (o.m_ucPrevious < VRL_k_ObjectCount) pool->m_astObjects[o.m_ucPrevious].m_ucNext = o.m_ucNext;
    else pool->m_ucActiveHead = o.m_ucNext;
    if (o.m_ucNext < VRL_k_ObjectCount) pool->m_astObjects[o.m_ucNext].m_ucPrevious = o.m_ucPrevious;
}

// The entry goes to the front, so the last one released is the first reused. It must be unlinked
// beforehand, since both of its indices are overwritten.
void vrlpool_PushFree(VRL_st_Pool* pool, uint8_t index) {
    VRL_st_SoftObject& o = pool->m_astObjects[index];
    o.m_ucNext = pool->m_ucFreeHead;
    o.m_ucPrevious = VRL_k_ListFirst;
    if (pool->m_ucFreeHead < VRL_k_ObjectCount) pool->m_astObjects[pool->m_ucFreeHead].m_ucPrevious = index;
    pool->m_ucFreeHead = index;
}

// Expects the particle count to be set and the old arrays to be gone, as the pointers are
// overwritten. Damping, iterations and accumulator are reset too, so other values have to be set
// afterwards.
void vrlpool_AllocArrays(VRL_st_SoftObject* o, uint8_t forces, uint8_t slots, uint8_t links) {
    const uint32_t n = o->m_ucParticleCount;
    forces &= 0x0F;
    slots &= 0x0F;
    // Forces take the high four bits and iterations the low four, hence the masks above. Two
    // forces give 0x21, with one iteration.
    o->m_ucIterationsForces = uint8_t((forces << 4) | 1);
    o->m_ucSlotsHalf = uint8_t(slots);
    o->m_ucLinkCount = links;
    o->m_fDamping = 1.0f;
    o->m_pstParticles = static_cast<VRL_st_Particle*>(vrlpool_Zeroed(n * sizeof(VRL_st_Particle)));
    o->m_pstForces = static_cast<VRL_st_Force*>(vrlpool_Zeroed(forces * sizeof(VRL_st_Force)));
    o->m_pucFlags = static_cast<uint8_t*>(vrlpool_Zeroed(n));
    // The slots of one particle lie together, starting at its index times slots; 12 particles with
    // 2 slots need 24 constraints.
    o->m_pstConstraints = static_cast<VRL_st_Constraint*>(vrlpool_Zeroed(n * slots * sizeof(VRL_st_Constraint)));
    o->m_puwLinks = static_cast<uint16_t*>(vrlpool_Zeroed(links * sizeof(uint16_t)));
    // 0 names the first link of the table: an unused slot holds none.
    for (uint32_t i = 0; i < links; ++i) o->m_puwLinks[i] = VRL_k_NoLink;
    o->m_fStepLength = VRL_k_StepLength;
    o->m_fAccumulator = 0.0f;
}

// The arrays and the links, not the mesh.
void vrlpool_FreeArrays(VRL_st_Pool* pool, VRL_st_SoftObject* o) {
    vrlpool_Free(o->m_pstParticles);
    vrlpool_Free(o->m_pstForces);
    vrlpool_Free(o->m_pucFlags);
    vrlpool_Free(o->m_pstConstraints);
    // The link records live in the pool, so they are freed one by one while the array that names
    // them still exists.
    if (o->m_puwLinks) {
        for (uint32_t i = 0; i < o->m_ucLinkCount; ++i) {
            const uint16_t link = o->m_puwLinks[i];
            if (pool && link < pool->m_uwLinkCount) VRL_fn_vFreeLink(&pool->m_astLinks[link]);
        }
    }
    vrlpool_Free(o->m_puwLinks);
    // A builder's actor link need not be listed (an object made without link slots).
    if (pool && o->m_wActorLink >= 0 && o->m_wActorLink < int16_t(pool->m_uwLinkCount))
        VRL_fn_vFreeLink(&pool->m_astLinks[o->m_wActorLink]);
    o->m_wActorLink = -1;
}

bool vrlpool_Active(const VRL_st_Pool* pool, const VRL_st_SoftObject* o) {
    // The guard ends the walk after VRL_k_ObjectCount steps, even if damaged indices form a ring.
    // The other walks over this list do the same.
    for (uint8_t i = pool->m_ucActiveHead, guard = 0; i < VRL_k_ObjectCount && guard < VRL_k_ObjectCount;
         i = pool->m_astObjects[i].m_ucNext, ++guard)
        if (&pool->m_astObjects[i] == o) return true;
    return false;
}

}  // namespace

// ---- The pool ---------------------------------------------------------------------------------

VRL_st_Pool* VRL_fn_pstNewPool() {
    auto* pool = static_cast<VRL_st_Pool*>(vrlpool_Zeroed(sizeof(VRL_st_Pool)));
    vrlpool_ChainFree(pool);
    return pool;
}

void VRL_fn_vFreePool(VRL_st_Pool* pool) {
    if (!pool) return;
    // VRL_fn_vReleaseAll works on the global pool, so this pool takes its place for the call.
    // Afterwards the earlier one returns, or null if it was the pool being freed.
    VRL_st_Pool* saved = VRL_g_pstPool;
    VRL_g_pstPool = pool;
    VRL_fn_vReleaseAll();
    VRL_g_pstPool = saved == pool ? nullptr : saved;
    MEM_fn_vFree(pool);
}

void VRL_fn_vInitPool() {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool) return;
    // Nothing is released here: arrays and meshes still held by objects would be lost with the
    // lists, so VRL_fn_vResetPool calls VRL_fn_vReleaseAll first.
    std::memset(static_cast<void*>(pool->m_astLinks), 0, sizeof(pool->m_astLinks));
    pool->m_uwLinkCount = 0;
    vrlpool_ChainFree(pool);
}

void VRL_fn_vClearObjects() {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool) return;
    // Wipes the entries without freeing what they point to, so they have to be released
    // beforehand. The link table is left as it is.
    std::memset(static_cast<void*>(pool->m_astObjects), 0, sizeof(pool->m_astObjects));
    vrlpool_ChainFree(pool);
}

uint8_t VRL_fn_ucNewSoftObject(VRL_st_Pool* pool, uint8_t columns, uint8_t rows, uint8_t forces, uint8_t slots,
                               uint8_t links, GFX_st_Visual* owner) {
    if (!pool) return VRL_k_ListEnd;
    // The particle count and the constraints' targets are bytes: a larger
    // grid would be given arrays too small for it. A grid of no rows would
    // hold arrays that its release, which frees only objects with
    // particles, never gives back.
    const uint32_t particles = uint32_t(columns) * rows;
    // The product is taken in 32 bits, so 20 x 20 is seen as 400 and not as the 144 a byte would
    // keep. Zero columns are allowed and give an entry without arrays. Refusing before an entry is
    // taken leaves nothing to put back.
    if (columns && (particles == 0 || particles > VRL_k_MaxParticles)) {
        DBG_fn_vError("VRL: a soft object of %u x %u particles is refused (at most %u)\n", unsigned(rows),
                      unsigned(columns), unsigned(VRL_k_MaxParticles));
        return VRL_k_ListEnd;
    }
    const uint8_t index = vrlpool_TakeEntry(pool);
    if (index == VRL_k_ListEnd) return index;
    VRL_st_SoftObject* o = &pool->m_astObjects[index];
    // Has to be set before the mesh is made, because creating it attaches the model to the owner.
    o->m_pstOwner = owner;
    if (columns) VRL_fn_vInitSoftObject(o, columns, rows, forces, slots, links);
    o->m_ucIndex = index;
    return index;
}

uint8_t VRL_fn_ucNewOwnedSoftObject(VRL_st_Pool* pool, GFX_st_Visual* owner) {
    // Bit 7 marks failure. Valid entries are 0 to 127, and 254 already has the bit, so the result
    // is still 254.
    if (!pool) return 0x80 | VRL_k_ListEnd;
    const uint8_t index = vrlpool_TakeEntry(pool);
    if (index == VRL_k_ListEnd) return 0x80 | index;
    pool->m_astObjects[index].m_pstOwner = owner;
    return index;
}

void VRL_fn_vInitSoftObject(VRL_st_SoftObject* o, uint8_t columns, uint8_t rows, uint8_t forces, uint8_t slots,
                            uint8_t links) {
    // The size comes first, since both the arrays and the mesh are measured by it. The product is
    // cut to a byte here, so the caller has to keep it in range.
    o->m_ucRows = rows;
    o->m_ucColumns = columns;
    o->m_ucParticleCount = uint8_t(uint32_t(rows) * columns);
    o->m_wActorLink = -1;
    vrlpool_AllocArrays(o, forces, slots, links);
    VRL_fn_vCreateMesh(o);
}

void VRL_fn_vReinitSoftObject(VRL_st_SoftObject* o, uint8_t forces, uint8_t slots, uint8_t links) {
    // The links stay: the creator's skeleton links keep working, and the
    // actor link is refilled by the builder. A link that no longer has a
    // slot is freed.
    const int16_t actorLink = o->m_wActorLink;
    VRL_st_Pool* pool = VRL_g_pstPool;
    uint16_t* oldLinks = o->m_puwLinks;
    const uint8_t oldCount = o->m_ucLinkCount;
    // The old list is held aside because vrlpool_AllocArrays overwrites the field.
    o->m_puwLinks = nullptr;
    vrlpool_Free(o->m_pstParticles);
    vrlpool_Free(o->m_pstForces);
    vrlpool_Free(o->m_pucFlags);
    vrlpool_Free(o->m_pstConstraints);
    o->m_ucParticleCount = uint8_t(uint32_t(o->m_ucRows) * o->m_ucColumns);
    vrlpool_AllocArrays(o, forces, slots, links);
    for (uint32_t i = 0; oldLinks && i < oldCount; ++i) {
        // Going from {5, 9, 12} to one slot keeps 5 and frees 9 and 12. An actor link that loses
        // its slot is spared, as m_wActorLink still names it.
        if (i < links) o->m_puwLinks[i] = oldLinks[i];
        else if (pool && oldLinks[i] < pool->m_uwLinkCount && int16_t(oldLinks[i]) != actorLink)
            VRL_fn_vFreeLink(&pool->m_astLinks[oldLinks[i]]);
    }
    if (oldLinks) MEM_fn_vFree(oldLinks);
    o->m_wActorLink = actorLink;
}

void VRL_fn_vFreeSoftObject(VRL_st_SoftObject* o) {
    if (!o) return;
    vrlpool_FreeArrays(VRL_g_pstPool, o);
    VRL_fn_vReleaseMesh(o);
    // A count of 0 marks the entry as empty for the builders, vrlpool_InUse and
    // VRL_fn_vReleaseSoftObject. The entry itself stays on its list.
    o->m_ucParticleCount = 0;
}

void VRL_fn_vReleaseSoftObject(uint8_t index) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool || index >= VRL_k_ObjectCount) return;
    VRL_st_SoftObject* o = &pool->m_astObjects[index];
    // An entry already released stops here, so it is not put on the free list twice.
    if (!o->m_ucParticleCount || !vrlpool_Active(pool, o)) return;
    VRL_fn_vFreeSoftObject(o);
    vrlpool_Unlink(pool, index);
    vrlpool_PushFree(pool, index);
}

void VRL_fn_vReleaseAll() {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool) return;
    for (uint8_t i = pool->m_ucActiveHead, guard = 0; i < VRL_k_ObjectCount && guard < VRL_k_ObjectCount;
         i = pool->m_astObjects[i].m_ucNext, ++guard) {
        VRL_st_SoftObject* o = &pool->m_astObjects[i];
        // Leaves m_ucNext alone, so the walk can go on from the emptied entry.
        VRL_fn_vFreeSoftObject(o);
        o->m_ucRebuild = 1;
    }
}

void VRL_fn_vResetPool() {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool) return;
    // The step in flight may still read the link actors.
    PHY_st_Scene* scene = PHY_g_pstScene;
    if (PHY_g_pstCommandQueue && PHY_g_pstCommandQueue->m_ucRecord && scene && scene->m_ucFetchPending) {
        // The call is told to block, so the step has ended before the links are freed. The pending
        // flag is cleared next, as the results have now been collected.
        if (scene->m_poScene) scene->m_poScene->fetchResults(NX_RIGID_BODY_FINISHED, true, nullptr);
        scene->m_ucFetchPending = 0;
        PHY_fn_vEndRecording();
    }
    // Objects not built yet hold their arrays and meshes too: the free list
    // that follows would lose them.
    VRL_fn_vReleaseAll();
    VRL_fn_vInitPool();
}

void VRL_fn_vUpdateAll(float frameTime) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool) return;
    // Runs on the first update after the lists were reset, for the objects active at that moment.
    // VRL_fn_vBuildSheet passes single rows on to the rope builder.
    if (!pool->m_ucBuilt) {
        pool->m_ucBuilt = 1;
        for (uint8_t i = pool->m_ucActiveHead, guard = 0; i < VRL_k_ObjectCount && guard < VRL_k_ObjectCount;
             i = pool->m_astObjects[i].m_ucNext, ++guard)
            if (!pool->m_astObjects[i].m_ucPlaced) VRL_fn_vBuildSheet(&pool->m_astObjects[i]);
    }
    // The next index is read after the step, so a step must not release its own object, or the
    // walk would go on into the free list.
    for (uint8_t i = pool->m_ucActiveHead, guard = 0; i < VRL_k_ObjectCount && guard < VRL_k_ObjectCount;
         i = pool->m_astObjects[i].m_ucNext, ++guard)
        VRL_fn_vStepSoftObject(&pool->m_astObjects[i], frameTime);
}

bool VRL_fn_bHasSoftObject(const GFX_st_Visual* owner) {
    const VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool) return false;
    // Compares pointers alone, so null finds an active object without an owner. Entries emptied by
    // VRL_fn_vReleaseAll still count, as they keep their owner.
    for (uint8_t i = pool->m_ucActiveHead, guard = 0; i < VRL_k_ObjectCount && guard < VRL_k_ObjectCount;
         i = pool->m_astObjects[i].m_ucNext, ++guard)
        if (pool->m_astObjects[i].m_pstOwner == owner) return true;
    return false;
}

// Reads four floats, three bytes and six floats, 43 bytes in all. They go into locals and are
// checked once, so a short description leaves the object unchanged. The arrays are resized later,
// by the builder.
bool VRL_fn_bReadDescription(VRL_st_SoftObject* o, ByteReader& r) {
    float spacing[4];
    for (float& f : spacing) f = r.f32();
    // Separate declarators are evaluated from left to right, which fixes the order in the data.
    const uint8_t rows = r.u8(), columns = r.u8(), pinning = r.u8();
    float vectors[6];
    for (float& f : vectors) f = r.f32();
    if (!r.ok()) {
        DBG_fn_vError("VRL: a soft-object description ends early; it is not read\n");
        return false;
    }
    o->m_fRowSpacing = spacing[0];
    o->m_fColumnSpacing = spacing[1];
    o->m_afDescription[0] = spacing[2];
    o->m_afDescription[1] = spacing[3];
    o->m_ucRows = rows;
    o->m_ucColumns = columns;
    o->m_ucPinning = pinning;
    o->m_stLow = MATH_st_Vector{vectors[0], vectors[1], vectors[2]};
    o->m_stHigh = MATH_st_Vector{vectors[3], vectors[4], vectors[5]};
    return true;
}

void VRL_fn_vSetUserValue(VRL_st_SoftObject* o, void* user) { o->m_pvUser = user; }
void* VRL_fn_lGetUserValue(const VRL_st_SoftObject* o) { return o->m_pvUser; }

uint8_t VRL_fn_ucAllocSoftObject(uint8_t columns, uint8_t rows, uint8_t forces, uint8_t slots, uint8_t iterations) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool || !columns) return VRL_k_ListEnd;
    const uint8_t index = VRL_fn_ucNewSoftObject(pool, columns, rows, forces, slots, 2, nullptr);
    if (index >= VRL_k_ObjectCount) return VRL_k_ListEnd;
    VRL_st_SoftObject& o = pool->m_astObjects[index];
    // Replaces the single iteration set by vrlpool_AllocArrays and keeps the force count: 0x21
    // with 4 iterations becomes 0x24. Counts above 15 lose their high bits.
    o.m_ucIterationsForces = uint8_t((o.m_ucIterationsForces & 0xF0) | (iterations & 0x0F));
    // Keeps the build pass away from the object; a build would replace the arrays and set the
    // iterations back to 1.
    o.m_ucPlaced = 1;
    return index;
}

namespace {

VRL_st_SoftObject* vrlpool_InUse(uint8_t entry) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool || entry >= VRL_k_ObjectCount) return nullptr;
    VRL_st_SoftObject* o = &pool->m_astObjects[entry];
    // Both tests are needed, because an entry can be active and empty, as after
    // VRL_fn_vReleaseAll.
    return o->m_ucParticleCount && vrlpool_Active(pool, o) ? o : nullptr;
}

}  // namespace

uint32_t VRL_fn_ulAddSolverRecord(uint8_t entry, OBJ_cl_GameObject* object, uint8_t particles) {
    VRL_st_SoftObject* o = vrlpool_InUse(entry);
    if (!o) return VRL_k_NoLink;
    VRL_st_Pool* pool = VRL_g_pstPool;
    // An object has one actor link at a time; further requests get a link from
    // VRL_fn_uwNewInertLink instead.
    if (o->m_wActorLink >= 0) return VRL_fn_uwNewInertLink(pool, entry);
    // The count is cut to what the object has: 20 asked of an object with 12 particles gives 12.
    const uint16_t link = VRL_fn_uwNewActorLink(pool, entry, object, particles < o->m_ucParticleCount ? particles : o->m_ucParticleCount);
    // The link is not listed in m_puwLinks here; vrlpool_FreeArrays finds it through this field.
    if (link != VRL_k_NoLink) o->m_wActorLink = int16_t(link);
    return link;
}

uint32_t VRL_fn_ulRegisterBoneChain(uint8_t entry, OBJ_cl_GameObject* object, uint8_t particles) {
    if (!vrlpool_InUse(entry)) return VRL_k_NoLink;
    return VRL_fn_uwNewBoneLink(VRL_g_pstPool, entry, object, particles);
}

VRL_st_SoftObject* VRL_fn_pstGetSoftObject(uint8_t index) {
    if (!VRL_g_pstPool || index >= VRL_k_ObjectCount) return nullptr;
    // The entry may be free or empty, which is why the device callbacks test its mesh.
    return &VRL_g_pstPool->m_astObjects[index];
}

// ---- Relocation ------------------------------------------------------------------------------

void VRL_fn_vRelocatePool(VRL_st_Pool* pool) {
    if (!pool || !MEM_fn_bBeginRelocation(pool)) return;
    for (uint8_t i = pool->m_ucActiveHead, guard = 0; i < VRL_k_ObjectCount && guard < VRL_k_ObjectCount;
         i = pool->m_astObjects[i].m_ucNext, ++guard)
        VRL_fn_vRelocateSoftObject(&pool->m_astObjects[i]);
    // Objects and links are stored inside the pool block and move with it, so just the pointers
    // they hold are translated.
    for (uint32_t i = 0; i < pool->m_uwLinkCount && i < VRL_k_LinkCount; ++i) VRL_fn_vRelocateLink(&pool->m_astLinks[i]);
}

void VRL_fn_vRelocateSoftObject(VRL_st_SoftObject* o) {
    MEM_fn_vRelocate(o->m_pstForces);
    MEM_fn_vRelocate(o->m_pstConstraints);
    MEM_fn_vRelocate(o->m_pucFlags);
    MEM_fn_vRelocate(o->m_pstParticles);
    MEM_fn_vRelocate(o->m_puwLinks);
    MEM_fn_vRelocate(o->m_pvUser);
    MEM_fn_vRelocate(o->m_pstOwner);
    MEM_fn_vRelocate(o->m_pstModel);
    MEM_fn_vRelocate(o->m_pstMesh);
    MEM_fn_vRelocate(o->m_pstOwnerModel);
    // The owner's transform lies inside its game object's block.
    MEM_fn_vRelocate(o->m_pvOwnerTransform);
    // The model and the mesh are the object's own: their steps run once per
    // compaction, whoever reaches them first.
    const VRL_st_MeshServices& s = VRL_g_stMeshServices;
    // Comes after the translation above, so the model and the mesh are reached at their new
    // addresses.
    if (MEM_fn_bShouldFollow(o->m_pstModel)) s.m_pfnRelocateModel(o->m_pstModel);
    if (MEM_fn_bShouldFollow(o->m_pstMesh)) s.m_pfnRelocateMesh(o->m_pstMesh);
}

void VRL_fn_vRelocateLink(VRL_st_Link* link) {
    switch (link->m_ucKind) {
    case VRL_k_LinkSkeleton:
        MEM_fn_vRelocate(link->m_pvTarget);
        MEM_fn_vRelocate(link->m_pucBones);
        MEM_fn_vRelocate(link->m_pucLinkedParticles);
        break;
    case VRL_k_LinkActors: {
        // The actor records live in the scene's pool, which moves on its own
        // relocation step: each is translated here.
        MEM_fn_vRelocate(link->m_pvTarget);
        MEM_fn_vRelocate(link->m_ppstShapes);
        // Read after the translation, since the array of records may have moved as well. The
        // records and shapes it names are then translated one by one; a null array is skipped.
        auto** actors = static_cast<PHY_st_ActorRecord**>(link->m_pvTarget);
        for (uint32_t i = 0; actors && i < link->m_ucActorCount; ++i) {
            MEM_fn_vRelocate(actors[i]);
            if (link->m_ppstShapes) MEM_fn_vRelocate(link->m_ppstShapes[i]);
        }
        break;
    }
    default: break;
    }
}
