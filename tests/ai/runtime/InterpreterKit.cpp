/*
 * Gives each test a new engine record and string pool, runs a written node program one statement
 * at a time on that engine, and hands back the words left on its value stack.
 */
#include "tests/ai/runtime/InterpreterKit.h"

#include <cstring>

#include "ai/runtime/detail/AI_Objects.h"
#include "tests/ai/NativeListKit.h"

namespace interpreterkit {

void AiEngineTest::SetUp() {
    AI_g_bDLLLoaded = 0;
    AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
    e = AI_fn_pNewEngineRecord();
    AI_g_pstEngine = e;
}

void AiEngineTest::TearDown() {
    AI_fn_vDeleteEngineRecord(e);
    AI_g_pstEngine = nullptr;
    AI_fn_vFreeTempStringPool();
    nativelist::Set(nullptr, 0);
    AI_g_stObjectServices = AI_k_stDefaultObjectServices;
}

std::vector<AI_Word> AiEngineTest::Run(const AiNodeWriter& w, uint32_t localWords) {
    const std::vector<uint32_t>& code = w.Words();
    e->m_pulFrameBase = e->m_pulStackBase;
    e->m_pulStackTop = e->m_pulStackBase + localWords;
    e->m_ucStop = 0;
    const uint32_t* begin = code.data();
    const uint32_t* end = code.data() + code.size();
    AI_fn_vBeginRun(e, begin, end);
    const uint32_t* node = begin;
    while (!e->m_ucStop && node != end) node = AI_fn_pEvaluateStatement(e, node);
    stoppedOnFault = e->m_ucFault != 0;
    // A program that pops into its own frame leaves the top below the frame's end. The range would
    // then run backwards, so the result is empty.
    if (e->m_pulStackTop < e->m_pulStackBase + localWords) return {};
    return std::vector<AI_Word>(e->m_pulStackBase + localWords, e->m_pulStackTop);
}

}  // namespace interpreterkit
