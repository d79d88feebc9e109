#pragma once
// The tests' own AI module, built against the module boundary: a root that
// makes one model object per key it is asked for, and model objects whose
// procedures move their object and call the engine's callback object. The
// module counts what the engine asks of it in a report that tests read
// through its export AI_TestModuleReport (and set up before a boot).
#include <cstdint>

#include "platform/aimodule/aimodule.h"

constexpr uint32_t AI_k_TestModuleMaxCreates = 64;

// The procedures of every model of the test module:
// 0 moves the owner object one unit along x and counts in the instance block;
// 1 does what 0 does, then waits: the owner track gets wait slot 5 for 2
//   frames through SetTrackWait;
// 2 changes the owner track's procedure to 0 through ChangeProcedure.
// Every run counts itself, and leaves the state it was given plus one (mod 8).
constexpr uint8_t AI_k_TestProcWalk = 0;
constexpr uint8_t AI_k_TestProcWalkThenWait = 1;
constexpr uint8_t AI_k_TestProcChange = 2;

struct AITestModuleReport {
    // Set by the test.
    uint8_t m_bBootReturnsNull;      // AI_BootDLL answers null
    uint32_t m_ulUnknownKey;         // CreateModel answers null for this key (0: every key is known)
    // What the module saw.
    AI_st_BootRecord m_stLastBoot;
    uint32_t m_ulBoots;
    uint32_t m_ulShutdowns;
    uint32_t m_ulBeginFrames;
    uint32_t m_ulRuns;
    uint32_t m_ulLeaveRuns;
    uint32_t m_ulBinds;
    uint32_t m_ulCreates;            // CreateModel calls, in order below
    uint32_t m_aulCreateKeys[AI_k_TestModuleMaxCreates];
    AI_cl_DLLModel* m_apCreated[AI_k_TestModuleMaxCreates];
    AI_st_Model* m_apstBound[AI_k_TestModuleMaxCreates];       // Bind's model, by create
    uint8_t* m_apucBoundGlobals[AI_k_TestModuleMaxCreates];    // Bind's block, by create
    uint8_t m_ucLastProcedure;
    uint8_t m_ucLastEntry;
    uint8_t m_bLastFresh;
    int32_t m_lLastState;            // the state the last run was given
    OBJ_cl_GameObject* m_pstLastOwner;
};

// The report's export, with C linkage.
using AI_tdpfnTestModuleReport = AITestModuleReport* (*)();
extern "C" AITestModuleReport* AI_TestModuleReport();
constexpr const char* AI_k_TestModuleReportName = "AI_TestModuleReport";
