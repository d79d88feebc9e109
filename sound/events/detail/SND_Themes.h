#pragma once
// Theme resources (kind 5) and the theme stream list that plays them. One
// player per theme id plays the theme's parts one after another through one
// transition voice of the resource layer; every start of a theme makes a
// channel (the voice handed back to the caller); a second start on the same
// theme id queues its channel and the player switches to it at a part
// boundary. The transition voice's part-ending and part-started
// notifications run on the mixer thread.
//
// Every entry takes the tool lock for its whole work; the notifications run
// under it too (the mixer thread holds it for each tick).
#include <cstdint>

#include "sound/events/detail/SND_Containers.h"

// Block words of a theme (the disk header and the block share them): the
// looping word, inverted, which also decides the state query (20: 1 plays
// once); the ready word the copy sets (24); the transition fade time (16.16
// seconds, -1.0 takes the project's default fade-in) and curve (28, 32); the
// restore time and curve (36, 40; -1.0 takes the default fade-out); the
// length (44, f32 seconds); the playlist's loop start index (48); the outro's
// data offset (52, -1 none); the loop count (56, 0 for ever); the transition
// kind (60, 3 switches multitracks track by track); the track mask (64); the
// immediate-fade switch (68); the notification flag (72); the part list's
// data offset and count (76, 80); the notification value (84). A part entry
// is five words: the part, its group flags (bit 0 opens a group, bit 1
// closes it), its repeat count (0 counts as 1), its position number, a word
// not read.
constexpr uint32_t SND_k_ulThmStateFlag = 20;
constexpr uint32_t SND_k_ulThmReady = 24;
constexpr uint32_t SND_k_ulThmFadeTime = 28;
constexpr uint32_t SND_k_ulThmFadeCurve = 32;
constexpr uint32_t SND_k_ulThmRestoreTime = 36;
constexpr uint32_t SND_k_ulThmRestoreCurve = 40;
constexpr uint32_t SND_k_ulThmLength = 44;
constexpr uint32_t SND_k_ulThmLoopStart = 48;
constexpr uint32_t SND_k_ulThmOutro = 52;
constexpr uint32_t SND_k_ulThmLoopCount = 56;
constexpr uint32_t SND_k_ulThmTransitionKind = 60;
constexpr uint32_t SND_k_ulThmTrackMask = 64;
constexpr uint32_t SND_k_ulThmImmediateFade = 68;
constexpr uint32_t SND_k_ulThmNotification = 72;
constexpr uint32_t SND_k_ulThmPartList = 76;
constexpr uint32_t SND_k_ulThmPartCount = 80;
constexpr uint32_t SND_k_ulThmNotificationValue = 84;
constexpr uint32_t SND_k_ulThmPartEntrySize = 20;
// A theme whose playlist would pass this many entries is refused at its start.
constexpr uint32_t SND_k_ulThmMaxPlaylist = 65536;

bool SND_fn_bCopyThemeResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, uint32_t ulDataSize);
// The kind-5 start: every part must be loaded; the channel, or null.
void* SND_fn_pvPlayThemeResource(uint32_t ulResource, int32_t lSelector, const _SoundParam* pParam, int32_t lPriority,
                                 uint32_t ulCull, const SND_tdstMultiLayerParams* pParams,
                                 const SND_EffectChainDesc* pChain);
const SND_tdstResourceVoiceOps* SND_fn_pstGetThemeOps();

// The list, made and destroyed with the resource layer.
void SND_fn_vCreateThemeStreamList();
void SND_fn_vDestroyThemeStreamList();
// The theme side's handlers of the voice layer's notifications (the core
// table's m_pfnThemePartEnding and m_pfnThemePartStarted), with the theme
// voice's player: a part nearing its end hands the next part (asked first,
// bTake false, it only answers that the list takes part endings), a new part
// having started moves the channel on. A voice that is no player of the list
// is ignored.
bool SND_fn_bOnThemePartEnding(uintptr_t ulThemeVoice, bool bTake);
void SND_fn_vOnThemePartStarted(uintptr_t ulThemeVoice);
bool SND_fn_bThemeStreamListExists();
// Once per sound frame, after the renderer's frame update: the postponed
// track fades of the players.
void SND_fn_vStepThemeStreamPlayers();
// One record of the channel listing: the theme resource id, the position
// number of the part playing (-1 while only the channel queued next is
// known), and which pass over the body and which repeat of its part or group
// that part is.
struct SND_tdstThemeChannelInfo {
    int32_t lThemeId;
    int32_t lPosition;
    uint32_t ulPass;
    uint32_t ulRepetition;
};
// One record for each player whose channel still lives, in player order, at
// most ulCount; the records left over get the id -1 and the position 0 (the
// words after them are not written). Answers the records filled.
uint32_t SND_fn_ulListThemeChannels(SND_tdstThemeChannelInfo* pRecords, uint32_t ulCount);
// The number of players, and of the channels of a theme id's player (tests).
uint32_t SND_fn_ulCountThemePlayers();
uint32_t SND_fn_ulCountThemeChannels(int32_t lThemeId);
