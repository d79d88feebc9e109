/*
 * Decodes an Ogg Vorbis stream from an input tool into interleaved 16-bit samples with libogg and
 * libvorbis. Process first has Headers read the three header packets, then loops from decoded
 * samples back to packets, pages and finally Feed, which fetches more bytes only when the earlier
 * stages are empty. The library states share one block, and flags record which of them were
 * initialised so that ReleaseStates clears just those. An input has to be connected before Process
 * can run, and Reset disconnects it.
 */
#include "sound/dsp/detail/SNDogg.h"

#include <ogg/ogg.h>
#include <emmintrin.h>
#include <vorbis/codec.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sound/include/SNDinclude.h"

struct SND_tdstOggStates {
    ogg_sync_state stSync;
    ogg_stream_state stStream;
    ogg_page stPage;
    ogg_packet stPacket;
    vorbis_info stInfo;
    vorbis_comment stComment;
    vorbis_dsp_state stDsp;
    vorbis_block stBlock;
};

namespace {

constexpr uint32_t k_ulOggFeedSize = 512;
// Written at every creation with the same value.
bool s_bOggSse = false;

void oggReport(const char* szFormat, uint32_t ulId) {
    char acText[200];
    std::snprintf(acText, sizeof acText, szFormat, ulId);
    SND_fn_vDisplayError(SND_k_ulErrWarning, acText);
}

// One clamped sample. NaN becomes 0 first, which is what it gives after the
// clamp and scaling too; once clamped and scaled it is within +-32767, so
// truncating to an integer is the rounding toward zero and reaches no bound.
int16_t oggClampedSample(float fValue) {
    fValue = fValue == fValue ? fValue : 0.0f;
    fValue = fValue < 1.0f ? fValue : 1.0f;
    fValue = fValue > -1.0f ? fValue : -1.0f;
    return static_cast<int16_t>(static_cast<int32_t>(fValue * 32767.0f));
}

}  // namespace

// Scales one sample and truncates toward zero, so 0.5 becomes 16383. The clamp changes the
// negative limit: -1.5 gives -32767 when clamped first, but -32768 when only the scaled value is
// limited.
int16_t SND_fn_wOggSample(float fValue, bool bClampFirst) {
    if (bClampFirst) fValue = fValue > 1.0f ? 1.0f : fValue < -1.0f ? -1.0f : fValue;
    // NaN passes through the clamp, as its comparisons are false, and must be caught before the
    // integer conversion, which is undefined for it.
    if (!(fValue == fValue)) return 0;  // NaN
    const float fScaled = std::trunc(fValue * 32767.0f);
    if (fScaled >= 32767.0f) return 32767;
    if (fScaled <= -32768.0f) return -32768;
    return static_cast<int16_t>(fScaled);
}

// Reads consecutive floats and writes every ulStride-th output sample, so one channel of an
// interleaved buffer can be filled at a time.
void SND_fn_vOggClampedSamples(const float* pfIn, uint32_t ulCount, int16_t* pwOut, uint32_t ulStride) {
    uint32_t i = 0;
    if (ulStride == 1) {
        // Eight at a time: the same steps as oggClampedSample in lanes. NaN
        // has its bits cleared to 0, the saturating pack equals the plain
        // narrowing within +-32767.
        const __m128 xOne = _mm_set1_ps(1.0f), xMinusOne = _mm_set1_ps(-1.0f), xScale = _mm_set1_ps(32767.0f);
        auto lanes = [&](const float* pf) {
            __m128 x = _mm_loadu_ps(pf);
            // This has to come before the clamp: the minimum returns its second operand for NaN,
            // which would turn it into 1.0 and then full scale.
            x = _mm_and_ps(x, _mm_cmpeq_ps(x, x));
            x = _mm_max_ps(_mm_min_ps(x, xOne), xMinusOne);
            return _mm_cvttps_epi32(_mm_mul_ps(x, xScale));
        };
        // Neither buffer needs alignment. For 20 samples this loop handles 16 and the plain loop
        // below the last 4; with a stride other than 1 the plain loop handles them all.
        for (; i + 8 <= ulCount; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pwOut + i), _mm_packs_epi32(lanes(pfIn + i), lanes(pfIn + i + 4)));
    }
    for (; i < ulCount; ++i) pwOut[size_t(i) * ulStride] = oggClampedSample(pfIn[i]);
}

TOggVorbis::TOggVorbis() { m_pfnRelease = &TOggVorbis::ReleaseInstance; }

TOggVorbis::~TOggVorbis() {
    // The library states live inside the block, so they have to be cleared before it is freed.
    ReleaseStates();
    SND_fn_vFreeSnd(m_pStates);
}

bool TOggVorbis::IsSseConversion() { return s_bOggSse; }

int32_t TOggVorbis::CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                                   const SND_tdhToolResource& hResource) {
    // The flag is shared by all instances and selects the conversion route in Convert.
    s_bOggSse = SND_Is_SSE_Supported();
    return CreateOf<TOggVorbis>(ppDecoder, stFormat, hResource);
}

void TOggVorbis::ReleaseInstance(TDecoder** ppDecoder) { ReleaseOf<TOggVorbis>(ppDecoder); }

// Only reserves and zeroes the block; the library states are initialised later, in Headers, once
// data arrives.
bool TOggVorbis::Prepare() {
    m_pStates = static_cast<SND_tdstOggStates*>(SND_fn_pvMallocSnd(sizeof(SND_tdstOggStates), 16));
    std::memset(m_pStates, 0, sizeof *m_pStates);
    return true;
}

// Clears the states in reverse order of their setup. The decoder state refers to stInfo, so stInfo
// must outlive it. The block itself is kept, zeroed, with all flags down, so Headers can start
// over and a repeated call does no harm.
void TOggVorbis::ReleaseStates() {
    if (!m_pStates) return;
    SND_tdstOggStates& s = *m_pStates;
    if (m_bSynthesisStarted) {
        vorbis_block_clear(&s.stBlock);
        vorbis_dsp_clear(&s.stDsp);
    }
    if (m_bStreamStarted) {
        ogg_stream_clear(&s.stStream);
        vorbis_comment_clear(&s.stComment);
        vorbis_info_clear(&s.stInfo);
    }
    if (m_bSyncStarted) ogg_sync_clear(&s.stSync);
    std::memset(m_pStates, 0, sizeof *m_pStates);
    m_bSynthesisStarted = m_bStreamStarted = m_bSyncStarted = false;
    m_bReady = false;
}

// Returns to the state before the first header and also drops the input, so one has to be added
// again before Process can deliver.
void TOggVorbis::Reset() {
    ReleaseStates();
    m_lState = SND_k_lToolRunning;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    m_ulHeaderPackets = 0;
    m_lNearEnd = 0;
    m_lEnd = 0;
    m_ulPosition = 0;
    m_ulBytesRead = 0;
    m_bPacketPending = false;
}

void TOggVorbis::SetPosition(SndReal) {
    // Back to the first page of the data; the library states carry on.
    if (m_pInput) m_pInput->SetSourcePosition(0);
}

// Gives seconds from the frames delivered: 22050 frames at 44100 Hz are 0.5. A finished decoder
// answers -2, and a format without a rate answers 0.
float TOggVorbis::GetPosition() {
    if (m_lState == SND_k_lToolFinished) return -2.0f;
    if (m_stFormat.ulRate == 0) return 0.0f;
    return static_cast<float>(m_ulPosition) / static_cast<float>(m_stFormat.ulRate);
}

// Leaves m_lEnd below 2, so later Process calls answer C_FINISHED and not C_END_OF_STREAM.
void TOggVorbis::Fail() {
    ReleaseStates();
    m_lState = SND_k_lToolFinished;
}

// Moves up to 512 bytes from the input into the page synchroniser. It also tracks the source in
// two members: m_lNearEnd is 1 while a near-end notice is due and 2 when none is, and m_lEnd
// becomes 1 when the source has ended, though buffered data may still be decoded.
int32_t TOggVorbis::Feed(uint32_t* pulGot) {
    char* pcBuffer = ogg_sync_buffer(&m_pStates->stSync, k_ulOggFeedSize);
    SND_tdstToolRequest stRead = {k_ulOggFeedSize, pcBuffer};
    *pulGot = 0;
    const int32_t lResult = pcBuffer ? m_pInput->Read(&stRead, pulGot, this, true) : C_ERROR;
    // The count given to ogg_sync_wrote must not exceed the space requested from ogg_sync_buffer.
    if (*pulGot > k_ulOggFeedSize) *pulGot = k_ulOggFeedSize;
    m_ulBytesRead += *pulGot;
    if (pcBuffer) ogg_sync_wrote(&m_pStates->stSync, static_cast<long>(*pulGot));
    if (lResult == C_NEAR_END_OF_STREAM) m_lNearEnd = 1;
    if (lResult == C_END_OF_STREAM) {
        m_lEnd = 1;
        // The source ended without a near-end notice, so Process is kept from sending one.
        if (m_lNearEnd == 0) m_lNearEnd = 2;
    }
    // A source that failed or stopped has nothing more to give.
    if (lResult != C_OK && lResult != C_NEAR_END_OF_STREAM && lResult != C_END_OF_STREAM &&
        lResult != C_DATA_NOT_READY && m_lEnd == 0)
        m_lEnd = 1;
    return lResult;
}

// Returns 1 when decoding can start, 0 when it must wait, with the reason in *plResult, and -1 on
// failure, after which Process calls Fail.
int32_t TOggVorbis::Headers(int32_t* plResult) {
    SND_tdstOggStates& s = *m_pStates;
    const uint32_t ulId = ResourceId();
    if (!m_bSyncStarted) {
        ogg_sync_init(&s.stSync);
        m_bSyncStarted = true;
        m_ulHeaderPackets = 0;
    }
    if (m_ulHeaderPackets == 0) {
        uint32_t ulGot = 0;
        const int32_t lResult = Feed(&ulGot);
        if (lResult == C_DATA_NOT_READY && ulGot == 0) {
            *plResult = C_DATA_NOT_READY;
            return 0;
        }
        // The first page must be complete after this one feed. A Vorbis stream opens with a page
        // holding just the identification packet, 58 bytes in all, so 512 leave ample room.
        if (ogg_sync_pageout(&s.stSync, &s.stPage) != 1) {
            if (m_ulBytesRead >= k_ulOggFeedSize)
                SND_fn_vDisplayError(SND_k_ulErrWarning, "Input does not appear to be an Ogg bitstream.");
            return -1;
        }
        ogg_stream_init(&s.stStream, ogg_page_serialno(&s.stPage));
        vorbis_info_init(&s.stInfo);
        vorbis_comment_init(&s.stComment);
        // Set right after the three inits, so that any failure below still has ReleaseStates clear
        // them.
        m_bStreamStarted = true;
        if (ogg_stream_pagein(&s.stStream, &s.stPage) < 0) {
            SND_fn_vDisplayError(SND_k_ulErrWarning, "Error reading first page of Ogg bitstream data.");
            return -1;
        }
        if (ogg_stream_packetout(&s.stStream, &s.stPacket) != 1) {
            SND_fn_vDisplayError(SND_k_ulErrWarning, "Error reading initial header packet.");
            return -1;
        }
        if (vorbis_synthesis_headerin(&s.stInfo, &s.stComment, &s.stPacket) < 0) {
            SND_fn_vDisplayError(SND_k_ulErrWarning, "This Ogg bitstream does not contain Vorbis audio data.");
            return -1;
        }
        m_ulHeaderPackets = 1;
    }
    // The two further headers; a source without data yet keeps the count of
    // packets already read, so the next call carries on where this one stopped.
    while (m_ulHeaderPackets < 3) {
        // Packets already in the stream state are used up first, then pages already buffered, and
        // only then is the input read.
        const int lPacket = ogg_stream_packetout(&s.stStream, &s.stPacket);
        if (lPacket < 0) {
            oggReport("Corrupt secondary header in OggVorbis resource 0x%x.", ulId);
            return -1;
        }
        if (lPacket == 1) {
            if (vorbis_synthesis_headerin(&s.stInfo, &s.stComment, &s.stPacket) < 0) {
                oggReport("Corrupt secondary header in OggVorbis resource 0x%x.", ulId);
                return -1;
            }
            ++m_ulHeaderPackets;
            continue;
        }
        const int lPage = ogg_sync_pageout(&s.stSync, &s.stPage);
        if (lPage == 1) {
            ogg_stream_pagein(&s.stStream, &s.stPage);
            continue;
        }
        // A negative result means bytes were skipped to regain page alignment, so the search
        // simply goes on.
        if (lPage < 0) continue;
        uint32_t ulGot = 0;
        const int32_t lResult = Feed(&ulGot);
        // Any bytes received are worth another round, even if the source reported its end with
        // them.
        if (ulGot == 0) {
            if (lResult == C_DATA_NOT_READY) {
                *plResult = C_DATA_NOT_READY;
                return 0;
            }
            SND_fn_vDisplayError(SND_k_ulErrWarning, "End of file before finding all Vorbis headers!");
            return -1;
        }
    }
    // Frames of another channel count would not fit the caller's buffers;
    // another rate only plays at the wrong pitch.
    if (static_cast<uint32_t>(s.stInfo.channels) != m_stFormat.ulChannels) {
        oggReport("OggVorbis resource 0x%x has another channel count than its sound; it is not played.", ulId);
        return -1;
    }
    if (static_cast<uint32_t>(s.stInfo.rate) != m_stFormat.ulRate)
        oggReport("OggVorbis resource 0x%x has another sample rate than its sound.", ulId);
    if (vorbis_synthesis_init(&s.stDsp, &s.stInfo) != 0) {
        oggReport("Corrupt secondary header in OggVorbis resource 0x%x.", ulId);
        return -1;
    }
    vorbis_block_init(&s.stDsp, &s.stBlock);
    m_bSynthesisStarted = true;
    m_bReady = true;
    m_lState = SND_k_lToolRunning;
    return 1;
}

// The library delivers one float array per channel, which is interleaved here: with two channels,
// frame i goes to samples 2i and 2i + 1. Mono has a stride of 1 and so can take the eight-lane
// route.
void TOggVorbis::Convert(int16_t* pwOut, float** ppfPcm, uint32_t ulFrames) const {
    const uint32_t ulChannels = m_stFormat.ulChannels;
    const bool bClamp = s_bOggSse;
    for (uint32_t c = 0; c < ulChannels; ++c) {
        const float* pf = ppfPcm[c];
        if (bClamp) {
            SND_fn_vOggClampedSamples(pf, ulFrames, pwOut + c, ulChannels);
            continue;
        }
        for (uint32_t i = 0; i < ulFrames; ++i) pwOut[size_t(i) * ulChannels + c] = SND_fn_wOggSample(pf[i], bClamp);
    }
}

// Counts are in frames, not bytes or single samples. The frames in *pulProduced are valid also
// when C_END_OF_STREAM or C_DATA_NOT_READY is returned.
int32_t TOggVorbis::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (m_lState == SND_k_lToolPaused) return C_PAUSED;
    // Tested before the finished state, which is set together with it, so that repeated calls keep
    // answering end of stream.
    if (m_lEnd == 2) return C_END_OF_STREAM;
    if (m_lState == SND_k_lToolFinished) return C_FINISHED;
    if (!m_pInput || !m_pStates) return C_ERROR;
    if (!m_bReady) {
        int32_t lResult = C_DATA_NOT_READY;
        const int32_t lHeaders = Headers(&lResult);
        if (lHeaders < 0) {
            Fail();
            return C_ERROR;
        }
        if (lHeaders == 0) return lResult;
    }
    SND_tdstOggStates& s = *m_pStates;
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    const uint32_t ulWanted = pRequest->ulCount;
    uint32_t ulDone = 0;
    float** ppfPcm = nullptr;
    // Samples decoded for an earlier request may still be waiting in the library.
    int lAvailable = vorbis_synthesis_pcmout(&s.stDsp, &ppfPcm);
    while (ulDone < ulWanted) {
        if (lAvailable > 0) {
            const uint32_t ulLeft = ulWanted - ulDone;
            const uint32_t n = static_cast<uint32_t>(lAvailable) < ulLeft ? static_cast<uint32_t>(lAvailable) : ulLeft;
            Convert(pwOut + size_t(ulDone) * m_stFormat.ulChannels, ppfPcm, n);
            // Tells the library how many frames were used. If 1024 are wanted and blocks of 576
            // and 1024 become available, all of the first and 448 of the second are taken, and 576
            // stay for the next call.
            vorbis_synthesis_read(&s.stDsp, static_cast<int>(n));
            ulDone += n;
            m_ulPosition += n;
            lAvailable = vorbis_synthesis_pcmout(&s.stDsp, &ppfPcm);
            continue;
        }
        // Stays set across calls until the page's packets are used up, so a request filled in the
        // middle of a page resumes there.
        if (m_bPacketPending) {
            const int lPacket = ogg_stream_packetout(&s.stStream, &s.stPacket);
            if (lPacket == 0) {
                m_bPacketPending = false;
            } else if (lPacket == 1) {
                // A packet the decoder refuses is dropped. An accepted one may still yield no
                // samples, as the first audio packet does, and the loop then fetches the next.
                if (vorbis_synthesis(&s.stBlock, &s.stPacket) == 0) {
                    vorbis_synthesis_blockin(&s.stDsp, &s.stBlock);
                    lAvailable = vorbis_synthesis_pcmout(&s.stDsp, &ppfPcm);
                }
            }
            continue;  // a hole (negative) skips the packet
        }
        const int lPage = ogg_sync_pageout(&s.stSync, &s.stPage);
        if (lPage < 0) {
            oggReport("Corrupt or missing data in OggVorbis bitstream (resource 0x%x).", ResourceId());
            continue;
        }
        if (lPage == 1) {
            ogg_stream_pagein(&s.stStream, &s.stPage);
            m_bPacketPending = true;
            continue;
        }
        // Reached only when samples, packets and buffered pages have all run out, so everything
        // received before the source ended has been played.
        if (m_lEnd != 0) {
            m_lEnd = 2;
            m_lState = SND_k_lToolFinished;
            *pulProduced = ulDone;
            return C_END_OF_STREAM;
        }
        uint32_t ulGot = 0;
        const int32_t lResult = Feed(&ulGot);
        if (lResult == C_DATA_NOT_READY && ulGot == 0) {
            *pulProduced = ulDone;
            return C_DATA_NOT_READY;
        }
    }
    *pulProduced = ulDone;
    // The notice is sent with a completely filled request and then marked as done.
    if (m_lNearEnd == 1) {
        m_lNearEnd = 2;
        return C_NEAR_END_OF_STREAM;
    }
    return C_OK;
}
