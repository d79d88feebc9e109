// The AI lock: while AI code runs in the frame step, another thread that
// takes the lock (as the sound thread and the file reader's deliveries do)
// waits, and gets it once the step is over.
#include "tests/ai/runtime/LoaderKit.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/math/CRV.h"
#include "engine/game/objects/OBJ.h"
#include "tools/ai_writers/AI_Writers.h"

// The loader kit's curve records (its own program defines them once).
void* loaderkit::AILoaderTest::LoadCounted(int32_t, const LOA_st_LoadContext&) { return CRV_fn_pNewRecord(); }

namespace {

constexpr uint16_t kPark = 1, kStop = 2;
std::atomic<bool> g_taken{false};
std::atomic<bool> g_tried{false};
bool g_takenWhileAIRan = true;
std::unique_ptr<std::thread> g_other;

// The AI code: another thread asks for the lock and is given time to get it.
AI_Word Park(const AI_Word*) {
    g_other = std::make_unique<std::thread>([] {
        g_tried = true;
        BAS_fn_vTakeAILock();
        g_taken = true;
        BAS_fn_vGiveAILock();
    });
    while (!g_tried) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    g_takenWhileAIRan = g_taken;
    return 0;
}
AI_Word Stop(const AI_Word*) {
    AI_g_pstEngine->m_ucStop = 1;
    return 0;
}
const AI_st_NativePair kNatives[] = {{kPark, &Park}, {kStop, &Stop}};

class FrameLockTest : public loaderkit::AIEngineTest {
protected:
    void SetUp() override {
        AIEngineTest::SetUp();
        StartEngine(kNatives, 2);
        object = std::make_unique<OBJ_cl_GameObject>();
        std::memset(static_cast<void*>(object.get()), 0, sizeof(OBJ_cl_GameObject));
        object->m_ulIdentity = OBJ_k_Id_AIInstance;
    }
    void TearDown() override {
        if (object->m_pstAIInstance) AI_fn_vDeleteInstance(object->m_pstAIInstance);
        AIEngineTest::TearDown();
    }
    std::unique_ptr<OBJ_cl_GameObject> object;
};

TEST_F(FrameLockTest, AnotherThreadTakingTheLockWaitsWhileAICodeRuns) {
    ASSERT_NE(ENG_g_hAILock, nullptr);
    AiNodeWriter w;
    w.NativeN(kPark, 1, 0x30, false);
    w.U16(0);
    w.NativeN(kStop, 1, 0x30, false);
    w.U16(0);
    aiwrite::Model m;
    m.procedures = {aiwrite::procedure(2, 0, w.Words())};
    object->m_pstAIInstance = loaderkit::OneTrackInstance(loaderkit::ReadModel(m));

    OBJ_cl_GameObject* objects[] = {object.get()};
    uint32_t frames = 0;
    AI_st_WorldTables world{nullptr, 0, objects, 1, 0, &frames};
    AI_fn_vRunFrame(&world);
    ASSERT_NE(g_other, nullptr) << "the AI code ran";
    g_other->join();
    g_other.reset();
    EXPECT_FALSE(g_takenWhileAIRan);
    EXPECT_TRUE(g_taken);
    EXPECT_EQ(frames, 1u);
}

// The file reader's deliveries write what was read into the engine's
// records: a poll waits while AI code (here this thread) holds the lock.
TEST_F(FrameLockTest, TheFileReadersPollWaitsForTheLock) {
    ASSERT_NE(AIO_g_pstReadQueue, nullptr);
    std::atomic<bool> polled{false};
    BAS_fn_vTakeAILock();
    std::thread reader([&] {
        AIO_fn_vPoll();
        polled = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(polled);
    BAS_fn_vGiveAILock();
    reader.join();
    EXPECT_TRUE(polled);
}

}  // namespace
