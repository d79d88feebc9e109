#pragma once
// Animation curves: the values of one channel of a track over the frames of
// an animation. A curve is read in place inside the loaded animation,
// unaligned and little-endian: a 16-bit kind, a 16-bit data size, then the
// data (keys or one sample per frame). A player keeps one cursor per channel:
// the byte offset of a key or sample in the curve's data, moved a key at a
// time as the animation plays.
//
// The loader checks every curve (ACT_fn_bIsCurveWellFormed) before a player
// sees it, so evaluation trusts the curve's structure; it still never reads
// outside the curve's data, whatever the cursor or time it is given.
#include <cstdint>

#include "engine/foundation/math/MATH.h"

// A curve record: the 4-byte header, then its data. Only ever used through
// a pointer into loaded bytes.
struct ACT_st_Curve {
    uint8_t m_aucHeader[4];
};

enum ACT_en_CurveKind : uint16_t {
    ACT_k_CurveHermite = 0,          // F, keys of 7 bytes + stored tangents
    ACT_k_CurveSampledFloat = 1,     // F, 4 bytes a frame
    ACT_k_CurveSampledVector = 2,    // V, 12 bytes a frame
    ACT_k_CurveSampledRotation = 3,  // R, 16 bytes a frame
    ACT_k_CurveConstantFloat = 4,    // F
    ACT_k_CurveConstantVector = 5,   // V
    ACT_k_CurveConstantRotation = 6, // R
    ACT_k_CurveLinearFloat = 7,      // F, keys of 8 bytes
    ACT_k_CurveLinearVector = 8,     // V, keys of 16 bytes
    ACT_k_CurvePackedKeys = 9,       // R, keys of 8 bytes
    ACT_k_CurvePackedSamples = 10,   // R, 8 bytes a frame
    ACT_k_CurveKindCount = 11,
};

// The cursor of no key: before the first or after the last. Curve data is
// therefore shorter than this.
constexpr uint16_t ACT_k_NoKey = 65000;
constexpr uint32_t ACT_k_CurveHeaderSize = 4;

// The class of a kind: 'F' float, 'V' vector, 'R' rotation, 0 for none.
char ACT_fn_cCurveClass(uint32_t ulKind);

uint16_t ACT_fn_uwCurveKind(const ACT_st_Curve* pstCurve);
uint16_t ACT_fn_uwCurveDataSize(const ACT_st_Curve* pstCurve);
inline const uint8_t* ACT_fn_pCurveData(const ACT_st_Curve* pstCurve) {
    return reinterpret_cast<const uint8_t*>(pstCurve) + ACT_k_CurveHeaderSize;
}

// ---- Keys and cursors ------------------------------------------------------------------------
// The element after the cursor (0 for the constant kinds, ACT_k_NoKey past
// the data).
uint16_t ACT_fn_uwNextKey(const ACT_st_Curve* pstCurve, uint32_t ulCursor);
// Hermite curves: the key before the cursor, found by its back-link bits
// (ACT_k_NoKey before the first).
uint16_t ACT_fn_uwPreviousKey(const ACT_st_Curve* pstCurve, uint32_t ulCursor);
uint16_t ACT_fn_uwKeyCount(const ACT_st_Curve* pstCurve);
// Where a cursor stands on the last key or sample (0 for the constant kinds).
uint16_t ACT_fn_uwLastKeyOffset(const ACT_st_Curve* pstCurve);
// Moves the cursor to the last key whose frame is not past the frame.
void ACT_fn_vSeekCurve(const ACT_st_Curve* pstCurve, uint16_t* puwCursor, uint32_t ulFrame);

// ---- Evaluation ------------------------------------------------------------------------------
// At a time in frames, the cursor sought to the time's whole frame. A float
// evaluation of another class gives 0; a vector one leaves the output alone.
float ACT_fn_fEvalFloatCurve(const ACT_st_Curve* pstCurve, uint32_t ulCursor, float fTime);
void ACT_fn_vEvalVectorCurve(const ACT_st_Curve* pstCurve, uint32_t ulCursor, float fTime, MATH_st_Vector* pstOut);
// The cubic segment from (t0, y0) to the next key, k the reciprocal of the
// segment's length; the tangents are used on the unit segment unscaled.
float ACT_fn_fHermite(float fTime, float fStart, float fInvLength, float fY0, float fY1, float fM0, float fM1);
// The stored value at the cursor, not interpolated (visibility channels).
float ACT_fn_fFloatAtCursor(const ACT_st_Curve* pstCurve, uint32_t ulCursor);
float ACT_fn_fFirstFloat(const ACT_st_Curve* pstCurve);
// The first vector of a vector curve.
void ACT_fn_vVectorAtCursor(const ACT_st_Curve* pstCurve, MATH_st_Vector* pstOut);

// ---- Rotations -------------------------------------------------------------------------------
// The rotation at a time (kind 9 uses the cursor, sought to the time's whole
// frame): normalised linear interpolation along the shorter arc; the
// constant kind gives its quaternion as stored.
MATH_st_Quaternion* ACT_fn_pEvalRotationCurve(const ACT_st_Curve* pstCurve, uint32_t ulCursor, float fTime,
                                              MATH_st_Quaternion* pstOut);
void ACT_fn_vFirstRotation(const ACT_st_Curve* pstCurve, MATH_st_Quaternion* pstOut);
// One 8-byte packed rotation of kind 9 or 10; the dropped component is
// rebuilt non-negative (0 when the kept ones are too long).
MATH_st_Quaternion ACT_fn_vDecodePackedRotation(const uint8_t* pucBytes, uint32_t ulKind);
// The frame of a kind-9 key (its top 11 bits).
uint32_t ACT_fn_ulPackedKeyFrame(const uint8_t* pucKey);

bool ACT_fn_bQuaternionIsFinite(const MATH_st_Quaternion* pstQuaternion);
bool ACT_fn_bQuaternionHasNaN(const MATH_st_Quaternion* pstQuaternion);

// ---- Checks ----------------------------------------------------------------------------------
// True when the curve's first value is a usable number.
bool ACT_fn_bIsCurveStartValid(const ACT_st_Curve* pstCurve);
// The loader's check of a curve whose header and data lie in ulAvailable
// bytes, for an animation of ulFrames frames (its last frame ulFrames - 1):
// a known kind, data shorter than 65000 bytes, whole keys or samples, keyed
// curves starting at frame 0 with strictly rising frames and reaching the
// last frame, a Hermite chain whose back-links and tangent counts agree and
// whose last key stores no tangent, and sampled curves covering every frame.
// On failure *pszReason names what is wrong.
bool ACT_fn_bIsCurveWellFormed(const ACT_st_Curve* pstCurve, uint32_t ulAvailable, uint32_t ulFrames,
                               const char** pszReason);
