// The statements of tight loops run from decoded copies kept beside the
// program. Each case here runs a statement both as a statement (decoded) and
// nested in an expression node (always the full evaluation) from the same
// frame and compares everything a program can see: the frame, the words left
// on the stack, the fault and its message. Other cases change a program in
// place between runs, reach a statement again after another took its cache
// entry, and run the fault checks on statements that were already decoded.
// Programs run both statement by statement and as a whole (where decoded
// statements run in stretches); whole programs end with a return node.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/ai/runtime/InterpreterKit.h"
#include "tests/kit/Kit.h"

using interpreterkit::AiEngineTest;

namespace {

constexpr uint8_t kDecS8 = AI_k_TypeS8, kDecU8 = AI_k_TypeU8, kDecS16 = AI_k_TypeS16, kDecU16 = AI_k_TypeU16,
                  kDecS32 = AI_k_TypeS32, kDecU32 = AI_k_TypeU32, kDecFloat = AI_k_TypeFloat,
                  kDecKey16 = AI_k_TypeKey16, kDecVector = AI_k_TypeVector;

// What a run left that a program or its caller can see.
struct DecodedOutcome {
    std::vector<uint8_t> stack;   // the frame and the words left above it
    bool fault = false;
    std::vector<std::string> errors;
};

class AiInterpreterDecodedTest : public AiEngineTest {
protected:
    // Runs the program with the frame base 'frameWords' words above the
    // stack's base and the top 'topWords' words above it, the stack's first
    // bytes set to 'init' and the rest to 0; 'whole': through the run loop.
    DecodedOutcome RunFrom(const std::vector<uint32_t>& code, uint32_t frameWords, uint32_t topWords,
                           const std::vector<uint8_t>& init, bool whole = false) {
        std::memset(e->m_pulStackBase, 0, AI_k_ValueStackWords * sizeof(AI_Word));
        if (!init.empty()) std::memcpy(e->m_pulStackBase, init.data(), init.size());
        e->m_pulFrameBase = e->m_pulStackBase + frameWords;
        e->m_pulStackTop = e->m_pulStackBase + topWords;
        e->m_ucStop = 0;
        kit::DbgCapture capture;
        AI_fn_vBeginRun(e, code.data(), code.data() + code.size());
        const uint32_t* node = code.data();
        if (whole) AI_fn_pRunNodes(e, node);
        else while (!e->m_ucStop && node != code.data() + code.size()) node = AI_fn_pEvaluateStatement(e, node);
        DecodedOutcome out;
        out.fault = e->m_ucFault != 0;
        out.errors = capture.lines(DBG_k_Error);
        const auto* b = reinterpret_cast<const uint8_t*>(e->m_pulStackBase);
        const auto* t = reinterpret_cast<const uint8_t*>(e->m_pulStackTop);
        out.stack.assign(b, t > b ? t : b);
        return out;
    }
    template <class T> static std::vector<uint8_t> Bytes(std::initializer_list<std::pair<int32_t, T>> values) {
        std::vector<uint8_t> bytes(64, 0);
        for (const auto& [offset, value] : values) std::memcpy(bytes.data() + offset, &value, sizeof(T));
        return bytes;
    }
};

// x (S32 local 0) = 1 when the condition holds.
template <class Cond> void DecIfThenSet(AiNodeWriter& w, Cond cond) {
    const size_t jump = w.Node(0, 23, 0);
    cond(w);
    w.Assign(1, kDecS32);
    w.Local(kDecS32, 0, true);
    w.Int(1);
    w.PatchJump(jump, w.Here());
}

TEST_F(AiInterpreterDecodedTest, DecodedStatementsMatchTheFullEvaluation) {
    struct Case {
        const char* name;
        void (*write)(AiNodeWriter&);
        std::vector<uint8_t> init;
        uint32_t frameWords = 0, topWords = 8;
    };
    // Locals: x S32 at 0, a S32 at 4, small values at 8 (byte) and 12 (16-bit);
    // vectors d at 16, e at 28, v at 40 and a float f at 52 (a frame of 14 words).
    const std::vector<uint8_t> locals = [] {
        std::vector<uint8_t> b(64, 0);
        const int32_t x = 20, a = -7;
        const uint16_t h = 0xFFFE;
        const float vectors[] = {1, 2, 3, -0.5f, 4, 1e30f, 0.25f, -8, 3e30f, 1.5f};
        std::memcpy(b.data(), &x, 4);
        std::memcpy(b.data() + 4, &a, 4);
        b[8] = 0xFF;
        std::memcpy(b.data() + 12, &h, 2);
        std::memcpy(b.data() + 16, vectors, sizeof vectors);
        return b;
    }();
    // Sixteen small floats, for vectors that overlap the other locals.
    const std::vector<uint8_t> floats = [] {
        std::vector<uint8_t> b(64, 0);
        for (int i = 0; i < 16; ++i) {
            const float f = 1.0f + 0.5f * float(i);
            std::memcpy(b.data() + 4 * i, &f, 4);
        }
        return b;
    }();
    const Case cases[] = {
        {"x = a * 3", [](AiNodeWriter& w) { w.Assign(1, kDecS32); w.Local(kDecS32, 0, true);
                                            w.Binary(3, kDecS32, kDecS32); w.Local(kDecS32, 4); w.Int(3); }, locals},
        {"x op= 6 for each assignment operator", nullptr, locals},
        {"x /= a truncates toward zero", [](AiNodeWriter& w) { w.Assign(5, kDecS32); w.Local(kDecS32, 0, true);
                                                             w.Local(kDecS32, 4); }, locals},
        {"x with an operator past the assignments is left", [](AiNodeWriter& w) {
             w.Assign(15, kDecS32); w.Local(kDecS32, 0, true); w.Int(6); }, locals},
        {"signed byte assignment truncates", [](AiNodeWriter& w) { w.Assign(1, kDecS8); w.Local(kDecS8, 8, true);
                                                                 w.Int(300); }, locals},
        {"16-bit add wraps", [](AiNodeWriter& w) { w.Assign(2, kDecS16); w.Local(kDecS16, 12, true); w.Int(3); },
         locals},
        {"unsigned shift right of a negative word", [](AiNodeWriter& w) {
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true); w.Binary(10, kDecU32, kDecU32); w.Int(-8); w.Int(1); },
         locals},
        {"signed shift right of a negative word", [](AiNodeWriter& w) {
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true); w.Binary(10, kDecS32, kDecS32); w.Int(-8); w.Int(1); },
         locals},
        {"most negative divided by -1", [](AiNodeWriter& w) {
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true); w.Binary(4, kDecS32, kDecS32); w.Int(INT32_MIN);
             w.Int(-1); }, locals},
        {"power", [](AiNodeWriter& w) { w.Assign(1, kDecS32); w.Local(kDecS32, 0, true);
                                        w.Binary(13, kDecS32, kDecS32); w.Local(kDecS32, 4); w.Int(3); }, locals},
        {"operator without a meaning", [](AiNodeWriter& w) { w.Assign(1, kDecS32); w.Local(kDecS32, 0, true);
                                                             w.Binary(40, kDecS32, kDecS32); w.Int(9); w.Int(2); },
         locals},
        {"a float's bits assigned to an integer", [](AiNodeWriter& w) {
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true); w.Float(1.5f); }, locals},
        {"signed less", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(15, kDecS32, kDecS32); c.Int(-1); c.Int(1); }); }, {}},
        {"unsigned less", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(15, kDecU32, kDecU32); c.Int(-1); c.Int(1); }); }, {}},
        {"16-bit key less", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(15, kDecKey16, kDecKey16); c.Int(-1); c.Int(1); }); }, {}},
        {"signed byte local below zero", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(15, kDecS32, kDecS32); c.Local(kDecS8, 8); c.Int(0); }); }, locals},
        {"unsigned byte local below zero", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(15, kDecS32, kDecS32); c.Local(kDecU8, 8); c.Int(0); }); }, locals},
        {"signed 16-bit local below zero", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(15, kDecS32, kDecS32); c.Local(kDecS16, 12); c.Int(0); }); }, locals},
        {"unsigned 16-bit local below zero", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(15, kDecS32, kDecS32); c.Local(kDecU16, 12); c.Int(0); }); }, locals},
        {"a leaf as the condition", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) { c.S16(-1); }); }, {}},
        {"a false leaf as the condition",
         [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) { c.Bool(false); }); }, {}},
        {"float zero as the condition",
         [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) { c.FloatZero(); }); }, {}},
        {"v += d * f", [](AiNodeWriter& w) { w.Assign(2, kDecVector, kDecVector); w.Local(kDecVector, 40, true);
                                             w.Binary(3, kDecVector, kDecFloat); w.Local(kDecVector, 16);
                                             w.Local(kDecFloat, 52); }, locals, 0, 14},
        {"v = d / 0", [](AiNodeWriter& w) { w.Assign(1, kDecVector, kDecVector); w.Local(kDecVector, 40, true);
                                            w.Binary(4, kDecVector, kDecFloat); w.Local(kDecVector, 16);
                                            w.FloatZero(); }, locals, 0, 14},
        {"v -= d + e", [](AiNodeWriter& w) { w.Assign(3, kDecVector, kDecVector); w.Local(kDecVector, 40, true);
                                             w.Binary(1, kDecVector, kDecVector); w.Local(kDecVector, 16);
                                             w.Local(kDecVector, 28); }, locals, 0, 14},
        {"v *= d - e", [](AiNodeWriter& w) { w.Assign(4, kDecVector, kDecVector); w.Local(kDecVector, 40, true);
                                             w.Binary(2, kDecVector, kDecVector); w.Local(kDecVector, 16);
                                             w.Local(kDecVector, 28); }, locals, 0, 14},
        {"v = d * e", [](AiNodeWriter& w) { w.Assign(1, kDecVector, kDecVector); w.Local(kDecVector, 40, true);
                                            w.Binary(3, kDecVector, kDecVector); w.Local(kDecVector, 16);
                                            w.Local(kDecVector, 28); }, locals, 0, 14},
        {"v += d", [](AiNodeWriter& w) { w.Assign(2, kDecVector, kDecVector); w.Local(kDecVector, 40, true);
                                         w.Local(kDecVector, 16); }, locals, 0, 14},
        {"v with an assignment operator past multiply", [](AiNodeWriter& w) {
             w.Assign(5, kDecVector, kDecVector); w.Local(kDecVector, 40, true); w.Local(kDecVector, 16); },
         locals, 0, 14},
        {"v += d with d read where values are pushed", [](AiNodeWriter& w) {
             w.Assign(2, kDecVector, kDecVector); w.Local(kDecVector, 4, true); w.Local(kDecVector, 16); },
         floats, 0, 5},
        {"v straddling the top", [](AiNodeWriter& w) {
             w.Assign(1, kDecVector, kDecVector); w.Local(kDecVector, 8, true); w.Local(kDecVector, 0); },
         locals, 0, 4},
        {"v with no room for both vectors", [](AiNodeWriter& w) {
             w.Assign(2, kDecVector, kDecVector); w.Local(kDecVector, 40, true);
             w.Binary(1, kDecVector, kDecVector); w.Local(kDecVector, 16); w.Local(kDecVector, 28); },
         locals, 0, AI_k_ValueStackWords - 6},
        // Faults: the same single message either way.
        {"division by zero in the value", [](AiNodeWriter& w) {
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true); w.Binary(5, kDecS32, kDecS32); w.Int(1); w.Int(0); },
         locals},
        {"divide-assign by zero", [](AiNodeWriter& w) { w.Assign(5, kDecS32); w.Local(kDecS32, 0, true); w.Int(0); },
         locals},
        {"division by zero in a condition", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(4, kDecS32, kDecS32); c.Int(1); c.Int(0); }); }, {}},
        // Frames: arguments below the frame, locals at or past the top, no room.
        {"argument below the frame", [](AiNodeWriter& w) { w.Assign(2, kDecS32); w.Local(kDecS32, 0, true);
                                                         w.Local(kDecS32, -4); }, locals, 2, 10},
        {"local below the stack's base", [](AiNodeWriter& w) { w.Assign(2, kDecS32); w.Local(kDecS32, 0, true);
                                                             w.Local(kDecS32, -4); }, locals},
        {"local read where the destination's address is pushed", [](AiNodeWriter& w) {
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true); w.Local(kDecS32, 8); }, locals, 0, 2},
        {"destination straddling the top", [](AiNodeWriter& w) { w.Assign(1, kDecS32); w.Local(kDecS32, 6, true);
                                                               w.Int(-1); }, locals, 0, 2},
        {"no room for the operands", [](AiNodeWriter& w) { w.Assign(1, kDecS32); w.Local(kDecS32, 0, true);
                                                         w.Binary(1, kDecS32, kDecS32); w.Int(2); w.Int(3); },
         locals, 0, AI_k_ValueStackWords - 2},
        {"no room for the condition's right operand", [](AiNodeWriter& w) { DecIfThenSet(w, [](AiNodeWriter& c) {
             c.Binary(14, kDecS32, kDecS32); c.Int(0); c.Int(0); }); }, {}, 0, AI_k_ValueStackWords - 1},
        {"a constant's word past the program", [](AiNodeWriter& w) { w.Assign(1, kDecS32);
                                                                   w.Local(kDecS32, 0, true); w.Node(kDecS32, 1, 0); },
         locals},
    };
    const uint8_t assignOps[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto check = [&](const char* name, void (*write)(AiNodeWriter&), const std::vector<uint8_t>& init,
                     uint32_t frameWords, uint32_t topWords, uint8_t assignOp, bool whole) {
        AiNodeWriter plain, nested;
        nested.Node(0, 28);
        if (write) {
            write(plain);
            write(nested);
        } else {
            for (AiNodeWriter* w : {&plain, &nested}) {
                w->Assign(assignOp, kDecS32);
                w->Local(kDecS32, 0, true);
                w->Int(6);
            }
        }
        if (whole) {
            plain.Node(0, 25);
            nested.Node(0, 25);
        }
        const DecodedOutcome full = RunFrom(nested.Words(), frameWords, topWords, init, whole);
        // Twice: decoded on the first run, from the cache on the second.
        for (int pass = 0; pass < 2; ++pass) {
            const DecodedOutcome decoded = RunFrom(plain.Words(), frameWords, topWords, init, whole);
            const std::string label = std::string(name) + " op " + std::to_string(assignOp) + " pass " +
                                      std::to_string(pass) + (whole ? " whole" : "");
            EXPECT_EQ(decoded.fault, full.fault) << label;
            EXPECT_EQ(decoded.errors, full.errors) << label;
            EXPECT_LE(decoded.errors.size(), 1u) << label;
            EXPECT_EQ(decoded.stack, full.stack) << label;
        }
    };
    for (const bool whole : {false, true}) {
        for (const Case& c : cases) {
            if (c.write) check(c.name, c.write, c.init, c.frameWords, c.topWords, 1, whole);
            else for (uint8_t op : assignOps) check(c.name, nullptr, c.init, c.frameWords, c.topWords, op, whole);
        }
    }
}

// A few results by value, so that both paths agreeing on a wrong answer shows.
TEST_F(AiInterpreterDecodedTest, DecodedStatementsGiveKnownResults) {
    AiNodeWriter w;
    w.Assign(1, kDecS32);   // x = a * 3
    w.Local(kDecS32, 0, true);
    w.Binary(3, kDecS32, kDecS32);
    w.Local(kDecS32, 4);
    w.Int(3);
    w.Assign(5, kDecS32);   // y /= 2
    w.Local(kDecS32, 8, true);
    w.Int(2);
    DecIfThenSet(w, [](AiNodeWriter& c) { c.Binary(15, kDecU32, kDecU32); c.Int(-1); c.Int(1); });
    w.Node(0, 25);
    for (int pass = 0; pass < 4; ++pass) {
        std::vector<uint8_t> init = Bytes<int32_t>({{0, 9}, {4, -7}, {8, -7}});
        const DecodedOutcome out = RunFrom(w.Words(), 0, 4, init, pass >= 2);
        ASSERT_FALSE(out.fault);
        int32_t x, y;
        std::memcpy(&x, out.stack.data(), 4);
        std::memcpy(&y, out.stack.data() + 8, 4);
        EXPECT_EQ(x, -21) << pass;   // not the unsigned compare's 1: -1 is not below 1 unsigned
        EXPECT_EQ(y, -3) << pass;
    }
}

// A program changed in place between runs runs as changed: an assignment's
// constant, its operator, a jump's distance, a statement turned into one of
// another shape and back.
TEST_F(AiInterpreterDecodedTest, ProgramsChangedInPlaceRunAsChanged) {
    AiNodeWriter w;
    const size_t skip = w.Node(0, 24, 0);   // jump over the first assignment, or not
    w.Assign(1, kDecS32);
    w.Local(kDecS32, 0, true);
    w.Int(100);
    const size_t second = w.Here();
    const size_t assign = w.Here();
    w.Assign(1, kDecS32);
    w.Local(kDecS32, 4, true);
    w.Int(5);
    const size_t value = w.Here() - 1;
    w.PatchJump(skip, second);
    w.Node(0, 25);
    std::vector<uint32_t>& code = w.Words();
    const uint32_t* data = code.data();
    auto run = [&] {
        std::pair<int32_t, int32_t> results[2];
        for (const bool whole : {false, true}) {
            const DecodedOutcome out = RunFrom(code, 0, 4, Bytes<int32_t>({{4, 9}}), whole);
            EXPECT_FALSE(out.fault);
            std::memcpy(&results[whole].first, out.stack.data(), 4);
            std::memcpy(&results[whole].second, out.stack.data() + 4, 4);
        }
        EXPECT_EQ(results[0], results[1]);
        return results[1];
    };
    EXPECT_EQ(run(), std::pair(0, 5));
    code[value] = 7;
    EXPECT_EQ(run(), std::pair(0, 7));
    code[assign] = (code[assign] & ~0xFFu) | 2;   // += 7
    EXPECT_EQ(run(), std::pair(0, 16));
    w.PatchJump(skip, 1);   // the jump now lands on the first assignment
    EXPECT_EQ(run(), std::pair(100, 16));
    code[assign] = (code[assign] & ~0xFF00FFu) | (uint32_t(kDecFloat) << 16) | 1;   // a float assignment: full path
    const std::pair<int32_t, int32_t> asFloat = run();
    EXPECT_EQ(asFloat.first, 100);
    EXPECT_EQ(asFloat.second, 7);   // the constant word's bits, stored as they are
    code[assign] = (code[assign] & ~0xFF00FFu) | (uint32_t(kDecS32) << 16) | 3;   // -= 7
    EXPECT_EQ(run(), std::pair(100, 2));
    EXPECT_EQ(code.data(), data);   // all at the same address
}

// Statements whose cache entries collide (1024 bytes apart) take turns.
TEST_F(AiInterpreterDecodedTest, StatementsSharingAnEntryTakeTurns) {
    AiNodeWriter w;
    // i = 0; loop: if (i < 50) { x += 1; jump far; far: y += 2; i += 1; jump loop }
    w.Assign(1, kDecS32);
    w.Local(kDecS32, 8, true);
    w.Int(0);
    const size_t loop = w.Here();
    const size_t test = w.Node(0, 23, 0);
    w.Binary(15, kDecS32, kDecS32);
    w.Local(kDecS32, 8);
    w.Int(50);
    const size_t first = w.Here();
    w.Assign(2, kDecS32);
    w.Local(kDecS32, 0, true);
    w.Int(1);
    const size_t far = w.Node(0, 24, 0);
    while (w.Here() < first + 256) w.Node(0, 0);
    w.PatchJump(far, w.Here());
    w.Assign(2, kDecS32);   // at first + 256 words: the same entry as the first
    w.Local(kDecS32, 4, true);
    w.Int(2);
    w.Assign(2, kDecS32);
    w.Local(kDecS32, 8, true);
    w.Int(1);
    const size_t back = w.Node(0, 24, 0);
    w.PatchJump(back, loop);
    w.PatchJump(test, w.Here());
    w.Node(0, 25);
    for (const bool whole : {false, true}) {
        const DecodedOutcome out = RunFrom(w.Words(), 0, 4, {}, whole);
        ASSERT_FALSE(out.fault) << whole;
        int32_t x, y, i;
        std::memcpy(&x, out.stack.data(), 4);
        std::memcpy(&y, out.stack.data() + 4, 4);
        std::memcpy(&i, out.stack.data() + 8, 4);
        EXPECT_EQ(x, 50) << whole;
        EXPECT_EQ(y, 100) << whole;
        EXPECT_EQ(i, 50) << whole;
    }
}

// The run's own checks still hold for statements run from the cache: a
// division by zero many iterations in, a loop without end, a jump onto
// itself. Each stops the run with one message; the next run works.
TEST_F(AiInterpreterDecodedTest, FaultChecksHoldForDecodedStatements) {
    struct Case {
        const char* name;
        void (*write)(AiNodeWriter&);
        const char* message;
        int32_t x;   // x after the run
    };
    const Case cases[] = {
        {"division by zero on the fourth pass",
         [](AiNodeWriter& w) {
             // i = 3; while (i > -1) { x = 12 / i; i -= 1; }
             w.Assign(1, kDecS32); w.Local(kDecS32, 4, true); w.Int(3);
             const size_t loop = w.Here();
             const size_t test = w.Node(0, 23, 0);
             w.Binary(16, kDecS32, kDecS32); w.Local(kDecS32, 4); w.Int(-1);
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true);
             w.Binary(4, kDecS32, kDecS32); w.Int(12); w.Local(kDecS32, 4);
             w.Assign(3, kDecS32); w.Local(kDecS32, 4, true); w.Int(1);
             w.PatchJump(w.Node(0, 24, 0), loop);
             w.PatchJump(test, w.Here());
         },
         "division by zero", 12},
        {"divide-assign by zero on the third pass",
         [](AiNodeWriter& w) {
             // x = 1000; i = 2; while (i > -1) { x /= i; i -= 1; }  (x: 500, 500, then 0)
             w.Assign(1, kDecS32); w.Local(kDecS32, 0, true); w.Int(1000);
             w.Assign(1, kDecS32); w.Local(kDecS32, 4, true); w.Int(2);
             const size_t loop = w.Here();
             const size_t test = w.Node(0, 23, 0);
             w.Binary(16, kDecS32, kDecS32); w.Local(kDecS32, 4); w.Int(-1);
             w.Assign(5, kDecS32); w.Local(kDecS32, 0, true); w.Local(kDecS32, 4);
             w.Assign(3, kDecS32); w.Local(kDecS32, 4, true); w.Int(1);
             w.PatchJump(w.Node(0, 24, 0), loop);
             w.PatchJump(test, w.Here());
         },
         "division by zero", 500},
        {"a loop without end",
         [](AiNodeWriter& w) {
             const size_t loop = w.Here();
             const size_t test = w.Node(0, 23, 0);
             w.Binary(15, kDecS32, kDecS32); w.Int(1); w.Int(2);
             w.Assign(2, kDecS32); w.Local(kDecS32, 0, true); w.Int(1);
             w.PatchJump(w.Node(0, 24, 0), loop);
             w.PatchJump(test, w.Here());
         },
         "node budget", int32_t(AI_k_NodeBudget / 3)},
        {"a jump onto itself", [](AiNodeWriter& w) { w.Node(0, 24, 0); }, "loops on itself", 0},
        {"a test jumping onto itself", [](AiNodeWriter& w) { w.Node(0, 23, 0); w.Bool(false); }, "loops on itself", 0},
    };
    for (const bool whole : {false, true}) for (const Case& c : cases) {
        AiNodeWriter w;
        c.write(w);
        w.Node(0, 25);
        const DecodedOutcome out = RunFrom(w.Words(), 0, 4, {}, whole);
        EXPECT_TRUE(out.fault) << c.name << whole;
        ASSERT_EQ(out.errors.size(), 1u) << c.name << whole;
        EXPECT_NE(out.errors[0].find(c.message), std::string::npos) << c.name << ": " << out.errors[0];
        int32_t x;
        std::memcpy(&x, out.stack.data(), 4);
        EXPECT_EQ(x, c.x) << c.name << whole;

        AiNodeWriter good;
        good.Assign(1, kDecS32);
        good.Local(kDecS32, 0, true);
        good.Binary(1, kDecS32, kDecS32);
        good.Int(2);
        good.Int(3);
        const DecodedOutcome next = RunFrom(good.Words(), 0, 4, {});
        EXPECT_FALSE(next.fault) << c.name;
        std::memcpy(&x, next.stack.data(), 4);
        EXPECT_EQ(x, 5) << c.name;
    }
}

}  // namespace
