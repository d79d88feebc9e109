/*
 * Builds AI models from their load records, keeps the loaded ones in one dense table, and frees
 * them by reference count. A record is parsed twice, first as a check that requests nothing and
 * then for real. The real pass asks the loader for links and base, whose arrival comes back
 * through callbacks. A model is ready once its base is ready or known to be absent, and it then
 * fills its empty procedure slots from that base. Release has to cope with two kinds of sharing:
 * link cycles, found by a trial subtraction of references, and base procedures, whose memory
 * outlives the base's own release while derived models remain.
 */
#include "ai/runtime/detail/AI_Model.h"

#include <cstring>
#include <vector>

#include "ai/runtime/AI_Runtime.h"
#include "ai/runtime/detail/AI_Variables.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

// Entries 0 to AI_g_ulModelCount - 1 are in use without gaps, and each model's m_uwTableIndex
// equals its position here. Removal moves the last entry, so an index must not be held across a
// release.
AI_st_Model* AI_g_apstModels[AI_k_MaxModels];
uint32_t AI_g_ulModelCount = 0;

namespace {

// Bits of the record header's flags: the first says that a base key follows the link keys, the
// second that two procedure index bytes end the data.
constexpr uint16_t kFlagBase = 0x1;
constexpr uint16_t kFlagProcedureIndexes = 0x4;

// Requests one reference of a procedure image into its slot; counted unless
// it names a model.
void RequestImageReference(uint32_t key, void** slot) {
    *slot = nullptr;
    // In the check pass the slot stays null and nothing is requested, so the probe model can be
    // freed without a load still pointing into it.
    if (key == BIG_k_NoKey || AI_fn_bDryRead()) return;
    const uint16_t flags = BIG_fn_uwGetEntryType(key) == AI_k_ResModel ? 0 : LOA_k_AddReference;
    LOA_fn_bRequestLoad(key, flags, 0, slot);
}

void FreeProcedure(AI_st_Procedure* p) {
    if (!p) return;
    if (p->m_ppvReferences) MEM_fn_vFree(p->m_ppvReferences);
    if (p->m_pulImage) MEM_fn_vFree(p->m_pulImage);
    MEM_fn_vFree(p);
}

void ReleaseProcedureReferences(const AI_st_Procedure* p) {
    if (!p) return;
    for (uint32_t i = 0; i < p->m_ulReferenceCount; ++i) {
        void* r = p->m_ppvReferences[i];
        if (!r) continue;
        // Models and other uncounted records are not released here; game
        // objects and XML documents belong to the world, which releases them.
        AI_fn_vReleaseResourceRef(r);
    }
}

// An inherited slot holds the very pointer of the base's slot with the same index, so equality
// tells borrowed from own. Both release and free ask this, so that a derived model leaves the
// base's procedures alone.
bool SharedWithBase(const AI_st_Model* m, AI_st_Procedure* const* table, uint32_t index, bool functions) {
    const AI_st_Model* b = m->m_pstBase;
    if (!b || !table[index]) return false;
    if (functions) return index < b->m_uwFunctionCount && b->m_ppstFunctions[index] == table[index];
    return index < b->m_ucProcedureCount && b->m_ppstProcedures[index] == table[index];
}

void RemoveFromTable(AI_st_Model* m) {
    // The last entry fills the hole to keep the table dense. With 5 models, removing index 1 moves
    // entry 4 to 1 and clears slot 4. When m is itself the last entry it is written onto its own
    // slot, which is then cleared.
    const uint32_t i = m->m_uwTableIndex;
    if (i >= AI_g_ulModelCount || AI_g_apstModels[i] != m) return;
    AI_st_Model* last = AI_g_apstModels[--AI_g_ulModelCount];
    AI_g_apstModels[i] = last;
    last->m_uwTableIndex = static_cast<uint16_t>(i);
    AI_g_apstModels[AI_g_ulModelCount] = nullptr;
}

// Frees the blocks that can outlive the release: the procedures, the tables and the model itself.
// It must run while the base's memory still exists, because SharedWithBase reads the base's
// tables.
void FreeModelMemory(AI_st_Model* m) {
    for (uint32_t i = 0; i < m->m_ucProcedureCount; ++i)
        if (!SharedWithBase(m, m->m_ppstProcedures, i, false)) FreeProcedure(m->m_ppstProcedures[i]);
    for (uint32_t i = 0; i < m->m_uwFunctionCount; ++i)
        if (!SharedWithBase(m, reinterpret_cast<AI_st_Procedure* const*>(m->m_ppstFunctions), i, true))
            FreeProcedure(m->m_ppstFunctions[i]);
    if (m->m_ppstProcedures) MEM_fn_vFree(m->m_ppstProcedures);
    if (m->m_ppstFunctions) MEM_fn_vFree(m->m_ppstFunctions);
    if (m->m_ppstWaiting) MEM_fn_vFree(m->m_ppstWaiting);
    // Only a ready model has been counted in its base's m_uwDerivedState, so only then is there a
    // count to give back. The pointer is read before m is freed.
    AI_st_Model* base = (m->m_ucState & AI_k_ModelReady) ? m->m_pstBase : nullptr;
    MEM_fn_vFree(m);
    if (base && (base->m_uwDerivedState & AI_k_DerivedCountMask)) {
        --base->m_uwDerivedState;
        // A base that was released earlier waited for its last derived model. If two models derive
        // from it, the first free takes the count from 2 to 1 and the second to 0, which frees the
        // base here and, through the recursion, perhaps its own base.
        if ((base->m_uwDerivedState & AI_k_DerivedCountMask) == 0 && (base->m_uwDerivedState & AI_k_DerivedReleased))
            FreeModelMemory(base);
    }
}

void MakeReady(AI_st_Model* m) {
    // The ready bit has to be set before the waiting models are called, or AI_fn_vBaseModelArrived
    // would queue them on this model again.
    m->m_ucState = static_cast<uint8_t>((m->m_ucState & ~AI_k_ModelWaitingForBase) | AI_k_ModelReady);
    if (!m->m_ppstWaiting) return;
    // The list is detached first, so the model holds no pointer to it while the callbacks run and
    // the block can be freed after them. Each waiting model becomes ready in turn and wakes its
    // own waiting list.
    AI_st_Model** list = m->m_ppstWaiting;
    const uint32_t n = m->m_ulWaitingCount;
    m->m_ppstWaiting = nullptr;
    m->m_ulWaitingCount = m->m_ulWaitingCapacity = 0;
    m->m_ucState &= static_cast<uint8_t>(~AI_k_ModelHasWaitingList);
    for (uint32_t i = 0; i < n; ++i) AI_fn_vBaseModelArrived(reinterpret_cast<uintptr_t>(list[i]), 0, 0, 0);
    MEM_fn_vFree(list);
}

// Runs as the group callback of the link requests. Each link that arrived adds one to both the
// reference count and the link count of its target, so the difference between the two is the
// number of references held from elsewhere. A model linked twice is counted twice.
void LinkedModelsArrived(uintptr_t ulModel, uintptr_t, uintptr_t, uintptr_t) {
    auto* m = reinterpret_cast<AI_st_Model*>(ulModel);
    for (uint32_t i = 0; i < m->m_uwLinkedCount; ++i) {
        AI_st_Model* l = m->m_ppstLinked[i];
        if (!l) continue;
        ++l->m_uwReferenceCount;
        ++l->m_uwLinkCount;
    }
}

// ---- Cycle release -------------------------------------------------------------------

bool LinksToMarked(const AI_st_Model* m) {
    for (uint32_t i = 0; i < m->m_uwLinkedCount; ++i)
        if (m->m_ppstLinked[i] && (m->m_ppstLinked[i]->m_uwLinkCount & AI_k_LinkMarked)) return true;
    return false;
}

// Depth-first walk over the link graph from m (bit 14 marks visited models).
void Walk(AI_st_Model* m, std::vector<AI_st_Model*>& visited) {
    if (!m || (m->m_uwLinkCount & AI_k_LinkVisited)) return;
    m->m_uwLinkCount |= AI_k_LinkVisited;
    visited.push_back(m);
    for (uint32_t i = 0; i < m->m_uwLinkedCount; ++i) Walk(m->m_ppstLinked[i], visited);
}

void ClearVisits(const std::vector<AI_st_Model*>& visited) {
    for (AI_st_Model* v : visited) v->m_uwLinkCount &= static_cast<uint16_t>(~AI_k_LinkVisited);
}

// Decides whether m is held only by a link cycle through itself, and if so drops the links to m,
// leaving its count at 0 for AI_fn_vReleaseModel to finish. Example: A and B link to each other
// and the last outside reference to A is gone. Both counts fall from 1 to 0 in the trial, B gets
// its reference from A back, and B's link to A is removed.
void ReleaseCycle(AI_st_Model* m) {
    m->m_uwLinkCount |= AI_k_LinkMarked;
    std::vector<AI_st_Model*> visited;
    // Spreads the mark backwards along the links until a pass adds none. Starting from m alone,
    // this ends with the models that m reaches and that also lead back to m.
    for (bool marked = true; marked;) {
        marked = false;
        visited.clear();
        Walk(m, visited);
        for (AI_st_Model* v : visited)
            if (!(v->m_uwLinkCount & AI_k_LinkMarked) && LinksToMarked(v)) {
                v->m_uwLinkCount |= AI_k_LinkMarked;
                marked = true;
            }
        ClearVisits(visited);
    }
    visited.clear();
    Walk(m, visited);
    ClearVisits(visited);
    // The trial subtraction takes away each reference that comes from a link inside the walked
    // graph. What is left on a model is held from outside that graph.
    for (AI_st_Model* v : visited)
        for (uint32_t i = 0; i < v->m_uwLinkedCount; ++i)
            if (v->m_ppstLinked[i]) --v->m_ppstLinked[i]->m_uwReferenceCount;
    // One outside reference to any model on the cycle keeps the whole cycle, since m can still be
    // reached through it. Models that m merely links to, without a way back, do not count.
    bool garbage = m->m_uwReferenceCount == 0;
    for (AI_st_Model* v : visited)
        if (LinksToMarked(v) && v->m_uwReferenceCount > 0) garbage = false;
    // Gives the subtracted references back. If the cycle is garbage, the links to m are left out
    // and the remaining links move down, so linked counts shrink to match.
    for (AI_st_Model* v : visited) {
        uint32_t out = 0;
        for (uint32_t i = 0; i < v->m_uwLinkedCount; ++i) {
            AI_st_Model* l = v->m_ppstLinked[i];
            if (garbage && l == m) continue;   // the link to m goes with m
            if (l) ++l->m_uwReferenceCount;
            v->m_ppstLinked[out++] = l;
        }
        for (uint32_t i = out; i < v->m_uwLinkedCount; ++i) v->m_ppstLinked[i] = nullptr;
        v->m_uwLinkedCount = static_cast<uint16_t>(out);
    }
    for (AI_st_Model* v : visited) v->m_uwLinkCount &= static_cast<uint16_t>(~(AI_k_LinkMarked | AI_k_LinkVisited));
}

}  // namespace

AI_st_Model* AI_fn_pNewModel(uint16_t uwLinkedCapacity) {
    if (AI_g_ulModelCount >= AI_k_MaxModels) {
        DBG_fn_vError("AI: the model table is full (%u models)\n", AI_k_MaxModels);
        return nullptr;
    }
    // The link array lies directly behind the model in the same block, so it is not freed on its
    // own, and its capacity is fixed here.
    const uint32_t bytes = static_cast<uint32_t>(sizeof(AI_st_Model) + uwLinkedCapacity * sizeof(AI_st_Model*));
    auto* m = static_cast<AI_st_Model*>(MEM_fn_pvAlloc(bytes));
    std::memset(m, 0, bytes);
    m->m_uwLinkedCapacity = uwLinkedCapacity;
    m->m_ppstLinked = reinterpret_cast<AI_st_Model**>(m + 1);
    // Zero is a valid procedure index, so the cleared memory does not do for these two fields.
    m->m_ucActivationProcedure = AI_k_NoProcedure;
    m->m_ucFirstFrameProcedure = AI_k_NoProcedure;
    m->m_uwTableIndex = static_cast<uint16_t>(AI_g_ulModelCount);
    AI_g_apstModels[AI_g_ulModelCount++] = m;
    return m;
}

// Keeps the old content and zeroes only what is added: growing from 16 to 24 bytes clears bytes 16
// to 23. Size 0 frees the block, which is how the release uses it.
void AI_fn_vSetGlobalBlockSize(AI_st_Model* m, uint32_t ulSize) {
    if (ulSize == 0) {
        if (m->m_pucGlobalBlock) MEM_fn_vFree(m->m_pucGlobalBlock);
        m->m_pucGlobalBlock = nullptr;
    } else {
        m->m_pucGlobalBlock = static_cast<uint8_t*>(m->m_pucGlobalBlock ? MEM_fn_pvRealloc(m->m_pucGlobalBlock, ulSize)
                                                                         : MEM_fn_pvAlloc(ulSize));
        if (ulSize > m->m_ulGlobalBlockSize)
            std::memset(m->m_pucGlobalBlock + m->m_ulGlobalBlockSize, 0, ulSize - m->m_ulGlobalBlockSize);
    }
    m->m_ulGlobalBlockSize = ulSize;
}

// Null has two meanings here: with *pbDamaged false the slot is empty and may be inherited from a
// base, with true the record cannot be used.
AI_st_Procedure* AI_fn_pReadProcedure(ByteReader& data, AI_st_KeyCursor& keys, bool bFunction, bool* pbDamaged) {
    *pbDamaged = false;
    const uint32_t size = data.u32();
    if (!data.ok()) { *pbDamaged = true; return nullptr; }
    if (size == 0) return nullptr;
    // The image (size - 4 bytes) holds at least its header words and whole words.
    const uint32_t headerWords = bFunction ? 1 : 2;
    // The size counts the image and 4 more bytes behind it that are skipped below. A function
    // therefore needs at least 8 bytes and a procedure 12, and a size of 20 gives an image of 4
    // words.
    if (size < 4 + 4 * headerWords || (size - 4) % 4 != 0 || !data.has(size)) {
        DBG_fn_vError("AI: procedure of %u bytes is damaged\n", size);
        *pbDamaged = true;
        return nullptr;
    }
    const uint32_t words = (size - 4) / 4;
    std::vector<uint32_t> image(words);
    for (uint32_t i = 0; i < words; ++i) image[i] = data.u32();
    data.skip(4);
    const uint32_t listPos = image[0] >> 16;

    auto* p = static_cast<AI_st_Procedure*>(MEM_fn_pvAlloc(sizeof(AI_st_Procedure)));
    std::memset(p, 0, sizeof(*p));
    // The reference list: 16-bit word indexes from word listPos, ended by 0xFFFF.
    std::vector<uint32_t> targets;
    if (listPos > 0 && listPos < words) {
        // k counts half words, the low half of each word first. With listPos 3 the first index is
        // the low half of word 3 and the second its high half. Stopping at an index above listPos
        // also keeps every later write inside the image, as listPos is below the word count.
        for (uint32_t k = listPos * 2; k < words * 2; ++k) {
            const uint16_t index = static_cast<uint16_t>(image[k / 2] >> (16 * (k % 2)));
            if (index == 0xFFFF || index > listPos) break;
            targets.push_back(index);
        }
    }
    // Without interpretation only two words are kept, and a one-word function image is padded with
    // 0. The reference list is taken from the full image beforehand, so it is complete in both
    // cases.
    const bool interpreted = AI_g_bInterpretedModels != 0;
    p->m_ulWordCount = interpreted ? words : 2;
    p->m_pulImage = static_cast<uint32_t*>(MEM_fn_pvAlloc(p->m_ulWordCount * 4));
    for (uint32_t i = 0; i < p->m_ulWordCount; ++i) p->m_pulImage[i] = i < words ? image[i] : 0;
    p->m_ulReferenceCount = static_cast<uint32_t>(targets.size());
    if (!targets.empty()) {
        p->m_ppvReferences = static_cast<void**>(MEM_fn_pvAlloc(p->m_ulReferenceCount * sizeof(void*)));
        std::memset(p->m_ppvReferences, 0, p->m_ulReferenceCount * sizeof(void*));
    }
    for (uint32_t k = 0; k < p->m_ulReferenceCount; ++k) {
        // A key is consumed for every reference in either mode, which keeps the key cursor in step
        // for whatever is read next.
        const uint32_t key = keys.next();
        if (!keys.ok()) {
            DBG_fn_vError("AI: procedure references more keys than its record holds\n");
            *pbDamaged = true;
            // Cuts the count to the references requested so far, so the cleanup deals with those
            // alone.
            p->m_ulReferenceCount = k;
            ReleaseProcedureReferences(p);
            FreeProcedure(p);
            return nullptr;
        }
        // The image word now holds the position in m_ppvReferences: if the second listed index is
        // 7, word 7 becomes 1.
        if (interpreted) p->m_pulImage[targets[k]] = k;
        RequestImageReference(key, &p->m_ppvReferences[k]);
    }
    return p;
}

namespace {

// Serves both passes of AI_fn_pReadModel. The order of reads is the record's layout: header,
// global descriptor, instance descriptor, procedures, functions, index bytes, while the keys run
// from descriptors and procedures to links and then base.
AI_st_Model* ReadModelBody(ByteReader& data, AI_st_KeyCursor& keys) {
    const uint32_t globalSize = data.u32();
    const uint32_t instanceSize = data.u32();
    const uint32_t procedures = data.u32();
    const uint32_t functions = data.u32();
    const uint16_t linked = data.u16();
    const uint16_t flags = data.u16();
    // Every procedure or function takes at least its 4-byte size word.
    if (!data.ok() || procedures > 0xFF || functions > 0xFFFF ||
        static_cast<uint64_t>(procedures + functions) * 4 > data.remaining() ||
        static_cast<uint64_t>(linked) * 4 > keys.m_pReader->remaining() || globalSize > 0x1000000 ||
        instanceSize > 0x1000000) {
        DBG_fn_vError("AI: model record header is damaged (%u procedures, %u functions, %u links)\n", procedures,
                      functions, linked);
        return nullptr;
    }
    AI_st_Model* m = AI_fn_pNewModel(linked);
    if (!m) return nullptr;
    AI_fn_vSetGlobalBlockSize(m, globalSize);
    m->m_ulInstanceBlockSize = instanceSize;
    if (procedures) {
        m->m_ppstProcedures = static_cast<AI_st_Procedure**>(MEM_fn_pvAlloc(procedures * sizeof(void*)));
        std::memset(m->m_ppstProcedures, 0, procedures * sizeof(void*));
    }
    if (functions) {
        m->m_ppstFunctions = static_cast<AI_st_Function**>(MEM_fn_pvAlloc(functions * sizeof(void*)));
        std::memset(m->m_ppstFunctions, 0, functions * sizeof(void*));
    }
    bool damaged = false;
    const uint32_t worldKey = BIG_k_NoKey;
    if (globalSize) {
        m->m_pstGlobalDescriptor = AI_fn_pReadVariableDescriptor(data, keys, globalSize, worldKey);
        damaged = !m->m_pstGlobalDescriptor;
    }
    if (!damaged && instanceSize) {
        m->m_pstInstanceDescriptor = AI_fn_pReadVariableDescriptor(data, keys, instanceSize, worldKey);
        damaged = !m->m_pstInstanceDescriptor;
    }
    for (uint32_t i = 0; i < procedures && !damaged; ++i) {
        m->m_ppstProcedures[i] = AI_fn_pReadProcedure(data, keys, false, &damaged);
        // The count follows the reading, so a model given up half-way shows the release only the
        // slots already read.
        if (!damaged) m->m_ucProcedureCount = static_cast<uint8_t>(i + 1);
    }
    for (uint32_t i = 0; i < functions && !damaged; ++i) {
        m->m_ppstFunctions[i] = static_cast<AI_st_Function*>(AI_fn_pReadProcedure(data, keys, true, &damaged));
        if (!damaged) m->m_uwFunctionCount = static_cast<uint16_t>(i + 1);
    }
    if (!damaged && (flags & kFlagProcedureIndexes)) {
        // Row 13 follows the key-list rows; it is read from the data now so
        // that a short record is refused before anything is requested.
        if (!data.has(2)) damaged = true;
    }
    if (damaged) {
        DBG_fn_vError("AI: model record is damaged\n");
        // A new model has no references and AI_fn_vReleaseModel ignores a count of 0, so one is
        // added for the release to take away. The linked count is still 0, so no link is touched.
        ++m->m_uwReferenceCount;
        AI_fn_vReleaseModel(m);
        return nullptr;
    }
    if (AI_fn_bDryRead()) {
        // The keys of the links and the base must be there too.
        const size_t needed = (static_cast<size_t>(linked) + ((flags & kFlagBase) ? 1 : 0)) * 4;
        if (!keys.m_pReader->has(needed)) {
            DBG_fn_vError("AI: model record's key list is short\n");
            ++m->m_uwReferenceCount;
            AI_fn_vReleaseModel(m);
            return nullptr;
        }
        return m;
    }
    m->m_uwLinkedCount = linked;
    // The group is announced with the number of links, and the loop then makes exactly that many
    // requests. A key that is not a model's is replaced by BIG_k_NoKey rather than skipped, to
    // keep the numbers equal.
    if (linked) LOA_fn_vSetGroupCallback(linked, &LinkedModelsArrived, reinterpret_cast<uintptr_t>(m), 0, 0, 0);
    for (uint32_t i = 0; i < linked; ++i) {
        uint32_t key = keys.next();
        if (key != BIG_k_NoKey && BIG_fn_uwGetEntryType(key) != AI_k_ResModel) key = BIG_k_NoKey;
        LOA_fn_bRequestLoad(key, 0, 0, reinterpret_cast<void**>(&m->m_ppstLinked[i]));
    }
    const uint32_t baseKey = (flags & kFlagBase) ? keys.next() : BIG_k_NoKey;
    if ((flags & kFlagBase) && baseKey != BIG_k_NoKey && LOA_g_pstLoader && BIG_g_pstReader &&
        BIG_fn_lFindKey(BIG_g_pstReader, baseKey) >= 0) {
        // The state and the callback are set before the base is requested. From then on
        // AI_fn_vBaseModelArrived makes the model ready, whether or not a base came.
        m->m_ucState |= AI_k_ModelWaitingForBase;
        LOA_fn_vPushLoadCallback(&AI_fn_vBaseModelArrived, reinterpret_cast<uintptr_t>(m));
        // Asked for as a model: a key of another type (a world, say, which
        // would load as the next main world) leaves the model without a base.
        LOA_fn_bRequestLoadAs(baseKey, AI_k_ResModel, 0, 0, reinterpret_cast<void**>(&m->m_pstBase));
    } else {
        m->m_pstBase = nullptr;
        MakeReady(m);
    }
    if (flags & kFlagProcedureIndexes) {
        // The bytes are stored as read, even when they exceed the procedure count.
        // AI_fn_bHasFirstFrameProcedure does the range test for its own.
        m->m_ucActivationProcedure = data.u8();
        m->m_ucFirstFrameProcedure = data.u8();
    }
    return m;
}

}  // namespace

AI_st_Model* AI_fn_pReadModel(ByteReader& data, AI_st_KeyCursor& keys) {
    // A check pass first: a record found damaged half-way would otherwise
    // leave loader requests into the memory it frees.
    {
        // Both readers are copied, so the real pass starts from the same positions. The probe
        // takes a table entry for a moment, so a full table already fails here.
        ByteReader dataCopy = data;
        ByteReader keyCopy = *keys.m_pReader;
        AI_st_KeyCursor probeKeys{&keyCopy};
        AI_fn_vSetDryRead(true);
        AI_st_Model* probe = ReadModelBody(dataCopy, probeKeys);
        AI_fn_vSetDryRead(false);
        if (!probe) return nullptr;
        ++probe->m_uwReferenceCount;
        AI_fn_vReleaseModel(probe);
    }
    return ReadModelBody(data, keys);
}

void* AI_fn_pLoadModel(int32_t lEntry, const LOA_st_LoadContext&) {
    // A copy: the requests below may start reads that reuse the buffer.
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, AI_k_ResModel, "AI: model");
    if (!record.ok()) return nullptr;
    AI_st_KeyCursor keys{&record.keys()};
    return AI_fn_pReadModel(record.data(), keys);
}

// Three outcomes: no base makes the model ready as it is, a ready base is inherited from, and a
// base still waiting for its own base takes the model into its waiting list. In the last case
// MakeReady on the base calls this again.
void AI_fn_vBaseModelArrived(uintptr_t ulModel, uintptr_t, uintptr_t, uintptr_t) {
    auto* m = reinterpret_cast<AI_st_Model*>(ulModel);
    AI_st_Model* b = m->m_pstBase;
    if (!b) {
        // The base did not come: the model goes on without inheriting.
        MakeReady(m);
        return;
    }
    if (b->m_ucState & AI_k_ModelReady) {
        ++b->m_uwDerivedState;
        // Only empty slots inside the model's own count are filled. With 3 slots against a base of
        // 5, an empty slot 1 takes the base's slot 1, while the base's slots 3 and 4 are not
        // added.
        for (uint32_t i = 0; i < b->m_ucProcedureCount && i < m->m_ucProcedureCount; ++i)
            if (!m->m_ppstProcedures[i]) m->m_ppstProcedures[i] = b->m_ppstProcedures[i];
        for (uint32_t i = 0; i < b->m_uwFunctionCount && i < m->m_uwFunctionCount; ++i)
            if (!m->m_ppstFunctions[i]) m->m_ppstFunctions[i] = b->m_ppstFunctions[i];
        MakeReady(m);
        return;
    }
    if (b->m_ulWaitingCount == b->m_ulWaitingCapacity) {
        // The capacity goes 4, 8, 16 and so on.
        const uint32_t cap = b->m_ulWaitingCapacity ? b->m_ulWaitingCapacity * 2 : 4;
        b->m_ppstWaiting = static_cast<AI_st_Model**>(
            b->m_ppstWaiting ? MEM_fn_pvRealloc(b->m_ppstWaiting, cap * sizeof(void*)) : MEM_fn_pvAlloc(cap * sizeof(void*)));
        b->m_ulWaitingCapacity = cap;
    }
    b->m_ppstWaiting[b->m_ulWaitingCount++] = m;
    b->m_ucState |= AI_k_ModelHasWaitingList;
}

// Drops one reference and tears the model down when none is left. A null model or a count already
// at 0 is ignored, which ends recursion that returns to a model being released.
void AI_fn_vReleaseModel(AI_st_Model* m) {
    if (!m || m->m_uwReferenceCount == 0) return;
    --m->m_uwReferenceCount;
    const uint16_t links = m->m_uwLinkCount & AI_k_LinkCountMask;
    // When the remaining references all come from links, the model may be kept alive by a cycle
    // alone. ReleaseCycle then either leaves the count as it was or brings it to 0.
    if (m->m_uwReferenceCount != 0 && m->m_uwReferenceCount == links && m->m_uwLinkedCount) ReleaseCycle(m);
    if (m->m_uwReferenceCount != 0) return;

    for (uint32_t i = 0; i < m->m_ucProcedureCount; ++i)
        if (!SharedWithBase(m, m->m_ppstProcedures, i, false)) ReleaseProcedureReferences(m->m_ppstProcedures[i]);
    for (uint32_t i = 0; i < m->m_uwFunctionCount; ++i)
        if (!SharedWithBase(m, reinterpret_cast<AI_st_Procedure* const*>(m->m_ppstFunctions), i, true))
            ReleaseProcedureReferences(m->m_ppstFunctions[i]);
    // Linked models: taken out of the table first, so that a cycle that comes
    // back here finds nothing left to release.
    const uint32_t linked = m->m_uwLinkedCount;
    m->m_uwLinkedCount = 0;
    for (uint32_t i = 0; i < linked; ++i) {
        AI_st_Model* l = m->m_ppstLinked[i];
        m->m_ppstLinked[i] = nullptr;
        if (!l) continue;
        if (l->m_uwLinkCount & AI_k_LinkCountMask) --l->m_uwLinkCount;
        AI_fn_vReleaseModel(l);
    }
    AI_fn_vSetGlobalBlockSize(m, 0);
    AI_fn_vDeleteVariableDescriptor(m->m_pstGlobalDescriptor);
    AI_fn_vDeleteVariableDescriptor(m->m_pstInstanceDescriptor);
    m->m_pstGlobalDescriptor = m->m_pstInstanceDescriptor = nullptr;
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(m, BIG_g_pstReader);
    RemoveFromTable(m);
    // Derived models still point at this model's procedures and tables, so the memory stays until
    // FreeModelMemory of the last one finds the released bit.
    if ((m->m_uwDerivedState & AI_k_DerivedCountMask) == 0) FreeModelMemory(m);
    else m->m_uwDerivedState |= AI_k_DerivedReleased;
}

// A derived model shares its base's globals. With a base block of 16 bytes and an own block of 40,
// offset 8 resolves to the base's block and offset 20 to the model's own. The offset must lie
// within the global block of the model passed in.
uint8_t* AI_fn_pGlobalVariableAddress(AI_st_Model* m, uint32_t ulOffset) {
    while (m->m_pstBase && m->m_pstBase->m_ulGlobalBlockSize > ulOffset) m = m->m_pstBase;
    return m->m_pucGlobalBlock ? m->m_pucGlobalBlock + ulOffset : nullptr;
}

void AI_fn_vResetModelVariables(uint32_t ulLevel) {
    for (uint32_t i = 0; i < AI_g_ulModelCount; ++i) {
        AI_st_Model* m = AI_g_apstModels[i];
        if (m->m_pstGlobalDescriptor)
            AI_fn_vResetVariableBlock(m->m_pstGlobalDescriptor, m->m_pucGlobalBlock, m->m_ulGlobalBlockSize, ulLevel);
    }
}

bool AI_fn_bHasFirstFrameProcedure(const AI_st_Model* m) {
    return m && m->m_ucFirstFrameProcedure != AI_k_NoProcedure && m->m_ucFirstFrameProcedure < m->m_ucProcedureCount;
}

namespace {

void RelocateProcedure(AI_st_Procedure* p) {
    if (!p || !MEM_fn_bBeginRelocation(p)) return;
    MEM_fn_vRelocate(p->m_pulImage);
    MEM_fn_vRelocate(p->m_ppvReferences);
    for (uint32_t i = 0; i < p->m_ulReferenceCount; ++i) MEM_fn_vRelocatePointer(&p->m_ppvReferences[i]);
}

}  // namespace

// Each pointer is relocated before anything is read through it, here and in the helpers: tables
// before their entries, descriptors before the variable block they describe.
void AI_fn_vRelocateModel(AI_st_Model* m) {
    if (!m || !MEM_fn_bBeginRelocation(m)) return;
    MEM_fn_vRelocate(m->m_pstBase);
    if (MEM_fn_bShouldFollow(m->m_pstBase)) AI_fn_vRelocateModel(m->m_pstBase);
    // The link array moves with the model, so its address is computed again from the model instead
    // of being relocated.
    m->m_ppstLinked = reinterpret_cast<AI_st_Model**>(m + 1);
    MEM_fn_vRelocate(m->m_ppstProcedures);
    for (uint32_t i = 0; i < m->m_ucProcedureCount; ++i) {
        MEM_fn_vRelocate(m->m_ppstProcedures[i]);
        RelocateProcedure(m->m_ppstProcedures[i]);
    }
    MEM_fn_vRelocate(m->m_ppstFunctions);
    for (uint32_t i = 0; i < m->m_uwFunctionCount; ++i) {
        MEM_fn_vRelocate(m->m_ppstFunctions[i]);
        RelocateProcedure(m->m_ppstFunctions[i]);
    }
    MEM_fn_vRelocate(m->m_pucGlobalBlock);
    MEM_fn_vRelocate(m->m_pstGlobalDescriptor);
    MEM_fn_vRelocate(m->m_pstInstanceDescriptor);
    AI_fn_vRelocateVariableDescriptor(m->m_pstGlobalDescriptor);
    AI_fn_vRelocateVariableDescriptor(m->m_pstInstanceDescriptor);
    AI_fn_vRelocateVariableBlock(m->m_pstGlobalDescriptor, m->m_pucGlobalBlock, m->m_ulGlobalBlockSize);
    MEM_fn_vRelocate(m->m_ppstWaiting);
    for (uint32_t i = 0; i < m->m_ulWaitingCount; ++i) MEM_fn_vRelocate(m->m_ppstWaiting[i]);
    for (uint32_t i = 0; i < m->m_uwLinkedCount; ++i) MEM_fn_vRelocate(m->m_ppstLinked[i]);
}

void AI_fn_vRelocateModels() {
    for (uint32_t i = 0; i < AI_g_ulModelCount; ++i) MEM_fn_vRelocate(AI_g_apstModels[i]);
    for (uint32_t i = 0; i < AI_g_ulModelCount; ++i) AI_fn_vRelocateModel(AI_g_apstModels[i]);
}

// Finds a model that is already loaded and requests nothing. An unknown key, a key of another type
// or an entry without an address gives null.
AI_st_Model* AI_fn_pFindModelByKey(uint32_t ulKey) {
    const BIG_st_Reader* reader = BIG_g_pstReader;
    if (ulKey == BIG_k_NoKey || !reader || BIG_fn_uwGetEntryType(ulKey) != AI_k_ResModel) return nullptr;
    const int32_t index = BIG_fn_lFindKey(reader, ulKey);
    if (index < 0 || static_cast<uint32_t>(index) >= reader->m_ulEntryCount) return nullptr;
    const void* address = reader->m_pstEntries[index].m_pvAddress;
    // Only a model of the table is trusted as one.
    for (uint32_t i = 0; address && i < AI_g_ulModelCount; ++i)
        if (AI_g_apstModels[i] == address) return AI_g_apstModels[i];
    return nullptr;
}
