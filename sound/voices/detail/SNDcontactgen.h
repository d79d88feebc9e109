#pragma once
// The excitation of a rolling or scraping contact: it loops the sample of
// the surface's sound texture through a looping path and follows the
// contact's speed with the loop's pitch and volume, with a small random
// spread of the pitch at each update. It lives beside the paths because it
// plays through one.
#include <cstdint>

#include "sound/dsp/SNDdsp.h"

class LoopingPath;

// The part of a rolling or scraping contact record the generator reads: the
// surface type (a sound texture id) and the speed, behind a word it passes by.
struct SND_tdstContactValues {
    uint32_t ulUnread;
    int32_t lSurfaceType;
    float fSpeed;
};

// No surface: the next update opens its texture again.
constexpr int32_t SND_k_lNoSurface = -2;
// The lowest pitch the loop is given.
constexpr float SND_k_fContactMinPitch = 0.009000001f;

class TContactGenerator : public CTool {
public:
    ~TContactGenerator() override;
    // 0 and the generator, or -1 with nothing left behind: the surface's
    // texture must have a loaded sample and a contact level other than 0.
    static int32_t Create(TContactGenerator** ppTool, const SND_tdstAudioFormat& stFormat, int32_t lSurfaceType,
                          float fMaximumSpeed);

    void Start(float fGainDb, const SND_tdstContactValues& stValues);
    void Update(float fGainDb, const SND_tdstContactValues& stValues);
    void Stop();

    int32_t AddInput(CTool*) override { return -1; }
    int32_t ModifyInput(CTool*, int32_t) override { return 0; }
    int32_t RemoveInput(int32_t) override { return 0; }
    bool IsFormatValid(const SND_tdstAudioFormat& stFormat) override;
    bool IsInputFormatValid(const SND_tdstAudioFormat& stFormat) override;
    float GetPosition() override;
    bool IsFinished() override { return !m_bActive; }
    void Pause() override;
    void Resume() override;
    int32_t Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool* pCaller) override;

    bool IsSilent() const { return m_bSilent; }
    bool IsActive() const { return m_bActive; }
    int32_t GetSurfaceType() const { return m_lSurfaceType; }
    // What the last update gave the loop: pitch and volume (16.16).
    SndReal GetLastPitch() const { return m_rLastPitch; }
    SndReal GetLastVolume() const { return m_rLastVolume; }
    LoopingPath* GetLoop() const { return m_pLoop; }

private:
    // Opens a loop on the surface's texture sample; false when it has none
    // or the loop cannot be made.
    bool OpenLoop(int32_t lSurfaceType);
    void CloseLoop();

    bool m_bSilent = false;
    bool m_bActive = false;
    uint32_t m_ulPosition = 0;
    LoopingPath* m_pLoop = nullptr;
    CTool* m_pLoopOutput = nullptr;
    int32_t m_lSurfaceType = SND_k_lNoSurface;
    float m_fSpeedFactor = 1.0f;
    float m_fMaximumSpeed = 0.0f;
    SndReal m_rLastPitch = 0;
    SndReal m_rLastVolume = 0;
};

// The contact level of a surface's texture and whether that texture's sample
// is a loaded sample resource; false without a texture.
bool SND_fn_bGetContactTexture(int32_t lSurfaceType, float* pfLevel, bool* pbLoadedSample);
// The loop's level for a gain G (dB) at speed s of a maximum m: G at m,
// G - 96 (1 - (s/m)^0.2) below it, never below -96 dB; -96 dB when m is not
// above 0 or the pitch is at its floor. 16.16 dB.
SndReal SND_fn_rContactVolume(float fGainDb, float fSpeed, float fMaximumSpeed, float fPitch);
