#pragma once
// A loader over a bigfile built in the test with the AI record types registered.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Model.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/ai/NativeListKit.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/BigfileKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/bigfile/BigfileBuilder.h"

namespace loaderkit {

// A variable descriptor for the model and instance writers.
inline aiwrite::Variable Var(uint32_t id, uint32_t size, uint32_t offset, uint32_t flags, uint32_t value = 0) {
    aiwrite::Variable v;
    v.id = id;
    v.size = size;
    v.offset = offset;
    v.flags = flags;
    v.value = value;
    return v;
}

class AILoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        aikit::OpenAILoader();
        LOA_fn_lRegisterLoader(AI_k_ResCurve, &LoadCounted);
        m_path = ::testing::TempDir() + "kolm-ai-" + std::to_string(std::random_device{}()) + ".big";
    }
    void TearDown() override {
        // Models a test leaves (bases are held by nobody) go with the loader.
        aikit::ReleaseLeftModels();
        LOA_fn_vDestroyContext();
        std::remove(m_path.c_str());
    }
    bool open(const std::vector<bigbuild::Entry>& entries) {
        return bigfilekit::openBigfile(m_path, entries);
    }
    template <class T> T* load(uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        return static_cast<T*>(record);
    }
    // Curves: a counted type whose release the references call.
    static void* LoadCounted(int32_t entry, const LOA_st_LoadContext& roContext);
    std::string m_path;
};

// A model read from its writer's record; a test failure when it does not read.
inline AI_st_Model* ReadModel(const aiwrite::Model& m) {
    const aiwrite::Record r = aiwrite::writeModel(m);
    ByteReader data(r.body.data(), r.body.size());
    ByteReader kr(r.keys.data(), r.keys.size() * 4);
    AI_st_KeyCursor keys{&kr};
    AI_st_Model* model = AI_fn_pReadModel(data, keys);
    EXPECT_NE(model, nullptr);
    return model;
}

// An instance whose one track runs procedure 0 of the model.
inline AI_st_Instance* OneTrackInstance(AI_st_Model* model) {
    AI_st_Instance* a = AI_fn_pNewInstance(1);
    EXPECT_EQ(AI_fn_ucAddModel(a, model, true), 0);
    a->m_uwUsedTracks = a->m_uwRunningTracks = 1;
    a->m_pstTracks[0].m_ucModel = 0;
    AI_fn_vResetTracks(a);
    return a;
}

// The loader over an empty bigfile, the string pool and an engine record
// whose native table holds the test's list; everything goes at the end.
class AIEngineTest : public AILoaderTest {
protected:
    void StartEngine(const AI_st_NativePair* pstNatives, size_t count) {
        ASSERT_TRUE(open({}));
        AI_g_bDLLLoaded = 0;
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        nativelist::Set(pstNatives, count);
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
    }
    void TearDown() override {
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
        AI_fn_vFreeTempStringPool();
        nativelist::Set(nullptr, 0);
        AILoaderTest::TearDown();
    }
    AI_st_Engine* e = nullptr;
};

// The nodes of a procedure image (its words from the first node on).
inline uint32_t FirstNodeWord(const AI_st_Procedure* p) { return p->m_pulImage[2]; }

}  // namespace loaderkit
