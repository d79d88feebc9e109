#pragma once
// An engine record and a string pool for running node programs in tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Interpreter.h"
#include "ai/runtime/detail/AI_StringPool.h"
#include "tools/ai_writers/AI_Writers.h"

namespace interpreterkit {

class AiEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program's statements to its end (or a stop) with a frame of
    // 'localWords' words at the bottom of the stack; returns the words the
    // program left above its frame.
    std::vector<AI_Word> Run(const AiNodeWriter& w, uint32_t localWords = 8);
    uint8_t* Locals() { return reinterpret_cast<uint8_t*>(e->m_pulStackBase); }
    template <class T> T Local(int32_t offset) {
        T v;
        std::memcpy(&v, Locals() + offset, sizeof(T));
        return v;
    }

    AI_st_Engine* e = nullptr;
    bool stoppedOnFault = false;
};

}  // namespace interpreterkit
