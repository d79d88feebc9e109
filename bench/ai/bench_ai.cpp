// Nanoseconds per interpreted node on three loop-heavy programs (arithmetic
// and comparisons, native calls, vector math), each against the same loop
// compiled as C++ and the same loop run by Lua 5.4; a message sent to
// 100 receivers and an event posted and consumed, against the same fan-out
// through a vector of std::function handlers and a std::deque queue.
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_RuntimeObjects.h"
#include "bench/kit/RatioReporter.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tools/ai_writers/AI_Writers.h"

namespace {

// Every program and its peers run this many iterations. The sums checked below stay within int32_t
// at this size: the largest is 3 * 49,995,000 = 149,985,000.
constexpr int32_t kIterations = 10000;
constexpr uint8_t kS32 = 6;
// The default frame of two words holds just these two. Run() reads its result at kSum, so a
// program whose result is to come back from Run() must keep it at this offset.
constexpr int32_t kI = 0, kSum = 4;   // byte offsets of the two locals (4-byte words)
// SetNodeCounter uses this one count for all three programs. Each loop body is written with five
// writer calls, so a body that gains or loses a node makes the per-node figure wrong unless this
// changes with it.
constexpr uint32_t kNodesPerIteration = 13;

// sum = 0
void ZeroSum(AiNodeWriter& w) {
    // Nodes go out in prefix order: the assignment, then the local it writes, then the value. The
    // local carries true when it is the target and leaves it out when it is read.
    w.Assign(1, kS32);
    w.Local(kS32, kSum, true);
    w.Int(0);
}

// i = 0; sum = 0; while (i < n) { sum += i * 3; i += 1; } return
std::vector<uint32_t> LoopProgram(int32_t n) {
    AiNodeWriter w;
    w.CountedLoop(
        kI, n,
        ZeroSum,
        [](AiNodeWriter& b) {
            // Operator 2 adds to the target where ZeroSum's operator 1 replaces it, so sum appears
            // once here, as the target, and is not read again on the right-hand side.
            b.Assign(2, kS32);
            b.Local(kS32, kSum, true);
            // Operator 3 multiplies, and the two nodes after it are its operands, i and the
            // constant 3.
            b.Binary(3, kS32, kS32);
            b.Local(kS32, kI);
            b.Int(3);
        });
    return w.Words();
}

// The native the native-call loop calls: the sum of its two integer arguments.
constexpr uint16_t kAddNative = 0x100;
// Reads its arguments by position, in the order in which the program writes them after the call
// node. It has to stay a plain function, since its address goes into the engine's native table.
AI_Word BenchAddNative(const AI_Word* args) { return args[0] + args[1]; }

// i = 0; sum = 0; while (i < n) { sum = add(sum, i); i += 1; } return
std::vector<uint32_t> NativeLoopProgram(int32_t n) {
    AiNodeWriter w;
    w.CountedLoop(
        kI, n,
        ZeroSum,
        [](AiNodeWriter& b) {
            b.Assign(1, kS32);
            b.Local(kS32, kSum, true);
            // The 2 is the argument count, so the next two nodes, sum and i, become args[0] and
            // args[1] of BenchAddNative.
            b.NativeN(kAddNative, 2, 0x60, true);
            b.Local(kS32, kSum);
            b.Local(kS32, kI);
        });
    return w.Words();
}

// i = 0; v = (0, 0, 0); d = (1, 2, 3); while (i < n) { v += d * 0.5; i += 1; } return
constexpr uint8_t kFloat = 8, kVector = 9;
// i takes bytes 0 to 3, v bytes 4 to 15 and d bytes 16 to 27. That makes 28 bytes, the 7 words
// which BM_VectorLoop_Interpreter passes as the frame size.
constexpr int32_t kV = 4, kD = 16;   // byte offsets of the two vector locals
std::vector<uint32_t> VectorLoopProgram(int32_t n) {
    AiNodeWriter w;
    w.CountedLoop(
        kI, n,
        [](AiNodeWriter& b) {
            b.Assign(1, kVector, kVector);
            b.Local(kVector, kV, true);
            b.VectorZero();
            b.Assign(1, kVector, kVector);
            b.Local(kVector, kD, true);
            b.Vector(1, 2, 3);
        },
        [](AiNodeWriter& b) {
            b.Assign(2, kVector, kVector);
            b.Local(kVector, kV, true);
            // The two operand types differ here: a vector on the left and a float on the right,
            // matching the two nodes that follow.
            b.Binary(3, kVector, kFloat);
            b.Local(kVector, kD);
            b.Float(0.5f);
        });
    return w.Words();
}

// The engine record for the runs; one per program, with its frame size.
struct Interpreter {
    // The default frame of 2 words fits the integer loops, with i and sum. A program with more
    // locals must pass its own size, or its locals would reach past the stack top that Run() sets.
    explicit Interpreter(std::vector<uint32_t> program = LoopProgram(kIterations), uint32_t frame = 2)
        : code(std::move(program)), frameWords(frame) {
        e = AI_fn_pNewEngineRecord();
        // The program names its native only by this index, so the slot has to be filled before the
        // first Run().
        e->m_apfnNatives[kAddNative] = BenchAddNative;
        // The engine is published through a global that the destructor sets to null instead of
        // restoring. Two Interpreters must therefore not be alive at once.
        AI_g_pstEngine = e;
    }
    ~Interpreter() {
        AI_fn_vDeleteEngineRecord(e);
        AI_g_pstEngine = nullptr;
    }
    // Puts the frame, the stack top and the stop state back before each run, so that repeated
    // calls do the same work. The locals are not cleared here; the program zeroes them itself. A
    // fault gives -1, which no expected sum equals. For the vector program the word read at kSum
    // is the bit pattern of v.x, so its caller looks at m_ucFault and LocalAt instead.
    int32_t Run() {
        e->m_pulFrameBase = e->m_pulStackBase;
        // The locals lie below the top, in the first frameWords words from the base.
        e->m_pulStackTop = e->m_pulStackBase + frameWords;
        e->m_pstProcedure = nullptr;
        e->m_pstFunction = nullptr;
        e->m_ucStop = 0;
        AI_fn_vBeginRun(e, code.data(), code.data() + code.size());
        AI_fn_pRunNodes(e, code.data());
        int32_t sum;
        // Copied byte by byte because the stack is made of words, and reading them through a
        // pointer of another type would break the aliasing rules.
        std::memcpy(&sum, reinterpret_cast<const uint8_t*>(e->m_pulStackBase) + kSum, 4);
        return e->m_ucFault ? -1 : sum;
    }
    // The local at a byte offset of the frame after a run.
    template <class T> T LocalAt(int32_t offset) const {
        T v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(e->m_pulStackBase) + offset, sizeof v);
        return v;
    }
    std::vector<uint32_t> code;
    uint32_t frameWords;
    AI_st_Engine* e = nullptr;
};

// Computed with the same int32_t steps as the interpreted loop and compared before timing, so a
// broken interpreter is reported as an error and not as a speed.
int32_t ExpectedSum() {
    int32_t s = 0;
    for (int32_t i = 0; i < kIterations; ++i) s += i * 3;
    return s;
}

// A rate that is then inverted gives seconds per node. One pass of the timing loop counts 10,000 *
// 13 = 130,000 nodes, so a pass of 1.3 ms shows as 10 ns. The C++ and Lua peers use the same
// count, which keeps the ratio of two figures equal to the ratio of their run times. Call it after
// the timing loop, when state.iterations() holds the final count.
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
    // Volatile hides the trip count from the compiler, which could otherwise work out the sum
    // while compiling.
    volatile int32_t limit = kIterations;
    for (auto _ : state) {
        int32_t sum = 0;
        const int32_t n = limit;
        for (int32_t i = 0; i < n; ++i) {
            sum += i * 3;
            // Forces sum to exist after each step. Without it the loop could be replaced by a
            // closed formula or by vector instructions, and there would be no iterations left to
            // compare.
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
        // The message text belongs to the Lua state, so it is handed over before lua_close frees
        // it.
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    // The chunk returns the loop function. luaL_ref pops it into the registry, so compiling stays
    // out of the timed part and run() only fetches the function by its reference.
    const int function = luaL_ref(L, LUA_REGISTRYINDEX);
    auto run = [&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_pushinteger(L, kIterations);
        lua_call(L, 1, 1);
        const lua_Integer sum = lua_tointeger(L, -1);
        // Leaves the stack as it was before the call. Otherwise each timed run would add one value
        // to it.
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

// ---- Native calls ----------------------------------------------------------------

int32_t ExpectedNativeSum() {
    // The sum of 0 to 9,999 is 49,995,000.
    int32_t s = 0;
    for (int32_t i = 0; i < kIterations; ++i) s += i;
    return s;
}

void BM_NativeLoop_Interpreter(benchmark::State& state) {
    Interpreter interpreter(NativeLoopProgram(kIterations));
    if (interpreter.Run() != ExpectedNativeSum()) {
        state.SkipWithError("the interpreted native-call loop gives a wrong sum");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(interpreter.Run());
    SetNodeCounter(state);
}

// Kept out of line so that the peer pays for a real call on each iteration, as the interpreter and
// Lua do.
[[gnu::noinline]] int32_t BenchAddCpp(int32_t a, int32_t b) { return a + b; }

void BM_NativeLoop_Cpp(benchmark::State& state) {
    volatile int32_t limit = kIterations;
    int32_t (*volatile add)(int32_t, int32_t) = BenchAddCpp;   // a call the compiler cannot fold
    for (auto _ : state) {
        int32_t sum = 0;
        const int32_t n = limit;
        // The volatile pointer is read once per pass, so the inner loop pays for the indirect call
        // but not for reloading the pointer.
        auto* const f = add;
        for (int32_t i = 0; i < n; ++i) sum = f(sum, i);
        benchmark::DoNotOptimize(sum);
    }
    SetNodeCounter(state);
}

// Follows Lua's calling convention: the arguments are at stack positions 1 and 2, and the return
// value is the number of results pushed.
int BenchAddLua(lua_State* L) {
    lua_pushinteger(L, lua_tointeger(L, 1) + lua_tointeger(L, 2));
    return 1;
}

// A Lua function of source "return function(n) ... end" called with n; the
// result checked against the expected value, then timed.
template <class Check>
void RunLuaLoop(benchmark::State& state, const char* source, Check check) {
    lua_State* L = luaL_newstate();
    // The global must exist before the source runs, because the native-call chunk copies add into
    // a local as soon as it is executed.
    lua_pushcfunction(L, BenchAddLua);
    lua_setglobal(L, "add");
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
        // Read as lua_Number so that one helper serves both the integer sum and the float vector
        // sum. A double holds 49,995,000 exactly, so the checks can compare with ==.
        const lua_Number result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    };
    if (!check(run())) {
        state.SkipWithError("the Lua loop gives a wrong result");
        lua_close(L);
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(run());
    SetNodeCounter(state);
    lua_close(L);
}

void BM_NativeLoop_Lua(benchmark::State& state) {
    // The chunk's local add becomes an upvalue of the loop function, which saves a lookup in the
    // globals table on each iteration.
    RunLuaLoop(state,
               "local add = add return function(n) local i, sum = 0, 0 while i < n do sum = add(sum, i) i = i + 1 end "
               "return sum end",
               [](lua_Number r) { return r == ExpectedNativeSum(); });
}

// ---- Vector math -------------------------------------------------------------------
// Lua has no vector type: its loop keeps the three components in locals, the
// fastest form a Lua program can take.

void BM_VectorLoop_Interpreter(benchmark::State& state) {
    Interpreter interpreter(VectorLoopProgram(kIterations), 7);
    interpreter.Run();
    // Each iteration adds (0.5, 1, 1.5), so 10,000 of them give (5000, 10000, 15000). Every
    // partial sum is a multiple of 0.5 and small enough for a float to hold exactly, which is why
    // the exact comparison works.
    if (interpreter.e->m_ucFault || interpreter.LocalAt<float>(kV) != 5000.0f ||
        interpreter.LocalAt<float>(kV + 4) != 10000.0f || interpreter.LocalAt<float>(kV + 8) != 15000.0f) {
        state.SkipWithError("the interpreted vector loop gives a wrong vector");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(interpreter.Run());
    SetNodeCounter(state);
}

void BM_VectorLoop_Cpp(benchmark::State& state) {
    struct V {
        float x, y, z;
    };
    volatile int32_t limit = kIterations;
    for (auto _ : state) {
        V v{0, 0, 0};
        const V d{1, 2, 3};
        const int32_t n = limit;
        for (int32_t i = 0; i < n; ++i) {
            v = {v.x + d.x * 0.5f, v.y + d.y * 0.5f, v.z + d.z * 0.5f};
            // Makes all three components current after each step, so the additions cannot be
            // merged across iterations.
            benchmark::DoNotOptimize(v);
        }
        benchmark::DoNotOptimize(v);
    }
    SetNodeCounter(state);
}

void BM_VectorLoop_Lua(benchmark::State& state) {
    // The function returns one number, so the check takes the three components together: 5000 +
    // 10000 + 15000 = 30000.
    RunLuaLoop(state,
               "return function(n) local i, vx, vy, vz, dx, dy, dz = 0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0 "
               "while i < n do vx = vx + dx * 0.5 vy = vy + dy * 0.5 vz = vz + dz * 0.5 i = i + 1 end "
               "return vx + vy + vz end",
               [](lua_Number r) { return r == 30000.0; });
}

BENCHMARK(BM_Loop_Interpreter);
BENCHMARK(BM_Loop_Cpp);
BENCHMARK(BM_Loop_Lua);
BENCHMARK(BM_NativeLoop_Interpreter);
BENCHMARK(BM_NativeLoop_Cpp);
BENCHMARK(BM_NativeLoop_Lua);
BENCHMARK(BM_VectorLoop_Interpreter);
BENCHMARK(BM_VectorLoop_Cpp);
BENCHMARK(BM_VectorLoop_Lua);

// ---- Messages and events ------------------------------------------------------------

constexpr uint32_t kReceivers = 100;
constexpr uint32_t kMessage = 3;

// The AI runtime started, with 100 objects whose instances run a model whose
// procedure 0 returns at once, each registered as a receiver of kMessage.
struct Talkers {
    // The order matters: the scratch area, the loader context and the AI runtime come up first,
    // then the model is read, then the message is defined, and only then are receivers registered
    // for it.
    Talkers() {
        BAS_fn_vInitScratchArea();
        LOA_fn_vCreateContext();
        AI_fn_vInit();
        AiNodeWriter w;
        w.Node(0, 25, 0);   // return
        aiwrite::Model m;
        m.procedures = {aiwrite::procedure(0, 0, w.Words())};
        const aiwrite::Record r = aiwrite::writeModel(m);
        ByteReader data(r.body.data(), r.body.size());
        // The keys are 32-bit words while the reader counts bytes, hence the factor of 4.
        ByteReader kr(r.keys.data(), r.keys.size() * 4);
        AI_st_KeyCursor keys{&kr};
        model = AI_fn_pReadModel(data, keys);
        AI_fn_vDeclareMessage(kMessage);
        AI_fn_vBeginMessageDefinition(kMessage);
        AI_fn_vAddMessageArgType(1);
        AI_fn_vEndMessageDefinition();
        // The objects are held by pointer, so the addresses given to AI_fn_lRegisterReceiver stay
        // the same wherever the vector keeps its elements.
        objects.resize(kReceivers);
        for (auto& o : objects) {
            o = std::make_unique<OBJ_cl_GameObject>();
            std::memset(static_cast<void*>(o.get()), 0, sizeof(OBJ_cl_GameObject));
            o->m_ulIdentity = OBJ_k_Id_AIInstance;
            AI_st_Instance* a = AI_fn_pNewInstance(1);
            AI_fn_ucAddModel(a, model, true);
            a->m_uwUsedTracks = a->m_uwRunningTracks = 1;
            a->m_pstTracks[0].m_ucModel = 0;
            AI_fn_vResetTracks(a);
            // The object holds only a raw pointer to its instance, so the destructor has to delete
            // the instances itself.
            o->m_pstAIInstance = a;
            AI_fn_lRegisterReceiver(kMessage, o.get(), model, 0);
        }
    }
    ~Talkers() {
        for (auto& o : objects) AI_fn_vDeleteInstance(o->m_pstAIInstance);
        AI_fn_vClose();
        // Takes models from the end of the table. The counts are set as if one reference were left
        // and nothing else were tied to the model, so that a single release is enough. The loop
        // ends only because a release lowers AI_g_ulModelCount.
        while (AI_g_ulModelCount) {
            AI_st_Model* m = AI_g_apstModels[AI_g_ulModelCount - 1];
            m->m_uwReferenceCount = 1;
            m->m_uwLinkCount = 0;
            m->m_uwDerivedState = 0;
            AI_fn_vReleaseModel(m);
        }
        LOA_fn_vDestroyContext();
    }
    AI_st_Model* model = nullptr;
    std::vector<std::unique_ptr<OBJ_cl_GameObject>> objects;
};

void BM_Message_Send100(benchmark::State& state) {
    Talkers talkers;
    // An untimed send first shows that all 100 registrations took effect; a send reaching fewer
    // receivers would look faster than it is.
    if (AI_fn_lSendMessage(kMessage, nullptr, false) != int32_t(kReceivers)) {
        state.SkipWithError("the message does not reach its 100 receivers");
        return;
    }
    uint32_t value = 0;
    for (auto _ : state) {
        // The argument changes on each send, as the peer's value does, so both sides include the
        // cost of writing it.
        AI_fn_pMessageArgSlot(kMessage, 1)->m_ulValue = ++value;
        benchmark::DoNotOptimize(AI_fn_lSendMessage(kMessage, nullptr, false));
    }
}

void BM_Message_Send100_StdFunction(benchmark::State& state) {
    std::vector<uint32_t> seen(kReceivers);
    std::vector<std::function<void(uint32_t)>> handlers;
    // Each handler writes its own element, so no store replaces another and all 100 calls have an
    // effect to keep.
    for (uint32_t i = 0; i < kReceivers; ++i) handlers.push_back([&seen, i](uint32_t v) { seen[i] = v; });
    uint32_t value = 0;
    for (auto _ : state) {
        ++value;
        for (auto& handler : handlers) handler(value);
        benchmark::DoNotOptimize(seen.data());
    }
}

void BM_Event_PostConsume(benchmark::State& state) {
    Talkers talkers;
    AI_st_Instance* receiver = talkers.objects[0]->m_pstAIInstance;
    // The argument word is pushed before the event is posted. Reading it back works the other way
    // round: the event is opened first, then its word is read.
    AI_fn_vPushEventWord(0x5150);
    AI_fn_vPostEvent(&receiver, 1, nullptr, 7, 0);
    // The word is read only when the opened event has the posted key, 7, since || stops at the
    // first failure.
    if (AI_fn_uwOpenQueuedEvent(receiver, 0, 0x7FFF) != 7 || *AI_fn_pReadEventWord() != 0x5150) {
        state.SkipWithError("the event does not come back");
        return;
    }
    AI_Word word = 0;
    for (auto _ : state) {
        AI_fn_vPushEventWord(++word);
        AI_fn_vPostEvent(&receiver, 1, nullptr, 7, 0);
        benchmark::DoNotOptimize(AI_fn_uwOpenQueuedEvent(receiver, 0, 0x7FFF));
        benchmark::DoNotOptimize(*AI_fn_pReadEventWord());
    }
}

void BM_Event_PostConsume_Deque(benchmark::State& state) {
    struct Event {
        const void* receiver;
        uint16_t key;
        uint32_t word;
    };
    std::deque<Event> queue;
    const int receiver = 0;
    uint32_t word = 0;
    for (auto _ : state) {
        queue.push_back({&receiver, 7, ++word});
        // Copied out before pop_front, which destroys the element. One push and one pop per step
        // keep the queue from growing.
        const Event e = queue.front();
        queue.pop_front();
        benchmark::DoNotOptimize(e.key);
        benchmark::DoNotOptimize(e.word);
    }
}

BENCHMARK(BM_Message_Send100);
BENCHMARK(BM_Message_Send100_StdFunction);
BENCHMARK(BM_Event_PostConsume);
BENCHMARK(BM_Event_PostConsume_Deque);

}  // namespace

int main(int argc, char** argv) {
    std::printf("loops of %d iterations, %u interpreted nodes each; per_node = time per interpreted node\n",
                kIterations, kNodesPerIteration);
    // Each row gives a label, the benchmark measured and its peer. The names are strings, so
    // renaming a benchmark function means changing its rows here too.
    return RunBenchmarksWithRatios(argc, argv, {
        {"arithmetic loop (C++)", "BM_Loop_Interpreter", "BM_Loop_Cpp"},
        {"arithmetic loop (Lua 5.4)", "BM_Loop_Interpreter", "BM_Loop_Lua"},
        {"native call loop (C++)", "BM_NativeLoop_Interpreter", "BM_NativeLoop_Cpp"},
        {"native call loop (Lua 5.4)", "BM_NativeLoop_Interpreter", "BM_NativeLoop_Lua"},
        {"vector math loop (C++)", "BM_VectorLoop_Interpreter", "BM_VectorLoop_Cpp"},
        {"vector math loop (Lua 5.4)", "BM_VectorLoop_Interpreter", "BM_VectorLoop_Lua"},
        {"message to 100 receivers (std::function handlers)", "BM_Message_Send100", "BM_Message_Send100_StdFunction"},
        {"event post and consume (std::deque)", "BM_Event_PostConsume", "BM_Event_PostConsume_Deque"},
    });
}
