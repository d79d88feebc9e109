/*
 * Turns a ratio into an angle, as a fraction of a full turn, by searching a table with one entry
 * per degree, and adds a few stateless comparison and sign helpers; the table is built at the
 * first lookup and only read afterwards.
 */
#include "sound/renderer/detail/SNDnumeric.h"

#include <cmath>

namespace {

struct NumArcTanPoint {
    float fTurn;     // degrees / 360, to four decimals
    float fTangent;  // the last stands for the tangent of 90 degrees
};

struct NumArcTanTable {
    NumArcTanPoint a_stPoints[91];
    NumArcTanTable() {
        for (int i = 0; i <= 90; ++i) {
            a_stPoints[i].fTurn = static_cast<float>(std::round(i / 360.0 * 10000.0) / 10000.0);
            a_stPoints[i].fTangent = static_cast<float>(std::tan(i * 3.14159265358979323846 / 180.0));
        }
        a_stPoints[90].fTangent = 6.19e14f;
    }
};

const NumArcTanTable& numArcTanTable() {
    static const NumArcTanTable s_oTable;
    return s_oTable;
}

}  // namespace

float SND_fn_fTableArcTan(float fRatio) {
    const NumArcTanPoint* p = numArcTanTable().a_stPoints;
    const float b = std::fabs(fRatio);
    float fTurn;
    if (!(b > p[0].fTangent)) {
        fTurn = p[0].fTurn;
    } else if (p[90].fTangent <= b) {
        fTurn = p[90].fTurn;
    } else {
        // The tangent at lLow stays below b and the one at lHigh at or above it, until the two are
        // neighbours and the middle repeats. The lower degree wins: 1.01 lies between 45 and 46
        // degrees and gives 0.125.
        int lLow = 0, lHigh = 90, lMiddle = -1, lPrevious = -2;
        while (true) {
            lMiddle = (lLow + lHigh) / 2;
            if (lMiddle == lPrevious) break;
            lPrevious = lMiddle;
            if (p[lMiddle].fTangent < b) lLow = lMiddle;
            else lHigh = lMiddle;
        }
        // A ratio under the tangent of 1 degree is raised to entry 1, so a small nonzero ratio
        // gives 0.0028 and not 0.
        if (lMiddle == 0) lMiddle = 1;
        fTurn = p[lMiddle].fTurn;
    }
    return fRatio < 0 ? -fTurn : fTurn;
}

int32_t SND_fn_bIsNear(float fA, float fB, float fTolerance) {
    return fB - fTolerance <= fA && fA <= fB + fTolerance ? 1 : 0;
}

// Ranges are half open, with ulEnd outside, and may overlap or come in any order. A count of 0
// compares equal.
int32_t SND_fn_bCompareBytesExcept(const void* pvFirst, const void* pvSecond, uint32_t ulCount,
                                   const SND_tdstByteRange* pRanges, uint32_t ulRangeCount) {
    const uint8_t* a = static_cast<const uint8_t*>(pvFirst);
    const uint8_t* b = static_cast<const uint8_t*>(pvSecond);
    for (uint32_t i = 0; i < ulCount; ++i) {
        if (a[i] == b[i]) continue;
        bool bTolerated = false;
        for (uint32_t r = 0; r < ulRangeCount && !bTolerated; ++r)
            bTolerated = i >= pRanges[r].ulStart && i < pRanges[r].ulEnd;
        if (!bTolerated) return 0;
    }
    return 1;
}

int32_t SND_fn_lSign(float fValue) { return fValue < 0 ? -1 : 1; }
