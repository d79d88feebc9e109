// The core natives (arrays and their sorts, strings and their formats, game
// state, localisation, impacts, platform stubs, traces, input and time)
// called in any order on a bare runtime, with the engine timer and an input
// manager holding a pad, the keyboard and the mouse (made once; every input
// ends the force-feedback effects it started). Each argument word is made
// from the input by the letter of the native's signature: integers small,
// raw, -1 or a result of an earlier call (so handles made by one call reach
// the next), floats raw (NaN and infinities included), strings and wide
// strings of the input's bytes (so formats come from the input), addresses
// null or a zeroed buffer (the effect start's record: null or a live curve),
// objects null or the bare object. A call that passes an address keeps its
// integers below 128: its caller must give room for what they ask. Input: a
// list of calls, each a 16-bit id (an id outside the core set picks one by
// its rest) and its argument descriptors.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/natives/AI_Natives.h"
#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/base/BAS_Threads.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/interface/input/INP.h"
#include "platform/input/input_testing.h"
#include "tests/ai/natives/CurveRecordKit.h"
#include "tests/kit/FuzzKit.h"
#include "tools/ainatives/AI_NativeTool.h"

namespace {

constexpr size_t fuzzcore_kCallsMax = 40;
// A native that takes an address trusts its caller for the room behind it
// (a count of elements, a length): the buffers are large enough for what a
// call may ask of them when the integer words of such a call stay below 128.
constexpr size_t fuzzcore_kBufferBytes = 16384;

bool fuzzcore_IsCore(uint16_t id) {
    const char* tag = AI_fn_szNativeDomain(id);
    if (!tag) return false;
    for (const char* core : {"ARR", "DBG", "IMP", "LOC", "SAV", "STR", "SYS", "INP", "TIM"})
        if (std::strcmp(tag, core) == 0) return true;
    return false;
}

std::vector<AI_st_NativePair> fuzzcore_Natives() {
    size_t count = 0;
    const AI_st_NativePair* pairs = AI_fn_pNativeLibrary(&count);
    std::vector<AI_st_NativePair> core;
    for (size_t i = 0; i < count; ++i)
        if (fuzzcore_IsCore(pairs[i].m_uwId) && pairs[i].m_szSignature) core.push_back(pairs[i]);
    return core;
}

// A text of up to 255 bytes of the input (length byte 255: null).
AI_Word fuzzcore_Text(FuzzReader& in, bool wide) {
    const uint8_t n = in.byte();
    if (n == 255) return 0;
    std::string text;
    for (uint8_t i = 0; i < n && in.more(); ++i) {
        const char c = char(in.byte());
        if (c) text += c;
    }
    if (wide) {
        char16_t* w = AI_fn_wszNewPoolString(uint32_t(text.size() + 1));
        if (!w) return 0;
        for (size_t i = 0; i <= text.size(); ++i) w[i] = char16_t(static_cast<unsigned char>(text.c_str()[i]));
        return AI_fn_ulPointerWord(w);
    }
    char* s = AI_fn_szNewPoolString(uint32_t(text.size() + 1));
    if (!s) return 0;
    std::memcpy(s, text.c_str(), text.size() + 1);
    return AI_fn_ulPointerWord(s);
}

// The devices the input natives reach, and the curve record that the
// force-feedback start takes: AI code holds a reference on the records it
// passes, and so does this target, for the whole run.
CRV_st_Record* fuzzcore_Devices() {
    static CRV_st_Record* s_pstCurve = [] {
        TIM_fn_vInitModule();
        input_testing::Reset();
        input_testing::PlugPad(0);
        INP_fn_vStartInput(nullptr);
        INP_fn_vUpdateFrame(0.016f);
        CRV_st_Record* curve = CRV_fn_pNewRecord();
        curve->stValue.fConstant = 0.5f;
        ++curve->uwRefCount;
        // Held by the loader, as AI code's curve records are.
        static curvekit::LoadedCurves* s_pstLoaded = new curvekit::LoadedCurves{curve};
        if (!s_pstLoaded->ok()) std::abort();
        return curve;
    }();
    return s_pstCurve;
}

void fuzzcore_Put(std::vector<uint8_t>& out, uint16_t id) {
    out.push_back(uint8_t(id));
    out.push_back(uint8_t(id >> 8));
}

void fuzzcore_PutText(std::vector<uint8_t>& out, const char* text) {
    out.push_back(uint8_t(std::strlen(text)));
    out.insert(out.end(), text, text + std::strlen(text));
}

}  // namespace

std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    // Integer descriptors: kind 0 small, 1 raw, 2 minus one, 3 earlier result.
    const auto small = [](std::vector<uint8_t>& s, uint8_t v) { s.insert(s.end(), {0, v}); };
    const auto result = [](std::vector<uint8_t>& s, uint8_t k) { s.insert(s.end(), {3, k}); };
    // An array made, filled, sorted, read and released; then formats.
    std::vector<uint8_t> arrays;
    fuzzcore_Put(arrays, 0x6D6);   // create: unread word, type 6 (32-bit), capacity 4
    small(arrays, 0);
    small(arrays, 6);
    small(arrays, 4);
    for (uint8_t v : {5, 1, 3}) {
        fuzzcore_Put(arrays, 0x6DC);   // set at count
        result(arrays, 0);
        small(arrays, 0);
        small(arrays, v);
    }
    fuzzcore_Put(arrays, 0x783);   // sort, type 6, ascending
    result(arrays, 0);
    small(arrays, 6);
    small(arrays, 0);
    fuzzcore_Put(arrays, 0x6E2);
    result(arrays, 0);
    small(arrays, 0);
    fuzzcore_Put(arrays, 0x6EB);
    result(arrays, 0);
    std::vector<uint8_t> formats;
    fuzzcore_Put(formats, 0x4DE);   // FormatN: wide format, number
    fuzzcore_PutText(formats, "%d points %s %n %*d %99999999d %-08.3f %%");
    small(formats, 42);
    fuzzcore_Put(formats, 0x4BA);   // IntToString
    formats.insert(formats.end(), {2});
    small(formats, 0xFB);
    fuzzcore_Put(formats, 0x0E);    // print a text
    fuzzcore_PutText(formats, "%s%s%n");
    std::vector<uint8_t> state;
    fuzzcore_Put(state, 0xB23);     // game state: set an int, read it back
    state.insert(state.end(), {1, 0xFF, 0x1F, 0, 0});
    small(state, 9);
    fuzzcore_Put(state, 0x606);
    state.insert(state.end(), {1, 0xFF, 0x1F, 0, 0});
    // Input and time: the first port, a stick and a raw key, an effect
    // started and paused, a key binding, a timer set and read, a date split.
    std::vector<uint8_t> input;
    fuzzcore_Put(input, 0x5C);
    fuzzcore_Put(input, 0x50);
    small(input, 0);
    small(input, 16);
    fuzzcore_Put(input, 0x66);
    small(input, 0);
    small(input, 0x1E);
    fuzzcore_Put(input, 0x5D);      // port 0, both motors, the curve, 2 s, looping
    input.insert(input.end(), {0, 2, 1, 0, 0, 0, 0x40, 1});
    fuzzcore_Put(input, 0x5E);
    small(input, 0);
    small(input, 0);
    fuzzcore_Put(input, 0x64);
    small(input, 1);
    small(input, 3);
    small(input, 7);
    small(input, 0);
    fuzzcore_Put(input, 0x2B1);
    small(input, 4);
    input.insert(input.end(), {0, 0, 0x80, 0x3F});
    fuzzcore_Put(input, 0x2B4);
    small(input, 4);
    fuzzcore_Put(input, 0x2B7);
    input.insert(input.end(), {1, 31, 12, 0xD9, 0x07});
    return {arrays, formats, state, input};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<AI_st_NativePair> s_natives = fuzzcore_Natives();
    if (s_natives.empty()) return 0;
    DBG_fn_vSetErrorsQuiet(true);
    CRV_st_Record* curve = fuzzcore_Devices();
    ainatives::OpenBareRuntime();
    AI_st_Engine* e = AI_g_pstEngine;
    // Pointer words outlive one input (a raw word of a later input may name
    // one), so the buffers they point at do too.
    static uint8_t s_aucBuffers[AI_k_NativeMaxWords][fuzzcore_kBufferBytes];
    std::memset(s_aucBuffers, 0, sizeof(s_aucBuffers));
    static float s_afResult[16];
    std::vector<AI_Word> results;
    FuzzReader in{data, size};
    for (size_t call = 0; call < fuzzcore_kCallsMax && in.more(); ++call) {
        const uint16_t wanted = uint16_t(in.byte() | (in.byte() << 8));
        const AI_st_NativePair* native = &s_natives[wanted % s_natives.size()];
        for (const AI_st_NativePair& p : s_natives)
            if (p.m_uwId == wanted) native = &p;
        char result = 0;
        uint8_t words = 0;
        if (!AI_fn_bParseNativeSignature(native->m_szSignature, &result, &words)) std::abort();
        const char* letters = std::strchr(native->m_szSignature, ':') + 1;
        const bool open = std::strcmp(letters, "*") == 0;
        const bool addresses = std::strchr(letters, 'p') != nullptr;
        AI_Word args[AI_k_NativeMaxWords] = {};
        uint32_t k = 0;
        if (result == 'V' || result == 'M') args[k++] = AI_fn_ulPointerWord(s_afResult);
        for (uint8_t a = 0; a < words && k < AI_k_NativeMaxWords; ++a, ++k) {
            switch (open ? 'i' : letters[a]) {
                case 'f': args[k] = in.word(); break;
                case 's': args[k] = fuzzcore_Text(in, false); break;
                case 'w': args[k] = fuzzcore_Text(in, true); break;
                case 'p':
                    if (native->m_uwId == 0x5D) {
                        args[k] = (in.byte() & 1) ? AI_fn_ulPointerWord(curve) : 0;
                        break;
                    }
                    args[k] = (in.byte() & 1) ? AI_fn_ulPointerWord(s_aucBuffers[a]) : 0;
                    break;
                case 'o': args[k] = (in.byte() & 1) ? AI_fn_ulPointerWord(ainatives::BareObject()) : 0; break;
                default:
                    if (addresses) {
                        args[k] = in.byte() & 0x7F;
                        break;
                    }
                    switch (in.byte() % 4) {
                        case 0: args[k] = AI_Word(int32_t(int8_t(in.byte()))); break;
                        case 1: args[k] = in.word(); break;
                        case 2: args[k] = 0xFFFFFFFFu; break;
                        default: {
                            const uint8_t i = in.byte();
                            args[k] = results.empty() ? 0 : results[i % results.size()];
                            break;
                        }
                    }
                    break;
            }
        }
        // Pushed values go back off the value stack, as the caller takes them.
        e->m_pulStackTop = e->m_pulStackBase;
        e->m_pstCurrentObject = e->m_pstOwnerObject = ainatives::BareObject();
        results.push_back(native->m_pfnNative(args));
        e->m_pulStackTop = e->m_pulStackBase;
    }
    INP_fn_vStopAllForceFeedback();
    ainatives::CloseBareRuntime();
    return 0;
}
