/*
 * Tests curve values of five kinds (constant, waveform, point set, key curve and keyed track) and
 * the records that wrap them. Values are set up in memory or decoded from bytes produced by the
 * math writers, then evaluated at chosen positions and compared with results worked out by hand. A
 * value that owns its data must be freed, and a copy has to stay valid after its source is gone.
 * The record tests add reference counting, and feed in cut or patched payloads that must be
 * refused with an error message.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/detail/CRV_Value.h"
#include "tests/kit/Kit.h"
#include "tools/math_writers/MathWriters.h"

namespace mw = mathwriters;

namespace {

// The value is initialised first because reading replaces what is already there. It is returned as
// a plain struct, so the caller takes over the data behind pvData and has to free it. ok, if
// given, tells whether the reader had enough bytes.
CRV_st_Value readValue(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
    CRV_st_Value v;
    CRV_fn_vInitValue(&v);
    ByteReader r(bytes.data(), bytes.size());
    CRV_fn_vRead(&v, r);
    if (ok) *ok = r.ok();
    return v;
}

// A record whose payload is cut, or whose words are patched.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t n) {
    // bytes is a copy, so the full payload stays intact for the next cut.
    bytes.resize(n);
    return bytes;
}

}  // namespace

TEST(CurveValue, Waveforms) {
    // The saws use the signed fractional part d of t: 1.75 gives d = 0.75 and 10 + 2 * 0.75 =
    // 11.5, while -0.25 gives 10 - 0.5 = 9.5. The falling saw uses 1 - d. The square is high in
    // the first half of the period, and 0.5 itself already belongs to the low half. Shapes 5 and 6
    // multiply three sines, at 1, 2 and 5 times the base angle and at 1, 2 and 10 times.
    struct Case {
        const char* what;
        uint32_t shape;
        float t;
        float want;
    } cases[] = {
        // offset 10, amplitude 2, frequency 1, phase 0: d = t.
        {"triangle at 0.25", 1, 0.25f, 10.0f},
        {"triangle at 0.5", 1, 0.5f, 12.0f},
        {"triangle at 0", 1, 0.0f, 8.0f},
        {"square at 0.5", 2, 0.5f, 8.0f},
        {"square at 0.25", 2, 0.25f, 12.0f},
        {"rising saw at -0.25 (d keeps the sign)", 3, -0.25f, 9.5f},
        {"rising saw at 1.75", 3, 1.75f, 11.5f},
        {"falling saw at 0.25", 4, 0.25f, 11.5f},
        {"sine at 0.25", 0, 0.25f, 12.0f},
        {"shape 5 at 0.125", 5, 0.125f, 10.0f + 2.0f * std::sin(0.785398f) * std::sin(1.570796f) * std::sin(3.926991f)},
        {"shape 6 at 0.3", 6, 0.3f, 10.0f + 2.0f * std::sin(1.884956f) * std::sin(3.769911f) * std::sin(18.849556f)},
        {"shape 7: the offset alone", 7, 0.3f, 10.0f},
    };
    for (const Case& c : cases) {
        // The fields are shape, phase, offset, amplitude and frequency, in that order.
        CRV_st_Waveform w = {c.shape, 0.0f, 10.0f, 2.0f, 1.0f};
        EXPECT_NEAR(CRV_fn_fEvaluateWaveform(&w, c.t), c.want, 2e-5f) << c.what;
    }
}

TEST(CurveValue, PointSets) {
    CRV_st_Value v;
    CRV_fn_vInitValue(&v);
    CRV_fn_vSetKind(&v, CRV_k_PointSet);
    // Setting the kind has already allocated an empty set, so points can be pushed at once.
    auto* set = static_cast<CRV_st_PointSet*>(v.pvData);
    EXPECT_EQ(CRV_fn_fEvaluate(&v, 3.0f), 0.0f) << "empty";
    CRV_fn_vPushPoint(set, 0, 0);
    CRV_fn_vPushPoint(set, 10, 100);
    struct Case {
        float x, y;
    } cases[] = {{5, 50}, {-3, 0}, {20, 100}, {0, 0}, {10, 100}, {2.5f, 25}};
    // Between two points the result is linear: x = 2.5 gives 2.5 / 10 * 100 = 25. Outside them the
    // nearest end holds, so -3 gives 0 and 20 gives 100.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&v, c.x), c.y) << c.x;
    EXPECT_EQ(set->stPoints.m_ulCapacity % 2, 0u) << "capacity rounded to an even count";
    CRV_fn_vFree(&v);
}

TEST(CurveValue, KindsCopyAndRelease) {
    CRV_st_Value v;
    CRV_fn_vInitValue(&v);
    EXPECT_EQ(v.ucKind, CRV_k_Constant);
    EXPECT_EQ(v.ucOwns, 1);
    v.fConstant = 4.5f;
    // CRV_fn_fEvaluate returns 0 for a constant; CRV_fn_fValueAt is the call that takes fConstant
    // into account.
    EXPECT_EQ(CRV_fn_fEvaluate(&v, 1.0f), 0.0f);
    EXPECT_EQ(CRV_fn_fValueAt(&v, 1.0f), 4.5f);

    // Setting the current kind keeps the data.
    CRV_fn_vSetKind(&v, CRV_k_Waveform);
    void* data = v.pvData;
    *static_cast<CRV_st_Waveform*>(data) = {3, 0.0f, 1.0f, 1.0f, 1.0f};
    // An arbitrary mark that would be lost if setting the same kind again reset the value.
    v.ucFlag = 7;
    CRV_fn_vSetKind(&v, CRV_k_Waveform);
    EXPECT_EQ(v.pvData, data);
    EXPECT_EQ(v.ucFlag, 7);

    // Copies of every kind evaluate like their sources and own their data.
    CRV_st_Value copy;
    CRV_fn_vInitValue(&copy);
    CRV_fn_vCopy(&copy, &v);
    EXPECT_NE(copy.pvData, v.pvData);
    // A rising saw with offset 1 and amplitude 1, so 1 + 0.25.
    EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&copy, 0.25f), 1.25f);

    bool ok;
    mw::Track rising;
    // Both keys lie on y = x with matching slopes, so the track returns its own input.
    rising.keys = {{0, 0, 1, 1}, {10, 10, 1, 1}};
    CRV_st_Value track = readValue(mw::curveRecordTrack(rising), &ok);
    ASSERT_TRUE(ok);
    CRV_fn_vCopy(&copy, &track);
    EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&copy, 5.0f), 5.0f);
    CRV_fn_vCopy(&copy, &track);  // again onto a track: the earlier keys are released (ASan would tell)
    EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&copy, 5.0f), 5.0f);

    mw::KeyCurve line;
    // With automatic tangents off the stored ones are used. Both equal the step from the first key
    // to the second, which makes the curve a straight line of slope 2.
    line.autoTangents = 0;
    line.keys = {{0, 0, 0}, {10, 20, 0}};
    line.tangents = {{10, 20, 0}, {10, 20, 0}};
    CRV_st_Value curve = readValue(mw::curveRecordKeyCurve(line), &ok);
    ASSERT_TRUE(ok);
    // One step of the search is 10 / 4096 = 0.0024 in x, or about 0.005 in y at slope 2, which is
    // within the 0.01 allowed below.
    CRV_fn_vCopy(&copy, &curve);
    // The midpoint, found to 1/4096 of the segment.
    EXPECT_NEAR(CRV_fn_fValueAt(&copy, 5.0f), 10.0f, 0.01f);
    CRV_fn_vFree(&curve);  // the copy does not share the source's curve
    EXPECT_NEAR(CRV_fn_fValueAt(&copy, 5.0f), 10.0f, 0.01f);

    CRV_st_Value constant = readValue(mw::curveRecordConstant(-2.0f));
    CRV_fn_vCopy(&copy, &constant);
    EXPECT_EQ(copy.ucKind, CRV_k_Constant);
    EXPECT_EQ(CRV_fn_fValueAt(&copy, 0.0f), -2.0f);

    // A source of an unknown kind leaves the constant 0.0.
    CRV_st_Value odd;
    CRV_fn_vInitValue(&odd);
    odd.ucKind = 9;
    CRV_fn_vCopy(&copy, &odd);
    EXPECT_EQ(copy.ucKind, CRV_k_Constant);
    EXPECT_EQ(copy.fConstant, 0.0f);

    // Data the value does not own is not freed, and the value becomes kind 0.
    CRV_st_Waveform outside = {0, 0, 0, 0, 0};
    CRV_st_Value borrowed;
    CRV_fn_vInitValue(&borrowed);
    borrowed.ucKind = CRV_k_Waveform;
    // outside lives on the stack, so an attempt to free it would be an invalid free; the flag is
    // what prevents it.
    borrowed.ucOwns = 0;
    borrowed.pvData = &outside;
    CRV_fn_vFree(&borrowed);
    EXPECT_EQ(borrowed.ucKind, CRV_k_Constant);
    EXPECT_EQ(borrowed.pvData, nullptr);

    CRV_fn_vSetKind(&v, 12);  // unknown: kind 0
    EXPECT_EQ(v.ucKind, CRV_k_Constant);
    // v and copy are constants by now, and freeing a value without data is allowed. track still
    // owns its keys.
    CRV_fn_vFree(&v);
    CRV_fn_vFree(&copy);
    CRV_fn_vFree(&track);
}

TEST(CurveValue, StoredFormsOfEveryKind) {
    bool ok;
    CRV_st_Value c = readValue(mw::curveRecordConstant(3.25f), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(CRV_fn_fValueAt(&c, 0), 3.25f);

    CRV_st_Value w = readValue(mw::curveRecordWaveform({2, 0.0f, 1.0f, 3.0f, 2.0f}), &ok);
    EXPECT_TRUE(ok);
    // Frequency 2 turns t = 0.1 into 0.2 of a period, the high half, 1 + 3 = 4. At 0.3 it is 0.6,
    // the low half, 1 - 3 = -2.
    EXPECT_EQ(CRV_fn_fValueAt(&w, 0.1f), 4.0f);
    EXPECT_EQ(CRV_fn_fValueAt(&w, 0.3f), -2.0f);

    CRV_st_Value p = readValue(mw::curveRecordPointSet({{0, 1}, {2, 5}, {4, -3}}), &ok);
    EXPECT_TRUE(ok);
    // Halfway between y = 1 and y = 5 is 3, and halfway between 5 and -3 is 1.
    EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&p, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&p, 3.0f), 1.0f);

    // A stored point set of 0 points owns no block.
    CRV_st_Value empty = readValue(mw::curveRecordPointSet({}), &ok);
    EXPECT_TRUE(ok);
    // An assertion that stops the test, because the next line casts pvData on the strength of this
    // kind.
    ASSERT_EQ(empty.ucKind, CRV_k_PointSet);
    EXPECT_EQ(static_cast<CRV_st_PointSet*>(empty.pvData)->stPoints.m_pvData, nullptr);

    // Reading over an existing value replaces it.
    ByteWriter again;
    // p still owns the points read above, so the read has to release them before storing the
    // waveform. A falling saw at 0.25 gives 1 - 0.25 = 0.75.
    mw::writeWaveformValue(again, {4, 0.0f, 0.0f, 1.0f, 1.0f});
    ByteReader r(again.bytes().data(), again.size());
    CRV_fn_vRead(&p, r);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(p.ucKind, CRV_k_Waveform);
    EXPECT_FLOAT_EQ(CRV_fn_fValueAt(&p, 0.25f), 0.75f);

    for (CRV_st_Value* v : {&c, &w, &p, &empty}) CRV_fn_vFree(v);
}

TEST(CurveRecord, ReadsAndReleasesByReferenceCount) {
    std::vector<uint8_t> bytes = mw::curveRecordWaveform({0, 0.25f, 0.0f, 1.0f, 1.0f});
    ByteReader r(bytes.data(), bytes.size());
    CRV_st_Record* record = CRV_fn_pReadRecord(r);
    ASSERT_NE(record, nullptr);
    // The reader takes no reference itself; whoever keeps the record sets the count.
    EXPECT_EQ(record->uwRefCount, 0);
    // Phase 0.25 shifts the sine by a quarter period, so it is at its peak at 0.
    EXPECT_NEAR(CRV_fn_fValueAt(&record->stValue, 0.0f), 1.0f, 1e-6f);
    record->uwRefCount = 2;
    // With two references the first release only lowers the count, so the record can still be
    // read. The second frees it, and it must not be touched after that.
    CRV_fn_vRelease(record);
    EXPECT_EQ(record->uwRefCount, 1);
    CRV_fn_vRelease(record);  // freed: LeakSanitizer checks the rest

    CRV_st_Record* fresh = CRV_fn_pNewRecord();
    EXPECT_EQ(fresh->stValue.ucKind, CRV_k_Constant);
    EXPECT_EQ(fresh->stValue.fConstant, 0.0f);
    fresh->uwRefCount = 1;
    CRV_fn_vRelease(fresh);
}

TEST(CurveRecord, RefusesBadPayloadsWithAMessageAndNeverReadsPastTheEnd) {
    mw::Track track;
    track.keys = {{0, 0, 1, 1}, {5, 5, 1, 1}, {10, 0, 1, 1}};
    track.minY = 0.0f;
    track.extra = 7;
    mw::KeyCurve curve;
    curve.keys = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
    mw::KeyCurve given = curve;
    // This variant stores one tangent per key, whereas curve stores none and leaves them to be
    // computed, so both layouts are cut below.
    given.autoTangents = 0;
    given.tangents = curve.keys;

    std::vector<uint8_t> payloads[] = {
        mw::curveRecordConstant(1.0f),
        mw::curveRecordWaveform({1, 0, 0, 1, 1}),
        mw::curveRecordPointSet({{0, 0}, {1, 1}, {2, 4}}),
        mw::curveRecordKeyCurve(curve),
        mw::curveRecordKeyCurve(given),
        mw::curveRecordTrack(track),
    };
    // Every proper prefix of every payload is refused, the reader staying in bounds.
    for (const auto& payload : payloads) {
        // Starts at 0, so an empty payload is covered too, and stops one byte short of the
        // complete one.
        for (size_t n = 0; n < payload.size(); ++n) {
            kit::DbgCapture capture;
            std::vector<uint8_t> shortPayload = cut(payload, n);
            ByteReader r(shortPayload.data(), shortPayload.size());
            EXPECT_EQ(CRV_fn_pReadRecord(r), nullptr) << "kind " << payload[0] << " cut at " << n;
            EXPECT_LE(r.offset(), n);
            EXPECT_FALSE(capture.lines(DBG_k_Error).empty());
        }
        ByteReader whole(payload.data(), payload.size());
        CRV_st_Record* record = CRV_fn_pReadRecord(whole);
        ASSERT_NE(record, nullptr);
        // Nothing may be left over, so the reader and the writer agree on the length of each kind.
        EXPECT_EQ(whole.remaining(), 0u);
        record->uwRefCount = 1;
        CRV_fn_vRelease(record);
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        const char* message;
    };
    std::vector<uint8_t> unknownKind = mw::curveRecordConstant(1.0f);
    // Byte 0 of the payload holds the kind.
    unknownKind[0] = 5;
    std::vector<uint8_t> negativeTrack = mw::curveRecordTrack(track);
    // The key count is a signed 16-bit number, low byte first, so FF FF reads as -1. It has to be
    // refused before it is used as a size.
    negativeTrack[4] = 0xFF;  // key count -1
    negativeTrack[5] = 0xFF;
    std::vector<uint8_t> oversizedTrack = mw::curveRecordTrack(track);
    // FF 7F is the largest positive count. It passes the sign check and must be caught by
    // comparing with the bytes that remain.
    oversizedTrack[4] = 0xFF;  // key count 32767
    oversizedTrack[5] = 0x7F;
    std::vector<uint8_t> oversizedCurve = mw::curveRecordKeyCurve(curve);
    // For key curves the count has 32 bits. The size computed from it must not wrap around to
    // something that seems to fit.
    oversizedCurve[4] = 0xFF;  // key count 0xFFFFFFFF
    oversizedCurve[5] = 0xFF;
    oversizedCurve[6] = 0xFF;
    oversizedCurve[7] = 0xFF;
    std::vector<uint8_t> givenTangentsMissing = mw::curveRecordKeyCurve(curve);
    // The payload was written without tangents, so clearing the flag makes the reader look for
    // three more vectors than there are.
    givenTangentsMissing[9] = 0;  // automatic tangents off: n tangents expected, none stored
    std::vector<uint8_t> oversizedPoints = mw::curveRecordPointSet({{0, 0}});
    // Raises the count far above the one point stored.
    oversizedPoints[4] = 0xFF;
    oversizedPoints[5] = 0xFF;
    const Case cases[] = {
        {"unknown kind", unknownKind, "unknown kind 5"},
        {"negative track count", negativeTrack, "negative key count"},
        {"oversized track count", oversizedTrack, "do not fit"},
        {"oversized key-curve count", oversizedCurve, "do not fit"},
        {"given tangents missing", givenTangentsMissing, "do not fit"},
        {"oversized point count", oversizedPoints, "point set"},
    };
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        ByteReader r(c.payload.data(), c.payload.size());
        EXPECT_EQ(CRV_fn_pReadRecord(r), nullptr) << c.what;
        // Two messages are expected for each refusal: the specific reason, and the general one
        // that the record was refused.
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.what;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "Curve record refused")) << c.what;
    }
}
