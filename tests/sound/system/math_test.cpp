/*
 * Checks the sound system's arithmetic: fixed-point products and quotients, packed pairs, vector
 * products, fast logarithms, and the distance, Doppler, pan and Dolby formulas built on such
 * values. Fixed-point numbers have 65536 as 1.0, and expected results are worked out by hand or by
 * an exact 64-bit or standard library calculation. The default roll-off and the Doppler factor are
 * global settings, so the tests that change them hold a guard that puts both back at the end of
 * the scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sound/include/SNDinclude.h"
#include "tests/kit/Kit.h"

namespace {

constexpr SndReal R(double d) { return static_cast<SndReal>(d * 65536.0); }

// Reads both settings on construction and writes them back in the destructor, so they are restored
// however the test body is left.
struct RollOffGuard {
    _RollOffParam stSaved;
    SndReal rDoppler;
    RollOffGuard() {
        SND_fn_vGetDefaultRollOff(&stSaved);
        rDoppler = SND_fn_rGetDopplerFactor();
    }
    ~RollOffGuard() {
        SND_fn_vSetDefaultRollOff(&stSaved);
        SND_fn_vSetDopplerFactor(rDoppler);
    }
};

}  // namespace

TEST(SoundFixedPoint, ArithmeticCases) {
    // The quick product fits dropping the low 8 bits of each factor first: 98304 becomes 384, and
    // 384 x 384 = 147456, while 255 becomes 0. The quick quotient has rows for a small dividend
    // and for a large one with either size of divisor. Division by zero answers 0.
    struct Case {
        const char* szName;
        SndReal rGot, rWant;
    } a_stCases[] = {
        {"mul -1.5 x 2", SND_fn_rMulRealRealSnd(-98304, 131072), -196608},
        {"mul 1.5 x -1.5", SND_fn_rMulRealRealSnd(R(1.5), R(-1.5)), R(-2.25)},
        {"mul -2 x -0.5", SND_fn_rMulRealRealSnd(R(-2), R(-0.5)), R(1)},
        // The low-by-low product loses its fraction: 1/65536 squared is 0.
        {"mul tiny", SND_fn_rMulRealRealSnd(1, 1), 0},
        {"mul tiny negative", SND_fn_rMulRealRealSnd(-1, 1), 0},
        {"quick mul 1.5 x 1.5", SND_fn_rMulRealRealQuickSnd(98304, 98304), 147456},
        {"quick mul loses 8 bits", SND_fn_rMulRealRealQuickSnd(255, R(1)), 0},
        {"div 1 / 2", SND_fn_rDivRealRealSnd(R(1), R(2)), R(0.5)},
        {"div -3 / 2 truncates", SND_fn_rDivRealRealSnd(R(-3), R(2)), R(-1.5)},
        {"div by zero", SND_fn_rDivRealRealSnd(R(1), 0), 0},
        {"quick div 1 / 2", SND_fn_rDivRealRealQuickSnd(0x10000, 0x20000), 0x8000},
        {"quick div small a", SND_fn_rDivRealRealQuickSnd(0x4000, 0x10000), 0x4000},
        {"quick div large a, small b", SND_fn_rDivRealRealQuickSnd(R(300), 0x8000), R(600)},
        {"quick div large a, large b", SND_fn_rDivRealRealQuickSnd(R(300), R(3)), R(100)},
        {"abs", SND_fn_rAbsRealSnd(R(-7.25)), R(7.25)},
        {"float time -1 exact", SND_fn_rConvertFloatTimeToRealTime(-1.0f), -65536},
        {"float time -2 exact", SND_fn_rConvertFloatTimeToRealTime(-2.0f), -131072},
        {"float time 1.5", SND_fn_rConvertFloatTimeToRealTime(1.5f), 98304},
        {"float time truncates", SND_fn_rConvertFloatTimeToRealTime(-0.00001f), 0},
    };
    for (const Case& c : a_stCases) EXPECT_EQ(c.rGot, c.rWant) << c.szName;
    EXPECT_EQ(SND_fn_fConvertRealTimeToFloatTime(-65536), -1.0f);
    EXPECT_EQ(SND_fn_fConvertRealTimeToFloatTime(-131072), -2.0f);
    EXPECT_EQ(SND_fn_fConvertRealTimeToFloatTime(98304), 1.5f);
}

TEST(SoundFixedPoint, MulMatchesExactProductOnRandomValues) {
    // a stays within 2^22 and b, after the shift, within 2^16. The product is then at most 2^38,
    // and 2^22 once scaled back, which fits 32 bits.
    std::uniform_int_distribution<int32_t> oDist(-(1 << 22), 1 << 22);
    for (int i = 0; i < 2000; ++i) {
        int32_t a = oDist(kit::rng()), b = oDist(kit::rng()) >> 6;
        int64_t llExact = static_cast<int64_t>(a) * b;
        // The magnitude is shifted and the sign put back later, because shifting a negative number
        // right rounds down: -1 >> 16 is -1, not 0.
        int64_t llMagnitude = (llExact < 0 ? -llExact : llExact) >> 16;  // truncation toward zero
        EXPECT_EQ(SND_fn_rMulRealRealSnd(a, b), static_cast<int32_t>(llExact < 0 ? -llMagnitude : llMagnitude))
            << a << " x " << b;
    }
}

TEST(SoundFixedPoint, TwinRoundTrip) {
    // Each value keeps 16 bits, 8 of them fraction, with the first in the high half: 1.5 is
    // 0x18000 and is stored as 0x0180. Finer steps than 1/256 are lost, and values outside -128 to
    // just under 128 do not fit.
    SndRealTwin t = SND_fn_rtSndRealToSndRealTwin(R(1.5), R(0.5));
    EXPECT_EQ(t >> 16, 0x0180u);
    EXPECT_EQ(t & 0xFFFF, 0x0080u);
    SndReal a = 0, b = 0;
    SND_fn_vSndRealTwinToSndReal(t, &a, &b);
    EXPECT_EQ(a, R(1.5));
    EXPECT_EQ(b, R(0.5));
    // Negative halves are sign-extended; either output may be null.
    SND_fn_vSndRealTwinToSndReal(SND_fn_rtSndRealToSndRealTwin(R(-2), R(-0.25)), &a, nullptr);
    EXPECT_EQ(a, R(-2));
    // -0.25 is packed as 0xFFC0. Without the sign extension it would come back as 255.75.
    SND_fn_vSndRealTwinToSndReal(SND_fn_rtSndRealToSndRealTwin(R(-2), R(-0.25)), nullptr, &b);
    EXPECT_EQ(b, R(-0.25));
}

TEST(SoundVectors, NormsAndProducts) {
    _SndVector v = {R(1), R(2), R(2)};
    // The squared length, 1 + 4 + 4, with no root taken.
    EXPECT_EQ(SND_fn_rNormeVectorSnd(&v), R(9));
    _SND_tdstVectorFloat x = {1, 0, 0}, y = {0, 1, 0}, z;
    SND_fn_vProduitVectorSnd(&x, &y, &z);
    EXPECT_FLOAT_EQ(z.z, 1.0f);
    EXPECT_FLOAT_EQ(z.x, 0.0f);
    EXPECT_FLOAT_EQ(SND_fn_fScalaireVectorSnd(&x, &x), 1.0f);
    _SND_tdstVectorFloat w = {-3, 4, 1};
    // P(P(-3, 4), 1) = P(5.5, 1) = 6.
    EXPECT_FLOAT_EQ(SND_fn_fPseudoNormeVectorSnd(&w), 6.0f);
}

TEST(SoundRollOff, DefaultAndExplicitCurves) {
    RollOffGuard oGuard;
    _RollOffParam stDefault;
    SND_fn_vGetDefaultRollOff(&stDefault);
    EXPECT_EQ(stDefault.fSaturation, 0.5f);
    EXPECT_EQ(stDefault.fClamp, -1.0f);

    // Closer than the saturation distance the level stays at 0 dB. Beyond it the gain is
    // saturation over distance: 0.5 / 1 is -6.02 dB and 0.5 / 2 is -12.04 dB.
    EXPECT_EQ(SND_fn_fDistanceToVolume(0.25f), 0.0f);
    EXPECT_NEAR(SND_fn_fDistanceToVolume(1.0f), -6.02f, 0.05f);
    EXPECT_NEAR(SND_fn_fDistanceToVolume(2.0f), -12.04f, 0.05f);

    // The fields are saturation, clamp, fade start and fade end, and -1 switches one off. At 15,
    // half way through the fade, the gain is half of the 1 / 10 reached at its start, 0.05. From
    // 20 on it is the floor.
    _RollOffParam stFade = {1.0f, -1.0f, 10.0f, 20.0f};
    EXPECT_NEAR(SND_fn_fDistanceToVolumeEx(15.0f, &stFade), 20.0f * std::log10(0.05f), 0.2f);
    EXPECT_EQ(SND_fn_fDistanceToVolumeEx(20.0f, &stFade), -96.0f);
    EXPECT_EQ(SND_fn_fDistanceToVolumeEx(200.0f, &stFade), -96.0f);
    // Before the fade start: inverse distance.
    EXPECT_NEAR(SND_fn_fDistanceToVolumeEx(2.0f, &stFade), -6.02f, 0.05f);

    _RollOffParam stClamp = {1.0f, 8.0f, -1.0f, -1.0f};
    // Past the clamp distance the level stops falling.
    EXPECT_EQ(SND_fn_fDistanceToVolumeEx(8.0f, &stClamp), SND_fn_fDistanceToVolumeEx(100.0f, &stClamp));

    // -2 fields take the default's.
    _RollOffParam stInherit = {-2.0f, -2.0f, -2.0f, -2.0f};
    EXPECT_EQ(SND_fn_fDistanceToVolumeEx(1.0f, &stInherit), SND_fn_fDistanceToVolume(1.0f));

    // Setting the default: -2 becomes the standard value, a clamp below the
    // saturation is dropped.
    _RollOffParam stSet = {-2.0f, 0.2f, -2.0f, 30.0f};
    SND_fn_vSetDefaultRollOff(&stSet);
    SND_fn_vGetDefaultRollOff(&stDefault);
    EXPECT_EQ(stDefault.fSaturation, 0.5f);
    EXPECT_EQ(stDefault.fClamp, -1.0f);
    EXPECT_EQ(stDefault.fFadeStart, -1.0f);
    EXPECT_EQ(stDefault.fFadeEnd, 30.0f);
}

TEST(SoundRollOff, NonPositiveSaturationIsReported) {
    kit::DbgCapture oCapture;
    _RollOffParam st = {0.0f, -1.0f, -1.0f, -1.0f};
    // A saturation of zero gives the floor as well as the trace.
    EXPECT_EQ(SND_fn_fDistanceToVolumeEx(1.0f, &st), -96.0f);
    EXPECT_TRUE(oCapture.contains(DBG_k_Trace, "DistSatur must be greater than 0."));
}

TEST(SoundFastMath, MatchesTheBitPatternFormulas) {
    // Exact at powers of two, close elsewhere.
    EXPECT_FLOAT_EQ(SND_fn_fFastLog2Snd(8.0f), 3.0f);
    EXPECT_FLOAT_EQ(SND_fn_fFastPow2Snd(3.0f), 8.0f);
    EXPECT_NEAR(SND_fn_fFastLog10Snd(0.5f), std::log10(0.5f), 0.002f);
    EXPECT_NEAR(SND_fn_fFastPow10Snd(-1.0f), 0.1f, 0.001f);
    // 2 to the power of -200 is below the smallest float, so the result must be a clean zero and
    // not a wrapped exponent.
    EXPECT_EQ(SND_fn_fFastPow2Snd(-200.0f), 0.0f);
}

TEST(SoundDoppler, FactorAndPitch) {
    RollOffGuard oGuard;
    _SND_tdstVectorFloat p1 = {0, 0, 0}, p2 = {10, 0, 0}, still = {0, 0, 0}, toward = {-34, 0, 0};
    // A factor of 0 turns the effect off: the pitch is 1 even though one side moves.
    SND_fn_vSetDopplerFactor(0);
    EXPECT_EQ(SND_fn_rGetDopplerFactor(), 0);
    EXPECT_EQ(SND_fn_fDopplerPitch(&p1, &toward, &p2, &still), 1.0f);

    SND_fn_vSetDopplerFactor(65536);
    EXPECT_EQ(SND_fn_rGetDopplerFactor(), 65536);
    // At distance zero there is no direction, and the t used as divisor below would be 0.
    EXPECT_EQ(SND_fn_fDopplerPitch(&p1, &still, &p1, &still), 1.0f);  // same place
    // d = p1 - p2 = (-10, 0, 0); t = 340 x 10; r = u1.d = 340; pitch = (3400 - 340) / 3400.
    EXPECT_FLOAT_EQ(SND_fn_fDopplerPitch(&p1, &toward, &p2, &still), 3060.0f / 3400.0f);
    _SND_tdstVectorFloat supersonic = {-400, 0, 0};
    // At 400 against 340, r would be 4000 and the numerator 3400 - 4000 negative, so a pitch of 1
    // is answered instead.
    EXPECT_EQ(SND_fn_fDopplerPitch(&p1, &supersonic, &p2, &still), 1.0f);
}

TEST(SoundPan, VolumePanAndPositions) {
    SndReal l = 0, r = 0;
    // Pan runs from 0, full left, through 64, centre, to 128, full right. Centre leaves both sides
    // at the given level, and moving off it lowers only the far side: 32 out of 64 is half the
    // gain, -6.02 dB.
    SND_fn_vVolPanToVolLR(R(-10), 64, &l, &r);
    EXPECT_EQ(l, R(-10));
    EXPECT_EQ(r, R(-10));
    SND_fn_vVolPanToVolLR(R(-3), 0, &l, &r);
    EXPECT_EQ(r, R(-96));  // -103 raised to the floor
    EXPECT_EQ(l, R(-3));
    SND_fn_vVolPanToVolLR(0, 32, &l, &r);
    EXPECT_NEAR(r / 65536.0, -6.02, 0.01);
    EXPECT_EQ(l, 0);
    SND_fn_vVolPanToVolLR(0, 200, &l, &r);  // outside the table: taken as full right
    EXPECT_EQ(r, 0);

    _SND_tdstVectorFloat listener = {0, 0, 0}, side = {1, 0, 0}, front = {0, 1, 0};
    _SND_tdstVectorFloat right = {5, 0, 0}, left = {-5, 0, 0}, ahead = {0, 5, 0}, diagonal = {2, 2, 0};
    // A source at the listener's own place has no direction and is put in the centre.
    EXPECT_EQ(SND_fn_ucPositionToPan(&listener, &listener, nullptr, &side), 64);
    EXPECT_EQ(SND_fn_ucPositionToPan(&right, &listener, nullptr, &side), 128);
    EXPECT_EQ(SND_fn_ucPositionToPan(&left, &listener, nullptr, &side), 0);
    EXPECT_EQ(SND_fn_ucPositionToPan(&ahead, &listener, nullptr, &side), 64);
    // n = 3, c = 2: 64 + 2 x 128 / 6.
    EXPECT_EQ(SND_fn_ucPositionToPan(&diagonal, &listener, nullptr, &side), 106);
    EXPECT_EQ(SND_fn_ucPositionToDolby(&ahead, &listener, &front), 0);
    // Straight ahead is 0. The diagonal agrees with 64 x (1 - 2 / 3) = 21.33, cut to 21.
    EXPECT_EQ(SND_fn_ucPositionToDolby(&diagonal, &listener, &front), 21);
}

TEST(SoundDolby, AnglesAndCoefficients) {
    // Angles cover two turns, 0 to 719. The second angle is answered as it is or with 360 added,
    // whichever lies nearer to the first around the 720 circle: from 350, 370 is 20 away but 10 is
    // 340 away. From 10, 560 is 170 away and 200 is 190.
    EXPECT_EQ(SND_fn_lSoundAngleToDolbyAngle(350, 10), 370);
    EXPECT_EQ(SND_fn_lSoundAngleToDolbyAngle(370, 350), 350);
    EXPECT_EQ(SND_fn_lSoundAngleToDolbyAngle(10, 200), 560);
    EXPECT_EQ(SND_fn_lSoundAngleToDolbyAngle(0, 90), 90);
    EXPECT_NEAR(SND_fn_fGetDolbyLtCoef(0), 0.70711f, 1e-5f);
    EXPECT_NEAR(SND_fn_fGetDolbyRtCoef(0), 0.70711f, 1e-5f);
    // In front both channels carry the same sign. Behind, the left one is inverted at equal
    // strength.
    EXPECT_NEAR(SND_fn_fGetDolbyLtCoef(180), -0.70711f, 1e-5f);
    EXPECT_NEAR(SND_fn_fGetDolbyRtCoef(180), 0.70711f, 1e-5f);
    // The second half of the range negates the first.
    EXPECT_FLOAT_EQ(SND_fn_fGetDolbyLtCoef(400), -SND_fn_fGetDolbyLtCoef(40));
    EXPECT_FLOAT_EQ(SND_fn_fGetDolbyRtCoef(719), -SND_fn_fGetDolbyRtCoef(359));
}
