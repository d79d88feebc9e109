// The sound natives (SND): each hands its words to one of the game sound
// interface's AI functions and passes the answer back unchanged. The
// current object is the AI engine's; without one an object native does
// nothing and answers the neutral value of its function.
#include "ai/natives/AI_Natives.h"

#include <iterator>
#include "engine/SNDvesk/SND_AIFunctions.h"
#include "engine/SNDvesk/SND_Controls.h"
#include "engine/SNDvesk/SND_Play.h"
#include "engine/math/MATH_Vector.h"

namespace {

OBJ_cl_GameObject* SndNativesCurrent() { return AI_g_pstEngine ? AI_g_pstEngine->m_pstCurrentObject : nullptr; }

float SndNativesFloat(AI_Word w) { return AI_fn_fWordFloat(w); }

}  // namespace

AI_Word AI_Function_SND_SetLineVolume(const AI_Word* args) {
    SND_fn_vSetVolumeLineLevelAI(args[0], SndNativesFloat(args[1]));
    return 0;
}

AI_Word AI_Function_SND_IsRequestPlaying(const AI_Word* args) {
    return SND_fn_bIsRequestPlayingAI(int32_t(args[0])) ? 1 : 0;
}

AI_Word AI_Function_SND_StopObjectSounds(const AI_Word* args) {
    SND_fn_vStopObjectSoundsAI(SndNativesCurrent(), SndNativesFloat(args[0]), int32_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_PauseAll(const AI_Word* args) {
    SND_fn_vPauseAll(SndNativesFloat(args[0]), int32_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_ResumeAll(const AI_Word* args) {
    SND_fn_vResumeAll(SndNativesFloat(args[0]), int32_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_IsBankEventPlaying(const AI_Word* args) {
    return SND_fn_bIsObjectBankEventPlaying(SndNativesCurrent(), args[0], args[1]) ? 1 : 0;
}

AI_Word AI_Function_SND_GetEventInfo(const AI_Word* args) {
    return AI_Word(SND_fn_lGetObjectBankEventLength(SndNativesCurrent(), args[0], args[1]));
}

AI_Word AI_Function_SND_GetObjectValue1(const AI_Word*) { return SND_fn_ulGetLipCode1AI(SndNativesCurrent()); }
AI_Word AI_Function_SND_GetObjectValue2(const AI_Word*) { return SND_fn_ulGetLipCode2AI(SndNativesCurrent()); }
AI_Word AI_Function_SND_GetObjectValue3(const AI_Word*) {
    return AI_fn_ulFloatWord(SND_fn_fGetLipValue1AI(SndNativesCurrent()));
}
AI_Word AI_Function_SND_GetObjectValue4(const AI_Word*) {
    return AI_fn_ulFloatWord(SND_fn_fGetLipValue2AI(SndNativesCurrent()));
}
AI_Word AI_Function_SND_GetObjectValueDefault(const AI_Word*) {
    return SND_fn_ulGetDefaultLipCode(SndNativesCurrent());
}

AI_Word AI_Function_SND_SetObjectParameter(const AI_Word* args) {
    SND_fn_vSetComponentParameter(SndNativesCurrent(), args[0], args[1]);
    return 0;
}

AI_Word AI_Function_SND_SetUserByte(const AI_Word* args) {
    SND_fn_vSetKeyedByte(args[0], uint8_t(args[1]));
    return 0;
}

AI_Word AI_Function_SND_GetUserByte(const AI_Word* args) { return SND_fn_ucGetKeyedByte(args[0]); }

AI_Word AI_Function_SND_SetKeyedPosition(const AI_Word* args) {
    const auto* p = AI_fn_pWordAs<const MATH_st_Vector>(args[0]);
    if (p) SND_fn_vSetKeyedPositionAI(int32_t(args[1]), p->x, p->y, p->z);
    return 0;
}

AI_Word AI_Function_SND_SetSwitch(const AI_Word* args) {
    SND_fn_vSetTwoKeyValue0AI(uint8_t(args[0]), args[1]);
    return 0;
}

AI_Word AI_Function_SND_SetSwitch1(const AI_Word* args) {
    SND_fn_vSetTwoKeyValue1AI(uint8_t(args[0]), args[1]);
    return 0;
}

AI_Word AI_Function_SND_GetSwitch(const AI_Word* args) {
    bool bFound = false;
    const uint32_t ul = SND_fn_ulGetTwoKeyValue(uint8_t(args[0]), &bFound);
    return bFound ? ul : 0;
}

AI_Word AI_Function_SND_IsSwitchOn(const AI_Word* args) { return SND_fn_bIsTwoKeyValue1Set(uint8_t(args[0])) ? 1 : 0; }

AI_Word AI_Function_SND_FindSwitch(const AI_Word* args) {
    return SND_fn_bHasTwoKeyValueAI(uint8_t(args[0]), uint8_t(args[1])) ? 1 : 0;
}

AI_Word AI_Function_SND_SetSoundLanguage(const AI_Word* args) {
    SND_fn_vSetLanguageAI(uint8_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_SetReverb(const AI_Word* args) {
    SND_fn_vSetEnvironment(args[0]);
    return 0;
}

AI_Word AI_Function_SND_RestoreReverb(const AI_Word*) {
    SND_fn_vRestoreEnvironment();
    return 0;
}

AI_Word AI_Function_SND_SetLevelTableFlag(const AI_Word* args) {
    SND_fn_vSetDuck(uint8_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_Set3DMode(const AI_Word* args) {
    SND_fn_v3DRenderingModeAI(uint8_t(args[0]));
    return 0;
}

AI_Word AI_Function_SND_Get3DMode(const AI_Word*) { return SND_fn_uc3DRenderingMode(); }
AI_Word AI_Function_SND_IsEAXAvailable(const AI_Word*) { return SND_fn_bIsEAXAvailableAI() ? 1 : 0; }
AI_Word AI_Function_SND_SetEAX(const AI_Word* args) { return SND_fn_bSetEAXAI(args[0] != 0) ? 1 : 0; }
AI_Word AI_Function_SND_GetEAX(const AI_Word*) { return SND_fn_ucEAXWanted(); }

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesSND(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x2BE, SND_SetLineVolume, "n:if"),
        AI_NATIVE(0x2C8, SND_IsRequestPlaying, "b:i"),
        AI_NATIVE(0x2D1, SND_GetEventInfo, "i:ii"),
        AI_NATIVE(0x2D4, SND_StopObjectSounds, "n:fi"),
        AI_NATIVE(0x2D6, SND_SetKeyedPosition, "n:pi"),
        AI_NATIVE(0x2D8, SND_SetUserByte, "n:ii"),
        AI_NATIVE(0x2D9, SND_GetUserByte, "c:i"),
        AI_NATIVE(0x2DB, SND_PauseAll, "n:fi"),
        AI_NATIVE(0x2E1, SND_GetObjectValue1, "i:"),
        AI_NATIVE(0x2E2, SND_GetObjectValue2, "i:"),
        AI_NATIVE(0x2E3, SND_GetObjectValue3, "f:"),
        AI_NATIVE(0x2E4, SND_GetObjectValue4, "f:"),
        AI_NATIVE(0x2E5, SND_ResumeAll, "n:fi"),
        AI_NATIVE(0x2F3, SND_SetObjectParameter, "n:ii"),
        AI_NATIVE(0x2F5, SND_GetObjectValueDefault, "i:"),
        AI_NATIVE(0x301, SND_SetSwitch, "n:ii"),
        AI_NATIVE(0x302, SND_SetSwitch1, "n:ii"),
        AI_NATIVE(0x303, SND_GetSwitch, "i:i"),
        AI_NATIVE(0x304, SND_IsSwitchOn, "b:i"),
        AI_NATIVE(0x305, SND_FindSwitch, "b:ii"),
        AI_NATIVE(0x30E, SND_SetSoundLanguage, "n:i"),
        AI_NATIVE(0x314, SND_SetReverb, "n:i"),
        AI_NATIVE(0x315, SND_RestoreReverb, "n:"),
        AI_NATIVE(0x316, SND_SetLevelTableFlag, "n:i"),
        AI_NATIVE(0x318, SND_IsBankEventPlaying, "b:ii"),
        AI_NATIVE(0xD3E, SND_Set3DMode, "n:i"),
        AI_NATIVE(0xD3F, SND_Get3DMode, "c:"),
        AI_NATIVE(0xD40, SND_IsEAXAvailable, "b:"),
        AI_NATIVE(0xD41, SND_SetEAX, "b:i"),
        AI_NATIVE(0xD42, SND_GetEAX, "c:"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
