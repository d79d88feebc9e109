/*
 * Plays PCM streams through looping DirectSound buffers used as rings. A feed pulls fixed-size
 * chunks from the source tool and writes them one after another around the ring, while the stream
 * moves from filling to playing, then draining once the source ends, then drained. How many chunks
 * a playing stream takes depends on how far its write offset leads the device's write cursor,
 * compared with a target learnt from the cursor's movements and shared by the streams. The
 * renderer owns the streams, hands out their addresses as handles and feeds them by state; a
 * stream must be initialised before it is fed.
 */
#include "sound/renderer/detail/SNDdshwstream.h"

#include <cmath>
#include <cstring>
#include <new>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "sound/renderer/detail/SNDdshwvoice.h"
#include "sound/renderer/SNDdsrenderer.h"

namespace {

// What every stream shares: the averages of the device's write-cursor
// advance and jitter, the distance to keep ahead, and when it was last
// raised (on the stream timer).
float s_fHwsAverage = 0;
// Like the average and the target, this is in milliseconds. Zero in the average or the jitter
// means nothing has been measured yet, so the next measurement seeds it instead of being blended
// in.
float s_fHwsJitter = 0;
float s_fHwsTarget = 0;
SndReal s_rHwsLastRaise = 0;
SND_hTimer s_hHwsTimer = SND_k_hNoTimer;

constexpr float hwsMinTargetMs = 10.0f;
constexpr SndReal hwsTargetHold = 3 * 65536;  // 3 s before the target may fall

// The timer is made on first use, so a reset can simply destroy it and the next measurement starts
// a new one.
SndReal hwsNow() {
    if (s_hHwsTimer == SND_k_hNoTimer) s_hHwsTimer = SND_fn_hCreateTimer();
    return SND_fn_rGetCurrentTime(s_hHwsTimer);
}

// Forward distance from one ring offset to another, in bytes. In a ring of 1000 bytes, from 900 to
// 100 is (100 + 1000 - 900) % 1000 = 200. Adding the size before subtracting keeps the unsigned
// difference from going below zero. Equal offsets give 0, so a whole lap cannot be told from no
// movement. An empty ring gives 0 rather than a division by zero.
uint32_t hwsForward(uint32_t ulTo, uint32_t ulFrom, uint32_t ulSize) {
    return ulSize ? (ulTo + ulSize - ulFrom % ulSize) % ulSize : 0;
}

}  // namespace

SND_tdstHWStreamWriteAhead SND_fn_stGetHWStreamWriteAhead() {
    return {s_fHwsAverage, s_fHwsJitter, s_fHwsTarget, s_rHwsLastRaise};
}

// The time of the last raise is cleared along with the timer because it means something only on
// the timer that gave it.
void SND_fn_vResetHWStreamWriteAhead() {
    s_fHwsAverage = s_fHwsJitter = s_fHwsTarget = 0;
    s_rHwsLastRaise = 0;
    if (s_hHwsTimer != SND_k_hNoTimer) SND_fn_vDestroyTimer(s_hHwsTimer);
    s_hHwsTimer = SND_k_hNoTimer;
}

// ---- The base: initialisation, feeding, parameters ----

int32_t CHWStreamTool::Initialise(CTool* pSource, _tdstBlockResourceMem* pResource, int32_t lPriority,
                                  uint32_t ulOutput, const _SoundParam* pParams, uintptr_t ulWord) {
    // A stream is initialised once: a source already set refuses a second call. The source is
    // stored before the buffer is made, so a stream whose CreateBuffer failed cannot be tried
    // again and its owner has to delete it.
    if (m_pSource || !pSource || !pResource) return 0;
    SND_tdstAudioFormat stFormat;
    pSource->GetFormat(&stFormat);
    if (stFormat.ulKind != SND_k_ulKindPcm16 || stFormat.ulChannels < 1 || stFormat.ulChannels > 2 ||
        stFormat.ulRate == 0)
        return 0;
    m_ulChannels = stFormat.ulChannels;
    m_ulRate = stFormat.ulRate;
    m_pSource = pSource;
    m_pResource = pResource;
    m_lPriority = lPriority;
    m_ulBytesPerFrame = m_ulChannels * 2;
    // Converts ring distances into time. At 44100 Hz in stereo this is 44100 * 4 / 1000 = 176.4
    // bytes per millisecond.
    m_fBytesPerMs = static_cast<float>(m_ulRate) * static_cast<float>(m_ulBytesPerFrame) / 1000.0f;
    if (!CreateBuffer(ulOutput, pParams, ulWord)) return 0;
    m_lState = SND_k_lHWStreamFilling;
    return 1;
}

// Writes one batch of chunks, as many as the state calls for. Each chunk is locked, filled,
// committed and unlocked before the write offset moves on. A drained stream succeeds without
// writing, and a failed lock, commit, unlock or start returns 0 with the offset still at the chunk
// concerned.
int32_t CHWStreamTool::Feed() {
    uint32_t ulChunks = 0;
    switch (m_lState) {
        case SND_k_lHWStreamFilling:
            ulChunks = GetInitialChunks();
            // A fill held back by a tool whose data was not ready goes on
            // where it stopped: the chunks before it keep their sound.
            if (m_ulWriteOffset != 0 && m_ulChunkBytes != 0) {
                // Limits the resumed fill to the chunks left before the ring's end, so it cannot
                // come round and overwrite the first ones before they have been played.
                const uint32_t ulLeft = (m_ulRingBytes - m_ulWriteOffset) / m_ulChunkBytes;
                if (ulLeft < ulChunks) ulChunks = ulLeft;
            }
            break;
        case SND_k_lHWStreamPlaying:
        case SND_k_lHWStreamDraining:
            ulChunks = GetChunksToWrite();
            break;
        case SND_k_lHWStreamDrained:
        case SND_k_lHWStreamDrainedToo:
            return 1;
        default:
            return 0;
    }
    // Where the write offset will stand once the whole batch is written. The draining test
    // compares these batch ends rather than single chunks. The sum is taken in 64 bits so that it
    // cannot overflow before the modulo.
    const uint32_t ulBatchEnd =
        static_cast<uint32_t>((static_cast<uint64_t>(m_ulWriteOffset) + static_cast<uint64_t>(ulChunks) * m_ulChunkBytes) %
                              m_ulRingBytes);
    bool bHeld = false;
    for (uint32_t i = 0; i < ulChunks; ++i) {
        if (!LockChunk()) return 0;
        void* pvRegion = nullptr;
        uint32_t ulFrames = 0;
        GetWriteRegion(&pvRegion, &ulFrames);
        uint8_t* pucRegion = static_cast<uint8_t*>(pvRegion);
        const uint32_t ulBytes = ulFrames * m_ulBytesPerFrame;
        // After the source's end only silence is written, over what the looping ring still holds
        // from the lap before. The drained state is accepted here too because it can be reached in
        // the middle of a batch, whose remaining chunks must still be silenced.
        if (m_lState == SND_k_lHWStreamDraining || m_lState == SND_k_lHWStreamDrained) {
            std::memset(pucRegion, 0, ulBytes);
            // A batch end lower than the previous one means the offset came round the ring. The
            // previous end is updated with the first chunk, so a batch counts as one wrap at most.
            if (ulBatchEnd < m_ulLastBatchEnd) ++m_ulWrapCount;
            const bool bWrapped = m_ulWrapCount != 0;
            const bool bPastEnd = ulBatchEnd >= m_ulEndPosition;
            // The stream is drained once silence has gone a full lap past the end position. With a
            // ring of 1000, an end at 300 and a batch that ended at 400, the offset must first
            // wrap and then reach 300 again. With an end at 900 and a batch that had already
            // wrapped to 100, reaching 900 or wrapping once more is enough. A second wrap settles
            // it in either case.
            if (m_bWrappedPastEnd ? (bWrapped && bPastEnd) : (bPastEnd || bWrapped)) m_lState = SND_k_lHWStreamDrained;
            if (m_ulWrapCount > 1) m_lState = SND_k_lHWStreamDrained;
            m_ulLastBatchEnd = ulBatchEnd;
        } else {
            SND_tdstToolRequest stRequest = {ulFrames, pucRegion};
            uint32_t ulProduced = 0;
            const int32_t lResult = m_pSource->Process(&stRequest, &ulProduced, nullptr);
            // The tool's count is limited to the request, because it sizes both the copy and the
            // silence after it; a larger one would write past the chunk and make the silence's
            // length wrap round.
            if (ulProduced > ulFrames) ulProduced = ulFrames;
            // A tool may answer with a buffer of its own.
            if (stRequest.pvBuffer && stRequest.pvBuffer != pucRegion && ulProduced)
                std::memcpy(pucRegion, stRequest.pvBuffer, ulProduced * m_ulBytesPerFrame);
            const uint32_t ulProducedBytes = ulProduced * m_ulBytesPerFrame;
            switch (lResult) {
                case C_NO_DATA:
                case C_END_OF_STREAM_NO_DATA:
                case C_NEAR_END_OF_STREAM_NO_DATA:
                    // These results silence the whole chunk, even where the tool reported frames
                    // and they were copied just above. The state stays as it is.
                    std::memset(pucRegion, 0, ulBytes);
                    break;
                case C_END_OF_STREAM:
                    // A source that ends during the first fill has to be started here: the state
                    // turns to draining below, and the start after the loop applies only to a
                    // stream still filling. The chunk is locked at this point, so a failed start
                    // unlocks it before leaving.
                    if (m_lState == SND_k_lHWStreamFilling && !Play()) {
                        UnlockChunk();
                        return 0;
                    }
                    // The end is taken as the end of this chunk, not of its last produced frame.
                    // Whether the batch already finishes at or beyond it without wrapping decides
                    // if draining must see a wrap first.
                    m_ulEndPosition = (m_ulWriteOffset + m_ulChunkBytes) % m_ulRingBytes;
                    m_lState = SND_k_lHWStreamDraining;
                    m_ulLastBatchEnd = ulBatchEnd;
                    m_bWrappedPastEnd = ulBatchEnd >= m_ulEndPosition;
                    std::memset(pucRegion + ulProducedBytes, 0, ulBytes - ulProducedBytes);
                    break;
                case C_DATA_NOT_READY:
                    if (m_lState == SND_k_lHWStreamPlaying) {
                        // A playing stream cannot wait: the cursor is on its way to this chunk, so
                        // the gap becomes silence and the offset moves on.
                        std::memset(pucRegion + ulProducedBytes, 0, ulBytes - ulProducedBytes);
                    } else {
                        // Still filling: this chunk is written again, at the
                        // same place, by the next feed.
                        bHeld = true;
                    }
                    break;
                default:
                    // Whatever the tool did not produce is silence, never
                    // what the ring held a lap ago.
                    std::memset(pucRegion + ulProducedBytes, 0, ulBytes - ulProducedBytes);
                    break;
            }
        }
        // The result is kept rather than acted on at once, so the chunk is unlocked even when the
        // commit failed.
        const int32_t lCommitted = CommitChunk();
        if (!UnlockChunk() || !lCommitted) return 0;
        // A held chunk ends the batch: more chunks pulled now would all be
        // written over one another at the held place, and their sound lost.
        if (bHeld) break;
        m_ulWriteOffset = (m_ulWriteOffset + m_ulChunkBytes) % m_ulRingBytes;
    }
    // Playback starts only after a complete fill. A held one leaves the stream filling, and a
    // later feed carries on and starts it.
    if (m_lState == SND_k_lHWStreamFilling && !bHeld) {
        if (!Play()) return 0;
        m_lState = SND_k_lHWStreamPlaying;
    }
    return 1;
}

int32_t CHWStreamToolPC::SetParams(const _SoundParam* pParams) {
    if (!pParams) return 0;
    // A drained stream changes nothing, not even its first preparation.
    if (m_lState == SND_k_lHWStreamDrained || m_lState == SND_k_lHWStreamDrainedToo) return 0;
    // The first preparation waits for the first parameters. If it fails, nothing is applied and
    // the next call tries it again.
    if (!m_bPrepared && !Prepare()) return 0;
    _SoundParam stParams;
    // The pan switch is read only from resources of kind 1; for other kinds the computed pan is
    // used.
    const bool bPanSwitch = SND_fn_ulBlockWord(m_pResource, SND_k_ulResourceKind) != 1 ||
                            SND_fn_ulBlockWord(m_pResource, SND_k_ulResourceK1PanSwitch) != 0;
    SND_fn_vPrepareHWParams(pParams, m_ulChannels == 1, bPanSwitch, &stParams);
    SND_fn_vApplyHWParams(m_pBuffer, &stParams, m_ulRate);
    return 1;
}

// ---- The DirectSound stream ----

CHWStreamToolPC::~CHWStreamToolPC() { delete m_pBuffer; }

// Needs both the buffer and a current renderer. Device errors are reported but do not undo the
// preparation, which happens once. The full volume left here lasts only until SetParams applies
// the real level straight afterwards.
int32_t CHWStreamToolPC::Prepare() {
    if (!m_pBuffer || !ZEZidar3E::GetCurrentDS()) return 0;
    SND_fn_lReportDSResult(m_pBuffer->SetVolume(DSBVOLUME_MIN), "m_pDSBufferEx->SetVolume(-10000)");
    SND_fn_lReportDSResult(m_pBuffer->SetVolume(0), "m_pDSBufferEx->SetVolume(0)");
    if (m_pBuffer->m_b3DOn && m_pBuffer->m_pBuffer3D) {
        // With equal minimum and maximum distances DirectSound does not attenuate with distance;
        // SND_fn_vApplyHWParams adds the roll-off to the volume instead. Deferred settings take
        // effect when the listener commits them.
        SND_fn_lReportDSResult(m_pBuffer->m_pBuffer3D->SetMinDistance(SND_k_fHWNoAttenuationDistance, DS3D_DEFERRED),
                               "m_lpDSBuffer3D8->SetMinDistance(fMinDistance, DS3D_DEFERRED)");
        SND_fn_lReportDSResult(m_pBuffer->m_pBuffer3D->SetMaxDistance(SND_k_fHWNoAttenuationDistance, DS3D_DEFERRED),
                               "m_lpDSBuffer3D8->SetMaxDistance(fMaxDistance, DS3D_DEFERRED)");
    }
    m_bPrepared = true;
    return 1;
}

int32_t CHWStreamToolPC::CreateBuffer(uint32_t, const _SoundParam* pParams, uintptr_t) {
    // A chunk is 10 ms rounded down to whole frames: 441 frames at 44100 Hz, 220 at 22050 Hz.
    // Rates below 100 Hz give no frames and are refused.
    const uint32_t ulFrames = m_ulRate * 10 / 1000;
    m_ulChunkBytes = ulFrames * m_ulBytesPerFrame;
    m_ulRingBytes = m_ulChunkBytes * SND_k_ulHWStreamChunks;
    if (m_ulChunkBytes == 0) return 0;
    // The real length is worked out from the rounded chunk: 220 stereo frames at 22050 Hz are 880
    // bytes, or about 9.98 ms rather than 10.
    m_fChunkMs = static_cast<float>(m_ulChunkBytes) / m_fBytesPerMs;
    m_fRingMs = static_cast<float>(m_ulRingBytes) / m_fBytesPerMs;

    WAVEFORMATEX stFormat = {};
    stFormat.wFormatTag = WAVE_FORMAT_PCM;
    stFormat.nChannels = static_cast<WORD>(m_ulChannels);
    stFormat.nSamplesPerSec = m_ulRate;
    stFormat.wBitsPerSample = 16;
    stFormat.nBlockAlign = static_cast<WORD>(m_ulBytesPerFrame);
    stFormat.nAvgBytesPerSec = m_ulRate * m_ulBytesPerFrame;

    // A mono stream is placed in 3D when its voice is, or when its resource
    // is a sample with a 3D kind; a stereo one never.
    const bool b3DVoice = pParams && !(pParams->ucFlags & SND_k_ucParam2D);
    const bool b3DSample = SND_fn_ulBlockWord(m_pResource, SND_k_ulResourceKind) == 1 &&
                           SND_fn_ulBlockWord(m_pResource, SND_k_ulResourceK1Kind3D) != 7;
    const bool b3D = m_ulChannels == 1 && (b3DVoice || b3DSample);
    DSBUFFERDESC stDesc = {};
    stDesc.dwSize = sizeof stDesc;
    // DirectSound takes 3D control only on mono buffers and does not allow it together with pan
    // control, so a buffer gets one or the other.
    stDesc.dwFlags = b3D ? DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME
                         : DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    // With deferred location the buffer gets its hardware or software voice when it is acquired or
    // played. Play relies on this flag when it passes a priority.
    if (!SND_fn_bIsNoOptimisation()) stDesc.dwFlags |= DSBCAPS_LOCDEFER;
    stDesc.dwFlags |= DSBCAPS_GLOBALFOCUS;
    stDesc.dwBufferBytes = m_ulRingBytes;
    stDesc.lpwfxFormat = &stFormat;
    if (b3D) stDesc.guid3DAlgorithm = SND_fn_stGetDS3DAlgorithmForBuffer();

    IDirectSound8* pDevice = ZEZidar3E::GetDSObject();
    IDirectSoundBuffer* pRaw = nullptr;
    if (!pDevice || !SND_fn_lReportDSResult(pDevice->CreateSoundBuffer(&stDesc, &pRaw, nullptr),
                                            "ZEZidar3E::GetDSObject()->CreateSoundBuffer(&dsBufferDesc, &lpDSBuffer, "
                                            "NULL)"))
        return 0;
    m_pBuffer = new (std::nothrow) DSBufferEx();
    const bool bWrapped = m_pBuffer && m_pBuffer->Wrap(pRaw, b3D, SND_fn_bIsEAXCompatible());
    // The reference from CreateSoundBuffer is given up whether or not the wrapping worked; beyond
    // this point the buffer is reached only through the wrapper.
    pRaw->Release();
    if (bWrapped) {
        m_pBuffer->m_ulRoomSend = SND_fn_ulGetResourceRoomSend(m_pResource);
        void* apvPart[2] = {};
        DWORD aulPart[2] = {};
        // The whole ring is silenced first. It plays in a loop and the first fill may not cover
        // it, so whatever the new memory held could otherwise be heard.
        if (SND_fn_lReportDSResult(m_pBuffer->m_pBuffer8->Lock(0, m_ulRingBytes, &apvPart[0], &aulPart[0],
                                                               &apvPart[1], &aulPart[1], 0),
                                   "m_pDSBufferEx->Lock(0, m_dwRingSize, ...)")) {
            if (apvPart[0]) std::memset(apvPart[0], 0, aulPart[0]);
            if (apvPart[1]) std::memset(apvPart[1], 0, aulPart[1]);
            if (SND_fn_lReportDSResult(m_pBuffer->m_pBuffer8->Unlock(apvPart[0], aulPart[0], apvPart[1], aulPart[1]),
                                       "m_pDSBufferEx->Unlock(...)"))
                return 1;
        }
    }
    // Reached by a failed allocation, wrap, lock or unlock. The pointer is cleared so that the
    // destructor does not delete the buffer again.
    delete m_pBuffer;
    m_pBuffer = nullptr;
    return 0;
}

int32_t CHWStreamToolPC::Play() {
    if (!m_pBuffer) return 0;
    // The voice is acquired first, so the buffer has its place in hardware or software before room
    // and occlusion are sent to it.
    SND_fn_lReportDSResult(m_pBuffer->Acquire(), "m_pDSBufferEx->AcquireResources(0, 0, NULL)");
    if (SND_fn_bIsDSRendererInitialised() && SND_fn_bIsEAXCompatible()) {
        m_pBuffer->SendRoom();
        m_pBuffer->SendOcclusion(true);
    }
    // DirectSound requires a priority of 0 for buffers made without deferred location, and those
    // are the ones made when optimisation is off.
    const DWORD ulPriority = SND_fn_bIsNoOptimisation() ? 0 : static_cast<DWORD>(m_lPriority);
    return SND_fn_lReportDSResult(m_pBuffer->Play(ulPriority, DSBPLAY_LOOPING), "m_pDSBufferEx->Play(0, m_lPrio, dwFlags)");
}

void CHWStreamToolPC::GetWriteRegion(void** ppvRegion, uint32_t* pulFrames) {
    *ppvRegion = m_apvPart[0];
    *pulFrames = m_ulChunkBytes / m_ulBytesPerFrame;
}

// When the device cannot be asked, the last position read successfully is returned, so a caller
// sees the cursor stand still rather than jump to 0.
int32_t CHWStreamToolPC::GetPlayPosition() {
    DWORD ulPlay = 0, ulWrite = 0;
    if (!m_pBuffer || !m_pBuffer->m_pBuffer8 ||
        !SND_fn_lReportDSResult(m_pBuffer->m_pBuffer8->GetCurrentPosition(&ulPlay, &ulWrite),
                                "m_pDSBufferEx->GetCurrentPosition(&dwPlay, &dwWrite)"))
        return static_cast<int32_t>(m_ulLastPlay);
    m_ulLastPlay = ulPlay;
    return static_cast<int32_t>(ulPlay);
}

int32_t CHWStreamToolPC::LockChunk() {
    if (!m_pBuffer || !m_pBuffer->m_pBuffer8) return 0;
    IDirectSoundBuffer8* pBuffer = m_pBuffer->m_pBuffer8;
    m_apvPart[0] = m_apvPart[1] = nullptr;
    m_aulPart[0] = m_aulPart[1] = 0;
    HRESULT hr = pBuffer->Lock(m_ulWriteOffset, m_ulChunkBytes, &m_apvPart[0], &m_aulPart[0], &m_apvPart[1],
                               &m_aulPart[1], 0);
    // A lost buffer is restored and locked once more; a second failure is reported like any other.
    if (hr == DSERR_BUFFERLOST) {
        SND_fn_lReportDSResult(pBuffer->Restore(), "m_pDSBufferEx->Restore()");
        hr = pBuffer->Lock(m_ulWriteOffset, m_ulChunkBytes, &m_apvPart[0], &m_aulPart[0], &m_apvPart[1],
                           &m_aulPart[1], 0);
    }
    if (!SND_fn_lReportDSResult(hr, "m_pDSBufferEx->Lock(m_dwWriteOffset, m_dwChunkSize, ...)")) return 0;
    // The ring is a whole number of chunks and the offset moves by whole chunks, so a lock does
    // not cross the ring's end and the first part holds the entire chunk. Anything else is
    // unlocked and refused, because GetWriteRegion hands out the first part alone.
    if (m_aulPart[0] == m_ulChunkBytes && m_apvPart[0]) return 1;
    UnlockChunk();
    return 0;
}

int32_t CHWStreamToolPC::UnlockChunk() {
    if (!m_pBuffer || !m_pBuffer->m_pBuffer8) return 0;
    return SND_fn_lReportDSResult(
        m_pBuffer->m_pBuffer8->Unlock(m_apvPart[0], m_aulPart[0], m_apvPart[1], m_aulPart[1]),
        "m_pDSBufferEx->Unlock(...)");
}

// Measures how far the write cursor moved since the last call, updates the shared target, and
// returns the chunks needed to bring this stream's lead up to it. An unreadable or unmoved cursor
// gives 0 and leaves the averages alone.
uint32_t CHWStreamToolPC::GetChunksToWrite() {
    if (m_lState != SND_k_lHWStreamPlaying && m_lState != SND_k_lHWStreamDraining) return 0;
    DWORD ulPlay = 0, ulWrite = 0;
    if (!m_pBuffer || !m_pBuffer->m_pBuffer8 ||
        !SND_fn_lReportDSResult(m_pBuffer->m_pBuffer8->GetCurrentPosition(&ulPlay, &ulWrite),
                                "m_pDSBufferEx->GetCurrentPosition(&dwPlay, &dwWrite)"))
        return 0;
    m_ulLastPlay = ulPlay;
    const float fGap = static_cast<float>(hwsForward(ulWrite, ulPlay, m_ulRingBytes)) / m_fBytesPerMs;
    if (ulWrite == m_ulLastWrite) return 0;
    const float fAdvance = static_cast<float>(hwsForward(ulWrite, m_ulLastWrite, m_ulRingBytes)) / m_fBytesPerMs;
    m_ulLastWrite = ulWrite;
    m_fLastAdvanceMs = fAdvance;

    // A moving average in which a new advance weighs 2 percent, so one late feed shifts it little.
    // From 10 ms, an advance of 20 ms gives 0.02 * 20 + 0.98 * 10 = 10.2 ms.
    s_fHwsAverage = s_fHwsAverage == 0 ? fAdvance : 0.02f * fAdvance + 0.98f * s_fHwsAverage;
    const float fJitter = std::fabs(fAdvance - s_fHwsAverage);
    s_fHwsJitter = s_fHwsJitter == 0 ? fJitter : 0.98f * s_fHwsJitter + 0.02f * fJitter;
    // An average advance of 10 ms with 1 ms of jitter asks for 5 * 1 + 3 * 10 = 35 ms.
    const float fWanted = 5.0f * s_fHwsJitter + 3.0f * s_fHwsAverage;
    const SndReal rNow = hwsNow();
    if (s_fHwsTarget < fWanted) s_fHwsTarget = fWanted;
    // One advance longer than the target raises it at once and restarts the hold. The raise to the
    // wanted distance above does not restart it.
    if (fAdvance > s_fHwsTarget) {
        s_fHwsTarget = fAdvance;
        s_rHwsLastRaise = rNow;
    }
    if (s_fHwsTarget < hwsMinTargetMs) s_fHwsTarget = hwsMinTargetMs;
    // The lead cannot exceed the ring less the stretch between the play and write cursors, or
    // writing would run into sound not yet played.
    if (s_fHwsTarget > m_fRingMs - fGap) s_fHwsTarget = m_fRingMs - fGap;
    // The target falls only after the hold has passed without such a raise, and the time is
    // renewed here, so falls are at least one hold apart. The difference is taken in 64 bits to
    // avoid overflow.
    if (static_cast<int64_t>(rNow) - s_rHwsLastRaise > hwsTargetHold) {
        if (fWanted < s_fHwsTarget) s_fHwsTarget = fWanted;
        s_rHwsLastRaise = rNow;
    }

    const float fAhead = static_cast<float>(hwsForward(m_ulWriteOffset, ulWrite, m_ulRingBytes)) / m_fBytesPerMs;
    const float fWant = s_fHwsTarget - fAhead;
    if (!(fWant > 0)) return 0;
    // With a target of 35 ms, a lead of 12 ms and chunks of 10 ms, 23 ms are missing and two
    // chunks are written. A shortage smaller than one chunk still asks for one.
    int64_t llChunks = static_cast<int64_t>(fWant / m_fChunkMs);
    if (llChunks < 1) llChunks = 1;
    // The free part of the ring limits the batch. In a ring of 100 ms with a lead of 12 ms and a
    // cursor gap of 15 ms, 73 ms are free, so at most seven chunks of 10 ms fit.
    const float fRoom = m_fRingMs - (fAhead + fGap);
    if (static_cast<float>(llChunks) * m_fChunkMs > fRoom) llChunks = static_cast<int64_t>(fRoom / m_fChunkMs);
    if (llChunks < 0) llChunks = 0;
    if (llChunks > SND_k_ulHWStreamChunks) llChunks = SND_k_ulHWStreamChunks;
    return static_cast<uint32_t>(llChunks);
}

// ---- The renderer's streams ----

uintptr_t ZEZidar3E::CreateHardwareStream(CTool* pSource, _tdstBlockResourceMem* pResource, int32_t lPriority,
                                          uint32_t ulOutput, const _SoundParam* pParams, uintptr_t ulWord) {
    // All bits set stands for no stream; a valid handle is the stream's address.
    const uintptr_t ulNone = static_cast<uintptr_t>(-1);
    if (!pSource || !pResource) return ulNone;
    CHWStreamToolPC* pStream = new (std::nothrow) CHWStreamToolPC();
    if (!pStream) {
        SND_fn_vDisplayErrorEx(SND_k_ulErrWarning, "Problem while Allocating memory.", 3);
        return ulNone;
    }
    if (!pStream->Initialise(pSource, pResource, lPriority, ulOutput, pParams, ulWord)) {
        delete pStream;
        return ulNone;
    }
    // Only an initialised stream enters the list, which owns it from here on.
    m_vStreams.push_back(pStream);
    return reinterpret_cast<uintptr_t>(pStream);
}

// The handle is compared with the listed addresses and not dereferenced, so one that is no longer
// in the list finds nothing.
CHWStreamToolPC* ZEZidar3E::FindHardwareStream(uintptr_t hStream) const {
    for (CHWStreamToolPC* pStream : m_vStreams)
        if (reinterpret_cast<uintptr_t>(pStream) == hStream) return pStream;
    return nullptr;
}

int32_t ZEZidar3E::DestroyHardwareStream(uintptr_t hStream) {
    for (auto it = m_vStreams.begin(); it != m_vStreams.end(); ++it) {
        if (reinterpret_cast<uintptr_t>(*it) != hStream) continue;
        delete *it;
        m_vStreams.erase(it);
        // Returning at once matters: the erase has invalidated the loop's iterator.
        return 1;
    }
    return 0;
}

int32_t ZEZidar3E::SetHardwareStreamParams(uintptr_t hStream, const _SoundParam* pParam, uintptr_t) {
    CHWStreamToolPC* pStream = FindHardwareStream(hStream);
    return pStream ? pStream->SetParams(pParam) : 0;
}

int32_t ZEZidar3E::FeedHardwareStreams(int32_t lState) {
    // Feeds the streams in the requested state, and draining ones whatever state was asked for, so
    // that their silence keeps ahead of the cursor. The first failure ends the walk.
    for (CHWStreamToolPC* pStream : m_vStreams) {
        const int32_t lStreamState = pStream->GetState();
        if (lStreamState != lState && lStreamState != SND_k_lHWStreamDraining) continue;
        if (!pStream->Feed()) return 0;
    }
    return 1;
}

void ZEZidar3E::DestroyHardwareStreams() {
    for (CHWStreamToolPC* pStream : m_vStreams) delete pStream;
    m_vStreams.clear();
    // The measurements go with the streams, so later ones learn their target afresh.
    SND_fn_vResetHWStreamWriteAhead();
}
