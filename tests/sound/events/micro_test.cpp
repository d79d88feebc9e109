// The microphone (its limit, callbacks and their repair), positional
// parameters from a type's callbacks, and roll-offs.
#include <cmath>
#include <string>

#include "tests/sound/events/EventsTestKit.h"

namespace {

using eventskit::EventsTest;

// Checks the listener built from microphone callbacks, the roll-off rules, and the positional
// fields of a sound parameter block. Plain functions and global variables stand behind the
// callbacks, so a test sets a global or an object in memory, calls an update or compute function,
// and reads the listener or the parameter block. Callbacks must be registered before the call that
// reads them, and the listener changes when the microphones are updated, not when an answer
// changes. Expected numbers are chosen so that a skipped step or a swapped field gives a different
// result.
class MicroTest : public EventsTest {};

// What the microphone callbacks of a test answer.
struct MicroAnswers {
    // These defaults have length 1, so they pass through the repair unchanged until a test
    // overwrites them.
    _SND_tdstVectorFloat front{0, 0, 1}, right{1, 0, 0};
};
MicroAnswers g_stMicroAnswers;

// Reads the global at each call, so a test can change the answer between two updates without
// registering the callbacks again.
void microFront(SND_tdstMicro*, _SND_tdstVectorFloat* p) { *p = g_stMicroAnswers.front; }
void microRight(SND_tdstMicro*, _SND_tdstVectorFloat* p) { *p = g_stMicroAnswers.right; }

// Compares each component within 1e-4, which leaves room for rounding when a vector is normalised;
// the text names the failing case.
void expectVector(const _SND_tdstVectorFloat& v, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(v.x, x, 1e-4) << what;
    EXPECT_NEAR(v.y, y, 1e-4) << what;
    EXPECT_NEAR(v.z, z, 1e-4) << what;
}

TEST_F(MicroTest, OneMicrophoneAtMost) {
    SND_tdstMicro* m = SND_fn_pAddMicro();
    ASSERT_NE(m, SND_k_pNoMicro);
    // A second add answers the "no microphone" value and reports an error, and the count checked
    // below stays at 1.
    EXPECT_EQ(SND_fn_pAddMicro(), SND_k_pNoMicro);
    EXPECT_TRUE(reported("error 8"));
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 1u);
    SND_fn_vKillMicro(m);
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 0u);
    SND_fn_vKillMicro(m);  // gone already: nothing (AddressSanitizer watches)
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 0u);
    // Adding works again after the kill, so the limit concerns microphones alive now and not adds
    // made so far.
    ASSERT_NE(SND_fn_pAddMicro(), SND_k_pNoMicro);
}

TEST_F(MicroTest, DefaultCallbacksPlaceTheListener) {
    SND_tdstMicro* m = SND_fn_pAddMicro();
    // A null callback table selects the built-in answers: at rest at the origin, facing +Z with +X
    // to the right.
    SND_fn_vSetMicroCallbacks(nullptr);
    SND_fn_vUpdateMicros();
    const SND_st_Micro& l = *m->pListener;
    EXPECT_EQ(l.lInactive, 0);
    expectVector(l.stPosition, 0, 0, 0, "position");
    expectVector(l.stVelocity, 0, 0, 0, "velocity");
    expectVector(l.stFront, 0, 0, 1, "front");
    expectVector(l.stRight, 1, 0, 0, "right");
}

TEST_F(MicroTest, FrontAndRightAreRepaired) {
    SND_tdstMicro* m = SND_fn_pAddMicro();
    // The first two entries stay null; front and right are the ones this test supplies.
    const SND_tdstMicroCallbacks cb = {nullptr, nullptr, microFront, microRight};
    SND_fn_vSetMicroCallbacks(&cb);
    struct Case {
        const char* what;
        _SND_tdstVectorFloat front, right;
        _SND_tdstVectorFloat wantFront, wantRight;
    };
    // Lengths close to 1 are kept as they are (1.2 stays 1.2), while 2.0 and 0.5 are scaled to 1,
    // so {0, -2, 0} becomes {0, -1, 0}. A zero vector has no direction to scale and is replaced:
    // front by X, right by Y. Those replacements differ from the default callbacks' Z and X.
    const Case cases[] = {
        {"zero vectors", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"length 1.2 kept", {0, 0, 1.2f}, {1.2f, 0, 0}, {0, 0, 1.2f}, {1.2f, 0, 0}},
        {"length 2.0 normalised", {0, 0, 2}, {0, -2, 0}, {0, 0, 1}, {0, -1, 0}},
        {"length 0.5 normalised", {0.5f, 0, 0}, {0, 0, 0.5f}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        g_stMicroAnswers.front = c.front;
        g_stMicroAnswers.right = c.right;
        // The update asks the callbacks and writes the listener, so it has to follow both
        // assignments and come before the checks.
        SND_fn_vUpdateMicros();
        expectVector(m->pListener->stFront, c.wantFront.x, c.wantFront.y, c.wantFront.z, c.what);
        expectVector(m->pListener->stRight, c.wantRight.x, c.wantRight.y, c.wantRight.z, c.what);
    }
}

TEST_F(MicroTest, RollOffChecks) {
    // The four numbers are saturation, clamp, fade start and fade end, and -1 disables one.
    // Saturation must be present and above 0. The two fade distances come together or not at all,
    // in rising order beyond the saturation: {10, 20, 30, 40} passes, while {10, -1, 20, 20} fails
    // because the fade has no length.
    const struct {
        _RollOffParam r;
        const char* message;  // null: valid
    } cases[] = {
        {{10, -1, -1, -1}, nullptr},
        {{10, 20, 30, 40}, nullptr},
        {{10, -1, 20, -1}, "RollOff's Transition and inaudible distances are not in phase."},
        {{10, -1, -1, 20}, "RollOff's Transition and inaudible distances are not in phase."},
        {{10, -1, 30, 20}, "RollOff's DistInaudible must be greater than TransitLinear."},
        {{-1, -1, -1, -1}, "RollOff's DistSatur cannot be disabled."},
        {{0, -1, -1, -1}, "RollOff's DistSatur must be greater than 0.0"},
        {{10, 5, -1, -1}, "RollOff's BackGround must be greater than Saturation"},
        {{10, -1, 5, 20}, "RollOff's distances must respect"},
        {{10, -1, 20, 20}, "RollOff's distances must respect"},
    };
    for (const auto& c : cases) {
        const char* message = nullptr;
        const bool ok = SND_fn_bCheckRollOff(&c.r, &message);
        EXPECT_EQ(ok, c.message == nullptr) << (c.message ? c.message : "valid");
        if (c.message) {
            // Looks for a part of the text, since some table entries hold just the beginning of
            // the message.
            EXPECT_NE(std::string(message).find(c.message), std::string::npos) << message;
        }
    }
}

TEST_F(MicroTest, CopyReportsUsesAndDefaults) {
    const _RollOffParam def = {3, -1, 30, 60};
    SND_fn_vSetDefaultSoundRollOff(&def);
    _RollOffParam out{};
    const _RollOffParam bad = {10, -1, 20, -1};
    // The copy reports an invalid roll-off but goes through with it, unlike the setter of the
    // default further down, which refuses the same values.
    SND_fn_vCopyRollOff(&bad, &out);
    EXPECT_TRUE(reported("not in phase"));
    EXPECT_EQ(out.fFadeStart, 20.0f) << "reported and still used";
    // A field of -2 means "take the default's value", so saturation and clamp come from the
    // default while 40 and 80 are kept.
    const _RollOffParam partly = {-2, -2, 40, 80};
    SND_fn_vCopyRollOff(&partly, &out);
    _RollOffParam now{};
    SND_fn_vGetDefaultRollOff(&now);
    EXPECT_EQ(out.fSaturation, now.fSaturation);
    EXPECT_EQ(out.fClamp, now.fClamp);
    EXPECT_EQ(out.fFadeEnd, 80.0f);

    // An invalid or missing default is refused and the old one kept.
    trace.clear();
    SND_fn_vSetDefaultSoundRollOff(&bad);
    SND_fn_vSetDefaultSoundRollOff(nullptr);
    EXPECT_TRUE(reported("error 8"));
    _RollOffParam after{};
    SND_fn_vGetDefaultRollOff(&after);
    // The refused roll-off has a fade start of 20 and the default was set with 30, so a wrongly
    // accepted one would show here.
    EXPECT_EQ(after.fFadeStart, now.fFadeStart);
}

int32_t g_lMicroRollOffCount = 0;
// Writes no more than the capacity but answers the full count, which lets the caller notice the
// overflow. With a count of 40 and a capacity of 16 it fills 16 entries and returns 40. Entry i
// carries track i and saturation 5 + i.
int32_t microTrackRollOffs(SND_tdhSoundObject, SND_tdstMultitrackRollOff* out, uint32_t capacity) {
    const int32_t n = std::min<int32_t>(g_lMicroRollOffCount, int32_t(capacity));
    for (int32_t i = 0; i < n; ++i) out[i] = {{5.0f + i, -1, -1, -1}, i};
    return g_lMicroRollOffCount;
}
// True tells the caller that the object has a roll-off of its own; the saturation of 7 makes this
// answer recognisable.
bool microOwnRollOff(SND_tdhSoundObject, _RollOffParam* p) {
    *p = {7, -1, -1, -1};
    return true;
}

TEST_F(MicroTest, TypeRollOffsAndTheirLimit) {
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    _SoundParam p{};
    // Without callbacks the block still has 16 track entries, marked unused by track -1, and the
    // -2 saturation leaves the choice to the default.
    SND_fn_vComputeTypeRollOff(0x10, t, &p);
    EXPECT_EQ(p.ulTrackRollOffCount, 16u);
    EXPECT_EQ(p.a_stTrackRollOffs[15].lTrack, -1);
    EXPECT_EQ(p.stRollOff.fSaturation, -2.0f);
    EXPECT_EQ(p.ucFlags & SND_k_ucParamOwnRollOff, 0);

    SND_fn_vSetMultitrack3DRetRollOffSoundObjectType(t, microTrackRollOffs);
    SND_fn_vSetRetRollOffSoundObjectType(t, microOwnRollOff);
    const struct {
        int32_t answered;
        uint32_t kept;
        bool reported;
    } cases[] = {{3, 3, false}, {16, 16, false}, {40, 16, true}, {1000, 16, true}};
    for (const auto& c : cases) {
        trace.clear();
        g_lMicroRollOffCount = c.answered;
        // Cleared for each case so that entries or flags left by the previous one cannot satisfy
        // the checks.
        p = {};
        SND_fn_vComputeTypeRollOff(0x10, t, &p);
        EXPECT_EQ(p.ulTrackRollOffCount, c.kept) << c.answered;
        EXPECT_EQ(reported("16 are kept"), c.reported) << c.answered;
        // Checks the last entry kept: of 40 answered, entry 15 must hold track 15, so the first 16
        // survive in order.
        EXPECT_EQ(p.a_stTrackRollOffs[c.kept - 1].lTrack, int32_t(c.kept - 1));
        EXPECT_EQ(p.stRollOff.fSaturation, 7.0f);
        EXPECT_NE(p.ucFlags & SND_k_ucParamOwnRollOff, 0);
    }
    // Object -1 never asks the single roll-off callback.
    p = {};
    g_lMicroRollOffCount = 0;
    SND_fn_vComputeTypeRollOff(SND_k_hNoSoundObject, t, &p);
    EXPECT_EQ(p.stRollOff.fSaturation, -2.0f);
}

// Its address serves as the object handle, which the callbacks cast back, so an instance must live
// as long as calls are made with that handle.
struct MicroObject {
    _SND_tdstVectorFloat position, velocity;
};
void microObjectPosition(SND_tdhSoundObject h, _SND_tdstVectorFloat* p) {
    *p = reinterpret_cast<MicroObject*>(h)->position;
}
void microObjectVelocity(SND_tdhSoundObject h, _SND_tdstVectorFloat* p) {
    *p = reinterpret_cast<MicroObject*>(h)->velocity;
}
bool microDeaf(SND_tdhSoundObject, SND_st_Micro*) { return false; }
// Puts the channel number in x, so channel 2 answers (2, 0, 0) and the result shows which channel
// was asked for.
void microLocalChannel(SND_tdhSoundObject, int32_t channel, _SND_tdstVectorFloat* p) { *p = {float(channel), 0, 0}; }
// Turns the object so that its X axis points along world Y; an offset added without using the axes
// would then land on the wrong coordinate.
void microAxisXIsY(SND_tdhSoundObject, _SND_tdstVectorFloat* p) { *p = {0, 1, 0}; }

TEST_F(MicroTest, PositionalParameters) {
    SND_tdstMicro* m = SND_fn_pAddMicro();
    SND_tdstSoundObjectTypeCallbacks cb = {};
    cb.pfn_vGetPosition = microObjectPosition;
    cb.pfn_vGetVelocity = microObjectVelocity;
    cb.pfn_bIsAudibleByMicro = microDeaf;
    cb.pfn_vGetAxisX = microAxisXIsY;
    const int32_t t = SND_fn_lAddSoundObjectType(&cb, nullptr);
    MicroObject obj{{1, 2, 3}, {4, 5, 6}};
    const auto h = reinterpret_cast<SND_tdhSoundObject>(&obj);

    _SoundParam p{};
    // Volumes are 16.16 fixed point, so this is -5.0. It survives the non-positional call and is
    // reset to 0 by the positional one.
    p.rVolume = -5 * 65536;
    SND_fn_vComputePositionalParams(-1, t, &p, false, h);
    EXPECT_EQ(p.rVolume, -5 * 65536) << "not positional: nothing happens";

    SND_fn_vComputePositionalParams(-1, t, &p, true, h);
    expectVector(p.stPosition, 1, 2, 3, "object position");
    expectVector(p.stVelocity, 4, 5, 6, "object velocity");
    EXPECT_EQ(p.ucFlags & (SND_k_ucParam2D | SND_k_ucParamNoDoppler), 0);
    EXPECT_EQ(p.ucPan, 64);
    EXPECT_EQ(p.pMicro, m->pListener);
    EXPECT_EQ(p.ulMicroEnabled, 0u) << "the type says the microphone does not hear it";
    EXPECT_EQ(p.rVolume, 0);

    // Object -1: neither attenuated nor Doppler-shifted, heard by every microphone.
    SND_fn_vComputePositionalParams(-1, t, &p, true, SND_k_hNoSoundObject);
    EXPECT_EQ(p.ucFlags & (SND_k_ucParam2D | SND_k_ucParamNoDoppler), SND_k_ucParam2D | SND_k_ucParamNoDoppler);
    EXPECT_EQ(p.ulMicroEnabled, 1u);

    // Doppler off for everyone.
    SND_fn_vSetSoundDopplerFactor(0.0f);
    SND_fn_vComputePositionalParams(-1, t, &p, true, h);
    EXPECT_NE(p.ucFlags & SND_k_ucParamNoDoppler, 0);
    // The factor is a global setting, so it is put back before the remaining checks.
    SND_fn_vSetSoundDopplerFactor(1.0f);

    // A channel local to the object, placed with its axes and position.
    const SND_tdstChannelCallbacks local = {microLocalChannel, microLocalChannel, nullptr, 0};
    SND_fn_vSetSoundObjectTypeChannelCallbacks(t, &local);
    SND_fn_vComputePositionalParams(2, t, &p, true, h);
    // Channel 2 is (2, 0, 0) in the object's frame; along its X axis (0, 1, 0) that makes (0, 2,
    // 0), and adding (1, 2, 3) gives (1, 4, 3).
    expectVector(p.stPosition, 1, 4, 3, "2 along the object's X (world Y) from (1, 2, 3)");
    expectVector(p.stVelocity, 4, 7, 6, "the same from its velocity");
    // The last field set to 1 makes the answers world coordinates, so the object's axes and
    // position are left out.
    const SND_tdstChannelCallbacks world = {microLocalChannel, microLocalChannel, nullptr, 1};
    SND_fn_vSetSoundObjectTypeChannelCallbacks(t, &world);
    SND_fn_vComputePositionalParams(2, t, &p, true, h);
    expectVector(p.stPosition, 2, 0, 0, "world channel");
}

TEST_F(MicroTest, StaticRollOffOfEvents) {
    const _RollOffParam def = {2, -1, -1, -1};
    SND_fn_vSetDefaultSoundRollOff(&def);
    // Event words are raw 32-bit values, so the float's bit pattern is copied instead of its value
    // being converted.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // Kind 1 keeps its roll-off in the words at 28 to 40 and kind 6 at 24 to 36. Four times -2
    // means that the event has none of its own.
    const SND_tdhEventRef own = event({1, {{28, bits(9)}, {32, bits(-1)}, {36, bits(-1)}, {40, bits(-1)}}});
    const SND_tdhEventRef none = event({1, {{28, bits(-2)}, {32, bits(-2)}, {36, bits(-2)}, {40, bits(-2)}}});
    const SND_tdhEventRef extra = event({6, {{24, bits(11)}, {28, bits(-1)}, {32, bits(-1)}, {36, bits(-1)}}});
    _RollOffParam out{};
    EXPECT_TRUE(SND_fn_bGetRollOffStaticParameter(own, &out));
    EXPECT_EQ(out.fSaturation, 9.0f);
    EXPECT_FALSE(SND_fn_bGetRollOffStaticParameter(none, &out)) << "no roll-off of its own";
    EXPECT_EQ(out.fSaturation, 2.0f) << "still given the default";
    EXPECT_TRUE(SND_fn_bGetRollOffStaticParameter(extra, &out));
    EXPECT_EQ(out.fSaturation, 11.0f);
    // A marker that none of the roll-offs above contains, so any write to the output would show.
    out.fSaturation = 42;
    EXPECT_FALSE(SND_fn_bGetRollOffStaticParameter(SND_tdhEventRef(), &out));
    EXPECT_EQ(out.fSaturation, 42.0f) << "an event not loaded leaves the output alone";
    EXPECT_FALSE(SND_fn_bGetRollOffStaticParameter(own, nullptr));
}

}  // namespace
