// Volumetric sound objects through their entries: follower placement,
// activation with hysteresis, the random effects' timing and radius, levels
// under a timed stop, pause and resume, the 3D multitrack check and the
// handles the entries refuse. The objects make their requests through a
// recording row, which the test puts in the sound engine core's table in
// place of the engine's rows; the events are the events kit's loaded events.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/detail/VPVS_Interface.h"
#include "sound/system/SNDsystem.h"
#include "sound/voices/SNDvoicemanager.h"
#include "tests/kit/FixedStepKit.h"
#include "tests/kit/ServiceKit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tests/sound/events/EventsTestKit.h"
#include "tests/sound/renderer/RendererTestKit.h"
#include "tests/sound/voices/VoicesTestKit.h"

namespace {

// Builds a description with VolDesc, creates a volumetric object from it, moves the listener or
// the clock, runs VPVS_Update and compares what the object sent or now holds with worked values.
// The game side is a few globals that the callbacks read at call time, so a test moves the
// listener by assigning g_listener. The first fixture installs the recording row before VPVS_Init
// and creates a spatial type after it. Tests then read g_rec for requests and the object itself
// for placement, state and counts. The last fixture runs the real engine on a fake clock instead
// and measures the mixed tone.
constexpr float kPi = 3.14159265f;

// ---- What the objects sent ----
struct VolCall {
    // The position in kRecordingRow of the function that was called: 0 starts an event, 1 ends a
    // request by its id, 3 pauses, 4 resumes, 5 kills and 6 sets a level. The playing query at
    // position 2 leaves no record.
    int slot;
    SND_tdhSoundObject object;
    // The one float kept from the call, whose sense depends on the slot: a fade time for slots 0
    // and 1, the level itself for slot 6. The second float of slot 6 is dropped.
    float level;
};
// Keeps the calls in the order they came, so a test can check the first or last one as well as the
// counts. clear() empties just the calls: silent and the request numbering carry on, which lets a
// test mark a record silent, clear the calls and then update.
struct VolRecorder {
    std::vector<VolCall> calls;
    std::set<SND_tdhSoundObject> silent;  // records the row answers as no longer playing
    // Goes up by one per start and is not reset by clear(), so request ids stay distinct within a
    // test even when a freed record's address is used again.
    int32_t nextRequest = 100;
    void clear() { calls.clear(); }
    int count(int slot) const {
        int n = 0;
        for (const VolCall& c : calls) n += c.slot == slot;
        return n;
    }
};
VolRecorder g_rec;

// The lambdas fill the table by position, so their order must match the table's fields, and the
// slot number each one pushes is written by hand to match that position. The playing query answers
// from g_rec.silent and records nothing, so an empty call list means no request was made, not that
// the row was left alone.
const SND_tdstSoundApiTable kRecordingRow = {
    [](SND_tdhSoundObject o, intptr_t, const SND_tdhEventRef&, uint32_t, float f, uint32_t, uint32_t) {
        g_rec.calls.push_back({0, o, f});
        return g_rec.nextRequest++;
    },
    [](int32_t, float f, uint32_t) { g_rec.calls.push_back({1, 0, f}); },
    [](SND_tdhSoundObject o, intptr_t) { return g_rec.silent.count(o) == 0; },
    [](SND_tdhSoundObject o, intptr_t, float f, uint32_t) { g_rec.calls.push_back({3, o, f}); },
    [](SND_tdhSoundObject o, intptr_t, float f, uint32_t) { g_rec.calls.push_back({4, o, f}); },
    [](SND_tdhSoundObject o, intptr_t, float f, uint32_t, const int32_t*, uint32_t) {
        g_rec.calls.push_back({5, o, f});
    },
    [](SND_tdhSoundObject o, intptr_t, float l, float, uint32_t) { g_rec.calls.push_back({6, o, l}); },
};

// ---- The engine side the objects ask ----
std::map<uint32_t, SND_tdhEventRef>* g_events = nullptr;
// The number of 3D tracks volTrackModes reports for whichever event is asked about. SetUp puts it
// back to 0; the tests with one shared event set it before they create the object.
uint32_t g_trackCount = 0;
// Looks up with find, so an unknown id gives an empty reference and adds no entry to the map.
// g_events has to point at the fixture's map while this can be called; SetUp sets it before the
// services go in.
SND_tdhEventRef volGetEvent(uint32_t id) {
    auto it = g_events->find(id);
    return it == g_events->end() ? SND_tdhEventRef() : it->second;
}
// Reports the full track count even when the caller's array is smaller, and writes no more than
// capacity entries. The tracks get the same mode, so the count is what differs between test cases.
bool volTrackModes(const SND_tdhEventRef&, uint32_t capacity, uint32_t* modes, uint32_t* count) {
    *count = g_trackCount;
    for (uint32_t i = 0; i < g_trackCount && i < capacity; ++i) modes[i] = 1;
    return true;
}
// The core's table as the engine has it, with the volumetric entries the
// test's own.
SND_st_CoreServices volRecordingServices() {
    SND_st_CoreServices t = SND_g_stCoreServices;
    // The flag is ignored: whichever row is asked for, the requests land in g_rec, so one counter
    // serves objects of propagated and ordinary types alike.
    t.m_pfnGetSoundApiRow = [](bool) { return &kRecordingRow; };
    t.m_pfnGetEventOfEditorId = volGetEvent;
    t.m_pfnGetTrackPositionModes = volTrackModes;
    return t;
}

// ---- The game: listener and object ----
float g_listener[3] = {0, 0, 0};
float g_listenerDir[3] = {1, 0, 0};
float g_objectPos[3] = {0, 0, 0};
// Lambdas without captures, so they convert to plain function pointers and have to reach the
// position through globals. The values are read at the call, and a test needs no new VPVS_Init
// after moving the listener.
const VPVS_tdstListenerCallbacks kListener = {
    [](float* p) { p[0] = g_listener[0], p[1] = g_listener[1], p[2] = g_listener[2]; },
    [](float* p) { p[0] = g_listenerDir[0], p[1] = g_listenerDir[1], p[2] = g_listenerDir[2]; },
};
// The object's axes are the world's axes and its position is g_objectPos, so with the default
// origin the area's points are world coordinates as written. The orientation callback receives y
// before x. The game object pointer is ignored, which is why the tests can create objects with a
// null one.
VPVS_tdstSpatialDesc spatialDesc() {
    VPVS_tdstSpatialDesc d = {};
    d.pfnGetOrientation = [](void*, float* y, float* x) {
        x[0] = 1, x[1] = 0, x[2] = 0;
        y[0] = 0, y[1] = 1, y[2] = 0;
    };
    d.pfnGetPosition = [](void*, float* p) { p[0] = g_objectPos[0], p[1] = g_objectPos[1], p[2] = g_objectPos[2]; };
    return d;
}

constexpr uint32_t kFollowerEvent = 501;
constexpr uint32_t kFXEvent = 502;

// A 100 x 100 square around the origin, 20 high, sphere activation that
// holds the listener anywhere near, no random effects.
struct VolDesc {
    // Corners as a flat list of x, y pairs: these 8 floats make 4 points.
    std::vector<float> points{-50, -50, 50, -50, 50, 50, -50, 50};
    std::vector<uint32_t> ids;
    SNDVolumetricDesc d{};
    // Inner and outer sizes are equal, so there is no band between them unless a test makes one.
    // Event kind 1 gives the followers an id apiece, while kind 0 shares a single one. A smoothing
    // of 1 puts a follower on its target in one update, so placements can be checked without
    // waiting for it to arrive.
    VolDesc() {
        d.fHeight = 20;
        d.lActivationShape = VPVS_k_lShapeSphere;
        d.a_fFollowerOuterSize[0] = d.a_fFollowerInnerSize[0] = 1000;
        d.a_fRandomFXOuterSize[0] = d.a_fRandomFXInnerSize[0] = 1000;
        d.ulFollowerCount = 4;
        d.stFollowerEvents.ulKind = 1;
        d.lRandomFXEventId = -1;
        d.stParams.fFollowerDistance = 2;
        d.stParams.fFollowerSmoothing = 1;
        d.stParams.fRandomFXMaxRadius = 10;
    }
    // Call this after the last change to points or the follower count, because it derives the
    // point count and refreshes the raw pointers into this VolDesc's vectors. With kind 1 it also
    // rewrites ids, so custom ids have to be put in after the call. The returned pointer is to the
    // member d and is good for as long as this VolDesc.
    const SNDVolumetricDesc* get() {
        d.ulPointCount = uint32_t(points.size() / 2);
        // An empty list becomes a null pointer with a count of 0, which is the input
        // ADescriptionWithoutPointsIsRefused needs.
        d.pfPoints = points.empty() ? nullptr : points.data();
        if (d.stFollowerEvents.ulKind == 1) {
            ids.assign(d.ulFollowerCount, kFollowerEvent);
            d.stFollowerEvents.pulEditorIds = ids.data();
        }
        return &d;
    }
};

class Volumetric : public eventskit::EventsTest {
protected:
    // The order matters: the base fixture comes first because events are made with it and the
    // services copy the core table as it then stands. The recording services go in before
    // VPVS_Init and the type. The fixed seed makes the random effects' times and places repeat
    // from run to run.
    void SetUp() override {
        EventsTest::SetUp();
        events[kFollowerEvent] = event(eventskit::EventSpec(1));
        events[kFXEvent] = event(eventskit::EventSpec(1));
        g_events = &events;
        g_trackCount = 0;
        g_rec = VolRecorder();
        g_listener[0] = g_listener[1] = g_listener[2] = 0;
        g_listenerDir[0] = 1, g_listenerDir[1] = g_listenerDir[2] = 0;
        g_objectPos[0] = g_objectPos[1] = g_objectPos[2] = 0;
        services.emplace(SND_g_stCoreServices, SND_k_stDefaultCoreServices, volRecordingServices());
        VPVS_Init(&kListener);
        const VPVS_tdstSpatialDesc sd = spatialDesc();
        type = VPVS_CreateSpatialType(&sd, nullptr, 0);
        ASSERT_NE(type, nullptr);
        CRT_srand(11);
    }
    // The volumetric side shuts down while g_events and the events are still there, and the base
    // fixture goes last. The services member is destroyed later still, with the fixture, so the
    // recording row is in place throughout.
    void TearDown() override {
        VPVS_Desinit();
        g_events = nullptr;
        events.clear();
        EventsTest::TearDown();
    }
    // Refreshes the description through v.get() before creating, so tests can edit v freely up to
    // this call. Gives VPVS_k_hNoObject when the description is refused.
    VPVS_tdhVolumetricObject create(VolDesc& v) {
        VPVS_tdstVolumetricCreation c = {v.get(), nullptr, type};
        return VPVS_CreateVolumetricObject(&c);
    }
    // Null once the object is destroyed, which is how the tests see it go. An update can destroy a
    // stopped object, so look it up again after updating instead of keeping the pointer.
    static SNDVolumetricObject* obj(VPVS_tdhVolumetricObject h) { return VPVS_fn_pGetVolumetricObject(h); }
    // With the default of 0 the clock stands still and just VPVS_Update runs. Activation and
    // smoothing are tested that way, as they move on by updates, while spawns and stops need
    // seconds.
    static void update(double seconds = 0) {
        if (seconds > 0) advance(seconds);
        VPVS_Update();
    }

    std::map<uint32_t, SND_tdhEventRef> events;
    VPVS_tdstSpatialType* type = nullptr;
    std::optional<servicekit::Scoped<SND_st_CoreServices>> services;
};

// ---- Followers ----
TEST_F(Volumetric, FollowersWithoutAnglesStandEvenlyAroundTheListener) {
    VolDesc v;
    g_listener[0] = 3, g_listener[1] = -1;
    const VPVS_tdhVolumetricObject h = create(v);
    ASSERT_NE(h, VPVS_k_hNoObject);
    const SNDVolumetricObject* o = obj(h);
    ASSERT_EQ(o->GetFollowerCount(), 4u);
    // Listener facing +x: the offsets turn by 0, pi/2, pi and 3pi/2 from it.
    for (uint32_t i = 0; i < 4; ++i) {
        // Worked through for the listener at (3, -1) and a distance of 2: the followers stand at
        // (5, -1), (3, 1), (1, -1) and (3, -3). These points lie inside the 100 x 100 area, so the
        // outline does not move them.
        const float a = kPi / 2 * float(i);
        const float* p = o->GetFollower(i)->stRecord.a_fDirectPosition;
        EXPECT_NEAR(p[0], 3 + 2 * std::cos(a), 1e-4) << i;
        EXPECT_NEAR(p[1], -1 + 2 * std::sin(a), 1e-4) << i;
        EXPECT_EQ(o->GetFollower(i)->ulState, 1u) << i;
    }
    // Each follower's own event, each sent once at the object's level.
    EXPECT_EQ(g_rec.count(0), 4);
}

// The engine names a follower by its letter and its record's address.
TEST_F(Volumetric, TheEngineNamesFollowers) {
    VolDesc v;
    const VPVS_tdhVolumetricObject h = create(v);
    ASSERT_NE(h, VPVS_k_hNoObject);
    const auto hRecord = SND_tdhSoundObject(&obj(h)->GetFollower(1)->stRecord);
    char sz[40], szExpected[40];
    std::snprintf(szExpected, sizeof szExpected, "F[0x%" PRIxPTR "]", uintptr_t(hRecord));
    ASSERT_TRUE(SND_fn_bGetSoundObjectName(hRecord, int32_t(type->lTypeHandle), sz, sizeof sz));
    EXPECT_STREQ(sz, szExpected);
    // Cut to the caller's buffer, terminated.
    ASSERT_TRUE(SND_fn_bGetSoundObjectName(hRecord, int32_t(type->lTypeHandle), sz, 4));
    EXPECT_STREQ(sz, "F[0");
}

TEST_F(Volumetric, OutsideTheAreaAFollowerStandsOnTheOutlineFacingTheListener) {
    // The near case in numbers: a circle of radius 2 around (6, 0) meets the side x = 5 where y is
    // plus or minus sqrt(4 - 1), or 1.732. Either crossing is correct, so the sideways coordinate
    // is compared without its sign. At x = 10 the side is 5 away, beyond the circle, so the
    // straight way to the area decides. The area reaches 10 above and below the object, hence the
    // clamp from 30 to 10.
    struct Case {
        float lx, ly, lz;
        float distance;
        uint32_t placement;
        float x, absY, z;
    };
    // A 10 x 10 square, 20 high; one follower (no offset).
    const Case cases[] = {
        {10, 0, 0, 2, 3, 5, 0, 0},             // far: where the way to the area meets it
        {6, 0, 0, 2, 2, 5, 1.7320508f, 0},     // near: where the distance circle meets it
        {0, 12, 0, 2, 3, 0, 5, 0},             // from another side (y is its height here)
        {10, 0, 30, 2, 3, 5, 0, 10},           // height clamped to the top
        {2, 1, 0, 2, 1, 2, 1, 0},              // inside: on the listener
    };
    for (const Case& c : cases) {
        VolDesc v;
        v.points = {-5, -5, 5, -5, 5, 5, -5, 5};
        v.d.ulFollowerCount = 1;
        v.d.stParams.fFollowerDistance = c.distance;
        // Set before the object is created, because creation itself places the followers and this
        // test runs no update.
        g_listener[0] = c.lx, g_listener[1] = c.ly, g_listener[2] = c.lz;
        const VPVS_tdhVolumetricObject h = create(v);
        ASSERT_NE(h, VPVS_k_hNoObject);
        const SNDFollower* f = obj(h)->GetFollower(0);
        // Swaps the axes for the case on the y side: its x of 0 and absY of 5 are then checked
        // against the follower's x and y, which gives the point (0, 5).
        const bool onY = c.lx == 0;
        EXPECT_EQ(f->ulPlacement, c.placement) << c.lx << "," << c.ly;
        EXPECT_NEAR(f->stRecord.a_fDirectPosition[onY ? 1 : 0], onY ? c.absY : c.x, 1e-4) << c.lx << "," << c.ly;
        EXPECT_NEAR(std::fabs(f->stRecord.a_fDirectPosition[onY ? 0 : 1]), onY ? c.x : c.absY, 1e-4)
            << c.lx << "," << c.ly;
        EXPECT_NEAR(f->stRecord.a_fDirectPosition[2], c.z, 1e-4) << c.lx << "," << c.ly;
        VPVS_DestroyVolumetricObject(h);
    }
}

TEST_F(Volumetric, AMovingFollowerClosesInOnItsTargetBySmoothing) {
    VolDesc v;
    v.points = {-5, -5, 5, -5, 5, 5, -5, 5};
    v.d.ulFollowerCount = 1;
    v.d.stParams.fFollowerSmoothing = 0.5f;
    g_listener[0] = 10;
    const VPVS_tdhVolumetricObject h = create(v);
    // Points into the follower's own record, so the later updates show through it without another
    // lookup.
    const float* p = obj(h)->GetFollower(0)->stRecord.a_fDirectPosition;
    EXPECT_NEAR(p[0], 5, 1e-4);
    EXPECT_NEAR(p[1], 0, 1e-4);
    // The listener walks round to the top: the follower goes half way each update.
    g_listener[0] = 0, g_listener[1] = 10;
    update();
    EXPECT_NEAR(p[0], 2.5f, 1e-4);
    EXPECT_NEAR(p[1], 2.5f, 1e-4);
    // Halving alone would leave 2.5 / 4096, about 0.0006, after these twelve updates, so the exact
    // comparisons below pass just because the follower takes its target once it is close enough.
    for (int i = 0; i < 12; ++i) update();
    EXPECT_EQ(p[0], 0.f);  // within 0.01 it takes the target itself
    EXPECT_EQ(p[1], 5.f);
}

TEST_F(Volumetric, ASharedEventIsOneRequestOnTheFirstFollower) {
    VolDesc v;
    v.d.stFollowerEvents.ulKind = 0;
    v.d.stFollowerEvents.ulEditorId = kFollowerEvent;
    // Has to match the four followers, or the multitrack check refuses the object.
    g_trackCount = 4;
    const VPVS_tdhVolumetricObject h = create(v);
    ASSERT_NE(h, VPVS_k_hNoObject);
    EXPECT_EQ(g_rec.count(0), 1);
    EXPECT_EQ(g_rec.calls.back().object, SND_tdhSoundObject(&obj(h)->GetFollower(0)->stRecord));
    // The multitrack event reads every follower's position from the auxiliary data.
    _SoundParam param{};
    obj(h)->GetFollowerPositions(&param);
    ASSERT_EQ(param.ulExtraPositionCount, 4u);
    // Follower 2 is turned by pi from the listener's direction, so it stands at x = -2. The
    // positions keep the followers' order, and the last one carries track 3.
    EXPECT_NEAR(param.a_stExtraPositions[2].stPosition.x, -2, 1e-4);
    EXPECT_EQ(param.a_stExtraPositions[3].lTrack, 3);
}

// The first case fails on the follower count, the second on 4 followers against 3 tracks. The
// trace is cleared per case, so a message left by the previous one cannot satisfy the check. No
// start request may come from a refused object, which the count after the loop confirms for both.
TEST_F(Volumetric, TheMultitrackCheckRefusesWhatTheEventCannotPlace) {
    struct Case {
        uint32_t followers;
        uint32_t tracks;
        const char* message;
    };
    const Case cases[] = {
        {17, 16, "NbFollower is too high to use MTT3D"},
        {4, 3, "have the same number of 3D tracks than the number of follower"},
    };
    for (const Case& c : cases) {
        trace.clear();
        VolDesc v;
        v.d.ulFollowerCount = c.followers;
        v.d.stFollowerEvents.ulKind = 0;
        v.d.stFollowerEvents.ulEditorId = kFollowerEvent;
        g_trackCount = c.tracks;
        EXPECT_EQ(create(v), VPVS_k_hNoObject) << c.message;
        EXPECT_TRUE(reported(c.message)) << c.message;
        EXPECT_TRUE(reported("Error while initializing Volumetric Object.")) << c.message;
    }
    EXPECT_EQ(g_rec.count(0), 0);
}

// The listener is at the origin, 5 away from either area and beyond the follower distance of 2, so
// the follower stands where the way to the area meets it. For the line from (5, -1) to (5, 1) that
// is (5, 0). Areas without a surface take the same path as polygons from the caller's side.
TEST_F(Volumetric, AreasOfOneOrTwoPointsPlaceFollowersOnThem) {
    struct Case {
        std::vector<float> points;
        float x, y;
    };
    const Case cases[] = {
        {{5, 0}, 5, 0},          // a point
        {{5, -1, 5, 1}, 5, 0},   // a line across the listener's way
    };
    for (const Case& c : cases) {
        VolDesc v;
        v.points = c.points;
        v.d.ulFollowerCount = 1;
        const VPVS_tdhVolumetricObject h = create(v);
        ASSERT_NE(h, VPVS_k_hNoObject) << c.points.size();
        const float* p = obj(h)->GetFollower(0)->stRecord.a_fDirectPosition;
        EXPECT_NEAR(p[0], c.x, 1e-4) << c.points.size();
        EXPECT_NEAR(p[1], c.y, 1e-4) << c.points.size();
        VPVS_DestroyVolumetricObject(h);
    }
}

TEST_F(Volumetric, ADescriptionWithoutPointsIsRefused) {
    VolDesc v;
    v.points.clear();
    EXPECT_EQ(create(v), VPVS_k_hNoObject);
    EXPECT_TRUE(reported("Error while initializing Volumetric Object."));
    EXPECT_EQ(g_rec.count(0), 0);
}

// ---- Activation ----
TEST_F(Volumetric, ActivationKeepsItsStateBetweenTheTwoSizes) {
    struct Case {
        int32_t shape;
        float startX;  // where the listener stands at creation
        float thenX;
        bool inactive;
    };
    // Sphere: inner radius 3, outer 5. Box: inner 6 wide, outer 10 wide.
    const Case cases[] = {
        {VPVS_k_lShapeSphere, 10, 4, true},  {VPVS_k_lShapeSphere, 0, 4, false},
        {VPVS_k_lShapeSphere, 10, 2, false}, {VPVS_k_lShapeSphere, 0, 6, true},
        {VPVS_k_lShapeBox, 10, 4, true},     {VPVS_k_lShapeBox, 0, 4, false},
        {VPVS_k_lShapeBox, 10, 2, false},    {VPVS_k_lShapeBox, 0, 6, true},
        {VPVS_k_lShapeAlways, 100, 100, false},
    };
    for (const Case& c : cases) {
        VolDesc v;
        v.d.lActivationShape = c.shape;
        const bool box = c.shape == VPVS_k_lShapeBox;
        for (int k = 0; k < 3; ++k) {
            // A sphere takes its radius from the first entry, and the rest are 0. A box takes full
            // widths on three axes, so 6 and 10 put its faces at 3 and 5, and the same listener
            // positions serve both shapes.
            v.d.a_fFollowerInnerSize[k] = box ? 6.f : (k ? 0.f : 3.f);
            v.d.a_fFollowerOuterSize[k] = box ? 10.f : (k ? 0.f : 5.f);
        }
        g_listener[0] = c.startX;
        const VPVS_tdhVolumetricObject h = create(v);
        ASSERT_NE(h, VPVS_k_hNoObject);
        g_listener[0] = c.thenX;
        update();
        EXPECT_EQ(obj(h)->AreFollowersInactive(), c.inactive) << c.shape << " " << c.startX << " " << c.thenX;
        // State 0 is idle. The fade-out is left at 0 here, so a follower whose zone was left is
        // idle within the same update and does not pass through a visible fading state.
        EXPECT_EQ(obj(h)->GetFollower(0)->ulState != 0, !c.inactive) << c.shape << " " << c.startX;
        VPVS_DestroyVolumetricObject(h);
    }
}

// ---- Random effects ----
// No followers, random effects spawned twice a second, with room for many.
VolDesc RandomEffectsTwiceASecond() {
    VolDesc v;
    v.d.ulFollowerCount = 0;
    v.d.lRandomFXEventId = kFXEvent;
    v.d.stParams.ulRandomFXMaxInstances = 1000;
    v.d.stParams.fRandomFXRate = 2;
    return v;
}

TEST_F(Volumetric, RandomEffectsSpawnTwicePerSecondEachInItsHalfSecond) {
    VolDesc v = RandomEffectsTwiceASecond();
    const VPVS_tdhVolumetricObject h = create(v);
    ASSERT_NE(h, VPVS_k_hNoObject);
    // The period starts when the first spawn is scheduled (at creation).
    const double step = 0.01;
    std::vector<double> spawns;
    // The extra half step keeps rounding in the accumulated time from dropping the last step, so
    // the loop makes 1000 updates.
    for (double t = step; t < 10.0 + step / 2; t += step) {
        const int before = g_rec.count(0);
        update(step);
        if (g_rec.count(0) > before) spawns.push_back(t);
    }
    ASSERT_EQ(spawns.size(), 20u);
    for (size_t k = 0; k < spawns.size(); ++k) {
        // Spawn k falls at a random time inside its own half second: spawn 3, for example, between
        // 1.5 s and 2.0 s. The upper bound has one step more because a spawn is seen at the first
        // update after it is due.
        EXPECT_GE(spawns[k], 0.5 * double(k) - 1e-3) << k;
        EXPECT_LE(spawns[k], 0.5 * double(k + 1) + step + 1e-3) << k;
    }
    // The next period spawns again.
    for (int i = 0; i < 120; ++i) update(step);
    EXPECT_GT(g_rec.count(0), 20);
}

// In fixed steps the spawns follow the program's steps, however long the
// frames took: the same frames spawn, two a second of steps.
TEST_F(Volumetric, InFixedStepsRandomEffectsSpawnOnTheSameSteps) {
    std::vector<int> spawned[2];
    const double walls[2] = {0.0, 0.1};
    for (int run = 0; run < 2; ++run) {
        fixedstepkit::FixedSteps frames(16);
        servicekit::Scoped<SND_st_EventServices> clock(SND_g_stEventServices, SND_k_stDefaultEventServices,
                                                       {.m_pfnFixedStepClock = &TIM_fn_bFixedClockMs});
        // Seeded again for each run: the spawn times are random within their half seconds, so the
        // two lists can be equal just when both runs draw the same numbers.
        CRT_srand(11);
        VolDesc v = RandomEffectsTwiceASecond();
    const VPVS_tdhVolumetricObject h = create(v);
        ASSERT_NE(h, VPVS_k_hNoObject);
        for (int frame = 1; frame <= 625; ++frame) {  // 10 s of steps
            const int before = g_rec.count(0);
            frames.Frame(walls[run]);
            VPVS_Update();
            if (g_rec.count(0) > before) spawned[run].push_back(frame);
        }
        // Ends the run's object before the frame and clock scopes close, so the second run starts
        // a fresh period with nothing left from the first.
        VPVS_DestroyVolumetricObject(h);
        EXPECT_GE(spawned[run].size(), 19u) << walls[run] << " s a frame";
        EXPECT_LE(spawned[run].size(), 20u) << walls[run] << " s a frame";
    }
    EXPECT_EQ(spawned[0], spawned[1]);
}

// The follower distance of 5 overrides the smaller minimum radius of 2, so effects lie between 5
// and 8 from the listener. The listener is at the origin, so the length of a position is its
// distance. The area is 100 high and wide, so a ball of radius 8 fits and the outline does not
// disturb the radii.
TEST_F(Volumetric, RandomEffectsNeverSpawnInsideTheFollowerDistance) {
    VolDesc v;
    v.d.ulFollowerCount = 0;
    v.d.fHeight = 100;
    v.d.lRandomFXEventId = kFXEvent;
    v.d.stParams.ulRandomFXMaxInstances = 1000;
    v.d.stParams.fRandomFXRate = 20;
    v.d.stParams.fRandomFXMinRadius = 2;
    v.d.stParams.fFollowerDistance = 5;
    v.d.stParams.fRandomFXMaxRadius = 8;
    const VPVS_tdhVolumetricObject h = create(v);
    ASSERT_NE(h, VPVS_k_hNoObject);
    EXPECT_EQ(obj(h)->GetRandomFXMinRadius(), 5.f);
    for (int i = 0; i < 200; ++i) update(0.05);
    int n = 0;
    for (const SNDRandomFX* f = obj(h)->GetFirstRandomFX(); f; f = f->pNext, ++n) {
        const float* p = f->a_fPosition;
        const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        EXPECT_GE(r, 5.f - 1e-3f);
        EXPECT_LE(r, 8.f + 1e-3f);
    }
    // Guards against an empty list, which would pass the radius checks without testing them. Ten
    // seconds at 20 a second give far more than this, and the limit of 1000 keeps them.
    EXPECT_GT(n, 20);
}

TEST_F(Volumetric, FinishedAndSurplusRandomEffectsAreDropped) {
    VolDesc v;
    v.d.ulFollowerCount = 0;
    v.d.lRandomFXEventId = kFXEvent;
    v.d.stParams.ulRandomFXMaxInstances = 3;
    v.d.stParams.fRandomFXRate = 10;
    const VPVS_tdhVolumetricObject h = create(v);
    // Five seconds at 10 a second would make about 50 effects, so the limit of 3 is what holds the
    // count down.
    for (int i = 0; i < 100; ++i) update(0.05);
    EXPECT_EQ(obj(h)->GetRandomFXCount(), 3u);
    // One that stops playing is killed and leaves room for another. Effects
    // are told apart by their request ids: a new one may take the freed
    // one's memory, and so its record's address.
    const SND_tdhSoundObject first = SND_tdhSoundObject(&obj(h)->GetFirstRandomFX()->stRecord);
    const int32_t firstRequest = obj(h)->GetFirstRandomFX()->lRequest;
    g_rec.silent.insert(first);
    g_rec.clear();
    update(0.01);
    // Cleared straight after the update, because a new effect may reuse the address in the set and
    // would then be answered as finished too.
    g_rec.silent.clear();
    EXPECT_EQ(g_rec.count(5), 1);
    for (const SNDRandomFX* f = obj(h)->GetFirstRandomFX(); f; f = f->pNext) EXPECT_NE(f->lRequest, firstRequest);
    // Fewer allowed: the oldest go at once.
    SNDVolumetricParams p = v.d.stParams;
    p.ulRandomFXMaxInstances = 1;
    EXPECT_EQ(VPVS_SetVolumetricObjectParams(h, &p), 1);
    update(0.01);
    EXPECT_EQ(obj(h)->GetRandomFXCount(), 1u);
}

// The default event id of -1 is accepted as long as the rate is 0. Here the rate asks for spawns
// that have no event, so creation fails with its own message.
TEST_F(Volumetric, ARateWithoutARandomEventIsRefused) {
    VolDesc v;
    v.d.stParams.ulRandomFXMaxInstances = 2;
    v.d.stParams.fRandomFXRate = 1;
    EXPECT_EQ(create(v), VPVS_k_hNoObject);
    EXPECT_TRUE(reported("Invalid RandomFX Sound Event Editor Id."));
}

// ---- Levels and the timed stop ----
TEST_F(Volumetric, LevelsFallWithTheStopAndFloorAtMinus96) {
    VolDesc v;
    v.d.fVolume = -90;
    const VPVS_tdhVolumetricObject h = create(v);
    ASSERT_NE(h, VPVS_k_hNoObject);
    // The level goes out before the first start request, so a sound does not begin at another
    // level.
    EXPECT_EQ(g_rec.calls.front().slot, 6);
    EXPECT_EQ(g_rec.calls.front().level, -90.f);
    VPVS_StopVolumetricObject(h, 2.f, 0);
    bool floored = false;
    // 19 updates of 0.1 s reach 1.9 s of the 2 s stop, so the object must still be there in each
    // round.
    for (int i = 0; i < 19 && obj(h); ++i) {
        g_rec.clear();
        update(0.1);
        SNDVolumetricObject* o = obj(h);
        ASSERT_NE(o, nullptr);
        // The stop's offset is added to the object's volume and the sum is floored: an offset of
        // -3 gives -93, and one of -20 would give -110 but sends -96.
        const float expected = std::fmax(-90.f + o->GetStopOffset(), -96.f);
        for (const VolCall& c : g_rec.calls) {
            if (c.slot != 6) continue;
            EXPECT_EQ(c.level, expected) << i;
        }
        // One level for each of the four followers per update, including updates where the floor
        // keeps the value unchanged.
        EXPECT_EQ(g_rec.count(6), 4) << i;
        if (o->GetStopOffset() <= -20.f) {
            EXPECT_EQ(o->GetPlayLevel(), -96.f);
            floored = true;
        }
    }
    EXPECT_TRUE(floored);
    // The update that passes the stop's end destroys the object.
    update(0.5);
    EXPECT_EQ(obj(h), nullptr);
    trace.clear();
    // A handle whose object is gone counts as finished, so code waiting for the end gets its
    // answer, although the handle is also reported as invalid.
    EXPECT_EQ(VPVS_IsVolumetricObjectFinished(h), 1);
    EXPECT_TRUE(reported("Invalid volumetric sound object."));
}

TEST_F(Volumetric, ChangingTheVolumeReachesEverySoundOnce) {
    VolDesc v;
    const VPVS_tdhVolumetricObject h = create(v);
    g_rec.clear();
    EXPECT_EQ(VPVS_ChangeVolumeVolumetricObjectWithFade(h, -12.f, 0.5f, 0), 1);
    EXPECT_EQ(g_rec.count(6), 4);
    EXPECT_EQ(g_rec.calls.back().level, -12.f);
    // The same volume again succeeds but sends nothing, so the count stays at the four levels of
    // the first change.
    EXPECT_EQ(VPVS_ChangeVolumeVolumetricObjectWithFade(h, -12.f, 0.5f, 0), 1);
    EXPECT_EQ(g_rec.count(6), 4);
}

// ---- Pause and resume ----
TEST_F(Volumetric, PausingTwiceOrResumingARunningObjectChangesNothing) {
    VolDesc v;
    const VPVS_tdhVolumetricObject h = create(v);
    g_rec.clear();
    VPVS_ResumeVolumetricObject(h, 0, 0);
    EXPECT_EQ(g_rec.count(4), 0);
    VPVS_PauseVolumetricObject(h, 0.2f, 0);
    VPVS_PauseVolumetricObject(h, 0.2f, 0);
    EXPECT_EQ(g_rec.count(3), 4);
    EXPECT_TRUE(obj(h)->IsPaused());
    VPVS_PauseAll(0, 0);
    EXPECT_EQ(g_rec.count(3), 4);
    VPVS_ResumeAll(0, 0);
    VPVS_ResumeAll(0, 0);
    EXPECT_EQ(g_rec.count(4), 4);
    EXPECT_FALSE(obj(h)->IsPaused());
}

TEST_F(Volumetric, APausedObjectSpawnsNothingAndItsPeriodWaits) {
    VolDesc v;
    v.d.ulFollowerCount = 0;
    v.d.lRandomFXEventId = kFXEvent;
    v.d.stParams.ulRandomFXMaxInstances = 100;
    v.d.stParams.fRandomFXRate = 2;
    const VPVS_tdhVolumetricObject h = create(v);
    VPVS_PauseVolumetricObject(h, 0, 0);
    for (int i = 0; i < 50; ++i) update(0.1);
    EXPECT_EQ(g_rec.count(0), 0);
    VPVS_ResumeVolumetricObject(h, 0, 0);
    // The 5 s spent paused would have held ten spawns at two a second. 0.6 s after resuming there
    // is exactly one, so the missed ones are not made up.
    update(0.6);
    EXPECT_EQ(g_rec.count(0), 1);
}

// ---- Forced followers ----
TEST_F(Volumetric, ForcedOffFollowersFadeWithTheForcedFadeAndComeBackWhenReleased) {
    VolDesc v;
    v.d.fFollowerFadeOut = 3;
    const VPVS_tdhVolumetricObject h = create(v);
    g_rec.clear();
    VPVS_ForceFollowersOff(h, 0.25f, 0);
    ASSERT_EQ(g_rec.count(1), 4);
    EXPECT_EQ(g_rec.calls.back().level, 0.25f);
    EXPECT_EQ(obj(h)->GetFollower(0)->ulState, 2u);
    // Ended fades let the followers go idle; they stay off while forced.
    for (uint32_t i = 0; i < 4; ++i) g_rec.silent.insert(SND_tdhSoundObject(&obj(h)->GetFollower(i)->stRecord));
    update(0.1);
    EXPECT_EQ(obj(h)->GetFollower(0)->ulState, 0u);
    g_rec.silent.clear();
    g_rec.clear();
    // The listener is still inside the activation sphere, so an unforced follower would start
    // again in this update.
    update(0.1);
    EXPECT_EQ(g_rec.count(0), 0);
    VPVS_ReleaseFollowers(h, 0.5f, 0);
    // The starts come from VPVS_ReleaseFollowers itself, without an update in between, and carry
    // its 0.5 s fade.
    ASSERT_EQ(g_rec.count(0), 4);
    EXPECT_EQ(g_rec.calls.back().level, 0.5f);
}

// ---- Handles ----
TEST_F(Volumetric, HandlesOfDestroyedObjectsAreReportedAndChangeNothing) {
    VolDesc v;
    const VPVS_tdhVolumetricObject h = create(v);
    // A stop with no fade destroys the object inside the call, so the handle is already stale on
    // the next line.
    VPVS_StopVolumetricObject(h, 0.f, 0);
    EXPECT_EQ(obj(h), nullptr);
    EXPECT_EQ(g_rec.count(5), 4);  // each follower's sounds killed at once
    const VPVS_tdhVolumetricObject stale[] = {h, 0, VPVS_k_hNoObject};
    for (VPVS_tdhVolumetricObject s : stale) {
        trace.clear();
        g_rec.clear();
        VPVS_PauseVolumetricObject(s, 0, 0);
        EXPECT_EQ(VPVS_ChangeVolumeVolumetricObjectWithFade(s, -3, 0, 0), 0);
        EXPECT_EQ(VPVS_IsVolumetricObjectFinished(s), 1);
        VPVS_StopVolumetricObject(s, 0.f, 0);
        EXPECT_TRUE(reported("Invalid volumetric sound object.")) << s;
        EXPECT_TRUE(g_rec.calls.empty()) << s;
    }
}

TEST_F(Volumetric, ObjectsOfADestroyedTypeGoWithIt) {
    VolDesc v;
    const VPVS_tdhVolumetricObject h = create(v);
    // Keeps the type's fields readable at a live address after the original is freed, so its
    // handle can be offered for destruction a second time.
    VPVS_tdstSpatialType copy = *type;
    VPVS_DestroySpatialType(type);
    EXPECT_EQ(obj(h), nullptr);
    update(0.1);  // nothing left that reaches the freed type (ASan)
    trace.clear();
    VPVS_DestroySpatialType(&copy);
    EXPECT_TRUE(reported("Invalid object type handle"));
    type = nullptr;
}

TEST_F(Volumetric, APropagatedObjectNeedsAPropagatedType) {
    VolDesc v;
    v.d.bUsePropagation = 1;
    EXPECT_EQ(create(v), VPVS_k_hNoObject);
    EXPECT_TRUE(reported("Cannot create a volumetric object that uses Propagation"));
}

TEST_F(Volumetric, APropagatedTypeBeforeThePropagationStartsPlacesPropagatedPositions) {
    const VPVS_tdstSpatialDesc sd = spatialDesc();
    VPVS_tdstSpatialType* propagated = VPVS_CreateSpatialType(&sd, nullptr, 1);
    ASSERT_NE(propagated, nullptr);
    EXPECT_EQ(propagated->lTypeHandle, 0);
    EXPECT_EQ(propagated->bPropagated, 1u);
    VolDesc v;
    v.d.bUsePropagation = 1;
    v.d.ulFollowerCount = 1;
    g_listener[0] = 4, g_listener[1] = 3;
    VPVS_tdstVolumetricCreation c = {v.get(), nullptr, propagated};
    const VPVS_tdhVolumetricObject h = VPVS_CreateVolumetricObject(&c);
    ASSERT_NE(h, VPVS_k_hNoObject);
    const SNDVolumetricSoundObject& r = obj(h)->GetFollower(0)->stRecord;
    // The object is propagated, so the follower's place goes into the propagation position and the
    // direct position stays at 0. The listener is inside the area, so that place is the listener's
    // own.
    EXPECT_EQ(r.a_fPropagationPosition[0], 4.f);
    EXPECT_EQ(r.a_fPropagationPosition[1], 3.f);
    EXPECT_EQ(r.a_fDirectPosition[0], 0.f);
    EXPECT_EQ(g_rec.count(0), 1);
}

int g_markersSeen = 0;
TEST_F(Volumetric, WaveMarkersReachTheGameOnlyForListedObjects) {
    VPVS_SetWaveMarkerCallback(type, [](const _SND_tdstWaveMarkerOccurence*, int32_t n) { g_markersSeen += n; });
    VolDesc v;
    const VPVS_tdhVolumetricObject h = create(v);
    const uintptr_t follower = uintptr_t(&obj(h)->GetFollower(2)->stRecord);
    // Collects under the sound lock and delivers once the inner scope has released it, so the
    // game's callback runs without the lock held. The collected map is declared outside that scope
    // to survive it.
    auto deliver = [] {
        SND_CollectedMap<_SND_tdstWaveMarkerOccurence>* c = nullptr;
        {
            SND_ThreadSndLock lock;
            c = SND_fn_pCollectObserverData(SND_fn_pGetWaveMarkerObservers());
        }
        SND_fn_vDeliverObserverData(SND_fn_pGetWaveMarkerObservers(), c);
    };
    struct Case {
        uintptr_t object;
        int seen;
    };
    // Both markers for the follower's record arrive. The address of v belongs to no listed object:
    // its posts are accepted all the same, and the markers are dropped at delivery.
    const Case cases[] = {{follower, 2}, {uintptr_t(&v), 0}};
    for (const Case& c : cases) {
        g_markersSeen = 0;
        ASSERT_TRUE(SND_fn_bPostWaveMarker(int32_t(type->lTypeHandle), "a", c.object));
        ASSERT_TRUE(SND_fn_bPostWaveMarker(int32_t(type->lTypeHandle), "b", c.object));
        deliver();
        EXPECT_EQ(g_markersSeen, c.seen) << c.object;
    }
    // The record of a destroyed object is not followed.
    VPVS_DestroyVolumetricObject(h);
    g_markersSeen = 0;
    ASSERT_TRUE(SND_fn_bPostWaveMarker(int32_t(type->lTypeHandle), "c", follower));
    deliver();
    EXPECT_EQ(g_markersSeen, 0);
}

TEST_F(Volumetric, ASecondInitKeepsTheFirstListener) {
    // If this second listener were taken, the follower would stand at x = 40. The call still
    // returns 1, so its result does not tell a caller that the callbacks were ignored.
    const VPVS_tdstListenerCallbacks other = {[](float* p) { p[0] = 40; }, nullptr};
    EXPECT_EQ(VPVS_Init(&other), 1);
    g_listener[0] = 7;
    VolDesc v;
    v.d.ulFollowerCount = 1;
    const VPVS_tdhVolumetricObject h = create(v);
    EXPECT_NEAR(obj(h)->GetFollower(0)->stRecord.a_fDirectPosition[0], 7.f, 1e-4);
}

// ---- End to end: the engine's own row, a project and a 3D tone ----
SND_st_CoreServices volEngineServices() {
    SND_st_CoreServices t{};
    SND_fn_vFillEventServices(&t);
    SND_fn_vFillVolumetricServices(&t);
    return t;
}

class VolumetricHeard : public rendererkit::RendererTest {
protected:
    // The fake clock is on before the engine starts, and the mixer thread is off, so time and
    // mixing move just when frames() moves them. Clearing the mix comes after the engine, project
    // and micro are up, so the measurements start from an empty recording.
    void SetUp() override {
        RendererTest::SetUp();
        kernel_testing::UseFakeClock(true);
        directory = m_root.string() + "/";
        const SND_tdstInitRecord init = {nullptr, window, directory.c_str()};
        ASSERT_TRUE(SND_fn_bInitSound(&init));
        SND_fn_pGetVoiceManager()->SetMixerThread(false);
        project = std::make_unique<soundcorekit::AtomicProject>();
        ASSERT_TRUE(project->ok);
        ASSERT_NE(SND_fn_pAddMicro(), SND_k_pNoMicro);
        dsound_testing::UnpinCursors(SND_fn_pGetVoiceManager()->GetDSRenderer()->GetSecondaryBuffer());
        dsound_testing::ClearMix(ZEZidar3E::GetDSObject());
        g_listener[0] = g_listener[1] = g_listener[2] = 0;
        g_listenerDir[0] = 1, g_listenerDir[1] = g_listenerDir[2] = 0;
        g_objectPos[0] = g_objectPos[1] = g_objectPos[2] = 0;
        VPVS_Init(&kListener);
    }
    // Takes things down from user to owner: the objects that play go first, then the loaded
    // handles, the project and the engine. The real clock comes back after the engine has stopped.
    void TearDown() override {
        VPVS_Desinit();
        for (SNDObjectHandle& h : handles) h.Unload();
        handles.clear();
        project.reset();
        SND_fn_bDesInitSound();
        kernel_testing::UseFakeClock(false);
        RendererTest::TearDown();
    }
    // Remembers the handle so TearDown can unload it before the engine goes; the caller gets a
    // copy.
    SNDObjectHandle load(uint32_t id, uint32_t type, const std::vector<uint8_t>& body) {
        const std::vector<uint8_t> rec = sndcorewrite::bao(type, body);
        handles.push_back(SND_ObjectManagerBase::GetInstance()->LoadHandle(id, rec.data(), uint32_t(rec.size())));
        return handles.back();
    }
    // A looping-long 3D tone event rolling off from 1 m: its editor id.
    uint32_t toneEvent() {
        const std::vector<int16_t> pcm = voicekit::sine(440, 8000, 44100, 44100 * 4);
        const uint32_t dataId = sndcorewrite::kSoundData + next++;
        load(dataId, sndcorewrite::kSoundData, voicekit::bytesOf(pcm));
        sndcorewrite::SampleRecord r;
        r.id = sndcorewrite::kResource + next++;
        r.soundData = dataId;
        r.attackBytes = uint32_t(pcm.size() * 2);
        load(r.id, sndcorewrite::kResource, sndcorewrite::sampleBody(r));
        sndcorewrite::Block b = sndcorewrite::eventBlock(1);
        const uint32_t id = sndcorewrite::kEvent + next++;
        b.word(SND_k_ulEventEditorId, id);
        b.word(8, r.id);
        b.word(16, 0x3F800000u);
        const uint32_t rollOff[4] = {0x3F800000u, 0xBF800000u, 0xBF800000u, 0xBF800000u};
        for (uint32_t i = 0; i < 4; ++i) b.word(28 + 4 * i, rollOff[i]);
        b.word(SND_k_ulEvent3D, 1);
        b.word(SND_k_ulEventPositional, 1);
        load(id, sndcorewrite::kEvent, sndcorewrite::eventBody(b));
        return id - sndcorewrite::kEvent;  // the editor id: the atomic id without its kind
    }
    // One frame is 10 ms: the objects send their requests, the engine takes them up, the clock and
    // timer move on, and then the mixer runs. 60 frames therefore make 0.6 s of sound.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            VPVS_Update();
            SND_fn_vUpdateSoundObjects();
            kernel_testing::AdvanceClock(0.010);
            SND_fn_vSynchroTimer();
            SND_fn_pGetVoiceManager()->GetDSRenderer()->MixerTick();
        }
    }
    // Measures the last n sample pairs of one channel, 0.1 s by default, so starts and fades
    // earlier in the mix do not count. The samples are interleaved stereo, hence the division by
    // 2. A mix no longer than n is measured from its beginning.
    static voicekit::Tone last(uint32_t channel, size_t n = 4410) {
        const dsound_testing::MixDown m = dsound_testing::ReadMix(ZEZidar3E::GetDSObject());
        const size_t total = m.samples.size() / 2;
        return voicekit::measure(m.samples, 2, channel, total > n ? total - n : 0, n, 44100);
    }

    // Built with the fixture, before SetUp runs, so the engine's entries are in the core table by
    // the time SND_fn_bInitSound is called.
    servicekit::Scoped<SND_st_CoreServices> services{SND_g_stCoreServices, SND_k_stDefaultCoreServices, volEngineServices()};
    std::string directory;
    kit::DbgCapture trace;
    std::unique_ptr<soundcorekit::AtomicProject> project;
    std::vector<SNDObjectHandle> handles;
    uint32_t next = 1;
};

// Two followers 2 m to either side of the listener: each side hears the
// tone from its near follower at about half level (1/d from 1 m); once the
// listener has walked out of the activation sphere the mix falls silent.
TEST_F(VolumetricHeard, FollowersAreHeardAroundTheListener) {
    const VPVS_tdstSpatialDesc sd = spatialDesc();
    VPVS_tdstSpatialType* type = VPVS_CreateSpatialType(&sd, nullptr, 0);
    ASSERT_NE(type, nullptr);
    VolDesc v;
    v.d.ulFollowerCount = 2;
    v.d.a_fFollowerInnerSize[0] = 30;
    v.d.a_fFollowerOuterSize[0] = 40;
    const uint32_t id = toneEvent();
    v.get();
    // Has to follow get(), which fills ids with kFollowerEvent. The size stays 2, so the vector
    // keeps its memory and the pointer already stored in the description now leads to the tone's
    // id. The creation below takes &v.d directly, because another get() would overwrite the ids.
    v.ids.assign(2, id);
    ASSERT_NE(SND_tdhEventRef(SND_fn_hGetSoundEventHandleFromEditorId(id)).GetObjectPtr(), nullptr);
    VPVS_tdstVolumetricCreation c = {&v.d, nullptr, type};
    const VPVS_tdhVolumetricObject h = VPVS_CreateVolumetricObject(&c);
    ASSERT_NE(h, VPVS_k_hNoObject);
    ASSERT_EQ(VPVS_fn_pGetVolumetricObject(h)->GetFollower(0)->ulState, 1u)
        << ::testing::PrintToString(trace.lines(DBG_k_Trace));
    frames(60);
    for (uint32_t channel : {0u, 1u}) {
        const voicekit::Tone t = last(channel);
        EXPECT_NEAR(t.hz, 440.0, 8.0) << channel;
        // At 2 m a 1/d roll-off turns the peak of 8000 into 4000. The bounds of 3200 and 6400
        // leave room for panning and for the share of the other follower.
        EXPECT_GT(t.peak, 8000 * 0.4) << channel;
        EXPECT_LT(t.peak, 8000 * 0.8) << channel;
    }
    // Beyond the outer radius of 40, so the followers switch off. 0.6 s later the measured tail
    // has to be exactly silent.
    g_listener[0] = 45;
    frames(60);
    EXPECT_EQ(last(0).peak, 0);
    EXPECT_EQ(last(1).peak, 0);
}

}  // namespace
