/*
 * Converts hand-built sound records into the private pitch, volume and pan or angle a renderer
 * takes, and checks the results against worked values. A test registers a microphone, builds a
 * record that names it, runs one conversion and reads the output record; the multitrack tests add
 * a raw track entry that moves the sound or changes its roll-off first. Microphones live in one
 * global list whose first entry does the listening, so the order in which a test creates them
 * matters, and the fixture empties the list around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/include/SNDinclude.h"
#include "sound/renderer/detail/SNDparamconv.h"
#include "tests/kit/Kit.h"

namespace {

class ParamConversion : public ::testing::Test {
protected:
    // Resetting before as well as after keeps a microphone left by other code from becoming the
    // first in the list, or from upsetting the exact counts checked below.
    void SetUp() override { SND_fn_lResetMicros(); }
    void TearDown() override { SND_fn_lResetMicros(); }

    // A microphone at the origin looking along x, its right along y.
    SND_st_Micro* Micro() {
        // Four triples: position first, then a triple left at zero here, then the looking
        // direction (1, 0, 0) and the right-hand direction (0, 1, 0).
        const float block[12] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        return SND_fn_pNewMicroRecord(block);
    }
    // Volumes and pitch are 16.16 fixed point, so 0x10000 is a pitch of 1.0 and the volume left at
    // zero is 0 dB. Pan 64 is the centre. Flag bit 1 stays clear, which makes the record
    // three-dimensional.
    static _SoundParam Heard(SND_st_Micro* micro, float x, float y, float z) {
        _SoundParam p{};
        p.rPitch = 0x10000;
        p.ucPan = 64;
        p.stPosition = {x, y, z};
        p.lMicroCount = 1;
        p.pMicro = micro;
        p.ulMicroEnabled = 1;
        p.ucFlags = 2;  // no doppler
        return p;
    }
};

// Angles grow from straight ahead towards the right: +y is 90, behind is 180, the left is 270. A
// source on top of the microphone has no direction and reads as 0.
TEST_F(ParamConversion, AnglesAroundTheMicrophone) {
    SND_st_Micro* micro = Micro();
    struct Case {
        float x, y;
        int32_t degrees;
    };
    // The tolerance of one degree below leaves room for the rounding of a whole-degree angle; (-5,
    // 5) may come out as 134, 135 or 136.
    const Case cases[] = {{0, 0, 0}, {0, 5, 90}, {-5, 0, 180}, {0, -5, 270}, {5, 0, 0}, {-5, 5, 135}};
    for (const Case& c : cases) {
        const _SoundParam p = Heard(micro, c.x, c.y, 0);
        _PrivateSoundParam priv{};
        SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_ANGLE);
        EXPECT_EQ(priv.ulPositionFormat, SND_E_POSITION_ANGLE);
        EXPECT_NEAR(priv.uPosition.lAngle, c.degrees, 1) << c.x << "," << c.y;
    }
}

TEST_F(ParamConversion, VolumeIsFlooredAtMinus96) {
    SND_st_Micro* micro = Micro();
    // The distance at which the default roll-off gives about -10 dB.
    float distance = 1.0f;
    while (SND_fn_fDistanceToVolumeEx(distance, nullptr) > -10.0f && distance < 1.0e6f) distance *= 1.05f;
    // The search steps by 5 percent, so this lies at or a little under -10 dB. The limit of 1.0e6
    // ends the loop on a curve that never falls that far, and the assertion then stops the test.
    const float atDistance = SND_fn_fDistanceToVolumeEx(distance, nullptr);
    ASSERT_LT(atDistance, -5.0f);
    _SoundParam p = Heard(micro, distance, 0, 0);
    // -90 dB of its own plus about -10 dB of distance makes about -100 dB, which must stop at -96.
    p.rVolume = -90 * 65536;
    _PrivateSoundParam priv{};
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_EQ(priv.rVolume, -96 * 65536);
    EXPECT_EQ(priv.rPitch, 0x10000);
    // The level function reports the distance loss alone: the record's own -90 dB does not enter
    // it.
    EXPECT_EQ(SND_fn_rGetNormeSxd(&p), static_cast<SndReal>(atDistance * 65536.0));
    p.rVolume = 0;
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_NEAR(priv.rVolume / 65536.0, atDistance, 0.01);
}

// Pitch 1.5, volume -6 dB and pan 10 are all chosen to differ from the expected 1.0, 0 dB and 64,
// so a value copied from the record would show.
TEST_F(ParamConversion, WithoutAMicrophoneA3DSoundPlaysCentredAtFullLevel) {
    kit::DbgCapture capture;
    _SoundParam p{};
    p.rPitch = 0x18000;
    p.rVolume = -6 * 65536;
    p.ucPan = 10;
    p.stPosition = {50, 0, 0};
    for (uint32_t format : {0u, 1u, 2u}) {
        _PrivateSoundParam priv{};
        SND_fn_vSndParToPrivSndPar(&p, &priv, format);
        EXPECT_EQ(priv.rPitch, 0x10000);
        EXPECT_EQ(priv.rVolume, 0);
        if (format == 2) EXPECT_EQ(priv.uPosition.lAngle, 0);
        else EXPECT_EQ(priv.uPosition.a_ucPan[0], 64);
    }
    // Three conversions ran without a microphone, yet the warning may appear just once. The
    // capture has to exist before the first of them to see it.
    size_t messages = 0;
    for (const std::string& line : capture.lines(DBG_k_Trace))
        if (line.find("You should define a microphone to play a 3D Sound") != std::string::npos) ++messages;
    EXPECT_EQ(messages, 1u);
    // The level function answers the opposite way to the conversion here: with no microphone it
    // gives the floor, not full level.
    EXPECT_EQ(SND_fn_rGetNormeSxd(&p), -96 * 65536);

    // A two-dimensional record keeps its own values and is heard at 0 dB.
    p.ucFlags = 1;
    _PrivateSoundParam priv{};
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_EQ(priv.rPitch, 0x18000);
    EXPECT_EQ(priv.rVolume, -6 * 65536);
    EXPECT_EQ(priv.uPosition.a_ucPan[0], 10);
    EXPECT_EQ(SND_fn_rGetNormeSxd(&p), 0);
}

TEST_F(ParamConversion, AMicrophoneTheRecordDoesNotNameHearsNothing) {
    // Creation order matters: this one becomes the first in the list and does the listening, while
    // the record names only the second.
    SND_st_Micro* micro = Micro();
    SND_st_Micro* other = Micro();
    _SoundParam p = Heard(other, 1, 0, 0);
    _PrivateSoundParam priv{};
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_EQ(priv.rVolume, -96 * 65536);
    EXPECT_EQ(priv.uPosition.a_ucPan[0], 64);
    // The level takes the loudest microphone the record names.
    EXPECT_GT(SND_fn_rGetNormeSxd(&p), -96 * 65536);
    // With its microphone switched off in the record, the level has nothing left to take a maximum
    // of and falls to the floor.
    p.ulMicroEnabled = 0;
    EXPECT_EQ(SND_fn_rGetNormeSxd(&p), -96 * 65536);
    p = Heard(micro, 0, 5, 0);
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_GT(priv.uPosition.a_ucPan[0], 64);  // towards the right
}

TEST_F(ParamConversion, MicrophoneListAndSpeakers) {
    // A null block still adds a microphone to the list, but an inactive one; setting a block later
    // makes it active.
    SND_st_Micro* a = SND_fn_pNewMicroRecord(nullptr);
    EXPECT_EQ(a->lInactive, 1);
    SND_st_Micro* b = Micro();
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 2u);
    EXPECT_EQ(SND_fn_pGetFirstMicro(), a);
    // Position (1, 2, 3), looking along z with its right along x. The speaker positions below are
    // measured from this one, as the first in the list.
    const float block[12] = {1, 2, 3, 0, 0, 0, 0, 0, 1, 1, 0, 0};
    SND_fn_vSetMicroRecord(a, block);
    EXPECT_EQ(a->lInactive, 0);
    EXPECT_FLOAT_EQ(a->stPosition.z, 3.0f);
    SND_st_Micro stranger{};
    SND_fn_vSetMicroRecord(&stranger, block);  // not in the list: ignored
    EXPECT_EQ(stranger.lInactive, 0);
    EXPECT_FLOAT_EQ(stranger.stPosition.x, 0.0f);
    // Freeing a record that is not in the list must leave the list alone; this one is on the
    // stack, so it must not be released either.
    SND_fn_vFreeMicroRecord(&stranger);
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 2u);

    _SND_tdstVectorFloat pos{};
    SND_fn_pstGetSpeakerPosition(&pos, 0, 0);  // centre: 10 ahead
    EXPECT_FLOAT_EQ(pos.z, 13.0f);
    // Ten units at 30 degrees: 10 x sin 30 = 5 to the right and 10 x cos 30 = 8.660254 ahead, both
    // added to the microphone's position.
    SND_fn_pstGetSpeakerPosition(&pos, 1, 2);  // right at 30 degrees
    EXPECT_NEAR(pos.x, 1 + 5.0f, 1e-4);
    EXPECT_NEAR(pos.z, 3 + 8.660254f, 1e-4);
    SND_fn_pstGetSpeakerPosition(&pos, 1, 1);  // left
    EXPECT_NEAR(pos.x, 1 - 5.0f, 1e-4);
    // Kind 5 stands one unit ahead, so z is 3 + 1 = 4.
    SND_fn_pstGetSpeakerPosition(&pos, 0, 5);
    EXPECT_FLOAT_EQ(pos.z, 4.0f);
    // An unknown pair of arguments gives zero, not the microphone's own x of 1.
    SND_fn_pstGetSpeakerPosition(&pos, 99, 9);
    EXPECT_FLOAT_EQ(pos.x, 0.0f);

    SND_fn_vFreeMicroRecord(a);
    EXPECT_EQ(SND_fn_pGetFirstMicro(), b);
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 1u);
    const _RollOffParam& roll = SND_fn_rGetDefaultTrackRollOff();
    EXPECT_FLOAT_EQ(roll.fClamp, -1.0f);
    EXPECT_FLOAT_EQ(roll.fFadeEnd, 100.02f);
}

}  // namespace

namespace {

// A multitrack's 48-byte track entry: position mode, speaker kind or bus id,
// and an own roll-off when given.
std::vector<uint8_t> convTestTrack(uint32_t mode, uint32_t kind, const _RollOffParam* own = nullptr) {
    // Mode at byte 20, kind at 24, the word announcing an own roll-off at 28 and its four floats
    // from 32, which end exactly at byte 48.
    std::vector<uint8_t> entry(48, 0);
    std::memcpy(entry.data() + 20, &mode, 4);
    std::memcpy(entry.data() + 24, &kind, 4);
    if (own) {
        const uint32_t one = 1;
        std::memcpy(entry.data() + 28, &one, 4);
        std::memcpy(entry.data() + 32, own, sizeof *own);
    }
    return entry;
}

// The callback receives no context pointer, so the position it hands out and the bus id it was
// given pass through these two variables.
_SND_tdstVectorFloat s_convTestBus = {};
uint32_t s_convTestBusId = 0;
void convTestUserBus(uint32_t busId, _SND_tdstVectorFloat* position) {
    s_convTestBusId = busId;
    *position = s_convTestBus;
}

TEST_F(ParamConversion, TrackPositionsByMode) {
    SND_st_Micro* micro = Micro();
    struct Case {
        const char* name;
        uint32_t mode, kind;
        bool record2D, rendererPlaces;
        _SND_tdstVectorFloat position;
        uint8_t flags;
    } cases[] = {
        // Speakers stand around the microphone: they move with the listener.
        {"speaker kind 0", 0, 0, false, false, {10, 0, 0}, 2 | 4 | 8},
        {"speaker placed by the renderer", 0, 1, false, true, {0, 0, 0}, 2 | 4 | 8},
        {"left speaker at 30 degrees", 0, 1, true, false, {8.660254f, -5, 0}, 2 | 4 | 8},
        {"two-dimensional track", 3, 0, false, false, {0, 7, 0}, 1 | 2},
        {"two-dimensional track of a 2D record", 3, 0, true, false, {0, 7, 0}, 1 | 2},
        {"user bus", 1, 9, true, false, {1, 2, 3}, 2},
    };
    s_convTestBus = {1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _SoundParam in = Heard(micro, 0, 7, 0);
        // Doppler is left on in the input, so bit 2 in each expected result was added by the
        // conversion. Bit 4 marks an own roll-off. Bit 1 comes from the track's mode: a 2D record
        // loses it on a speaker or user bus.
        in.ucFlags = c.record2D ? 1 : 0;
        _SoundParam out{};
        const std::vector<uint8_t> track = convTestTrack(c.mode, c.kind);
        SND_fn_vMakeTrackParams(&in, track.data(), 0, c.rendererPlaces, convTestUserBus, &out);
        EXPECT_NEAR(out.stPosition.x, c.position.x, 1e-4);
        EXPECT_NEAR(out.stPosition.y, c.position.y, 1e-4);
        EXPECT_NEAR(out.stPosition.z, c.position.z, 1e-4);
        EXPECT_EQ(out.ucFlags, c.flags);
    }
    // Only the user bus case calls back, and the kind word of its entry arrives as the bus id.
    EXPECT_EQ(s_convTestBusId, 9u);

    // A distance-following speaker (kind 5) lies as far as the source.
    _SoundParam in = Heard(micro, 0, 7, 0);
    _SoundParam out{};
    // The temporary entry lives until the end of the full expression, so its pointer is good for
    // this call but must not be kept. The source is 7 away to the right, so the speaker goes 7
    // straight ahead.
    SND_fn_vMakeTrackParams(&in, convTestTrack(0, 5).data(), 0, false, nullptr, &out);
    EXPECT_NEAR(out.stPosition.x, 7.0f, 0.5f);
    EXPECT_EQ(out.stPosition.y, 0.0f);
    EXPECT_EQ(out.ucFlags & 1, 0);
    EXPECT_EQ(out.ucFlags & SND_k_ucParamWithListener, 0);  // it stays with the source
    // A mark the record carried in does not survive on a track placed elsewhere.
    in.ucFlags |= SND_k_ucParamWithListener;
    SND_fn_vMakeTrackParams(&in, convTestTrack(2, 0).data(), 0, false, nullptr, &out);
    EXPECT_EQ(out.ucFlags & SND_k_ucParamWithListener, 0);
    in.ucFlags = 0;

    // Without a user-bus callback the track keeps the record's position.
    kit::DbgCapture capture;
    SND_fn_vMakeTrackParams(&in, convTestTrack(1, 0).data(), 0, false, nullptr, &out);
    EXPECT_EQ(out.stPosition.y, 7.0f);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "User Bus call back is not registered"));
}

TEST_F(ParamConversion, ExtraPositionsOverridesAndRollOffsOfATrack) {
    SND_st_Micro* micro = Micro();
    _SoundParam in = Heard(micro, 0, 7, 0);
    // Counts from the game beyond the 16 entries read as 16: entry 15 is
    // found, nothing past the arrays is read.
    in.ulExtraPositionCount = 1000;
    // Read as signed this count would be -1, and the 17 below is just one too many; both must
    // behave as 16.
    in.ulTrackOcclusionCount = 0xFFFFFFFFu;
    in.ulTrackRollOffCount = 17;
    // Entry i belongs to track i + 100 and carries i as its payload, so a lookup of track 115 must
    // return 15 from each of the three tables.
    for (uint32_t i = 0; i < SND_k_ulMaxTrackEntries; ++i) {
        in.a_stExtraPositions[i] = {{static_cast<float>(i), 0, 0}, static_cast<int32_t>(i + 100)};
        in.a_stTrackOcclusions[i].lTrack = static_cast<int32_t>(i + 100);
        in.a_stTrackOcclusions[i].stOcclusion.ulGroupCount = i;
        in.a_stTrackRollOffs[i] = {static_cast<int32_t>(i + 100), {1, 2, 3, static_cast<float>(i)}};
    }
    _SoundParam out{};
    SND_fn_vMakeTrackParams(&in, convTestTrack(2, 0).data(), 115, false, nullptr, &out);
    EXPECT_EQ(out.stPosition.x, 15.0f);
    EXPECT_EQ(out.stOcclusion.ulGroupCount, 15u);
    EXPECT_EQ(out.stRollOff.fFadeEnd, 15.0f);
    EXPECT_EQ(out.ucFlags, 2 | 4);
    // Track 116 would be entry 16, the first one past the arrays.
    SND_fn_vMakeTrackParams(&in, convTestTrack(2, 0).data(), 116, false, nullptr, &out);
    EXPECT_EQ(out.stPosition.y, 7.0f);  // no entry: the record's position

    // The track's own roll-off: four -1.0 words keep none, a -2.0 word takes
    // the default's.
    _RollOffParam fallback;
    SND_fn_vGetDefaultRollOff(&fallback);
    const _RollOffParam none = {-1, -1, -1, -1};
    const _RollOffParam partial = {-2, 5, 6, 7};
    // The bit is set on the way in to show that a track entry of four -1.0 words clears it, rather
    // than merely not setting it.
    in.ucFlags = 4;
    SND_fn_vMakeTrackParams(&in, convTestTrack(2, 0, &none).data(), 0, false, nullptr, &out);
    EXPECT_EQ(out.ucFlags & 4, 0);
    SND_fn_vMakeTrackParams(&in, convTestTrack(2, 0, &partial).data(), 0, false, nullptr, &out);
    EXPECT_EQ(out.ucFlags & 4, 4);
    EXPECT_EQ(out.stRollOff.fSaturation, fallback.fSaturation);
    EXPECT_EQ(out.stRollOff.fClamp, 5.0f);
}

}  // namespace

namespace {

// Each case asks for an angle (format 2); a stereo source or a 2D record turns the answer into a
// pan (format 0).
TEST_F(ParamConversion, BestConversionForTheResource) {
    SND_st_Micro* micro = Micro();
    struct Case {
        const char* name;
        uint32_t kind, channels, panSwitch;  // kind 0: no resource
        int32_t track;
        bool record2D;
        uint32_t format;
        // -2 marks the cases answered by an angle, which must then be 90.
        int32_t pan;  // -1: not centred, else the pan
    } cases[] = {
        {"mono sample keeps the angle", 1, 1, 0, -1, false, 2, -2},
        {"stereo sample pans", 1, 2, 1, -1, false, 0, -1},
        {"stereo sample without its pan switch is centred", 1, 2, 0, -1, false, 0, 64},
        {"stereo track pans centred", 6, 2, 0, 1, false, 0, 64},
        {"mono track keeps the angle", 6, 2, 0, 0, false, 2, -2},
        {"track past the table", 6, 2, 0, 5, false, 2, -2},
        {"two-dimensional record takes its pan", 0, 0, 0, -1, true, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t type = 0;
        const uint32_t bytes = SND_k_ulResourceBlockSize + 2 * SND_k_ulTrackEntrySize;
        auto* resource =
            static_cast<_tdstBlockResourceMem*>(VeskObjectFactory::MallocAtomic(bytes, SND_E_ADOT_RESOURCE, &type));
        // Words a case does not set have to read as zero.
        std::memset(resource, 0, bytes);
        SND_fn_vSetBlockWord(resource, SND_k_ulResourceKind, c.kind);
        SND_fn_vSetBlockWord(resource, SND_k_ulResourceK1FrameShift, c.channels);
        SND_fn_vSetBlockWord(resource, SND_k_ulResourceK1PanSwitch, c.panSwitch);
        if (c.kind == 6) {
            SND_fn_vSetBlockWord(resource, SND_k_ulResourceK6TrackCount, 2);
            uint8_t* tracks = reinterpret_cast<uint8_t*>(resource) + SND_k_ulResourceBlockSize;
            // Track 0 is mono and track 1 takes the case's channel count, so the track index alone
            // decides between angle and pan. Index 5 lies past the two entries and keeps the
            // angle.
            SND_fn_vSetBlockWord(tracks, SND_k_ulTrackChannels, 1);
            SND_fn_vSetBlockWord(tracks + SND_k_ulTrackEntrySize, SND_k_ulTrackChannels, c.channels);
        }
        _SoundParam in = Heard(micro, 0, 5, 0);  // to the right
        in.ucPan = 20;
        if (c.record2D) in.ucFlags |= 1;
        in.stOcclusion.ulGroupCount = 3;
        _PrivateSoundParam out{};
        SND_OcclusionDesc occlusion{};
        // Kind 0 passes no resource at all, although the block was allocated.
        SND_fn_vBestConvertionForSndParToPrivSndPar(&in, &out, 2, c.kind ? resource : nullptr, c.track, &occlusion);
        EXPECT_EQ(out.ulPositionFormat, c.format);
        if (c.pan == -2) EXPECT_EQ(out.uPosition.lAngle, 90);
        else if (c.pan == -1) EXPECT_GT(out.uPosition.a_ucPan[0], 64);
        else EXPECT_EQ(out.uPosition.a_ucPan[0], c.pan);
        EXPECT_EQ(occlusion.ulGroupCount, 3u);
        // The checks above are EXPECTs, which carry on after a failure, so the block is freed in
        // each case.
        VeskObjectFactory::FreeAtomic(resource, nullptr);
    }
}

}  // namespace
