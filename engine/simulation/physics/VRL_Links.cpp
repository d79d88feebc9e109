/*
 * Ties the particles of a soft object to the rest of the engine through a pool's table of links,
 * either to the bones of a game object or to small sphere actors in the physics scene. A link is
 * appended, filled in for its kind and later freed in place, so the indices of the others never
 * shift. Before a step, particles are pinned to bones and actor positions are read into particles;
 * after it, bones are turned along the particles and the actors are put back on them. Both step
 * calls work on the global pool.
 */
#include "engine/simulation/physics/detail/VRL_Links.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/simulation/physics/detail/PHY_Actor.h"
#include "engine/simulation/physics/detail/PHY_Bodies.h"
#include "engine/simulation/physics/detail/PHY_CommandQueue.h"
#include "engine/simulation/physics/detail/PHY_Scene.h"
#include "engine/simulation/physics/detail/PHY_ShapeInstance.h"

namespace {

constexpr float kVrlLinkSphereRadius = 0.1f;
// Equals the volume of a sphere of radius 0.1 (4/3 * pi * 0.001 = 0.00418879) times a density of
// 10, so it has to change together with the radius.
constexpr float kVrlLinkSphereMass = 0.0418879f;

// A new link at the end of the table, its index written into the object's
// first unused link slot; VRL_k_NoLink when the table is full.
uint16_t vrllink_Append(VRL_st_Pool* pool, uint8_t object) {
    if (!pool) return VRL_k_NoLink;
    if (pool->m_uwLinkCount >= VRL_k_LinkCount) {
        DBG_fn_vError("VRL: the link table is full (%u links); soft object %u goes on without its link\n",
                      unsigned(VRL_k_LinkCount), unsigned(object));
        return VRL_k_NoLink;
    }
    const uint16_t index = pool->m_uwLinkCount++;
    VRL_st_Link* link = &pool->m_astLinks[index];
    // Clears pointers and counts left in the entry; the caller sets the kind afterwards.
    std::memset(static_cast<void*>(link), 0, sizeof(*link));
    link->m_ucObject = object;
    if (object < VRL_k_ObjectCount) {
        VRL_st_SoftObject& o = pool->m_astObjects[object];
        // If the object has no unused slot, the link still exists in the table and its index is
        // still returned, but the step loops over the object's slots won't reach it.
        for (uint32_t i = 0; o.m_puwLinks && i < o.m_ucLinkCount; ++i)
            if (o.m_puwLinks[i] == VRL_k_NoLink) {
                o.m_puwLinks[i] = index;
                break;
            }
    }
    return index;
}

// Whether a record still lies in the current scene's pool: once the scene
// is released (the engine's stop releases physics before the Verlet pool)
// its records and actors are gone with it and are only forgotten.
bool vrllink_InPool(const PHY_st_Pool* pool, const void* record) {
    return record && pool && PHY_fn_uwPoolIndex(pool, record) != PHY_k_PoolNone;
}

// The link table's actors go back to the scene's pool even when the
// creator's user value (their owner) is null.
void vrllink_ReleaseActor(PHY_st_ActorRecord* record) {
    if (!PHY_g_pstScene || !vrllink_InPool(PHY_g_pstScene->m_pstActorPool, record)) return;
    if (record->m_poOwner) {
        PHY_fn_vReleaseActor(record);
        return;
    }
    // Without an owner the two halves of the release are done here: the engine actor's release is
    // queued, then the record goes back to its pool.
    PHY_fn_vQueueActorRelease(record);
    if (PHY_g_pstScene && PHY_g_pstScene->m_pstActorPool) PHY_fn_vReturnPoolEntry(PHY_g_pstScene->m_pstActorPool, record);
}

// The object's actor link is named by m_wActorLink, apart from its slot list. A negative or
// out-of-range index, or an entry of another kind such as a freed one, gives null.
const VRL_st_Link* vrllink_ActorLink(const VRL_st_SoftObject* o) {
    const VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool || o->m_wActorLink < 0 || o->m_wActorLink >= int16_t(pool->m_uwLinkCount)) return nullptr;
    const VRL_st_Link* link = &pool->m_astLinks[o->m_wActorLink];
    return link->m_ucKind == VRL_k_LinkActors ? link : nullptr;
}

// Points into the particle itself, so a write through the result moves the particle even though
// the object is passed as const.
MATH_st_Vector* vrllink_Current(const VRL_st_SoftObject* o, uint32_t particle) {
    return &o->m_pstParticles[particle].m_astHalf[VRL_fn_ucHalf(o)];
}

// Linear blend by one random draw: low 2, high 6 and a draw of 0.25 give 3. Equal bounds give that
// bound whatever is drawn.
float vrllink_Between(float low, float high) { return low + (high - low) * MATH_fn_fTakeRandom(); }

// Kind 1 before the step: each pinned particle at its bone's world position.
void vrllink_PinToBones(VRL_st_SoftObject* o, const VRL_st_Link* link) {
    auto* object = static_cast<OBJ_cl_GameObject*>(link->m_pvTarget);
    if (!object || !link->m_pucLinkedParticles || !link->m_pucBones) return;
    MATH_st_Matrix world;
    PHY_fn_vGetObjectMatrix(object, &world);
    // Entry k pairs a particle with a bone, so both arrays must hold at least m_ucPinnedCount
    // entries.
    for (uint32_t k = 0; k < link->m_ucPinnedCount; ++k) {
        const uint8_t particle = link->m_pucLinkedParticles[k];
        if (particle >= o->m_ucParticleCount) continue;
        MATH_st_Matrix pose, bone;
        PHY_fn_vGetBoneMatrix(object, link->m_pucBones[k], false, &pose);
        MATH_fn_vMulMatrixAffine(&bone, &pose, &world);
        // Both halves get the same position, so the pinned particle sits on the bone whichever
        // half is current, and no motion is left in the difference between them.
        o->m_pstParticles[particle].m_astHalf[0] = o->m_pstParticles[particle].m_astHalf[1] = bone.T;
    }
}

// Kind 1 after the step: the follower bones along the particles.
void vrllink_BonesFollow(const VRL_st_SoftObject* o, const VRL_st_Link* link, uint8_t boneCount) {
    auto* object = static_cast<OBJ_cl_GameObject*>(link->m_pvTarget);
    if (!object || !link->m_pucBones) return;
    MATH_st_Matrix world;
    PHY_fn_vGetObjectMatrix(object, &world);
    const uint8_t cur = VRL_fn_ucHalf(o);
    // Here the bone array is indexed by particle number, unlike the pinning loop, so the shorter
    // of the two counts ends the walk.
    for (uint32_t j = link->m_ucFirstFollower; j < o->m_ucParticleCount && j < boneCount; ++j) {
        const uint8_t boneIndex = link->m_pucBones[j];
        MATH_st_Matrix pose, bone;
        PHY_fn_vGetBoneMatrix(object, boneIndex, false, &pose);
        MATH_fn_vMulMatrixAffine(&bone, &pose, &world);
        const MATH_st_Vector& here = o->m_pstParticles[j].m_astHalf[cur];
        // A bone points from its particle to the next one. The last particle has no next, so its
        // direction runs to its own other half; if both halves are equal the vector is null and
        // that bone is left alone.
        const MATH_st_Vector& there = j + 1u < o->m_ucParticleCount ? o->m_pstParticles[j + 1].m_astHalf[cur]
                                                                    : o->m_pstParticles[j].m_astHalf[cur ^ 1];
        MATH_st_Vector x{there.x - here.x, there.y - here.y, there.z - here.z};
        if (MATH_fn_bIsNullVector(&x)) continue;   // no direction: the bone stays as it was
        MATH_fn_vNormalize(&x, &x);
        MATH_st_Vector z, y;
        MATH_fn_vCrossProduct(&z, &x, &bone.Y);
        // The bone's old Y lies along the new X, so it can't give a perpendicular; the old Z is
        // used instead. With x = (0,1,0), Y = (0,1,0) and Z = (0,0,1), the first product is null
        // and the second route keeps z at (0,0,1).
        if (MATH_fn_bIsNullVector(&z)) {
            MATH_fn_vCrossProduct(&y, &bone.Z, &x);
            MATH_fn_vNormalize(&y, &y);
            MATH_fn_vCrossProduct(&z, &x, &y);
        } else {
            MATH_fn_vNormalize(&z, &z);
            MATH_fn_vCrossProduct(&y, &z, &x);
        }
        // The new axes are of unit length and at right angles, so any scale held in the old axes
        // is dropped.
        bone.X = x;
        bone.Y = y;
        bone.Z = z;
        bone.T = here;
        PHY_fn_vSetBoneWorldMatrix(object, boneIndex, &bone);
    }
}

}  // namespace

// The bone indices start as zeros, so the caller fills m_pucBones through the returned index. A
// null pool or a full table gives VRL_k_NoLink.
uint16_t VRL_fn_uwNewBoneLink(VRL_st_Pool* pool, uint8_t object, void* target, uint8_t bones) {
    const uint16_t index = vrllink_Append(pool, object);
    if (index != VRL_k_NoLink) VRL_fn_vInitBoneLink(&pool->m_astLinks[index], target, bones);
    return index;
}

uint16_t VRL_fn_uwNewActorLink(VRL_st_Pool* pool, uint8_t object, void* target, uint8_t actors, uint16_t refill) {
    if (!pool) return VRL_k_NoLink;
    uint16_t index = refill;
    // A refill index inside the table rebuilds that entry in place; anything else appends. With 5
    // links, refill 3 reuses entry 3 and refill 5 makes a new entry 5. Reuse writes no slot in the
    // object, as the index is unchanged.
    if (index < pool->m_uwLinkCount) {
        // Must come before the init below, which overwrites the array pointers and would lose the
        // old arrays and actors.
        VRL_fn_vFreeLink(&pool->m_astLinks[index]);
        pool->m_astLinks[index].m_ucObject = object;
    } else {
        index = vrllink_Append(pool, object);
        if (index == VRL_k_NoLink) return index;
    }
    VRL_fn_vInitActorLink(&pool->m_astLinks[index], target, actors);
    return index;
}

// Takes up an index but owns nothing: the step functions match other kinds and pass over it.
uint16_t VRL_fn_uwNewInertLink(VRL_st_Pool* pool, uint8_t object) {
    const uint16_t index = vrllink_Append(pool, object);
    if (index != VRL_k_NoLink) pool->m_astLinks[index].m_ucKind = VRL_k_LinkInert;
    return index;
}

// Expects a cleared or freed entry, since old arrays are not released here. The target object is
// borrowed, while the two arrays belong to the link.
void VRL_fn_vInitBoneLink(VRL_st_Link* link, void* target, uint8_t bones) {
    link->m_ucKind = VRL_k_LinkSkeleton;
    link->m_ucActorCount = bones;   // the bone array's length, for the follower bones
    link->m_pvTarget = target;
    // By default particle 0 alone is pinned, to the bone in entry 0. Pinning more needs a longer
    // particle array too.
    link->m_ucPinnedCount = 1;
    link->m_pucLinkedParticles = static_cast<uint8_t*>(MEM_fn_pvAlloc(1));
    link->m_pucLinkedParticles[0] = 0;
    link->m_pucBones = nullptr;
    // With no bones the array stays null, which makes both the pinning and the follower pass
    // return early.
    if (bones) {
        link->m_pucBones = static_cast<uint8_t*>(MEM_fn_pvAlloc(bones));
        std::memset(link->m_pucBones, 0, bones);
    }
}

void VRL_fn_vInitActorLink(VRL_st_Link* link, void* target, uint8_t count) {
    link->m_ucKind = VRL_k_LinkActors;
    link->m_ucActorCount = count;
    // A count of 0 still allocates room for one pointer, so the request is never for zero bytes.
    auto** actors = static_cast<PHY_st_ActorRecord**>(MEM_fn_pvAlloc(count ? count * sizeof(void*) : sizeof(void*)));
    auto** shapes = static_cast<PHY_st_ShapeInstance**>(MEM_fn_pvAlloc(count ? count * sizeof(void*) : sizeof(void*)));
    // Entries stay null when the pool runs out part way, and the later loops walk the full
    // m_ucActorCount, relying on null to skip them.
    std::memset(actors, 0, count * sizeof(void*));
    std::memset(shapes, 0, count * sizeof(void*));
    // For this kind m_pvTarget holds the actor array; the target passed in becomes the owner of
    // the records instead.
    link->m_pvTarget = actors;
    link->m_ppstShapes = shapes;
    uint32_t made = 0;
    for (; made < count; ++made) {
        PHY_st_ActorRecord* record = PHY_fn_pNewBodyActor(nullptr);
        if (!record) break;
        actors[made] = record;
        if (record->m_poActor) {
            const MATH_st_Vector unit{1.0f, 1.0f, 1.0f};
            PHY_fn_vQueueScaledActorVector(record, kVrlLinkSphereMass, &unit);
        }
        record->m_poOwner = static_cast<OBJ_cl_GameObject*>(target);
        PHY_st_ShapeInstance* shape = PHY_fn_pTakeShapeInstance();
        // Stored before the sphere is created, so the instance can go back to its pool on freeing
        // even if creation fails.
        shapes[made] = shape;
        if (shape &&
            PHY_fn_poCreateSphereInstance(nullptr, record, kVrlLinkSphereRadius, shape,
                                          static_cast<OBJ_cl_GameObject*>(target), nullptr)) {
            const PHY_tdul_Word words[5] = {PHY_fn_ulWordOfPointer(shape), 0, 1, 0, 4};
            PHY_fn_vPushCommand(PHY_g_pstCommandQueue, 12, words, sizeof(words));
        }
        // The body is made kinematic; the particle's actor is pushed around.
        PHY_fn_vQueueActorKinematic(record, false);
    }
    if (made < count)
        DBG_fn_vError("VRL: the physics actor pool ran out: %u of %u particles have an actor\n", unsigned(made),
                      unsigned(count));
}

// The kind decides what m_pvTarget means: a skeleton link's target is a game object and is not
// freed, an actor link's is an array the link owns. The entry stays in the table, and freeing it
// again releases nothing more.
void VRL_fn_vFreeLink(VRL_st_Link* link) {
    switch (link->m_ucKind) {
    case VRL_k_LinkSkeleton:
        if (link->m_pucBones) MEM_fn_vFree(link->m_pucBones);
        if (link->m_pucLinkedParticles) MEM_fn_vFree(link->m_pucLinkedParticles);
        link->m_pucBones = nullptr;
        link->m_pucLinkedParticles = nullptr;
        link->m_ucActorCount = 0;
        break;
    case VRL_k_LinkActors: {
        auto** actors = static_cast<PHY_st_ActorRecord**>(link->m_pvTarget);
        for (uint32_t i = 0; actors && i < link->m_ucActorCount; ++i) {
            // The actor first: its shapes go with it, so the instance only
            // goes back to its pool.
            vrllink_ReleaseActor(actors[i]);
            if (link->m_ppstShapes && PHY_g_pstScene &&
                vrllink_InPool(PHY_g_pstScene->m_pstShapeInstancePool, link->m_ppstShapes[i]))
                PHY_fn_vReturnShapeInstance(link->m_ppstShapes[i]);
        }
        if (actors) MEM_fn_vFree(actors);
        if (link->m_ppstShapes) MEM_fn_vFree(link->m_ppstShapes);
        link->m_pvTarget = nullptr;
        link->m_ppstShapes = nullptr;
        link->m_ucActorCount = 0;
        break;
    }
    default: break;
    }
    link->m_ucKind = VRL_k_LinkFree;
}

// Moves the actors onto the current particle positions with velocity and force set to zero, so
// nothing from the last scene step carries over. Links of another kind are ignored.
void VRL_fn_vPlaceLinkActors(const VRL_st_SoftObject* o, VRL_st_Link* link) {
    if (!o->m_pstParticles || link->m_ucKind != VRL_k_LinkActors) return;
    auto** actors = static_cast<PHY_st_ActorRecord**>(link->m_pvTarget);
    const MATH_st_Vector zero{0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; actors && i < link->m_ucActorCount && i < o->m_ucParticleCount; ++i) {
        PHY_st_ActorRecord* record = actors[i];
        if (!PHY_g_pstScene || !vrllink_InPool(PHY_g_pstScene->m_pstActorPool, record) || !record->m_poActor) continue;
        PHY_fn_vQueueActorPosition(record, vrllink_Current(o, i));
        PHY_fn_vQueueActorLinearVelocity(record, &zero);
        PHY_fn_vQueueActorForce(record, &zero);
    }
}

void VRL_fn_vLinksBeforeStep(VRL_st_SoftObject* o) {
    if (VRL_st_Pool* pool = VRL_g_pstPool; pool && o->m_puwLinks && o->m_pstParticles) {
        for (uint32_t i = 0; i < o->m_ucLinkCount; ++i) {
            const uint16_t index = o->m_puwLinks[i];
            if (index < pool->m_uwLinkCount && pool->m_astLinks[index].m_ucKind == VRL_k_LinkSkeleton)
                vrllink_PinToBones(o, &pool->m_astLinks[index]);
        }
    }
    const VRL_st_Link* link = vrllink_ActorLink(o);
    if (!link || !o->m_pstParticles) return;
    auto** actors = static_cast<PHY_st_ActorRecord**>(link->m_pvTarget);
    for (uint32_t i = 0; actors && i < link->m_ucActorCount && i < o->m_ucParticleCount; ++i) {
        PHY_st_ActorRecord* record = actors[i];
        // Particles past an exhausted actor pool have none: they are skipped.
        if (!PHY_g_pstScene || !vrllink_InPool(PHY_g_pstScene->m_pstActorPool, record) || !record->m_poActor) continue;
        // Takes over where the physics scene moved the actor. Just the current half is written, so
        // the shift also shows in the difference between the halves. Pinned particles keep their
        // own position.
        if (!(o->m_pucFlags[i] & VRL_k_ParticlePinned) && record->m_poActor->isDynamic())
            PHY_fn_vGetActorWorldPosition(record, vrllink_Current(o, i));
        // Each axis gets its own draw, and the braces fix the order x, y, z. An actor that passes
        // the check above uses three draws, even for a pinned particle.
        const MATH_st_Vector force{vrllink_Between(o->m_stLow.x, o->m_stHigh.x),
                                   vrllink_Between(o->m_stLow.y, o->m_stHigh.y),
                                   vrllink_Between(o->m_stLow.z, o->m_stHigh.z)};
        PHY_fn_vQueueActorForce(record, &force);
    }
}

void VRL_fn_vLinksAfterStep(VRL_st_SoftObject* o) {
    VRL_st_Pool* pool = VRL_g_pstPool;
    if (!pool || !o->m_pstParticles) return;
    for (uint32_t i = 0; o->m_puwLinks && i < o->m_ucLinkCount; ++i) {
        const uint16_t index = o->m_puwLinks[i];
        if (index < pool->m_uwLinkCount && pool->m_astLinks[index].m_ucKind == VRL_k_LinkSkeleton)
            vrllink_BonesFollow(o, &pool->m_astLinks[index], pool->m_astLinks[index].m_ucActorCount);
    }
    // A negative index means there is no actor link. The kind isn't tested here because the call
    // below does it.
    if (o->m_wActorLink < 0 || o->m_wActorLink >= int16_t(pool->m_uwLinkCount)) return;
    VRL_fn_vPlaceLinkActors(o, &pool->m_astLinks[o->m_wActorLink]);
}
