#include <gtest/gtest.h>

#include <cstring>

#include "sound/renderer/SNDparamconv.h"
#include "tests/kit/Kit.h"

namespace {

class ParamConversion : public ::testing::Test {
protected:
    void SetUp() override { SND_fn_lResetMicros(); }
    void TearDown() override { SND_fn_lResetMicros(); }

    // A microphone at the origin looking along x, its right along y.
    SND_st_Micro* Micro() {
        const float block[12] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        return SND_fn_pNewMicroRecord(block);
    }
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

TEST_F(ParamConversion, AnglesAroundTheMicrophone) {
    SND_st_Micro* micro = Micro();
    struct Case {
        float x, y;
        int32_t degrees;
    };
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
    const float atDistance = SND_fn_fDistanceToVolumeEx(distance, nullptr);
    ASSERT_LT(atDistance, -5.0f);
    _SoundParam p = Heard(micro, distance, 0, 0);
    p.rVolume = -90 * 65536;
    _PrivateSoundParam priv{};
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_EQ(priv.rVolume, -96 * 65536);
    EXPECT_EQ(priv.rPitch, 0x10000);
    EXPECT_EQ(SND_fn_rGetNormeSxd(&p), static_cast<SndReal>(atDistance * 65536.0));
    p.rVolume = 0;
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_NEAR(priv.rVolume / 65536.0, atDistance, 0.01);
}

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
    size_t messages = 0;
    for (const std::string& line : capture.lines(DBG_k_Trace))
        if (line.find("You should define a microphone to play a 3D Sound") != std::string::npos) ++messages;
    EXPECT_EQ(messages, 1u);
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
    SND_st_Micro* micro = Micro();
    SND_st_Micro* other = Micro();
    _SoundParam p = Heard(other, 1, 0, 0);
    _PrivateSoundParam priv{};
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_EQ(priv.rVolume, -96 * 65536);
    EXPECT_EQ(priv.uPosition.a_ucPan[0], 64);
    // The level takes the loudest microphone the record names.
    EXPECT_GT(SND_fn_rGetNormeSxd(&p), -96 * 65536);
    p.ulMicroEnabled = 0;
    EXPECT_EQ(SND_fn_rGetNormeSxd(&p), -96 * 65536);
    p = Heard(micro, 0, 5, 0);
    SND_fn_vSndParToPrivSndPar(&p, &priv, SND_E_POSITION_PAN);
    EXPECT_GT(priv.uPosition.a_ucPan[0], 64);  // towards the right
}

TEST_F(ParamConversion, MicrophoneListAndSpeakers) {
    SND_st_Micro* a = SND_fn_pNewMicroRecord(nullptr);
    EXPECT_EQ(a->lInactive, 1);
    SND_st_Micro* b = Micro();
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 2u);
    EXPECT_EQ(SND_fn_pGetFirstMicro(), a);
    const float block[12] = {1, 2, 3, 0, 0, 0, 0, 0, 1, 1, 0, 0};
    SND_fn_vSetMicroRecord(a, block);
    EXPECT_EQ(a->lInactive, 0);
    EXPECT_FLOAT_EQ(a->stPosition.z, 3.0f);
    SND_st_Micro stranger{};
    SND_fn_vSetMicroRecord(&stranger, block);  // not in the list: ignored
    EXPECT_EQ(stranger.lInactive, 0);
    EXPECT_FLOAT_EQ(stranger.stPosition.x, 0.0f);
    SND_fn_vFreeMicroRecord(&stranger);
    EXPECT_EQ(SND_fn_ulGetMicroCount(), 2u);

    _SND_tdstVectorFloat pos{};
    SND_fn_pstGetSpeakerPosition(&pos, 0, 0);  // centre: 10 ahead
    EXPECT_FLOAT_EQ(pos.z, 13.0f);
    SND_fn_pstGetSpeakerPosition(&pos, 1, 2);  // right at 30 degrees
    EXPECT_NEAR(pos.x, 1 + 5.0f, 1e-4);
    EXPECT_NEAR(pos.z, 3 + 8.660254f, 1e-4);
    SND_fn_pstGetSpeakerPosition(&pos, 1, 1);  // left
    EXPECT_NEAR(pos.x, 1 - 5.0f, 1e-4);
    SND_fn_pstGetSpeakerPosition(&pos, 0, 5);
    EXPECT_FLOAT_EQ(pos.z, 4.0f);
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
