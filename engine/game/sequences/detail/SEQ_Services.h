#pragma once
// What the sequence module calls in the object and world modules above it;
// the program fills the table at start-up. A missing entry does something
// defined, said at each entry. The game sound interface and the graphics
// layer lie below: sequences call them directly.
#include <cstdint>

#include "engine/game/sequences/detail/OBJ_SequenceMessage.h"

// Records of the game sound interface and of the graphics layer that
// sequences hold by pointer.
struct SND_tdstSoundBank;
struct SND_tdstSoundMix;
struct GFX_st_PostProcessParams;
struct GFX_st_PostProcessBlock;

// The table's fields, each declared once as X(T, return type, field,
// parameters); the struct below and the program's fill list
// (engine/program/exe/ENG_Services.cpp) are both made from this list.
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
    /* ---- Post-process: PlayPostProcess atoms ----                                                                  \
       The block of the first view of the current world whose first flag byte                                         \
       has bit 0 set, or null. Without it the atoms do nothing. */                                                    \
    X(T, GFX_st_PostProcessBlock*, m_pfnGetActivePostProcessBlock, ())

struct SEQ_st_Services {
#define SEQ_SERVICE_FIELD(T, type, field, params) type(*field) params;
    SEQ_SERVICES(SEQ_SERVICE_FIELD, SEQ_st_Services)
#undef SEQ_SERVICE_FIELD
};
extern SEQ_st_Services SEQ_g_stServices;
// The table before start-up fills it and after shutdown clears it: every
// entry does nothing (engine/foundation/debug/ENG_ServiceDefaults.h).
extern const SEQ_st_Services SEQ_k_stDefaultServices;

// Drops a reference the sequence module holds on a game object (null: nothing).
void SEQ_fn_vReleaseObject(OBJ_cl_GameObject* poObject);
// Hand a translated field to the relocation step of the layer that owns its
// record: a bank or a mix is followed when it moved; a parameter-set field
// is translated and followed by the graphics layer.
void SEQ_fn_vFollowSoundBank(SND_tdstSoundBank* pstBank);
void SEQ_fn_vFollowSoundMix(SND_tdstSoundMix* pstMix);
void SEQ_fn_vRelocatePostProcessParamsRef(GFX_st_PostProcessParams** ppstField);
