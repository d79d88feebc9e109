/*
 * Translates enum values to display names and back through constant tables of value and name
 * pairs. A caller picks a table by its index in kTables, and both lookups bounds-check that index
 * before scanning the list from front to back. The two directions fail differently: an unknown
 * value gives an empty string, an unknown name gives -1. The data is constexpr, so no set-up call
 * is needed and the returned names live as long as the program.
 */
#include "ui/widgets/detail/EnumNames.h"

#include <iterator>

#include "ui/core/Core.h"

namespace quarn {

namespace {

// The value is stored beside its name, so a lookup compares m_iValue and never uses the array
// position as the value.
struct EnumEntry {
    int32_t m_iValue;
    const char* m_pName;
};
// A view of one table. m_uiCount may be smaller than the array behind it, which lets two lists
// share the same entries.
struct EnumList {
    const EnumEntry* m_pEntries;
    uint32_t m_uiCount;
};

constexpr EnumEntry kInterpolation[] = {{0, "None"}, {1, "Linear"}, {2, "Square"},     {3, "Root"},
                                        {4, "Sin"},  {5, "Circle"}, {6, "CircleDecel"}};
constexpr EnumEntry kAlignmentX[] = {{0, "LEFT"}, {1, "CENTER"}, {2, "RIGHT"}, {3, "JUSTIFY"}};
constexpr EnumEntry kAlignmentY[] = {{0, "TOP"}, {1, "CENTER"}, {2, "BOTTOM"}};
constexpr EnumEntry kDirection[] = {{0, "UP"}, {1, "DOWN"}, {2, "LEFT"}, {3, "RIGHT"}};
// Entries 6 to 11 repeat the states 0 to 5 with a CHK prefix, in the same order.
// Checkable::GetVisualState relies on that distance of 6, so a state added to one half needs its
// partner in the other.
constexpr EnumEntry kCheckBoxState[] = {{0, "ENABLED"},      {1, "PRESSED"},     {2, "DISABLED"},
                                        {3, "SELECTED"},     {4, "OVER"},        {5, "OVER_SELECTED"},
                                        {6, "CHKENABLED"},   {7, "CHKPRESSED"},  {8, "CHKDISABLED"},
                                        {9, "CHKSELECTED"},  {10, "CHKOVER"},    {11, "CHKOVER_SELECTED"}};
constexpr EnumEntry kHeaderFooter[] = {{0, "Top and Bottom"}, {1, "Left and Right"}};
constexpr EnumEntry kOrientation[] = {{0, "Horizontal"}, {1, "Vertical"}};
constexpr EnumEntry kOrder[] = {{0, "Ascending"}, {1, "Descending"}};
constexpr EnumEntry kBlending[] = {
    {0, "Normal"},      {1, "Negative"},    {2, "Plain Color"}, {3, "Plain Alpha"}, {4, "Silhouette"},
    {5, "Burn"},        {6, "Burn 2X"},     {7, "Burn 4X"},     {8, "Dodge"},       {9, "Dodge 2X"},
    {10, "Dodge 4X"},   {11, "Darken"},     {12, "Darken 2X"},  {13, "Darken 4X"},  {14, "Lighten"},
    {15, "Lighten 2X"}, {16, "Lighten 4X"}, {17, "Add"},        {18, "Ghost"},      {19, "Invert"},
    {20, "Multiply"},   {21, "Modulate"},   {22, "Only Alpha"}, {23, "Custom1"},    {24, "Custom2"},
    {25, "Custom3"},    {26, "Custom4"}};
constexpr EnumEntry kAddressing[] = {{0, "Wrap"}, {1, "Mirror"}, {2, "Clamp"}, {3, "Border"}};
constexpr EnumEntry kMaskMode[] = {{0, "NOMASK"}, {1, "SETMASK"}, {2, "USEMASK"}, {3, "USEMASK_INVERTED"}};
constexpr EnumEntry kTextureFormat[] = {{0, "TGA"}, {1, "TGA32"}, {2, "DXT3"}};
constexpr EnumEntry kCheckBoxDisplay[] = {
    {0, "Unchecked - Enabled"}, {1, "Unchecked - Pressed"}, {2, "Unchecked - Disabled"},
    {3, "Unchecked - Selected"}, {4, "Unchecked - Over"}, {5, "Unchecked - Over && Selected"},
    {6, "Checked - Enabled"},   {7, "Checked - Pressed"},   {8, "Checked - Disabled"},
    {9, "Checked - Selected"},  {10, "Checked - Over"},     {11, "Checked - Over && Selected"}};
constexpr EnumEntry kButtonDisplay[] = {{0, "Enabled"}, {1, "Pressed"}, {2, "Disabled"},
                                        {3, "Selected"}, {4, "Over"},   {5, "Over && Selected"}};
constexpr EnumEntry kUserDataKind[] = {{0, "Area Link"}, {1, "Element Link"},    {2, "Integer"},
                                       {3, "Float"},     {4, "String"},          {5, "String Resource"},
                                       {6, "Pointer"},   {7, "Keyframe"},        {8, "Bool"}};
constexpr EnumEntry kLoadResult[] = {{0, "Success"},         {1, "Out of memory"},         {2, "Open file failed"},
                                     {3, "XML syntax error"}, {4, "Invalid header"},       {5, "Invalid version"},
                                     {6, "Invalid binary format"}, {7, "XML support disabled"}};

// Takes the array by reference so that N is deduced from it and the count can't drift from the
// data. A count passed by hand must not exceed N, as nothing here checks it.
template <size_t N>
constexpr EnumList List(const EnumEntry (&entries)[N], uint32_t count = N) {
    return {entries, count};
}

// The button states are the first six of the check box's.
constexpr EnumList kTables[kEnumTableCount] = {
    List(kInterpolation), List(kAlignmentX),    List(kAlignmentY),     List(kDirection),
    List(kCheckBoxState, 6), List(kCheckBoxState), List(kHeaderFooter), List(kOrientation),
    List(kOrder),         List(kBlending),      List(kAddressing),     List(kMaskMode),
    List(kTextureFormat), List(kButtonDisplay), List(kCheckBoxDisplay), List(kUserDataKind),
    List(kLoadResult)};

}  // namespace

// The index is the position in kTables, so reordering that array changes what each caller gets.
// For example table 1 with value 2 gives "RIGHT", while table 2 with value 2 gives "BOTTOM".
const char* GetEnumName(uint32_t table, int32_t value) {
    if (table >= kEnumTableCount) return "";
    const EnumList& list = kTables[table];
    for (uint32_t i = 0; i < list.m_uiCount; ++i)
        if (list.m_pEntries[i].m_iValue == value) return list.m_pEntries[i].m_pName;
    return "";
}

// Case is ignored in the comparison. The shortened list at index 4 hides the later names:
// "CHKENABLED" gives -1 there but 6 at index 5.
int32_t GetEnumValue(uint32_t table, const char* name) {
    if (table >= kEnumTableCount || !name) return -1;
    const EnumList& list = kTables[table];
    for (uint32_t i = 0; i < list.m_uiCount; ++i)
        if (CompareNoCase(list.m_pEntries[i].m_pName, name) == 0) return list.m_pEntries[i].m_iValue;
    return -1;
}

}  // namespace quarn
