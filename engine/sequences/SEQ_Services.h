#pragma once
// What the sequence module calls in the object module above it; the program
// fills the table at start-up. A missing entry does something defined, said
// at each entry.
#include <cstdint>

#include "engine/sequences/OBJ_SequenceMessage.h"

// Records of the game sound interface and of the graphics layer, above this
// module, that sequences hold by pointer only.
struct SND_tdstSoundBank;
struct SND_tdstSoundMix;
struct GFX_st_PostProcessParams;
struct GFX_st_PostProcessBlock;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/exe/ENG_Services.cpp) are both made from this list.
#define SEQ_SERVICES(X, T)                                                                                            \
    /* Drops a reference held by a sequence on a game object (an actor's fixed                                        \
       object, an AIMessage's message object). Without it the count is only                                           \
       lowered. */                                                                                                    \
    X(T, void, m_pfnReleaseObject, (OBJ_cl_GameObject* poObject))                                                     \
    /* Puts an AIMessage's message object back to its initial state unless its                                        \
       AI instance asks to keep it. Without it nothing is reset. */                                                   \
    X(T, void, m_pfnResetMessageObject, (OBJ_cl_GameObject* poObject))                                                \
    /* Appends the message to the object's sequence component (created when                                           \
       missing) and marks the object as having received one. Without it                                               \
       messages are dropped. */                                                                                       \
    X(T, void, m_pfnPostMessage, (OBJ_cl_GameObject* poObject, const OBJ_st_SequenceMessage* pstMessage))             \
    /* Raises a bit (below 32) of the component's flag word, creating the                                             \
       component when missing. Without it flags are dropped. */                                                       \
    X(T, void, m_pfnRaiseFlag, (OBJ_cl_GameObject* poObject, uint32_t ulBit))                                         \
    /* Clears the component's flag word and drops a component left empty.                                             \
       Without it nothing happens. */                                                                                 \
    X(T, void, m_pfnResetComponent, (OBJ_cl_GameObject* poObject))                                                    \
    /* ---- Sound: SoundMix and SoundEvent atoms, Sound tracks ----                                                   \
       Drop the one reference a sequence record holds on a bank or a mix.                                             \
       Without them the reference is kept (the record is never freed). */                                             \
    X(T, void, m_pfnReleaseSoundBank, (SND_tdstSoundBank* pstBank))                                                   \
    X(T, void, m_pfnReleaseSoundMix, (SND_tdstSoundMix* pstMix))                                                      \
    /* Applies the mix to the volume lines over the fade time; a hold time                                            \
       above 0 makes it timed. Without it nothing is mixed. */                                                        \
    X(T, void, m_pfnActivateSoundMix,                                                                                 \
      (SND_tdstSoundMix* pstMix, uint8_t ucByteA, float fFade, float fHold, uint8_t ucByteB, float fThird))           \
    /* The interface's enable byte of an exclusive id. Without it every id is                                         \
       enabled. */                                                                                                    \
    X(T, bool, m_pfnIsExclusiveEnabled, (uint16_t uwExclusiveId))                                                     \
    /* True when the object has a sound component. Without it no object has                                           \
       one: no bank comes from an object and no counter is taken. */                                                  \
    X(T, bool, m_pfnHasSoundComponent, (OBJ_cl_GameObject* poObject))                                                 \
    /* The bank of a slot (below 20) of the object's sound component, or null. */                                     \
    X(T, SND_tdstSoundBank*, m_pfnGetComponentBank, (OBJ_cl_GameObject* poObject, uint32_t ulSlot))                   \
    /* The parameter bytes of an event of the bank; false when the index is                                           \
       out of range, the bank not ready, or the event has no record or no                                             \
       sound data. Without it no event plays. */                                                                      \
    X(T, bool, m_pfnGetBankEvent,                                                                                     \
      (SND_tdstSoundBank* pstBank, uint32_t ulEvent, uint8_t* pucByteA, uint8_t* pucByteB))                           \
    /* The four ways of playing an event; each answers its handle or -1.                                              \
       Without them nothing plays (-1). */                                                                            \
    X(T, int32_t, m_pfnPlaySoundEventAt,                                                                              \
      (SND_tdstSoundBank* pstBank, OBJ_cl_GameObject* poObject, uint32_t ulEvent, uint8_t ucByteA))                   \
    X(T, int32_t, m_pfnPlaySoundEventOnObject,                                                                        \
      (OBJ_cl_GameObject* poObject, uint32_t ulEvent, SND_tdstSoundBank* pstBank, uint8_t ucByteA))                   \
    X(T, int32_t, m_pfnPlaySoundEvent,                                                                                \
      (OBJ_cl_GameObject* poObject, int32_t lLineSlot, uint32_t ulEvent, uint8_t ucByteA))                            \
    X(T, int32_t, m_pfnPlayEventOnObject,                                                                             \
      (OBJ_cl_GameObject* poObject, SND_tdstSoundBank* pstBank, uint32_t ulEvent, uint8_t ucByteA, uint8_t ucByteB))  \
    /* Stops a playing event, with the fade when above 0. Without it nothing                                          \
       is stopped. */                                                                                                 \
    X(T, void, m_pfnStopEvent, (int32_t lHandle, float fFade))                                                        \
    /* Adds lDelta to the exclusive counter of an id on the object's sound                                            \
       component (never below 0; id 0 is never counted) and answers the                                               \
       counter. Without it every counter reads 0. */                                                                  \
    X(T, uint32_t, m_pfnChangeExclusiveCount, (OBJ_cl_GameObject* poObject, uint16_t uwExclusiveId, int32_t lDelta))  \
    /* ---- Post-process: PlayPostProcess atoms ----                                                                  \
       The block of the first view of the current world whose first flag byte                                         \
       has bit 0 set, or null. Without it the atoms do nothing. */                                                    \
    X(T, GFX_st_PostProcessBlock*, m_pfnGetActivePostProcessBlock, ())                                                \
    /* Adds the entry keyed (ulFirstKey, ulSecondKey) on the set and starts the                                       \
       transition towards it over fFadeIn. */                                                                         \
    X(T, void, m_pfnStartPostProcessInstance,                                                                         \
      (GFX_st_PostProcessBlock* pstBlock, GFX_st_PostProcessParams* pstParams, uint32_t ulFirstKey,                   \
       uint32_t ulSecondKey, float fFadeIn))                                                                          \
    /* Removes that entry, returns the block to its base set and moves again                                          \
       towards every remaining entry, all over fFadeOut. */                                                           \
    X(T, void, m_pfnStopPostProcessInstance,                                                                          \
      (GFX_st_PostProcessBlock* pstBlock, uint32_t ulFirstKey, uint32_t ulSecondKey, float fFadeOut))                 \
    /* Drops the reference an atom holds on a parameter set. Without it the                                           \
       reference is kept. */                                                                                          \
    X(T, void, m_pfnReleasePostProcessParams, (GFX_st_PostProcessParams* pstParams))                                  \
    /* ---- Relocation steps of the records held by key ----                                                          \
       Each runs once per compaction on a moved record (the record's own done                                         \
       mark). The sequence has already translated its field; without them the                                         \
       record's insides are not followed. */                                                                          \
    X(T, void, m_pfnFixUpSoundBank, (SND_tdstSoundBank* pstBank))                                                     \
    X(T, void, m_pfnFixUpSoundMix, (SND_tdstSoundMix* pstMix))                                                        \
    /* Translates the field and follows the set it names. */                                                          \
    X(T, void, m_pfnRelocatePostProcessParamsRef, (GFX_st_PostProcessParams** ppstField))

struct SEQ_st_Services {
#define SEQ_SERVICE_FIELD(T, type, field, params) type(*field) params;
    SEQ_SERVICES(SEQ_SERVICE_FIELD, SEQ_st_Services)
#undef SEQ_SERVICE_FIELD
};
extern SEQ_st_Services SEQ_g_stServices;

// Drops a reference the sequence module holds on a game object (null: nothing).
void SEQ_fn_vReleaseObject(OBJ_cl_GameObject* poObject);
// Hand a translated field to the relocation step of the layer that owns its
// record: a bank or a mix is followed when it moved; a parameter-set field
// is translated and followed by the graphics layer.
void SEQ_fn_vFollowSoundBank(SND_tdstSoundBank* pstBank);
void SEQ_fn_vFollowSoundMix(SND_tdstSoundMix* pstMix);
void SEQ_fn_vRelocatePostProcessParamsRef(GFX_st_PostProcessParams** ppstField);
