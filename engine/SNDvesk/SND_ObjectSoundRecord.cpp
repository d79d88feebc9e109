/*
 * Reads both bytes before storing either, so a short section cannot leave new flags beside an old
 * mode.
 */
#include "engine/SNDvesk/SND_ObjectSoundRecord.h"

#include "engine/SNDvesk/SND_ObjectSound.h"
#include "engine/base/ByteStream.h"

void SND_fn_vReadSoundComponent(SND_st_ObjectSoundComponent* c, ByteReader& data, void* pvWorld) {
    (void)pvWorld;
    const uint8_t flags = data.u8();
    const uint8_t mode = data.u8();
    if (!data.ok() || !c) return;
    c->m_ucFlags = flags;
    c->m_ucMode = mode;
}
