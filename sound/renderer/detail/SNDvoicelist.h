#pragma once
// The voice list: which of more voices than the renderer can play really
// sound. Its entries are kept in importance order (priority, level at the
// microphone, age); each frame the most important ones sound within a total
// budget and within their group's, the others are stopped and become
// virtual, to be started again when there is room, or dead.
#include <cstdint>
#include <list>
#include <vector>

#include "sound/dsp/SNDdsp.h"

struct SND_VoiceListEntry;

// What the list calls on its owner's voices; the first eight must be set.
struct SND_tdstVoiceListCallbacks {
    // The real voice, or -1.
    int32_t (*pfnCreate)(uintptr_t ulOwner, uint32_t* pulResource, const _SoundParam* pParams, int32_t lPriority,
                         uint32_t ulCull, const SND_EffectChainDesc* pChain);
    // ulKill 1: the entry dies; 0: it becomes virtual.
    void (*pfnRelease)(int32_t lVoice, uintptr_t ulOwner, uint32_t ulKill);
    // Non-zero while the voice lives.
    int32_t (*pfnUpdate)(int32_t lVoice, uintptr_t ulOwner, const _SoundParam* pParams,
                         const SND_EffectChainDesc* pChain);
    void (*pfnPause)(int32_t lVoice, uintptr_t ulOwner);
    void (*pfnResume)(int32_t lVoice, uintptr_t ulOwner);
    float (*pfnPosition)(int32_t lVoice, uintptr_t ulOwner);
    int32_t (*pfnIsPlaying)(int32_t lVoice, uintptr_t ulOwner);
    // Non-zero: a stopped entry becomes virtual; 0: it dies.
    int32_t (*pfnKeepWhenCulled)(uintptr_t ulOwner, uint32_t* pulResource);
    // The group of a new entry (group 0 without it).
    uint32_t (*pfnGroup)(const SND_VoiceListEntry* pRequest, uintptr_t ulOwner);
};

enum : uint32_t {
    SND_k_ulVoicePlaying = 1,
    SND_k_ulVoiceVirtual = 2,
    SND_k_ulVoiceNew = 3,
    SND_k_ulVoiceDead = 4,
};

// An entry may be stopped while its level is at or below this (16.16 dB).
constexpr SndReal SND_k_rVoiceCullLevel = -48 * 65536;

struct SND_VoiceListEntry {
    uint32_t ulTrackCount = 0;
    int32_t lVoice = -2;
    std::vector<_SoundParam> vParams;
    uint32_t ulCost = 1;
    uintptr_t ulOwner = static_cast<uintptr_t>(-2);
    int32_t lAge = 0;
    int32_t lPriority = -2;
    uint32_t ulResource = 0;
    uint32_t ulGroup = 0;
    uint32_t ulState = 0;
    uint32_t ulCull = 0;
    bool bPaused = false;
    SND_EffectChainDesc oChain;
    SndReal rLevel = 0;  // 16.16 dB, never above 0
    std::list<SND_VoiceListEntry*>::iterator itSelf;
};

class SND_VoiceList {
public:
    SND_VoiceList() = default;
    ~SND_VoiceList() { Clear(); }
    SND_VoiceList(const SND_VoiceList&) = delete;
    SND_VoiceList& operator=(const SND_VoiceList&) = delete;

    // 1, or 0 for a missing callback (of the first eight) or a list that
    // still holds entries.
    int32_t Init(const SND_tdstVoiceListCallbacks* pCallbacks, uint32_t ulBudget, const uint32_t* pulGroupLimits,
                 uint32_t ulGroupCount);
    int32_t InitSingleGroup(const SND_tdstVoiceListCallbacks* pCallbacks, uint32_t ulBudget);
    // The new entry (state new), or null when it cannot be allocated. The
    // cost is the renderer voices the resource needs, which its caller knows.
    SND_VoiceListEntry* Add(uint32_t ulResource, uintptr_t ulOwner, uint32_t ulTrackCount, const _SoundParam* pParams,
                            int32_t lPriority, uint32_t ulCull, const SND_EffectChainDesc* pChain,
                            uint32_t ulCost = 1);
    // 1 while the entry lives, 0 when it ended (the entry is then freed).
    int32_t Update(SND_VoiceListEntry* pEntry, const _SoundParam* pParams, const SND_EffectChainDesc* pChain);
    int32_t Poll(SND_VoiceListEntry* pEntry);
    void Stop(SND_VoiceListEntry* pEntry);
    void Pause(SND_VoiceListEntry* pEntry);
    void Resume(SND_VoiceListEntry* pEntry);
    float GetPosition(SND_VoiceListEntry* pEntry);
    void FrameUpdate();
    void Clear();

    bool IsInitialised() const { return m_bInitialised; }
    const std::list<SND_VoiceListEntry*>& GetEntries() const { return m_lstEntries; }
    // The age the next entry takes; ages are renormalised when it reaches
    // 0x10000000.
    int32_t GetSequence() const { return m_lSequence; }
    void SetSequence(int32_t lSequence) { m_lSequence = lSequence; }

private:
    void CopyParams(SND_VoiceListEntry* pEntry, const _SoundParam* pParams, const SND_EffectChainDesc* pChain);
    void Place(SND_VoiceListEntry* pEntry);
    void Free(SND_VoiceListEntry* pEntry);
    bool Fits(const SND_VoiceListEntry* pEntry, uint32_t ulTotal) const;

    std::list<SND_VoiceListEntry*> m_lstEntries;
    bool m_bInitialised = false;
    int32_t m_lSequence = 0;
    uint32_t m_ulBudget = 0;
    SND_tdstVoiceListCallbacks m_stCallbacks = {};
    struct Group {
        uint32_t ulLimit, ulInUse;
    };
    std::vector<Group> m_vGroups;
};
