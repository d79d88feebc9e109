/*
 * Keeps numbered messages, their receivers and their arguments in one fixed-size store, and
 * delivers a message by running a procedure on a track of each receiver. A message is declared
 * first, may then get arguments between a begin and an end call, and a send walks the receivers
 * registered for it. Free receivers, argument slots and records are chained by index inside the
 * store, while a receiver in use sits in two lists, its message's and its instance's. Sends and
 * deliveries can nest, so each keeps its state in arrays indexed by level. Handlers may unregister
 * receivers or release the message during a send.
 */
#include "ai/runtime/detail/AI_Message.h"

#include <cstring>

#include "ai/runtime/detail/AI_Instance.h"
#include "ai/runtime/detail/AI_Track.h"
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/math/MATH.h"
#include "engine/foundation/records/object/OBJ_Records.h"

// Null until a store is set; the functions that fetch it through S() test for that.
AI_st_MessageStore* AI_g_pstMessageStore = nullptr;

namespace {

// Bit set in a track's wait byte once a delivery has switched the track's procedure.
constexpr uint8_t kDeliveryFirstCall = 0x80;
// Lives outside the store, so initialising the store again does not reset it.
uint32_t g_ulDelivered = 0;

AI_st_MessageStore* S() { return AI_g_pstMessageStore; }

// Turns a message number into its entry, or reports the caller's action and returns null when the
// number is out of range.
AI_st_MessageEntry* Entry(AI_st_MessageStore* s, uint32_t m, const char* what) {
    if (m < AI_k_MessageCount) return &s->m_astMessages[m];
    DBG_fn_vError("AI: %s: message %u is outside 0 to 999\n", what, m);
    return nullptr;
}

// A stream argument's type also names its buffer: the base type plus 3 means buffer 3.
bool IsStreamType(uint8_t t) { return t >= AI_k_ArgTypeStream && t < AI_k_ArgTypeStream + AI_k_StreamBufferCount; }

// Gives a stream buffer back (type 0x80 + n).
void FreeStream(AI_st_MessageStore* s, uint8_t t) {
    // Byte 0 of a buffer is its taken flag; the data begins at byte 1. Other types are ignored.
    if (IsStreamType(t)) s->m_aucStreams[t - AI_k_ArgTypeStream][0] = 0;
}

// Drops the definition in progress and the stream buffers it took.
void DropDefinition(AI_st_MessageStore* s) {
    // The types added so far are the only record of which buffers this definition took, so they
    // are freed before the count is cleared.
    for (uint32_t i = 0; i < s->m_ucDefCount; ++i) FreeStream(s, s->m_aucDefTypes[i]);
    s->m_ucDefining = 0;
    s->m_ucDefCount = 0;
}

// A list link of an instance: the receiver record's, or the instance's head.
void UnlinkFromInstance(AI_st_MessageStore* s, AI_st_Instance* a, AI_st_MessageReceiver* r) {
    // The head link value in the previous field marks the first record, whose predecessor is the
    // instance's own head field rather than another receiver.
    if (r->m_uwPreviousInInstance == AI_k_MessageHeadLink) {
        if (a) a->m_uwReceiverHead = r->m_uwNextInInstance;
    } else if (r->m_uwPreviousInInstance < AI_k_ReceiverCount) {
        s->m_astReceivers[r->m_uwPreviousInInstance].m_uwNextInInstance = r->m_uwNextInInstance;
    }
    if (r->m_uwNextInInstance < AI_k_ReceiverCount)
        s->m_astReceivers[r->m_uwNextInInstance].m_uwPreviousInInstance = r->m_uwPreviousInInstance;
}

// Takes the receiver out of its message's list, using the message number stored in the record to
// find the head. The record's own links stay intact, so this must run before FreeReceiver
// overwrites them.
void UnlinkFromMessage(AI_st_MessageStore* s, AI_st_MessageReceiver* r) {
    if (r->m_uwPrevious == AI_k_MessageHeadLink) {
        if (r->m_uwMessage < AI_k_MessageCount) s->m_astMessages[r->m_uwMessage].m_uwReceiverHead = r->m_uwNext;
    } else if (r->m_uwPrevious < AI_k_ReceiverCount) {
        s->m_astReceivers[r->m_uwPrevious].m_uwNext = r->m_uwNext;
    }
    if (r->m_uwNext < AI_k_ReceiverCount) s->m_astReceivers[r->m_uwNext].m_uwPrevious = r->m_uwPrevious;
}

// Pushes the record on the free chain, which reuses m_uwNext. The record must be out of both lists
// by then, and its null object is what marks it as free.
void FreeReceiver(AI_st_MessageStore* s, uint16_t i) {
    AI_st_MessageReceiver* r = &s->m_astReceivers[i];
    r->m_pstObject = nullptr;
    r->m_ucTrack = r->m_ucProcedure = 0xFF;
    r->m_uwMessage = AI_k_MessageEnd;
    r->m_uwNextInInstance = r->m_uwPreviousInInstance = AI_k_MessageEnd;
    r->m_uwPrevious = AI_k_MessageEnd;
    r->m_uwNext = s->m_uwFreeReceiver;
    s->m_uwFreeReceiver = i;
}

// A walk of a send that would visit this receiver next moves on past it.
void MoveSendWalks(AI_st_MessageStore* s, uint16_t i) {
    // Reads the receiver's next link, so it has to run before the record is freed. At depth -1 no
    // send is active and the loop does nothing.
    for (int32_t l = 0; l <= s->m_cSendDepth && l < int32_t(AI_k_MessageDepth); ++l)
        if (s->m_auwNextReceiver[l] == i) s->m_auwNextReceiver[l] = s->m_astReceivers[i].m_uwNext;
}

// The slot of a stream argument, or null with a message.
AI_st_MessageArgSlot* StreamSlot(uint32_t m, uint32_t arg, const char* what) {
    // A missing argument and one of another type end in the same error, so callers need only test
    // for null.
    AI_st_MessageArgSlot* slot = AI_fn_pMessageArgSlot(m, arg);
    if (slot && IsStreamType(slot->m_ucType)) return slot;
    DBG_fn_vError("AI: %s: argument %u of message %u is not a stream\n", what, arg, m);
    return nullptr;
}

uint8_t* StreamData(AI_st_MessageArgSlot* slot) {
    return &S()->m_aucStreams[slot->m_ucType - AI_k_ArgTypeStream][1];
}

// Appends at the write offset, all or nothing: at offset 120, 8 bytes fill the stream exactly to
// 128, while 12 are refused and the offset stays put.
void WriteStream(uint32_t m, uint32_t arg, const void* data, uint32_t n, const char* what) {
    AI_st_MessageArgSlot* slot = StreamSlot(m, arg, what);
    if (!slot) return;
    const int32_t at = slot->m_wWrite;
    if (at < 0 || uint32_t(at) + n > AI_k_StreamBytes) {
        DBG_fn_vError("AI: %s: %u bytes at offset %d pass the 128 bytes of the stream of message %u\n", what, n, at,
                      m);
        return;
    }
    std::memcpy(StreamData(slot) + at, data, n);
    slot->m_wWrite = static_cast<int16_t>(at + int32_t(n));
}

// Hands out a pointer into the stream buffer itself and moves the read offset on. With 8 bytes
// written, two reads of 4 succeed and a third returns null without moving the offset.
const uint8_t* ReadStream(uint32_t m, uint32_t arg, uint32_t n, const char* what) {
    AI_st_MessageArgSlot* slot = StreamSlot(m, arg, what);
    if (!slot) return nullptr;
    const int32_t at = slot->m_wRead;
    // The sum is made in 64 bits so that a large count cannot wrap past the test.
    if (at < 0 || int64_t(at) + n > int64_t(slot->m_wWrite)) {
        DBG_fn_vError("AI: %s: %u bytes at offset %d pass the %d bytes written to the stream of message %u\n", what,
                      n, at, slot->m_wWrite, m);
        return nullptr;
    }
    slot->m_wRead = static_cast<int16_t>(at + int32_t(n));
    return StreamData(slot) + at;
}

// Gives zeros for a null object or one without a transform. The identity's position bit decides
// whether the transform is read as a bare vector or as a matrix, whose translation is then used.
void ObjectPosition(OBJ_cl_GameObject* o, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (!o || !o->m_pvTransform) return;
    const MATH_st_Vector* p = (o->m_ulIdentity & OBJ_k_Id_Position) ? OBJ_fn_pstPositionVector(o)
                                                                       : &OBJ_fn_pstMatrix(o)->T;
    std::memcpy(out, p, 12);
}

// Walks the message's receivers and delivers to those whose object passes the filter. Returns how
// many passed, or -1 when the send is refused; a receiver that AI_fn_vDeliverMessage turns away
// still counts. A release of the message asked for meanwhile is carried out at the end.
template <class Serves>
int32_t Send(uint32_t m, OBJ_cl_GameObject* sender, Serves&& serves) {
    AI_st_MessageStore* s = S();
    if (!s) return -1;
    AI_st_MessageEntry* entry = Entry(s, m, "send");
    if (!entry) return -1;
    // The zeroed entry of an undeclared message would name receiver 0.
    if (!(entry->m_ucFlags & AI_k_MessageDeclared)) {
        DBG_fn_vError("AI: message %u is sent without being declared\n", m);
        return -1;
    }
    // The depth is -1 when idle, so levels run from 0 to AI_k_MessageDepth - 1.
    if (s->m_cSendDepth + 1 >= int32_t(AI_k_MessageDepth)) {
        DBG_fn_vError("AI: message %u: a 17th nested send is refused\n", m);
        return -1;
    }
    const int8_t level = static_cast<int8_t>(++s->m_cSendDepth);
    s->m_aulSendMessage[level] = m;
    s->m_aucCancel[level] = 0;
    // Kept on the stack so that a nested send gives the outer send its sender back.
    OBJ_cl_GameObject* const savedSender = s->m_pstCurrentSender;
    s->m_pstCurrentSender = sender;
    AI_st_MessageArgSlot saved[AI_k_MaxMessageArgs];
    // A message without arguments has an end marker as layout, which gives a count of 0 and skips
    // the saving and restoring.
    const uint32_t count = (entry->m_uwLayout < AI_k_ArgSlotCount) ? entry->m_ucArgCount : 0;
    const uint16_t layout = entry->m_uwLayout;
    if (count) std::memcpy(saved, &s->m_astArgSlots[layout], count * sizeof(AI_st_MessageArgSlot));
    int32_t served = 0;
    uint16_t r = entry->m_uwReceiverHead;
    while (r < AI_k_ReceiverCount) {
        // The next index is kept in the store, not in a local, so that MoveSendWalks can correct
        // it if the handler releases that very receiver.
        s->m_auwNextReceiver[level] = s->m_astReceivers[r].m_uwNext;
        if (serves(s->m_astReceivers[r].m_pstObject)) {
            AI_fn_vDeliverMessage(s, r);
            // Each delivery starts from the same slots, so one handler's reads do not move the
            // stream offsets for the next. Only the slots are restored; bytes written into a
            // stream buffer stay.
            if (count) std::memcpy(&s->m_astArgSlots[layout], saved, count * sizeof(AI_st_MessageArgSlot));
            ++served;
        }
        // Read back from the store, since the handler may have changed it; the current record may
        // be free by now and its own link useless.
        r = s->m_auwNextReceiver[level];
    }
    s->m_pstCurrentSender = savedSender;
    const bool cancel = s->m_aucCancel[level] != 0;
    // The level must be popped before the release below; otherwise AI_fn_vReleaseMessage would
    // find this send still active and only mark it again.
    s->m_cSendDepth = static_cast<int8_t>(level - 1);
    if (cancel) AI_fn_vReleaseMessage(m);
    return served;
}

// With the restriction on, only objects with identity bit 0x1 pass; with it off everything passes,
// even null.
bool Flagged(const OBJ_cl_GameObject* o, bool onlyFlagged) { return !onlyFlagged || (o && (o->m_ulIdentity & 0x1)); }

}  // namespace

// Finds the used track that runs the given model. When there is none it returns the track count,
// an index that AI_fn_vDeliverMessage rejects, so a receiver registered that way is skipped.
uint8_t AI_fn_ucModelTrack(const AI_st_Instance* a, const AI_st_Model* model) {
    uint8_t slot = AI_k_NoSlot;
    for (uint32_t i = 0; i < a->m_ulModelListCount && i < AI_k_ModelListSize; ++i) {
        // An entry packs a model address with a slot number in its low four bits: 0x5003 is the
        // model at 0x5000 in slot 3. This relies on models being aligned to 16 bytes.
        if ((a->m_aulModelList[i] & ~uintptr_t(0xF)) == reinterpret_cast<uintptr_t>(model)) {
            slot = static_cast<uint8_t>(a->m_aulModelList[i] & 0xF);
            break;
        }
    }
    if (slot != AI_k_NoSlot && slot < AI_k_MaxModelSlots) {
        for (uint8_t t = 0; t < a->m_ucTrackCount && t < AI_k_MaxTracks; ++t) {
            if (!(a->m_uwUsedTracks & (1u << t))) continue;
            const uint8_t ts = AI_fn_ucTrackModelSlot(&a->m_pstTracks[t]);
            // Models are compared rather than slot numbers, so a track on another slot holding the
            // same model matches too.
            if (ts < AI_k_MaxModelSlots && a->m_apstModels[ts] == a->m_apstModels[slot]) return t;
        }
    }
    return a->m_ucTrackCount;
}

// Empties the whole store and rebuilds its free chains. Index 0 is a valid receiver, slot and
// record, so zeroed links would point at real entries and must be set to the end marker. Heads
// held by instances are not touched here.
void AI_fn_vInitMessageStore(AI_st_MessageStore* s) {
    std::memset(s, 0, sizeof(*s));
    for (uint32_t i = 0; i < AI_k_ReceiverCount; ++i) {
        AI_st_MessageReceiver& r = s->m_astReceivers[i];
        r.m_uwNext = static_cast<uint16_t>(i + 1 < AI_k_ReceiverCount ? i + 1 : AI_k_MessageEnd);
        r.m_uwPrevious = r.m_uwNextInInstance = r.m_uwPreviousInInstance = r.m_uwMessage = AI_k_MessageEnd;
        r.m_ucTrack = r.m_ucProcedure = 0xFF;
    }
    s->m_uwFreeReceiver = 0;
    s->m_cDeliveryDepth = s->m_cSendDepth = -1;
    // All slots form one free run starting at slot 0: only a run's first slot links to another
    // run, and the rest carry the end marker.
    for (uint32_t i = 0; i < AI_k_ArgSlotCount; ++i) s->m_astArgSlots[i].m_uwLink = AI_k_MessageEnd;
    for (uint32_t i = 0; i < AI_k_ArgRecordCount; ++i)
        s->m_aulArgRecords[i][0] = i + 1 < AI_k_ArgRecordCount ? i + 1 : AI_k_MessageEnd;
    s->m_uwFreeRun = 0;
    s->m_uwFreeRecord = 0;
}

void AI_fn_vRelocateMessageStore() {
    AI_st_MessageStore* s = S();
    if (!s || !MEM_fn_bBeginRelocation(s)) return;
    // Every level is passed on, whatever the current delivery depth.
    for (uint32_t l = 0; l < AI_k_MessageDepth; ++l) MEM_fn_vRelocate(s->m_apstDeliveryInstance[l]);
}

// Makes a message known with no receivers and no arguments. Registering and sending need only this
// step; a definition is needed only for arguments.
void AI_fn_vDeclareMessage(uint32_t m) {
    AI_st_MessageStore* s = S();
    if (!s) return;
    AI_st_MessageEntry* e = Entry(s, m, "declare");
    if (!e) return;
    e->m_ucFlags |= AI_k_MessageDeclared;
    e->m_uwReceiverHead = AI_k_MessageEnd;
    e->m_uwLayout = AI_k_MessageEnd;
}

// Only one definition can be open, so starting another drops the first along with its stream
// buffers. The message number is not checked until AI_fn_vEndMessageDefinition.
void AI_fn_vBeginMessageDefinition(uint32_t m) {
    AI_st_MessageStore* s = S();
    if (!s) return;
    if (s->m_ucDefining) {
        DBG_fn_vError("AI: We are already defining the message %u\n", s->m_ulDefMessage);
        DropDefinition(s);
    }
    s->m_ucDefining = 1;
    s->m_ulDefMessage = m;
    s->m_ucDefCount = 0;
}

// Adds the next argument of the open definition; the order of calls sets the argument numbers.
void AI_fn_vAddMessageArgType(uint8_t t) {
    AI_st_MessageStore* s = S();
    if (!s || !s->m_ucDefining) {
        DBG_fn_vError("AI: an argument type is added with no message being defined\n");
        return;
    }
    if (s->m_ucDefCount >= AI_k_MaxMessageArgs) {
        DBG_fn_vError("AI: message %u: a 17th argument type is refused\n", s->m_ulDefMessage);
        return;
    }
    // A stream request is turned at once into a concrete buffer: with buffers 0 and 1 taken, n
    // ends at 2 and the stored type is the base plus 2.
    if (t == AI_k_ArgTypeStream) {
        uint32_t n = 0;
        while (n < AI_k_StreamBufferCount && s->m_aucStreams[n][0]) ++n;
        if (n == AI_k_StreamBufferCount) {
            DBG_fn_vError("AI: message %u: all 16 stream buffers are taken\n", s->m_ulDefMessage);
            return;
        }
        s->m_aucStreams[n][0] = 1;
        t = static_cast<uint8_t>(AI_k_ArgTypeStream + n);
    }
    s->m_aucDefTypes[s->m_ucDefCount++] = t;
}

// Turns the collected types into a run of argument slots. Every check comes before the first
// change to the free chains, so a refused definition only has its stream buffers to give back.
void AI_fn_vEndMessageDefinition() {
    AI_st_MessageStore* s = S();
    if (!s || !s->m_ucDefining) {
        DBG_fn_vError("AI: a message definition ends without having begun\n");
        return;
    }
    const uint32_t m = s->m_ulDefMessage;
    const uint32_t count = s->m_ucDefCount;
    AI_st_MessageEntry* e = Entry(s, m, "define");
    if (!e) return DropDefinition(s);
    if (!(e->m_ucFlags & AI_k_MessageDeclared) || (e->m_ucFlags & AI_k_MessageDefined)) {
        DBG_fn_vError("AI: message %u is %s\n", m,
                      (e->m_ucFlags & AI_k_MessageDefined) ? "defined already" : "not declared");
        return DropDefinition(s);
    }
    uint32_t records = 0;
    for (uint32_t i = 0; i < count; ++i) records += s->m_aucDefTypes[i] == AI_k_ArgTypeRecord;
    uint32_t freeRecords = 0;
    // Counts no further than needed, as it only has to prove that the pops below will succeed.
    for (uint16_t r = s->m_uwFreeRecord; r < AI_k_ArgRecordCount && freeRecords < records;
         r = static_cast<uint16_t>(s->m_aulArgRecords[r][0]))
        ++freeRecords;
    if (freeRecords < records) {
        DBG_fn_vError("AI: message %u: no argument record is left\n", m);
        return DropDefinition(s);
    }
    // The heads of the free runs: a run ends at the next one's head even
    // when that head is the last run's (its link is 0xFFFF like a free slot).
    uint8_t isHead[AI_k_ArgSlotCount] = {};
    // The counter bounds the walk even if the chain were to loop.
    for (uint32_t r = s->m_uwFreeRun, n = 0; r < AI_k_ArgSlotCount && n < AI_k_ArgSlotCount;
         r = s->m_astArgSlots[r].m_uwLink, ++n)
        isHead[r] = 1;
    // Points at whichever field names the current run, the store's head or the previous run's
    // link, so the run can be cut out the same way in both cases.
    uint16_t* link = &s->m_uwFreeRun;
    uint16_t run = s->m_uwFreeRun;
    uint32_t length = 0;
    for (uint32_t n = 0; run < AI_k_ArgSlotCount && n < AI_k_ArgSlotCount; ++n) {
        length = 1;
        // The run grows until another run's head or a slot in use, whose link is not the end
        // marker.
        while (run + length < AI_k_ArgSlotCount && !isHead[run + length] &&
               s->m_astArgSlots[run + length].m_uwLink == AI_k_MessageEnd)
            ++length;
        // First fit: for 3 arguments, a run of 2 at slot 10 is passed over and a run of 5 at slot
        // 40 is taken.
        if (length >= count) break;
        link = &s->m_astArgSlots[run].m_uwLink;
        run = *link;
    }
    if (run >= AI_k_ArgSlotCount || length < count) {
        DBG_fn_vError("AI: message %u: no free run of %u argument slots\n", m, count);
        return DropDefinition(s);
    }
    if (count) {
        // Must be read before the slots are cleared below, as the link lives in the run's first
        // slot.
        const uint16_t next = s->m_astArgSlots[run].m_uwLink;
        if (length > count) {
            // The tail becomes a run of its own: taking 3 of 5 slots at 40 makes slot 43 the new
            // head, with the old link carried over.
            s->m_astArgSlots[run + count].m_uwLink = next;
            *link = static_cast<uint16_t>(run + count);
        } else {
            *link = next;
        }
        for (uint32_t i = 0; i < count; ++i) {
            AI_st_MessageArgSlot& slot = s->m_astArgSlots[run + i];
            // Clearing also sets the link to 0, which is not the end marker and so keeps later
            // searches from counting this slot as free.
            slot = {};
            slot.m_ucType = s->m_aucDefTypes[i];
            if (slot.m_ucType == AI_k_ArgTypeRecord) {
                const uint16_t r = s->m_uwFreeRecord;
                s->m_uwFreeRecord = static_cast<uint16_t>(s->m_aulArgRecords[r][0]);
                s->m_aulArgRecords[r][0] = s->m_aulArgRecords[r][1] = s->m_aulArgRecords[r][2] = 0;
                // A record argument's value is the index of its record, which the release uses to
                // give it back.
                slot.m_ulValue = r;
            }
        }
        // Written only when there are arguments; otherwise the end marker from the declaration
        // stays.
        e->m_uwLayout = run;
    }
    e->m_ucArgCount = static_cast<uint8_t>(count);
    e->m_ucFlags |= AI_k_MessageDefined;
    s->m_ucDefining = 0;
    // The count is cleared without freeing the streams, because the argument slots own them from
    // here on.
    s->m_ucDefCount = 0;
}

// Arguments are numbered from 1: with a layout of 40, argument 3 is slot 42. Number 0, a number
// past the count and a message without a layout give null.
AI_st_MessageArgSlot* AI_fn_pMessageArgSlot(uint32_t m, uint32_t arg) {
    AI_st_MessageStore* s = S();
    if (!s || m >= AI_k_MessageCount) return nullptr;
    const AI_st_MessageEntry& e = s->m_astMessages[m];
    if (e.m_uwLayout >= AI_k_ArgSlotCount || arg < 1 || arg > e.m_ucArgCount) return nullptr;
    return &s->m_astArgSlots[e.m_uwLayout + arg - 1];
}

// Stores a pointer word and a size. The size goes into the field that stream arguments use as
// their write offset.
void AI_fn_vSetMessageParam(uint32_t m, uint32_t arg, const void* pvValue, uint32_t ulSize) {
    AI_st_MessageArgSlot* slot = AI_fn_pMessageArgSlot(m, arg);
    if (!slot) return;
    slot->m_ulValue = AI_fn_ulPointerWord(pvValue);
    slot->m_wWrite = static_cast<int16_t>(ulSize);
}

uint32_t AI_fn_ulMessageParamCount(uint32_t m) {
    AI_st_MessageStore* s = S();
    if (!s || m >= AI_k_MessageCount || s->m_astMessages[m].m_uwLayout >= AI_k_ArgSlotCount) return 0;
    return s->m_astMessages[m].m_ucArgCount;
}

// Returns the receiver's index, or -1 when refused. Registering the same object, procedure and
// track again returns the existing index and adds nothing.
int32_t AI_fn_lRegisterReceiver(uint32_t m, OBJ_cl_GameObject* o, const AI_st_Model* model, uint8_t ucProcedure) {
    AI_st_MessageStore* s = S();
    if (!s) return -1;
    AI_st_MessageEntry* e = Entry(s, m, "register");
    if (!e) return -1;
    if (!(e->m_ucFlags & AI_k_MessageDeclared)) {
        DBG_fn_vError("AI: a receiver of message %u is refused: the message is not declared\n", m);
        return -1;
    }
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    if (!a) {
        DBG_fn_vError("AI: a receiver of message %u is refused: its object has no AI instance\n", m);
        return -1;
    }
    const uint8_t track = AI_fn_ucModelTrack(a, model);
    for (uint16_t r = e->m_uwReceiverHead; r < AI_k_ReceiverCount; r = s->m_astReceivers[r].m_uwNext) {
        const AI_st_MessageReceiver& rr = s->m_astReceivers[r];
        if (rr.m_pstObject == o && rr.m_ucProcedure == ucProcedure && rr.m_ucTrack == track) return r;
    }
    const uint16_t i = s->m_uwFreeReceiver;
    if (i >= AI_k_ReceiverCount) {
        DBG_fn_vError("AI: a receiver of message %u is refused: all 10,000 receivers are in use\n", m);
        return -1;
    }
    AI_st_MessageReceiver* r = &s->m_astReceivers[i];
    s->m_uwFreeReceiver = r->m_uwNext;
    r->m_pstObject = o;
    r->m_ucTrack = track;
    r->m_ucProcedure = ucProcedure;
    // The record keeps its message number so that UnlinkFromMessage can reach the list head from
    // the record alone.
    r->m_uwMessage = static_cast<uint16_t>(m);
    r->m_uwPrevious = AI_k_MessageHeadLink;
    // New receivers go in at the head, so the latest is served first, and a send already walking
    // the list does not reach one added meanwhile.
    r->m_uwNext = e->m_uwReceiverHead;
    if (r->m_uwNext < AI_k_ReceiverCount) s->m_astReceivers[r->m_uwNext].m_uwPrevious = i;
    e->m_uwReceiverHead = i;
    r->m_uwPreviousInInstance = AI_k_MessageHeadLink;
    r->m_uwNextInInstance = a->m_uwReceiverHead;
    if (r->m_uwNextInInstance < AI_k_ReceiverCount) s->m_astReceivers[r->m_uwNextInInstance].m_uwPreviousInInstance = i;
    a->m_uwReceiverHead = i;
    return i;
}

// Releases each matching receiver and returns how many, or -1 for an undeclared message. The track
// is worked out again from the model, so it must give the same result as at registration for a
// match.
int32_t AI_fn_lUnregisterReceiver(uint32_t m, OBJ_cl_GameObject* o, const AI_st_Model* model, uint8_t ucProcedure) {
    AI_st_MessageStore* s = S();
    if (!s || m >= AI_k_MessageCount || !(s->m_astMessages[m].m_ucFlags & AI_k_MessageDeclared)) return -1;
    AI_st_Instance* a = o ? o->m_pstAIInstance : nullptr;
    const uint8_t track = a ? AI_fn_ucModelTrack(a, model) : 0xFF;
    int32_t released = 0;
    uint16_t r = s->m_astMessages[m].m_uwReceiverHead;
    while (r < AI_k_ReceiverCount) {
        const AI_st_MessageReceiver& rr = s->m_astReceivers[r];
        // Taken before the release, which reuses the link for the free chain.
        const uint16_t next = rr.m_uwNext;
        if (rr.m_pstObject == o && rr.m_ucProcedure == ucProcedure && rr.m_ucTrack == track) {
            AI_fn_vReleaseReceiver(r);
            ++released;
        }
        r = next;
    }
    return released;
}

// A free record has a null object, so releasing it twice does nothing. The object must still be
// readable, because its instance is needed to fix the second list.
void AI_fn_vReleaseReceiver(uint16_t i) {
    AI_st_MessageStore* s = S();
    if (!s || i >= AI_k_ReceiverCount || !s->m_astReceivers[i].m_pstObject) return;
    AI_st_MessageReceiver* r = &s->m_astReceivers[i];
    // Comes first, while the record's next link still leads along the message's list.
    MoveSendWalks(s, i);
    UnlinkFromMessage(s, r);
    UnlinkFromInstance(s, r->m_pstObject->m_pstAIInstance, r);
    FreeReceiver(s, i);
}

// Drops all receivers of an instance. The head is cleared up front and the whole list goes, so no
// record needs unlinking from the instance one by one.
void AI_fn_vClearInstanceMessages(AI_st_Instance* a) {
    AI_st_MessageStore* s = S();
    if (!a) return;
    uint16_t r = a->m_uwReceiverHead;
    a->m_uwReceiverHead = AI_k_NoReceiver;
    if (!s) return;
    // A head left from before the store was emptied (world restart) may
    // name a record that another object holds now: the walk stops there.
    for (uint32_t n = 0; r < AI_k_ReceiverCount && n < AI_k_ReceiverCount; ++n) {
        AI_st_MessageReceiver* rr = &s->m_astReceivers[r];
        if (!rr->m_pstObject || rr->m_pstObject->m_pstAIInstance != a) break;
        const uint16_t next = rr->m_uwNextInInstance;
        MoveSendWalks(s, r);
        UnlinkFromMessage(s, rr);
        FreeReceiver(s, r);
        r = next;
    }
}

// Frees a message's receivers, records, streams and slots, after which it must be declared again.
// While it is being sent, the release is only noted and Send carries it out.
void AI_fn_vReleaseMessage(uint32_t m) {
    AI_st_MessageStore* s = S();
    if (!s || m >= AI_k_MessageCount) return;
    for (int32_t l = 0; l <= s->m_cSendDepth && l < int32_t(AI_k_MessageDepth); ++l) {
        // The outermost send of the message is marked: if it is sent at levels 0 and 2, level 0
        // does the release, after the inner walk has finished.
        if (s->m_aulSendMessage[l] == m) {
            s->m_aucCancel[l] = 1;
            return;
        }
    }
    AI_st_MessageEntry* e = &s->m_astMessages[m];
    e->m_ucFlags = 0;
    // Each release moves the head to the next receiver, so the loop always takes the first one.
    for (uint32_t n = 0; e->m_uwReceiverHead < AI_k_ReceiverCount && n < AI_k_ReceiverCount; ++n)
        AI_fn_vReleaseReceiver(e->m_uwReceiverHead);
    const uint16_t run = e->m_uwLayout;
    if (run < AI_k_ArgSlotCount) {
        for (uint32_t i = 0; i < e->m_ucArgCount && run + i < AI_k_ArgSlotCount; ++i) {
            AI_st_MessageArgSlot& slot = s->m_astArgSlots[run + i];
            if (slot.m_ucType == AI_k_ArgTypeRecord && slot.m_ulValue < AI_k_ArgRecordCount) {
                s->m_aulArgRecords[slot.m_ulValue][0] = s->m_uwFreeRecord;
                s->m_uwFreeRecord = static_cast<uint16_t>(slot.m_ulValue);
            }
            // The stream buffer goes back too, or 16 releases would use up
            // every buffer for good.
            FreeStream(s, slot.m_ucType);
            slot = {};
            slot.m_uwLink = AI_k_MessageEnd;
        }
        if (e->m_ucArgCount) {
            // The slots return as one run at the front of the chain. It is not merged with a free
            // neighbour, since each run keeps its own head.
            s->m_astArgSlots[run].m_uwLink = s->m_uwFreeRun;
            s->m_uwFreeRun = run;
        }
    }
    // The end marker is needed here because 0 would name the first slot and receiver.
    e->m_uwLayout = AI_k_MessageEnd;
    e->m_ucArgCount = 0;
    e->m_uwReceiverHead = AI_k_MessageEnd;
}

int32_t AI_fn_lSendMessage(uint32_t m, OBJ_cl_GameObject* sender, bool bOnlyFlagged) {
    return Send(m, sender, [&](const OBJ_cl_GameObject* o) { return Flagged(o, bOnlyFlagged); });
}

// The array only filters: receivers are served in list order, and an object named twice is not
// served twice for one receiver. A null array serves nobody.
int32_t AI_fn_lSendMessageToObjects(uint32_t m, OBJ_cl_GameObject* sender, OBJ_cl_GameObject* const* objects,
                                    uint8_t ucCount, bool bOnlyFlagged) {
    return Send(m, sender, [&](const OBJ_cl_GameObject* o) {
        bool listed = false;
        for (uint32_t i = 0; i < ucCount && objects && !listed; ++i) listed = objects[i] == o;
        return listed && Flagged(o, bOnlyFlagged);
    });
}

uint32_t AI_fn_ulDeliveredCount() { return g_ulDelivered; }

// Runs the receiver's procedure on its track, then puts back the procedure the track had, or the
// one required if it was changed during the handler. Does nothing if the object has no instance or
// the track is out of range.
void AI_fn_vDeliverMessage(AI_st_MessageStore* s, uint16_t i) {
    if (!s || i >= AI_k_ReceiverCount) return;
    // A copy, because the handler may release this receiver and the record may be reused.
    const AI_st_MessageReceiver r = s->m_astReceivers[i];
    AI_st_Instance* a = r.m_pstObject ? r.m_pstObject->m_pstAIInstance : nullptr;
    if (!a || r.m_ucTrack >= a->m_ucTrackCount) return;
    if (s->m_cDeliveryDepth + 1 >= int32_t(AI_k_MessageDepth)) {
        DBG_fn_vError("AI: message %u: a 17th nested delivery is refused\n", r.m_uwMessage);
        return;
    }
    const int8_t level = static_cast<int8_t>(++s->m_cDeliveryDepth);
    AI_st_TrackSlot* t = &a->m_pstTracks[r.m_ucTrack];
    // The required procedure starts as the present one, so without a change the final store simply
    // restores it.
    s->m_aucEntryProcedure[level] = s->m_aucRequiredProcedure[level] = t->m_ucProcedure;
    s->m_aucChanged[level] = 0;
    s->m_apstDeliveryInstance[level] = a;
    s->m_aucDeliveryTrack[level] = r.m_ucTrack;
    ++g_ulDelivered;
    AI_fn_vRunTrackProcedure(a, r.m_pstObject, r.m_ucTrack, r.m_ucProcedure);
    // The handler may have given the object another instance (or none).
    a = r.m_pstObject->m_pstAIInstance;
    if (!a || r.m_ucTrack >= a->m_ucTrackCount) {
        s->m_cDeliveryDepth = static_cast<int8_t>(level - 1);
        return;
    }
    t = &a->m_pstTracks[r.m_ucTrack];
    if (s->m_aucChanged[level]) {
        // Outer deliveries on the same track take over the change. Otherwise, if level 2 switched
        // to procedure 7, level 0 would write its old procedure back on finishing.
        for (int32_t l = 0; l < level; ++l) {
            if (s->m_apstDeliveryInstance[l] != a || s->m_aucDeliveryTrack[l] != r.m_ucTrack) continue;
            s->m_aucRequiredProcedure[l] = s->m_aucRequiredProcedure[level];
            s->m_aucChanged[l] = 1;
        }
        // The track's cell, model nibble and pending wait are reset before it runs, so nothing of
        // the old procedure's wait carries over.
        AI_fn_vSetTrackCell(t, AI_k_NoCell);
        t->m_ucModel = static_cast<uint8_t>(t->m_ucModel | 0xF0);
        t->m_wPendingWait = -1;
        AI_fn_vRunTrack(r.m_pstObject, a, r.m_ucTrack);
        t = &a->m_pstTracks[r.m_ucTrack];
        t->m_ucWait = static_cast<uint8_t>(t->m_ucWait | kDeliveryFirstCall);
    }
    t->m_ucProcedure = s->m_aucRequiredProcedure[level];
    s->m_cDeliveryDepth = static_cast<int8_t>(level - 1);
}

// Returns the procedure the instance's track held before the delivery ran. With several nested
// deliveries the last match wins, which is the innermost. 0xFFFF means none and cannot clash with
// a procedure number of one byte.
uint16_t AI_fn_uwDeliveredProcedure(const AI_st_Instance* a) {
    AI_st_MessageStore* s = S();
    uint16_t found = 0xFFFF;
    if (!s) return found;
    for (int32_t l = 0; l <= s->m_cDeliveryDepth && l < int32_t(AI_k_MessageDepth); ++l)
        if (s->m_apstDeliveryInstance[l] == a) found = s->m_aucEntryProcedure[l];
    return found;
}

uint32_t AI_fn_ulReceiverCount(uint32_t m) {
    AI_st_MessageStore* s = S();
    if (!s || m >= AI_k_MessageCount) return 0;
    uint32_t n = 0;
    // The count doubles as a limit, so the walk ends after at most AI_k_ReceiverCount steps.
    for (uint16_t r = s->m_astMessages[m].m_uwReceiverHead; r < AI_k_ReceiverCount && n < AI_k_ReceiverCount;
         r = s->m_astReceivers[r].m_uwNext)
        ++n;
    return n;
}

void AI_fn_vArgWriteWord(uint32_t m, uint32_t arg, uint32_t ulWord) {
    WriteStream(m, arg, &ulWord, 4, "write a word");
}

void AI_fn_vArgWriteBytes(uint32_t m, uint32_t arg, const void* data, uint32_t n) {
    if (!data && n) return;
    WriteStream(m, arg, data, n, "write bytes");
}

// Writes 28 bytes: four floats of rotation, then three of position. A missing object or one that
// has only a position keeps the default rotation 0, 0, 0, 1.
void AI_fn_vArgWriteObjectTransform(uint32_t m, uint32_t arg, OBJ_cl_GameObject* o) {
    float words[7] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    if (o && o->m_pvTransform && !(o->m_ulIdentity & OBJ_k_Id_Position)) {
        MATH_st_Quaternion q;
        MATH_fn_vMatrixToQuaternion(&q, OBJ_fn_pstMatrix(o));
        std::memcpy(words, &q, 16);
    }
    ObjectPosition(o, words + 4);
    WriteStream(m, arg, words, 28, "write a transform");
}

// Uses the same 28-byte layout as the full transform but writes only the position; the 16 rotation
// bytes keep whatever the buffer held.
void AI_fn_vArgWriteObjectPosition(uint32_t m, uint32_t arg, OBJ_cl_GameObject* o) {
    AI_st_MessageArgSlot* slot = StreamSlot(m, arg, "write a position");
    if (!slot) return;
    // Room for all 28 bytes is checked before the offset moves: offset 100 just fits, while 104 is
    // refused and left unchanged.
    if (slot->m_wWrite < 0 || uint32_t(slot->m_wWrite) + 28 > AI_k_StreamBytes) {
        DBG_fn_vError("AI: write a position: 28 bytes at offset %d pass the 128 bytes of the stream of message %u\n",
                      slot->m_wWrite, m);
        return;
    }
    // The rotation's 16 bytes are skipped, as the transform's reader expects.
    slot->m_wWrite = static_cast<int16_t>(slot->m_wWrite + 16);
    float p[3];
    ObjectPosition(o, p);
    WriteStream(m, arg, p, 12, "write a position");
}

// Returns 0 when the read fails, which looks the same as a stored 0.
uint32_t AI_fn_ulArgReadWord(uint32_t m, uint32_t arg) {
    const uint8_t* p = ReadStream(m, arg, 4, "read a word");
    uint32_t w = 0;
    if (p) std::memcpy(&w, p, 4);
    return w;
}

// The result points into the stream buffer, so later writes over those bytes show through it.
const void* AI_fn_pArgReadBytes(uint32_t m, uint32_t arg, uint32_t n) { return ReadStream(m, arg, n, "read bytes"); }

// Reads are limited by the write offset, so after this nothing can be read until new data is
// written. The read offset is left alone.
void AI_fn_vArgResetWrite(uint32_t m, uint32_t arg) {
    if (AI_st_MessageArgSlot* slot = StreamSlot(m, arg, "reset the write offset")) slot->m_wWrite = 0;
}

// Lets the bytes already written be read again from the start.
void AI_fn_vArgResetRead(uint32_t m, uint32_t arg) {
    if (AI_st_MessageArgSlot* slot = StreamSlot(m, arg, "reset the read offset")) slot->m_wRead = 0;
}
