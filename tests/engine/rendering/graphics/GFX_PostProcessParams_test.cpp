// Post-process parameter sets: defaults and neutral values, the versioned
// stream with its fix-ups, access by parameter id, the three words and the
// copies' reference counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/rendering/graphics/detail/GFX_PostProcess.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "tests/kit/Kit.h"
#include "tools/material_writers/MaterialWriter.h"

namespace {

namespace pw = postwriters;

GFX_st_PostProcessParams PostDefaults() {
    // The struct starts uninitialised, so the init call has to fill all of it:
    // CopiesStartWithoutReferences compares such a set byte for byte with memcmp, where one
    // unwritten byte could fail the test.
    GFX_st_PostProcessParams s;
    GFX_fn_vInitPostProcessParams(&s);
    return s;
}

GFX_st_PostProcessParams PostNeutral() {
    GFX_st_PostProcessParams s;
    GFX_fn_vInitNeutralPostProcessParams(&s);
    return s;
}

// Reads a whole record; the caller frees the set.
GFX_st_PostProcessParams* PostRead(const std::vector<uint8_t>& bytes) {
    // The record carries its own size, so the reader can notice a stream that stops early. The key
    // 0x1234 passed on the next line is arbitrary, but DamagedAndEmptyRecords looks for it in the
    // error text, so the two must change together.
    LOA_cl_Record record = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "post-process set");
    return GFX_fn_pstReadPostProcessParamsRecord(record, 0x1234);
}

TEST(PostProcessParams, DefaultAndNeutralValues) {
    const GFX_st_PostProcessParams d = PostDefaults();
    const GFX_st_PostProcessParams n = PostNeutral();
    // The pointer to member lets one row check the same field in both sets. It only fits plain
    // float members, which is why the integer fields and the arrays are checked separately below
    // the loop.
    struct Row {
        const char* name;
        float def, neutral;
        float GFX_st_PostProcessParams::*field;
    } rows[] = {
        {"blur x", 2.0f, 0.0f, &GFX_st_PostProcessParams::m_fBlurStrengthX},
        {"settled blur", 1.0f, 1.0f, &GFX_st_PostProcessParams::m_fSettledBlurFactor},
        {"history weight", 0.25f, 0.0f, &GFX_st_PostProcessParams::m_fHistoryWeight},
        {"group-4 F", 1.0f, 1.0f, &GFX_st_PostProcessParams::m_fGroup4F},
        {"first colour scale", 1.0f, 0.0f, &GFX_st_PostProcessParams::m_fFirstColorScale},
        {"near end", 1.0f, 0.0f, &GFX_st_PostProcessParams::m_fNearBlurEnd},
        {"far start", 1000.0f, 100000.0f, &GFX_st_PostProcessParams::m_fFarBlurStart},
        {"far end", 10000.0f, 100000.0f, &GFX_st_PostProcessParams::m_fFarBlurEnd},
        {"dof C", 1.0f, 1.0f, &GFX_st_PostProcessParams::m_fDofC},
        {"zoom x", 50.0f, 50.0f, &GFX_st_PostProcessParams::m_fZoomCenterX},
        {"group-5 C", 500.0f, 0.0f, &GFX_st_PostProcessParams::m_fGroup5C},
        {"second bloom threshold", 4.0f, 4.0f, &GFX_st_PostProcessParams::m_fSecondBloomThreshold},
        {"bloom intensity", 1.0f, 0.0f, &GFX_st_PostProcessParams::m_fBloomIntensity},
        {"distortion x", 0.1f, 0.0f, &GFX_st_PostProcessParams::m_fDistortionScaleX},
        {"distortion E", 0.0f, 100.0f, &GFX_st_PostProcessParams::m_fDistortionE},
        {"distortion F", 0.0f, 1000.0f, &GFX_st_PostProcessParams::m_fDistortionF},
    };
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(d.*r.field, r.def) << r.name;
        EXPECT_FLOAT_EQ(n.*r.field, r.neutral) << r.name;
    }
    EXPECT_EQ(d.m_lExtraId, -1);
    EXPECT_EQ(d.m_ucBlurKernelX, 2);
    EXPECT_EQ(n.m_ucBlurKernelX, 0);
    // The two sets differ in their masks as well as their values: the defaults define no group,
    // while the neutral set defines all 32 bits and enables none of them.
    EXPECT_EQ(d.m_ulDefinedGroups, 0u);
    EXPECT_EQ(n.m_ulDefinedGroups, 0xFFFFFFFFu);
    EXPECT_EQ(n.m_ulEnabledGroups, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(d.m_afSecondColor[i], 1.0f);
        EXPECT_FLOAT_EQ(n.m_afSecondColor[i], 0.0f);
        EXPECT_FLOAT_EQ(n.m_afSaturation[i], 100.0f);
    }
    // The identity curves: each of the three runs 0 to 255; the sixteenth is 0.
    const float curve[5] = {0.0f, 63.75f, 127.5f, 191.25f, 255.0f};
    // The curves lie one after another, five values each, so i % 5 is the position within a curve:
    // index 7 is the third value of the second curve, 127.5. The steps are 255 / 4 = 63.75.
    for (int i = 0; i < 15; ++i) EXPECT_FLOAT_EQ(d.m_afColorCurves[i], curve[i % 5]) << i;
    EXPECT_FLOAT_EQ(d.m_afColorCurves[15], 0.0f);
}

// A version-0 stream written by hand: the defined word, the two strengths and
// the two kernel bytes; everything else is a default or a fix-up.
TEST(PostProcessParams, VersionZeroStreamAndItsFixUps) {
    // The bytes are written without the material writer, so a mistake shared by that writer and
    // the reader cannot hide here. The order of the calls is the stream's order and must not
    // change.
    ByteWriter w;
    w.u32(0);  // no keys
    w.u32(0);  // version
    w.u32(0x81);
    w.f32(3.5f);
    w.f32(4.5f);
    w.u8(6);
    w.u8(1);
    const std::vector<uint8_t> bytes = w.take();
    // Five 4-byte values and two single bytes make 5 * 4 + 2 = 22, the same size
    // StreamSizePerVersion expects for version 0.
    ASSERT_EQ(bytes.size(), 22u);
    GFX_st_PostProcessParams* s = PostRead(bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_ulDefinedGroups, 0x81u);
    EXPECT_FLOAT_EQ(s->m_fBlurStrengthX, 3.5f);
    EXPECT_FLOAT_EQ(s->m_fBlurStrengthY, 4.5f);
    EXPECT_EQ(s->m_ucBlurKernelX, 6);
    EXPECT_EQ(s->m_ucBlurKernelY, 1);
    // Version 0 stores neither this word nor the extra id, so both come from the defaults the set
    // is filled with.
    EXPECT_EQ(s->m_ulEnabledGroups, 0u);
    EXPECT_EQ(s->m_lExtraId, -1);
    // Legacy depth of field.
    const float dof[6] = {s->m_fNearBlurAmount, s->m_fNearBlurStart, s->m_fNearBlurEnd,
                          s->m_fFarBlurAmount, s->m_fFarBlurStart, s->m_fFarBlurEnd};
    // These are not the defaults: the far blur, for example, starts at 20 here and at 1000 in a
    // default set. A version-0 stream holds none of the six values, so they can only come from the
    // fix-up.
    const float legacy[6] = {0, 3, 5, 0, 20, 50};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(dof[i], legacy[i]) << i;
    // Group 4 at 1, 1, 0, 0, 0, 0, and F and dof C at 1.
    EXPECT_FLOAT_EQ(s->m_fGroup4A, 1.0f);
    EXPECT_FLOAT_EQ(s->m_fGroup4B, 1.0f);
    EXPECT_EQ(s->m_ucGroup4Switch, 0);
    EXPECT_FLOAT_EQ(s->m_fGroup4BlurSize, 0.0f);
    EXPECT_FLOAT_EQ(s->m_fGroup4C, 0.0f);
    EXPECT_FLOAT_EQ(s->m_fGroup4D, 0.0f);
    EXPECT_FLOAT_EQ(s->m_fGroup4F, 1.0f);
    EXPECT_FLOAT_EQ(s->m_fDofC, 1.0f);
    EXPECT_FLOAT_EQ(s->m_afVisionWeights[0], 1.0f);
    EXPECT_FLOAT_EQ(s->m_afVisionWeights[1], 1.0f);
    EXPECT_FLOAT_EQ(s->m_fBlurWeightX, 1.0f);
    EXPECT_FLOAT_EQ(s->m_fBlurWeightY, 1.0f);
    // Below version 25 this takes the first bloom threshold, which version 0 does not store
    // either, so the 4 is that field's default carried over.
    EXPECT_FLOAT_EQ(s->m_fSecondBloomThreshold, 4.0f);
    EXPECT_EQ(s->m_uwRefCount, 0);
    // The reader hands over a set with a count of 0, so the tests that read records free the
    // memory directly instead of releasing a reference they never took.
    MEM_fn_vFree(s);
}

// The payload sizes each version implies (key count, version, fields),
// counted from the stream format by hand: what the writer and the reader
// must both agree on.
TEST(PostProcessParams, StreamSizePerVersion) {
    // Indexed by version, so the difference between neighbours is what a version added. Version 4
    // adds 79 - 66 = 13 bytes, a switch byte and three floats; version 8 adds 171 - 103 = 68,
    // sixteen curve values and the border size.
    const uint32_t sizes[24] = {22,  58,  62,  66,  79,  83,  87,  103, 171, 175, 179, 195,
                                203, 215, 227, 239, 243, 247, 251, 263, 267, 283, 299, 307};
    for (uint32_t v = 0; v < 24; ++v) {
        pw::PostProcessSet set = pw::distinctPostProcessSet(v);
        const std::vector<uint8_t> bytes = pw::writePostProcessRecord(set);
        EXPECT_EQ(bytes.size(), sizes[v]) << "version " << v;
        // The reader takes exactly these bytes: one byte less is refused.
        set.damage = pw::PostDamage::Truncated;
        // A new capture for each version keeps an error logged for an earlier one from satisfying
        // the check below.
        kit::DbgCapture capture;
        EXPECT_EQ(PostRead(pw::writePostProcessRecord(set)), nullptr) << "version " << v;
        EXPECT_TRUE(capture.contains(DBG_k_Error, "ends early")) << "version " << v;
    }
    // A later version reads as version 23 does.
    EXPECT_EQ(pw::writePostProcessRecord(pw::distinctPostProcessSet(30)).size(), 307u);
}

// Every field of a stream of each version: the written value from the version
// that stores it on, the default before it, unless a fix-up of that version
// replaces it.
TEST(PostProcessParams, EachFieldFromItsVersion) {
    using P = GFX_st_PostProcessParams;
    // Both accessors return float so that words, bytes and floats fit one table. Integer fields
    // are therefore compared at float precision, with the same conversion applied to both sides.
    struct Row {
        const char* name;
        uint32_t from;                       // first version storing it
        uint32_t fixedBelow;                 // versions below this take `fixed`
        float fixed;
        float (*engine)(const P&);
        float (*written)(const pw::PostProcessSet&);
    };
// The field names are pasted after "s.", so an argument may carry an index, as in
// m_afFirstColor[2]. The lambdas capture nothing, which is what lets them convert to the plain
// function pointers in Row.
#define POST_ROW(name, from, fixedBelow, fixed, e, w)                                                    \
    Row{name, from, fixedBelow, fixed, [](const P& s) { return static_cast<float>(s.e); },           \
        [](const pw::PostProcessSet& s) { return static_cast<float>(s.w); }}
    // A fixedBelow of 0 means no fix-up, since no unsigned version is below it. Group-4 A shows
    // all three cases: version 1 does not store it, versions 2 to 13 store a value that the fix-up
    // replaces with 1, and from version 14 on the stored value stays. A new stream field needs a
    // row here and a new size in StreamSizePerVersion.
    const Row rows[] = {
        POST_ROW("defined", 0, 0, 0, m_ulDefinedGroups, definedGroups),
        POST_ROW("enabled", 6, 0, 0, m_ulEnabledGroups, enabledGroups),
        POST_ROW("flags", 10, 0, 0, m_ulFlags, flags),
        POST_ROW("blur x", 0, 0, 0, m_fBlurStrengthX, blurStrengthX),
        POST_ROW("kernel y", 0, 0, 0, m_ucBlurKernelY, blurKernelY),
        POST_ROW("extra id", 9, 0, 0, m_lExtraId, extraId),
        POST_ROW("blur mode", 11, 0, 0, m_lBlurMode, blurMode),
        POST_ROW("group-4 A", 2, 14, 1.0f, m_fGroup4A, group4A),
        POST_ROW("group-4 B", 3, 14, 1.0f, m_fGroup4B, group4B),
        POST_ROW("group-4 switch", 4, 14, 0.0f, m_ucGroup4Switch, group4Switch),
        POST_ROW("near amount", 4, 24, 0.0f, m_fNearBlurAmount, nearBlurAmount),
        POST_ROW("far amount", 4, 24, 0.0f, m_fFarBlurAmount, farBlurAmount),
        POST_ROW("far end", 4, 24, 50.0f, m_fFarBlurEnd, farBlurEnd),
        POST_ROW("group-4 blur size", 5, 14, 0.0f, m_fGroup4BlurSize, group4BlurSize),
        POST_ROW("group-4 C", 11, 14, 0.0f, m_fGroup4C, group4C),
        POST_ROW("group-4 D", 11, 14, 0.0f, m_fGroup4D, group4D),
        POST_ROW("group-4 F", 12, 14, 1.0f, m_fGroup4F, group4F),
        POST_ROW("dof C", 12, 14, 1.0f, m_fDofC, dofC),
        POST_ROW("history weight", 16, 0, 0, m_fHistoryWeight, historyWeight),
        POST_ROW("group-4 E", 17, 0, 0, m_fGroup4E, group4E),
        POST_ROW("first colour blue", 1, 0, 0, m_afFirstColor[2], firstColor[2]),
        POST_ROW("first colour scale", 1, 0, 0, m_fFirstColorScale, firstColorScale),
        POST_ROW("second colour red", 1, 0, 0, m_afSecondColor[0], secondColor[0]),
        POST_ROW("second colour scale", 1, 0, 0, m_fSecondColorScale, secondColorScale),
        POST_ROW("curve 0", 8, 0, 0, m_afColorCurves[0], colorCurves[0]),
        POST_ROW("curve 15", 8, 0, 0, m_afColorCurves[15], colorCurves[15]),
        POST_ROW("saturation blue", 14, 0, 0, m_afSaturation[2], saturation[2]),
        POST_ROW("vision mode", 18, 0, 0, m_lVisionMode, visionMode),
        POST_ROW("dof option", 7, 0, 0, m_lDofOption, dofOption),
        POST_ROW("near start", 7, 24, 3.0f, m_fNearBlurStart, nearBlurStart),
        POST_ROW("near end", 7, 24, 5.0f, m_fNearBlurEnd, nearBlurEnd),
        POST_ROW("far start", 7, 24, 20.0f, m_fFarBlurStart, farBlurStart),
        POST_ROW("border", 8, 0, 0, m_fBlurBorderSize, blurBorderSize),
        POST_ROW("dof B", 11, 0, 0, m_fDofB, dofB),
        POST_ROW("zoom x", 13, 0, 0, m_fZoomCenterX, zoomCenterX),
        POST_ROW("zoom strength", 13, 0, 0, m_fZoomStrength, zoomStrength),
        POST_ROW("group-8 A", 15, 0, 0, m_fGroup8A, group8A),
        POST_ROW("group-8 C", 15, 0, 0, m_fGroup8C, group8C),
        POST_ROW("group-8 D", 20, 0, 0, m_fGroup8D, group8D),
        POST_ROW("group-5 A", 19, 0, 0, m_fGroup5A, group5A),
        POST_ROW("group-5 C", 19, 0, 0, m_fGroup5C, group5C),
        POST_ROW("bloom threshold", 21, 0, 0, m_fBloomThreshold, bloomThreshold),
        POST_ROW("bloom spread", 21, 0, 0, m_fBloomSpread, bloomSpread),
        POST_ROW("bloom E", 21, 0, 0, m_fBloomE, bloomE),
        POST_ROW("bloom intensity", 21, 0, 0, m_fBloomIntensity, bloomIntensity),
        POST_ROW("distortion x", 22, 0, 0, m_fDistortionScaleX, distortionScaleX),
        POST_ROW("distortion D", 22, 0, 0, m_fDistortionD, distortionD),
        POST_ROW("distortion E", 23, 0, 0, m_fDistortionE, distortionE),
        POST_ROW("distortion F", 23, 0, 0, m_fDistortionF, distortionF),
    };
#undef POST_ROW
    const GFX_st_PostProcessParams defaults = PostDefaults();
    // The versions past 23 matter because two fix-ups end there: 24 is the first to keep its
    // stored depth of field values, and 25 the first whose second bloom threshold is not taken
    // from the first. 40 stands for versions well beyond these.
    for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u,
                       20u, 21u, 22u, 23u, 24u, 25u, 40u}) {
        const pw::PostProcessSet written = pw::distinctPostProcessSet(v);
        GFX_st_PostProcessParams* s = PostRead(pw::writePostProcessRecord(written));
        ASSERT_NE(s, nullptr) << "version " << v;
        for (const Row& r : rows) {
            // The fix-up is applied last because it wins over both other sources. For the far
            // start, version 5 would give the default 1000 and version 10 the written value, yet
            // both must load as 20; version 24 gives the written value.
            float expected = v >= r.from ? r.written(written) : r.engine(defaults);
            if (v < r.fixedBelow) expected = r.fixed;
            EXPECT_FLOAT_EQ(r.engine(*s), expected) << r.name << ", version " << v;
        }
        // The second bloom threshold takes the first one's value below version 25.
        EXPECT_FLOAT_EQ(s->m_fSecondBloomThreshold, v < 25 ? s->m_fBloomThreshold : written.secondBloomThreshold)
            << "version " << v;
        MEM_fn_vFree(s);
    }
}

// The limit works on the upper side only: 64.5 comes back as 64, while -5 passes through
// unchanged. The row with exactly 64 pins the boundary itself.
TEST(PostProcessParams, BlurStrengthsAreLimitedTo64) {
    const struct {
        float stored, loaded;
    } cases[] = {{100.0f, 64.0f}, {64.0f, 64.0f}, {64.5f, 64.0f}, {-5.0f, -5.0f}, {0.0f, 0.0f}, {3.25f, 3.25f}};
    for (const auto& c : cases) {
        pw::PostProcessSet set;
        // Version 0 already stores both strengths, so the shortest stream is enough. Both get the
        // same input, which shows that the limit applies to X and Y alike.
        set.version = 0;
        set.blurStrengthX = c.stored;
        set.blurStrengthY = c.stored;
        GFX_st_PostProcessParams* s = PostRead(pw::writePostProcessRecord(set));
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->m_fBlurStrengthX, c.loaded) << c.stored;
        EXPECT_FLOAT_EQ(s->m_fBlurStrengthY, c.loaded) << c.stored;
        MEM_fn_vFree(s);
    }
}

// The last sixteen bytes of a version-21 stream are the bloom fields, patched
// here by hand: threshold, spread, value E, intensity.
TEST(PostProcessParams, VersionTwentyOneBloomOrder) {
    // A version-21 record is 283 bytes long, so the patched block starts at offset 267, the full
    // size of a version-20 record. The set has to stay at version 21, because later versions
    // append the distortion fields after the bloom ones.
    std::vector<uint8_t> bytes = pw::writePostProcessRecord(pw::distinctPostProcessSet(21));
    const float order[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    // Four different values are needed to see the order: with equal ones, two swapped fields would
    // still pass. memcpy places the floats at byte offsets that need not be aligned.
    for (int i = 0; i < 4; ++i) std::memcpy(&bytes[bytes.size() - 16 + 4 * i], &order[i], 4);
    GFX_st_PostProcessParams* s = PostRead(bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_fBloomThreshold, 0.5f);
    EXPECT_FLOAT_EQ(s->m_fBloomSpread, 1.5f);
    EXPECT_FLOAT_EQ(s->m_fBloomE, 2.5f);
    EXPECT_FLOAT_EQ(s->m_fBloomIntensity, 3.5f);
    // Version 21 is below 25, so the second threshold repeats the first one's patched 0.5 and not
    // the default 4.
    EXPECT_FLOAT_EQ(s->m_fSecondBloomThreshold, 0.5f);
    MEM_fn_vFree(s);
}

TEST(PostProcessParams, DamagedAndEmptyRecords) {
    {
        // The inner scope ends this capture before the damage cases begin, each of which opens its
        // own.
        kit::DbgCapture capture;
        // A record without bytes also yields no set, but silently, unlike the damaged ones below.
        // Callers therefore have to expect a null result with no error logged.
        EXPECT_EQ(PostRead({}), nullptr);
        EXPECT_TRUE(capture.lines(DBG_k_Error).empty()) << "an empty record is no error";
    }
    const struct {
        pw::PostDamage damage;
        const char* message;
    } cases[] = {{pw::PostDamage::NoVersion, "no version word"},
                 {pw::PostDamage::KeysPastEnd, "key list lies past the data"},
                 {pw::PostDamage::Truncated, "ends early"}};
    for (const auto& c : cases) {
        // The set is rebuilt for each case, so one kind of damage never carries over into the
        // next. It gets two keys so that the record has a key list to damage.
        pw::PostProcessSet set = pw::distinctPostProcessSet(23);
        set.keys = {7, 8};
        set.damage = c.damage;
        kit::DbgCapture capture;
        EXPECT_EQ(PostRead(pw::writePostProcessRecord(set)), nullptr) << c.message;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.message;
        // PostRead passes 0x1234 as the key, and the message prints it as eight hexadecimal
        // digits.
        EXPECT_TRUE(capture.contains(DBG_k_Error, "00001234")) << "the message names the key";
    }
    // Keys before the stream are skipped.
    pw::PostProcessSet keyed = pw::distinctPostProcessSet(23);
    // The distortion F checked below is among the last fields a version-23 stream gained. If the
    // reader skipped too few or too many bytes for the three keys, the fields after them would
    // shift and this value would come out wrong.
    keyed.keys = {1, 2, 3};
    GFX_st_PostProcessParams* s = PostRead(pw::writePostProcessRecord(keyed));
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->m_fDistortionF, keyed.distortionF);
    MEM_fn_vFree(s);
}

TEST(PostProcessParams, FloatIds) {
    GFX_st_PostProcessParams s = PostDefaults();
    // Writes a distinct value through every id, then reads each back: mapped
    // ids keep their value (46 and 47 share one), the others read 0.
    for (uint32_t id = 0; id < 60; ++id) GFX_fn_vSetPostProcessParam(&s, id, 1000.0f + static_cast<float>(id));
    // The loop above wrote 1000 + id in rising order, so id 47 overwrote what id 46 had stored in
    // the shared field; that is why the row for 46 expects 1047. Curve ids start at 21, so id 35
    // reaches index 35 - 21 = 14.
    const struct {
        uint32_t id;
        float value;
        const float* field;
    } mapped[] = {
        {5, 1005, &s.m_fBlurStrengthX},   {6, 1006, &s.m_fBlurStrengthY},    {10, 1010, &s.m_fGroup4C},
        {11, 1011, &s.m_fGroup4D},        {12, 1012, &s.m_fGroup4A},         {13, 1013, &s.m_fGroup4B},
        {14, 1014, &s.m_fGroup4BlurSize}, {19, 1019, &s.m_fBlurBorderSize},  {20, 1020, &s.m_fDofB},
        {21, 1021, &s.m_afColorCurves[0]}, {35, 1035, &s.m_afColorCurves[14]}, {36, 1036, &s.m_afSaturation[0]},
        {38, 1038, &s.m_afSaturation[2]}, {39, 1039, &s.m_fGroup5A},         {41, 1041, &s.m_fGroup5C},
        {42, 1042, &s.m_fZoomCenterX},    {44, 1044, &s.m_fZoomStrength},    {45, 1045, &s.m_fGroup8A},
        {46, 1047, &s.m_fGroup8B},        {47, 1047, &s.m_fGroup8B},         {48, 1048, &s.m_fGroup8D},
        {49, 1049, &s.m_fNearBlurAmount}, {50, 1050, &s.m_fNearBlurStart},   {51, 1051, &s.m_fNearBlurEnd},
        {52, 1052, &s.m_fFarBlurAmount},  {53, 1053, &s.m_fFarBlurStart},    {54, 1054, &s.m_fFarBlurEnd},
        {55, 1055, &s.m_fDofC},
    };
    for (const auto& m : mapped) {
        // Reading through the getter alone would miss a setter and getter that agree on the wrong
        // field, so the next check looks at the member itself.
        EXPECT_FLOAT_EQ(GFX_fn_fGetPostProcessParam(&s, m.id), m.value) << "id " << m.id;
        EXPECT_FLOAT_EQ(*m.field, m.value) << "id " << m.id;
    }
    // This list mixes the ids of integer fields, ids that name nothing and one far out of range.
    // They all read as 0 through the float getter, so a 0 does not tell a caller whether the id
    // exists.
    for (uint32_t id : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 18u, 56u, 1000u})
        EXPECT_FLOAT_EQ(GFX_fn_fGetPostProcessParam(&s, id), 0.0f) << "id " << id;
    EXPECT_FLOAT_EQ(s.m_afColorCurves[15], 0.0f) << "the sixteenth curve value has no id";
    EXPECT_EQ(s.m_ucBlurKernelX, 2) << "float writes leave the integer ids alone";
    EXPECT_EQ(s.m_ulDefinedGroups, 0u);

    // Setting id 47 changes what id 46 returns.
    GFX_fn_vSetPostProcessParam(&s, 47, -3.0f);
    EXPECT_FLOAT_EQ(GFX_fn_fGetPostProcessParam(&s, 46), -3.0f);

    // Ids 7 and 15 to 18 name no field: a write changes nothing at all.
    const GFX_st_PostProcessParams before = s;
    // The writes go through both the float and the integer setter, since each has its own set of
    // ids to ignore.
    for (uint32_t id : {7u, 15u, 16u, 17u, 18u, 60u}) {
        GFX_fn_vSetPostProcessParam(&s, id, 5.0f);
        GFX_fn_vSetPostProcessIntParam(&s, id, 5);
    }
    // Comparing the whole struct catches a stray write to a field that no check here names.
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
}

TEST(PostProcessParams, IntegerIdsAndTheVectorId) {
    GFX_st_PostProcessParams s = PostDefaults();
    // Ids 3, 4 and 9 keep only the low byte of what is written: 0x1FF reads back as 0xFF and 0x301
    // as 0x01. Ids 0, 1, 2 and 8 return their value whole, including the negative one. Ids 5 and
    // 55 belong to floats and 7 to nothing, so the integer getter answers 0.
    const struct {
        uint32_t id;
        int32_t written, read;
    } cases[] = {{0, 0x7FF, 0x7FF}, {1, 0x10, 0x10}, {2, -1, -1}, {3, 0x1FF, 0xFF}, {4, 0x102, 0x02},
                 {8, 2, 2},         {9, 0x301, 0x01}, {5, 9, 0},  {7, 9, 0},        {55, 9, 0}};
    for (const auto& c : cases) {
        GFX_fn_vSetPostProcessIntParam(&s, c.id, c.written);
        EXPECT_EQ(GFX_fn_lGetPostProcessIntParam(&s, c.id), c.read) << "id " << c.id;
    }
    // Id 3 is the X kernel size, which shows that the cut to one byte happens in the stored field.
    EXPECT_EQ(s.m_ucBlurKernelX, 0xFF);
    EXPECT_FLOAT_EQ(s.m_fBlurStrengthX, 2.0f) << "an integer write to a float id is ignored";

    // The values start non-zero so that an output left alone can be told from one that was
    // cleared: id 15 must keep the 3, while id 14 must overwrite it with 0.
    float vector[3] = {1.0f, 2.0f, 3.0f};
    GFX_fn_vGetPostProcessVectorParam(&s, 15, vector);
    EXPECT_FLOAT_EQ(vector[2], 3.0f) << "id 15 leaves the output as it is";
    GFX_fn_vGetPostProcessVectorParam(&s, 14, vector);
    EXPECT_FLOAT_EQ(vector[0], 0.0f);
    EXPECT_FLOAT_EQ(vector[2], 0.0f);
}

TEST(PostProcessParams, MaskedWordsAndTests) {
    GFX_st_PostProcessParams s = PostDefaults();
    s.m_ulDefinedGroups = 0xF0F0;
    // The second argument names the bits to clear and the third the bits to set: 0xF0F0 without
    // 0x00FF is 0xF000, and adding 0x0003 gives 0xF003.
    GFX_fn_vSetPostProcessDefinedGroups(&s, 0x00FF, 0x0003);
    EXPECT_EQ(s.m_ulDefinedGroups, 0xF003u);
    // The new bits are not limited by the mask: with a mask of 0 nothing is cleared, yet 0x0100 is
    // still set.
    GFX_fn_vSetPostProcessEnabledGroups(&s, 0, 0x0100);
    EXPECT_EQ(s.m_ulEnabledGroups, 0x0100u);
    // A full mask replaces the whole word, so only the option's bits remain. The two tests that
    // follow show that one shared bit is enough for a match: 0x3 hits the option, but 0x1 alone
    // does not.
    GFX_fn_vSetPostProcessFlags(&s, 0xFFFFFFFF, GFX_k_PostProcessGroup10Option);
    EXPECT_TRUE(GFX_fn_bTestPostProcessFlags(&s, 0x3));
    EXPECT_FALSE(GFX_fn_bTestPostProcessFlags(&s, 0x1));
    EXPECT_TRUE(GFX_fn_bTestPostProcessDefinedGroups(&s, 0x8001));
    // 0x0FFC covers just the bits that 0xF003 leaves clear, so the result has to be false.
    EXPECT_FALSE(GFX_fn_bTestPostProcessDefinedGroups(&s, 0x0FFC));
    EXPECT_TRUE(GFX_fn_bTestPostProcessEnabledGroups(&s, 0x0100));
}

TEST(PostProcessParams, CopiesStartWithoutReferences) {
    GFX_st_PostProcessParams source = PostNeutral();
    // The count of 7 is there to be dropped: references belong to the set they were taken on, so
    // both ways of copying must start the target at 0 while taking over the other values.
    source.m_uwRefCount = 7;
    source.m_fZoomStrength = 12.0f;
    GFX_st_PostProcessParams* copy = GFX_fn_pstNewPostProcessParams(&source);
    EXPECT_EQ(copy->m_uwRefCount, 0);
    EXPECT_FLOAT_EQ(copy->m_fZoomStrength, 12.0f);
    EXPECT_EQ(copy->m_ulDefinedGroups, 0xFFFFFFFFu);
    GFX_st_PostProcessParams into = PostDefaults();
    // This copies into a set that already exists. The neutral far end of 100000 differs from the
    // default 10000 that was there, which proves the overwrite.
    GFX_fn_vCopyPostProcessParams(&into, &source);
    EXPECT_EQ(into.m_uwRefCount, 0);
    EXPECT_FLOAT_EQ(into.m_fFarBlurEnd, 100000.0f);
    MEM_fn_vFree(copy);

    // With no source to copy, the new set must match the defaults byte for byte, reference count
    // included.
    GFX_st_PostProcessParams* fresh = GFX_fn_pstNewPostProcessParams(nullptr);
    const GFX_st_PostProcessParams defaults = PostDefaults();
    EXPECT_EQ(std::memcmp(fresh, &defaults, sizeof defaults), 0);
    // A working copy lives by its count and frees itself at the last release.
    GFX_fn_vAddRefPostProcessParams(fresh);
    GFX_fn_vAddRefPostProcessParams(fresh);
    // The flag has to be set before the last release, because it makes that release free the set
    // without asking the loader, which never knew this one.
    fresh->m_ulFlags |= GFX_k_PostProcessWorkingCopy;
    GFX_fn_vReleasePostProcessParams(fresh);
    // The count can only be checked between the two releases: the second one frees the set, and
    // fresh must not be read after it.
    EXPECT_EQ(fresh->m_uwRefCount, 1);
    GFX_fn_vReleasePostProcessParams(fresh);
    // Releasing null is allowed and does nothing, so callers need no check of their own.
    GFX_fn_vReleasePostProcessParams(nullptr);
}

}  // namespace
