#pragma once
// Parameter blocks of a material layer: one per stage (vertex, pixel), each
// a list of entries giving a value to a parameter key, either an array of
// four-component elements or one to four curve values. The classic shader
// variants upload the entries into the registers they name; the node-shader
// path reads vertex keys 0, 1 and 2 as the material's colours.
//
// In memory a block is an 8-byte head {size, count} followed by its entries,
// each an 8-byte head {key, register, tag, count} followed by its data (curve
// values or count x 16 bytes), so that curve values stay 8-byte aligned. The
// size field keeps the stored measure (4-byte heads, 8 bytes per curve
// value), which is what the records and the renderer count in.
#include <cstddef>
#include <cstdint>

class ByteReader;
struct CRV_st_Value;
struct MAT_st_Layer;

constexpr uint32_t MAT_C_StageVertex = 1;
constexpr uint32_t MAT_C_StagePixel = 2;

// Tag bits.
constexpr uint8_t MAT_C_ParamTypeMask = 0x1C;     // 0x00 array, 0x04 to 0x10 one to four curves, 0x14 to 0x1C unread arrays
constexpr uint8_t MAT_C_ParamArray = 0x00;
constexpr uint8_t MAT_C_ParamElementMask = 0x03;  // arrays: 0 floats, 1 and 2 integers, 3 no data
constexpr uint8_t MAT_C_ParamToggleMask = 0xE0;
constexpr uint8_t MAT_C_NoRegister = 255;
constexpr uint8_t MAT_C_ParamKeyCount = 11;
// The largest block size the stored measure can say.
constexpr uint32_t MAT_C_MaxParamBlockSize = 0xFFFF;

struct MAT_st_ParamEntry {
    uint8_t m_ucKey;
    uint8_t m_ucRegister;  // 255 none
    uint8_t m_ucTag;
    uint8_t m_ucCount;     // elements of an array
    uint32_t m_ulPad;
};

struct MAT_st_ParamBlock {
    uint16_t m_uwSize;     // stored measure: 4 + every entry's 4 + stored data size
    uint8_t m_ucCount;
    uint8_t m_ucReserved;
    uint32_t m_ulPad;
};

// Stored data size of an entry: 8, 16, 24 or 32 for one to four curves,
// count x 16 for the others.
uint32_t MAT_fn_ulParamSize(uint8_t ucTag, uint8_t ucCount);
// Bytes the entry's data take in memory.
uint32_t MAT_fn_ulParamDataBytes(uint8_t ucTag, uint8_t ucCount);
// Curve values of an entry (1 to 4), 0 for the array types.
uint32_t MAT_fn_ulParamCurveCount(uint8_t ucTag);
inline void* MAT_fn_pvParamData(MAT_st_ParamEntry* e) { return e + 1; }
inline CRV_st_Value* MAT_fn_pstParamCurves(MAT_st_ParamEntry* e) { return static_cast<CRV_st_Value*>(static_cast<void*>(e + 1)); }
MAT_st_ParamEntry* MAT_fn_pstFirstParam(MAT_st_ParamBlock* pstBlock);
MAT_st_ParamEntry* MAT_fn_pstNextParam(MAT_st_ParamEntry* pstEntry);
// Bytes the block takes in memory.
uint32_t MAT_fn_ulParamBlockBytes(const MAT_st_ParamBlock* pstBlock);
// The walk of a block that knows where it ends: the first entry (null for a
// missing or empty block), and the entry after one of the block (null after
// the last, so a walk never reads past the block).
MAT_st_ParamEntry* MAT_fn_pstFirstParamOf(MAT_st_ParamBlock* pstBlock);
MAT_st_ParamEntry* MAT_fn_pstNextParamOf(MAT_st_ParamBlock* pstBlock, MAT_st_ParamEntry* pstEntry);
// The stored size and the entry count of a block, 0 for a missing one.
uint16_t MAT_fn_uwParamListSize(const MAT_st_ParamBlock* pstBlock);
uint8_t MAT_fn_ucParamListCount(const MAT_st_ParamBlock* pstBlock);

// The key's template (tag, count) and its register for a stage, from the
// driver's classic register tables (255 when the key has none).
uint8_t MAT_fn_ucParamTemplateTag(uint8_t ucKey);
uint8_t MAT_fn_ucParamTemplateCount(uint8_t ucKey);
uint8_t MAT_fn_ucParamRegister(uint8_t ucKey, uint32_t ulStage);

// ---- Lookups ------------------------------------------------------------------------------------------
MAT_st_ParamBlock* MAT_fn_pstParamBlock(MAT_st_Layer* pstLayer, uint32_t ulStage);
MAT_st_ParamEntry* MAT_fn_pstFindParam(MAT_st_ParamBlock* pstBlock, uint8_t ucKey);
MAT_st_ParamEntry* MAT_fn_pstFindVsParam(MAT_st_Layer* pstLayer, uint8_t ucKey);
MAT_st_ParamEntry* MAT_fn_pstGetPixelStageParam(MAT_st_Layer* pstLayer, uint8_t ucKey);
MAT_st_ParamEntry* MAT_fn_pstGetParamAt(MAT_st_Layer* pstLayer, uint32_t ulOrdinal);
MAT_st_ParamEntry* MAT_fn_pstGetPixelParamAt(MAT_st_Layer* pstLayer, uint32_t ulOrdinal);
void* MAT_fn_pvGetParamDataAt(MAT_st_Layer* pstLayer, uint32_t ulOrdinal);
void* MAT_fn_pvGetPixelParamDataAt(MAT_st_Layer* pstLayer, uint32_t ulOrdinal);
void* MAT_fn_pvGetParamData(MAT_st_Layer* pstLayer, uint8_t ucKey);
void* MAT_fn_pvGetPixelParamData(MAT_st_Layer* pstLayer, uint8_t ucKey);

// ---- Setting ----------------------------------------------------------------------------------------
// An array entry takes its data size from the value (which must hold it); a
// curve entry takes one float per component, only into constant curves.
void MAT_fn_vSetParamAt(MAT_st_Layer* pstLayer, uint32_t ulOrdinal, const void* pvValue);
void MAT_fn_vSetPixelParamAt(MAT_st_Layer* pstLayer, uint32_t ulOrdinal, const void* pvValue);
// Sets the entry of the head's key, converting its type first when it
// differs, or adds one. The value holds the data size of an array entry, or
// one float per curve. A block that would pass MAT_C_MaxParamBlockSize is
// refused with a message.
void MAT_fn_vSetParam(MAT_st_Layer* pstLayer, uint32_t ulStage, const MAT_st_ParamEntry* pstHead, const void* pvValue);
// The key's template with the key's register; the pixel twin also sets
// layer flag bit 13 for key 6.
void MAT_fn_vSetParamByKey(uint8_t ucKey, MAT_st_Layer* pstLayer, const void* pvValue);
void MAT_fn_vSetPixelParamByKey(uint8_t ucKey, MAT_st_Layer* pstLayer, const void* pvValue);
void MAT_fn_vRemoveParam(MAT_st_Layer* pstLayer, uint8_t ucKey, uint32_t ulStage);
// Between an array and curves, only when one side is the array type; the
// value carries over as four floats (curves evaluated at 0).
void MAT_fn_vChangeParamType(uint8_t ucKey, MAT_st_Layer* pstLayer, uint8_t ucNewType, uint32_t ulStage);
// Array to curves or curves to array, by the entry's toggle class.
void MAT_fn_vToggleParamCurves(uint8_t ucKey, MAT_st_Layer* pstLayer, uint32_t ulStage);
void MAT_fn_vSetParamCurveConstants(MAT_st_ParamEntry* pstEntry, const float* pfValue);

// ---- Life with the layer -------------------------------------------------------------------------
// Reads count entries of a stored block of the given stored size at the
// reader's position. With ppstBlock null it only checks (nothing is kept).
// False, with a message and nothing kept, when an entry lies past the data
// or the entries need more than the stated size; the reader is then failed.
bool MAT_fn_bReadParamBlock(MAT_st_ParamBlock** ppstBlock, ByteReader& roData, uint8_t ucCount, uint16_t uwSize,
                            uint32_t ulStage);
// A block holding only its head (size 4, count 0).
MAT_st_ParamBlock* MAT_fn_pstNewParamBlock();
MAT_st_ParamBlock* MAT_fn_pstCopyParamBlock(MAT_st_ParamBlock* pstSource);
// Frees every entry's curve data, then the block.
void MAT_fn_vFreeParamBlock(MAT_st_ParamBlock* pstBlock);
// Each curve value's data (the block pointer itself is the caller's).
void MAT_fn_vRelocateParamBlock(MAT_st_ParamBlock* pstBlock);
