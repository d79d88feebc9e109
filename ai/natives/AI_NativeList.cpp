/*
 * Joins the native lists of the tag files into one table for the runtime's registration. Each
 * entry in kTagLists is a function that returns its array and writes its length; the first call of
 * AI_fn_pNativeLibrary runs them in order and copies their pairs, and later calls return the same
 * table.
 */
#include "ai/natives/AI_Natives.h"

#include <vector>

namespace {

using NativeListFn = const AI_st_NativePair* (*)(size_t* pCount);

// One list per tag file; a new tag file adds its list here.
constexpr NativeListFn kTagLists[] = {
    &AI_fn_pNativesARR_Sort,
    &AI_fn_pNativesARR_Dynamic,
    &AI_fn_pNativesCOL,
    &AI_fn_pNativesCOL_Rays,
    &AI_fn_pNativesCOL_Overlaps,
    &AI_fn_pNativesDBG,
    &AI_fn_pNativesEVT,
    &AI_fn_pNativesGEO,
    &AI_fn_pNativesGRO,
    &AI_fn_pNativesIMP,
    &AI_fn_pNativesJOC_Rotation,
    &AI_fn_pNativesJOC_Ik,
    &AI_fn_pNativesJOC_Body,
    &AI_fn_pNativesACT_Requests,
    &AI_fn_pNativesLIG,
    &AI_fn_pNativesLOC,
    &AI_fn_pNativesLST,
    &AI_fn_pNativesMATH,
    &AI_fn_pNativesMATH_Vectors,
    &AI_fn_pNativesMATH_Matrices,
    &AI_fn_pNativesMATH_Outlines,
    &AI_fn_pNativesMSG,
    &AI_fn_pNativesNAV,
    &AI_fn_pNativesNAV_Networks,
    &AI_fn_pNativesOBJ,
    &AI_fn_pNativesOBJ_Volume,
    &AI_fn_pNativesOBJ_Create,
    &AI_fn_pNativesPAR,
    &AI_fn_pNativesPAR_Components,
    &AI_fn_pNativesPHY_Bodies,
    &AI_fn_pNativesPHY_Shapes,
    &AI_fn_pNativesPHY_Controller,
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
    &AI_fn_pNativesCOL_Searches,
    &AI_fn_pNativesCAM,
    &AI_fn_pNativesMAT,
    &AI_fn_pNativesGFX,
    &AI_fn_pNativesGFX_Settings,
    &AI_fn_pNativesTEX,
    &AI_fn_pNativesUI_Pages,
    &AI_fn_pNativesUI_Events,
    &AI_fn_pNativesSAL_Profiles,
    &AI_fn_pNativesHID,
    &AI_fn_pNativesINP,
    &AI_fn_pNativesTIM,
    &AI_fn_pNativesACT,
    &AI_fn_pNativesACT_Graph,
    &AI_fn_pNativesPRM,
    &AI_fn_pNativesAI,
};

}  // namespace

// The static makes the gathering happen once, even when two threads call at the same time. The
// vector is const, so the returned pointer and count stay valid until static objects are destroyed
// at exit.
const AI_st_NativePair* AI_fn_pNativeLibrary(size_t* pCount) {
    // Gathered once into one array: the runtime's registration and the
    // native tool read the library as a single list.
    static const std::vector<AI_st_NativePair> s_library = [] {
        std::vector<AI_st_NativePair> library;
        for (NativeListFn pfnList : kTagLists) {
            size_t count = 0;
            const AI_st_NativePair* entries = pfnList(&count);
            // Pairs are copied in list order and compared with nothing: if two lists used the same
            // id, both pairs would end up in the library. Lists of 3 and 5 pairs give entries 0 to
            // 2 and 3 to 7.
            library.insert(library.end(), entries, entries + count);
        }
        return library;
    }();
    *pCount = s_library.size();
    return s_library.data();
}
