// Math natives on scalars: float functions, 32-bit integer arithmetic, the
// engine's 17-bit random generator as AI code draws from it, and the
// running means whose state AI code keeps.
//
// Integer natives wrap in 32 bits (two's complement) as the processor does,
// and every float-to-integer conversion gives 0x80000000 for a value that is
// NaN, infinite or outside the 32-bit range, so no argument is undefined
// behaviour.
#include "ai/natives/detail/AI_NativesMATH.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "ai/natives/detail/AI_NativeHelpers.h"
#include "ai/natives/AI_Natives.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

// ---- Shared by the math files ---------------------------------------------------------------

namespace mathn {

// Asks for the full size of a vector, so an address with room for only part of one counts as none.
// Nothing is read through the pointer here.
bool HasVector(AI_Word ulWord) { return AI_fn_pWordBytes(ulWord, sizeof(MATH_st_Vector)) != nullptr; }

// Callers must be ready for null: it is the answer without a current object, without the matrix
// identity bit, or without a transform.
const MATH_st_Matrix* CurrentMatrix() {
    OBJ_cl_GameObject* o = AI_fn_poCurrentObject();
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Matrix) || !o->m_pvTransform) return nullptr;
    return OBJ_fn_pstMatrix(o);
}

}  // namespace mathn

namespace {

// 1 / 131071 as the float the generator's callers multiply by.
constexpr float mathn_kRandomScale = 7.6294527e-6f;
// Ranges of fewer values than this take the modulo of the draw.
constexpr uint32_t mathn_kModuloRange = 16383;

}  // namespace

// ---- Float functions -------------------------------------------------------------------------

AI_Word AI_Function_MATH_Sin(const AI_Word* args) { return AI_fn_ulFloatWord(MATH_fn_fSin(AI_fn_fWordFloat(args[0]))); }
// Arguments and results travel as integer words holding a float's bits. A float result has to go
// through AI_fn_ulFloatWord: returned directly, it would be converted by value, and 0.5 would
// arrive as 0.
AI_Word AI_Function_MATH_Cos(const AI_Word* args) { return AI_fn_ulFloatWord(MATH_fn_fCos(AI_fn_fWordFloat(args[0]))); }
AI_Word AI_Function_MATH_Tan(const AI_Word* args) { return AI_fn_ulFloatWord(MATH_fn_fTan(AI_fn_fWordFloat(args[0]))); }
AI_Word AI_Function_MATH_ACos(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fACosClamped(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_ASin(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fASinClamped(AI_fn_fWordFloat(args[0])));
}
// With 1 as the second operand the ratio is the argument itself, so the two-argument function
// serves as the plain arctangent.
AI_Word AI_Function_MATH_ATan(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fATan2(AI_fn_fWordFloat(args[0]), 1.0f));
}
AI_Word AI_Function_MATH_ATan2(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fATan2(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}
AI_Word AI_Function_MATH_Sqrt(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fSqrt(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_CubeRoot(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fCubeRoot(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_Square(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fSquare(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_Cube(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fCube(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_Exp(const AI_Word* args) { return AI_fn_ulFloatWord(MATH_fn_fExp(AI_fn_fWordFloat(args[0]))); }
AI_Word AI_Function_MATH_Ln(const AI_Word* args) { return AI_fn_ulFloatWord(MATH_fn_fLn(AI_fn_fWordFloat(args[0]))); }
AI_Word AI_Function_MATH_Log10(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fLog10(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_Pow(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fPow(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}

AI_Word AI_Function_MATH_IsNear(const AI_Word* args) {
    return MATH_fn_bFloatsNearlyEqual(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2]))
               ? 1
               : 0;
}
AI_Word AI_Function_MATH_IsSmall(const AI_Word* args) {
    return MATH_fn_bAbsBelow(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])) ? 1 : 0;
}

AI_Word AI_Function_MATH_Min(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fMin(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}
AI_Word AI_Function_MATH_Max(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fMax(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}
AI_Word AI_Function_MATH_Min3(const AI_Word* args) {
    return AI_fn_ulFloatWord(
        MATH_fn_fMin3(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2])));
}
AI_Word AI_Function_MATH_Max3(const AI_Word* args) {
    return AI_fn_ulFloatWord(
        MATH_fn_fMax3(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2])));
}

// High wins over low when the bounds are crossed.
AI_Word AI_Function_MATH_Clamp(const AI_Word* args) {
    const float a = AI_fn_fWordFloat(args[0]), low = AI_fn_fWordFloat(args[1]), high = AI_fn_fWordFloat(args[2]);
    // The order of the tests decides what crossed bounds give. With low 10 and high 3, a = 5 is
    // above high and gives 3, but a = 2 passes the first test, is below low and gives 10. A NaN
    // fails both comparisons and is returned as it came.
    return AI_fn_ulFloatWord(a > high ? high : (a < low ? low : a));
}

AI_Word AI_Function_MATH_Snap(const AI_Word* args) {
    const float a = AI_fn_fWordFloat(args[0]), target = AI_fn_fWordFloat(args[1]);
    // The comparison is strict: with target 1 and tolerance 0.5, a = 0.75 gives 1, while a = 0.5
    // lies exactly at the tolerance and stays 0.5. A tolerance of 0 or less therefore changes
    // nothing.
    return AI_fn_ulFloatWord(std::fabs(a - target) < AI_fn_fWordFloat(args[2]) ? target : a);
}

// By IEEE division a zero argument gives an infinity carrying the zero's sign, which the integer
// conversions of this library then turn into 0x80000000.
AI_Word AI_Function_MATH_Inverse(const AI_Word* args) { return AI_fn_ulFloatWord(1.0f / AI_fn_fWordFloat(args[0])); }
AI_Word AI_Function_MATH_Abs(const AI_Word* args) { return AI_fn_ulFloatWord(MATH_fn_fAbs(AI_fn_fWordFloat(args[0]))); }
AI_Word AI_Function_MATH_Sign(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fSign(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_Mean(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fAverage(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}
AI_Word AI_Function_MATH_GeometricMean(const AI_Word* args) {
    // The signs are lost in the product: 2 and 8 give the root of 16, which is 4, and so do -2 and
    // -8. With arguments of opposite sign the square root receives a negative number.
    return AI_fn_ulFloatWord(MATH_fn_fSqrt(AI_fn_fWordFloat(args[0]) * AI_fn_fWordFloat(args[1])));
}
AI_Word AI_Function_MATH_Difference(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fAbsDiff(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}
AI_Word AI_Function_MATH_RoundToMultiple(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fRoundToMultiple(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}
// Unlike most natives around it, this one answers an integer word, matching the "i:f" signature;
// reading the result as a float would misinterpret its bits.
AI_Word AI_Function_MATH_Round(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lRound(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_Lerp(const AI_Word* args) {
    return AI_fn_ulFloatWord(
        MATH_fn_fLerp(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2])));
}
AI_Word AI_Function_MATH_Half(const AI_Word* args) { return AI_fn_ulFloatWord(AI_fn_fWordFloat(args[0]) * 0.5f); }
AI_Word AI_Function_MATH_Double(const AI_Word* args) { return AI_fn_ulFloatWord(AI_fn_fWordFloat(args[0]) * 2.0f); }
AI_Word AI_Function_MATH_FMod(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fMod(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}

AI_Word AI_Function_MATH_InverseLerp(const AI_Word* args) {
    return AI_fn_ulFloatWord(
        MATH_fn_fInverseLerp(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2])));
}
AI_Word AI_Function_MATH_InverseLerpClamped(const AI_Word* args) {
    return AI_fn_ulFloatWord(
        MATH_fn_fInverseLerpClamped(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2])));
}
AI_Word AI_Function_MATH_InverseLerpWrapped(const AI_Word* args) {
    return AI_fn_ulFloatWord(
        MATH_fn_fWrapUnit(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1]), AI_fn_fWordFloat(args[2])));
}

// A cubic curve through scalar control values, with t as the first argument. The weights sum to 1:
// t = 0 gives args[1], t = 1 gives args[4], and t = 0.5 weighs them 1/8, 3/8, 3/8, 1/8, so 0, 0,
// 8, 8 gives 3 + 1 = 4. t is not clamped, so values outside 0 to 1 extend the curve past its ends.
AI_Word AI_Function_MATH_Bezier(const AI_Word* args) {
    const float t = AI_fn_fWordFloat(args[0]), s = 1.0f - t;
    return AI_fn_ulFloatWord(s * s * s * AI_fn_fWordFloat(args[1]) + 3.0f * s * s * t * AI_fn_fWordFloat(args[2]) +
                             3.0f * s * t * t * AI_fn_fWordFloat(args[3]) + t * t * t * AI_fn_fWordFloat(args[4]));
}

AI_Word AI_Function_MATH_FloatToInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lTruncate(AI_fn_fWordFloat(args[0])));
}
AI_Word AI_Function_MATH_IntToFloat(const AI_Word* args) {
    // The word is read as signed before the conversion. Beyond 2^24 a float cannot hold every
    // integer, so 16777217 becomes 16777216.
    return AI_fn_ulFloatWord(static_cast<float>(AI_fn_lWordInt(args[0])));
}

// ---- Integers ----------------------------------------------------------------------------------

AI_Word AI_Function_MATH_SquareInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lSquare(AI_fn_lWordInt(args[0])));
}
AI_Word AI_Function_MATH_CubeInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lCube(AI_fn_lWordInt(args[0])));
}
AI_Word AI_Function_MATH_PowInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lPow(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1])));
}
// The integer natives read their words as signed: 0xFFFFFFFF is -1 here and so lies below 0, not
// above every other value.
AI_Word AI_Function_MATH_MinInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lMin(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1])));
}
AI_Word AI_Function_MATH_MaxInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lMax(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1])));
}
AI_Word AI_Function_MATH_Min3Int(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lMin3(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1]), AI_fn_lWordInt(args[2])));
}
AI_Word AI_Function_MATH_Max3Int(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lMax3(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1]), AI_fn_lWordInt(args[2])));
}
AI_Word AI_Function_MATH_ClampInt(const AI_Word* args) {
    const int32_t a = AI_fn_lWordInt(args[0]), low = AI_fn_lWordInt(args[1]), high = AI_fn_lWordInt(args[2]);
    // The tests run in the same order as in MATH_Clamp, so crossed bounds behave alike for
    // integers and floats.
    return AI_fn_ulIntWord(a > high ? high : (a < low ? low : a));
}
// The absolute value of -2^31 is -2^31 again, as the processor gives it.
AI_Word AI_Function_MATH_AbsInt(const AI_Word* args) { return AI_fn_ulIntWord(MATH_fn_lAbs(AI_fn_lWordInt(args[0]))); }
AI_Word AI_Function_MATH_SignInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lSign(AI_fn_lWordInt(args[0])));
}
AI_Word AI_Function_MATH_MeanInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lAverage(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1])));
}
AI_Word AI_Function_MATH_DifferenceInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lAbsDiff(AI_fn_lWordInt(args[0]), AI_fn_lWordInt(args[1])));
}
AI_Word AI_Function_MATH_HalfInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lHalf(AI_fn_lWordInt(args[0])));
}
AI_Word AI_Function_MATH_DoubleInt(const AI_Word* args) {
    return AI_fn_ulIntWord(MATH_fn_lDouble(AI_fn_lWordInt(args[0])));
}

// ---- Random numbers ------------------------------------------------------------------------------

// Small ranges take the draw modulo the number of values; the others scale
// the draw in floating point. The count high - low + 1 is taken in 32 bits:
// it wraps to 0 for the full range and for high = low - 1, which take the
// floating-point branch rather than a modulo by zero.
AI_Word AI_Function_MATH_RandomInt(const AI_Word* args) {
    // Kept unsigned so that the subtraction and the additions below wrap instead of overflowing.
    // Negative bounds still work: low = -3 and high = 3 give n = 7, and a remainder of 5 added to
    // 0xFFFFFFFD wraps to 2.
    const uint32_t low = args[0], high = args[1];
    // Drawn before the branch, so one call uses up one draw whichever way the result is made, and
    // the sequence after a given seed does not depend on the ranges asked for.
    const uint32_t r = MATH_fn_ulNextRandom17();
    const uint32_t n = high - low + 1u;
    // Takes 1 to 16382 values. For low = 1 and high = 6, n is 6 and a draw of 20 leaves 2, giving
    // 3. The 131072 possible draws do not divide evenly by 6, so the first two results come up
    // very slightly more often.
    if (n != 0 && n < mathn_kModuloRange) return low + r % n;
    // The difference is read as signed. For high = low - 1 it is -1, so the result runs from low
    // down to high.
    const float span = static_cast<float>(static_cast<int32_t>(high - low));
    // The scale brings a draw of 0 to 131071 into 0 to about 1. With low = 0 and high = 100000, a
    // draw of 65536 gives about 50000.38, which the truncation below makes 50000. A range of more
    // than 131072 values has some that no draw can reach.
    const float value = static_cast<float>(static_cast<int32_t>(low)) + span * static_cast<float>(r) * mathn_kRandomScale;
    return AI_fn_ulIntWord(MATH_fn_lTruncate(value));
}

AI_Word AI_Function_MATH_RandomFloat(const AI_Word* args) {
    return AI_fn_ulFloatWord(MATH_fn_fRandomRange(AI_fn_fWordFloat(args[0]), AI_fn_fWordFloat(args[1])));
}

AI_Word AI_Function_MATH_SetRandomSeed(const AI_Word* args) {
    // The seed is the raw argument word. Seeding again with the same word repeats the sequence
    // that MATH_RandomInt draws from.
    MATH_fn_vSeedRandom17(args[0]);
    return 0;
}

// ---- Running means ------------------------------------------------------------------------------

// The scalar state is three floats {integral, last sample, window}; one that
// names nothing readable leaves the mean 0.
AI_Word AI_Function_MATH_RunningMean(const AI_Word* args) {
    void* pv = AI_fn_pWordBytes(args[0], sizeof(MATH_st_RunningAverage));
    if (!pv) return AI_fn_ulFloatWord(0.0f);
    MATH_st_RunningAverage s;
    // The state lives in memory that AI code owns, so it is copied to a local and back rather than
    // used in place; the word's address then need not be aligned for the record.
    std::memcpy(&s, pv, sizeof(s));
    const float v = AI_fn_fWordFloat(args[1]), window = AI_fn_fWordFloat(args[2]), dt = AI_fn_fWordFloat(args[3]);
    // The window is stretched to at least the time step. Without this, a step longer than the
    // window would make T - dt negative and subtract part of the old mean.
    const float T = dt > window ? dt : window;
    // The old mean counts for the time that remains, and the new step adds the trapezoid between
    // the last sample and this one. From {10, 5, 2} with v = 7, window = 2 and dt = 0.5: 5 x 1.5 +
    // 0.5 x 12 x 0.5 = 10.5, a mean of 5.25. The stored window is a divisor, so the state must
    // hold a nonzero one before the first call, as MATH_InitRunningMean writes when given a
    // nonzero window.
    const float integral = (s.fIntegral / s.fWindow) * (T - dt) + dt * (s.fLast + v) * 0.5f;
    // T is stored rather than the window asked for, because the next call must divide the integral
    // by the span it was built over. This also lets the window change from call to call.
    s = {integral, v, T};
    std::memcpy(pv, &s, sizeof(s));
    return AI_fn_ulFloatWord(integral / T);
}

AI_Word AI_Function_MATH_RunningMeanSimpson(const AI_Word* args) {
    void* pv = AI_fn_pWordBytes(args[0], sizeof(MATH_st_RunningAverage));
    if (!pv) return AI_fn_ulFloatWord(0.0f);
    MATH_st_RunningAverage s;
    std::memcpy(&s, pv, sizeof(s));
    // The engine function takes the arguments in another order than the native: the last word goes
    // in first, ahead of args[1] and args[2]. It works on the local copy, which has to be written
    // back below for the next call to continue from it.
    const float mean = MATH_fn_fSimpsonRunningAverage(&s, AI_fn_fWordFloat(args[3]), AI_fn_fWordFloat(args[1]),
                                                      AI_fn_fWordFloat(args[2]));
    std::memcpy(pv, &s, sizeof(s));
    return AI_fn_ulFloatWord(mean);
}

// The state a constant value would have built: {value x window, value, window}.
AI_Word AI_Function_MATH_InitRunningMean(const AI_Word* args) {
    // The inputs start at args[1] because args[0] says where the resulting vector is written,
    // although the signature lists only the two floats. A value of 5 with a window of 2 gives {10,
    // 5, 2}, whose mean is 5 again.
    const float value = AI_fn_fWordFloat(args[1]), window = AI_fn_fWordFloat(args[2]);
    return AI_fn_ulWriteVector(args[0], {value * window, value, window});
}

AI_Word AI_Function_MATH_RunningMeanVector(const AI_Word* args) {
    // The state for three components takes a whole matrix, so that full size must be available.
    // args[0] is the place for the result, which puts the state at args[1].
    void* pv = AI_fn_pWordBytes(args[1], sizeof(MATH_st_Matrix));
    // Even without a state the result vector is written, so the caller reads zeros and not what
    // was there before.
    if (!pv) return AI_fn_ulWriteVector(args[0], {0.0f, 0.0f, 0.0f});
    MATH_st_Matrix state;
    std::memcpy(&state, pv, sizeof(state));
    const MATH_st_Vector sample = AI_fn_stWordVector(args[2]), window = AI_fn_stWordVector(args[3]);
    MATH_st_Vector mean;
    MATH_fn_vTrapezoidRunningAverage3(&mean, &state, &sample, &window, AI_fn_fWordFloat(args[4]));
    // The updated state goes back to the caller before the mean is returned; without it each call
    // would start again from the same old state.
    std::memcpy(pv, &state, sizeof(state));
    return AI_fn_ulWriteVector(args[0], mean);
}

// Builds the matrix that MATH_RunningMeanVector expects as its state, so it has to run before the
// first call of that native. The matrix is written to args[0], and value and window follow as
// vectors.
AI_Word AI_Function_MATH_InitRunningMeanVector(const AI_Word* args) {
    const MATH_st_Vector value = AI_fn_stWordVector(args[1]), window = AI_fn_stWordVector(args[2]);
    MATH_st_Matrix state;
    MATH_fn_vInitRunningAverage3(&state, &value, &window);
    return AI_fn_ulWriteMatrix(args[0], state);
}

// The entries of this file's natives, which the library's list gathers.
const AI_st_NativePair* AI_fn_pNativesMATH(size_t* pCount) {
    // For results marked V or M, args[0] is the place to write to and the listed arguments start
    // at args[1]; for the others they start at args[0]. Changing a result letter therefore moves
    // the argument indices in the native as well.
    static constexpr AI_st_NativePair kEntries[] = {
        AI_NATIVE(0x78, MATH_Sin, "f:f"),
        AI_NATIVE(0x79, MATH_Cos, "f:f"),
        AI_NATIVE(0x7A, MATH_Tan, "f:f"),
        AI_NATIVE(0x7B, MATH_ACos, "f:f"),
        AI_NATIVE(0x7C, MATH_ASin, "f:f"),
        AI_NATIVE(0x7D, MATH_ATan, "f:f"),
        AI_NATIVE(0x7E, MATH_ATan2, "f:ff"),
        AI_NATIVE(0x7F, MATH_Sqrt, "f:f"),
        AI_NATIVE(0x80, MATH_CubeRoot, "f:f"),
        AI_NATIVE(0x81, MATH_Square, "f:f"),
        AI_NATIVE(0x82, MATH_Cube, "f:f"),
        AI_NATIVE(0x83, MATH_Exp, "f:f"),
        AI_NATIVE(0x84, MATH_Ln, "f:f"),
        AI_NATIVE(0x85, MATH_Log10, "f:f"),
        AI_NATIVE(0x86, MATH_Pow, "f:ff"),
        AI_NATIVE(0x87, MATH_IsNear, "b:fff"),
        AI_NATIVE(0x88, MATH_IsSmall, "b:ff"),
        AI_NATIVE(0x89, MATH_Min, "f:ff"),
        AI_NATIVE(0x8A, MATH_Max, "f:ff"),
        AI_NATIVE(0x8B, MATH_Min3, "f:fff"),
        AI_NATIVE(0x8C, MATH_Max3, "f:fff"),
        AI_NATIVE(0x8D, MATH_Clamp, "f:fff"),
        AI_NATIVE(0x8E, MATH_Snap, "f:fff"),
        AI_NATIVE(0x8F, MATH_Inverse, "f:f"),
        AI_NATIVE(0x90, MATH_Abs, "f:f"),
        AI_NATIVE(0x91, MATH_Sign, "f:f"),
        AI_NATIVE(0x92, MATH_Mean, "f:ff"),
        AI_NATIVE(0x93, MATH_GeometricMean, "f:ff"),
        AI_NATIVE(0x94, MATH_Difference, "f:ff"),
        AI_NATIVE(0x95, MATH_RoundToMultiple, "f:ff"),
        AI_NATIVE(0x96, MATH_Round, "i:f"),
        AI_NATIVE(0x97, MATH_RandomFloat, "f:ff"),
        AI_NATIVE(0x98, MATH_Lerp, "f:fff"),
        AI_NATIVE(0x99, MATH_Half, "f:f"),
        AI_NATIVE(0x9A, MATH_Double, "f:f"),
        AI_NATIVE(0x9B, MATH_RunningMean, "f:pfff"),
        AI_NATIVE(0x9C, MATH_RunningMeanSimpson, "f:pfff"),
        AI_NATIVE(0x9D, MATH_InitRunningMean, "V:ff"),
        AI_NATIVE(0x9E, MATH_SquareInt, "i:i"),
        AI_NATIVE(0x9F, MATH_CubeInt, "i:i"),
        AI_NATIVE(0xA0, MATH_PowInt, "i:ii"),
        AI_NATIVE(0xA1, MATH_MinInt, "i:ii"),
        AI_NATIVE(0xA2, MATH_MaxInt, "i:ii"),
        AI_NATIVE(0xA3, MATH_Min3Int, "i:iii"),
        AI_NATIVE(0xA4, MATH_Max3Int, "i:iii"),
        AI_NATIVE(0xA5, MATH_ClampInt, "i:iii"),
        AI_NATIVE(0xA6, MATH_AbsInt, "i:i"),
        AI_NATIVE(0xA7, MATH_SignInt, "i:i"),
        AI_NATIVE(0xA8, MATH_MeanInt, "i:ii"),
        AI_NATIVE(0xA9, MATH_DifferenceInt, "i:ii"),
        AI_NATIVE(0xAA, MATH_RandomInt, "i:ii"),
        AI_NATIVE(0xAB, MATH_HalfInt, "i:i"),
        AI_NATIVE(0xAC, MATH_DoubleInt, "i:i"),
        AI_NATIVE(0xD1, MATH_Bezier, "f:fffff"),
        AI_NATIVE(0xD2, MATH_FloatToInt, "i:f"),
        AI_NATIVE(0xD3, MATH_IntToFloat, "f:i"),
        AI_NATIVE(0xDD, MATH_SetRandomSeed, "n:i"),
        AI_NATIVE(0xDE, MATH_FMod, "f:ff"),
        AI_NATIVE(0x771, MATH_RunningMeanVector, "V:pppf"),
        AI_NATIVE(0x772, MATH_InitRunningMeanVector, "M:pp"),
        AI_NATIVE(0x773, MATH_InverseLerp, "f:fff"),
        AI_NATIVE(0x774, MATH_InverseLerpClamped, "f:fff"),
        AI_NATIVE(0x775, MATH_InverseLerpWrapped, "f:fff"),
    };
    *pCount = std::size(kEntries);
    // The table has static storage, so the pointer stays valid after the return; its length is
    // known to the caller only through pCount, which must not be null.
    return kEntries;
}
