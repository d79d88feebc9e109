#pragma once
// Synthesis voices: one entry per contact request (an impact, a rolling or a
// scraping contact), grouped by the sound object that owns them. A new
// contact of an owner reuses the owner's voice, so all contacts of one
// object sound through one synthesis path; the voice ends when the last of
// them has ended. All entries run under the sound lock; the voice manager
// calls they make take the tool lock inside.
#include <cstdint>

#include "sound/dsp/SNDdsp.h"

struct _SND_tdstVoice;
struct SND_tdstSynthGroup;

enum : uint32_t {
    SND_k_ulContactImpact = 0,
    SND_k_ulContactRolling = 1,
    SND_k_ulContactScraping = 2,
};

// A contact record: its kind, then its values (three words for an impact and
// a scraping contact, four for a rolling one; the path reads the last two:
// the surface type and the strength or speed).
struct SND_tdstSynthContactRecord {
    uint32_t ulKind;
    uint32_t a_ulValues[4];
};
// A record of the kind with the surface type and the strength or speed in place.
SND_tdstSynthContactRecord SND_fn_stMakeContact(uint32_t ulKind, int32_t lSurfaceType, float fValue);

struct SND_tdstSynthContact {
    uint32_t ulStopping;
    uint32_t ulFinished;  // the entry no longer has a voice
    uint32_t ulKind;
    uintptr_t ulOwner;
    _SND_tdstVoice* pVoice;  // null once finished
    SND_tdstSynthGroup* pGroup;
    const _tdstBlockResourceMem* pResource;
    SND_tdstSynthContact* pNext;
    SND_tdstSynthContact* pPrevious;
    uint32_t ulLetGo;  // its request went while it still sounded
    // Never 0 and never given twice in a process: a holder finds its entry
    // by it, since a freed entry's address may be taken by the next one.
    uint32_t ulSerial;
};

struct SND_tdstSynthGroup {
    uint32_t ulEntries;  // live while above 0
    uintptr_t ulOwner;
    SND_tdstSynthGroup* pNext;
    SND_tdstSynthGroup* pPrevious;
};

struct SND_tdstSynthVoices {
    SND_tdstSynthContact* pFirst = nullptr;
    SND_tdstSynthContact* pLast = nullptr;
    uint32_t ulCount = 0;
    SND_tdstSynthGroup* pFirstGroup = nullptr;
    SND_tdstSynthGroup* pLastGroup = nullptr;
    uint32_t ulGroupCount = 0;
};
SND_tdstSynthVoices* SND_fn_pGetSynthVoices();
// Kills and releases every entry and frees every group (the engine's exit).
void SND_fn_vDestroySynthVoices();

// The entry, or null when the contact could not start.
SND_tdstSynthContact* SND_fn_pstStartSynthImpact(uintptr_t ulOwner, const SND_tdhToolResource& hResource,
                                                 const _SoundParam& stParam, const SND_tdstSynthContactRecord& stContact,
                                                 int32_t lPriority, uint32_t ulCull, const SND_EffectChainDesc& stChain);
SND_tdstSynthContact* SND_fn_pstStartSynthRolling(uintptr_t ulOwner, const SND_tdhToolResource& hResource,
                                                  const _SoundParam& stParam,
                                                  const SND_tdstSynthContactRecord& stContact, int32_t lPriority,
                                                  uint32_t ulCull, const SND_EffectChainDesc& stChain);
SND_tdstSynthContact* SND_fn_pstStartSynthScraping(uintptr_t ulOwner, const SND_tdhToolResource& hResource,
                                                   const _SoundParam& stParam,
                                                   const SND_tdstSynthContactRecord& stContact, int32_t lPriority,
                                                   uint32_t ulCull, const SND_EffectChainDesc& stChain);

// Each answers 1 while the entry lives on; 0 once it was released (the
// pointer is then gone).
int32_t SND_fn_bUpdateSynthContact(SND_tdstSynthContact* pEntry, const _SoundParam& stParam,
                                   const SND_EffectChainDesc& stChain);
int32_t SND_fn_bPollSynthImpact(SND_tdstSynthContact* pEntry);
int32_t SND_fn_bUpdateSynthRolling(SND_tdstSynthContact* pEntry, const SND_tdstSynthContactRecord& stContact);
int32_t SND_fn_bUpdateSynthScraping(SND_tdstSynthContact* pEntry, const SND_tdstSynthContactRecord& stContact);
int32_t SND_fn_bStopSynthContact(SND_tdstSynthContact* pEntry);
void SND_fn_vKillSynthContact(SND_tdstSynthContact* pEntry);
void SND_fn_vPauseSynthContact(SND_tdstSynthContact* pEntry);
void SND_fn_vResumeSynthContact(SND_tdstSynthContact* pEntry);
// A synthesis voice has no play position.
float SND_fn_fGetSynthContactPosition(SND_tdstSynthContact* pEntry);
bool SND_fn_bIsSynthContactFinished(const SND_tdstSynthContact* pEntry);
// 1 when the entry was released (or null); 0 when it was kept because its
// voice still plays.
int32_t SND_fn_lReleaseSynthContact(SND_tdstSynthContact* pEntry);

// The request of a contact asked to stop went while the contact still
// sounds: the entry is released once its voice has ended (or a newer
// contact took the voice over), by the sweep below.
void SND_fn_vLetGoSynthContact(SND_tdstSynthContact* pEntry);
// Once a frame: releases every let-go entry whose voice is done.
void SND_fn_vReleaseLetGoSynthContacts();

// The unload of a resource: every contact playing it is reported once and
// killed.
void SND_fn_vStopSynthContactsOfResource(const _tdstBlockResourceMem* pResource);
// Whether an entry of the group is being stopped (the voice list keeps such
// a voice when it is culled).
bool SND_fn_bIsSynthGroupStopping(const SND_tdstSynthGroup* pGroup);
