// The sound engine's threads ask the callbacks for positions and values and
// report wave markers, holding the sound engine's own lock as the engine
// does, while the frame tasks follow and free records, end talks (which
// reapplies the mix levels) and stop objects, and the AI moves microphones
// and sets values. Run under ThreadSanitizer too: no race and no lock-order
// inversion between the callback manager, the mix mutex and the sound lock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Manager.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Play.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "tests/engine/audio/gamesound/GameSoundTestKit.h"

namespace {

constexpr int k_iCallbacksThreadObjects = 8;
constexpr int k_iCallbacksThreadRounds = 300;

struct CallbacksThreadObject {
    OBJ_cl_GameObject o{};
    MATH_st_Matrix m = MATH_g_stIdentityMatrix;
    OBJ_st_Extended ext{};
    SND_tdstObjectSoundComponent c{};
    void init(float x) {
        m.T = MATH_st_Vector{x, 0, 0};
        o.m_pvTransform = &m;
        o.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_Extended | OBJ_k_Id_Sound;
        o.m_pstExtended = &ext;
        ext.pstSound = reinterpret_cast<decltype(ext.pstSound)>(&c);
        c.lTalkRequest = -1;
        c.lTalkPriority = -1;
    }
};

class CallbacksThreadsTest : public gamesoundkit::GameSoundTest {};

TEST_F(CallbacksThreadsTest, EngineThreadsFrameTasksAndAIAtOnce) {
    sndfat::Table t;
    writeSoundData(t);
    ASSERT_TRUE(start());
    // Sound types on sound-object types of the engine, and a mix in slot 0,
    // so that applying the talk mix reaches the sound engine's levels.
    SND_g_pstSoundManagerData->ucSoundTypeCount = 4;
    for (uint32_t i = 0; i < 4; ++i) {
        const SND_tdstSoundObjectTypeCallbacks cb = SND_fn_stGetSoundObjectTypeCallbacks();
        SND_g_pstSoundManagerData->astSoundTypes[i].lSoundObjectType = SND_fn_lAddSoundObjectType(&cb, nullptr);
    }
    SND_tdstSoundMix* mix = SND_fn_poNewSoundMix();
    mix->afOffsets[1] = -3.0f;
    mix->ucOffsetCount = 4;
    SND_fn_vSetMixSlot(0, mix);
    std::array<CallbacksThreadObject, k_iCallbacksThreadObjects> objects;
    for (int i = 0; i < k_iCallbacksThreadObjects; ++i) objects[size_t(i)].init(float(i));
    std::atomic<bool> stop{false};

    // The sound engine: callbacks and markers under its own lock.
    std::thread engine([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            // The kernel layer's mutexes are not fair: a loop that takes them
            // again at once could keep the frame tasks waiting for seconds
            // under ThreadSanitizer on a loaded machine. The engine's own
            // sound thread waits between its steps; a yield stands for that.
            std::this_thread::yield();
            CallbacksThreadObject& obj = objects[n++ % objects.size()];
            SND_ThreadSndLock oLock;
            _SND_tdstVectorFloat v{};
            SND_fn_vCbGetPosition(reinterpret_cast<SND_tdhSoundObject>(&obj.o), &v);
            SND_fn_vCbGetVelocity(reinterpret_cast<SND_tdhSoundObject>(&obj.o), &v);
            SND_fn_lCbGetSwitchValue(reinterpret_cast<SND_tdhSoundObject>(&obj.o), 3);
            SND_fn_fCbGetGameParam(SND_k_hNoSoundObject, 1);
            SND_fn_bCbGetKeyedPosition(2, &v);
            _SND_tdstWaveMarkerOccurence occ[3] = {
                {"SUB_START 5", reinterpret_cast<uintptr_t>(&obj.o)},
                {"\xFE" "AB00500CD01500", reinterpret_cast<uintptr_t>(&obj.o)},
                {"GR3_PAUSE", reinterpret_cast<uintptr_t>(&obj.o)},
            };
            SND_fn_vWaveMarkerHandler(occ, 3);
        }
    });
    // The AI: microphones and values.
    std::thread ai([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            std::this_thread::yield();
            CallbacksThreadObject& obj = objects[n++ % objects.size()];
            SND_fn_pAddMicrophone(&obj.o, n);
            SND_fn_vSetSwitchValue(3, n);
            SND_fn_vSetTwoKeyValue(1, 0, n);
            const float p[3] = {float(n), 0, 0};
            SND_fn_vSetKeyedPosition(2, p);
            if (n % 3 == 0) SND_fn_vRemoveMicrophone(&obj.o);
            SND_fn_ulGetLipCode1(&obj.o);
        }
    });

    // The frame tasks, watched: taking the locks in the wrong order hangs.
    std::atomic<bool> framesDone{false};
    std::thread frames([&] {
        for (int round = 0; round < k_iCallbacksThreadRounds; ++round) {
            SND_fn_vLockMixes();
            mix->ucActive = 0;
            SND_fn_vUnlockMixes();
            CallbacksThreadObject& obj = objects[size_t(round) % objects.size()];
            SND_fn_vRegisterGaoInfo(&obj.o);
            // A talk that the sound engine does not play: the next refresh ends it
            // and, having raised the talk mix, applies the mix levels again.
            SND_fn_vLockCallbackMgr("callbacks_threads_test", __LINE__);
            obj.c.lTalkRequest = 1000 + round;
            obj.c.ucRaisedTalkMix = 1;
            SND_fn_vUnlockCallbackMgr();
            SND_g_poInterface->m_ucTalkMixActive = 1;
            SND_fn_vUpdateGaoInfo();
            if (round % 4 == 0) SND_fn_vStopObjectSounds(&obj.o, 0.0f, 0);
            if (round % 5 == 0) SND_fn_vRemoveGaoInfo(&obj.o);
            // A reset empties the tables the engine's callbacks read.
            if (round % 7 == 0) SND_fn_vResetInterface(SND_g_poInterface);
        }
        framesDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!framesDone.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!framesDone.load()) {
        ADD_FAILURE() << "the frame tasks and the sound engine's callbacks deadlocked";
        std::_Exit(1);
    }
    frames.join();
    stop = true;
    engine.join();
    ai.join();

    for (CallbacksThreadObject& obj : objects) {
        EXPECT_EQ(obj.c.lTalkRequest, -1);
        SND_fn_vRemoveGaoInfo(&obj.o);
    }
    EXPECT_EQ(SND_g_poInterface->m_ucTalkMixActive, 0);
    EXPECT_EQ(SND_g_poCallbackMgr->m_ulCount, 0u);
    SND_fn_vSetMixSlot(0, nullptr);
}

}  // namespace
