/*
 * Gives a sequence its effects: messages, sub-sequences, sounds, animations, flags, sound mixes
 * and post-processes set off as an instance's time moves over atoms. Registration fills a table of
 * factories by kind; an atom's Load then reads the common header and its own fields from one byte
 * reader, so the order of reads is the stored layout. During playing, SEQ_fn_vDispatchAtom calls
 * the enter, inside, leave and cross hooks with a workspace naming instance, track and actor.
 * Instances share the sequence's atoms, so one instance's handles sit in play data, set up by
 * InitPlayData and given back by ReleasePlayData.
 */
#include "engine/game/sequences/detail/SEQ_Atom.h"

#include "engine/rendering/graphics/GFX_Effects.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/game/animation/ACT.h"
#include "engine/game/animation/ACT_Playback.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/detail/SEQ_Load.h"
#include "engine/game/sequences/detail/SEQ_Manager.h"
#include "engine/game/sequences/detail/SEQ_Services.h"
#include "engine/game/sequences/detail/SEQ_Track.h"

// Atoms come from the MEM heap because compaction may move them, which is what the Relocate
// methods answer. The size is narrowed to 32 bits for the allocator, and memory taken here must go
// back through the matching delete.
void* SEQ_cl_HeapRecord::operator new(size_t ulSize) { return MEM_fn_pvAlloc(uint32_t(ulSize)); }
void SEQ_cl_HeapRecord::operator delete(void* pv) { MEM_fn_vFree(pv); }

// Indexed by kind. As a static table it starts zeroed, so a kind's factory is null until
// SEQ_fn_vRegisterAtomFactories has run.
SEQ_st_AtomKind SEQ_k_AtomKinds[SEQ_k_AtomKindCount];

namespace {

// One stateless factory per kind; the kind and both sizes are fixed as template arguments, so an
// instance can be a constant that needs no construction at start-up.
template <class Atom, uint8_t Kind, uint32_t ObjectSize, uint32_t PlayDataSize>
class SeqAtomFactory final : public SEQ_cl_AtomFactory {
public:
    constexpr SeqAtomFactory() = default;
    // The caller owns the new atom. Its kind is set here already, so code that switches on
    // m_ucKind works before Load has read the stored kind.
    SEQ_cl_Atom* Create() const override {
        Atom* atom = new Atom();
        atom->m_ucKind = Kind;
        return atom;
    }
    uint32_t GetObjectSize() const override { return ObjectSize; }
    uint32_t GetPlayDataSize() const override { return PlayDataSize; }
};

// Object sizes are the stored format's; play-data sizes are our records'.
constinit const SeqAtomFactory<SEQ_cl_AtomAIMessage, SEQ_k_AtomAIMessage, 36, 0> seqAIMessageFactory;
// Play sequence and sound event are the two kinds registered with play data, because they must
// remember a handle between entering and leaving; the other kinds ask for 0 bytes.
constinit const SeqAtomFactory<SEQ_cl_AtomPlaySequence, SEQ_k_AtomPlaySequence, 32, sizeof(SEQ_st_PlaySequenceData)>
    seqPlaySequenceFactory;
constinit const SeqAtomFactory<SEQ_cl_AtomSoundEvent, SEQ_k_AtomSoundEvent, 48, sizeof(SEQ_st_SoundEventData)>
    seqSoundEventFactory;
constinit const SeqAtomFactory<SEQ_cl_AtomFlag, SEQ_k_AtomFlag, 24, 0> seqFlagFactory;
constinit const SeqAtomFactory<SEQ_cl_AtomSoundMix, SEQ_k_AtomSoundMix, 48, 0> seqSoundMixFactory;
constinit const SeqAtomFactory<SEQ_cl_AtomPlayAnim, SEQ_k_AtomPlayAnim, 40, 0> seqPlayAnimFactory;
constinit const SeqAtomFactory<SEQ_cl_AtomStopAnim, SEQ_k_AtomStopAnim, 28, 0> seqStopAnimFactory;
constinit const SeqAtomFactory<SEQ_cl_AtomPlayPostProcess, SEQ_k_AtomPlayPostProcess, 40, 0> seqPostProcessFactory;

// ucKind must be below SEQ_k_AtomKindCount, as it indexes the table directly. The entry keeps the
// factory's address, so the factory has to outlive the table, and both sizes are copied beside it
// for reading without a virtual call.
void seqRegisterAtom(uint8_t ucKind, const SEQ_cl_AtomFactory* pFactory) {
    SEQ_k_AtomKinds[ucKind] = {pFactory, pFactory->GetObjectSize(), pFactory->GetPlayDataSize()};
}

// Does nothing for an atom without an actor object. The message lives on this stack frame, so a
// receiver that needs it after the post returns must copy it; its time is the new time of the
// move, not the instance's stored one.
void seqPost(SEQ_cl_Atom* poAtom, SEQ_st_EvalWorkspace* w, uint8_t ucPhase) {
    if (!w->poActorObject) return;
    OBJ_st_SequenceMessage message;
    OBJ_fn_vFillSequenceMessage(&message, w->pstInstance, poAtom, ucPhase, w->fNew);
    SEQ_g_stServices.m_pfnPostMessage(w->poActorObject, &message);
}

// Puts the loader entry of a record an atom needs in the prefetch list.
void seqPrefetch(const void* pvRecord) {
    // A record the loader does not know yields a negative entry, which SEQ_fn_vAddPrefetch
    // ignores, so callers need not test for it.
    if (pvRecord && SEQ_g_pstWorkspacePool)
        SEQ_fn_vAddPrefetch(SEQ_g_pstWorkspacePool, SEQ_fn_lGetRecordEntry(pvRecord));
}

// The slot of the sequence animation player of the actor's graph binding;
// null without an actor or an animation component.
ACT_st_SequencePlayer** seqAnimPlayerSlot(const SEQ_st_EvalWorkspace* w) {
    // Returns the address of the player pointer rather than the player, because the component may
    // have no player yet; a caller that reads the player must test both levels for null.
    ACT_st_AnimComponent* component = ACT_fn_pGetObjectAnimComponent(w->poActorObject);
    return component ? &component->m_stBinding.m_pstSequencePlayer : nullptr;
}

}  // namespace

// Has to run before atoms are created through the table. Running it again just writes the same
// entries.
void SEQ_fn_vRegisterAtomFactories() {
    seqRegisterAtom(SEQ_k_AtomAIMessage, &seqAIMessageFactory);
    seqRegisterAtom(SEQ_k_AtomPlaySequence, &seqPlaySequenceFactory);
    seqRegisterAtom(SEQ_k_AtomSoundEvent, &seqSoundEventFactory);
    seqRegisterAtom(SEQ_k_AtomFlag, &seqFlagFactory);
    seqRegisterAtom(SEQ_k_AtomSoundMix, &seqSoundMixFactory);
    seqRegisterAtom(SEQ_k_AtomPlayAnim, &seqPlayAnimFactory);
    seqRegisterAtom(SEQ_k_AtomStopAnim, &seqStopAnimFactory);
    seqRegisterAtom(SEQ_k_AtomPlayPostProcess, &seqPostProcessFactory);
}

// ---- Base ------------------------------------------------------------------------------------------

void SEQ_cl_Atom::Relocate() { MEM_fn_bBeginRelocation(this); }

// Reads the part common to the atom kinds and leaves the reader at the kind's own fields, so each
// Load here calls it first. Before the string it takes 1 + 4 + 2 + 4 + 4 = 15 bytes; leaving out a
// skipped field would shift the reads after it.
void SEQ_cl_Atom::ReadHeader(SEQ_st_LoadContext* c) {
    ByteReader& in = c->stBody;
    m_ucKind = in.u8();
    in.skip(4);
    // Sixteen bits, one for each pair of move mode and event, tested by SEQ_fn_vDispatchAtom as
    // bit mode * 4 + event. Entering on a forward move is bit 0 and leaving on a backward move is
    // bit 1 * 4 + 2 = 6.
    m_uwEventMask = in.u16();
    m_fStart = in.f32();
    m_fEnd = in.f32();
    // The string is read just to move the reader past it; its length varies, so it cannot be
    // skipped by a fixed count.
    in.cstr();
    in.skip(4);
}

// ---- AIMessage ---------------------------------------------------------------------------------

SEQ_cl_AtomAIMessage::~SEQ_cl_AtomAIMessage() { SEQ_fn_vReleaseObject(m_poMessageObject); }

void SEQ_cl_AtomAIMessage::Relocate() {
    if (MEM_fn_bBeginRelocation(this)) MEM_fn_vRelocate(m_poMessageObject);
}

// Unlike the other Prefetch methods here, this queues no loader entry; it puts the message object
// back to its reset state ahead of use.
void SEQ_cl_AtomAIMessage::Prefetch() {
    if (m_poMessageObject) SEQ_g_stServices.m_pfnResetMessageObject(m_poMessageObject);
}

// A skipping move that jumps over the atom sends no message.
void SEQ_cl_AtomAIMessage::OnCross(void*, SEQ_st_EvalWorkspace* w) {
    if (!w->ucSkip) SendPhase(w, 2);
}

void SEQ_cl_AtomAIMessage::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    c->stBody.u32();
    SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(&m_poMessageObject), 0, SEQ_k_GameObjectType);
    m_ulValueA = c->stBody.u32();
    m_ulValueB = c->stBody.u32();
}

// The message object is reset before the post, so a receiver that handles the message at once
// already finds it reset. The reset happens even when there is no actor and seqPost then posts
// nothing.
void SEQ_cl_AtomAIMessage::SendPhase(SEQ_st_EvalWorkspace* w, uint8_t ucPhase) {
    if (m_poMessageObject) SEQ_g_stServices.m_pfnResetMessageObject(m_poMessageObject);
    seqPost(this, w, ucPhase);
}

// ---- PlaySequence --------------------------------------------------------------------------------

SEQ_cl_AtomPlaySequence::~SEQ_cl_AtomPlaySequence() {
    if (m_pstSequence) SEQ_fn_vReleaseSequence(m_pstSequence);
}

void SEQ_cl_AtomPlaySequence::Relocate() {
    if (MEM_fn_bBeginRelocation(this)) MEM_fn_vRelocate(m_pstSequence);
}

void SEQ_cl_AtomPlaySequence::Prefetch() { seqPrefetch(m_pstSequence); }

void SEQ_cl_AtomPlaySequence::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    c->stBody.u32();
    SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(&m_pstSequence), 0, SEQ_k_ResourceType);
    m_ulPlayFlags = c->stBody.u32();
}

// The no-handle value is written out rather than left to the zeroed play data, since
// ReleasePlayData compares with it to see whether a sub-sequence is left to stop.
void SEQ_cl_AtomPlaySequence::InitPlayData(void* pv) { static_cast<SEQ_st_PlaySequenceData*>(pv)->ulHandle = SEQ_k_NoHandle; }

// Stops a sub-sequence still held when the parent instance is released. That includes the handle
// of a zero-length atom, which OnLeave leaves in place. Clearing the handle makes a second call do
// nothing.
void SEQ_cl_AtomPlaySequence::ReleasePlayData(void* pv) {
    auto* data = static_cast<SEQ_st_PlaySequenceData*>(pv);
    if (data->ulHandle != SEQ_k_NoHandle && SEQ_g_poSequenceManager) SEQ_g_poSequenceManager->StopSequence(data->ulHandle);
    data->ulHandle = SEQ_k_NoHandle;
}

// Maps the parent's time within the atom to the sub-sequence's own time. For an atom from 0.2 to
// 0.6, a new time of 0.3 gives (0.3 - 0.2) / 0.4 = 0.25. Times outside the atom map outside that
// range and are clamped by the setters. Callers must have ruled out a missing manager and a
// zero-length atom, which would divide by 0.
void SEQ_cl_AtomPlaySequence::SetMappedTime(uint32_t ulHandle, SEQ_st_EvalWorkspace* w) {
    SEQ_st_Instance* sub = SEQ_g_poSequenceManager->GetPlaying(ulHandle);
    // The sub-sequence may have gone since its handle was stored; then there is nothing to move.
    if (!sub) return;
    const float t = (w->fNew - m_fStart) / (m_fEnd - m_fStart);
    // The parent's skipping is handed down, so atoms nested in the sub-sequence are tested against
    // the skipping bits of their masks too.
    if (w->ucSkip)
        SEQ_fn_vSetInstanceTimeSkipping(sub, t);
    else
        SEQ_fn_vSetInstanceTimePlaying(sub, t);
}

// Returns the handle the caller should keep, or SEQ_k_NoHandle when nothing started or the
// sub-sequence has already been played through and stopped.
uint32_t SEQ_cl_AtomPlaySequence::Start(SEQ_st_EvalWorkspace* w, bool bCross) {
    if (!SEQ_g_poSequenceManager) return SEQ_k_NoHandle;
    const uint32_t handle = SEQ_g_poSequenceManager->PlaySequence(m_pstSequence, w->poActorObject);
    SEQ_st_Instance* sub = SEQ_g_poSequenceManager->GetPlaying(handle);
    if (!sub) return SEQ_k_NoHandle;
    const SEQ_st_Instance* parent = w->pstInstance;
    // How much faster than its stored length the parent plays, so that the sub-sequence keeps
    // pace. A parent of length 4 with duration 2 has rate 2, and a sub-sequence of length 3 then
    // gets duration 1.5. A parent duration of 0 would divide by 0 and counts as rate 1.
    const float rate = parent->fDuration != 0.0f ? parent->pstSequence->m_fLength / parent->fDuration : 1.0f;
    // A zero-length atom has no interval to map time through, so its sub-sequence runs on its own
    // clock in the direction of the flag and is marked for release at its end. This branch comes
    // before the bCross test, so a crossed zero-length atom is started the same way.
    if (IsZeroLength()) {
        if (m_ulPlayFlags & k_ScaleZeroLength) sub->fDuration = m_pstSequence->m_fLength / rate;
        sub->ucReleaseWhenEnded = 1;
        SEQ_fn_vPlaySequenceInstance(sub, (m_ulPlayFlags & k_Reversed) ? 1 : 0);
        return handle;
    }
    // The parent's time drives this sub-sequence, but the duration still matters: play-sequence
    // atoms nested in it work out their own rate from it.
    sub->fDuration = m_pstSequence->m_fLength / rate;
    if (bCross) {
        // The whole sub-sequence plays through in this one move, in the
        // parent's direction, and stops.
        if (w->fNew < w->fPrevious) {
            // A new instance stands at its low end. For a backward move it is first put at the
            // high end with skipping, so that the playing move that follows runs from high to low
            // over its atoms.
            SEQ_fn_vSetInstanceTimeSkipping(sub, SEQ_k_TimeHigh);
            SEQ_fn_vSetInstanceTimePlaying(sub, SEQ_k_TimeLow);
        } else {
            SEQ_fn_vSetInstanceTimePlaying(sub, SEQ_k_TimeHigh);
        }
        // Already played through, so it is stopped here and no handle goes back for a later hook
        // to stop again.
        SEQ_g_poSequenceManager->StopSequence(handle);
        return SEQ_k_NoHandle;
    }
    // Entering backwards means entering from the atom's end. With an atom from 0.2 to 0.6 and a
    // parent going from 0.7 to 0.5, the sub-sequence skips to its high end and then moves back to
    // (0.5 - 0.2) / 0.4 = 0.75.
    if (w->fNew < w->fPrevious) SEQ_fn_vSetInstanceTimeSkipping(sub, SEQ_k_TimeHigh);
    SetMappedTime(handle, w);
    return handle;
}

void SEQ_cl_AtomPlaySequence::OnEnter(void* pv, SEQ_st_EvalWorkspace* w) {
    static_cast<SEQ_st_PlaySequenceData*>(pv)->ulHandle = Start(w, false);
}

void SEQ_cl_AtomPlaySequence::OnInside(void* pv, SEQ_st_EvalWorkspace* w) {
    const uint32_t handle = static_cast<SEQ_st_PlaySequenceData*>(pv)->ulHandle;
    if (!IsZeroLength() && SEQ_g_poSequenceManager) SetMappedTime(handle, w);
}

void SEQ_cl_AtomPlaySequence::OnLeave(void* pv, SEQ_st_EvalWorkspace* w) {
    // A zero-length atom's sub-sequence plays on and is freed when it ends.
    if (IsZeroLength() || !SEQ_g_poSequenceManager) return;
    auto* data = static_cast<SEQ_st_PlaySequenceData*>(pv);
    // The last move comes before the stop. The new time lies outside the atom, so it is clamped to
    // the end the parent left by and the sub-sequence's remaining atoms get their events; stopping
    // first would lose them.
    SetMappedTime(data->ulHandle, w);
    SEQ_g_poSequenceManager->StopSequence(data->ulHandle);
    data->ulHandle = SEQ_k_NoHandle;
}

// The result of Start is dropped: a crossed interval is finished when it returns, and a
// zero-length atom's sub-sequence releases itself at its end.
void SEQ_cl_AtomPlaySequence::OnCross(void*, SEQ_st_EvalWorkspace* w) {
    if (!w->ucSkip) Start(w, true);
}

// ---- Flag ------------------------------------------------------------------------------------------

void SEQ_cl_AtomFlag::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    c->stBody.u32();
}

// The bit to raise belongs to the track, not the atom, and the track's kind is checked because the
// cast below relies on it. Bit numbers of 32 and above raise nothing.
void SEQ_cl_AtomFlag::SetFlag(SEQ_st_EvalWorkspace* w) {
    if (!w->poActorObject || !w->poTrack || w->poTrack->m_ucKind != SEQ_k_TrackFlag) return;
    const uint8_t bit = static_cast<const SEQ_cl_TrackFlag*>(w->poTrack)->m_ucFlagBit;
    if (bit < 32) SEQ_g_stServices.m_pfnRaiseFlag(w->poActorObject, bit);
}

// ---- Sound mix, animations, post-process --------------------------------------------------------

SEQ_cl_AtomSoundMix::~SEQ_cl_AtomSoundMix() {
    if (m_pstMix) SND_fn_vReleaseSoundMix(m_pstMix);
}

void SEQ_cl_AtomSoundMix::Relocate() {
    // The pointer is brought up to date first, because the mix itself is then followed through its
    // new address.
    if (!MEM_fn_bBeginRelocation(this)) return;
    MEM_fn_vRelocate(m_pstMix);
    SEQ_fn_vFollowSoundMix(m_pstMix);
}

// The atom stores the mix's two curves unsigned; the interface takes them as
// signed bytes.
void SEQ_cl_AtomSoundMix::OnEnter(void*, SEQ_st_EvalWorkspace*) {
    // The curves change sign from 128 up: a stored 200 is passed as -56. Fade time comes before
    // hold time in this call, the reverse of the order in which Load reads them.
    if (m_pstMix)
        SND_fn_vActivateSoundMix(m_pstMix, int8_t(m_ucMixA), m_fFadeTime, m_fHoldTime, int8_t(m_ucMixB), m_fThirdValue);
}

void SEQ_cl_AtomSoundMix::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    ByteReader& in = c->stBody;
    in.u32();
    m_ucMixA = in.u8();
    m_ucMixB = in.u8();
    // Hold time is stored ahead of fade time; swapping the two reads would exchange them without
    // any error.
    m_fHoldTime = in.f32();
    m_fFadeTime = in.f32();
    m_fThirdValue = in.f32();
    m_ulStored = in.u32();
    SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(&m_pstMix), 0, SEQ_k_SoundMixType);
}

SEQ_cl_AtomPlayAnim::~SEQ_cl_AtomPlayAnim() {
    if (m_pstAnimation) ACT_fn_vReleaseAnimation(m_pstAnimation);
}

void SEQ_cl_AtomPlayAnim::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    MEM_fn_vRelocate(m_pstAnimation);
    // The animation's own pointers are updated only when MEM_fn_bShouldFollow agrees, and through
    // the pointer already relocated above.
    if (MEM_fn_bShouldFollow(m_pstAnimation)) ACT_fn_vRelocateAnimation(m_pstAnimation);
}

void SEQ_cl_AtomPlayAnim::Prefetch() { seqPrefetch(m_pstAnimation); }

// Needs an actor with an animation component. The player belongs to the actor, not to this atom or
// instance, so sequences playing on one actor share the slot. A zero-length atom also chains the
// animation on that slot after starting it.
void SEQ_cl_AtomPlayAnim::OnEnter(void*, SEQ_st_EvalWorkspace* w) {
    ACT_st_SequencePlayer** slot = seqAnimPlayerSlot(w);
    if (!slot || !m_pstAnimation) return;
    ACT_fn_vPlaySequenceAnimation(slot, m_pstAnimation, w->poActorObject, m_fFadeTime);
    if (IsZeroLength()) ACT_fn_vChainSequenceAnimation(slot, m_pstAnimation, w->poActorObject);
}

void SEQ_cl_AtomPlayAnim::OnCross(void* pv, SEQ_st_EvalWorkspace* w) {
    // A crossed interval of some length has nothing left to play.
    if (!w->ucSkip && IsZeroLength()) OnEnter(pv, w);
}

void SEQ_cl_AtomPlayAnim::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    ByteReader& in = c->stBody;
    in.u32();
    SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(&m_pstAnimation), 1, ACT_k_AnimationType);
    m_ulStored = in.u32();
    m_fFadeTime = in.f32();
    m_fStored = in.f32();
}

void SEQ_cl_AtomStopAnim::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    c->stBody.u32();
    m_fBlendOutTime = c->stBody.f32();
}

// Fades out whatever the actor's sequence player is playing, even when another atom or another
// sequence started it. An actor may have the component but no player, hence the second test.
void SEQ_cl_AtomStopAnim::OnEnter(void*, SEQ_st_EvalWorkspace* w) {
    ACT_st_SequencePlayer** slot = seqAnimPlayerSlot(w);
    // The player leaves a blend already under way to 0 as it is.
    if (slot && *slot) ACT_fn_vFadeOutSequencePlayer(*slot, m_fBlendOutTime);
}

// Unlike a play-animation atom, a crossed stop acts whatever its length, since the animation has
// to be faded out even when one move passes over the whole atom.
void SEQ_cl_AtomStopAnim::OnCross(void* pv, SEQ_st_EvalWorkspace* w) {
    if (!w->ucSkip) OnEnter(pv, w);
}

// ---- PlayPostProcess -------------------------------------------------------------------------------

SEQ_cl_AtomPlayPostProcess::~SEQ_cl_AtomPlayPostProcess() {
    if (m_pstParams) GFX_fn_vReleasePostProcessParams(m_pstParams);
}

void SEQ_cl_AtomPlayPostProcess::Relocate() {
    if (MEM_fn_bBeginRelocation(this)) SEQ_fn_vRelocatePostProcessParamsRef(&m_pstParams);
}

void SEQ_cl_AtomPlayPostProcess::Prefetch() { seqPrefetch(m_pstParams); }

namespace {

// Asked for at each use rather than kept, and may be null; entering and leaving then have no
// effect.
GFX_st_PostProcessBlock* seqActivePostProcessBlock() {
    return SEQ_g_stServices.m_pfnGetActivePostProcessBlock();
}

// The block's entry of an atom is keyed by the playing instance (its
// handle) and the atom's index, so that overlapping atoms and several
// instances of one sequence keep entries of their own.
uint32_t seqPostProcessInstanceKey(const SEQ_st_EvalWorkspace* w) {
    return SEQ_g_poSequenceManager ? SEQ_g_poSequenceManager->GetHandle(w->pstInstance) : SEQ_k_NoHandle;
}

}  // namespace

// The entry is added before its transition starts. OnLeave finds it again by the same pair of
// instance key and atom index, so both hooks must build that pair alike.
void SEQ_cl_AtomPlayPostProcess::OnEnter(void*, SEQ_st_EvalWorkspace* w) {
    GFX_st_PostProcessBlock* block = seqActivePostProcessBlock();
    if (!block || !m_pstParams) return;
    GFX_fn_vAddPostProcessInstance(block, m_pstParams, seqPostProcessInstanceKey(w), m_ulAtomIndex);
    GFX_fn_vStartPostProcessTransition(block, m_pstParams, m_fFadeIn);
}

void SEQ_cl_AtomPlayPostProcess::OnLeave(void*, SEQ_st_EvalWorkspace* w) {
    GFX_st_PostProcessBlock* block = seqActivePostProcessBlock();
    if (block) GFX_fn_vStopPostProcessInstance(block, seqPostProcessInstanceKey(w), m_ulAtomIndex, m_fFadeOut);
}

void SEQ_cl_AtomPlayPostProcess::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    ByteReader& in = c->stBody;
    // Tells whether a fade-out time is stored further on. Without one, m_fFadeOut keeps its
    // earlier value; reading it regardless would take the bytes of the field that follows.
    const uint32_t hasFadeOut = in.u32();
    SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(&m_pstParams), 0, SEQ_k_PostProcessParamsType);
    m_fFadeIn = in.f32();
    if (hasFadeOut) m_fFadeOut = in.f32();
    m_ucStored = in.u8();
}

// ---- SoundEvent ------------------------------------------------------------------------------------

namespace {

bool seqHasSoundComponent(OBJ_cl_GameObject* poObject) {
    return poObject && OBJ_fn_pGetSoundComponent(poObject) != nullptr;
}

// Adds lDelta to the exclusive counter of an id on the object's sound
// component (never below 0; id 0 is never counted) and answers the counter.
uint32_t seqChangeExclusive(OBJ_cl_GameObject* poObject, uint16_t uwId, int32_t lDelta) {
    // A delta of 1 takes the counter once, -1 gives it back once, and 0 runs neither loop and just
    // reads it.
    SND_tdstObjectSoundComponent* pstComponent = OBJ_fn_pGetSoundComponent(poObject);
    for (int32_t i = 0; i < lDelta; ++i) OBJ_fn_vTakeExclusiveCounter(uwId, pstComponent);
    for (int32_t i = 0; i > lDelta; --i) OBJ_fn_vGiveExclusiveCounter(uwId, pstComponent);
    return OBJ_fn_ulGetExclusiveCounter(uwId, pstComponent);
}

// The parameter bytes of an event with sound data (the bank is ready, the
// index lies in its events and its record holds an event id): the record's
// default sound type (A) and default channel (B).
bool seqGetBankEvent(SND_tdstSoundBank* pstBank, uint32_t ulEvent, uint8_t* pucByteA, uint8_t* pucByteB) {
    // On false the two output bytes are left untouched, so callers set them to 0 beforehand.
    const int32_t* plId = SND_fn_ulGetBankEventData(pstBank, ulEvent);
    if (!plId || *plId == -1) return false;
    const SND_tdstEventRecord* pstRecord = SND_fn_pGetBankEvent(pstBank, ulEvent);
    *pucByteA = pstRecord->ucDefaultSoundType;
    *pucByteB = pstRecord->ucDefaultChannel;
    return true;
}

void seqStopEvent(int32_t lHandle, float fFade) { SND_fn_vStopPlayingRequest(SND_fn_poGetInterface(), lHandle, fFade, 0); }

}  // namespace

SEQ_cl_AtomSoundEvent::~SEQ_cl_AtomSoundEvent() {
    if (m_pstBank) SND_fn_vReleaseSoundBank(m_pstBank);
}

void SEQ_cl_AtomSoundEvent::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    MEM_fn_vRelocate(m_pstBank);
    // The atom keeps its bank loaded on its own: a bank no track or component
    // holds would otherwise keep stale pointers after the move.
    SEQ_fn_vFollowSoundBank(m_pstBank);
}

// The handle is set to -1 because 0 from the zeroed play data would pass for a playing event. A
// null object means that this atom holds no exclusive counter.
void SEQ_cl_AtomSoundEvent::InitPlayData(void* pv) {
    auto* data = static_cast<SEQ_st_SoundEventData*>(pv);
    data->lHandle = -1;
    data->uwExclusiveId = 0;
    data->poObject = nullptr;
}

void SEQ_cl_AtomSoundEvent::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    ByteReader& in = c->stBody;
    const uint32_t packed = in.u32();
    m_uwExclusiveId = uint16_t(packed >> 16);
    m_ulEventMode = (packed >> 8) & 0xFF;
    m_ucVolumeLine = (packed >> 1) & 1;
    m_ucStoredByte = packed & 1;
    m_ucEventIndex = uint8_t(in.u16());
    m_fValue = in.f32();
    m_ulSoundFlags = in.u32();
    SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(&m_pstBank), 0, SEQ_k_SoundBankType);
}

// Plays from the bank the track supplies, not from the atom's own, and returns the handle or -1.
// The track must be a sound track, which Start has checked. When GetBank reports a bank of the
// track's own, the exclusive test below is not reached.
int32_t SEQ_cl_AtomSoundEvent::PlayEvent(const SEQ_cl_Track* poTrack, OBJ_cl_GameObject* poObject) {
    const auto* track = static_cast<const SEQ_cl_TrackSound*>(poTrack);
    bool own = false;
    SND_tdstSoundBank* bank = track->GetBank(poObject, &own);
    uint8_t byteA = 0, byteB = 0;
    if (!bank || !seqGetBankEvent(bank, m_ucEventIndex, &byteA, &byteB)) return -1;
    if (own) {
        if (m_ucVolumeLine) return SND_fn_lPlaySoundEventAt(bank, poObject, m_ucEventIndex, 0, byteA, 0, 0.0f);
        return SND_fn_lPlaySoundEventOnObject(poObject, bank, m_ucEventIndex, byteA, false, 0, 0.0f);
    }
    // An exclusive event already playing on this object is not started again.
    if (m_ulEventMode == k_ModeExclusive && seqChangeExclusive(poObject, m_uwExclusiveId, 0) != 0) return -1;
    if (m_ucVolumeLine) {
        // The line slot is the component's bank slot, -1 (no bank) when the
        // track plays from a bank of its own.
        const int32_t slot = (track->m_ulSoundFlags & SEQ_cl_TrackSound::k_BankFromObject) ? int32_t(track->m_ulBankSlot) : -1;
        return SND_fn_lPlaySoundEvent(poObject, uint32_t(slot), m_ucEventIndex, 0, byteA, 0, 0.0f);
    }
    const int32_t* plId = SND_fn_ulGetBankEventData(bank, m_ucEventIndex);
    return plId ? SND_fn_lPlayEventOnObject(poObject, SND_fn_poGetInterface(), plId, byteA, byteB, 0, 0.0f) : -1;
}

// The playing half of message mode: Start just posts the atom, and a receiver can play it through
// here. The line slot wins over the atom's own bank and is used even when that bank does not know
// the event, with a sound type of 0.
int32_t SEQ_fn_lPlaySoundEventAtom(OBJ_cl_GameObject* poObject, SEQ_cl_Atom* poAtom) {
    if (!poObject || !poAtom || poAtom->m_ucKind != SEQ_k_AtomSoundEvent) return -1;
    const auto* a = static_cast<const SEQ_cl_AtomSoundEvent*>(poAtom);
    uint8_t byteA = 0, byteB = 0;
    const bool known = a->m_pstBank && seqGetBankEvent(a->m_pstBank, a->m_ucEventIndex, &byteA, &byteB);
    // A message-mode atom kept the line slot of the track that posted it.
    if (a->m_lLineSlot >= 0)
        return SND_fn_lPlaySoundEvent(poObject, uint32_t(a->m_lLineSlot), a->m_ucEventIndex, 0, byteA, 0, 0.0f);
    if (!known) return -1;
    return SND_fn_lPlaySoundEventOnObject(poObject, a->m_pstBank, a->m_ucEventIndex, byteA, false, 0, 0.0f);
}

// Starts the event or posts it, and on entering records what OnLeave and ReleasePlayData must
// undo. The track's kind is tested first because the casts here and in PlayEvent depend on it.
void SEQ_cl_AtomSoundEvent::Start(void* pv, SEQ_st_EvalWorkspace* w, bool bCross) {
    auto* data = static_cast<SEQ_st_SoundEventData*>(pv);
    if (!SND_fn_bIsExclusiveEnabled(m_uwExclusiveId)) return;
    if (!w->poTrack || w->poTrack->m_ucKind != SEQ_k_TrackSound || !w->poActorObject) return;
    const auto* track = static_cast<const SEQ_cl_TrackSound*>(w->poTrack);
    if (m_ulEventMode == k_ModeMessage) {
        // The slot is stored before the post, since a receiver may play the atom while the post is
        // still running. It is kept on the atom itself, so instances of one sequence share the
        // latest value.
        m_lLineSlot = (track->m_ulSoundFlags & SEQ_cl_TrackSound::k_BankFromObject) ? int32_t(track->m_ulBankSlot) : -1;
        seqPost(this, w, 0);
        return;
    }
    const int32_t handle = PlayEvent(track, w->poActorObject);
    data->lHandle = handle;
    // A crossed event plays through on its own: it is not the track's to stop.
    if (handle == -1 || bCross) return;
    // Object and id are recorded together with the taken counter, so it goes back to the same
    // object even if the actor has since been dropped from the instance.
    if (seqHasSoundComponent(w->poActorObject)) {
        seqChangeExclusive(w->poActorObject, m_uwExclusiveId, 1);
        data->poObject = w->poActorObject;
        data->uwExclusiveId = m_uwExclusiveId;
    }
    // The track keeps the handle as well, so that its release can stop an event whose atom was
    // never left.
    if (w->pucTrackPlayData) SEQ_fn_vKeepSoundHandle(w->pucTrackPlayData, handle);
}

void SEQ_cl_AtomSoundEvent::OnCross(void* pv, SEQ_st_EvalWorkspace* w) {
    if (!w->ucSkip) Start(pv, w, true);
}

void SEQ_cl_AtomSoundEvent::OnLeave(void* pv, SEQ_st_EvalWorkspace* w) {
    if (!w->poTrack || w->poTrack->m_ucKind != SEQ_k_TrackSound) return;
    auto* data = static_cast<SEQ_st_SoundEventData*>(pv);
    // Forgetting the handle is what lets the event outlast the track's release.
    if (w->pucTrackPlayData) SEQ_fn_vForgetSoundHandle(w->pucTrackPlayData, data->lHandle);
    // The event itself plays on; only the exclusive counter is given back.
    if (data->lHandle != -1 && data->poObject && seqHasSoundComponent(data->poObject)) {
        // The object is cleared along with the counter, so a later ReleasePlayData does not give
        // it back twice.
        seqChangeExclusive(data->poObject, data->uwExclusiveId, -1);
        data->poObject = nullptr;
    }
}

// Undoes what Start left behind when the instance goes while still inside the atom: it stops the
// event if asked to, and gives back a counter still held. After a normal OnLeave the object is
// null and the counter is left alone.
void SEQ_cl_AtomSoundEvent::ReleasePlayData(void* pv, bool bStop) {
    auto* data = static_cast<SEQ_st_SoundEventData*>(pv);
    if (bStop && data->lHandle != -1) {
        seqStopEvent(data->lHandle, 0.0f);
        data->lHandle = -1;
    }
    if (data->poObject && seqHasSoundComponent(data->poObject))
        seqChangeExclusive(data->poObject, data->uwExclusiveId, -1);
    data->poObject = nullptr;
}
