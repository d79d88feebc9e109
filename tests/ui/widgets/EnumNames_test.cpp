// The enumeration name tables, read both ways.
#include <gtest/gtest.h>

#include <string>

#include "ui/widgets/detail/EnumNames.h"

namespace {

// Looks names up to get values and values up to get names, across several enumeration tables. The
// case list holds hits, misses and a table number past the end; the loop at the end then checks
// that both directions agree. A missing value reads as -1 and a missing name as an empty string,
// never as null.
TEST(EnumNamesTest, NamesAndValuesReadBothWaysWithoutRegardToCase) {
    const struct {
        uint32_t table;
        const char* name;
        int32_t value;
    } cases[] = {
        {quarn::kEnumTextureFormat, "dxt3", 2},
        {quarn::kEnumTextureFormat, "DXT3", 2},
        {quarn::kEnumTextureFormat, "DXT5", -1},
        {quarn::kEnumBlendingMode, "burn 2x", 6},
        {quarn::kEnumCheckBoxState, "chkover_selected", 11},
        {quarn::kEnumButtonState, "CHKENABLED", -1},  // the button table stops at its sixth state
        {quarn::kEnumButtonStateDisplay, "over && selected", 5},
        {quarn::kEnumLoadResult, "XML Support Disabled", 7},
        {quarn::kEnumOrder, "", -1},
        {quarn::kEnumTableCount, "None", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(quarn::GetEnumValue(c.table, c.name), c.value) << c.table << " " << c.name;
    // A null name is a miss like an unknown one.
    EXPECT_EQ(quarn::GetEnumValue(quarn::kEnumOrder, nullptr), -1);

    // Value 7 lies beyond the button table but inside the longer check box table, so the bounds
    // belong to the table asked.
    EXPECT_EQ(std::string(quarn::GetEnumName(quarn::kEnumButtonState, 7)), "");
    EXPECT_EQ(std::string(quarn::GetEnumName(quarn::kEnumCheckBoxState, 7)), "CHKPRESSED");
    EXPECT_EQ(std::string(quarn::GetEnumName(quarn::kEnumInterpolation, 6)), "CircleDecel");
    EXPECT_EQ(std::string(quarn::GetEnumName(quarn::kEnumUserDataKind, -1)), "");
    EXPECT_EQ(std::string(quarn::GetEnumName(99, 0)), "");
    // Every listed name finds its own value.
    for (uint32_t table = 0; table < quarn::kEnumTableCount; ++table)
        for (int32_t value = 0; value < 27; ++value) {
            const char* name = quarn::GetEnumName(table, value);
            // Empty names mark values a table does not list and are skipped. Two names in one
            // table that differ only in case would fail here, since the search ignores case.
            if (*name) EXPECT_EQ(quarn::GetEnumValue(table, name), value) << table << " " << name;
        }
}

}  // namespace
