/*
 * Decodes animation curves stored as little-endian bytes and evaluates them at a time given in
 * frames. A small header gives the kind and the data size, and the kind decides whether values are
 * constant, sampled once per frame or keyed. For keyed curves the caller keeps a byte offset as
 * cursor, moves it with ACT_fn_vSeekCurve and passes it to an evaluator, which blends that key
 * with the next. Sampled curves are indexed from the time alone. ACT_fn_bIsCurveWellFormed
 * establishes the rising frames and matching key lengths on which seeking and evaluation rely.
 */
#include "engine/game/animation/detail/ACT_Curve.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Little-endian loads from unaligned curve bytes.
inline uint16_t curveU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t curveU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline float curveF32(const uint8_t* p) {
    const uint32_t bits = curveU32(p);
    float f;
    // Copies the bits, because reading them through a cast pointer would break the aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Bytes of one element of the fixed-stride kinds (0 for Hermite keys, whose
// length varies, and for kinds that do not exist).
constexpr uint32_t kCurveStrides[ACT_k_CurveKindCount] = {0, 4, 12, 16, 4, 12, 16, 8, 16, 8, 8};

// A Hermite key: flags, frame, value, then the stored tangents.
struct HermiteKey {
    // Bits 0-1 count the tangents stored by the previous key, bits 2-3 those stored by this one,
    // bits 4-5 hold the out mode and bits 6-7 the in mode. Mode 0 means that the tangent is
    // stored.
    uint8_t flags;
    float frame;
    float value;
    // Points into the curve's own bytes, so a key must not outlive them.
    const uint8_t* tangents;
    uint32_t outMode() const { return (flags >> 4) & 3u; }
    uint32_t inMode() const { return (flags >> 6) & 3u; }
    float storedIn() const { return curveF32(tangents); }
    // When both tangents are stored the in tangent comes first, which puts the out tangent 4 bytes
    // further on. The result has meaning only when the out mode is 0.
    float storedOut() const { return curveF32(tangents + (inMode() == 0 ? 4 : 0)); }
};
inline HermiteKey hermiteKey(const uint8_t* data, uint32_t at) {
    return {data[at], static_cast<float>(curveU16(data + at + 1)), curveF32(data + at + 3), data + at + 7};
}
// The mask leaves the tangent count already multiplied by 4: two tangents give 0x08, so the key
// takes 7 + 8 = 15 bytes.
inline uint32_t hermiteLength(uint8_t flags) { return 7u + (flags & 0x0Cu); }

// The frame of a key of kinds 7, 8 and 9.
inline uint32_t keyFrame(uint32_t kind, const uint8_t* key) {
    return kind == ACT_k_CurvePackedKeys ? ACT_fn_ulPackedKeyFrame(key) : curveU16(key);
}

// The index of the sample at a time, kept within the curve's samples.
inline uint32_t sampleIndex(float fTime, uint32_t count) {
    const float whole = std::trunc(fTime);
    // Bounds the value before the cast, since converting an out-of-range float to an integer is
    // undefined. NaN fails the first comparison and gives 0. With 10 samples, time 12.7 ends at
    // index 9 and time -3 at index 0.
    uint32_t i = whole > 0.0f ? (whole < 65535.0f ? static_cast<uint32_t>(whole) : 65535u) : 0u;
    return count == 0 ? 0 : (i < count ? i : count - 1);
}

// Square roots of values known to be non-negative, without the library
// call that errno handling puts behind std::sqrt.
inline float curveSqrt(float x) {
#if defined(__SSE2__)
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
#else
    return std::sqrt(x);
#endif
}
inline double curveSqrt(double x) {
#if defined(__SSE2__)
    const __m128d v = _mm_set_sd(x);
    return _mm_cvtsd_f64(_mm_sqrt_sd(v, v));
#else
    return std::sqrt(x);
#endif
}

// Interpolations are worked in double and rounded once.
inline float lerp(float a, float b, double f) { return static_cast<float>(a + f * (double{b} - a)); }

MATH_st_Quaternion loadQuaternion(const uint8_t* p) {
    return {curveF32(p), curveF32(p + 4), curveF32(p + 8), curveF32(p + 12)};
}

// Shortest arc, linear blend, renormalised. A blend of zero length (only
// damaged samples give one) is the identity rather than NaN.
MATH_st_Quaternion nlerp(MATH_st_Quaternion a, const MATH_st_Quaternion& b, double f) {
    // A quaternion and its negative are the same rotation, so flipping a when the dot product is
    // not positive makes the blend take the shorter way without changing what a means.
    if (double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z + double{a.w} * b.w <= 0.0) a = {-a.x, -a.y, -a.z, -a.w};
    const double q[4] = {a.x + f * (double{b.x} - a.x), a.y + f * (double{b.y} - a.y), a.z + f * (double{b.z} - a.z),
                         a.w + f * (double{b.w} - a.w)};
    const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The comparisons are negated so that NaN, which fails both, is caught too; the upper bound
    // catches infinity.
    if (!(n2 > 0.0) || !(n2 < 1e300)) return {0.0f, 0.0f, 0.0f, 1.0f};
    const double inv = 1.0 / curveSqrt(n2);
    return {static_cast<float>(q[0] * inv), static_cast<float>(q[1] * inv), static_cast<float>(q[2] * inv),
            static_cast<float>(q[3] * inv)};
}

}  // namespace

// An unknown kind gives 0, which matches no class letter, so ACT_fn_bIsCurveStartValid refuses it.
char ACT_fn_cCurveClass(uint32_t ulKind) {
    static const char kClasses[ACT_k_CurveKindCount + 1] = "FFVRFVRFVRR";
    return ulKind < ACT_k_CurveKindCount ? kClasses[ulKind] : 0;
}

// The kind fills the first two header bytes and the size the next two. The size counts data bytes
// only, without the header.
uint16_t ACT_fn_uwCurveKind(const ACT_st_Curve* pstCurve) { return curveU16(pstCurve->m_aucHeader); }
uint16_t ACT_fn_uwCurveDataSize(const ACT_st_Curve* pstCurve) { return curveU16(pstCurve->m_aucHeader + 2); }

// ---- Keys and cursors ------------------------------------------------------------------------

uint16_t ACT_fn_uwNextKey(const ACT_st_Curve* pstCurve, uint32_t ulCursor) {
    // Adds the length of the element at the cursor, so the cursor must stand on the start of one.
    // Constant kinds answer 0, their single value, and a loop that waits for ACT_k_NoKey would not
    // end on them.
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    if (kind == ACT_k_CurveConstantFloat || kind == ACT_k_CurveConstantVector || kind == ACT_k_CurveConstantRotation)
        return 0;
    if (kind >= ACT_k_CurveKindCount || ulCursor >= size) return ACT_k_NoKey;
    const uint32_t next =
        ulCursor + (kind == ACT_k_CurveHermite ? hermiteLength(ACT_fn_pCurveData(pstCurve)[ulCursor]) : kCurveStrides[kind]);
    return next < size ? static_cast<uint16_t>(next) : ACT_k_NoKey;
}

uint16_t ACT_fn_uwPreviousKey(const ACT_st_Curve* pstCurve, uint32_t ulCursor) {
    if (ACT_fn_uwCurveKind(pstCurve) != ACT_k_CurveHermite || ulCursor >= ACT_fn_uwCurveDataSize(pstCurve))
        return ACT_k_NoKey;
    // Keys vary in length, so each carries its predecessor's tangent count in its low two bits. A
    // key at 26 with 1 there steps back 7 + 4 = 11 bytes to 15. At cursor 0 the step, at least 7,
    // is too long, and that ends the walk.
    const uint32_t back = 7u + 4u * (ACT_fn_pCurveData(pstCurve)[ulCursor] & 3u);
    return back <= ulCursor ? static_cast<uint16_t>(ulCursor - back) : ACT_k_NoKey;
}

uint16_t ACT_fn_uwKeyCount(const ACT_st_Curve* pstCurve) {
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    switch (kind) {
    case ACT_k_CurveHermite: {
        uint32_t count = 0;
        // Hermite data holds no key count, so the keys are walked, at a cost that grows with their
        // number. Each step is at least 7 bytes, so the walk ends.
        for (uint32_t at = 0; at < size && at != ACT_k_NoKey; at = ACT_fn_uwNextKey(pstCurve, at)) ++count;
        return static_cast<uint16_t>(count);
    }
    case ACT_k_CurveConstantFloat:
    case ACT_k_CurveConstantVector:
    case ACT_k_CurveConstantRotation:
        return 1;
    default:
        return kind < ACT_k_CurveKindCount ? static_cast<uint16_t>(size / kCurveStrides[kind]) : 0;
    }
}

uint16_t ACT_fn_uwLastKeyOffset(const ACT_st_Curve* pstCurve) {
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    uint32_t last;
    switch (kind) {
    // Stepping back 7 bytes lands on the last key only because ACT_fn_bIsCurveWellFormed insists
    // that this key store no tangents.
    case ACT_k_CurveHermite: last = 7; break;
    case ACT_k_CurveSampledFloat: last = 4; break;
    case ACT_k_CurveSampledVector: last = 12; break;
    case ACT_k_CurveSampledRotation:
    case ACT_k_CurveLinearVector: last = 16; break;
    case ACT_k_CurveLinearFloat:
    case ACT_k_CurvePackedKeys:
    case ACT_k_CurvePackedSamples: last = 8; break;
    default: return 0;
    }
    return size >= last ? static_cast<uint16_t>(size - last) : 0;
}

void ACT_fn_vSeekCurve(const ACT_st_Curve* pstCurve, uint16_t* puwCursor, uint32_t ulFrame) {
    // For keyed kinds, moves the cursor to the last key at or before ulFrame. The search starts
    // from the current cursor, so playback that advances a little at a time takes few steps. It
    // relies on frames that rise from key to key.
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    uint32_t cursor = *puwCursor;
    switch (kind) {
    case ACT_k_CurveHermite: {
        // A cursor off the curve (a stale one, or ACT_k_NoKey) starts again at
        // the first key, which lies at frame 0.
        if (cursor + 7 > size) cursor = 0;
        // With less than one key of data the cursor is already 0 here, and no frame can be read.
        if (size < 7) break;
        uint32_t frame = curveU16(data + cursor + 1);
        while (frame < ulFrame) {
            const uint32_t next = ACT_fn_uwNextKey(pstCurve, cursor);
            // A next key whose first 7 bytes do not all lie inside the data is not entered, so the
            // cursor rests on the last whole key when ulFrame lies beyond the end.
            if (next == ACT_k_NoKey || next + 7 > size) break;
            const uint32_t nextFrame = curveU16(data + next + 1);
            // With keys at 0, 10 and 20 and ulFrame 15, key 10 is entered but 20 is past the
            // frame, so the cursor stays on 10.
            if (nextFrame > ulFrame) break;
            cursor = next;
            frame = nextFrame;
        }
        while (frame > ulFrame) {
            const uint32_t previous = ACT_fn_uwPreviousKey(pstCurve, cursor);
            if (previous == ACT_k_NoKey) break;
            cursor = previous;
            frame = curveU16(data + cursor + 1);
        }
        break;
    }
    case ACT_k_CurveLinearFloat:
    case ACT_k_CurveLinearVector:
    case ACT_k_CurvePackedKeys: {
        const uint32_t stride = kCurveStrides[kind];
        const uint32_t count = size / stride;
        if (count == 0) {
            cursor = 0;
            break;
        }
        // The division drops any remainder, so a cursor inside a key snaps to its start: 20 with
        // stride 8 gives key 2, at offset 16.
        uint32_t i = cursor / stride;
        if (i >= count) i = 0;
        while (i + 1 < count && keyFrame(kind, data + (i + 1) * stride) <= ulFrame) ++i;
        while (i > 0 && keyFrame(kind, data + i * stride) > ulFrame) --i;
        cursor = i * stride;
        break;
    }
    case ACT_k_CurveSampledFloat:
    case ACT_k_CurveSampledVector:
    case ACT_k_CurveSampledRotation:
    case ACT_k_CurvePackedSamples:
        // Sample n belongs to frame n, so nothing is searched. The evaluators work out the sample
        // from the time and do not read this cursor.
        cursor = ulFrame * kCurveStrides[kind];
        break;
    default:
        cursor = 0;
        break;
    }
    *puwCursor = static_cast<uint16_t>(cursor);
}

// ---- Evaluation ------------------------------------------------------------------------------

float ACT_fn_fHermite(float fTime, float fStart, float fInvLength, float fY0, float fY1, float fM0, float fM1) {
    // Worked in double so that the result is the float nearest the cubic's
    // value, not a few roundings away from it.
    const double u = (double{fTime} - fStart) * fInvLength;
    const double d = double{fY1} - fY0;
    const double m0 = fM0, m1 = fM1;
    // The cubic in nested form: u = 0 gives fY0 and u = 1 gives fY1 whatever the tangents are.
    // With fStart 10, fInvLength 0.25, time 11, values 0 and 1 and both tangents 0, u is 0.25 and
    // the result 0.15625.
    return static_cast<float>(fY0 + u * (m0 + u * ((3.0 * d - 2.0 * m0 - m1) + u * (m0 - 2.0 * d + m1))));
}

// Returns 0 for kinds without floats and for data too short to read. Linear and Hermite kinds use
// ulCursor, which must come from a seek to the same time: the blend factor is not clamped, so a
// time outside the span extrapolates.
float ACT_fn_fEvalFloatCurve(const ACT_st_Curve* pstCurve, uint32_t ulCursor, float fTime) {
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    switch (kind) {
    case ACT_k_CurveConstantFloat:
        return size >= 4 ? curveF32(data) : 0.0f;
    case ACT_k_CurveSampledFloat: {
        const uint32_t count = size / 4;
        if (count == 0) return 0.0f;
        const uint32_t i = sampleIndex(fTime, count);
        const float s0 = curveF32(data + 4 * i);
        // There is no sample to blend towards after the last one, so its value is held.
        if (i + 1 >= count) return s0;
        return lerp(s0, curveF32(data + 4 * (i + 1)), double{fTime} - i);
    }
    case ACT_k_CurveLinearFloat: {
        if (ulCursor + 8 > size) return 0.0f;
        const float y0 = curveF32(data + ulCursor + 4);
        // The last key has no successor, so the curve keeps its value from there on.
        if (ulCursor + 16 > size) return y0;
        const float t0 = curveU16(data + ulCursor);
        const float t1 = curveU16(data + ulCursor + 8);
        const float y1 = curveF32(data + ulCursor + 12);
        // Keys at 10 and 20 with time 15 give 5 / 10 = 0.5. Equal frames would divide by zero,
        // which is why a well-formed curve has strictly rising ones.
        return lerp(y0, y1, (double{fTime} - t0) / (double{t1} - t0));
    }
    case ACT_k_CurveHermite: {
        if (size < 7) return 0.0f;
        // The first key lies at frame 0, so its value, 3 bytes in, is the answer whatever the
        // cursor says.
        if (fTime == 0.0f) return curveF32(data + 3);
        if (ulCursor + 7 > size) return 0.0f;
        const HermiteKey a = hermiteKey(data, ulCursor);
        const uint32_t b = ACT_fn_uwNextKey(pstCurve, ulCursor);
        if (b == ACT_k_NoKey || b + 7 > size) return a.value;
        const HermiteKey kb = hermiteKey(data, b);
        const float k = 1.0f / (kb.frame - a.frame);
        const float d = kb.value - a.value;
        // Mode 2 at both ends makes the span a straight line, so no cubic is needed.
        if (a.outMode() == 2 && kb.inMode() == 2) return lerp(a.value, kb.value, (double{fTime} - a.frame) * k);
        float m0 = 0.0f;
        // Mode 0 reads the tangent stored with the key, mode 1 is flat, and mode 3 looks at the
        // keys on either side.
        switch (a.outMode()) {
        case 0: m0 = a.storedOut(); break;
        case 1: m0 = 0.0f; break;
        case 2: m0 = d * k; break;
        default: {
            const uint32_t p = ACT_fn_uwPreviousKey(pstCurve, ulCursor);
            if (p == ACT_k_NoKey) {
                m0 = d * k;
            } else {
                const HermiteKey kp = hermiteKey(data, p);
                // The slope between the neighbours, skipping the key itself: value 0 at frame 0
                // and value 4 at frame 20 give 4 / 20 = 0.2.
                m0 = (kb.value - kp.value) / (kb.frame - kp.frame);
            }
        }
        }
        float m1 = 0.0f;
        switch (kb.inMode()) {
        case 0: m1 = kb.storedIn(); break;
        case 1: m1 = 0.0f; break;
        case 2: m1 = -(d * k); break;
        default: {
            const uint32_t n = ACT_fn_uwNextKey(pstCurve, b);
            if (n == ACT_k_NoKey || n + 7 > size) {
                m1 = -(d * k);
            } else {
                // Here a is the key before kb, so this slope runs from a to the key after kb.
                const HermiteKey kn = hermiteKey(data, n);
                m1 = (kn.value - a.value) / (kn.frame - a.frame);
            }
        }
        }
        return ACT_fn_fHermite(fTime, a.frame, k, a.value, kb.value, m0, m1);
    }
    default:
        return 0.0f;
    }
}

void ACT_fn_vEvalVectorCurve(const ACT_st_Curve* pstCurve, uint32_t ulCursor, float fTime, MATH_st_Vector* pstOut) {
    // When the kind holds no vectors or the data is too short, pstOut keeps what it held, so the
    // caller should set a default first. ulCursor matters for the linear kind only.
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    auto vectorAt = [](const uint8_t* p) { return MATH_st_Vector{curveF32(p), curveF32(p + 4), curveF32(p + 8)}; };
    switch (kind) {
    case ACT_k_CurveConstantVector:
        if (size >= 12) *pstOut = vectorAt(data);
        return;
    case ACT_k_CurveSampledVector: {
        const uint32_t count = size / 12;
        if (count == 0) return;
        const uint32_t i = sampleIndex(fTime, count);
        const MATH_st_Vector s0 = vectorAt(data + 12 * i);
        if (i + 1 >= count) {
            *pstOut = s0;
            return;
        }
        const MATH_st_Vector s1 = vectorAt(data + 12 * (i + 1));
        const double f = double{fTime} - i;
        *pstOut = {lerp(s0.x, s1.x, f), lerp(s0.y, s1.y, f), lerp(s0.z, s1.z, f)};
        return;
    }
    case ACT_k_CurveLinearVector: {
        if (ulCursor + 16 > size) return;
        const MATH_st_Vector y0 = vectorAt(data + ulCursor + 4);
        if (ulCursor + 32 > size) {
            *pstOut = y0;
            return;
        }
        const uint16_t t0 = curveU16(data + ulCursor);
        // A key takes 16 bytes and has its value at offset 4, so the next key's value lies at 16 +
        // 4 = 20.
        const MATH_st_Vector y1 = vectorAt(data + ulCursor + 20);
        const double span = static_cast<uint16_t>(curveU16(data + ulCursor + 16) - t0);
        const double f = (double{fTime} - t0) / span;
        *pstOut = {lerp(y0.x, y1.x, f), lerp(y0.y, y1.y, f), lerp(y0.z, y1.z, f)};
        return;
    }
    default:
        return;
    }
}

float ACT_fn_fFloatAtCursor(const ACT_st_Curve* pstCurve, uint32_t ulCursor) {
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    switch (ACT_fn_uwCurveKind(pstCurve)) {
    case ACT_k_CurveHermite: return ulCursor + 7 <= size ? curveF32(data + ulCursor + 3) : 0.0f;
    // Rounds down to the start of a sample, so cursor 6 reads the float at 4. Rounding only lowers
    // the offset, so the size test still covers the read.
    case ACT_k_CurveSampledFloat: return ulCursor + 4 <= size ? curveF32(data + (ulCursor & ~3u)) : 0.0f;
    case ACT_k_CurveConstantFloat: return size >= 4 ? curveF32(data) : 0.0f;
    case ACT_k_CurveLinearFloat: return ulCursor + 8 <= size ? curveF32(data + ulCursor + 4) : 0.0f;
    default: return 0.0f;
    }
}

float ACT_fn_fFirstFloat(const ACT_st_Curve* pstCurve) {
    switch (ACT_fn_uwCurveKind(pstCurve)) {
    case ACT_k_CurveHermite:
    case ACT_k_CurveSampledFloat:
    case ACT_k_CurveConstantFloat:
    case ACT_k_CurveLinearFloat:
        return ACT_fn_fFloatAtCursor(pstCurve, 0);
    default:
        return 0.0f;
    }
}

// Takes no cursor: it reads the curve's first vector, and leaves pstOut alone for other kinds or
// short data.
void ACT_fn_vVectorAtCursor(const ACT_st_Curve* pstCurve, MATH_st_Vector* pstOut) {
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    switch (ACT_fn_uwCurveKind(pstCurve)) {
    case ACT_k_CurveSampledVector:
    case ACT_k_CurveConstantVector:
        if (size >= 12) *pstOut = {curveF32(data), curveF32(data + 4), curveF32(data + 8)};
        return;
    case ACT_k_CurveLinearVector:
        // A linear key starts with its frame, so the vector begins 4 bytes in.
        if (size >= 16) *pstOut = {curveF32(data + 4), curveF32(data + 8), curveF32(data + 12)};
        return;
    default:
        return;
    }
}

// ---- Rotations -------------------------------------------------------------------------------

uint32_t ACT_fn_ulPackedKeyFrame(const uint8_t* pucKey) { return curveU32(pucKey) >> 21; }

MATH_st_Quaternion ACT_fn_vDecodePackedRotation(const uint8_t* pucBytes, uint32_t ulKind) {
    // The first word becomes the high half. For keys it opens with 11 bits of frame, at most 2047,
    // then come 2 bits naming the left-out component and three 17-bit fields. For samples the top
    // 2 bits are not read, and 2 bits and three 20-bit fields follow.
    const uint64_t v = (static_cast<uint64_t>(curveU32(pucBytes)) << 32) | curveU32(pucBytes + 4);
    // Field width (sign bit included), the bit the third field starts at is 0.
    const bool keyed = ulKind == ACT_k_CurvePackedKeys;
    const uint32_t width = keyed ? 17 : 20;
    const uint32_t dropped = static_cast<uint32_t>(v >> (keyed ? 51 : 60)) & 3u;
    // The largest magnitude, 65535 for keys or 524287 for samples, times its scale gives about
    // 0.7071, so a stored component stays within that range either way.
    const float scale = keyed ? 1.078975765267387e-05f : 1.3487017440638738e-06f;
    const uint64_t magnitudeMask = (uint64_t{1} << (width - 1)) - 1;
    auto field = [&](uint32_t shift) {
        // Fields are sign and magnitude, not two's complement: the top bit negates the bits below
        // it.
        const uint64_t bits = v >> shift;
        const float magnitude = static_cast<float>(bits & magnitudeMask) * scale;
        return (bits >> (width - 1)) & 1u ? -magnitude : magnitude;
    };
    const float a = field(2 * width), b = field(width), c = field(0);
    // The squares of a unit quaternion sum to 1, which gives back the left-out component. Stored
    // fields can sum to slightly more, and without the clamp the root would then be NaN.
    const float rest = 1.0f - a * a - b * b - c * c;
    const float r = curveSqrt(rest > 0.0f ? rest : 0.0f);
    // The stored fields keep x, y, z, w order around the rebuilt component: with 1 left out, a, b
    // and c are x, z and w.
    switch (dropped) {
    case 0: return {r, a, b, c};
    case 1: return {a, r, b, c};
    case 2: return {a, b, r, c};
    default: return {a, b, c, r};
    }
}

MATH_st_Quaternion* ACT_fn_pEvalRotationCurve(const ACT_st_Curve* pstCurve, uint32_t ulCursor, float fTime,
                                              MATH_st_Quaternion* pstOut) {
    // Returns pstOut in every case, and leaves its contents alone when the kind holds no rotations
    // or the data is too short, so the caller's default survives.
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    switch (kind) {
    case ACT_k_CurveConstantRotation:
        // A constant rotation is handed out as stored, without the normalising that the other
        // kinds get from nlerp.
        if (size >= 16) *pstOut = loadQuaternion(data);
        return pstOut;
    case ACT_k_CurveSampledRotation:
    case ACT_k_CurvePackedSamples: {
        const uint32_t stride = kCurveStrides[kind];
        const uint32_t count = size / stride;
        if (count == 0) return pstOut;
        const uint32_t i = sampleIndex(fTime, count);
        auto at = [&](uint32_t n) {
            return kind == ACT_k_CurveSampledRotation ? loadQuaternion(data + n * stride)
                                                      : ACT_fn_vDecodePackedRotation(data + n * stride, kind);
        };
        const MATH_st_Quaternion a = at(i);
        // On the last sample a is blended with itself at factor 0, which holds the rotation but
        // still normalises it.
        const bool last = i + 1 >= count;
        *pstOut = nlerp(a, last ? a : at(i + 1), last ? 0.0 : double{fTime} - i);
        return pstOut;
    }
    case ACT_k_CurvePackedKeys: {
        if (ulCursor + 8 > size) return pstOut;
        const MATH_st_Quaternion a = ACT_fn_vDecodePackedRotation(data + ulCursor, kind);
        if (ulCursor + 16 > size) {
            *pstOut = nlerp(a, a, 0.0);
            return pstOut;
        }
        const MATH_st_Quaternion b = ACT_fn_vDecodePackedRotation(data + ulCursor + 8, kind);
        // Should both keys carry the same frame, the factor below is 0 instead of a division by
        // zero, and the current key's rotation results.
        const float fa = static_cast<float>(ACT_fn_ulPackedKeyFrame(data + ulCursor));
        const float fb = static_cast<float>(ACT_fn_ulPackedKeyFrame(data + ulCursor + 8));
        *pstOut = nlerp(a, b, fb != fa ? (double{fTime} - fa) / (double{fb} - fa) : 0.0);
        return pstOut;
    }
    default:
        return pstOut;
    }
}

void ACT_fn_vFirstRotation(const ACT_st_Curve* pstCurve, MATH_st_Quaternion* pstOut) {
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    // Gives what ACT_fn_pEvalRotationCurve gives at the first element: constants are copied raw,
    // and the other kinds pass through nlerp with themselves, which only normalises.
    if (kind == ACT_k_CurveConstantRotation) {
        if (size >= 16) *pstOut = loadQuaternion(data);
    } else if (kind == ACT_k_CurveSampledRotation) {
        if (size >= 16) *pstOut = nlerp(loadQuaternion(data), loadQuaternion(data), 0.0f);
    } else if (kind == ACT_k_CurvePackedKeys || kind == ACT_k_CurvePackedSamples) {
        if (size >= 8) {
            const MATH_st_Quaternion a = ACT_fn_vDecodePackedRotation(data, kind);
            *pstOut = nlerp(a, a, 0.0f);
        }
    }
}

bool ACT_fn_bQuaternionIsFinite(const MATH_st_Quaternion* q) {
    return std::isfinite(q->x) && std::isfinite(q->y) && std::isfinite(q->z) && std::isfinite(q->w);
}

bool ACT_fn_bQuaternionHasNaN(const MATH_st_Quaternion* q) {
    return std::isnan(q->x) || std::isnan(q->y) || std::isnan(q->z) || std::isnan(q->w);
}

// ---- Checks ----------------------------------------------------------------------------------

bool ACT_fn_bIsCurveStartValid(const ACT_st_Curve* pstCurve) {
    // Tests only whether the first value is finite. Data too short for a value leaves the default
    // 0 or identity in place and passes, since sizes are the concern of ACT_fn_bIsCurveWellFormed.
    switch (ACT_fn_cCurveClass(ACT_fn_uwCurveKind(pstCurve))) {
    case 'F': {
        const float f = ACT_fn_fFirstFloat(pstCurve);
        return std::isfinite(f);
    }
    case 'V': {
        MATH_st_Vector v = {0.0f, 0.0f, 0.0f};
        ACT_fn_vVectorAtCursor(pstCurve, &v);
        return MATH_fn_bVectorIsFinite(&v) && !MATH_fn_bVectorHasNaN(&v);
    }
    case 'R': {
        // The raw first value, so that a non-finite component is seen before
        // any normalisation hides it.
        const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
        MATH_st_Quaternion q = {0.0f, 0.0f, 0.0f, 1.0f};
        if (kind == ACT_k_CurveSampledRotation || kind == ACT_k_CurveConstantRotation) {
            if (ACT_fn_uwCurveDataSize(pstCurve) >= 16) q = loadQuaternion(ACT_fn_pCurveData(pstCurve));
        } else {
            // Packed rotations are built from integers and a clamped root, so decoding them cannot
            // yield a non-finite component.
            ACT_fn_vFirstRotation(pstCurve, &q);
        }
        return ACT_fn_bQuaternionIsFinite(&q) && !ACT_fn_bQuaternionHasNaN(&q);
    }
    default:
        return false;
    }
}

// Checks a curve in an order where each test makes the next read possible: room for the header,
// then kind and size, then the data. On refusal pszReason, which may be null, receives a string
// literal that the caller must not free; on success it is left alone.
bool ACT_fn_bIsCurveWellFormed(const ACT_st_Curve* pstCurve, uint32_t ulAvailable, uint32_t ulFrames,
                               const char** pszReason) {
    auto refuse = [pszReason](const char* szReason) {
        if (pszReason) *pszReason = szReason;
        return false;
    };
    if (ulAvailable < ACT_k_CurveHeaderSize) return refuse("a curve header past the data");
    const uint32_t kind = ACT_fn_uwCurveKind(pstCurve);
    const uint32_t size = ACT_fn_uwCurveDataSize(pstCurve);
    const uint8_t* data = ACT_fn_pCurveData(pstCurve);
    if (kind >= ACT_k_CurveKindCount) return refuse("an unknown curve kind");
    // Offsets share their 16 bits with the ACT_k_NoKey marker, so each offset into the data must
    // stay below it.
    if (size >= ACT_k_NoKey) return refuse("curve data of 65000 bytes or more");
    // The header test above keeps this subtraction from wrapping.
    if (size > ulAvailable - ACT_k_CurveHeaderSize) return refuse("curve data past the record");
    // Frames count from 0, so 30 frames need keys up to frame 29; an animation of no frames is
    // treated as ending at 0.
    const uint32_t lastFrame = ulFrames > 0 ? ulFrames - 1 : 0;
    switch (kind) {
    case ACT_k_CurveHermite: {
        uint32_t at = 0, previousTangents = 0, frame = 0;
        bool first = true;
        while (at < size) {
            if (size - at < 7) return refuse("a Hermite key past the curve");
            const uint8_t flags = data[at];
            const uint32_t tangents = (flags >> 2) & 3u;
            // One tangent is stored for each mode that is 0. Flags 0x14 have out mode 1, in mode 0
            // and a tangent count of 1, so they agree, and the key takes 11 bytes.
            const uint32_t stored = (((flags >> 4) & 3u) == 0) + (((flags >> 6) & 3u) == 0);
            if (tangents != stored) return refuse("a Hermite key whose tangent count does not match its modes");
            // Keeps ACT_fn_uwPreviousKey exact: a key after one with flags 0x14 must have 1 in its
            // low bits. The first key must have 0, since nothing precedes it.
            if ((flags & 3u) != previousTangents) return refuse("a Hermite key whose back-link does not match");
            // The earlier test covered just the 7 leading bytes; this one adds the tangents, whose
            // number is now known.
            if (size - at < 7 + 4 * tangents) return refuse("a Hermite key past the curve");
            const uint32_t keyFrameValue = curveU16(data + at + 1);
            // Strictly rising frames keep the evaluator's spans above zero and let the seek stop
            // at the first later key.
            if (first ? keyFrameValue != 0 : keyFrameValue <= frame)
                return refuse(first ? "a first key not at frame 0" : "key frames that do not rise");
            frame = keyFrameValue;
            first = false;
            previousTangents = tangents;
            at += 7 + 4 * tangents;
        }
        if (first) return refuse("a keyed curve without keys");
        // ACT_fn_uwLastKeyOffset finds the last key by stepping back exactly 7 bytes, which works
        // only if it carries no tangents.
        if (previousTangents != 0) return refuse("a last Hermite key with stored tangents");
        if (frame < lastFrame) return refuse("keys that end before the animation");
        return true;
    }
    case ACT_k_CurveLinearFloat:
    case ACT_k_CurveLinearVector:
    case ACT_k_CurvePackedKeys: {
        const uint32_t stride = kCurveStrides[kind];
        // An empty curve needs its own test, because 0 divides evenly by the stride and the loop
        // below would check nothing.
        if (size == 0 || size % stride != 0) return refuse("curve data that is not whole keys");
        uint32_t frame = 0;
        for (uint32_t at = 0; at < size; at += stride) {
            const uint32_t f = keyFrame(kind, data + at);
            if (at == 0 ? f != 0 : f <= frame) return refuse(at == 0 ? "a first key not at frame 0" : "key frames that do not rise");
            frame = f;
        }
        if (frame < lastFrame) return refuse("keys that end before the animation");
        return true;
    }
    case ACT_k_CurveConstantFloat:
    case ACT_k_CurveConstantVector:
    case ACT_k_CurveConstantRotation:
        // The stride of a constant kind is the size of its one value: 4 bytes for a float, 12 for
        // a vector and 16 for a rotation.
        if (size != kCurveStrides[kind]) return refuse("a constant curve of the wrong size");
        return true;
    default: {
        const uint32_t stride = kCurveStrides[kind];
        if (size % stride != 0) return refuse("curve data that is not whole samples");
        // One sample per frame is needed, so 30 frames of floats take at least 120 bytes. Even
        // with no frames there must be one sample; extra ones are accepted.
        if (size / stride < (ulFrames > 0 ? ulFrames : 1)) return refuse("a sampled curve shorter than the animation");
        return true;
    }
    }
}
