#pragma once
// Shared by the AI tests: a loader context with the AI record types
// registered, and the end of a test that loaded AI models.
#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_testing.h"

namespace aikit {

// The scratch area, no scripted reads, a loader context with the AI model
// and instance-data loaders registered.
inline void OpenAILoader() {
    BAS_fn_vInitScratchArea();
    file_testing::ClearReadScripts();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(AI_k_ResModel, &AI_fn_pLoadModel);
    LOA_fn_lRegisterLoader(AI_k_ResInstanceData, &AI_fn_pLoadInstanceData);
}

// Whatever models are still registered go, bases included (no derived model
// or link holds them back). A derived model goes before its base: its
// release still reads the base's tables.
inline void ReleaseLeftModels() {
    while (AI_g_ulModelCount) {
        uint32_t pick = AI_g_ulModelCount - 1;
        for (uint32_t i = AI_g_ulModelCount; i-- > 0;) {
            bool isBase = false;
            for (uint32_t j = 0; j < AI_g_ulModelCount && !isBase; ++j)
                isBase = j != i && AI_g_apstModels[j] && AI_g_apstModels[j]->m_pstBase == AI_g_apstModels[i];
            if (!isBase) {
                pick = i;
                break;
            }
        }
        AI_st_Model* m = AI_g_apstModels[pick];
        m->m_uwReferenceCount = 1;
        m->m_uwLinkCount = 0;
        m->m_uwDerivedState = 0;
        AI_fn_vReleaseModel(m);
    }
}

}  // namespace aikit
