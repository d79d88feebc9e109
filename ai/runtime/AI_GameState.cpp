/*
 * Keeps one block of game-state variables, addressed by numeric id. The first request for an id
 * through AI_fn_pGameStateVariable takes the next free bytes and records their offset; later
 * requests and reads go through that offset. Reading does not assign space, so an id without an
 * offset reads as 0 or as empty text. A new block is handed to the caller, who has to store it in
 * AI_g_pstGameState before the accessors can see it.
 */
#include "ai/runtime/detail/AI_GameState.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"

AI_st_GameStateBlock* AI_g_pstGameState = nullptr;

AI_st_GameStateBlock* AI_fn_pNewGameStateBlock() {
    auto* b = static_cast<AI_st_GameStateBlock*>(MEM_fn_pvAlloc(sizeof(AI_st_GameStateBlock)));
    AI_fn_vResetGameStateBlock(b);
    return b;
}

void AI_fn_vResetGameStateBlock(AI_st_GameStateBlock* b) {
    if (!b) return;
    std::memset(b->m_aucVariables, 0, sizeof(b->m_aucVariables));
    std::memset(b->m_aucPointerMap, 0, sizeof(b->m_aucPointerMap));
    // Zero would not do here, because offset 0 is a real place: the first variable assigned starts
    // there.
    std::memset(b->m_auwOffsets, 0xFF, sizeof(b->m_auwOffsets));
    b->m_wNextFree = 0;
}

void AI_fn_vFreeGameStateBlock() {
    if (!AI_g_pstGameState) return;
    MEM_fn_vFree(AI_g_pstGameState);
    AI_g_pstGameState = nullptr;
}

void AI_fn_vRelocateGameStateBlock(AI_st_GameStateBlock* b) {
    // The words the pointer map marks are pointer words of this build (a
    // 32-bit word cannot hold an address): the pointer-word table follows
    // their targets, so the block itself is only marked.
    if (b) MEM_fn_bBeginRelocation(b);
}

uint8_t* AI_fn_pGameStateVariable(uint16_t id, uint32_t bytes) {
    AI_st_GameStateBlock* b = AI_g_pstGameState;
    if (!b) return nullptr;
    if (id >= AI_k_GameStateIds) {
        DBG_fn_vError("AI: game-state id %u is beyond 8191\n", id);
        return nullptr;
    }
    // An id keeps its first place, so the byte count matters only on first use.
    if (b->m_auwOffsets[id] != AI_k_NoGameStateOffset) return b->m_aucVariables + b->m_auwOffsets[id];
    // Sizes round up to whole words, which keeps offsets multiples of 4: 5 bytes take 8.
    const uint32_t size = (bytes + 3) & ~3u;
    const int32_t at = b->m_wNextFree;
    // A negative m_wNextFree marks a block with no byte left.
    if (at < 0 || uint32_t(at) + size > AI_k_GameStateBytes) {
        DBG_fn_vError("AI: game-state id %u of %u bytes does not fit in the 32 KB of variables\n", id, size);
        return nullptr;
    }
    b->m_auwOffsets[id] = static_cast<uint16_t>(at);
    // 0x8000 does not fit the signed field; a full block stops at 0x7FFC.
    b->m_wNextFree = static_cast<int16_t>(uint32_t(at) + size >= AI_k_GameStateBytes ? -1 : int32_t(at + size));
    return b->m_aucVariables + at;
}

const uint8_t* AI_fn_pFindGameStateVariable(uint16_t id) {
    AI_st_GameStateBlock* b = AI_g_pstGameState;
    if (!b || id >= AI_k_GameStateIds || b->m_auwOffsets[id] == AI_k_NoGameStateOffset) return nullptr;
    return b->m_aucVariables + b->m_auwOffsets[id];
}

uint32_t AI_fn_ulReadGameStateWord(uint16_t id) {
    const uint8_t* p = AI_fn_pFindGameStateVariable(id);
    uint32_t v = 0;
    if (p && p + 4 <= AI_g_pstGameState->m_aucVariables + AI_k_GameStateBytes) std::memcpy(&v, p, 4);
    return v;
}

void AI_fn_vWriteGameStateWord(uint16_t id, uint32_t v) {
    if (uint8_t* p = AI_fn_pGameStateVariable(id, 4)) std::memcpy(p, &v, 4);
}

void AI_fn_vWriteGameStateText(uint16_t id, const char* text, uint32_t maxLength) {
    uint8_t* p = AI_fn_pGameStateVariable(id, maxLength + 1);
    if (!p) return;
    const uint8_t* end = AI_g_pstGameState->m_aucVariables + AI_k_GameStateBytes;
    uint32_t room = static_cast<uint32_t>(end - p);
    if (room > maxLength + 1) room = maxLength + 1;
    // One byte of the room is kept for the terminator, so longer text is cut; null text is stored
    // as empty.
    uint32_t n = text ? static_cast<uint32_t>(strnlen(text, room - 1)) : 0;
    std::memcpy(p, text ? text : "", n);
    p[n] = 0;
}

const char* AI_fn_szReadGameStateText(uint16_t id) {
    const uint8_t* p = AI_fn_pFindGameStateVariable(id);
    return p ? reinterpret_cast<const char*>(p) : "";
}

void AI_fn_vMarkGameStatePointer(uint32_t o) {
    AI_st_GameStateBlock* b = AI_g_pstGameState;
    if (!b || o > AI_k_GameStateBytes - 4) return;
    // One bit stands for each byte offset: o = 20 sets bit 4 of byte 2.
    b->m_aucPointerMap[o / 8] = static_cast<uint8_t>(b->m_aucPointerMap[o / 8] | (1u << (o % 8)));
}
