#pragma once
// What the sound engine core calls in the layers above it (sound events,
// resources and voices; rendering). Those layers hold every object through
// this core's object manager, so they sit above it and answer these calls
// through one table that the program fills when it starts the sound engine
// and clears when it stops it. The core never calls a missing entry: each
// caller says what it does without one.
#include <cstdint>

#include "platform/kernel/kernel_api.h"

#include "sound/core/detail/SNDblocks.h"
#include "sound/core/detail/SNDobjectmanager.h"

class CVoiceManager;
struct DSBufferEx;
struct SND_tdstProjectList;
struct SND_tdstRequestFade;
struct SND_tdstRendererFormat;
struct SND_tdstRendererDesc;
struct SND_tdstSoundApiTable;
struct _tdstSoundTextureList;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
#define SND_CORE_SERVICES(X, T)                                                                                       \
    /* Stops every playing request whose event depends on the atomic object;                                          \
       unless silent, each stop is reported first. Without it nothing plays,                                          \
       so there is nothing to stop. */                                                                                \
    X(T, void, m_pfnStopEventsUsingAtomicObject, (uint32_t ulId, bool bSilent))                                       \
    /* Builds the resource block from its disk header; the resource's data                                            \
       (ulDataSize bytes) follows the block. Without it resources cannot load. */                                     \
    X(T, bool, m_pfnLoadResBinarySnd,                                                                                 \
      (const _tdstBlockResourceDisk* pDisk, _tdstBlockResourceMem* pMem, const char* szName, void* pvData,            \
       uint32_t ulDataSize))                                                                                          \
    /* Releases what the voice layer holds for a resource before it is freed. */                                      \
    X(T, void, m_pfnUnloadResourceBlock, (_tdstBlockResourceMem* pResource))                                          \
    /* Hands sound data to the renderer's release before it is freed. */                                              \
    X(T, int32_t, m_pfnUnloadSoundDataObject, (void* pvSndData))                                                      \
    /* The project's lists (1: 112-byte records, 2: 40-byte records, 3: named                                         \
       records, sound textures: 20-byte records with an atomic id at 4 and a                                          \
       handle at 8), handed over when a project is initialised; an empty list                                         \
       (count 0) clears the layer's copy. Without them the event layer is not                                         \
       there to take them. */                                                                                         \
    X(T, void, m_pfnSetProjectListA, (const SND_tdstProjectList* pList))                                              \
    X(T, void, m_pfnSetProjectListB, (const SND_tdstProjectList* pList))                                              \
    X(T, void, m_pfnSetProjectListC, (const SND_tdstProjectList* pList))                                              \
    X(T, void, m_pfnSetSoundTextureList, (const SND_tdstProjectList* pList))                                          \
    /* The event layer's copy of the sound textures (null without it). */                                             \
    X(T, _tdstSoundTextureList*, m_pfnGetSoundTextureList, ())                                                        \
    /* The atomic-mode initialisation: each sound texture's handle word (at 8)                                        \
       becomes a counted handle of its atomic id (at 4). */                                                           \
    X(T, void, m_pfnResolveSoundTextureHandles, ())                                                                   \
    X(T, void, m_pfnClearCurrentProjectPointer, ())                                                                   \
    X(T, void, m_pfnSetDefaultSoundRollOff, (float fSaturation, float fBackground, float fLinear, float fInaudible))  \
    /* The voice manager: initialisation with the renderer description (false                                         \
       fails the project), its ready check (1 when ready) and its shutdown.                                           \
       Without them no project can be initialised. */                                                                 \
    X(T, bool, m_pfnInitVoiceManager, (const SND_tdstRendererDesc* pRenderer))                                        \
    X(T, int32_t, m_pfnIsVoiceManagerReady, ())                                                                       \
    X(T, void, m_pfnShutdownVoiceManager, ())                                                                         \
    /* The renderer's buffers: whether one was made with 3D control. Without                                          \
       it every buffer counts as 2D. */                                                                               \
    X(T, bool, m_pfnIsBuffer3D, (const DSBufferEx* pBuffer))                                                          \
    /* The engine version the data must match ("27.2.0"); without it 27.2.0. */                                       \
    X(T, void, m_pfnGetVersion, (uint32_t* pulMajor, uint32_t* pulMinor, uint32_t* pulPatch))                         \
    /* The voice manager's construction (from the sound memory layer; null                                            \
       when that fails) and destruction behind SND_fn_pGetVoiceManager, and                                           \
       the calls the locked entry points forward to it. Without them there is                                         \
       no voice manager. */                                                                                           \
    X(T, CVoiceManager*, m_pfnCreateVoiceManager, ())                                                                 \
    X(T, void, m_pfnDestroyVoiceManager, (CVoiceManager* pManager))                                                   \
    X(T, void, m_pfnSetPositionCallback,                                                                              \
      (CVoiceManager* pManager, int32_t (*pfnCallback)(int32_t lId, float* pfPosition)))                              \
    X(T, bool, m_pfnIsEAXAvailable, (CVoiceManager* pManager))                                                        \
    X(T, bool, m_pfnSetEAXActive, (CVoiceManager* pManager, bool bActive))                                            \
    /* The renderer: its checks before it starts (1 when ready), its start                                            \
       with the output format (0 on success), its DirectSound object (null                                            \
       before it exists) and its 3D-algorithm settings (the index 0, 1 or 2). */                                      \
    X(T, int32_t, m_pfnPrepareRendererGlobals, (void* pvRenderer))                                                    \
    X(T, int32_t, m_pfnStartRenderer, (const SND_tdstRendererFormat* pFormat, void* pvRenderer))                      \
    X(T, void*, m_pfnGetDSObject, ())                                                                                 \
    X(T, void, m_pfnEnable3DAlgorithm, (bool bEnable))                                                                \
    X(T, void, m_pfnSet3DAlgorithm, (uint32_t ulIndex))                                                               \
    /* The effect manager's registrations and chains. */                                                              \
    X(T, HRESULT, m_pfnRegisterEffect, (const void* pvDescription, uint32_t* pulEffectId))                            \
    X(T, HRESULT, m_pfnUnregisterEffect, (uint32_t ulEffectId))                                                       \
    X(T, HRESULT, m_pfnCreateEffectChain, (uint32_t ulCount, const void* const* ppvEntries, void** ppvChain))         \
    X(T, HRESULT, m_pfnDestroyEffectChain, (void** ppvChain))                                                         \
    /* The playing requests: the fade fields of a request (null when no                                               \
       playing request has the id), its current level and the immediate level                                         \
       change. Without them no request plays. */                                                                      \
    X(T, SND_tdstRequestFade*, m_pfnFindRequestFade, (uint32_t ulRequestId))                                          \
    X(T, int32_t, m_pfnGetRequestVolume, (uint32_t ulRequestId, int32_t lFlag))                                       \
    X(T, void, m_pfnSetRequestVolume, (int32_t lLevel, uint32_t ulRequestId))                                         \
    /* The voice operations the resource layer reaches through the glue of                                            \
       SNDaccessors.h, each answering as the voice manager does; and the                                              \
       resource information of a voice's resource (null when none). */                                                \
    X(T, void, m_pfnPauseVoice, (CVoiceManager* pManager, void* pvVoice))                                             \
    X(T, void, m_pfnResumeVoice, (CVoiceManager* pManager, void* pvVoice))                                            \
    X(T, int32_t, m_pfnPlayVoice, (CVoiceManager* pManager, void* pvVoice))                                           \
    X(T, void, m_pfnStopVoice, (CVoiceManager* pManager, void* pvVoice))                                              \
    X(T, float, m_pfnGetVoicePosition, (CVoiceManager* pManager, void* pvVoice))                                      \
    X(T, void, m_pfnStopVoiceAtEnd, (CVoiceManager* pManager, void* pvVoice))                                         \
    X(T, void, m_pfnSetVoiceExitTime,                                                                                 \
      (CVoiceManager* pManager, void* pvVoice, float fTime, const int32_t* plArgument, void* pvResourceInfo))         \
    X(T, void*, m_pfnGetVoiceResourceInfo, (void* pvVoice))                                                           \
    /* Whether a sound-object type is registered. */                                                                  \
    X(T, bool, m_pfnIsSoundObjectTypeKnown, (uint32_t ulTypeId))                                                      \
    /* The resource layer's queries on a loaded resource block: its use state                                         \
       (0 when not in use), its voice data handed to an output record (two                                            \
       variants, answering as that layer does) and the stop of its voices.                                            \
       Without them no resource is in use and there is no voice to stop. */                                           \
    X(T, int32_t, m_pfnGetResourceUseState, (_tdstBlockResourceMem* pResource))                                       \
    X(T, int32_t, m_pfnGetResourceVoiceData, (_tdstBlockResourceMem* pResource, void* pvOut))                         \
    X(T, int32_t, m_pfnGetResourceVoiceDataEx, (_tdstBlockResourceMem* pResource, void* pvOut))                       \
    X(T, void, m_pfnStopResourceVoices, (_tdstBlockResourceMem* pResource))                                           \
    /* The voice manager's stop of every voice, and the rendering layer's                                             \
       update of each of its pending entries, run under the tool mutex after it. */                                   \
    X(T, void, m_pfnStopAllVoices, (CVoiceManager* pManager))                                                         \
    X(T, void, m_pfnUpdatePendingEntries, ())                                                                        \
    /* The theme side's handlers (the events layer's theme stream list), with                                         \
       the theme voice. A part nearing its end is asked of first, on the                                              \
       mixer thread with the tool lock held (bTake false: only the answer),                                           \
       then handed over at the end of the mixer's tick (bTake true); the                                              \
       answer is whether the theme side chooses what follows (the default                                            \
       answers false, and a theme stops after its part). A new part having                                            \
       started is told at the end of the tick (without it nothing is told). */                                        \
    X(T, bool, m_pfnThemePartEnding, (uintptr_t ulThemeVoice, bool bTake))                                            \
    X(T, void, m_pfnThemePartStarted, (uintptr_t ulThemeVoice))                                                       \
    /* What the volumetric objects of the propagation layer ask of the sound                                          \
       engine: the row of sound-object functions an object makes its requests                                         \
       through (the propagation's when asked, else the engine's own; without                                          \
       it no volumetric object starts), the event of an editor id (without it                                         \
       none) and the position modes of an event's tracks (without it no event                                         \
       is fit for a multitrack follower set). */                                                                      \
    X(T, const SND_tdstSoundApiTable*, m_pfnGetSoundApiRow, (bool bPropagated))                                       \
    X(T, SND_tdhEventRef, m_pfnGetEventOfEditorId, (uint32_t ulEditorId))                                             \
    X(T, bool, m_pfnGetTrackPositionModes,                                                                            \
      (const SND_tdhEventRef& hEvent, uint32_t ulCapacity, uint32_t* pulModes, uint32_t* pulCount))

struct SND_st_CoreServices {
#define SND_CORE_SERVICE_FIELD(T, type, field, params) type(*field) params;
    SND_CORE_SERVICES(SND_CORE_SERVICE_FIELD, SND_st_CoreServices)
#undef SND_CORE_SERVICE_FIELD
};
extern SND_st_CoreServices SND_g_stCoreServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const SND_st_CoreServices SND_k_stDefaultCoreServices;
