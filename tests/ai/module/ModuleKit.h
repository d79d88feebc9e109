#pragma once
// A started AI runtime whose program folder (as the process layer answers
// it) is a folder of the test's own, so that the module probe looks there;
// models from a bigfile built there; game objects with a position and an AI
// instance.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/memory/MEM_Testing.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "platform/aimodule/aimodule.h"
#include "platform/aimodule/aimodule_testing.h"
#include "platform/kernel/kernel_api.h"
#include "platform/kernel/kernel_testing.h"
#include "tests/kit/AIKit.h"
#include "tests/kit/BigfileKit.h"
#include "tests/platform/aimodule/module/AITestModule.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/kit/Kit.h"
#include "tests/ai/NativeListKit.h"

namespace modulekit {

namespace kitfs = std::filesystem;

// Interpreted code logs through this native, then stops; code run by the
// module never does.
constexpr uint16_t kLogNative = 1, kStopNative = 2;
inline std::vector<uint32_t>& Logged() {
    static std::vector<uint32_t> log;
    return log;
}
inline AI_Word LogNative(const AI_Word* args) {
    Logged().push_back(args[0]);
    return 0;
}
inline AI_Word StopNative(const AI_Word*) {
    AI_g_pstEngine->m_ucStop = 1;
    return 0;
}
inline const AI_st_NativePair kModuleKitNatives[] = {{kLogNative, &LogNative}, {kStopNative, &StopNative}};

struct KitObject {
    OBJ_cl_GameObject object;
    MATH_st_Vector positions[2];   // current, initial
};

class AIModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cwd = kitfs::current_path();
        char name[] = "kolm-aimodule-XXXXXX";
        std::string base = (kitfs::temp_directory_path() / name).string();
        m_folder = ::mkdtemp(base.data());
        process_testing::SetModuleFileName(m_folder + "/kolm");
        library_testing::Reset();
        aikit::OpenAILoader();
        nativelist::Set(kModuleKitNatives, 2);
        AI_fn_vInit();
        Logged().clear();
        AI_g_ulFrameCounter = 0;
    }
    void TearDown() override {
        for (auto& o : m_objects)
            if (o->object.m_pstAIInstance) AI_fn_vDeleteInstance(o->object.m_pstAIInstance);
        m_objects.clear();
        AI_fn_vClose();
        aikit::ReleaseLeftModels();
        nativelist::Set(nullptr, 0);
        LOA_fn_vDestroyContext();
        if (m_hHeld) FreeLibrary(m_hHeld);
        library_testing::Reset();
        process_testing::SetModuleFileName("");
        kitfs::current_path(m_cwd);
        kitfs::remove_all(m_folder);
        char message[256];
        EXPECT_TRUE(MEM_fn_bCheckHeap(message, sizeof(message))) << message;
    }

    std::string Path(const std::string& name) const { return (kitfs::path(m_folder) / name).string(); }
    void Install(const std::vector<std::string>& names) {
        ASSERT_TRUE(aimodule_testing::InstallModule(kit::BuildPath(KOLM_AI_TEST_MODULE), m_folder, names));
    }
    // Holds the module installed under the name and clears its report; the
    // engine's load of the same file shares the module and the report.
    AITestModuleReport* Hold(const std::string& name) {
        m_hHeld = LoadLibraryA(Path(name).c_str());
        if (!m_hHeld) return nullptr;
        auto report = reinterpret_cast<AI_tdpfnTestModuleReport>(GetProcAddress(m_hHeld, AI_k_TestModuleReportName));
        if (!report) return nullptr;
        AITestModuleReport* r = report();
        *r = AITestModuleReport{};
        return r;
    }
    // The module under the first probe name, held, probed and loaded as the
    // engine does at start; the models the test loads come after the probe.
    AITestModuleReport* StartWithModule() {
        Install({AI_k_DLLProbeNames[0]});
        AITestModuleReport* r = Hold(AI_k_DLLProbeNames[0]);
        AI_fn_vProbeDLL();
        return r;
    }
    bool OpenModels(const std::vector<bigbuild::Entry>& entries) {
        return bigfilekit::openBigfile(Path("models.big"), entries);
    }
    AI_st_Model* LoadModel(uint32_t key) {
        void* record = nullptr;
        LOA_fn_bRequestLoad(key, LOA_k_AddReference, 0, &record);
        LOA_fn_vFlush();
        return static_cast<AI_st_Model*>(record);
    }
    // An object at the origin whose instance runs the model on one track per
    // procedure index given.
    OBJ_cl_GameObject* NewObject(AI_st_Model* m, const std::vector<uint8_t>& procedures) {
        auto o = std::make_unique<KitObject>();
        std::memset(static_cast<void*>(o.get()), 0, sizeof(KitObject));
        o->object.m_ulIdentity = OBJ_k_Id_AIInstance | OBJ_k_Id_Position;
        o->object.m_pvTransform = o->positions;
        const auto tracks = static_cast<uint8_t>(procedures.size());
        AI_st_Instance* a = AI_fn_pNewInstance(tracks);
        EXPECT_EQ(AI_fn_ucAddModel(a, m, true), 0);
        a->m_uwUsedTracks = a->m_uwRunningTracks = static_cast<uint16_t>((1u << tracks) - 1);
        for (uint8_t t = 0; t < tracks; ++t) {
            a->m_pstTracks[t].m_ucModel = 0;
            a->m_pstTracks[t].m_ucInitial = procedures[t];
        }
        AI_fn_vResetTracks(a);
        o->object.m_pstAIInstance = a;
        m_objects.push_back(std::move(o));
        return &m_objects.back()->object;
    }
    static float X(const OBJ_cl_GameObject* o) { return static_cast<const MATH_st_Vector*>(o->m_pvTransform)->x; }

    kitfs::path m_cwd;
    std::string m_folder;
    HMODULE m_hHeld = nullptr;
    std::vector<std::unique_ptr<KitObject>> m_objects;
};

// A model of three procedures (frame 2 words); interpreted, procedure p logs
// p and stops. A leave offset other than 0 gives each a leave section there.
aiwrite::Model ThreeProcedures(uint32_t leaveOffset = 0);
aiwrite::Model DerivedFrom(uint32_t base);

}  // namespace modulekit
