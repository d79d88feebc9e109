#pragma once
// The sequence record (bigfile type 0x4CB1): actors bound to game objects,
// their tracks and the tracks' atoms, with the tables the loader derives for
// playback: the play lists (each track and atom with the offset of its play
// data inside an instance's block) and the event list sorted by time.
//
// Time in a sequence is normalised: 0.0 is its start, 1.0 its end; the length
// in seconds only maps seconds to normalised time.
#include <cstdint>

#include "engine/foundation/base/BAS.h"
#include "engine/foundation/bigfile/BIG.h"

struct OBJ_cl_GameObject;
class SEQ_cl_Track;
class SEQ_cl_Atom;

constexpr uint16_t SEQ_k_ResourceType = 0x4CB1;
// A sequence keeps at most this many actors; later ones are read and dropped.
constexpr uint32_t SEQ_k_MaxActors = 254;
constexpr uint16_t SEQ_k_NoListIndex = 0xFFFF;
// The record's own share of the object size (the rest is its actors').
constexpr uint32_t SEQ_k_SequenceObjectSize = 64;
constexpr uint32_t SEQ_k_ActorObjectSize = 20;

// A track or an atom of the play lists and where its play data lies in an
// instance's play-data block.
struct SEQ_st_PlaySlot {
    void* pvRecord;
    uint32_t ulOffset;
};

// Each atom gives an event at its start and, when its end differs, one at its end.
struct SEQ_st_Event {
    float fTime;
    uint16_t uwAtom;    // index in the atom list
    uint16_t uwTrack;   // index in the track list
};

// An actor's object reference: 0 none (the instance's target plays it), bit 0
// set a binding id in bits 16 to 31, otherwise a game object held with a
// reference.
constexpr uintptr_t SEQ_k_BindingRefBit = 1;
inline bool SEQ_fn_bIsObjectPointer(uintptr_t ulRef) { return ulRef != 0 && !(ulRef & SEQ_k_BindingRefBit); }

struct SEQ_st_Actor {
    BAS_st_Array<SEQ_cl_Track*> stTracks;   // owned
    uintptr_t ulObjectRef;
    uint32_t ulActorWord;                   // stored
};

struct SEQ_st_Sequence {
    uint16_t m_uwReferenceCount;
    uint16_t m_uwListIndex;      // in the manager's list of loaded sequences
    uint32_t m_ulObjectSize;
    uint32_t m_ulPlayDataSize;   // bytes of play data of one instance
    float m_fLength;             // seconds at rate 1
    BAS_st_Array<SEQ_st_Actor*> m_stActors;
    BAS_st_Array<SEQ_st_PlaySlot> m_stTracks;   // every track, actor by actor
    BAS_st_Array<SEQ_st_PlaySlot> m_stAtoms;    // every atom, track by track
    BAS_st_Array<SEQ_st_Event> m_stEvents;      // by time, then track, then atom
};

inline SEQ_cl_Track* SEQ_fn_pGetTrack(const SEQ_st_Sequence* s, uint32_t i) {
    return static_cast<SEQ_cl_Track*>(BAS_fn_pGetElement(&s->m_stTracks, i)->pvRecord);
}
inline SEQ_cl_Atom* SEQ_fn_pGetAtom(const SEQ_st_Sequence* s, uint32_t i) {
    return static_cast<SEQ_cl_Atom*>(BAS_fn_pGetElement(&s->m_stAtoms, i)->pvRecord);
}

// An empty sequence (reference count 0, not in the loaded list, length 1.0)
// on the engine heap.
SEQ_st_Sequence* SEQ_fn_pstNewSequence();
// Loader of type 0x4CB1: the new sequence, or null (with a message) when the
// entry has no body or the record is damaged; nothing is kept of a refused
// record and none of its keys is requested.
void* SEQ_fn_pLoadSequence(int32_t lEntry, const LOA_st_LoadContext& roContext);
// Inserts an actor at the index (appends past the end) and rebuilds the
// derived tables; false, with the actor left to the caller, when the
// sequence already has SEQ_k_MaxActors actors.
bool SEQ_fn_bInsertActor(SEQ_st_Sequence* pstSequence, uint32_t ulIndex, SEQ_st_Actor* pstActor);
void SEQ_fn_vComputeSizes(SEQ_st_Sequence* pstSequence);
void SEQ_fn_vBuildPlayLists(SEQ_st_Sequence* pstSequence);
void SEQ_fn_vBuildEventList(SEQ_st_Sequence* pstSequence);
// Frees an actor: its tracks (with their atoms) and a held object.
void SEQ_fn_vDeleteActor(SEQ_st_Actor* pstActor);
// Drops one reference; at 0 the sequence leaves the loaded list and the
// loader and is freed with everything it owns.
void SEQ_fn_vReleaseSequence(SEQ_st_Sequence* pstSequence);
// The game object of an actor reference at play time: a pointer as is, a
// binding id through the actor bindings, null when unbound or empty.
OBJ_cl_GameObject* SEQ_fn_poResolveObjectRef(uintptr_t ulRef);
void SEQ_fn_vRelocateSequence(SEQ_st_Sequence* pstSequence);

// Callers that start and stop sequences find the manager beside the record.
#include "engine/game/sequences/detail/SEQ_Manager.h"
