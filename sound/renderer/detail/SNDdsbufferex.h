#pragma once
// One hardware buffer of the DirectSound renderer with the views it needs:
// the buffer, its 3D interface when it has one and its EAX source property
// set when EAX is active. It remembers whether it plays and computes, smooths
// and sends the buffer's EAX occlusion, obstruction and room send.
#include <cstdint>

#include "platform/dsound/dsound_api.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"

struct DSBufferEx {
    DSBufferEx() = default;
    virtual ~DSBufferEx();
    DSBufferEx(const DSBufferEx&) = delete;
    DSBufferEx& operator=(const DSBufferEx&) = delete;

    // Takes the views of a created buffer; on failure whatever was obtained
    // is released again and the caller releases the buffer it passed.
    bool Wrap(IDirectSoundBuffer* pBuffer, bool b3D, bool bEAX);
    void Set3DMode(bool bOn);
    HRESULT Play(DWORD ulPriority, DWORD ulFlags);
    HRESULT Stop();
    HRESULT SetVolume(LONG lVolume);
    HRESULT SetPan(LONG lPan);
    HRESULT SetFrequency(DWORD ulFrequency);
    HRESULT SetPosition(DWORD ulPosition);
    HRESULT Acquire();
    // A failed query counts as not playing.
    bool IsPlaying();
    bool IsInHardware();
    // The cursors while playing, else -1 and 0.
    virtual HRESULT GetCurrentPosition(int32_t* plPlay, int32_t* plWrite);

    // EAX only; 1 on success and without EAX.
    int32_t SendRoom();
    void ComputeOcclusion(const SND_OcclusionDesc& stDesc);
    int32_t SendOcclusion(bool bForce);

    IDirectSoundBuffer8* m_pBuffer8 = nullptr;
    IDirectZaver3OBuffer8* m_pBuffer3D = nullptr;
    IKsPropertySet* m_pEAX = nullptr;
    bool m_bPlaying = false;
    bool m_bHas3D = false;
    bool m_b3DOn = false;
    uint32_t m_ulRoomSend = 0;

    // Occlusion: what is held (sent or to send) and the smoothing from the
    // start values towards the last totals.
    bool m_bOcclusionInitialised = false;
    bool m_bObstructionChanged = false;
    bool m_bOcclusionChanged = false;
    float m_fObstruction = 0;
    EAXOCCLUSIONPROPERTIES m_stOcclusion = {};
    EAXOCCLUSIONPROPERTIES m_stStart = {};
    EAXOCCLUSIONPROPERTIES m_stTotals = {};
    SND_hTimer m_hSmoothing = SND_k_hNoTimer;
    uint32_t m_ulMaterialCount = 0;
    float m_fTotalWeight = 0;
};

// A pan position of the private parameters (0 left, 64 centre, 128 right)
// as a buffer pan in millibels. Pan bytes above 128 reach it (multilayer pan
// curves, buffer voice levels): they read as 128.
LONG SND_fn_lPanToMillibels(uint32_t ulPan);

// Whether the buffer was made with 3D control (the core's buffer-cache kind).
bool SND_fn_bIsDSBuffer3D(const DSBufferEx* pBuffer);
