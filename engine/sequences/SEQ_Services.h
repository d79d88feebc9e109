#pragma once
// What the sequence module calls in the object module above it; the program
// fills the table at start-up. A missing entry does something defined, said
// at each entry.
#include <cstdint>

#include "engine/sequences/OBJ_SequenceMessage.h"

struct SEQ_st_Services {
    // Drops a reference held by a sequence on a game object (an actor's fixed
    // object, an AIMessage's message object). Without it the count is only
    // lowered.
    void (*m_pfnReleaseObject)(OBJ_cl_GameObject* poObject);
    // Puts an AIMessage's message object back to its initial state unless its
    // AI instance asks to keep it. Without it nothing is reset.
    void (*m_pfnResetMessageObject)(OBJ_cl_GameObject* poObject);
    // Appends the message to the object's sequence component (created when
    // missing) and marks the object as having received one. Without it
    // messages are dropped.
    void (*m_pfnPostMessage)(OBJ_cl_GameObject* poObject, const OBJ_st_SequenceMessage* pstMessage);
    // Raises a bit (below 32) of the component's flag word, creating the
    // component when missing. Without it flags are dropped.
    void (*m_pfnRaiseFlag)(OBJ_cl_GameObject* poObject, uint32_t ulBit);
    // Clears the component's flag word and drops a component left empty.
    // Without it nothing happens.
    void (*m_pfnResetComponent)(OBJ_cl_GameObject* poObject);
};
extern SEQ_st_Services SEQ_g_stServices;

// Drops a reference the sequence module holds on a game object (null: nothing).
void SEQ_fn_vReleaseObject(OBJ_cl_GameObject* poObject);
