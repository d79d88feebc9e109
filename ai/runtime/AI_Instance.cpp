#include "ai/runtime/AI_Instance.h"

#include <cstring>

#include "engine/MEMory/MEM.h"

namespace {

uint8_t* NewBlock(uint32_t size, const uint8_t* from) {
    if (size == 0) return nullptr;
    auto* p = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
    if (from) std::memcpy(p, from, size);
    else std::memset(p, 0, size);
    return p;
}

}  // namespace

AI_st_Instance* AI_fn_pstNewInstance(uint32_t variableSize) {
    auto* a = static_cast<AI_st_Instance*>(MEM_fn_pvAlloc(sizeof(AI_st_Instance)));
    std::memset(a, 0, sizeof(AI_st_Instance));
    a->m_ulVariableSize = variableSize;
    a->m_pucVariables = NewBlock(variableSize, nullptr);
    a->m_pucInitialValues = NewBlock(variableSize, nullptr);
    return a;
}

void AI_fn_vDeleteInstance(AI_st_Instance* instance) {
    if (!instance) return;
    if (instance->m_pucVariables) MEM_fn_vFree(instance->m_pucVariables);
    if (instance->m_pucInitialValues) MEM_fn_vFree(instance->m_pucInitialValues);
    MEM_fn_vFree(instance);
}

AI_st_Instance* AI_fn_pDuplicateInstance(const AI_st_Instance* instance) {
    auto* a = static_cast<AI_st_Instance*>(MEM_fn_pvAlloc(sizeof(AI_st_Instance)));
    *a = *instance;
    a->m_pucVariables = NewBlock(instance->m_ulVariableSize, instance->m_pucVariables);
    a->m_pucInitialValues = NewBlock(instance->m_ulVariableSize, instance->m_pucInitialValues);
    return a;
}

void AI_fn_vResetInstanceVariables(AI_st_Instance* instance, uint32_t) {
    if (instance->m_ulVariableSize)
        std::memcpy(instance->m_pucVariables, instance->m_pucInitialValues, instance->m_ulVariableSize);
    instance->m_ulStateBits = 0;
}

void AI_fn_vRebuildModelList(AI_st_Instance*) {}

void AI_fn_vCopyInstanceState(AI_st_Instance* destination, const AI_st_Instance* source, const void*) {
    destination->m_uwTrackCount = source->m_uwTrackCount;
    destination->m_uwTrackCount2 = source->m_uwTrackCount2;
    destination->m_ulStateBits = source->m_ulStateBits;
    const uint32_t size = destination->m_ulVariableSize < source->m_ulVariableSize ? destination->m_ulVariableSize
                                                                                    : source->m_ulVariableSize;
    if (size) std::memcpy(destination->m_pucVariables, source->m_pucVariables, size);
}

void AI_fn_vRelocateInstance(AI_st_Instance* instance) {
    if (!MEM_fn_bBeginRelocation(instance)) return;
    MEM_fn_vRelocate(instance->m_pucVariables);
    MEM_fn_vRelocate(instance->m_pucInitialValues);
}
