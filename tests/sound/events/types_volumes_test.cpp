// Sound-object types (registration, defaults, setters, effect chains) and
// the three levels with their fades and the volume lines.
#include <cmath>
#include <functional>

#include "sound/dsp/SNDdsp.h"
#include "tests/sound/events/EventsTestKit.h"

namespace {

using eventskit::EventsTest;

// Both fixtures add nothing to EventsTest; they only split the tests into two suites. The helpers
// used below, such as trace, reported and advance, come from that shared base.
class TypesTest : public EventsTest {};
class VolumesTest : public EventsTest {};

// Levels typed SndReal are 16.16 fixed point, so -3 dB is stored as -196608. This factor turns
// such a value back into decibels for the failure message of the request share test.
constexpr float kDb = 1.0f / 65536.0f;

// ---- Types ----

TEST_F(TypesTest, GameTypesStartAtOneAndCountUp) {
    EXPECT_EQ(SND_fn_lAddSoundObjectType(nullptr, nullptr), 1) << "type 0 is the engine's own";
    EXPECT_EQ(SND_fn_lAddSoundObjectType(nullptr, nullptr), 2);
    // The count includes type 0, so two registrations give 3: ids 0, 1 and 2.
    EXPECT_EQ(SND_fn_ulGetSoundObjectTypeCount(), 3u);
    // After a stop and a new start the game's first type is 1 again.
    SND_fn_vDesInitSoundObjectTypes();
    // The next id would have been 3 without the stop and start, so the expected 1 shows that
    // numbering restarts with the type table instead of running on.
    SND_fn_vInitSoundObjectTypes();
    EXPECT_EQ(SND_fn_lAddSoundObjectType(nullptr, nullptr), 1);
}

TEST_F(TypesTest, AllNullTableGivesTheDefaults) {
    // A table whose slots are all null differs from a null table pointer. Each slot has to be
    // looked at on its own, either to receive a default or to stay null on purpose.
    const SND_tdstSoundObjectTypeCallbacks none = {};
    const int32_t t = SND_fn_lAddSoundObjectType(&none, nullptr);
    // This is the table inside the type's own record, so the calls below run what registration
    // stored there. The local table is still all null and could not be called.
    const SND_tdstSoundObjectTypeCallbacks& cb = SND_fn_pstGetSoundObjectType(t)->stCallbacks;
    const SND_tdhSoundObject obj = 0x1234;
    // The 9s make a default that writes nothing fail, because the sum would then be 27 instead of
    // 0. The vector is refilled before the velocity call for the same reason.
    _SND_tdstVectorFloat v{9, 9, 9};
    cb.pfn_vGetPosition(obj, &v);
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    v = {9, 9, 9};
    cb.pfn_vGetVelocity(obj, &v);
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    // The outputs start at 0, which differs from the expected 1, 64 and 1, so a default that
    // leaves one of them untouched is noticed.
    float pitch = 0, pan = 0, volume = 0;
    cb.pfn_vGetExtraParams(obj, SND_tdhEventRef(), &pitch, &pan, &volume);
    EXPECT_EQ(pitch, 1.0f);
    EXPECT_EQ(pan, 64.0f);
    EXPECT_EQ(volume, 1.0f);
    cb.pfn_vGetExtraParams(obj, SND_tdhEventRef(), nullptr, nullptr, nullptr);  // null outputs are skipped
    EXPECT_EQ(cb.pfn_lGetSwitchValue(obj, 3), 0);
    EXPECT_EQ(cb.pfn_fGetGameParam(obj, 31), 0.0f);
    EXPECT_FALSE(cb.pfn_bGetGameFlag(obj, 0));
    EXPECT_FALSE(cb.pfn_bGetSourceEffectData(obj, nullptr));
    EXPECT_TRUE(cb.pfn_bIsAudibleByMicro(obj, nullptr));
    EXPECT_EQ(cb.pfn_vGetAuxiliaryData, nullptr) << "stays null: its presence switches Doppler off";
    EXPECT_EQ(cb.pfn_bGetMultitrackData, nullptr);
    const struct {
        void (*fn)(SND_tdhSoundObject, _SND_tdstVectorFloat*);
        _SND_tdstVectorFloat axis;
    } axes[] = {{cb.pfn_vGetAxisX, {1, 0, 0}}, {cb.pfn_vGetAxisY, {0, 1, 0}}, {cb.pfn_vGetAxisZ, {0, 0, 1}}};
    // The vector is not refilled between calls, yet a default that writes nothing still fails: it
    // holds 0,0,0 from the velocity check before the X call and the previous axis before the next
    // ones.
    for (const auto& a : axes) {
        a.fn(obj, &v);
        EXPECT_EQ(v.x, a.axis.x);
        EXPECT_EQ(v.y, a.axis.y);
        EXPECT_EQ(v.z, a.axis.z);
    }
    const SND_tdstChannelCallbacks& ch = SND_fn_pstGetSoundObjectType(t)->stChannel;
    EXPECT_EQ(ch.pfn_bIsObjectAlive, nullptr);
    // No channel table was set for this type, so the 1 must come from registration itself; a
    // record merely filled with zeros would fail here.
    EXPECT_EQ(ch.bChannelInWorld, 1u);
    // A registered type without an event holds -1. The getter for last events answers 0 for an id
    // that was never registered, so the two states can be told apart.
    EXPECT_EQ(SND_fn_pstGetSoundObjectType(t)->lLastEvent, -1);
}

// Every entry that takes a type id refuses one that was never handed out,
// and none of them makes a record under it (which would let the next
// registration hand out the same id again).
TEST_F(TypesTest, UnregisteredIdsAreRefusedAndCreateNothing) {
    // This test registers no type before the cases run, so 7 lies well past the ids in use.
    const int32_t bad = 7;
    const SND_tdstSoundObjectTypeCallbacks none = {};
    const SND_tdstChannelCallbacks channel = {};
    const SND_tdstSynthCallbacks synth = {};
    const SND_tdstSoundObjectTypeInfoCallbacks info = {};
    const uint8_t value[8] = {};
    // The name is the text expected in the report, which is not always the function called:
    // SND_fn_vChangeVolumeObjectType reports as SND_fn_vSetTypeVolume. An empty name skips the
    // text check; those calls return a result, which the lambda itself compares with E_FAIL.
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"SND_fn_vSetRetInfoSoundObjectType", [&] { SND_fn_vSetRetInfoSoundObjectType(bad, &none); }},
        {"SND_fn_vSetSoundObjectTypeChannelCallbacks", [&] { SND_fn_vSetSoundObjectTypeChannelCallbacks(bad, &channel); }},
        {"SND_fn_vSetRetRollOffSoundObjectType",
         [&] { SND_fn_vSetRetRollOffSoundObjectType(bad, [](SND_tdhSoundObject, _RollOffParam*) { return true; }); }},
        {"SND_fn_vSetMultitrack3DRetRollOffSoundObjectType",
         [&] {
             SND_fn_vSetMultitrack3DRetRollOffSoundObjectType(
                 bad, [](SND_tdhSoundObject, SND_tdstMultitrackRollOff*, uint32_t) { return 0; });
         }},
        {"SND_fn_vSetSynthSoundObjectCB", [&] { SND_fn_vSetSynthSoundObjectCB(bad, &synth); }},
        {"SND_fn_vSetSoundObjectTypeInfoCallbacks", [&] { SND_fn_vSetSoundObjectTypeInfoCallbacks(bad, &info); }},
        {"SND_fn_vSetTypeVolume", [&] { SND_fn_vChangeVolumeObjectType(bad, -6.0f); }},
        {"SND_fn_vSetObjectVolume", [&] { SND_fn_vChangeVolumeObject(1, bad, -6.0f); }},
        {"ChangeVolumeForObjectWithFade", [&] { SND_fn_vChangeVolumeObjectWithFade(1, bad, -6.0f, 1.0f, 0); }},
        {"SND_fn_vChangeVolumeAllObjects", [&] { SND_fn_vChangeVolumeAllObjects(bad, -6.0f); }},
        {"SND_fn_vKillObject", [&] { SND_fn_vKillObject(1, bad, nullptr, 0); }},
        {"SND_fn_vKillAllObjects", [&] { SND_fn_vKillAllObjects(bad, nullptr, 0); }},
        {"", [&] { EXPECT_EQ(SND_fn_lEnableSoundObjectTypeEffect(bad, 0, 1), E_FAIL); }},
        {"", [&] { EXPECT_EQ(SND_fn_lSetSoundObjectTypeEffectParams(bad, 0, 1, 1, value), E_FAIL); }},
        {"", [&] { EXPECT_EQ(SND_fn_lSetSoundObjectTypeEffectChain(bad, nullptr), E_FAIL); }},
    };
    for (const auto& c : cases) {
        // Without this, the report of an earlier case would satisfy the "error 8" check of a later
        // one that reported nothing.
        trace.clear();
        c.call();
        EXPECT_TRUE(reported("error 8")) << c.name;
        if (*c.name) {
            EXPECT_TRUE(reported(std::string(c.name) + " has been called with invalid type id.")) << c.name;
        }
        // The lookup is repeated after each call, so a record created under the bad id is blamed
        // on the entry that made it.
        EXPECT_EQ(SND_fn_pstGetSoundObjectType(bad), nullptr) << c.name;
    }
    EXPECT_EQ(SND_fn_lGetLastSoundEventOfSoundObjectType(bad), 0);
    EXPECT_EQ(SND_fn_lAddSoundObjectType(nullptr, nullptr), 1) << "ids still follow the registrations";
}

TEST_F(TypesTest, TheInformationCallbacksAreKeptWithTheType) {
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    // The reference is taken before the setter runs and read to the end, so the setter has to
    // write into the existing record. No other type is registered while it is held.
    const SND_tdstSoundObjectTypeInfoCallbacks& kept = SND_fn_pstGetSoundObjectType(t)->stInfo;
    EXPECT_EQ(kept.pfnGetRollOffInfo, nullptr);
    EXPECT_EQ(kept.pfnSynchronise, nullptr);
    EXPECT_EQ(kept.pfnGetListenerFrame, nullptr);
    SND_tdstSoundObjectTypeInfoCallbacks info = {};
    info.fValue = 2.5f;
    info.pfnGetRollOffInfo = [](SND_tdhSoundObject, SND_tdstRollOffInfo* p) {
        p->lKind = 1;
        return true;
    };
    info.pfnSynchronise = [] {};
    // The info table is a local with one slot left null. That slot is still null at the end, so
    // this setter fills in no defaults, unlike the one for the main callback table.
    SND_fn_vSetSoundObjectTypeInfoCallbacks(t, &info);
    SND_fn_vSetSoundObjectTypeInfoCallbacks(t, nullptr);  // changes nothing
    EXPECT_EQ(kept.fValue, 2.5f);
    SND_tdstRollOffInfo r = {};
    ASSERT_NE(kept.pfnGetRollOffInfo, nullptr);
    EXPECT_TRUE(kept.pfnGetRollOffInfo(1, &r));
    // The kind was 0 before the call, so 1 proves that the stored pointer leads to the lambda
    // given above.
    EXPECT_EQ(r.lKind, 1);
    EXPECT_NE(kept.pfnSynchronise, nullptr);
    EXPECT_EQ(kept.pfnGetListenerFrame, nullptr);
}

TEST_F(TypesTest, SettersRefuseNullsAndKeepWhatWasThere) {
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    auto roll = [](SND_tdhSoundObject, _RollOffParam*) { return true; };
    SND_fn_vSetRetRollOffSoundObjectType(t, roll);
    trace.clear();
    SND_fn_vSetRetRollOffSoundObjectType(t, nullptr);
    // The id is valid here and only the callback is null, yet the message is the one for a bad id.
    // Whoever meets it in a trace should check both arguments.
    EXPECT_TRUE(reported("SND_fn_vSetRetRollOffSoundObjectType has been called with invalid type id."));
    EXPECT_NE(SND_fn_pstGetSoundObjectType(t)->pfnGetRollOff, nullptr);
    // A null table changes nothing; a table with a slot replaces that slot.
    auto switchSeven = [](SND_tdhSoundObject, int32_t) { return 7; };
    SND_tdstSoundObjectTypeCallbacks cb = {};
    // Only this slot is set. The setter has to take it over and give the null slots their defaults
    // again, which the position check below confirms.
    cb.pfn_lGetSwitchValue = switchSeven;
    SND_fn_vSetRetInfoSoundObjectType(t, &cb);
    SND_fn_vSetRetInfoSoundObjectType(t, nullptr);
    // Reading after the null table was passed shows that the replaced slot survives it; the
    // default would have returned 0.
    EXPECT_EQ(SND_fn_pstGetSoundObjectType(t)->stCallbacks.pfn_lGetSwitchValue(0, 0), 7);
    EXPECT_NE(SND_fn_pstGetSoundObjectType(t)->stCallbacks.pfn_vGetPosition, nullptr) << "defaults filled in again";
    SND_fn_vSetSoundObjectTypeExtraCallback(t, nullptr);
    EXPECT_EQ(SND_fn_pstGetSoundObjectType(t)->pfnExtra, nullptr);
}

TEST_F(TypesTest, EffectChainFlagsAndSettings) {
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    SND_tdstEffectItem a{3, 0}, b{4, 1};
    VeskVector<SND_tdstEffectItem*> chain;
    chain.PushBack(&a);
    chain.PushBack(&b);
    ASSERT_EQ(SND_fn_lSetSoundObjectTypeEffectChain(t, &chain), S_OK);
    // The descriptor is fetched once and read until the end of the test, so setting another chain,
    // or none, has to change it in place.
    SND_EffectChainDesc* d = SND_fn_pstGetSoundObjectTypeEffectChain(t);
    ASSERT_EQ(d->GetEffectCount(), 2u);
    EXPECT_EQ(d->GetEffect(1)->ulEffectId, 4u);
    EXPECT_TRUE(d->m_ulChainChanged && d->m_ulParamsChanged && d->m_ulEnablesChanged);
    const uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Effect 1 gets a parameter and effect 0 is disabled. This gives the cases below one enabled
    // and one disabled effect, and gives the later new chain something to reset.
    ASSERT_EQ(SND_fn_lSetSoundObjectTypeEffectParams(t, 1, 9, 2, value), S_OK);
    ASSERT_EQ(SND_fn_lEnableSoundObjectTypeEffect(t, 0, 0), S_OK);

    // Each case names the result and the state of the three change flags after one call. The call
    // is a plain function pointer, so its lambdas capture nothing and receive the type id as an
    // argument.
    struct Case {
        const char* what;
        HRESULT (*call)(int32_t);
        HRESULT result;
        uint32_t chain, params, enables;
    };
    // The order matters: the second case needs effect 0 still disabled from the setup. With two
    // effects the valid indices are 0 and 1, so index 2 is the first one to be refused, and a
    // refusal must raise no flag.
    const Case cases[] = {
        {"enabling an enabled effect", [](int32_t t) { return SND_fn_lEnableSoundObjectTypeEffect(t, 1, 1); }, S_OK, 0,
         0, 0},
        {"enabling a disabled effect", [](int32_t t) { return SND_fn_lEnableSoundObjectTypeEffect(t, 0, 1); }, S_OK, 0,
         0, 1},
        {"parameters of an effect",
         [](int32_t t) {
             const uint8_t v[8] = {};
             return SND_fn_lSetSoundObjectTypeEffectParams(t, 0, 1, 1, v);
         },
         S_OK, 0, 1, 0},
        {"parameters of the index past the last effect",
         [](int32_t t) {
             const uint8_t v[8] = {};
             return SND_fn_lSetSoundObjectTypeEffectParams(t, 2, 1, 1, v);
         },
         E_FAIL, 0, 0, 0},
        {"enable of the index past the last", [](int32_t t) { return SND_fn_lEnableSoundObjectTypeEffect(t, 2, 1); },
         E_FAIL, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The flags stay raised from earlier calls, so they are cleared here; a 1 found afterwards
        // was set by this case alone.
        d->m_ulChainChanged = d->m_ulParamsChanged = d->m_ulEnablesChanged = 0;
        EXPECT_EQ(c.call(t), c.result) << c.what;
        EXPECT_EQ(d->m_ulChainChanged, c.chain) << c.what;
        EXPECT_EQ(d->m_ulParamsChanged, c.params) << c.what;
        EXPECT_EQ(d->m_ulEnablesChanged, c.enables) << c.what;
    }
    // A new chain starts every effect enabled and with no parameters.
    ASSERT_EQ(SND_fn_lSetSoundObjectTypeEffectChain(t, &chain), S_OK);
    ASSERT_EQ(d->m_oSettings.GetCount(), 2u);
    // Both effects carry parameters by now, effect 1 from the setup and effect 0 from the third
    // case, so an empty map on either one shows a real reset.
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(d->m_oSettings[i].ulWord, 1u);
        EXPECT_EQ(d->m_oSettings[i].oMap.GetCount(), 0u);
    }
    // For a registered type a null chain is a valid request that empties the descriptor; only the
    // unknown id turns the same call into E_FAIL.
    ASSERT_EQ(SND_fn_lSetSoundObjectTypeEffectChain(t, nullptr), S_OK);
    EXPECT_EQ(d->GetEffectCount(), 0u);
}

// ---- Levels ----

TEST_F(VolumesTest, FloatLevelsAreClampedToTheRange) {
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    // The range runs from -96 to 0 dB: 6 becomes 0, -120 becomes -96, and -3.5 passes through
    // unchanged.
    const struct {
        float in, out;
    } cases[] = {{6.0f, 0.0f}, {-3.5f, -3.5f}, {-120.0f, -96.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        SND_fn_vChangeVolumeObjectType(t, c.in);
        EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(t, 0), c.out) << c.in;
        // An object level that clamps to 0 leaves no entry in the type's list. The getter then
        // answers 0 for the missing entry, so the expected value is the same as for the type.
        SND_fn_vChangeVolumeObject(0x50, t, c.in);
        EXPECT_FLOAT_EQ(SND_fn_fGetObjectVolume(0x50, t, 0), c.out) << c.in;
    }
}

TEST_F(VolumesTest, ObjectEntriesLiveFromFirstChangeToZero) {
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    // The list is read directly because the getter changes it: a read after a finished fade to 0
    // dB drops the entry.
    const SND_tdstObjectVolumeList& list = SND_fn_pstGetSoundObjectType(t)->stObjectVolumes;
    SND_fn_vChangeVolumeObject(0x50, t, -12.0f);
    EXPECT_EQ(list.ulCount, 1u);
    SND_fn_vChangeVolumeObject(0x50, t, 0.0f);
    EXPECT_EQ(list.ulCount, 0u) << "0 dB at once removes the entry";
    EXPECT_EQ(SND_fn_fGetObjectVolume(0x50, t, 0), 0.0f);

    // A fade back to 0 dB keeps the entry until the first read after its end.
    SND_fn_vChangeVolumeObject(0x50, t, -12.0f);
    SND_fn_vChangeVolumeObjectWithFade(0x50, t, 0.0f, 1.0f, 0);
    advance(0.5);
    // Halfway through the one-second fade only the bounds are checked, so the test does not depend
    // on the shape of the curve.
    const float mid = SND_fn_fGetObjectVolume(0x50, t, 0);
    EXPECT_LT(mid, 0.0f);
    EXPECT_GT(mid, -12.0f);
    EXPECT_EQ(SND_fn_fGetObjectVolume(0x50, t, 1), 0.0f) << "the target, without advancing";
    advance(0.6);
    // 1.1 seconds have passed, beyond the fade's end, but time alone removes nothing. The count
    // falls to 0 only after the read on the next line.
    EXPECT_EQ(list.ulCount, 1u);
    EXPECT_EQ(SND_fn_fGetObjectVolume(0x50, t, 0), 0.0f);
    EXPECT_EQ(list.ulCount, 0u);

    // A fade to the level that is already the target sets it at once.
    SND_fn_vChangeVolumeObject(0x50, t, -6.0f);
    SND_fn_vChangeVolumeObjectWithFade(0x50, t, -6.0f, 2.0f, 0);
    // The list was empty before, so its first entry is this object's. No timer means that no
    // two-second fade was started.
    EXPECT_EQ(list.pFirst->stFade.hTimer, SND_k_hNoTimer);
}

TEST_F(VolumesTest, SecondTypeFadeStartsFromTheLevelReached) {
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    SND_fn_vChangeVolumeObjectTypeWithFade(t, -40.0f, 1.0f, 0);
    advance(0.5);
    // The level is read with no clock step before the second fade, so both see the same moment and
    // the fade's start can be compared with it.
    const SndReal reached = SND_fn_rGetTypeVolume(t, 0);
    SND_fn_vChangeVolumeObjectTypeWithFade(t, 0.0f, 1.0f, 0);
    const SND_tdstVolumeFade& f = SND_fn_pstGetSoundObjectType(t)->stVolume;
    // The tolerance is 0.05 dB in fixed point, about 3277 units.
    EXPECT_NEAR(f.rStart, reached, 0.05 * 65536);
    EXPECT_EQ(f.ulDirection, 1u);
    EXPECT_NE(f.rStart, SndReal(-40 * 65536)) << "not from the first fade's target";
    advance(1.1);
    EXPECT_EQ(SND_fn_fGetVolumeSoundObjectType(t, 0), 0.0f);
    EXPECT_EQ(f.hTimer, SND_k_hNoTimer);
}

TEST_F(VolumesTest, WideChangesReachTheirTypes) {
    const int32_t a = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    const int32_t b = SND_fn_lAddSoundObjectType(nullptr, nullptr);
    SND_fn_vChangeVolumeAllObjectTypes(-10.0f);
    for (int32_t t : {0, a, b}) EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(t, 0), -10.0f) << t;
    // The exception applies to type a alone, which keeps its -10 dB. The engine's type 0 is not
    // exempt and moves to -20 with type b.
    SND_fn_vChangeVolumeObjectTypesButOne(a, -20.0f);
    EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(a, 0), -10.0f);
    EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(b, 0), -20.0f);
    EXPECT_FLOAT_EQ(SND_fn_fGetVolumeSoundObjectType(0, 0), -20.0f);
}

TEST_F(VolumesTest, RequestLevelOfAMissingRequest) {
    SND_fn_vSetRequestVolume(-6 * 65536, 99);
    EXPECT_TRUE(reported("Cannot change volume for request, request not found."));
    // The refused change leaves nothing behind: reading request 99 gives 0, not the -6 dB just
    // passed, and no fade record can be found for it.
    EXPECT_EQ(SND_fn_rGetRequestVolume(99, 0), 0);
    EXPECT_EQ(SND_fn_pFindRequestFade(99), nullptr);
}

// The game's lines are read and written only while they are the engine's:
// once engine stop freed them, a stale pointer is neither read nor written.
TEST_F(VolumesTest, VolumeLinesAreReadOnlyWhileTheEngineHoldsThem) {
    SndReal* line = SND_fn_pAddVolumeLine();
    SND_fn_vSetSoundVolumeLine(line, -150.5f);
    EXPECT_FLOAT_EQ(SND_fn_fGetSoundVolumeLine(line), -150.5f) << "lines are not clamped";
    // A local variable stands for a pointer the engine never handed out. Writing must leave its 5
    // dB alone, and reading must give 0 although the memory holds something else.
    SndReal foreign = 5 * 65536;
    SND_fn_vSetSoundVolumeLine(&foreign, -3.0f);
    EXPECT_EQ(foreign, 5 * 65536);
    EXPECT_EQ(SND_fn_fGetSoundVolumeLine(&foreign), 0.0f);
    EXPECT_EQ(SND_fn_fGetSoundVolumeLine(nullptr), 0.0f);
    SND_fn_vSetSoundVolumeLine(nullptr, -3.0f);
    SND_fn_vFreeVolumeLines();
    SND_fn_vSetSoundVolumeLine(line, -3.0f);  // freed: AddressSanitizer would catch a write
    EXPECT_EQ(SND_fn_fGetSoundVolumeLine(line), 0.0f);
}

TEST_F(VolumesTest, RequestShareOfTheVolumeIsFlooredAndSkipsZero) {
    SndReal* line = SND_fn_pAddVolumeLine();
    const int32_t t = SND_fn_lAddSoundObjectType(nullptr, line);
    SND_tdstSoundRequest r{};
    r.lTypeId = t;
    r.hObject = 0x60;
    // Zeroing the request is not enough, since a handle of 0 need not mean "no timer". Its own
    // level stays 0, so only the line, type and object add to the sum.
    r.stVolume.hTimer = SND_k_hNoTimer;
    struct Case {
        SndReal line;
        float type, object;
        SndReal start, expect;
    };
    // The shares are added to the starting volume. In the third case -50 and -50 make -100 dB, and
    // in the fourth -90 and -20 make -110, so both end at the floor. In the last, +6 on the line,
    // which is not clamped, cancels the type's -6.
    const Case cases[] = {
        {0, 0.0f, 0.0f, -3 * 65536, -3 * 65536},
        {-10 * 65536, 0.0f, 0.0f, 0, -10 * 65536},
        {0, -50.0f, -50.0f, 0, SND_k_rMinDecibel},
        {-90 * 65536, 0.0f, -20.0f, 0, SND_k_rMinDecibel},
        {6 * 65536, -6.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        *line = c.line;
        // Type and object levels outlast a case, so each case sets both again, even to 0.
        SND_fn_vChangeVolumeObjectType(t, c.type);
        SND_fn_vChangeVolumeObject(0x60, t, c.object);
        _SoundParam p{};
        p.rVolume = c.start;
        SND_fn_vApplyRequestVolumes(&r, &p);
        EXPECT_EQ(p.rVolume, c.expect) << c.line * kDb << " " << c.type << " " << c.object;
    }
}

TEST_F(VolumesTest, FadeCurvesEndAtFullLevel) {
    for (uint32_t curve = 0; curve < SND_k_lFadeCurveCount; ++curve) {
        // A curve's value is a level in decibels, so its end at 1.0 is 0 dB, with half a decibel
        // of tolerance. A quarter of the way along, it must still be below that.
        EXPECT_NEAR(SND_fn_fGetFadeCurveValue(1.0f, curve), 0.0f, 0.5f) << curve;
        EXPECT_LT(SND_fn_fGetFadeCurveValue(0.25f, curve), 0.0f) << curve;
    }
}

}  // namespace
