/*
 * Encodes nodes as 32-bit words appended to one vector, and lays out frame offsets for locals and
 * arguments. Values that do not fit a node's operand follow it as extra words. Positions are word
 * indexes, so a forward jump is written with a dummy operand and patched once its target is known.
 */
#include "tools/ai_writers/detail/AI_NodeWriter.h"

#include <cstring>

size_t AiNodeWriter::Node(uint8_t byte0, uint8_t kind, uint16_t operand) {
    m_words.push_back(uint32_t(byte0) | (uint32_t(kind & 0x3F) << 8) | (uint32_t(operand) << 16));
    return m_words.size() - 1;
}

void AiNodeWriter::PatchOperand(size_t at, uint16_t operand) {
    m_words[at] = (m_words[at] & 0xFFFF) | (uint32_t(operand) << 16);
}

void AiNodeWriter::PatchJump(size_t at, size_t to) {
    // The distance counts from the jump node itself: 10 to 25 stores 15, and 25 back to 10 stores
    // 0xFFF1. It must fit a signed 16-bit value.
    PatchOperand(at, uint16_t(int16_t(int64_t(to) - int64_t(at))));
}

void AiNodeWriter::Int(int32_t v) {
    Node(6, 1, 0);
    Word(uint32_t(v));
}

void AiNodeWriter::UInt(uint32_t v) {
    Node(7, 1, 0);
    Word(v);
}

void AiNodeWriter::Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Node(8, 1, 0);
    Word(bits);
}

void AiNodeWriter::Vector(float x, float y, float z) {
    Node(9, 1, 0);
    for (float f : {x, y, z}) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Word(bits);
    }
}

void AiNodeWriter::Text(const std::string& text) {
    // Room for the terminator, rounded up to whole words: three characters take one word, four
    // take two.
    const size_t words = (text.size() + 1 + 3) / 4;
    Node(11, 1, uint16_t(words));
    std::vector<char> bytes(words * 4, 0);
    std::memcpy(bytes.data(), text.data(), text.size());
    for (size_t i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, bytes.data() + 4 * i, 4);
        Word(w);
    }
}

void AiNodeWriter::Local(uint8_t type, int32_t offset, bool address) {
    const uint8_t kind = address ? 7 : 2;
    // 0x7FFF marks the escape form, so an offset of 32767 must also go in the extra word.
    if (offset >= -32768 && offset <= 32767 && offset != 0x7FFF) {
        Node(type, kind, uint16_t(int16_t(offset)));
    } else {
        Node(type, kind, 0x7FFF);
        Word(uint32_t(offset));
    }
}

void AiNodeWriter::BlockLocal(uint16_t size, int32_t offset, bool address) {
    Node(35, address ? 7 : 2, size);
    Word(uint32_t(offset));
}

void AiNodeWriter::Native(uint16_t id, uint8_t i, uint8_t resultClass, bool push) {
    const uint8_t byte0 = uint8_t((push ? 0x80 : 0) | (resultClass & 0x70) | ((i & 7) << 1));
    // The selector is split: its low three bits sit in byte 0, its high three above the 13-bit id.
    Node(byte0, 15, uint16_t((id & 0x1FFF) | (uint32_t((i >> 3) & 7) << 13)));
}

void AiNodeWriter::NativeN(uint16_t id, uint8_t args, uint8_t resultClass, bool push) {
    // n arguments clear the lowest n bits of 63, so two give 60. Counts above 6 are encoded as 6.
    static const uint8_t selector[7] = {63, 62, 60, 56, 48, 32, 0};
    Native(id, selector[args > 6 ? 6 : args], resultClass, push);
}

void AiNodeWriter::Call(uint16_t index, uint8_t valueArgs, bool keepResults) {
    const uint8_t byte0 = uint8_t((valueArgs & 7) | (keepResults ? 0x80 : 0));
    Node2(byte0, 16, uint8_t(index), uint8_t((index >> 8) & 0x0F));
}

uint32_t AiTypeWords(uint8_t type, uint16_t blockBytes) {
    switch (type & 0x7F) {
        case 9: return 3;                              // vector
        case 10: return 16;                            // matrix
        case 35: return (uint32_t(blockBytes) + 3) / 4;   // block
        default: return 1;
    }
}

int32_t AiFrameLayout::Local(uint8_t type, uint16_t blockBytes) {
    const int32_t offset = int32_t(m_words) * 4;
    m_words = uint16_t(m_words + AiTypeWords(type, blockBytes));
    return offset;
}

uint8_t AiFrameLayout::ArgumentWords(const std::vector<uint8_t>& types) {
    uint32_t words = 0;
    for (uint8_t t : types) words += AiTypeWords(t);
    return uint8_t(words);
}

std::vector<int32_t> AiFrameLayout::Arguments(const std::vector<uint8_t>& types) {
    std::vector<int32_t> offsets;
    // Arguments lie below the frame base, the first one lowest. For a vector then an integer, the
    // offsets are -(kReturnFrameWords + 4) * 4 and -(kReturnFrameWords + 1) * 4.
    int32_t word = -kReturnFrameWords - int32_t(ArgumentWords(types));
    for (uint8_t t : types) {
        offsets.push_back(word * 4);
        word += int32_t(AiTypeWords(t));
    }
    return offsets;
}
