/*
 * Converts between decibels, linear gain and percentages in 16.16 fixed point, and shapes fades
 * between two levels. The curved functions are replaced by straight segments, built once in
 * floating point; a lookup then finds its segment by binary search and costs one multiply and one
 * add. A fade takes its curve value in decibels, turns it and both end levels into gains, mixes
 * those, and goes back to decibels through the percent tables. The tables do not change after they
 * are built, so lookups need no lock.
 */
#include "sound/include/SNDinclude.h"

#include <cmath>

namespace {

constexpr int k_lDecibelPoints = 128;
// With 128 points the table runs from 0 down to -93.265625 dB. The step is 48128 / 65536 exactly,
// so the breakpoints carry no rounding error in 16.16.
constexpr double k_dStepDb = 0.734375;

// Rounds to the nearest step first, so the truncation that follows has no fraction left to drop:
// 1.5 becomes 98304.
SndReal toReal(double d) { return SND_fn_lTruncateFloat(std::lround(d * 65536.0)); }

// A segment is evaluated as rSlope * x + rIntercept, with x the full level or percentage and not
// the distance from the breakpoint.
struct Segment {
    SndReal rSlope;
    SndReal rIntercept;
};

// The chord of f between two breakpoints, in 16.16.
template <class F>
Segment chord(double x0, double x1, F f) {
    // The chord meets f at both breakpoints, so neighbouring segments join without a jump apart
    // from rounding.
    double dSlope = (f(x1) - f(x0)) / (x1 - x0);
    return {toReal(dSlope), toReal(f(x0) - dSlope * x0)};
}

struct LevelTables {
    SndReal a_rDecibel[k_lDecibelPoints];
    Segment a_stGain[k_lDecibelPoints - 1];
    SndReal a_rPercent[k_lDecibelPoints];
    Segment a_stDecibel[k_lDecibelPoints];
    SndReal a_rCurve[SND_k_lFadeCurveCount][128];

    LevelTables() {
        auto gain256 = [](double x) { return 256.0 * std::pow(10.0, x / 20.0); };
        auto decibel = [](double p) { return 20.0 * std::log10(p / 100.0); };
        double adDb[k_lDecibelPoints], adPercent[k_lDecibelPoints];
        for (int i = 0; i < k_lDecibelPoints; ++i) {
            adDb[i] = -k_dStepDb * i;
            adPercent[i] = 100.0 * std::pow(10.0, -k_dStepDb * i / 20.0);
            a_rDecibel[i] = toReal(adDb[i]);
            a_rPercent[i] = toReal(adPercent[i]);
        }
        for (int i = 0; i < k_lDecibelPoints - 2; ++i) a_stGain[i] = chord(adDb[i], adDb[i + 1], gain256);
        // The last segment is flat zero, so a level of -92.53125 dB or lower is complete silence.
        a_stGain[k_lDecibelPoints - 2] = {0, 0};
        for (int i = 0; i < k_lDecibelPoints - 1; ++i) a_stDecibel[i] = chord(adPercent[i], adPercent[i + 1], decibel);
        // No breakpoint follows the last one, so this line is given directly. It meets the table's
        // end near -93.26 dB at 0.00217 percent and runs on to -102.3587 at 0, which the caller
        // raises to the floor.
        a_stDecibel[k_lDecibelPoints - 1] = {toReal(4188.25), toReal(-102.3587)};
        buildCurves();
    }

    // Curves that take the logarithm of x need their own value at i = 0, where it would be minus
    // infinity. Those using x1 avoid that and reach exactly 0 dB at i = 127.
    void buildCurves() {
        for (int i = 0; i < 128; ++i) {
            const double x = i / 128.0, x1 = (i + 1) / 128.0;
            double ad[SND_k_lFadeCurveCount];
            ad[0] = 20.0 * std::log10(x1);
            ad[1] = -96.0 + 0.75 * (i + 1);
            ad[2] = i ? 30.0 * std::log10(x) : -96.0;
            ad[3] = i ? 40.0 * std::log10(x) : -96.0;
            ad[4] = 60.0 * std::log10(x1);
            ad[5] = i ? 10.0 * std::log10(x) : -96.0;
            ad[6] = i ? 13.3 * std::log10(x) : -96.0;
            ad[7] = i ? 16.62 * std::log10(x) : -96.0;
            // Placeholders only: the loop below skips these two rows, and buildSCurve fills them.
            ad[8] = ad[9] = 0.0;
            ad[10] = i ? 20.0 * std::log10(0.5 + 4.0 * std::pow(x - 0.5, 3)) : -96.0;
            ad[11] = i ? 20.0 * std::log10(0.5 + 16.0 * std::pow(x - 0.5, 5)) : -96.0;
            for (int k = 0; k < SND_k_lFadeCurveCount; ++k) {
                if (k == 8 || k == 9) continue;
                // Keeps steep curves at the floor: curve 4 starts at 60 * log10(1 / 128), about
                // -126.4 dB, and is stored as -96.
                double d = ad[k] < -96.0 ? -96.0 : ad[k];
                a_rCurve[k][i] = toReal(d);
            }
        }
        buildSCurve(a_rCurve[8], 0.9988, {-96, -57.492, -44.485, -37.152, -28.546, -17.869, -10.750},
                    {-5.909, -2.843, -1.123, -0.310, -0.113, -0.011});
        buildSCurve(a_rCurve[9], 0.9995, {-96, -65.624, -52.063, -44.040, -34.041, -20.808, -11.803},
                    {-5.880, -2.430, -0.769, -0.158, -0.049, -0.004});
    }

    // The S-shaped curves: their gains at i and 127 - i add up to a constant,
    // so the lower half is enough. Its knots are the rows known below the
    // middle and the partners of the rows known above it; between knots the
    // level runs linearly in dB, which keeps it rising.
    static void buildSCurve(SndReal* a_rOut, double dSum, const double (&adLow)[7], const double (&adHigh)[6]) {
        static const int s_alLow[7] = {0, 1, 4, 8, 16, 32, 48};
        static const int s_alHigh[6] = {64, 80, 96, 112, 120, 127};
        int alKnot[13];
        double adKnot[13];
        int n = 0;
        // Inserts in index order, because the partners fall between the low rows. The result is
        // twelve knots: 0, 1, 4, 7, 8, 15, 16, 31, 32, 47, 48 and 63.
        auto add = [&](int i, double dDb) {
            int j = n++;
            while (j > 0 && alKnot[j - 1] > i) {
                alKnot[j] = alKnot[j - 1];
                adKnot[j] = adKnot[j - 1];
                --j;
            }
            alKnot[j] = i;
            adKnot[j] = dDb;
        };
        for (int j = 0; j < 7; ++j) add(s_alLow[j], adLow[j]);
        // The partner of 127 is 0, which is already the floor.
        for (int j = 0; j < 5; ++j) add(127 - s_alHigh[j], 20.0 * std::log10(dSum - std::pow(10.0, adHigh[j] / 20.0)));
        double adLevel[128];
        // Fills rows 0 to 63, as the last knot is 63. A knot shared by two spans is written twice
        // with the same level.
        for (int j = 0; j + 1 < n; ++j)
            for (int i = alKnot[j]; i <= alKnot[j + 1]; ++i)
                adLevel[i] = adKnot[j] + (adKnot[j + 1] - adKnot[j]) * (i - alKnot[j]) / (alKnot[j + 1] - alKnot[j]);
        // Needs the lower half finished, since row i is computed from row 127 - i. With dSum at
        // 0.9988, row 127 takes the -96 dB of row 0, a gain near 0.000016, and comes out at about
        // -0.011 dB.
        for (int i = 64; i < 128; ++i) adLevel[i] = 20.0 * std::log10(dSum - std::pow(10.0, adLevel[127 - i] / 20.0));
        for (int i = 0; i < 128; ++i) a_rOut[i] = toReal(adLevel[i]);
    }
};

// The first caller pays for building the tables; C++ makes other threads wait until that is done.
const LevelTables& tables() {
    static const LevelTables s_stTables;
    return s_stTables;
}

}  // namespace

extern "C" {

// The table falls, so lo stays on a point at or above the level. The result is 0 to 126: -1 dB
// lies between -0.734 and -1.469 and gives 1. Levels above 0 dB give 0, and those below the table
// give 126.
int32_t SND_fn_lFindDecibelSegment(SndReal rLevel) {
    const SndReal* a_rD = tables().a_rDecibel;
    int32_t lo = 0, hi = k_lDecibelPoints - 1;
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (a_rD[mid] >= rLevel)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The result is 256 times the gain, in 16.16, so 0 dB gives 256 * 65536. Levels above 0 dB
// continue along the first segment.
SndReal SND_fn_rDecibelToGain256(SndReal rLevel) {
    const Segment& st = tables().a_stGain[SND_fn_lFindDecibelSegment(rLevel)];
    return SND_fn_rMulRealRealSnd(st.rSlope, rLevel) + st.rIntercept;
}

// Scales so that 0 dB gives 1 << (lBits - 1): 17 bits shift by 8 and give 65536, which is 1.0.
// Above 25 bits the value is returned unshifted.
SndReal SND_fn_rDecibelToGainBits(SndReal rLevel, int32_t lBits) {
    int32_t lShift = 25 - lBits;
    SndReal rGain = SND_fn_rDecibelToGain256(rLevel);
    // Shifting a 32-bit value by 32 or more is undefined, hence the limit of 31.
    return lShift >= 0 ? rGain >> (lShift > 31 ? 31 : lShift) : rGain;
}

SndReal SND_fn_rDecibelToLinear(SndReal rLevel) { return SND_fn_rDecibelToGain256(rLevel); }

SndReal SND_fn_lDecibelToLinear8(SndReal rLevel) { return SND_fn_rDecibelToGain256(rLevel) >> 8; }

int32_t SND_fn_lFindPercentSegment(SndReal rPercent) {
    const SndReal* a_rP = tables().a_rPercent;
    // Starts one past the last point, so that the extra segment below the table, 127, can be
    // returned. That end is never read, because mid stays below hi.
    int32_t lo = 0, hi = k_lDecibelPoints;
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (a_rP[mid] > rPercent)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// 100 percent gives about 0 dB. At 0 percent only the last intercept remains, and the floor
// replaces it.
SndReal SND_fn_rPercentToDecibel(SndReal rPercent) {
    const Segment& st = tables().a_stDecibel[SND_fn_lFindPercentSegment(rPercent)];
    SndReal rLevel = SND_fn_rMulRealRealSnd(st.rSlope, rPercent) + st.rIntercept;
    return rLevel < SND_k_rMinDecibel ? SND_k_rMinDecibel : rLevel;
}

SndReal SND_fn_rGetFadeCurveValue(SndReal rPosition, uint32_t ulCurve) {
    if (ulCurve >= static_cast<uint32_t>(SND_k_lFadeCurveCount)) return SND_k_rMinDecibel;
    // Maps 0 to 1.0 onto 128 rows: 0.5 is 32768, and 32768 >> 9 is row 64. Positions outside the
    // range use the nearest end row.
    int32_t lIndex = rPosition >= SND_k_rOne ? 127 : rPosition < 0 ? 0 : rPosition >> 9;
    return tables().a_rCurve[ulCurve][lIndex];
}

// Mixes gains, not decibels. A falling fade reads the curve backwards from the end level, so it
// mirrors the rise between the same two levels. Rising from -96 to 0 dB on curve 1, the halfway
// point reads -47.25 dB and returns about that.
SndReal SND_fn_rInterpolateFadeLevel(SndReal rPosition, uint32_t ulCurve, SndReal rStart, SndReal rEnd) {
    // Equal levels skip the tables, so a steady level comes back without rounding.
    if (rStart == rEnd) return rEnd;
    const bool bRising = rStart < rEnd;
    SndReal rCurve = SND_fn_rGetFadeCurveValue(bRising ? rPosition : SND_k_rOne - rPosition, ulCurve);
    SndReal g = SND_fn_rDecibelToGainBits(rCurve, 17);
    SndReal gs = SND_fn_rDecibelToGainBits(rStart, 17);
    SndReal ge = SND_fn_rDecibelToGainBits(rEnd, 17);
    SndReal rLinear = bRising ? gs + SND_fn_rMulRealRealSnd(g, ge - gs) : ge + SND_fn_rMulRealRealSnd(g, gs - ge);
    if (rLinear < 0) rLinear = 0;
    // Keeping the gain within 0 to 1.0 also keeps the multiplication by 100 inside 32 bits.
    if (rLinear > SND_k_rOne) rLinear = SND_k_rOne;
    return SND_fn_rPercentToDecibel(rLinear * 100);
}

void SND_fn_vClampDecibelReal(SndReal* pLevel) {
    if (*pLevel < SND_k_rMinDecibel)
        *pLevel = SND_k_rMinDecibel;
    else if (*pLevel > 0)
        *pLevel = 0;
}

void SND_fn_vClampDecibel(float* pLevel) {
    // A level that is not a number (damaged data) is the floor: it must not
    // reach the fixed-point conversions the callers make of the result.
    if (!(*pLevel >= -96.0f))
        *pLevel = -96.0f;
    else if (*pLevel > 0.0f)
        *pLevel = 0.0f;
}

void SND_fn_vClampFloat(float* pValue, float fMin, float fMax) {
    if (*pValue < fMin)
        *pValue = fMin;
    else if (*pValue > fMax)
        *pValue = fMax;
}

}  // extern "C"
