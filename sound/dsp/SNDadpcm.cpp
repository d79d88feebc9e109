/*
 * Decodes ADPCM codes of 4 or 6 bits into interleaved 16-bit samples, pulling coded bytes from the
 * tool's input on demand. Process reads and checks the header first, then loops over blocks: it
 * reads a state record at each period boundary, fetches the block's bytes, has DecodeBlock turn
 * them into frames and copies those into the request. Frames that do not fit wait in the object
 * for the next call. A channel's predictor state carries over from block to block, so blocks must
 * be decoded in order; a seek therefore restarts at a period's record and drops frames up to the
 * target. For 4-bit data DecodeBlock chooses between a fast path over a whole block and a one-code
 * decoder that copes with any state, and the two must give identical results.
 */
#include "sound/dsp/detail/SNDadpcm.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sound/include/SNDinclude.h"

namespace {

// Offsets added to the scale, in a logarithmic domain with 256 units to a doubling. The huge
// negative entry for magnitude 0 pushes the sum below 256, which dequantises to a difference of 0.
constexpr int32_t k_a_lAdpcmDqln4[9] = {-100000000, 8, 269, 425, 545, 645, 745, 850, -1536};
// Scale adjustments by magnitude, added to 246 times the scale before a shift right by 8. From a
// scale of 544, magnitude 0 gives (133824 - 1536) >> 8 = 516 and magnitude 7 gives (133824 +
// 143626) >> 8 = 1083. The last entry drops an in-range scale straight to its floor of 271.
constexpr int32_t k_a_lAdpcmW4[9] = {-1536, 2314, 5243, 8192, 14336, 25354, 45445, 143626, -100000000};
// Indexed by magnitudes 0 to 32: 6-bit codes pivot at 31, so code 0 has magnitude 31 and code 63
// has magnitude 32.
constexpr int32_t k_a_lAdpcmDqln6[33] = {-100000000, -369, -245, -133, -33, 56,  135, 207, 275, 338, 395,
                                     448,        499,  548,  593,  635, 676, 717, 755, 791, 825, 858,
                                     889,        919,  948,  975,  1003, 1029, 1054, 1078, 1103, 1132, 1800};
constexpr int32_t k_a_lAdpcmW6[33] = {1800,  1800,  1800,  2048,  3072,  4096,  5000,  5056,  5184,  5240,  6144,
                                  6880,  9624,  12880, 14952, 18040, 20480, 22920, 25600, 28040, 32560, 35840,
                                  40960, 45832, 51200, 56320, 63488, 67704, 75776, 89088, 102400, 0,    0};
// Mantissas across one doubling, with 10 fractional bits: 1024 stands for 1.0. The index is the
// top 5 of the logarithm's 8 fraction bits.
constexpr int32_t k_a_lAdpcmAntilog[32] = {1024, 1031, 1053, 1076, 1099, 1123, 1148, 1172, 1198, 1224, 1251,
                                       1278, 1306, 1334, 1363, 1393, 1423, 1454, 1485, 1518, 1551, 1584,
                                       1619, 1654, 1690, 1726, 1764, 1802, 1841, 1881, 1922, 1964};

// Zero counts as positive. The sign tests by exclusive or in AdpcmLane4 rely on the same
// convention, so both decoders adapt alike.
int32_t adpcmSign(int32_t x) { return x < 0 ? -1 : 1; }
int32_t adpcmClamp(int64_t x, int32_t lo, int32_t hi) {
    return x < lo ? lo : x > hi ? hi : static_cast<int32_t>(x);
}
int16_t adpcmSat16(int64_t x) { return static_cast<int16_t>(adpcmClamp(x, -32768, 32767)); }
// Wraps like the original's 32-bit registers, without signed overflow.
int32_t adpcmWrap(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// Turns a logarithm into a signed difference. For 552 the shift is 2 and the index (40 >> 3) = 5,
// so 1123 * 4 >> 10 = 4. The sign goes on before the final shift, which rounds downwards, so the
// negative twin gives -5 and not -4.
int32_t adpcmDequantise(int32_t lDql, bool bNegative) {
    if (lDql < 256) return 0;
    const int32_t lShift = lDql >> 8;
    int64_t llValue = k_a_lAdpcmAntilog[(lDql & 255) >> 3];
    if (bNegative) llValue = -llValue;
    // Arithmetic shift right of the product, as the original's registers.
    const int64_t llScaled = llValue * (int64_t(1) << (lShift > 40 ? 40 : lShift));
    return adpcmWrap(llScaled >> 10);
}

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters. The top
// byte is widened to unsigned first because shifting it into the sign bit of an int would
// overflow.
int32_t adpcmRead32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
int16_t adpcmRead16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
void adpcmPut32(uint8_t* p, int32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void adpcmPut16(uint8_t* p, int16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
}

// ---- The 4-bit decoder over a whole block --------------------------------------------------
//
// The same steps as SND_fn_wAdpcmDecode4 with a channel's state held in
// locals for a block. Once a state is tame (scale at most 2560 and not far
// below 0, estimates within +-2^30, which every decoded code leaves it in)
// every sum below fits 32 bits, so the 64-bit wrapping of the one-code
// decoder changes nothing; and the predictor's saturations only ever feed
// signs and the test for zero, which saturation keeps, or cannot trigger
// (a zero weight moves 1/256 of its way to +-2048, never out of 16 bits).

// The tables by code rather than by magnitude: code 7 is magnitude 0, codes
// below 7 are negative.
constexpr int32_t adpcmMagnitude4(uint32_t ulCode) { return ulCode < 7 ? 7 - int32_t(ulCode) : int32_t(ulCode) - 7; }
// Evaluated at compile time, with the table passed as a template argument. Code 15 yields
// magnitude 8, the last index of a nine-entry table, so no code reads past the end.
template <const int32_t* Table> constexpr std::array<int32_t, 16> adpcmByCode4() {
    std::array<int32_t, 16> a = {};
    for (uint32_t c = 0; c < 16; ++c) a[c] = Table[adpcmMagnitude4(c)];
    return a;
}
constexpr std::array<int32_t, 16> k_a_lAdpcmDqlnByCode4 = adpcmByCode4<k_a_lAdpcmDqln4>();
constexpr std::array<int32_t, 16> k_a_lAdpcmWByCode4 = adpcmByCode4<k_a_lAdpcmW4>();

// Tells whether a state may go through AdpcmLane4. The upper scale limit is what bounds the shift
// in Step: 2560 + 850 = 3410, and 3410 >> 8 = 13. The lower limit lies far below the decoder's own
// floor of 271 because a fresh state starts at a scale of 5 or slightly more and must pass too.
bool adpcmTame4(const SND_tdstAdpcmChannel& s) {
    constexpr int32_t k_lEstimateLimit = 1 << 30;
    return s.lScale >= -(1 << 20) && s.lScale <= 2560 && s.lEstimate1 > -k_lEstimateLimit &&
           s.lEstimate1 < k_lEstimateLimit && s.lEstimate2 > -k_lEstimateLimit && s.lEstimate2 < k_lEstimateLimit;
}

int32_t adpcmMin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t adpcmMax(int32_t a, int32_t b) { return a > b ? a : b; }

// Working copy of one channel for the length of a block. It is loaded by the constructor, advanced
// by Step once per code and written back by Store; until Store runs, the channel's own state is
// out of date.
struct AdpcmLane4 {
    // lDq5 is the oldest difference. Step moves it along without weighing it, so that Store can
    // hand back the full history of five.
    int32_t lScale, lPole1, lPole2, lSr1, lSr2, lDq5;
    int32_t a_lZero[4], a_lDq[4];
    // dq + sez of the last two codes: their signs steer the poles, and less
    // those codes' dq they are the estimates the state keeps.
    int32_t lP1, lP2;

    AdpcmLane4() = default;
    explicit AdpcmLane4(const SND_tdstAdpcmChannel& s)
        : lScale(s.lScale), lPole1(s.a_wPole[0]), lPole2(s.a_wPole[1]), lSr1(s.a_wSr[0]), lSr2(s.a_wSr[1]),
          lDq5(s.a_wDq[4]),
          a_lZero{s.a_wZero[0], s.a_wZero[1], s.a_wZero[2], s.a_wZero[3]},
          a_lDq{s.a_wDq[0], s.a_wDq[1], s.a_wDq[2], s.a_wDq[3]},
          lP1(s.a_wDq[0] + s.lEstimate1), lP2(s.a_wDq[1] + s.lEstimate2) {}

    // Recovers the estimates by undoing the constructor's sums: with lP1 = 7 and a newest
    // difference of 3 the stored estimate is 4. This holds only while lP1 and lP2 stay in step
    // with a_lDq[0] and a_lDq[1], which is why Step shifts both histories together.
    void Store(SND_tdstAdpcmChannel* s) const {
        s->lScale = lScale;
        s->lEstimate1 = lP1 - a_lDq[0];
        s->lEstimate2 = lP2 - a_lDq[1];
        s->a_wPole[0] = static_cast<int16_t>(lPole1);
        s->a_wPole[1] = static_cast<int16_t>(lPole2);
        for (int i = 0; i < 4; ++i) s->a_wZero[i] = static_cast<int16_t>(a_lZero[i]);
        s->a_wSr[0] = static_cast<int16_t>(lSr1);
        s->a_wSr[1] = static_cast<int16_t>(lSr2);
        for (int i = 0; i < 4; ++i) s->a_wDq[i] = static_cast<int16_t>(a_lDq[i]);
        s->a_wDq[4] = static_cast<int16_t>(lDq5);
    }

    // The sample of one code, wrapped to 16 bits as the one-code decoder's.
    // Inlined so that a block's lanes stay in registers.
    [[gnu::always_inline]] int32_t Step(uint32_t ulCode) {
        // The scale used here is the one left by the previous code; it is adapted only at the end
        // of the step.
        const int32_t lDql = k_a_lAdpcmDqlnByCode4[ulCode] + lScale;
        // Below 256 the difference is 0; above, a shift of at most 13.
        int32_t lDq = 0;
        if (lDql >= 256) {
            const int32_t lMagnitude = k_a_lAdpcmAntilog[(lDql & 255) >> 3] << (lDql >> 8);
            // The sign is applied before the shift, as in adpcmDequantise, to get the same
            // downward rounding of negative values.
            lDq = (ulCode < 7 ? -lMagnitude : lMagnitude) >> 10;
        }
        // Four products of 16-bit values can add up to 2^32, so the sum needs 64 bits until it is
        // shifted down.
        const int64_t llZero = int64_t(a_lZero[0]) * a_lDq[0] + int64_t(a_lZero[1]) * a_lDq[1] +
                               int64_t(a_lZero[2]) * a_lDq[2] + int64_t(a_lZero[3]) * a_lDq[3];
        const int32_t lSez = static_cast<int32_t>(llZero >> 10);
        // Must be computed before the two sample histories move, since it predicts from the
        // samples preceding this one.
        const int32_t lSep = static_cast<int32_t>((int64_t(lPole1) * lSr1 + int64_t(lPole2) * lSr2) >> 10);
        const int32_t lSample = static_cast<int16_t>(lSez + lSep + lDq);
        lSr2 = lSr1;
        lSr1 = lSample;
        // Poles: the products of signs are -1 exactly when the signs differ.
        const int32_t lP = lDq + lSez;
        const int32_t lSign01 = (lP ^ lP1) < 0 ? -1 : 1;
        const int32_t lSign02 = (lP ^ lP2) < 0 ? -1 : 1;
        // A zero p leaves the sign terms out. It is rare, and the predicted
        // branch keeps the test off the poles' chain of dependent steps.
        int32_t lA1 = 255 * lPole1, lA2 = 254 * lPole2;
        if (lP != 0) [[likely]] {
            // From poles of 0 with all signs equal, lA1 becomes 3072 >> 8 = 12, lF = 48 and lA2 =
            // (2048 - 96) >> 8 = 7. lF is taken from the new lA1 before it is limited, so the
            // order of these three lines matters.
            lA1 = (lA1 + 3072 * lSign01) >> 8;
            const int32_t lF = adpcmMin(adpcmMax(4 * lA1, -2048), 2048);
            lA2 = (lA2 + 2048 * lSign02 - 2 * lF * lSign01) >> 8;
        } else {
            lA1 >>= 8;
            lA2 >>= 8;
        }
        // The second pole is limited first because it sets the range of the first: at 768 the
        // first may reach only 192 either way, at -768 it may reach 1728.
        lPole2 = adpcmMin(adpcmMax(lA2, -768), 768);
        lPole1 = adpcmMin(adpcmMax(lA1, lPole2 - 960), 960 - lPole2);
        // Zeros, each paired with the difference it weighed.
        for (int i = 0; i < 4; ++i) a_lZero[i] = (255 * a_lZero[i] + ((lDq ^ a_lDq[i]) < 0 ? -2048 : 2048)) >> 8;
        // The history moves only after the zeros are updated, because the loop above needs each
        // weight paired with the difference it was multiplied by in this step. Moving starts at
        // the oldest entry so that none is overwritten before it is copied.
        lDq5 = a_lDq[3];
        a_lDq[3] = a_lDq[2];
        a_lDq[2] = a_lDq[1];
        a_lDq[1] = a_lDq[0];
        a_lDq[0] = lDq;
        // The result stays within 271 to 2560, so a lane that started tame remains tame for the
        // next block.
        lScale = adpcmMin(adpcmMax((k_a_lAdpcmWByCode4[ulCode] + 246 * lScale) >> 8, 271), 2560);
        lP2 = lP1;
        lP1 = lP;
        return lSample;
    }
};

// Code i of a block of 4-bit codes: eight to a little-endian word, most
// significant first.
uint32_t adpcmCode4(const uint8_t* pucBlock, uint32_t i) {
    // Code 10, for example, is in the second word (bytes 4 to 7) at position 2, so the shift is 28
    // - 8 = 20.
    return (static_cast<uint32_t>(adpcmRead32(pucBlock + 4 * (i >> 3))) >> (28 - 4 * (i & 7))) & 15;
}

// A block of C interleaved channels, all tame; codes a multiple of C.
template <uint32_t C>
void adpcmDecodeBlock4(const uint8_t* pucBlock, uint32_t ulCodes, bool bSumDifference, SND_tdstAdpcmChannel* pStates,
                       int16_t* pwOut) {
    // The lanes are local copies, so pStates is untouched until the Store loop at the end.
    AdpcmLane4 a_oLanes[C] = {};
    for (uint32_t c = 0; c < C; ++c) a_oLanes[c] = AdpcmLane4(pStates[c]);
    // The frame of codes i to i + C - 1, their codes given by code(c).
    auto frame = [&](uint32_t i, auto code) {
        int32_t a_lFrame[C];
        // Unrolled over the channels, so that each lane has registers of its
        // own instead of a slot of an array.
        [&]<uint32_t... c>(std::integer_sequence<uint32_t, c...>) {
            ((a_lFrame[c] = a_oLanes[c].Step(code(c))), ...);
        }(std::make_integer_sequence<uint32_t, C>{});
        // Compiled in for stereo only. The two lane results are then a sum and a difference
        // signal, to be combined before anything is written out.
        if constexpr (C == 2) {
            if (bSumDifference) {
                SND_fn_vAdpcmSumDifference(a_lFrame[0], a_lFrame[1], &pwOut[i], &pwOut[i + 1]);
                return;
            }
        }
        for (uint32_t c = 0; c < C; ++c) pwOut[i + c] = static_cast<int16_t>(a_lFrame[c]);
    };
    uint32_t i = 0;
    // One, two and four channels divide a word of eight codes into whole frames. Six do not, so
    // that case goes through the code-by-code loop alone.
    if constexpr (8 % C == 0) {
        // Whole words of frames: each word read once, its codes at fixed shifts.
        for (; i + 8 <= ulCodes; i += 8) {
            // Eight 4-bit codes take 4 bytes, hence i / 2 as the byte offset. With two channels,
            // frame 1 and channel 1 select code 3, at shift 28 - 12 = 16.
            const uint32_t ulWord = static_cast<uint32_t>(adpcmRead32(pucBlock + i / 2));
            [&]<uint32_t... f>(std::integer_sequence<uint32_t, f...>) {
                (frame(i + f * C, [&](uint32_t c) { return (ulWord >> (28 - 4 * (f * C + c))) & 15; }), ...);
            }(std::make_integer_sequence<uint32_t, 8 / C>{});
        }
    }
    // Takes the codes left over after the last whole word. It steps by a full frame, so a count
    // that is not a multiple of C would run past the codes asked for.
    for (; i < ulCodes; i += C) frame(i, [&](uint32_t c) { return adpcmCode4(pucBlock, i + c); });
    for (uint32_t c = 0; c < C; ++c) a_oLanes[c].Store(&pStates[c]);
}

}  // namespace

// The state before any code is decoded: a scale of 5 plus the channel number (7 for channel 2) and
// an empty history.
SND_tdstAdpcmChannel SND_fn_stAdpcmInitialState(uint32_t ulChannel) {
    SND_tdstAdpcmChannel stState = {};
    stState.lScale = 5 + static_cast<int32_t>(ulChannel);
    return stState;
}

// Unpacks one little-endian state record; 50 bytes are needed in mode 1. The two layouts reuse the
// same offsets: bytes 32 and 40 start 16-bit histories in mode 1 but hold single 32-bit values
// otherwise, so bMode1 must match the data. Fields absent from the chosen layout become zero, and
// values are taken as they are, without range checks.
void SND_fn_vAdpcmReadState(const uint8_t* p, bool bMode1, SND_tdstAdpcmChannel* pState) {
    *pState = {};
    pState->lScale = adpcmRead32(p + 4);
    pState->lEstimate1 = adpcmRead32(p + 8);
    if (!bMode1) {
        pState->lPrevSample = adpcmRead32(p + 32);
        pState->lPrevDiff = adpcmRead32(p + 40);
        return;
    }
    pState->lEstimate2 = adpcmRead32(p + 12);
    pState->a_wPole[0] = adpcmRead16(p + 16);
    pState->a_wPole[1] = adpcmRead16(p + 18);
    for (int i = 0; i < 4; ++i) pState->a_wZero[i] = adpcmRead16(p + 24 + 2 * i);
    pState->a_wSr[0] = adpcmRead16(p + 32);
    pState->a_wSr[1] = adpcmRead16(p + 34);
    for (int i = 0; i < 5; ++i) pState->a_wDq[i] = adpcmRead16(p + 40 + 2 * i);
}

// Counterpart of SND_fn_vAdpcmReadState and bound to the same offsets. The record is zeroed first,
// so bytes that belong to no field, such as the first four, have a fixed value.
void SND_fn_vAdpcmWriteState(const SND_tdstAdpcmChannel& s, bool bMode1, uint8_t* p) {
    std::memset(p, 0, SND_k_ulAdpcmStateSize);
    adpcmPut32(p + 4, s.lScale);
    adpcmPut32(p + 8, s.lEstimate1);
    if (!bMode1) {
        adpcmPut32(p + 32, s.lPrevSample);
        adpcmPut32(p + 40, s.lPrevDiff);
        return;
    }
    adpcmPut32(p + 12, s.lEstimate2);
    adpcmPut16(p + 16, s.a_wPole[0]);
    adpcmPut16(p + 18, s.a_wPole[1]);
    for (int i = 0; i < 4; ++i) adpcmPut16(p + 24 + 2 * i, s.a_wZero[i]);
    adpcmPut16(p + 32, s.a_wSr[0]);
    adpcmPut16(p + 34, s.a_wSr[1]);
    for (int i = 0; i < 5; ++i) adpcmPut16(p + 40 + 2 * i, s.a_wDq[i]);
}

// Decodes one code from any state, tame or not, using 64-bit sums and explicit wrapping. It must
// stay in step with AdpcmLane4::Step, since DecodeBlock switches between them from block to block
// on the same states. Only the low 4 bits of ulCode count.
int16_t SND_fn_wAdpcmDecode4(SND_tdstAdpcmChannel* s, uint32_t ulCode) {
    const int32_t lCode = static_cast<int32_t>(ulCode & 15);
    const int32_t m = lCode < 7 ? 7 - lCode : lCode - 7;
    const bool bNegative = lCode < 7;
    int64_t llZero = 0;
    for (int i = 0; i < 4; ++i) llZero += int64_t(s->a_wZero[i]) * s->a_wDq[i];
    const int32_t lSez = static_cast<int32_t>(llZero >> 10);
    const int64_t llPole = int64_t(s->a_wPole[0]) * s->a_wSr[0] + int64_t(s->a_wPole[1]) * s->a_wSr[1];
    const int32_t lSep = static_cast<int32_t>(llPole >> 10);
    // The sum wraps because a scale loaded from a record may lie near the 32-bit limits.
    const int32_t lDql = adpcmWrap(int64_t(k_a_lAdpcmDqln4[m]) + s->lScale);
    const int32_t lDq = adpcmDequantise(lDql, bNegative);
    const int32_t lSample = adpcmWrap(int64_t(lSez) + lSep + lDq);
    s->a_wSr[1] = s->a_wSr[0];
    s->a_wSr[0] = static_cast<int16_t>(lSample);
    // Unlike in Step, the differences move before the weights adapt. From here on index 0 is the
    // current difference and index 1 the one before it.
    for (int i = 4; i > 0; --i) s->a_wDq[i] = s->a_wDq[i - 1];
    s->a_wDq[0] = static_cast<int16_t>(lDq);
    // The predictor runs in 16-bit lanes: its sums saturate.
    const int32_t lP = adpcmSat16(int64_t(lDq) + lSez);
    // Rebuilds the previous code's lP from its difference, now at index 1, and its stored
    // estimate.
    const int32_t lP1 = adpcmSat16(int64_t(s->a_wDq[1]) + s->lEstimate1);
    const int32_t lP2 = adpcmSat16(int64_t(s->a_wDq[2]) + s->lEstimate2);
    int32_t lA1 = s->a_wPole[0], lA2 = s->a_wPole[1];
    if (lP != 0) {
        lA1 = (255 * lA1 + 3072 * adpcmSign(lP) * adpcmSign(lP1)) >> 8;
        const int32_t lF = adpcmClamp(int64_t(4) * lA1, -2048, 2048);
        lA2 = (254 * lA2 + 2 * adpcmSign(lP) * (1024 * adpcmSign(lP2) - lF * adpcmSign(lP1))) >> 8;
    } else {
        lA1 = (255 * lA1) >> 8;
        lA2 = (254 * lA2) >> 8;
    }
    lA2 = adpcmClamp(lA2, -768, 768);
    // Uses lA2 after its own limit, so these two lines cannot be swapped.
    lA1 = adpcmClamp(lA1, -(960 - lA2), 960 - lA2);
    s->a_wPole[0] = static_cast<int16_t>(lA1);
    s->a_wPole[1] = static_cast<int16_t>(lA2);
    // Weight i was multiplied by the difference that has since moved to i + 1, which is why the
    // index is offset by one.
    for (int i = 0; i < 4; ++i)
        s->a_wZero[i] =
            adpcmSat16((255 * int64_t(s->a_wZero[i]) + 2048 * adpcmSign(lDq) * adpcmSign(s->a_wDq[i + 1])) >> 8);
    s->lScale = adpcmClamp((int64_t(k_a_lAdpcmW4[m]) + 246 * int64_t(s->lScale)) >> 8, 271, 2560);
    // The older estimate takes the previous one before that is replaced by this code's lSez.
    s->lEstimate2 = s->lEstimate1;
    s->lEstimate1 = lSez;
    return static_cast<int16_t>(lSample);
}

// Predicts by continuing the line: the previous sample plus the previous difference, corrected by
// the new one. With scale 544, code 40 has magnitude 9, so the logarithm is 882, the difference
// 1363 * 8 >> 10 = 10 and the new scale (5240 + 133824) >> 8 = 543. The state keeps the sample in
// 32 bits; only the returned value is cut to 16.
int16_t SND_fn_wAdpcmDecode6(SND_tdstAdpcmChannel* s, uint32_t ulCode) {
    const int32_t lCode = static_cast<int32_t>(ulCode & 63);
    const int32_t m = lCode < 31 ? 31 - lCode : lCode - 31;
    const int32_t lDql = adpcmWrap(int64_t(k_a_lAdpcmDqln6[m]) + s->lScale);
    const int32_t lDq = adpcmDequantise(lDql, lCode < 31);
    const int32_t lSample = adpcmWrap(int64_t(s->lPrevSample) + s->lPrevDiff + lDq);
    s->lPrevDiff = lDq;
    s->lPrevSample = lSample;
    s->lScale = adpcmClamp((int64_t(k_a_lAdpcmW6[m]) + 246 * int64_t(s->lScale)) >> 8, 271, 2560);
    return static_cast<int16_t>(lSample);
}

// Rebuilds left and right from a sum and a difference signal, saturating where the decoders wrap:
// 20000 and 15000 give 32767 on the left and 5000 on the right.
void SND_fn_vAdpcmSumDifference(int32_t lA, int32_t lB, int16_t* pwLeft, int16_t* pwRight) {
    *pwLeft = adpcmSat16(int64_t(lA) + lB);
    *pwRight = adpcmSat16(int64_t(lA) - lB);
}

// ---- TAdpcm ---------------------------------------------------------------------------------

TAdpcm::TAdpcm() { m_pfnRelease = &TAdpcm::ReleaseInstance; }

// The object owns both buffers, which ReadHeader grows to suit the data.
TAdpcm::~TAdpcm() {
    SND_fn_vFreeSnd(m_pucBlock);
    SND_fn_vFreeSnd(m_pwFrames);
}

int32_t TAdpcm::CreateInstance(TDecoder** ppDecoder, const SND_tdstAudioFormat& stFormat,
                               const SND_tdhToolResource& hResource) {
    return CreateOf<TAdpcm>(ppDecoder, stFormat, hResource);
}

void TAdpcm::ReleaseInstance(TDecoder** ppDecoder) { ReleaseOf<TAdpcm>(ppDecoder); }

// The same channel counts that ReadHeader accepts; the two lists have to change together.
bool TAdpcm::IsFormatValid(const SND_tdstAudioFormat& stFormat) {
    const uint32_t c = stFormat.ulChannels;
    return stFormat.ulKind != SND_k_ulKindNone && (c == 1 || c == 2 || c == 4 || c == 6);
}

int32_t TAdpcm::SetFormat(const SND_tdstAudioFormat& stFormat) {
    if (!CTool::SetFormat(stFormat)) return 0;
    // Two bytes per sample. Process answers C_ERROR while this is 0, which is how Reset leaves it,
    // so a format must be set again after a reset.
    m_ulFrameSize = 2 * stFormat.ulChannels;
    for (uint32_t c = 0; c < SND_k_ulAdpcmMaxChannels; ++c) m_a_stStates[c] = SND_fn_stAdpcmInitialState(c);
    return 1;
}

// Only records the target; the seek happens in Process, because block and period sizes are known
// only from the header, which is read again from the start. The time has 16 fractional bits: 98304
// (1.5 seconds) at 22050 Hz gives frame 33075. Negative times become 0.
void TAdpcm::SetPosition(SndReal rSeconds) {
    if (m_pInput) m_pInput->SetSourcePosition(0);
    const int64_t llFrames = (static_cast<int64_t>(rSeconds) * m_stFormat.ulRate) >> 16;
    m_ulPosition = llFrames > 0 ? static_cast<uint32_t>(llFrames) : 0;
    m_ulSkip = m_ulPosition;
    m_bHeaderRead = false;
    m_ulFramesLeft = 0;
    m_ulFrameAt = 0;
    m_ulCarried = 0;
    m_bEnd = false;
    m_bSeekPending = true;
    m_lState = SND_k_lToolRunning;
}

float TAdpcm::GetPosition() {
    // -2 marks a finished tool, so callers must test for it before using the result as seconds.
    if (m_lState == SND_k_lToolFinished) return -2.0f;
    if (m_bHeaderRead && static_cast<uint64_t>(m_ulPosition) > uint64_t(m_ulTotalFrames) * m_ulFrameSize) return -2.0f;
    if (m_stFormat.ulRate == 0) return 0.0f;
    return static_cast<float>(m_ulPosition) / static_cast<float>(m_stFormat.ulRate);
}

// Returns the tool to its state before any input or header. The input is only forgotten, not
// released, and the two buffers keep their memory for reuse. Channel states are left alone because
// SetFormat and ReadHeader both set them up afresh.
void TAdpcm::Reset() {
    m_lState = SND_k_lToolRunning;
    m_pInput = nullptr;
    m_ulInputCount = 0;
    m_ulFrameSize = 0;
    m_ulFramesLeft = 0;
    m_ulFrameAt = 0;
    m_bHeaderRead = false;
    m_bFirstPeriod = false;
    m_bFirstFrame = false;
    m_bEnd = false;
    m_ulBlockIndex = 0;
    m_ulBlocksSince = 0;
    m_ulPosition = 0;
    m_bSeekPending = false;
    m_ulSkip = 0;
    m_ulCarried = 0;
}

// Reports and finishes the tool but does not leave the caller, which must return C_ERROR itself.
// szWhat completes the sentence.
void TAdpcm::Refuse(const char* szWhat) {
    char acText[200];
    std::snprintf(acText, sizeof acText, "ADPCM data of ResId %x has an invalid header: %s.", ResourceId(), szWhat);
    SND_fn_vDisplayError(SND_k_ulErrReadFile, acText);
    m_lState = SND_k_lToolFinished;
}

int32_t TAdpcm::ReadBytes(uint8_t* pucDest, uint32_t ulCount, uint32_t* pulGot) {
    SND_tdstToolRequest stRead = {ulCount, pucDest};
    *pulGot = 0;
    const int32_t lResult = m_pInput->Read(&stRead, pulGot, this, true);
    // Callers add this count to buffer offsets, so it must never exceed what they asked for.
    if (*pulGot > ulCount) *pulGot = ulCount;
    return lResult;
}

// Skips the prefix, reads the header and checks it before any size from it is used. C_OK means
// that the geometry is consistent, the buffers are large enough and the channel states are fresh.
int32_t TAdpcm::ReadHeader() {
    uint8_t a_ucPrefix[SND_k_ulAdpcmPrefixSize];
    uint32_t ulGot = 0;
    const int32_t lFirst = ReadBytes(a_ucPrefix, sizeof a_ucPrefix, &ulGot);
    if (lFirst != C_OK && lFirst != C_NEAR_END_OF_STREAM) {
        if (lFirst == C_END_OF_STREAM) m_lState = SND_k_lToolFinished;
        return lFirst;
    }
    int32_t lSecond = ReadBytes(m_a_ucHeader, SND_k_ulAdpcmHeaderSize, &ulGot);
    if (lFirst == C_NEAR_END_OF_STREAM && lSecond != C_END_OF_STREAM) lSecond = C_NEAR_END_OF_STREAM;
    if (ulGot < SND_k_ulAdpcmHeaderSize) {
        // Data that ends inside its header has nothing to play.
        m_lState = SND_k_lToolFinished;
        return lSecond == C_DATA_NOT_READY ? C_DATA_NOT_READY : C_END_OF_STREAM;
    }
    // The end of the stream is accepted here because the header itself arrived whole; a later read
    // will report the end again.
    if (lSecond != C_OK && lSecond != C_NEAR_END_OF_STREAM && lSecond != C_END_OF_STREAM) return lSecond;
    const uint8_t* h = m_a_ucHeader;
    if (static_cast<uint32_t>(adpcmRead32(h)) != SND_k_ulAdpcmVersion) {
        char acText[256];
        std::snprintf(acText, sizeof acText,
                      "ADPCM file used by ResId %x (file=%s) is too old.\n\n Please recompress the original wave "
                      "file with RuzedUzuzir",
                      ResourceId(), "unknown");
        SND_fn_vDisplayError(SND_k_ulErrReadFile, acText);
        m_lState = SND_k_lToolFinished;
        return C_FINISHED;
    }
    m_ulTotalFrames = static_cast<uint32_t>(adpcmRead32(h + 4));
    m_ulBlocks = static_cast<uint32_t>(adpcmRead32(h + 8));
    m_ulLastCodes = static_cast<uint32_t>(adpcmRead32(h + 12));
    m_ulCodesPerBlock = static_cast<uint32_t>(adpcmRead32(h + 16));
    m_ulBlocksPerPeriod = static_cast<uint32_t>(adpcmRead32(h + 20));
    m_ulSumDiff = static_cast<uint32_t>(adpcmRead32(h + 28));
    m_ulBits = static_cast<uint32_t>(adpcmRead32(h + 36));
    m_ulMode = static_cast<uint32_t>(adpcmRead32(h + 40));
    m_ulChannels = static_cast<uint32_t>(adpcmRead32(h + 44));
    if (m_ulChannels != 1 && m_ulChannels != 2 && m_ulChannels != 4 && m_ulChannels != 6) {
        SND_fn_vDisplayError(SND_k_ulErrReadFile, "Adpcm allows only sound files with 1, 2, 4 and 6 channels");
        m_lState = SND_k_lToolFinished;
        return C_ERROR;
    }
    if (m_ulChannels > 2 && (m_ulMode != 1 || m_ulSumDiff == 1)) {
        SND_fn_vDisplayError(SND_k_ulErrReadFile,
                             "Only adpcm 4 Bits Separate work with sounds having more than 2 channels");
        m_lState = SND_k_lToolFinished;
        return C_ERROR;
    }
    // The header's fields size every buffer and loop below: a field that
    // disagrees with the decoder or with itself would overrun them.
    if (m_ulChannels != m_stFormat.ulChannels) {
        Refuse("its channel count is not the sound's");
        return C_ERROR;
    }
    if (m_ulBits != (m_ulMode == 1 ? 4u : 6u)) {
        Refuse("bits per code do not match its mode");
        return C_ERROR;
    }
    // A multiple of the channel count makes each block begin with channel 0. The upper limit keeps
    // the 32-bit size sums from overflowing: 2 * 2^24 is only 2^25.
    if (m_ulCodesPerBlock == 0 || m_ulCodesPerBlock % m_ulChannels != 0 || m_ulCodesPerBlock > (1u << 24)) {
        Refuse("codes per block");
        return C_ERROR;
    }
    if (m_ulLastCodes > m_ulCodesPerBlock || m_ulLastCodes % m_ulChannels != 0) {
        Refuse("codes in the last block");
        return C_ERROR;
    }
    // At least one block is also needed by the seek in Process, which computes m_ulBlocks - 1
    // without a sign.
    if (m_ulBlocks == 0) {
        Refuse("no blocks");
        return C_ERROR;
    }
    // Two bytes per code is more than 4 or 6 bits need, and 8 further bytes leave room for the
    // word that DecodeBlock reads beyond the current one.
    const uint32_t ulBlockBytes = 2 * m_ulCodesPerBlock;
    if (!SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pucBlock), &m_ulBlockSize, ulBlockBytes + 8) ||
        !SND_fn_bGrowToolBuffer(reinterpret_cast<void**>(&m_pwFrames), &m_ulFramesSize,
                                size_t(4) * m_ulCodesPerBlock * 2 + 8)) {
        SND_fn_vDisplayError(SND_k_ulErrWarning, "Memory Full");
        m_lState = SND_k_lToolFinished;
        return C_FINISHED;
    }
    for (uint32_t c = 0; c < SND_k_ulAdpcmMaxChannels; ++c) m_a_stStates[c] = SND_fn_stAdpcmInitialState(c);
    // Counts the period as already complete, so that Process reads a state record before the first
    // block.
    m_ulBlocksSince = m_ulBlocksPerPeriod;
    m_ulBlockIndex = 0;
    m_bFirstPeriod = true;
    m_bFirstFrame = false;
    m_ulFramesLeft = 0;
    m_ulFrameAt = 0;
    m_ulCarried = 0;
    m_bHeaderRead = true;
    return C_OK;
}

// Decodes ulCodes codes from m_pucBlock into m_pwFrames and moves the channel states on. The count
// must be a multiple of the channels. One state out of range sends the whole block to the one-code
// loop.
void TAdpcm::DecodeBlock(uint32_t ulCodes) {
    if (m_ulMode == 1) {
        bool bTame = true;
        for (uint32_t c = 0; c < m_ulChannels; ++c) bTame = bTame && adpcmTame4(m_a_stStates[c]);
        // A state read from the data may hold any values: the one-code
        // decoder takes such a block, and leaves the state tame after it.
        if (bTame) {
            const bool bSumDiff = m_ulSumDiff == 1;
            switch (m_ulChannels) {
                case 1: return adpcmDecodeBlock4<1>(m_pucBlock, ulCodes, false, m_a_stStates, m_pwFrames);
                case 2: return adpcmDecodeBlock4<2>(m_pucBlock, ulCodes, bSumDiff, m_a_stStates, m_pwFrames);
                case 4: return adpcmDecodeBlock4<4>(m_pucBlock, ulCodes, false, m_a_stStates, m_pwFrames);
                case 6: return adpcmDecodeBlock4<6>(m_pucBlock, ulCodes, false, m_a_stStates, m_pwFrames);
                default: break;
            }
        }
    }
    // Codes sit in 32-bit little-endian words, most significant bits first; a
    // 6-bit code may straddle two words. The buffer has a zeroed word spare.
    const uint32_t ulBits = m_ulBits;
    int16_t* pwOut = m_pwFrames;
    const uint32_t ulChannels = m_ulChannels;
    int32_t a_lPair[2] = {0, 0};
    for (uint32_t i = 0; i < ulCodes; ++i) {
        // The sixth 6-bit code starts at bit 30: word 0, offset 30. The shift of 64 - 30 - 6 = 28
        // then takes 2 bits from that word and 4 from the next.
        const uint64_t ullBit = uint64_t(i) * ulBits;
        const uint32_t ulWord = static_cast<uint32_t>(ullBit / 32), ulOffset = static_cast<uint32_t>(ullBit % 32);
        const uint64_t ullTwo = (uint64_t(static_cast<uint32_t>(adpcmRead32(m_pucBlock + 4 * ulWord))) << 32) |
                                static_cast<uint32_t>(adpcmRead32(m_pucBlock + 4 * ulWord + 4));
        const uint32_t ulCode = static_cast<uint32_t>((ullTwo >> (64 - ulOffset - ulBits)) & ((1u << ulBits) - 1));
        const uint32_t ulChannel = i % ulChannels;
        SND_tdstAdpcmChannel* pState = &m_a_stStates[ulChannel];
        const int16_t wSample =
            m_ulMode == 1 ? SND_fn_wAdpcmDecode4(pState, ulCode) : SND_fn_wAdpcmDecode6(pState, ulCode);
        // The first channel's sample waits in a_lPair until its partner is decoded; then both
        // outputs of the frame are written at once.
        if (ulChannels == 2 && m_ulSumDiff == 1) {
            a_lPair[ulChannel] = wSample;
            if (ulChannel == 1) SND_fn_vAdpcmSumDifference(a_lPair[0], a_lPair[1], &pwOut[i - 1], &pwOut[i]);
        } else {
            pwOut[i] = wSample;
        }
    }
}

// Serves up to ulCount frames, not bytes. Leftovers of the previous block go out first, then
// blocks are read and decoded until the request is full or the data stops. C_END_OF_STREAM can
// come with frames, so the caller has to look at *pulProduced as well.
int32_t TAdpcm::Process(SND_tdstToolRequest* pRequest, uint32_t* pulProduced, CTool*) {
    *pulProduced = 0;
    if (SND_fn_bAnswerIdleState(this, pulProduced)) return m_lState;
    if (!m_pInput || m_ulFrameSize == 0) return C_ERROR;
    if (!m_bHeaderRead) {
        const int32_t lResult = ReadHeader();
        if (lResult != C_OK) return lResult;
    }
    const uint32_t ulChannels = m_ulChannels;
    const uint32_t ulBlockFrames = m_ulCodesPerBlock / ulChannels;
    if (m_bSeekPending) {
        // Restart at the state record of the period that holds the target
        // frame, and drop the frames before it.
        m_bSeekPending = false;
        // With 512 frames to a block and 4 blocks to a period, target frame 5000 is in block 9,
        // hence period 2. Reading resumes at block 8, which starts at frame 4096, and 904 frames
        // remain to be dropped.
        const uint64_t ullBlock = ulBlockFrames ? m_ulSkip / ulBlockFrames : 0;
        const uint64_t ullPeriodBlocks = m_ulBlocksPerPeriod ? m_ulBlocksPerPeriod : 1;
        uint64_t ullPeriod = ullBlock / ullPeriodBlocks;
        // A target past the end falls back to the last period.
        if (ullPeriod * ullPeriodBlocks >= m_ulBlocks) ullPeriod = (m_ulBlocks - 1) / ullPeriodBlocks;
        // A period is one state record per channel followed by its blocks. Full-size blocks can be
        // assumed, because the shorter last block has no period after it.
        const uint64_t ullPeriodBytes = uint64_t(SND_k_ulAdpcmStateSize) * ulChannels +
                                        uint64_t(m_ulBlocksPerPeriod) * BlockBytes(m_ulCodesPerBlock);
        const uint64_t ullOffset = SND_k_ulAdpcmPrefixSize + SND_k_ulAdpcmHeaderSize + ullPeriod * ullPeriodBytes;
        // The source position has 32 bits. For a larger offset the input stays just behind the
        // header and m_ulSkip keeps its full value, so the target is reached by decoding and
        // dropping from the start.
        if (ullOffset <= 0xFFFFFFFFu) {
            m_pInput->SetSourcePosition(static_cast<uint32_t>(ullOffset));
            m_ulBlockIndex = static_cast<uint32_t>(ullPeriod * ullPeriodBlocks);
            m_ulSkip -= static_cast<uint32_t>(uint64_t(m_ulBlockIndex) * ulBlockFrames);
        }
    }
    auto* pwOut = static_cast<int16_t*>(pRequest->pvBuffer);
    const uint32_t ulWanted = pRequest->ulCount;
    uint32_t ulDone = 0;
    int32_t lLast = C_OK;
    // Copies as many waiting frames as the request still has room for. If the request is not full
    // afterwards, no frames are left waiting, which lets the loop below overwrite m_pwFrames.
    auto deliver = [&] {
        const uint32_t n = m_ulFramesLeft < ulWanted - ulDone ? m_ulFramesLeft : ulWanted - ulDone;
        std::memcpy(pwOut + size_t(ulDone) * ulChannels, m_pwFrames + size_t(m_ulFrameAt) * ulChannels,
                    size_t(n) * m_ulFrameSize);
        ulDone += n;
        m_ulFrameAt += n;
        m_ulFramesLeft -= n;
    };
    deliver();
    while (ulDone < ulWanted && m_lState != SND_k_lToolFinished) {
        if (m_bEnd || m_ulBlockIndex >= m_ulBlocks) {
            m_lState = SND_k_lToolFinished;
            break;
        }
        if (m_ulBlocksSince >= m_ulBlocksPerPeriod) {
            const uint32_t ulStateBytes = SND_k_ulAdpcmStateSize * ulChannels;
            uint32_t ulGot = 0;
            // Continues where an earlier, partial read of the record stopped, possibly in a
            // previous call.
            const int32_t lResult = ReadBytes(m_a_ucCarry + m_ulCarried, ulStateBytes - m_ulCarried, &ulGot);
            m_ulCarried += ulGot;
            if (m_ulCarried < ulStateBytes) {
                // Kept in the carry buffer until the rest arrives.
                if (lResult == C_OK || lResult == C_NEAR_END_OF_STREAM || lResult == C_DATA_NOT_READY) {
                    lLast = lResult == C_DATA_NOT_READY ? C_DATA_NOT_READY : lResult;
                    if (lLast == C_DATA_NOT_READY) break;
                    continue;
                }
                m_lState = SND_k_lToolFinished;
                break;
            }
            m_ulCarried = 0;
            // Only the first record after a header read or a seek is loaded. Later ones are read
            // merely to get past them, as the running states already continue from the previous
            // block.
            if (m_bFirstPeriod && (m_ulMode == 1 || m_ulMode == 3)) {
                for (uint32_t c = 0; c < ulChannels; ++c) {
                    SND_fn_vAdpcmReadState(m_a_ucCarry + c * SND_k_ulAdpcmStateSize, m_ulMode == 1, &m_a_stStates[c]);
                    // The first frame is not decoded but taken from the record; it replaces the
                    // first decoded frame further down.
                    m_a_wFirstFrame[c] = static_cast<int16_t>(m_a_stStates[c].lEstimate1);
                }
                m_bFirstFrame = true;
            }
            m_bFirstPeriod = false;
            m_ulBlocksSince = 0;
            if (lResult == C_END_OF_STREAM) {
                m_lState = SND_k_lToolFinished;
                break;
            }
        }
        const bool bLastBlock = m_ulBlockIndex + 1 == m_ulBlocks;
        const uint32_t ulCodes = bLastBlock ? m_ulLastCodes : m_ulCodesPerBlock;
        const uint32_t ulBytes = BlockBytes(ulCodes);
        uint32_t ulGot = 0;
        // Clears what a previous, longer block left behind, including the spare word that a
        // straddling code may read.
        std::memset(m_pucBlock, 0, m_ulBlockSize);
        const int32_t lResult = ReadBytes(m_pucBlock, ulBytes, &ulGot);
        // Nothing arrived and the block index has not moved, so the next call asks for the same
        // block.
        if (lResult == C_DATA_NOT_READY && ulGot == 0) {
            lLast = C_DATA_NOT_READY;
            break;
        }
        if (lResult != C_OK && lResult != C_NEAR_END_OF_STREAM && lResult != C_END_OF_STREAM) {
            if (lResult == C_FINISHED) m_lState = SND_k_lToolFinished;
            lLast = lResult;
            break;
        }
        ++m_ulBlockIndex;
        ++m_ulBlocksSince;
        lLast = lResult;
        // A block cut short by the end of the data decodes its whole codes only.
        const uint32_t ulWhole = ulGot >= ulBytes ? ulCodes : (ulGot * 8 / m_ulBits) / ulChannels * ulChannels;
        DecodeBlock(ulWhole);
        uint32_t ulFrames = ulWhole / ulChannels;
        if (m_bFirstFrame && ulFrames) {
            std::memcpy(m_pwFrames, m_a_wFirstFrame, size_t(ulChannels) * 2);
            m_bFirstFrame = false;
        }
        m_ulFrameAt = 0;
        // The amount still to drop may span several blocks, so a block can be skipped entirely and
        // the loop goes on.
        const uint32_t ulSkip = m_ulSkip < ulFrames ? m_ulSkip : ulFrames;
        m_ulSkip -= ulSkip;
        m_ulFrameAt = ulSkip;
        m_ulFramesLeft = ulFrames - ulSkip;
        deliver();
        // With frames still waiting the tool must not finish yet, or they would be lost; m_bEnd
        // postpones that until they have been delivered.
        if (lResult == C_END_OF_STREAM || ulGot < ulBytes) {
            if (m_ulFramesLeft)
                m_bEnd = true;
            else
                m_lState = SND_k_lToolFinished;
        }
    }
    if (m_bEnd && m_ulFramesLeft == 0) m_lState = SND_k_lToolFinished;
    *pulProduced = ulDone;
    m_ulPosition += ulDone;
    // Leaves the state running, so the caller can simply try again later.
    if (lLast == C_DATA_NOT_READY && ulDone == 0) return C_DATA_NOT_READY;
    if (m_lState == SND_k_lToolFinished || ulDone == 0) {
        m_lState = SND_k_lToolFinished;
        return C_END_OF_STREAM;
    }
    // The input has ended but decoded frames are still waiting, so the end is not passed on yet.
    return lLast == C_END_OF_STREAM ? C_OK : lLast;
}
