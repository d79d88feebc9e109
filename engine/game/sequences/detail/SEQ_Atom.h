#pragma once
// Atoms: timed actions on a track. An atom covers [start, end] of normalised
// time and reacts through four hooks to the moves of an instance's time:
// entering the interval, staying inside, leaving it, or jumping over it.
// Atoms and tracks live on the engine heap.
#include <cstddef>
#include <cstdint>

#include "engine/game/sequences/detail/SEQ_Sequence.h"

struct SEQ_st_LoadContext;
struct SEQ_st_EvalWorkspace;
struct SEQ_st_Instance;
struct ACT_st_Animation;
struct SND_tdstSoundBank;
struct SND_tdstSoundMix;
struct GFX_st_PostProcessParams;

constexpr uint32_t SEQ_k_AtomKindCount = 8;
constexpr uint8_t SEQ_k_AtomAIMessage = 0;
constexpr uint8_t SEQ_k_AtomPlaySequence = 1;
constexpr uint8_t SEQ_k_AtomSoundEvent = 2;
constexpr uint8_t SEQ_k_AtomFlag = 3;
constexpr uint8_t SEQ_k_AtomSoundMix = 4;
constexpr uint8_t SEQ_k_AtomPlayAnim = 5;
constexpr uint8_t SEQ_k_AtomStopAnim = 6;
constexpr uint8_t SEQ_k_AtomPlayPostProcess = 7;

// Records of the sequence module are engine-heap blocks.
class SEQ_cl_HeapRecord {
public:
    static void* operator new(size_t ulSize);
    static void operator delete(void* pv);
};

class SEQ_cl_Atom : public SEQ_cl_HeapRecord {
public:
    virtual ~SEQ_cl_Atom() = default;
    virtual void Relocate();
    virtual void Prefetch() {}
    virtual void InitPlayData(void*) {}
    virtual void ReleasePlayData(void*) {}
    virtual void OnEnter(void*, SEQ_st_EvalWorkspace*) {}
    virtual void OnInside(void*, SEQ_st_EvalWorkspace*) {}
    virtual void OnLeave(void*, SEQ_st_EvalWorkspace*) {}
    virtual void OnCross(void*, SEQ_st_EvalWorkspace*) {}
    // Reads the atom's record (header, per-kind word and fields).
    virtual void Load(SEQ_st_LoadContext* pstContext) = 0;

    void ReadHeader(SEQ_st_LoadContext* pstContext);
    bool IsZeroLength() const { return m_fEnd - m_fStart == 0.0f; }

    uint8_t m_ucKind = SEQ_k_AtomKindCount;
    uint16_t m_uwEventMask = 0xFFFF;   // bit (mode x 4 + event)
    uint32_t m_ulTrackIndex = 0;
    uint32_t m_ulAtomIndex = 0;
    float m_fStart = 0.0f;
    float m_fEnd = 0.0f;
};

class SEQ_cl_AtomFactory {
public:
    virtual SEQ_cl_Atom* Create() const = 0;
    virtual uint32_t GetObjectSize() const = 0;
    virtual uint32_t GetPlayDataSize() const = 0;

protected:
    ~SEQ_cl_AtomFactory() = default;
};

struct SEQ_st_AtomKind {
    const SEQ_cl_AtomFactory* pFactory;   // null until the module starts
    uint32_t ulObjectSize;
    uint32_t ulPlayDataSize;
};
extern SEQ_st_AtomKind SEQ_k_AtomKinds[SEQ_k_AtomKindCount];
// Fills the atom kind table from the eight factories.
void SEQ_fn_vRegisterAtomFactories();

// ---- The kinds ---------------------------------------------------------------------------------

class SEQ_cl_AtomAIMessage : public SEQ_cl_Atom {
public:
    ~SEQ_cl_AtomAIMessage() override;
    void Relocate() override;
    void Prefetch() override;
    void OnEnter(void*, SEQ_st_EvalWorkspace* w) override { SendPhase(w, 0); }
    void OnLeave(void*, SEQ_st_EvalWorkspace* w) override { SendPhase(w, 1); }
    void OnCross(void*, SEQ_st_EvalWorkspace* w) override;
    void OnInside(void*, SEQ_st_EvalWorkspace* w) override { SendPhase(w, 3); }
    void Load(SEQ_st_LoadContext* pstContext) override;
    void SendPhase(SEQ_st_EvalWorkspace* pstWorkspace, uint8_t ucPhase);

    uint32_t m_ulValueA = 0xFFFFFFFFu;
    uint32_t m_ulValueB = 0;
    OBJ_cl_GameObject* m_poMessageObject = nullptr;   // with a reference
};

struct SEQ_st_PlaySequenceData {
    uint32_t ulHandle;
    uint32_t ulSpare;   // keeps the play-data block 8-byte aligned
};

class SEQ_cl_AtomPlaySequence : public SEQ_cl_Atom {
public:
    ~SEQ_cl_AtomPlaySequence() override;
    void Relocate() override;
    void Prefetch() override;
    void InitPlayData(void* pv) override;
    void ReleasePlayData(void* pv) override;
    void OnEnter(void* pv, SEQ_st_EvalWorkspace* w) override;
    void OnInside(void* pv, SEQ_st_EvalWorkspace* w) override;
    void OnLeave(void* pv, SEQ_st_EvalWorkspace* w) override;
    void OnCross(void* pv, SEQ_st_EvalWorkspace* w) override;
    void Load(SEQ_st_LoadContext* pstContext) override;

    static constexpr uint32_t k_ScaleZeroLength = 0x1;
    static constexpr uint32_t k_Reversed = 0x4;
    SEQ_st_Sequence* m_pstSequence = nullptr;   // with a reference
    uint32_t m_ulPlayFlags = 0;

private:
    // Starts the sub-sequence on the actor; its handle, or no handle.
    uint32_t Start(SEQ_st_EvalWorkspace* w, bool bCross);
    void SetMappedTime(uint32_t ulHandle, SEQ_st_EvalWorkspace* w);
};

class SEQ_cl_AtomFlag : public SEQ_cl_Atom {
public:
    void OnEnter(void*, SEQ_st_EvalWorkspace* w) override { SetFlag(w); }
    void OnInside(void*, SEQ_st_EvalWorkspace* w) override { SetFlag(w); }
    void Load(SEQ_st_LoadContext* pstContext) override;
    void SetFlag(SEQ_st_EvalWorkspace* pstWorkspace);
};

// Record types of the sound and graphics layers that atoms and tracks hold
// by key (those layers sit above this module).
constexpr uint16_t SEQ_k_SoundBankType = 19915;
constexpr uint16_t SEQ_k_SoundMixType = 19896;
constexpr uint16_t SEQ_k_PostProcessParamsType = 16880;

class SEQ_cl_AtomSoundMix : public SEQ_cl_Atom {
public:
    ~SEQ_cl_AtomSoundMix() override;
    void Relocate() override;
    void OnEnter(void*, SEQ_st_EvalWorkspace* w) override;
    void Load(SEQ_st_LoadContext* pstContext) override;

    uint8_t m_ucMixA = 0;
    uint8_t m_ucMixB = 0;
    float m_fFadeTime = -1.0f;
    float m_fThirdValue = -1.0f;
    float m_fHoldTime = -1.0f;
    uint32_t m_ulStored = 0;
    SND_tdstSoundMix* m_pstMix = nullptr;   // with a reference
};

class SEQ_cl_AtomPlayAnim : public SEQ_cl_Atom {
public:
    ~SEQ_cl_AtomPlayAnim() override;
    void Relocate() override;
    void Prefetch() override;
    // A new layer of the actor's sequence animation player, fading in; a
    // zero-length atom also makes it follow the player's newest layer.
    void OnEnter(void*, SEQ_st_EvalWorkspace* w) override;
    void OnCross(void*, SEQ_st_EvalWorkspace* w) override;
    void Load(SEQ_st_LoadContext* pstContext) override;

    ACT_st_Animation* m_pstAnimation = nullptr;   // with a reference
    uint32_t m_ulStored = 0;
    float m_fFadeTime = 0.0f;
    float m_fStored = 1.0f;
};

// Fades the actor's sequence animation player out over the blend-out time.
class SEQ_cl_AtomStopAnim : public SEQ_cl_Atom {
public:
    void OnEnter(void*, SEQ_st_EvalWorkspace* w) override;
    void OnCross(void*, SEQ_st_EvalWorkspace* w) override;
    void Load(SEQ_st_LoadContext* pstContext) override;
    float m_fBlendOutTime = 0.0f;
};

class SEQ_cl_AtomPlayPostProcess : public SEQ_cl_Atom {
public:
    ~SEQ_cl_AtomPlayPostProcess() override;
    void Relocate() override;
    void Prefetch() override;
    void OnEnter(void*, SEQ_st_EvalWorkspace* w) override;
    void OnLeave(void*, SEQ_st_EvalWorkspace* w) override;
    void Load(SEQ_st_LoadContext* pstContext) override;
    virtual bool IsPostProcess() const { return false; }

    GFX_st_PostProcessParams* m_pstParams = nullptr;   // with a reference
    float m_fFadeIn = 0.3f;
    float m_fFadeOut = 0.3f;
    uint8_t m_ucStored = 255;
};

// Plays a sound-event atom's event on the object, away from its track (the
// AI was not there to take the event): on the line slot a message-mode atom
// kept, else from the atom's bank. The handle, or -1.
int32_t SEQ_fn_lPlaySoundEventAtom(OBJ_cl_GameObject* poObject, SEQ_cl_Atom* poAtom);

// What a SoundEvent atom keeps per instance.
struct SEQ_st_SoundEventData {
    int32_t lHandle;                  // -1 none
    uint16_t uwExclusiveId;
    OBJ_cl_GameObject* poObject;      // holds the exclusive counter taken, null when none
};

// Plays an event of its Sound track's bank on the actor object; works only on
// a Sound track.
class SEQ_cl_AtomSoundEvent : public SEQ_cl_Atom {
public:
    ~SEQ_cl_AtomSoundEvent() override;
    void Relocate() override;
    void InitPlayData(void* pv) override;
    void ReleasePlayData(void* pv) override { ReleasePlayData(pv, m_ulSoundFlags & k_StopOnRelease); }
    void OnEnter(void* pv, SEQ_st_EvalWorkspace* w) override { Start(pv, w, false); }
    void OnLeave(void* pv, SEQ_st_EvalWorkspace* w) override;
    void OnCross(void* pv, SEQ_st_EvalWorkspace* w) override;
    void Load(SEQ_st_LoadContext* pstContext) override;

    void Start(void* pv, SEQ_st_EvalWorkspace* w, bool bCross);
    // The event's handle, or -1 when nothing plays.
    int32_t PlayEvent(const SEQ_cl_Track* poTrack, OBJ_cl_GameObject* poObject);
    void ReleasePlayData(void* pv, bool bStop);

    static constexpr uint32_t k_StopOnRelease = 0x1;
    static constexpr uint32_t k_ModePlain = 0, k_ModeExclusive = 1, k_ModeMessage = 2;
    float m_fValue = 0.0f;
    uint32_t m_ulSoundFlags = 0;   // bit 0: stop the event when the play data is released
    SND_tdstSoundBank* m_pstBank = nullptr;   // with a reference, kept loaded for the atom's life
    uint32_t m_ulEventMode = k_ModePlain;
    int32_t m_lLineSlot = -1;      // set when a message-mode atom posts its message
    uint16_t m_uwExclusiveId = 0;
    uint8_t m_ucStoredByte = 0;
    uint8_t m_ucEventIndex = 0;
    uint8_t m_ucVolumeLine = 0;
};
