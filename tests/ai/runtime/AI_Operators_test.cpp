// Interpreter operators checked against values worked out by hand: unary
// operators, integer-to-float conversion, vector operators by value and by
// reference, matrix product and equality, wide strings, sequences, indexed
// and two-dimensional indexed access, and assignments to vectors, matrices,
// 16-bit keys and blocks.
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/math/MATH.h"
#include "tests/ai/runtime/InterpreterKit.h"

using interpreterkit::AiEngineTest;

namespace {

using OperatorsTest = AiEngineTest;

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A node program that leaves one value on the stack: either one word
// (compared on its low 32 bits) or a vector (compared bit for bit).
struct OpCase {
    const char* name;
    void (*write)(AiNodeWriter&);
    bool isVector;
    uint32_t word;          // expected word when not a vector
    float x = 0, y = 0, z = 0;   // expected vector
};

// Locals used by the by-reference rows: a vector at byte 0, another at 16.
void SetLocalVectors(uint8_t* locals) {
    const MATH_st_Vector a{1, 2, 3}, b{4, 6, 8};
    std::memcpy(locals, &a, 12);
    std::memcpy(locals + 16, &b, 12);
}

TEST_F(OperatorsTest, OperatorTable) {
    const OpCase cases[] = {
        // Unary 1: bitwise not; a float is left as it is.
        {"not s32", [](AiNodeWriter& w) { w.Unary(1, 6); w.UInt(0x0F0F0000u); }, false, 0xF0F0FFFFu},
        {"not float unchanged", [](AiNodeWriter& w) { w.Unary(1, 8); w.Float(1.5f); }, false, 0x3FC00000u},
        // Unary 2: logical not.
        {"lnot 0", [](AiNodeWriter& w) { w.Unary(2, 6); w.Int(0); }, false, 1},
        {"lnot 5", [](AiNodeWriter& w) { w.Unary(2, 6); w.Int(5); }, false, 0},
        {"lnot -1", [](AiNodeWriter& w) { w.Unary(2, 7); w.UInt(0xFFFFFFFFu); }, false, 0},
        {"lnot float unchanged", [](AiNodeWriter& w) { w.Unary(2, 8); w.Float(2.0f); }, false, 0x40000000u},
        // Unary 4: square.
        {"square -3", [](AiNodeWriter& w) { w.Unary(4, 6); w.Int(-3); }, false, 9},
        {"square 0x10000 wraps", [](AiNodeWriter& w) { w.Unary(4, 6); w.Int(0x10000); }, false, 0},
        {"square float 1.5", [](AiNodeWriter& w) { w.Unary(4, 8); w.Float(1.5f); }, false, 0x40100000u},   // 2.25
        {"square float -0.5", [](AiNodeWriter& w) { w.Unary(4, 8); w.Float(-0.5f); }, false, 0x3E800000u},  // 0.25
        // Unary 5: vector component as a float.
        {"component x", [](AiNodeWriter& w) { w.Node(5, 13, 0); w.Vector(1, 2, 3); }, false, 0x3F800000u},
        {"component z", [](AiNodeWriter& w) { w.Node(5, 13, 2); w.Vector(1, 2, 3); }, false, 0x40400000u},
        {"component y", [](AiNodeWriter& w) { w.Node(5, 13, 1); w.Vector(1, -2.5f, 3); }, false, 0xC0200000u},
        // Conversion to float.
        {"s32 -3 to float", [](AiNodeWriter& w) { w.Convert(6, 8); w.Int(-3); }, false, 0xC0400000u},
        {"s32 min to float", [](AiNodeWriter& w) { w.Convert(6, 8); w.UInt(0x80000000u); }, false, 0xCF000000u},
        {"u32 0x80000000 to float", [](AiNodeWriter& w) { w.Convert(7, 8); w.UInt(0x80000000u); }, false, 0x4F000000u},
        {"u32 max to float", [](AiNodeWriter& w) { w.Convert(7, 8); w.UInt(0xFFFFFFFFu); }, false, 0x4F800000u},  // 2^32
        {"u32 7 to float", [](AiNodeWriter& w) { w.Convert(7, 8); w.UInt(7); }, false, 0x40E00000u},
        {"s32 to s32 left alone", [](AiNodeWriter& w) { w.Convert(6, 6); w.Int(-3); }, false, 0xFFFFFFFDu},
        // Vectors by value (left type 9).
        {"vec + vec", [](AiNodeWriter& w) { w.Binary(1, 9, 9); w.Vector(1, 2, 3); w.Vector(4, 5, 6); }, true, 0, 5, 7, 9},
        {"vec - vec", [](AiNodeWriter& w) { w.Binary(2, 9, 9); w.Vector(4, 5, 6); w.Vector(1, 2, 3.5f); }, true, 0, 3, 3, 2.5f},
        {"vec * vec", [](AiNodeWriter& w) { w.Binary(3, 9, 9); w.Vector(1, 2, 3); w.Vector(4, 5, -6); }, true, 0, 4, 10, -18},
        {"vec * float", [](AiNodeWriter& w) { w.Binary(3, 9, 8); w.Vector(1, 2, 3); w.Float(2); }, true, 0, 2, 4, 6},
        {"vec / float", [](AiNodeWriter& w) { w.Binary(4, 9, 8); w.Vector(2, 4, 6); w.Float(4); }, true, 0, 0.5f, 1, 1.5f},
        {"vec == same", [](AiNodeWriter& w) { w.Binary(14, 9, 9); w.Vector(1, 2, 3); w.Vector(1, 2, 3); }, false, 1},
        {"vec == other z", [](AiNodeWriter& w) { w.Binary(14, 9, 9); w.Vector(1, 2, 3); w.Vector(1, 2, 4); }, false, 0},
        {"vec != other x", [](AiNodeWriter& w) { w.Binary(19, 9, 9); w.Vector(0, 2, 3); w.Vector(1, 2, 3); }, false, 1},
        {"vec != same", [](AiNodeWriter& w) { w.Binary(19, 9, 9); w.Vector(1, 2, 3); w.Vector(1, 2, 3); }, false, 0},
        // Vectors by reference (left type 73): locals a = (1,2,3) at 0, b = (4,6,8) at 16.
        {"ref a + b", [](AiNodeWriter& w) { w.Binary(1, 73, 0); w.Local(9, 0, true); w.Local(9, 16, true); }, true, 0, 5, 8, 11},
        {"ref b - a", [](AiNodeWriter& w) { w.Binary(2, 73, 0); w.Local(9, 16, true); w.Local(9, 0, true); }, true, 0, 3, 4, 5},
        {"ref b * 0.5", [](AiNodeWriter& w) { w.Binary(3, 73, 8); w.Local(9, 16, true); w.Float(0.5f); }, true, 0, 2, 3, 4},
        {"ref b / 2", [](AiNodeWriter& w) { w.Binary(4, 73, 8); w.Local(9, 16, true); w.Float(2); }, true, 0, 2, 3, 4},
        {"ref addresses equal", [](AiNodeWriter& w) { w.Binary(14, 73, 73); w.Local(9, 0, true); w.Local(9, 0, true); }, false, 1},
        {"ref addresses differ", [](AiNodeWriter& w) { w.Binary(14, 73, 9); w.Local(9, 0, true); w.Local(9, 16, true); }, false, 0},
        {"ref addresses !=", [](AiNodeWriter& w) { w.Binary(19, 73, 73); w.Local(9, 0, true); w.Local(9, 16, true); }, false, 1},
        {"ref vectors differ", [](AiNodeWriter& w) { w.Binary(14, 73, 0); w.Local(9, 0, true); w.Local(9, 16, true); }, false, 0},
        {"ref vectors != ", [](AiNodeWriter& w) { w.Binary(19, 73, 0); w.Local(9, 0, true); w.Local(9, 16, true); }, false, 1},
    };
    const uint32_t vectorWords = AI_fn_ulWordsOf(12);
    for (const OpCase& c : cases) {
        SetLocalVectors(Locals());
        AiNodeWriter w;
        c.write(w);
        const std::vector<AI_Word> out = Run(w, 8);
        ASSERT_FALSE(stoppedOnFault) << c.name;
        if (c.isVector) {
            ASSERT_EQ(out.size(), vectorWords) << c.name;
            MATH_st_Vector v;
            std::memcpy(&v, out.data(), 12);
            EXPECT_EQ(FloatBits(v.x), FloatBits(c.x)) << c.name;
            EXPECT_EQ(FloatBits(v.y), FloatBits(c.y)) << c.name;
            EXPECT_EQ(FloatBits(v.z), FloatBits(c.z)) << c.name;
        } else {
            ASSERT_EQ(out.size(), 1u) << c.name;
            EXPECT_EQ(uint32_t(out[0]), c.word) << c.name;
        }
    }
}

// Assignments to a vector local at byte 0 holding (2, 4, 8) before each row.
TEST_F(OperatorsTest, VectorAssignmentTable) {
    struct Case {
        const char* name;
        uint8_t op, valueType;
        void (*value)(AiNodeWriter&);
        float x, y, z;
    };
    const Case cases[] = {
        {"store", 1, 9, [](AiNodeWriter& w) { w.Vector(1, -1, 0.5f); }, 1, -1, 0.5f},
        {"add", 2, 9, [](AiNodeWriter& w) { w.Vector(1, 2, 3); }, 3, 6, 11},
        {"subtract", 3, 9, [](AiNodeWriter& w) { w.Vector(1, 2, 3); }, 1, 2, 5},
        {"multiply by float", 4, 8, [](AiNodeWriter& w) { w.Float(1.5f); }, 3, 6, 12},
        {"divide by float", 5, 8, [](AiNodeWriter& w) { w.Float(4); }, 0.5f, 1, 2},
        {"unknown operator leaves it", 9, 9, [](AiNodeWriter& w) { w.Vector(1, 2, 3); }, 2, 4, 8},
    };
    for (const Case& c : cases) {
        const MATH_st_Vector start{2, 4, 8};
        std::memcpy(Locals(), &start, 12);
        AiNodeWriter w;
        w.Assign(c.op, AI_k_TypeVector, c.valueType);
        w.Local(AI_k_TypeVector, 0, true);
        c.value(w);
        const std::vector<AI_Word> out = Run(w, 4);
        ASSERT_FALSE(stoppedOnFault) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        const MATH_st_Vector v = Local<MATH_st_Vector>(0);
        EXPECT_EQ(FloatBits(v.x), FloatBits(c.x)) << c.name;
        EXPECT_EQ(FloatBits(v.y), FloatBits(c.y)) << c.name;
        EXPECT_EQ(FloatBits(v.z), FloatBits(c.z)) << c.name;
    }
}

// Programs over a frame of 32 words whose bytes are set to 0xAA, then given
// the values a row needs; each row checks the words left on the stack and a
// range of the frame's bytes afterwards.
TEST_F(OperatorsTest, IndexingSequencesAndOtherAssignments) {
    struct Case {
        const char* name;
        void (*setup)(uint8_t* locals);
        void (*write)(AiNodeWriter&);
        std::vector<uint32_t> words;          // low 32 bits of each word left
        int32_t checkAt;                      // byte offset of the checked bytes
        std::vector<uint8_t> bytes;
    };
    auto noSetup = [](uint8_t*) {};
    auto intsAt0 = [](uint8_t* l) {
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t v = 100 + i;
            std::memcpy(l + 4 * i, &v, 4);
        }
    };
    const Case cases[] = {
        // Kind 26: the first sub-node, then the two after it, in order.
        {"sequence", noSetup,
         [](AiNodeWriter& w) { w.Node(0, 26); w.U16(1); w.U16(2); w.U16(3); w.U16(4); },
         {1, 2, 3, 4}, 0, {}},
        // Kind 21 with element size 4: int 3 of the array at byte 0 is at byte 12.
        {"index value s32", intsAt0,
         [](AiNodeWriter& w) { w.Node(4, 21); w.Int(3); w.Local(AI_k_TypeS32, 0); },
         {103}, 0, {}},
        // Element size 2 over signed 16-bit values: element 1 is bytes 2-3 = 0xFFFE, -2.
        {"index value s16 sign-extended", [](uint8_t* l) { l[2] = 0xFE; l[3] = 0xFF; },
         [](AiNodeWriter& w) { w.Node(2, 21); w.Int(1); w.Local(AI_k_TypeS16, 0); },
         {0xFFFFFFFEu}, 0, {}},
        // Assignment through an indexed address: element 2 (bytes 8-11) only.
        {"store through index", intsAt0,
         [](AiNodeWriter& w) {
             w.Assign(1, AI_k_TypeS32);
             w.Node(4, 21); w.Int(2); w.Local(AI_k_TypeS32, 0, true);
             w.Int(0x01020304);
         },
         {}, 4, {101, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 103, 0, 0, 0}},
        // Kind 30, short form: row length 3 in byte 3, element size 4:
        // [1][2] is index 1 * 3 + 2 = 5, byte 20.
        {"2D short form", intsAt0,
         [](AiNodeWriter& w) { w.Node2(4, 30, 1, 3); w.Int(1); w.Int(2); w.Local(AI_k_TypeS32, 0); },
         {105}, 0, {}},
        // Kind 30, long form: operand 0, row length 2 in bytes 2-3 of the next
        // word: [3][1] is index 7, byte 28.
        {"2D long form", intsAt0,
         [](AiNodeWriter& w) { w.Node(4, 30, 0); w.Word(2u << 16); w.Int(3); w.Int(1); w.Local(AI_k_TypeS32, 0); },
         {107}, 0, {}},
        // Kind 30 on a bit array: row length 3 is raised to 8, [1][2] is bit
        // 10: byte 1, bit 2.
        {"2D bit array set", [](uint8_t* l) { l[0] = 0; l[1] = 0x04; },
         [](AiNodeWriter& w) { w.Node2(0, 30, 1, 3); w.Int(1); w.Int(2); w.Local(AI_k_TypeBool, 0); },
         {1}, 0, {}},
        {"2D bit array clear", [](uint8_t* l) { l[0] = 0xFF; l[1] = 0xFB; },
         [](AiNodeWriter& w) { w.Node2(0, 30, 1, 3); w.Int(1); w.Int(2); w.Local(AI_k_TypeBool, 0); },
         {0}, 0, {}},
        // Type 32: only the two bytes of the key are written.
        {"key16 store", noSetup,
         [](AiNodeWriter& w) { w.Assign(1, AI_k_TypeKey16); w.Local(AI_k_TypeKey16, 0, true); w.U16(0xBEEF); },
         {}, 0, {0xEF, 0xBE, 0xAA, 0xAA}},
        {"key16 add leaves it", noSetup,
         [](AiNodeWriter& w) { w.Assign(2, AI_k_TypeKey16); w.Local(AI_k_TypeKey16, 0, true); w.U16(1); },
         {}, 0, {0xAA, 0xAA, 0xAA, 0xAA}},
        // Type 35: the 6 bytes of the block at 16 copied over the block at 0,
        // the bytes after it untouched.
        {"block store", [](uint8_t* l) { for (int i = 0; i < 8; ++i) l[16 + i] = uint8_t(i + 1); },
         [](AiNodeWriter& w) { w.Assign(1, AI_k_TypeBlock); w.BlockLocal(6, 0, true); w.BlockLocal(6, 16); },
         {}, 0, {1, 2, 3, 4, 5, 6, 0xAA, 0xAA}},
        // Type 10: store copies the 64 bytes of the matrix at byte 0 to byte 64.
        {"matrix store", [](uint8_t* l) { for (int i = 0; i < 64; ++i) l[i] = uint8_t(i); },
         [](AiNodeWriter& w) { w.Assign(1, AI_k_TypeMatrix); w.Local(AI_k_TypeMatrix, 64, true); w.Local(AI_k_TypeMatrix, 0); },
         {}, 60, {60, 61, 62, 63, 0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::memset(Locals(), 0xAA, 32 * sizeof(AI_Word));
        c.setup(Locals());
        AiNodeWriter w;
        c.write(w);
        const std::vector<AI_Word> out = Run(w, 32);
        ASSERT_FALSE(stoppedOnFault) << c.name;
        ASSERT_EQ(out.size(), c.words.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(uint32_t(out[i]), c.words[i]) << c.name << " word " << i;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(Locals()[c.checkAt + i], c.bytes[i]) << c.name << " byte " << (c.checkAt + i);
    }
}

// Left type 10: the matrices are locals, A at byte 0 and B at byte 64.
// A scales by 2 and moves by (1, 2, 3); B moves by (10, 20, 30).
TEST_F(OperatorsTest, MatrixProductAndEquality) {
    const MATH_st_Matrix a{{2, 0, 0}, 0, {0, 2, 0}, 0, {0, 0, 2}, 0, {1, 2, 3}, 1};
    const MATH_st_Matrix b{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {10, 20, 30}, 1};
    struct Case {
        const char* name;
        uint8_t op;
        MATH_st_Matrix left, right;
        uint32_t word;                 // comparisons
    };
    MATH_st_Matrix negZeroW = a;       // -0.0 in the fourth column: equal as floats
    negZeroW.Xw = -0.0f;
    MATH_st_Matrix negZeroX = a;       // -0.0 in row X: different bit for bit
    negZeroX.X.y = -0.0f;
    MATH_st_Matrix otherT = a;
    otherT.T.z = 4;
    const Case comparisons[] = {
        {"same ==", 14, a, a, 1},
        {"same !=", 19, a, a, 0},
        {"-0 in the fourth column ==", 14, a, negZeroW, 1},
        {"-0 in a row ==", 14, a, negZeroX, 0},
        {"-0 in a row !=", 19, negZeroX, a, 1},
        {"other translation ==", 14, a, otherT, 0},
    };
    for (const Case& c : comparisons) {
        std::memcpy(Locals(), &c.left, 64);
        std::memcpy(Locals() + 64, &c.right, 64);
        AiNodeWriter w;
        w.Binary(c.op, AI_k_TypeMatrix, AI_k_TypeMatrix);
        w.Local(AI_k_TypeMatrix, 0);
        w.Local(AI_k_TypeMatrix, 64);
        const std::vector<AI_Word> out = Run(w, 32);
        ASSERT_FALSE(stoppedOnFault) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(uint32_t(out[0]), c.word) << c.name;
    }
    // A x B: rows X, Y, Z of A scaled by 2 pick B's rows; row T is
    // 1 X + 2 Y + 3 Z + 1 T of B = (11, 22, 33). (B x A would give (21, 42, 63).)
    std::memcpy(Locals(), &a, 64);
    std::memcpy(Locals() + 64, &b, 64);
    AiNodeWriter w;
    w.Binary(3, AI_k_TypeMatrix, AI_k_TypeMatrix);
    w.Local(AI_k_TypeMatrix, 0);
    w.Local(AI_k_TypeMatrix, 64);
    const std::vector<AI_Word> out = Run(w, 32);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(out.size(), size_t(AI_fn_ulWordsOf(64)));
    float m[16];
    std::memcpy(m, out.data(), 64);
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 11, 22, 33, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << "element " << i;
}

// Assignment 4 to a matrix local: destination = destination x value (A x B
// as above, the product's row T is (11, 22, 33)); assignment 1 copies.
TEST_F(OperatorsTest, MatrixAssignments) {
    const MATH_st_Matrix a{{2, 0, 0}, 0, {0, 2, 0}, 0, {0, 0, 2}, 0, {1, 2, 3}, 1};
    const MATH_st_Matrix b{{1, 0, 0}, 0, {0, 1, 0}, 0, {0, 0, 1}, 0, {10, 20, 30}, 1};
    struct Case {
        const char* name;
        uint8_t op;
        float expected[16];
    };
    const Case cases[] = {
        {"multiply", 4, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 11, 22, 33, 1}},
        {"store", 1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}},
        {"add leaves it", 2, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        std::memcpy(Locals() + 64, &a, 64);   // destination
        std::memcpy(Locals(), &b, 64);        // value
        AiNodeWriter w;
        w.Assign(c.op, AI_k_TypeMatrix);
        w.Local(AI_k_TypeMatrix, 64, true);
        w.Local(AI_k_TypeMatrix, 0);
        const std::vector<AI_Word> out = Run(w, 32);
        ASSERT_FALSE(stoppedOnFault) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        float m[16];
        std::memcpy(m, Locals() + 64, 64);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], c.expected[i]) << c.name << " element " << i;
    }
}

// A vector times a matrix (left 9, right 10) is a point transform by rows X,
// Y, Z without the translation: (1, 2, 3) gives 1 X + 2 Y + 3 Z.
TEST_F(OperatorsTest, VectorTimesMatrix) {
    const MATH_st_Matrix m{{1, 2, 3}, 0, {4, 5, 6}, 0, {7, 8, 9}, 0, {100, 100, 100}, 1};
    std::memcpy(Locals(), &m, 64);
    AiNodeWriter w;
    w.Binary(3, AI_k_TypeVector, AI_k_TypeMatrix);
    w.Vector(1, 2, 3);
    w.Local(AI_k_TypeMatrix, 0);
    const std::vector<AI_Word> out = Run(w, 16);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(out.size(), size_t(AI_fn_ulWordsOf(12)));
    MATH_st_Vector v;
    std::memcpy(&v, out.data(), 12);
    EXPECT_EQ(v.x, 30.0f);   // 1 + 8 + 21
    EXPECT_EQ(v.y, 36.0f);   // 2 + 10 + 24
    EXPECT_EQ(v.z, 42.0f);   // 3 + 12 + 27
}

// The bytes of a 16-bit text, to be stored in the code by a text constant
// (the constant's zero padding gives the terminating unit).
std::string WideBytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// Left type 34: comparisons unit by unit and concatenation.
TEST_F(OperatorsTest, WideStringOperators) {
    struct Case {
        const char* name;
        uint8_t op;
        std::u16string left, right;
        uint32_t word;
    };
    const Case cases[] = {
        {"same ==", 14, u"AB", u"AB", 1},
        {"last unit differs ==", 14, u"AB", u"AC", 0},
        {"last unit differs !=", 19, u"AB", u"AC", 1},
        {"prefix ==", 14, u"AB", u"ABC", 0},
        {"prefix !=", 19, u"ABC", u"AB", 1},
        // Low bytes both 0: only the high bytes tell them apart.
        {"units 0x100 and 0x200 ==", 14, u"\u0100", u"\u0200", 0},
        {"units 0x1E9 and 0xE9 !=", 19, u"\u01E9", u"\u00E9", 1},
        {"empty ==", 14, u"", u"", 1},
    };
    for (const Case& c : cases) {
        AiNodeWriter w;
        w.Binary(c.op, AI_k_TypeWString, AI_k_TypeWString);
        w.Text(WideBytes(c.left));
        w.Text(WideBytes(c.right));
        const std::vector<AI_Word> out = Run(w);
        ASSERT_FALSE(stoppedOnFault) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(uint32_t(out[0]), c.word) << c.name;
    }
    AiNodeWriter w;
    w.Binary(1, AI_k_TypeWString, AI_k_TypeWString);
    w.Text(WideBytes(u"Ab\u0100"));
    w.Text(WideBytes(u"cD"));
    const std::vector<AI_Word> out = Run(w);
    ASSERT_FALSE(stoppedOnFault);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_NE(out[0], 0u);
    EXPECT_EQ(std::u16string(AI_fn_pWordAs<const char16_t>(out[0])), u"Ab\u0100cD");
}

}  // namespace
