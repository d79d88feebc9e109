// Dust emitter records: defaults, timed values, the update with its blend,
// wrap and drop, copies, and the stream reader with its versions and damaged
// streams.
#include <gtest/gtest.h>

#include <vector>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/dust/DFX_DustEmitter.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/MATH.h"
#include "tools/effect_writers/EffectWriters.h"
#include "tools/math_writers/MathWriters.h"

namespace {

namespace ew = effectwriters;

// Checks dust emitter records, each holding two timed values that follow a ramp or a curve. An
// update evaluates both at the record's time, mixes them by the blend weight, then advances the
// time and wraps or drops the result past the end. This holder makes a record and frees it with
// its scope; it must not be copied, as both copies would free the same record. The stream tests
// build bytes with the effect writer and read them through ReadDust, while CountDustErrors counts
// reported errors in a global that the damaged-stream test resets for every cut.
struct DustEmitterHolder {
    DFX_st_DustEmitter* p = DFX_fn_pstNewDustEmitter();
    ~DustEmitterHolder() { DFX_fn_vFreeDustEmitter(p); }
    DFX_st_DustEmitter* operator->() const { return p; }
};

int g_iDustErrors = 0;
// Messages on other channels are ignored, so the count covers errors alone.
void CountDustErrors(DBG_en_Channel channel, const char*, void*) {
    if (channel == DBG_k_Error) ++g_iDustErrors;
}

// The count of unread bytes is stored whether or not the read succeeds.
bool ReadDust(DFX_st_DustEmitter* e, const std::vector<uint8_t>& bytes, size_t* left = nullptr) {
    ByteReader r(bytes.data(), bytes.size());
    const bool ok = DFX_fn_bReadDustEmitter(e, r);
    if (left) *left = r.remaining();
    return ok;
}

TEST(DustEmitterDefaults, RampsFromZeroToTenOverTheFirstSecond) {
    DustEmitterHolder e;
    EXPECT_EQ(e->m_ulMode, 0u);
    EXPECT_FLOAT_EQ(e->m_fActiveStart, 0.0f);
    EXPECT_FLOAT_EQ(e->m_fActiveEnd, 10.0f);
    // A negative blend means that none has been drawn yet; the first update replaces it.
    EXPECT_FLOAT_EQ(e->m_fBlend, -1.0f);
    EXPECT_FLOAT_EQ(e->m_fEffectParameter1, 1.047f);
    EXPECT_FLOAT_EQ(e->m_fEffectParameter2, 0.7523f);
    for (DFX_st_TimedValue* v : {&e->m_stValueA, &e->m_stValueB}) {
        EXPECT_EQ(v->m_stCurve.ucKind, CRV_k_Constant);
        EXPECT_FLOAT_EQ(v->m_stCurve.fConstant, 10.0f);
    }
    // A quarter of the way from 0 to 10 gives 2.5. Times outside the ramp are held at its ends: -1
    // gives 0 and 3 gives 10.
    const struct {
        float time, value;
    } cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 2.5f}, {0.5f, 5.0f}, {1.0f, 10.0f}, {3.0f, 10.0f}};
    for (const auto& c : cases) {
        e->m_fTime = c.time;
        EXPECT_FLOAT_EQ(DFX_fn_fEvaluateTimedValue(&e->m_stValueA, e.p), c.value) << "time " << c.time;
        EXPECT_FLOAT_EQ(DFX_fn_fEvaluateTimedValue(&e->m_stValueB, e.p), c.value) << "time " << c.time;
    }
    EXPECT_FLOAT_EQ(DFX_fn_fDustEmitterEnd(e.p), 1.0f);
}

TEST(DustEmitterUpdate, EvaluatesBeforeAdvancingThenWrapsOrDropsPastTheEnd) {
    // Both values share the default ramp, so an even blend leaves the plain ramp value. From 0.9 a
    // step of 0.2 reaches 1.1, past the end at 1: without loop the time stays 1.1 and the value
    // becomes 0, with loop the time becomes 0.1 and the value keeps the 9 taken at 0.9. The last
    // row shows that even a zero step wraps a time already past the end.
    const struct {
        uint8_t loop;
        float time, dt, timeAfter, value;
    } cases[] = {
        {0, 0.0f, 0.5f, 0.5f, 0.0f},   // evaluated at the old time
        {0, 0.5f, 0.25f, 0.75f, 5.0f},
        {0, 0.9f, 0.1f, 1.0f, 9.0f},   // exactly at the end: not past it
        {0, 0.9f, 0.2f, 1.1f, 0.0f},   // past the end without loop: dropped
        {1, 0.9f, 0.2f, 0.1f, 9.0f},   // with loop: wrapped, value kept
        {1, 1.5f, 0.0f, 0.5f, 10.0f},
    };
    for (const auto& c : cases) {
        DustEmitterHolder e;
        e->m_ucLoop = c.loop;
        // A blend that is already set keeps the update from drawing one from the shared random
        // table.
        e->m_fBlend = 0.5f;
        e->m_fTime = c.time;
        DFX_fn_vUpdateDustEmitter(e.p, c.dt);
        EXPECT_NEAR(e->m_fTime, c.timeAfter, 1e-5f) << "loop " << int(c.loop) << " time " << c.time;
        EXPECT_NEAR(e->m_fCurrentValue, c.value, 1e-4f) << "loop " << int(c.loop) << " time " << c.time;
    }
}

TEST(DustEmitterUpdate, BlendsTheTwoValuesWithTheWeight) {
    DustEmitterHolder e;
    e->m_stValueB.m_fValueBefore = 20.0f;  // A gives 0 at time 0, B 20
    for (float blend : {0.0f, 0.25f, 1.0f}) {
        // The previous update moved the time to 0.1, where A would no longer give 0, so each round
        // starts again.
        e->m_fTime = 0.0f;
        e->m_fBlend = blend;
        DFX_fn_vUpdateDustEmitter(e.p, 0.1f);
        // A contributes 0 and B 20 times the weight, so 0.25 gives 5: a weight of 0 is all A, a
        // weight of 1 all B.
        EXPECT_FLOAT_EQ(e->m_fCurrentValue, 20.0f * blend);
    }
}

TEST(DustEmitterUpdate, DrawsTheBlendOnceFromTheSharedTable) {
    // The counter is global and may stand anywhere, so the test plants its values in the two
    // entries due next, wrapping at the end of the table. It holds only if nothing else draws in
    // the meantime.
    const uint32_t at = MATH_g_ulRandomCounter.load();
    const float saved[2] = {MATH_g_afRandom[at % MATH_k_RandomCount], MATH_g_afRandom[(at + 1) % MATH_k_RandomCount]};
    MATH_g_afRandom[at % MATH_k_RandomCount] = 0.375f;
    MATH_g_afRandom[(at + 1) % MATH_k_RandomCount] = 0.875f;
    {
        DustEmitterHolder e;
        DFX_fn_vUpdateDustEmitter(e.p, 0.1f);
        EXPECT_FLOAT_EQ(e->m_fBlend, 0.375f);
        EXPECT_EQ(MATH_g_ulRandomCounter.load(), at + 1);
        DFX_fn_vUpdateDustEmitter(e.p, 0.1f);
        // This step takes the time to 2.2, past the end at 1, and even then no new blend is drawn.
        DFX_fn_vUpdateDustEmitter(e.p, 2.0f);
        EXPECT_FLOAT_EQ(e->m_fBlend, 0.375f) << "a drawn blend stays";
        EXPECT_EQ(MATH_g_ulRandomCounter.load(), at + 1);

        DustEmitterHolder zero;
        zero->m_fBlend = 0.0f;  // 0 counts as drawn
        DFX_fn_vUpdateDustEmitter(zero.p, 0.1f);
        EXPECT_FLOAT_EQ(zero->m_fBlend, 0.0f);
        EXPECT_EQ(MATH_g_ulRandomCounter.load(), at + 1);

        DustEmitterHolder second;
        DFX_fn_vUpdateDustEmitter(second.p, 0.1f);
        EXPECT_FLOAT_EQ(second->m_fBlend, 0.875f) << "the next record takes the next entry";
    }
    // The table entries are put back for later tests; the counter is not, and stays advanced by
    // the draws made here.
    MATH_g_afRandom[at % MATH_k_RandomCount] = saved[0];
    MATH_g_afRandom[(at + 1) % MATH_k_RandomCount] = saved[1];
}

TEST(DustEmitterTimedValue, ARampNotBeforeItsEndEndsATenthAfterItsStart) {
    // An end at or before the start is replaced by the start plus 0.1, so 2.0 with 1.5 or with 2.0
    // both give 2.1, while 1.0 to 3.0 is left alone.
    const struct {
        float start, end, storedEnd;
    } cases[] = {{2.0f, 1.5f, 2.1f}, {2.0f, 2.0f, 2.1f}, {1.0f, 3.0f, 3.0f}};
    for (const auto& c : cases) {
        DustEmitterHolder e;
        e->m_stValueA.m_fRampStart = c.start;
        e->m_stValueA.m_fRampEnd = c.end;
        EXPECT_FLOAT_EQ(DFX_fn_fTimedValueEnd(&e->m_stValueA), c.storedEnd);
        // Asking for the end writes the corrected value into the record, so this call is not a
        // pure read.
        EXPECT_FLOAT_EQ(e->m_stValueA.m_fRampEnd, c.storedEnd);
    }
    // The evaluation corrects the stored end too, and ramps over the new range.
    DustEmitterHolder e;
    e->m_stValueA.m_ulKind = 1;
    e->m_stValueA.m_fRampStart = 2.0f;
    e->m_stValueA.m_fRampEnd = 1.5f;
    e->m_fTime = 2.05f;
    // 2.05 lies halfway between 2.0 and the corrected 2.1, so the ramp gives half of 10. The
    // tolerance is wider because dividing by so short a range magnifies the rounding of the times.
    EXPECT_NEAR(DFX_fn_fEvaluateTimedValue(&e->m_stValueA, e.p), 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(e->m_stValueA.m_fRampEnd, 2.1f);
}

TEST(DustEmitterTimedValue, CurvesNeverEndAndOtherKindsGiveZero) {
    DustEmitterHolder e;
    e->m_stValueA.m_ulKind = 2;
    e->m_stValueA.m_stCurve.fConstant = 7.0f;
    e->m_fTime = 123.0f;
    EXPECT_FLOAT_EQ(DFX_fn_fEvaluateTimedValue(&e->m_stValueA, e.p), 7.0f);
    EXPECT_FLOAT_EQ(DFX_fn_fTimedValueEnd(&e->m_stValueA), DFX_k_NoEnd);
    // The emitter ends at the earlier of its two ends, so a curve without an end leaves it to the
    // default ramp of B.
    EXPECT_FLOAT_EQ(DFX_fn_fDustEmitterEnd(e.p), 1.0f) << "the ramp of B ends first";

    e->m_stValueB.m_ulKind = 2;
    e->m_stValueB.m_stCurve.fConstant = 9.0f;
    e->m_fBlend = 0.5f;
    e->m_fTime = 1000.0f;
    // The even blend of 7 and 9 is 8. With both values on curves there is no end to pass, so the
    // time runs on to 1050.
    DFX_fn_vUpdateDustEmitter(e.p, 50.0f);
    EXPECT_FLOAT_EQ(e->m_fTime, 1050.0f) << "two curves never wrap";
    EXPECT_FLOAT_EQ(e->m_fCurrentValue, 8.0f) << "nor drop to 0";

    // An unknown kind also reports an end of 0, not the endless one that a curve gives.
    for (uint32_t kind : {3u, 255u}) {
        e->m_stValueA.m_ulKind = kind;
        EXPECT_FLOAT_EQ(DFX_fn_fEvaluateTimedValue(&e->m_stValueA, e.p), 0.0f) << kind;
        EXPECT_FLOAT_EQ(DFX_fn_fTimedValueEnd(&e->m_stValueA), 0.0f) << kind;
    }
}

TEST(DustEmitterCopy, CopiesTheDescriptionButNotTheRunningState) {
    DustEmitterHolder src;
    src->m_ulMode = 2;
    src->m_fActiveStart = 1.0f;
    src->m_fActiveEnd = 4.0f;
    src->m_ucLoop = 1;
    src->m_stValueA.m_ulKind = 2;
    // A point set keeps its points in a separate block behind pvData, which a constant curve would
    // not put to the test.
    const std::vector<uint8_t> curve = mathwriters::curveRecordPointSet({{0, 0}, {10, 100}});
    ByteReader r(curve.data(), curve.size());
    CRV_fn_vRead(&src->m_stValueA.m_stCurve, r);
    ASSERT_TRUE(r.ok());
    src->m_stValueB.m_fRampStart = 0.5f;
    src->m_stValueB.m_fValueAfter = 3.0f;
    src->m_fEffectParameter1 = 2.0f;
    src->m_fEffectParameter2 = 3.0f;
    // The fields from here to the owner matrix get values unlike those of a new record, so any
    // that were copied by mistake would show in the checks on dst.
    src->m_fTime = 5.0f;
    src->m_fCurrentValue = 6.0f;
    src->m_fBlend = 0.5f;
    src->m_ulExtra = 9;
    MATH_st_Matrix owner = MATH_g_stIdentityMatrix;
    src->m_pstOwnerMatrix = &owner;

    DustEmitterHolder dst;
    DFX_fn_vCopyDustEmitter(src.p, dst.p);
    EXPECT_EQ(dst->m_ulMode, 2u);
    EXPECT_FLOAT_EQ(dst->m_fActiveStart, 1.0f);
    EXPECT_FLOAT_EQ(dst->m_fActiveEnd, 4.0f);
    EXPECT_EQ(dst->m_ucLoop, 1);
    EXPECT_EQ(dst->m_stValueA.m_ulKind, 2u);
    // The two records are freed separately, so a shared block would be left dangling in one of
    // them.
    EXPECT_NE(dst->m_stValueA.m_stCurve.pvData, src->m_stValueA.m_stCurve.pvData) << "the curve is deep-copied";
    for (float t : {0.0f, 2.5f, 7.0f})
        EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&dst->m_stValueA.m_stCurve, t), CRV_fn_fValueAt(&src->m_stValueA.m_stCurve, t));
    EXPECT_FLOAT_EQ(dst->m_stValueB.m_fRampStart, 0.5f);
    EXPECT_FLOAT_EQ(dst->m_stValueB.m_fValueAfter, 3.0f);
    EXPECT_FLOAT_EQ(dst->m_fEffectParameter1, 2.0f);
    EXPECT_FLOAT_EQ(dst->m_fEffectParameter2, 3.0f);
    EXPECT_FLOAT_EQ(dst->m_fTime, 0.0f);
    EXPECT_FLOAT_EQ(dst->m_fCurrentValue, 0.0f);
    EXPECT_FLOAT_EQ(dst->m_fBlend, -1.0f) << "a fresh destination draws its own blend";
    EXPECT_EQ(dst->m_ulExtra, 0u);
    EXPECT_EQ(dst->m_pstOwnerMatrix, nullptr);

    // Copying back over a record that holds a curve replaces it (no leak).
    DFX_fn_vCopyDustEmitter(dst.p, src.p);
    // A bare timed value has no holder around it: its curve is initialised before the copy
    // replaces it and freed by hand afterwards.
    DFX_st_TimedValue single{};
    CRV_fn_vInitValue(&single.m_stCurve);
    DFX_fn_vCopyTimedValue(&src->m_stValueA, &single);
    EXPECT_EQ(single.m_ulKind, 2u);
    EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&single.m_stCurve, 5.0f), CRV_fn_fValueAt(&src->m_stValueA.m_stCurve, 5.0f));
    CRV_fn_vFree(&single.m_stCurve);
}

TEST(DustEmitterStream, TheFirstByteGivesTheVersionOrTheMode) {
    // Version 0 has no version byte, so its stream opens with the mode, here 0 to 2. Later
    // versions open with the version plus 2, so version 1 writes 3 and version 5 writes 7, and the
    // mode follows on its own, which lets it be as large as 200. They also carry an extra word of
    // 4 bytes.
    const struct {
        uint32_t version;
        uint8_t mode;
        size_t extraBytes;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 4}, {1, 5, 4}, {5, 200, 4}};
    for (const auto& c : cases) {
        ew::DustEmitter d;
        d.version = c.version;
        d.mode = c.mode;
        d.activeStart = 0.5f;
        d.activeEnd = 3.0f;
        d.loop = 1;
        d.a.kind = 2;
        d.a.curve = mathwriters::curveRecordConstant(4.0f);
        d.a.rampStart = 0.25f;
        d.b.valueAfter = 6.0f;
        d.extra = 0xABCD;
        const std::vector<uint8_t> bytes = ew::dustEmitterBytes(d);
        EXPECT_EQ(bytes[0], c.version ? c.version + 2 : c.mode);

        DustEmitterHolder e;
        // Time and blend get values that differ from the defaults before the read, so the checks
        // below can tell untouched from reset.
        e->m_fTime = 0.75f;
        e->m_fBlend = 0.5f;
        size_t left = 99;
        ASSERT_TRUE(ReadDust(e.p, bytes, &left)) << "version " << c.version;
        EXPECT_EQ(left, 0u) << "the stream is consumed exactly";
        EXPECT_EQ(e->m_ulMode, c.mode);
        EXPECT_FLOAT_EQ(e->m_fActiveStart, 0.5f);
        EXPECT_FLOAT_EQ(e->m_fActiveEnd, 3.0f);
        EXPECT_EQ(e->m_ucLoop, 1);
        EXPECT_EQ(e->m_stValueA.m_ulKind, 2u);
        EXPECT_FLOAT_EQ(e->m_stValueA.m_stCurve.fConstant, 4.0f);
        EXPECT_FLOAT_EQ(e->m_stValueA.m_fRampStart, 0.25f);
        EXPECT_FLOAT_EQ(e->m_stValueB.m_fValueAfter, 6.0f);
        // The writer is given the extra value in every case, but a version 0 stream has no place
        // for it and the field stays 0.
        EXPECT_EQ(e->m_ulExtra, c.extraBytes ? 0xABCDu : 0u);
        EXPECT_FLOAT_EQ(e->m_fTime, 0.75f) << "running state is not part of the stream";
        EXPECT_FLOAT_EQ(e->m_fBlend, 0.5f);
        EXPECT_FLOAT_EQ(e->m_fEffectParameter1, 1.047f);
    }
}

TEST(DustEmitterStream, OnlyALoopByteOfOneLoops) {
    for (uint8_t loopByte : {0, 1, 2, 255}) {
        ew::DustEmitter d;
        d.loop = loopByte;
        DustEmitterHolder e;
        ASSERT_TRUE(ReadDust(e.p, ew::dustEmitterBytes(d)));
        // The byte is compared with 1, not tested for being non-zero, so 2 and 255 mean no loop.
        EXPECT_EQ(e->m_ucLoop, loopByte == 1 ? 1 : 0) << int(loopByte);
    }
}

TEST(DustEmitterStream, DamagedStreamsAreRefusedAndLeaveTheDefaults) {
    // Every cut below reports at least one error, so errors are made quiet and counted by a sink
    // of the test's own. Both settings are global and are put back at the end.
    DBG_fn_vSetErrorsQuiet(true);
    DBG_tdpfn_Sink previous = DBG_fn_pSetSink(CountDustErrors, nullptr);
    ew::DustEmitter d;
    // Mode, loop, kind and both curves are chosen to differ from the defaults, so a field left
    // over from a partial read would be noticed.
    d.version = 1;
    d.mode = 3;
    d.loop = 1;
    d.a.kind = 2;
    d.a.curve = mathwriters::curveRecordPointSet({{0, 1}, {2, 3}, {4, 5}});
    d.b.curve = mathwriters::curveRecordWaveform({1, 0.0f, 0.5f, 2.0f, 1.0f});
    const std::vector<uint8_t> whole = ew::dustEmitterBytes(d);
    // Every cut, including one inside each curve and one before the extra word.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        DustEmitterHolder e;
        g_iDustErrors = 0;
        EXPECT_FALSE(ReadDust(e.p, cut)) << n << " of " << whole.size();
        EXPECT_GE(g_iDustErrors, 1) << "reported";
        EXPECT_EQ(e->m_ulMode, 0u);
        EXPECT_EQ(e->m_ucLoop, 0);
        EXPECT_EQ(e->m_stValueA.m_ulKind, 0u);
        EXPECT_EQ(e->m_stValueA.m_stCurve.ucKind, CRV_k_Constant);
        EXPECT_FLOAT_EQ(e->m_stValueA.m_stCurve.fConstant, 10.0f);
        EXPECT_EQ(e->m_stValueB.m_stCurve.ucKind, CRV_k_Constant);
    }
    // A curve of an unknown kind.
    ew::DustEmitter bad;
    ByteWriter badCurve;
    // The curve consists of nothing but a kind word of 9, which the reader must refuse. Value B
    // then still has its default constant of 10.
    badCurve.u32(9);
    bad.b.curve = badCurve.take();
    DustEmitterHolder e;
    EXPECT_FALSE(ReadDust(e.p, ew::dustEmitterBytes(bad)));
    EXPECT_FLOAT_EQ(e->m_stValueB.m_stCurve.fConstant, 10.0f);
    DBG_fn_pSetSink(previous, nullptr);
    DBG_fn_vSetErrorsQuiet(false);
}

}  // namespace
