// The 2D collision natives called in any order with any slots, numbers and
// vectors (NaN and huge values included). Input: a list of calls, each an
// id byte (0x406 + byte % 38) and five argument descriptors: a kind byte
// (0 a small number, 1 a raw word, 2 a float, 3 a vector, 4 none) and its
// bytes. After every call no disk may hold a NaN position. The wall natives
// take part too: no word of theirs names a navshape of a current world here,
// so every one is refused.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Array.h"
#include "ai/runtime/AI_Engine.h"
#include "engine/DBG/DBG.h"
#include "engine/MEMory/MEM.h"
#include "engine/base/TIM_Timer.h"
#include "engine/collision2d/COL_Disk2D.h"
#include "engine/collision2d/COL_Module.h"
#include "tests/kit/FuzzKit.h"

namespace {

constexpr size_t fuzzcol_kCallsMax = 48;

AI_tdpfnNative fuzzcol_Native(uint16_t id) {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    for (size_t i = 0; i < count; ++i)
        if (pairs[i].m_uwId == id) return pairs[i].m_pfnNative;
    return nullptr;
}

void fuzzcol_CheckDisk(void* pvDisk, void*) {
    const auto* pstDisk = static_cast<const COL_st_Disk*>(pvDisk);
    if (std::isnan(pstDisk->stPosition.x) || std::isnan(pstDisk->stPosition.y) || std::isnan(pstDisk->stPosition.z))
        std::abort();
}

void fuzzcol_Put(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) out.push_back(uint8_t(w));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Two disks in one set pushed at each other and stepped, with reports.
    std::vector<uint8_t> meet;
    const auto call = [&meet](uint16_t id, std::initializer_list<std::vector<uint8_t>> args) {
        meet.push_back(uint8_t(id - 0x406));
        size_t n = 0;
        for (const auto& a : args) {
            meet.insert(meet.end(), a.begin(), a.end());
            ++n;
        }
        for (; n < 5; ++n) meet.push_back(4);
    };
    const auto small = [](uint8_t v) { return std::vector<uint8_t>{0, v}; };
    const auto vec = [](float x, float y) {
        std::vector<uint8_t> v{3};
        for (float f : {x, y, 0.0f}) {
            uint32_t w;
            std::memcpy(&w, &f, 4);
            for (int i = 0; i < 4; ++i) v.push_back(uint8_t(w >> (8 * i)));
        }
        return v;
    };
    call(0x415, {});
    call(0x406, {});
    call(0x406, {});
    call(0x411, {small(0), small(0)});
    call(0x411, {small(1), small(0)});
    call(0x408, {small(0), vec(-3, 0)});
    call(0x408, {small(1), vec(3, 0)});
    call(0x409, {small(0), vec(4, 0)});
    call(0x409, {small(1), vec(-4, 0)});
    call(0x412, {small(0), small(1), small(1)});
    call(0x423, {small(1), small(1)});
    call(0x41C, {small(2), small(0)});
    call(0x414, {small(0)});
    call(0x424, {});
    call(0x413, {small(0)});
    call(0x41D, {small(0), small(1), small(1)});
    call(0x407, {small(0)});
    call(0x41C, {small(1), small(0)});
    std::vector<uint8_t> bad;
    fuzzcol_Put(bad, {0x406 - 0x406, 4, 4, 4, 4, 4, 0x40C - 0x406, 0, 0, 1, 0xFF, 0xFF, 0x7F, 0x7F, 2, 0, 0, 0xC0, 0x7F});
    return {meet, bad};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    BAS_fn_vInitScratchArea();
    AI_st_Engine* pstEngine = AI_fn_pNewEngineRecord();
    AI_g_pstEngine = pstEngine;
    AI_g_pstHandleTable = AI_fn_pNewHandleTable();
    TIM_st_Timer stTimer{};
    stTimer.m_fFrameDelta = 1.0f / 30.0f;
    TIM_st_Timer* pstSavedTimer = TIM_g_pstTimer;
    TIM_g_pstTimer = &stTimer;
    COL_fn_vStartModule();

    // Pointer words outlive one input (a raw word of a later input may name
    // one), so the vectors they point at do too.
    static MATH_st_Vector astVectors[5];
    for (MATH_st_Vector& v : astVectors) v = {};
    FuzzReader in{data, size};
    for (size_t call = 0; call < fuzzcol_kCallsMax && in.more(); ++call) {
        const uint16_t id = uint16_t(0x406 + in.byte() % 38);
        AI_Word args[AI_k_NativeMaxWords] = {};
        for (int a = 0; a < 5; ++a) {
            switch (in.byte() % 5) {
                case 0: args[a] = AI_Word(int32_t(int8_t(in.byte()))); break;
                case 1: args[a] = in.word(); break;
                case 2: args[a] = in.word(); break;
                case 3: {
                    uint32_t w[3] = {in.word(), in.word(), in.word()};
                    std::memcpy(&astVectors[a], w, sizeof w);
                    args[a] = AI_fn_ulPointerWord(&astVectors[a]);
                    break;
                }
                default: args[a] = 0; break;
            }
        }
        // A vector result always has its buffer.
        if (id == 0x40B) args[0] = AI_fn_ulPointerWord(&astVectors[0]);
        AI_tdpfnNative pfn = fuzzcol_Native(id);
        if (!pfn) std::abort();
        // The pushed disk state goes back off the value stack.
        AI_Word* top = pstEngine->m_pulStackTop;
        pfn(args);
        pstEngine->m_pulStackTop = top;
        COL_fn_vForEachSlot(COL_g_poDiskTable, fuzzcol_CheckDisk, nullptr);
    }

    COL_fn_vStopModule();
    TIM_g_pstTimer = pstSavedTimer;
    AI_fn_vFreeHandleTable();
    AI_fn_vDeleteEngineRecord(pstEngine);
    AI_g_pstEngine = nullptr;
    DBG_fn_vSetErrorsQuiet(false);
    return 0;
}
