// The tests' AI module (see AITestModule.h). It is loaded by the engine as a
// shared object, so it reaches the engine only through what the boot hands
// over and the game-object record's layout.
#include "tests/platform/aimodule/module/AITestModule.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/records/object/OBJ_Records.h"

namespace {

// Shared by both sides: the code here counts and records into it, while m_ulUnknownKey and
// m_bBootReturnsNull are set by the test and steer CreateModel and the boot.
AITestModuleReport g_stReport = {};
// Null until AI_BootDLL takes it from the boot record; Run needs it for every entry but 1.
AI_cl_DLLEngineInterface* g_pEngine = nullptr;

void MoveAlongX(OBJ_cl_GameObject* o) {
    if (!o || !(o->m_ulIdentity & OBJ_k_Id_Position) || !o->m_pvTransform) return;
    // The matrix flag decides how m_pvTransform is read, so it is tested before the plain position
    // is assumed.
    if (o->m_ulIdentity & OBJ_k_Id_Matrix) OBJ_fn_pstMatrix(o)->T.x += 1.0f;
    else OBJ_fn_pstPositionVector(o)->x += 1.0f;
}

class TestModel final : public AI_cl_DLLModel {
public:
    void Run(uint8_t ucProcedure, uint8_t ucEntry, int32_t* plState, uint8_t* pucBlock, OBJ_cl_GameObject* pstOwner,
             bool bFresh) override {
        AITestModuleReport& r = g_stReport;
        ++r.m_ulRuns;
        r.m_ucLastProcedure = ucProcedure;
        r.m_ucLastEntry = ucEntry;
        r.m_bLastFresh = bFresh;
        // Recorded before the step below, which cycles the state through 0 to 7: a 7 is reported
        // as 7 and left as 0.
        r.m_lLastState = *plState;
        r.m_pstLastOwner = pstOwner;
        *plState = (*plState + 1) & 7;
        if (ucEntry == 1) {
            ++r.m_ulLeaveRuns;
            return;
        }
        // ChangeProcedure is given no object, so the current one is set first.
        g_pEngine->SetCurrentObject(pstOwner);
        if (ucProcedure == AI_k_TestProcChange) {
            g_pEngine->ChangeProcedure(AI_k_TestProcWalk);
            return;
        }
        MoveAlongX(pstOwner);
        // The block's first four bytes count the runs that moved the owner; memcpy because a byte
        // pointer promises no alignment.
        if (pucBlock) {
            uint32_t count;
            std::memcpy(&count, pucBlock, 4);
            ++count;
            std::memcpy(pucBlock, &count, 4);
        }
        if (ucProcedure == AI_k_TestProcWalkThenWait) {
            AI_st_WaitCell* cell = g_pEngine->SetTrackWait(pstOwner, m_pstModel, 5);
            if (cell) {
                const AI_st_WaitFramesState frames{2};
                std::memcpy(cell, &frames, sizeof(frames));
            }
        }
    }
    void Bind(uint8_t* pucGlobals, AI_st_Model* pstModel) override {
        ++g_stReport.m_ulBinds;
        m_pstModel = pstModel;
        // Indexed by creation number, so entry i here belongs to key i in m_aulCreateKeys. Later
        // models still bind but leave no entry.
        if (m_ulCreate < AI_k_TestModuleMaxCreates) {
            g_stReport.m_apstBound[m_ulCreate] = pstModel;
            g_stReport.m_apucBoundGlobals[m_ulCreate] = pucGlobals;
        }
    }
    uint32_t m_ulCreate = 0;
    AI_st_Model* m_pstModel = nullptr;
};

class TestRoot final : public AI_cl_DLLRoot {
public:
    AI_cl_DLLModel* CreateModel(uint32_t ulKey) override {
        AITestModuleReport& r = g_stReport;
        // A refused key uses up a number too: after 0x42 and a refused 0x77, the next model is
        // number 2 and m_apCreated[1] stays unwritten.
        const uint32_t n = r.m_ulCreates++;
        if (n < AI_k_TestModuleMaxCreates) r.m_aulCreateKeys[n] = ulKey;
        if (r.m_ulUnknownKey != 0 && ulKey == r.m_ulUnknownKey) return nullptr;
        // Held by pointer, so models already handed out keep their address when the vector grows;
        // they live until Shutdown.
        m_models.push_back(std::make_unique<TestModel>());
        m_models.back()->m_ulCreate = n;
        if (n < AI_k_TestModuleMaxCreates) r.m_apCreated[n] = m_models.back().get();
        return m_models.back().get();
    }
    void Shutdown() override {
        ++g_stReport.m_ulShutdowns;
        m_models.clear();
    }
    void BeginFrame() override { ++g_stReport.m_ulBeginFrames; }

private:
    std::vector<std::unique_ptr<TestModel>> m_models;
};

TestRoot g_oRoot;

}  // namespace

extern "C" __attribute__((visibility("default"))) AI_cl_DLLRoot* AI_BootDLL(const AI_st_BootRecord* pstBoot) {
    // Counted and copied before the null answer is chosen, so a refused boot is reported as well.
    ++g_stReport.m_ulBoots;
    g_stReport.m_stLastBoot = *pstBoot;
    g_pEngine = reinterpret_cast<AI_cl_DLLEngineInterface*>(pstBoot->m_aulWords[AI_k_BootEngine]);
    return g_stReport.m_bBootReturnsNull ? nullptr : &g_oRoot;
}

extern "C" __attribute__((visibility("default"))) AITestModuleReport* AI_TestModuleReport() { return &g_stReport; }
