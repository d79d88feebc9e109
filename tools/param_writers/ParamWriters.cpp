/*
 * Serialises parameter records and key tables into byte vectors, and builds zero-filled records to
 * feed it. The kind stored in a record's head drives the payload choice, so the builders at the
 * end and the switch in writeRecordBody have to agree on it. recordEntry puts the key list in
 * front of a body; tableEntry stops after the keys.
 */
#include "tools/param_writers/ParamWriters.h"

namespace paramwriters {

// The kind byte decides which struct the reference is cast to, so it must match the object that
// really holds the head.
void writeRecordBody(ByteWriter& w, const PRM_st_Record& record) {
    w.u16(record.m_uwId);
    w.u8(record.m_ucKind);
    w.zeros(PRM_k_ReservedBytes);
    switch (record.m_ucKind) {
        case 0: {
            const auto& k = reinterpret_cast<const PRM_st_RecordKind0&>(record);
            for (float f : k.m_afFirst) w.f32(f);
            for (uint16_t h : k.m_auwFirstHalf) w.u16(h);
            for (float f : k.m_afSecond) w.f32(f);
            for (uint16_t h : k.m_auwSecondHalf) w.u16(h);
            w.i32(k.m_lFirstInteger);
            for (float f : k.m_afThird) w.f32(f);
            w.i32(k.m_lSecondInteger);
            w.f32(k.m_fLast);
            break;
        }
        case 1: w.u8(reinterpret_cast<const PRM_st_RecordKind1&>(record).m_ucValue); break;
        case 2:
            for (uint8_t b : reinterpret_cast<const PRM_st_RecordKind2&>(record).m_aucValues) w.u8(b);
            break;
        case 3:
            for (uint64_t v : reinterpret_cast<const PRM_st_RecordKind3&>(record).m_aullValues) w.u64(v);
            break;
        // Kinds other than 0 to 3 share this one layout: floats, 32-bit, 16-bit and 8-bit values,
        // then flags.
        default: {
            const auto& k = reinterpret_cast<const PRM_st_RecordVector&>(record);
            for (float f : k.m_afValues) w.f32(f);
            for (int32_t l : k.m_alValues) w.i32(l);
            for (int16_t s : k.m_awValues) w.i16(s);
            for (uint8_t b : k.m_aucValues) w.u8(b);
            w.u32(k.m_ulFlags);
            break;
        }
    }
}

// With two keys the body starts at 4 + 8 = 12 and its kind byte lies at 14, as kindOffset(2)
// returns.
std::vector<uint8_t> recordEntry(const PRM_st_Record& record, const std::vector<uint32_t>& keys) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    writeRecordBody(w, record);
    return w.take();
}

std::vector<uint8_t> tableEntry(const std::vector<uint32_t>& keys) {
    ByteWriter w;
    w.u32(static_cast<uint32_t>(keys.size()));
    for (uint32_t k : keys) w.u32(k);
    return w.take();
}

void writeValueArray(ByteWriter& w, const std::vector<PRM_st_ValueElement>& elements) {
    w.u16(static_cast<uint16_t>(elements.size()));
    for (const PRM_st_ValueElement& e : elements)
        for (uint16_t v : e.m_auwValues) w.u16(v);
}

PRM_st_RecordKind0 kind0(uint16_t id) {
    PRM_st_RecordKind0 r{};
    r.stHead = {id, 0};
    return r;
}
PRM_st_RecordKind1 kind1(uint16_t id, uint8_t value) {
    PRM_st_RecordKind1 r{};
    r.stHead = {id, 1};
    r.m_ucValue = value;
    return r;
}
PRM_st_RecordKind2 kind2(uint16_t id) {
    PRM_st_RecordKind2 r{};
    r.stHead = {id, 2};
    return r;
}
PRM_st_RecordKind3 kind3(uint16_t id) {
    PRM_st_RecordKind3 r{};
    r.stHead = {id, 3};
    return r;
}
// Pass a kind of 4 or more: 0 to 3 would send this struct to another branch of writeRecordBody.
PRM_st_RecordVector vector(uint16_t id, uint8_t kind) {
    PRM_st_RecordVector r{};
    r.stHead = {id, kind};
    return r;
}

}  // namespace paramwriters
