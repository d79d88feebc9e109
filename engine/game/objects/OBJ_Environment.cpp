/*
 * Gives game objects an environment component: a GDRV settings record reached through
 * m_pstEnvironment, plus a byte and a key of its own. Reading can fill all three from two streams
 * and copying duplicates them, while blending and day-time evaluation hand GDRV just the settings
 * record. The key then selects an entry of the open big file.
 */
#include "engine/game/objects/detail/OBJ_Environment.h"

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/bigfile/BIG.h"

OBJ_st_Environment* OBJ_fn_poNewEnvironment() { return GDRV_fn_pstNewLocalEnvironment(); }

void OBJ_fn_vReleaseEnvironment(OBJ_st_Environment* component) { GDRV_fn_vReleaseLocalEnvironment(component); }

void OBJ_fn_vReadEnvironment(OBJ_st_Environment* component, uint32_t version, ByteReader* data, ByteReader* keys) {
    uint8_t environmentVersion = 0;
    GDRV_fn_vReadEnvironment(component->m_pstEnvironment, data, &environmentVersion);
    // Two versions are at work: the caller's gates the key, the one read with the settings gates
    // the trailing byte. A failed read keeps the old value.
    if (version >= 2) {
        const uint32_t key = keys->u32();
        if (keys->ok()) component->m_ulKey = key;
    }
    if (environmentVersion >= 5) {
        const uint8_t own = data->u8();
        if (data->ok()) component->m_ucByte = own == 1 ? 1 : 0;
    }
}

void OBJ_fn_vCopyEnvironment(const OBJ_st_Environment* from, OBJ_st_Environment* to) {
    // Settings are copied by value, so both components keep their own record.
    if (!from || !to || from == to) return;
    *to->m_pstEnvironment = *from->m_pstEnvironment;
    to->m_ucByte = from->m_ucByte;
    to->m_ulKey = from->m_ulKey;
}

void OBJ_fn_vLerpEnvironment(OBJ_st_Environment* out, const OBJ_st_Environment* a, const OBJ_st_Environment* b,
                             float factor) {
    GDRV_fn_vLerpEnvironment(out->m_pstEnvironment, a->m_pstEnvironment, b->m_pstEnvironment, factor);
}

void OBJ_fn_vEvaluateDayTime(OBJ_st_Environment* component, float t) {
    if (component) GDRV_fn_vEvaluateDayTime(component->m_pstEnvironment, t);
}

void* OBJ_fn_pGetEnvironmentRecord(const OBJ_st_Environment* component) {
    // The key 0xFFFFFFFF means no record.
    if (!component || component->m_ulKey == 0xFFFFFFFFu || !BIG_g_pstReader) return nullptr;
    const int32_t index = BIG_fn_lFindKey(BIG_g_pstReader, component->m_ulKey);
    if (index < 0 || uint32_t(index) >= BIG_g_pstReader->m_ulEntryCount) return nullptr;
    return BIG_g_pstReader->m_pstEntries[index].m_pvAddress;
}
