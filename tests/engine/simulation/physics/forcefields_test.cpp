// Force fields: the weights of each kind, the envelope over the duration
// with and without a curve, the force at a point on a scaled carrier,
// components and their time, the loader (with its curve by key) against
// every damaged record.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/CRV.h"
#include "engine/simulation/physics/detail/PHY_ForceField.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/Kit.h"
#include "tools/physics_writers/PhysicsWriters.h"

namespace {

// Scales the rows of an identity matrix, so each axis gets the length scale. The position is set
// afterwards and is not scaled.
MATH_st_Matrix ffCarrier(float scale, MATH_st_Vector at = {0, 0, 0}) {
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    MATH_fn_vScaleRows(&m, scale, scale, scale);
    m.T = at;
    return m;
}

// Sets no kind: a new record already reads its value as a constant.
CRV_st_Record* ffConstantCurve(float value) {
    CRV_st_Record* c = CRV_fn_pNewRecord();
    c->stValue.fConstant = value;
    return c;
}

// A point-set curve through (0, 0) and (1, 0.8).
CRV_st_Record* ffRampCurve() {
    // The kind is set first, because that is what puts a point set behind pvData for the cast
    // below.
    CRV_st_Record* c = CRV_fn_pNewRecord();
    CRV_fn_vSetKind(&c->stValue, CRV_k_PointSet);
    auto* set = static_cast<CRV_st_PointSet*>(c->stValue.pvData);
    CRV_fn_vPushPoint(set, 0.0f, 0.0f);
    CRV_fn_vPushPoint(set, 1.0f, 0.8f);
    return c;
}

// The value lives inside the record, so what it owns must be freed while the record still exists.
void ffFreeCurve(CRV_st_Record* c) {
    CRV_fn_vFree(&c->stValue);
    MEM_fn_vFree(c);
}

// Checks the weight functions alone, without strength or duration: 1 up to the inner bound, a
// straight fall to 0 at the outer bound, and 0 beyond it.
TEST(ForceFields, RadialConeAndBoxWeights) {
    PHY_st_ForceField* radial = PHY_fn_pstNewRadialField();
    // Full weight up to 2, none from 6 on: at distance 3 the weight is (6 - 3) / (6 - 2) = 0.75,
    // at 5 it is 0.25.
    PHY_fn_vSetRadialField(radial, 2.0f, 6.0f);
    const struct {
        float distance, weight;
    } radii[] = {{0, 1}, {1, 1}, {2, 1}, {3, 0.75f}, {5, 0.25f}, {6, 0}, {9, 0}};
    for (const auto& r : radii) EXPECT_FLOAT_EQ(PHY_fn_fRadialWeight(radial, r.distance), r.weight) << r.distance;

    PHY_st_ForceField* cone = PHY_fn_pstNewConeField();
    // The distances run from 0 to 10 and the angles from 0.5 to 1 rad. At 0.75 rad the weight is
    // (1 - 0.75) / (1 - 0.5) = 0.5. The points lie at distance 3, yet 1 is expected on the axis,
    // so this weight covers the angle only.
    PHY_fn_vSetConeField(cone, 0.0f, 10.0f, 0.5f, 1.0f);
    // The axis has length 2 and the directions length 3, so the angle comes out right only if both
    // lengths are divided out.
    const MATH_st_Vector axis{0, 2, 0};
    const struct {
        float angle, weight;
    } angles[] = {{0, 1}, {0.5f, 1}, {0.75f, 0.5f}, {1.0f, 0}, {2.0f, 0}};
    for (const auto& a : angles) {
        const MATH_st_Vector d{std::sin(a.angle) * 3, std::cos(a.angle) * 3, 0};
        EXPECT_NEAR(PHY_fn_fConeWeight(cone, &d, &axis), a.weight, 1e-5f) << a.angle << " rad";
    }
    // A zero vector has no direction to measure an angle from, and the weight must come out as 0
    // and not as a NaN.
    const MATH_st_Vector none{0, 0, 0}, d{1, 0, 0};
    EXPECT_EQ(PHY_fn_fConeWeight(cone, &d, &none), 0.0f) << "a carrier without an axis";

    // Inner box (1, 1, 1), outer (3, 5, 3): the largest per-axis fraction
    // sets the fall.
    PHY_st_ForceField* box = PHY_fn_pstNewBoxField();
    // At (2.5, 3, 0) x is (2.5 - 1) / (3 - 1) = 0.75 of the way out and y is (3 - 1) / (5 - 1) =
    // 0.5. The larger one counts, so the weight is 1 - 0.75 = 0.25. Signs do not matter, as (-2,
    // 3, 0) shows.
    const MATH_st_Vector inner{1, 1, 1}, outer{3, 5, 3};
    PHY_fn_vSetBoxFieldInner(box, &inner);
    PHY_fn_vSetBoxFieldOuter(box, &outer);
    // The carrier stands at x = 10 and the points are moved by the same amount, so the weight must
    // be taken in the carrier's own space.
    const MATH_st_Matrix carrier = ffCarrier(1.0f, {10, 0, 0});
    const struct {
        MATH_st_Vector local;
        float weight;
    } points[] = {{{0, 0, 0}, 1},       {{1, -1, 1}, 1},       {{2, 0, 0}, 0.5f},  {{-2, 3, 0}, 0.5f},
                  {{2.5f, 3, 0}, 0.25f}, {{0, 5, 0}, 0},      {{0, 5.1f, 0}, 0},  {{3.5f, 0, 0}, 0}};
    for (const auto& p : points) {
        const MATH_st_Vector world{p.local.x + 10, p.local.y, p.local.z};
        EXPECT_NEAR(PHY_fn_fBoxWeight(box, &world, &carrier), p.weight, 1e-5f)
            << p.local.x << ", " << p.local.y << ", " << p.local.z;
    }
    for (PHY_st_ForceField* f : {radial, cone, box}) PHY_fn_vReleaseForceField(f);
}

// One uniform field and one instance go through all the cases; only the curve and the elapsed time
// change between them.
TEST(ForceFields, TheEnvelopeOverTheDuration) {
    CRV_st_Record* constant = ffConstantCurve(0.3f);
    CRV_st_Record* ramp = ffRampCurve();
    struct Case {
        const char* what;
        CRV_st_Record* curve;
        float elapsed;
        float want;
    };
    // Without a curve the envelope is 1 - elapsed / duration, held at 0: 1 of 4 seconds gives
    // 0.75. With a curve it is the curve's value at elapsed / duration: 2 of 4 gives 0.5, where
    // the ramp to 0.8 stands at 0.4. At 9 the ramp keeps its end value, so a curve need not fade
    // to nothing.
    const Case cases[] = {
        {"start, no curve", nullptr, 0.0f, 1.0f},
        {"a quarter, no curve", nullptr, 1.0f, 0.75f},
        {"past the duration, no curve", nullptr, 9.0f, 0.0f},
        {"a constant curve", constant, 1.0f, 0.3f},
        {"past the duration, a constant curve", constant, 9.0f, 0.3f},
        {"half way along a curve", ramp, 2.0f, 0.4f},
        {"past the duration, the curve's final value", ramp, 9.0f, 0.8f},
    };
    PHY_st_ForceField* field = PHY_fn_pstNewUniformField();
    PHY_fn_vSetForceDuration(field, 4.0f);
    PHY_fn_vSetForceStrength(field, 2.0f);
    PHY_st_ForceInstance* c = PHY_fn_pstNewForceInstance(field);
    const MATH_st_Matrix carrier = ffCarrier(1.0f);
    const MATH_st_Vector point{5, 5, 5};
    for (const Case& k : cases) {
        PHY_fn_vSetForceCurve(field, k.curve);
        // Written directly, because PHY_fn_vAdvanceForceTime would stop at the duration of 4 and
        // the cases at 9 could not be reached.
        c->m_fElapsed = k.elapsed;
        EXPECT_NEAR(PHY_fn_fForceEnvelope(c), k.want, 1e-5f) << k.what;
        MATH_st_Vector f;
        PHY_fn_vGetForceAtPoint(c, &point, &carrier, &f);
        // A uniform field pushes along the carrier's y axis, here of length 1, so y is strength
        // times envelope: 2 x 0.4 = 0.8 half way along the ramp.
        EXPECT_NEAR(f.y, 2.0f * k.want, 1e-5f) << k.what;
    }
    // The curves belong to the test. They are taken off the field before it goes and freed below.
    PHY_fn_vSetForceCurve(field, nullptr);
    // The instance holds the only reference to the field, so deleting it frees the field too and
    // no separate release follows.
    PHY_fn_vDeleteForceInstance(c);
    ffFreeCurve(constant);
    ffFreeCurve(ramp);

    // Without a field: no envelope and no force.
    PHY_st_ForceInstance* empty = PHY_fn_pstNewForceInstance(nullptr);
    // An instance may have no field. Both the envelope and the advance of time have to cope with
    // the null pointer.
    EXPECT_EQ(PHY_fn_fForceEnvelope(empty), 0.0f);
    PHY_fn_vAdvanceForceTime(empty, 3.0f);
    EXPECT_EQ(empty->m_fElapsed, 3.0f) << "no duration to stop at";
    PHY_fn_vDeleteForceInstance(empty);
}

// Runs the four kinds through PHY_fn_vFieldForce, which applies strength and weight but no
// envelope, and compares carriers of scale 1 and 2 where the axis length matters.
TEST(ForceFields, ForcesByKindOnAScaledCarrier) {
    PHY_st_ForceField* uniform = PHY_fn_pstNewUniformField();
    PHY_st_ForceField* box = PHY_fn_pstNewBoxField();
    PHY_st_ForceField* radial = PHY_fn_pstNewRadialField();
    PHY_st_ForceField* cone = PHY_fn_pstNewConeField();
    const MATH_st_Vector inner{1, 1, 1}, outer{2, 2, 2};
    PHY_fn_vSetBoxFieldInner(box, &inner);
    PHY_fn_vSetBoxFieldOuter(box, &outer);
    PHY_fn_vSetRadialField(radial, 2.0f, 6.0f);
    PHY_fn_vSetConeField(cone, 2.0f, 6.0f, 0.5f, 1.0f);
    for (PHY_st_ForceField* f : {uniform, box, radial, cone}) PHY_fn_vSetForceStrength(f, 3.0f);
    const MATH_st_Vector centre{0, 0, 0};
    MATH_st_Vector a, b;
    const MATH_st_Matrix one = ffCarrier(1.0f), two = ffCarrier(2.0f);
    // The uniform force is strength times the carrier's y axis as it stands: 3 x 1 and then 3 x 2.
    PHY_fn_vFieldForce(uniform, &centre, &one, &a);
    PHY_fn_vFieldForce(uniform, &centre, &two, &b);
    EXPECT_FLOAT_EQ(a.y, 3.0f);
    EXPECT_FLOAT_EQ(b.y, 6.0f) << "the axis is not normalised";
    // The centre lies within the inner box, where the weight is 1, so the two results could differ
    // only through the axis.
    PHY_fn_vFieldForce(box, &centre, &one, &a);
    PHY_fn_vFieldForce(box, &centre, &two, &b);
    EXPECT_FLOAT_EQ(a.y, 3.0f);
    EXPECT_FLOAT_EQ(b.y, 3.0f) << "the box field normalises its axis";
    // Radial: along d, weight 0.75 at 3; none at the carrier itself.
    const MATH_st_Vector at3{0, 0, 3};
    PHY_fn_vFieldForce(radial, &at3, &one, &a);
    EXPECT_FLOAT_EQ(a.z, 3.0f * 0.75f);
    EXPECT_FLOAT_EQ(a.x, 0.0f);
    // At the carrier's own position there is no direction to push in, so the force is zero
    // although the radial weight there is 1. The same holds for the cone below.
    PHY_fn_vFieldForce(radial, &centre, &one, &a);
    EXPECT_EQ(a.x + a.y + a.z, 0.0f);
    PHY_fn_vFieldForce(cone, &centre, &one, &a);
    EXPECT_EQ(a.x + a.y + a.z, 0.0f);
    // Cone: 0.75 rad off the axis at distance 3: 0.5 x 0.75.
    const MATH_st_Vector off{3 * std::sin(0.75f), 3 * std::cos(0.75f), 0};
    PHY_fn_vFieldForce(cone, &off, &one, &a);
    // The cone multiplies its two weights: distance 3 gives (6 - 3) / (6 - 2) = 0.75 and the angle
    // gives 0.5, so the length is 3 x 0.375 = 1.125. The z component is 0 and can be left out of
    // the root.
    EXPECT_NEAR(std::sqrt(a.x * a.x + a.y * a.y), 3.0f * 0.5f * 0.75f, 1e-4f);
    for (PHY_st_ForceField* f : {uniform, box, radial, cone}) PHY_fn_vReleaseForceField(f);
}

// Follows the reference count of a field through two instances, then the clamped time, then a
// field set up in memory the caller owns.
TEST(ForceFields, ComponentsHoldTheirRecordAndClampTheirTime) {
    PHY_st_ForceField* field = PHY_fn_pstNewRadialField();
    // A new field has no references of its own; each instance made from it adds one.
    EXPECT_EQ(field->m_uwReferenceCount, 0);
    EXPECT_EQ(field->m_alWords[0], -1);
    EXPECT_EQ(field->m_pstCurve, nullptr);
    PHY_fn_vSetForceDuration(field, 2.0f);
    PHY_st_ForceInstance* a = PHY_fn_pstNewForceInstance(field);
    PHY_st_ForceInstance* b = PHY_fn_pstNewForceInstance(field);
    EXPECT_EQ(a->m_ucKind, PHY_k_DynamicsForceField);
    EXPECT_EQ(field->m_uwReferenceCount, 2);
    PHY_fn_vAdvanceForceTime(a, 1.5f);
    EXPECT_EQ(a->m_fElapsed, 1.5f);
    // 1.5 + 1.5 would be 3, past the duration of 2, so the time stops at 2.
    PHY_fn_vAdvanceForceTime(a, 1.5f);
    EXPECT_EQ(a->m_fElapsed, 2.0f) << "held at the duration";
    PHY_fn_vResetForceTime(a);
    EXPECT_EQ(a->m_fElapsed, 0.0f);
    PHY_fn_vDeleteForceInstance(a);
    EXPECT_EQ(field->m_uwReferenceCount, 1);
    PHY_fn_vDeleteForceInstance(b);   // the last reference frees the record (checked by the sanitizer)

    // This field lies on the stack, so it is set up by the Init functions and must not be passed
    // to the release, which frees the record.
    PHY_st_ForceField inPlace;
    PHY_fn_vInitConeField(&inPlace);
    EXPECT_EQ(inPlace.m_ucKind, PHY_k_ForceCone);
    PHY_fn_vSetConeField(&inPlace, 1, 2, 3, 4);
    // Index 2 goes from 3 to 0. Index 6 is one past the six parameters of a box, and after that
    // call the 4 at index 3 must still stand.
    PHY_fn_vClearForceParameter(&inPlace, 2);
    PHY_fn_vClearForceParameter(&inPlace, 6);
    EXPECT_EQ(inPlace.m_afParameters[2], 0.0f);
    EXPECT_EQ(inPlace.m_afParameters[3], 4.0f);
    // Setting the same memory up again drops the cone kind, so a record can be reused in place.
    PHY_fn_vInitForceField(&inPlace);
    EXPECT_EQ(inPlace.m_ucKind, PHY_k_ForceNoKind);
}

// Keeps the curve that ffLoadCurve made last, so that a test can compare it with the field's
// curve, free it, and tell from null that the loader did not run.
void* g_pvFfCurve = nullptr;
void* ffLoadCurve(int32_t, const LOA_st_LoadContext&) { return g_pvFfCurve = ffConstantCurve(0.5f); }

// Writes one field of each kind and a curve to a bigfile, then loads each field by key and
// compares it with what was written.
TEST(ForceFields, TheLoaderReadsEachKindAndRequestsItsCurve) {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(CRV_k_RecordType, ffLoadCurve);
    // Force fields are the dynamics zones of the bigfile.
    LOA_fn_lRegisterLoader(PHY_k_DynamicsZoneType, PHY_fn_pLoadDynamicsZone);
    std::vector<bigbuild::Entry> entries;
    // Only the first key can name the curve: field 0 gets 0xC0, field 2 has no keys, and field 3
    // has 0xC0 in second place, where it must be ignored. Durations and strengths are values that
    // a half holds exactly, so they can be compared with EXPECT_EQ. The body of fields[1] takes 1
    // + 8 + 4 + 8 = 21 bytes.
    const ffwrite::Field fields[] = {
        {0, {7, 8}, 2.0f, 3.0f, {}, {0xC0}},
        {1, {-1, -1}, 1.0f, 1.0f, {2, 6}, {0xFFFFFFFFu}},
        {2, {0, 1}, 1.0f, 1.0f, {2, 6, 0.5f, 1.0f}, {}},
        {3, {0, 0}, 0.5f, 4.0f, {1, 2, 3, 4, 5, 6}, {0xFFFFFFFFu, 0xC0}},
    };
    // Kind, two words, duration and strength as halves, the parameters.
    EXPECT_EQ(ffwrite::forceFieldBody(fields[1]).size(), 1u + 2 * 4 + 2 * 2 + 2 * 4);
    for (uint32_t i = 0; i < 4; ++i) {
        bigbuild::Entry e;
        e.key = 0xF0 + i;
        e.type = PHY_k_DynamicsZoneType;
        e.keys = fields[i].keys;
        e.payload = ffwrite::forceFieldBody(fields[i]);
        entries.push_back(e);
    }
    bigbuild::Entry curve;
    curve.key = 0xC0;
    curve.type = CRV_k_RecordType;
    // One byte is enough, since ffLoadCurve does not read the payload.
    curve.payload = {0};
    entries.push_back(curve);
    const std::string path = ::testing::TempDir() + "kolm-ff-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, entries));
    // Removed as soon as it is open, so that a failed assertion further down leaves no file
    // behind. The loads go on through the open reader.
    std::remove(path.c_str());
    for (uint32_t i = 0; i < 4; ++i) {
        void* loaded = nullptr;
        // The request is given the address of loaded, and the pointer is looked at only after the
        // flush has carried the request out.
        EXPECT_TRUE(LOA_fn_bRequestLoad(0xF0 + i, 0, 0, &loaded));
        LOA_fn_vFlush();
        auto* f = static_cast<PHY_st_ForceField*>(loaded);
        ASSERT_NE(f, nullptr) << "kind " << i;
        // A result of 0 or more is the index of the entry that holds this address, so the loader
        // knows the record.
        EXPECT_GE(BIG_fn_lFindAddress(BIG_g_pstReader, f), 0);
        EXPECT_EQ(f->m_ucKind, fields[i].kind);
        EXPECT_EQ(f->m_uwReferenceCount, 0);
        EXPECT_EQ(f->m_alWords[0], fields[i].words[0]);
        EXPECT_EQ(f->m_alWords[1], fields[i].words[1]);
        EXPECT_EQ(PHY_fn_fGetForceDuration(f), fields[i].duration);
        EXPECT_EQ(PHY_fn_fGetForceStrength(f), fields[i].strength);
        for (size_t p = 0; p < fields[i].parameters.size(); ++p)
            EXPECT_EQ(f->m_afParameters[p], fields[i].parameters[p]) << "kind " << i << ", parameter " << p;
        const bool curved = !fields[i].keys.empty() && fields[i].keys[0] == 0xC0;
        EXPECT_EQ(f->m_pstCurve != nullptr, curved) << "kind " << i;
        if (curved) {
            EXPECT_EQ(f->m_pstCurve, g_pvFfCurve);
        }
        // No instance took a reference, so this one release frees the field. Afterwards f serves
        // only as an address to search for and must not be followed.
        PHY_fn_vReleaseForceField(f);
        EXPECT_LT(BIG_fn_lFindAddress(BIG_g_pstReader, f), 0) << "the loader forgets the released record";
    }
    // Only field 0 asks for the curve, so one curve was made. The test frees it once the field
    // that pointed to it is gone.
    if (g_pvFfCurve) ffFreeCurve(static_cast<CRV_st_Record*>(g_pvFfCurve));
    // Set back to null because the next test takes a null pointer as proof that no curve was
    // loaded.
    g_pvFfCurve = nullptr;
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
}

// The field hands its own loader context (the object it belongs to) to its
// curve's request. A curve key that names no record, or a record of another
// type (here another force field, whose loader would run with that context
// and become the curve), leaves the field without a curve and builds nothing.
TEST(ForceFields, ACurveKeyThatNamesNoCurveLeavesTheFieldWithoutOne) {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(CRV_k_RecordType, ffLoadCurve);
    LOA_fn_lRegisterLoader(PHY_k_DynamicsZoneType, PHY_fn_pLoadDynamicsZone);
    struct Case {
        uint32_t key;
        uint32_t curveKey;
    };
    // Field 0xF0 names 0xF9, which exists but has the wrong type; field 0xF1 names 0xC1, which has
    // no entry. The two fail at different points and must end the same way.
    const Case cases[] = {{0xF0, 0xF9}, {0xF1, 0xC1}};   // another field; a key the bigfile lacks
    std::vector<bigbuild::Entry> entries;
    for (const Case& c : cases) {
        bigbuild::Entry e;
        e.key = c.key;
        e.type = PHY_k_DynamicsZoneType;
        e.keys = {c.curveKey};
        e.payload = ffwrite::forceFieldBody({0, {0, 0}, 1.0f, 1.0f, {}, {}});
        entries.push_back(e);
    }
    bigbuild::Entry other;
    other.key = 0xF9;
    other.type = PHY_k_DynamicsZoneType;
    // The field used as a false curve asks for no curve itself, so it adds no error of its own.
    other.keys = {0xFFFFFFFFu};
    other.payload = ffwrite::forceFieldBody({0, {0, 0}, 2.0f, 1.0f, {}, {}});
    entries.push_back(other);
    const std::string path = ::testing::TempDir() + "kolm-ffk-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, entries));
    std::remove(path.c_str());
    kit::DbgCapture capture;
    // Its address goes along as the request's user value, so the context that the field hands on
    // to its curve's request is not null.
    int32_t owner = 0;   // stands for the object the field belongs to
    for (const Case& c : cases) {
        void* loaded = nullptr;
        EXPECT_TRUE(LOA_fn_bRequestLoad(c.key, 0, reinterpret_cast<uintptr_t>(&owner), &loaded));
        LOA_fn_vFlush();
        auto* f = static_cast<PHY_st_ForceField*>(loaded);
        ASSERT_NE(f, nullptr) << std::hex << c.key;
        EXPECT_EQ(f->m_pstCurve, nullptr) << std::hex << c.key;
        // It fades over its duration as a field without a curve does.
        PHY_st_ForceInstance* instance = PHY_fn_pstNewForceInstance(f);
        // The duration is 1, so a quarter of it leaves 1 - 0.25 = 0.75 of the force.
        instance->m_fElapsed = 0.25f;
        EXPECT_NEAR(PHY_fn_fForceEnvelope(instance), 0.75f, 1e-5f) << std::hex << c.key;
        // The instance holds the only reference, so this frees the loaded field as well.
        PHY_fn_vDeleteForceInstance(instance);
    }
    // Each entry keeps the address of its loaded record, so null here means that the wrong type
    // was turned down before a record was kept.
    EXPECT_EQ(BIG_g_pstReader->m_pstEntries[BIG_fn_lFindKey(BIG_g_pstReader, 0xF9)].m_pvAddress, nullptr)
        << "the field named as a curve is not built";
    EXPECT_TRUE(capture.contains(DBG_k_Error, "not of the type"));
    // ffLoadCurve sets this pointer whenever it runs, so null shows that it was not called for
    // either key.
    EXPECT_EQ(g_pvFfCurve, nullptr);
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
}

// Hands damaged copies of a box record straight to the loader, then the whole record by the same
// way, so that a refusal can be put down to the damage.
TEST(ForceFields, EveryDamagedRecordIsRefused) {
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    LOA_fn_lRegisterLoader(PHY_k_DynamicsZoneType, PHY_fn_poLoadForceField);
    bigbuild::Entry e;
    e.key = 0xF0;
    e.type = PHY_k_DynamicsZoneType;
    e.payload = {0};
    const std::string path = ::testing::TempDir() + "kolm-ffd-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, {e}));
    std::remove(path.c_str());
    const int32_t entry = BIG_fn_lFindKey(BIG_g_pstReader, 0xF0);
    // The box takes six parameters, more than the other kinds in these tests, so its record has
    // the most places to cut short.
    const ffwrite::Field box{3, {1, 2}, 1.0f, 2.0f, {1, 1, 1, 2, 2, 2}, {0xFFFFFFFFu}};
    // The refusals are expected, so their messages are kept out of the test's output. This ends
    // before the whole record is loaded, where an error would be news.
    DBG_fn_vSetErrorsQuiet(true);
    for (const ffwrite::Damaged& d : ffwrite::damagedForceFields(box)) {
        void* f = bigfilekit::loadHandedOver(PHY_fn_poLoadForceField, entry, d.bytes.data(), d.bytes.size());
        EXPECT_EQ(f, nullptr) << d.what;
        // Reached only if a damaged record got through; the release keeps that failure from adding
        // a leak.
        if (f) PHY_fn_vReleaseForceField(static_cast<PHY_st_ForceField*>(f));
    }
    DBG_fn_vSetErrorsQuiet(false);
    const std::vector<uint8_t> good = ffwrite::forceFieldEntry(box);
    auto* f = static_cast<PHY_st_ForceField*>(
        bigfilekit::loadHandedOver(PHY_fn_poLoadForceField, entry, good.data(), good.size()));
    ASSERT_NE(f, nullptr);
    // The last of the six parameters, which shows that the record was read to its end.
    EXPECT_EQ(f->m_afParameters[5], 2.0f);
    PHY_fn_vReleaseForceField(f);
    LOA_fn_vDestroyContext();
    BAS_fn_vFreeScratchArea();
}

}  // namespace
