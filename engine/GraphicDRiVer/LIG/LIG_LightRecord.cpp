/*
 * Reads the light section into locals, in the record's field order, and checks the reader once
 * after the last field. The light is written only after that check, so a failed read cannot leave
 * it half changed.
 */
#include "engine/GraphicDRiVer/LIG/LIG_LightRecord.h"

#include "engine/DBG/DBG.h"
#include "engine/GraphicDRiVer/LIG/LIG_Light.h"
#include "engine/base/ByteStream.h"

bool LIG_fn_bReadLight(LIG_st_Light* l, ByteReader& data) {
    const uint8_t kind = data.u8();
    const uint16_t flags = data.u16();
    const float first = data.f32();
    const float second = data.f32();
    const float nearRange = data.f32();
    const float farRange = data.f32();
    if (!data.ok()) {
        DBG_fn_vError("Light: the light section of an object record is cut short\n");
        return false;
    }
    l->m_ucKind = kind;
    l->m_uwFlags = flags;
    l->m_fFirstAngle = first;
    l->m_fSecondAngle = second;
    l->m_fNear = nearRange;
    // Far is kept at least 0.005 above near.
    l->m_fFar = farRange < nearRange + 0.005f ? nearRange + 0.005f : farRange;
    // Near 5 with far 5 has been stored as far 5.005.
    return true;
}
