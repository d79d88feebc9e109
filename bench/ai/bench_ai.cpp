// Nanoseconds per interpreted node on a loop-heavy program, against the same
// loop compiled as C++ and the same loop run by Lua 5.4.
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/runtime/AI_Engine.h"
#include "ai/runtime/AI_Interpreter.h"
#include "bench/kit/RatioReporter.h"
#include "tools/ai_writers/AI_NodeWriter.h"

namespace {

constexpr int32_t kIterations = 10000;
constexpr uint8_t kS32 = 6;
constexpr int32_t kI = 0, kSum = 4;   // byte offsets of the two locals (4-byte words)
constexpr uint32_t kNodesPerIteration = 13;

// i = 0; sum = 0; while (i < n) { sum += i * 3; i += 1; } return
std::vector<uint32_t> LoopProgram(int32_t n) {
    AiNodeWriter w;
    w.Assign(1, kS32);
    w.Local(kS32, kI, true);
    w.Int(0);
    w.Assign(1, kS32);
    w.Local(kS32, kSum, true);
    w.Int(0);
    const size_t loop = w.Here();
    const size_t test = w.Node(0, 23, 0);   // jump if false
    w.Binary(15, kS32, kS32);
    w.Local(kS32, kI);
    w.Int(n);
    w.Assign(2, kS32);
    w.Local(kS32, kSum, true);
    w.Binary(3, kS32, kS32);
    w.Local(kS32, kI);
    w.Int(3);
    w.Assign(2, kS32);
    w.Local(kS32, kI, true);
    w.Int(1);
    const size_t back = w.Node(0, 24, 0);   // jump
    w.PatchJump(back, loop);
    w.PatchJump(test, w.Here());
    w.Node(0, 25, 0);                       // return: the run stops
    return w.Words();
}

// The engine record for the runs; one per program.
struct Interpreter {
    Interpreter() : code(LoopProgram(kIterations)) {
        e = AI_fn_pNewEngineRecord();
        AI_g_pstEngine = e;
    }
    ~Interpreter() {
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    int32_t Run() {
        e->m_pulFrameBase = e->m_pulStackBase;
        e->m_pulStackTop = e->m_pulStackBase + 2;
        e->m_pstProcedure = nullptr;
        e->m_pstFunction = nullptr;
        e->m_ucStop = 0;
        AI_fn_vBeginRun(e, code.data(), code.data() + code.size());
        AI_fn_pRunNodes(e, code.data());
        int32_t sum;
        std::memcpy(&sum, reinterpret_cast<const uint8_t*>(e->m_pulStackBase) + kSum, 4);
        return e->m_ucFault ? -1 : sum;
    }
    std::vector<uint32_t> code;
    AI_st_Engine* e = nullptr;
};

int32_t ExpectedSum() {
    int32_t s = 0;
    for (int32_t i = 0; i < kIterations; ++i) s += i * 3;
    return s;
}

void SetNodeCounter(benchmark::State& state) {
    state.counters["per_node"] = benchmark::Counter(double(state.iterations()) * kIterations * kNodesPerIteration,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Loop_Interpreter(benchmark::State& state) {
    Interpreter interpreter;
    if (interpreter.Run() != ExpectedSum()) {
        state.SkipWithError("the interpreted loop gives a wrong sum");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(interpreter.Run());
    SetNodeCounter(state);
}

void BM_Loop_Cpp(benchmark::State& state) {
    volatile int32_t limit = kIterations;
    for (auto _ : state) {
        int32_t sum = 0;
        const int32_t n = limit;
        for (int32_t i = 0; i < n; ++i) {
            sum += i * 3;
            benchmark::DoNotOptimize(sum);
        }
        benchmark::DoNotOptimize(sum);
    }
    SetNodeCounter(state);
}

void BM_Loop_Lua(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    const char* source =
        "return function(n) local i, sum = 0, 0 while i < n do sum = sum + i * 3 i = i + 1 end return sum end";
    if (luaL_dostring(L, source) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    auto run = [&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_pushinteger(L, kIterations);
        lua_call(L, 1, 1);
        const lua_Integer sum = lua_tointeger(L, -1);
        lua_pop(L, 1);
        return sum;
    };
    if (run() != ExpectedSum()) {
        state.SkipWithError("the Lua loop gives a wrong sum");
        lua_close(L);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(run());
    SetNodeCounter(state);
    lua_close(L);
}

BENCHMARK(BM_Loop_Interpreter);
BENCHMARK(BM_Loop_Cpp);
BENCHMARK(BM_Loop_Lua);

}  // namespace

int main(int argc, char** argv) {
    std::printf("loop of %d iterations, %u interpreted nodes each; per_node = time per interpreted node\n",
                kIterations, kNodesPerIteration);
    return RunBenchmarksWithRatios(argc, argv, {
        {"interpreted loop (the loop compiled as C++)", "BM_Loop_Interpreter", "BM_Loop_Cpp"},
        {"interpreted loop (the loop in Lua 5.4)", "BM_Loop_Interpreter", "BM_Loop_Lua"},
    });
}
