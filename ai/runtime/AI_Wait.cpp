#include "ai/runtime/detail/AI_Wait.h"

#include <cstring>

#include "ai/runtime/detail/AI_Event.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "ai/runtime/detail/AI_Reaction.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/aimodule/aimodule.h"

static_assert(sizeof(AI_st_WaitObjectSoundState) <= sizeof(AI_st_WaitCell), "a wait cell holds every wait state");
static_assert(sizeof(AI_st_WaitTriggerExState) <= sizeof(AI_st_WaitCell), "a wait cell holds every wait state");

namespace {

// The states are read and written whole through copies, so that a cell's
// words and a state's fields never alias.
template <class T> T WaitLoad(const AI_st_WaitCell* c) {
    T s;
    std::memcpy(&s, c, sizeof(T));
    return s;
}
template <class T> void WaitStore(AI_st_WaitCell* c, const T& s) { std::memcpy(c, &s, sizeof(T)); }

float WaitFrameTime() {
    const float raw = TIM_g_pstTimer ? TIM_g_pstTimer->m_fRawFrameDelta : 0.0f;
    return raw < AI_k_WaitMaxFrameTime ? raw : AI_k_WaitMaxFrameTime;
}

// A wait keeps its object across frames without holding a reference, so the
// object may be gone by a later call: it is looked up again at every call,
// and one that is gone counts as no object rather than being read.
bool WaitTriggerGone(OBJ_cl_GameObject* o, uint16_t uwTrigger) {
    // No object, no instance or no reaction record: nothing holds the trigger.
    if (!AI_fn_bIsLiveObject(o) || !o->m_pstAIInstance || !o->m_pstAIInstance->m_pvReaction) return true;
    return AI_fn_lFindTrigger(o, uwTrigger) == 3;
}

// The sound-request wait's test: the game sound is up and the request plays.
bool WaitRequestPlays(int32_t lRequest) {
    const AI_st_ObjectServices& services = AI_g_stObjectServices;
    if (!services.m_pfnSoundInterfaceReady() || lRequest == -1) return false;
    return services.m_pfnSoundRequestPlaying(lRequest);
}

// The object a wait node's word names. The word is AI data, checked as every
// object word AI code hands the engine is: 0 is no object, quietly; a word
// naming no live object (a value-stack address, an object deleted since, any
// other value) is reported and the wait holds no object.
OBJ_cl_GameObject* WaitObject(AI_Word ulWord) {
    if (!ulWord) return nullptr;
    auto* o = (ulWord & AI_k_StackWordTag) ? nullptr : AI_fn_pWordAs<OBJ_cl_GameObject>(ulWord);
    if (o && AI_fn_bIsLiveObject(o)) return o;
    DBG_fn_vError("AI wait: the word 0x%08X names no live object; the wait holds no object\n", ulWord);
    return nullptr;
}

bool WaitObjectSoundPlays(const OBJ_cl_GameObject* o) {
    if (!AI_fn_bIsLiveObject(o)) return false;
    return AI_g_stObjectServices.m_pfnObjectSoundRequest(o) != -1;
}

// Slots 6 and 7 share their count-down: end at the first call at which the
// sound no longer plays once it was seen playing, else on the time-out.
template <class T> bool WaitSound(uint8_t ucFirstCall, AI_st_WaitCell* pstCell, bool bPlaying) {
    T s = WaitLoad<T>(pstCell);
    bool over;
    if (bPlaying) {
        s.m_ulPlayed = 1;
        over = false;
    } else if (ucFirstCall) {
        s.m_fSeconds = static_cast<float>(s.m_lMilliseconds) * 0.001f;
        s.m_ulPlayed = 0;
        over = s.m_fSeconds <= 0.0f;
    } else if (s.m_ulPlayed == 1) {
        over = true;
    } else {
        s.m_fSeconds -= WaitFrameTime();
        over = s.m_fSeconds <= 0.0f;
    }
    WaitStore(pstCell, s);
    return over;
}

}  // namespace

// A primitive given no cell (every cell of the instance held) has no state
// to wait on: the wait is over at once rather than reading nowhere.

bool AI_fn_bWaitTime(uint8_t ucFirstCall, AI_st_WaitCell* pstCell) {
    if (!pstCell) return true;
    AI_st_WaitTimeState s = WaitLoad<AI_st_WaitTimeState>(pstCell);
    if (ucFirstCall) s.m_fSeconds = static_cast<float>(s.m_lMilliseconds) * 0.001f;
    else s.m_fSeconds -= WaitFrameTime();
    WaitStore(pstCell, s);
    return s.m_fSeconds <= 0.0f;
}

bool AI_fn_bWaitEvent(uint8_t, AI_st_WaitCell* pstCell) {
    if (!pstCell) return true;
    const auto s = WaitLoad<AI_st_WaitEventState>(pstCell);
    const AI_st_Instance* a = AI_g_pstEngine ? AI_g_pstEngine->m_pstCurrentInstance : nullptr;
    return a && AI_fn_bFindQueuedEvent(a, s.m_wLow, s.m_wHigh);
}

bool AI_fn_bWaitTriggerGone(uint8_t, AI_st_WaitCell* pstCell) {
    if (!pstCell) return true;
    const auto s = WaitLoad<AI_st_WaitTriggerState>(pstCell);
    return WaitTriggerGone(s.m_pstObject, s.m_uwTrigger);
}

bool AI_fn_bWaitTriggerGoneEx(uint8_t, AI_st_WaitCell* pstCell) {
    if (!pstCell) return true;
    const auto s = WaitLoad<AI_st_WaitTriggerExState>(pstCell);
    return WaitTriggerGone(s.m_pstObject, s.m_uwTrigger);
}

bool AI_fn_bWaitFrames(uint8_t, AI_st_WaitCell* pstCell) {
    if (!pstCell) return true;
    auto s = WaitLoad<AI_st_WaitFramesState>(pstCell);
    const uint32_t before = s.m_ulCount--;
    WaitStore(pstCell, s);
    return before == 0;
}

bool AI_fn_bWaitSoundRequest(uint8_t ucFirstCall, AI_st_WaitCell* pstCell) {
    if (!pstCell) return true;
    const auto s = WaitLoad<AI_st_WaitSoundRequestState>(pstCell);
    return WaitSound<AI_st_WaitSoundRequestState>(ucFirstCall, pstCell, WaitRequestPlays(s.m_lRequest));
}

bool AI_fn_bWaitObjectSound(uint8_t ucFirstCall, AI_st_WaitCell* pstCell) {
    if (!pstCell) return true;
    const auto s = WaitLoad<AI_st_WaitObjectSoundState>(pstCell);
    return WaitSound<AI_st_WaitObjectSoundState>(ucFirstCall, pstCell, WaitObjectSoundPlays(s.m_pstObject));
}

void AI_fn_vFillWaitTable(AI_tdpfnWaitPrimitive apfnTable[AI_k_WaitTableSize]) {
    static constexpr AI_tdpfnWaitPrimitive kWaitPrimitives[AI_k_WaitPrimitiveCount] = {
        AI_fn_bWaitTime,  AI_fn_bWaitEvent,        AI_fn_bWaitTriggerGone, AI_fn_bWaitTriggerGoneEx,
        AI_fn_bWaitFrames, AI_fn_bWaitSoundRequest, AI_fn_bWaitObjectSound,
    };
    for (uint32_t i = 0; i < AI_k_WaitPrimitiveCount; ++i) apfnTable[1 + i] = kWaitPrimitives[i];
}

void AI_fn_vStoreWaitArguments(AI_tdpfnWaitPrimitive pfnPrimitive, AI_st_WaitCell* pstCell, const AI_Word* w,
                               uint32_t ulCount) {
    std::memset(pstCell, 0, sizeof(AI_st_WaitCell));
    AI_Word words[5] = {};
    for (uint32_t i = 0; i < ulCount && i < 5; ++i) words[i] = w[i];
    if (pfnPrimitive == &AI_fn_bWaitTriggerGone) {
        AI_st_WaitTriggerState s{};
        s.m_pstObject = WaitObject(words[0]);
        s.m_uwTrigger = static_cast<uint16_t>(words[1]);
        WaitStore(pstCell, s);
        return;
    }
    if (pfnPrimitive == &AI_fn_bWaitTriggerGoneEx) {
        AI_st_WaitTriggerExState s{};
        s.m_pstObject = WaitObject(words[0]);
        s.m_ucProcedure = static_cast<uint8_t>(words[1]);
        s.m_uwTrigger = static_cast<uint16_t>(words[2]);
        WaitStore(pstCell, s);
        return;
    }
    if (pfnPrimitive == &AI_fn_bWaitObjectSound) {
        AI_st_WaitObjectSoundState s{};
        s.m_pstObject = WaitObject(words[0]);
        s.m_aulUnused[0] = words[1];
        s.m_aulUnused[1] = words[2];
        s.m_lMilliseconds = static_cast<int32_t>(words[3]);
        s.m_ulPlayed = words[4];
        WaitStore(pstCell, s);
        return;
    }
    // The other states keep 32-bit words at the stored offsets.
    for (uint32_t i = 0; i < ulCount && i < AI_k_WaitCellWords; ++i) pstCell->m_aulWords[i] = w[i];
}
