/*
 * Plays a theme as a chain of parts on one resource voice and moves from one theme to the next at
 * part borders. A play request becomes a channel with its expanded playlist, attached to the
 * player that shares its selector and owns the voice. The part-ending notification picks and hands
 * over the next part; the part-started notification then advances times and switches the channel
 * being heard. Both read the player's queue of handed parts, under the tool lock. Channels are
 * freed through their own update, poll or stop, and a player goes once no channel points to it.
 */
#include "sound/events/detail/SND_Themes.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/voices/SNDvoicemanager.h"

namespace {

constexpr uint32_t thmNoJump = 4095;
// Stored in a channel's fTime and compared exactly, so it has to be assigned and not computed. It
// differs from -1.0, which means that the time is unknown.
constexpr float thmFinished = -2.0f;
// Times are 16.16 fixed point: the word read as signed is -65536, and -65536 / 65536 = -1.0.
constexpr SndReal thmUnsetTime = static_cast<SndReal>(0xFFFF0000u);  // -1.0 s
constexpr uint32_t thmErrWarning = 8;
constexpr uint32_t thmErrInvalid = 24;
constexpr SND_tdstWaveMarkerTarget kThmNoTarget = {-1, 0};

// Values 2 to 6 are both the results of thmChoose and the states of a player. The first value
// exists only until the player's first start.
enum : int32_t {
    thmStateNew = 1,
    thmFirst = 2,
    thmNextChannel = 3,
    thmOutro = 4,
    thmTrackSwitch = 5,
    thmEnded = 6,
};

uint32_t thmWord(const void* pv, uint32_t ulOffset) { return SND_fn_ulBlockWord(pv, ulOffset); }
// Gives null for index 0, without a manager, or when the manager returns null, so callers test the
// result before reading words.
_tdstBlockResourceMem* thmBlock(uint32_t ulIndex) {
    SND_ObjectManagerBase* pManager = SND_ObjectManagerBase::PeekInstance();
    return pManager && ulIndex ? static_cast<_tdstBlockResourceMem*>(pManager->GetObjectOf(ulIndex)) : nullptr;
}
bool thmLoaded(uint32_t ulIndex) {
    _tdstBlockResourceMem* p = thmBlock(ulIndex);
    return p && thmWord(p, SND_k_ulResourceData) != 0;
}
uint32_t thmKind(uint32_t ulIndex) {
    _tdstBlockResourceMem* p = thmBlock(ulIndex);
    return p ? thmWord(p, SND_k_ulResourceKind) : 0;
}

// One part as it will be played, after loops, groups and repeats have been expanded. Position,
// pass and repetition are kept only to report where the theme is.
struct ThmEntry {
    uint32_t ulPart;
    uint32_t ulPosition;
    uint32_t ulPass;        // the pass over the body that plays it
    uint32_t ulRepetition;  // which repeat of its part or group
};
struct ThmPlayer;
// One play request. Its address is what the voice operations get back, so it has to stay in the
// channel list until one of them frees it.
struct ThmChannel {
    SND_tdhToolResource hTheme;  // holds the theme while the channel lives
    uint32_t ulTheme = 0;
    uint32_t ulOutro = 0;
    std::vector<ThmEntry> vPlaylist;
    uint32_t ulLoopEntry = 0;  // the playlist entry an endless playlist wraps to
    bool bEndless = false;
    // The entry being heard. It lags behind llHanded, because a part is handed over before the one
    // in front of it has ended.
    uint32_t ulIndex = 0;
    int64_t llHanded = -1;  // the last entry handed to the voice
    bool bRunning = false;
    bool bOutroReached = false;
    // Seconds of the parts played before the one now heard; thmPosition adds the voice's own
    // position. -1 means unknown, -2 finished.
    float fTime = 0.0f;
    uint32_t ulJump = thmNoJump;
    ThmPlayer* pPlayer = nullptr;
};
struct ThmPair {
    uint32_t ulPart;
    ThmChannel* pChannel;
};
// One voice and the channels that take turns on it. At most one channel supplies parts and one
// waits to follow.
struct ThmPlayer {
    int32_t lState = thmStateNew;
    int32_t lThemeId = 0;
    SND_tdhResourceVoice hVoice = SND_k_hNoResourceVoice;
    // The start time for the next channel that begins to sound, non-zero when it enters in
    // mid-playlist. It is used up and reset when that channel starts.
    float fOffset = 0.0f;
    // The channel whose parts are being handed over. pStarting is the one already heard, so the
    // two differ between handing over a new channel's first part and its start.
    ThmChannel* pCurrent = nullptr;
    ThmChannel* pStarting = nullptr;
    ThmChannel* pNext = nullptr;
    ThmChannel* pPrevious = nullptr;
    // The part handed over last, which may still be waiting behind the one being heard.
    uint32_t ulLastPart = 0;
    bool bHandedAny = false;
    // Parts handed to the voice and not yet finished, oldest first: the front one plays, the
    // others wait.
    std::deque<ThmPair> qPairs;
    // A fade of the masked tracks is due, and SND_fn_vStepThemeStreamPlayers starts it once the
    // remaining time is short enough.
    bool bPendingFade = false;
    bool bTracksFaded = false;
    // Holds a pending fade back until another part has been handed to the voice.
    bool bTransition = false;
    // Together with the ended state this tells that the voice is playing out its last part, so a
    // new request must not reuse the player.
    bool bEndingSeen = false;
    int32_t lPriority = 0;
    uint32_t ulCull = 0;
    _SoundParam stParam = {};
    SND_EffectChainDesc stChain;
};

bool g_bThmListExists = false;
// A local static is built on first use, so the list doesn't depend on the order in which global
// objects are initialised.
std::vector<ThmPlayer*>& thmPlayers() {
    static std::vector<ThmPlayer*> s_vPlayers;
    return s_vPlayers;
}
std::vector<ThmChannel*>& thmChannels() {
    static std::vector<ThmChannel*> s_vChannels;
    return s_vChannels;
}

// Taken by the entry points that walk or change the lists. Inner helpers such as thmAttach and
// thmFreeChannel take no lock and count on their caller holding it.
struct ThmToolLock {
    ThmToolLock() { EnterCriticalSectionTool_(); }
    ~ThmToolLock() { QuitCriticalSectionTool(); }
    ThmToolLock(const ThmToolLock&) = delete;
    ThmToolLock& operator=(const ThmToolLock&) = delete;
};

// Compares addresses without reading through the pointer, so one that outlived its player is
// turned down instead of followed.
bool thmIsPlayer(const ThmPlayer* p) {
    const std::vector<ThmPlayer*>& v = thmPlayers();
    return p && std::find(v.begin(), v.end(), p) != v.end();
}
// The same address test for the untyped pointer that the voice operations receive; null means the
// channel has been freed.
ThmChannel* thmChannelOf(void* pv) {
    const std::vector<ThmChannel*>& v = thmChannels();
    auto* p = static_cast<ThmChannel*>(pv);
    return p && std::find(v.begin(), v.end(), p) != v.end() ? p : nullptr;
}

float thmPartLength(uint32_t ulPart) { return SND_fn_fGetResourcePlayLength(ulPart); }
// The time of the playlist's entries before the index; -1 when a length is missing.
float thmTimeBefore(const ThmChannel* c, uint32_t ulIndex) {
    float fSum = 0.0f;
    for (uint32_t i = 0; i < ulIndex && i < c->vPlaylist.size(); ++i) {
        const float f = thmPartLength(c->vPlaylist[i].ulPart);
        if (f < 0.0f) return -1.0f;
        fSum += f;
    }
    return fSum;
}
// An unknown time stays unknown: 12.5 plus 8 gives 20.5, but if either side is negative the offset
// becomes -1.
void thmAddOffset(ThmPlayer* p, float fTime) { p->fOffset = fTime < 0.0f || p->fOffset < 0.0f ? -1.0f : p->fOffset + fTime; }

// The one place where the players post resource notifications.
void thmPost(const ThmPlayer* p, uint32_t ulResource, uint32_t ulFlagWord, uint32_t ulValueWord, uintptr_t ulLast) {
    _tdstBlockResourceMem* pResource = thmBlock(ulResource);
    // A resource whose flag word is zero asks for no notification, so nothing is posted and no
    // warning appears.
    if (!pResource || !thmWord(pResource, ulFlagWord)) return;
    _SND_tdstResourcePlayInfoOccurence stOccurrence = {};
    stOccurrence.a_ulWord[0] = thmWord(pResource, SND_k_ulResourceId);
    stOccurrence.a_ulWord[1] = p->stParam.ulSoundObject;
    stOccurrence.a_ulWord[2] = static_cast<uintptr_t>(static_cast<intptr_t>(p->stParam.lEventEditorId));
    stOccurrence.a_ulWord[3] = static_cast<uintptr_t>(static_cast<intptr_t>(p->stParam.lRequestId));
    stOccurrence.a_ulWord[4] = thmWord(pResource, ulValueWord);
    stOccurrence.a_ulWord[5] = ulLast;
    if (!SND_fn_bPostResourceNotification(p->stParam.lTypeId, stOccurrence))
        SND_fn_vDisplayErrorEx(thmErrWarning, "Notifying resource found but no Resource Notification callback defined.",
                               3);
}
void thmPostPart(const ThmPlayer* p, uint32_t ulPart, const ThmChannel* c) {
    const uint32_t ulKind = thmKind(ulPart);
    // Only these two kinds have notification words read here. The last word posted for a part is
    // the id of the theme it plays in, or 0 if that theme has no block.
    if (ulKind != 1 && ulKind != 6) return;
    _tdstBlockResourceMem* pTheme = thmBlock(c->ulTheme);
    const uintptr_t ulThemeId = pTheme ? thmWord(pTheme, SND_k_ulResourceId) : 0;
    if (ulKind == 1) thmPost(p, ulPart, SND_k_ulResourceK1Notification, SND_k_ulResourceK1NotificationValue, ulThemeId);
    else thmPost(p, ulPart, SND_k_ulResourceK6Notification, SND_k_ulResourceK6NotificationValue, ulThemeId);
}

// ---- Channels -----------------------------------------------------------------------------------

// The playlist of a theme: the passes over its body (the parts before the
// loop start only in the first), groups and repeats expanded; false when it
// would pass the limit.
bool thmBuildPlaylist(ThmChannel* c, _tdstBlockResourceMem* pTheme) {
    uint32_t ulCount = 0, ulEntry = 0;
    const uint8_t* pucParts = SND_fn_pGetResourceList(pTheme, &ulCount, &ulEntry);
    const uint32_t ulLoopStart = thmWord(pTheme, SND_k_ulThmLoopStart);
    const uint32_t ulLoops = thmWord(pTheme, SND_k_ulThmLoopCount);
    // A loop count of 0 still builds one pass; thmChoose then wraps inside it instead of the list
    // growing without end.
    c->bEndless = ulLoops == 0;
    const uint32_t ulPasses = std::max<uint32_t>(ulLoops, 1);
    for (uint32_t ulPass = 0; ulPass < ulPasses; ++ulPass) {
        uint32_t i = ulPass == 0 ? 0 : ulLoopStart;
        while (i < ulCount) {
            // The loop start counts parts, while this counts expanded entries. With A repeated
            // twice, then B, and the loop starting at B, part index 1 becomes entry 2.
            if (ulPass == 0 && i == ulLoopStart) c->ulLoopEntry = static_cast<uint32_t>(c->vPlaylist.size());
            const uint8_t* pucPart = pucParts + i * ulEntry;
            const uint32_t ulRepeat = std::max<uint32_t>(thmWord(pucPart, 8), 1);
            uint32_t ulLast = i;
            // Bit 0 opens a group and bit 1 closes it; without a closing bit the group runs to the
            // end of the list. The opening part's repeat count applies to the whole group, so A
            // (open, 2 repeats) and B (close) give A B A B.
            if (thmWord(pucPart, 4) & 1u)
                while (ulLast + 1 < ulCount && !(thmWord(pucParts + ulLast * ulEntry, 4) & 2u)) ++ulLast;
            for (uint32_t r = 0; r < ulRepeat; ++r) {
                for (uint32_t k = i; k <= ulLast; ++k) {
                    const uint8_t* pucEntry = pucParts + k * ulEntry;
                    if (!thmLoaded(thmWord(pucEntry, 0))) continue;
                    // Tested before each addition, so a large loop or repeat count stops at the
                    // limit instead of using up memory.
                    if (c->vPlaylist.size() >= SND_k_ulThmMaxPlaylist) return false;
                    c->vPlaylist.push_back({thmWord(pucEntry, 0), thmWord(pucEntry, 12), ulPass, r});
                }
            }
            i = ulLast + 1;
        }
    }
    // Happens when the loop start lies beyond the parts or nothing after it was loaded. Entry 0
    // keeps the wrap inside the list.
    if (c->ulLoopEntry >= c->vPlaylist.size()) c->ulLoopEntry = 0;
    return true;
}

ThmChannel* thmMakeChannel(uint32_t ulTheme, const _SoundParam& stParam) {
    _tdstBlockResourceMem* pTheme = thmBlock(ulTheme);
    auto* c = new (std::nothrow) ThmChannel();
    // Either may be missing here, and deleting a null pointer does nothing, so one exit serves
    // both cases.
    if (!c || !pTheme) {
        delete c;
        return nullptr;
    }
    c->hTheme = SND_tdhToolResource(ulTheme);
    c->ulTheme = ulTheme;
    if (const uint8_t* pucOutro = SND_fn_pGetResourceExtraHandle(pTheme)) {
        const uint32_t ulOutro = thmWord(pucOutro, 0);
        // An outro that isn't loaded is dropped and the theme plays without one, whereas an
        // unusable playlist refuses the whole channel.
        c->ulOutro = thmLoaded(ulOutro) ? ulOutro : 0;
    }
    if (!thmBuildPlaylist(c, pTheme)) {
        SND_fn_vDisplayErrorEx(thmErrWarning, "Theme playlist is longer than 65536 parts: the theme is not played.", 3);
        delete c;
        return nullptr;
    }
    // From here on a listed channel has at least one entry, which is why other code may fall back
    // to entry 0 without a test.
    if (c->vPlaylist.empty()) {
        delete c;
        return nullptr;
    }
    // A start index outside the playlist counts as no request. With 5 entries, 4 is kept and 5 is
    // ignored.
    c->ulJump = stParam.ulThemeStart < c->vPlaylist.size() ? stParam.ulThemeStart : thmNoJump;
    thmChannels().push_back(c);
    return c;
}
// Callers pass the current channel, so the theme being left decides how the change to the next one
// is made.
uint32_t thmTransitionKind(const ThmChannel* c) {
    _tdstBlockResourceMem* pTheme = c ? thmBlock(c->ulTheme) : nullptr;
    return pTheme ? thmWord(pTheme, SND_k_ulThmTransitionKind) : 0;
}

// Frees a channel after taking it out of its player.
void thmFreeChannel(ThmChannel* c) {
    // The player can be followed here because it is deleted only when no channel points to it. Its
    // four links and the queued parts of this channel go first, or later notifications would use
    // freed memory.
    if (ThmPlayer* p = c->pPlayer) {
        for (ThmChannel** pp : {&p->pCurrent, &p->pStarting, &p->pNext, &p->pPrevious})
            if (*pp == c) *pp = nullptr;
        p->qPairs.erase(std::remove_if(p->qPairs.begin(), p->qPairs.end(),
                                       [c](const ThmPair& pair) { return pair.pChannel == c; }),
                        p->qPairs.end());
    }
    std::vector<ThmChannel*>& v = thmChannels();
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    delete c;
}
// Marks the channel without freeing it, since whoever started it may still hold its address. Its
// next update or poll sees the mark and frees it.
void thmFinish(ThmChannel* c) {
    if (!c) return;
    c->fTime = thmFinished;
    c->bRunning = false;
}
uint32_t thmChannelCount(const ThmPlayer* p) {
    uint32_t n = 0;
    for (const ThmChannel* c : thmChannels()) n += c->pPlayer == p ? 1 : 0;
    return n;
}
// Looks at all the players, not just the caller's, so a player pointer must not be used after this
// call.
void thmDestroyEmptyPlayers() {
    std::vector<ThmPlayer*>& v = thmPlayers();
    for (size_t i = 0; i < v.size();) {
        ThmPlayer* p = v[i];
        if (thmChannelCount(p) != 0) {
            ++i;
            continue;
        }
        SND_fn_vStopResourceVoice(p->hVoice);
        // The index stays put, because the following player has moved into this slot.
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        delete p;
    }
}

// ---- Multitrack transitions --------------------------------------------------------------------

void thmFadeTracks(const ThmPlayer* p, SndReal rTime, bool bRestore) {
    const ThmChannel* c = p->pCurrent;
    _tdstBlockResourceMem* pTheme = c ? thmBlock(c->ulTheme) : nullptr;
    _tdstBlockResourceMem* pPart = thmBlock(p->ulLastPart);
    CVoiceManager* pManager = SND_fn_pGetVoiceManager();
    // Tracks exist only in parts of kind 6. The kind is 0 for a missing block, so pPart is known
    // to be non-null below.
    if (!pTheme || !pManager || thmKind(p->ulLastPart) != 6) return;
    const uint32_t ulMask = thmWord(pTheme, SND_k_ulThmTrackMask);
    // The mask has 32 bits, and shifting by 32 or more would be undefined, so further tracks are
    // left alone.
    const uint32_t ulTracks = std::min<uint32_t>(thmWord(pPart, SND_k_ulResourceK6TrackCount) & 0xFFFFu, 32);
    const auto lChannel = static_cast<int32_t>(thmWord(pPart, SND_k_ulResourceK6ChannelId));
    const uint32_t ulCurve = thmWord(pTheme, bRestore ? SND_k_ulThmRestoreCurve : SND_k_ulThmFadeCurve);
    for (uint32_t t = 0; t < ulTracks; ++t) {
        const bool bMasked = (ulMask >> t) & 1u;
        // With mask 5 and four tracks, a fade lowers tracks 0 and 2 only. A restore sets all four
        // to volume 0: tracks 0 and 2 over the given time, 1 and 3 with a time of 0.
        if (!bRestore && !bMasked) continue;
        pManager->SetMTTTrackVolume(bRestore ? 0 : SND_k_rResourceVolumeFloor, bMasked ? rTime : 0, ulCurve,
                                    static_cast<int32_t>(t), lChannel);
    }
}
float thmRemaining(const ThmPlayer* p) {
    const float fLength = thmPartLength(p->ulLastPart);
    const float fNow = SND_fn_fGetResourceVoicePosition(p->hVoice);
    // An unknown length or position counts as no time left, so a waiting fade starts at once and
    // with zero duration.
    return fLength < 0.0f || fNow < 0.0f ? 0.0f : std::max(0.0f, fLength - fNow);
}
void thmPrepareTrackSwitch(ThmPlayer* p) {
    if (thmKind(p->ulLastPart) != 6 || !p->pCurrent) return;
    _tdstBlockResourceMem* pTheme = thmBlock(p->pCurrent->ulTheme);
    if (!pTheme) return;
    const auto rFade = static_cast<SndReal>(thmWord(pTheme, SND_k_ulThmFadeTime));
    // This setting fades at once over the full fade time, however much of the part is left.
    if (thmWord(pTheme, SND_k_ulThmImmediateFade)) {
        thmFadeTracks(p, rFade, false);
        p->bTracksFaded = true;
        return;
    }
    const float fRemaining = thmRemaining(p);
    // Enough time is left, so the fade waits to end together with the part. With a 2 s fade
    // (131072) and 10 s remaining, it starts about 8 s from now.
    if (float(rFade) / 65536.0f < fRemaining) {
        p->bPendingFade = true;
    } else if (p->qPairs.size() > 1) {
        // With more than one part queued, the last one handed over hasn't started, so its
        // remaining time can't be used yet. The extra flag delays the fade until thmOnPartEnding
        // hands over another part.
        p->bPendingFade = true;
        p->bTransition = true;
    } else {
        // Too little time is left for the full fade, so it is shortened: 0.5 s remaining gives
        // 32768.
        thmFadeTracks(p, SndReal(fRemaining * 65536.0f), false);
        p->bTracksFaded = true;
    }
}

// ---- Choosing parts ------------------------------------------------------------------------------

// The next part to hand over and the channel it belongs to; the result (2 to 6).
int32_t thmChoose(ThmPlayer* p, uint32_t* pulPart, ThmChannel** ppChannel, uint32_t* pulIndex) {
    *pulPart = 0;
    *ppChannel = p->pCurrent;
    *pulIndex = 0;
    ThmChannel* c = p->pCurrent;
    if (p->lState == thmEnded || !c) return thmEnded;
    // False once the outro was the last part handed over. That is how a waiting channel gets its
    // turn after the outro instead of the outro repeating.
    const bool bOutro = c->ulOutro != 0 && c->ulOutro != p->ulLastPart;
    // A waiting channel cuts the current playlist short at this part border, even if entries or
    // loops remain.
    if (ThmChannel* n = p->pNext) {
        *ppChannel = n;
        const bool bSwitch = thmTransitionKind(c) == 3;
        uint32_t ulIndex = 0;
        int32_t lResult = thmNextChannel;
        // A requested start entry beats the entry a track switch would choose, but an outro still
        // goes first unless this is a track switch.
        if (n->ulJump != thmNoJump) {
            ulIndex = n->ulJump;
            lResult = bSwitch ? thmTrackSwitch : bOutro ? thmOutro : thmNextChannel;
        } else if (bSwitch) {
            // A track switch keeps the place in the list: if entry 4 was handed over last, the new
            // theme enters at its entry 5.
            ulIndex = static_cast<uint32_t>(c->llHanded + 1);
            lResult = thmTrackSwitch;
        } else {
            lResult = bOutro ? thmOutro : thmNextChannel;
        }
        // The outro belongs to the channel being left, and pNext stays set so that the next call
        // can move on to it.
        if (lResult == thmOutro) {
            *ppChannel = c;
            *pulPart = c->ulOutro;
            return lResult;
        }
        if (ulIndex >= n->vPlaylist.size()) ulIndex = 0;
        // Counts the skipped entries as already played, so the new channel's position is measured
        // from the start of its own playlist.
        if (ulIndex) thmAddOffset(p, thmTimeBefore(n, ulIndex));
        *pulIndex = ulIndex;
        *pulPart = n->vPlaylist[ulIndex].ulPart;
        return lResult;
    }
    int64_t llIndex = p->bHandedAny ? c->llHanded + 1 : 0;
    if (!p->bHandedAny && c->ulJump != thmNoJump) llIndex = c->ulJump;
    // Past the end an endless list wraps, another plays its outro once, and then the player ends.
    // With three entries and loop entry 1, entry 2 is followed by entry 1.
    if (llIndex >= static_cast<int64_t>(c->vPlaylist.size())) {
        if (c->bEndless) {
            llIndex = c->ulLoopEntry;
        } else if (c->ulOutro && !c->bOutroReached) {
            *pulPart = c->ulOutro;
            return thmOutro;
        } else {
            return thmEnded;
        }
    }
    *pulIndex = static_cast<uint32_t>(llIndex);
    *pulPart = c->vPlaylist[*pulIndex].ulPart;
    // Returned for every ordinary entry of the current channel, not just for its first.
    return thmFirst;
}

// Stops further parts from being chosen. The channels stay allocated until their owners' next call
// frees them.
void thmEnd(ThmPlayer* p) {
    thmFinish(p->pCurrent);
    thmFinish(p->pNext);
    p->lState = thmEnded;
}

// The part-ending notification: hands the next part to the voice.
void thmOnPartEnding(uintptr_t ulPlayer) {
    const ThmToolLock oLock;
    auto* p = reinterpret_cast<ThmPlayer*>(ulPlayer);
    // The address comes back from the voice side and may belong to a player that is already gone.
    if (!thmIsPlayer(p)) return;
    p->bEndingSeen = true;
    uint32_t ulPart = 0, ulIndex = 0;
    ThmChannel* pChannel = nullptr;
    const int32_t lResult = thmChoose(p, &ulPart, &pChannel, &ulIndex);
    if (lResult == thmEnded || !ulPart) {
        // Nothing follows: the voice plays its last part to the end, and the
        // channel lives until the voice has ended.
        p->lState = thmEnded;
        return;
    }
    // An outro doesn't get here: it leaves the current channel in place and the next one waiting.
    if (lResult == thmNextChannel || lResult == thmTrackSwitch) {
        p->pPrevious = p->pCurrent;
        p->pCurrent = p->pNext;
        p->pNext = nullptr;
    }
    // The outro is no playlist entry, so llHanded keeps the last real entry and only the flag
    // records that it was handed over.
    if (lResult == thmOutro) p->pCurrent->bOutroReached = true;
    else p->pCurrent->llHanded = ulIndex;
    p->lState = lResult;
    // The part is queued only after the voice has accepted it; otherwise the queue would name a
    // part that never starts.
    if (!SND_fn_bSetNextTransition(p->hVoice, ulPart)) {
        thmEnd(p);
        return;
    }
    p->bTransition = false;
    p->ulLastPart = ulPart;
    p->bHandedAny = true;
    p->qPairs.push_back({ulPart, p->pCurrent});
}

// The part-started notification: the oldest queued part has ended and the
// next one plays.
void thmOnPartStarted(uintptr_t ulPlayer) {
    const ThmToolLock oLock;
    auto* p = reinterpret_cast<ThmPlayer*>(ulPlayer);
    if (!thmIsPlayer(p) || p->qPairs.empty()) return;
    // Copied, because the front element is removed at the end of this function.
    const ThmPair stDone = p->qPairs.front();
    ThmChannel* c = stDone.pChannel;
    if (c && c->fTime != thmFinished) {
        const uint32_t ulSize = static_cast<uint32_t>(c->vPlaylist.size());
        // Both tests are needed, since the same part could also be an ordinary playlist entry.
        if (c->ulOutro && stDone.ulPart == c->ulOutro && c->bOutroReached) {
            c->fTime = thmFinished;
        } else if (c->ulIndex + 1 >= ulSize) {
            if (c->bEndless) {
                c->ulIndex = c->ulLoopEntry;
                // Time goes back with the loop instead of growing. With A of 10 s, B of 20 s and
                // the loop at B, the time is 10 again after each B.
                c->fTime = thmTimeBefore(c, c->ulLoopEntry);
            } else {
                const float fLength = thmPartLength(stDone.ulPart);
                // An outro that follows keeps the channel alive until it has played.
                c->fTime = !c->ulOutro                           ? thmFinished
                           : c->fTime >= 0.0f && fLength >= 0.0f ? c->fTime + fLength
                                                                 : -1.0f;
                c->ulIndex = 0;
            }
        } else {
            // The finished part's length moves into the channel's time, and the voice position
            // counts on from there for the next part.
            ++c->ulIndex;
            const float fLength = thmPartLength(stDone.ulPart);
            c->fTime = fLength < 0.0f || c->fTime < 0.0f ? -1.0f : c->fTime + fLength;
        }
    }
    if (p->qPairs.size() > 1) {
        // The element behind the front is the part now starting. It is a reference into the queue,
        // so the removal has to come last.
        const ThmPair& stNow = p->qPairs[1];
        if (p->lState != thmEnded) {
            SND_fn_vSetResourceVoiceResource(p->hVoice, stNow.ulPart);
            thmPostPart(p, stNow.ulPart, stNow.pChannel);
        }
        // The first part of another channel has begun: the old channel is finished, and the new
        // one becomes the one heard and takes the stored offset as its time.
        if (stNow.pChannel != c && stNow.pChannel) {
            if (p->bTracksFaded) {
                const _tdstBlockResourceMem* pTheme = thmBlock(stNow.pChannel->ulTheme);
                // The restore time comes from the starting channel's theme, while thmFadeTracks
                // takes mask and curve from the current channel's theme.
                thmFadeTracks(p, pTheme ? static_cast<SndReal>(thmWord(pTheme, SND_k_ulThmRestoreTime)) : 0, true);
                p->bTracksFaded = false;
            }
            thmFinish(c);
            p->pStarting = stNow.pChannel;
            stNow.pChannel->bRunning = true;
            stNow.pChannel->fTime = p->fOffset;
            p->fOffset = 0.0f;
        }
    }
    p->qPairs.pop_front();
}

// Starts a player on its current channel: the first part, then a voice.
SND_tdhResourceVoice thmStartPlaying(ThmPlayer* p) {
    ThmChannel* c = p->pCurrent;
    uint32_t ulIndex = c->ulJump != thmNoJump ? c->ulJump : 0;
    if (ulIndex >= c->vPlaylist.size()) ulIndex = 0;
    // Entering at entry 2 after parts of 10 s and 15 s starts the channel's time at 25.
    p->fOffset = ulIndex ? thmTimeBefore(c, ulIndex) : 0.0f;
    c->ulIndex = ulIndex;
    c->llHanded = ulIndex;
    const uint32_t ulFirst = c->vPlaylist[ulIndex].ulPart;
    p->ulLastPart = ulFirst;
    p->bHandedAny = true;
    uint32_t ulNext = 0, ulNextIndex = 0;
    ThmChannel* pIgnored = nullptr;
    p->lState = thmFirst;
    // A look ahead that only sets the state. The part found isn't handed over here; the
    // part-ending notification chooses again.
    const int32_t lResult = thmChoose(p, &ulNext, &pIgnored, &ulNextIndex);
    // Even if nothing follows, the first part still has to play, so the player must not count as
    // ended yet.
    p->lState = lResult == thmEnded ? thmFirst : lResult;
    if (lResult == thmTrackSwitch) thmPrepareTrackSwitch(p);
    // Without a living voice a new one is opened on the first part. Otherwise the part is handed
    // to the existing voice as its next transition.
    if (p->hVoice == SND_k_hNoResourceVoice || !SND_fn_pstResourceVoiceOf(p->hVoice)) {
        p->hVoice = SND_fn_lPlayTransitionResourceSnd(c->ulTheme, ulFirst, SND_k_ulNoResource, &p->stParam,
                                                      p->lPriority, p->ulCull, p, &p->stChain);
        if (p->hVoice == SND_k_hNoResourceVoice) return SND_k_hNoResourceVoice;
        // Sent only once the voice exists. A theme lies in no other theme, so the last word is -1
        // where a part would give the theme's id.
        thmPost(p, c->ulTheme, SND_k_ulThmNotification, SND_k_ulThmNotificationValue, static_cast<uintptr_t>(-1));
        thmPostPart(p, ulFirst, c);
    } else {
        SND_fn_bUpdateTransitionVoice(p->hVoice, &p->stParam, &p->stChain);
        if (!SND_fn_bSetNextTransition(p->hVoice, ulFirst)) {
            thmEnd(p);
            return SND_k_hNoResourceVoice;
        }
    }
    p->pStarting = c;
    c->bRunning = true;
    c->fTime = p->fOffset;
    p->fOffset = 0.0f;
    p->qPairs.push_back({ulFirst, c});
    return p->hVoice;
}

void thmAttach(ThmPlayer* p, ThmChannel* c, const _SoundParam& stParam, const SND_EffectChainDesc* pChain) {
    p->stParam = stParam;
    // Without a chain in the request, the player keeps the one it had.
    if (pChain) p->stChain = *pChain;
    c->pPlayer = p;
    if (!p->pCurrent) {
        p->pCurrent = c;
        return;
    }
    // Only the newest request waits. An older one that never got its turn is marked finished and
    // freed by its own next poll or update.
    if (p->pNext) thmFinish(p->pNext);
    p->pNext = c;
    // The track fade has to be arranged now, while the old part still plays, to be over by the
    // change.
    if (thmTransitionKind(p->pCurrent) == 3) thmPrepareTrackSwitch(p);
}

// ---- The operations of a channel -------------------------------------------------------------

ThmPlayer* thmPlayerOf(ThmChannel* c) { return c && thmIsPlayer(c->pPlayer) ? c->pPlayer : nullptr; }

// The voice is shared, so pausing through one channel silences the whole player; resuming works
// the same way.
void thmPause(void* pv) {
    const ThmToolLock oLock;
    if (ThmPlayer* p = thmPlayerOf(thmChannelOf(pv))) SND_fn_bPauseResourceVoice(p->hVoice);
}
void thmResume(void* pv) {
    const ThmToolLock oLock;
    if (ThmPlayer* p = thmPlayerOf(thmChannelOf(pv))) SND_fn_vResumeResourceVoice(p->hVoice);
}
// A result of 0 means the channel has been freed and its pointer must not be used again. A channel
// that isn't the current one gets 1, and its parameters are left unused.
int32_t thmUpdate(void* pv, const _SoundParam* pParam, const SND_tdstMultiLayerParams*,
                  const SND_EffectChainDesc* pChain) {
    const ThmToolLock oLock;
    ThmChannel* c = thmChannelOf(pv);
    if (!c) return 0;
    ThmPlayer* p = thmPlayerOf(c);
    int32_t lResult = 1;
    if (!p || c->fTime == thmFinished) {
        thmFreeChannel(c);
        lResult = 0;
    } else if (c == p->pCurrent) {
        p->stParam = *pParam;
        if (pChain) p->stChain = *pChain;
        if (!SND_fn_bUpdateTransitionVoice(p->hVoice, pParam, pChain)) {
            // The handle is dropped first, so that later calls for this player don't address the
            // voice that refused the update.
            p->hVoice = SND_k_hNoResourceVoice;
            thmEnd(p);
            thmFreeChannel(c);
            lResult = 0;
        }
    }
    thmDestroyEmptyPlayers();
    return lResult;
}
void thmStop(void* pv) {
    const ThmToolLock oLock;
    ThmChannel* c = thmChannelOf(pv);
    if (!c) return;
    if (ThmPlayer* p = thmPlayerOf(c)) {
        SND_fn_vStopResourceVoice(p->hVoice);
        p->hVoice = SND_k_hNoResourceVoice;
        thmEnd(p);
        // The stopped voice will finish none of these parts, and a late part-started notification
        // is ignored when the queue is empty.
        p->qPairs.clear();
    }
    thmFreeChannel(c);
    thmDestroyEmptyPlayers();
}
float thmPosition(void* pv) {
    const ThmToolLock oLock;
    ThmChannel* c = thmChannelOf(pv);
    ThmPlayer* p = thmPlayerOf(c);
    if (!p || p->hVoice == SND_k_hNoResourceVoice) return -1.0f;
    // A channel not being heard reports its stored time: 0 while it waits, -2 once it is finished.
    if (c != p->pStarting || !c->bRunning) return c->fTime;
    const float fVoice = SND_fn_fGetResourceVoicePosition(p->hVoice);
    const float fPart = thmPartLength(p->qPairs.empty() ? p->ulLastPart : p->qPairs.front().ulPart);
    // The voice may already be past the end of the part before the part-started notification
    // arrives. With 30 s stored, a 12 s part and a voice at 12.3 s, the result is 42.
    const float fNow = fPart >= 0.0f ? std::min(fVoice, fPart) : fVoice;
    return c->fTime < 0.0f ? c->fTime : c->fTime + std::max(0.0f, fNow);
}
int32_t thmMarkers(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    const ThmToolLock oLock;
    ThmPlayer* p = thmPlayerOf(thmChannelOf(pv));
    if (!p) {
        SND_fn_vDisplayErrorEx(0, "Theme channel not found.", 3);
        return 0;
    }
    if (!SND_fn_lUpdateResourceVoiceMarkers(p->hVoice, pTarget)) {
        SND_fn_vDisplayErrorEx(0, "Failed to retrieve Wave Markers", 3);
        return 0;
    }
    return 1;
}
int32_t thmPoll(void* pv, const SND_tdstWaveMarkerTarget* pTarget) {
    const ThmToolLock oLock;
    ThmChannel* c = thmChannelOf(pv);
    if (!c) return 0;
    ThmPlayer* p = thmPlayerOf(c);
    int32_t lResult = 1;
    // An ended player keeps its channel until the voice has played out, so the last part or outro
    // isn't cut off.
    if (p && c == p->pCurrent && p->lState == thmEnded && !SND_fn_bPollResourceVoice(p->hVoice, &kThmNoTarget)) {
        p->hVoice = SND_k_hNoResourceVoice;
        thmFinish(c);
    }
    if (!p || c->fTime == thmFinished) {
        thmFreeChannel(c);
        // Markers are fetched only for the channel being heard; the voice is shared, and a waiting
        // channel would otherwise receive another theme's markers.
        lResult = 0;
    } else if (pTarget && pTarget->lKey != -1 && c->bRunning && c == p->pStarting &&
               !SND_fn_lUpdateResourceVoiceMarkers(p->hVoice, pTarget)) {
        SND_fn_vDisplayErrorEx(0, "Failed to retrieve Wave Markers", 3);
    }
    // Comes last because it may delete the player used above.
    thmDestroyEmptyPlayers();
    return lResult;
}

// Filled by position, so the order must match the fields of the structure.
const SND_tdstResourceVoiceOps g_stThmOps = {thmPause, thmResume, thmUpdate, thmStop, thmPosition, thmPoll, thmMarkers};

}  // namespace

bool SND_fn_bCopyThemeResource(const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, uint32_t ulDataSize) {
    std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
    // Widened to 64 bits so that count times entry size can't wrap round and pass the bounds test.
    const uint64_t ullOffset = thmWord(pMem, SND_k_ulThmPartList), ullCount = thmWord(pMem, SND_k_ulThmPartCount);
    const uint32_t ulOutro = thmWord(pMem, SND_k_ulThmOutro);
    const bool bPartsFit =
        ullCount == 0 || (ullOffset <= ulDataSize && ullCount * SND_k_ulThmPartEntrySize <= ulDataSize - ullOffset);
    // The outro is one 4-byte id: with 64 bytes of data, offset 60 fits and 61 doesn't. Comparing
    // the difference avoids an overflowing sum.
    const bool bOutroFits = ulOutro == SND_k_ulNoListOffset || (ulOutro <= ulDataSize && ulDataSize - ulOutro >= 4);
    if (!bPartsFit || !bOutroFits) {
        SND_fn_vDisplayErrorEx(thmErrInvalid, "The part list of a theme lies outside its data.", 3);
        return false;
    }
    // Each id is replaced by a counted handle in place: an outro word that
    // shares bytes with the part list would be resolved over a resolved part
    // (or the reverse), and the unload, reading the mixed words, would drop
    // the wrong references and keep others for ever.
    const uint64_t ullPartsEnd = ullOffset + ullCount * SND_k_ulThmPartEntrySize;
    // Tests two half-open ranges for overlap. With a list from byte 32 to 64, an outro at 28 or 64
    // is accepted and one at 30 is refused.
    if (ulOutro != SND_k_ulNoListOffset && ullCount != 0 && ulOutro < ullPartsEnd && uint64_t(ulOutro) + 4 > ullOffset) {
        SND_fn_vDisplayErrorEx(thmErrInvalid, "The outro of a theme lies inside its part list.", 3);
        return false;
    }
    // List offsets count from the end of the fixed-size block header, not from its start.
    auto* pucData = reinterpret_cast<uint8_t*>(pMem) + SND_k_ulResourceBlockSize;
    SND_fn_vResolveResourceIds(pucData, static_cast<uint32_t>(ullOffset), static_cast<uint32_t>(ullCount),
                               SND_k_ulThmPartEntrySize);
    if (ulOutro != SND_k_ulNoListOffset) SND_fn_vResolveResourceIds(pucData, ulOutro, 1, 4);
    SND_fn_vSetBlockWord(pMem, SND_k_ulThmReady, 1);
    // A fade time of -1.0 takes the project's default: the fade-in's for the
    // transition fade, the fade-out's for the restore.
    const uint32_t a_ulTime[2] = {SND_k_ulThmFadeTime, SND_k_ulThmRestoreTime};
    const uint32_t a_ulCurve[2] = {SND_k_ulThmFadeCurve, SND_k_ulThmRestoreCurve};
    for (uint32_t i = 0; i < 2; ++i) {
        // Time and curve are replaced as a pair; with any other time the theme keeps both of its
        // own values.
        if (static_cast<SndReal>(thmWord(pMem, a_ulTime[i])) != thmUnsetTime) continue;
        SND_fn_vSetBlockWord(pMem, a_ulTime[i], SND_fn_ulGetProjectDefault(i));
        SND_fn_vSetBlockWord(pMem, a_ulCurve[i], SND_fn_ulGetProjectDefaultCompanion(i));
    }
    return true;
}

void* SND_fn_pvPlayThemeResource(uint32_t ulResource, int32_t lSelector, const _SoundParam* pParam, int32_t lPriority,
                                 uint32_t ulCull, const SND_tdstMultiLayerParams*, const SND_EffectChainDesc* pChain) {
    _tdstBlockResourceMem* pTheme = thmBlock(ulResource);
    if (!pTheme) return nullptr;
    uint32_t ulCount = 0, ulEntry = 0;
    const uint8_t* pucParts = SND_fn_pGetResourceList(pTheme, &ulCount, &ulEntry);
    bool bAllLoaded = true;
    // One missing part refuses the whole theme, although the playlist builder could skip it.
    for (uint32_t i = 0; i < ulCount; ++i) bAllLoaded = bAllLoaded && thmLoaded(thmWord(pucParts + i * ulEntry, 0));
    if (!bAllLoaded) {
        SND_fn_vDisplayErrorEx(thmErrWarning, "One or more parts of Theme is not loaded.", 3);
        return nullptr;
    }
    const ThmToolLock oLock;
    if (!g_bThmListExists) return nullptr;
    std::vector<ThmPlayer*>& vPlayers = thmPlayers();
    ThmPlayer* p = nullptr;
    // Finds a player with the same selector to continue on. One that is playing out its last part
    // is passed over, so the new theme gets its own player and voice and may overlap the old one.
    for (ThmPlayer* q : vPlayers)
        if (q->lThemeId == lSelector && !(q->lState == thmEnded && q->bEndingSeen)) p = q;
    if (!p) {
        p = new (std::nothrow) ThmPlayer();
        if (!p) return nullptr;
        p->lThemeId = lSelector;
        vPlayers.push_back(p);
    }
    p->lPriority = lPriority;
    p->ulCull = ulCull;
    ThmChannel* c = thmMakeChannel(ulResource, *pParam);
    if (!c) {
        // A player created just above has no channel yet and is removed here; one that already has
        // channels stays.
        thmDestroyEmptyPlayers();
        return nullptr;
    }
    if (p->lState == thmEnded) {
        // A player that ended starts afresh on this channel.
        p->pCurrent = p->pNext = p->pStarting = p->pPrevious = nullptr;
        p->qPairs.clear();
        p->bHandedAny = false;
    }
    thmAttach(p, c, *pParam, pChain);
    // A player already running isn't started again: the channel waits in pNext until the next
    // part-ending notification.
    if ((p->lState == thmStateNew || p->lState == thmEnded) && thmStartPlaying(p) == SND_k_hNoResourceVoice) {
        thmFreeChannel(c);
        thmDestroyEmptyPlayers();
        return nullptr;
    }
    // The caller passes this pointer back to the operations in g_stThmOps, which look it up in the
    // channel list before use.
    return c;
}

const SND_tdstResourceVoiceOps* SND_fn_pstGetThemeOps() { return &g_stThmOps; }

void SND_fn_vCreateThemeStreamList() {
    const ThmToolLock oLock;
    g_bThmListExists = true;
}

bool SND_fn_bOnThemePartEnding(uintptr_t ulThemeVoice, bool bTake) {
    // Without bTake nothing is chosen or handed over, and the answer is true either way.
    if (bTake) thmOnPartEnding(ulThemeVoice);
    return true;
}
void SND_fn_vOnThemePartStarted(uintptr_t ulThemeVoice) { thmOnPartStarted(ulThemeVoice); }

void SND_fn_vDestroyThemeStreamList() {
    const ThmToolLock oLock;
    for (ThmPlayer* p : thmPlayers()) {
        SND_fn_vStopResourceVoice(p->hVoice);
        delete p;
    }
    thmPlayers().clear();
    // Deleted directly, because thmFreeChannel would follow pPlayer into the players just deleted.
    for (ThmChannel* c : thmChannels()) delete c;
    thmChannels().clear();
    g_bThmListExists = false;
}

bool SND_fn_bThemeStreamListExists() { return g_bThmListExists; }

void SND_fn_vStepThemeStreamPlayers() {
    const ThmToolLock oLock;
    for (ThmPlayer* p : thmPlayers()) {
        // Has to be called regularly while a fade is pending, since nothing else starts one that
        // was put off.
        if (!p->bPendingFade || p->bTransition) continue;
        _tdstBlockResourceMem* pTheme = p->pCurrent ? thmBlock(p->pCurrent->ulTheme) : nullptr;
        if (!pTheme) continue;
        const float fFade = static_cast<float>(static_cast<SndReal>(thmWord(pTheme, SND_k_ulThmFadeTime))) / 65536.0f;
        const float fRemaining = thmRemaining(p);
        if (fRemaining > fFade) continue;
        // The fade lasts for what is left of the part, so a late step shortens it instead of
        // letting it run over the border.
        thmFadeTracks(p, SndReal(fRemaining * 65536.0f), false);
        p->bTracksFaded = true;
        p->bPendingFade = false;
    }
}

uint32_t SND_fn_ulCountThemePlayers() {
    const ThmToolLock oLock;
    return static_cast<uint32_t>(thmPlayers().size());
}

uint32_t SND_fn_ulCountThemeChannels(int32_t lThemeId) {
    const ThmToolLock oLock;
    // While an old player plays out beside a new one with the same id, the first in the list, the
    // older, is counted.
    for (ThmPlayer* p : thmPlayers())
        if (p->lThemeId == lThemeId) return thmChannelCount(p);
    return 0;
}

uint32_t SND_fn_ulListThemeChannels(SND_tdstThemeChannelInfo* pRecords, uint32_t ulCount) {
    const ThmToolLock oLock;
    if (!pRecords) return 0;
    uint32_t ulFilled = 0;
    for (ThmPlayer* p : thmPlayers()) {
        if (ulFilled >= ulCount) break;
        // The channel heard now; before its first part has started only the
        // channel queued next is known.
        ThmChannel* c = thmChannelOf(p->pStarting);
        const bool bPlaying = c && c->fTime != thmFinished && c->bRunning;
        if (!bPlaying) c = thmChannelOf(p->pNext);
        // A player with neither a heard nor a waiting channel takes no record, so the result can
        // be smaller than the number of players.
        if (!c || c->fTime == thmFinished) continue;
        _tdstBlockResourceMem* pTheme = thmBlock(c->ulTheme);
        SND_tdstThemeChannelInfo& r = pRecords[ulFilled++];
        // Position -1 remains for a channel that is still waiting and for one playing its outro.
        r = {pTheme ? static_cast<int32_t>(thmWord(pTheme, SND_k_ulResourceId)) : -1, -1, 0, 0};
        // The part playing is the oldest one queued; the outro has no place
        // in the playlist.
        const bool bOutro = !p->qPairs.empty() && p->qPairs.front().pChannel == c && c->ulOutro &&
                            p->qPairs.front().ulPart == c->ulOutro && c->bOutroReached;
        if (bPlaying && !bOutro && c->ulIndex < c->vPlaylist.size()) {
            const ThmEntry& e = c->vPlaylist[c->ulIndex];
            r.lPosition = static_cast<int32_t>(e.ulPosition);
            r.ulPass = e.ulPass;
            r.ulRepetition = e.ulRepetition;
        }
    }
    // The unused records are marked with theme id -1, so the array can also be read without the
    // returned count.
    for (uint32_t i = ulFilled; i < ulCount; ++i) {
        pRecords[i].lThemeId = -1;
        pRecords[i].lPosition = 0;
    }
    return ulFilled;
}
