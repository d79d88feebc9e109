// Propagated requests through the propagation's entries and the sound
// engine: queued until the object's first path, replayed in order, kills and
// removing a type whose objects play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sound/events/SND_Requests.h"
#include "sound/spatial/VPSP_Interface.h"
#include "sound/spatial/VPSP_Requests.h"
#include "tests/sound/events/EventsTestKit.h"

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
