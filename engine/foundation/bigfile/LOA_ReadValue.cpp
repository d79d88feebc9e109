#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/bigfile/detail/BIG_Bigfile.h"

void LOA_fn_vReadU16(uint16_t* puwValue) {
    *puwValue = 0;
    BIG_st_Reader* r = BIG_g_pstReader;
    if (!r || !r->m_pucDataCursor || !r->m_pucPayloadStart || r->m_pucDataCursor < r->m_pucPayloadStart) {
        DBG_fn_vError("bigfile: 16-bit read without an entry at the cursor\n");
        return;
    }
    // Bounded by what is left of the entry: a short record gives 0 and leaves
    // the cursor where it is, so that every later read fails the same way.
    const size_t consumed = static_cast<size_t>(r->m_pucDataCursor - r->m_pucPayloadStart);
    const size_t left = consumed <= r->m_ulRemaining ? r->m_ulRemaining - consumed : 0;
    if (left < sizeof(uint16_t)) {
        DBG_fn_vError("bigfile \"%s\": 2 bytes read past the end of the entry\n", r->m_szFileName);
        return;
    }
    // Little-endian, as every record is written.
    *puwValue = static_cast<uint16_t>(r->m_pucDataCursor[0] | (r->m_pucDataCursor[1] << 8));
    r->m_pucDataCursor += sizeof(uint16_t);
}
