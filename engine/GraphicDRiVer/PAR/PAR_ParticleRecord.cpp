/*
 * Takes one 32-bit word from the data and one from the keys, read or skipped alike, so both
 * readers stay in step.
 */
#include "engine/GraphicDRiVer/PAR/PAR_ParticleRecord.h"

#include "engine/GraphicDRiVer/PAR/PAR_ParticleComponent.h"
#include "engine/base/ByteStream.h"

void PAR_fn_vReadEffectsComponent(PAR_st_ParticleComponent* pstComponent, ByteReader& data, ByteReader& keys) {
    (void)pstComponent;
    data.u32();
    keys.u32();
}

void PAR_fn_vSkipEffectsComponent(ByteReader& data, ByteReader& keys) {
    data.skip(4);
    keys.skip(4);
}
