#pragma once
// Assembler of AI node programs: nodes of 32-bit words laid out as the
// interpreter reads them (byte 0, kind in byte 1, 16-bit operand), written in
// prefix order (a node, then its sub-nodes), with labels for jumps.
#include <cstdint>
#include <string>
#include <vector>

class AiNodeWriter {
public:
    // One node header; returns its word index.
    size_t Node(uint8_t byte0, uint8_t kind, uint16_t operand = 0);
    // A node whose operand is two bytes (byte 2, byte 3).
    size_t Node2(uint8_t byte0, uint8_t kind, uint8_t byte2, uint8_t byte3) {
        return Node(byte0, kind, uint16_t(byte2 | (byte3 << 8)));
    }
    void Word(uint32_t word) { m_words.push_back(word); }
    size_t Here() const { return m_words.size(); }
    // Sets the operand of the node at 'at' to the signed word distance from it to 'to'.
    void PatchJump(size_t at, size_t to);
    void PatchOperand(size_t at, uint16_t operand);

    // Constants.
    void Bool(bool b) { Node(1, 1, b ? 1 : 0); }
    void S16(int16_t v) { Node(4, 1, uint16_t(v)); }
    void U16(uint16_t v) { Node(5, 1, v); }
    void Int(int32_t v);
    void UInt(uint32_t v);
    void Float(float f);
    void FloatZero() { Node(8, 1, 0xFFFF); }
    void Vector(float x, float y, float z);
    void VectorZero() { Node(9, 1, 0xFFFF); }
    void Text(const std::string& text);
    // A local variable (value, or address when 'address'), byte offset from
    // the frame base; offsets that do not fit 16 bits use the escape word.
    void Local(uint8_t type, int32_t offset, bool address = false);
    // A block local of 'size' bytes.
    void BlockLocal(uint16_t size, int32_t offset, bool address = false);

    // Operators (their operands follow as sub-nodes).
    void Assign(uint8_t op, uint8_t type, uint8_t valueType = 0) { Node2(op, 12, type, valueType); }
    void Unary(uint8_t op, uint8_t type, uint8_t flags = 0) { Node2(op, 13, type, flags); }
    void Binary(uint8_t op, uint8_t leftType, uint8_t rightType) { Node2(op, 14, leftType, rightType); }
    void Convert(uint8_t from, uint8_t to) { Node2(0, 18, from, to); }
    // A native call: id, argument-count selector i (0 to 63), result class
    // (0x00 matrix .. 0x70 vector) and whether the result is pushed.
    void Native(uint16_t id, uint8_t countSelector, uint8_t resultClass, bool push);
    // A native call with n arguments (0 to 6).
    void NativeN(uint16_t id, uint8_t args, uint8_t resultClass, bool push);
    // A call of function 'index' (0 to 4095) of the running model with
    // 'valueArgs' value arguments (0 to 7, their nodes follow), keeping the
    // callee's results on the stack when asked.
    void Call(uint16_t index, uint8_t valueArgs, bool keepResults);
    // A return from a function: the result nodes follow; 'argumentWords' is
    // the words its arguments take (AiFrameLayout::ArgumentWords).
    void Return(uint8_t argumentWords, uint8_t results) { Node2(0, 25, argumentWords, results); }

    // The counted loop that timed programs run: counter = 0; before;
    // while (counter < n) { body; counter += 1 } return. The counter is the
    // signed 32-bit local at the byte offset.
    template <class Before, class Body>
    void CountedLoop(int32_t counterOffset, int32_t n, Before before, Body body) {
        Assign(1, 6);
        Local(6, counterOffset, true);
        Int(0);
        before(*this);
        const size_t loop = Here();
        const size_t test = Node(0, 23, 0);   // jump if false
        Binary(15, 6, 6);
        Local(6, counterOffset);
        Int(n);
        body(*this);
        Assign(2, 6);
        Local(6, counterOffset, true);
        Int(1);
        const size_t back = Node(0, 24, 0);   // jump
        PatchJump(back, loop);
        PatchJump(test, Here());
        Node(0, 25, 0);                       // return: the run stops
    }

    const std::vector<uint32_t>& Words() const { return m_words; }
    std::vector<uint32_t>& Words() { return m_words; }

private:
    std::vector<uint32_t> m_words;
};

// The stored layout that node programs address: 4-byte words; a vector takes
// 3 words, a matrix 16, a block its bytes rounded up to whole words; every
// other value (integers, floats, texts, objects, references, addresses) one.
uint32_t AiTypeWords(uint8_t type, uint16_t blockBytes = 0);

// Places locals and arguments where stored programs have them: locals from
// the frame base up, word by word; a function's arguments below its return
// frame of three words, the first argument deepest.
class AiFrameLayout {
public:
    static constexpr int32_t kReturnFrameWords = 3;
    // Byte offset of a new local of the type.
    int32_t Local(uint8_t type, uint16_t blockBytes = 0);
    // The frame size in words (word 0 of a procedure or function image).
    uint16_t FrameWords() const { return m_words; }
    // Byte offsets (negative) of arguments of the given types, in order.
    static std::vector<int32_t> Arguments(const std::vector<uint8_t>& types);
    static uint8_t ArgumentWords(const std::vector<uint8_t>& types);

private:
    uint16_t m_words = 0;
};
