/*
 * Runs a tree of particle systems, in which each instance owns a pool of particle slots, a bit
 * array of used slots and child components for its model's entries. PAR_fn_vUpdateSystem takes the
 * frame's matrix, time and step, brings the children in line with the model, updates them, emits,
 * then advances the live particles. Reset allocates the slots at the first emission, and an update
 * that finds nothing alive frees them. The idle, finished and restarted flags are written on the
 * root of the tree. Child particles may point at a parent's slot, so PAR_fn_vKillAllParticles
 * clears those pointers.
 */
#include "engine/rendering/particles/detail/PAR_SystemInstance.h"

#include <cmath>
#include <cstring>

#include "engine/rendering/materials/MAT.h"
#include "engine/rendering/particles/detail/PAR_DrawRecords.h"
#include "engine/rendering/particles/detail/PAR_EmitShapes.h"
#include "engine/rendering/particles/detail/PAR_Particle.h"
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/rendering/particles/detail/DFX_DustLists.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"

// Raised with relaxed ordering from the emission code, so these give totals but must not be used
// to order access to other data.
std::atomic<uint32_t> PAR_g_ulSpawnCount;
std::atomic<uint32_t> PAR_g_ulBurstCount;
void* PAR_g_pvScriptLight;
MATH_st_Matrix* PAR_g_pstScriptLightMatrix;

namespace {

PAR_cl_ParticleSystemInstance* RootOf(PAR_cl_ParticleSystemInstance* instance) {
    return instance->m_pstRoot ? instance->m_pstRoot : instance;
}

// Recomputes the root's flags from the whole tree. Finished implies idle: it is set only when
// nothing can emit and no particle is alive. A restarted flag left by Reset is removed here as
// well.
void RefreshRootState(PAR_cl_ParticleSystemInstance* instance) {
    PAR_cl_ParticleSystemInstance* root = RootOf(instance);
    root->m_ulStateFlags &= ~(PAR_k_StateIdle | PAR_k_StateFinished | PAR_k_StateRestarted);
    if (PAR_fn_bTreeIsIdle(root)) {
        root->m_ulStateFlags |= PAR_k_StateIdle;
        if (PAR_fn_lCountLiveParticles(root) == 0) root->m_ulStateFlags |= PAR_k_StateFinished;
    }
}

PAR_cl_ParticleSystemInstance* ChildInstance(const PAR_cl_ParticleSystemInstance* instance, uint32_t i) {
    const PAR_st_ParticleComponent* c = instance->m_apstChildren[i];
    return c ? c->m_pstInstance : nullptr;
}

// One bit per slot, 32 to a word: slot 37 is bit 5 of word 1. The caller must have checked that
// m_pulUsedBits is allocated and that the index is below m_lSlotCount.
bool IsUsed(const PAR_cl_ParticleSystemInstance* instance, int32_t i) {
    return (instance->m_pulUsedBits[i >> 5] >> (i & 31)) & 1u;
}
void SetUsed(PAR_cl_ParticleSystemInstance* instance, int32_t i) { instance->m_pulUsedBits[i >> 5] |= 1u << (i & 31); }
void ClearUsed(PAR_cl_ParticleSystemInstance* instance, int32_t i) {
    instance->m_pulUsedBits[i >> 5] &= ~(1u << (i & 31));
}

// Step 8 of the update: the child components follow the model's entries.
void SyncChildEntry(PAR_cl_ParticleSystemInstance* instance, uint32_t i) {
    // Three cases change something: a model without a component creates one under the same root, a
    // different model replaces the old one, and a vanished model deletes the component. The
    // component is a reference into m_apstChildren, so assigning it updates the array.
    PAR_st_SystemModel* childModel = instance->m_pstModel->m_astChildren[i].m_pstModel;
    PAR_st_ParticleComponent*& component = instance->m_apstChildren[i];
    if (childModel && !component) {
        component = PAR_fn_pstNewParticleComponent(RootOf(instance));
        PAR_fn_vSetComponentModel(component, childModel);
    } else if (childModel && component->m_pstModel != childModel) {
        PAR_fn_vSetComponentModel(component, childModel);
    } else if (!childModel && component) {
        PAR_fn_vDeleteParticleComponent(component);
        component = nullptr;
    }
}

void ChildOffset(const PAR_cl_ParticleSystemInstance* instance, uint32_t i, const float* offset, float* out) {
    for (uint32_t k = 0; k < 4; ++k) out[k] = offset ? offset[k] : 0.0f;
    // The emitter offset reaches the child only when its entry asks for it, and only in x, y and
    // z. The fourth value is the caller's, or zero without an offset.
    if (instance->m_pstModel->m_astChildren[i].m_ulFlags & PAR_k_ChildOffsetByEmitter)
        for (uint32_t k = 0; k < 3; ++k) out[k] += instance->m_stEmitterOffset[k];
}

// Fills one slot but touches neither its used bit nor m_lLiveCount. A caller that fills a free
// slot must set the bit and raise the count; one that replaces a living particle must leave both
// as they are.
void Spawn(PAR_cl_ParticleSystemInstance* instance, int32_t index, const float* offset, const MATH_st_Matrix* matrix,
           float time, PAR_st_ParticleSlot* parent, float sizeScale, float alphaScale, float speedScale) {
    float point[3];
    PAR_fn_vSampleEmitPoint(instance, point);
    const MATH_st_Vector local = {point[0], point[1], point[2]};
    float frameOffset[4];
    // The instance's emitter offset is added here, so callers must pass an offset that does not
    // yet contain it.
    for (uint32_t k = 0; k < 3; ++k) frameOffset[k] = instance->m_stEmitterOffset[k] + (offset ? offset[k] : 0.0f);
    frameOffset[3] = 0.0f;
    PAR_fn_vInitParticle(&instance->m_pstSlots[index], matrix, frameOffset, &local, time, instance->m_pstModel, instance,
                         parent, sizeScale, alphaScale, speedScale);
    PAR_g_ulSpawnCount.fetch_add(1, std::memory_order_relaxed);
}

// n spawns, at most the pool: more would only overwrite the slots just
// filled.
void SpawnMany(PAR_cl_ParticleSystemInstance* instance, uint32_t n, const float* offset, const MATH_st_Matrix* matrix,
               float time) {
    const uint32_t pool = instance->m_lSlotCount > 0 ? uint32_t(instance->m_lSlotCount) : 0u;
    if (n > pool) n = pool;
    for (uint32_t i = 0; i < n; ++i)
        PAR_fn_vEmitParticle(instance, offset, matrix, time, nullptr, instance->m_fSizeScale, instance->m_fAlphaScale, 1.0f);
}

// Returns null while m_lLod is -1 or out of range, which callers take as a scale of 1. m_pstModel
// must be set when the index is in range.
const PAR_st_LodRecord* SelectedLod(const PAR_cl_ParticleSystemInstance* instance) {
    return instance->m_lLod >= 0 && instance->m_lLod < int32_t(PAR_k_LodCount) ? &instance->m_pstModel->m_astLod[instance->m_lLod]
                                                                                : nullptr;
}

}  // namespace

// ---- Life cycle -----------------------------------------------------------------------

PAR_cl_ParticleSystemInstance* PAR_fn_pstNewSystemInstance(PAR_st_ParticleComponent* owner) {
    auto* instance = static_cast<PAR_cl_ParticleSystemInstance*>(MEM_fn_pvAlloc(sizeof(PAR_cl_ParticleSystemInstance)));
    ++PAR_g_ulInstanceCount;
    PAR_g_ulInstanceBytes += sizeof(PAR_cl_ParticleSystemInstance);
    PAR_fn_vInitSystemInstance(instance, owner);
    return instance;
}

void PAR_fn_vInitSystemInstance(PAR_cl_ParticleSystemInstance* instance, PAR_st_ParticleComponent* owner) {
    // Zero is the valid empty state for the pointers, counts and flags. The values set afterwards
    // are those for which zero would be wrong: LOD 0 is a real record, and a life scale of zero
    // would give a mean life of zero.
    std::memset(static_cast<void*>(instance), 0, sizeof(*instance));
    instance->m_pstOwner = owner;
    instance->m_lLod = -1;
    MATH_fn_vSetIdentity(&instance->m_stWorldMatrix);
    instance->m_fLifeScale = 1.0f;
}

void PAR_fn_vDestroySystemInstance(PAR_cl_ParticleSystemInstance* instance) {
    // Children go first because releasing them refreshes the state flags of their root, which may
    // be this very instance and must still exist.
    for (PAR_st_ParticleComponent*& child : instance->m_apstChildren) {
        PAR_fn_vDeleteParticleComponent(child);
        child = nullptr;
    }
    // Without an owner, PAR_fn_vKillAllParticles skips the search for particles bound to the dying
    // slots. The children that could hold such pointers are already gone.
    instance->m_pstOwner = nullptr;
    PAR_fn_vKillAllParticles(instance);
    if (instance->m_pstSlots) {
        PAR_g_ulSlotArrayBytes -= uint32_t(instance->m_lSlotCount) * sizeof(PAR_st_ParticleSlot);
        --PAR_g_ulSlotArrayCount;
        MEM_fn_vFree(instance->m_pstSlots);
        instance->m_pstSlots = nullptr;
    }
    if (instance->m_pulUsedBits) MEM_fn_vFree(instance->m_pulUsedBits);
    instance->m_pulUsedBits = nullptr;
    instance->m_lLiveCount = 0;
    PAR_st_SystemModel* model = instance->m_pstModel;
    instance->m_pstModel = nullptr;
    PAR_fn_vReleaseSystemModel(model);
}

void PAR_fn_vDeleteSystemInstance(PAR_cl_ParticleSystemInstance* instance) {
    if (!instance) return;
    PAR_fn_vDestroySystemInstance(instance);
    --PAR_g_ulInstanceCount;
    PAR_g_ulInstanceBytes -= sizeof(PAR_cl_ParticleSystemInstance);
    MEM_fn_vFree(instance);
}

void PAR_fn_vSetSystemModel(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model) {
    if (!instance) return;
    if (model != instance->m_pstModel) {
        // Killing and freeing must come before m_lSlotCount changes: the kill loops over the old
        // count, and the byte total is lowered by the old array's size. No new array is made here;
        // the first emission gets it through Reset.
        PAR_fn_vKillAllParticles(instance);
        PAR_fn_vFreeParticleSlots(instance);
        PAR_fn_vAddRef(model);
        PAR_st_SystemModel* old = instance->m_pstModel;
        instance->m_pstModel = model;
        PAR_fn_vReleaseSystemModel(old);
        // Zero marks that nothing has been emitted yet, which makes PAR_fn_vEmitContinuous start
        // from a fixed interval and not from the time of the previous model.
        instance->m_fLastEmitTime = 0.0f;
        if (model && model->m_lParticleCount < 0) model->m_lParticleCount = 0;
        instance->m_lSlotCount = model ? model->m_lParticleCount : 0;
        PAR_fn_vCopyModelParameters(instance);
    }
    // Runs for an unchanged model too, so setting the same model again still brings the root's
    // flags up to date.
    RefreshRootState(instance);
}

void PAR_fn_vCopyModelParameters(PAR_cl_ParticleSystemInstance* instance) {
    const PAR_st_SystemModel* m = instance->m_pstModel;
    if (!m) return;
    const PAR_st_PackedSlot& vmin = m->m_astCurves[PAR_k_CurveVelocityMin];
    const PAR_st_PackedSlot& vmax = m->m_astCurves[PAR_k_CurveVelocityMax];
    // Only the first key of each velocity curve is taken, as three floats. If either curve is
    // empty or the model has no particles, the instance keeps both of its former velocities.
    if (m->m_lParticleCount != 0 && vmin.m_ulCount && vmin.m_pfKeys && vmax.m_ulCount && vmax.m_pfKeys) {
        std::memcpy(instance->m_afStartVelocityMin, vmin.m_pfKeys, sizeof(float) * 3);
        std::memcpy(instance->m_afStartVelocityMax, vmax.m_pfKeys, sizeof(float) * 3);
    }
    instance->m_ulRate = m->m_ulRate;
    instance->m_ulBurstMax = m->m_ulBurstMax;
    instance->m_fSizeScale = instance->m_fLifeScale = instance->m_fAlphaScale = 1.0f;
    instance->m_fRadiusMin = m->m_fRadiusMin;
    instance->m_fRadiusMax = m->m_fRadiusMax;
    instance->m_ulShapeKind = m->m_ulShapeKind;
    std::memcpy(instance->m_stShapeMin, m->m_aafVectors[PAR_k_VectorShapeMin], sizeof(float) * 4);
    std::memcpy(instance->m_stShapeMax, m->m_aafVectors[PAR_k_VectorShapeMax], sizeof(float) * 4);
    std::memcpy(instance->m_stEmitterOffset, m->m_aafVectors[PAR_k_VectorEmitterOffset], sizeof(float) * 4);
    std::memcpy(instance->m_stEmitAxis, m->m_aafVectors[PAR_k_VectorEmitAxis], sizeof(float) * 4);
    instance->m_bColourOverride = 0;
}

// Replaces the slot array with an empty one of the model's size and marks an idle root as
// restarted. PAR_fn_vEmitParticle calls it when it needs slots and there are none. With no model
// or a count of zero, m_pstSlots stays null.
void PAR_cl_ParticleSystemInstance::Reset() {
    PAR_fn_vKillAllParticles(this);
    PAR_fn_vFreeParticleSlots(this);
    if (m_pstModel) {
        PAR_fn_vFreeKeyTablesOnce(m_pstModel);
        if (m_pstModel->m_lParticleCount < 0) m_pstModel->m_lParticleCount = 0;
        m_lSlotCount = m_pstModel->m_lParticleCount;
        m_lLiveCount = 0;
        if (m_lSlotCount > 0) {
            const uint32_t bytes = uint32_t(m_lSlotCount) * sizeof(PAR_st_ParticleSlot);
            // The engine heap's blocks are 16-byte aligned, as the slots need.
            m_pstSlots = static_cast<PAR_st_ParticleSlot*>(MEM_fn_pvAlloc(bytes));
            // PAR_fn_vForgetParentParticle and the relocation read the parent pointer of unused
            // slots as well, so slots that were never filled must hold null there.
            std::memset(static_cast<void*>(m_pstSlots), 0, bytes);
            // Rounds up with at most one spare word: 31 slots take 1 word, 32 take 2, and 100 take
            // 4.
            const uint32_t words = (uint32_t(m_lSlotCount) >> 5) + 1;
            m_pulUsedBits = static_cast<uint32_t*>(MEM_fn_pvAlloc(words * 4));
            std::memset(m_pulUsedBits, 0, words * 4);
            ++PAR_g_ulSlotArrayCount;
            PAR_g_ulSlotArrayBytes += bytes;
        }
    }
    PAR_cl_ParticleSystemInstance* root = RootOf(this);
    // Only an idle root is marked. A root that still emits carries neither flag, and the next
    // RefreshRootState removes the restarted mark.
    if (root->m_ulStateFlags & PAR_k_StateIdle) {
        root->m_ulStateFlags &= ~PAR_k_StateFinished;
        root->m_ulStateFlags |= PAR_k_StateRestarted;
    }
}

void PAR_fn_vFreeParticleSlots(PAR_cl_ParticleSystemInstance* instance) {
    PAR_fn_vKillAllParticles(instance);
    if (instance->m_pstSlots) {
        // The total must fall by exactly what Reset added, so m_lSlotCount has to be the count the
        // array was allocated with. Change it only after this call.
        PAR_g_ulSlotArrayBytes -= uint32_t(instance->m_lSlotCount) * sizeof(PAR_st_ParticleSlot);
        --PAR_g_ulSlotArrayCount;
        MEM_fn_vFree(instance->m_pstSlots);
    }
    if (instance->m_pulUsedBits) MEM_fn_vFree(instance->m_pulUsedBits);
    instance->m_pstSlots = nullptr;
    instance->m_pulUsedBits = nullptr;
    instance->m_lLiveCount = 0;
    PAR_cl_ParticleSystemInstance* root = RootOf(instance);
    // Freeing the last slots of an idle tree finishes it. The live count was zeroed just above, so
    // this instance no longer adds to the sum over the tree.
    if ((root->m_ulStateFlags & PAR_k_StateIdle) && PAR_fn_bTreeIsEmpty(root)) root->m_ulStateFlags |= PAR_k_StateFinished;
}

// Empties the pool but keeps its memory. For each living particle the owner's tree is searched for
// particles that name it as parent, so the cost grows with the living particles times the slots of
// the tree.
void PAR_fn_vKillAllParticles(PAR_cl_ParticleSystemInstance* instance) {
    if (!instance->m_pstSlots || !instance->m_pulUsedBits) {
        instance->m_lLiveCount = 0;
        return;
    }
    if (instance->m_lLiveCount > 0) {
        for (int32_t i = 0; i < instance->m_lSlotCount; ++i) {
            if (!IsUsed(instance, i)) continue;
            PAR_st_ParticleSlot* slot = &instance->m_pstSlots[i];
            // The pointers are cleared before the slot is given up; otherwise a child particle
            // would later follow whatever is spawned into the same slot.
            if ((slot->m_ucFlags & PAR_k_SlotLive) && instance->m_pstOwner)
                PAR_fn_vForgetParentParticleInTree(instance->m_pstOwner, slot);
            slot->m_ucFlags = 0;
            ClearUsed(instance, i);
        }
    }
    instance->m_lLiveCount = 0;
}

void PAR_fn_vKillTreeParticles(PAR_cl_ParticleSystemInstance* instance) {
    PAR_fn_vKillAllParticles(instance);
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i)
        if (PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i)) PAR_fn_vKillTreeParticles(child);
}

// Compares addresses only and scans unused slots too, so the given slot need not still be alive.
void PAR_fn_vForgetParentParticle(PAR_cl_ParticleSystemInstance* instance, const PAR_st_ParticleSlot* slot) {
    if (!instance->m_pstSlots) return;
    for (int32_t i = 0; i < instance->m_lSlotCount; ++i)
        if (instance->m_pstSlots[i].m_pstParent == slot) instance->m_pstSlots[i].m_pstParent = nullptr;
}

void PAR_fn_vCopyParticleSlot(PAR_st_ParticleSlot* to, const PAR_st_ParticleSlot* from) {
    if (to != from) std::memcpy(static_cast<void*>(to), from, sizeof(*to));
}

void PAR_fn_vRelocateSystemInstance(PAR_cl_ParticleSystemInstance* instance) {
    if (!MEM_fn_bBeginRelocation(instance)) return;
    MEM_fn_vRelocate(instance->m_pstModel);
    if (MEM_fn_bShouldFollow(instance->m_pstModel)) PAR_fn_vRelocateSystemModel(instance->m_pstModel);
    MEM_fn_vRelocate(instance->m_pstOwner);
    if (MEM_fn_bShouldFollow(instance->m_pstOwner)) PAR_fn_vRelocateParticleComponent(instance->m_pstOwner);
    MEM_fn_vRelocate(instance->m_pstSlots);
    MEM_fn_vRelocate(instance->m_pulUsedBits);
    MEM_fn_vRelocate(instance->m_pstRoot);
    if (MEM_fn_bShouldFollow(instance->m_pstRoot)) PAR_fn_vRelocateSystemInstance(instance->m_pstRoot);
    // These two are moved but not followed: they are set to the instance's own model and to the
    // instance itself during an update.
    MEM_fn_vRelocate(instance->m_pstSimModel);
    MEM_fn_vRelocate(instance->m_pstSimInstance);
    // The advance context's matrix lives only during an update.
    instance->m_pstSimMatrix = nullptr;
    for (PAR_st_ParticleComponent*& child : instance->m_apstChildren) {
        MEM_fn_vRelocate(child);
        if (MEM_fn_bShouldFollow(child)) PAR_fn_vRelocateParticleComponent(child);
    }
    // Parent references point into the slot arrays of the tree above.
    if (instance->m_pstSlots)
        for (int32_t i = 0; i < instance->m_lSlotCount; ++i) {
            PAR_st_ParticleSlot& slot = instance->m_pstSlots[i];
            MEM_fn_vRelocate(slot.m_pstParent);
            MEM_fn_vRelocate(slot.m_pstLight);
            MEM_fn_vRelocate(slot.m_pstLightMatrix);
        }
}

// ---- Update and emission --------------------------------------------------------------

void PAR_fn_vSetSimContext(PAR_cl_ParticleSystemInstance* instance, const MATH_st_Matrix* matrix, float time,
                           float step, PAR_st_SystemModel* model, PAR_cl_ParticleSystemInstance* self) {
    instance->m_pstSimMatrix = matrix;
    instance->m_fSimTime = time;
    instance->m_fSimStep = step;
    instance->m_pstSimModel = model;
    instance->m_pstSimInstance = self;
}

void PAR_fn_vUpdateSystem(PAR_cl_ParticleSystemInstance* instance, int32_t depth, const MATH_st_Matrix* matrix,
                          float time, float step, bool bNoEmit, const float* offset, uint32_t* counter) {
    if (!instance || !matrix) return;
    // Draw order, and the world position.
    if (counter) instance->m_ulDrawSequence = (*counter)++;
    // Set again further down only if particles were alive before the advance, so an early return
    // leaves it 0 and PAR_fn_vRegisterDrawnSystems skips this system.
    instance->m_bHadLive = 0;
    instance->m_stWorldPos[0] = matrix->T.x;
    instance->m_stWorldPos[1] = matrix->T.y;
    instance->m_stWorldPos[2] = matrix->T.z;
    // The emitter offset of this level.
    PAR_st_SystemModel* model = instance->m_pstModel;
    if (!model) return;
    // This sum is handed to the children when they are chosen by distance. The instance's own
    // emission gets the plain offset, since Spawn adds the emitter offset itself and would count
    // it twice.
    float local[4];
    for (uint32_t k = 0; k < 4; ++k) local[k] = instance->m_stEmitterOffset[k] + (offset ? offset[k] : 0.0f);
    // The model's child count follows its entries.
    PAR_fn_lCountChildEntries(model);
    // A hidden system is killed or left alone when its model says so.
    if (!instance->m_bVisible) {
        // The kill flag wins over the other one. With neither flag set, a hidden system goes on
        // updating and emitting.
        if (model->m_ulFlags & PAR_k_FlagHiddenKilled) {
            PAR_fn_vKillTreeParticles(instance);
            return;
        }
        if (model->m_ulFlags & PAR_k_FlagHiddenNotUpdated) return;
    }
    // Beyond the cull distance nothing is updated.
    if (model->m_fCullDistanceSq < instance->m_fDistanceSq) return;
    // The slot array follows the model's particle count.
    if (model->m_lParticleCount != instance->m_lSlotCount) {
        // Must run while m_lSlotCount still matches the array. The living particles are lost, and
        // the next emission allocates the new size.
        PAR_fn_vFreeParticleSlots(instance);
        if (model->m_lParticleCount < 0) model->m_lParticleCount = 0;
        instance->m_lSlotCount = model->m_lParticleCount;
    }
    // A draw vector makes the particles carry a normal.
    const bool drawVector = model->m_stDrawVector[0] != 0.0f || model->m_stDrawVector[1] != 0.0f ||
                            model->m_stDrawVector[2] != 0.0f || model->m_stDrawVector[3] != 0.0f;
    // The flag is written on the model and not on the instance, so it holds for all instances that
    // share the model.
    if (drawVector) model->m_ulFlags |= PAR_k_FlagCarriesNormal;
    else model->m_ulFlags &= ~PAR_k_FlagCarriesNormal;
    // Copied because the caller's matrix is not kept past the update. Hidden or culled systems
    // return earlier and keep the matrix of their last full update.
    instance->m_stWorldMatrix = *matrix;
    // Children follow the model's entries, then are updated: only the selected one emits when chosen by distance.
    for (uint32_t i = 0; i < model->m_ulChildCount && i < PAR_k_ChildSlotCount; ++i) SyncChildEntry(instance, i);
    if ((model->m_ulFlags & PAR_k_FlagChildByDistance) && !bNoEmit) {
        // The children that were not selected are still updated, with emission off, so their
        // living particles age and die instead of freezing when the distance changes.
        const int32_t sel = PAR_fn_lSelectChildByDistance(instance);
        for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i)
            if (PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i))
                PAR_fn_vUpdateSystem(child, depth + 1, matrix, time, step, int32_t(i) != sel, local, counter);
    } else {
        for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i) {
            PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i);
            if (!child) continue;
            float childOffset[4];
            ChildOffset(instance, i, offset, childOffset);
            PAR_fn_vUpdateSystem(child, depth + 1, matrix, time, step, bNoEmit, childOffset, counter);
        }
    }
    // Slots go back once nothing lives.
    if (instance->m_lLiveCount == 0 && instance->m_pstSlots) PAR_fn_vFreeParticleSlots(instance);
    // Nothing to do without slots, or for an emitter of nothing with nothing alive.
    if (instance->m_lSlotCount == 0) return;
    // An emitter of nothing may still own particles from a burst, so it is left early only when
    // none is alive.
    if ((model->m_ulFlags & PAR_k_FlagEmitsNothing) && instance->m_lLiveCount == 0) return;
    // Continuous emission.
    if (!bNoEmit && !(model->m_ulFlags & (PAR_k_FlagEmitsNothing | PAR_k_FlagChildByDistance)))
        PAR_fn_vEmitContinuous(instance, matrix, time, step, offset);
    // The live particles are advanced; the dead ones free their slots.
    if (instance->m_lLiveCount == 0) return;
    // Set before the advance, so a system whose last particles die in this very update still
    // counts as having had live ones.
    instance->m_bHadLive = 1;
    if (!instance->m_pstSlots) return;
    // PAR_fn_vAdvanceParticle is given only the slot and the instance, so the frame's matrix,
    // time, step and model are laid down in the instance first.
    PAR_fn_vSetSimContext(instance, matrix, time, step, model, instance);
    for (int32_t i = 0; i < instance->m_lSlotCount; ++i) {
        if (!IsUsed(instance, i)) continue;
        PAR_st_ParticleSlot* slot = &instance->m_pstSlots[i];
        PAR_fn_vAdvanceParticle(slot, instance);
        // The advance reports a death by clearing the live flag in the slot. The used bit and the
        // count must follow here, or the slot would never be free for a new particle.
        if (!(slot->m_ucFlags & PAR_k_SlotLive)) {
            ClearUsed(instance, i);
            if (instance->m_lLiveCount > 0) --instance->m_lLiveCount;
        }
    }
    // The matrix is the caller's; nothing holds it past the update.
    instance->m_pstSimMatrix = nullptr;
}

void PAR_fn_vEmitContinuous(PAR_cl_ParticleSystemInstance* instance, const MATH_st_Matrix* matrix, float time,
                            float step, const float* offset) {
    PAR_st_SystemModel* model = instance->m_pstModel;
    if (!model || PAR_fn_ucHasMaterial(model) != 1) return;
    // Counts the whole ticks crossed by this step: both conversions cut toward zero, so this is
    // the new tick number minus the old. If the clock goes from 2.7 to 4.2 ticks, the result is -2
    // + 4 = 2. A step that crosses no tick emits nothing but still moves the clock.
    const int32_t ticks = -int32_t(instance->m_fEmitClock * PAR_k_TicksPerSecond) -
                          int32_t((instance->m_fEmitClock + step) * -PAR_k_TicksPerSecond);
    instance->m_fEmitClock += step;
    for (int32_t tick = 0; tick < ticks; ++tick) {
        instance->m_fEmitRate = float(instance->m_ulRate);
        const PAR_st_LodRecord* lod = SelectedLod(instance);
        // A steady rate keeps the pool about full: slots divided by the mean life. With lives from
        // 1 to 3 seconds, scales of 1 and 100 slots, the mean is 2 and the rate 50 per second. A
        // mean below 0.01 gives rate 0, which also avoids dividing by zero.
        if (model->m_ulFlags & PAR_k_FlagSteadyRate) {
            const float scale = instance->m_fLifeScale * (lod ? lod->m_fLifeScale : 1.0f);
            const float mean = (model->m_fLifeMin + model->m_fLifeMax) * scale * 0.5f;
            const float g = lod ? lod->m_fCountScale : 1.0f;
            instance->m_fEmitRate = mean >= 0.01f ? float(instance->m_lSlotCount) * g / mean : 0.0f;
        }
        float n;
        // The first emission pretends that 0.03 seconds have passed. At a rate of 20 that gives
        // 0.6, so nothing spawns but the time is noted; 0.06 seconds later n is 1.2 and one
        // particle spawns.
        if (instance->m_fLastEmitTime == 0.0f) {
            instance->m_fLastEmitTime = time;
            n = 0.03f * instance->m_fEmitRate;
        } else {
            n = (time - instance->m_fLastEmitTime) * instance->m_fEmitRate;
        }
        // A negative or damaged rate emits nothing and keeps the time.
        if (!(n >= 1.0f)) continue;
        const float pool = float(instance->m_lSlotCount > 0 ? instance->m_lSlotCount : 0);
        // The limit is applied while n is still a float, because converting a float beyond the
        // range of uint32_t is undefined.
        SpawnMany(instance, n >= pool ? uint32_t(pool) : uint32_t(n), offset, matrix, time);
        // The time moves on only after a spawn, so a slow rate gathers its fraction over several
        // ticks. Further ticks of the same update then see no elapsed time. What is left above the
        // whole number is dropped: 2.7 spawns 2.
        instance->m_fLastEmitTime = time;
    }
}

void PAR_fn_vEmitParticle(PAR_cl_ParticleSystemInstance* instance, const float* offset, const MATH_st_Matrix* matrix,
                          float time, PAR_st_ParticleSlot* parent, float sizeScale, float alphaScale,
                          float speedScale) {
    PAR_st_SystemModel* model = instance ? instance->m_pstModel : nullptr;
    // A paused instance gets no new particles from any caller, while the update goes on advancing
    // those already alive.
    if (!model || instance->m_lSlotCount <= 0 || PAR_fn_ucHasMaterial(model) != 1 || instance->m_bPaused) return;
    if (!instance->m_pstSlots) instance->Reset();
    if (!instance->m_pstSlots) return;
    // Read after Reset, which may have changed m_lSlotCount to the model's present count.
    const int32_t count = instance->m_lSlotCount;
    // An ordered pool keeps its particles packed at the front in order of spawning. Used slots 0,
    // 2 and 5 move to 0, 1 and 2, and the new particle takes slot 3. Since o never passes i, no
    // slot is overwritten before it has been read.
    if (model->m_ulExtraFlags & PAR_k_ExtraOrderedPool) {
        int32_t o = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (!IsUsed(instance, i)) continue;
            if (i != o) {
                PAR_fn_vCopyParticleSlot(&instance->m_pstSlots[o], &instance->m_pstSlots[i]);
                if (instance->m_pstOwner) {
                    // Children bound to the moved particle follow it.
                    for (PAR_st_ParticleComponent* c : instance->m_apstChildren) {
                        if (!c || !c->m_pstInstance || !c->m_pstInstance->m_pstSlots) continue;
                        for (int32_t k = 0; k < c->m_pstInstance->m_lSlotCount; ++k)
                            if (c->m_pstInstance->m_pstSlots[k].m_pstParent == &instance->m_pstSlots[i])
                                c->m_pstInstance->m_pstSlots[k].m_pstParent = &instance->m_pstSlots[o];
                    }
                }
            }
            SetUsed(instance, o);
            ++o;
        }
        // The bits behind the packed part still mark the places the particles came from and must
        // go before the count is set.
        for (int32_t i = o; i < count; ++i) ClearUsed(instance, i);
        instance->m_lLiveCount = o;
        if (o < count) {
            Spawn(instance, o, offset, matrix, time, parent, sizeScale, alphaScale, speedScale);
            SetUsed(instance, o);
            ++instance->m_lLiveCount;
        } else if (model->m_ulFlags & PAR_k_FlagReplaceOldest) {
            // Slot 0 holds the oldest particle, so moving the others down by one drops it: a, b, c
            // becomes b, c and the new one. All slots stay used, so neither the bits nor the live
            // count change.
            for (int32_t i = 1; i < count; ++i)
                PAR_fn_vCopyParticleSlot(&instance->m_pstSlots[i - 1], &instance->m_pstSlots[i]);
            Spawn(instance, count - 1, offset, matrix, time, parent, sizeScale, alphaScale, speedScale);
        }
        return;
    }
    // An unordered pool takes the lowest free slot, so slot order says nothing about age and the
    // oldest has to be found by birth time below.
    if (instance->m_lLiveCount < count) {
        for (int32_t i = 0; i < count; ++i) {
            if (IsUsed(instance, i)) continue;
            Spawn(instance, i, offset, matrix, time, parent, sizeScale, alphaScale, speedScale);
            SetUsed(instance, i);
            ++instance->m_lLiveCount;
            return;
        }
        // Reached only if all bits are set although the count promised room; the particle is then
        // not spawned.
        return;
    }
    // A full pool refuses the new particle unless the model asks for replacement.
    if (!(model->m_ulFlags & PAR_k_FlagReplaceOldest)) return;
    // Equal birth times keep the lower index, because the comparison is strict.
    int32_t oldest = 0;
    for (int32_t i = 1; i < count; ++i)
        if (instance->m_pstSlots[i].m_fBirthTime < instance->m_pstSlots[oldest].m_fBirthTime) oldest = i;
    // Child particles bound to the old particle must let go before the slot is filled again, or
    // they would attach to its successor. The slot stays used, so the bit and the count are left
    // alone.
    if (instance->m_pstOwner) PAR_fn_vForgetParentParticleInTree(instance->m_pstOwner, &instance->m_pstSlots[oldest]);
    Spawn(instance, oldest, offset, matrix, time, parent, sizeScale, alphaScale, speedScale);
}

void PAR_fn_vEmitBurst(PAR_cl_ParticleSystemInstance* instance, const MATH_st_Matrix* matrix, float time,
                       const float* offset) {
    PAR_st_SystemModel* model = instance ? instance->m_pstModel : nullptr;
    if (!model || !matrix || PAR_fn_ucHasMaterial(model) != 1) return;
    PAR_fn_lCountChildEntries(model);
    // Only the top of the tree has no root, so a burst counts once however many children take
    // part.
    if (!instance->m_pstRoot) PAR_g_ulBurstCount.fetch_add(1, std::memory_order_relaxed);
    // Components are brought in line first, so a burst works before any update has created them.
    // All children receive the burst; the choice by distance is not applied here.
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i) SyncChildEntry(instance, i);
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i) {
        PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i);
        if (!child) continue;
        float childOffset[4];
        ChildOffset(instance, i, offset, childOffset);
        PAR_fn_vEmitBurst(child, matrix, time, childOffset);
    }
    // A maximum below the minimum gives the minimum: the unsigned difference
    // would wrap to about four billion.
    const uint32_t low = instance->m_ulRate;
    const uint32_t spread = instance->m_ulBurstMax > low ? instance->m_ulBurstMax - low : 0u;
    // With a rate of 10, a burst maximum of 20 and a random value of 0.5, n is 10 + 5 = 15. A LOD
    // count scale of 0.5 then gives 7.5, cut to 7.
    float n = float(low + uint32_t(MATH_fn_fTakeRandom() * float(spread)));
    if (const PAR_st_LodRecord* lod = SelectedLod(instance)) n = float(uint32_t(n * lod->m_fCountScale));
    if (!(n >= 1.0f)) return;
    // 4294967040 is the largest float below 2 to the 32nd, so anything from there on is replaced
    // before the conversion could overflow. SpawnMany then limits the number to the pool.
    SpawnMany(instance, n >= 4294967040.0f ? 0xFFFFFFFFu : uint32_t(n), offset, matrix, time);
}

void PAR_fn_vEmitChildBurst(PAR_cl_ParticleSystemInstance* instance, uint32_t child, const MATH_st_Matrix* matrix,
                            float time) {
    if (!instance || !instance->m_pstModel || child >= PAR_k_ChildSlotCount) return;
    // Creates or corrects the component first, so the burst works even if this child has never
    // been updated.
    SyncChildEntry(instance, child);
    if (PAR_cl_ParticleSystemInstance* c = ChildInstance(instance, child)) PAR_fn_vEmitBurst(c, matrix, time, nullptr);
}

// The last enabled record whose distance has been reached wins, so records should be ordered from
// near to far. m_fDistanceSq is squared: a record at 10 applies from 100 on. If none applies,
// m_lLod stays -1.
void PAR_fn_vSelectLod(PAR_cl_ParticleSystemInstance* instance) {
    instance->m_lLod = -1;
    if (!instance->m_pstModel) return;
    for (int32_t i = 0; i < int32_t(PAR_k_LodCount); ++i) {
        const PAR_st_LodRecord& lod = instance->m_pstModel->m_astLod[i];
        if ((lod.m_ulFlags & 1u) && lod.m_fDistance * lod.m_fDistance <= instance->m_fDistanceSq) instance->m_lLod = i;
    }
}

// Finds the last entry whose distance lies below the present one. With distances 0, 10, 20 and
// then zeros, and models in the first three, a distance of 15 gives entry 1 and 25 gives entry 2.
// A missing model falls back to the last earlier entry that has one.
int32_t PAR_fn_lSelectChildByDistance(const PAR_cl_ParticleSystemInstance* instance) {
    const PAR_st_SystemModel* m = instance->m_pstModel;
    if (!m) return 0;
    const float d = instance->m_fDistanceSq > 0.0f ? std::sqrt(instance->m_fDistanceSq) : 0.0f;
    const float* T = m->m_afChildDistance;
    int32_t i = 0;
    while (i < int32_t(PAR_k_ChildSlotCount) && !(T[i] >= d)) ++i;
    int32_t last = 0;
    for (int32_t j = 0; j < i; ++j)
        if (m->m_astChildren[j].m_pstModel) last = j;
    if (i > 0) {
        --i;
        if (!m->m_astChildren[i].m_pstModel) i = last;
    }
    // An entry with a distance but no model can still be returned. With a model in entry 0 only
    // and distances 0 and 10, a distance of 15 falls back to 0 and then returns 1, so no child
    // emits from there on.
    if (i < 15 && d > T[i + 1] && T[i + 1] != 0.0f) return i + 1;
    return i;
}

// ---- Tree and state -------------------------------------------------------------------

void PAR_fn_vSyncChild(PAR_cl_ParticleSystemInstance* instance, uint32_t index) {
    if (!instance || index >= PAR_k_ChildSlotCount) return;
    // An instance without a model takes the one its owner holds, which covers a component whose
    // model was set without telling the instance.
    if (!instance->m_pstModel && instance->m_pstOwner) PAR_fn_vSetSystemModel(instance, instance->m_pstOwner->m_pstModel);
    if (!instance->m_pstModel) return;
    SyncChildEntry(instance, index);
}

void PAR_fn_vSyncChildren(PAR_cl_ParticleSystemInstance* instance) {
    if (!instance) return;
    if (!instance->m_pstModel && instance->m_pstOwner) PAR_fn_vSetSystemModel(instance, instance->m_pstOwner->m_pstModel);
    if (!instance->m_pstModel) return;
    PAR_fn_lCountChildEntries(instance->m_pstModel);
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i) {
        SyncChildEntry(instance, i);
        // Preparing the child calls back into this function for the next level, so the whole tree
        // is built. It ends only because models nest to a finite depth; a model holding itself
        // would create components endlessly.
        if (instance->m_apstChildren[i]) PAR_fn_vPrepareParticleComponent(instance->m_apstChildren[i]);
    }
}

void PAR_fn_vSetPaused(PAR_cl_ParticleSystemInstance* instance, bool bPaused, bool bRecursive) {
    if (!instance) return;
    instance->m_bPaused = bPaused;
    if (bRecursive)
        for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i)
            if (PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i)) PAR_fn_vSetPaused(child, bPaused, true);
    // A paused system counts as idle, so pausing or resuming can change the root's flags. This
    // comes after the children so that it sees their new state.
    RefreshRootState(instance);
}

// Idle means that no system of the tree can emit continuously: it is paused, has no particles or
// emits nothing. Living particles do not matter here. An instance without a model counts as idle
// without a look at its children.
bool PAR_fn_bTreeIsIdle(const PAR_cl_ParticleSystemInstance* instance) {
    const PAR_st_SystemModel* m = instance->m_pstModel;
    if (!m) return true;
    if (!(m->m_ulFlags & PAR_k_FlagEmitsNothing) && m->m_lParticleCount != 0 && !instance->m_bPaused) return false;
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i)
        if (const PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i))
            if (!PAR_fn_bTreeIsIdle(child)) return false;
    return true;
}

int32_t PAR_fn_lCountLiveParticles(const PAR_cl_ParticleSystemInstance* instance) {
    int32_t n = instance->m_pstSlots ? instance->m_lLiveCount : 0;
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i)
        if (const PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i)) n += PAR_fn_lCountLiveParticles(child);
    return n;
}

bool PAR_fn_bTreeIsEmpty(const PAR_cl_ParticleSystemInstance* instance) { return PAR_fn_lCountLiveParticles(instance) == 0; }

bool PAR_fn_bChildIsEmpty(const PAR_cl_ParticleSystemInstance* instance, uint32_t index) {
    if (index >= PAR_k_ChildSlotCount) return true;
    const PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, index);
    return !child || PAR_fn_lCountLiveParticles(child) == 0;
}

namespace {
// Unpacks red from bits 16 to 23, green from 8 to 15, blue from 0 to 7 and alpha from the top
// byte. Intensity does not touch alpha: 0x80FF4000 at intensity 2 gives 2.0, 0.502, 0 and 0.502,
// so colours may exceed 1.
void SetColour(float* out, uint32_t colour, float intensity) {
    out[0] = float((colour >> 16) & 0xFFu) * intensity / 255.0f;
    out[1] = float((colour >> 8) & 0xFFu) * intensity / 255.0f;
    out[2] = float(colour & 0xFFu) * intensity / 255.0f;
    out[3] = float(colour >> 24) / 255.0f;
}
}  // namespace

void PAR_fn_vSetColourA(PAR_cl_ParticleSystemInstance* instance, uint32_t colour, float intensity) {
    SetColour(instance->m_afColourA, colour, intensity);
}

void PAR_fn_vSetColourB(PAR_cl_ParticleSystemInstance* instance, uint32_t colour, float intensity) {
    SetColour(instance->m_afColourB, colour, intensity);
}

// Uses the matrix kept by the last full update, so the result lags behind for a culled system.
// Without a model the point is the matrix's own origin.
void PAR_fn_vGetEmitterWorldPosition(const PAR_cl_ParticleSystemInstance* instance, MATH_st_Vector* out) {
    MATH_st_Vector point = {0.0f, 0.0f, 0.0f};
    if (instance->m_pstModel)
        point = {instance->m_pstModel->m_stDrawPoint[0], instance->m_pstModel->m_stDrawPoint[1],
                 instance->m_pstModel->m_stDrawPoint[2]};
    MATH_fn_vTransformPoint(out, &instance->m_stWorldMatrix, &point);
}

void PAR_fn_vGetDrawVector(const PAR_cl_ParticleSystemInstance* instance, float* out) {
    for (uint32_t k = 0; k < 4; ++k) out[k] = instance->m_pstModel ? instance->m_pstModel->m_stDrawVector[k] : 0.0f;
}

float PAR_fn_fGetDrawDistanceA(const PAR_cl_ParticleSystemInstance* instance) {
    return instance->m_pstModel ? instance->m_pstModel->m_fDrawDistanceA : 5.0f;
}

float PAR_fn_fGetDrawDistanceB(const PAR_cl_ParticleSystemInstance* instance) {
    return instance->m_pstModel ? instance->m_pstModel->m_fDrawDistanceB : 3.0f;
}

// Writes records for this instance alone; children need their own call. Returns the number
// written, which never exceeds the capacity as long as PAR_fn_lWriteParticleQuad respects the room
// it is given.
int32_t PAR_fn_lGatherDrawRecords(PAR_cl_ParticleSystemInstance* instance, PAR_st_DrawRecord* out, int32_t capacity) {
    if (!instance || !out) return 0;
    const PAR_st_SystemModel* model = instance->m_pstModel;
    if (!model || !model->m_pstMaterial || !instance->m_pstSlots || instance->m_lLiveCount <= 0) return 0;
    // The view gather leaves the frustum unfrozen only while render-to-texture views are drawn.
    if (!GDRV_g_bFreezeFrustum &&
        ((model->m_ulExtraFlags & PAR_k_ExtraNotInRenderTexture) || (model->m_pstMaterial->m_ulFlags & (1u << 12))))
        return 0;
    if (!instance->m_bVisible && (model->m_ulFlags & PAR_k_FlagHiddenNotDrawn)) return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < instance->m_lSlotCount && written < capacity; ++i) {
        if (!IsUsed(instance, i)) continue;
        written += PAR_fn_lWriteParticleQuad(instance, &instance->m_pstSlots[i], out + written, capacity - written);
    }
    return written;
}

// Passes on the owners of systems that had live particles in the last update and whose material
// has a tree set. Children are visited even if this system does not qualify, but a missing owner
// or model ends the branch. PAR_fn_vReleaseParticleComponent takes the record out again.
void PAR_fn_vRegisterDrawnSystems(PAR_cl_ParticleSystemInstance* instance) {
    if (!instance || !instance->m_pstOwner || !instance->m_pstModel) return;
    const PAR_st_SystemModel* model = instance->m_pstModel;
    if (instance->m_bHadLive && model->m_pstMaterial && model->m_pstMaterial->m_pstTreeSet)
        DFX_fn_vRegisterDustRecord(instance->m_pstOwner);
    for (uint32_t i = 0; i < PAR_k_ChildSlotCount; ++i)
        if (PAR_cl_ParticleSystemInstance* child = ChildInstance(instance, i)) PAR_fn_vRegisterDrawnSystems(child);
}
