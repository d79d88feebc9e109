// Pointer words: the 32-bit words in which AI code holds pointers (see
// AI_Engine.h). Stack addresses are offsets; other pointers are handles of a
// table that only grows: a pointer keeps its handle for the whole run, so a
// word kept in a variable names the same record in later frames, and two
// words for one pointer compare equal. The table grows with the number of
// distinct pointers AI code has handled (objects, records, variables whose
// address was taken, texts), not with the number of operations.
#include <cstring>
#include <vector>

#include "ai/runtime/detail/AI_Engine.h"
#include "engine/foundation/memory/MEM.h"

namespace {

constexpr AI_Word kFirstHandle = 8;   // words below 8 are bit numbers

std::vector<void*> g_pointers;                          // handle -> pointer (from kFirstHandle)
std::vector<AI_Word> g_index;                          // open addressing: handle, 0 when free

size_t Hash(const void* p, size_t mask) {
    const auto v = reinterpret_cast<uintptr_t>(p);
    return size_t((uint64_t(v) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

void Insert(AI_Word handle) {
    const size_t mask = g_index.size() - 1;
    size_t i = Hash(g_pointers[handle], mask);
    while (g_index[i] != 0) i = (i + 1) & mask;
    g_index[i] = handle;
}

void Rebuild(size_t capacity) {
    g_index.assign(capacity, 0);
    for (AI_Word h = kFirstHandle; h < g_pointers.size(); ++h)
        if (g_pointers[h]) Insert(h);
}

AI_Word Handle(const void* p) {
    if (g_pointers.empty()) g_pointers.assign(kFirstHandle, nullptr);
    if (g_index.empty()) Rebuild(1024);
    const size_t mask = g_index.size() - 1;
    for (size_t i = Hash(p, mask);; i = (i + 1) & mask) {
        const AI_Word h = g_index[i];
        if (h == 0) break;
        if (g_pointers[h] == p) return h;
    }
    if (g_pointers.size() >= AI_k_StackWordTag) return 0;   // 2^31 distinct pointers: not provided for
    const auto h = static_cast<AI_Word>(g_pointers.size());
    g_pointers.push_back(const_cast<void*>(p));
    if (2 * (g_pointers.size() - kFirstHandle) > g_index.size()) Rebuild(2 * g_index.size());
    else Insert(h);
    return h;
}

}  // namespace

AI_Word AI_fn_ulPointerWord(const void* p) {
    if (!p) return 0;
    if (const AI_st_Engine* e = AI_g_pstEngine) {
        const auto* b = reinterpret_cast<const uint8_t*>(e->m_pulStackBase);
        const auto* q = static_cast<const uint8_t*>(p);
        if (b && q >= b && q < reinterpret_cast<const uint8_t*>(e->m_pulStackEnd)) return AI_k_StackWordTag | AI_Word(q - b);
    }
    return Handle(p);
}

void* AI_fn_pWordPointer(AI_Word w) {
    if (w & AI_k_StackWordTag) {
        const AI_st_Engine* e = AI_g_pstEngine;
        const AI_Word offset = w & ~AI_k_StackWordTag;
        if (!e || !e->m_pulStackBase || offset >= AI_k_ValueStackWords * sizeof(AI_Word)) return nullptr;
        return reinterpret_cast<uint8_t*>(e->m_pulStackBase) + offset;
    }
    return w < g_pointers.size() ? g_pointers[w] : nullptr;
}

void* AI_fn_pLoadPointerWord(const void* v) {
    AI_Word w;
    std::memcpy(&w, v, sizeof w);
    return AI_fn_pWordPointer(w);
}

void AI_fn_vStorePointerWord(void* v, const void* p) {
    const AI_Word w = AI_fn_ulPointerWord(p);
    std::memcpy(v, &w, sizeof w);
}

void AI_fn_vRelocatePointerWords() {
    for (AI_Word h = kFirstHandle; h < g_pointers.size(); ++h)
        if (g_pointers[h]) MEM_fn_vRelocatePointer(&g_pointers[h]);
    // Two handles may now name one pointer (a record moved where a freed one
    // lay): the lower keeps the index, both still decode.
    Rebuild(g_index.empty() ? 1024 : g_index.size());
}

void AI_fn_vForgetPointerWords() {
    std::vector<void*>().swap(g_pointers);
    std::vector<AI_Word>().swap(g_index);
}

uint32_t AI_fn_ulPointerWordCount() {
    return g_pointers.empty() ? 0 : static_cast<uint32_t>(g_pointers.size() - kFirstHandle);
}
