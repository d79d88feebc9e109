/*
 * Stores force-field definitions and works out the force that one of them exerts at a world point.
 * A definition is either built by a constructor and setters or parsed from a stored record; an
 * instance adds elapsed time and one counted reference to it. Evaluation takes the time envelope
 * first, then multiplies it with the kind's spatial weight and the strength, using the carrier
 * matrix for position and axis. Definitions borrow their curve and never release it. Relocation
 * goes from instance to field to curve, and each slot may hold a small key instead of a pointer.
 */
#include "engine/simulation/physics/detail/PHY_ForceField.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/CRV.h"
#include "engine/simulation/physics/detail/PHY_Half.h"

namespace {

// The reference count starts at zero: a new field belongs to nobody until
// PHY_fn_pstNewForceInstance counts itself in.
PHY_st_ForceField* pffNew(uint8_t kind) {
    auto* f = static_cast<PHY_st_ForceField*>(MEM_fn_pvAlloc(sizeof(PHY_st_ForceField)));
    PHY_fn_vInitForceField(f);
    f->m_ucKind = kind;
    return f;
}

// Parameter count of each kind's stored form.
uint32_t pffParameterCount(uint8_t kind) {
    // The counts match the slots the setters fill: two radii, two radii with two angles, or two
    // triples of half extents. A uniform field has none and falls to the default.
    switch (kind) {
        case PHY_k_ForceRadial: return 2;
        case PHY_k_ForceCone: return 4;
        case PHY_k_ForceBox: return 6;
        default: return 0;
    }
}

// The body after the key list; the reader is left failed on a short body.
PHY_st_ForceField* pffRead(ByteReader& in) {
    // The kind comes first because it decides how many floats follow, so it has to be known good
    // before the rest is read.
    const uint8_t kind = in.u8();
    if (!in.ok()) {
        DBG_fn_vError("PHY: a force-field record has no body\n");
        return nullptr;
    }
    if (kind > PHY_k_ForceBox) {
        DBG_fn_vError("PHY: a force-field record has the unknown kind %u\n", unsigned(kind));
        return nullptr;
    }
    // Each declarator is complete before the next one starts, so w0 gets the first word and w1 the
    // second. The same reads written as arguments of one call would have no fixed order.
    const int32_t w0 = in.i32(), w1 = in.i32();
    // Duration and strength are stored as the record keeps them: halves.
    const uint16_t duration = in.u16(), strength = in.u16();
    // Slots the kind does not store stay zero, and the full array is copied into the field later.
    float parameters[6] = {};
    for (uint32_t i = 0; i < pffParameterCount(kind); ++i) parameters[i] = in.f32();
    // One test covers all the reads above. Nothing has been allocated yet, so a short record
    // leaves nothing to free.
    if (!in.ok()) {
        DBG_fn_vError("PHY: a force-field record runs past its entry\n");
        return nullptr;
    }
    PHY_st_ForceField* f = pffNew(kind);
    PHY_fn_vSetForceWords(f, w0, w1);
    f->m_uwDurationHalf = duration;
    f->m_uwStrengthHalf = strength;
    std::memcpy(f->m_afParameters, parameters, sizeof(parameters));
    return f;
}

float pffLength(const MATH_st_Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

// ---- Records ----------------------------------------------------------------------------------------------
void PHY_fn_vInitForceField(PHY_st_ForceField* f) {
    // This wipes the reference count and the curve pointer too, so it must not run on a field that
    // an instance still holds.
    std::memset(static_cast<void*>(f), 0, sizeof(*f));
    f->m_ucKind = PHY_k_ForceNoKind;
    f->m_alWords[0] = f->m_alWords[1] = -1;
    f->m_uwDurationHalf = f->m_uwStrengthHalf = PHY_fn_uwFloatToHalf(0.0f);
}

PHY_st_ForceField* PHY_fn_pstNewUniformField() { return pffNew(PHY_k_ForceUniform); }
PHY_st_ForceField* PHY_fn_pstNewRadialField() { return pffNew(PHY_k_ForceRadial); }
PHY_st_ForceField* PHY_fn_pstNewConeField() { return pffNew(PHY_k_ForceCone); }
PHY_st_ForceField* PHY_fn_pstNewBoxField() { return pffNew(PHY_k_ForceBox); }
// The Init forms work on storage the caller already has. PHY_fn_vReleaseForceField ends in
// MEM_fn_vFree, so it suits such a field only if the storage came from that allocator.
void PHY_fn_vInitUniformField(PHY_st_ForceField* f) { PHY_fn_vInitForceField(f); f->m_ucKind = PHY_k_ForceUniform; }
void PHY_fn_vInitRadialField(PHY_st_ForceField* f) { PHY_fn_vInitForceField(f); f->m_ucKind = PHY_k_ForceRadial; }
void PHY_fn_vInitConeField(PHY_st_ForceField* f) { PHY_fn_vInitForceField(f); f->m_ucKind = PHY_k_ForceCone; }
void PHY_fn_vInitBoxField(PHY_st_ForceField* f) { PHY_fn_vInitForceField(f); f->m_ucKind = PHY_k_ForceBox; }

void PHY_fn_vReleaseForceField(PHY_st_ForceField* f) {
    if (!f) return;
    // A count of 2 drops to 1 and the field stays; a count of 1 drops to 0 and it is freed. A
    // count already at 0, a field no instance ever took, is freed without being decremented, which
    // would wrap it.
    if (f->m_uwReferenceCount > 0 && --f->m_uwReferenceCount > 0) return;
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(f, BIG_g_pstReader);
    MEM_fn_vFree(f);
}

void PHY_fn_vSetForceKind(PHY_st_ForceField* f, uint8_t kind) { f->m_ucKind = kind; }
// The value is rounded to a half float, so a strength of 0.1 reads back as about 0.09998.
void PHY_fn_vSetForceStrength(PHY_st_ForceField* f, float s) { f->m_uwStrengthHalf = PHY_fn_uwFloatToHalf(s); }
// From 65520 upwards the half becomes infinity. The envelope then divides by infinity, gets 0 and
// stays at its starting value, so the field does not fade.
void PHY_fn_vSetForceDuration(PHY_st_ForceField* f, float d) { f->m_uwDurationHalf = PHY_fn_uwFloatToHalf(d); }
// The pointer is kept without a reference, so the curve has to outlive the field or be replaced
// here first.
void PHY_fn_vSetForceCurve(PHY_st_ForceField* f, CRV_st_Record* curve) { f->m_pstCurve = curve; }
void PHY_fn_vSetForceWords(PHY_st_ForceField* f, int32_t w0, int32_t w1) {
    f->m_alWords[0] = w0;
    f->m_alWords[1] = w1;
}
float PHY_fn_fGetForceStrength(const PHY_st_ForceField* f) { return PHY_fn_fHalfToFloat(f->m_uwStrengthHalf); }
float PHY_fn_fGetForceDuration(const PHY_st_ForceField* f) { return PHY_fn_fHalfToFloat(f->m_uwDurationHalf); }
CRV_st_Record* PHY_fn_pGetForceCurve(const PHY_st_ForceField* f) { return f->m_pstCurve; }

void PHY_fn_vSetRadialField(PHY_st_ForceField* f, float inner, float outer) {
    f->m_afParameters[0] = inner;
    f->m_afParameters[1] = outer;
}
// Both angles are in radians and measured from the axis, because PHY_fn_fConeWeight compares them
// with the result of acos.
void PHY_fn_vSetConeField(PHY_st_ForceField* f, float innerRadius, float outerRadius, float innerAngle,
                          float outerAngle) {
    f->m_afParameters[0] = innerRadius;
    f->m_afParameters[1] = outerRadius;
    f->m_afParameters[2] = innerAngle;
    f->m_afParameters[3] = outerAngle;
}
// These are half extents: PHY_fn_fBoxWeight compares them with absolute local coordinates.
void PHY_fn_vSetBoxFieldInner(PHY_st_ForceField* f, const MATH_st_Vector* h) {
    f->m_afParameters[0] = h->x;
    f->m_afParameters[1] = h->y;
    f->m_afParameters[2] = h->z;
}
void PHY_fn_vSetBoxFieldOuter(PHY_st_ForceField* f, const MATH_st_Vector* h) {
    f->m_afParameters[3] = h->x;
    f->m_afParameters[4] = h->y;
    f->m_afParameters[5] = h->z;
}
void PHY_fn_vClearForceParameter(PHY_st_ForceField* f, uint32_t index) {
    if (index < 6) f->m_afParameters[index] = 0.0f;
}

// ---- Components -------------------------------------------------------------------------------------------
PHY_st_ForceInstance* PHY_fn_pstNewForceInstance(PHY_st_ForceField* field) {
    auto* c = static_cast<PHY_st_ForceInstance*>(MEM_fn_pvAlloc(sizeof(PHY_st_ForceInstance)));
    std::memset(static_cast<void*>(c), 0, sizeof(*c));
    c->m_ucKind = PHY_k_DynamicsForceField;
    c->m_fElapsed = 0.0f;
    c->m_pstField = field;
    // PHY_fn_vDeleteForceInstance gives this reference back.
    if (field) ++field->m_uwReferenceCount;
    return c;
}

void PHY_fn_vDeleteForceInstance(PHY_st_ForceInstance* c) {
    if (!c) return;
    PHY_fn_vReleaseForceField(c->m_pstField);
    MEM_fn_vFree(c);
}

void PHY_fn_vResetForceTime(PHY_st_ForceInstance* c) { c->m_fElapsed = 0.0f; }

void PHY_fn_vAdvanceForceTime(PHY_st_ForceInstance* c, float frameTime) {
    c->m_fElapsed += frameTime;
    // Time stops at the duration: with 2 seconds, 1.9 plus a frame of 0.2 gives 2.0. Without a
    // field there is no cap.
    if (c->m_pstField) c->m_fElapsed = std::min(c->m_fElapsed, PHY_fn_fGetForceDuration(c->m_pstField));
}

// ---- Evaluation -------------------------------------------------------------------------------------------
float PHY_fn_fForceEnvelope(const PHY_st_ForceInstance* c) {
    const PHY_st_ForceField* f = c->m_pstField;
    if (!f) return 0.0f;
    const float d = PHY_fn_fGetForceDuration(f), e = c->m_fElapsed;
    const CRV_st_Record* curve = f->m_pstCurve;
    // Testing the end first also keeps a zero duration out of the division below. After the end a
    // curve holds its last value, while a field without one gives nothing.
    if (e >= d) return curve ? CRV_fn_fValueAt(&curve->stValue, 1.0f) : 0.0f;
    const float t = e / d;
    // Without a curve the fade is linear: 0.5 of 2 seconds gives t = 0.25 and a weight of 0.75.
    return curve ? CRV_fn_fValueAt(&curve->stValue, t) : 1.0f - t;
}

void PHY_fn_vGetForceAtPoint(const PHY_st_ForceInstance* c, const MATH_st_Vector* point, const MATH_st_Matrix* carrier,
                             MATH_st_Vector* out) {
    *out = {0.0f, 0.0f, 0.0f};
    const float w = PHY_fn_fForceEnvelope(c);
    // Written as a negated comparison so that NaN is refused as well; a curve value below zero
    // also yields no force.
    if (!c->m_pstField || !(w > 0.0f)) return;
    PHY_fn_vFieldForce(c->m_pstField, point, carrier, out);
    *out = {out->x * w, out->y * w, out->z * w};
}

float PHY_fn_fRadialWeight(const PHY_st_ForceField* f, float distance) {
    const float inner = f->m_afParameters[0], outer = f->m_afParameters[1];
    const float d2 = distance * distance;
    // With equal radii one of these two tests takes every distance, so the division is not reached
    // with a zero divisor. For radii 2 and 6, a distance of 3 gives (6 - 3) / 4 = 0.75.
    if (d2 >= outer * outer) return 0.0f;
    if (d2 <= inner * inner) return 1.0f;
    return (outer - distance) / (outer - inner);
}

float PHY_fn_fConeWeight(const PHY_st_ForceField* f, const MATH_st_Vector* d, const MATH_st_Vector* axis) {
    const float lengths = pffLength(*d) * pffLength(*axis);
    if (!(lengths > 0.0f)) return 0.0f;   // no direction to measure against
    // Rounding can push the quotient just past 1, where acos would return NaN.
    const float cosine = std::clamp((d->x * axis->x + d->y * axis->y + d->z * axis->z) / lengths, -1.0f, 1.0f);
    const float a = std::acos(cosine);
    const float inner = f->m_afParameters[2], outer = f->m_afParameters[3];
    if (a >= outer) return 0.0f;
    if (a <= inner) return 1.0f;
    return (outer - a) / (outer - inner);
}

float PHY_fn_fBoxWeight(const PHY_st_ForceField* f, const MATH_st_Vector* point, const MATH_st_Matrix* carrier) {
    MATH_st_Matrix inverse;
    // The point is taken into the carrier's space, where the box is centred on the origin and
    // aligned with the axes.
    MATH_fn_vInvertMatrix(&inverse, carrier);
    MATH_st_Vector local;
    MATH_fn_vTransformPoint(&local, &inverse, point);
    const float l[3] = {std::fabs(local.x), std::fabs(local.y), std::fabs(local.z)};
    float fraction = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float inner = f->m_afParameters[i], outer = f->m_afParameters[3 + i];
        if (!(l[i] <= outer) && l[i] > inner) return 0.0f;   // outside the outer box
        if (l[i] <= inner) continue;
        // The axis furthest through its falloff decides. With inner (1, 1, 1), outer (3, 3, 2) and
        // local (2, 0, 1.75), the fractions are 0.5, none and 0.75, so the weight is 0.25.
        fraction = std::max(fraction, std::clamp((l[i] - inner) / (outer - inner), 0.0f, 1.0f));
    }
    return 1.0f - fraction;
}

void PHY_fn_vFieldForce(const PHY_st_ForceField* f, const MATH_st_Vector* point, const MATH_st_Matrix* carrier,
                        MATH_st_Vector* out) {
    *out = {0.0f, 0.0f, 0.0f};
    const float s = PHY_fn_fGetForceStrength(f);
    const MATH_st_Vector a = carrier->Y;
    const MATH_st_Vector d{point->x - carrier->T.x, point->y - carrier->T.y, point->z - carrier->T.z};
    const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    switch (f->m_ucKind) {
        // The axis is used at its own length here, so a longer Y row gives a stronger push; the
        // box case divides that length out.
        case PHY_k_ForceUniform:
            *out = {s * a.x, s * a.y, s * a.z};
            break;
        case PHY_k_ForceRadial:
        case PHY_k_ForceCone: {
            // Within about 0.001 of the centre there is no usable direction, and the division by
            // length would blow up.
            if (d2 <= 0.000001f) break;
            const float length = std::sqrt(d2);
            float w = PHY_fn_fRadialWeight(f, length);
            if (f->m_ucKind == PHY_k_ForceCone) w *= PHY_fn_fConeWeight(f, &d, &a);
            // Dividing by length makes d a unit direction, away from the carrier for positive
            // strength. With s = 10, w = 0.75 and d = (0, 3, 0), k is 2.5 and the force (0, 7.5,
            // 0).
            const float k = s * w / length;
            *out = {k * d.x, k * d.y, k * d.z};
            break;
        }
        case PHY_k_ForceBox: {
            const float length = pffLength(a);
            if (!(length > 0.0f)) break;
            const float k = s * PHY_fn_fBoxWeight(f, point, carrier) / length;
            *out = {k * a.x, k * a.y, k * a.z};
            break;
        }
        default:
            break;
    }
}

// ---- Loading and relocation -------------------------------------------------------------------------------
PHY_st_ForceField* PHY_fn_pstReadForceField(const void* body, uint32_t size) {
    // A null body is given size 0, so the first read fails and the caller gets null.
    ByteReader in(body, body ? size : 0);
    return pffRead(in);
}

void* PHY_fn_pLoadDynamicsZone(int32_t entry, const LOA_st_LoadContext& roContext) {
    LOA_cl_Record record = LOA_fn_oOpenRecord(entry, PHY_k_DynamicsZoneType, "PHY: force field", LOA_k_RecordView);
    if (!record.ok()) {
        if (record.empty()) DBG_fn_vError("PHY: force-field entry %d has no data\n", int(entry));
        return nullptr;
    }
    // Only the first key is used; a record without keys counts as having no curve.
    const uint32_t curveKey = record.keyCount() ? record.keys().u32() : 0;
    ByteReader& in = record.data();
    PHY_st_ForceField* f = pffRead(in);
    if (!f) return nullptr;
    // The field does not own its curve (nothing releases it), so the
    // request takes no reference: one taken here would never be given back.
    // It hands on the field's own context, which only the curve loader may
    // get: a key of another type leaves the field without a curve.
    if (curveKey != 0 && curveKey != 0xFFFFFFFFu &&
        !LOA_fn_bRequestLoadAs(curveKey, CRV_k_RecordType, 0, roContext.word(),
                               reinterpret_cast<void**>(&f->m_pstCurve)))
        f->m_pstCurve = nullptr;
    return f;
}

void* PHY_fn_poLoadForceField(int32_t entry, const LOA_st_LoadContext& roContext) {
    return PHY_fn_pLoadDynamicsZone(entry, roContext);
}

void PHY_fn_vRelocateForceRef(PHY_st_ForceField** field) {
    if (reinterpret_cast<uintptr_t>(*field) <= MEM_k_SmallHandleLimit) return;   // a key, not a record
    // The slot is corrected before it is read, and this happens even when the field itself is not
    // followed below.
    MEM_fn_vRelocate(*field);
    PHY_st_ForceField* f = *field;
    if (!MEM_fn_bShouldFollow(f) || !MEM_fn_bBeginRelocation(f)) return;
    if (reinterpret_cast<uintptr_t>(f->m_pstCurve) > MEM_k_SmallHandleLimit) CRV_fn_vRelocateRecordPointer(&f->m_pstCurve);
}

void PHY_fn_vRelocateForceInstance(PHY_st_ForceInstance* c) {
    if (!c || !MEM_fn_bBeginRelocation(c)) return;
    PHY_fn_vRelocateForceRef(&c->m_pstField);
}
