/*
 * Supplies the arithmetic for placing and mixing sounds: 16.16 fixed-point operations, quick
 * floating-point approximations of logarithms, powers and vector lengths, and the calculations
 * built on them. Those turn positions and velocities into a level in decibels, a pitch ratio, a
 * pan or surround coefficients. The default roll-off and the speed of sound are file-wide
 * settings, stored by their setters and read by later distance and Doppler calls. The surround and
 * pan tables are filled on first use and then only read.
 */
#include "sound/include/SNDinclude.h"

#include <cmath>
#include <cstring>


namespace {

// Full volume up to a distance of 0.5. The value -1 in the other fields switches off the clamp and
// the fade.
_RollOffParam g_stDefaultRollOff = {0.5f, -1.0f, -1.0f, -1.0f};
int32_t g_lSoundSpeed = 0;  // 0: Doppler off

// Negates as unsigned, so the most negative value gives 0x80000000 instead of overflowing.
uint32_t magnitude(SndReal a) { return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a); }

// Keeps the low 32 bits, so results too large for 16.16 wrap instead of saturating.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Copies the bytes because reading a float through an integer pointer would break the aliasing
// rules.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float bitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Covers half a turn in half-degree steps, from 45 to 224.5 degrees. The other half is the same
// with its sign changed.
struct DolbyTables {
    float afLt[360];
    float afRt[360];
    DolbyTables() {
        for (int i = 0; i < 360; ++i) {
            double dRadians = (45.0 + i / 2.0) * M_PI / 180.0;
            afLt[i] = static_cast<float>(std::cos(dRadians));
            afRt[i] = static_cast<float>(std::sin(dRadians));
        }
    }
};

const DolbyTables& dolby() {
    static const DolbyTables s_stTables;
    return s_stTables;
}

// Angles are in half degrees, so 720 is a full turn, and negative ones are brought into range
// first. For -90 the index becomes 630, and the left value is minus entry 270, the cosine of 180
// degrees, which gives 1.
float dolbyCoef(const float* afTable, int32_t lAngle) {
    lAngle %= 720;
    if (lAngle < 0) lAngle += 720;
    return lAngle >= 360 ? -afTable[lAngle - 360] : afTable[lAngle];
}

}  // namespace

// Converting a double outside the integer's range is undefined, so both ends saturate before the
// cast, and a value that is not a number gives 0.
int32_t SND_fn_lTruncateFloat(double dValue) {
    if (std::isnan(dValue)) return 0;
    if (dValue >= 2147483647.0) return INT32_MAX;
    if (dValue <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(dValue);
}

extern "C" {

// Multiplies magnitudes in 16-bit halves and restores the sign last, so fractions are cut toward
// zero. For 1.5 * -2.0 the partial products are 131072 and 65536, together 3.0, then negated.
// Overflow wraps.
SndReal SND_fn_rMulRealRealSnd(SndReal a, SndReal b) {
    uint32_t ulA = magnitude(a), ulB = magnitude(b);
    uint32_t ah = ulA >> 16, al = ulA & 0xFFFF, bh = ulB >> 16, bl = ulB & 0xFFFF;
    uint32_t ulProduct = ((ah * bh) << 16) + ah * bl + al * bh + ((al * bl) >> 16);
    if ((a < 0) != (b < 0)) ulProduct = 0u - ulProduct;
    return static_cast<SndReal>(ulProduct);
}

// Drops the low 8 bits of each factor first, trading precision for a single multiply: a positive
// factor below 1/256 counts as zero.
SndReal SND_fn_rMulRealRealQuickSnd(SndReal a, SndReal b) {
    return wrap32(static_cast<int64_t>(a >> 8) * static_cast<int64_t>(b >> 8));
}

// A zero divisor answers 0 rather than ending the program on a trap.
SndReal SND_fn_rDivRealRealSnd(SndReal a, SndReal b) {
    if (b == 0) return 0;
    // The quotient saturates: 65536 divided by a raw 1 would be far beyond 32 bits and gives
    // INT32_MAX.
    return SND_fn_lTruncateFloat(static_cast<double>(a) / static_cast<double>(b) * 65536.0);
}

// Chooses where to lose precision by the size of the dividend. Under 0.5 it is scaled in full;
// under 128 the scaling is split, so 1.0 / 2.0 is 65536 * 256 / 512 = 32768. Larger ones divide
// first. A divisor that becomes zero answers 0.
SndReal SND_fn_rDivRealRealQuickSnd(SndReal a, SndReal b) {
    int64_t lA = a, lB = b;
    int64_t lAbsA = lA < 0 ? -lA : lA, lAbsB = lB < 0 ? -lB : lB;
    if (lAbsA < 0x8000) return lB ? wrap32(lA * 65536 / lB) : 0;
    if (lAbsA < 0x800000) return (lB >> 8) ? wrap32(lA * 256 / (lB >> 8)) : 0;
    if (lAbsB <= 0x8000) return lB ? wrap32(lA / lB * 65536) : 0;
    // The divisor's magnitude is above 0x8000 here, so it is still nonzero after the shift.
    return wrap32(lA / (lB >> 8) * 256);
}

SndReal SND_fn_rAbsRealSnd(SndReal a) { return static_cast<SndReal>(magnitude(a)); }

// Packs each value as 8.8 in 16 bits, a in the upper half: 1.5 becomes 0x0180. Only values from
// -128 up to just under 128 survive the trip.
SndRealTwin SND_fn_rtSndRealToSndRealTwin(SndReal a, SndReal b) {
    return (((static_cast<uint32_t>(a) >> 8) & 0xFFFF) << 16) | ((static_cast<uint32_t>(b) >> 8) & 0xFFFF);
}

// The 16-bit cast brings the sign back before scaling. Either output may be null.
void SND_fn_vSndRealTwinToSndReal(SndRealTwin t, SndReal* pA, SndReal* pB) {
    if (pA) *pA = static_cast<int16_t>(t >> 16) * 256;
    if (pB) *pB = static_cast<int16_t>(t & 0xFFFF) * 256;
}

SndReal SND_fn_rConvertFloatTimeToRealTime(float fSeconds) {
    if (fSeconds == -1.0f) return -65536;
    if (fSeconds == -2.0f) return -131072;
    return SND_fn_lTruncateFloat(static_cast<double>(fSeconds) * 65536.0);
}

float SND_fn_fConvertRealTimeToFloatTime(SndReal rTime) {
    if (rTime == -65536) return -1.0f;
    if (rTime == -131072) return -2.0f;
    return static_cast<float>(rTime) / 65536.0f;
}

// Gives the squared length, with no root taken. Shifting each part by 8 first makes the products
// 16.16 again, so (3, 4, 0) gives 25.0.
SndReal SND_fn_rNormeVectorSnd(const _SndVector* pV) {
    int64_t x = pV->x >> 8, y = pV->y >> 8, z = pV->z >> 8;
    return wrap32(x * x + y * y + z * z);
}

float SND_fn_fScalaireVectorSnd(const _SND_tdstVectorFloat* pA, const _SND_tdstVectorFloat* pB) {
    return pA->x * pB->x + pA->y * pB->y + pA->z * pB->z;
}

void SND_fn_vProduitVectorSnd(const _SND_tdstVectorFloat* pA, const _SND_tdstVectorFloat* pB,
                              _SND_tdstVectorFloat* pOut) {
    // Built in a local first, so pOut may be one of the inputs.
    _SND_tdstVectorFloat stResult = {pA->y * pB->z - pA->z * pB->y, pA->z * pB->x - pA->x * pB->z,
                                     pA->x * pB->y - pA->y * pB->x};
    *pOut = stResult;
}

// Estimates the length as the larger side plus half the smaller, with no square root. It is never
// short and at most about 12 percent long: 3 and 4 give 5.5 instead of 5.
float SND_fn_fPseudoNormeSnd2(float a, float b) {
    a = std::fabs(a);
    b = std::fabs(b);
    return a > b ? a + b / 2.0f : b + a / 2.0f;
}

// Applies the estimate twice, so the error can add up and the result depends on the order of the
// axes.
float SND_fn_fPseudoNormeVectorSnd(const _SND_tdstVectorFloat* pV) {
    return SND_fn_fPseudoNormeSnd2(SND_fn_fPseudoNormeSnd2(pV->x, pV->y), pV->z);
}

// Reads the float's bits as exponent plus mantissa, which is already a logarithm with straight
// lines between powers of two; the correction bends those lines. For 8 the bits divide to 130,
// giving exactly 3. Meant for positive input.
float SND_fn_fFastLog2Snd(float v) {
    float y = static_cast<float>(static_cast<int32_t>(floatBits(v))) * (1.0f / 8388608.0f) - 127.0f;
    float f = y - std::floor(y);
    float fCorrection = (f - f * f) * 0.346607f;
    return y + fCorrection;
}

float SND_fn_fFastLog10Snd(float v) { return SND_fn_fFastLog2Snd(v) * 0.30103f; }

// Reverses SND_fn_fFastLog2Snd by building the bits of the result: 3 becomes exponent 130, which
// is 8.0.
float SND_fn_fFastPow2Snd(float y) {
    float f = y - std::floor(y);
    float fExponent = y + 127.0f - (f - f * f) * 0.33971f;
    // Below the smallest exponent the true value is far under any level the
    // engine uses; answer 0 instead of a bit pattern of garbage.
    if (fExponent <= 0.0f) return 0.0f;
    float fBits = fExponent * 8388608.0f;
    if (fBits >= 4286578688.0f) return bitsFloat(0x7F7FFFFFu);
    return bitsFloat(static_cast<uint32_t>(fBits));
}

float SND_fn_fFastPow10Snd(float y) { return SND_fn_fFastPow2Snd(y * 3.321928f); }

// A field of -2 asks for the built-in value here, whereas in SND_fn_fDistanceToVolumeEx it asks
// for the stored default.
void SND_fn_vSetDefaultRollOff(const _RollOffParam* pParam) {
    _RollOffParam st = *pParam;
    if (st.fSaturation == -2.0f) st.fSaturation = 0.5f;
    if (st.fClamp == -2.0f) st.fClamp = -1.0f;
    if (st.fFadeStart == -2.0f) st.fFadeStart = -1.0f;
    if (st.fFadeEnd == -2.0f) st.fFadeEnd = -1.0f;
    // A clamp nearer than the saturation distance would hold every farther sound at full volume,
    // so it is switched off.
    if (st.fSaturation > st.fClamp) st.fClamp = -1.0f;
    g_stDefaultRollOff = st;
}

void SND_fn_vGetDefaultRollOff(_RollOffParam* pParam) { *pParam = g_stDefaultRollOff; }

float SND_fn_fDistanceToVolume(float fDistance) { return SND_fn_fDistanceToVolumeEx(fDistance, nullptr); }

// Returns 0 dB inside the saturation distance, then 20 * log10(saturation / distance): 0.5 at a
// distance of 5 gives about -20 dB. With a fade set, the level drops to -96 dB between its start
// and end.
float SND_fn_fDistanceToVolumeEx(float x, const _RollOffParam* pParam) {
    _RollOffParam st = pParam ? *pParam : g_stDefaultRollOff;
    if (st.fSaturation == -2.0f) st.fSaturation = g_stDefaultRollOff.fSaturation;
    if (st.fClamp == -2.0f) st.fClamp = g_stDefaultRollOff.fClamp;
    if (st.fFadeStart == -2.0f) st.fFadeStart = g_stDefaultRollOff.fFadeStart;
    if (st.fFadeEnd == -2.0f) st.fFadeEnd = g_stDefaultRollOff.fFadeEnd;

    // Comes first, so sounds beyond the clamp distance keep the level they have there.
    if (st.fClamp != -1.0f && st.fClamp < x) x = st.fClamp;
    if (st.fSaturation > x) return 0.0f;
    if (st.fFadeStart == -1.0f || st.fFadeEnd == -1.0f || st.fFadeStart > x) {
        if (st.fSaturation <= 0.0f) {
            SND_fn_vDisplayErrorEx(SND_k_ulErrStaticParams, "\nDistSatur must be greater than 0.\n)", 3);
            return -96.0f;
        }
        float fRatio = st.fSaturation / x;
        return 20.0f * SND_fn_fFastLog10Snd(fRatio);
    }
    // Here the amplitude falls in a straight line to zero. With saturation 1 and a fade from 10 to
    // 20, distance 15 has half of 0.1, about -26 dB. The start is at or below x and the end above
    // it, so the divisor cannot be zero.
    if (st.fFadeEnd > x) {
        float fRatio = st.fSaturation / st.fFadeStart;
        float fLevel = 20.0f * SND_fn_fFastLog10Snd(fRatio);
        float fAmplitudeAtStart = SND_fn_fFastPow10Snd(fLevel / 20.0f);
        float fAmplitude = fAmplitudeAtStart * (x - st.fFadeEnd) / (st.fFadeStart - st.fFadeEnd);
        if (!(fAmplitude > 0.0f)) return -96.0f;
        float fResult = 20.0f * SND_fn_fFastLog10Snd(fAmplitude);
        return fResult < -96.0f ? -96.0f : fResult;
    }
    return -96.0f;
}

// Stores 340 / factor in whole units: a factor of 2 gives 170. A factor above 340 leaves 0, which
// turns Doppler off just as a factor of 0 does.
void SND_fn_vSetDopplerFactor(SndReal rFactor) {
    g_lSoundSpeed = rFactor == 0 ? 0 : SND_fn_rDivRealRealSnd(340 * 65536, rFactor) >> 16;
}

// Recomputed from the whole-number speed, so it may differ from the factor set: 3 is stored as 113
// and read back as about 3.009.
SndReal SND_fn_rGetDopplerFactor() {
    if (g_lSoundSpeed == 0) return 0;
    return SND_fn_rDivRealRealSnd(340 * 65536, SND_fn_lTruncateFloat(g_lSoundSpeed * 65536.0));
}

// Both sides of the ratio are scaled by the distance, which saves normalising d. With speed 340, d
// = (10, 0, 0) and a first velocity of (34, 0, 0), it is (3400 - 340) / 3400 = 0.9.
float SND_fn_fDopplerPitch(const _SND_tdstVectorFloat* pPos1, const _SND_tdstVectorFloat* pVel1,
                           const _SND_tdstVectorFloat* pPos2, const _SND_tdstVectorFloat* pVel2) {
    if (g_lSoundSpeed == 0) return 1.0f;
    _SND_tdstVectorFloat d = {pPos1->x - pPos2->x, pPos1->y - pPos2->y, pPos1->z - pPos2->z};
    float n = SND_fn_fPseudoNormeVectorSnd(&d);
    if (std::fabs(n) < 0.0001f) return 1.0f;
    float t = static_cast<float>(g_lSoundSpeed) * n;
    float r = SND_fn_fScalaireVectorSnd(pVel1, &d);
    float s = SND_fn_fScalaireVectorSnd(pVel2, &d);
    // At or beyond the speed of sound the ratio would be zero, negative or undefined, so the pitch
    // is left unchanged.
    if (t <= r || t <= s) return 1.0f;
    return (t - r) / (t - s);
}

// Pan runs from 0 on the left to 128 on the right, and only the far side is lowered: at 32 the
// right loses about 6 dB and the left nothing. At 64 both keep full volume.
void SND_fn_vVolPanToVolLR(SndReal rVolume, uint8_t ucPan, SndReal* pLeft, SndReal* pRight) {
    static const struct PanTable {
        SndReal a_r[129];
        PanTable() {
            a_r[0] = -100 * 65536;
            for (int p = 1; p < 64; ++p) a_r[p] = SND_fn_lTruncateFloat(20.0 * std::log10(p / 64.0) * 65536.0);
            for (int p = 64; p <= 128; ++p) a_r[p] = 0;
        }
    } s_stPan;
    // Keeps the mirrored index 128 - ucPan from going negative.
    if (ucPan > 128) ucPan = 128;
    SndReal rRight = rVolume + s_stPan.a_r[ucPan];
    SndReal rLeft = rVolume + s_stPan.a_r[128 - ucPan];
    *pRight = rRight < SND_k_rMinDecibel ? SND_k_rMinDecibel : rRight;
    *pLeft = rLeft < SND_k_rMinDecibel ? SND_k_rMinDecibel : rLeft;
}

// Maps the projection of the offset on the axis to 0 to 128 around 64: half the length gives 96,
// or 32 when mirrored. Points that coincide are centred, and the ends are settled before the
// division.
static uint8_t panFromProjection(const _SND_tdstVectorFloat* pPos1, const _SND_tdstVectorFloat* pPos2,
                                 const _SND_tdstVectorFloat* pAxis, bool bMirrored) {
    _SND_tdstVectorFloat d = {pPos1->x - pPos2->x, pPos1->y - pPos2->y, pPos1->z - pPos2->z};
    float n = SND_fn_fPseudoNormeVectorSnd(&d);
    float c = SND_fn_fScalaireVectorSnd(&d, pAxis);
    if (std::fabs(2.0f * n) < 0.00001f) return 64;
    if (-n >= c) return bMirrored ? 128 : 0;
    if (n <= c) return bMirrored ? 0 : 128;
    float fOffset = c * 128.0f / (2.0f * n);
    float fPan = bMirrored ? 64.0f - fOffset : 64.0f + fOffset;
    if (fPan < 0.0f) fPan = 0.0f;
    if (fPan > 128.0f) fPan = 128.0f;
    return static_cast<uint8_t>(fPan);
}

uint8_t SND_fn_ucPositionToPan(const _SND_tdstVectorFloat* pPos1, const _SND_tdstVectorFloat* pPos2,
                               const _SND_tdstVectorFloat*, const _SND_tdstVectorFloat* pSide) {
    return panFromProjection(pPos1, pPos2, pSide, false);
}

// Mirrored, so a first position ahead along pFront gives values below 64 and one behind gives
// values above.
uint8_t SND_fn_ucPositionToDolby(const _SND_tdstVectorFloat* pPos1, const _SND_tdstVectorFloat* pPos2,
                                 const _SND_tdstVectorFloat* pFront) {
    return panFromProjection(pPos1, pPos2, pFront, true);
}

// Turns the shorter way and keeps the result within the 720 steps of dolbyCoef, so crossing 360
// causes no jump. From 350 to 10 the difference of -340 becomes +20 and gives 370; from 10 to 350
// it gives -10, stored as 710.
int32_t SND_fn_lSoundAngleToDolbyAngle(int32_t lCurrent, int32_t lTarget) {
    int32_t lReduced = lCurrent % 360;
    int32_t lDelta = lTarget - lReduced;
    int32_t lAbs = lDelta < 0 ? -lDelta : lDelta;
    if (lAbs > 180) lDelta = lTarget <= lReduced ? 360 - lAbs : -(360 - lAbs);
    int32_t lResult = lCurrent + lDelta;
    if (lResult < 0)
        lResult += 720;
    else if (lResult >= 720)
        lResult -= 720;
    return lResult;
}

float SND_fn_fGetDolbyLtCoef(int32_t lAngle) { return dolbyCoef(dolby().afLt, lAngle); }
float SND_fn_fGetDolbyRtCoef(int32_t lAngle) { return dolbyCoef(dolby().afRt, lAngle); }

}  // extern "C"
