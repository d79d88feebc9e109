/*
 * Builds, moves and frees the engine record, which holds the value stack, the table of native
 * functions by id and the wait table. Creating a record registers the natives from the list
 * supplied by AI_g_stNativeServices, and interpreted code then reaches a native through a lookup
 * by id. The name, signature and call count tables are globals outside the record, so registering
 * for a new record resets the names and signatures for the whole program. Small helpers convert
 * between floats and stack words.
 */
#include "ai/runtime/detail/AI_Engine.h"

#include <cstring>

#include "ai/runtime/detail/AI_Wait.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"

AI_st_Engine* AI_g_pstEngine = nullptr;
uint32_t AI_g_ulFrameCounter = 0;
// Also decides how AI_fn_ulReadEventRecord hands over a record: the full byte length when set,
// whole words otherwise.
uint8_t AI_g_bDLLLoaded = 0;

namespace {

// The id blocks of the domains: natives are numbered by domain, a domain may
// own several blocks (runs may hold ids without a function).
struct NativeBlock {
    const char* tag;
    // Both ends are inclusive.
    uint16_t first, last;
};

// Order matters where blocks overlap, because the search takes the first match: id 0x785 lies in
// the ARR run 0x781 to 0x786 too, but its own MATH row stands earlier, so it reports MATH.
const NativeBlock g_astBlocks[] = {
    {"DBG", 0xA, 0x27}, {"DBG", 0x46B, 0x46B}, {"DBG", 0x9CE, 0x9EA}, {"INP", 0x50, 0x69},
    {"MATH", 0x78, 0xF9}, {"MATH", 0x640, 0x645}, {"MATH", 0x76C, 0x780}, {"MATH", 0x787, 0x78E},
    {"MATH", 0xAF0, 0xAF1}, {"MATH", 0x785, 0x785}, {"ARR", 0x6D6, 0x6ED}, {"ARR", 0x781, 0x786}, {"GEO", 0x21C, 0x225},
    {"COL", 0x226, 0x270}, {"COL", 0x28A, 0x29D}, {"COL", 0x3E8, 0x42B}, {"COL", 0x646, 0x649},
    {"COL", 0xAF2, 0xAF9}, {"OBJ", 0xFA, 0x15D}, {"PHY", 0x15E, 0x1C9}, {"PHY", 0x690, 0x69E},
    {"PHY", 0x70A, 0x748}, {"PHY", 0x949, 0x95F}, {"ACT", 0x1CC, 0x21B}, {"ACT", 0x514, 0x545},
    {"ACT", 0x8FC, 0x906}, {"ACT", 0xB41, 0xB42}, {"TIM", 0x2A8, 0x2B7}, {"SND", 0x2BC, 0x31F},
    {"SND", 0xD3E, 0xD42}, {"GRP", 0x320, 0x330}, {"GRO", 0x398, 0x3CB}, {"WOR", 0x42E, 0x46A},
    {"WOR", 0x46C, 0x477}, {"PAR", 0x49C, 0x4B9}, {"PAR", 0xA5B, 0xA8A}, {"PAR", 0xBE0, 0xBE4},
    {"STR", 0x4BA, 0x4E2}, {"GFX", 0x546, 0x559}, {"GFX", 0x7BC, 0x7CF}, {"GFX", 0x802, 0x815},
    {"GFX", 0xBEA, 0xC1D}, {"GFX", 0xD2A, 0xD31}, {"UI", 0x578, 0x5DB}, {"UI", 0x92E, 0x946},
    {"UI", 0xA0A, 0xA1D}, {"UI", 0xCB9, 0xCE2}, {"UI", 0xCF8, 0xCF8}, {"UI", 0xD16, 0xD23},
    {"SAV", 0x5F0, 0x60D}, {"SAV", 0xB22, 0xB2D}, {"SYS", 0x65E, 0x678}, {"SYS", 0x6A4, 0x6D5},
    {"SYS", 0xA8C, 0xABD}, {"SYS", 0xAFA, 0xB03}, {"SYS", 0xCE4, 0xCEA}, {"MSG", 0x7D2, 0x800},
    {"SEQ", 0x816, 0x835}, {"LST", 0x898, 0x89E}, {"TRG", 0x8CA, 0x8F3}, {"NAV", 0x960, 0x991},
    {"NAV", 0xABE, 0xADA}, {"NAV", 0xAEC, 0xAEF}, {"HID", 0xBB8, 0xBC8}, {"SAL", 0x60E, 0x63F},
    {"SAL", 0xB36, 0xB3D}, {"LIG", 0x4F6, 0x509}, {"VRL", 0x992, 0x99B}, {"VID", 0x5DC, 0x5EF},
    {"RAG", 0x8AC, 0x8C0}, {"PRM", 0x352, 0x366}, {"MAT", 0x47E, 0x489}, {"CAM", 0x6E, 0x76},
    {"JOC", 0x99C, 0x9CD}, {"JOC", 0xC47, 0xC49}, {"AI", 0x28, 0x44}, {"TXT", 0xC26, 0xC38},
    {"EVT", 0x384, 0x395}, {"LOC", 0x55A, 0x565}, {"IMP", 0xA28, 0xA36},
};

}  // namespace

// Null means that no block covers the id; AI_fn_pfnNative then prints "no domain".
const char* AI_fn_szNativeDomain(uint32_t ulId) {
    for (const NativeBlock& block : g_astBlocks)
        if (ulId >= block.first && ulId <= block.last) return block.tag;
    return nullptr;
}

// A constexpr object has internal linkage by default; extern makes this one visible to other
// translation units.
extern constexpr AI_st_NativeServices AI_k_stDefaultNativeServices = {AI_NATIVE_SERVICES(ENG_SERVICE_DEFAULT, AI_st_NativeServices)};
// The working copy may be changed at run time, and constinit guarantees that it is filled before
// any dynamic initialisation runs. A replaced native list takes effect at the next
// AI_fn_vRegisterNatives.
constinit AI_st_NativeServices AI_g_stNativeServices = AI_k_stDefaultNativeServices;
AI_st_NativeInfo AI_g_astNativeInfo[AI_k_NativeTableSize];
uint32_t AI_g_aulNativeCalls[AI_k_NativeTableSize];
uint32_t AI_g_ulNativeCount = 0;

void AI_fn_vClearNativeCalls() { std::memset(AI_g_aulNativeCalls, 0, sizeof(AI_g_aulNativeCalls)); }

// A signature is one result letter, a colon and one letter per argument word: "f:if" gives result
// 'f' and 2 words, and "f:" gives 0 words. A lone "*" stands for AI_k_NativeMaxWords - 1 words.
// The outputs are written only on success, so the caller's defaults survive a malformed signature.
bool AI_fn_bParseNativeSignature(const char* szSignature, char* pcResult, uint8_t* pucMaxWords) {
    // The empty string is tested first: index 1 would lie past its end, and strchr also finds the
    // terminating zero.
    if (!szSignature || !szSignature[0] || szSignature[1] != ':' || !std::strchr("nbchifswopVMxy", szSignature[0]))
        return false;
    const char* args = szSignature + 2;
    uint32_t words = 0;
    if (std::strcmp(args, "*") == 0) {
        words = AI_k_NativeMaxWords - 1;
    } else {
        for (const char* p = args; *p; ++p, ++words)
            if (!std::strchr("ifswop", *p)) return false;
    }
    if (words > AI_k_NativeMaxWords) return false;
    *pcResult = szSignature[0];
    *pucMaxWords = static_cast<uint8_t>(words);
    return true;
}

AI_st_Engine* AI_fn_pNewEngineRecord() {
    auto* pstEngine = static_cast<AI_st_Engine*>(MEM_fn_pvAlloc(sizeof(AI_st_Engine)));
    // The block comes raw from the allocator, so it is zeroed before fields are set one by one.
    std::memset(pstEngine, 0, sizeof(AI_st_Engine));
    pstEngine->m_pulStackBase = static_cast<AI_Word*>(MEM_fn_pvAlloc(AI_k_ValueStackWords * sizeof(AI_Word)));
    std::memset(pstEngine->m_pulStackBase, 0, AI_k_ValueStackWords * sizeof(AI_Word));
    // The end points one past the last word, and an empty stack has its top at the base.
    pstEngine->m_pulStackEnd = pstEngine->m_pulStackBase + AI_k_ValueStackWords;
    pstEngine->m_pulStackTop = pstEngine->m_pulStackBase;
    pstEngine->m_pulFrameBase = pstEngine->m_pulStackBase;
    pstEngine->m_pulCurrentNode = nullptr;
    pstEngine->m_wFunctionIndex = -1;
    AI_fn_vRegisterNatives(pstEngine);
    AI_fn_vFillWaitTable(pstEngine->m_apfnWaits);
    pstEngine->m_ppstFirstFrameData = nullptr;
    pstEngine->m_ulFirstFrameCapacity = 0;
    pstEngine->m_ulFirstFrameCount = 0;
    return pstEngine;
}

// Accepts null. AI_g_pstEngine is not touched, so it must not be used afterwards if it pointed at
// this record.
void AI_fn_vDeleteEngineRecord(AI_st_Engine* pstEngine) {
    if (!pstEngine) return;
    MEM_fn_vFree(pstEngine->m_pulStackBase);
    pstEngine->m_pulStackBase = pstEngine->m_pulStackEnd = pstEngine->m_pulStackTop = nullptr;
    pstEngine->m_pulCurrentNode = nullptr;
    if (pstEngine->m_ppstFirstFrameData) MEM_fn_vFree(pstEngine->m_ppstFirstFrameData);
    pstEngine->m_ppstFirstFrameData = nullptr;
    pstEngine->m_ulFirstFrameCapacity = pstEngine->m_ulFirstFrameCount = 0;
    MEM_fn_vFree(pstEngine);
}

void AI_fn_vRegisterNatives(AI_st_Engine* pstEngine) {
    for (auto& pfn : pstEngine->m_apfnNatives) pfn = nullptr;
    // These defaults stay for a native that has no signature or a malformed one; such a native is
    // still registered and callable.
    for (auto& info : AI_g_astNativeInfo) info = AI_st_NativeInfo{nullptr, nullptr, 0, AI_k_NativeMaxWords - 1};
    AI_g_ulNativeCount = 0;
    size_t count = 0;
    const AI_st_NativePair* list = AI_g_stNativeServices.m_pfnNativeList(&count);
    for (size_t i = 0; list && i < count; ++i) {
        const AI_st_NativePair& pair = list[i];
        if (pair.m_uwId >= AI_k_NativeTableSize || !pair.m_pfnNative) {
            DBG_fn_vError("AI: native id 0x%X cannot be registered\n", pair.m_uwId);
            continue;
        }
        // The first registration wins and the later one is reported and skipped.
        if (pstEngine->m_apfnNatives[pair.m_uwId]) {
            // Ids are a fixed contract: a second function for an id would
            // silently change what compiled AI code calls.
            DBG_fn_vError("AI: native id 0x%X is registered twice\n", pair.m_uwId);
            continue;
        }
        pstEngine->m_apfnNatives[pair.m_uwId] = pair.m_pfnNative;
        ++AI_g_ulNativeCount;
        AI_st_NativeInfo& info = AI_g_astNativeInfo[pair.m_uwId];
        info.m_szName = pair.m_szName;
        info.m_szSignature = pair.m_szSignature;
        if (pair.m_szSignature &&
            !AI_fn_bParseNativeSignature(pair.m_szSignature, &info.m_cResult, &info.m_ucMaxWords))
            DBG_fn_vError("AI: native id 0x%X has a malformed signature \"%s\"\n", pair.m_uwId, pair.m_szSignature);
    }
}

// Both failures are logged and give null, so the caller must test the result before calling it.
AI_tdpfnNative AI_fn_pfnNative(const AI_st_Engine* pstEngine, uint32_t ulId) {
    if (ulId >= AI_k_NativeTableSize) {
        DBG_fn_vError("AI: native id 0x%X is outside the native table\n", ulId);
        return nullptr;
    }
    AI_tdpfnNative pfn = pstEngine->m_apfnNatives[ulId];
    if (!pfn) {
        const char* tag = AI_fn_szNativeDomain(ulId);
        DBG_fn_vError("AI: native id 0x%X (%s) has no function\n", ulId, tag ? tag : "no domain");
    }
    return pfn;
}

// Stops the run only when the track is the one on top; for another track nothing changes. The
// count rises even if the stop flag was already set.
void AI_fn_vStopIfRunningTrack(AI_st_Engine* pstEngine, uint8_t ucTrack) {
    if (ucTrack != pstEngine->m_ucTopTrack) return;
    pstEngine->m_ucStopped = 1;
    ++pstEngine->m_ulStopCount;
}

void AI_fn_vRelocateEngineRecord(AI_st_Engine* pstEngine) {
    if (!pstEngine || !MEM_fn_bBeginRelocation(pstEngine)) return;
    // End and top may lie one past the block: translate them as offsets from
    // the base so that they follow the block.
    AI_Word* pulOldBase = pstEngine->m_pulStackBase;
    // The distances must be taken before the base is relocated, since afterwards the old and new
    // addresses no longer belong together. A top 10 words above the old base ends up 10 words
    // above the new one.
    const ptrdiff_t endWords = pstEngine->m_pulStackEnd - pulOldBase;
    const ptrdiff_t topWords = pstEngine->m_pulStackTop - pulOldBase;
    const ptrdiff_t frameWords = pstEngine->m_pulFrameBase - pulOldBase;
    MEM_fn_vRelocate(pstEngine->m_pulStackBase);
    pstEngine->m_pulStackEnd = pstEngine->m_pulStackBase + endWords;
    pstEngine->m_pulStackTop = pstEngine->m_pulStackBase + topWords;
    // A frame base outside the stack block is left alone, because an offset from the stack would
    // not describe it.
    if (frameWords >= 0 && frameWords <= endWords) pstEngine->m_pulFrameBase = pstEngine->m_pulStackBase + frameWords;
    if (pstEngine->m_ppstFirstFrameData) MEM_fn_vRelocate(pstEngine->m_ppstFirstFrameData);
    // Pointers that AI variables hold as words.
    AI_fn_vRelocatePointerWords();
}

// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000. memcpy does
// this without breaking the aliasing rules, and AI_fn_fWordFloat reverses it.
AI_Word AI_fn_ulFloatWord(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float AI_fn_fWordFloat(AI_Word ulWord) {
    const uint32_t bits = uint32_t(ulWord);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
