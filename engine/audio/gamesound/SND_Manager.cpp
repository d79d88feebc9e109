/*
 * Keeps one shared block of volume lines, sound types, channels and distances, and turns it into
 * the sound engine's own lines and object types. A record is read into a scratch block and reaches
 * the shared one only once it has been accepted whole, after which the unused entries get filler
 * values. Registration then needs both the block and the interface, and creates the lines before
 * the types that play through them. The level tables give each type its base level, which the
 * mixes later offset. The line effect comes last: its chain must exist before it can be attached
 * to a type or have its parameter set.
 */
#include "engine/audio/gamesound/detail/SND_Manager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/audio/gamesound/detail/SND_Callbacks.h"
#include "engine/audio/gamesound/detail/SND_Controls.h"
#include "engine/audio/gamesound/detail/SND_Effect.h"
#include "engine/audio/gamesound/detail/SND_Interface.h"
#include "engine/audio/gamesound/detail/SND_Mix.h"
#include "engine/audio/gamesound/detail/SND_Volumetric.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"
#include "sound/core/SNDcore.h"
#include "sound/events/SND_Engine.h"
#include "sound/include/SNDinclude.h"
#include "sound/system/SNDsystem.h"
#include "sound/spatial/VPSP.h"

// The block is owned here: the create and load functions allocate it when there is none, and only
// SND_fn_vDestroySoundManagerData frees it. Most functions below do nothing while it is null.
SND_tdstSoundManagerData* SND_g_pstSoundManagerData = nullptr;

namespace {

// A text of the record into a field; a longer one is cut (with a message)
// and the whole text consumed, so the stream stays in step.
void MgrText(ByteReader& data, char* out, size_t cap, const char* what) {
    // A failed read leaves the field as it was, which in the scratch block means its default text.
    const std::string text = data.cstr();
    if (!data.ok()) return;
    if (text.size() >= cap)
        DBG_fn_vError("sound manager data: %s of %zu characters is cut to %zu\n", what, text.size(), cap - 1);
    // One byte is kept for the terminator: with a field of 32 bytes, a text of 40 characters keeps
    // its first 31, and one of 31 fits whole.
    const size_t n = text.size() < cap ? text.size() : cap - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

SND_tdstSoundManagerData* MgrAllocBlock() {
    auto* d = static_cast<SND_tdstSoundManagerData*>(MEM_fn_pvAlloc(sizeof(SND_tdstSoundManagerData)));
    // Cleared before the defaults go in, because SND_fn_vInitSoundManagerData keeps the low four
    // bits of ucFormat and would otherwise carry over whatever the fresh memory held.
    std::memset(d, 0, sizeof(*d));
    SND_fn_vInitSoundManagerData(d);
    return d;
}

// Lines, types and channels past the record's counts get their filler
// values; the level tables are set and the types point at their lines.
void MgrFill(SND_tdstSoundManagerData* d, uint32_t lines, uint32_t types, uint32_t channels) {
    // The id of -1 marks a line without an engine line behind it; registration replaces it with
    // the line's index once the engine has made one.
    for (uint32_t i = lines; i < SND_k_VolumeLines; ++i) {
        SND_tdstVolumeLine& l = d->astVolumeLines[i];
        l.lId = -1;
        l.fLevel = 0.0f;
        std::snprintf(l.szName, sizeof(l.szName), "VolumeLine_%u", i);
    }
    // Clearing the whole entry also gives a filler type line index 0 and zero words, so it points
    // at the first volume line and is picked by the line effect loops, which look for a zero word.
    for (uint32_t i = types; i < SND_k_SoundTypes; ++i) {
        SND_tdstSoundType& t = d->astSoundTypes[i];
        std::memset(&t, 0, sizeof(t));
        t.lSoundObjectType = -1;
        t.lSpatialType = -1;
        std::strcpy(t.szName, "NotUsed");
    }
    for (uint32_t i = channels; i < SND_k_Channels; ++i) {
        SND_tdstChannel& c = d->astChannels[i];
        std::memset(&c, 0, sizeof(c));
        std::snprintf(c.szName, sizeof(c.szName), "Channel_%u", i);
        c.ucMaxPlaying = 3;
    }
    // The counts become the full capacity, not the record's numbers, so later loops over them take
    // in the filler entries too. A record with 4 types still has every type slot registered.
    d->ucVolumeLineCount = SND_k_VolumeLines;
    d->ucSoundTypeCount = SND_k_SoundTypes;
    d->ucChannelCount = SND_k_Channels;
    // Type 0 gets this level whatever the record said. It is set before the loop below so that the
    // first level table picks it up.
    d->astSoundTypes[0].fLevel = -6.0f;
    for (uint32_t i = 0; i < SND_k_SoundTypes; ++i) {
        SND_tdstSoundType& t = d->astSoundTypes[i];
        // The index needs no check here: the reader has refused record types with an index out of
        // range, and filler types hold 0.
        t.pstLine = &d->astVolumeLines[t.ucLineIndex];
        t.ucEffectAttached = 0;
        // The first table holds the type's own level; the other two are offsets that
        // SND_fn_vComputeVolumeLineLevels adds while ducking or the talk mix is on. Keeping the
        // base apart lets fLevel be worked out afresh each time without drifting.
        d->afLevelTable1[i] = t.fLevel;
        d->afLevelTable2[i] = i == 5 ? -3.0f : 0.0f;
        d->afLevelTable3[i] = i == SND_k_TalkSoundType ? 0.0f : -2.0f;
    }
    d->ucLoaded = 1;
}

}  // namespace

void SND_fn_vInitSoundManagerData(SND_tdstSoundManagerData* d) {
    if (!d) return;
    // Saved across the clearing, as its low four bits survive a reset while bit 4 is always set:
    // 0x2B becomes 0x1B.
    const uint8_t format = d->ucFormat;
    // This also zeroes the counts and the loaded mark, so until a record is accepted the loops
    // over types, lines and channels find nothing to do.
    std::memset(d, 0, sizeof(*d));
    std::strcpy(d->astVolumeLines[0].szName, "Default Volume Line");
    d->ucFormat = static_cast<uint8_t>((format & 0x0F) | 0x10);
    for (uint32_t i = 0; i < SND_k_Categories; ++i)
        std::snprintf(d->aszCategories[i], sizeof(d->aszCategories[i]), "CATEGORY %02u", i);
    d->fNearDistance = 6.0f;
    d->fFarDistance = 20.0f;
    for (SND_tdstEnvironmentSlot& e : d->astEnvironments) std::strcpy(e.szName, "Unused");
}

void SND_fn_vCreateSoundManagerData() {
    // An existing block is reset in place, so addresses already taken of it stay good.
    if (!SND_g_pstSoundManagerData) SND_g_pstSoundManagerData = MgrAllocBlock();
    else SND_fn_vInitSoundManagerData(SND_g_pstSoundManagerData);
}

void SND_fn_vDestroySoundManagerData() {
    if (SND_g_pstSoundManagerData) MEM_fn_vFree(SND_g_pstSoundManagerData);
    SND_g_pstSoundManagerData = nullptr;
}

// Returns true only when the whole record was taken. On false the block holds plain defaults, with
// zero counts and ucLoaded at 0.
bool SND_fn_bReadSoundManagerData(SND_tdstSoundManagerData* block, ByteReader& data) {
    SND_fn_vInitSoundManagerData(block);
    // Read into a scratch block: a refused record leaves the defaults.
    SND_tdstSoundManagerData* d = MgrAllocBlock();
    // The header gives the type count before the line count, yet the line entries come before the
    // type entries in the body. The four reads must keep this order.
    const uint8_t F = data.u8();
    const uint8_t ST = data.u8();
    const uint8_t VL = data.u8();
    const uint8_t CH = data.u8();
    bool valid = data.ok();
    // The counts are checked before a single entry is read, because they bound the loops that
    // write into the fixed arrays.
    if (valid && (VL > SND_k_VolumeLines || ST > SND_k_SoundTypes || CH > SND_k_Channels)) {
        DBG_fn_vError("sound manager data: %u volume lines, %u sound types and %u channels; at most %u, %u and %u "
                      "fit: the record is refused\n",
                      VL, ST, CH, SND_k_VolumeLines, SND_k_SoundTypes, SND_k_Channels);
        valid = false;
    }
    if (valid) {
        d->ucFormat = F;
        for (uint32_t i = 0; i < VL; ++i) {
            SND_tdstVolumeLine& l = d->astVolumeLines[i];
            MgrText(data, l.szName, sizeof(l.szName), "a volume line name");
            l.fLevel = data.f32();
            l.lId = data.i32();
        }
        for (uint32_t i = 0; i < ST && valid; ++i) {
            SND_tdstSoundType& t = d->astSoundTypes[i];
            MgrText(data, t.szName, sizeof(t.szName), "a sound type name");
            t.fLevel = data.f32();
            t.ucLineIndex = data.u8();
            t.lSoundObjectType = data.i32();
            // The record carries no spatial type; the real one is given when the types are
            // registered with the engine.
            t.lSpatialType = -1;
            t.ucNoObject = data.u8();
            // These two bytes are in the stream only when their format bit is set. Reading one
            // without its bit would shift everything after it; when it is absent the field stays
            // 0.
            if (F & SND_k_ManagerF_TypeRollOff) t.ucRollOff = data.u8();
            if (F & SND_k_ManagerF_TypeByte3) t.ucByte3 = data.u8();
            // The limit is the capacity, not the record's own line count: with 3 lines in the
            // record, index 5 is accepted if it fits the array and names a filler line.
            if (data.ok() && t.ucLineIndex >= SND_k_VolumeLines) {
                DBG_fn_vError("sound manager data: sound type %u names volume line %u of %u: the record is refused\n",
                              i, t.ucLineIndex, SND_k_VolumeLines);
                valid = false;
            }
        }
    }
    if (valid) {
        // Channel 0 has no entry in the record, as it stands for no channel. A count of 4 is
        // therefore followed by three entries, for channels 1 to 3.
        for (uint32_t i = 1; i < CH; ++i) {
            SND_tdstChannel& c = d->astChannels[i];
            MgrText(data, c.szName, sizeof(c.szName), "a channel name");
            c.ucMaxPlaying = data.u8();
            c.ucByte2 = data.u8();
            c.ucByte4 = data.u8();
        }
        if (F & SND_k_ManagerF_RollOff)
            for (float& f : d->afRollOff) f = data.f32();
        if (F & SND_k_ManagerF_Titles) {
            MgrText(data, d->szTitle1, sizeof(d->szTitle1), "title 1");
            MgrText(data, d->szTitle2, sizeof(d->szTitle2), "title 2");
        }
        if (F & SND_k_ManagerF_Distances) {
            d->fNearDistance = data.f32();
            d->fFarDistance = data.f32();
            for (char* name : d->aszCategories) MgrText(data, name, SND_k_NameChars, "a category name");
            // These options decide whether the next two sections are present. They are read only
            // with the distances section; without it they stay 0 and both sections are skipped.
            d->ulOptions = data.u32();
        }
        if (d->ulOptions & SND_k_ManagerG_TypeWords)
            for (uint32_t i = 0; i < ST; ++i)
                for (uint32_t& w : d->astSoundTypes[i].aulWords) w = data.u32();
        if (d->ulOptions & SND_k_ManagerG_Environments)
            for (SND_tdstEnvironmentSlot& e : d->astEnvironments) {
                e.ulEffectId = data.u32();
                e.ulPriority = data.u32();
                MgrText(data, e.szName, sizeof(e.szName), "an environment name");
            }
        // Checked before anything is copied out, so a record that ends inside one of the sections
        // above leaves no half-read values in the caller's block.
        if (!data.ok()) {
            DBG_fn_vError("sound manager data: the record is cut short\n");
            valid = false;
        }
    }
    if (valid) {
        // A channel count of 0 is raised to 1 so that the filler loop leaves channel 0 alone.
        MgrFill(d, VL, ST, CH > 0 ? CH : 1);
        std::memcpy(block, d, sizeof(*block));
        // The copied pointers still lead into the scratch block, which is freed just below, so
        // each is rebuilt to point into the destination.
        for (SND_tdstSoundType& t : block->astSoundTypes) t.pstLine = &block->astVolumeLines[t.ucLineIndex];
    }
    MEM_fn_vFree(d);
    return valid;
}

// Returns the one shared block whether or not the record could be opened or was accepted; a
// refused or empty record simply leaves it with the defaults. Loading again resets the same block
// rather than making a second.
void* SND_fn_pLoadSoundManagerData(int32_t lEntry, const LOA_st_LoadContext&) {
    if (!SND_g_pstSoundManagerData) SND_g_pstSoundManagerData = MgrAllocBlock();
    SND_tdstSoundManagerData* block = SND_g_pstSoundManagerData;
    SND_fn_vInitSoundManagerData(block);
    LOA_cl_Record record = LOA_fn_oOpenRecord(lEntry, SND_k_TypeSoundManager, "sound manager data");
    if (!record.ok()) return block;
    if (record.data().remaining() > 0) SND_fn_bReadSoundManagerData(block, record.data());
    return block;
}

// Works out each type's fLevel from the tables and the two interface switches. A type 5 that is
// not the talk type, with a base of -4, goes to -7 while ducking and to -9 with the talk mix
// active as well. Only the block changes here: the engine hears the new levels when a mix is next
// applied.
void SND_fn_vComputeVolumeLineLevels() {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d) return;
    const SND_cl_VeskInterface* in = SND_fn_poGetInterface();
    const bool duck = in && in->m_ucDuckSwitch;
    const bool talk = in && in->m_ucTalkMixActive;
    for (uint32_t i = 0; i < SND_k_SoundTypes; ++i) {
        float level = d->afLevelTable1[i];
        if (duck) level += d->afLevelTable2[i];
        if (talk) level += d->afLevelTable3[i];
        d->astSoundTypes[i].fLevel = level;
    }
}

void SND_fn_vSetNearDistance(float f) {
    if (SND_g_pstSoundManagerData && f >= 0.0f) SND_g_pstSoundManagerData->fNearDistance = f;
}

// A distance below the near one is ignored, so to go from 6 and 20 down to 2 and 4 the near
// distance must be set first; 4 would be refused while near is still 6.
void SND_fn_vSetFarDistance(float f) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (d && f >= 0.0f && f >= d->fNearDistance) d->fFarDistance = f;
}

void SND_fn_vFixUpSoundManagerData(SND_tdstSoundManagerData* d) {
    if (!d || !MEM_fn_bBeginRelocation(d)) return;
    // Each type points into the block itself: rebuilt from its line index.
    for (SND_tdstSoundType& t : d->astSoundTypes)
        t.pstLine = t.ucLineIndex < SND_k_VolumeLines ? &d->astVolumeLines[t.ucLineIndex] : nullptr;
}

// ---- Registration with the sound engine ----------------------------------------------------------

namespace {

// The voice manager's object position callback: the keyed position of an id
// (non-zero when found).
int32_t MgrKeyedPositionCallback(int32_t lId, float* pfPosition) {
    _SND_tdstVectorFloat v{};
    // When the id has no keyed position the caller's array is left untouched, and the zero result
    // is the only sign of it.
    if (!pfPosition || !SND_fn_bCbGetKeyedPosition(lId, &v)) return 0;
    pfPosition[0] = v.x;
    pfPosition[1] = v.y;
    pfPosition[2] = v.z;
    return 1;
}

}  // namespace

// Lines are made first, because each type is created with the engine line found under its line
// index. Without an interface or a data block nothing is registered and the result is false.
bool SND_fn_bRegisterSoundTypes(SND_cl_VeskInterface* po) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!po || !d) return false;
    for (uint32_t i = 0; i < d->ucVolumeLineCount && i < SND_k_VolumeLines; ++i) {
        SndReal* line = SND_fn_pAddVolumeLine();
        // Stored even when null, so that the table of engine lines agrees with the id of -1 given
        // just below.
        SND_fn_vSetEngineVolumeLine(i, line);
        // The engine knows its lines by address; the game's id is the line's place.
        d->astVolumeLines[i].lId = line ? static_cast<int32_t>(i) : -1;
        if (line) SND_fn_vSetSoundVolumeLine(line, d->astVolumeLines[i].fLevel);
    }
    const SND_tdstSoundObjectTypeCallbacks callbacks = SND_fn_stGetSoundObjectTypeCallbacks();
    for (uint32_t i = 0; i < d->ucSoundTypeCount && i < SND_k_SoundTypes; ++i) {
        SND_tdstSoundType& t = d->astSoundTypes[i];
        t.pstLine = &d->astVolumeLines[t.ucLineIndex < SND_k_VolumeLines ? t.ucLineIndex : 0];
        t.lSoundObjectType = SND_fn_lAddSoundObjectType(&callbacks, SND_fn_pGetEngineVolumeLine(t.ucLineIndex));
        t.lSpatialType = SND_fn_lAddSoundTypeSpatialType(i, SND_fn_pGetEngineVolumeLine(t.ucLineIndex));
        // With a zero offset the default mix plays each type at its own level from the block.
        if (po->m_pstDefaultMix) po->m_pstDefaultMix->afOffsets[i] = 0.0f;
        // Straight to the engine: the start-up registers the types before it
        // marks the interface started, and the controls act only on a
        // started one, so the record's level would be lost.
        if (t.lSoundObjectType != -1) SND_fn_vChangeVolumeObjectType(t.lSoundObjectType, t.fLevel);
        // Only a flagged type answers its objects' own roll-off and the
        // roll-off information; an unflagged one inherits nothing from the
        // types before it.
        if (t.ucRollOff) SND_fn_vSetRetRollOffSoundObjectType(t.lSoundObjectType, &SND_fn_bCbGetRollOff);
        const SND_tdstSoundObjectTypeInfoCallbacks info = SND_fn_stGetSoundObjectTypeInfoCallbacks(t.ucRollOff != 0);
        SND_fn_vSetSoundObjectTypeInfoCallbacks(t.lSoundObjectType, &info);
        SND_fn_vSetMultitrack3DRetRollOffSoundObjectType(t.lSoundObjectType, &SND_fn_lCbGetTrackRollOffs);
        SND_fn_vSetWaveMarkerCallback(t.lSoundObjectType, &SND_fn_vWaveMarkerHandler);
    }
    std::strcpy(d->astChannels[0].szName, "no channel");
    // The playing counts start again from zero, since nothing has yet been started on the newly
    // registered types.
    for (uint32_t i = 1; i < d->ucChannelCount && i < SND_k_Channels; ++i) d->astChannels[i].ucPlaying = 0;
    // Without this format bit the record held no roll-off values, so the engine's default is left
    // as it is instead of being replaced by four zeros.
    if (d->ucFormat & SND_k_ManagerF_RollOff) {
        po->m_ucDefaultRollOffSet = 1;
        const _RollOffParam rollOff{d->afRollOff[0], d->afRollOff[1], d->afRollOff[2], d->afRollOff[3]};
        SND_fn_vSetDefaultSoundRollOff(&rollOff);
    }
    // The voice manager places what it plays by number through the keyed
    // positions the AI sets.
    SND_fn_vSetPositionCallback(&MgrKeyedPositionCallback);
    return true;
}

// ---- The line effect -------------------------------------------------------------------------------

namespace {

const SND_tdstEffectCallbacks kMgrLineEffect = {&SND_fn_lCreateBombEffect, &SND_fn_lDestroyBombEffect};

// Attaching needs the chain itself as well as the created mark, since the chain pointer is handed
// straight to the engine.
bool MgrLineEffectReady(const SND_cl_VeskInterface* po) {
    return po && SND_fn_bSoundEnabled() && po->m_ucLineEffectCreated && po->m_pvLineEffectChain;
}

}  // namespace

// Registers the effect, then builds a chain holding just that one, which is why its slot is 0. A
// second call while the effect exists returns false and changes nothing.
bool SND_fn_bCreateLineEffect(SND_cl_VeskInterface* po) {
    if (!po || !SND_fn_bSoundEnabled() || po->m_ucLineEffectCreated) return false;
    uint32_t id = 0;
    if (FAILED(SND_fn_lRegisterUserEffect(&kMgrLineEffect, &id))) return false;
    po->m_lLineEffectId = static_cast<int32_t>(id);
    po->m_ucLineEffectSlot = 0;
    const SND_tdstEffectItem item{id, 0};
    const void* entries[1] = {&item};
    void* chain = nullptr;
    // A success code with a null chain counts as failure too. The registration made above is then
    // undone, so a later call can start over.
    if (FAILED(SND_fn_lCreateEffectChain(1, entries, &chain)) || !chain) {
        po->m_pvLineEffectChain = nullptr;
        SND_fn_lUnregisterUserEffect(id);
        return false;
    }
    po->m_pvLineEffectChain = chain;
    po->m_ucLineEffectCreated = 1;
    return true;
}

void SND_fn_vDestroyLineEffect(SND_cl_VeskInterface* po) {
    if (!po || !SND_fn_bSoundEnabled() || !po->m_ucLineEffectCreated) return;
    // The chain goes before the effect's registration, because its one item refers to the effect
    // by id.
    SND_fn_lDestroyEffectChain(po->m_pvLineEffectChain);
    SND_fn_lUnregisterUserEffect(static_cast<uint32_t>(po->m_lLineEffectId));
    po->m_lLineEffectId = 0;
    po->m_pvLineEffectChain = nullptr;
    po->m_ucLineEffectCreated = 0;
}

void SND_fn_vAttachLineEffectToType(SND_cl_VeskInterface* po, uint32_t ulType) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!MgrLineEffectReady(po) || !d || ulType >= d->ucSoundTypeCount || ulType >= SND_k_SoundTypes) return;
    SND_tdstSoundType& t = d->astSoundTypes[ulType];
    // The chain is set once per type; repeated calls return here and so do not put the effect's
    // parameter back to its starting value.
    if (t.ucEffectAttached) return;
    t.ucEffectAttached = 1;
    const auto* pChain = static_cast<const VeskVector<SND_tdstEffectItem*>*>(po->m_pvLineEffectChain);
    SND_fn_lSetSoundObjectTypeEffectChain(t.lSoundObjectType, pChain);
    // The spatial half decides, as the volumetric sounds of the type are the
    // ones the parameter must reach too; a type without a spatial type has
    // its sound-object half only.
    VPVS_tdstSpatialType* pSpatial = SND_fn_pGetSpatialType(t.lSpatialType);
    const HRESULT hr = pSpatial ? VPVS_SetSpatialTypeEffectChain(pSpatial, pChain) : S_OK;
    // The effect starts switched off with a value of 1000, ready for a later call to turn it on.
    if (SUCCEEDED(hr)) SND_fn_vSetVolumeLineEffectParam(po, ulType, 0, 1000.0f);
}

// A type whose word at this index is zero takes the effect; a non-zero word leaves it out. Filler
// types have zero words and are therefore included.
void SND_fn_vAttachLineEffect(uint32_t ulIndex) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d || ulIndex >= SND_k_TypeWords) return;
    for (uint32_t i = 0; i < d->ucSoundTypeCount && i < SND_k_SoundTypes; ++i)
        if (d->astSoundTypes[i].aulWords[ulIndex] == 0) SND_fn_vAttachLineEffectToType(SND_fn_poGetInterface(), i);
}

void SND_fn_vSetVolumeLineEffectParam(SND_cl_VeskInterface* po, uint32_t ulType, uint8_t ucOn, float fValue) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!po || !SND_fn_bSoundEnabled() || !po->m_ucLineEffectCreated || !d || ulType >= d->ucSoundTypeCount ||
        ulType >= SND_k_SoundTypes)
        return;
    const int32_t type = d->astSoundTypes[ulType].lSoundObjectType;
    // The float fills the first four bytes of the eight-byte parameter buffer, and the rest stays
    // zero.
    uint8_t value[8] = {};
    std::memcpy(value, &fValue, sizeof(fValue));
    // The value goes in before the effect is switched on, for both halves, so that it does not
    // start out with the previous one.
    SND_fn_lSetSoundObjectTypeEffectParams(type, po->m_ucLineEffectSlot, 0, 1, value);
    VPVS_tdstSpatialType* pSpatial = SND_fn_pGetSpatialType(d->astSoundTypes[ulType].lSpatialType);
    if (pSpatial) VPVS_SetSpatialTypeEffectParams(pSpatial, po->m_ucLineEffectSlot, 0, 1, value);
    SND_fn_lEnableSoundObjectTypeEffect(type, po->m_ucLineEffectSlot, ucOn);
    if (pSpatial) VPVS_EnableSpatialTypeEffect(pSpatial, po->m_ucLineEffectSlot, ucOn);
}

// Picks its types by the same zero word as SND_fn_vAttachLineEffect, so passing the same index
// reaches the types that were attached with it.
void SND_fn_vSetLineEffectParamAll(uint32_t ulIndex, uint8_t ucOn, float fValue) {
    SND_tdstSoundManagerData* d = SND_g_pstSoundManagerData;
    if (!d || ulIndex >= SND_k_TypeWords) return;
    for (uint32_t i = 0; i < d->ucSoundTypeCount && i < SND_k_SoundTypes; ++i)
        if (d->astSoundTypes[i].aulWords[ulIndex] == 0)
            SND_fn_vSetVolumeLineEffectParam(SND_fn_poGetInterface(), i, ucOn, fValue);
}
