// The time natives (TIM): the engine timer's frame time, game time and real
// time, the time scale, the sixteen pausable timers that AI code times its
// waits with, and the calendar date. Without a timer the readers give 0 and
// the setters do nothing.
#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/rendering/driver/GDRV.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/game/world/WOR.h"
#include "platform/kernel/kernel_api.h"

namespace {

// A date word and its three parts.
struct TimDate {
    int32_t m_lDay;
    int32_t m_lMonth;
    int32_t m_lYear;
};
// The split date handed back on the value stack: with the AI module loaded
// the module reads it by address after the call, so it outlives the call.
TimDate s_stSplitDate;

}  // namespace

AI_Word AI_Function_TIM_GetFrameTime(const AI_Word*) {
    return AI_fn_ulFloatWord(TIM_g_pstTimer ? TIM_g_pstTimer->m_fFrameDelta : 0.0f);
}

// The renderer's scene time, which does not advance while paused.
AI_Word AI_Function_TIM_GetRenderTime(const AI_Word*) {
    return AI_fn_ulFloatWord(GDRV_g_pstRenderer ? GDRV_g_pstRenderer->m_fTime : 0.0f);
}

// Seconds since the timer was made, paused time included.
AI_Word AI_Function_TIM_GetRealTime(const AI_Word*) {
    const TIM_st_Timer* t = TIM_g_pstTimer;
    if (!t || !t->m_pstCalibration) return AI_fn_ulFloatWord(0.0f);
    return AI_fn_ulFloatWord(static_cast<float>(TIM_fn_dSecondsSinceCreation(t)));
}

AI_Word AI_Function_TIM_GetFrameWord(const AI_Word*) { return TIM_g_pstTimer ? TIM_g_pstTimer->m_ulFrameCounter : 0; }

AI_Word AI_Function_TIM_GetMaxFrameTime(const AI_Word*) { return AI_fn_ulFloatWord(TIM_k_MaxFrameDelta); }

AI_Word AI_Function_TIM_Nop(const AI_Word*) { return 0; }

// The scale asked for takes effect at the next frame update; anything but a
// positive scale (NaN included) asks for 1.
AI_Word AI_Function_TIM_SetTimeScale(const AI_Word* args) {
    const float scale = AI_fn_fWordFloat(args[0]);
    if (TIM_g_pstTimer) TIM_g_pstTimer->m_fTimeScale = scale > 0.0f ? scale : 1.0f;
    return 0;
}

AI_Word AI_Function_TIM_GetTimeScale(const AI_Word*) {
    return AI_fn_ulFloatWord(TIM_g_pstTimer ? TIM_g_pstTimer->m_fAppliedTimeScale : 0.0f);
}

AI_Word AI_Function_TIM_GetGameTime(const AI_Word*) {
    return AI_fn_ulFloatWord(TIM_g_pstTimer ? static_cast<float>(TIM_g_pstTimer->m_dGameTime) : 0.0f);
}

// The frames the current world has run (its AI frame counter); 0 without a world.
AI_Word AI_Function_TIM_GetWorldFrame(const AI_Word*) {
    return WOR_g_pstCurrentWorld ? WOR_g_pstCurrentWorld->m_ulAICounter : 0;
}

// The timers: 0 to 15; the setters ignore any other index, the reader gives 0.
AI_Word AI_Function_TIM_SetTimer(const AI_Word* args) {
    TIM_fn_vStartCategoryClock(args[0], AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_TIM_PauseTimer(const AI_Word* args) {
    TIM_fn_vStopCategoryClock(args[0]);
    return 0;
}

AI_Word AI_Function_TIM_ResumeTimer(const AI_Word* args) {
    TIM_fn_vRestartCategoryClock(args[0]);
    return 0;
}

AI_Word AI_Function_TIM_GetTimer(const AI_Word* args) { return AI_fn_ulFloatWord(TIM_fn_fGetCategoryClock(args[0])); }

// The local date as ((year x 256) + month) x 256 + day.
AI_Word AI_Function_TIM_GetDate(const AI_Word*) {
    FILETIME now{};
    FILETIME local{};
    SYSTEMTIME date{};
    GetSystemTimeAsFileTime(&now);
    if (!FileTimeToLocalFileTime(&now, &local) || !FileTimeToSystemTime(&local, &date)) return 0;
    return (AI_Word(date.wYear) * 256u + date.wMonth) * 256u + date.wDay;
}

// {low byte, second byte, upper 16 bits}: {day, month, year} of a date word,
// pushed as one value; the result is its size.
AI_Word AI_Function_TIM_SplitDate(const AI_Word* args) {
    s_stSplitDate = {static_cast<int32_t>(args[0] & 0xFF), static_cast<int32_t>((args[0] >> 8) & 0xFF),
                     static_cast<int32_t>(args[0] >> 16)};
    return AI_fn_ulReturnPushedValue(&s_stSplitDate, sizeof s_stSplitDate);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesTIM(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x2A8, TIM_GetFrameTime, "f:"),
        AI_NATIVE(0x2A9, TIM_GetRenderTime, "f:"),
        AI_NATIVE(0x2AA, TIM_GetRealTime, "f:"),
        AI_NATIVE(0x2AB, TIM_GetFrameWord, "i:"),
        AI_NATIVE(0x2AC, TIM_GetMaxFrameTime, "f:"),
        AI_NATIVE(0x2AD, TIM_Nop, "n:"),
        AI_NATIVE(0x2AE, TIM_SetTimeScale, "n:f"),
        AI_NATIVE(0x2AF, TIM_GetGameTime, "f:"),
        AI_NATIVE(0x2B0, TIM_GetWorldFrame, "i:"),
        AI_NATIVE(0x2B1, TIM_SetTimer, "n:if"),
        AI_NATIVE(0x2B2, TIM_PauseTimer, "n:i"),
        AI_NATIVE(0x2B3, TIM_ResumeTimer, "n:i"),
        AI_NATIVE(0x2B4, TIM_GetTimer, "f:i"),
        AI_NATIVE(0x2B5, TIM_GetTimeScale, "f:"),
        AI_NATIVE(0x2B6, TIM_GetDate, "i:"),
        AI_NATIVE(0x2B7, TIM_SplitDate, "x:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
