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

    const std::vector<uint32_t>& Words() const { return m_words; }
    std::vector<uint32_t>& Words() { return m_words; }

private:
    std::vector<uint32_t> m_words;
};
