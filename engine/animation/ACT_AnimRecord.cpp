/*
 * Consumes the one key that the record holds for the animation component and leaves the component
 * unchanged.
 */
#include "engine/animation/ACT_AnimRecord.h"

#include "engine/animation/ACT_AnimComponent.h"
#include "engine/base/ByteStream.h"

void ACT_fn_vReadAnimComponent(ACT_st_AnimComponent* pstComponent, ByteReader& keys) {
    (void)pstComponent;
    // The read is kept for its side effect: it moves the reader past the key, so whatever is read
    // next starts at the right byte.
    keys.u32();
}
