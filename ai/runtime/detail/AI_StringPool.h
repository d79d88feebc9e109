#pragma once
// The temporary string pool: 1024 slots of 32 bytes for the short texts of AI
// code. A text takes a run of consecutive slots; a run is owned by the
// variable that holds the text or ownerless (a temporary result), and can be
// marked as swept: freed after the running object's tracks have run.
#include <cstdint>

#include "ai/runtime/detail/AI_Engine.h"

constexpr int32_t AI_k_PoolSlots = 1024;
constexpr int32_t AI_k_PoolSlotBytes = 32;

struct AI_st_SlotAllocator {
    uint32_t m_ulCursor;               // next-fit starting slot
    uint32_t m_aulUsed[AI_k_PoolSlots / 32];
    uint32_t m_aulContinued[AI_k_PoolSlots / 32];   // slot i continues the run of slot i - 1
};

struct AI_st_TempStringPool {
    AI_st_SlotAllocator m_stAllocator;
    char m_acSlots[AI_k_PoolSlots][AI_k_PoolSlotBytes];
    uint32_t m_aulSwept[AI_k_PoolSlots / 32];
    void* m_apOwners[AI_k_PoolSlots];  // first slot of an owned run: the variable holding it
    uint8_t m_ucSweep;
};

extern AI_st_TempStringPool* AI_g_pstTempStringPool;
// (AI_g_bDLLLoaded, AI_Engine.h: while set the pool neither checks owners nor
// releases temporaries, the AI module manages its own texts.)

AI_st_TempStringPool* AI_fn_pNewTempStringPool();
void AI_fn_vResetTempStringPool();
void AI_fn_vClearTempMarks(AI_st_TempStringPool* pstPool);
void AI_fn_vFreeTempStringPool();

int32_t AI_fn_lAllocPoolSlots(AI_st_SlotAllocator* pstAllocator, int32_t lCount);
int32_t AI_fn_lRunLength(const AI_st_SlotAllocator* pstAllocator, int32_t lFirst);
int32_t AI_fn_lFreeRun(AI_st_SlotAllocator* pstAllocator, int32_t lFirst);

// A variable that holds a text is a 32-bit pointer word (AI_Engine.h), as AI
// variables lay texts out.
// Takes ceil(size / 32) slots; writes the text's word into the owner variable
// when given; -1 when the pool is full.
int32_t AI_fn_lAllocTempRun(uint32_t ulBytes, AI_Word* pulOwner, bool bSwept);
char* AI_fn_szNewPoolString(uint32_t ulChars);
char16_t* AI_fn_wszNewPoolString(uint32_t ulChars);
// Slot of a pool text held by a variable that owns it (any holder while the
// AI module is loaded); -1 otherwise.
int32_t AI_fn_lTempStringSlot(const void* pvVariable);
// Slot of the first byte of a pool text, or -1 for any other address.
int32_t AI_fn_lPoolSlotOf(const void* pvText);

void AI_fn_vReleaseTempString(const char* szText);
void AI_fn_vReleaseTempWString(const char16_t* wszText);
uint32_t AI_fn_ulReleaseTempStringIndex(const void* pvText);
void AI_fn_vForceReleaseTempString(const void* pvText);
void AI_fn_vReleaseVariableString(void* pvVariable);
void AI_fn_vDisownVariableString(void* pvVariable);
int32_t AI_fn_lLockTempString(const void* pvText, bool bSwept);
int32_t AI_fn_lFreePoolSlots(int32_t lFirst);

// The variables are pointer words holding the text (or 0).
void AI_fn_vAssignTempString(AI_Word* pulVariable, const char* szText, bool bInValueStack);
void AI_fn_vAssignTempWString(AI_Word* pulVariable, const char16_t* wszText, bool bInValueStack);
void AI_fn_vAppendTempString(AI_Word* pulVariable, const char* szText, bool bInValueStack);
void AI_fn_vAppendTempWString(AI_Word* pulVariable, const char16_t* wszText, bool bInValueStack);
const char* AI_fn_pConcatTempStrings(const char* a, const char* b);
const char16_t* AI_fn_pConcatTempWStrings(const char16_t* a, const char16_t* b);
void AI_fn_vSweepTempStrings();
// The static empty text (not in the pool) that a full pool hands out.
const char* AI_fn_szEmptyText();
const char16_t* AI_fn_wszEmptyText();
void AI_fn_vRelocateTempStringPool(AI_st_TempStringPool* pstPool);
