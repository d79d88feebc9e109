/*
 * Wraps buffers of the test device in DSBufferEx and compares what the wrapper reports with what
 * the device received. Occlusion passes through two steps: ComputeOcclusion turns a path and the
 * material table into a property block, and SendOcclusion hands that block to the device only when
 * there is something new. Fades between blocks follow the fake clock, so the tests step time
 * themselves. The last test stands apart and checks the pan conversion without any device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "sound/renderer/detail/SNDdsbufferex.h"
#include "tests/kit/ServiceKit.h"
#include "tests/sound/renderer/RendererTestKit.h"

namespace {

// The material holds four 32-bit words: an integer level, then three floats stored by their bits.
// Copying the bytes keeps the bit patterns, where an assignment would convert 0.25 to 0.
SND_tdstOcclusionMaterial bufexTestMaterial(int32_t id, int32_t level, float lf, float room, float direct) {
    SND_tdstOcclusionMaterial m{};
    m.lId = id;
    m.a_ulHardware[0] = static_cast<uint32_t>(level);
    std::memcpy(&m.a_ulHardware[1], &lf, 4);
    std::memcpy(&m.a_ulHardware[2], &room, 4);
    std::memcpy(&m.a_ulHardware[3], &direct, 4);
    return m;
}

SND_OcclusionDesc bufexTestPath(float gain, int32_t material, float weight) {
    SND_OcclusionDesc d{};
    d.ulGroupCount = 1;
    d.a_stGroups[0].fFactor = gain;
    d.a_stGroups[0].ulPairCount = 1;
    d.a_stGroups[0].a_stPairs[0] = {material, weight};
    return d;
}

class BufferEx : public rendererkit::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The fake clock is switched on before the renderer is created, so time moves only where a
        // test advances it.
        kernel_testing::UseFakeClock(true);
        SND_fn_bInitProjectSettings();
        materials = {bufexTestMaterial(3, -3000, 0.25f, 1.5f, 0.5f)};
        SND_fn_vSetOcclusionMaterials(reinterpret_cast<const uint8_t*>(materials.data()),
                                      static_cast<uint32_t>(materials.size()));
        ASSERT_TRUE(Create());
    }
    void TearDown() override {
        // The wrapper goes first because it still holds the device buffer, and the base class
        // expects no live device object once the renderer has stopped.
        wrapped.reset();
        RendererTest::TearDown();
        SND_fn_vDesInitProjectSettings();
        kernel_testing::UseFakeClock(false);
    }

    // A mono 3D buffer of the renderer's device, wrapped.
    DSBufferEx* Wrap(bool eax, bool threeD = true) {
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        // DirectSound does not allow 3D and pan control on the same buffer, so exactly one of them
        // is asked for. The 4410 bytes are 0.1 seconds of mono 16-bit sound.
        DSBUFFERDESC desc = {sizeof(DSBUFFERDESC),
                             (threeD ? DSBCAPS_CTRL3D : DSBCAPS_CTRLPAN) | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY,
                             4410, 0, &format, {}};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(Device()->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        wrapped = std::make_unique<DSBufferEx>();
        const bool ok = wrapped->Wrap(buffer, threeD, eax);
        raw = buffer;
        // This gives up the reference from creation, leaving the buffer to the wrapper. The raw
        // pointer owns nothing and serves to look the buffer up in the device's records.
        buffer->Release();
        return ok ? wrapped.get() : nullptr;
    }
    EAXOCCLUSIONPROPERTIES SentOcclusion() const {
        EAXOCCLUSIONPROPERTIES o{};
        const dsound_testing::EaxBlock b =
            dsound_testing::BufferEaxBlock(raw, EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS);
        // If no complete block was sent, the result stays all zero.
        if (b.bytes.size() == sizeof o) std::memcpy(&o, b.bytes.data(), sizeof o);
        return o;
    }
    unsigned OcclusionSends() const {
        return dsound_testing::BufferEaxBlock(raw, EAXPROPERTYID_EAX_Source, EAXSOURCE_OCCLUSIONPARAMETERS).setCount;
    }

    std::vector<SND_tdstOcclusionMaterial> materials;
    std::unique_ptr<DSBufferEx> wrapped;
    IDirectSoundBuffer* raw = nullptr;
};

TEST_F(BufferEx, WrapTakesTheViewsAndTheCoreSeesThe3DFlag) {
    DSBufferEx* b = Wrap(true);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->m_pBuffer3D, nullptr);
    EXPECT_NE(b->m_pEAX, nullptr);
    EXPECT_TRUE(SND_fn_bIsDSBuffer3D(b));
    EXPECT_EQ(dsound_testing::Describe(raw).waiting3D.mode, std::optional<DWORD>(DS3DMODE_NORMAL));
    b->Set3DMode(false);
    EXPECT_EQ(dsound_testing::Describe(raw).waiting3D.mode, std::optional<DWORD>(DS3DMODE_DISABLE));
    EXPECT_FALSE(SND_fn_bIsDSBuffer3D(nullptr));
    // The core's buffer cache tells 3D entries from 2D ones through it.
    SND_st_CoreServices entries = SND_g_stCoreServices;
    entries.m_pfnIsBuffer3D = SND_fn_bIsDSBuffer3D;
    servicekit::Scoped<SND_st_CoreServices> scoped(SND_g_stCoreServices, SND_k_stDefaultCoreServices, entries);
    DSBufferEx flat;
    // One 3D buffer among the two is enough to make the whole entry 3D; the unwrapped one alone
    // counts as 2D.
    EXPECT_EQ(SND_DSBufferCacheEntry(0, nullptr, &flat, 4, b, 4).GetKind(), SND_k_ulBufferKind3D);
    EXPECT_EQ(SND_DSBufferCacheEntry(0, nullptr, &flat, 4, nullptr, 0).GetKind(), SND_k_ulBufferKind2D);

    // A view that cannot be had: nothing of it is kept.
    dsound_testing::FailCall("QueryInterface", E_NOINTERFACE, 1, 1);
    // The helper replaces the wrapper even when wrapping fails, so the earlier pointer b is dead
    // from here on and the checks go through the member instead.
    EXPECT_EQ(Wrap(true), nullptr);
    EXPECT_EQ(wrapped->m_pBuffer8, nullptr);
    EXPECT_EQ(wrapped->m_pBuffer3D, nullptr);
    EXPECT_FALSE(SND_fn_bIsDSBuffer3D(wrapped.get()));
}

TEST_F(BufferEx, ATerminatedBufferIsNotPlayingAndHasNoPosition) {
    DSBufferEx* b = Wrap(false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Play(0, 0), DS_OK);
    EXPECT_TRUE(b->IsPlaying());
    int32_t play = 0, write = 0;
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_GE(play, 0);
    dsound_testing::EndBuffer(raw);
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    // The call still succeeds for a terminated buffer, so callers must look at the play position:
    // -1 means there is none.
    EXPECT_EQ(play, -1);
    EXPECT_EQ(write, 0);
}

TEST_F(BufferEx, OcclusionIsWeightedByMaterialAndPathGain) {
    DSBufferEx* b = Wrap(true);
    ASSERT_NE(b, nullptr);
    b->ComputeOcclusion(bufexTestPath(0.5f, 3, 1.0f));
    EXPECT_EQ(b->SendOcclusion(false), 1);
    const EAXOCCLUSIONPROPERTIES o = SentOcclusion();
    // Material 3 at weight 1 and path gain 0.5 halves each value: -3000 becomes -1500, 0.25
    // becomes 0.125 and 1.5 becomes 0.75.
    EXPECT_EQ(o.lOcclusion, -1500);
    EXPECT_FLOAT_EQ(o.flOcclusionLFRatio, 0.125f);
    EXPECT_FLOAT_EQ(o.flOcclusionRoomRatio, 0.75f);
    EXPECT_EQ(OcclusionSends(), 1u);
    // The same block again: nothing to send.
    b->ComputeOcclusion(bufexTestPath(0.5f, 3, 1.0f));
    EXPECT_EQ(b->SendOcclusion(false), 1);
    EXPECT_EQ(OcclusionSends(), 1u);
}

TEST_F(BufferEx, LosingEveryPathFadesOutWithinAQuarterSecond) {
    DSBufferEx* b = Wrap(true);
    ASSERT_NE(b, nullptr);
    b->ComputeOcclusion(bufexTestPath(1.0f, 3, 1.0f));
    b->SendOcclusion(false);
    EXPECT_EQ(SentOcclusion().lOcclusion, -3000);

    const SND_OcclusionDesc none{};
    // The first call without a path only starts the fade, so the old level is sent. After 0.125 of
    // 0.25 seconds half of it is left, -1500, and after 0.255 seconds it is 0.
    b->ComputeOcclusion(none);
    b->SendOcclusion(false);
    EXPECT_EQ(SentOcclusion().lOcclusion, -3000);  // not at once
    kernel_testing::AdvanceClock(0.125);
    b->ComputeOcclusion(none);
    b->SendOcclusion(false);
    EXPECT_NEAR(SentOcclusion().lOcclusion, -1500, 2);
    kernel_testing::AdvanceClock(0.13);
    b->ComputeOcclusion(none);
    b->SendOcclusion(false);
    EXPECT_EQ(SentOcclusion().lOcclusion, 0);
    EXPECT_EQ(SentOcclusion().flOcclusionRoomRatio, 0.0f);
}

TEST_F(BufferEx, CountsFromTheGameAreBoundedAndUnknownMaterialsReported) {
    DSBufferEx* b = Wrap(true);
    ASSERT_NE(b, nullptr);
    SND_OcclusionDesc d = bufexTestPath(1.0f, 3, 1.0f);
    // Both counts go far beyond the fixed arrays of the record, so they cannot be used as loop
    // limits unchecked.
    d.ulGroupCount = 1000;
    d.a_stGroups[0].ulPairCount = 0xFFFFFFFF;
    b->ComputeOcclusion(d);  // reads within the record only
    SND_OcclusionDesc unknown = bufexTestPath(1.0f, 99, 1.0f);
    const EAXOCCLUSIONPROPERTIES before = b->m_stOcclusion;
    b->ComputeOcclusion(unknown);
    EXPECT_TRUE(ErrorsContain("Invalid occlusion material Id."));
    // An unknown material must leave the previous block in place instead of clearing it.
    EXPECT_EQ(b->m_stOcclusion.lOcclusion, before.lOcclusion);
}

TEST_F(BufferEx, WithoutEaxRoomAndOcclusionDoNothing) {
    DSBufferEx* b = Wrap(false);
    ASSERT_NE(b, nullptr);
    // Creating the buffer may have counted calls already; clearing them ties the final zero to the
    // three calls below, which still return 1.
    dsound_testing::Calls().ClearCounts();
    b->ComputeOcclusion(bufexTestPath(1.0f, 3, 1.0f));
    EXPECT_EQ(b->SendRoom(), 1);
    EXPECT_EQ(b->SendOcclusion(true), 1);
    EXPECT_EQ(dsound_testing::Calls().Count("Set"), 0u);
}

TEST_F(BufferEx, RoomSendFollowsTheResourceWord) {
    DSBufferEx* b = Wrap(true);
    ASSERT_NE(b, nullptr);
    for (uint32_t word : {0u, 1u}) {
        b->m_ulRoomSend = word;
        EXPECT_EQ(b->SendRoom(), 1);
        const dsound_testing::EaxBlock room =
            dsound_testing::BufferEaxBlock(raw, EAXPROPERTYID_EAX_Source, EAXSOURCE_ROOM);
        // The start value 1 is neither of the expected levels, so a copy that did not happen would
        // fail.
        LONG level = 1;
        ASSERT_EQ(room.bytes.size(), sizeof level);
        std::memcpy(&level, room.bytes.data(), sizeof level);
        EXPECT_EQ(level, word ? 0 : -10000);
    }
}

TEST(HardwarePan, PanPositionsInMillibels) {
    // The left side fits 2000 * log10(pan / 64): 4/64 gives -2408. The right side mirrors it
    // around 64, so 124 gives 2408, and from 128 upwards the result stays at 10000.
    const std::pair<uint32_t, LONG> cases[] = {{0, -10000}, {1, -3612}, {4, -2408}, {63, -14}, {64, 0},
                                               {65, 14},    {124, 2408}, {128, 10000}, {129, 10000},
                                               {200, 10000}, {255, 10000}, {0xFFFFFFFF, 10000}};
    for (const auto& [pan, millibels] : cases) EXPECT_EQ(SND_fn_lPanToMillibels(pan), millibels) << pan;
}

}  // namespace
