/*
 * Ties a particle system model to the instance that plays it. A component holds one reference to
 * the model and owns the instance, which takes a second reference through PAR_fn_vSetSystemModel.
 * The model arrives either by a direct set or by a load request that writes into the component and
 * then calls back to hand the model on. Instances own child components in turn, so release,
 * relocation and the clearing of parent pointers pass from component to instance to component.
 */
#include "engine/rendering/particles/detail/PAR_ParticleComponent.h"

#include "engine/rendering/particles/detail/DFX_DustLists.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

namespace {

void OnModelLoaded(uintptr_t component, uintptr_t, uintptr_t, uintptr_t) {
    PAR_fn_vOnComponentModelLoaded(reinterpret_cast<PAR_st_ParticleComponent*>(component));
}

}  // namespace

PAR_st_ParticleComponent* PAR_fn_pstNewParticleComponent(PAR_cl_ParticleSystemInstance* root) {
    auto* component = static_cast<PAR_st_ParticleComponent*>(MEM_fn_pvAlloc(sizeof(PAR_st_ParticleComponent)));
    PAR_fn_vInitParticleComponent(component, root);
    return component;
}

void PAR_fn_vInitParticleComponent(PAR_st_ParticleComponent* component, PAR_cl_ParticleSystemInstance* root) {
    component->m_ulSpare = 0;
    component->m_pstModel = nullptr;
    component->m_pstInstance = PAR_fn_pstNewSystemInstance(component);
    component->m_pstInstance->m_pstRoot = root;
}

void PAR_fn_vReleaseParticleComponent(PAR_st_ParticleComponent* component) {
    if (!component) return;
    DFX_fn_vForgetDustRecord(component);
    if (component->m_pstModel) {
        // Clearing m_pstModel first makes PAR_fn_vForgetParentParticleInTree return at once when
        // the instance kills its particles, since the whole tree goes anyway. The local pointer
        // holds the component's reference until the instance has dropped its own.
        PAR_st_SystemModel* model = component->m_pstModel;
        component->m_pstModel = nullptr;
        if (component->m_pstInstance) PAR_fn_vSetSystemModel(component->m_pstInstance, nullptr);
        PAR_fn_vReleaseSystemModel(model);
    }
    if (component->m_pstInstance) {
        PAR_fn_vDeleteSystemInstance(component->m_pstInstance);
        component->m_pstInstance = nullptr;
    }
}

void PAR_fn_vDeleteParticleComponent(PAR_st_ParticleComponent* component) {
    if (!component) return;
    PAR_fn_vReleaseParticleComponent(component);
    // A model request may still be on its way into the record.
    LOA_fn_vMoveResultAddresses(component, sizeof(*component), nullptr);
    MEM_fn_vFree(component);
}

void PAR_fn_vSetComponentModel(PAR_st_ParticleComponent* component, PAR_st_SystemModel* model) {
    if (!component || component->m_pstModel == model) return;
    // The new model gains its reference before the old one is released, so a model reachable only
    // through the old one survives the swap.
    PAR_fn_vAddRef(model);
    PAR_st_SystemModel* old = component->m_pstModel;
    component->m_pstModel = model;
    PAR_fn_vReleaseSystemModel(old);
    if (component->m_pstInstance) PAR_fn_vSetSystemModel(component->m_pstInstance, model);
}

void PAR_fn_vSetComponentModelRef(PAR_st_ParticleComponent* component, PAR_st_SystemModel** model) {
    PAR_fn_vSetComponentModel(component, model ? *model : nullptr);
}

void PAR_fn_vPrepareParticleComponent(PAR_st_ParticleComponent* component) {
    if (!component) return;
    if (!component->m_pstInstance) component->m_pstInstance = PAR_fn_pstNewSystemInstance(component);
    PAR_fn_vSetSystemModel(component->m_pstInstance, component->m_pstModel);
    PAR_fn_vSyncChildren(component->m_pstInstance);
}

bool PAR_fn_bReadComponentModelKey(PAR_st_ParticleComponent* component, ByteReader& data, ByteReader& keys) {
    data.skip(4);
    const uint32_t key = keys.u32();
    // A key of 0xFFFFFFFF requests nothing. Both readers have moved on by four bytes before this
    // test, just as in PAR_fn_vSkipComponentModelKey, so the streams stay in step.
    if (!keys.ok() || key == 0xFFFFFFFFu || !component) return true;
    // The request below writes to m_pstModel by address and the callback carries the component's
    // address, so the component must not be freed without PAR_fn_vDeleteParticleComponent, which
    // withdraws the address.
    LOA_fn_vPushLoadCallback(OnModelLoaded, reinterpret_cast<uintptr_t>(component));
    LOA_fn_bRequestLoadAs(key, PAR_k_SystemModelType, LOA_k_AddReference, 0,
                          reinterpret_cast<void**>(&component->m_pstModel));
    return true;
}

void PAR_fn_vSkipComponentModelKey(ByteReader& data, ByteReader& keys) {
    data.skip(4);
    keys.skip(4);
}

void PAR_fn_vOnComponentModelLoaded(PAR_st_ParticleComponent* component) {
    if (component && component->m_pstModel && component->m_pstInstance)
        PAR_fn_vSetSystemModel(component->m_pstInstance, component->m_pstModel);
}

bool PAR_fn_bComponentHasModel(const PAR_st_ParticleComponent* component, const PAR_st_SystemModel* model) {
    return component && component->m_pstModel && PAR_fn_bSystemModelContains(component->m_pstModel, model);
}

// Drops the component's reference alone. The instance keeps its model and its own reference until
// PAR_fn_vSetSystemModel is next called on it, for example by PAR_fn_vPrepareParticleComponent.
void PAR_fn_vDropComponentModel(PAR_st_ParticleComponent* component) {
    if (!component) return;
    PAR_st_SystemModel* model = component->m_pstModel;
    component->m_pstModel = nullptr;
    PAR_fn_vReleaseSystemModel(model);
}

// Goes depth first through the child components, then clears the instance's own slots that name
// the given slot as parent. A component without a model or instance ends the walk for its branch.
void PAR_fn_vForgetParentParticleInTree(PAR_st_ParticleComponent* component, const PAR_st_ParticleSlot* slot) {
    if (!component || !component->m_pstModel || !component->m_pstInstance) return;
    PAR_cl_ParticleSystemInstance* instance = component->m_pstInstance;
    for (PAR_st_ParticleComponent* child : instance->m_apstChildren)
        if (child) PAR_fn_vForgetParentParticleInTree(child, slot);
    PAR_fn_vForgetParentParticle(instance, slot);
}

void PAR_fn_vRelocateParticleComponent(PAR_st_ParticleComponent* component) {
    // Component and instance point at each other, so this early return is what ends the mutual
    // recursion with PAR_fn_vRelocateSystemInstance.
    if (!MEM_fn_bBeginRelocation(component)) return;
    MEM_fn_vRelocate(component->m_pstModel);
    if (MEM_fn_bShouldFollow(component->m_pstModel)) PAR_fn_vRelocateSystemModel(component->m_pstModel);
    MEM_fn_vRelocate(component->m_pstInstance);
    if (MEM_fn_bShouldFollow(component->m_pstInstance)) PAR_fn_vRelocateSystemInstance(component->m_pstInstance);
}
