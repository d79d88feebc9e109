#pragma once
// Native lists in the AI tests: a test hands the runtime a list of its own
// (or none) through the native table the program fills with the library's.
#include <cstddef>

#include "ai/runtime/AI_Runtime.h"

namespace nativelist {

inline const AI_st_NativePair* g_pstPairs = nullptr;
inline size_t g_count = 0;

inline const AI_st_NativePair* List(size_t* pCount) {
    *pCount = g_count;
    return g_pstPairs;
}

// The runtime registers these pairs (null: none) until the next call.
inline void Set(const AI_st_NativePair* pstPairs, size_t count) {
    g_pstPairs = pstPairs;
    g_count = pstPairs ? count : 0;
    AI_g_stNativeServices.m_pfnNativeList = pstPairs ? &List : AI_k_stDefaultNativeServices.m_pfnNativeList;
}

}  // namespace nativelist
