/*
 * Turns stored records into sequences and maintains, relocates and frees them. Loading reads a
 * copy of the record into actors, tracks and atoms, while references to other records are queued
 * in the load context and sent once the whole body has been read. Actors own their tracks and
 * tracks their atoms; the flat track and atom lists and the event list are views derived from
 * them. When the actors change, the play lists must be rebuilt before the events. The manager's
 * list holds a loaded sequence until its last reference is released.
 */
#include "engine/game/sequences/detail/SEQ_Sequence.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/game/animation/ACT.h"
#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/detail/SEQ_Load.h"
#include "engine/game/sequences/detail/SEQ_Services.h"
#include "engine/game/sequences/detail/SEQ_Track.h"

static_assert(SEQ_k_ResourceType == ACT_k_EventSequenceType, "an animation's event key names a sequence");

// ---- Reading state ----------------------------------------------------------------------------

void SEQ_fn_vTakeKey(SEQ_st_LoadContext* pstContext, void** ppvField, uintptr_t ulUser, uint16_t uwType) {
    // The field is emptied here and its address kept in the request, so the structure holding it
    // must not move until the request is sent or dropped. A key of the wrong type costs this one
    // reference, not the record.
    const SEQ_st_KeyRequest request{pstContext->pstKeys->TakeKey(), ulUser, ppvField};
    *ppvField = nullptr;
    if (request.ulKey == BIG_k_NoKey) return;
    if (BIG_fn_uwGetEntryType(request.ulKey) != uwType) {
        DBG_fn_vError("Sequence: key %08X is no record of type %04X; the reference is left empty\n", request.ulKey,
                      uwType);
        return;
    }
    BAS_fn_ulPushValue(&pstContext->stRequests, &request);
}

void SEQ_fn_vRefuse(SEQ_st_LoadContext* pstContext, const char* szReason) {
    if (!pstContext->szRefusal) pstContext->szRefusal = szReason;
}

// Reading fails in two ways: a refusal with its reason, or a failed reader, which leaves no reason
// and is reported as a record cut short.
bool SEQ_fn_bReadOk(const SEQ_st_LoadContext* pstContext) {
    return !pstContext->szRefusal && pstContext->stBody.ok();
}

namespace {

// Kind 1 is a binding slot, kind 2 a key whose object is filled in by a load request, and anything
// else leaves the reference empty. Slot 5 becomes 0x50000 plus the binding bit, and
// SEQ_fn_poResolveObjectRef shifts it down by 16 to get 5 back.
void seqReadObjectRef(SEQ_st_LoadContext* c, uintptr_t* pulRef) {
    const uint8_t kind = c->stBody.u8();
    if (SEQ_fn_bIsObjectPointer(*pulRef)) SEQ_fn_vReleaseObject(reinterpret_cast<OBJ_cl_GameObject*>(*pulRef));
    *pulRef = 0;
    if (kind == 1)
        *pulRef = (uintptr_t{c->stBody.u16()} << 16) | SEQ_k_BindingRefBit;
    else if (kind == 2)
        SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(pulRef), 0, SEQ_k_GameObjectType);
}

// Reads one actor; null (with the record refused) when it cannot be read.
SEQ_st_Actor* seqReadActor(SEQ_st_LoadContext* c) {
    auto* actor = static_cast<SEQ_st_Actor*>(MEM_fn_pvAlloc(sizeof(SEQ_st_Actor)));
    // Zeroed at once so that SEQ_fn_vDeleteActor can take the actor at whatever point reading
    // stops.
    std::memset(actor, 0, sizeof(SEQ_st_Actor));
    ByteReader& in = c->stBody;
    in.skip(4);
    seqReadObjectRef(c, &actor->ulObjectRef);
    const uint32_t tracks = in.u32();
    // Every track takes at least its 22 header bytes: a count beyond what the
    // body holds is damage, not a reason to reserve memory.
    if (!in.has(size_t{tracks} * 22)) SEQ_fn_vRefuse(c, "an actor announces more tracks than the body holds");
    if (SEQ_fn_bReadOk(c)) BAS_fn_vSetCapacity(&actor->stTracks, tracks);
    for (uint32_t i = 0; i < tracks && SEQ_fn_bReadOk(c); ++i) {
        // The kind byte is looked at without being consumed, because the track's Load reads it
        // again as the first byte of its header.
        const uint8_t kind = in.has(1) ? in.cursor()[0] : 0;
        if (!in.has(1)) break;
        if (kind >= SEQ_k_TrackKindCount || !SEQ_k_TrackKinds[kind].pFactory) {
            SEQ_fn_vRefuse(c, "a track kind byte is outside the track kinds");
            break;
        }
        SEQ_cl_Track* track = SEQ_k_TrackKinds[kind].pFactory->Create();
        if (!track) continue;
        track->Load(c);
        // The track joins the actor even when its Load failed, so that deleting the actor frees it
        // too; the loop condition then ends the reading.
        BAS_fn_ulPushValue(&actor->stTracks, &track);
    }
    in.cstr();
    actor->ulActorWord = in.u32();
    in.skip(4);
    if (!SEQ_fn_bReadOk(c)) {
        SEQ_fn_vDeleteActor(actor);
        return nullptr;
    }
    BAS_fn_vSetCapacity(&actor->stTracks, actor->stTracks.m_ulCount);
    return actor;
}

// Drops the requests queued from index ulFrom on (their fields are going away).
void seqDropRequests(SEQ_st_LoadContext* c, uint32_t ulFrom) {
    if (c->stRequests.m_ulCount > ulFrom) c->stRequests.m_ulCount = ulFrom;
}

bool seqReadBody(SEQ_st_LoadContext* c, SEQ_st_Sequence* s) {
    ByteReader& in = c->stBody;
    in.skip(4);
    in.u32();   // the stored sizes are worked out again
    in.u32();
    s->m_fLength = in.f32();
    const uint32_t actors = in.u32();
    for (uint32_t i = 0; i < actors && SEQ_fn_bReadOk(c); ++i) {
        const uint32_t requestsBefore = c->stRequests.m_ulCount;
        SEQ_st_Actor* actor = seqReadActor(c);
        if (!actor) break;
        // The insert fails once SEQ_k_MaxActors are held. Surplus actors must still be read
        // because the event list follows them in the body, and the error is printed for the first
        // of them alone.
        if (!SEQ_fn_bInsertActor(s, i, actor)) {
            // Past the last actor kept: its bytes are read, then it goes with
            // everything it would have held.
            if (i == SEQ_k_MaxActors)
                DBG_fn_vError("Sequence: more than %u actors; the others are left out\n", SEQ_k_MaxActors);
            seqDropRequests(c, requestsBefore);
            SEQ_fn_vDeleteActor(actor);
        }
    }
    // Each insert has done this already; the repeat covers a record without actors. The play lists
    // must be complete here because the events read next are checked against their counts.
    SEQ_fn_vComputeSizes(s);
    SEQ_fn_vBuildPlayLists(s);
    const uint32_t events = in.u32();
    if (!SEQ_fn_bReadOk(c)) return false;
    if (!in.has(size_t{events} * 8)) {
        SEQ_fn_vRefuse(c, "the event list runs past the body");
        return false;
    }
    // SEQ_fn_bInsertActor filled this list from the atoms; the stored events replace that, in
    // their stored order.
    BAS_fn_vClearArray(&s->m_stEvents);
    BAS_fn_vSetCapacity(&s->m_stEvents, events);
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < events; ++i) {
        SEQ_st_Event e;
        e.fTime = in.f32();
        e.uwAtom = in.u16();
        e.uwTrack = in.u16();
        // Playback indexes both lists with these: an event outside them
        // would read past them.
        if (e.uwAtom >= s->m_stAtoms.m_ulCount || e.uwTrack >= s->m_stTracks.m_ulCount) {
            ++dropped;
            continue;
        }
        BAS_fn_ulPushValue(&s->m_stEvents, &e);
    }
    if (dropped)
        DBG_fn_vError("Sequence: %u stored events name an atom or a track it does not have; they are dropped\n",
                      dropped);
    return SEQ_fn_bReadOk(c);
}

// The actors own the tracks and atoms. The play lists merely point at the same records, so their
// arrays are freed without deleting what the slots refer to.
void seqDeleteLists(SEQ_st_Sequence* s) {
    for (uint32_t i = 0; i < s->m_stActors.m_ulCount; ++i) SEQ_fn_vDeleteActor(*BAS_fn_pGetElement(&s->m_stActors, i));
    BAS_fn_vFreeArray(&s->m_stActors);
    BAS_fn_vFreeArray(&s->m_stTracks);
    BAS_fn_vFreeArray(&s->m_stAtoms);
    BAS_fn_vFreeArray(&s->m_stEvents);
}

}  // namespace

// ---- The record ---------------------------------------------------------------------------------

SEQ_st_Sequence* SEQ_fn_pstNewSequence() {
    auto* sequence = static_cast<SEQ_st_Sequence*>(MEM_fn_pvAlloc(sizeof(SEQ_st_Sequence)));
    std::memset(sequence, 0, sizeof(SEQ_st_Sequence));
    sequence->m_uwListIndex = SEQ_k_NoListIndex;
    sequence->m_fLength = 1.0f;
    return sequence;
}

void* SEQ_fn_pLoadSequence(int32_t lEntry, const LOA_st_LoadContext&) {
    ACT_st_RecordCopy copy;
    if (!ACT_fn_bCopyRecord(lEntry, SEQ_k_ResourceType, "Sequence", &copy)) return nullptr;
    if (copy.ulSize - 4 == 0) {
        ACT_fn_vFreeRecordCopy(&copy);
        return nullptr;
    }
    SEQ_st_LoadContext context{ByteReader(copy.Body(), copy.BodySize()), &copy, {}, nullptr};
    SEQ_st_Sequence* sequence = SEQ_fn_pstNewSequence();
    if (!seqReadBody(&context, sequence)) {
        DBG_fn_vError("Sequence: %s; it is not loaded\n",
                      context.szRefusal ? context.szRefusal : "the record is cut short");
        // The requests are freed unsent along with the sequence, so no load is started for fields
        // that no longer exist.
        seqDeleteLists(sequence);
        MEM_fn_vFree(sequence);
        BAS_fn_vFreeArray(&context.stRequests);
        ACT_fn_vFreeRecordCopy(&copy);
        return nullptr;
    }
    // Only a record read whole asks for what it refers to.
    for (uint32_t i = 0; i < context.stRequests.m_ulCount; ++i) {
        const SEQ_st_KeyRequest* r = BAS_fn_pGetElement(&context.stRequests, i);
        // The field addresses taken during reading still hold: actors, tracks and atoms are heap
        // blocks of their own, and growing the arrays moved just the pointers to them.
        LOA_fn_bRequestLoad(r->ulKey, 2, r->ulUser, r->ppvField);
    }
    BAS_fn_vFreeArray(&context.stRequests);
    ACT_fn_vFreeRecordCopy(&copy);
    SEQ_fn_vEnsureModule();
    // Read before the push, the count is the position the sequence is about to take: with 3 loaded
    // it gets 3.
    sequence->m_uwListIndex = uint16_t(SEQ_g_poSequenceManager->m_stLoaded.m_ulCount);
    BAS_fn_ulPushValue(&SEQ_g_poSequenceManager->m_stLoaded, &sequence);
    return sequence;
}

// On true the sequence owns the actor; on false it stays with the caller, who must delete it. An
// index at or past the end appends.
bool SEQ_fn_bInsertActor(SEQ_st_Sequence* pstSequence, uint32_t ulIndex, SEQ_st_Actor* pstActor) {
    BAS_st_Array<SEQ_st_Actor*>* actors = &pstSequence->m_stActors;
    if (actors->m_ulCount >= SEQ_k_MaxActors) return false;
    if (ulIndex >= actors->m_ulCount) {
        BAS_fn_ulPushValue(actors, &pstActor);
    } else {
        BAS_fn_pAppend(actors);
        // Opens the gap: inserting at 1 among 3 actors, the append makes 4, and 4 - 1 - 1 = 2
        // elements move from 1 to 2.
        BAS_fn_vMoveElements(actors, ulIndex + 1, ulIndex, actors->m_ulCount - 1 - ulIndex);
        *BAS_fn_pGetElement(actors, ulIndex) = pstActor;
    }
    // The event list comes last because it is made from the atom list and the track indices that
    // SEQ_fn_vBuildPlayLists sets.
    SEQ_fn_vComputeSizes(pstSequence);
    SEQ_fn_vBuildPlayLists(pstSequence);
    SEQ_fn_vBuildEventList(pstSequence);
    return true;
}

// Sums the table sizes of what the actors hold. One actor with an empty Sound track adds the actor
// size plus 44 to the object size, and one pointer to the play data.
void SEQ_fn_vComputeSizes(SEQ_st_Sequence* pstSequence) {
    uint32_t object = SEQ_k_SequenceObjectSize;
    uint32_t play = 0;
    for (uint32_t a = 0; a < pstSequence->m_stActors.m_ulCount; ++a) {
        const SEQ_st_Actor* actor = *BAS_fn_pGetElement(&pstSequence->m_stActors, a);
        object += SEQ_k_ActorObjectSize;
        for (uint32_t t = 0; t < actor->stTracks.m_ulCount; ++t) {
            const SEQ_cl_Track* track = *BAS_fn_pGetElement(&actor->stTracks, t);
            object += SEQ_k_TrackKinds[track->m_ucKind].ulObjectSize;
            play += SEQ_k_TrackKinds[track->m_ucKind].ulPlayDataSize;
            for (uint32_t k = 0; k < track->m_stAtoms.m_ulCount; ++k) {
                const SEQ_cl_Atom* atom = *BAS_fn_pGetElement(&track->m_stAtoms, k);
                object += SEQ_k_AtomKinds[atom->m_ucKind].ulObjectSize;
                play += SEQ_k_AtomKinds[atom->m_ucKind].ulPlayDataSize;
            }
        }
    }
    pstSequence->m_ulObjectSize = object;
    pstSequence->m_ulPlayDataSize = play;
}

// Lays out the play data as each track followed by its own atoms. With a track of 8 bytes and
// atoms of 8 and 16, the slots start at 0, 8 and 16 and the next track at 32. Both passes must
// step over the same sizes in the same order, and their total matches the play size from
// SEQ_fn_vComputeSizes.
void SEQ_fn_vBuildPlayLists(SEQ_st_Sequence* pstSequence) {
    BAS_fn_vClearArray(&pstSequence->m_stTracks);
    BAS_fn_vClearArray(&pstSequence->m_stAtoms);
    uint32_t offset = 0;
    for (uint32_t a = 0; a < pstSequence->m_stActors.m_ulCount; ++a) {
        const SEQ_st_Actor* actor = *BAS_fn_pGetElement(&pstSequence->m_stActors, a);
        for (uint32_t t = 0; t < actor->stTracks.m_ulCount; ++t) {
            SEQ_cl_Track* track = *BAS_fn_pGetElement(&actor->stTracks, t);
            track->m_ulActorIndex = a;
            const SEQ_st_PlaySlot slot{track, offset};
            BAS_fn_ulPushValue(&pstSequence->m_stTracks, &slot);
            offset += SEQ_k_TrackKinds[track->m_ucKind].ulPlayDataSize;
            for (uint32_t k = 0; k < track->m_stAtoms.m_ulCount; ++k)
                offset += SEQ_k_AtomKinds[(*BAS_fn_pGetElement(&track->m_stAtoms, k))->m_ucKind].ulPlayDataSize;
        }
    }
    offset = 0;
    for (uint32_t t = 0; t < pstSequence->m_stTracks.m_ulCount; ++t) {
        SEQ_cl_Track* track = SEQ_fn_pGetTrack(pstSequence, t);
        offset += SEQ_k_TrackKinds[track->m_ucKind].ulPlayDataSize;
        for (uint32_t k = 0; k < track->m_stAtoms.m_ulCount; ++k) {
            SEQ_cl_Atom* atom = *BAS_fn_pGetElement(&track->m_stAtoms, k);
            atom->m_ulTrackIndex = t;
            atom->m_ulAtomIndex = pstSequence->m_stAtoms.m_ulCount;
            const SEQ_st_PlaySlot slot{atom, offset};
            BAS_fn_ulPushValue(&pstSequence->m_stAtoms, &slot);
            offset += SEQ_k_AtomKinds[atom->m_ucKind].ulPlayDataSize;
        }
    }
}

// Derives the events from the atoms: [0.2, 0.6] gives one at 0.2 and one at 0.6, while [0.5, 0.5]
// gives a single event.
void SEQ_fn_vBuildEventList(SEQ_st_Sequence* pstSequence) {
    BAS_st_Array<SEQ_st_Event>* events = &pstSequence->m_stEvents;
    BAS_fn_vClearArray(events);
    for (uint32_t k = 0; k < pstSequence->m_stAtoms.m_ulCount; ++k) {
        const SEQ_cl_Atom* atom = SEQ_fn_pGetAtom(pstSequence, k);
        const SEQ_st_Event start{atom->m_fStart, uint16_t(k), uint16_t(atom->m_ulTrackIndex)};
        BAS_fn_ulPushValue(events, &start);
        if (atom->m_fEnd - atom->m_fStart != 0.0f) {
            const SEQ_st_Event end{atom->m_fEnd, uint16_t(k), uint16_t(atom->m_ulTrackIndex)};
            BAS_fn_ulPushValue(events, &end);
        }
    }
    // Ties in time go by track, then by atom: at 0.5, atom 3 of track 0 comes before atom 4 of
    // track 1.
    auto before = [](const SEQ_st_Event& a, const SEQ_st_Event& b) {
        if (a.fTime != b.fTime) return a.fTime < b.fTime;
        if (a.uwTrack != b.uwTrack) return a.uwTrack < b.uwTrack;
        return a.uwAtom < b.uwAtom;
    };
    // Fetched after the last push, since a push may move the storage.
    SEQ_st_Event* e = BAS_fn_pGetData(events);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (uint32_t i = 1; i < events->m_ulCount; ++i)
            if (before(e[i], e[i - 1])) {
                const SEQ_st_Event t = e[i];
                e[i] = e[i - 1];
                e[i - 1] = t;
                swapped = true;
            }
    }
}

void SEQ_fn_vDeleteActor(SEQ_st_Actor* pstActor) {
    if (!pstActor) return;
    for (uint32_t t = 0; t < pstActor->stTracks.m_ulCount; ++t) delete *BAS_fn_pGetElement(&pstActor->stTracks, t);
    BAS_fn_vFreeArray(&pstActor->stTracks);
    // A binding slot holds no reference, so there is nothing to give back for one.
    if (SEQ_fn_bIsObjectPointer(pstActor->ulObjectRef))
        SEQ_fn_vReleaseObject(reinterpret_cast<OBJ_cl_GameObject*>(pstActor->ulObjectRef));
    MEM_fn_vFree(pstActor);
}

// A count of 0 or 1 leads to destruction, so a sequence loaded but never referenced goes at its
// first release. From 3 the count just drops to 2.
void SEQ_fn_vReleaseSequence(SEQ_st_Sequence* pstSequence) {
    if (!pstSequence) return;
    if (pstSequence->m_uwReferenceCount > 1) {
        --pstSequence->m_uwReferenceCount;
        return;
    }
    pstSequence->m_uwReferenceCount = 0;
    if (SEQ_g_poSequenceManager && pstSequence->m_uwListIndex != SEQ_k_NoListIndex) {
        BAS_st_Array<SEQ_st_Sequence*>* loaded = &SEQ_g_poSequenceManager->m_stLoaded;
        const uint32_t index = pstSequence->m_uwListIndex;
        if (index < loaded->m_ulCount && *BAS_fn_pGetElement(loaded, index) == pstSequence) {
            // The last entry takes the freed place and must learn its new index: removing 1 of 4
            // moves entry 3 to 1. When the last entry itself goes, index equals the count and
            // nothing is updated.
            BAS_fn_vSwapRemoveAt(loaded, index);
            if (index < loaded->m_ulCount) (*BAS_fn_pGetElement(loaded, index))->m_uwListIndex = uint16_t(index);
        }
    }
    if (BIG_g_pstReader) LOA_fn_bForgetAddress(pstSequence, BIG_g_pstReader);
    seqDeleteLists(pstSequence);
    MEM_fn_vFree(pstSequence);
}

OBJ_cl_GameObject* SEQ_fn_poResolveObjectRef(uintptr_t ulRef) {
    if (ulRef == 0) return nullptr;
    // The bit is tested before the value is used as a pointer, so object addresses must have it
    // clear.
    if (ulRef & SEQ_k_BindingRefBit) return SEQ_fn_poGetActorBinding(uint16_t(ulRef >> 16));
    return reinterpret_cast<OBJ_cl_GameObject*>(ulRef);
}

void SEQ_fn_vRelocateSequence(SEQ_st_Sequence* pstSequence) {
    if (!pstSequence || !MEM_fn_bBeginRelocation(pstSequence)) return;
    BAS_fn_vRelocateArray(&pstSequence->m_stActors);
    // The play lists hold slots, not plain pointers, so just their storage is corrected here; the
    // pointers inside the slots follow once the records are done.
    BAS_fn_vRelocateArrayData(&pstSequence->m_stTracks);
    BAS_fn_vRelocateArrayData(&pstSequence->m_stAtoms);
    BAS_fn_vRelocateArrayData(&pstSequence->m_stEvents);
    for (uint32_t a = 0; a < pstSequence->m_stActors.m_ulCount; ++a) {
        SEQ_st_Actor* actor = *BAS_fn_pGetElement(&pstSequence->m_stActors, a);
        if (!MEM_fn_bBeginRelocation(actor)) continue;
        BAS_fn_vRelocateArray(&actor->stTracks);
        if (SEQ_fn_bIsObjectPointer(actor->ulObjectRef)) MEM_fn_vRelocatePointer(reinterpret_cast<void**>(&actor->ulObjectRef));
        for (uint32_t t = 0; t < actor->stTracks.m_ulCount; ++t) (*BAS_fn_pGetElement(&actor->stTracks, t))->Relocate();
    }
    // The play lists point at the tracks and atoms, which may have moved.
    for (uint32_t t = 0; t < pstSequence->m_stTracks.m_ulCount; ++t)
        MEM_fn_vRelocatePointer(&BAS_fn_pGetElement(&pstSequence->m_stTracks, t)->pvRecord);
    for (uint32_t k = 0; k < pstSequence->m_stAtoms.m_ulCount; ++k)
        MEM_fn_vRelocatePointer(&BAS_fn_pGetElement(&pstSequence->m_stAtoms, k)->pvRecord);
}
