// Effect resources read from streams written by the resource writer, live
// sets instantiated from them, and the component control. Components of the
// kind whose stored payload cannot be read yet (trails) are built in memory
// by copying from a component that holds a payload record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tools/light_writers/LightWriter.h"

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/graphics/detail/GFX_EffectResource.h"
#include "engine/rendering/lights/LIG.h"
#include "engine/rendering/particles/effects/PAR_Effects.h"
#include "tests/kit/BigfileKit.h"
#include "tests/kit/EffectKit.h"
#include "tests/kit/Kit.h"
#include "tools/effect_writers/EffectWriters.h"

namespace {

namespace ew = effectwriters;

// Writes a described resource to bytes and reads it back, the route by which most resources here
// are made. The bytes die on return, so the resource cannot lean on them. It comes back with no
// reference counted: one added reference plus one set make 2 in
// ALiveSetHoldsItsResourceUntilDestroyedAndRefreshesFromIt. A single GFX_fn_vReleaseEffect still
// frees it, which the fixture's counts confirm.
GFX_st_EffectResource* FxtRead(const ew::EffectResource& r) {
    ByteWriter w;
    ew::writeEffectStream(w, r);
    std::vector<uint8_t> bytes = w.take();
    ByteReader data(bytes.data(), bytes.size());
    return GFX_fn_pstReadEffectResource(data);
}

// Describes a resource with fixed flags 0x30, the value behind the 0x31 expected of a loaded set
// further down.
ew::EffectResource FxtResource(uint32_t version, std::vector<ew::EffectComponent> components) {
    ew::EffectResource r;
    r.version = version;
    r.flags = 0x30;
    r.components = std::move(components);
    return r;
}

// Leak check around each test: the live payload and resource counts must end where they began, so
// a test has to destroy each set and release each resource it makes. Error output is quiet because
// several tests feed in bad streams.
class EffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        DBG_fn_vSetErrorsQuiet(true);
        // Start values are kept instead of expecting zero, so something left alive by an earlier
        // test does not fail this one.
        payloads = GFX_g_ulLiveEffectPayloads;
        resources = GFX_g_ulLiveEffectResources;
    }
    void TearDown() override {
        EXPECT_EQ(GFX_g_ulLiveEffectPayloads, payloads);
        EXPECT_EQ(GFX_g_ulLiveEffectResources, resources);
        DBG_fn_vSetErrorsQuiet(false);
    }
    uint32_t payloads = 0, resources = 0;
};

// Gives a component a heap payload of the kind, copied from a record in memory.
void FxtGive(GFX_st_EffectComponent* c, uint32_t kind, uint32_t id, void* payload) {
    // The temporary component only carries the payload pointer into the copy. The component gets
    // its own record and the caller keeps the original, so a light passed in must still be
    // destroyed by the test. The copy brings the other default fields along too, so a test sets
    // its own values on the component afterwards.
    GFX_st_EffectComponent t;
    GFX_fn_vInitEffectComponent(&t);
    t.m_ulKind = kind;
    t.m_ulId = id;
    t.m_pvPayload = payload;
    GFX_fn_vCopyEffectComponent(c, &t);
}

// Rows 0 to 2 are the axes and row 3 the position. The tolerance is there because older versions
// compute their rows by a turn.
void FxtExpectRow(const GFX_st_EffectComponent& c, int row, float x, float y, float z) {
    EXPECT_NEAR(c.m_aafOffset[row][0], x, 1e-5f) << "row " << row;
    EXPECT_NEAR(c.m_aafOffset[row][1], y, 1e-5f) << "row " << row;
    EXPECT_NEAR(c.m_aafOffset[row][2], z, 1e-5f) << "row " << row;
}

// ---- Resource stream -------------------------------------------------------------

TEST_F(EffectTest, ResourcesOfEveryStoredFormLoadWithTheirComponents) {
    // Version 0 stores none of the four values, so all of them keep their defaults. Versions 1 and
    // 2 add the two masks and the option byte, but the extra value still reads -1. From version 3
    // on it reads 42.
    struct Case {
        uint32_t version;
        uint32_t startEvents, stopEvents;   // expected after loading
        int32_t extra;
        bool option;
    };
    // The stored masks are 5 and 6, the extra value 42 and the option byte 0;
    // older versions keep the defaults of what they do not store.
    const Case cases[] = {
        {0, 0, 0, -1, true}, {1, 5, 6, -1, false}, {2, 5, 6, -1, false},
        {3, 5, 6, 42, false}, {4, 5, 6, 42, false}, {7, 5, 6, 42, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        ew::EffectComponent motion;
        motion.kind = 3;
        motion.id = 11;
        motion.startEvents = 5;
        motion.stopEvents = 6;
        motion.extra = 42;
        motion.scale[1] = 2.0f;
        // Differs from the motion component only in kind and id, so the null payload expected of
        // it below comes from kind 0 alone.
        ew::EffectComponent none = motion;
        none.kind = 0;
        none.id = 12;
        GFX_st_EffectResource* r = FxtRead(FxtResource(k.version, {motion, none}));
        ASSERT_NE(r, nullptr);
        GFX_st_EffectSet* s = GFX_fn_pstGetEffectSet(r);
        ASSERT_EQ(s->m_ucComponentCount, 2);
        // The stream was written with 0x30; bit 0 is set on top of that in the loaded set.
        EXPECT_EQ(s->m_uwResourceFlags, 0x31);
        EXPECT_TRUE(s->m_ulFlags & GFX_k_FxWorldSpace);
        const GFX_st_EffectComponent& c = s->m_pstComponents[0];
        EXPECT_EQ(c.m_ulKind, 3u);
        EXPECT_EQ(c.m_ulId, 11u);
        EXPECT_NE(c.m_pvPayload, nullptr);
        EXPECT_EQ(s->m_pstComponents[1].m_pvPayload, nullptr);
        EXPECT_EQ(c.m_ulStartEvents, k.startEvents);
        EXPECT_EQ(c.m_ulStopEvents, k.stopEvents);
        EXPECT_EQ(c.m_lExtra, k.extra);
        EXPECT_EQ((c.m_ulFlags & GFX_k_FxCompStartAutomatically) != 0, k.option);
        EXPECT_EQ(c.m_afScale[1], 2.0f);
        // The pointer table must lead into the component array itself, entry i to record i.
        // Changing the count and relocating the set have to keep this up as well.
        EXPECT_EQ(s->m_ppstComponents[1], &s->m_pstComponents[1]);
        GFX_fn_vReleaseEffect(r);
    }
}

TEST_F(EffectTest, UnreadableResourcesGiveNothingAndKeepNothing) {
    ew::EffectComponent motion;
    // Version 7 is the newest one the tests load, so this stream is good as a whole. With two
    // components, the later cuts fall after the first component has been read, when there is
    // already something to give back.
    const std::vector<uint8_t> whole = [&] {
        ByteWriter w;
        ew::writeEffectStream(w, FxtResource(7, {motion, motion}));
        return w.take();
    }();
    // A newer version, an empty stream, and every cut of a good one.
    std::vector<std::vector<uint8_t>> streams;
    {
        ByteWriter w;
        // One version above the newest accepted, with contents that are otherwise fine.
        ew::writeEffectStream(w, FxtResource(8, {motion}));
        streams.push_back(w.take());
    }
    streams.push_back({});
    // Length 0 is already in the list as the empty stream, and the full length is left out because
    // it would load.
    for (size_t n = 1; n < whole.size(); ++n) streams.emplace_back(whole.begin(), whole.begin() + long(n));
    // Emitters and lights without their payload, and trails, whose payload
    // is not read yet.
    for (uint32_t kind : {1u, 2u, 4u}) {
        // The good motion component goes first, so its payload already exists when the second
        // component fails and must be freed on the way out.
        ew::EffectComponent other = motion;
        other.kind = kind;
        ByteWriter w;
        ew::writeEffectStream(w, FxtResource(5, {motion, other}));
        streams.push_back(w.take());
    }
    for (const std::vector<uint8_t>& bytes : streams) {
        SCOPED_TRACE(bytes.size());
        ByteReader data(bytes.data(), bytes.size());
        // The null result is only half the check; TearDown compares the live counts after all the
        // refused streams.
        EXPECT_EQ(GFX_fn_pstReadEffectResource(data), nullptr);
    }
}

// An emitter component reads its parameter record; the no-spin bit stays
// only on oriented quads without spin values.
TEST_F(EffectTest, AnEmitterComponentReadsItsParameters) {
    // Both rows write bit 1 of flagsA. They differ in the render kind and in which flag word
    // carries bit 5, and only the second reads back with PAR_k_FlagANoSpin set.
    const struct { uint8_t renderKind; uint32_t flagsB; uint32_t flagsA; bool noSpin; } cases[] = {
        {1, 0, 1u << 5, false}, {3, 1u << 5, 0, true}};
    for (const auto& c : cases) {
        ew::EffectComponent emitter;
        emitter.kind = GFX_k_FxKindParticles;
        effectwriters::EffectParams p;
        p.capacity = 33;
        p.renderKind = c.renderKind;
        p.flagsB = c.flagsB;
        p.flagsA = c.flagsA | 2u;
        emitter.payload = effectwriters::effectParamsRecord(p);
        ByteWriter w;
        ew::writeEffectStream(w, FxtResource(7, {emitter, ew::EffectComponent{}}));
        const std::vector<uint8_t> bytes = w.take();
        ByteReader data(bytes.data(), bytes.size());
        GFX_st_EffectResource* r = GFX_fn_pstReadEffectResource(data);
        ASSERT_NE(r, nullptr);
        const GFX_st_EffectComponent& comp = r->m_pstSet->m_pstComponents[0];
        ASSERT_EQ(comp.m_ulKind, GFX_k_FxKindParticles);
        const auto* e = static_cast<const PAR_st_EffectEmitter*>(comp.m_pvPayload);
        ASSERT_NE(e->m_pstParams, nullptr);
        EXPECT_EQ(e->m_pstParams->m_uwCapacity, 33);
        // The emitter is the only holder of its freshly read parameters.
        EXPECT_EQ(e->m_pstParams->m_uwRefCount, 1);
        EXPECT_EQ((e->m_pstParams->m_ulFlagsA & PAR_k_FlagANoSpin) != 0, c.noSpin);
        EXPECT_EQ(r->m_pstSet->m_pstComponents[1].m_ulKind, 3u);   // the stream went on past the record
        GFX_fn_vReleaseEffect(r);
    }
}

// A trail component reads its record; its anchors are the paths of the
// components read before it, found by id. A refused trail refuses the
// resource and leaves nothing behind.
TEST_F(EffectTest, ATrailComponentAnchorsToEarlierComponents) {
    ew::EffectComponent motion;
    motion.id = 1;
    ew::EffectComponent ribbon;
    ribbon.kind = GFX_k_FxKindTrail;
    effectwriters::Trail trail;
    // Id 1 is the motion component read before the ribbon, and id 9 belongs to no component. The
    // unmatched anchor keeps its slot: the count stays 2 and the pointer is null, so code that
    // walks the anchors has to expect null entries.
    trail.anchors = {1, 9};
    ribbon.payload = effectwriters::trailRecord(trail);
    for (bool good : {true, false}) {
        if (!good) {
            // A zero lifetime is the one change that gets the record refused; the anchors stay as
            // they were in the good pass. The record must be built again because payload holds the
            // bytes, not the trail.
            trail.lifetime = 0.0f;
            ribbon.payload = effectwriters::trailRecord(trail);
        }
        ByteWriter w;
        ew::writeEffectStream(w, FxtResource(7, {motion, ribbon}));
        const std::vector<uint8_t> bytes = w.take();
        ByteReader data(bytes.data(), bytes.size());
        // Taken right before the read, so the comparison below also covers the motion payload that
        // was read before the trail was refused.
        const uint32_t payloads = GFX_g_ulLiveEffectPayloads;
        kit::DbgCapture capture;
        GFX_st_EffectResource* r = GFX_fn_pstReadEffectResource(data);
        if (!good) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(GFX_g_ulLiveEffectPayloads, payloads);
            continue;
        }
        ASSERT_NE(r, nullptr);
        const GFX_st_EffectComponent* comps = r->m_pstSet->m_pstComponents;
        const auto* t = static_cast<const TRL_st_Trail*>(comps[1].m_pvPayload);
        ASSERT_EQ(comps[1].m_ulKind, GFX_k_FxKindTrail);
        EXPECT_EQ(t->m_ucAnchorCount, 2);
        EXPECT_EQ(t->m_apvAnchors[0], GFX_fn_pstComponentHistory(&comps[0]));
        EXPECT_EQ(t->m_apvAnchors[1], nullptr);   // no component 9
        GFX_fn_vReleaseEffect(r);
    }
}

// A light component reads the light format that follows it; its keys come
// from the resource's key list.
TEST_F(EffectTest, ALightComponentReadsItsLight) {
    ew::EffectComponent motion;
    ew::EffectComponent light = motion;
    light.kind = GFX_k_FxKindLight;
    ByteWriter w;
    // The light component is the last one in the stream. That is why its light can simply be
    // written after the finished stream and still lie where the reader expects it.
    ew::writeEffectStream(w, FxtResource(5, {motion, light}));
    lightwrite::Light l;
    l.kind = 1;
    l.version = 12;
    l.farRange = 7.0f;
    l.nearRange = 2.0f;
    // The light writer puts its keys in this separate list, so the read needs two readers: one for
    // the stream and one for the keys.
    std::vector<uint32_t> keyList;
    lightwrite::write(w, keyList, l);
    ByteWriter keyBytes;
    for (uint32_t k : keyList) keyBytes.u32(k);
    const std::vector<uint8_t> bytes = w.take(), keys = keyBytes.take();
    ByteReader data(bytes.data(), bytes.size());
    ByteReader keyReader(keys.data(), keys.size());
    GFX_st_EffectResource* r = GFX_fn_pstReadEffectResource(data, &keyReader);
    ASSERT_NE(r, nullptr);
    // Nothing left in either reader means the light took exactly its own bytes and its own keys. A
    // wrong length would show here even if the fields came out right.
    EXPECT_EQ(data.remaining(), 0u);
    EXPECT_EQ(keyReader.remaining(), 0u);
    const GFX_st_EffectComponent& c = r->m_pstSet->m_pstComponents[1];
    EXPECT_EQ(c.m_ulKind, GFX_k_FxKindLight);
    ASSERT_NE(c.m_pvPayload, nullptr);
    EXPECT_EQ(static_cast<const LIG_st_Light*>(c.m_pvPayload)->m_fFar, 7.0f);
    GFX_fn_vReleaseEffect(r);
    // A light of an unknown version leaves the rest unknown: refused.
    std::vector<uint8_t> future = bytes;
    // Writes the same light alone to learn its length. The stream's length minus that is the
    // offset at which the light begins.
    const size_t lightAt = bytes.size() - [&] {
        ByteWriter only;
        std::vector<uint32_t> unused;
        lightwrite::write(only, unused, l);
        return only.size();
    }();
    // Turns the light's version from 12 into 13 and leaves all other bytes as in the stream that
    // just loaded.
    future[lightAt + 1] = 13;
    ByteReader futureData(future.data(), future.size());
    kit::DbgCapture capture;
    // This read passes no key reader, so the refusal must also cope with the keys being absent.
    EXPECT_EQ(GFX_fn_pstReadEffectResource(futureData), nullptr);
}

TEST_F(EffectTest, TheBigfileLoaderSkipsTheKeysAndRefusesNewerAndEmptyRecords) {
    ew::EffectComponent motion;
    motion.id = 7;
    ew::EffectResource good = FxtResource(4, {motion});
    // Only this record carries keys. The id 7 expected after loading shows that they were not
    // taken for component data.
    good.keys = {0x11, 0x12};
    auto entry = [](uint32_t key, const ew::EffectResource& r) {
        bigbuild::Entry e;
        e.key = key;
        e.type = ew::kEffectResourceType;
        e.keys = r.keys;
        ByteWriter w;
        ew::writeEffectStream(w, r);
        e.payload = w.take();
        return e;
    };
    // A record of the right type but without a single payload byte, found under key 3.
    bigbuild::Entry empty;
    empty.key = 3;
    empty.type = ew::kEffectResourceType;
    BAS_fn_vInitScratchArea();
    LOA_fn_vCreateContext();
    // The random number keeps test runs that share a temporary directory from using the same file.
    const std::string path = ::testing::TempDir() + "kolm-effect-" + std::to_string(std::random_device{}()) + ".big";
    ASSERT_TRUE(bigfilekit::openBigfile(path, {entry(1, good), entry(2, FxtResource(8, {motion})), empty}));
    // The file is already open, so on POSIX systems its name can go at once, and a check that
    // fails later leaves nothing in the directory.
    std::remove(path.c_str());
    auto* r = static_cast<GFX_st_EffectResource*>(GFX_fn_lLoadEffect(BIG_fn_lFindKey(BIG_g_pstReader, 1), {}));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_pstSet->m_pstComponents[0].m_ulId, 7u);
    GFX_fn_vReleaseEffect(r);
    // Key 2 holds the version 8 resource and key 3 the empty record. Both must be found yet give
    // null.
    for (uint32_t key : {2u, 3u}) EXPECT_EQ(GFX_fn_lLoadEffect(BIG_fn_lFindKey(BIG_g_pstReader, key), {}), nullptr) << key;
    LOA_fn_vDestroyContext();
}

TEST_F(EffectTest, OlderComponentsTurnTheirRowsToTheStoredDirection) {
    struct Case {
        const char* name;
        float d[3];
        float x[3], y[3], z[3];   // expected rows
    };
    // The default rows are (1, 0, 0), (0, 0, 1) and (0, -1, 0), and all three make the turn that
    // takes the y row to the stored direction. For direction (1, 0, 0) this is a quarter turn
    // about the y axis: the y row becomes (1, 0, 0), the x row (0, 0, -1), and the z row lies on
    // the axis and stays.
    const Case cases[] = {
        {"along the default y row", {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"along x", {1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
        {"along -y", {0, -1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        // Opposite and zero directions name no single turn; the rows stay finite.
        {"opposite", {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"zero", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ew::EffectComponent c;
        c.position[0] = 4.0f;
        for (int i = 0; i < 3; ++i) c.direction[i] = k.d[i];
        // Version 3 stands for the older components that store a direction.
        GFX_st_EffectResource* r = FxtRead(FxtResource(3, {c}));
        ASSERT_NE(r, nullptr);
        const GFX_st_EffectComponent& got = r->m_pstSet->m_pstComponents[0];
        FxtExpectRow(got, 0, k.x[0], k.x[1], k.x[2]);
        FxtExpectRow(got, 1, k.y[0], k.y[1], k.y[2]);
        FxtExpectRow(got, 2, k.z[0], k.z[1], k.z[2]);
        // The turn applies to the axes only; the position stays at (4, 0, 0) in each case.
        FxtExpectRow(got, 3, 4.0f, 0.0f, 0.0f);
        GFX_fn_vReleaseEffect(r);
    }
}

// ---- Instantiation and the component count -----------------------------------------

TEST_F(EffectTest, InstantiationCopiesTheTemplateAndRedirectsTrailLinksById) {
    // A foreign set whose component will share id 20 with one in the template. It shows that an
    // anchor is matched by belonging to the template first, and not by an equal id alone.
    GFX_st_EffectSet* other = GFX_fn_pstCreateEffectSet(1);
    GFX_st_EffectSet* t = GFX_fn_pstCreateEffectSet(3);
    // One record serves as the source for all three motion components, since FxtGive makes a
    // separate copy for each.
    GFX_st_MotionHistory point{};
    FxtGive(&t->m_pstComponents[0], GFX_k_FxKindMotion, 10, &point);
    FxtGive(&t->m_pstComponents[1], GFX_k_FxKindMotion, 20, &point);
    FxtGive(&other->m_pstComponents[0], GFX_k_FxKindMotion, 20, &point);
    TRL_st_Trail trail;
    TRL_fn_vInitTrail(&trail);
    FxtGive(&t->m_pstComponents[2], GFX_k_FxKindTrail, 30, &trail);
    auto* templateTrail = static_cast<TRL_st_Trail*>(t->m_pstComponents[2].m_pvPayload);
    // The anchors deliberately run against the component order, slot 0 to component 1 and slot 2
    // to component 0, so a copy that matched slots to components by index would fail.
    templateTrail->m_ucAnchorCount = 3;
    templateTrail->m_apvAnchors[0] = GFX_fn_pstComponentHistory(&t->m_pstComponents[1]);      // id 20
    templateTrail->m_apvAnchors[1] = GFX_fn_pstComponentHistory(&other->m_pstComponents[0]);  // not the template's
    templateTrail->m_apvAnchors[2] = GFX_fn_pstComponentHistory(&t->m_pstComponents[0]);      // id 10

    MATH_st_Matrix placement = MATH_g_stIdentityMatrix;
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(0);
    // Copies the components first and then redirects the trail's anchors: the template's history
    // is looked up to get an id, and the component with that id in the new set supplies the
    // pointer.
    GFX_fn_vInstantiateEffectSet(s, t);
    GFX_fn_vBindFxSetGlobal(s, &placement);
    ASSERT_EQ(s->m_ucComponentCount, 3);
    const auto* copied = static_cast<TRL_st_Trail*>(s->m_pstComponents[2].m_pvPayload);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, t->m_pstComponents[2].m_pvPayload);
    EXPECT_EQ(copied->m_ucAnchorCount, 3);
    EXPECT_EQ(copied->m_apvAnchors[0], GFX_fn_pstComponentHistory(&s->m_pstComponents[1]));
    // The new set does have a component with id 20, but this anchor led into another set, so it is
    // cleared instead of being pointed there.
    EXPECT_EQ(copied->m_apvAnchors[1], nullptr);
    EXPECT_EQ(copied->m_apvAnchors[2], GFX_fn_pstComponentHistory(&s->m_pstComponents[0]));
    // The motion record is the set's own, not the template's.
    EXPECT_NE(s->m_pstComponents[0].m_pvPayload, t->m_pstComponents[0].m_pvPayload);
    // Binding after the instantiation reaches the copied components too, trail included.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s->m_pstComponents[i].m_pvBound, &placement);
        EXPECT_TRUE(s->m_pstComponents[i].m_ulFlags & GFX_k_FxCompWorld);
    }
    GFX_fn_vDestroyEffectSet(s);
    GFX_fn_vDestroyEffectSet(t);
    GFX_fn_vDestroyEffectSet(other);
}

TEST_F(EffectTest, TheComponentCountKeepsExistingRecordsAndReleasesDroppedPayloads) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(2);
    GFX_st_MotionHistory point{};
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    FxtGive(&s->m_pstComponents[0], GFX_k_FxKindMotion, 1, &point);
    FxtGive(&s->m_pstComponents[1], GFX_k_FxKindLight, 2, light);
    // Set after FxtGive, whose copy would reset it. The value 77 marks the record, so any change
    // of count that initialises it again shows up.
    s->m_pstComponents[0].m_lExtra = 77;
    const uint32_t before = GFX_g_ulLiveEffectPayloads;

    GFX_fn_vSetEffectComponentCount(s, 4);   // grows: only the new records are initialised
    EXPECT_EQ(s->m_pstComponents[0].m_lExtra, 77);
    EXPECT_EQ(s->m_pstComponents[1].m_ulKind, GFX_k_FxKindLight);
    EXPECT_EQ(s->m_pstComponents[3].m_ulKind, GFX_k_FxKindNone);
    EXPECT_EQ(s->m_pstComponents[3].m_lExtra, -1);
    EXPECT_EQ(s->m_pstComponents[3].m_ulFlags, GFX_k_FxCompInitialFlags);
    // Growing can replace the component array, so the pointer table must be filled again for the
    // new records.
    EXPECT_EQ(s->m_ppstComponents[3], &s->m_pstComponents[3]);

    GFX_fn_vSetEffectComponentCount(s, 1);   // the light's copy and nothing else goes
    EXPECT_EQ(s->m_ucComponentCount, 1);
    // The count equals its earlier value although the light's copy is gone: lights are not part of
    // GFX_g_ulLiveEffectPayloads. The motion record is, which is why the step to zero components
    // lowers it by one.
    EXPECT_EQ(GFX_g_ulLiveEffectPayloads, before);
    EXPECT_EQ(s->m_pstComponents[0].m_lExtra, 77);
    GFX_fn_vSetEffectComponentCount(s, 0);   // and the motion record
    EXPECT_EQ(GFX_g_ulLiveEffectPayloads, before - 1);
    GFX_fn_vDestroyEffectSet(s);
    // The set only had a copy, so the source light is still the test's to destroy.
    LIG_fn_vDestroyLight(light);
}

TEST_F(EffectTest, ALiveSetHoldsItsResourceUntilDestroyedAndRefreshesFromIt) {
    ew::EffectComponent motion;
    motion.id = 5;
    GFX_st_EffectResource* r = FxtRead(FxtResource(7, {motion, motion, motion}));
    ASSERT_NE(r, nullptr);
    GFX_fn_vAddEffectReference(r);   // the loader's
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(0);
    GFX_fn_vSetEffectResource(s, r);
    // One reference was added by hand and one was taken by the set.
    EXPECT_EQ(r->m_uwReferenceCount, 2);
    MATH_st_Vector where{1, 2, 3};
    // Bound while the set has no components yet, so the refresh has to pass this binding on to the
    // components it creates.
    GFX_fn_vBindFxSetLocal(s, &where);
    s->m_ulFlags |= GFX_k_FxScreenPlacement;   // the owning object's
    // The set has 0 components and the resource 3, so everything is instantiated anew. Flags of
    // the resource are taken over, while the screen placement bit and the local binding belong to
    // the live set and must survive.
    GFX_fn_vRefreshEffectSet(s);   // a different count: instantiated, bound as before
    ASSERT_EQ(s->m_ucComponentCount, 3);
    EXPECT_EQ(s->m_ulFlags & GFX_k_FxScreenPlacement, GFX_k_FxScreenPlacement);
    EXPECT_FALSE(s->m_ulFlags & GFX_k_FxWorldSpace);
    EXPECT_EQ(s->m_pvBinding, &where);
    EXPECT_FALSE(s->m_pstComponents[2].m_ulFlags & GFX_k_FxCompWorld);
    EXPECT_TRUE(s->m_ulFlags & GFX_k_FxRestarted);
    EXPECT_EQ(s->m_uwResourceFlags, r->m_pstSet->m_uwResourceFlags);
    // With a zero offset the components land on the bound position (1, 2, 3), which gives z = 3 in
    // the motion history and y = 2 at the top of the box.
    GFX_fn_vPlaceEffectComponents(s);
    const auto* rec = static_cast<GFX_st_MotionHistory*>(s->m_pstComponents[0].m_pvPayload);
    EXPECT_EQ(rec->m_astPositions[0].z, 3.0f);
    EXPECT_EQ(s->m_stBox.stMax.y, 2.0f);
    GFX_fn_vDestroyEffectSet(s);
    // Destroying the set gives back its reference only; the one added by hand remains, and the
    // release below uses it up.
    EXPECT_EQ(r->m_uwReferenceCount, 1);
    GFX_fn_vReleaseEffect(r);
}

TEST_F(EffectTest, TheBoxOfASetWithoutParticlesOrLightsKeepsItsStoredValue) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(1);
    // Nothing in this set can supply bounds yet, so the call has to hand back exactly this box.
    s->m_stBox = {{-1, -2, -3}, {1, 2, 3}};
    GEO_st_Box box;
    GFX_fn_vComputeEffectBounds(s, &box);
    EXPECT_EQ(box.stMin.y, -2.0f);
    EXPECT_EQ(box.stMax.z, 3.0f);
    // Live particles: the emitter's box, a half box (0.5, 1, 1.5) around (5.5, 6, 6.5).
    PAR_st_EffectEmitter* e = effectkit::GiveEmitter(&s->m_pstComponents[0], 4);
    PAR_st_EffectParticleParams* p = e->m_pstParams;
    p->m_ucShapeKind = PAR_k_ShapeBox;
    // The extents are not in axis order: the half sizes along x, y and z come from entries 1, 2
    // and 0, that is 0.5, 1.0 and 1.5.
    p->m_afShapeExtents[0] = 1.5f, p->m_afShapeExtents[1] = 0.5f, p->m_afShapeExtents[2] = 1.0f;
    // Needed after writing the extents, so that the bounds match the new shape when the box is
    // computed.
    PAR_fn_vComputeEffectParticleBounds(p);
    e->m_stMatrix.T = {5.5f, 6.0f, 6.5f};
    GFX_fn_vComputeEffectBounds(s, &box);
    // 5.5 - 0.5 = 5 for x and 6.5 + 1.5 = 8 for z. The stored box with its minimum of -1 no longer
    // counts once there are live particles.
    EXPECT_EQ(box.stMin.x, 5.0f);
    EXPECT_EQ(box.stMax.z, 8.0f);
    GFX_fn_vDestroyEffectSet(s);
}

// ---- Start and stop control ----------------------------------------------------------

TEST_F(EffectTest, EventsStartAndStopParticleComponentsOnceEachAndEventsPast31AreIgnored) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(2);
    effectkit::GiveEmitter(&s->m_pstComponents[0]);
    GFX_st_EffectComponent& c = s->m_pstComponents[0];
    // An event number is a bit index into these masks. Event 3 is in both, which tests which of
    // the two wins, and 31 is the highest number a mask can hold.
    c.m_ulStartEvents = 1u << 31 | 1u << 3;
    c.m_ulStopEvents = 1u << 3 | 1u << 4;
    s->m_pstComponents[1].m_ulStartEvents = ~0u;   // kind 0: events do not touch it
    struct Step {
        uint32_t event;
        uint32_t flags;   // bits 6 and 7 after the event
    };
    // Each event works once per mask. The first event 3 uses the start mask; the second finds that
    // used up and takes the stop mask, which also withdraws the start request. Event 31 adds a
    // start beside the pending stop, event 4 withdraws it again, and the last event 3 finds both
    // uses gone and changes nothing.
    const Step steps[] = {
        {32, 0},
        {0xFFFFFFFFu, 0},
        {3, GFX_k_FxCompStartRequested},   // start first
        {3, GFX_k_FxCompStopRequested},    // then stop, once
        {31, GFX_k_FxCompStopRequested | GFX_k_FxCompStartRequested},
        {4, GFX_k_FxCompStopRequested},
        {3, GFX_k_FxCompStopRequested},    // both used up
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.event);
        GFX_fn_vTriggerEffectEvent(s, k.event);
        EXPECT_EQ(c.m_ulFlags & (GFX_k_FxCompStartRequested | GFX_k_FxCompStopRequested), k.flags);
        EXPECT_EQ(s->m_pstComponents[1].m_ulFlags, GFX_k_FxCompInitialFlags);
    }
    // The used events are remembered per mask. Together they equal the full start and stop masks,
    // so no further event can affect this component.
    EXPECT_EQ(c.m_ulTriggeredStart, 1u << 31 | 1u << 3);
    EXPECT_EQ(c.m_ulTriggeredStop, 1u << 3 | 1u << 4);
    GFX_fn_vDestroyEffectSet(s);
}

TEST_F(EffectTest, StartStopAndTheRunningAndFinishedQueries) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(4);
    TRL_st_Trail trail;
    TRL_fn_vInitTrail(&trail);
    GFX_st_MotionHistory point{};
    LIG_st_Light* light = LIG_fn_pstCreateLight();
    // The emitter stays reachable through this pointer, so the test can set its live particles by
    // hand later on.
    PAR_st_EffectEmitter* live = effectkit::GiveEmitter(&s->m_pstComponents[0], 0, 0);   // one-shot
    FxtGive(&s->m_pstComponents[1], GFX_k_FxKindTrail, 2, &trail);
    FxtGive(&s->m_pstComponents[2], GFX_k_FxKindMotion, 3, &point);
    FxtGive(&s->m_pstComponents[3], GFX_k_FxKindLight, 4, light);
    auto* ownTrail = static_cast<TRL_st_Trail*>(s->m_pstComponents[1].m_pvPayload);
    // Only the requests start them here.
    for (uint32_t i = 0; i < 4; ++i) s->m_pstComponents[i].m_ulFlags |= GFX_k_FxCompAutoStarted;

    EXPECT_FALSE(GFX_fn_bEffectSetRunning(s));
    // This only places a request on each component; the update that follows turns requests into
    // running components.
    GFX_fn_vStartStopEffectSet(s, true);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(s->m_pstComponents[i].m_ulFlags & GFX_k_FxCompStartRequested);
    GFX_fn_vUpdateEffectSet(s, 0.02f);
    EXPECT_TRUE(GFX_fn_bEffectSetRunning(s));
    EXPECT_TRUE(GFX_fn_bEffectComponentRunning(s, 2));   // the motion history starts again where it is
    EXPECT_TRUE(GFX_fn_bEffectComponentRunning(s, 0));
    // The set has components 0 to 3. An index past the end is answered with false instead of being
    // read.
    EXPECT_FALSE(GFX_fn_bEffectComponentRunning(s, 4));   // past the count

    struct Query {
        uint32_t index;
        bool finished;
    };
    // The motion history counts as finished even while it runs, so it does not hold up the whole
    // set. The index past the count is reported as not finished, just as it is reported as not
    // running.
    const Query finished[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, false}};
    for (const Query& q : finished) EXPECT_EQ(GFX_fn_bEffectComponentFinished(s, q.index), q.finished) << q.index;
    EXPECT_FALSE(GFX_fn_bEffectSetFinished(s));

    GFX_fn_vStartStopEffectSet(s, false);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(s->m_pstComponents[i].m_ulFlags & GFX_k_FxCompStopRequested);
        // A stop takes away any start still waiting, so the next update cannot start the
        // component.
        EXPECT_FALSE(s->m_pstComponents[i].m_ulFlags & GFX_k_FxCompStartRequested);
    }
    GFX_fn_vUpdateEffectSet(s, 0.02f);
    EXPECT_FALSE(GFX_fn_bEffectComponentRunning(s, 0));
    // The stopped trail had nothing live: it finished with its stop. The
    // particles of a one-shot stop-on-request emitter end at once.
    EXPECT_TRUE(ownTrail->m_ucFlags & TRL_k_FlagFinished);
    // Pretends that ten particles are still alive. A stopped emitter with live particles keeps the
    // set unfinished until they are gone.
    live->m_uwLiveCount = 10;
    EXPECT_FALSE(GFX_fn_bEffectSetFinished(s));
    GFX_fn_vStopFlaggedEffects(s);
    EXPECT_EQ(live->m_uwLiveCount, 0u);
    EXPECT_TRUE(GFX_fn_bEffectSetFinished(s));   // the light never finishes and is not asked

    // A kill request withdraws a pending start; the next update kills.
    GFX_fn_vStartStopEffectSet(s, true);
    // Despite its name this call asks for a kill: of the requests only the kill bit remains, and
    // the start requested just before is gone.
    GFX_fn_vForceStartEffectSet(s);
    EXPECT_EQ(s->m_pstComponents[0].m_ulFlags & GFX_k_FxCompRequests, GFX_k_FxCompKillRequested);
    // Gives the kill something to remove; the live count was already 0 and would prove nothing.
    live->m_uwLiveCount = 3;
    GFX_fn_vUpdateEffectSet(s, 0.02f);
    EXPECT_EQ(live->m_uwLiveCount, 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(GFX_fn_bEffectComponentRunning(s, i)) << i;
        EXPECT_FALSE(s->m_pstComponents[i].m_ulFlags & GFX_k_FxCompRequests) << i;
    }
    GFX_fn_vDestroyEffectSet(s);
    LIG_fn_vDestroyLight(light);
}

// A component that starts by itself does so on its first update, once: a
// stop is not undone by the next update.
TEST_F(EffectTest, AutomaticStartHappensOnce) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(2);
    PAR_st_EffectEmitter* e = effectkit::GiveEmitter(&s->m_pstComponents[0]);
    // Clears the mark that the automatic start has happened, so the first update performs it.
    s->m_pstComponents[0].m_ulFlags &= ~GFX_k_FxCompAutoStarted;
    GFX_st_MotionHistory point{};
    FxtGive(&s->m_pstComponents[1], GFX_k_FxKindMotion, 2, &point);
    // The counterpart: this component lacks the automatic start bit and must stay still through
    // the same update.
    s->m_pstComponents[1].m_ulFlags &= ~GFX_k_FxCompStartAutomatically;
    GFX_fn_vUpdateEffectSet(s, 0.02f);
    EXPECT_TRUE(GFX_fn_bEffectComponentRunning(s, 0));
    EXPECT_TRUE(e->m_uwFlags & PAR_k_EmitEmitting);
    EXPECT_EQ(e->m_uwBudget, 8);
    EXPECT_FALSE(GFX_fn_bEffectComponentRunning(s, 1));
    GFX_fn_vStartStopEffectSet(s, false);
    GFX_fn_vUpdateEffectSet(s, 0.02f);
    // The first update carries out the stop. The second is the one that would start the emitter
    // again if the automatic start were not marked as done.
    GFX_fn_vUpdateEffectSet(s, 0.02f);
    EXPECT_FALSE(GFX_fn_bEffectComponentRunning(s, 0));
    // The first start gave a budget of 8; after the stop it is 0 and no later update refills it.
    EXPECT_EQ(e->m_uwBudget, 0);
    GFX_fn_vDestroyEffectSet(s);
}

// Starting a component from its template takes the template's placement,
// its automatic start and its events, forgets what was handled, and starts
// the payload afresh; the requests and the rest of the record stay.
TEST_F(EffectTest, StartingFromTheTemplateResetsTheComponent) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(2);
    MATH_st_Matrix bound = MATH_g_stIdentityMatrix;
    bound.T = {10.0f, 0.0f, 0.0f};
    PAR_st_EffectEmitter* e = effectkit::GiveEmitter(&s->m_pstComponents[0]);
    GFX_st_MotionHistory point{};
    FxtGive(&s->m_pstComponents[1], GFX_k_FxKindMotion, 2, &point);
    GFX_fn_vBindFxSetGlobal(s, &bound);
    GFX_st_EffectComponent& c = s->m_pstComponents[0];
    GFX_st_EffectComponent& m = s->m_pstComponents[1];
    // The component is put in a used state on purpose, running, with extra flags and handled
    // events, so that the restart has something to reset.
    GFX_fn_vSetEffectComponentRunning(&c, true);
    c.m_ulFlags |= GFX_k_FxCompOffsetAsIs | GFX_k_FxCompAlwaysVisible | GFX_k_FxCompStopRequested;
    c.m_ulTriggeredStart = c.m_ulTriggeredStop = 7;

    GFX_st_EffectComponent t;
    GFX_fn_vInitEffectComponent(&t);
    // The template differs from the defaults in its automatic start, offset, scale and start
    // events, so each value can be recognised in the component afterwards.
    t.m_ulFlags &= ~GFX_k_FxCompStartAutomatically;
    t.m_aafOffset[3][2] = 2.0f;
    t.m_afScale[0] = 3.0f;
    t.m_ulStartEvents = 0x10;
    // Cleared beforehand, so finding the bit set later proves that the payload was started by this
    // call.
    e->m_uwFlags &= ~PAR_k_EmitStarted;
    GFX_fn_vStartEffectComponent(&c, &t);
    // The offset-as-is bit goes because the template lacks it, and the running and automatic start
    // bits go too. The always-visible bit and the pending stop stay. The world bit is masked out
    // because it comes from the binding.
    EXPECT_EQ(c.m_ulFlags & ~GFX_k_FxCompWorld, GFX_k_FxCompAlwaysVisible | GFX_k_FxCompStopRequested);
    EXPECT_EQ(c.m_aafOffset[3][2], 2.0f);
    EXPECT_EQ(c.m_afScale[0], 3.0f);
    EXPECT_EQ(c.m_ulStartEvents, 0x10u);
    EXPECT_EQ(c.m_ulTriggeredStart | c.m_ulTriggeredStop, 0u);
    EXPECT_TRUE(e->m_uwFlags & PAR_k_EmitStarted);
    EXPECT_FLOAT_EQ(e->m_stMatrix.T.x, 10.0f) << "placed on its parent at once";
    // x = 10 comes from the bound matrix and z = 2 from the template's offset; no update was
    // needed to place the emitter.
    EXPECT_FLOAT_EQ(e->m_stMatrix.T.z, 2.0f);
    // The motion history starts again where the component is.
    GFX_fn_vStartEffectComponent(&m, &t);
    EXPECT_FALSE(m.m_ulFlags & GFX_k_FxCompStartAutomatically);
    for (const MATH_st_Vector& p : point.m_astPositions) EXPECT_EQ(p.x, 0.0f) << "the template's record is not touched";
    const auto* own = static_cast<const GFX_st_MotionHistory*>(m.m_pvPayload);
    // Entry 3 holds the current position as well, so the old path is overwritten and not just its
    // first point.
    EXPECT_FLOAT_EQ(own->m_astPositions[3].x, 10.0f);
    EXPECT_FLOAT_EQ(own->m_astPositions[3].z, 2.0f);
    GFX_fn_vDestroyEffectSet(s);
}

// The requests, taken in order by the update: start, then stop, then kill;
// copying them takes the running bit and bits 5 to 8 only.
TEST(EffectComponentRequests, ProcessedInOrderAndCopiedWithTheRunningBit) {
    struct Case {
        const char* what;
        uint32_t requests;
        bool running;
    } cases[] = {
        {"start", GFX_k_FxCompStartRequested, true},
        {"start then stop", GFX_k_FxCompStartRequested | GFX_k_FxCompStopRequested, false},
        {"stop", GFX_k_FxCompStopRequested, false},
        {"kill", GFX_k_FxCompKillRequested, false},
        {"start then kill", GFX_k_FxCompStartRequested | GFX_k_FxCompKillRequested, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        GFX_st_EffectComponent c;
        GFX_fn_vInitEffectComponent(&c);
        c.m_ulKind = GFX_k_FxKindLight;   // no payload: only the bits move
        c.m_ulFlags |= k.requests;
        GFX_fn_vProcessEffectRequests(&c);
        // Handled requests are cleared, so a second call would not repeat them.
        EXPECT_EQ(c.m_ulFlags & GFX_k_FxCompRequests, 0u);
        EXPECT_EQ((c.m_ulFlags & GFX_k_FxCompRunning) != 0, k.running);
    }
    GFX_st_EffectComponent from, to;
    GFX_fn_vInitEffectComponent(&from);
    GFX_fn_vInitEffectComponent(&to);
    // Source and target are opposites in the bits that matter. The source has everything except
    // running and auto-started, and the target has just those two and the world bit.
    from.m_ulFlags = 0xFFFFFFFFu & ~(GFX_k_FxCompRunning | GFX_k_FxCompAutoStarted);
    to.m_ulFlags = GFX_k_FxCompRunning | GFX_k_FxCompAutoStarted | GFX_k_FxCompWorld;
    GFX_fn_vCopyEffectRequests(&from, &to);
    // Both set bits of the target are cleared because the source lacks them, and the requests are
    // taken over. The world bit is the target's own, and none of the source's other bits come
    // across.
    EXPECT_EQ(to.m_ulFlags, GFX_k_FxCompWorld | GFX_k_FxCompRequests);
}

TEST_F(EffectTest, ParticleBuffersAreFreedAtDeactivationAndReservedAgain) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(1);
    PAR_st_EffectEmitter* p = effectkit::GiveEmitter(&s->m_pstComponents[0]);
    GFX_fn_vRestoreFxParticleBuffers(s);
    ASSERT_NE(p->m_pvBuffer, nullptr);
    EXPECT_TRUE(p->m_uwFlags & GFX_k_FxParticleBufferPresent);
    // Sets up particles and a running component by hand, so that freeing the buffer has state to
    // clear.
    p->m_uwLiveCount = 3;
    s->m_pstComponents[0].m_ulFlags |= GFX_k_FxCompRunning;
    GFX_fn_vFreeFxParticleBuffers(s);
    EXPECT_EQ(p->m_pvBuffer, nullptr);
    // The saved bit stays while the present bit goes. After reactivation both are set again and
    // the buffer is back.
    EXPECT_EQ(p->m_uwFlags & (GFX_k_FxParticleBufferSaved | GFX_k_FxParticleBufferPresent), GFX_k_FxParticleBufferSaved);
    // Live particles lie in the buffer, so the count must drop to 0 together with it.
    EXPECT_EQ(p->m_uwLiveCount, 0);
    EXPECT_FALSE(s->m_pstComponents[0].m_ulFlags & GFX_k_FxCompRunning);
    GFX_fn_vReactivateEffectSet(s);
    EXPECT_NE(p->m_pvBuffer, nullptr);
    EXPECT_EQ(p->m_uwFlags & (GFX_k_FxParticleBufferSaved | GFX_k_FxParticleBufferPresent),
              GFX_k_FxParticleBufferSaved | GFX_k_FxParticleBufferPresent);
    GFX_fn_vDestroyEffectSet(s);
}

TEST_F(EffectTest, LinkedObjectsAreUniqueAndRemovingAnAbsentOneChangesNothing) {
    GFX_st_EffectSet* s = GFX_fn_pstCreateEffectSet(0);
    LIG_st_Light* lights[3];
    for (LIG_st_Light*& l : lights) l = LIG_fn_pstCreateLight();
    // On an empty list the result is 0, the same number that removing the first entry gives, so
    // the result alone does not tell whether something was removed.
    EXPECT_EQ(GFX_fn_lRemoveFxSetKey(s, lights[0]), 0);
    GFX_fn_vAddEffectLink(s, lights[0]);
    GFX_fn_vAddEffectLink(s, lights[1]);
    GFX_fn_vAddEffectLink(s, lights[0]);
    EXPECT_EQ(s->m_stKeys.m_ulCount, 2u);
    // An absent object gives the number of entries, here 2. A present one gives the index at which
    // it was found, 0 for lights[0] below.
    EXPECT_EQ(GFX_fn_lRemoveFxSetKey(s, lights[2]), 2);
    EXPECT_EQ(s->m_stKeys.m_ulCount, 2u);
    EXPECT_EQ(GFX_fn_lRemoveFxSetKey(s, lights[0]), 0);
    EXPECT_TRUE(GFX_fn_bFxSetHasKey(s, lights[1]));
    GFX_fn_vClearEffectLinks(s);
    EXPECT_FALSE(GFX_fn_bFxSetHasKey(s, lights[1]));
    GFX_fn_vDestroyEffectSet(s);
    // The set only links to the lights and does not own them, so they are destroyed here after the
    // set is gone.
    for (LIG_st_Light* l : lights) LIG_fn_vDestroyLight(l);
}

}  // namespace

namespace {

// What the effect-component natives read and change, by kind.
TEST(EffectComponentAccess, AlphaDensityDistortionAndActivityByKind) {
    // The payloads are plain records on the stack, and the calls below only read or write their
    // fields. No component is copied or destroyed, so nothing tries to free them.
    PAR_st_EffectParticleParams params{};
    params.m_ulFlagsA = PAR_k_FlagADistortion;
    PAR_st_EffectEmitter emitter{};
    emitter.m_pstParams = &params;
    emitter.m_fAlpha = 1.0f;
    emitter.m_fScale = 1.0f;
    TRL_st_Trail trail{};
    // Bit 5 is what makes the trail count as distorting below; the emitter gets the same answer
    // from its parameter flags.
    trail.m_ucFlags = 1u << 5;
    GFX_st_EffectComponent e{}, t{}, m{}, none{};
    e.m_ulKind = GFX_k_FxKindParticles;
    e.m_pvPayload = &emitter;
    t.m_ulKind = GFX_k_FxKindTrail;
    t.m_pvPayload = &trail;
    m.m_ulKind = GFX_k_FxKindMotion;

    GFX_fn_vSetEffectComponentAlpha(&e, 1.5f);
    // A request of 1.5 ends as 1.0, the upper limit.
    EXPECT_EQ(GFX_fn_fGetEffectComponentAlpha(&e), 1.0f);
    GFX_fn_vSetEffectComponentAlpha(&e, 0.25f);
    EXPECT_EQ(GFX_fn_fGetEffectComponentAlpha(&e), 0.25f);
    GFX_fn_vSetEffectComponentAlpha(&t, 0.5f);
    // A trail keeps its alpha in a byte: 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(trail.m_ucAlpha, 127);
    // The value does not come back for a trail: the getter answers 1.0 although the byte was just
    // set to 127.
    EXPECT_EQ(GFX_fn_fGetEffectComponentAlpha(&t), 1.0f);
    GFX_fn_vSetEffectComponentAlpha(&none, 0.5f);   // no payload: nothing

    GFX_fn_vSetEffectComponentDensity(&e, 0.5f);
    EXPECT_EQ(emitter.m_fScale, 0.5f);
    GFX_fn_vSetEffectComponentDensity(&t, 0.25f);   // a trail has none
    EXPECT_EQ(emitter.m_fScale, 0.5f);

    EXPECT_TRUE(GFX_fn_bEffectComponentDistorts(&e));
    EXPECT_TRUE(GFX_fn_bEffectComponentDistorts(&t));
    EXPECT_FALSE(GFX_fn_bEffectComponentDistorts(&m));

    EXPECT_FALSE(GFX_fn_bEffectComponentActive(&e));   // no live particle
    emitter.m_uwLiveCount = 2;
    EXPECT_TRUE(GFX_fn_bEffectComponentActive(&e));
    EXPECT_FALSE(GFX_fn_bEffectComponentActive(&t));   // no cross-section
    EXPECT_FALSE(GFX_fn_bEffectComponentActive(&m));

    const MATH_st_Vector point{3.0f, 4.0f, 0.0f};
    trail.m_stHistory.m_astPositions[0] = {0.0f, 4.0f, 0.0f};
    // A trail is measured from the first point of its history: (3, 4, 0) to (0, 4, 0) gives 9. The
    // emitter sits at its matrix position, here the origin, giving 9 + 16 = 25. The motion
    // component has no payload and gives 0.
    EXPECT_EQ(GFX_fn_fEffectComponentDistanceSq(&point, &t), 9.0f);
    EXPECT_EQ(GFX_fn_fEffectComponentDistanceSq(&point, &e), 25.0f);
    EXPECT_EQ(GFX_fn_fEffectComponentDistanceSq(&point, &m), 0.0f);
}

TEST(EffectComponentAccess, TheComponentMatrixScalesTheOffsetAxes) {
    GFX_st_EffectComponent c;
    GFX_fn_vInitEffectComponent(&c);
    c.m_afScale[0] = 2.0f;
    c.m_afScale[2] = 3.0f;
    c.m_aafOffset[3][0] = 5.0f;
    const MATH_st_Vector axis{1.0f, 0.0f, 0.0f};
    // Replaces the y row of the offset, (0, 0, 1) by default. The x and z rows are left as they
    // were, even though the new axis is now parallel to x.
    GFX_fn_vSetEffectComponentAxis(&axis, &c);
    MATH_st_Matrix m;
    GFX_fn_vGetEffectComponentMatrix(&m, &c);
    EXPECT_EQ(m.X.x, 2.0f);           // row (1, 0, 0) x 2
    EXPECT_EQ(m.Y.x, 1.0f);           // the new axis, scale 1
    EXPECT_EQ(m.Z.y, -3.0f);          // row (0, -1, 0) x 3
    EXPECT_EQ(m.T.x, 5.0f);           // the position is not scaled
}

TEST(EffectComponentAccess, TheParentSettersChooseHowTheOffsetIsPlaced) {
    GFX_st_EffectComponent c;
    GFX_fn_vInitEffectComponent(&c);
    c.m_aafOffset[3][0] = 1.0f;   // the offset's position (1, 2, 0)
    c.m_aafOffset[3][1] = 2.0f;
    // Kept to show that the two setters below change the world bit and none of the other flags.
    const uint32_t others = c.m_ulFlags;
    // A quarter turn about z with a translation: the offset is turned.
    MATH_st_Matrix parent{};
    parent.X = {0.0f, 1.0f, 0.0f};
    parent.Y = {-1.0f, 0.0f, 0.0f};
    parent.Z = {0.0f, 0.0f, 1.0f};
    parent.T = {10.0f, 20.0f, 30.0f};
    // The matrix starts out all zero, so the last element has to be set by hand to make it a
    // proper placement.
    parent.Tw = 1.0f;
    GFX_fn_vSetEffectParentMatrix(&c, &parent);
    // The component keeps the address and not a copy, so a bound matrix or position must live as
    // long as the binding.
    EXPECT_EQ(c.m_pvBound, &parent);
    EXPECT_EQ(c.m_ulFlags, others | GFX_k_FxCompWorld);
    MATH_st_Vector p = GFX_fn_stEffectComponentPosition(&c);
    // Offset (1, 2, 0) through the rows: 1 x (0, 1, 0) + 2 x (-1, 0, 0) = (-2, 1, 0), and adding
    // (10, 20, 30) gives (8, 21, 30).
    EXPECT_EQ(p.x, 8.0f);
    EXPECT_EQ(p.y, 21.0f);
    EXPECT_EQ(p.z, 30.0f);
    // A bare position: the offset is only moved, and bit 0 goes; the
    // component's other bits stay.
    const MATH_st_Vector position{10.0f, 20.0f, 30.0f};
    GFX_fn_vSetEffectParentPosition(&c, &position);
    EXPECT_EQ(c.m_pvBound, &position);
    EXPECT_EQ(c.m_ulFlags, others);
    p = GFX_fn_stEffectComponentPosition(&c);
    // Without the turn the offset is just added: 10 + 1 = 11 and 20 + 2 = 22.
    EXPECT_EQ(p.x, 11.0f);
    EXPECT_EQ(p.y, 22.0f);
    EXPECT_EQ(p.z, 30.0f);

    // A set's binding reaches every component through the same setters.
    GFX_st_EffectSet* set = GFX_fn_pstCreateEffectSet(2);
    GFX_fn_vBindFxSetGlobal(set, &parent);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(set->m_pstComponents[i].m_pvBound, &parent) << i;
        EXPECT_TRUE(set->m_pstComponents[i].m_ulFlags & GFX_k_FxCompWorld) << i;
    }
    GFX_fn_vBindFxSetLocal(set, &position);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(set->m_pstComponents[i].m_pvBound, &position) << i;
        EXPECT_FALSE(set->m_pstComponents[i].m_ulFlags & GFX_k_FxCompWorld) << i;
    }
    // Takes the addresses of the local matrix and position out of the set before it is destroyed.
    GFX_fn_vBindFxSetGlobal(set, nullptr);
    GFX_fn_vDestroyEffectSet(set);
}

}  // namespace
