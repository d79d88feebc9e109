// The math natives called in any order on a bare runtime, each argument
// made from the input by the letter of the native's signature: integers
// small, raw, -1, an earlier result (curve slots reach the next call) or the
// handle of one of two AI arrays filled from the input (a vector array and
// a 16-bit array, so outlines by array come from the input); floats raw (NaN
// and infinities included); addresses null, a buffer of input bytes (the
// vectors and matrices), a list of the live object's word (the objects of
// a curve), a zero-terminated list of contour sizes, a curve record read
// from input bytes (the curve-valued parameters), or a value-stack address
// near the stack's end (reads and writes there must stop at the end). The
// current object is the runtime's object (a matrix), an object with nothing,
// or one with a matrix and an oriented box. A call that passes an address
// keeps its integers below 128: its caller gives room for what they ask.
// Input: a list of calls, each an id byte (the math natives by index) and
// its argument descriptors.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "ai/runtime/AI_Runtime.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/math/CRV.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr size_t fuzzmath_kCallsMax = 40;
constexpr size_t fuzzmath_kBufferBytes = 16384;


// The natives whose second address is a zero-terminated list of contour sizes.
bool fuzzmath_TakesSizeList(uint16_t id) { return id == 0xEB || id == 0xED || id == 0xEE || id == 0xEF || id == 0x776; }
// The natives whose addresses are curve records, which AI code holds as its
// data loads them.
bool fuzzmath_TakesCurves(uint16_t id) { return id == 0xE8 || id == 0xE9 || id == 0xEA; }
// The natives whose integer words are array handles.
bool fuzzmath_TakesHandles(uint16_t id) { return id == 0x777 || id == 0x778 || id == 0x77A || id == 0x77B || id == 0x77C; }

float fuzzmath_Float(FuzzReader& in) {
    const uint32_t w = in.word();
    float f;
    std::memcpy(&f, &w, sizeof(f));
    return f;
}

AI_Handle fuzzmath_Array(FuzzReader& in, uint16_t elementSize, uint8_t type, uint32_t most) {
    const uint32_t n = in.byte() % (most + 1);
    const AI_Handle h = AI_fn_hAllocObjectHandle(elementSize, int32_t(n), type, 0, 0);
    AI_st_Array* a = AI_fn_pObjectFromHandle(h);
    if (!a) return h;
    AI_fn_vArrayReserve(a, int32_t(n));
    for (uint32_t i = 0; i < n * elementSize && a->m_pucData; i += 4) {
        const uint32_t w = elementSize == 2 ? (in.byte() % 24) : in.word();
        std::memcpy(a->m_pucData + i, &w, elementSize == 2 ? 2 : 4);
        if (elementSize == 2) i -= 2;
    }
    a->m_lCount = int32_t(n);
    return h;
}

void fuzzmath_Put(std::vector<uint8_t>& out, std::initializer_list<uint32_t> bytes) {
    for (uint32_t b : bytes) out.push_back(uint8_t(b));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    const std::vector<AI_st_NativePair> natives = ainatives::NativesOfDomain("MATH");
    const auto index = [&natives](uint16_t id) {
        for (size_t i = 0; i < natives.size(); ++i)
            if (natives[i].m_uwId == id) return uint8_t(i);
        return uint8_t(0);
    };
    // Two arrays (3 vectors, 1 size), a curve through the object twice and
    // a point on it, an outline area and a clipped circle.
    std::vector<uint8_t> seed;
    fuzzmath_Put(seed, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3});
    seed.push_back(0);   // the runtime's object
    seed.push_back(index(0xE1));
    fuzzmath_Put(seed, {0, 2, 2, 0, 5, 0, 0, 0});
    seed.push_back(index(0xE4));
    fuzzmath_Put(seed, {3, 0, 0, 1, 0, 0, 0, 0x3F});
    seed.push_back(index(0xEF));
    fuzzmath_Put(seed, {1, 3});
    seed.push_back(index(0x77A));
    fuzzmath_Put(seed, {4, 5, 1, 0, 0, 0, 0, 0, 0, 0x40, 4, 4});
    seed.push_back(index(0xAA));
    fuzzmath_Put(seed, {1, 0, 0, 0, 0x80, 1, 0xFF, 0xFF, 0xFF, 0x7F});
    return {seed};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = ainatives::NativesOfDomain("MATH");
    if (s_natives.empty()) return 0;
    DBG_fn_vSetErrorsQuiet(true);
    ainatives::OpenBareRuntime();
    AI_st_Engine* e = AI_g_pstEngine;
    CRV_st_CurveTable* savedCurves = CRV_g_pstCurveTable;
    CRV_g_pstCurveTable = CRV_fn_pNewCurveTable();
    // Pointer words outlive one input (a raw word of a later input may name
    // one), so the blocks they point at do too.
    static uint8_t s_aucBuffers[AI_k_NativeMaxWords][fuzzmath_kBufferBytes];
    static uint16_t s_auwSizes[AI_k_NativeMaxWords][16];
    static AI_Word s_aulObjects[fuzzmath_kBufferBytes / sizeof(AI_Word)];
    static float s_afResult[16];
    static OBJ_cl_GameObject s_oNothing, s_oBoxed;
    static MATH_st_Matrix s_stBoxedMatrix;
    static OBJ_st_BoundingVolume s_stBoxedVolume;
    std::memset(s_aucBuffers, 0, sizeof(s_aucBuffers));
    std::memset(&s_oNothing, 0, sizeof(s_oNothing));
    std::memset(&s_oBoxed, 0, sizeof(s_oBoxed));
    std::memset(&s_stBoxedVolume, 0, sizeof(s_stBoxedVolume));
    FuzzReader in{data, size};
    // The two arrays, then the boxed object's matrix and box axes.
    const AI_Handle vectors = fuzzmath_Array(in, sizeof(MATH_st_Vector), 9, 64);
    const AI_Handle sizes = fuzzmath_Array(in, sizeof(uint16_t), 5, 8);
    s_stBoxedMatrix = MATH_g_stIdentityMatrix;
    s_stBoxedMatrix.X = {fuzzmath_Float(in), 0.0f, 0.0f};
    s_stBoxedVolume.stOrientedBox.stMatrix = s_stBoxedMatrix;
    s_oBoxed.m_ulIdentity = OBJ_k_Id_Position | OBJ_k_Id_Matrix | OBJ_k_Id_WorldBox | OBJ_k_Id_OrientedBox;
    s_oBoxed.m_pvTransform = &s_stBoxedMatrix;
    s_oBoxed.m_pstBoundingVolume = &s_stBoxedVolume;
    const AI_Word bareWord = AI_fn_ulPointerWord(ainatives::BareObject());
    for (AI_Word& w : s_aulObjects) w = bareWord;
    const uint32_t stackBytes = uint32_t(e->m_pulStackEnd - e->m_pulStackBase) * sizeof(AI_Word);

    std::vector<AI_Word> results;
    std::vector<CRV_st_Record*> records;
    for (size_t call = 0; call < fuzzmath_kCallsMax && in.more(); ++call) {
        const uint8_t current = in.byte() % 3;
        e->m_pstCurrentObject = current == 0 ? ainatives::BareObject() : (current == 1 ? &s_oNothing : &s_oBoxed);
        const AI_st_NativePair& native = s_natives[in.byte() % s_natives.size()];
        char result = 0;
        uint8_t words = 0;
        if (!AI_fn_bParseNativeSignature(native.m_szSignature, &result, &words)) std::abort();
        const char* letters = std::strchr(native.m_szSignature, ':') + 1;
        const bool addresses = std::strchr(letters, 'p') != nullptr;
        AI_Word args[AI_k_NativeMaxWords] = {};
        uint32_t k = 0;
        if (result == 'V' || result == 'M') args[k++] = AI_fn_ulPointerWord(s_afResult);
        uint32_t addressCount = 0;
        for (uint8_t a = 0; a < words && k < AI_k_NativeMaxWords; ++a, ++k) {
            switch (letters[a]) {
                case 'f': args[k] = in.word(); break;
                case 'p': {
                    const uint8_t kind = in.byte() % 5;
                    const bool sizeList = fuzzmath_TakesSizeList(native.m_uwId) && addressCount == 1;
                    ++addressCount;
                    if (kind == 0) {
                        args[k] = 0;
                    } else if (fuzzmath_TakesCurves(native.m_uwId)) {
                        // A curve record loaded from input bytes through the
                        // record's reader (null when refused).
                        const size_t n = std::min<size_t>(in.byte(), in.size - in.at);
                        ByteReader reader(in.data + in.at, n);
                        in.at += n;
                        CRV_st_Record* record = CRV_fn_pReadRecord(reader);
                        if (record) records.push_back(record);
                        args[k] = AI_fn_ulPointerWord(record);
                    } else if (sizeList) {
                        // Up to 8 contours of up to 32 points: room in every buffer.
                        uint16_t* list = s_auwSizes[a];
                        const uint8_t n = in.byte() % 9;
                        for (uint8_t i = 0; i < n; ++i) list[i] = uint16_t(1 + in.byte() % 32);
                        list[n] = 0;
                        args[k] = AI_fn_ulPointerWord(list);
                    } else if (kind == 1) {
                        const uint8_t n = in.byte();
                        for (uint8_t i = 0; i < n && in.more(); ++i) {
                            const uint32_t w = in.word();
                            std::memcpy(s_aucBuffers[a] + 4 * i, &w, 4);
                        }
                        args[k] = AI_fn_ulPointerWord(s_aucBuffers[a]);
                    } else if (kind == 2) {
                        args[k] = AI_fn_ulPointerWord(s_aulObjects);
                    } else {
                        // An address in the value stack, up to a little past its end.
                        const uint32_t offset = (in.word() % (stackBytes + 64)) & ~3u;
                        args[k] = AI_k_StackWordTag | offset;
                    }
                    break;
                }
                default:
                    if (addresses && !fuzzmath_TakesHandles(native.m_uwId)) {
                        const uint8_t i = in.byte();
                        args[k] = (i & 0x80) && !results.empty() ? results[i % results.size()] & 0x7F : i & 0x7F;
                        break;
                    }
                    switch (in.byte() % 6) {
                        case 0: args[k] = AI_Word(int32_t(int8_t(in.byte()))); break;
                        case 1: args[k] = in.word(); break;
                        case 2: args[k] = 0xFFFFFFFFu; break;
                        case 3: args[k] = vectors; break;
                        case 4: args[k] = sizes; break;
                        default: {
                            const uint8_t i = in.byte();
                            args[k] = results.empty() ? 0 : results[i % results.size()];
                            break;
                        }
                    }
                    break;
            }
        }
        e->m_pulStackTop = e->m_pulStackBase;
        results.push_back(native.m_pfnNative(args));
        e->m_pulStackTop = e->m_pulStackBase;
    }
    for (CRV_st_Record* record : records) {
        CRV_fn_vFree(&record->stValue);
        MEM_fn_vFree(record);
    }
    CRV_fn_vFreeCurveTable(CRV_g_pstCurveTable);
    CRV_g_pstCurveTable = savedCurves;
    ainatives::CloseBareRuntime();
    return 0;
}
