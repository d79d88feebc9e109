// Parameter records and tables: the stored forms read through the writers of
// tools/param_writers, lookups by id, damaged records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "engine/foundation/text/detail/PRM_Parameter.h"
#include "tests/kit/Kit.h"
#include "tools/param_writers/ParamWriters.h"

namespace {

namespace pw = paramwriters;

// IEEE binary16 to float, for checking the stored halves.
float halfToFloat(uint16_t h) {
    // A half has one sign bit, five exponent bits and ten mantissa bits. For 0x7BFF the exponent
    // is 30 and the mantissa 1023.
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    // Exponent 0 marks zero and the subnormals, which have no implied leading bit. Otherwise 0x400
    // adds that bit and 25 removes both the bias of 15 and the ten mantissa bits: 0x7BFF gives
    // 2047 * 2^5 = 65504. Exponent 31 gets no special treatment, so infinities and NaNs must not
    // be passed in.
    float value = exponent == 0 ? std::ldexp(float(mantissa), -24)
                                : std::ldexp(float(mantissa | 0x400), exponent - 25);
    // The sign is applied last, so 0xC000 (exponent 16, mantissa 0) becomes 1024 * 2^-9 = 2 and
    // then -2.
    return (h & 0x8000) ? -value : value;
}

// Records compared field by field (through their stored form: padding
// between the fields does not count).
std::vector<uint8_t> fields(const PRM_st_Record* record) {
    // A field the writer leaves out would not be noticed here, so the tests check the id and kind
    // of a record separately where they matter.
    ByteWriter w;
    pw::writeRecordBody(w, *record);
    return w.take();
}

// Runs the real reader over bytes held in memory. The result is null when the entry is refused;
// otherwise it belongs to the caller, who gives it back with PRM_fn_vFreeRecord or leaves it to
// the table whose slot it fills.
PRM_st_Record* readRecord(const std::vector<uint8_t>& bytes) {
    LOA_cl_Record r = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Parameter record");
    return PRM_fn_pReadRecord(r);
}

// Stands in for the caller's loader: the table's requests are kept, and the
// records arrive when the test delivers them.
struct Requests {
    // One call of the table reader, kept as received. The slot is an address inside the table's
    // storage, so the table must still be alive when the record is delivered.
    struct Request {
        uint32_t key;
        uint16_t flags;
        uintptr_t user;
        void** slot;
    };
    // The reader takes a plain function without a context argument, so the callback finds the
    // test's object through this pointer. It must be set before any table is read.
    static Requests* current;
    std::map<uint32_t, std::vector<uint8_t>> entries;
    std::vector<Request> queued;

    // Accepts the request without touching the slot, which lets a test look at the table while its
    // records are still on their way.
    static bool request(uint32_t key, uint16_t flags, uintptr_t user, void** slot) {
        current->queued.push_back({key, flags, user, slot});
        return true;
    }
    // Builds the records of the queued requests (absent keys give null).
    void deliver(size_t index) {
        // Indexes may be delivered in any order, and at() throws if the table made fewer requests
        // than the test expects.
        const Request& q = queued.at(index);
        auto it = entries.find(q.key);
        *q.slot = it == entries.end() ? nullptr : readRecord(it->second);
    }
};
Requests* Requests::current = nullptr;

class ParameterTest : public ::testing::Test {
protected:
    void SetUp() override { Requests::current = &m_requests; }
    void TearDown() override { Requests::current = nullptr; }
    // The requests are queued during the read itself, but the entries are looked up only on
    // delivery, so a test may fill them before or after this call.
    PRM_st_Table* readTable(const std::vector<uint32_t>& keys) {
        const std::vector<uint8_t> bytes = pw::tableEntry(keys);
        LOA_cl_Record r = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Parameter table");
        return PRM_fn_pReadTable(r, &Requests::request);
    }
    Requests m_requests;
};

TEST_F(ParameterTest, EveryKindReadsBackFieldByField) {
    // The values chosen are exact in binary, so the float comparisons below can ask for equality
    // instead of a tolerance.
    PRM_st_RecordKind0 k0 = pw::kind0(3);
    k0.m_afFirst[0] = 1.5f;
    k0.m_afFirst[1] = -2.25f;
    k0.m_auwFirstHalf[0] = 0x3C00;
    k0.m_auwFirstHalf[1] = 0xC000;
    k0.m_afSecond[1] = 8.0f;
    k0.m_auwSecondHalf[0] = 0x3800;  // 0.5
    k0.m_auwSecondHalf[1] = 0x7BFF;  // 65504, the largest half
    k0.m_lFirstInteger = -7;
    for (int i = 0; i < 5; ++i) k0.m_afThird[i] = float(i) * 0.5f;
    k0.m_lSecondInteger = 0x12345678;
    k0.m_fLast = 42.0f;
    // The cast between the head and the whole record relies on the head being the first member of
    // each record type.
    auto* r0 = reinterpret_cast<PRM_st_RecordKind0*>(readRecord(pw::recordEntry(k0.stHead)));
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->stHead.m_uwId, 3);
    EXPECT_EQ(r0->stHead.m_ucKind, 0);
    // The byte comparison covers all the written fields at once; the single checks around it catch
    // a mistake made alike by writer and reader, which would cancel out here.
    EXPECT_EQ(fields(&r0->stHead), fields(&k0.stHead));
    EXPECT_EQ(r0->m_lSecondInteger, 0x12345678);
    EXPECT_EQ(r0->m_afThird[4], 2.0f);
    EXPECT_EQ(halfToFloat(r0->m_auwFirstHalf[0]), 1.0f);
    EXPECT_EQ(halfToFloat(r0->m_auwFirstHalf[1]), -2.0f);
    EXPECT_EQ(halfToFloat(r0->m_auwSecondHalf[0]), 0.5f);
    EXPECT_EQ(halfToFloat(r0->m_auwSecondHalf[1]), 65504.0f);
    PRM_fn_vFreeRecord(&r0->stHead);

    const PRM_st_RecordKind1 k1 = pw::kind1(1, 0xA5);
    PRM_st_RecordKind2 k2 = pw::kind2(2);
    for (int i = 0; i < 5; ++i) k2.m_aucValues[i] = uint8_t(10 + i);
    PRM_st_RecordKind3 k3 = pw::kind3(63);
    // The bytes of the two words all differ within each word, so a swapped half or a wrong byte
    // order would show.
    k3.m_aullValues[0] = 0x0123456789ABCDEFull;
    k3.m_aullValues[1] = 0xFEDCBA9876543210ull;
    std::vector<const PRM_st_Record*> cases = {&k1.stHead, &k2.stHead, &k3.stHead};
    std::vector<PRM_st_RecordVector> vectors;
    for (uint8_t kind = 4; kind <= 7; ++kind) {
        // Kinds 4 to 7 share one record type. All its arrays are filled whatever the kind, so the
        // ones the writer stores never hold only zeros.
        PRM_st_RecordVector v = pw::vector(uint16_t(kind * 2), kind);
        for (int i = 0; i < 4; ++i) {
            v.m_afValues[i] = float(kind) + float(i) / 4.0f;
            // Negative values check the sign on the way back: kind 5 gets 5, -995, -1995 and
            // -2995.
            v.m_alValues[i] = -1000 * i + kind;
            v.m_awValues[i] = int16_t(-300 * i);
            v.m_aucValues[i] = uint8_t(200 + i);
        }
        // The highest and the lowest bit are set together with one bit for the kind, so kind 4
        // carries 0x80000011.
        v.m_ulFlags = 0x80000001u | (1u << kind);
        vectors.push_back(v);
    }
    // The addresses are taken only once the vector is complete: a push_back may move its elements
    // and would leave earlier pointers dangling.
    for (const PRM_st_RecordVector& v : vectors) cases.push_back(&v.stHead);
    for (const PRM_st_Record* record : cases) {
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(record->m_ucKind));
        // With referenced keys in the head too: the body comes after them.
        PRM_st_Record* read = readRecord(pw::recordEntry(*record, {0x100, 0x200}));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(fields(read), fields(record));
        PRM_fn_vFreeRecord(read);
    }
}

TEST_F(ParameterTest, TruncatedOrUnknownRecordsGiveNullWithAMessage) {
    const PRM_st_RecordKind0 k0 = pw::kind0(1);
    const PRM_st_RecordKind1 k1 = pw::kind1(2, 9);
    const PRM_st_RecordVector k5 = pw::vector(3, 5);
    for (const PRM_st_Record* record : {&k0.stHead, &k1.stHead, &k5.stHead}) {
        // The entry carries one referenced key, so the cuts also fall inside the key list and not
        // just inside the body.
        const std::vector<uint8_t> whole = pw::recordEntry(*record, {0x77});
        // Starts at 0, the empty entry, and stops one byte short of the whole one, so each proper
        // prefix is tried.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            // A new capture for each cut keeps the count below to the messages of this one read.
            kit::DbgCapture capture;
            EXPECT_EQ(readRecord(std::vector<uint8_t>(whole.begin(), whole.begin() + cut)), nullptr)
                << "kind " << int(record->m_ucKind) << " cut at " << cut;
            // Exactly one message: a failure in the head must not be reported a second time by the
            // code that reads the body.
            EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u);
        }
        // The uncut entry is accepted, which shows that the refusals above came from the missing
        // bytes alone.
        PRM_st_Record* read = readRecord(whole);
        EXPECT_NE(read, nullptr);
        PRM_fn_vFreeRecord(read);
    }

    // 8 is the first value past the valid kinds. 0x80 and 0xFF would be negative in a signed byte
    // and could slip under a check of the upper bound only.
    for (uint8_t kind : {8, 9, 0x80, 0xFF}) {
        std::vector<uint8_t> bytes = pw::recordEntry(k5.stHead);
        bytes[pw::kindOffset()] = kind;
        kit::DbgCapture capture;
        EXPECT_EQ(readRecord(bytes), nullptr) << int(kind);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "unknown kind")) << int(kind);
    }

    // A key count the entry cannot hold.
    std::vector<uint8_t> bytes = pw::recordEntry(k1.stHead);
    // Only this one byte is changed, so the record behind the key list is still whole and the
    // refusal must come from the count.
    bytes[3] = 0x40;
    kit::DbgCapture capture;
    EXPECT_EQ(readRecord(bytes), nullptr);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "key list"));
}

TEST_F(ParameterTest, CreateRecord) {
    for (uint8_t kind = 0; kind < 8; ++kind) {
        PRM_st_Record* record = PRM_fn_pCreateRecord(kind);
        ASSERT_NE(record, nullptr);
        // A created record has no id until the caller gives it one, whereas its kind is fixed from
        // the start.
        EXPECT_EQ(record->m_uwId, PRM_k_NoId);
        EXPECT_EQ(record->m_ucKind, kind);
        PRM_fn_vFreeRecord(record);
    }
    EXPECT_EQ(PRM_fn_pCreateRecord(8), nullptr);
}

// Only kinds 4 to 7 have a flag word; a bit number of 32 or more tests bit 31.
TEST_F(ParameterTest, BitTestsOfTheFlagWord) {
    for (uint8_t kind = 0; kind < 8; ++kind) {
        PRM_st_Record* record = PRM_fn_pCreateRecord(kind);
        ASSERT_NE(record, nullptr);
        // Bits 1 and 31 are set. Kinds below 4 are left alone because the cast would write to a
        // field they do not have.
        if (kind >= 4) reinterpret_cast<PRM_st_RecordVector*>(record)->m_ulFlags = 0x80000002u;
        const bool flagged = kind >= 4;
        EXPECT_EQ(PRM_fn_bTestBit(record, 1), flagged) << int(kind);
        // Bit 0 is clear in the flag word, so the answer is false for the kinds with flags as
        // well.
        EXPECT_FALSE(PRM_fn_bTestBit(record, 0)) << int(kind);
        EXPECT_EQ(PRM_fn_bTestBit(record, 31), flagged) << int(kind);
        // Tells clamping from wrapping: 32 taken modulo 32 would test bit 0, which is clear, and
        // give false for kinds 4 to 7.
        EXPECT_EQ(PRM_fn_bTestBit(record, 32), flagged) << int(kind);
        EXPECT_EQ(PRM_fn_bTestBit(record, 0xFFFFFFFFu), flagged) << int(kind);
        PRM_fn_vFreeRecord(record);
    }
    EXPECT_FALSE(PRM_fn_bTestBit(nullptr, 1));
}

TEST_F(ParameterTest, TableRequestsEachKeyAndSkipsMissingOnes) {
    const uint32_t k1 = 0x5001, k2 = 0x5002;
    m_requests.entries[k1] = pw::recordEntry(pw::kind1(4, 1).stHead);
    m_requests.entries[k2] = pw::recordEntry(pw::kind1(9, 2).stHead);
    // The empty key stands in the middle, so the positions in the stored table and in the record
    // list differ from there on.
    PRM_st_Table* table = readTable({k1, PRM_k_NoKey, k2});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(BAS_fn_ulGetCount(&table->m_stRecords), 2u);
    EXPECT_GE(table->m_stRecords.m_ulCapacity, 2u);
    EXPECT_LE(table->m_stRecords.m_ulCapacity, 2u + 1u);  // the count, rounded to 16 bytes
    ASSERT_EQ(m_requests.queued.size(), 2u);
    EXPECT_EQ(m_requests.queued[0].key, k1);
    EXPECT_EQ(m_requests.queued[0].flags, 0);
    EXPECT_EQ(m_requests.queued[0].user, 0u);
    EXPECT_EQ(m_requests.queued[1].key, k2);
    // The skipped key still counts here: this record is element 1 of the list but came from
    // position 2.
    EXPECT_EQ(m_requests.queued[1].user, 2u);  // the key's position in the table

    // Nothing has arrived yet: every lookup is null, and succeeds once the
    // record is there (a table without id 0 rebuilds its index every time).
    EXPECT_EQ(PRM_fn_pGetRecordById(table, 4), nullptr);
    // The second record is delivered first, to show that a lookup does not depend on the order of
    // arrival.
    m_requests.deliver(1);
    EXPECT_EQ(PRM_fn_pGetRecordById(table, 4), nullptr);
    PRM_st_Record* nine = PRM_fn_pGetRecordById(table, 9);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(reinterpret_cast<PRM_st_RecordKind1*>(nine)->m_ucValue, 2);
    m_requests.deliver(0);
    ASSERT_NE(PRM_fn_pGetRecordById(table, 4), nullptr);
    EXPECT_EQ(PRM_fn_pGetRecordById(table, 4)->m_uwId, 4);
    // The list and the lookup give the same pointer, so the index refers to the records and holds
    // no copies.
    EXPECT_EQ(*BAS_fn_pGetElement(&table->m_stRecords, 0), PRM_fn_pGetRecordById(table, 4));

    std::vector<void*> forgotten;
    // A lambda that captures can't be passed as a plain function pointer. A static variable needs
    // no capture, so the callback reaches the local vector through it.
    static std::vector<void*>* s_forgotten;
    s_forgotten = &forgotten;
    PRM_fn_vFreeTable(table, [](void* p) {
        s_forgotten->push_back(p);
        return true;
    });
    EXPECT_EQ(forgotten.size(), 3u);  // both records, then the table
    // The table has been freed by now; its address is only compared and must not be followed.
    EXPECT_EQ(forgotten.back(), table);
}

TEST_F(ParameterTest, LookupByIdEdges) {
    // Pairs of id and value. Id 5 occurs twice, and 63 and 64 lie on either side of the last id
    // the index holds.
    const std::vector<std::pair<uint16_t, uint8_t>> records = {{5, 1}, {0, 2}, {64, 3}, {5, 4}, {63, 5}, {0xFFFF, 6}};
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < records.size(); ++i) {
        keys.push_back(0x6000 + uint32_t(i));
        m_requests.entries[keys.back()] = pw::recordEntry(pw::kind1(records[i].first, records[i].second).stHead);
    }
    keys.push_back(0x7777);  // absent: its slot stays null
    PRM_st_Table* table = readTable(keys);
    // All deliveries come before the first lookup, so the index is built over the full list, with
    // the null slot in it.
    for (size_t i = 0; i < m_requests.queued.size(); ++i) m_requests.deliver(i);

    // Gives -1 for a failed lookup, which can't be mistaken for a record since the stored values
    // run from 1 to 6.
    auto value = [&](uint16_t id) {
        PRM_st_Record* r = PRM_fn_pGetRecordById(table, id);
        return r ? int(reinterpret_cast<PRM_st_RecordKind1*>(r)->m_ucValue) : -1;
    };
    EXPECT_EQ(value(5), 4);  // the later record of the same id wins
    EXPECT_EQ(value(0), 2);
    EXPECT_EQ(value(63), 5);
    EXPECT_EQ(value(64), -1);  // never indexed
    EXPECT_EQ(value(0xFFFF), -1);
    // Id 1 is within the indexed range but no record has it, unlike 64 and 0xFFFF, which do have
    // records.
    EXPECT_EQ(value(1), -1);
    PRM_fn_vFreeTable(table, nullptr);
}

TEST_F(ParameterTest, EmptyAndDamagedTables) {
    // No data at all, or no keys: an empty table and no request.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, pw::tableEntry({}), pw::tableEntry({PRM_k_NoKey})}) {
        // For the empty vector the size is 0 and data() may be null, so the reader must not touch
        // the bytes before checking the length.
        LOA_cl_Record r = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Parameter table");
        PRM_st_Table* table = PRM_fn_pReadTable(r, &Requests::request);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(BAS_fn_ulGetCount(&table->m_stRecords), 0u);
        EXPECT_EQ(PRM_fn_pGetRecordById(table, 0), nullptr);
        PRM_fn_vFreeTable(table, nullptr);
    }
    EXPECT_TRUE(m_requests.queued.empty());

    // A key count beyond the entry, and a cut count word.
    for (std::vector<uint8_t> bytes : {pw::tableEntry({1, 2, 3}), std::vector<uint8_t>{1, 0}}) {
        // The table with three keys loses the last byte of its third key, while the two-byte case
        // is already shorter than its count word.
        if (bytes.size() > 4) bytes.resize(bytes.size() - 1);
        kit::DbgCapture capture;
        LOA_cl_Record r = LOA_fn_oRecordOfBytes(bytes.data(), uint32_t(bytes.size()), "Parameter table");
        EXPECT_EQ(PRM_fn_pReadTable(r, &Requests::request), nullptr);
        EXPECT_TRUE(capture.contains(DBG_k_Error, "Parameter table"));
    }
    // No request went out even for the keys that were intact, so the length is checked before the
    // first key is asked for.
    EXPECT_TRUE(m_requests.queued.empty());
}

TEST_F(ParameterTest, ValueArrays) {
    std::vector<PRM_st_ValueElement> elements(3);
    // Each value is unique, for example 207 for value 7 of element 2, so elements or values in the
    // wrong place are noticed.
    for (size_t e = 0; e < elements.size(); ++e)
        for (int v = 0; v < 8; ++v) elements[e].m_auwValues[v] = uint16_t(e * 100 + v);
    ByteWriter w;
    pw::writeValueArray(w, elements);
    w.u32(0xCAFEF00D);  // what follows in the record stays in place

    auto* array = static_cast<PRM_st_ValueArray*>(MEM_fn_pvAlloc(sizeof(PRM_st_ValueArray)));
    // The memory comes raw from the engine heap, so the array must be initialised before the
    // reader looks at it.
    BAS_fn_vInitArray(array);
    ByteReader r(w.bytes().data(), w.size());
    PRM_fn_vReadValueArray(array, &r);
    ASSERT_TRUE(r.ok());
    // Reading the marker next proves that the reader consumed exactly the count and the elements,
    // no byte more or less.
    EXPECT_EQ(r.u32(), 0xCAFEF00Du);
    ASSERT_EQ(BAS_fn_ulGetCount(array), 3u);
    EXPECT_GE(array->m_ulCapacity, 3u);
    for (uint32_t e = 0; e < 3; ++e)
        EXPECT_EQ(0, std::memcmp(BAS_fn_pGetElement(array, e), &elements[e], sizeof(PRM_st_ValueElement)));

    // A count of 0 leaves the array as it is; a list cut short leaves it empty.
    const uint8_t zero[2] = {0, 0};
    // The count takes two bytes. The array passed in still holds the three elements read above,
    // which makes the difference between leaving it and clearing it visible.
    ByteReader none(zero, 2);
    PRM_fn_vReadValueArray(array, &none);
    EXPECT_EQ(BAS_fn_ulGetCount(array), 3u);
    ByteWriter cut;
    pw::writeValueArray(cut, elements);
    // Removes half of the very last value: the count and the first two elements are intact, yet
    // none of them may be kept.
    cut.bytes().pop_back();
    ByteReader short_(cut.bytes().data(), cut.size());
    kit::DbgCapture capture;
    // A new array is used because the first one is already filled and could not show what a failed
    // read does to an empty one.
    PRM_st_ValueArray* fresh = static_cast<PRM_st_ValueArray*>(MEM_fn_pvAlloc(sizeof(PRM_st_ValueArray)));
    BAS_fn_vInitArray(fresh);
    PRM_fn_vReadValueArray(fresh, &short_);
    EXPECT_FALSE(short_.ok());
    EXPECT_EQ(BAS_fn_ulGetCount(fresh), 0u);
    EXPECT_TRUE(capture.contains(DBG_k_Error, "Value array"));
    PRM_fn_vDeleteArray(fresh);
    PRM_fn_vDeleteArray(array);
}

}  // namespace
