#pragma once
// The sound component of a game object, as the object code and the game
// sound interface's callback manager read it. It reads the object record
// alone, so it lives with the record, where the sound interface may call it
// without depending on the object module.
#include "engine/foundation/records/object/detail/OBJ_Record.h"

// The extension's sound component when the identity holds both the
// extension bit and the sound bit; null otherwise, and null for a null
// object or a missing extension record. Takes no lock: the callers hold the
// callback manager's.
inline SND_tdstObjectSoundComponent* OBJ_fn_pGetSoundComponent(const OBJ_cl_GameObject* poObject) {
    constexpr OBJ_fl_Identity ulBoth = OBJ_k_Id_Extended | OBJ_k_Id_Sound;
    if (!poObject || (poObject->m_ulIdentity & ulBoth) != ulBoth || !poObject->m_pstExtended) return nullptr;
    return poObject->m_pstExtended->pstSound;
}
