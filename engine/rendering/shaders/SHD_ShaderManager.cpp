// The shader cache's table, entries, requests, world residency and
// relocation. The cache files are read and written in SHD_CacheFiles.cpp.
#include "engine/rendering/shaders/detail/SHD_ShaderManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/rendering/driver/GDRV_DeviceResources.h"
#include "engine/rendering/driver/GDRV_Shading.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/BAS.h"
#include "engine/foundation/debug/ENG_ServiceDefaults.h"
#include "engine/rendering/shaders/detail/SHD_Services.h"

// Maps 24-byte shader keys to reference-counted entries through an open-addressed table of
// SHD_C_SlotCount slots, where several slots may share one entry. A request is stamped with the
// manager's current world, looked up, compiled on a miss, matched against entries with the same
// code, and then written to the cache files unless its category is not stored. A world change
// sorts the keys that world wants, drops the device handles of other tree entries, and then loads
// microcode. A slot may hold a key without an entry, and an entry may lack a handle, so lookups
// that promise a usable shader test all three. The world must therefore be set before shaders are
// requested for it.
SHD_cl_ShaderManager* SHD_g_pstShaderManager = nullptr;

extern constexpr SHD_st_Services SHD_k_stDefaultServices = {SHD_SERVICES(ENG_SERVICE_DEFAULT, SHD_st_Services)};
// constinit makes the table constant-initialised, so it is already filled when other files'
// dynamic initialisers run.
constinit SHD_st_Services SHD_g_stServices = SHD_k_stDefaultServices;
// Zeroed each time a manager is created; the key count is filled in when the manager is destroyed.
SHD_st_CacheCounts SHD_g_stCacheCounts = {};

namespace {

// The six 32-bit words of the key as the files store it (little-endian).
void shdmKeyWords(const SHD_st_ShaderKey& k, uint32_t w[6]) {
    w[0] = k.m_aulWords[0];
    w[1] = k.m_aulWords[1];
    w[2] = k.m_aulWords[2];
    // The lower-numbered field takes the lower bits: halves 0x1234 and 0x5678 give 0x56781234.
    // Hashing and ordering both work on these words, so moving a field changes both.
    w[3] = k.m_auwHalves[0] | (uint32_t{k.m_auwHalves[1]} << 16);
    w[4] = k.m_auwHalves[2] | (uint32_t{k.m_aucBytes[0]} << 16) | (uint32_t{k.m_aucBytes[1]} << 24);
    w[5] = k.m_aucBytes[2] | (uint32_t{k.m_ucWorldIndex} << 8) | (uint32_t{k.m_ucCategory} << 16) |
           (uint32_t{k.m_ucKind} << 24);
}

// Category 0 is the mark of a free slot. Zeroing a slot therefore frees it, and a key of category
// 0 must not enter the table.
bool shdmFree(const SHD_st_CacheSlot& slot) { return slot.m_stKey.m_ucCategory == 0; }

// Any kind other than vertex is released as a pixel shader, so the kind passed must be the one the
// handle was created with.
void shdmReleaseHandle(uint8_t kind, GDRV_st_ShaderHandle* handle) {
    if (!handle) return;
    if (kind == SHD_C_KindVertex)
        GDRV_fn_vReleaseVertexShaderHandle(handle);
    else
        GDRV_fn_vReleasePixelShaderHandle(handle);
}

// The code buffer belongs to the request. The pointer has to be cleared along with it, because
// bCompileShader refuses a request that still carries code.
void shdmFreeRequestCode(SHD_st_ShaderRequest* request) {
    if (request->m_pvCode) MEM_fn_vFree(request->m_pvCode);
    request->m_pvCode = nullptr;
    request->m_ulCodeSize = 0;
    request->m_ulCodeCRC = 0;
}

// The index of the key's slot, or SHD_C_SlotCount when it is not there.
uint32_t shdmFindIndex(const SHD_cl_ShaderManager* m, const SHD_st_ShaderKey& key) {
    if (!m->m_pstSlots) return SHD_C_SlotCount;
    uint32_t index = SHD_fn_ulHashKey(key);
    for (uint32_t probed = 0; probed < SHD_C_SlotCount; ++probed) {
        const SHD_st_CacheSlot& slot = m->m_pstSlots[index];
        if (SHD_fn_bSameKey(slot.m_stKey, key)) return index;
        // Insertion takes the first free slot of a probe run and removal closes gaps, so a free
        // slot proves that the key is not further on.
        if (shdmFree(slot)) return SHD_C_SlotCount;
        index = (index + 1) & (SHD_C_SlotCount - 1);
    }
    // Reached only when all slots are in use by other keys; the probe count keeps a full table
    // from looping forever.
    return SHD_C_SlotCount;
}

}  // namespace

// ---- Keys ---------------------------------------------------------------------------------------------

bool SHD_fn_bSameKey(const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b) {
    // Every byte counts, the world index included, so the same shader requested in two worlds has
    // two different keys.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compares three signed 64-bit values, each made of two words with the second word on top. The
// sign matters: a pair with w[1] = 0x80000000 is negative and sorts before a pair of zeros.
// Sorting and binary search must both use this one order.
int SHD_fn_lCompareKeys(const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b) {
    uint32_t wa[6], wb[6];
    shdmKeyWords(a, wa);
    shdmKeyWords(b, wb);
    for (int i = 0; i < 6; i += 2) {
        const auto va = static_cast<int64_t>(wa[i] | (uint64_t{wa[i + 1]} << 32));
        const auto vb = static_cast<int64_t>(wb[i] | (uint64_t{wb[i + 1]} << 32));
        if (va != vb) return va < vb ? -1 : 1;
    }
    return 0;
}

// Folds the six words into one by exclusive or, then mixes the bits with wrapping unsigned
// arithmetic so that nearby keys spread out. The final mask, like the probe steps elsewhere, gives
// a valid index only if SHD_C_SlotCount is a power of two.
uint32_t SHD_fn_ulHashKey(const SHD_st_ShaderKey& stKey) {
    uint32_t w[6];
    shdmKeyWords(stKey, w);
    uint32_t x = w[0] ^ w[1] ^ w[2] ^ w[3] ^ w[4] ^ w[5];
    x += ~(x << 15);
    x ^= x >> 10;
    x += x << 3;
    x ^= x >> 6;
    x += ~(x << 11);
    x ^= x >> 16;
    return x & (SHD_C_SlotCount - 1);
}

// Writes 48 hex digits (3 x 8, 3 x 4 and 6 x 2), then the optional line feed and the terminating
// zero, so szOut needs room for 50 characters.
void SHD_fn_vKeyToText(const SHD_st_ShaderKey& k, char* szOut, bool bLineFeed) {
    static const char kDigits[] = "0123456789abcdef";
    // Each field at its own width, most significant digit first, whatever the
    // width of a long.
    const uint32_t values[12] = {k.m_aulWords[0], k.m_aulWords[1], k.m_aulWords[2], k.m_auwHalves[0],
                                 k.m_auwHalves[1], k.m_auwHalves[2], k.m_aucBytes[0], k.m_aucBytes[1],
                                 k.m_aucBytes[2], k.m_ucWorldIndex, k.m_ucCategory, k.m_ucKind};
    // These widths and the field order must match those in SHD_fn_bTextToKey, or text written here
    // reads back as another key.
    static const uint8_t kWidths[12] = {8, 8, 8, 4, 4, 4, 2, 2, 2, 2, 2, 2};
    char* p = szOut;
    for (int f = 0; f < 12; ++f)
        for (int d = kWidths[f] - 1; d >= 0; --d) *p++ = kDigits[(values[f] >> (4 * d)) & 0xF];
    if (bLineFeed) *p++ = '\n';
    *p = 0;
}

// Needs 48 hex digits in either case, without separators. A terminator counts as a bad digit, so
// short text fails without being read past its end; whatever follows the last digit, such as a
// line feed, is ignored.
bool SHD_fn_bTextToKey(const char* szText, SHD_st_ShaderKey* pstKey) {
    static const uint8_t kWidths[12] = {8, 8, 8, 4, 4, 4, 2, 2, 2, 2, 2, 2};
    uint32_t values[12];
    const char* p = szText;
    for (int f = 0; f < 12; ++f) {
        uint32_t v = 0;
        for (int d = 0; d < kWidths[f]; ++d, ++p) {
            const char c = *p;
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
            // Each digit moves the earlier ones up four bits: "1f" gives 1, then 16 + 15 = 31.
            v = (v << 4) | digit;
        }
        values[f] = v;
    }
    // The key is written only after the whole text has parsed, so a failure leaves the caller's
    // key unchanged.
    for (int i = 0; i < 3; ++i) pstKey->m_aulWords[i] = values[i];
    for (int i = 0; i < 3; ++i) pstKey->m_auwHalves[i] = static_cast<uint16_t>(values[3 + i]);
    for (int i = 0; i < 3; ++i) pstKey->m_aucBytes[i] = static_cast<uint8_t>(values[6 + i]);
    pstKey->m_ucWorldIndex = static_cast<uint8_t>(values[9]);
    pstKey->m_ucCategory = static_cast<uint8_t>(values[10]);
    pstKey->m_ucKind = static_cast<uint8_t>(values[11]);
    return true;
}

// Checks that a shader token stream starts with the version token of its kind and reaches its end
// token within ulSize bytes. The size must be a multiple of four and hold at least those two
// tokens.
bool SHD_fn_bCodeIsComplete(const void* pvCode, uint32_t ulSize, uint8_t ucKind) {
    if (!pvCode || ulSize < 8 || ulSize % 4 != 0) return false;
    const uint32_t kind = ucKind == SHD_C_KindVertex ? 0xFFFEu : ucKind == SHD_C_KindPixel ? 0xFFFFu : 0;
    const auto* bytes = static_cast<const uint8_t*>(pvCode);
    const uint32_t count = ulSize / 4;
    // Copies the token out, so the code need not be aligned to four bytes.
    auto token = [bytes](uint32_t i) {
        uint32_t t;
        std::memcpy(&t, bytes + 4 * static_cast<size_t>(i), 4);
        return t;
    };
    const uint32_t version = token(0);
    // The high half of the version token tells vertex from pixel code; the low half holds the
    // shader model. 0xFFFE0300, for example, is a vertex shader of major version 3.
    if ((version >> 16) != kind) return false;
    // The walk the device makes, bounded by the record: comment blocks and
    // instructions are stepped over by their lengths, so an end token's bits
    // inside a comment or an operand are not taken for the end.
    const uint32_t major = (version >> 8) & 0xFF;
    uint64_t i = 1;
    while (i < count) {
        const uint32_t t = token(static_cast<uint32_t>(i));
        if (t == 0x0000FFFFu) return true;
        const uint32_t opcode = t & 0xFFFF;
        if (opcode == 0xFFFE) {
            // Bits 16 to 30 hold the comment's length in tokens: 0x0003FFFE steps over 4, itself
            // and three more.
            i += 1 + ((t >> 16) & 0x7FFF);
        } else if (major >= 2) {
            // From shader model 2 on, bits 24 to 27 give the number of operand tokens: 0x02000001
            // steps over 3 in all.
            i += 1 + ((t >> 24) & 0xF);
        } else if (opcode == 0x51) {
            // In model 1 a constant definition is followed by a register and four floats. The
            // floats can have any top bit, so the operand scan below would stop inside them; the
            // step is a fixed 1 + 5.
            i += 6;
        } else {
            // Other model 1 instructions carry no length, but their operand tokens have the top
            // bit set, so the next token without it starts an instruction.
            ++i;
            while (i < count && (token(static_cast<uint32_t>(i)) & 0x80000000u)) ++i;
        }
    }
    // The tokens ran out before an end token, so the record is cut short.
    return false;
}

// ---- Entries --------------------------------------------------------------------------------------------

SHD_st_ShaderEntry* SHD_fn_pstNewCompiledShader() {
    auto* entry = static_cast<SHD_st_ShaderEntry*>(MEM_fn_pvAlloc(sizeof(SHD_st_ShaderEntry)));
    // The reference count starts at 0; whoever puts the entry into a slot adds the count for that
    // slot.
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    return entry;
}

// Empties an entry but keeps its memory and its reference count; freeing the block is left to the
// caller.
void SHD_fn_vReleaseShaderEntry(SHD_st_ShaderEntry* pstEntry) {
    if (!pstEntry) return;
    // Must come before the key is cleared, since the key's kind selects the release function.
    shdmReleaseHandle(pstEntry->m_stKey.m_ucKind, pstEntry->m_pstHandle);
    pstEntry->m_pstHandle = nullptr;
    if (pstEntry->m_pvCode) MEM_fn_vFree(pstEntry->m_pvCode);
    pstEntry->m_pvCode = nullptr;
    std::memset(&pstEntry->m_stKey, 0, sizeof pstEntry->m_stKey);
    pstEntry->m_ulCodeSize = 0;
    pstEntry->m_ulCodeCRC = 0;
    pstEntry->m_ulTag = 0;
}

void SHD_fn_vReleaseCompiledShader(SHD_st_ShaderEntry* pstEntry) {
    if (!pstEntry) return;
    // Only a count above 1 means that another holder remains. Counts of 1 and 0 both free the
    // entry, so one that was never placed in a slot can be released here too.
    if (pstEntry->m_uwRefCount > 1) {
        --pstEntry->m_uwRefCount;
        return;
    }
    SHD_fn_vReleaseShaderEntry(pstEntry);
    MEM_fn_vFree(pstEntry);
}

void SHD_fn_vFixUpCompiledShader(SHD_st_ShaderEntry* pstEntry) {
    // A shared entry is reached once for each slot that holds it, so the pointers inside it are
    // adjusted only when MEM_fn_bBeginRelocation agrees.
    if (!pstEntry || !MEM_fn_bBeginRelocation(pstEntry)) return;
    if (pstEntry->m_stKey.m_ucKind == SHD_C_KindVertex)
        GDRV_fn_vRelocateVertexShaderRef(&pstEntry->m_pstHandle);
    else
        GDRV_fn_vRelocatePixelShaderRef(&pstEntry->m_pstHandle);
    MEM_fn_vRelocate(pstEntry->m_pvCode);
}

// ---- The table -------------------------------------------------------------------------------------------

SHD_st_CacheSlot* SHD_cl_ShaderManager::pstFindShader(const SHD_st_ShaderKey* pstKey) {
    if (!pstKey) return nullptr;
    const uint32_t index = shdmFindIndex(this, *pstKey);
    return index < SHD_C_SlotCount ? &m_pstSlots[index] : nullptr;
}

SHD_st_CacheSlot* SHD_cl_ShaderManager::pstInsertKey(const SHD_st_ShaderKey& stKey, SHD_st_ShaderEntry* pstEntry) {
    // A key of category 0 would make its slot look free, so later probes would stop at it and the
    // next insertion would overwrite it.
    if (!m_pstSlots || stKey.m_ucCategory == 0) return nullptr;
    uint32_t index = SHD_fn_ulHashKey(stKey);
    for (uint32_t probed = 0; probed < SHD_C_SlotCount; ++probed) {
        SHD_st_CacheSlot& slot = m_pstSlots[index];
        if (shdmFree(slot) || SHD_fn_bSameKey(slot.m_stKey, stKey)) {
            // A key known without an entry receives this one, while an entry already present is
            // kept. The caller must look at the returned slot to see which it got, and must add
            // the reference itself.
            if (!slot.m_pstEntry) {
                slot.m_stKey = stKey;
                slot.m_pstEntry = pstEntry;
            }
            return &slot;
        }
        index = (index + 1) & (SHD_C_SlotCount - 1);
    }
    return nullptr;
}

bool SHD_cl_ShaderManager::bRemoveKey(const SHD_st_ShaderKey& stKey) {
    uint32_t hole = shdmFindIndex(this, stKey);
    if (hole >= SHD_C_SlotCount) return false;
    // Taken before the slot is cleared, because the slot's reference is given up only at the end.
    SHD_st_ShaderEntry* entry = m_pstSlots[hole].m_pstEntry;
    std::memset(static_cast<void*>(&m_pstSlots[hole]), 0, sizeof m_pstSlots[hole]);
    // Backward shift: each later key of the run that could sit in the hole
    // (its home is not cyclically between the hole and itself) moves into it,
    // so no probe chain is broken and no marker is needed.
    constexpr uint32_t kMask = SHD_C_SlotCount - 1;
    uint32_t j = hole;
    for (;;) {
        j = (j + 1) & kMask;
        if (j == hole || shdmFree(m_pstSlots[j])) break;
        const uint32_t home = SHD_fn_ulHashKey(m_pstSlots[j].m_stKey);
        // With the hole at 5 and a key at 7, home 6 stays, since its probe does not pass 5, while
        // home 4 moves. The second form covers a run that wraps: with the hole in the last slot
        // and a key at 1, home 0 stays.
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        m_pstSlots[hole] = m_pstSlots[j];
        std::memset(static_cast<void*>(&m_pstSlots[j]), 0, sizeof m_pstSlots[j]);
        // The moved key leaves a new hole, which the rest of the run is checked against in turn.
        hole = j;
    }
    SHD_fn_vReleaseCompiledShader(entry);
    return true;
}

// Counts keys that have no entry as well.
uint32_t SHD_cl_ShaderManager::ulKeyCount() const {
    if (!m_pstSlots) return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < SHD_C_SlotCount; ++i) n += !shdmFree(m_pstSlots[i]);
    return n;
}

// ---- Requests ----------------------------------------------------------------------------------------------

bool SHD_cl_ShaderManager::bCompileShader(SHD_st_ShaderRequest* pstRequest) {
    // The result is true only when the compiler reports an error. Success and every other failure
    // return false, so the caller tells them apart by whether m_pstHandle is set. A request that
    // already carries code is left as it is.
    if (pstRequest->m_pvCode) return false;
    int32_t error = 0;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* messages = nullptr;
    // Source text takes precedence over a path when both are given.
    if (pstRequest->m_szSource) {
        code = GDRV_fn_pCompileShader(pstRequest->m_szSource,
                                      static_cast<uint32_t>(std::strlen(pstRequest->m_szSource)),
                                      pstRequest->m_pstMacros, pstRequest->m_szEntryPoint, pstRequest->m_ulProfile,
                                      &error, &messages);
    } else if (pstRequest->m_szPath) {
        code = GDRV_fn_pCompileShaderFromFile(pstRequest->m_szPath, pstRequest->m_pstMacros,
                                              pstRequest->m_szEntryPoint, pstRequest->m_ulProfile, &error);
    } else {
        return false;
    }
    if (messages) messages->Release();
    if (error != 0) {
        if (code) code->Release();
        return true;
    }
    if (!code) return false;
    const uint8_t kind = pstRequest->m_stKey.m_ucKind;
    // A handle left from an earlier use is released first, or its reference would be lost when the
    // new one is stored.
    if (pstRequest->m_pstHandle) {
        shdmReleaseHandle(kind, pstRequest->m_pstHandle);
        pstRequest->m_pstHandle = nullptr;
    }
    const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    GDRV_st_ShaderHandle* handle = kind == SHD_C_KindVertex  ? GDRV_fn_pCreateVertexShaderHandle(tokens)
                                   : kind == SHD_C_KindPixel ? GDRV_fn_pCreatePixelShaderHandle(tokens)
                                                             : nullptr;
    code->Release();
    if (!handle) return false;
    // This reference is the request's; pstGetShader passes it on to an entry or releases it.
    ++handle->m_uwRefCount;
    pstRequest->m_pstHandle = handle;
    ++SHD_g_stCacheCounts.m_ulCompiled;
    void* buffer = nullptr;
    uint32_t size = 0;
    // The code kept is what the device returns for the handle, not the compiler's buffer, which is
    // already released. If this fails the handle stays valid, but without code the shader is
    // neither matched against others nor appended to the file.
    const bool got = kind == SHD_C_KindVertex ? GDRV_fn_bGetVertexShaderFunction(handle, &buffer, &size)
                                              : GDRV_fn_bGetPixelShaderFunction(handle, &buffer, &size);
    if (got) {
        pstRequest->m_pvCode = buffer;
        pstRequest->m_ulCodeSize = size;
        pstRequest->m_ulCodeCRC = BAS_fn_ulCRC32(size, buffer);
    }
    return false;
}

// Returns the entry for the request, compiling it if needed, or null on failure. The entry and the
// handle copied into the request stay owned by the table: no reference is added for the caller.
SHD_st_ShaderEntry* SHD_cl_ShaderManager::pstGetShader(SHD_st_ShaderRequest* pstRequest) {
    if (!pstRequest) return nullptr;
    SHD_st_ShaderKey& key = pstRequest->m_stKey;
    key.m_ucWorldIndex = m_ucWorldIndex;
    SHD_st_CacheSlot* slot = pstFindShader(&key);
    // A slot without an entry, or whose handle was dropped by a world change, falls through to
    // compilation and is filled again below.
    if (slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle) {
        pstRequest->m_pstHandle = slot->m_pstEntry->m_pstHandle;
        return slot->m_pstEntry;
    }
    if (key.m_ucCategory == 0) {
        DBG_fn_vError("[Shader cache] a request without a category is refused\n");
        return nullptr;
    }

    // A compile error leaves a key that is already in the table where it is.
    if (bCompileShader(pstRequest)) {
        shdmFreeRequestCode(pstRequest);
        return nullptr;
    }
    if (!pstRequest->m_pstHandle) {
        // No handle could be made, so the known key is dropped and its entry released.
        if (slot) bRemoveKey(key);
        shdmFreeRequestCode(pstRequest);
        return nullptr;
    }

    // Identical code already made under another key serves this one too.
    SHD_st_ShaderEntry* result = nullptr;
    bool shared = false;
    if (pstRequest->m_pvCode && pstRequest->m_ulCodeSize) {
        // Looks through the whole table, since the hash covers the key and not the code. Category
        // and kind must agree too, and the first match in slot order is used.
        for (uint32_t i = 0; i < SHD_C_SlotCount && !result; ++i) {
            SHD_st_ShaderEntry* e = m_pstSlots[i].m_pstEntry;
            if (shdmFree(m_pstSlots[i]) || !e) continue;
            if (e->m_ulCodeSize == pstRequest->m_ulCodeSize && e->m_ulCodeCRC == pstRequest->m_ulCodeCRC &&
                e->m_stKey.m_ucCategory == key.m_ucCategory && e->m_stKey.m_ucKind == key.m_ucKind)
                result = e;
        }
    }
    if (result) {
        shared = true;
        // An entry that lost its handle takes over the new one; otherwise the new handle is
        // surplus and goes back. Either way the request ends up with the entry's handle.
        if (!result->m_pstHandle) {
            result->m_pstHandle = pstRequest->m_pstHandle;
        } else {
            shdmReleaseHandle(key.m_ucKind, pstRequest->m_pstHandle);
        }
        pstRequest->m_pstHandle = result->m_pstHandle;
    } else {
        result = SHD_fn_pstNewCompiledShader();
        // The entry keeps the key it was made under even when other keys share it later; world
        // residency relies on this to find its code.
        result->m_stKey = key;
        result->m_pstHandle = pstRequest->m_pstHandle;
        result->m_ulCodeSize = pstRequest->m_ulCodeSize;
        result->m_ulCodeCRC = pstRequest->m_ulCodeCRC;
        result->m_ulTag = pstRequest->m_ulTag;
    }

    if (!slot) {
        slot = pstInsertKey(key, result);
        if (!slot) {
            // Every slot is taken: the shader is not kept and nothing is
            // written; an entry made for it alone goes again.
            DBG_fn_vError("[Shader cache] the table's %u slots are all in use: the shader is not kept\n",
                          SHD_C_SlotCount);
            // Only an entry made just now has a count of 0; a shared one is still held by other
            // slots.
            if (result->m_uwRefCount == 0) {
                SHD_fn_vReleaseShaderEntry(result);
                MEM_fn_vFree(result);
            }
            pstRequest->m_pstHandle = nullptr;
            shdmFreeRequestCode(pstRequest);
            return nullptr;
        }
        // One reference for each slot that points to the entry.
        ++result->m_uwRefCount;
    } else if (!slot->m_pstEntry || !slot->m_pstEntry->m_pstHandle) {
        // The slot's own entry, if it was the match above and took the new handle, no longer
        // passes this test, so its count is left alone. The old entry may be null for a key known
        // only by name.
        SHD_st_ShaderEntry* old = slot->m_pstEntry;
        slot->m_pstEntry = result;
        ++result->m_uwRefCount;
        SHD_fn_vReleaseCompiledShader(old);
    }

    if (key.m_ucCategory != SHD_C_CategoryTreeNotStored) {
        // One hold of the folder for the three files: another program on
        // the same folder may have stored shaders since this one read the
        // files, and its keys are written back with these.
        SHD_cl_FolderLock lock(this);
        // The merge has to precede the two writes, or keys stored by the other program would be
        // missing from them.
        if (!m_ucWritingDisabled) vMergeAssociationFile();
        vWriteKeyList();
        vWriteAssociationFile();
        // Shared code adds no second record; only the new association is stored.
        if (!shared && pstRequest->m_pvCode) bAppendCodeToSDF(pstRequest, result);
    }
    // Must follow the append, which is handed the request that owns the code.
    shdmFreeRequestCode(pstRequest);
    return result;
}

// Looks up without compiling. The current world is written into the caller's key, and an entry
// without a handle counts as not found.
SHD_st_ShaderEntry* SHD_cl_ShaderManager::pstFindCompiledShader(SHD_st_ShaderKey* pstKey) {
    if (!pstKey) return nullptr;
    pstKey->m_ucWorldIndex = m_ucWorldIndex;
    SHD_st_CacheSlot* slot = pstFindShader(pstKey);
    return slot && slot->m_pstEntry && slot->m_pstEntry->m_pstHandle ? slot->m_pstEntry : nullptr;
}

void SHD_cl_ShaderManager::vForgetSetShaders(uint32_t ulValue) {
    if (!m_pstSlots) return;
    // A removal may shift a later key into the slot just looked at: look at
    // it again before going on.
    for (uint32_t i = 0; i < SHD_C_SlotCount;) {
        // A copy, because bRemoveKey overwrites the slot this key is read from.
        const SHD_st_ShaderKey key = m_pstSlots[i].m_stKey;
        if ((key.m_ucCategory == SHD_C_CategoryTree || key.m_ucCategory == SHD_C_CategoryTreeNotStored) &&
            key.m_aulWords[0] == ulValue && bRemoveKey(key))
            continue;
        ++i;
    }
}

// Appends the vertex keys whose first word is ulValue, in slot order and from all worlds, so one
// shader can appear under several keys. Existing contents of the array are kept.
void SHD_cl_ShaderManager::vCollectSetVertexKeys(uint32_t ulValue, BAS_st_Array<SHD_st_ShaderKey>* pstKeys) {
    if (!m_pstSlots || !pstKeys) return;
    for (uint32_t i = 0; i < SHD_C_SlotCount; ++i) {
        const SHD_st_ShaderKey& key = m_pstSlots[i].m_stKey;
        if (key.m_ucCategory != 0 && key.m_ucKind == SHD_C_KindVertex && key.m_aulWords[0] == ulValue)
            BAS_fn_ulPushValue(pstKeys, &key);
    }
}

// ---- The manager's life -----------------------------------------------------------------------------------

SHD_cl_ShaderManager* SHD_fn_pstCreateShaderManager() {
    auto* manager = static_cast<SHD_cl_ShaderManager*>(MEM_fn_pvAlloc(sizeof(SHD_cl_ShaderManager)));
    // No constructor runs on this block; zeroed members are the starting state vInit builds on.
    std::memset(static_cast<void*>(manager), 0, sizeof *manager);
    SHD_g_stCacheCounts = {};
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    manager->m_ullTimeStamp = static_cast<uint64_t>(counter.QuadPart);
    manager->vInit();
    return manager;
}

void SHD_fn_vDestroyShaderManager(SHD_cl_ShaderManager* pstManager) {
    if (!pstManager) return;
    if (pstManager->m_pstSlots) {
        // Counted before the slots are given back, so the total outlives the manager.
        SHD_g_stCacheCounts.m_ulKeys = pstManager->ulKeyCount();
        for (uint32_t i = 0; i < SHD_C_SlotCount; ++i) {
            // Each slot gives up its own reference, so a shared entry is freed with the last slot
            // that holds it.
            SHD_fn_vReleaseCompiledShader(pstManager->m_pstSlots[i].m_pstEntry);
            pstManager->m_pstSlots[i].m_pstEntry = nullptr;
        }
        MEM_fn_vFree(pstManager->m_pstSlots);
    }
    BAS_fn_vFreeArray(&pstManager->m_stWanted);
    if (pstManager->m_pucWriteBuffer) MEM_fn_vFree(pstManager->m_pucWriteBuffer);
    if (pstManager->m_pucReadBuffer) MEM_fn_vFree(pstManager->m_pucReadBuffer);
    // Leaves the manager empty with null pointers; its own block is not freed here.
    std::memset(static_cast<void*>(pstManager), 0, sizeof *pstManager);
}

void SHD_fn_vRelocateShaderManager() {
    // Pointers are adjusted from the outside in: the global first, then the members reached
    // through it, then the slots, since each step reads through the one before.
    MEM_fn_vRelocate(SHD_g_pstShaderManager);
    SHD_cl_ShaderManager* manager = SHD_g_pstShaderManager;
    if (!manager || !MEM_fn_bBeginRelocation(manager)) return;
    MEM_fn_vRelocate(manager->m_pstSlots);
    if (manager->m_pstSlots) {
        for (uint32_t i = 0; i < SHD_C_SlotCount; ++i) {
            SHD_st_CacheSlot& slot = manager->m_pstSlots[i];
            if (!slot.m_pstEntry) continue;
            // Every slot's pointer needs adjusting, even when several lead to one entry; only the
            // entry's contents are guarded against repeats.
            MEM_fn_vRelocate(slot.m_pstEntry);
            SHD_fn_vFixUpCompiledShader(slot.m_pstEntry);
        }
    }
    MEM_fn_vRelocate(manager->m_pucReadBuffer);
    MEM_fn_vRelocate(manager->m_pucWriteBuffer);
    BAS_fn_vRelocateArray(&manager->m_stWanted);
}

// ---- World residency ---------------------------------------------------------------------------------------

void SHD_fn_vSetShaderWorld(int32_t lWorldIndex) {
    SHD_cl_ShaderManager* m = SHD_g_pstShaderManager;
    if (!m) return;
    m->m_ucWorldIndex = static_cast<uint8_t>(lWorldIndex);  // -1 gives 0xFF, no world
    if (!m->m_pstSlots) return;
    BAS_fn_vClearArray(&m->m_stWanted);
    for (uint32_t i = 0; i < SHD_C_SlotCount; ++i) {
        const SHD_st_CacheSlot& slot = m->m_pstSlots[i];
        if (slot.m_stKey.m_ucCategory != SHD_C_CategoryTree || slot.m_stKey.m_ucWorldIndex != m->m_ucWorldIndex)
            continue;
        // A key known without an entry has its code stored under its own key.
        const SHD_st_ShaderKey& wanted = slot.m_pstEntry ? slot.m_pstEntry->m_stKey : slot.m_stKey;
        // Slots that share an entry push the same key more than once; the duplicates do not
        // disturb the search below.
        BAS_fn_ulPushValue(&m->m_stWanted, &wanted);
    }
    // Taken after the last push, since growing the array may move its data.
    SHD_st_ShaderKey* first = BAS_fn_pGetData(&m->m_stWanted);
    SHD_st_ShaderKey* last = first + BAS_fn_ulGetCount(&m->m_stWanted);
    auto before = [](const SHD_st_ShaderKey& a, const SHD_st_ShaderKey& b) { return SHD_fn_lCompareKeys(a, b) < 0; };
    std::sort(first, last, before);
    for (uint32_t i = 0; i < SHD_C_SlotCount; ++i) {
        SHD_st_ShaderEntry* e = m->m_pstSlots[i].m_pstEntry;
        // Entries of other categories keep their handles in every world. A shared entry met again
        // through another slot has no handle left by then and is passed over.
        if (!e || !e->m_pstHandle || e->m_stKey.m_ucCategory != SHD_C_CategoryTree) continue;
        if (std::binary_search(first, last, e->m_stKey, before)) continue;
        shdmReleaseHandle(e->m_stKey.m_ucKind, e->m_pstHandle);
        // The entry and its key stay in the table, so a later load or request can give it a handle
        // again.
        e->m_pstHandle = nullptr;
    }
    // Comes last, when the wanted list is complete and sorted and the handles of other worlds are
    // released.
    m->vLoadMicrocodeFile();
}
