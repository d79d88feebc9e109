// Parameter records, parameter tables and value arrays on any bytes.
#include "engine/foundation/debug/DBG.h"
#include "engine/foundation/memory/MEM.h"
#include "engine/foundation/text/detail/PRM_Parameter.h"
#include "tests/kit/FuzzKit.h"
#include "tools/param_writers/ParamWriters.h"

namespace pw = paramwriters;

namespace {

// The table's requests find nothing.
bool requestNothing(uint32_t, uint16_t, uintptr_t, void** slot) {
    *slot = nullptr;
    // The table reader gets neither a record nor a pending load from this callback, so the records
    // named by a table's keys stay absent.
    return false;
}

}  // namespace

// There are seeds for single records, a table and a bare value array. The target gives each input
// to all three readers, so a seed made for one also serves as malformed data for the others.
std::vector<std::vector<uint8_t>> KolmFuzzSeeds() {
    PRM_st_RecordKind0 k0 = pw::kind0(3);
    k0.m_auwFirstHalf[0] = 0x3C00;
    PRM_st_RecordVector v = pw::vector(12, 6);
    v.m_ulFlags = 0x80000001u;
    ByteWriter values;
    // This word fills the four bytes that the target skips as a key head, so the array reader
    // starts at the 2.
    values.u32(0);
    values.u16(2);
    values.zeros(32);
    return {pw::recordEntry(k0.stHead), pw::recordEntry(pw::kind1(1, 7).stHead, {0x42}),
            pw::recordEntry(pw::kind2(2).stHead), pw::recordEntry(pw::kind3(63).stHead), pw::recordEntry(v.stHead),
            pw::tableEntry({0x100, 0xFFFFFFFF, 0x101}), values.take()};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DBG_fn_vSetErrorsQuiet(true);
    {
        LOA_cl_Record r = LOA_fn_oRecordOfBytes(data, uint32_t(size), "Parameter record");
        PRM_fn_vFreeRecord(PRM_fn_pReadRecord(r));
    }
    {
        LOA_cl_Record r = LOA_fn_oRecordOfBytes(data, uint32_t(size), "Parameter table");
        if (PRM_st_Table* table = PRM_fn_pReadTable(r, requestNothing)) {
            // The results are dropped because only the search itself is exercised. The ids 63 and
            // 64 lie on either side of a multiple of 64.
            for (uint16_t id : {0, 5, 63, 64}) PRM_fn_pGetRecordById(table, id);
            PRM_fn_vFreeTable(table, nullptr);
        }
    }
    {
        // A value array after a key head.
        ByteReader r(data, size);
        r.skip(4);
        auto* array = static_cast<PRM_st_ValueArray*>(MEM_fn_pvAlloc(sizeof(PRM_st_ValueArray)));
        // Initialisation comes before the read, and the delete follows whatever the read made of
        // the bytes, as no result is checked.
        BAS_fn_vInitArray(array);
        PRM_fn_vReadValueArray(array, &r);
        PRM_fn_vDeleteArray(array);
    }
    return 0;
}
