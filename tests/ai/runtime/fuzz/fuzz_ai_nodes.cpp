// The interpreter on any node program: the input's words are the program,
// run with its bounds checked; every run must end (stopped or at the end of
// the program) without touching memory outside the engine's.
#include <cstring>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Interpreter.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "engine/foundation/debug/DBG.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tests/ai/NativeListKit.h"

namespace {

// Natives that take plain words only: a program may pass any word.
const AI_st_NativePair kNatives[] = {
    {0x0A, AI_Function_DBG_NopA},
    {0x12, AI_Function_DBG_Zero12},
    {0x15, AI_Function_DBG_MinusOne15},
    {0x17, AI_Function_DBG_Identity},
};

AI_st_Engine* Engine() {
    static AI_st_Engine* engine = [] {
        DBG_fn_vSetErrorsQuiet(true);
        nativelist::Set(kNatives, sizeof(kNatives) / sizeof(kNatives[0]));
        AI_g_pstTempStringPool = AI_fn_pNewTempStringPool();
        return AI_fn_pNewEngineRecord();
    }();
    return engine;
}

std::vector<uint8_t> Bytes(const AiNodeWriter& w) {
    std::vector<uint8_t> bytes(w.Words().size() * 4);
    std::memcpy(bytes.data(), w.Words().data(), bytes.size());
    return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    AiNodeWriter a;
    a.Assign(1, AI_k_TypeS32);
    a.Local(AI_k_TypeS32, 8, true);
    a.Binary(3, AI_k_TypeS32, AI_k_TypeS32);
    a.Int(6);
    a.Int(7);
    seeds.push_back(Bytes(a));
    AiNodeWriter t;
    t.Assign(1, AI_k_TypeString);
    t.Local(AI_k_TypeString, 0, true);
    t.Binary(1, AI_k_TypeString, AI_k_TypeString);
    t.Text("abc");
    t.Text("def");
    t.Assign(2, AI_k_TypeString);
    t.Local(AI_k_TypeString, 0, true);
    t.Text("ghi");
    seeds.push_back(Bytes(t));
    AiNodeWriter n;
    n.NativeN(0x17, 1, 0x10, true);
    n.Float(2.5f);
    n.Assign(1, AI_k_TypeBool);
    n.Node(0, 21);
    n.Int(13);
    n.Local(AI_k_TypeBool, 0, true);
    n.Bool(true);
    n.Convert(AI_k_TypeVector, AI_k_TypeVector);
    n.Vector(1, 2, 3);
    seeds.push_back(Bytes(n));
    AiNodeWriter c;
    c.U16(2);
    c.Node(1, 29, 2);
    c.Node(0, 24, 2);
    c.Node(3, 29, 0);
    c.Node(0, 24, 1);
    const size_t every = c.Node(0, 27);
    c.U16(0);
    c.Int(1);
    c.PatchJump(every, c.Here());
    seeds.push_back(Bytes(c));
    // Other objects: the world's object, an access through the object in
    // local 0 with a model key, a call on it with reference arguments.
    AiNodeWriter o;
    o.Node(0, 11);
    o.Node2(0, 22, 3, 0);
    o.Word(0x5A0001);
    o.Local(12, 0);
    o.Node(AI_k_TypeS32, 3, 4);
    o.Node2(0x08 | 0x20 | 0x40 | 1, 16, 0, 1 << 4);
    o.Word(AI_k_TypeS32);
    o.Local(12, 0);
    o.Word(0x5A0001);
    o.Local(AI_k_TypeS32, 8, true);
    o.Int(3);
    seeds.push_back(Bytes(o));
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AI_st_Engine* e = Engine();
    std::vector<uint32_t> code(size / 4);
    if (code.empty()) return 0;
    std::memcpy(code.data(), data, code.size() * 4);
    std::memset(e->m_pulStackBase, 0, AI_k_ValueStackWords * sizeof(AI_Word));
    e->m_pulFrameBase = e->m_pulStackBase;
    e->m_pulStackTop = e->m_pulStackBase + 16;
    e->m_ucStop = 0;
    e->m_ucIndexed = 0;
    e->m_ucBlockCount = 0;
    const uint32_t* begin = code.data();
    const uint32_t* end = begin + code.size();
    AI_fn_vBeginRun(e, begin, end);
    e->m_ulNodeBudget = 20000;
    const uint32_t* node = begin;
    while (!e->m_ucStop && node != end) node = AI_fn_pEvaluateStatement(e, node);
    AI_fn_vResetTempStringPool();
    return 0;
}
