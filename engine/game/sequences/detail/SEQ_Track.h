#pragma once
// Tracks: the atoms of one actor, with a context for them. The Standard track
// adds nothing, the Flag track names the flag bit its Flag atoms raise, the
// Sound track names the sound bank its SoundEvent atoms play from.
#include <cstdint>

#include "engine/game/sequences/detail/SEQ_Atom.h"

constexpr uint32_t SEQ_k_TrackKindCount = 3;
constexpr uint8_t SEQ_k_TrackStandard = 0;
constexpr uint8_t SEQ_k_TrackFlag = 1;
constexpr uint8_t SEQ_k_TrackSound = 2;
constexpr uint32_t SEQ_k_TrackMuted = 0x1;
constexpr uint32_t SEQ_k_NoActorIndex = 0xFFFFFFFFu;

class SEQ_cl_Track : public SEQ_cl_HeapRecord {
public:
    // Deletes every atom and frees the array.
    virtual ~SEQ_cl_Track();
    virtual void Relocate();
    virtual void Load(SEQ_st_LoadContext* pstContext) = 0;
    virtual void InitPlayData(void*) {}
    virtual void RelocatePlayData(void*) {}
    virtual void ReleasePlayData(void*) {}

    // Reads the common header and the track's atoms, each made by the
    // factory of its kind byte; an unknown kind refuses the whole record.
    void ReadHeader(SEQ_st_LoadContext* pstContext);

    uint8_t m_ucKind = SEQ_k_TrackKindCount;
    uint32_t m_ulActorIndex = SEQ_k_NoActorIndex;
    uint32_t m_ulSecondWord = 0xFFFFFFFFu;
    uint32_t m_ulStored = 0;
    BAS_st_Array<SEQ_cl_Atom*> m_stAtoms{};   // owned, in file order
    uint32_t m_ulFlags = 0;
};

class SEQ_cl_TrackFactory {
public:
    virtual SEQ_cl_Track* Create() const = 0;
    virtual uint32_t GetObjectSize() const = 0;
    virtual uint32_t GetPlayDataSize() const = 0;

protected:
    ~SEQ_cl_TrackFactory() = default;
};

struct SEQ_st_TrackKind {
    const SEQ_cl_TrackFactory* pFactory;
    uint32_t ulObjectSize;
    uint32_t ulPlayDataSize;
};
extern SEQ_st_TrackKind SEQ_k_TrackKinds[SEQ_k_TrackKindCount];
void SEQ_fn_vRegisterTrackFactories();

class SEQ_cl_TrackStandard : public SEQ_cl_Track {
public:
    void Load(SEQ_st_LoadContext* pstContext) override;
};

class SEQ_cl_TrackFlag : public SEQ_cl_Track {
public:
    void Load(SEQ_st_LoadContext* pstContext) override;
    uint8_t m_ucFlagBit = 255;   // 255: none
};

// Play data of a Sound track: a pointer to the handles of the events its
// atoms started in this instance and that have not left their interval.
using SEQ_tdstSoundHandles = BAS_st_Array<int32_t>;
// Appends a handle to the list of the track play data (made on first use);
// removes one (first match, the last entry moves into its place).
void SEQ_fn_vKeepSoundHandle(void* pvTrackPlayData, int32_t lHandle);
void SEQ_fn_vForgetSoundHandle(void* pvTrackPlayData, int32_t lHandle);

class SEQ_cl_TrackSound : public SEQ_cl_Track {
public:
    ~SEQ_cl_TrackSound() override;
    void Relocate() override;
    void Load(SEQ_st_LoadContext* pstContext) override;
    void InitPlayData(void* pv) override;
    void RelocatePlayData(void* pv) override;
    // Stops, with a short fade, the events still in the list, then frees it.
    void ReleasePlayData(void* pv) override;

    // The bank events play from: the track's own (bOwn set), or the one of
    // the bank slot of the object's sound component; null when none.
    SND_tdstSoundBank* GetBank(OBJ_cl_GameObject* poObject, bool* pbOwn) const;

    static constexpr uint32_t k_BankFromObject = 0x1;
    static constexpr uint32_t k_BankSlots = 20;
    static constexpr float k_ReleaseFade = 0.2f;
    uint32_t m_ulSoundFlags = k_BankFromObject;
    uint32_t m_ulBankSlot = 0;
    SND_tdstSoundBank* m_pstBank = nullptr;   // with a reference
};
