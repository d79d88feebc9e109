#pragma once
// Curve records as AI code gets them: records the bigfile loader holds. The
// natives take a curve record only from the loader's table, so a test's
// records go there, each under an entry of the curve record type of a
// bigfile opened for them.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/foundation/bigfile/BIG.h"
#include "engine/foundation/curves/CRV_Record.h"
#include "tests/kit/BigfileKit.h"

namespace curvekit {

constexpr uint32_t kFirstKey = 0x7C00;

// For its lifetime, the records are the loader's loaded curve records (keys
// from kFirstKey on); a loader context is made for it when there is none.
class LoadedCurves {
public:
    LoadedCurves(std::initializer_list<CRV_st_Record*> records) : m_ownsContext(LOA_g_pstLoader == nullptr) {
        if (m_ownsContext) LOA_fn_vCreateContext();
        LOA_fn_lRegisterLoader(CRV_k_RecordType, &CRV_fn_pLoadRecord);
        std::vector<bigbuild::Entry> entries;
        for (uint32_t i = 0; i < records.size(); ++i) {
            bigbuild::Entry e;
            e.key = kFirstKey + i;
            e.type = CRV_k_RecordType;
            e.payload = {0, 0, 0, 0};
            entries.push_back(e);
        }
        m_ok = bigfilekit::openFuzzBigfile("curves", entries, kFirstKey) >= 0;
        uint32_t key = kFirstKey;
        for (CRV_st_Record* r : records)
            m_ok = m_ok && LOA_fn_bSetEntryAddress(BIG_fn_lFindKey(BIG_g_pstReader, key++), BIG_g_pstReader, r);
    }
    ~LoadedCurves() {
        if (m_ownsContext) LOA_fn_vDestroyContext();
    }
    LoadedCurves(const LoadedCurves&) = delete;
    LoadedCurves& operator=(const LoadedCurves&) = delete;
    // Every record is in the loader's table.
    bool ok() const { return m_ok; }

private:
    bool m_ownsContext;
    bool m_ok = false;
};

}  // namespace curvekit
