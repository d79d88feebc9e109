#pragma once
// The game-state block: the AI's persistent memory, 32 KB of variables that a
// saved game stores whole. AI code addresses it by byte offset or by a 16-bit
// variable id that is given the next free offset when first written.
#include <cstdint>

constexpr uint32_t AI_k_GameStateBytes = 0x8000;
constexpr uint32_t AI_k_GameStateIds = 8192;
constexpr uint16_t AI_k_NoGameStateOffset = 0xFFFF;

struct AI_st_GameStateBlock {
    uint8_t m_aucVariables[AI_k_GameStateBytes];
    // Bit o: the word at offset o holds a heap address.
    uint8_t m_aucPointerMap[AI_k_GameStateBytes / 8];
    uint16_t m_auwOffsets[AI_k_GameStateIds];
    int16_t m_wNextFree;
};

// Created by the runtime's start (null before it and after shutdown).
extern AI_st_GameStateBlock* AI_g_pstGameState;

AI_st_GameStateBlock* AI_fn_pNewGameStateBlock();
void AI_fn_vResetGameStateBlock(AI_st_GameStateBlock* pstBlock);
// Frees the global block and clears its pointer.
void AI_fn_vFreeGameStateBlock();
void AI_fn_vRelocateGameStateBlock(AI_st_GameStateBlock* pstBlock);

// The id protocol the natives share with the save file. The variable of an
// id, placed at the next free offset on its first write (ulBytes raised to a
// multiple of 4); null, with a message, for an id of 8192 or more or when
// the variable would pass the 32 KB.
uint8_t* AI_fn_pGameStateVariable(uint16_t uwId, uint32_t ulBytes);
// The variable of an id already written; null when it has no storage yet.
const uint8_t* AI_fn_pFindGameStateVariable(uint16_t uwId);
// Reads give 0 for an id without storage.
uint32_t AI_fn_ulReadGameStateWord(uint16_t uwId);
void AI_fn_vWriteGameStateWord(uint16_t uwId, uint32_t ulValue);
// A text of at most ulMaxLength characters (stored with its terminator, cut
// to the maximum length); reads give "" for an id without storage.
void AI_fn_vWriteGameStateText(uint16_t uwId, const char* szText, uint32_t ulMaxLength);
const char* AI_fn_szReadGameStateText(uint16_t uwId);
// Marks the word at a byte offset as holding a heap address.
void AI_fn_vMarkGameStatePointer(uint32_t ulOffset);
