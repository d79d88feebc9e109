#pragma once
// Writers of the parameter records (type 0x1DB4) and parameter tables (type
// 0x1DAC), the mirror of their readers. Each writes the whole entry data: the
// key count, the keys, then the body. Tests cut or patch the bytes to build
// damaged variants (kindOffset() gives where the kind byte of a record lies).
#include <cstdint>
#include <vector>

#include "engine/foundation/base/ByteStream.h"
#include "engine/foundation/text/TXT.h"

namespace paramwriters {

// The body of a record: id, kind, four reserved zero bytes, then the payload
// of the record's kind.
void writeRecordBody(ByteWriter& w, const PRM_st_Record& record);
// A record entry with the given referenced keys (usually none).
std::vector<uint8_t> recordEntry(const PRM_st_Record& record, const std::vector<uint32_t>& keys = {});
// A table entry: the record keys (0xFFFFFFFF for none) and no body.
std::vector<uint8_t> tableEntry(const std::vector<uint32_t>& keys);
// Offset of the kind byte in an entry with keyCount referenced keys.
inline size_t kindOffset(size_t keyCount = 0) { return 4 + 4 * keyCount + 2; }

// Value array (collision meshes): a 16-bit count, then eight 16-bit values per element.
void writeValueArray(ByteWriter& w, const std::vector<PRM_st_ValueElement>& elements);

// A record of the kind with its head filled and a zero payload, for building
// fixtures (kinds 0 to 7).
PRM_st_RecordKind0 kind0(uint16_t id);
PRM_st_RecordKind1 kind1(uint16_t id, uint8_t value);
PRM_st_RecordKind2 kind2(uint16_t id);
PRM_st_RecordKind3 kind3(uint16_t id);
PRM_st_RecordVector vector(uint16_t id, uint8_t kind);

}  // namespace paramwriters
