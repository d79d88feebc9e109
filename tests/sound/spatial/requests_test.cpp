// Propagated requests through the propagation's entries and the sound
// engine: queued until the object's first path, replayed in order, kills and
// removing a type whose objects play.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/kernel_testing.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/spatial/detail/VPSP_Interface.h"
#include "sound/spatial/detail/VPSP_Obstruction.h"
#include "sound/spatial/detail/VPSP_Requests.h"
#include "sound/spatial/detail/VPVS_Interface.h"
#include "sound/voices/SNDvoicemanager.h"
#include "tests/kit/ServiceKit.h"
#include "tests/kit/SoundCoreKit.h"
#include "tests/sound/events/EventsTestKit.h"
#include "tests/sound/renderer/RendererTestKit.h"
#include "tests/sound/voices/VoicesTestKit.h"

namespace {

SNDZone* g_pSprqZone = nullptr;

void sprqMicro(float* pXY, float* pHeight, SNDZone** ppZone) {
    pXY[0] = 10.f;
    pXY[1] = 0.f;
    *pHeight = 1.f;
    *ppZone = g_pSprqZone;
}

void sprqPosition(void* /*pGameObject*/, float* pXYH, SNDZone** ppZone) {
    pXYH[0] = 0.f;
    pXYH[1] = 0.f;
    pXYH[2] = 1.f;
    *ppZone = g_pSprqZone;
}

void sprqConvert(void* /*pGameObject*/, const float* pXYHW, SNDZone* /*pZone*/, float* pOut) {
    pOut[0] = pXYHW[0];
    pOut[1] = pXYHW[2];
    pOut[2] = pXYHW[1];
}

class SpatialRequestsTest : public eventskit::EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        evt = event(eventskit::EventSpec(1));
        ASSERT_TRUE(VPSP_InitSoundPropagation());
        std::vector<uint8_t> oNodes(1), oOpenings(1);
        SNDZoneDescription d{};
        d.lZoneId = 1;
        d.pNodes = oNodes.data();
        d.pOpenings = oOpenings.data();
        d.bIsExtern = 1;
        d.fTop = 3.f;
        d.lTopZoneId = d.lBottomZoneId = -1;
        g_pSprqZone = VPSP_AddZone(&d);
        ASSERT_NE(g_pSprqZone, nullptr);
        VPSP_SetMicroCallback(sprqMicro);
        VPSP_tdstSoundTypeDescription st{};
        st.pfnPosition = sprqPosition;
        st.pfnConvert = sprqConvert;
        type = VPSP_AddSoundObjectType(&st, nullptr);
        ASSERT_NE(type, nullptr);
    }
    void TearDown() override {
        VPSP_DesinitSoundPropagation();
        g_pSprqZone = nullptr;
        EventsTest::TearDown();
    }
    int32_t send() { return VPSP_SendSoundRequest(kObject, type, evt, 0, 0.f, 0, 0xFFF); }
    // Waits until the thread has given the object its first path.
    bool waitForPath() {
        for (int i = 0; i < 500; ++i) {
            if (firstPathNodes() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    uint32_t firstPathNodes() {
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(kObject), type) : nullptr;
        const uint32_t n = p ? p->m_oFirst.oNodes.GetCount() : 0;
        VPSP_fn_vLeaveEntry();
        return n;
    }
    // The engine id mapped to each local id of the object, in mapping order.
    std::vector<std::pair<int32_t, int32_t>> mappings() {
        std::vector<std::pair<int32_t, int32_t>> r;
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        if (SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(kObject), type) : nullptr)
            for (auto* n = p->m_oMappings.GetHead(); n; n = n->pNext)
                r.push_back({n->data->lLocalId, n->data->lRequestId});
        VPSP_fn_vLeaveEntry();
        return r;
    }

    static constexpr SND_tdhSoundObject kObject = 0x5150;
    SND_tdhEventRef evt;
    VPSP_tdstSoundType* type = nullptr;
};

}  // namespace

// The engine is not started here: replayed sends get its refusal (-1), which
// is enough to see the order in which the queue reaches it.
TEST_F(SpatialRequestsTest, RequestsBeforeTheFirstPathAreQueuedAndReplayedInOrder) {
    const int32_t lFirst = send();
    EXPECT_EQ(lFirst, 1);
    VPSP_StopRequestWithFade(lFirst, 0.f, 0);
    const int32_t lSecond = send();
    EXPECT_EQ(lSecond, 2);
    // Queued sends play for the game though the engine knows nothing yet.
    EXPECT_TRUE(VPSP_IsSoundObjectPlaying(kObject, type));
    EXPECT_EQ(mappings().size(), 0u);

    ASSERT_TRUE(waitForPath());
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    SoundObjectDesc* p = m->FindObject(reinterpret_cast<void*>(kObject), type);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_oCommands.GetCount(), 3u);
    VPSP_fn_vReplayCommands(m, p);
    EXPECT_EQ(p->m_oCommands.GetCount(), 0u);
    VPSP_fn_vLeaveEntry();
    const auto oMaps = mappings();
    ASSERT_EQ(oMaps.size(), 2u);
    EXPECT_EQ(oMaps[0].first, lFirst);
    EXPECT_EQ(oMaps[1].first, lSecond);
    // With the queue empty and nothing playing, the next frame lets it go.
    VPSP_UpdateSoundPropagation();
    EXPECT_EQ(VPSP_GetNbSoundObjects(), 0u);
}

TEST_F(SpatialRequestsTest, KillsWhileQueued) {
    struct Case {
        const char* szName;
        float fFade;
        uint32_t ulObjectsAfter;
    } aCases[] = {
        {"fade 0 deletes the object at once", 0.f, 0},
        {"a fade while queued is queued", 0.5f, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        VPSP_KillObjectWithFade(kObject, type, 0.f, 0, nullptr, 0);
        ASSERT_EQ(VPSP_GetNbSoundObjects(), 0u);
        send();
        ASSERT_EQ(VPSP_GetNbSoundObjects(), 1u);
        const int32_t aSpared[2] = {5, 6};
        VPSP_KillObjectWithFade(kObject, type, c.fFade, 0, aSpared, 2);
        EXPECT_EQ(VPSP_GetNbSoundObjects(), c.ulObjectsAfter);
        EXPECT_EQ(VPSP_IsSoundObjectPlaying(kObject, type), c.ulObjectsAfter != 0);
    }
}

TEST_F(SpatialRequestsTest, RemovingATypeKillsItsObjectsFirst) {
    send();
    VPSP_PauseSoundObjectWithFade(kObject, type, 0.5f, 0);
    ASSERT_EQ(VPSP_GetNbSoundObjects(), 1u);
    ASSERT_TRUE(waitForPath());
    VPSP_RemoveSoundObjectType(type);
    EXPECT_EQ(VPSP_GetNbSoundObjects(), 0u);
    // A stale type handle finds nothing and frees nothing twice.
    VPSP_RemoveSoundObjectType(type);
    EXPECT_EQ(send(), -1);
    type = nullptr;
    // The thread goes on without the freed records.
    VPSP_UpdateSoundPropagation();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(SpatialRequestsTest, PositionCallbackAnswersListedObjectsOnly) {
    send();
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    SoundObjectDesc* p = m->FindObject(reinterpret_cast<void*>(kObject), type);
    VPSP_fn_vLeaveEntry();
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* szName;
        SND_tdhSoundObject hObject;
        bool bEnabled;
        _SND_tdstVectorFloat stExpected;
    } aCases[] = {
        // The game's conversion turns {x, y, height} into (x, height, y).
        {"listed object", reinterpret_cast<SND_tdhSoundObject>(p), true, {0.f, 1.f, 0.f}},
        // Propagation off: the object's plane position, the game not called.
        {"propagation off", reinterpret_cast<SND_tdhSoundObject>(p), false, {0.f, 0.f, 0.f}},
        // A handle that names no object is left alone.
        {"unknown handle", 0x1234, true, {7.f, 8.f, 9.f}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        if (c.bEnabled)
            VPSP_EnablePropagation();
        else
            VPSP_DisablePropagation();
        _SND_tdstVectorFloat st = {7.f, 8.f, 9.f};
        VPSP_fn_vTypeGetPosition(c.hObject, &st);
        EXPECT_EQ(st.x, c.stExpected.x);
        EXPECT_EQ(st.y, c.stExpected.y);
        EXPECT_EQ(st.z, c.stExpected.z);
    }
}

// ---- Request-level entries, the type-wide entries and the engine callbacks ----

namespace {

std::vector<std::pair<std::string, uintptr_t>> g_oSprqMarkers;
std::vector<uintptr_t> g_oSprqNotified;

void sprqMarkers(const _SND_tdstWaveMarkerOccurence* p, int32_t lCount) {
    for (int32_t i = 0; i < lCount; ++i) g_oSprqMarkers.push_back({p[i].szName ? p[i].szName : "", p[i].ulValue});
}

void sprqNotified(const _SND_tdstResourcePlayInfoOccurence* p, int32_t lCount) {
    for (int32_t i = 0; i < lCount; ++i) g_oSprqNotified.push_back(p[i].a_ulWord[1]);
}

void sprqOpenings(void* /*pGameObject*/, VPSP_tdstGameOpenings* pOut) {
    // A count above the room the list has: only two entries are read.
    pOut->lCount = 9;
    pOut->a[0] = {7, 0.25f};
    pOut->a[1] = {8, 0.5f};
}

bool sprqRollOff(void* pGameObject, _RollOffParam* pOut) {
    pOut->fSaturation = 2.f;
    pOut->fClamp = -2.f;
    pOut->fFadeStart = -2.f;
    pOut->fFadeEnd = float(reinterpret_cast<uintptr_t>(pGameObject) & 0xFF);
    return true;
}

class SpatialRequestEntriesTest : public SpatialRequestsTest {
protected:
    SND_tdhSoundObject engineHandle(VPSP_tdstSoundType* pType, SND_tdhSoundObject hGame = kObject) {
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(hGame), pType) : nullptr;
        VPSP_fn_vLeaveEntry();
        return reinterpret_cast<SND_tdhSoundObject>(p);
    }
    uint32_t queued(VPSP_tdstSoundType* pType, SND_tdhSoundObject hGame = kObject) {
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(hGame), pType) : nullptr;
        const uint32_t n = p ? p->m_oCommands.GetCount() : 0;
        VPSP_fn_vLeaveEntry();
        return n;
    }
    void replay(VPSP_tdstSoundType* pType) {
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        if (SoundObjectDesc* p = m->FindObject(reinterpret_cast<void*>(kObject), pType)) VPSP_fn_vReplayCommands(m, p);
        VPSP_fn_vLeaveEntry();
    }
    bool waitForPathOf(VPSP_tdstSoundType* pType) {
        for (int i = 0; i < 500; ++i) {
            VPSP_Manager* m = VPSP_fn_pEnterEntry();
            SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(kObject), pType) : nullptr;
            const bool bPath = p && p->m_oFirst.oNodes.GetCount() > 0;
            VPSP_fn_vLeaveEntry();
            if (bPath) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    VPSP_tdstSoundType* typeWith(VPSP_tdfnGameOpenings pfnOpenings, VPSP_tdfnGameRollOff pfnRollOff) {
        VPSP_tdstSoundTypeDescription st{};
        st.pfnPosition = sprqPosition;
        st.pfnConvert = sprqConvert;
        st.pfnOpenings = pfnOpenings;
        st.pfnRollOff = pfnRollOff;
        return VPSP_AddSoundObjectType(&st, nullptr);
    }
};

}  // namespace

// The engine is not started: a replayed send is refused (-1), so a mapped id
// stands for a request that has ended.
TEST_F(SpatialRequestEntriesTest, RequestQueriesAnswerByWhereTheIdIs) {
    const int32_t lQueued = send();
    struct Case {
        const char* szName;
        int32_t lId;
        float fPos;
        bool bPlaying;
    } aCases[] = {
        {"the id -1", -1, -1.f, false},
        {"a queued send", lQueued, 0.f, true},
        {"an id that names nothing", lQueued + 100, -2.f, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(VPSP_GetPosSoundRequest(c.lId), c.fPos);
        EXPECT_EQ(VPSP_IsSoundRequestPlaying(c.lId), c.bPlaying);
    }
    ASSERT_TRUE(waitForPath());
    replay(type);
    ASSERT_EQ(mappings().size(), 1u);
    // Mapped now: the engine answers, and the ended request is forgotten.
    EXPECT_EQ(VPSP_GetPosSoundRequest(lQueued), SND_fn_fGetPosSoundRequest(-1));
    EXPECT_FALSE(VPSP_IsSoundRequestPlaying(lQueued));
    EXPECT_EQ(mappings().size(), 0u);
    EXPECT_EQ(VPSP_GetPosSoundRequest(lQueued), -2.f);
}

// Calls on a queued send wait behind it; request-level pause and resume need
// a mapped id, and a volume change on a queued id is never queued.
TEST_F(SpatialRequestEntriesTest, WhatIsQueuedBehindASend) {
    struct Case {
        const char* szName;
        void (*pfnCall)(int32_t lId);
        uint32_t ulQueuedAfter;
    } aCases[] = {
        {"stop", [](int32_t l) { VPSP_StopRequestWithFade(l, 0.1f, 0); }, 2},
        {"object-valid", [](int32_t l) { VPSP_SetSoundRequestObjectValid(l, 0); }, 2},
        {"request pause", [](int32_t l) { VPSP_PauseSoundRequestWithFade(l, 0.1f, 0); }, 1},
        {"request resume", [](int32_t l) { VPSP_ResumeSoundRequestWithFade(l, 0.1f, 0); }, 1},
        {"request volume", [](int32_t l) { VPSP_ChangeVolumeSoundRequestWithFade(l, -6.f, 0.1f, 0); }, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        VPSP_KillObjectWithFade(kObject, type, 0.f, 0, nullptr, 0);
        const int32_t lId = send();
        ASSERT_EQ(queued(type), 1u);
        c.pfnCall(lId);
        EXPECT_EQ(queued(type), c.ulQueuedAfter);
    }
}

// Type-wide entries reach every object of the type and no other; a type
// that is not listed changes nothing.
TEST_F(SpatialRequestEntriesTest, TypeWideEntries) {
    VPSP_tdstSoundType* pOther = typeWith(nullptr, nullptr);
    ASSERT_NE(pOther, nullptr);
    VPSP_SendSoundRequest(kObject, type, evt, 0, 0.f, 0, 0xFFF);
    VPSP_SendSoundRequest(kObject + 1, type, evt, 0, 0.f, 0, 0xFFF);
    VPSP_SendSoundRequest(kObject, pOther, evt, 0, 0.f, 0, 0xFFF);
    ASSERT_EQ(VPSP_GetNbSoundObjects(), 3u);

    // Without a path the pause of the type waits in each object's queue.
    VPSP_PauseSoundObjectTypeWithFade(type, 0.2f, 0);
    EXPECT_EQ(queued(type), 2u);
    EXPECT_EQ(queued(type, kObject + 1), 2u);
    EXPECT_EQ(queued(pOther), 1u);

    VPSP_ChangeVolumeObjectTypeWithFade(type, -12.f, 1.f, 0);
    EXPECT_EQ(SND_fn_fGetVolumeSoundObjectType(type->lTypeId, 1), -12.f);
    EXPECT_EQ(SND_fn_fGetVolumeSoundObjectType(pOther->lTypeId, 1), 0.f);

    VPSP_KillObjectTypeWithFade(type, 0.f, 0, nullptr, 0);
    EXPECT_EQ(VPSP_GetNbSoundObjects(), 1u);
    EXPECT_NE(engineHandle(pOther), 0);

    const uint8_t aValue[8] = {};
    auto* pStale = reinterpret_cast<VPSP_tdstSoundType*>(0x1000);
    for (VPSP_tdstSoundType* p : {static_cast<VPSP_tdstSoundType*>(nullptr), pStale}) {
        SCOPED_TRACE(p == nullptr ? "null type" : "type not listed");
        EXPECT_EQ(VPSP_EnableSoundObjectTypeEffect(p, 0, 1), E_FAIL);
        EXPECT_EQ(VPSP_SetSoundObjectTypeEffectParams(p, 0, 0, 0, aValue), E_FAIL);
        EXPECT_EQ(VPSP_SetSoundObjectTypeEffectChain(p, nullptr), E_FAIL);
        VPSP_ChangeVolumeObjectTypeWithFade(p, -30.f, 0.f, 0);
        VPSP_KillObjectTypeWithFade(p, 0.f, 0, nullptr, 0);
        VPSP_SetWaveMarkerCallback(p, sprqMarkers);
    }
    EXPECT_EQ(VPSP_GetNbSoundObjects(), 1u);
}

// The openings record reaches the engine in the request's occlusion block:
// one group per path with its weight, the doors as {user word, state}.
TEST_F(SpatialRequestEntriesTest, OpeningsFillTheOcclusionBlock) {
    VPSP_tdstSoundType* pOpen = typeWith(sprqOpenings, nullptr);
    ASSERT_NE(pOpen, nullptr);
    VPSP_SendSoundRequest(kObject, pOpen, evt, 0, 0.f, 0, 0xFFF);
    SND_tdhSoundObject h = engineHandle(pOpen);
    ASSERT_NE(h, 0);
    ASSERT_TRUE(waitForPathOf(pOpen));

    _SoundParam stParam{};
    ASSERT_TRUE(VPSP_fn_bTypeGetOpenings(h, &stParam));
    const SND_OcclusionDesc& o = stParam.stOcclusion;
    EXPECT_EQ(o.ulGroupCount, 1u);
    EXPECT_EQ(o.a_stGroups[0].fFactor, 1.f);
    ASSERT_EQ(o.a_stGroups[0].ulPairCount, 2u);
    EXPECT_EQ(o.a_stGroups[0].a_stPairs[0].lMaterialId, 7);
    EXPECT_EQ(o.a_stGroups[0].a_stPairs[0].fWeight, 0.25f);
    EXPECT_EQ(o.a_stGroups[0].a_stPairs[1].lMaterialId, 8);
    EXPECT_EQ(o.a_stGroups[0].a_stPairs[1].fWeight, 0.5f);
    EXPECT_EQ(o.fObstruction, 0.f);

    // A handle that names no object leaves the block alone.
    _SoundParam stOther{};
    stOther.stOcclusion.ulGroupCount = 2;
    EXPECT_FALSE(VPSP_fn_bTypeGetOpenings(0x1234, &stOther));
    EXPECT_EQ(stOther.stOcclusion.ulGroupCount, 2u);
}

TEST_F(SpatialRequestEntriesTest, RollOffComesFromTheGameObject) {
    VPSP_tdstSoundType* pRolled = typeWith(nullptr, sprqRollOff);
    ASSERT_NE(pRolled, nullptr);
    VPSP_SendSoundRequest(kObject, pRolled, evt, 0, 0.f, 0, 0xFFF);
    VPSP_SendSoundRequest(kObject, type, evt, 0, 0.f, 0, 0xFFF);
    struct Case {
        const char* szName;
        SND_tdhSoundObject hObject;
        bool bAnswer;
    } aCases[] = {
        {"the game's roll-off", engineHandle(pRolled), true},
        {"a type without one", engineHandle(type), false},
        {"an object not listed", 0x1234, false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        _RollOffParam st{-1.f, -1.f, -1.f, -1.f};
        EXPECT_EQ(VPSP_fn_bTypeGetRollOff(c.hObject, &st), c.bAnswer);
        // The game was given its own object (0x5150): 0x50 = 80.
        EXPECT_EQ(st.fFadeEnd, c.bAnswer ? 80.f : -1.f);
    }
}

// Each occurrence's sound object becomes the game's object; the callback of
// the first occurrence's type is the one called.
TEST_F(SpatialRequestEntriesTest, NotificationsReachTheGameWithItsObjects) {
    VPSP_SendSoundRequest(kObject, type, evt, 0, 0.f, 0, 0xFFF);
    const SND_tdhSoundObject h = engineHandle(type);
    ASSERT_NE(h, 0);
    g_oSprqMarkers.clear();
    g_oSprqNotified.clear();
    const _SND_tdstWaveMarkerOccurence aMarkers[2] = {{"in", uintptr_t(h)}, {"out", 0x77}};
    _SND_tdstResourcePlayInfoOccurence aNotes[1] = {{{5, uintptr_t(h), 0, 0, 0, uintptr_t(-1)}}};

    // No callback registered yet: nothing is called.
    VPSP_fn_vForwardWaveMarkers(aMarkers, 2);
    EXPECT_TRUE(g_oSprqMarkers.empty());

    VPSP_SetWaveMarkerCallback(type, sprqMarkers);
    VPSP_SetResourceNotificationCallback(type, sprqNotified);
    VPSP_fn_vForwardWaveMarkers(aMarkers, 0);
    EXPECT_TRUE(g_oSprqMarkers.empty());
    VPSP_fn_vForwardWaveMarkers(aMarkers, 2);
    ASSERT_EQ(g_oSprqMarkers.size(), 2u);
    EXPECT_EQ(g_oSprqMarkers[0], (std::pair<std::string, uintptr_t>{"in", uintptr_t(kObject)}));
    // A word that names no object is passed on as it came.
    EXPECT_EQ(g_oSprqMarkers[1], (std::pair<std::string, uintptr_t>{"out", 0x77}));
    // The engine's occurrences are not written.
    EXPECT_EQ(aMarkers[0].ulValue, uintptr_t(h));

    VPSP_fn_vForwardResourceNotifications(aNotes, 1);
    ASSERT_EQ(g_oSprqNotified.size(), 1u);
    EXPECT_EQ(g_oSprqNotified[0], uintptr_t(kObject));

    VPSP_SetWaveMarkerCallback(type, nullptr);
    g_oSprqMarkers.clear();
    VPSP_fn_vForwardWaveMarkers(aMarkers, 2);
    EXPECT_TRUE(g_oSprqMarkers.empty());
}

TEST(SpatialObjectName, IsTheAddressCutToTheBuffer) {
    struct Case {
        uint32_t ulLength;
        const char* szExpected;
    } aCases[] = {
        {32, "[0xbeef]"},
        {5, "[0xb"},  // cut, and terminated
        {1, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.ulLength);
        char sz[32];
        std::memset(sz, 'x', sizeof sz);
        VPSP_fn_vTypeGetObjectName(0xBEEF, sz, c.ulLength);
        EXPECT_STREQ(sz, c.szExpected);
    }
    char cUntouched = 'x';
    VPSP_fn_vTypeGetObjectName(0xBEEF, &cUntouched, 0);
    EXPECT_EQ(cUntouched, 'x');
}

// The engine names a propagated type's objects through the name the
// propagation registered with the type; a type that gave none names nothing.
TEST_F(SpatialRequestsTest, TheEngineNamesPropagatedObjects) {
    char sz[32];
    ASSERT_TRUE(SND_fn_bGetSoundObjectName(SND_tdhSoundObject(0xBEEF), type->lTypeId, sz, sizeof sz));
    EXPECT_STREQ(sz, "[0xbeef]");
    const SND_tdstSoundObjectTypeCallbacks st{};
    const int32_t lPlain = SND_fn_lAddSoundObjectType(&st, nullptr);
    std::memset(sz, 'x', sizeof sz);
    EXPECT_FALSE(SND_fn_bGetSoundObjectName(SND_tdhSoundObject(0xBEEF), lPlain, sz, sizeof sz));
    EXPECT_STREQ(sz, "");
    EXPECT_FALSE(SND_fn_bGetSoundObjectName(SND_tdhSoundObject(0xBEEF), 9999, sz, sizeof sz));
}

// A propagated spatial type's type-wide entries go to its propagated type.
TEST_F(SpatialRequestEntriesTest, PropagatedSpatialTypesForwardTheirTypeEntries) {
    const VPVS_tdstSpatialDesc stDesc = {};
    VPVS_tdstSpatialType* pSpatial = VPVS_CreateSpatialType(&stDesc, nullptr, 1);
    ASSERT_NE(pSpatial, nullptr);
    auto* pPropagated = reinterpret_cast<VPSP_tdstSoundType*>(pSpatial->lTypeHandle);
    ASSERT_NE(pPropagated, nullptr);

    VPVS_ChangeVolumeSpatialTypeWithFade(pSpatial, -20.f, 0.f, 0);
    EXPECT_EQ(SND_fn_fGetVolumeSoundObjectType(pPropagated->lTypeId, 1), -20.f);

    VPVS_SetWaveMarkerCallback(pSpatial, sprqMarkers);
    VPVS_SetResourceNotificationCallback(pSpatial, sprqNotified);
    EXPECT_NE(pPropagated->pfnWaveMarker, nullptr);
    EXPECT_NE(pPropagated->pfnResourceNotification, nullptr);
    VPVS_SetWaveMarkerCallback(pSpatial, nullptr);
    EXPECT_EQ(pPropagated->pfnWaveMarker, nullptr);

    // An effect index outside the (empty) chain is the engine's refusal.
    EXPECT_EQ(VPVS_EnableSpatialTypeEffect(pSpatial, 3, 1), E_FAIL);
    VPVS_DestroySpatialType(pSpatial);
}

// ---- With the sound engine started: requests that really play ----

namespace {

SND_st_CoreServices sprqEngineServices() {
    SND_st_CoreServices t{};
    SND_fn_vFillEventServices(&t);
    return t;
}

class SpatialRequestsHeard : public rendererkit::RendererTest {
protected:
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

        ASSERT_TRUE(VPSP_InitSoundPropagation());
        std::vector<uint8_t> oNodes(1), oOpenings(1);
        SNDZoneDescription d{};
        d.lZoneId = 1;
        d.pNodes = oNodes.data();
        d.pOpenings = oOpenings.data();
        d.bIsExtern = 1;
        d.fTop = 3.f;
        d.lTopZoneId = d.lBottomZoneId = -1;
        g_pSprqZone = VPSP_AddZone(&d);
        ASSERT_NE(g_pSprqZone, nullptr);
        VPSP_SetMicroCallback(sprqMicro);
        VPSP_tdstSoundTypeDescription st{};
        st.pfnPosition = sprqPosition;
        st.pfnConvert = sprqConvert;
        type = VPSP_AddSoundObjectType(&st, nullptr);
        ASSERT_NE(type, nullptr);
    }
    void TearDown() override {
        VPSP_DesinitSoundPropagation();
        g_pSprqZone = nullptr;
        for (SNDObjectHandle& h : handles) h.Unload();
        handles.clear();
        project.reset();
        SND_fn_bDesInitSound();
        kernel_testing::UseFakeClock(false);
        RendererTest::TearDown();
    }
    void load(uint32_t id, uint32_t kind, const std::vector<uint8_t>& body) {
        const std::vector<uint8_t> rec = sndcorewrite::bao(kind, body);
        handles.push_back(SND_ObjectManagerBase::GetInstance()->LoadHandle(id, rec.data(), uint32_t(rec.size())));
    }
    // A four-second 2D tone event; a roll-off of four -2 words gives none.
    SND_tdhEventRef toneEvent(const float* pRollOff = nullptr) {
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
        for (uint32_t i = 0; pRollOff && i < 4; ++i) {
            uint32_t ulWord = 0;
            std::memcpy(&ulWord, &pRollOff[i], 4);
            b.word(28 + 4 * i, ulWord);
        }
        load(id, sndcorewrite::kEvent, sndcorewrite::eventBody(b));
        return SND_tdhEventRef(SND_fn_hGetSoundEventHandleFromEditorId(id - sndcorewrite::kEvent).GetIndex());
    }
    bool waitForPath() {
        for (int i = 0; i < 500; ++i) {
            VPSP_Manager* m = VPSP_fn_pEnterEntry();
            SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(kObject), type) : nullptr;
            const bool bPath = p && p->m_oFirst.oNodes.GetCount() > 0;
            VPSP_fn_vLeaveEntry();
            if (bPath) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int32_t engineId(int32_t lLocalId) {
        int32_t l = -1;
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        if (SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(kObject), type) : nullptr)
            for (auto* n = p->m_oMappings.GetHead(); n; n = n->pNext)
                if (n->data->lLocalId == lLocalId) l = n->data->lRequestId;
        VPSP_fn_vLeaveEntry();
        return l;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            VPSP_UpdateSoundPropagation();
            SND_fn_vUpdateSoundObjects();
            kernel_testing::AdvanceClock(0.010);
            SND_fn_vSynchroTimer();
            SND_fn_pGetVoiceManager()->GetDSRenderer()->MixerTick();
        }
    }

    static constexpr SND_tdhSoundObject kObject = 0x5150;
    servicekit::Scoped<SND_st_CoreServices> services{SND_g_stCoreServices, SND_k_stDefaultCoreServices, sprqEngineServices()};
    std::string directory;
    kit::DbgCapture trace;
    std::unique_ptr<soundcorekit::AtomicProject> project;
    std::vector<SNDObjectHandle> handles;
    uint32_t next = 1;
    VPSP_tdstSoundType* type = nullptr;
};

}  // namespace

// Send, stop and send before the first path: replayed in that order, the
// stop reaching the first request's engine id and only it, a queued
// object-valid call its own request's; then the request-level entries act
// on the engine's request.
TEST_F(SpatialRequestsHeard, QueuedCallsReachTheEngineRequests) {
    const SND_tdhEventRef hTone = toneEvent();
    const int32_t lFirst = VPSP_SendSoundRequest(kObject, type, hTone, 0, 0.f, 0, SND_k_ulNoThemeStart);
    VPSP_StopRequestWithFade(lFirst, 0.f, 0);
    const int32_t lSecond = VPSP_SendSoundRequest(kObject, type, hTone, 0, 0.f, 0, SND_k_ulNoThemeStart);
    const int32_t lThird = VPSP_SendSoundRequest(kObject, type, hTone, 0, 0.f, 0, SND_k_ulNoThemeStart);
    VPSP_SetSoundRequestObjectValid(lThird, 0);
    ASSERT_TRUE(waitForPath());
    frames(1);
    const int32_t lEngineFirst = engineId(lFirst), lEngineSecond = engineId(lSecond);
    ASSERT_NE(lEngineFirst, -1) << ::testing::PrintToString(trace.lines(DBG_k_Trace));
    ASSERT_NE(lEngineSecond, -1);
    EXPECT_NE(lEngineFirst, lEngineSecond);
    // The queued object-valid call reached the third request, not another.
    SND_tdstSoundRequest* pSecond = SND_fn_pFindRequest(lEngineSecond);
    SND_tdstSoundRequest* pThird = SND_fn_pFindRequest(engineId(lThird));
    ASSERT_NE(pSecond, nullptr);
    ASSERT_NE(pThird, nullptr);
    EXPECT_EQ(pSecond->bObjectValid, 1u);
    EXPECT_EQ(pThird->bObjectValid, 0u);
    // Mapped now: request-level pause goes to the engine at once.
    VPSP_PauseSoundRequestWithFade(lThird, 0.f, 0);
    EXPECT_GT(pThird->lPauseCount, 0);
    VPSP_ResumeSoundRequestWithFade(lThird, 0.f, 0);
    EXPECT_EQ(pThird->lPauseCount, 0);
    frames(5);
    EXPECT_FALSE(SND_fn_bIsSoundRequestPlaying(lEngineFirst));
    EXPECT_TRUE(SND_fn_bIsSoundRequestPlaying(lEngineSecond));
    EXPECT_FALSE(VPSP_IsSoundRequestPlaying(lFirst));
    EXPECT_TRUE(VPSP_IsSoundRequestPlaying(lSecond));

    struct Case {
        const char* szName;
        float fLevel, fTime;
        SndReal rTarget, rNow;
    } aCases[] = {
        {"a fade keeps the level and targets the new one", -6.f, 1.f, -6 * 65536, 0},
        {"no time sets it at once, clamped", -200.f, 0.f, -96 * 65536, -96 * 65536},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        VPSP_ChangeVolumeSoundRequestWithFade(lSecond, c.fLevel, c.fTime, 0);
        EXPECT_EQ(SND_fn_rGetRequestVolume(lEngineSecond, 1), c.rTarget);
        // Read along the fade: barely away from where it started.
        EXPECT_NEAR(SND_fn_rGetRequestVolume(lEngineSecond, 0), c.rNow, 4096);
    }
    // A mapped id's position comes from the engine's request.
    EXPECT_GE(VPSP_GetPosSoundRequest(lSecond), 0.f);
    VPSP_StopRequestWithFade(lSecond, 0.f, 0);
    frames(5);
    EXPECT_FALSE(VPSP_IsSoundRequestPlaying(lSecond));
}

// The object's range is the square of the largest inaudible distance its
// requests give, 1e30 when none gives one; a range beyond the zone's
// reception distance is reported once.
TEST_F(SpatialRequestsHeard, RangeFollowsTheInaudibleDistance) {
    const float aNone[4] = {-2.f, -2.f, -2.f, -2.f}, aForty[4] = {1.f, -1.f, -1.f, 40.f};
    const char* szReport = "inaudibility distance more than the listener reception distance";
    struct Case {
        const char* szName;
        const float* pRollOff;
        float fReception;
        float fRange;
        int iReports;
    } aCases[] = {
        {"no inaudible distance", aNone, 0.f, SND_k_fPropagationInfinity, 0},
        {"an inaudible distance of 40", aForty, 0.f, 1600.f, 0},
        {"40 in a zone that receives 30", aForty, 30.f, 1600.f, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        VPSP_KillObjectWithFade(kObject, type, 0.f, 0, nullptr, 0);
        if (c.fReception > 0.f) {
            // The reception distance is taken only while no zone is loaded.
            ASSERT_EQ(VPSP_RemoveAllZones(), 1);
            ASSERT_EQ(VPSP_SetListenerReceptionDistance(c.fReception), 1);
            std::vector<uint8_t> oNodes(1), oOpenings(1);
            SNDZoneDescription d{};
            d.lZoneId = 1;
            d.pNodes = oNodes.data();
            d.pOpenings = oOpenings.data();
            d.bIsExtern = 1;
            d.fTop = 3.f;
            d.lTopZoneId = d.lBottomZoneId = -1;
            g_pSprqZone = VPSP_AddZone(&d);
            ASSERT_NE(g_pSprqZone, nullptr);
        }
        const SND_tdhEventRef hTone = toneEvent(c.pRollOff);
        VPSP_SendSoundRequest(kObject, type, hTone, 0, 0.f, 0, SND_k_ulNoThemeStart);
        ASSERT_TRUE(waitForPath());
        trace.clear();
        frames(1);
        // A second request of the same event changes nothing, says nothing.
        VPSP_SendSoundRequest(kObject, type, hTone, 0, 0.f, 0, SND_k_ulNoThemeStart);
        frames(1);
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        SoundObjectDesc* p = m->FindObject(reinterpret_cast<void*>(kObject), type);
        const float fRange = p ? p->m_fRange : -1.f;
        VPSP_fn_vLeaveEntry();
        EXPECT_EQ(fRange, c.fRange);
        int iReports = 0;
        for (const std::string& l : trace.lines(DBG_k_Trace)) iReports += l.find(szReport) != std::string::npos;
        EXPECT_EQ(iReports, c.iReports);
    }
}

namespace {

// Where the muted object stands: the test moves it while the thread reads it.
std::atomic<SNDZone*> g_pSprqMuteZone{nullptr};

void sprqMutePosition(void* /*pGameObject*/, float* pXYH, SNDZone** ppZone) {
    pXYH[0] = 0.f;
    pXYH[1] = 0.f;
    pXYH[2] = 1.f;
    *ppZone = g_pSprqMuteZone;
}

}  // namespace

// An object whose zone no portal joins to the micro's is heard at -96 dB;
// once a path exists again it gets its level back at once. The object stands
// within its range (no inaudible distance), where the search runs.
TEST_F(SpatialRequestsHeard, AnObjectWithoutAPathIsMutedUntilItHasOneAgain) {
    std::vector<uint8_t> oNodes(1), oOpenings(1);
    SNDZoneDescription d{};
    d.lZoneId = 2;
    d.pNodes = oNodes.data();
    d.pOpenings = oOpenings.data();
    d.bIsExtern = 0;
    d.fTop = 3.f;
    d.lTopZoneId = d.lBottomZoneId = -1;
    SNDZone* pClosed = VPSP_AddZone(&d);
    ASSERT_NE(pClosed, nullptr);
    g_pSprqMuteZone = pClosed;
    VPSP_tdstSoundTypeDescription st{};
    st.pfnPosition = sprqMutePosition;
    st.pfnConvert = sprqConvert;
    VPSP_tdstSoundType* pType = VPSP_AddSoundObjectType(&st, nullptr);
    ASSERT_NE(pType, nullptr);
    type = pType;

    const SND_tdhEventRef hTone = toneEvent();
    VPSP_SendSoundRequest(kObject, type, hTone, 0, 0.f, 0, SND_k_ulNoThemeStart);
    const auto muted = [&] {
        VPSP_Manager* m = VPSP_fn_pEnterEntry();
        SoundObjectDesc* p = m ? m->FindObject(reinterpret_cast<void*>(kObject), type) : nullptr;
        const bool b = p && p->m_bMuted;
        VPSP_fn_vLeaveEntry();
        return b;
    };
    const auto waitFor = [&](bool bMuted) {
        for (int i = 0; i < 500 && muted() != bMuted; ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return muted() == bMuted;
    };
    ASSERT_TRUE(waitFor(true));
    // The engine knows the propagation's own object, not the game's.
    VPSP_Manager* m = VPSP_fn_pEnterEntry();
    const auto hEngine = reinterpret_cast<SND_tdhSoundObject>(m->FindObject(reinterpret_cast<void*>(kObject), type));
    VPSP_fn_vLeaveEntry();
    EXPECT_EQ(SND_fn_fGetObjectVolume(hEngine, type->lTypeId, 1), VPSP_k_fMutedVolume);
    EXPECT_EQ(SND_fn_fGetObjectVolume(hEngine, type->lTypeId, 0), VPSP_k_fMutedVolume);
    EXPECT_TRUE(VPSP_IsSoundObjectPlaying(kObject, type));

    // Into the micro's zone: a path again, and the level it had.
    g_pSprqMuteZone = g_pSprqZone;
    ASSERT_TRUE(waitFor(false));
    EXPECT_EQ(SND_fn_fGetObjectVolume(hEngine, type->lTypeId, 1), 0.f);
    EXPECT_EQ(SND_fn_fGetObjectVolume(hEngine, type->lTypeId, 0), 0.f);
}
