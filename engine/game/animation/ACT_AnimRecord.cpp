/*
 * Reads an animation component's resource key from a byte stream and requests the set list or
 * action bank it names, chosen by the entry type of the key.
 */
#include "engine/game/animation/detail/ACT_AnimRecord.h"

#include "engine/game/animation/detail/ACT_AnimComponent.h"
#include "engine/game/animation/detail/ACT_AnimSet.h"
#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

void ACT_fn_vLoadAnimComponentKey(ACT_st_AnimComponent* pstComponent, ByteReader& keys) {
    // Read before the null check, so the stream moves past the key even without a component.
    const BIG_Key key = keys.u32();
    if (!pstComponent) return;
    if (key != static_cast<BIG_Key>(-1)) {
        const uint16_t type = BIG_fn_uwGetEntryType(key);
        if (type == ACT_k_AnimSetListType) {
            LOA_fn_bRequestLoad(key, 2, 0, reinterpret_cast<void**>(&pstComponent->m_pstList));
        } else if (type == ACT_k_ActionBankType) {
            LOA_fn_bRequestLoad(key, 2, 0, reinterpret_cast<void**>(&pstComponent->m_pstBank));
        }
    }
    pstComponent->m_uwStateFlags = 0;
    pstComponent->m_ucCopiedByte = 0;
}
