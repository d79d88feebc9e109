// Game-state variables (SAV): the AI's persistent progress in the runtime's
// game-state block, read and written at a byte offset that AI code computes
// or by a variable id that the block places on its first write. The touch
// forms also mark the first byte of the value in the block's map.
//
// A stored offset or length comes from AI data: a value that would pass the
// end of the 32 KB writes nothing and reads as 0 (with a message), so no
// native reaches memory beside the block.
#include "ai/natives/AI_Natives.h"

#include "ai/natives/detail/AI_NativeHelpers.h"

#include <cstring>
#include <iterator>

#include "ai/runtime/AI_RuntimeObjects.h"
#include "ai/runtime/AI_RuntimeScript.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/math/MATH.h"

namespace {

// The bytes [offset, offset + length) of the data, or null (with a message)
// when they do not all lie inside it or there is no block.
uint8_t* savnatives_At(uint32_t ulOffset, uint32_t ulLength) {
    AI_st_GameStateBlock* b = AI_g_pstGameState;
    if (!b) return nullptr;
    if (ulOffset > AI_k_GameStateBytes || ulLength > AI_k_GameStateBytes - ulOffset) {
        DBG_fn_vError("AI: game-state access of %u bytes at offset %u passes the %u bytes of variables\n", ulLength,
                      ulOffset, AI_k_GameStateBytes);
        return nullptr;
    }
    return b->m_aucVariables + ulOffset;
}

// The offset of an id's variable, or -1 when it has no storage.
int32_t savnatives_Offset(uint32_t ulId) {
    const uint8_t* p = AI_fn_pFindGameStateVariable(static_cast<uint16_t>(ulId));
    return p ? static_cast<int32_t>(p - AI_g_pstGameState->m_aucVariables) : -1;
}

// The variable of an id for a read of ulLength bytes: null without storage or
// when the bytes would pass the end of the data.
const uint8_t* savnatives_Read(uint32_t ulId, uint32_t ulLength) {
    const int32_t at = savnatives_Offset(ulId);
    return at < 0 ? nullptr : savnatives_At(static_cast<uint32_t>(at), ulLength);
}

// The variable of an id for a write of ulLength bytes, given ulReserve bytes
// of storage when it has none yet; null when it cannot hold them.
uint8_t* savnatives_Write(uint32_t ulId, uint32_t ulReserve, uint32_t ulLength) {
    if (ulReserve > AI_k_GameStateBytes) {
        DBG_fn_vError("AI: game-state id %u cannot reserve %u bytes\n", ulId & 0xFFFF, ulReserve);
        return nullptr;
    }
    uint8_t* p = AI_fn_pGameStateVariable(static_cast<uint16_t>(ulId), ulReserve);
    if (!p) return nullptr;
    return savnatives_At(static_cast<uint32_t>(p - AI_g_pstGameState->m_aucVariables), ulLength);
}

void savnatives_MarkVariable(uint32_t ulId) {
    const int32_t at = savnatives_Offset(ulId);
    if (at >= 0) AI_fn_vMarkGameStatePointer(static_cast<uint32_t>(at));
}

template <class T> AI_Word savnatives_Load(const uint8_t* p) {
    if (!p) return 0;
    T v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<AI_Word>(static_cast<int32_t>(v));
}

template <class T> void savnatives_Store(uint8_t* p, AI_Word ulValue) {
    if (!p) return;
    const T v = static_cast<T>(ulValue);
    std::memcpy(p, &v, sizeof v);
}

// The vector result: the three floats, or the zero vector.
AI_Word savnatives_Vector(AI_Word ulResult, const uint8_t* p) {
    auto* out = static_cast<MATH_st_Vector*>(AI_fn_pWordBytes(ulResult, sizeof(MATH_st_Vector)));
    if (!out) return ulResult;
    if (p) std::memcpy(out, p, sizeof *out);
    else *out = MATH_st_Vector{0.0f, 0.0f, 0.0f};
    return ulResult;
}

// At most size - 1 characters (the size unsigned: 0 copies the whole text)
// and the terminator into dst, which holds at least ulRoom bytes. A text cut
// short by the end of the data (not by its size) is said on the error
// channel: the AI code lost characters it meant to keep.
void savnatives_CopyIn(uint8_t* pucDst, uint32_t ulRoom, const char* szText, uint32_t ulSize) {
    if (!pucDst || ulRoom == 0) return;
    const uint32_t wanted = ulSize - 1u;
    const uint32_t limit = wanted < ulRoom - 1u ? wanted : ulRoom - 1u;
    const uint32_t n = szText ? static_cast<uint32_t>(strnlen(szText, limit)) : 0;
    if (n == ulRoom - 1u && n < wanted && szText && szText[n] != 0)
        DBG_fn_vError("AI: game-state text at offset %u cut to %u characters: the %u bytes of variables end there\n",
                      AI_k_GameStateBytes - ulRoom, n, AI_k_GameStateBytes);
    std::memcpy(pucDst, szText ? szText : "", n);
    pucDst[n] = 0;
}

// ---- By byte offset ----------------------------------------------------------------

AI_Word AI_Function_SAV_GetByteAt(const AI_Word* args) { return savnatives_Load<int8_t>(savnatives_At(args[0], 1)); }
AI_Word AI_Function_SAV_GetShortAt(const AI_Word* args) { return savnatives_Load<int16_t>(savnatives_At(args[0], 2)); }
AI_Word AI_Function_SAV_GetIntAt(const AI_Word* args) { return savnatives_Load<int32_t>(savnatives_At(args[0], 4)); }
AI_Word AI_Function_SAV_TouchIntAt(const AI_Word* args) {
    const uint8_t* p = savnatives_At(args[0], 4);
    if (p) AI_fn_vMarkGameStatePointer(args[0]);
    return savnatives_Load<int32_t>(p);
}
AI_Word AI_Function_SAV_GetFloatAt(const AI_Word* args) { return savnatives_Load<int32_t>(savnatives_At(args[0], 4)); }
AI_Word AI_Function_SAV_GetVectorAt(const AI_Word* args) {
    return savnatives_Vector(args[0], savnatives_At(args[1], sizeof(MATH_st_Vector)));
}

// A pool copy of the text at the offset, cut to size - 1 characters and to the
// end of the data; the constant empty text when the pool is full.
AI_Word AI_Function_SAV_GetStringAt(const AI_Word* args) {
    const uint8_t* p = savnatives_At(args[0], 1);
    if (!p) return AI_fn_ulPointerWord(AI_fn_szEmptyText());
    const uint32_t room = AI_k_GameStateBytes - args[0];
    const uint32_t n = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(p), room));
    const uint32_t copy = args[1] - 1u < n ? args[1] - 1u : n;
    char* text = AI_fn_szNewPoolString(copy);
    if (!text) return AI_fn_ulPointerWord(AI_fn_szEmptyText());
    std::memcpy(text, p, copy);
    text[copy] = 0;
    return AI_fn_ulPointerWord(text);
}

AI_Word AI_Function_SAV_GetAddressAt(const AI_Word* args) {
    return AI_fn_ulPointerWord(savnatives_At(args[0], 1));
}

AI_Word AI_Function_SAV_SetByteAt(const AI_Word* args) {
    savnatives_Store<uint8_t>(savnatives_At(args[0], 1), args[1]);
    return 0;
}
AI_Word AI_Function_SAV_SetShortAt(const AI_Word* args) {
    savnatives_Store<uint16_t>(savnatives_At(args[0], 2), args[1]);
    return 0;
}
AI_Word AI_Function_SAV_SetIntAt(const AI_Word* args) {
    savnatives_Store<uint32_t>(savnatives_At(args[0], 4), args[1]);
    return 0;
}
AI_Word AI_Function_SAV_TouchSetIntAt(const AI_Word* args) {
    uint8_t* p = savnatives_At(args[0], 4);
    if (!p) return 0;
    AI_fn_vMarkGameStatePointer(args[0]);
    savnatives_Store<uint32_t>(p, args[1]);
    return args[0];
}
AI_Word AI_Function_SAV_SetFloatAt(const AI_Word* args) {
    uint8_t* p = savnatives_At(args[0], 4);
    if (!p) return 0;
    savnatives_Store<uint32_t>(p, args[1]);
    return args[0];
}
AI_Word AI_Function_SAV_SetVectorAt(const AI_Word* args) {
    const auto* v = static_cast<const MATH_st_Vector*>(AI_fn_pWordBytes(args[1], sizeof(MATH_st_Vector)));
    uint8_t* p = savnatives_At(args[0], sizeof(MATH_st_Vector));
    if (v && p) std::memcpy(p, v, sizeof *v);
    return 0;
}
AI_Word AI_Function_SAV_SetStringAt(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char>(args[1]);
    if (uint8_t* p = savnatives_At(args[0], 1))
        savnatives_CopyIn(p, AI_k_GameStateBytes - args[0], text, args[2]);
    AI_fn_vReleaseTempString(text);
    return 0;
}
AI_Word AI_Function_SAV_Stub0603(const AI_Word*) { return 0; }
AI_Word AI_Function_SAV_TouchIntAtB(const AI_Word* args) { return AI_Function_SAV_TouchIntAt(args); }
AI_Word AI_Function_SAV_GetIntAtB(const AI_Word* args) { return AI_Function_SAV_GetIntAt(args); }
AI_Word AI_Function_SAV_TouchSetIntAtB(const AI_Word* args) { return AI_Function_SAV_TouchSetIntAt(args); }
AI_Word AI_Function_SAV_SetIntAtB(const AI_Word* args) { return AI_Function_SAV_SetIntAt(args); }

// ---- By variable id ------------------------------------------------------------------

AI_Word AI_Function_SAV_GetByte(const AI_Word* args) { return savnatives_Load<int8_t>(savnatives_Read(args[0], 1)); }
AI_Word AI_Function_SAV_GetShort(const AI_Word* args) { return savnatives_Load<int16_t>(savnatives_Read(args[0], 2)); }
AI_Word AI_Function_SAV_GetInt(const AI_Word* args) { return savnatives_Load<int32_t>(savnatives_Read(args[0], 4)); }
AI_Word AI_Function_SAV_TouchInt(const AI_Word* args) {
    const uint8_t* p = savnatives_Read(args[0], 4);
    if (p) savnatives_MarkVariable(args[0]);
    return savnatives_Load<int32_t>(p);
}
AI_Word AI_Function_SAV_GetFloat(const AI_Word* args) { return savnatives_Load<int32_t>(savnatives_Read(args[0], 4)); }
AI_Word AI_Function_SAV_GetVector(const AI_Word* args) {
    return savnatives_Vector(args[0], savnatives_Read(args[1], sizeof(MATH_st_Vector)));
}
// The block must fit where the word points: a value-stack address near the
// stack's end is refused, not copied past it.
AI_Word AI_Function_SAV_GetBlock(const AI_Word* args) {
    auto* dst = static_cast<uint8_t*>(AI_fn_pWordBlock(args[1], args[2], "SAV_GetBlock"));
    if (!dst) return 0;
    const uint8_t* p = savnatives_Read(args[0], args[2]);
    // The length may pass the data: the destination is then left alone.
    if (p) std::memcpy(dst, p, args[2]);
    else if (savnatives_Offset(args[0]) < 0 && args[2] <= AI_k_GameStateBytes) std::memset(dst, 0, args[2]);
    return 0;
}
AI_Word AI_Function_SAV_GetAddress(const AI_Word* args) { return AI_fn_ulPointerWord(savnatives_Read(args[0], 1)); }

AI_Word AI_Function_SAV_SetByte(const AI_Word* args) {
    savnatives_Store<uint8_t>(savnatives_Write(args[0], 1, 1), args[1]);
    return 0;
}
AI_Word AI_Function_SAV_SetShort(const AI_Word* args) {
    savnatives_Store<uint16_t>(savnatives_Write(args[0], 2, 2), args[1]);
    return 0;
}
AI_Word AI_Function_SAV_SetInt(const AI_Word* args) {
    savnatives_Store<uint32_t>(savnatives_Write(args[0], 4, 4), args[1]);
    return 0;
}
AI_Word AI_Function_SAV_TouchSetInt(const AI_Word* args) {
    uint8_t* p = savnatives_Write(args[0], 4, 4);
    if (!p) return 0;
    savnatives_Store<uint32_t>(p, args[1]);
    savnatives_MarkVariable(args[0]);
    return 0;
}
AI_Word AI_Function_SAV_SetVector(const AI_Word* args) {
    const auto* v = static_cast<const MATH_st_Vector*>(AI_fn_pWordBytes(args[1], sizeof(MATH_st_Vector)));
    if (!v) return 0;
    if (uint8_t* p = savnatives_Write(args[0], sizeof *v, sizeof *v)) std::memcpy(p, v, sizeof *v);
    return 0;
}
AI_Word AI_Function_SAV_SetString(const AI_Word* args) {
    const auto* text = AI_fn_pWordAs<const char>(args[1]);
    // A size of 0 stores the whole text (size - 1 taken unsigned) in the
    // storage a first write gave, which holds at least the terminator.
    const uint32_t reserve = args[2] ? args[2] : (text ? static_cast<uint32_t>(strlen(text)) + 1 : 1);
    if (uint8_t* p = savnatives_Write(args[0], reserve, 1))
        savnatives_CopyIn(p, AI_k_GameStateBytes - static_cast<uint32_t>(p - AI_g_pstGameState->m_aucVariables), text,
                          args[2]);
    AI_fn_vReleaseTempString(text);
    return 0;
}
AI_Word AI_Function_SAV_SetBlock(const AI_Word* args) {
    const auto* src = static_cast<const uint8_t*>(AI_fn_pWordBlock(args[1], args[2], "SAV_SetBlock"));
    if (!src) return 0;
    if (uint8_t* p = savnatives_Write(args[0], args[2], args[2])) std::memmove(p, src, args[2]);
    return 0;
}
AI_Word AI_Function_SAV_Stub0B2B(const AI_Word*) { return 0; }
AI_Word AI_Function_SAV_TouchIntB(const AI_Word* args) { return AI_Function_SAV_TouchInt(args); }
AI_Word AI_Function_SAV_GetIntB(const AI_Word* args) { return AI_Function_SAV_GetInt(args); }
AI_Word AI_Function_SAV_SetFloat(const AI_Word* args) { return AI_Function_SAV_SetInt(args); }
AI_Word AI_Function_SAV_TouchSetIntB(const AI_Word* args) { return AI_Function_SAV_TouchSetInt(args); }
AI_Word AI_Function_SAV_SetIntB(const AI_Word* args) { return AI_Function_SAV_SetInt(args); }

}  // namespace

const AI_st_NativePair* AI_fn_pNativesSAV(size_t* pCount) {
    static constexpr AI_st_NativePair kEntries[] = {
        {0x5F0, AI_Function_SAV_GetByteAt, "AI_Function_SAV_GetByteAt", "i:i"},
        {0x5F1, AI_Function_SAV_GetShortAt, "AI_Function_SAV_GetShortAt", "i:i"},
        {0x5F2, AI_Function_SAV_GetIntAt, "AI_Function_SAV_GetIntAt", "i:i"},
        {0x5F3, AI_Function_SAV_GetFloatAt, "AI_Function_SAV_GetFloatAt", "f:i"},
        {0x5F4, AI_Function_SAV_GetVectorAt, "AI_Function_SAV_GetVectorAt", "V:i"},
        {0x5F5, AI_Function_SAV_TouchIntAt, "AI_Function_SAV_TouchIntAt", "i:i"},
        {0x5F6, AI_Function_SAV_TouchIntAtB, "AI_Function_SAV_TouchIntAtB", "i:i"},
        {0x5F7, AI_Function_SAV_GetIntAtB, "AI_Function_SAV_GetIntAtB", "i:i"},
        {0x5F8, AI_Function_SAV_GetStringAt, "AI_Function_SAV_GetStringAt", "s:ii"},
        {0x5F9, AI_Function_SAV_GetAddressAt, "AI_Function_SAV_GetAddressAt", "p:i"},
        {0x5FA, AI_Function_SAV_SetByteAt, "AI_Function_SAV_SetByteAt", "n:ii"},
        {0x5FB, AI_Function_SAV_SetShortAt, "AI_Function_SAV_SetShortAt", "n:ii"},
        {0x5FC, AI_Function_SAV_SetIntAt, "AI_Function_SAV_SetIntAt", "n:ii"},
        {0x5FD, AI_Function_SAV_SetFloatAt, "AI_Function_SAV_SetFloatAt", "i:if"},
        {0x5FE, AI_Function_SAV_SetVectorAt, "AI_Function_SAV_SetVectorAt", "n:ip"},
        {0x5FF, AI_Function_SAV_TouchSetIntAt, "AI_Function_SAV_TouchSetIntAt", "i:ii"},
        {0x600, AI_Function_SAV_TouchSetIntAtB, "AI_Function_SAV_TouchSetIntAtB", "i:ii"},
        {0x601, AI_Function_SAV_SetIntAtB, "AI_Function_SAV_SetIntAtB", "n:ii"},
        {0x602, AI_Function_SAV_SetStringAt, "AI_Function_SAV_SetStringAt", "n:isi"},
        {0x603, AI_Function_SAV_Stub0603, "AI_Function_SAV_Stub0603", "n:"},
        {0x604, AI_Function_SAV_GetByte, "AI_Function_SAV_GetByte", "i:i"},
        {0x605, AI_Function_SAV_GetShort, "AI_Function_SAV_GetShort", "i:i"},
        {0x606, AI_Function_SAV_GetInt, "AI_Function_SAV_GetInt", "i:i"},
        {0x607, AI_Function_SAV_GetFloat, "AI_Function_SAV_GetFloat", "f:i"},
        {0x608, AI_Function_SAV_GetVector, "AI_Function_SAV_GetVector", "V:i"},
        {0x609, AI_Function_SAV_TouchInt, "AI_Function_SAV_TouchInt", "i:i"},
        {0x60A, AI_Function_SAV_TouchIntB, "AI_Function_SAV_TouchIntB", "i:i"},
        {0x60B, AI_Function_SAV_GetIntB, "AI_Function_SAV_GetIntB", "i:i"},
        {0x60D, AI_Function_SAV_SetByte, "AI_Function_SAV_SetByte", "n:ii"},
        {0xB22, AI_Function_SAV_SetShort, "AI_Function_SAV_SetShort", "n:ii"},
        {0xB23, AI_Function_SAV_SetInt, "AI_Function_SAV_SetInt", "n:ii"},
        {0xB24, AI_Function_SAV_SetFloat, "AI_Function_SAV_SetFloat", "n:if"},
        {0xB25, AI_Function_SAV_SetVector, "AI_Function_SAV_SetVector", "n:ip"},
        {0xB26, AI_Function_SAV_TouchSetInt, "AI_Function_SAV_TouchSetInt", "n:ii"},
        {0xB27, AI_Function_SAV_TouchSetIntB, "AI_Function_SAV_TouchSetIntB", "n:ii"},
        {0xB28, AI_Function_SAV_SetIntB, "AI_Function_SAV_SetIntB", "n:ii"},
        {0xB29, AI_Function_SAV_SetString, "AI_Function_SAV_SetString", "n:isi"},
        {0xB2A, AI_Function_SAV_GetAddress, "AI_Function_SAV_GetAddress", "p:i"},
        {0xB2B, AI_Function_SAV_Stub0B2B, "AI_Function_SAV_Stub0B2B", "n:"},
        {0xB2C, AI_Function_SAV_GetBlock, "AI_Function_SAV_GetBlock", "n:ipi"},
        {0xB2D, AI_Function_SAV_SetBlock, "AI_Function_SAV_SetBlock", "n:ipi"},
    };
    *pCount = std::size(kEntries);
    return kEntries;
}
