/*
 * Builds the track kinds, reads them from a record and manages what the Sound track keeps while
 * playing. Registration fills a table of factories, which the loader uses to create a track from
 * its kind byte before calling its Load. Each Load reads the common header with its atoms first,
 * then the fields of its kind. A Sound track's play data is one pointer to an array of sound
 * handles, shared by the functions that keep, forget, relocate and release them.
 */
#include "engine/game/sequences/detail/SEQ_Track.h"

#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/SND_Services.h"
#include "engine/audio/gamesound/SND.h"
#include "engine/foundation/records/object/OBJ_Records.h"
#include "engine/game/sequences/detail/SEQ_Load.h"
#include "engine/game/sequences/detail/SEQ_Services.h"

// Static storage starts zeroed, so a kind has a null factory until registration, and a record that
// uses it is refused.
SEQ_st_TrackKind SEQ_k_TrackKinds[SEQ_k_TrackKindCount];

namespace {

// The object sizes are fixed numbers, not sizeof, so changing a track class does not change them.
// They feed the sums in SEQ_fn_vComputeSizes.
template <class Track, uint8_t Kind, uint32_t ObjectSize, uint32_t PlayDataSize>
class SeqTrackFactory final : public SEQ_cl_TrackFactory {
public:
    constexpr SeqTrackFactory() = default;
    SEQ_cl_Track* Create() const override {
        Track* track = new Track();
        track->m_ucKind = Kind;
        return track;
    }
    uint32_t GetObjectSize() const override { return ObjectSize; }
    uint32_t GetPlayDataSize() const override { return PlayDataSize; }
};

// The Sound track's play data is the pointer to its handle array.
constinit const SeqTrackFactory<SEQ_cl_TrackStandard, SEQ_k_TrackStandard, 32, 0> seqStandardTrackFactory;
constinit const SeqTrackFactory<SEQ_cl_TrackFlag, SEQ_k_TrackFlag, 36, 0> seqFlagTrackFactory;
constinit const SeqTrackFactory<SEQ_cl_TrackSound, SEQ_k_TrackSound, 44, sizeof(void*)> seqSoundTrackFactory;

void seqRegisterTrack(uint8_t ucKind, const SEQ_cl_TrackFactory* pFactory) {
    SEQ_k_TrackKinds[ucKind] = {pFactory, pFactory->GetObjectSize(), pFactory->GetPlayDataSize()};
}

}  // namespace

void SEQ_fn_vRegisterTrackFactories() {
    seqRegisterTrack(SEQ_k_TrackStandard, &seqStandardTrackFactory);
    seqRegisterTrack(SEQ_k_TrackFlag, &seqFlagTrackFactory);
    seqRegisterTrack(SEQ_k_TrackSound, &seqSoundTrackFactory);
}

SEQ_cl_Track::~SEQ_cl_Track() {
    for (uint32_t i = 0; i < m_stAtoms.m_ulCount; ++i) delete *BAS_fn_pGetElement(&m_stAtoms, i);
    BAS_fn_vFreeArray(&m_stAtoms);
}

void SEQ_cl_Track::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    BAS_fn_vRelocateArray(&m_stAtoms);
    for (uint32_t i = 0; i < m_stAtoms.m_ulCount; ++i) (*BAS_fn_pGetElement(&m_stAtoms, i))->Relocate();
}

// The smallest header is 22 bytes: the kind byte, 4 skipped bytes and three words make 17, then an
// empty string takes 1 and the flags 4. The loader's check on the track count relies on this.
void SEQ_cl_Track::ReadHeader(SEQ_st_LoadContext* c) {
    ByteReader& in = c->stBody;
    m_ucKind = in.u8();
    in.skip(4);
    m_ulSecondWord = in.u32();
    m_ulStored = in.u32();
    const uint32_t atoms = in.u32();
    // Every atom takes at least its 20 header bytes.
    if (!in.has(size_t{atoms} * 20)) SEQ_fn_vRefuse(c, "a track announces more atoms than the body holds");
    if (SEQ_fn_bReadOk(c)) BAS_fn_vSetCapacity(&m_stAtoms, atoms);
    for (uint32_t i = 0; i < atoms && SEQ_fn_bReadOk(c); ++i) {
        if (!in.has(1)) {
            in.fail();
            break;
        }
        const uint8_t kind = in.cursor()[0];
        // The format gives no size for an unknown kind: nothing after it can
        // be read.
        if (kind >= SEQ_k_AtomKindCount || !SEQ_k_AtomKinds[kind].pFactory) {
            SEQ_fn_vRefuse(c, "an atom kind byte is outside the atom kinds");
            break;
        }
        SEQ_cl_Atom* atom = SEQ_k_AtomKinds[kind].pFactory->Create();
        if (!atom) continue;
        atom->Load(c);
        // An atom whose Load failed is kept as well, so that the track's destructor frees it.
        BAS_fn_ulPushValue(&m_stAtoms, &atom);
    }
    in.cstr();
    m_ulFlags = in.u32();
}

void SEQ_cl_TrackStandard::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    c->stBody.u32();
}

void SEQ_cl_TrackFlag::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    c->stBody.u32();
    m_ucFlagBit = c->stBody.u8();
}

SEQ_cl_TrackSound::~SEQ_cl_TrackSound() {
    if (m_pstBank) SND_fn_vReleaseSoundBank(m_pstBank);
}

// Repeats the atom walk of the base class and does not call it, since the base makes its own
// MEM_fn_bBeginRelocation test on this object. The bank pointer is corrected before it is
// followed.
void SEQ_cl_TrackSound::Relocate() {
    if (!MEM_fn_bBeginRelocation(this)) return;
    MEM_fn_vRelocate(m_pstBank);
    SEQ_fn_vFollowSoundBank(m_pstBank);
    BAS_fn_vRelocateArray(&m_stAtoms);
    for (uint32_t i = 0; i < m_stAtoms.m_ulCount; ++i) (*BAS_fn_pGetElement(&m_stAtoms, i))->Relocate();
}

void SEQ_cl_TrackSound::Load(SEQ_st_LoadContext* c) {
    ReadHeader(c);
    m_ulSoundFlags = c->stBody.u32();
    if (m_ulSoundFlags & k_BankFromObject)
        m_ulBankSlot = c->stBody.u32();
    else
        SEQ_fn_vTakeKey(c, reinterpret_cast<void**>(&m_pstBank), 0, SEQ_k_SoundBankType);
}

// The array is made when the first event is kept, so that a track whose
// events never play costs nothing.
void SEQ_cl_TrackSound::InitPlayData(void* pv) { *static_cast<SEQ_tdstSoundHandles**>(pv) = nullptr; }

// The pointer in the play data is corrected first, because the array header it leads to is read
// next.
void SEQ_cl_TrackSound::RelocatePlayData(void* pv) {
    auto** field = static_cast<SEQ_tdstSoundHandles**>(pv);
    MEM_fn_vRelocate(*field);
    if (*field) BAS_fn_vRelocateArray(*field);
}

// Stops the sounds still listed, then frees the array's storage before the array itself. The field
// ends up null, so a second release does nothing.
void SEQ_cl_TrackSound::ReleasePlayData(void* pv) {
    auto** field = static_cast<SEQ_tdstSoundHandles**>(pv);
    SEQ_tdstSoundHandles* handles = *field;
    if (!handles) return;
    for (uint32_t i = 0; i < handles->m_ulCount; ++i) {
        const int32_t handle = *BAS_fn_pGetElement(handles, i);
        if (handle != -1) SND_fn_vStopPlayingRequest(nullptr, handle, k_ReleaseFade, 0);   // null: the game's interface
    }
    BAS_fn_vFreeArray(handles);
    MEM_fn_vFree(handles);
    *field = nullptr;
}

void SEQ_fn_vKeepSoundHandle(void* pvTrackPlayData, int32_t lHandle) {
    auto** field = static_cast<SEQ_tdstSoundHandles**>(pvTrackPlayData);
    if (!*field) {
        *field = static_cast<SEQ_tdstSoundHandles*>(MEM_fn_pvAlloc(sizeof(SEQ_tdstSoundHandles)));
        // The allocated block must be made a valid empty array before the push below.
        BAS_fn_vInitArray(*field);
    }
    BAS_fn_ulPushValue(*field, &lHandle);
}

void SEQ_fn_vForgetSoundHandle(void* pvTrackPlayData, int32_t lHandle) {
    SEQ_tdstSoundHandles* handles = *static_cast<SEQ_tdstSoundHandles**>(pvTrackPlayData);
    // Swap removal does not keep the order of the handles, and a track that never kept one has no
    // array to search.
    if (handles) BAS_fn_ulFindAndSwapRemove(handles, &lHandle);
}

// The flag is set before any exit, so it also tells the caller whose bank is meant when null is
// returned. A bank from the object needs an object with a sound component and a slot below
// k_BankSlots.
SND_tdstSoundBank* SEQ_cl_TrackSound::GetBank(OBJ_cl_GameObject* poObject, bool* pbOwn) const {
    *pbOwn = !(m_ulSoundFlags & k_BankFromObject);
    if (*pbOwn) return m_pstBank;
    if (!poObject || m_ulBankSlot >= k_BankSlots || !OBJ_fn_pGetSoundComponent(poObject)) return nullptr;
    return SND_fn_pGetObjectBank(poObject, m_ulBankSlot);
}
