#pragma once
// The loader's side of what a reader consumed of the record it built (see
// LOA_fn_vRecordRead): the module's own, not part of its face.
#include <cstddef>
#include <cstdint>

struct LOA_st_ReadAccount {
    int32_t m_lEntry = -1;        // the entry being built
    uint32_t m_ulReports = 0;     // times its reader said how far it read (0: it did not)
    uint32_t m_ulKeysLeft = 0;    // the fewest keys it left unread
    size_t m_ulDataLeft = 0;      // the fewest payload bytes it left unread
    bool m_bNothingToBuild = false;  // its reader builds nothing for it on purpose
};

// Makes pstAccount the one the readers of its entry report to on this
// thread (null: none); returns the one it replaces.
LOA_st_ReadAccount* LOA_fn_pstSetReadAccount(LOA_st_ReadAccount* pstAccount);
