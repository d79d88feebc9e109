// Four core natives, each called 10,000 times by an interpreted loop against
// a C++ loop making the same calls through the native table: an array's
// element read, a game-state integer read, the current object's position,
// and an integer turned into a string whose length is then taken. The
// interpreted loop's extra cost is the call node and its argument nodes.
#include <cstring>
#include <vector>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "bench/kit/RatioReporter.h"
#include "tools/ai_writers/AI_Writers.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr int32_t kIterations = 10000;
constexpr uint8_t kS32 = 6, kVector = 9;
constexpr uint8_t kWordResult = 0x10, kVectorResult = 0x70;
constexpr int32_t kI = 0, kR = 4;   // byte offsets of the loop counter and the result local
constexpr uint32_t kFrameWords = 4;

constexpr uint16_t kArrCreate = 0x6D6, kArrSetAt = 0x6DC, kArrGetAt = 0x6E2;
constexpr uint16_t kSavSetInt = 0xB23, kSavGetInt = 0x606;
constexpr uint16_t kObjGetPosition = 0x102;
constexpr uint16_t kStrIntToString = 0x4BA, kStrLength = 0x4C8;
constexpr uint32_t kStateId = 5;

// The bare runtime the natives run on, opened once for the program.
struct Runtime {
    Runtime() {
        ainatives::OpenBareRuntime();
        e = AI_g_pstEngine;
    }
    ~Runtime() { ainatives::CloseBareRuntime(); }
    bool Has(uint16_t id) const { return e->m_apfnNatives[id] != nullptr; }
    AI_Word Call(uint16_t id, std::initializer_list<AI_Word> words) {
        AI_Word args[AI_k_NativeMaxWords] = {};
        size_t k = 0;
        for (AI_Word w : words) args[k++] = w;
        const AI_Word r = e->m_apfnNatives[id](args);
        e->m_pulStackTop = e->m_pulStackBase;
        return r;
    }
    AI_st_Engine* e = nullptr;
};

Runtime& TheRuntime() {
    static Runtime runtime;
    return runtime;
}

// An array of one 32-bit element (7), made through the array natives.
AI_Word TheArray() {
    static const AI_Word handle = [] {
        Runtime& rt = TheRuntime();
        const AI_Word h = rt.Call(kArrCreate, {0, 6, 1});
        rt.Call(kArrSetAt, {h, 0, 7});
        return h;
    }();
    return handle;
}

// i = 0; while (i < n) { <body>; i += 1; } return
template <class Body>
std::vector<uint32_t> LoopProgram(Body body) {
    AiNodeWriter w;
    w.CountedLoop(kI, kIterations, [](AiNodeWriter&) {}, body);
    return w.Words();
}

// Runs the program on the runtime; false when it faulted or left words behind.
bool Run(const std::vector<uint32_t>& code) {
    AI_st_Engine* e = TheRuntime().e;
    e->m_pulFrameBase = e->m_pulStackBase;
    e->m_pulStackTop = e->m_pulStackBase + kFrameWords;
    e->m_pstProcedure = nullptr;
    e->m_pstFunction = nullptr;
    e->m_ucStop = 0;
    e->m_pstCurrentObject = e->m_pstOwnerObject = ainatives::BareObject();
    AI_fn_vBeginRun(e, code.data(), code.data() + code.size());
    AI_fn_pRunNodes(e, code.data());
    return !e->m_ucFault && e->m_pulStackTop == e->m_pulStackBase + kFrameWords;
}

int32_t LocalR() {
    int32_t r;
    std::memcpy(&r, reinterpret_cast<const uint8_t*>(TheRuntime().e->m_pulStackBase) + kR, 4);
    return r;
}

// The interpreted loop timed, after one checked run.
void TimeInterpreted(benchmark::State& state, std::initializer_list<uint16_t> ids, const std::vector<uint32_t>& code,
                     int32_t expected) {
    for (uint16_t id : ids)
        if (!TheRuntime().Has(id)) {
            state.SkipWithError("a native of the loop is not in the table");
            return;
        }
    if (!Run(code) || LocalR() != expected) {
        state.SkipWithError("the interpreted loop gives a wrong result");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Run(code));
}

// r = <native>(words...)
std::vector<uint32_t> AssignCall(uint16_t id, std::vector<AI_Word> words) {
    return LoopProgram([&](AiNodeWriter& w) {
        w.Assign(1, kS32);
        w.Local(kS32, kR, true);
        w.NativeN(id, uint8_t(words.size()), kWordResult, true);
        for (AI_Word word : words) w.UInt(word);
    });
}

void BM_Natives_ArrGetAt_Interpreter(benchmark::State& state) {
    if (!TheRuntime().Has(kArrCreate) || !TheRuntime().Has(kArrSetAt)) {
        state.SkipWithError("the array natives are not in the table");
        return;
    }
    TimeInterpreted(state, {kArrGetAt}, AssignCall(kArrGetAt, {TheArray(), 0}), 7);
}

void BM_Natives_ArrGetAt_Cpp(benchmark::State& state) {
    Runtime& rt = TheRuntime();
    if (!rt.Has(kArrCreate) || !rt.Has(kArrSetAt) || !rt.Has(kArrGetAt)) {
        state.SkipWithError("the array natives are not in the table");
        return;
    }
    const AI_Word h = TheArray();
    for (auto _ : state)
        for (int32_t i = 0; i < kIterations; ++i) benchmark::DoNotOptimize(rt.Call(kArrGetAt, {h, 0}));
}

void BM_Natives_SavGetInt_Interpreter(benchmark::State& state) {
    if (!TheRuntime().Has(kSavSetInt)) {
        state.SkipWithError("the game-state natives are not in the table");
        return;
    }
    TheRuntime().Call(kSavSetInt, {kStateId, 9});
    TimeInterpreted(state, {kSavGetInt}, AssignCall(kSavGetInt, {kStateId}), 9);
}

void BM_Natives_SavGetInt_Cpp(benchmark::State& state) {
    Runtime& rt = TheRuntime();
    if (!rt.Has(kSavSetInt) || !rt.Has(kSavGetInt)) {
        state.SkipWithError("the game-state natives are not in the table");
        return;
    }
    rt.Call(kSavSetInt, {kStateId, 9});
    for (auto _ : state)
        for (int32_t i = 0; i < kIterations; ++i) benchmark::DoNotOptimize(rt.Call(kSavGetInt, {kStateId}));
}

void BM_Natives_ObjGetPosition_Interpreter(benchmark::State& state) {
    // v = OBJ_GetPosition(), the vector local over the result word's place.
    const std::vector<uint32_t> code = LoopProgram([](AiNodeWriter& w) {
        w.Assign(1, kVector, kVector);
        w.Local(kVector, kR, true);
        w.NativeN(kObjGetPosition, 0, kVectorResult, true);
    });
    TimeInterpreted(state, {kObjGetPosition}, code, 0);
}

void BM_Natives_ObjGetPosition_Cpp(benchmark::State& state) {
    Runtime& rt = TheRuntime();
    float result[3];
    const AI_Word buffer = AI_fn_ulPointerWord(result);
    for (auto _ : state)
        for (int32_t i = 0; i < kIterations; ++i) benchmark::DoNotOptimize(rt.Call(kObjGetPosition, {buffer}));
}

void BM_Natives_StrIntToStringLength_Interpreter(benchmark::State& state) {
    // r = STR_Length(STR_IntToString(12345, 0))
    const std::vector<uint32_t> code = LoopProgram([](AiNodeWriter& w) {
        w.Assign(1, kS32);
        w.Local(kS32, kR, true);
        w.NativeN(kStrLength, 1, kWordResult, true);
        w.NativeN(kStrIntToString, 2, kWordResult, true);
        w.Int(12345);
        w.Int(0);
    });
    TimeInterpreted(state, {kStrIntToString, kStrLength}, code, 5);
}

void BM_Natives_StrIntToStringLength_Cpp(benchmark::State& state) {
    Runtime& rt = TheRuntime();
    if (!rt.Has(kStrIntToString) || !rt.Has(kStrLength)) {
        state.SkipWithError("the string natives are not in the table");
        return;
    }
    for (auto _ : state)
        for (int32_t i = 0; i < kIterations; ++i)
            benchmark::DoNotOptimize(rt.Call(kStrLength, {rt.Call(kStrIntToString, {12345, 0})}));
}

BENCHMARK(BM_Natives_ArrGetAt_Interpreter);
BENCHMARK(BM_Natives_ArrGetAt_Cpp);
BENCHMARK(BM_Natives_SavGetInt_Interpreter);
BENCHMARK(BM_Natives_SavGetInt_Cpp);
BENCHMARK(BM_Natives_ObjGetPosition_Interpreter);
BENCHMARK(BM_Natives_ObjGetPosition_Cpp);
BENCHMARK(BM_Natives_StrIntToStringLength_Interpreter);
BENCHMARK(BM_Natives_StrIntToStringLength_Cpp);

}  // namespace

int main(int argc, char** argv) {
    // Goals: the string pair within 2x (its own work dominates), the others
    // within 30x (the call node costs about 25 ns).
    return RunBenchmarksWithRatios(argc, argv, {
        {"ARR_GetAt", "BM_Natives_ArrGetAt_Interpreter", "BM_Natives_ArrGetAt_Cpp"},
        {"SAV_GetInt", "BM_Natives_SavGetInt_Interpreter", "BM_Natives_SavGetInt_Cpp"},
        {"OBJ_GetPosition", "BM_Natives_ObjGetPosition_Interpreter", "BM_Natives_ObjGetPosition_Cpp"},
        {"STR_IntToString+STR_Length", "BM_Natives_StrIntToStringLength_Interpreter",
         "BM_Natives_StrIntToStringLength_Cpp"},
    });
}
