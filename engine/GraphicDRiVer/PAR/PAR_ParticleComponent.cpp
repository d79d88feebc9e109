/*
 * Creates, shares, frees and relocates particle components, their system instances and the
 * reference-counted models both of them use. A new model starts at count 0, and each component or
 * instance that takes it through Exchange adds one. When the last reference goes, the model is
 * cleared and freed and the global model totals drop. Giving an instance a model also rebuilds its
 * particle slots, so the slot array matches the model's particle count before the instance is
 * advanced.
 */
#include "engine/GraphicDRiVer/PAR/PAR_ParticleComponent.h"

#include <cstring>

#include "engine/GraphicDRiVer/PAR/PAR_SystemInstance.h"
#include "engine/GraphicDRiVer/PAR/PAR_SystemModel.h"
#include "engine/MEMory/MEM.h"

namespace {

template <class T> T* NewZeroed() {
    T* p = static_cast<T*>(MEM_fn_pvAlloc(sizeof(T)));
    std::memset(p, 0, sizeof(T));
    return p;
}

void Exchange(PAR_st_SystemModel** slot, PAR_st_SystemModel* model) {
    // The new reference comes before the release. Setting the model already held, at count 1, goes
    // to 2 and back to 1; the other order would reach 0 and free it while it is being stored.
    if (model) ++model->m_uwReferenceCount;
    PAR_fn_vReleaseSystemModel(*slot);
    *slot = model;
}

}  // namespace

PAR_st_SystemModel* PAR_fn_pstNewSystemModel(uint16_t particleCount) {
    PAR_st_SystemModel* m = NewZeroed<PAR_st_SystemModel>();
    m->m_uwParticleCount = particleCount;
    m->m_fLifetime = 1.0f;
    PAR_fn_vInitSystemModel(m);
    ++PAR_g_ulModelCount;
    // Counts a fixed amount per model, which the release subtracts again, so key tables and
    // buffers do not enter this total.
    PAR_g_ulModelBytes += PAR_k_ModelCountedBytes;
    return m;
}

void PAR_fn_vReleaseSystemModel(PAR_st_SystemModel* model) {
    if (!model) return;
    if (--model->m_uwReferenceCount != 0) return;
    PAR_fn_vClearSystemModel(model);
    --PAR_g_ulModelCount;
    PAR_g_ulModelBytes -= PAR_k_ModelCountedBytes;
    MEM_fn_vFree(model);
}

PAR_st_ParticleComponent* PAR_fn_pstNewParticleComponent() { return NewZeroed<PAR_st_ParticleComponent>(); }

void PAR_fn_vDeleteParticleComponent(PAR_st_ParticleComponent* component) {
    if (!component) return;
    if (component->m_poInstance) {
        // The component and its instance each hold their own reference. A model shared by just
        // these two goes from 2 to 1 here and is freed by the component's release below.
        PAR_fn_vReleaseSystemModel(component->m_poInstance->m_pstModel);
        if (component->m_poInstance->m_pstSlots) MEM_fn_vFree(component->m_poInstance->m_pstSlots);
        MEM_fn_vFree(component->m_poInstance);
    }
    PAR_fn_vReleaseSystemModel(component->m_pstModel);
    MEM_fn_vFree(component);
}

void PAR_fn_vSetComponentModel(PAR_st_ParticleComponent* component, PAR_st_SystemModel* model) {
    Exchange(&component->m_pstModel, model);
}

PAR_cl_ParticleSystemInstance* PAR_fn_poNewSystemInstance(PAR_st_ParticleComponent* component) {
    PAR_cl_ParticleSystemInstance* instance = NewZeroed<PAR_cl_ParticleSystemInstance>();
    instance->m_pstComponent = component;
    return instance;
}

void PAR_fn_vSetSystemModel(PAR_cl_ParticleSystemInstance* instance, PAR_st_SystemModel* model) {
    Exchange(&instance->m_pstModel, model);
    // The slots still have the old model's size until this rebuild reads the new particle count.
    PAR_fn_vRebuildSystemInstance(instance);
}

void PAR_fn_vRelocateParticleComponent(PAR_st_ParticleComponent* component) {
    if (!MEM_fn_bBeginRelocation(component)) return;
    MEM_fn_vRelocate(component->m_pstModel);
    if (MEM_fn_bShouldFollow(component->m_pstModel)) PAR_fn_vRelocateSystemModel(component->m_pstModel);
    MEM_fn_vRelocate(component->m_poInstance);
    if (MEM_fn_bShouldFollow(component->m_poInstance) && MEM_fn_bBeginRelocation(component->m_poInstance)) {
        MEM_fn_vRelocate(component->m_poInstance->m_pstComponent);
        MEM_fn_vRelocate(component->m_poInstance->m_pstModel);
        // The component and the instance can hold the same model; the once-per-pass check in
        // PAR_fn_vRelocateSystemModel ends the second visit.
        if (MEM_fn_bShouldFollow(component->m_poInstance->m_pstModel))
            PAR_fn_vRelocateSystemModel(component->m_poInstance->m_pstModel);
        MEM_fn_vRelocate(component->m_poInstance->m_pstSlots);
    }
}
