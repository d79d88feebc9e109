/*
 * Creates, moves and orients particles kept as packed byte records of 64, 80 or 96 bytes. A writer
 * fills a record with the position and velocity given and with random variations squeezed into
 * byte codes. The advance functions decode those codes for each step, integrate the motion and
 * close the gaps left by expired particles, so live records stay contiguous from the buffer's
 * start. Spin exists only in the 96-byte form and is advanced separately. At draw time the frame
 * builder turns such a record into a matrix, using the camera and the globals below, which must be
 * set beforehand.
 */
#include "engine/rendering/particles/effects/detail/PAR_EffectRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/rendering/particles/effects/detail/PAR_EffectEmitter.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectHelpers.h"
#include "engine/rendering/particles/effects/detail/PAR_EffectParams.h"
#include "engine/foundation/math/MATH.h"

// Pivot for turning and scaling a quad: in the frames that subtract it again, the local point at
// minus this offset stays in place.
float PAR_g_afOrbitOffset[3] = {0.0f, 0.0f, 0.0f};
// Added to a velocity in proportion to the particle's age when its direction of motion is worked
// out; the record itself is not changed.
float PAR_g_afDrawAcceleration[3] = {0.0f, 0.0f, 0.0f};
// The first three components are scaled by the sine of half the spin angle to form a quaternion,
// so they need unit length to give a pure rotation.
float PAR_g_afSpinAxis[4] = {0.0f, 0.0f, 0.0f, 0.0f};

namespace {

using namespace par_fx;

// One step of the life code in seconds. Codes are centred on 127: 127 means no change, 254 means
// 60 s more and 0 means 60 s less.
constexpr float kLifeUnit = 60.0f / 127.0f;
constexpr float kAccelUnit = 30.0f / 127.0f;


// A value drawn in [-v, v] from one draw of the 17-bit generator.
float Drawn(float v) { return -v + 2.0f * v * (static_cast<float>(MATH_fn_ulNextRandom17()) / 131071.0f); }
// NaN counts as 0: damaged parameters give dark keys, not undefined bytes.
float Clamp01(float f) { return !(f > 0.0f) ? 0.0f : f > 1.0f ? 1.0f : f; }
// Truncates, so 0.5 becomes 127 and only a full 1 reaches 255.
uint8_t UnitByte(float f) { return static_cast<uint8_t>(255.0f * Clamp01(f)); }
uint16_t SizeKey(float f) {
    // fmax returns the number when the other argument is NaN, so NaN and negative sizes both
    // become 0. Sizes too large for 16 bits are held at 65535 instead of wrapping.
    const float units = PAR_k_SizeUnits * std::fmax(0.0f, f);
    return units >= 65535.0f ? uint16_t(65535) : static_cast<uint16_t>(units);
}
// Rounds to the nearest integer and clamps before the cast, because converting an out-of-range
// float to an integer is undefined. NaN gives 0.
int8_t SaturatedByte(float f) {
    const float r = std::nearbyint(f);
    if (std::isnan(r)) return 0;
    return static_cast<int8_t>(r < -128.0f ? -128.0f : r > 127.0f ? 127.0f : r);
}
// As above, but cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
int8_t TruncatedByte(float f) {
    if (std::isnan(f)) return 0;
    return static_cast<int8_t>(f < -128.0f ? -128.0f : f > 127.0f ? 127.0f : std::trunc(f));
}
uint32_t ClampedCount(uint8_t count) { return count < 1 ? 1u : count > 4 ? 4u : count; }

// Every key is drawn from its own column; those the count leaves out then
// repeat the ones before: two keys are the start and the end, three add the
// middle.
template <class T> void FillKeys(T* keys, uint32_t count) {
    // The order matters, since key 2 copies key 1 after key 1 may have been replaced. From a, b,
    // c, d a count of 1 gives a, a, a, a, a count of 2 gives a, a, a, d, and a count of 3 gives a,
    // b, b, d.
    if (count < 2) keys[3] = keys[0];
    if (count < 3) keys[1] = keys[0];
    if (count < 4) keys[2] = keys[1];
}

void WriteSizeKeys(uint8_t* at, const float* bases, const float* ranges, uint32_t count) {
    uint16_t keys[4];
    // Four values are drawn whatever the count is, so the count does not shift the random numbers
    // that later fields get.
    for (uint32_t k = 0; k < 4; ++k) keys[k] = SizeKey(bases[k] + Drawn(ranges[k]));
    FillKeys(keys, count);
    std::memcpy(at, keys, sizeof keys);
}

// Fills the part that all three record sizes share at the same offsets. The random draws are made
// in a fixed order, so moving a field here changes the look of everything drawn after it.
void WriteHead(PAR_st_EffectEmitter* e, const MATH_st_Vector* pos, const MATH_st_Vector* vel, uint8_t* r) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    Store(r, *pos);
    // The age starts one step below zero, so an advance by the same step brings a new particle to
    // age 0 instead of already one step old.
    Store(r + PAR_k_RecAge, -e->m_fStep);
    Store(r + PAR_k_RecVelocity, *vel);
    // Codes of z, y, x in this byte order.
    for (uint32_t axis = 0; axis < 3; ++axis)
        r[PAR_k_RecAccelCodes + 2 - axis] =
            static_cast<uint8_t>(PAR_fn_lEncodeCode(Drawn(p->m_afAccelVariations[axis]), 30.0f));
    // Decoded by PAR_fn_fEffectRecordLife. Code 133, for example, is 6 steps above the centre and
    // adds about 2.8 s.
    r[PAR_k_RecLifeCode] = static_cast<uint8_t>(PAR_fn_lEncodeCode(Drawn(p->m_fLifetimeVariation), 60.0f));
    // Key times become fractions of 255: the default thirds are stored as 85 and 170.
    r[PAR_k_RecColourTimeA] = UnitByte(p->m_afColourKeyTimes[1]);
    r[PAR_k_RecColourTimeB] = UnitByte(p->m_afColourKeyTimes[2]);
    r[PAR_k_RecTexture] = (p->m_ulFlagsA & PAR_k_FlagARandomTexture)
                              ? static_cast<uint8_t>(uint64_t(MATH_fn_ulNextRandom17()) * 255u / 131071u)
                              : uint8_t(0);
    // Unlike the codes above, this is a plain signed byte around 0. A draw of 1.0 is 4.23 steps,
    // stored as 4 and read back as about 0.94.
    r[PAR_k_RecRadialCode] =
        static_cast<uint8_t>(TruncatedByte(Drawn(p->m_fRadialAccelVariation) * 127.0f / 30.0f));
    // Each colour is held as one 32-bit word so that filling the unused keys copies its four
    // channels together.
    uint32_t colours[4];
    const uint32_t colourCount = ClampedCount(p->m_ucColourKeyCount);
    for (uint32_t k = 0; k < 4; ++k) {
        uint8_t key[4];
        for (uint32_t ch = 0; ch < 4; ++ch)
            key[ch] = UnitByte(p->m_aafColourKeys[ch][k] + Drawn(p->m_aafColourKeys[4 + ch][k]));
        std::memcpy(&colours[k], key, 4);
    }
    FillKeys(colours, colourCount);
    std::memcpy(r + PAR_k_RecColourKeys, colours, sizeof colours);
    WriteSizeKeys(r + PAR_k_RecSizeKeys, p->m_afSizeBases, p->m_afSizeRanges, ClampedCount(p->m_ucSizeKeyCount));
}

// The size keys must already be in the record. Compact points copy them, so both sizes match
// exactly; a second draw would give other values. Otherwise the second set gets its own draws,
// with the same key count as the first.
void WriteSecondSizeKeys(const PAR_st_EffectEmitter* e, uint8_t* r, uint32_t offset) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    if (p->m_ulFlagsA & PAR_k_FlagACompactPoints) {
        std::memcpy(r + offset, r + PAR_k_RecSizeKeys, 8);
        return;
    }
    WriteSizeKeys(r + offset, p->m_afSecondSizeBases, p->m_afSecondSizeRanges, ClampedCount(p->m_ucSizeKeyCount));
}

bool IsOriented(const PAR_st_EffectEmitter* e) {
    return e->m_ucRenderKind == PAR_k_RenderOrientedQuads || (e->m_pstParams->m_ulFlagsB & PAR_k_FlagBOrientedQuads);
}

MATH_st_Vector V(const float* f) { return {f[0], f[1], f[2]}; }
// r.x E0 + r.y E1 + r.z E2.
MATH_st_Vector IntoFrame(const MATH_st_Vector& r, const MATH_st_Vector& e0, const MATH_st_Vector& e1,
                         const MATH_st_Vector& e2) {
    return {r.x * e0.x + r.y * e1.x + r.z * e2.x, r.x * e0.y + r.y * e1.y + r.z * e2.y,
            r.x * e0.z + r.y * e1.z + r.z * e2.z};
}
// Re-expresses a local frame in the basis e0, e1, e2, the offset row included. Each row is fully
// computed before it is stored, so working in place is sound.
void FrameInto(MATH_st_Matrix* m, const MATH_st_Vector& e0, const MATH_st_Vector& e1, const MATH_st_Vector& e2) {
    m->X = IntoFrame(m->X, e0, e1, e2);
    m->Y = IntoFrame(m->Y, e0, e1, e2);
    m->Z = IntoFrame(m->Z, e0, e1, e2);
    m->T = IntoFrame(m->T, e0, e1, e2);
}

// One step for each live record, in a single pass. The stride is the only difference between the
// formats, because just the shared head is touched and the rest of a record is moved along whole.
void Advance(PAR_st_EffectEmitter* e, uint32_t stride) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    uint8_t* buffer = static_cast<uint8_t*>(e->m_pvBuffer);
    if (!p || !buffer) return;
    const float step = e->m_fStep;
    const float base = e->m_fLifetime;
    const MATH_st_Vector wind = e->m_stWind;
    const MATH_st_Vector centre = e->m_stMatrix.T;
    const MATH_st_Vector axis = e->m_stMatrix.Y;
    const bool radial = p->m_ucShapeKind != PAR_k_ShapeBox;
    const bool ring = p->m_ucShapeKind == PAR_k_ShapeRing;
    const bool drag = (e->m_uwFlags & PAR_k_EmitDrag) != 0;
    const bool quadraticDrag = (p->m_ucDragCurve & 0x0F) == 1;
    const bool randomAccel = (e->m_uwFlags & PAR_k_EmitRandomAccel) != 0;
    const MATH_st_Vector unitAxis = NormaliseOr(axis, {0.0f, 1.0f, 0.0f});
    // Index where the next survivor goes. It does not pass the read index, so records still
    // waiting to be read are not overwritten.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < e->m_uwLiveCount; ++i) {
        uint8_t* r = buffer + size_t(i) * stride;
        const float life = base + (static_cast<float>(r[PAR_k_RecLifeCode]) - 127.0f) * kLifeUnit;
        const float age = Load<float>(r + PAR_k_RecAge) + step;
        // An expired record is dropped by simply not copying it down. A particle whose age equals
        // its life stays for this step.
        if (life < age) continue;
        MATH_st_Vector position = Load<MATH_st_Vector>(r);
        MATH_st_Vector velocity = Load<MATH_st_Vector>(r + PAR_k_RecVelocity);
        if (radial) {
            MATH_st_Vector c = centre;
            if (ring) {
                // For a ring the centre slides along the axis to the particle's height, so the
                // push points straight away from the axis. With the centre at the origin, axis (0,
                // 1, 0) and a particle at (3, 4, 0), the centre becomes (0, 4, 0) and the push
                // direction (1, 0, 0).
                const float along = Dot({position.x - centre.x, position.y - centre.y, position.z - centre.z}, unitAxis);
                c = {centre.x + unitAxis.x * along, centre.y + unitAxis.y * along, centre.z + unitAxis.z * along};
            }
            // A particle exactly at the centre has no outward direction and takes the emitter's Y
            // axis.
            const MATH_st_Vector d = NormaliseOr({position.x - c.x, position.y - c.y, position.z - c.z}, axis);
            const float a =
                (static_cast<float>(static_cast<int8_t>(r[PAR_k_RecRadialCode])) * kAccelUnit + p->m_fRadialAccel) * step;
            velocity = {velocity.x + a * d.x, velocity.y + a * d.y, velocity.z + a * d.z};
        }
        // Wind acts as an acceleration: it is scaled by the step and stays in the stored velocity.
        MATH_st_Vector v{velocity.x + wind.x * step, velocity.y + wind.y * step, velocity.z + wind.z * step};
        if (drag) {
            float f = life > 0.0f ? age / life : 1.0f;
            // Makes drag rise early in life and level off: at half the life the factor is 0.75
            // instead of 0.5.
            if (quadraticDrag) f = 1.0f - (f - 1.0f) * (f - 1.0f);
            // Drag pulls the position back and leaves the velocity alone. The cap at 1 means it
            // can cancel this step's move but not reverse it: drag 2 at a factor of 0.25 takes
            // away half the move.
            const float k = std::fmin(p->m_fDrag * f, 1.0f) * step;
            position = {position.x - k * v.x, position.y - k * v.y, position.z - k * v.z};
        }
        // Added after drag, so this step's random acceleration is not damped. The byte at offset 2
        // belongs to x, the reverse of the usual order.
        if (randomAccel) {
            const float* b = p->m_afAccelBases;
            v.x += ((static_cast<float>(r[PAR_k_RecAccelCodes + 2]) - 127.0f) * kAccelUnit + b[0]) * step;
            v.y += ((static_cast<float>(r[PAR_k_RecAccelCodes + 1]) - 127.0f) * kAccelUnit + b[1]) * step;
            v.z += ((static_cast<float>(r[PAR_k_RecAccelCodes + 0]) - 127.0f) * kAccelUnit + b[2]) * step;
        }
        uint8_t* w = buffer + size_t(kept) * stride;
        if (w != r) std::memmove(w, r, stride);
        // The move uses the velocity already updated in this step.
        const MATH_st_Vector moved{position.x + v.x * step, position.y + v.y * step, position.z + v.z * step};
        Store(w, moved);
        Store(w + PAR_k_RecAge, age);
        Store(w + PAR_k_RecVelocity, v);
        ++kept;
    }
    e->m_uwLiveCount = static_cast<uint16_t>(kept);
}

// Works on 96-byte records only and takes age, life and live count as they stand, so it fits after
// the advance of the same step. The four spin keys give a speed for the present age, which is then
// added up into the stored angle.
void AdvanceSpinWith(PAR_st_EffectEmitter* e, bool damped) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    uint8_t* buffer = static_cast<uint8_t*>(e->m_pvBuffer);
    if (!p || !buffer) return;
    const bool quadratic = (p->m_ucDragCurve >> 4) == 1;
    for (uint32_t i = 0; i < e->m_uwLiveCount; ++i) {
        uint8_t* r = buffer + size_t(i) * PAR_k_RecordBytes96;
        const float a = Load<float>(r + PAR_k_RecAge);
        const float life = e->m_fLifetime + (static_cast<float>(r[PAR_k_RecLifeCode]) - 127.0f) * kLifeUnit;
        float k[4], t[4];
        for (uint32_t j = 0; j < 4; ++j) {
            k[j] = p->m_afThirdBases[j] + static_cast<float>(static_cast<int8_t>(r[PAR_k_RecSpinKeys + j])) * kAccelUnit;
            // Key times are scaled to seconds of this particle's own life: a life of 6 s with the
            // default times gives 0, 2, 4 and 6.
            t[j] = life * p->m_afThirdKeyTimes[j];
        }
        // Key spans of no length contribute no slope.
        auto ramp = [&](uint32_t j) {
            const float span = t[j + 1] - t[j];
            return span != 0.0f ? k[j] + (a - t[j]) / span * (k[j + 1] - k[j]) : k[j];
        };
        // Picks the span the age lies in. With those times an age of 3 falls in the middle span
        // and gives the mean of keys 1 and 2.
        float s = a < t[1] ? ramp(0) : a < t[2] ? ramp(1) : ramp(2);
        if (damped) {
            const float d = PAR_fn_fEffectSpinSpeed(p) +
                            static_cast<float>(static_cast<int8_t>(r[PAR_k_RecSpinByte])) * 5.0f / 127.0f;
            float f = life > 0.0f ? a / life : 1.0f;
            if (quadratic) f = 1.0f - (f - 1.0f) * (f - 1.0f);
            // The damping share grows with age and is capped at 1, where the turning stops instead
            // of reversing.
            s *= 1.0f - std::fmin(d * f, 1.0f);
        }
        float angle = Load<float>(r + PAR_k_RecSpinAngle) + s * e->m_fStep;
        // Takes off whole turns and keeps the sign, so 7.0 becomes about 0.717. A steadily growing
        // angle would lose float precision.
        angle -= std::trunc(angle * 0.15915494f) * 6.2831855f;
        Store(r + PAR_k_RecSpinAngle, angle);
    }
}

}  // namespace

float PAR_fn_fEffectRecordLife(const PAR_st_EffectEmitter* e, const uint8_t* r) {
    return e->m_fLifetime + (static_cast<float>(r[PAR_k_RecLifeCode]) - 127.0f) * kLifeUnit;
}

void PAR_fn_vWritePointRecord64(PAR_st_EffectEmitter* e, const MATH_st_Vector* pos, const MATH_st_Vector* vel,
                                uint8_t* r) {
    std::memset(r, 0, PAR_k_RecordBytes64);
    WriteHead(e, pos, vel, r);
}

void PAR_fn_vWritePointRecord80(PAR_st_EffectEmitter* e, const MATH_st_Vector* pos, const MATH_st_Vector* vel,
                                uint8_t* r) {
    // Cleared first so that bytes no writer fills have a known value.
    std::memset(r, 0, PAR_k_RecordBytes80);
    WriteHead(e, pos, vel, r);
    PAR_fn_vWriteSecondSizeKeys80(e, r);
}

void PAR_fn_vWriteQuadRecord96(PAR_st_EffectEmitter* e, const MATH_st_Vector* pos, const MATH_st_Vector* vel,
                               uint8_t* r) {
    std::memset(r, 0, PAR_k_RecordBytes96);
    WriteHead(e, pos, vel, r);
    const bool oriented = IsOriented(e);
    if (oriented) {
        // Starts untwisted: angle 0 and the identity rotation, with the real part last.
        Store(r + PAR_k_RecSpinAngle, 0.0f);
        Store(r + PAR_k_RecRotation, MATH_st_Quaternion{0.0f, 0.0f, 0.0f, 1.0f});
        if (e->m_pstParams->m_ulFlagsA & PAR_k_FlagARandomSpin) {
            float u[4];
            PAR_fn_vNextShapeRandom(u);
            const float a = kPi - 2.0f * kPi * u[3];
            // Kinds 0, 1, 2 and 4 are later drawn from the angle alone. The stored rotation is
            // read only for kinds above 4.
            const uint8_t kind = e->m_pstParams->m_ucOrientationKind;
            if (kind == 0 || kind == 1 || kind == 4) {
                Store(r + PAR_k_RecSpinAngle, a);
                Store(r + PAR_k_RecRotation, MATH_st_Quaternion{0.0f, 1.0f, 0.0f, 0.0f});
            } else if (kind == 2) {
                Store(r + PAR_k_RecSpinAngle, a);
                Store(r + PAR_k_RecRotation, MATH_st_Quaternion{0.0f, 0.0f, 1.0f, 0.0f});
            } else {
                const MATH_st_Vector n = NormaliseOr({2.0f * u[0], 2.0f * u[1], 2.0f * u[2]}, {0.0f, 1.0f, 0.0f});
                const float s = std::sin(a * 0.5f);
                Store(r + PAR_k_RecRotation, MATH_st_Quaternion{n.x * s, n.y * s, n.z * s, std::cos(a * 0.5f)});
            }
        }
    }
    // Has to follow the head, whose size keys it may copy.
    PAR_fn_vWriteSecondSizeKeys96(e, r);
    if (oriented) PAR_fn_vWriteOrientation96(e, r);
}

void PAR_fn_vWriteSecondSizeKeys80(const PAR_st_EffectEmitter* e, uint8_t* r) {
    WriteSecondSizeKeys(e, r, PAR_k_RecSecondSize80);
}
void PAR_fn_vWriteSecondSizeKeys96(const PAR_st_EffectEmitter* e, uint8_t* r) {
    WriteSecondSizeKeys(e, r, PAR_k_RecSecondSize96);
}

// Stores how far this particle's spin keys and damping stray from the shared bases. The bases stay
// in the parameters and are added back when spin advances.
void PAR_fn_vWriteOrientation96(const PAR_st_EffectEmitter* e, uint8_t* r) {
    const PAR_st_EffectParticleParams* p = e->m_pstParams;
    float u[4];
    PAR_fn_vNextShapeRandom(u);
    for (uint32_t i = 0; i < 4; ++i) {
        const float range = p->m_afThirdRanges[i];
        // Maps u from 0 to 1 onto range down to -range, in steps of 30/127. A range of 10 with u =
        // 0.25 gives 5, stored as 21 and read back as about 4.96.
        r[PAR_k_RecSpinKeys + i] = static_cast<uint8_t>(SaturatedByte((range - 2.0f * range * u[i]) * 127.0f / 30.0f));
    }
    // Spin keys past the orientation count repeat the earlier ones, as the
    // colour and size keys do.
    int8_t spin[4];
    std::memcpy(spin, r + PAR_k_RecSpinKeys, 4);
    FillKeys(spin, ClampedCount(p->m_ucOrientationCount));
    std::memcpy(r + PAR_k_RecSpinKeys, spin, 4);
    const float v = PAR_fn_fEffectSpinVariation(p);
    // Uses u[0] again, so the damping offset moves together with that of spin key 0. The step here
    // is 5/127, matching the decode in AdvanceSpinWith.
    r[PAR_k_RecSpinByte] = static_cast<uint8_t>(SaturatedByte((v - 2.0f * v * u[0]) * 127.0f / 5.0f));
}

void PAR_fn_vAdvancePoints64(PAR_st_EffectEmitter* e) { Advance(e, PAR_k_RecordBytes64); }
void PAR_fn_vAdvancePoints80(PAR_st_EffectEmitter* e) { Advance(e, PAR_k_RecordBytes80); }
void PAR_fn_vAdvanceQuads96(PAR_st_EffectEmitter* e) { Advance(e, PAR_k_RecordBytes96); }
void PAR_fn_vAdvanceSpin(PAR_st_EffectEmitter* e) { AdvanceSpinWith(e, true); }
// Follows the same spin keys without the damping by age.
void PAR_fn_vAdvanceSpinStill(PAR_st_EffectEmitter* e) { AdvanceSpinWith(e, false); }

void PAR_fn_vMotionDirection(const uint8_t* r, const PAR_st_EffectEmitter* e, MATH_st_Vector* pstOut) {
    const MATH_st_Vector v = Load<MATH_st_Vector>(r + PAR_k_RecVelocity);
    const float age = Load<float>(r + PAR_k_RecAge);
    const MATH_st_Vector d{v.x + age * PAR_g_afDrawAcceleration[0], v.y + age * PAR_g_afDrawAcceleration[1],
                           v.z + age * PAR_g_afDrawAcceleration[2]};
    const float l2 = Dot(d, d);
    // Below a speed of about 0.001 the direction would be mostly noise, so the emitter's Y axis
    // takes its place.
    if (l2 > 9.9999997e-07f) {
        const float inv = 1.0f / std::sqrt(l2);
        *pstOut = {d.x * inv, d.y * inv, d.z * inv};
    } else {
        *pstOut = e->m_stMatrix.Y;
    }
}

// Scales each row and sets the offset to pP carried through the scaled rows, minus pX. With
// identity rows, scale 2 and both offsets (1, 0, 0) the result is (2, 0, 0) - (1, 0, 0) = (1, 0,
// 0). The rows are copied first, so o and m may be the same matrix.
void PAR_fn_vScaleQuadFrame(MATH_st_Matrix* o, const MATH_st_Matrix* m, const float* s, const float* pP,
                            const float* pX) {
    MATH_st_Vector rows[3] = {m->X, m->Y, m->Z};
    for (uint32_t i = 0; i < 3; ++i) rows[i] = {rows[i].x * s[i], rows[i].y * s[i], rows[i].z * s[i]};
    o->X = rows[0], o->Y = rows[1], o->Z = rows[2];
    o->Xw = o->Yw = o->Zw = 0.0f;
    o->T = {pP[0] * rows[0].x + pP[1] * rows[1].x + pP[2] * rows[2].x - pX[0],
            pP[0] * rows[0].y + pP[1] * rows[1].y + pP[2] * rows[2].y - pX[1],
            pP[0] * rows[0].z + pP[1] * rows[1].z + pP[2] * rows[2].z - pX[2]};
    o->Tw = 1.0f;
}

// The orientation kind decides which axes the quad follows. Only kinds above 4 read the stored
// rotation, and kind 3 ignores the spin angle.
void PAR_fn_vBuildQuadFrame(MATH_st_Matrix* o, const PAR_st_EffectEmitter* e, const uint8_t* r, const float* s) {
    const float angle = Load<float>(r + PAR_k_RecSpinAngle);
    const float half = angle * 0.5f, sh = std::sin(half);
    const MATH_st_Quaternion q{PAR_g_afSpinAxis[0] * sh, PAR_g_afSpinAxis[1] * sh, PAR_g_afSpinAxis[2] * sh,
                               std::cos(half)};
    const float* pP = PAR_g_afOrbitOffset;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const MATH_st_Vector e0 = V(PAR_g_aafCameraBasis[0]), e1 = V(PAR_g_aafCameraBasis[1]),
                         e2 = V(PAR_g_aafCameraBasis[2]);
    const MATH_st_Vector up = PAR_g_stCameraUp;
    MATH_st_Matrix spin;
    MATH_fn_vQuaternionToMatrix(&spin, &q, 1);
    const uint8_t kind = e->m_pstParams->m_ucOrientationKind;
    switch (kind) {
    case 0:
        // Kind 0 spins in local space and is then carried into the camera basis, so it faces the
        // view.
        PAR_fn_vScaleQuadFrame(o, &spin, s, pP, pP);
        FrameInto(o, e0, e1, e2);
        break;
    case 1: {
        // Kind 1 keeps the camera's up vector as one axis and builds the other two around it. The
        // fallback covers a basis vector parallel to up, where the cross product vanishes.
        const MATH_st_Vector v = NormaliseOr(Cross(e1, up), {1.0f, 0.0f, 0.0f});
        const MATH_st_Vector w = Cross(up, v);
        PAR_fn_vScaleQuadFrame(o, &spin, s, pP, pP);
        FrameInto(o, v, w, up);
        break;
    }
    // Kind 2 stays in world axes, with no camera or motion involved.
    case 2: PAR_fn_vScaleQuadFrame(o, &spin, s, pP, pP); break;
    case 3: {
        MATH_st_Vector d;
        PAR_fn_vMotionDirection(r, e, &d);
        const MATH_st_Vector w = NormaliseOr(Cross(d, e1), {1.0f, 0.0f, 0.0f});
        const MATH_st_Vector y = Cross(w, d);
        MATH_st_Matrix m{};
        m.X = d, m.Y = y, m.Z = w;
        // Kind 3 takes its axes from the motion. Passing zero leaves the orbit offset in the
        // result as a real displacement instead of a pivot.
        PAR_fn_vScaleQuadFrame(o, &m, s, pP, zero);
        break;
    }
    case 4: {
        MATH_st_Vector d;
        PAR_fn_vMotionDirection(r, e, &d);
        const float l = std::sqrt(d.x * d.x + d.y * d.y);
        // A vector in the xy plane at right angles to the motion. Motion straight along z has no
        // xy part, so the x axis is used and the division by zero is avoided.
        const MATH_st_Vector h = l > 0.0f ? MATH_st_Vector{d.y / l, -d.x / l, 0.0f} : MATH_st_Vector{1.0f, 0.0f, 0.0f};
        const MATH_st_Vector w = Cross(h, d);
        PAR_fn_vScaleQuadFrame(o, &spin, s, pP, pP);
        FrameInto(o, h, d, w);
        break;
    }
    default: {
        const MATH_st_Quaternion rotation = Load<MATH_st_Quaternion>(r + PAR_k_RecRotation);
        MATH_st_Quaternion turned;
        // Combines the running spin with the rotation stored when the particle was written.
        MATH_fn_vMulQuaternion(&turned, &q, &rotation);
        MATH_st_Matrix m;
        MATH_fn_vQuaternionToMatrix(&m, &turned, 1);
        PAR_fn_vScaleQuadFrame(o, &m, s, pP, pP);
        break;
    }
    }
    const MATH_st_Vector p = Load<MATH_st_Vector>(r);
    // The particle's position goes in last; added earlier, it would have been turned by the frame
    // changes above.
    o->T = {o->T.x + p.x, o->T.y + p.y, o->T.z + p.z};
}
