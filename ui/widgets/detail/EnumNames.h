#pragma once
// The names of the framework's enumerations, as the editor and the package
// data write them: each enumeration is a table of {value, name} addressed by
// its index.
#include <cstdint>

namespace quarn {

enum EnumTable : uint32_t {
    kEnumInterpolation = 0,
    kEnumAlignmentX = 1,
    kEnumAlignmentY = 2,
    kEnumDirection = 3,
    kEnumButtonState = 4,
    kEnumCheckBoxState = 5,
    kEnumHeaderFooterPosition = 6,
    kEnumOrientation = 7,
    kEnumOrder = 8,
    kEnumBlendingMode = 9,
    kEnumAddressingMode = 10,
    kEnumMaskMode = 11,
    kEnumTextureFormat = 12,
    kEnumButtonStateDisplay = 13,
    kEnumCheckBoxStateDisplay = 14,
    kEnumUserDataKind = 15,
    kEnumLoadResult = 16,
    kEnumTableCount = 17,
};

// The value's name in the table; "" when the table does not list it.
const char* GetEnumName(uint32_t table, int32_t value);
// The value whose name matches without regard to letter case; -1 when none does.
int32_t GetEnumValue(uint32_t table, const char* name);

}  // namespace quarn
