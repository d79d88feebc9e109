// The video natives (VID): each forwards to one command or query of the
// video manager. Without a manager nothing is queued and the queries answer
// their neutral value: false, volume 0, time and frame -1, key -1.
#include "ai/natives/AI_Natives.h"

#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "engine/rendering/video/VID_Manager.h"

namespace {

// The name record as AI code lays it out: the file name's text word, then
// the first sound track.
struct VidNativesNameRecord {
    AI_Word m_ulFileName;
    uint8_t m_ucFirstTrack;
};

bool VidNativesHaveManager() { return VID_g_pManager != nullptr; }

}  // namespace

AI_Word AI_Function_VID_CreatePlayer(const AI_Word* args) {
    // The record's five bytes (the name's word and the track byte) must be readable.
    const auto* record = static_cast<const VidNativesNameRecord*>(AI_fn_pWordBytes(args[0], 5));
    if (!VidNativesHaveManager() || !record) return VID_k_NoHandle;
    const char* name = AI_fn_pWordAs<const char>(record->m_ulFileName);
    if (!name) return VID_k_NoHandle;
    VID_st_VideoFile file{name, record->m_ucFirstTrack};
    const uint32_t flags = args[3];
    return VID_fn_lCreatePlayer(&file, int32_t(args[2]), uint8_t(flags & 1), uint8_t((flags >> 1) & 1),
                                uint8_t((flags >> 2) & 1), VID_k_NoHandle);
}

AI_Word AI_Function_VID_Play(const AI_Word* args) {
    if (VidNativesHaveManager()) VID_fn_vPlayPlayer(args[0], uint8_t(args[1]));
    return 0;
}

// The attract-mode video runs on its own: AI code neither pauses nor
// resumes anything while it plays.
AI_Word AI_Function_VID_Pause(const AI_Word* args) {
    if (VidNativesHaveManager() && !VID_fn_bIsAttractVideoPlaying()) VID_fn_vPausePlayer(args[0]);
    return 0;
}

AI_Word AI_Function_VID_Resume(const AI_Word* args) {
    if (VidNativesHaveManager() && !VID_fn_bIsAttractVideoPlaying()) VID_fn_vResumePlayer(args[0]);
    return 0;
}

AI_Word AI_Function_VID_Stop(const AI_Word* args) {
    if (VidNativesHaveManager()) VID_fn_vStopPlayer(args[0]);
    return 0;
}

// The block's first id stops a player too, under a name of its own.
AI_Word AI_Function_VID_Stop2(const AI_Word* args) { return AI_Function_VID_Stop(args); }

AI_Word AI_Function_VID_StopAll(const AI_Word*) {
    if (VidNativesHaveManager()) VID_fn_vStopAllPlayers();
    return 0;
}

AI_Word AI_Function_VID_SetMaterial(const AI_Word* args) {
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[1], "VID_SetMaterial");
    if (VidNativesHaveManager() && (material || !args[1]))
        VID_fn_vSetMaterial(args[0], material, uint8_t(args[2]), uint8_t(args[3]));
    return 0;
}

// The AI passes the layer before the slot here.
AI_Word AI_Function_VID_SetSecondMaterial(const AI_Word* args) {
    MAT_st_Material* material = AI_fn_pstWordMaterial(args[1], "VID_SetSecondMaterial");
    if (VidNativesHaveManager() && (material || !args[1]))
        VID_fn_vSetSecondMaterial(args[0], material, uint8_t(args[3]), uint8_t(args[2]));
    return 0;
}

AI_Word AI_Function_VID_SetVolume(const AI_Word* args) {
    if (VidNativesHaveManager()) VID_fn_vSetVolume(args[0], AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_VID_SetBaseVolume(const AI_Word* args) {
    if (VidNativesHaveManager()) VID_fn_vSetBaseVolume(args[0], AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_VID_SetCursor(const AI_Word* args) {
    if (VidNativesHaveManager()) VID_fn_vSetCursor(args[0], AI_fn_fWordFloat(args[1]));
    return 0;
}

AI_Word AI_Function_VID_GetInfo(const AI_Word* args) {
    auto* info = AI_fn_pWordRecord<VID_st_VideoInfo>(args[1]);
    if (VidNativesHaveManager() && info) VID_fn_vGetVideoInfo(args[0], info);
    return 0;
}

AI_Word AI_Function_VID_IsActive(const AI_Word* args) {
    return VidNativesHaveManager() && VID_fn_bIsPlayerActive(args[0]) ? 1 : 0;
}

AI_Word AI_Function_VID_HasVideo(const AI_Word* args) {
    return VidNativesHaveManager() && VID_fn_bHasPlayerObject(args[0]) ? 1 : 0;
}

AI_Word AI_Function_VID_GetVolume(const AI_Word* args) {
    return AI_fn_ulFloatWord(VidNativesHaveManager() ? VID_fn_fGetVolume(args[0]) : 0.0f);
}

AI_Word AI_Function_VID_GetTime(const AI_Word* args) {
    return AI_fn_ulFloatWord(VidNativesHaveManager() ? VID_fn_fGetTime(args[0]) : -1.0f);
}

AI_Word AI_Function_VID_GetFrame(const AI_Word* args) {
    return AI_Word(VidNativesHaveManager() ? VID_fn_lGetFrame(args[0]) : -1);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesVID(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x5DC, VID_Stop2, "n:i"),
        AI_NATIVE(0x5DD, VID_SetVolume, "n:if"),
        AI_NATIVE(0x5DE, VID_GetVolume, "f:i"),
        AI_NATIVE(0x5DF, VID_SetBaseVolume, "n:if"),
        AI_NATIVE(0x5E0, VID_HasVideo, "b:i"),
        AI_NATIVE(0x5E1, VID_SetSecondMaterial, "n:ipii"),
        AI_NATIVE(0x5E2, VID_StopAll, "n:"),
        AI_NATIVE(0x5E3, VID_GetTime, "f:i"),
        AI_NATIVE(0x5E6, VID_CreatePlayer, "i:piii"),
        AI_NATIVE(0x5E7, VID_GetInfo, "n:ip"),
        AI_NATIVE(0x5E8, VID_SetMaterial, "n:ipii"),
        AI_NATIVE(0x5E9, VID_Play, "n:ii"),
        AI_NATIVE(0x5EA, VID_Pause, "n:i"),
        AI_NATIVE(0x5EB, VID_Resume, "n:i"),
        AI_NATIVE(0x5EC, VID_Stop, "n:i"),
        AI_NATIVE(0x5ED, VID_IsActive, "b:i"),
        AI_NATIVE(0x5EE, VID_SetCursor, "n:if"),
        AI_NATIVE(0x5EF, VID_GetFrame, "i:i"),
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
