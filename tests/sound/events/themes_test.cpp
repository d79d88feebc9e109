// Theme resources and their players: starting with every part loaded, the
// project's default fades, the playlist with its loop, a second start on the
// same theme id switching at a part boundary, stopping, and the playlist's
// limit, parts of every kind following one another, and the multitrack
// switch with its track fade.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sound/core/SNDcore.h"
#include "sound/dsp/SNDdsp.h"
#include "tests/sound/events/ResourcesTestKit.h"

using namespace reskit;

namespace {

// The project's multitrack channel 4, which keeps the track levels, for the
// life of a test.
struct ThemesMusicChannel {
    ThemesMusicChannel() {
        EXPECT_TRUE(SND_fn_bInitProjectSettings());
        std::vector<uint8_t> desc(SND_k_ulChannelDescSize, 0);
        std::memcpy(desc.data(), "music", 5);
        const int32_t channel = 4;
        std::memcpy(desc.data() + SND_k_ulChannelNameSize, &channel, 4);
        EXPECT_EQ(SND_fn_lSetMTTChannels(desc.data(), 1), 1);
    }
    ~ThemesMusicChannel() { SND_fn_vDesInitProjectSettings(); }
    ThemesMusicChannel(const ThemesMusicChannel&) = delete;
    ThemesMusicChannel& operator=(const ThemesMusicChannel&) = delete;
};

class Themes : public ResourcesTest {
protected:
    // The part the player's transition voice plays now (0 for none).
    uint32_t partPlaying() const {
        for (uint32_t i = 0; i < SND_k_ulResourceVoiceCount; ++i)
            if (!table[i].ulFree && table[i].ulTransition) return table[i].ulResource;
        return 0;
    }
    uint32_t theme(const std::vector<uint32_t>& parts, uint32_t loopStart = 0, uint32_t loopCount = 1,
                   uint32_t outro = 0) {
        w::ThemeRecord t;
        t.id = newId();
        for (uint32_t p : parts) t.parts.push_back({idOf(p)});
        t.loopStart = loopStart;
        t.loopCount = loopCount;
        t.outro = outro ? idOf(outro) : 0;
        return load(w::themeBody(t));
    }
    static SND_tdhResourceVoice start(uint32_t resource, int32_t themeId) {
        _SoundParam p = voicekit::params2D();
        p.ulThemeStart = SND_k_ulNoThemeStart;
        return SND_fn_lPlayResourceSnd(resource, themeId, &p, 0, 0, nullptr, nullptr);
    }
    // A multitrack part of two mono tracks on the project's channel 4, its
    // block written in the voices' layout with the byte rate of its data,
    // from which its source tells the end nearing half a second ahead.
    uint32_t multitrackPart(float seconds, double hz) {
        voicekit::MultitrackSpec m;
        m.channelId = 4;
        const uint32_t frames = uint32_t(44100 * seconds);
        m.tracks = {{44100, 1, 0, 3, voicekit::sine(hz, 8000, 44100, frames)},
                    {44100, 1, 0, 3, voicekit::sine(hz * 2, 8000, 44100, frames)}};
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = [](const _tdstBlockResourceDisk* pDisk,
                                                        _tdstBlockResourceMem* pMem, const char*, void*, uint32_t) {
            std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
            SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 1);
            SND_fn_vSetBlockWord(pMem, SND_k_ulResourceK6SndData + offsetof(_tdstSndDataDesc, ulByteRate),
                                 2 * 44100 * 2);
            return true;
        };
        const uint32_t index = multitrack(m).GetIndex();
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = &SND_fn_bLoadResBinarySnd;
        return index;
    }
    // The parts played while the requests are updated every tick.
    std::vector<uint32_t> partsPlayed(const std::vector<SND_tdhResourceVoice>& requests, uint32_t ticks) {
        std::vector<uint32_t> order;
        for (uint32_t t = 0; t < ticks; ++t) {
            bool any = false;
            for (SND_tdhResourceVoice h : requests)
                any = SND_fn_bUpdateResourceVoice(h, nullptr, nullptr, nullptr) || any;
            const uint32_t now = partPlaying();
            if (now && (order.empty() || order.back() != now)) order.push_back(now);
            if (!any) break;
            tick();
        }
        return order;
    }
};

TEST_F(Themes, AThemeWithAnUnloadedPartStartsNothing) {
    const uint32_t a = silence(0.5f), b = silence(0.5f);
    const uint32_t t = theme({a, b});
    SND_fn_vUnLoadResBinarySnd(SND_fn_pstGetBlockResource(b));
    capture.clear();
    EXPECT_EQ(start(t, 1), SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("One or more parts of Theme is not loaded."));
    EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    EXPECT_EQ(vm->GetVoiceCount(), 0u);
}

TEST_F(Themes, AnOutroSharingBytesWithThePartListIsRefused) {
    // Ids are resolved in place: an outro word inside the part list would
    // be resolved over a resolved part and the unload would drop the wrong
    // references. Such a record loads nothing and takes no reference.
    const uint32_t part = silence(0.5f);
    const uint32_t refsBefore = SND_fn_ulRefCount(fresh->manager->GetEntry(part)->ulCounts);
    const uint32_t liveBefore = fresh->manager->GetLiveCount();
    struct Case {
        uint32_t list, outro;
        bool loads;
    } cases[] = {
        {0, 0, false},   // on the first part's id
        {0, 16, false},  // on the entry's last word
        {0, 18, false},  // across the end of the list
        {1, 0, false},   // just before a list that starts unaligned
        {0, 20, true},   // right after the list, as the writer puts it
        {4, 0, true},    // right before it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "list " << c.list << ", outro " << c.outro);
        w::ThemeRecord t;
        t.id = newId();
        t.parts = {{idOf(part)}};
        t.outro = idOf(part);
        std::vector<uint8_t> body = w::themeBody(t);
        // Room for a list moved up to 4 bytes, the outro's id at each place
        // it may be read.
        body.insert(body.end(), 4, 0);
        const uint32_t id = idOf(part);
        for (uint32_t at : {c.list, c.outro}) std::memcpy(body.data() + SND_k_ulResourceDiskSize + at, &id, 4);
        std::memcpy(body.data() + SND_k_ulThmPartList, &c.list, 4);
        std::memcpy(body.data() + SND_k_ulThmOutro, &c.outro, 4);
        capture.clear();
        const uint32_t index = load(body);
        EXPECT_EQ(index != 0, c.loads);
        if (!c.loads) EXPECT_TRUE(ErrorsContain("The outro of a theme lies inside its part list."));
        held.back().Unload();
        held.back().Release();
        held.pop_back();
        EXPECT_EQ(SND_fn_ulRefCount(fresh->manager->GetEntry(part)->ulCounts), refsBefore);
        EXPECT_EQ(fresh->manager->GetLiveCount(), liveBefore);
    }
}

TEST_F(Themes, AFadeTimeOfMinusOneTakesTheProjectsDefault) {
    SND_fn_vSetProjectDefault(0, 3 * 65536);
    SND_fn_vSetProjectDefaultCompanion(0, 2);
    SND_fn_vSetProjectDefault(1, 5 * 65536);
    SND_fn_vSetProjectDefaultCompanion(1, 4);
    const uint32_t part = silence(0.5f);
    struct Case {
        const char* what;
        float fade, restore;
        uint32_t fadeWord, fadeCurve, restoreWord, restoreCurve;
    } cases[] = {
        {"both given", 1.0f, 0.5f, 65536, 9, 32768, 9},
        {"fade taken from the default", -1.0f, 0.5f, 3 * 65536, 2, 32768, 9},
        {"restore taken from the default", 1.0f, -1.0f, 65536, 9, 5 * 65536, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w::ThemeRecord t;
        t.id = newId();
        t.parts = {{idOf(part)}};
        t.fadeTime = c.fade, t.restoreTime = c.restore;
        t.fadeCurve = t.restoreCurve = 9;
        const _tdstBlockResourceMem* b = SND_fn_pstGetBlockResource(load(w::themeBody(t)));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SND_fn_ulBlockWord(b, SND_k_ulThmFadeTime), c.fadeWord);
        EXPECT_EQ(SND_fn_ulBlockWord(b, SND_k_ulThmFadeCurve), c.fadeCurve);
        EXPECT_EQ(SND_fn_ulBlockWord(b, SND_k_ulThmRestoreTime), c.restoreWord);
        EXPECT_EQ(SND_fn_ulBlockWord(b, SND_k_ulThmRestoreCurve), c.restoreCurve);
    }
}

TEST_F(Themes, PartsFollowThePlaylist) {
    const uint32_t p0 = tone(300, 0.2f), p1 = tone(400, 0.2f), p2 = tone(500, 0.2f), outro = tone(600, 0.2f);
    struct Case {
        const char* what;
        uint32_t loopStart, loopCount, outro;
        std::vector<uint32_t> expected;
        bool ends;
    } cases[] = {
        {"played once", 0, 1, 0, {p0, p1, p2}, true},
        {"body twice from its loop start, then the outro", 1, 2, outro, {p0, p1, p2, p1, p2, outro}, true},
        {"loop count 0 loops the body for ever", 1, 0, 0, {p0, p1, p2, p1, p2, p1, p2, p1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t t = theme({p0, p1, p2}, c.loopStart, c.loopCount, c.outro);
        const SND_tdhResourceVoice h = start(t, 3);
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        std::vector<uint32_t> order = partsPlayed({h}, c.ends ? 1000 : uint32_t(c.expected.size()) * 40);
        if (!c.ends) order.resize(std::min(order.size(), c.expected.size()));
        EXPECT_EQ(order, c.expected);
        if (!c.ends) SND_fn_vStopResourceVoice(h);
        EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    }
}

TEST_F(Themes, ASecondStartOnTheSameIdSwitchesAtThePartBoundary) {
    // The first part is long enough that its end is still far off when the
    // second start comes, past what the renderer has mixed ahead.
    const uint32_t a0 = tone(300, 0.6f), a1 = tone(400, 0.3f), b0 = tone(500, 0.3f);
    const uint32_t first = theme({a0, a1}, 0, 0), second = theme({b0}, 0, 0);
    const SND_tdhResourceVoice ha = start(first, 12);
    ASSERT_NE(ha, SND_k_hNoResourceVoice);
    tick(5);
    const SND_tdhResourceVoice hb = start(second, 12);
    ASSERT_NE(hb, SND_k_hNoResourceVoice);
    EXPECT_EQ(SND_fn_ulCountThemePlayers(), 1u);
    EXPECT_EQ(SND_fn_ulCountThemeChannels(12), 2u);
    EXPECT_EQ(partPlaying(), a0) << "the new channel waits for the part boundary";
    const std::vector<uint32_t> order = partsPlayed({ha, hb}, 90);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], a0);
    EXPECT_EQ(order[1], b0);
    // The first request has ended; the second plays on alone.
    EXPECT_FALSE(SND_fn_bUpdateResourceVoice(ha, nullptr, nullptr, nullptr));
    EXPECT_TRUE(SND_fn_bUpdateResourceVoice(hb, nullptr, nullptr, nullptr));
    EXPECT_EQ(SND_fn_ulCountThemeChannels(12), 1u);
    SND_fn_vStopResourceVoice(hb);
    EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
}

TEST_F(Themes, TheChannelListingFollowsThePartPlaying) {
    const uint32_t p0 = tone(300, 0.15f), p1 = tone(400, 0.15f);
    w::ThemeRecord t;
    t.id = newId();
    t.parts = {{idOf(p0), 0, 2, 10}, {idOf(p1), 0, 1, 20}};
    t.loopCount = 2;
    const uint32_t theme = load(w::themeBody(t));
    const int32_t themeId = int32_t(SND_fn_ulBlockWord(SND_fn_pstGetBlockResource(theme), SND_k_ulResourceId));
    const SND_tdhResourceVoice h = start(theme, 9);
    ASSERT_NE(h, SND_k_hNoResourceVoice);

    // Position number, pass and repeat of every part heard, in order.
    struct Seen {
        int32_t position;
        uint32_t pass, repetition;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    SND_tdstThemeChannelInfo records[3];
    for (uint32_t i = 0; i < 400 && SND_fn_bUpdateResourceVoice(h, nullptr, nullptr, nullptr); ++i) {
        std::memset(records, 0x5A, sizeof records);
        const uint32_t filled = SND_fn_ulListThemeChannels(records, 3);
        if (filled == 0) break;
        ASSERT_EQ(filled, 1u);
        EXPECT_EQ(records[0].lThemeId, themeId);
        // The records left over: no theme at position 0, the rest untouched.
        for (uint32_t k = 1; k < 3; ++k) {
            EXPECT_EQ(records[k].lThemeId, -1);
            EXPECT_EQ(records[k].lPosition, 0);
            EXPECT_EQ(records[k].ulPass, 0x5A5A5A5Au);
        }
        const Seen now{records[0].lPosition, records[0].ulPass, records[0].ulRepetition};
        if (seen.empty() || !(seen.back() == now)) seen.push_back(now);
        tick();
    }
    const std::vector<Seen> expected = {{10, 0, 0}, {10, 0, 1}, {20, 0, 0}, {10, 1, 0}, {10, 1, 1}, {20, 1, 0}};
    EXPECT_EQ(seen, expected);
    SND_fn_vStopResourceVoice(h);
    EXPECT_EQ(SND_fn_ulListThemeChannels(records, 3), 0u);
    EXPECT_EQ(records[0].lThemeId, -1);
    EXPECT_EQ(SND_fn_ulListThemeChannels(nullptr, 3), 0u);
}

// A theme played on a hardware stream goes to the room when any of its parts does.
TEST_F(Themes, AThemeSendsToTheRoomWhenAnyPartDoes) {
    const uint32_t quiet = silence(0.2f), a = tone(300, 0.2f), b = tone(400, 0.2f);
    const uint32_t t = theme({quiet, a, b});
    const auto* block = SND_fn_pstGetBlockResource(t);
    EXPECT_EQ(SND_fn_ulGetResourceRoomSend(block), 0u);
    SND_fn_vSetBlockWord(SND_fn_pstGetBlockResource(b), SND_k_ulResourceK1RoomSend, 1);
    EXPECT_EQ(SND_fn_ulGetResourceRoomSend(block), 1u);
    EXPECT_EQ(SND_fn_ulGetResourceRoomSend(nullptr), 0u);
}

TEST_F(Themes, StoppingTheOnlyChannelDestroysThePlayer) {
    const uint32_t t = theme({silence(1.0f)}, 0, 0);
    const SND_tdhResourceVoice h = start(t, 4);
    ASSERT_NE(h, SND_k_hNoResourceVoice);
    tick(3);
    EXPECT_EQ(SND_fn_ulCountThemePlayers(), 1u);
    EXPECT_GE(SND_fn_fGetResourceVoicePosition(h), 0.0f);
    SND_fn_vStopResourceVoice(h);
    EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    tick(3);
    EXPECT_EQ(vm->GetVoiceCount(), 0u);
    // Operations on the stopped channel find nothing.
    EXPECT_FALSE(SND_fn_bPollResourceVoice(h, &kNoTarget));
}

// The fade is decided when the next theme is queued on a player whose part
// is a multitrack. A part's near end comes half a second before its end, and
// the looping theme hands its next pass then; a part no longer than that has
// its next pass queued from its first read, so the fade waits for the switch.
TEST_F(Themes, AQueuedThemeFadesTheMaskedTracksOverWhatIsLeftOfAShortPart) {
    // The project's multitrack channel 4 keeps the track levels.
    SND_fn_bInitProjectSettings();
    std::vector<uint8_t> desc(SND_k_ulChannelDescSize, 0);
    std::memcpy(desc.data(), "music", 5);
    const int32_t channel = 4;
    std::memcpy(desc.data() + SND_k_ulChannelNameSize, &channel, 4);
    ASSERT_EQ(SND_fn_lSetMTTChannels(desc.data(), 1), 1);
    // Multitrack parts on channel 4, written in the voices' block layout.
    auto part = [&](float seconds) {
        voicekit::MultitrackSpec m;
        m.channelId = 4;
        const uint32_t frames = uint32_t(44100 * seconds);
        m.tracks = {{44100, 1, 0, 3, voicekit::sine(300, 8000, 44100, frames)},
                    {44100, 1, 0, 3, voicekit::sine(600, 8000, 44100, frames)}};
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = [](const _tdstBlockResourceDisk* pDisk,
                                                        _tdstBlockResourceMem* pMem, const char*, void*, uint32_t) {
            std::memcpy(pMem->a_ucBytes, pDisk->a_ucBytes, sizeof pDisk->a_ucBytes);
            SND_fn_vSetBlockWord(pMem, SND_k_ulResourceData, 1);
            return true;
        };
        const uint32_t index = multitrack(m).GetIndex();
        SND_g_stCoreServices.m_pfnLoadResBinarySnd = &SND_fn_bLoadResBinarySnd;
        return index;
    };
    struct Case {
        const char* what;
        float partSeconds, fadeSeconds;
        bool fadesAtOnce;
    } cases[] = {
        {"a part shorter than the fade time fades over what is left", 1.2f, 2.0f, true},
        {"a part longer than the fade time postpones the fade", 2.0f, 0.3f, false},
        {"a part within its near end has its next pass queued: the fade waits", 0.5f, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t a = part(c.partSeconds), b = part(c.partSeconds);
        w::ThemeRecord t;
        t.id = newId();
        t.parts = {{idOf(a)}};
        t.loopCount = 0;
        t.transitionKind = 3;
        t.trackMask = 1;
        t.fadeTime = c.fadeSeconds;
        t.restoreTime = 0.1f;
        const uint32_t first = load(w::themeBody(t));
        t.id = newId();
        t.parts = {{idOf(b)}};
        const uint32_t second = load(w::themeBody(t));
        const SND_tdhResourceVoice ha = start(first, 6);
        ASSERT_NE(ha, SND_k_hNoResourceVoice);
        tick(5);
        const SND_tdhResourceVoice hb = start(second, 6);
        ASSERT_NE(hb, SND_k_hNoResourceVoice);
        EXPECT_EQ(vm->GetMTTTrackVolume(0, 4), c.fadesAtOnce ? SND_k_rResourceVolumeFloor : 0);
        EXPECT_EQ(vm->GetMTTTrackVolume(1, 4), 0) << "tracks outside the mask keep their level";
        SND_fn_vStopResourceVoice(ha);
        SND_fn_vStopResourceVoice(hb);
        EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
        vm->SetMTTTrackVolume(0, 0, 0, 0, 4);
    }
    SND_fn_vDesInitProjectSettings();
}

TEST_F(Themes, APlaylistPastItsLimitIsRefused) {
    const uint32_t p = silence(0.1f);
    w::ThemeRecord t;
    t.id = newId();
    t.parts = {{idOf(p), 0, 70000}};
    const uint32_t big = load(w::themeBody(t));
    capture.clear();
    EXPECT_EQ(start(big, 2), SND_k_hNoResourceVoice);
    EXPECT_TRUE(ErrorsContain("longer than 65536 parts"));
    EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
    EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
}


// Every kind a theme may be made of must announce its end, or the theme
// stops after its first part.
TEST_F(Themes, PartsOfEveryKindFollowOneAnother) {
    const ThemesMusicChannel music;
    struct Case {
        const char* what;
        std::vector<uint32_t> parts;
    } cases[] = {
        {"samples", {tone(300, 0.2f), tone(400, 0.3f), tone(500, 0.2f)}},
        {"silences", {silence(0.2f), silence(0.3f), silence(0.2f)}},
        {"multitracks", {multitrackPart(0.2f, 300), multitrackPart(0.3f, 400), multitrackPart(0.2f, 500)}},
        {"all three mixed", {silence(0.2f), multitrackPart(0.3f, 400), tone(500, 0.2f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SND_tdhResourceVoice h = start(theme(c.parts), 5);
        ASSERT_NE(h, SND_k_hNoResourceVoice);
        EXPECT_EQ(partsPlayed({h}, 1000), c.parts);
        EXPECT_FALSE(SND_fn_bUpdateResourceVoice(h, nullptr, nullptr, nullptr)) << "the theme ended";
        EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
        EXPECT_EQ(SND_fn_ulCountResourceVoices(), 0u);
    }
}

// A theme of transition kind 3 hands over to the queued theme at the entry
// after the one playing, fading its masked tracks so that the fade ends with
// the part, and restoring them once the new theme plays.
TEST_F(Themes, AMultitrackSwitchFadesTheMaskedTracksToThePartsEnd) {
    const ThemesMusicChannel music;
    const uint32_t a0 = multitrackPart(0.6f, 300), a1 = multitrackPart(0.6f, 350), a2 = multitrackPart(0.6f, 375);
    const uint32_t b0 = multitrackPart(0.6f, 400), b1 = multitrackPart(0.6f, 450), b2 = multitrackPart(0.6f, 500);
    w::ThemeRecord t;
    t.id = newId();
    t.parts = {{idOf(a0)}, {idOf(a1)}, {idOf(a2)}};
    t.loopCount = 0;
    t.transitionKind = 3;
    t.trackMask = 1;
    t.fadeTime = 0.2f;
    t.restoreTime = 0.1f;
    const uint32_t first = load(w::themeBody(t));
    t.id = newId();
    t.parts = {{idOf(b0)}, {idOf(b1)}, {idOf(b2)}};
    const uint32_t second = load(w::themeBody(t));

    const SND_tdhResourceVoice ha = start(first, 7);
    ASSERT_NE(ha, SND_k_hNoResourceVoice);
    tick(5);
    const SND_tdhResourceVoice hb = start(second, 7);
    ASSERT_NE(hb, SND_k_hNoResourceVoice);
    EXPECT_EQ(vm->GetMTTTrackVolume(0, 4), 0) << "more than the fade time is left: the fade waits";

    // Drive the theme as the engine's frame does: update, step the players, tick.
    std::vector<uint32_t> order;
    SndReal levelBeforeSwitch = 1, levelAfterSwitch = 1;
    int fadeTick = -1, switchTick = -1;
    for (int i = 0; i < 200 && order.size() < 3; ++i) {
        SND_fn_bUpdateResourceVoice(ha, nullptr, nullptr, nullptr);
        SND_fn_bUpdateResourceVoice(hb, nullptr, nullptr, nullptr);
        SND_fn_vStepThemeStreamPlayers();
        if (fadeTick < 0 && vm->GetMTTTrackVolume(0, 4) == SND_k_rResourceVolumeFloor) fadeTick = i;
        const uint32_t now = partPlaying();
        if (now && (order.empty() || order.back() != now)) {
            if (order.size() == 1) {
                switchTick = i;
                levelAfterSwitch = vm->GetMTTTrackVolume(0, 4);
            }
            order.push_back(now);
        }
        if (order.size() == 1) levelBeforeSwitch = vm->GetMTTTrackVolume(0, 4);
        tick();
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{a0, b1, b2})) << "the queued theme goes on at the next index";
    EXPECT_EQ(levelBeforeSwitch, SND_k_rResourceVolumeFloor) << "the masked track has faded by the part's end";
    ASSERT_GE(fadeTick, 0);
    ASSERT_GE(switchTick, 0);
    // 0.2 s of fade at 10 ms a tick, within the mixer's latency.
    EXPECT_LE(switchTick - fadeTick, 30);
    EXPECT_GE(switchTick - fadeTick, 10) << "the fade started no later than the fade time before the end";
    EXPECT_EQ(levelAfterSwitch, 0) << "the tracks are restored when the new theme plays";
    EXPECT_EQ(vm->GetMTTTrackVolume(1, 4), 0) << "tracks outside the mask keep their level";
    EXPECT_FALSE(SND_fn_bUpdateResourceVoice(ha, nullptr, nullptr, nullptr)) << "the first theme has ended";
    SND_fn_vStopResourceVoice(hb);
    EXPECT_EQ(SND_fn_ulCountThemePlayers(), 0u);
}

}  // namespace
