/*
 * Turns a sound's parameters into the pitch, volume and pan or angle a voice plays with, as heard
 * by a microphone. The microphones form a linked list in order of creation, and the conversion
 * listens through the first one, so creating and freeing records decides who hears. For a sound
 * made of tracks, SND_fn_vMakeTrackParams first derives a parameter record per track, of the same
 * type the conversion takes. The list, its count and the flag for the missing-microphone warning
 * are shared by the whole file, and SND_fn_lResetMicros returns them to their starting state.
 */
#include "sound/renderer/detail/SNDparamconv.h"

#include <cmath>
#include <cstring>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDdshwdata.h"
#include "sound/renderer/detail/SNDnumeric.h"

namespace {

// Volumes are decibels in 16.16, and -96 dB stands for silence.
constexpr SndReal k_rConvFloor = static_cast<SndReal>(-96 * 65536);

SND_st_Micro* s_pConvFirst = nullptr;
SND_st_Micro* s_pConvLast = nullptr;
uint32_t s_ulConvCount = 0;
bool s_bConvNoMicroReported = false;
// Only the second word is -1. convApplyTrackRollOff drops a roll-off only when all four are, so
// this one is applied.
_RollOffParam s_stConvTrackRollOff = {100.0f, -1.0f, 100.01f, 100.02f};

// Compares addresses and never reads through pMicro, so setting or freeing a record that is no
// longer in the list does nothing.
bool convIsListed(const SND_st_Micro* pMicro) {
    for (const SND_st_Micro* p = s_pConvFirst; p; p = p->pNext)
        if (p == pMicro) return true;
    return false;
}

// The block must hold 48 readable bytes: position, velocity, front and right, 12 bytes each, in
// that order.
void convStoreBlock(SND_st_Micro* pMicro, const void* pvBlock) {
    std::memcpy(&pMicro->stPosition, pvBlock, 12);
    std::memcpy(&pMicro->stVelocity, static_cast<const uint8_t*>(pvBlock) + 12, 12);
    std::memcpy(&pMicro->stFront, static_cast<const uint8_t*>(pvBlock) + 24, 12);
    std::memcpy(&pMicro->stRight, static_cast<const uint8_t*>(pvBlock) + 36, 12);
}

_SND_tdstVectorFloat convMinus(const _SND_tdstVectorFloat& a, const _SND_tdstVectorFloat& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The distance volume in float dB when the microphone hears the record, else
// -96: an inactive microphone or one the record does not name and enable.
float convDistanceVolume(const _SoundParam* pParam, const SND_st_Micro* pMicro) {
    if (pMicro->lInactive || pParam->lMicroCount <= 0 || pParam->pMicro != pMicro || !pParam->ulMicroEnabled)
        return -96.0f;
    const _SND_tdstVectorFloat d = convMinus(pParam->stPosition, pMicro->stPosition);
    const float fDistance = SND_fn_fPseudoNormeVectorSnd(&d);
    return SND_fn_fDistanceToVolumeEx(fDistance, (pParam->ucFlags & 4) ? &pParam->stRollOff : nullptr);
}

SndReal convFloat16(float fValue) { return SND_fn_lTruncateFloat(static_cast<double>(fValue) * 65536.0); }

}  // namespace

// Without a block the record is created inactive and hears nothing until SND_fn_vSetMicroRecord
// fills it.
SND_st_Micro* SND_fn_pNewMicroRecord(const void* pvBlock) {
    SND_st_Micro* pMicro = static_cast<SND_st_Micro*>(SND_fn_pvMallocSnd(sizeof(SND_st_Micro)));
    std::memset(pMicro, 0, sizeof *pMicro);
    pMicro->lInactive = 1;
    if (pvBlock) {
        convStoreBlock(pMicro, pvBlock);
        pMicro->lInactive = 0;
    }
    // New records go to the end, so adding one does not change which microphone the conversion
    // listens through.
    pMicro->pPrevious = s_pConvLast;
    if (s_pConvLast) s_pConvLast->pNext = pMicro;
    else s_pConvFirst = pMicro;
    s_pConvLast = pMicro;
    ++s_ulConvCount;
    return pMicro;
}

void SND_fn_vSetMicroRecord(SND_st_Micro* pMicro, const void* pvBlock) {
    if (!pMicro || !pvBlock || !convIsListed(pMicro)) return;
    convStoreBlock(pMicro, pvBlock);
    pMicro->lInactive = 0;
}

// The ends are moved when the first or last record goes. If the first is freed, the next oldest
// becomes the one the conversion uses.
void SND_fn_vFreeMicroRecord(SND_st_Micro* pMicro) {
    if (!pMicro || !convIsListed(pMicro)) return;
    if (pMicro->pPrevious) pMicro->pPrevious->pNext = pMicro->pNext;
    else s_pConvFirst = pMicro->pNext;
    if (pMicro->pNext) pMicro->pNext->pPrevious = pMicro->pPrevious;
    else s_pConvLast = pMicro->pPrevious;
    --s_ulConvCount;
    SND_fn_vFreeSnd(pMicro);
}

int32_t SND_fn_lResetMicros() {
    while (s_pConvFirst) SND_fn_vFreeMicroRecord(s_pConvFirst);
    s_stConvTrackRollOff = {100.0f, -1.0f, 100.01f, 100.02f};
    // A new start of the voices reports a missing microphone once more.
    s_bConvNoMicroReported = false;
    return 1;
}

SND_st_Micro* SND_fn_pGetFirstMicro() { return s_pConvFirst; }
uint32_t SND_fn_ulGetMicroCount() { return s_ulConvCount; }
const _RollOffParam& SND_fn_rGetDefaultTrackRollOff() { return s_stConvTrackRollOff; }

void SND_fn_vSndParToPrivSndPar(const _SoundParam* pParam, _PrivateSoundParam* pPrivate, uint32_t ulFormat) {
    pPrivate->ulPositionFormat = ulFormat;
    // Clears the whole union, because setCentre and the plain pan format write only one member;
    // the second pan byte would otherwise hold leftovers.
    std::memset(&pPrivate->uPosition, 0, sizeof pPrivate->uPosition);
    auto setCentre = [&](uint8_t ucPan) {
        if (ulFormat == SND_E_POSITION_ANGLE) pPrivate->uPosition.lAngle = 0;
        else pPrivate->uPosition.a_ucPan[0] = ucPan;
    };
    // A 2D record skips the microphone entirely, and its volume is passed on without the -96 dB
    // floor. In the angle format its pan is not used, as setCentre writes angle 0.
    if (pParam->ucFlags & 1) {
        pPrivate->rPitch = pParam->rPitch;
        pPrivate->rVolume = pParam->rVolume;
        setCentre(pParam->ucPan);
        return;
    }
    const SND_st_Micro* pMicro = s_pConvFirst;
    if (!pMicro) {
        // Without a microphone the voice plays at normal pitch and 0 dB, whatever pitch and volume
        // the record holds.
        pPrivate->rPitch = 0x10000;
        pPrivate->rVolume = 0;
        setCentre(64);
        if (!s_bConvNoMicroReported) {
            s_bConvNoMicroReported = true;
            SND_fn_vDisplayError(SND_k_ulErrWarning, "You should define a microphone to play a 3D Sound");
        }
        return;
    }
    SndReal rPitchFactor = 0x10000;
    // This repeats the test inside convDistanceVolume. The two must stay alike, or a sound could
    // get a place without a volume or the reverse.
    const bool bHeard = !pMicro->lInactive && pParam->lMicroCount > 0 && pParam->pMicro == pMicro &&
                        pParam->ulMicroEnabled;
    const float fVolume = convDistanceVolume(pParam, pMicro);
    if (!bHeard) {
        setCentre(64);
    } else {
        if (ulFormat == SND_E_POSITION_PAN || ulFormat == SND_E_POSITION_PAN_SURROUND) {
            pPrivate->uPosition.a_ucPan[0] =
                SND_fn_ucPositionToPan(&pParam->stPosition, &pMicro->stPosition, nullptr, &pMicro->stRight);
            if (ulFormat == SND_E_POSITION_PAN_SURROUND)
                pPrivate->uPosition.a_ucPan[1] =
                    SND_fn_ucPositionToDolby(&pParam->stPosition, &pMicro->stPosition, &pMicro->stFront);
        } else if (ulFormat == SND_E_POSITION_ANGLE) {
            // A fraction of a turn becomes whole degrees: a source exactly to the right gives
            // 0.25, hence 90.
            pPrivate->uPosition.lAngle = static_cast<int32_t>(SND_fn_fGetMicroAngle(&pParam->stPosition) * 360.0f);
        }
        if (!(pParam->ucFlags & 2))
            rPitchFactor = convFloat16(SND_fn_fDopplerPitch(&pParam->stPosition, &pParam->stVelocity,
                                                            &pMicro->stPosition, &pMicro->stVelocity));
    }
    pPrivate->rPitch = SND_fn_rMulRealRealSnd(rPitchFactor, pParam->rPitch);
    // Decibels add up, so distance and record volume are summed, in 64 bits to avoid wrapping
    // before the clamp. For example, -90 dB and -20 dB give -110 dB, which is stored as -96 dB.
    const int64_t llVolume = static_cast<int64_t>(convFloat16(fVolume)) + pParam->rVolume;
    pPrivate->rVolume =
        llVolume < k_rConvFloor ? k_rConvFloor : static_cast<SndReal>(llVolume > 0x7FFFFFFF ? 0x7FFFFFFF : llVolume);
}

// Gives the loudness by distance alone, without the record's own volume: 0 dB for a 2D record, the
// floor without microphones. A record names one microphone, so at most one entry of the list can
// lift the result above -96.
SndReal SND_fn_rGetNormeSxd(const _SoundParam* pParam) {
    if (pParam->ucFlags & 1) return 0;
    if (!s_pConvFirst) return k_rConvFloor;
    float fLoudest = -96.0f;
    for (const SND_st_Micro* p = s_pConvFirst; p; p = p->pNext) {
        if (p->lInactive) continue;
        const float fVolume = convDistanceVolume(pParam, p);
        if (fVolume > fLoudest) fLoudest = fVolume;
    }
    return convFloat16(fLoudest);
}

// The angle runs from the front toward the right: 0 ahead, 0.25 right, 0.5 behind, 0.75 left. Only
// the ratio of the two projections counts, so the distance does not matter, but front and right
// need equal lengths.
float SND_fn_fGetMicroAngle(const _SND_tdstVectorFloat* pPosition) {
    const SND_st_Micro* pMicro = s_pConvFirst;
    if (!pMicro) return 0.0f;
    const _SND_tdstVectorFloat d = convMinus(*pPosition, pMicro->stPosition);
    const float f = SND_fn_fScalaireVectorSnd(&d, &pMicro->stFront);
    const float r = SND_fn_fScalaireVectorSnd(&d, &pMicro->stRight);
    // The axes are settled first, as the division below needs f other than 0. A source at the
    // microphone itself counts as ahead.
    if (f == 0.0f) return r > 0 ? 0.25f : (r < 0 ? 0.75f : 0.0f);
    if (r == 0.0f) return f > 0 ? 0.0f : 0.5f;
    // The table gives the angle within a quarter turn, and the signs then choose the quarter: with
    // f = -1 and r = 1.01 it gives 0.125, and the result is 0.5 - 0.125 = 0.375, behind on the
    // right.
    const float a = SND_fn_fTableArcTan(std::fabs(r / f));
    if (f > 0) return r > 0 ? a : 1.0f - a;
    return r > 0 ? 0.5f - a : 0.5f + a;
}

_SND_tdstVectorFloat* SND_fn_pstGetSpeakerPosition(_SND_tdstVectorFloat* pOut, uint32_t ulIndex, int32_t lKind) {
    // Each pair weighs front and right, the cosine and sine of 0, 30, 45, 90, 120 and 135 degrees.
    // The left side comes from a negative fSide.
    static const float k_a_fConvSpeakers[SND_k_ulSpeakerTableSize][2] = {
        {1.0f, 0.0f}, {0.8660254f, 0.5f}, {0.70710678f, 0.70710678f}, {0.0f, 1.0f}, {-0.5f, 0.8660254f},
        {-0.70710678f, 0.70710678f}};
    const SND_st_Micro* pMicro = s_pConvFirst;
    *pOut = {0, 0, 0};
    if (!pMicro) return pOut;
    const float* a = k_a_fConvSpeakers[ulIndex < SND_k_ulSpeakerTableSize ? ulIndex : 0];
    const _SND_tdstVectorFloat& m = pMicro->stPosition;
    const _SND_tdstVectorFloat& f = pMicro->stFront;
    const _SND_tdstVectorFloat& r = pMicro->stRight;
    float fSide = 0;
    // Kinds 1 to 4 lie ten units out at the table's angle; kind 3 with entry 4 is 5 units behind
    // and 8.66 to the left for unit axes. Kind 5 is a single front vector ahead, to be stretched
    // later, and an unknown kind leaves the origin.
    switch (lKind) {
        case 0: *pOut = {m.x + 10 * f.x, m.y + 10 * f.y, m.z + 10 * f.z}; break;
        case 1:
        case 3: fSide = -1; break;
        case 2:
        case 4: fSide = 1; break;
        case 5: *pOut = {m.x + f.x, m.y + f.y, m.z + f.z}; break;
        default: break;
    }
    if (fSide != 0)
        *pOut = {m.x + 10 * (f.x * a[0] + fSide * r.x * a[1]), m.y + 10 * (f.y * a[0] + fSide * r.y * a[1]),
                 m.z + 10 * (f.z * a[0] + fSide * r.z * a[1])};
    return pOut;
}

namespace {

uint32_t convTrackWord(const uint8_t* pucEntry, uint32_t ulWord) {
    uint32_t ulValue;
    std::memcpy(&ulValue, pucEntry + ulWord * 4, sizeof ulValue);
    return ulValue;
}

// The game fills these counts; the arrays hold 16.
uint32_t convTrackCount(uint32_t ulCount) {
    return ulCount < SND_k_ulMaxTrackEntries ? ulCount : SND_k_ulMaxTrackEntries;
}

// Takes a roll-off for the track: -2 words from the default, none when all
// four words are -1.
void convApplyTrackRollOff(const _RollOffParam& stRollOff, _SoundParam* pOut) {
    _RollOffParam stDefault;
    SND_fn_vGetDefaultRollOff(&stDefault);
    float a_fWords[4] = {stRollOff.fSaturation, stRollOff.fClamp, stRollOff.fFadeStart, stRollOff.fFadeEnd};
    const float a_fDefault[4] = {stDefault.fSaturation, stDefault.fClamp, stDefault.fFadeStart, stDefault.fFadeEnd};
    bool bNone = true;
    // The -2 words are replaced before the test for -1, so a default of -1 taken over here also
    // counts toward having no roll-off.
    for (int i = 0; i < 4; ++i) {
        if (a_fWords[i] == -2.0f) a_fWords[i] = a_fDefault[i];
        if (a_fWords[i] != -1.0f) bNone = false;
    }
    if (bNone) {
        pOut->ucFlags = static_cast<uint8_t>(pOut->ucFlags & ~SND_k_ucParamOwnRollOff);
        return;
    }
    pOut->stRollOff = {a_fWords[0], a_fWords[1], a_fWords[2], a_fWords[3]};
    pOut->ucFlags |= SND_k_ucParamOwnRollOff;
}

}  // namespace

// pOut must be another record than pParam, because the source position is still read from pParam
// after the one in pOut has been overwritten.
void SND_fn_vMakeTrackParams(const _SoundParam* pParam, const uint8_t* pucTrackEntry, uint32_t ulTrack,
                             bool bRendererPlacesSpeakers, SND_tdpfnUserBusCallback pfnUserBus, _SoundParam* pOut) {
    *pOut = *pParam;
    pOut->ucFlags = static_cast<uint8_t>((pOut->ucFlags | SND_k_ucParamNoDoppler) & ~SND_k_ucParamWithListener);
    const uint32_t ulMode = convTrackWord(pucTrackEntry, 5);
    const int32_t lKind = static_cast<int32_t>(convTrackWord(pucTrackEntry, 6));
    const bool bWas2D = (pParam->ucFlags & SND_k_ucParam2D) != 0;
    const bool bFollowsDistance = ulMode == 0 && lKind == 5 && !bWas2D;
    // Modes 0 to 2 place the track in space even if the sound was 2D. Higher modes keep the flag,
    // so a 2D sound skips the switch below.
    if (ulMode <= 2) pOut->ucFlags = static_cast<uint8_t>(pOut->ucFlags & ~SND_k_ucParam2D);

    if (!(pOut->ucFlags & SND_k_ucParam2D)) {
        const SND_st_Micro* pMicro = SND_fn_pGetFirstMicro();
        switch (ulMode) {
        case 0:
            if (bRendererPlacesSpeakers) {
                // A fixed speaker is put at the microphone, which makes its distance 0; a track
                // that follows the distance keeps the source position.
                if (!bFollowsDistance && pMicro) pOut->stPosition = pMicro->stPosition;
            } else {
                const uint32_t ulIndex = (lKind == 1 || lKind == 2) ? 1 : (lKind == 3 || lKind == 4) ? 4 : 0;
                SND_fn_pstGetSpeakerPosition(&pOut->stPosition, ulIndex, lKind);
                if (bFollowsDistance) {
                    // The speaker's offset from the microphone, stretched to
                    // the source's distance.
                    if (pMicro) {
                        const _SND_tdstVectorFloat& m = pMicro->stPosition;
                        _SND_tdstVectorFloat d = {pParam->stPosition.x - m.x, pParam->stPosition.y - m.y,
                                                  pParam->stPosition.z - m.z};
                        float fDistance = SND_fn_fPseudoNormeVectorSnd(&d);
                        // The test is negated so that a NaN is raised too. The minimum keeps the
                        // point ahead of the microphone; a source at distance 7 puts it 7 front
                        // vectors ahead.
                        if (!(fDistance >= 0.01f)) fDistance = 0.01f;
                        _SND_tdstVectorFloat& p = pOut->stPosition;
                        p = {m.x + (p.x - m.x) * fDistance, m.y + (p.y - m.y) * fDistance,
                             m.z + (p.z - m.z) * fDistance};
                    }
                    // Leaves before the roll-off choice at the end, so the track keeps the
                    // roll-off copied from the sound.
                    return;
                }
            }
            if (!bFollowsDistance) pOut->ucFlags |= SND_k_ucParamOwnRollOff | SND_k_ucParamWithListener;
            break;
        case 1:
            if (pfnUserBus) {
                pfnUserBus(convTrackWord(pucTrackEntry, 6), &pOut->stPosition);
            } else {
                SND_fn_vDisplayError(24, "User Bus call back is not registered please use "
                                         "SND_fn_vSetRetUserBusCallBack() function");
            }
            break;
        case 2:
            // The first entry for the track wins; without one the sound's position stays. The
            // occlusion is searched separately, so a track may have either one alone.
            for (uint32_t i = 0; i < convTrackCount(pParam->ulExtraPositionCount); ++i)
                if (pParam->a_stExtraPositions[i].lTrack == static_cast<int32_t>(ulTrack)) {
                    pOut->stPosition = pParam->a_stExtraPositions[i].stPosition;
                    break;
                }
            for (uint32_t i = 0; i < convTrackCount(pParam->ulTrackOcclusionCount); ++i)
                if (pParam->a_stTrackOcclusions[i].lTrack == static_cast<int32_t>(ulTrack)) {
                    pOut->stOcclusion = pParam->a_stTrackOcclusions[i].stOcclusion;
                    break;
                }
            break;
        case 3:
            pOut->ucFlags |= SND_k_ucParam2D;
            return;
        default:
            break;
        }
    }

    // Fixed speakers take the default track roll-off. Otherwise the entry's own words 8 to 11 go
    // first when word 7 is set, then the first match in the game's list, and failing both the
    // sound's roll-off stays.
    if (ulMode == 0 && !bFollowsDistance) {
        convApplyTrackRollOff(SND_fn_rGetDefaultTrackRollOff(), pOut);
    } else if (convTrackWord(pucTrackEntry, 7) != 0) {
        _RollOffParam stOwn;
        std::memcpy(&stOwn, pucTrackEntry + 8 * 4, sizeof stOwn);
        convApplyTrackRollOff(stOwn, pOut);
    } else {
        for (uint32_t i = 0; i < convTrackCount(pParam->ulTrackRollOffCount); ++i)
            if (pParam->a_stTrackRollOffs[i].lTrack == static_cast<int32_t>(ulTrack)) {
                convApplyTrackRollOff(pParam->a_stTrackRollOffs[i].stRollOff, pOut);
                break;
            }
    }
}

void SND_fn_vBestConvertionForSndParToPrivSndPar(const _SoundParam* pParam, _PrivateSoundParam* pPrivate,
                                                uint32_t ulFormat, const _tdstBlockResourceMem* pResource,
                                                int32_t lTrack, SND_OcclusionDesc* pOcclusion) {
    bool bWideSample = false;
    bool bWideTrack = false;
    if (pResource) {
        const uint32_t ulKind = SND_fn_ulBlockWord(pResource, SND_k_ulResourceKind);
        if (ulKind == 1) {
            bWideSample = SND_fn_lReadResourceRenderMode(pResource) != 1;
        } else if (ulKind == 6 && lTrack >= 0) {
            uint32_t ulCount = 0;
            const uint8_t* pucTracks =
                SND_fn_pGetResourceTracks(const_cast<_tdstBlockResourceMem*>(pResource), &ulCount);
            // The track number is checked against the count before its entry is read; one out of
            // range leaves bWideTrack false.
            if (static_cast<uint32_t>(lTrack) < ulCount)
                bWideTrack = SND_fn_ulBlockWord(pucTracks + static_cast<uint32_t>(lTrack) * SND_k_ulTrackEntrySize,
                                                SND_k_ulTrackChannels) > 1;
        }
    }
    if (bWideSample || bWideTrack) ulFormat = SND_E_POSITION_PAN;
    // A 2D record is moved to the pan format because the angle format would discard its pan.
    if (ulFormat == SND_E_POSITION_ANGLE && (pParam->ucFlags & SND_k_ucParam2D)) ulFormat = SND_E_POSITION_PAN;
    SND_fn_vSndParToPrivSndPar(pParam, pPrivate, ulFormat);
    // This must follow the conversion, which has just written a pan computed from the position. A
    // track with several channels is always centred, a wide sample only when its pan switch is 0.
    if (bWideTrack || (bWideSample && SND_fn_ulBlockWord(pResource, SND_k_ulResourceK1PanSwitch) == 0))
        pPrivate->uPosition.a_ucPan[0] = 64;
    if (pOcclusion) *pOcclusion = pParam->stOcclusion;
}
