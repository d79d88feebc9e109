// Node programs run by the interpreter: values, operators, native calls, and
// damaged programs that must stop their run and leave the engine working.
#include <cmath>
#include <cstring>
#include <limits>

#include "ai/runtime/detail/AI_Model.h"
#include "engine/foundation/math/MATH.h"
#include "tests/ai/runtime/InterpreterKit.h"
#include "tests/kit/Kit.h"
#include "tests/ai/NativeListKit.h"

using interpreterkit::AiEngineTest;

namespace {

// Goes through uint32_t so that just the low 32 bits count: 0xFFFFFFF9 becomes -7 whatever a wider
// word holds above them.
int32_t S(AI_Word w) { return int32_t(uint32_t(w)); }
float F(AI_Word w) { return AI_fn_fWordFloat(w); }

// Natives of the tests: one records its argument words.
AI_Word g_args[8];
// Raised by RecordArgs and ReturnOne. SetUp zeroes it, and a test that runs several programs must
// zero it again before the run it measures.
int g_calls = 0;
// Copies a fixed number of words whatever the call passed, so a test also sees what the
// interpreter put in the places without an argument. AI_k_NativeMaxWords must not exceed the eight
// entries of g_args.
AI_Word RecordArgs(const AI_Word* args) {
    ++g_calls;
    std::memcpy(g_args, args, sizeof(AI_Word) * AI_k_NativeMaxWords);
    return 0x1234567;
}
AI_Word ReturnOne(const AI_Word*) {
    ++g_calls;
    return 1;
}
// A native with a vector result gets the address of the result buffer as its first word, fills it
// and hands the same word back.
AI_Word MakeVector(const AI_Word* args) {
    auto* v = AI_fn_pWordAs<MATH_st_Vector>(args[0]);
    *v = {1.0f, 2.0f, 3.0f};
    return args[0];
}
// Floats travel as their bit pattern in a word, so the argument is decoded, halved and encoded
// again: 5.0 gives 2.5.
AI_Word HalfFloat(const AI_Word* args) { return AI_fn_ulFloatWord(AI_fn_fWordFloat(args[0]) / 2); }

// The third entry has a name and a signature, and the test of surplus arguments depends on that
// signature. SetUp passes the number of entries by hand, so a new native needs the 4 there raised
// too.
const AI_st_NativePair kTestNatives[] = {
    {0x100, RecordArgs}, {0x101, ReturnOne}, {0x102, MakeVector, "MakeVector", "V:"}, {0x103, HalfFloat}};

class AiInterpreterTest : public AiEngineTest {
protected:
    // The table goes in before the base SetUp, so whatever that prepares already finds these
    // natives.
    void SetUp() override {
        nativelist::Set(kTestNatives, 4);
        AiEngineTest::SetUp();
        g_calls = 0;
    }
};

TEST_F(AiInterpreterTest, ConstantsPushTheirValueAndConsumeTheirWords) {
    struct Case {
        const char* name;
        void (*write)(AiNodeWriter&);
        std::vector<AI_Word> expected;   // compared on the low 32 bits
        // 1 when the value fits in the node itself, 2 when it follows in a word of its own. It is
        // checked against the writer before the run, so a wrong encoding is not mistaken for an
        // interpreter error.
        size_t codeWords;
    };
    const float one5 = 1.5f;
    (void)one5;
    // Narrow values widen by their own sign: the signed 8 case keeps the low byte 0xFE of operand
    // 0xFFFE, which is -2 or 0xFFFFFFFE, while the unsigned 0xFFFF stays 0xFFFF. A bool is
    // normalised, so operand 7 pushes 1.
    const Case cases[] = {
        {"bool", [](AiNodeWriter& w) { w.Node(1, 1, 7); }, {1}, 1},
        {"signed 8 from the operand", [](AiNodeWriter& w) { w.Node(2, 1, 0xFFFE); }, {0xFFFFFFFE}, 1},
        {"signed 16", [](AiNodeWriter& w) { w.S16(-5); }, {0xFFFFFFFB}, 1},
        {"unsigned 16", [](AiNodeWriter& w) { w.U16(0xFFFF); }, {0xFFFF}, 1},
        {"key 16", [](AiNodeWriter& w) { w.Node(32, 1, 0x8001); }, {0x8001}, 1},
        {"signed 32", [](AiNodeWriter& w) { w.Int(-7); }, {0xFFFFFFF9}, 2},
        {"unsigned 32", [](AiNodeWriter& w) { w.UInt(0xFFFFFFFFu); }, {0xFFFFFFFF}, 2},
        {"float", [](AiNodeWriter& w) { w.Float(1.5f); }, {0x3FC00000}, 2},
        {"float escape 0xFFFF is 0.0 in one word", [](AiNodeWriter& w) { w.FloatZero(); }, {0}, 1},
        {"reference escape 0xFFFF is 0", [](AiNodeWriter& w) { w.Node(16, 1, 0xFFFF); }, {0}, 1},
        {"reference word", [](AiNodeWriter& w) { w.Node(16, 1, 0); w.Word(0xABCD); }, {0xABCD}, 2},
    };
    for (const Case& c : cases) {
        AiNodeWriter w;
        c.write(w);
        ASSERT_EQ(w.Here(), c.codeWords) << c.name;
        w.U16(0x77);   // the next node must be read right after the constant
        const std::vector<AI_Word> out = Run(w);
        ASSERT_FALSE(stoppedOnFault) << c.name;
        ASSERT_EQ(out.size(), c.expected.size() + 1) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(uint32_t(out[i]), uint32_t(c.expected[i])) << c.name;
        EXPECT_EQ(out.back(), 0x77u) << c.name;
    }
}

TEST_F(AiInterpreterTest, VectorAndTextConstants) {
    AiNodeWriter w;
    w.Vector(1, 2, 3);
    w.VectorZero();
    w.Text("hello");
    const std::vector<AI_Word> out = Run(w);
    ASSERT_FALSE(stoppedOnFault);
    // A vector takes as many stack words as twelve bytes need, and the count comes from the helper
    // so that the test does not depend on the size of AI_Word. The text adds one word, hence 2 *
    // vw + 1 below.
    const uint32_t vw = AI_fn_ulWordsOf(12);
    ASSERT_EQ(out.size(), 2 * vw + 1);
    MATH_st_Vector v, z;
    std::memcpy(&v, &out[0], 12);
    std::memcpy(&z, &out[vw], 12);
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.z, 3);
    EXPECT_EQ(z.y, 0);
    EXPECT_STREQ(AI_fn_pWordAs<const char>(out.back()), "hello");
    // The text is not copied: its word points into the program. The first vector takes a node and
    // three floats, the zero vector one node and the text node one more, so the characters start
    // at word 4 + 1 + 1 = 6.
    EXPECT_EQ(AI_fn_pWordAs<const uint32_t>(out.back()), w.Words().data() + 6);
}

TEST_F(AiInterpreterTest, LocalsWithTheOffsetEscape) {
    AiNodeWriter w;
    // local int at byte 16 = 40; then its value; the escape form reads the
    // offset from the next word.
    w.Assign(1, AI_k_TypeS32);
    // With true as the third argument the node yields the local's address, which the assignment
    // needs as its target. Without it, as two lines further on, the node pushes the value.
    w.Local(AI_k_TypeS32, 16, true);
    w.Int(40);
    w.Local(AI_k_TypeS32, 16);
    // Operand 0x7FFF is the escape, not an offset. Both forms must reach byte 16, so 40 comes out
    // twice.
    w.Node(AI_k_TypeS32, 2, 0x7FFF);
    w.Word(16);
    const std::vector<AI_Word> out = Run(w, 8);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(S(out[0]), 40);
    EXPECT_EQ(S(out[1]), 40);
}

TEST_F(AiInterpreterTest, BitAssignmentTouchesOnlyItsBit) {
    // true runs first and false last. The read after the loop relies on that order to find the bit
    // cleared.
    for (bool value : {true, false}) {
        AiNodeWriter w;
        w.Assign(1, AI_k_TypeBool);
        w.Node(0, 21);            // index, element size 0: a bit array
        // 11 / 8 = 1 and 11 % 8 = 3, so the mask is 0x08 in byte 1. Setting it in 0x00 gives 0x08,
        // clearing it in 0xFF gives 0xF7.
        w.Int(11);                // byte 1, bit 3
        w.Local(AI_k_TypeBool, 0, true);
        w.Bool(value);
        // The bytes start as the opposite of the value written, so a write to a wrong bit or a
        // whole byte shows up in one of the three checks.
        std::memset(Locals(), value ? 0x00 : 0xFF, 8);
        // Run() resets top and frame, not the locals.
        Run(w, 1);
        ASSERT_FALSE(stoppedOnFault);
        EXPECT_EQ(Locals()[0], value ? 0x00 : 0xFF);
        EXPECT_EQ(Locals()[1], value ? 0x08 : 0xF7);
        EXPECT_EQ(Locals()[2], value ? 0x00 : 0xFF);
    }
    // Reading a bit back, and the bit address pair on the stack.
    AiNodeWriter w;
    w.Node(0, 21);
    w.Int(11);
    w.Local(AI_k_TypeBool, 0);
    // The address form of a bit pushes two words, the address of its byte and then the bit number
    // within it, so with the value read before it three words come out.
    w.Node(0, 21);
    w.Int(11);
    w.Local(AI_k_TypeBool, 0, true);
    const std::vector<AI_Word> out = Run(w, 1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 0u);   // the last pass cleared it
    EXPECT_EQ(out[1], AI_fn_ulPointerWord(Locals() + 1));
    EXPECT_EQ(out[2], 3u);
}

TEST_F(AiInterpreterTest, IntegerOperatorsSignedAndUnsigned) {
    struct Case {
        uint8_t type, op;
        uint32_t a, b, expected;
    };
    // The same bits are run under type 6, signed, and type 7, unsigned: 0xFFFFFFF9 / 2 is -3 for
    // the first and 0x7FFFFFFC for the second. Dividing 0x80000000 by -1 is undefined in C++ and
    // faults on x86, so the interpreter must handle it apart. The last case shows type 32 compared
    // as signed: 2 > -1 gives 1, where an unsigned comparison would give 0.
    const Case cases[] = {
        {6, 4, uint32_t(-7), 2, uint32_t(-3)},       // truncates toward zero
        {6, 5, uint32_t(-7), 2, uint32_t(-1)},
        {7, 4, uint32_t(-7), 2, 0x7FFFFFFCu},        // unsigned
        {7, 5, uint32_t(-7), 2, 1},
        {6, 10, uint32_t(-8), 1, uint32_t(-4)},      // arithmetic shift
        {7, 10, uint32_t(-8), 1, 0x7FFFFFFCu},       // logical shift
        {6, 15, uint32_t(-1), 1, 1},
        {7, 15, uint32_t(-1), 1, 0},
        {6, 4, 0x80000000u, uint32_t(-1), 0x80000000u},   // wraps, no trap
        {6, 13, 3, 4, 81},
        {6, 11, 0, 5, 0},
        {6, 19, 5, 5, 0},
        {32, 16, 2, uint32_t(-1), 1},
    };
    for (const Case& c : cases) {
        AiNodeWriter w;
        w.Binary(c.op, c.type, c.type);
        // Operands are written as unsigned constants whatever the case's type is, because the type
        // on the operator node decides how the bits are read.
        w.UInt(c.a);
        // Jumps count from the jump node itself: one word for the jump and two for the constant
        // make 3, which lands just after the right operand.
        if (c.op == 11 || c.op == 12) w.Node(0, 24, 3);   // short-circuit jump over the right operand
        w.UInt(c.b);
        const std::vector<AI_Word> out = Run(w);
        ASSERT_FALSE(stoppedOnFault) << int(c.op);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(uint32_t(out[0]), c.expected) << "type " << int(c.type) << " op " << int(c.op);
    }
}

TEST_F(AiInterpreterTest, FloatComparisonsWithNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is unordered, so <= and >= cannot be computed by negating > and <: !(1 > NaN) would be 1
    // where 0 is required. NaN is tried on both sides because a swapped comparison can go wrong on
    // one of them.
    const uint32_t expected[6] = {0, 0, 0, 0, 0, 1};   // ==, <, >, <=, >=, !=
    for (uint8_t op = 14; op <= 19; ++op) {
        for (bool nanLeft : {true, false}) {
            AiNodeWriter w;
            w.Binary(op, AI_k_TypeFloat, AI_k_TypeFloat);
            w.Float(nanLeft ? nan : 1.0f);
            w.Float(nanLeft ? 1.0f : nan);
            const std::vector<AI_Word> out = Run(w);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0], expected[op - 14]) << int(op);
        }
    }
    AiNodeWriter w;
    w.Binary(4, AI_k_TypeFloat, AI_k_TypeFloat);
    w.Float(3.0f);
    w.Float(2.0f);
    EXPECT_EQ(F(Run(w)[0]), 1.5f);
}

TEST_F(AiInterpreterTest, LogicalOperatorsShortCircuit) {
    struct Case {
        uint8_t op;
        uint32_t left;
        int rightCalls;
        uint32_t result;
    };
    // With left 0 operator 11 (and) skips the right call, and with left 1 operator 12 (or) does.
    // The left value 2 shows that the result is logical: 2 & 1 would be 0, yet 1 is expected.
    const Case cases[] = {{11, 0, 0, 0}, {11, 2, 1, 1}, {12, 1, 0, 1}, {12, 0, 1, 1}};
    for (const Case& c : cases) {
        AiNodeWriter w;
        w.Binary(c.op, AI_k_TypeS32, AI_k_TypeS32);
        w.UInt(c.left);
        // The jump sits between the two operands and is taken when the left one decides the
        // result. Its target is known after the right operand has been written, so it is patched
        // then.
        const size_t jump = w.Node(0, 24);
        w.NativeN(0x101, 0, 0x10, true);
        w.PatchJump(jump, w.Here());
        g_calls = 0;
        const std::vector<AI_Word> out = Run(w);
        ASSERT_FALSE(stoppedOnFault);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(g_calls, c.rightCalls) << int(c.op) << " " << c.left;
        EXPECT_EQ(uint32_t(out[0]), c.result);
    }
}

TEST_F(AiInterpreterTest, NativeArgumentCountsAtTheLimit) {
    struct Case {
        uint8_t selector;
        int args;
    };
    // The selector is not the count but an index into AI_g_aucNativeArgCount: 0 and 31 both mean
    // six arguments, 63 means none.
    for (const Case& c : {Case{0, 6}, Case{31, 6}, Case{32, 5}, Case{61, 2}, Case{62, 1}, Case{63, 0}}) {
        EXPECT_EQ(AI_g_aucNativeArgCount[c.selector], c.args);
        AiNodeWriter w;
        w.Native(0x100, c.selector, 0x10, true);
        for (int i = 0; i < c.args; ++i) w.Int(10 + i);
        std::memset(g_args, 0, sizeof(g_args));
        const std::vector<AI_Word> out = Run(w);
        ASSERT_FALSE(stoppedOnFault) << int(c.selector);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], 0x1234567u);
        // The arguments are 10, 11 and so on, so a lost or swapped one shows at its place. The
        // places past c.args must hold zeros given by the interpreter, since RecordArgs copies
        // them as well.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(S(g_args[i]), i < c.args ? 10 + i : 0) << int(c.selector);
    }
    // Vector result: the buffer comes first and three floats are pushed.
    AiNodeWriter v;
    v.NativeN(0x102, 0, 0x70, true);
    const std::vector<AI_Word> out = Run(v);
    ASSERT_EQ(out.size(), AI_fn_ulWordsOf(12));
    MATH_st_Vector r;
    std::memcpy(&r, out.data(), 12);
    EXPECT_EQ(r.y, 2.0f);
    // A float result.
    AiNodeWriter h;
    h.NativeN(0x103, 1, 0x60, true);
    h.Float(5.0f);
    EXPECT_EQ(F(Run(h)[0]), 2.5f);
    // Six words to a native whose signature takes none: refused.
    kit::DbgCapture capture;
    AiNodeWriter seven;
    // Together with the result buffer that goes in front, the six integers would make seven words.
    seven.NativeN(0x102, 6, 0x70, true);
    for (int i = 0; i < 6; ++i) seven.Int(i);
    Run(seven);
    EXPECT_TRUE(stoppedOnFault);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "more words"));
}

TEST_F(AiInterpreterTest, EveryNFramesWithNZeroRunsEveryFrame) {
    for (uint32_t frame = 0; frame < 5; ++frame) {
        AI_g_ulFrameCounter = frame;
        AiNodeWriter w;
        // A block node carries the jump taken on frames that are not due. The body comes after it,
        // so the target is patched once the body is written.
        const size_t block = w.Node(0, 27);
        // Here n is an expression evaluated before the body, unlike the header forms below. Taking
        // 0 as 1 avoids a remainder by zero.
        w.U16(0);   // n = 0, taken as 1
        w.Int(42);
        w.PatchJump(block, w.Here());
        const std::vector<AI_Word> out = Run(w);
        ASSERT_FALSE(stoppedOnFault);
        ASSERT_EQ(out.size(), 1u) << frame;
        // n = 3 in the header: runs on frames 0 and 3.
        AiNodeWriter three;
        // 0x40 in the header says that the low bits hold a constant n.
        const size_t b3 = three.Node(0x40 | 3, 27);
        three.Int(7);
        three.PatchJump(b3, three.Here());
        EXPECT_EQ(Run(three).size(), frame % 3 == 0 ? 1u : 0u) << frame;
        // Mask form: counter & 1.
        AiNodeWriter mask;
        // 0x80 says that the low bits are a mask, and the body runs when counter & mask is 0: with
        // mask 1 that is on frames 0, 2 and 4.
        const size_t bm = mask.Node(0x80 | 1, 27);
        mask.Int(7);
        mask.PatchJump(bm, mask.Here());
        EXPECT_EQ(Run(mask).size(), frame % 2 == 0 ? 1u : 0u) << frame;
        // Constant n = 0 in the header is taken as 1 too.
        AiNodeWriter zero;
        const size_t bz = zero.Node(0x40, 27);
        zero.Int(7);
        zero.PatchJump(bz, zero.Here());
        EXPECT_EQ(Run(zero).size(), 1u);
    }
    // The counter is a global that the loop leaves at 4, so it is put back for the tests that
    // follow.
    AI_g_ulFrameCounter = 0;
}

// A case node compares the selector with its operand and is followed by the jump to its body. For
// selector 2 the first case fails, the second matches, its jump leads to the body that pushes 20,
// and that body jumps to the end. A single word left on the stack proves that the selector was
// removed and that one body ran.
TEST_F(AiInterpreterTest, CaseListPicksTheMatchOrTheDefault) {
    for (const auto& [selector, expected] : {std::pair{2, 20}, std::pair{1, 10}, std::pair{9, 30}}) {
        AiNodeWriter w;
        w.U16(uint16_t(selector));
        w.Node(1, 29, 1);
        const size_t j1 = w.Node(0, 24);
        w.Node(1, 29, 2);
        const size_t j2 = w.Node(0, 24);
        // Header 3 marks the default, whose operand plays no part in the choice: selector 9
        // matches neither 1 nor 2 and ends here.
        w.Node(3, 29, 0);
        const size_t j3 = w.Node(0, 24);
        // The first two bodies must jump over the ones after them, and the end is known when the
        // last has been written.
        std::vector<size_t> ends;
        w.PatchJump(j1, w.Here());
        w.Int(10);
        ends.push_back(w.Node(0, 24));
        w.PatchJump(j2, w.Here());
        w.Int(20);
        ends.push_back(w.Node(0, 24));
        w.PatchJump(j3, w.Here());
        w.Int(30);
        for (size_t end : ends) w.PatchJump(end, w.Here());
        const std::vector<AI_Word> out = Run(w);
        ASSERT_FALSE(stoppedOnFault);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(S(out[0]), expected);
    }
    // No match and no default: on after the run of cases.
    AiNodeWriter w;
    w.U16(5);
    w.Node(1, 29, 1);
    // This jump would leave the program. It has to be skipped along with its case, and reaching 99
    // without a fault shows that it was.
    w.Node(0, 24, 100);
    w.Int(99);
    const std::vector<AI_Word> out = Run(w);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(S(out[0]), 99);
}

TEST_F(AiInterpreterTest, AssignmentsAndIncrements) {
    AiNodeWriter w;
    w.Assign(1, AI_k_TypeS16);
    w.Local(AI_k_TypeS16, 0, true);
    w.Int(0x12345);           // truncated to 16 bits
    // Operator 2 adds in place: 0x12345 was cut to 0x2345, and 1 more makes 0x2346.
    w.Assign(2, AI_k_TypeS16);
    w.Local(AI_k_TypeS16, 0, true);
    w.Int(1);
    w.Assign(1, AI_k_TypeFloat);
    w.Local(AI_k_TypeFloat, 8, true);
    w.Float(2.0f);
    // Operator 4 multiplies in place: 2.0 * 1.25 = 2.5.
    w.Assign(4, AI_k_TypeFloat);
    w.Local(AI_k_TypeFloat, 8, true);
    w.Float(1.25f);
    w.Unary(6, AI_k_TypeS16);  // post-increment pushes the old value
    w.Local(AI_k_TypeS16, 0, true);
    // The increment before this pushed 0x2346 and left 0x2347, and the decrement brings the local
    // back to 0x2346. Operand 1 suppresses the push, so two words come out in all, that old value
    // and the negated float.
    w.Unary(9, AI_k_TypeS16, 1);  // pre-decrement, nothing pushed
    w.Local(AI_k_TypeS16, 0, true);
    w.Unary(3, AI_k_TypeFloat);
    w.Local(AI_k_TypeFloat, 8);
    const std::vector<AI_Word> out = Run(w, 4);
    ASSERT_FALSE(stoppedOnFault);
    EXPECT_EQ(Local<int16_t>(0), 0x2346);
    EXPECT_EQ(Local<float>(8), 2.5f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(S(out[0]), 0x2346);
    EXPECT_EQ(F(out[1]), -2.5f);
}

TEST_F(AiInterpreterTest, VectorConversionReusesEightScratchVectors) {
    AiNodeWriter w;
    // A conversion to a vector yields the address of a scratch vector, and there are eight in
    // rotation. The ninth takes the place of the first, so out[0] and out[8] are the same address,
    // now holding 8.0. Such an address is good until eight more conversions have run.
    for (int i = 0; i < 9; ++i) {
        w.Convert(AI_k_TypeVector, AI_k_TypeVector);
        w.Vector(float(i), 0, 0);
    }
    const std::vector<AI_Word> out = Run(w);
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0], out[8]);
    EXPECT_NE(out[0], out[1]);
    EXPECT_EQ(AI_fn_pWordAs<const MATH_st_Vector>(out[8])->x, 8.0f);
}

TEST_F(AiInterpreterTest, TextConcatenationAndComparison) {
    AiNodeWriter w;
    w.Assign(1, AI_k_TypeString);
    w.Local(AI_k_TypeString, 0, true);
    w.Binary(1, AI_k_TypeString, AI_k_TypeString);
    w.Text("abc");
    w.Text("def");
    // The joined text and the constant lie at different addresses, so a result of 1 means that the
    // characters were compared.
    w.Binary(14, AI_k_TypeString, AI_k_TypeString);
    w.Local(AI_k_TypeString, 0);
    w.Text("abcdef");
    // Run does not clear locals, so the pointer word is zeroed by hand to start as null and not as
    // leftover bytes.
    std::memset(Locals(), 0, 8);
    const std::vector<AI_Word> out = Run(w, 2);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 1u);
    const auto* held = static_cast<const char*>(AI_fn_pLoadPointerWord(Locals()));
    // A slot of 0 or more shows that the local holds a text of the pool, made by the
    // concatenation, and not an address inside the program.
    const int32_t slot = AI_fn_lPoolSlotOf(held);
    ASSERT_GE(slot, 0);
    // A local's text goes at the sweep after the object's run.
    AI_fn_vSweepTempStrings();
    EXPECT_EQ(AI_fn_lTempStringSlot(Locals()), -1);
}

// Each damaged program stops its own run with a message; the next run works.
TEST_F(AiInterpreterTest, DamagedProgramsStopTheirRunAndTheEngineGoesOn) {
    struct Case {
        const char* name;
        void (*write)(AiNodeWriter&);
        const char* message;
        uint32_t locals = 8;
    };
    // The overflow case jumps back 2 words to its own constant, so one more word is pushed on each
    // pass. The endless loop uses two jumps, +1 and -1, because a jump of 0 is caught by another
    // check with another message. The index case asks for element 65535 of size 200, an offset of
    // 13,107,000 bytes. The truncated constant is a node that promises a value word and is the
    // last word of the program.
    const Case cases[] = {
        {"divide by zero", [](AiNodeWriter& w) { w.Binary(4, 6, 6); w.Int(1); w.Int(0); }, "division by zero"},
        {"remainder by zero", [](AiNodeWriter& w) { w.Binary(5, 7, 7); w.Int(1); w.Int(0); }, "division by zero"},
        {"assign-divide by zero",
         [](AiNodeWriter& w) { w.Assign(5, 6); w.Local(6, 0, true); w.Int(0); }, "division by zero"},
        {"value stack overflow", [](AiNodeWriter& w) { w.Int(1); w.Node(0, 24, uint16_t(-2)); }, "overflow"},
        {"pop from an empty stack", [](AiNodeWriter& w) { w.Node(0, 29); }, "underflow", 0},
        {"jump to itself", [](AiNodeWriter& w) { w.Node(0, 24, 0); }, "loops on itself"},
        {"empty node as a statement", [](AiNodeWriter& w) { w.Node(0, 0); }, "loops on itself"},
        {"endless loop", [](AiNodeWriter& w) { w.Node(0, 24, 1); w.Node(0, 24, uint16_t(-1)); }, "does not end"},
        {"nesting too deep",
         [](AiNodeWriter& w) { for (int i = 0; i < 1000; ++i) w.Node(0, 28); w.Int(1); }, "nested too deep"},
        {"kind without evaluator", [](AiNodeWriter& w) { w.Node(0, 31); }, "without an evaluator"},
        {"unregistered native", [](AiNodeWriter& w) { w.NativeN(0x200, 0, 0x10, true); }, "has no function"},
        {"jump out of the program", [](AiNodeWriter& w) { w.Node(0, 24, 500); }, "outside its program"},
        {"truncated constant", [](AiNodeWriter& w) { w.Node(6, 1, 0); }, "outside its program"},
        {"local below the stack", [](AiNodeWriter& w) { w.Local(6, -64); }, "outside its block"},
        {"index past the stack",
         [](AiNodeWriter& w) { w.Node(200, 21); w.U16(0xFFFF); w.Local(6, 0); }, "outside its block"},
        {"write through a number",
         [](AiNodeWriter& w) { w.Assign(1, 6); w.UInt(0x1000); w.Int(3); }, "outside the program"},
        {"text that is not a text",
         [](AiNodeWriter& w) { w.Binary(14, 11, 11); w.UInt(0x1000); w.UInt(0x2000); }, "a text operand"},
    };
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        AiNodeWriter w;
        c.write(w);
        Run(w, c.locals);
        EXPECT_TRUE(stoppedOnFault) << c.name;
        EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.name;
        // An unregistered native is reported in two lines, the other faults in one. The
        // std::string makes this a comparison of characters, as == on two char pointers would
        // compare addresses.
        EXPECT_EQ(capture.lines(DBG_k_Error).size(), c.name == std::string("unregistered native") ? 2u : 1u) << c.name;
        AiNodeWriter good;
        good.Binary(1, 6, 6);
        good.Int(2);
        good.Int(3);
        const std::vector<AI_Word> out = Run(good);
        EXPECT_FALSE(stoppedOnFault) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(S(out[0]), 5) << c.name;
    }
}

}  // namespace

namespace {

// Faulty code stops every run of it; its procedure says so once, another
// procedure with the same fault says so too.
TEST_F(AiInterpreterTest, TheSameFaultOfAProcedureIsSaidOnce) {
    AiNodeWriter w;
    w.Node(0, 31);  // a node kind without an evaluator
    AI_st_Procedure first{uint32_t(w.Words().size()), 0, nullptr, nullptr, 0};
    // Copied before the first run, so the second procedure carries no trace of a reported fault.
    // Its contents equal the first one's, and still it must get a message of its own.
    AI_st_Procedure second = first;
    kit::DbgCapture capture;
    e->m_pstProcedure = &first;
    // The fault must stop all twenty runs, while the capture after the loop holds a single line:
    // silence applies to the message, not to the stop.
    for (int frame = 0; frame < 20; ++frame) {
        Run(w);
        EXPECT_TRUE(stoppedOnFault) << frame;
    }
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u);
    e->m_pstProcedure = &second;
    Run(w);
    Run(w);
    EXPECT_EQ(capture.lines(DBG_k_Error).size(), 2u);
    // Both procedures are locals of this test, so the engine must let go of the pointer before
    // they go out of scope.
    e->m_pstProcedure = nullptr;
}

}  // namespace
