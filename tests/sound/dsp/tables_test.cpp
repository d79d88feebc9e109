// The project sound tables: channel-track volumes, sound textures, occlusion
// materials and reverb presets, and the hand-over from the core.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/core/SNDcore.h"
#include "sound/dsp/detail/SNDeffect.h"
#include "sound/dsp/detail/SNDpath.h"
#include "sound/dsp/detail/SNDprojecttables.h"
#include "tests/kit/Kit.h"
#include "tests/kit/ServiceKit.h"
#include "tests/sound/dsp/DspTestTools.h"

namespace {

// The project tables are global state, so each test runs between an initialise and a
// de-initialise, and no table content passes from one test to the next. Two tests de-initialise
// themselves before TearDown does, so a second de-initialise has to do no harm.
class SoundProjectTables : public ::testing::Test {
protected:
    void SetUp() override { SND_fn_bInitProjectSettings(); }
    void TearDown() override { SND_fn_vDesInitProjectSettings(); }

    // Packs each pair into one fixed-size record: the name bytes first, then the 4-byte id
    // straight after the name field. The zero fill ends a short name, but a name as long as its
    // field gets no terminator, and the id's bytes follow it directly.
    static std::vector<uint8_t> channels(std::vector<std::pair<std::string, int32_t>> list) {
        std::vector<uint8_t> bytes(list.size() * SND_k_ulChannelDescSize, 0);
        for (size_t i = 0; i < list.size(); ++i) {
            uint8_t* p = bytes.data() + i * SND_k_ulChannelDescSize;
            std::memcpy(p, list[i].first.data(), std::min<size_t>(list[i].first.size(), SND_k_ulChannelNameSize));
            std::memcpy(p + SND_k_ulChannelNameSize, &list[i].second, 4);
        }
        return bytes;
    }
};

TEST_F(SoundProjectTables, TrackVolumesGrowWithinSixteenTracks) {
    const std::vector<uint8_t> d = channels({{"music", 3}});
    ASSERT_EQ(SND_fn_lSetMTTChannels(d.data(), 1), 1);
    // Storing at track n grows the vector to n + 1 entries, so track 1 gives 2.
    SND_fn_vStoreMTTTrackVolume(3, 1, -4 * SND_k_rOne);  // two entries
    VeskVector<SndReal>* v = SND_fn_pGetMTTChannelVolumes(3);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->GetCount(), 2u);
    // The pointer taken before this store is used after it: growth happens inside the same vector
    // object. Going from 2 to 6 entries leaves the skipped tracks 2 to 4 at zero.
    SND_fn_vStoreMTTTrackVolume(3, 5, -9 * SND_k_rOne);
    ASSERT_EQ(v->GetCount(), 6u);
    for (uint32_t i = 2; i <= 4; ++i) EXPECT_EQ((*v)[i], 0) << i;
    EXPECT_EQ(SND_fn_rGetMTTTrackVolume(3, 5), -9 * SND_k_rOne);
    EXPECT_EQ(SND_fn_rGetMTTTrackVolume(3, 1), -4 * SND_k_rOne);
    // The first index past the limit, a negative one, and one so large that growing before
    // checking the limit would ask for a huge block.
    for (int32_t track : {16, -1, 1 << 30}) {
        SND_fn_vStoreMTTTrackVolume(3, track, -1 * SND_k_rOne);
        EXPECT_EQ(v->GetCount(), 6u) << track;  // nothing stored, nothing grown
    }
    // Track 15 is the last one accepted, and it brings the vector to its full 16 entries.
    SND_fn_vStoreMTTTrackVolume(3, 15, -2 * SND_k_rOne);
    EXPECT_EQ(v->GetCount(), 16u);
    EXPECT_EQ(SND_fn_rGetMTTTrackVolume(3, 16), 0);  // past the table
    EXPECT_EQ(SND_fn_rGetMTTTrackVolume(3, -1), 0);
    // The capture starts here, so the trace it finds comes from the unknown channel and not from
    // the refused tracks above. The volume getter answers 0 for such a channel.
    kit::DbgCapture capture;
    EXPECT_EQ(SND_fn_pGetMTTChannelVolumes(99), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Trying to access volume information on an invalid MTTChannelID."));
    EXPECT_EQ(SND_fn_rGetMTTTrackVolume(99, 0), 0);
}

TEST_F(SoundProjectTables, ChannelNamesAreReadWithinTheirBytesAndMatchExactly) {
    // This name fills all 256 bytes of its field, so the next byte in the record is the low byte
    // of the id, 7. A reader looking for a terminator would take it as a 257th character, which is
    // why the lookup with "\x07" appended has to miss.
    const std::string full(256, 'q');
    std::vector<uint8_t> d = channels({{full, 7}, {"Ambience", 8}});
    // The result 1 means success and is not a count: two records also give 1.
    ASSERT_EQ(SND_fn_lSetMTTChannels(d.data(), 2), 1);
    EXPECT_EQ(SND_fn_lGetMTTChannelCount(), 2);
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromName(full.c_str()), 7);  // whole, and not into the id
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromName((full + "\x07").c_str()), -2);
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromName("Ambience"), 8);
    // Case counts, and a prefix is no match. An unknown name answers -2.
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromName("ambience"), -2);
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromName("Ambienc"), -2);
    SND_fn_vDesInitProjectSettings();
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromName("Ambience"), -2);
}

TEST_F(SoundProjectTables, TextureIdArraysAndResolution) {
    // The setter takes raw bytes, so this struct has to keep the field order and sizes of the
    // texture record.
    struct Desc {
        int32_t id, sample;
        uint32_t handle;
        float contact, damping;
    } descs[3] = {{11, 0x20000001, 0xFFFF, 0.5f, 0.1f}, {12, 0x20000002, 0, 1.0f, 0.0f}, {13, 0x20000003, 0, 2.0f, 0.2f}};
    SND_fn_vSetSoundTextures(reinterpret_cast<const uint8_t*>(descs), 3);
    // The filler -7 shows which entries were written. The call writes at most the given capacity
    // and returns the number written: 0 for 0, 3 for 8, and 2 for 2.
    int32_t ids[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    EXPECT_EQ(SND_fn_lGetSoundTextureIdArray(ids, 0), 0);
    EXPECT_EQ(ids[0], -7);
    EXPECT_EQ(SND_fn_lGetSoundTextureIdArray(ids, 8), 3);
    EXPECT_EQ(ids[2], 13);
    EXPECT_EQ(ids[3], -7);
    EXPECT_EQ(SND_fn_lGetSoundTextureIdArray(ids, 2), 2);
    const SND_tdstSoundTexture* t = SND_fn_pFindSoundTexture(11);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fContactLevel, 0.5f);
    EXPECT_EQ(t->lSampleId, 0x20000001);

    // Resolution through the object manager: a loaded sample gets a handle,
    // one not loaded keeps an empty handle.
    SND_ObjectManagerBase* manager = SND_ObjectManagerBase::GetInstance();
    // A plain int serves as the loaded sample, since only its address is compared. It is
    // registered under the sample id of texture 12 and nothing is registered for texture 11, whose
    // handle word 0xFFFF from the data must not survive as an index.
    int32_t object = 5;
    SND_tdstObjectEntry entry = {0x20000002, &object, 0, 0x20000001};
    SNDObjectHandle kept = manager->RegisterEntry(entry, true);
    SND_fn_vResolveSoundTextures();
    EXPECT_EQ(SND_fn_pFindSoundTexture(12)->hSample.GetObjectPtr(), static_cast<void*>(&object));
    EXPECT_EQ(SND_fn_pFindSoundTexture(11)->hSample.GetIndex(), 0u);
    SND_fn_vSetSoundTextures(nullptr, 0);  // releases the handles
    EXPECT_EQ(SND_fn_lGetSoundTextureIdArray(ids, 8), 0);
    // The table's handles went with the empty list and the test's own goes here, so neither is
    // left when the manager is destroyed.
    kept.Release();
    SND_ObjectManagerBase::DestroyInstance();
}

TEST_F(SoundProjectTables, OcclusionMaterialsServeTheSystemLayer) {
    SND_tdstOcclusionMaterial mats[2] = {};
    mats[0].lId = 4;
    float level = -3.0f;
    // The level is a float kept in an integer word, so its bits are copied rather than converted.
    std::memcpy(&mats[0].a_ulHardware[4], &level, 4);
    mats[1].lId = 9;
    SND_tdstProjectList list = {0, 2, reinterpret_cast<uint8_t*>(mats), sizeof mats};
    SND_fn_vSetProjectListB(&list);
    ASSERT_NE(SND_fn_pstFindOcclusionMaterial(9), nullptr);
    EXPECT_EQ(SND_fn_pstFindOcclusionMaterial(5), nullptr);

    SND_st_EventServices services{};
    // The attenuation call reaches the materials through the event services, so these are filled
    // first and put in place for the rest of the test.
    SND_fn_vFillOcclusionServices(&services);
    servicekit::Scoped<SND_st_EventServices> scoped(SND_g_stEventServices, SND_k_stDefaultEventServices, services);
    SND_OcclusionDesc d = {};
    d.ulGroupCount = 1;
    // One group with one pair: material 4 with a factor of 2. Its level of -3 times 2 gives the
    // expected -6.
    d.a_stGroups[0] = {1.0f, 1, {{4, 2.0f}}};
    EXPECT_NEAR(SND_fn_fGetOcclusionAttenuation(&d), -6.0f, 0.001f);

    kit::DbgCapture capture;
    // Id -1 is not in the table. The same request is made twice, with a renderer alive and after
    // the inner block has destroyed it, and only the second may leave the trace.
    d.a_stGroups[0].a_stPairs[0].lMaterialId = -1;
    {
        dsptest::TestRenderer renderer;
        EXPECT_NEAR(SND_fn_fGetOcclusionAttenuation(&d), 0.0f, 0.01f);  // the renderer's neutral material
        EXPECT_FALSE(capture.contains(DBG_k_Trace, "Invalid occlusion material Id."));
    }
    EXPECT_EQ(SND_fn_fGetOcclusionAttenuation(&d), 0.0f);  // no renderer: missing, reported
    EXPECT_TRUE(capture.contains(DBG_k_Trace, "Invalid occlusion material Id."));

    // A list whose count overruns its bytes is refused and clears the table.
    list.ulCount = 3;
    SND_fn_vSetProjectListB(&list);
    // Material 4 was found before the refused list, so a miss here shows that the old table is not
    // kept.
    EXPECT_EQ(SND_fn_pstFindOcclusionMaterial(4), nullptr);
}

TEST_F(SoundProjectTables, ReverbPresetsAndTheCurrentReverb) {
    SND_tdstReverbPreset presets[2] = {};
    presets[0].lId = 21;
    presets[1].lId = 22;
    // A value far into the second record is only found if the records are stepped over and copied
    // at their full size.
    presets[1].a_ulWords[26] = 0xABCD;
    SND_fn_vSetReverbPresets(reinterpret_cast<const uint8_t*>(presets), 2);
    ASSERT_NE(SND_fn_pFindReverbPreset(22), nullptr);
    EXPECT_EQ(SND_fn_pFindReverbPreset(22)->a_ulWords[26], 0xABCDu);
    // The renderer has to exist before the reverb is set, because it records the ids it is told.
    dsptest::TestRenderer renderer;
    SND_fn_vSetReverbEffect(22);
    EXPECT_EQ(SND_fn_lGetReverbEffect(), 22);
    EXPECT_EQ(renderer.reverbIds, std::vector<int32_t>{22});
    SND_fn_vClearReverbEffect();
    EXPECT_EQ(SND_fn_lGetReverbEffect(), 0);
    EXPECT_EQ(renderer.reverbIds.size(), 1u);  // the unload tells the renderer nothing
}

TEST_F(SoundProjectTables, NothingIsKeptBeforeInitialisation) {
    // SetUp has already initialised the settings, so this takes them back to the state before. The
    // setter then refuses with 0, and each getter gives its empty answer.
    SND_fn_vDesInitProjectSettings();
    const std::vector<uint8_t> d = channels({{"music", 3}});
    EXPECT_EQ(SND_fn_lSetMTTChannels(d.data(), 1), 0);
    EXPECT_EQ(SND_fn_lGetMTTChannelIdFromName("music"), -2);
    EXPECT_EQ(SND_fn_lGetProjectStreamLimit(), 0);
    EXPECT_EQ(SND_fn_pstGetProjectSoundTextures(), nullptr);
}

// ---- The core's entries -----------------------------------------------------------------------

HRESULT tablesCreateFx(uint32_t, IVeskEffect** pp) {
    *pp = nullptr;
    // Success with a null effect is enough for the chain below to be built, so no real effect is
    // needed.
    return S_OK;
}
HRESULT tablesDestroyFx(uint32_t, IVeskEffect*) { return S_OK; }

TEST(SoundCoreEntries, EffectRegistrationsAndChainsThroughTheCore) {
    SND_st_CoreServices services{};
    SND_fn_vFillEffectServices(&services);
    servicekit::Scoped<SND_st_CoreServices> scoped(SND_g_stCoreServices, SND_k_stDefaultCoreServices, services);
    const SND_tdstEffectCallbacks pair = {&tablesCreateFx, &tablesDestroyFx};
    uint32_t id = 0;
    ASSERT_EQ(SND_fn_lRegisterUserEffect(&pair, &id), S_OK);
    EXPECT_TRUE(CEffectManager::GetInstance()->IsRegistered(id));
    const SND_tdstEffectItem item = {id, 0};
    const void* entries[1] = {&item};
    void* chain = nullptr;
    // Cut to one byte, 256 would become 0 and pass for an empty chain. The array holds a single
    // entry, so the count has to be refused before the entries are read.
    EXPECT_EQ(SND_fn_lCreateEffectChain(256, entries, &chain), E_FAIL);  // a byte count: not cut to 0
    EXPECT_EQ(chain, nullptr);
    ASSERT_EQ(SND_fn_lCreateEffectChain(1, entries, &chain), S_OK);
    // The chain is destroyed before the effect it was built from is unregistered.
    EXPECT_EQ(SND_fn_lDestroyEffectChain(chain), S_OK);
    EXPECT_EQ(SND_fn_lUnregisterUserEffect(id), S_OK);
    EXPECT_FALSE(CEffectManager::GetInstance()->IsRegistered(id));
}

// ---- Paths ------------------------------------------------------------------------------------

TEST(SoundPath, FormatsFinishAndTheStreamedPitchLimit) {
    CEffectPath* path = nullptr;
    // One fault each: no channels, three channels, and kind 3, which a tool's own SetFormat takes
    // but a path does not.
    for (SND_tdstAudioFormat f : {SND_tdstAudioFormat{1, 0, 44100}, {1, 3, 44100}, {3, 1, 44100}}) {
        EXPECT_EQ(SND_fn_lCreatePathOf(&path, f), -1);
        EXPECT_EQ(path, nullptr);
    }
    ASSERT_EQ(SND_fn_lCreatePathOf(&path, SND_tdstAudioFormat{1, 2, 44100}), 0);
    EXPECT_FALSE(path->IsFinished());  // no output tool
    // The delete call takes the address of a base pointer, so it works on this copy. The variable
    // path keeps its old address and must not be used afterwards.
    CPath* base = path;
    SND_fn_vDeletePath(&base);

    kit::DbgCapture capture;
    // Pitch is 16.16 fixed point: 1.5 is 98304, and the streamed cases bring it down to 65536. The
    // kind changes only the wording of the trace. Exactly 1.0, or a sample that is not streamed,
    // passes unchanged and silently.
    struct Case {
        double pitch;
        bool streamed;
        SND_tdeStreamedPitchKind kind;
        double played;
        const char* text;
    } cases[] = {
        {1.5, true, SND_E_STREAMED_PITCH_SAMPLE, 1.0, "for streamed resource 0x20000005."},
        {1.5, true, SND_E_STREAMED_PITCH_LOOPING, 1.0, "for streamed resources 0x20000005."},
        {1.5, true, SND_E_STREAMED_PITCH_MULTITRACK, 1.0, "cannot be more than 1.0 for stream resource."},
        {1.5, false, SND_E_STREAMED_PITCH_SAMPLE, 1.5, nullptr},
        {1.0, true, SND_E_STREAMED_PITCH_SAMPLE, 1.0, nullptr},
    };
    for (const Case& c : cases) {
        capture.clear();
        EXPECT_EQ(SND_fn_rClampStreamedPitch(SndReal(c.pitch * 65536), c.streamed, c.kind, 0x20000005),
                  SndReal(c.played * 65536));
        if (c.text) EXPECT_TRUE(capture.contains(DBG_k_Trace, c.text)) << c.text;
        else EXPECT_TRUE(capture.lines(DBG_k_Trace).empty());
    }
}

}  // namespace
