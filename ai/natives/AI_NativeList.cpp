#include "ai/natives/AI_Natives.h"

#include <vector>

namespace {

using NativeListFn = const AI_st_NativePair* (*)(size_t* pCount);

// One list per tag file; a new tag file adds its list here.
constexpr NativeListFn kTagLists[] = {
    &AI_fn_pNativesARR_A,
    &AI_fn_pNativesARR_B,
    &AI_fn_pNativesCOL,
    &AI_fn_pNativesCOL_B,
    &AI_fn_pNativesCOL_C,
    &AI_fn_pNativesDBG,
    &AI_fn_pNativesEVT,
    &AI_fn_pNativesGEO,
    &AI_fn_pNativesGRO,
    &AI_fn_pNativesIMP,
    &AI_fn_pNativesJOC_A,
    &AI_fn_pNativesJOC_B,
    &AI_fn_pNativesJOC_C,
    &AI_fn_pNativesJOC_D,
    &AI_fn_pNativesLIG,
    &AI_fn_pNativesLOC,
    &AI_fn_pNativesLST,
    &AI_fn_pNativesMATH,
    &AI_fn_pNativesMATH_B,
    &AI_fn_pNativesMATH_C,
    &AI_fn_pNativesMATH_D,
    &AI_fn_pNativesMSG,
    &AI_fn_pNativesNAV,
    &AI_fn_pNativesNAV_B,
    &AI_fn_pNativesOBJ,
    &AI_fn_pNativesOBJ_B,
    &AI_fn_pNativesOBJ_C,
    &AI_fn_pNativesPAR,
    &AI_fn_pNativesPAR_B,
    &AI_fn_pNativesPHY_A,
    &AI_fn_pNativesPHY_B,
    &AI_fn_pNativesPHY_C,
    &AI_fn_pNativesRAG,
    &AI_fn_pNativesSAL,
    &AI_fn_pNativesSAV,
    &AI_fn_pNativesSND,
    &AI_fn_pNativesSTR,
    &AI_fn_pNativesSYS,
    &AI_fn_pNativesTRG,
    &AI_fn_pNativesTXT,
    &AI_fn_pNativesUI,
    &AI_fn_pNativesUI_Watch,
    &AI_fn_pNativesVID,
    &AI_fn_pNativesVRL,
    &AI_fn_pNativesWOR,
    &AI_fn_pNativesSEQ,
    &AI_fn_pNativesGRP,
    &AI_fn_pNativesCOL_D,
    &AI_fn_pNativesCAM,
    &AI_fn_pNativesMAT,
    &AI_fn_pNativesGFX,
    &AI_fn_pNativesGFX_B,
    &AI_fn_pNativesTEX,
    &AI_fn_pNativesUI_B,
    &AI_fn_pNativesUI_C,
    &AI_fn_pNativesSAL_B,
    &AI_fn_pNativesHID,
    &AI_fn_pNativesINP,
    &AI_fn_pNativesTIM,
    &AI_fn_pNativesACT,
    &AI_fn_pNativesACT_B,
    &AI_fn_pNativesPRM,
    &AI_fn_pNativesAI,
};

}  // namespace

const AI_st_NativePair* AI_fn_pNativeLibrary(size_t* pCount) {
    // Gathered once into one array: the runtime's registration and the
    // native tool read the library as a single list.
    static const std::vector<AI_st_NativePair> s_library = [] {
        std::vector<AI_st_NativePair> library;
        for (NativeListFn pfnList : kTagLists) {
            size_t count = 0;
            const AI_st_NativePair* entries = pfnList(&count);
            library.insert(library.end(), entries, entries + count);
        }
        return library;
    }();
    *pCount = s_library.size();
    return s_library.data();
}
