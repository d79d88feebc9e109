/*
 * Holds the layout and values of AI variables and writes them into flat byte blocks. A descriptor
 * gives each variable its id, size, offset, flags and optional initial value; an override table
 * names variables by their index in that descriptor and carries replacement values. Both are read
 * from a data stream and a key stream, and AI_fn_vResetVariableBlock, then AI_fn_vApplyOverrides,
 * copy the values into a block. One value form runs through it all: up to 4 bytes sit in the value
 * word itself, anything larger in a separately allocated block whose address is the word. Reading,
 * copying, releasing and relocating must agree on that form.
 */
#include "ai/runtime/detail/AI_Variables.h"

#include <cstring>

#include "ai/runtime/detail/AI_Engine.h"
#include "ai/runtime/detail/AI_Objects.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "engine/foundation/math/CRV.h"

// The cursor only borrows its reader, so taking a key moves that reader for everyone who shares
// it. That is why the check pass below builds its cursor over a copy.
uint32_t AI_st_KeyCursor::next() { return m_pReader->u32(); }
bool AI_st_KeyCursor::ok() const { return m_pReader->ok(); }

namespace {

// While set, readers check a record without requesting anything: a record
// found damaged half-way must not leave loader requests that point into
// memory it frees.
bool g_dryRead = false;

// The types whose records begin with a 16-bit reference count; AI_fn_vAddResourceRef increments
// that first word directly, so a type may be listed here only if its record starts that way.
bool IsCounted(uint16_t t) {
    return t == AI_k_ResCurve || t == AI_k_ResMaterial || t == AI_k_ResPostProcess || t == AI_k_ResSequence ||
           t == AI_k_ResSoundMix || t == AI_k_ResSoundBank || t == AI_k_ResSoundRecord;
}

// Requests one reference into *slot; counted types take a reference.
void RequestReference(uint32_t key, uintptr_t user, uintptr_t* slot) {
    *slot = 0;
    // The slot stays 0 for a missing key and during a check pass, so a table built dry holds no
    // references to give back.
    if (key == BIG_k_NoKey || g_dryRead) return;
    const uint16_t flags = IsCounted(BIG_fn_uwGetEntryType(key)) ? LOA_k_AddReference : 0;
    LOA_fn_bRequestLoad(key, flags, user, reinterpret_cast<void**>(slot));
}

// Reads an initial value (descriptor entries and override entries share the
// form): keys for references, else 4 bytes or size bytes.
bool ReadValue(ByteReader& data, AI_st_KeyCursor& keys, uint32_t size, uint16_t flags, uint32_t worldKey,
               uintptr_t user, uintptr_t* value) {
    *value = 0;
    // A small value takes a whole 4-byte word in the stream even if the variable is 1 or 2 bytes
    // long.
    if (size <= 4) {
        if (flags & AI_k_VarReferences) {
            // The key is taken from the stream even when the world record's key replaces it, or
            // the following keys would be read out of step.
            uint32_t key = keys.next();
            if (!keys.ok()) return false;
            if (flags & AI_k_VarWorldRecord) key = worldKey;
            RequestReference(key, user, value);
        } else {
            *value = data.u32();
        }
        return data.ok();
    }
    if (flags & AI_k_VarReferences) {
        const uint32_t n = size / 4;
        // Checked before allocating, so a failed read leaves no block behind and *value stays 0.
        if (!keys.m_pReader->has(static_cast<size_t>(n) * 4)) return false;
        auto* block = static_cast<uintptr_t*>(MEM_fn_pvAlloc(n * sizeof(uintptr_t)));
        std::memset(block, 0, n * sizeof(uintptr_t));
        *value = reinterpret_cast<uintptr_t>(block);
        // size counts 4 bytes per stored key, while the block holds full pointers: size 12 gives 3
        // keys and 3 pointer slots. Each slot's address goes to the loader.
        for (uint32_t i = 0; i < n; ++i) RequestReference(keys.next(), user, &block[i]);
        return true;
    }
    if (!data.has(size)) return false;
    auto* block = static_cast<uint8_t*>(MEM_fn_pvAlloc(size));
    data.bytes(block, size);
    *value = reinterpret_cast<uintptr_t>(block);
    return true;
}

// The bytes a value block of a variable takes.
uint32_t ValueBlockBytes(uint32_t size, uint16_t flags) {
    // For references, size is in 4-byte units but the block holds native pointers: size 8 means 2
    // references, which take 16 bytes where pointers are 8 bytes wide.
    return (flags & AI_k_VarReferences) ? size / 4 * static_cast<uint32_t>(sizeof(uintptr_t)) : size;
}

// The counterpart of ReadValue: size and flags must be those the value was stored with, since they
// decide whether the word is a plain number, a reference or the address of a block.
void ReleaseValue(uint32_t size, uint16_t flags, uintptr_t value, bool hasValue) {
    if (!hasValue) return;
    if (flags & AI_k_VarReferences) {
        if (size <= 4) {
            AI_fn_vReleaseResourceRef(reinterpret_cast<void*>(value));
        } else if (value) {
            auto* refs = reinterpret_cast<uintptr_t*>(value);
            // The references are given back before the block is freed, because they are read out
            // of it.
            for (uint32_t i = 0; i < size / 4; ++i) AI_fn_vReleaseResourceRef(reinterpret_cast<void*>(refs[i]));
        }
    }
    if (size > 4 && value) MEM_fn_vFree(reinterpret_cast<void*>(value));
}

// Writes a value into a block at the variable's place, never past the block.
void CopyValue(uint8_t* block, uint32_t blockSize, uint32_t offset, uint32_t size, uint16_t flags, uintptr_t value) {
    // Leaving when offset reaches the end also keeps the subtraction below from wrapping round.
    if (!block || offset >= blockSize) return;
    const uint32_t room = blockSize - offset;
    if (flags & AI_k_VarReferences) {
        const uint32_t n = AI_fn_ulReferenceCount(size);
        // A single reference is the value word itself, so the parameter's own address serves as a
        // one-element array.
        const uintptr_t* refs = size <= 4 ? &value : reinterpret_cast<const uintptr_t*>(value);
        if (!refs) return;
        // A block holds each reference as a 4-byte pointer word, where the
        // variable's layout puts it.
        for (uint32_t i = 0; i < n && (i + 1) * sizeof(AI_Word) <= room; ++i)
            AI_fn_vStorePointerWord(block + offset + i * sizeof(AI_Word), reinterpret_cast<const void*>(refs[i]));
        return;
    }
    const uint32_t n = size < room ? size : room;
    if (size <= 4) {
        const uint32_t word = static_cast<uint32_t>(value);
        // Bytes are laid out low byte first whatever the host's order. With 0x11223344 and size 2,
        // the block receives 44 33, the low half of the word.
        uint8_t bytes[4] = {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
        std::memcpy(block + offset, bytes, n);
    } else if (value) {
        std::memcpy(block + offset, reinterpret_cast<const void*>(value), n);
    }
}

}  // namespace

// Reads the whole descriptor or returns null. The caller owns the result and gives it back with
// AI_fn_vDeleteVariableDescriptor.
AI_st_VarDescriptor* AI_fn_pReadVariableDescriptor(ByteReader& data, AI_st_KeyCursor& keys, uint32_t ulBlockSize,
                                                   uint32_t ulWorldRecordKey) {
    const uint32_t count = data.u32();
    // Every entry takes at least 16 bytes: a count beyond what is left is damage.
    if (!data.ok() || count > data.remaining() / 16) {
        DBG_fn_vError("AI: variable descriptor of %u entries does not fit its record\n", count);
        return nullptr;
    }
    // Header and entries share one allocation, so a single free releases both and the entries can
    // be found again from the header's address.
    const uint32_t bytes = static_cast<uint32_t>(sizeof(AI_st_VarDescriptor) + count * sizeof(AI_st_VarEntry));
    auto* d = static_cast<AI_st_VarDescriptor*>(MEM_fn_pvAlloc(bytes));
    // Zeroing matters for the failure path: an entry rejected before its value is read still has
    // value 0 when it is deleted.
    std::memset(d, 0, bytes);
    d->m_ulCapacity = count;
    d->m_pstEntries = reinterpret_cast<AI_st_VarEntry*>(d + 1);
    for (uint32_t i = 0; i < count; ++i) {
        AI_st_VarEntry& e = d->m_pstEntries[i];
        e.m_ulId = data.u32();
        e.m_ulSize = data.u32();
        e.m_ulOffset = data.u32();
        e.m_uwFlags = static_cast<uint16_t>(data.u32());
        if (e.m_uwFlags & AI_k_VarEmbedded) {
            // Packs 6 bits of steps below 10 bits of index: steps 3 and index 5 give 3 | 320 =
            // 323.
            const uint32_t steps = data.u32() & 0x3F;
            const uint32_t index = data.u32() & 0x3FF;
            e.m_uwLayout = static_cast<uint16_t>(steps | (index << 6));
        }
        // The size is tested first so that the subtraction can't wrap. In a 16-byte block, a
        // variable of 8 bytes may start at offset 8 at the latest.
        bool good = data.ok() && e.m_ulSize <= ulBlockSize && e.m_ulOffset <= ulBlockSize - e.m_ulSize;
        if (good && (e.m_uwFlags & AI_k_VarInitial))
            good = ReadValue(data, keys, e.m_ulSize, e.m_uwFlags, ulWorldRecordKey, 0, &e.m_ulValue);
        // The entry is counted before the failure test, so deleting a half-read descriptor also
        // covers the entry just read.
        d->m_ulCount = i + 1;
        if (!good) {
            DBG_fn_vError("AI: variable %u of a descriptor is damaged (size %u, offset %u, block %u)\n", i,
                          e.m_ulSize, e.m_ulOffset, ulBlockSize);
            AI_fn_vDeleteVariableDescriptor(d);
            return nullptr;
        }
    }
    return d;
}

void AI_fn_vDeleteVariableDescriptor(AI_st_VarDescriptor* d) {
    if (!d) return;
    for (uint32_t i = 0; i < d->m_ulCount; ++i) {
        const AI_st_VarEntry& e = d->m_pstEntries[i];
        ReleaseValue(e.m_ulSize, e.m_uwFlags, e.m_ulValue, (e.m_uwFlags & AI_k_VarInitial) != 0);
    }
    MEM_fn_vFree(d);
}

// Searches round the ring from the entry after the last one found, so lookups in descriptor order
// succeed at the first try. With 4 entries and last found 1, the order is 2, 3, 0, 1. The
// remembered index is written to the descriptor, so even a lookup changes it.
uint16_t AI_fn_uwFindVariable(AI_st_VarDescriptor* d, uint32_t ulId) {
    if (!d || d->m_ulCount == 0) return AI_k_NoVariable;
    const uint32_t n = d->m_ulCount;
    const uint32_t start = d->m_ulLastFound < n ? d->m_ulLastFound : 0;
    for (uint32_t k = 1; k <= n; ++k) {
        const uint32_t i = (start + k) % n;
        if (d->m_pstEntries[i].m_ulId == ulId) {
            d->m_ulLastFound = i;
            // An index that does not fit below the AI_k_NoVariable marker is reported as not
            // found.
            return i < AI_k_NoVariable ? static_cast<uint16_t>(i) : AI_k_NoVariable;
        }
    }
    return AI_k_NoVariable;
}

void AI_fn_vResetVariableBlock(const AI_st_VarDescriptor* d, uint8_t* block, uint32_t blockSize, uint32_t level) {
    if (!d || !block) return;
    for (uint32_t i = 0; i < d->m_ulCount; ++i) {
        const AI_st_VarEntry& e = d->m_pstEntries[i];
        // A higher level resets fewer variables: at level 2, persistence 0 and 1 are reset, while
        // 2 and above keep their contents.
        if (AI_fn_ucPersistence(e.m_uwFlags) + level >= 4) continue;
        if (e.m_uwFlags & AI_k_VarInitial) {
            CopyValue(block, blockSize, e.m_ulOffset, e.m_ulSize, e.m_uwFlags, e.m_ulValue);
        } else if (e.m_ulOffset < blockSize) {
            // Clears only what lies inside the given block, which may be smaller than the one the
            // descriptor was checked against.
            const uint32_t room = blockSize - e.m_ulOffset;
            std::memset(block + e.m_ulOffset, 0, e.m_ulSize < room ? e.m_ulSize : room);
        }
    }
}

// The entries are left uninitialised; only those below m_ulCount may be read, and the count starts
// at 0.
AI_st_OverrideTable* AI_fn_pNewOverrideTable(uint32_t ulCapacity) {
    auto* t = static_cast<AI_st_OverrideTable*>(MEM_fn_pvAlloc(sizeof(AI_st_OverrideTable)));
    t->m_ulCount = 0;
    t->m_ulCapacity = ulCapacity;
    t->m_pstEntries = ulCapacity
                          ? static_cast<AI_st_OverrideEntry*>(MEM_fn_pvAlloc(ulCapacity * sizeof(AI_st_OverrideEntry)))
                          : nullptr;
    return t;
}

bool AI_fn_bDryRead() { return g_dryRead; }
// Lets a caller run several readers as one check pass. While the flag is set,
// AI_fn_pReadOverrideTable skips its own probe and leaves the flag as it found it.
void AI_fn_vSetDryRead(bool bDry) { g_dryRead = bDry; }

namespace {

AI_st_OverrideTable* ReadOverrides(ByteReader& data, AI_st_KeyCursor& keys, AI_st_VarDescriptor* d,
                                   uintptr_t ulWorld);

}  // namespace

// Reads twice: first a check pass over copies of both readers, then the real read that requests
// references. If the check fails, null is returned and the caller's readers have not moved.
AI_st_OverrideTable* AI_fn_pReadOverrideTable(ByteReader& data, AI_st_KeyCursor& keys, AI_st_VarDescriptor* d,
                                              uintptr_t ulWorld) {
    if (!g_dryRead) {
        ByteReader dataCopy = data;
        ByteReader keyCopy = *keys.m_pReader;
        AI_st_KeyCursor probeKeys{&keyCopy};
        g_dryRead = true;
        AI_st_OverrideTable* probe = ReadOverrides(dataCopy, probeKeys, d, ulWorld);
        g_dryRead = false;
        if (!probe) return nullptr;
        // The probe table still owns the blocks of its large values, so it is deleted in full
        // before the real read.
        AI_fn_vDeleteOverrideTable(probe, d);
    }
    return ReadOverrides(data, keys, d, ulWorld);
}

namespace {

// Does one pass over the table, dry or real according to g_dryRead. The id, flags and optional
// size are consumed for dropped entries too, to stay in step with the stream.
AI_st_OverrideTable* ReadOverrides(ByteReader& data, AI_st_KeyCursor& keys, AI_st_VarDescriptor* d,
                                   uintptr_t ulWorld) {
    const uint32_t count = data.u32();
    // An entry takes at least 8 bytes, its id and its flags, which bounds the count before
    // anything is allocated.
    if (!data.ok() || count > AI_k_MaxOverrides || count > data.remaining() / 8) {
        DBG_fn_vError("AI: override table of %u entries is damaged\n", count);
        return nullptr;
    }
    // Allocated for the full count at once, so entries don't move while the loader is being given
    // addresses inside them.
    AI_st_OverrideTable* t = AI_fn_pNewOverrideTable(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = data.u32();
        const uint16_t flags = static_cast<uint16_t>(data.u32());
        const uint32_t dataSize = (flags & AI_k_VarDataSize) ? data.u16() : 4;
        const uint16_t index = data.ok() ? AI_fn_uwFindVariable(d, id) : AI_k_NoVariable;
        bool good = data.ok();
        // An entry is kept only if its id is in the descriptor and that variable may be
        // overridden. A null descriptor finds no variable, so d is not read then.
        if (good && index != AI_k_NoVariable && (d->m_pstEntries[index].m_uwFlags & AI_k_VarOverridable)) {
            const AI_st_VarEntry& v = d->m_pstEntries[index];
            AI_st_OverrideEntry& o = t->m_pstEntries[t->m_ulCount];
            o.m_uwVariable = index;
            o.m_uwFlags = flags;
            // References follow the entry's own flag, sizes the variable's.
            good = ReadValue(data, keys, v.m_ulSize, flags & AI_k_VarReferences, BIG_k_NoKey, ulWorld, &o.m_ulValue);
            // Counted only on success: ReadValue leaves nothing allocated when it fails, and the
            // deletion below then covers just the complete entries. Dropped entries leave no gaps
            // either.
            if (good) ++t->m_ulCount;
        } else if (good) {
            // Dropped: skip its data.
            if (flags & AI_k_VarReferences) {
                // One key per 4 bytes of data: a data size of 12 skips 3 keys.
                for (uint32_t k = 0; k < dataSize / 4; ++k) keys.next();
                good = keys.ok();
            } else {
                good = data.skip(dataSize);
            }
        }
        if (!good) {
            DBG_fn_vError("AI: override %u of a table is damaged\n", i);
            AI_fn_vDeleteOverrideTable(t, d);
            return nullptr;
        }
    }
    return t;
}

}  // namespace

// Uses the same persistence test as AI_fn_vResetVariableBlock and must run after it, or the reset
// would write the initial values over the overrides.
void AI_fn_vApplyOverrides(const AI_st_OverrideTable* t, uint32_t level, const AI_st_VarDescriptor* d,
                           uint8_t* block, uint32_t blockSize) {
    if (!t || !d || !block) return;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        const AI_st_OverrideEntry& o = t->m_pstEntries[i];
        if (o.m_uwVariable >= d->m_ulCount) continue;
        const AI_st_VarEntry& v = d->m_pstEntries[o.m_uwVariable];
        if (AI_fn_ucPersistence(v.m_uwFlags) + level >= 4) continue;
        // The size and place come from the variable, but whether the value is a reference comes
        // from the override's own flags.
        CopyValue(block, blockSize, v.m_ulOffset, v.m_ulSize, o.m_uwFlags & AI_k_VarReferences, o.m_ulValue);
    }
}

// Finds the variable's override or appends a zeroed one. Null means an unknown variable or a full
// table. The returned pointer lasts only until the next append, which may move the entries.
AI_st_OverrideEntry* AI_fn_pGetOverride(AI_st_OverrideTable* t, uint16_t uwVariable, const AI_st_VarDescriptor* d) {
    if (!t || !d || uwVariable >= d->m_ulCount) return nullptr;
    for (uint32_t i = 0; i < t->m_ulCount; ++i)
        if (t->m_pstEntries[i].m_uwVariable == uwVariable) return &t->m_pstEntries[i];
    if (t->m_ulCount >= AI_k_MaxOverrides) return nullptr;
    // The table grows when full (a read table has no room of its own).
    if (t->m_ulCount == t->m_ulCapacity) {
        // Capacity goes 0, 4, 8 and so on, or from 3 to 6 for a table read with 3 entries. The cap
        // still leaves room for one more, since a table already at the limit was refused above.
        uint32_t cap = t->m_ulCapacity ? t->m_ulCapacity * 2 : 4;
        if (cap > AI_k_MaxOverrides) cap = AI_k_MaxOverrides;
        t->m_pstEntries = static_cast<AI_st_OverrideEntry*>(
            t->m_pstEntries ? MEM_fn_pvRealloc(t->m_pstEntries, cap * sizeof(AI_st_OverrideEntry))
                            : MEM_fn_pvAlloc(cap * sizeof(AI_st_OverrideEntry)));
        t->m_ulCapacity = cap;
    }
    const AI_st_VarEntry& v = d->m_pstEntries[uwVariable];
    AI_st_OverrideEntry& o = t->m_pstEntries[t->m_ulCount++];
    o.m_uwVariable = uwVariable;
    o.m_uwFlags = 0;
    o.m_ulValue = 0;
    // A value above 4 bytes needs its block from the start, because CopyValue and ReleaseValue
    // take the word as an address at that size.
    if (v.m_ulSize > 4) {
        const uint32_t n = ValueBlockBytes(v.m_ulSize, 0);
        void* block = MEM_fn_pvAlloc(n);
        std::memset(block, 0, n);
        o.m_ulValue = reinterpret_cast<uintptr_t>(block);
    }
    return &o;
}

// Makes a deep copy: large values get blocks of their own and each reference is counted again, so
// either table can be deleted without affecting the other.
AI_st_OverrideTable* AI_fn_pDuplicateOverrideTable(const AI_st_OverrideTable* t, const AI_st_VarDescriptor* d) {
    if (!t) return nullptr;
    AI_st_OverrideTable* c = AI_fn_pNewOverrideTable(t->m_ulCount);
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        const AI_st_OverrideEntry& o = t->m_pstEntries[i];
        AI_st_OverrideEntry& n = c->m_pstEntries[i];
        // The plain copy is complete for small values; for a large one the shared block address is
        // replaced below.
        n = o;
        if (!d || o.m_uwVariable >= d->m_ulCount) continue;   // copied as a word
        const uint32_t size = d->m_pstEntries[o.m_uwVariable].m_ulSize;
        const bool refs = (o.m_uwFlags & AI_k_VarReferences) != 0;
        if (size > 4 && o.m_ulValue) {
            const uint32_t bytes = ValueBlockBytes(size, o.m_uwFlags);
            void* block = MEM_fn_pvAlloc(bytes);
            std::memcpy(block, reinterpret_cast<const void*>(o.m_ulValue), bytes);
            n.m_ulValue = reinterpret_cast<uintptr_t>(block);
            if (refs)
                for (uint32_t k = 0; k < size / 4; ++k)
                    AI_fn_vAddResourceRef(reinterpret_cast<void*>(static_cast<uintptr_t*>(block)[k]));
        } else if (refs) {
            AI_fn_vAddResourceRef(reinterpret_cast<void*>(o.m_ulValue));
        }
    }
    c->m_ulCount = t->m_ulCount;
    return c;
}

// Entries don't record their value's size, so d must be the descriptor the table was made with.
// The value of an entry with no variable in d is left alone.
void AI_fn_vDeleteOverrideTable(AI_st_OverrideTable* t, const AI_st_VarDescriptor* d) {
    if (!t) return;
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        const AI_st_OverrideEntry& o = t->m_pstEntries[i];
        if (!d || o.m_uwVariable >= d->m_ulCount) continue;
        ReleaseValue(d->m_pstEntries[o.m_uwVariable].m_ulSize, o.m_uwFlags & AI_k_VarReferences, o.m_ulValue, true);
    }
    if (t->m_pstEntries) MEM_fn_vFree(t->m_pstEntries);
    MEM_fn_vFree(t);
}

// Finds a record's type from its address in the open big file. Null, no reader and an address not
// found all give 0, so callers can pass slots that were never filled.
uint16_t AI_fn_uwResourceType(const void* pvRecord) {
    if (!pvRecord || !BIG_g_pstReader) return 0;
    const int32_t entry = BIG_fn_lFindAddress(BIG_g_pstReader, pvRecord);
    if (entry < 0) return 0;
    return BIG_fn_uwTypeAtIndex(BIG_g_pstReader, BIG_g_pstReader->m_pstEntries[entry].m_ucTypeIndex);
}

void AI_fn_vAddResourceRef(void* pvRecord) {
    if (IsCounted(AI_fn_uwResourceType(pvRecord))) ++*static_cast<uint16_t*>(pvRecord);
}

void AI_fn_vReleaseResourceRef(void* pvRecord) {
    switch (AI_fn_uwResourceType(pvRecord)) {
        // Curves and sequences go through their own release operations, which take over the count
        // handling from here.
        case AI_k_ResCurve: CRV_fn_vRelease(static_cast<CRV_st_Record*>(pvRecord)); break;
        case AI_k_ResSequence:
            AI_g_stObjectServices.m_pfnReleaseSequence(static_cast<SEQ_st_Sequence*>(pvRecord));
            break;
        case AI_k_ResMaterial:
        case AI_k_ResPostProcess:
        case AI_k_ResSoundMix:
        case AI_k_ResSoundBank:
        case AI_k_ResSoundRecord: {
            // Their owners' release operations are not in the engine yet: the
            // reference is given back,
            // the record stays with its loader.
            uint16_t* count = static_cast<uint16_t*>(pvRecord);
            // A count already at 0 stays there instead of wrapping to 65535.
            if (*count) --*count;
            break;
        }
        default: break;
    }
}

namespace {

void TranslateWord(uintptr_t* word) { MEM_fn_vRelocatePointer(reinterpret_cast<void**>(word)); }

void RelocateValue(uint32_t size, uint16_t flags, uintptr_t* value) {
    if (size <= 4) {
        // A small plain value is a number, not an address, and must not be translated.
        if (flags & AI_k_VarReferences) TranslateWord(value);
        return;
    }
    // The block's own address is translated first, because the references inside are then reached
    // through it.
    TranslateWord(value);
    if ((flags & AI_k_VarReferences) && *value) {
        auto* refs = reinterpret_cast<uintptr_t*>(*value);
        for (uint32_t i = 0; i < size / 4; ++i) TranslateWord(&refs[i]);
    }
}

}  // namespace

void AI_fn_vRelocateVariableDescriptor(AI_st_VarDescriptor* d) {
    if (!d || !MEM_fn_bBeginRelocation(d)) return;
    // The entries follow the header in the same allocation, so their address is recomputed, not
    // translated.
    d->m_pstEntries = reinterpret_cast<AI_st_VarEntry*>(d + 1);
    for (uint32_t i = 0; i < d->m_ulCount; ++i) {
        AI_st_VarEntry& e = d->m_pstEntries[i];
        if (e.m_uwFlags & AI_k_VarInitial) RelocateValue(e.m_ulSize, e.m_uwFlags, &e.m_ulValue);
    }
}

void AI_fn_vRelocateVariableBlock(const AI_st_VarDescriptor*, uint8_t*, uint32_t) {
    // The references and pool texts of a block are pointer words: the words
    // stay, their pointers are translated once in the pointer-word table
    // (AI_fn_vRelocatePointerWords), however many variables hold them.
}

void AI_fn_vRelocateOverrideTable(AI_st_OverrideTable* t, const AI_st_VarDescriptor* d) {
    if (!t || !MEM_fn_bBeginRelocation(t)) return;
    // Must come before the loop, which reads the entries through the translated address.
    MEM_fn_vRelocate(t->m_pstEntries);
    for (uint32_t i = 0; i < t->m_ulCount; ++i) {
        AI_st_OverrideEntry& o = t->m_pstEntries[i];
        // An entry without a variable in d is treated as a single word, as in
        // AI_fn_pDuplicateOverrideTable, so its value is never followed as a block address.
        const uint32_t size = d && o.m_uwVariable < d->m_ulCount ? d->m_pstEntries[o.m_uwVariable].m_ulSize : 4;
        RelocateValue(size, o.m_uwFlags & AI_k_VarReferences, &o.m_ulValue);
    }
}
