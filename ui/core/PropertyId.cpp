/*
 * Describes the properties by a fixed table, one row per id, and finds an id from its key text. On
 * first use the rows are turned into PropertyInfo entries, which also own the qualifier values a
 * property accepts; PropertyKey relies on these to replace a void qualifier. A trie, built on
 * first use from the key column, keeps pointers to the texts and not copies. A look-up follows one
 * cell per branching character, checks shared stretches against a key, and ends by comparing the
 * rest of the text. Ids double as array indexes, so rows must stay in id order.
 */
#include "ui/core/detail/PropertyId.h"

#include <cstring>

#include "engine/foundation/debug/DBG.h"
#include "ui/core/detail/Memory.h"

namespace quarn {

// Adding an id past 93 means changing this number, the row table and the 93 in IsValidPropertyId
// together.
static_assert(PropertyId::INPUT_STATE == 93, "the property ids run from 0 to 93");

namespace {

enum QualifierSet { kNone, kVoidAndId, kInput };

struct PropertyRow {
    int32_t id;
    const char* key;
    const char* display;
    const TypeInfo* valueType;
    QualifierSet qualifiers;
};

// Row i must carry id i, since the table is read by index. A missing row would leave a null key,
// on which strlen in PropertyTable fails. Row 0 fills index 0 and is kept out of the look-up;
// display texts play no part in it either.
const PropertyRow g_aRows[kPropertyIdCount] = {
    {0, "NONE", "", &SpecificType<void>::s_TypeInfo, kNone},
    {1, "NAME", "Name", &SpecificType<String>::s_TypeInfo, kNone},
    {2, "ID", "Id", &SpecificType<Id>::s_TypeInfo, kNone},
    {3, "ADDRESSING_MODE_U", "Addressing Mode U", &SpecificType<AddressingMode>::s_TypeInfo, kNone},
    {4, "ADDRESSING_MODE_V", "Addressing Mode V", &SpecificType<AddressingMode>::s_TypeInfo, kNone},
    {5, "ALPHA_BLEND_FIRST", "Alpha Blend First", &SpecificType<bool>::s_TypeInfo, kNone},
    {6, "BLENDING_MODE", "Blending Mode", &SpecificType<BlendingMode>::s_TypeInfo, kNone},
    {7, "OUTLINE_FLAG", "Outline Flag", &SpecificType<bool>::s_TypeInfo, kNone},
    {8, "FILLED_FLAG", "Filled Flag", &SpecificType<bool>::s_TypeInfo, kNone},
    {9, "TEXTURE_REGION", "Region", &SpecificType<Region>::s_TypeInfo, kNone},
    {10, "TEXTURE_FLIP_X", "Flip X", &SpecificType<bool>::s_TypeInfo, kNone},
    {11, "TEXTURE_FLIP_Y", "Flip Y", &SpecificType<bool>::s_TypeInfo, kNone},
    {12, "TEXTURE_ACTUAL_SIZE", "Actual Size", &SpecificType<bool>::s_TypeInfo, kNone},
    {13, "UNIFORM_COLOR", "Uniform Color", &SpecificType<ScreenColor>::s_TypeInfo, kNone},
    {14, "COLOR_0", "Top Left Color", &SpecificType<ScreenColor>::s_TypeInfo, kNone},
    {15, "COLOR_1", "Top Right Color", &SpecificType<ScreenColor>::s_TypeInfo, kNone},
    {16, "COLOR_2", "Bottom Right Color", &SpecificType<ScreenColor>::s_TypeInfo, kNone},
    {17, "COLOR_3", "Bottom Left Color", &SpecificType<ScreenColor>::s_TypeInfo, kNone},
    {18, "SHADOW_COLOR", "Shadow Color", &SpecificType<ScreenColor>::s_TypeInfo, kNone},
    {19, "SHADOW_OFFSET", "Shadow Offset", &SpecificType<Vector2D<short>>::s_TypeInfo, kNone},
    {20, "STRING", "String", &SpecificType<WString>::s_TypeInfo, kVoidAndId},
    {21, "STRING_RESOURCE_ID", "String Resource Id", &SpecificType<StringResourceExternalId>::s_TypeInfo, kVoidAndId},
    {22, "STRING_LIMIT", "Limit", &SpecificType<int>::s_TypeInfo, kNone},
    {23, "PASSWORD_CHARACTER", "Password Character", &SpecificType<WChar>::s_TypeInfo, kNone},
    {24, "ORDER", "Order", &SpecificType<Order::Type>::s_TypeInfo, kNone},
    {25, "ORIENTATION", "Orientation", &SpecificType<Orientation::Type>::s_TypeInfo, kNone},
    {26, "SLIDER_MARGIN", "Margin", &SpecificType<int>::s_TypeInfo, kNone},
    {27, "SLIDER_SNAPPING", "Snapping", &SpecificType<bool>::s_TypeInfo, kNone},
    {28, "RANGE_MIN", "Min", &SpecificType<int>::s_TypeInfo, kNone},
    {29, "RANGE_MAX", "Max", &SpecificType<int>::s_TypeInfo, kNone},
    {30, "CURRENT_VALUE", "Current Value", &SpecificType<float>::s_TypeInfo, kNone},
    {31, "POSITION", "Position", &SpecificType<Vector2D<short>>::s_TypeInfo, kNone},
    {32, "SIZE", "Size", &SpecificType<Vector2D<short>>::s_TypeInfo, kNone},
    {33, "SCALE", "Scale", &SpecificType<Vector2D<float>>::s_TypeInfo, kNone},
    {34, "ROTATION", "Rotation", &SpecificType<float>::s_TypeInfo, kNone},
    {35, "ORIGIN", "Origin", &SpecificType<Vector2D<short>>::s_TypeInfo, kNone},
    {36, "OUTLINE_WEIGHT", "Outline Weight", &SpecificType<int>::s_TypeInfo, kNone},
    {37, "OUTLINE_COLOR", "Outline Color", &SpecificType<ScreenColor>::s_TypeInfo, kNone},
    {38, "INTERPOLATION_TYPE", "Interpolation Type", &SpecificType<Interpolation::TType>::s_TypeInfo, kNone},
    {39, "FRAME_INDEX", "Frame Index", &SpecificType<int>::s_TypeInfo, kNone},
    {40, "TEXT_BOLD", "Bold", &SpecificType<bool>::s_TypeInfo, kNone},
    {41, "TEXT_ITALIC", "Italic", &SpecificType<bool>::s_TypeInfo, kNone},
    {42, "TEXT_UNDERLINE", "Underline", &SpecificType<bool>::s_TypeInfo, kNone},
    {43, "TEXT_WRAP", "Wrap", &SpecificType<bool>::s_TypeInfo, kNone},
    {44, "TEXT_CLIP", "Clip", &SpecificType<bool>::s_TypeInfo, kNone},
    {45, "TEXT_ELLIPSIS", "Ellipsis", &SpecificType<bool>::s_TypeInfo, kNone},
    {46, "TEXT_FIT_BBOX", "Fit Bounding Box To Text", &SpecificType<bool>::s_TypeInfo, kNone},
    {47, "ALIGNMENT_VERTICAL", "Vertical Alignement", &SpecificType<text::AlignmentY>::s_TypeInfo, kNone},
    {48, "ALIGNMENT_HORIZONTAL", "Horizontal Alignement", &SpecificType<text::AlignmentX>::s_TypeInfo, kNone},
    {49, "FONT_SIZE", "Size", &SpecificType<float>::s_TypeInfo, kNone},
    {50, "TEXT_LEADING", "Leading", &SpecificType<int>::s_TypeInfo, kNone},
    {51, "TEXT_TRACKING", "Tracking", &SpecificType<int>::s_TypeInfo, kNone},
    {52, "TEXT_RELATIVE_OFFSET_Y", "Relative Offset Y", &SpecificType<float>::s_TypeInfo, kNone},
    {53, "TEXT_ABSOLUTE_OFFSET_Y", "Absolute Offset Y", &SpecificType<int>::s_TypeInfo, kNone},
    {54, "CONTROLLER_INPUT", "Controller Input", &SpecificType<InputType>::s_TypeInfo, kNone},
    {55, "ENABLED", "Enabled", &SpecificType<bool>::s_TypeInfo, kNone},
    {56, "PRESSED", "Pressed", &SpecificType<bool>::s_TypeInfo, kInput},
    {57, "SELECTED", "Selected", &SpecificType<bool>::s_TypeInfo, kInput},
    {58, "MOUSE_OVER", "Mouse Over", &SpecificType<bool>::s_TypeInfo, kInput},
    {59, "CHECKED", "Checked", &SpecificType<bool>::s_TypeInfo, kNone},
    {60, "MAX_ITEMS_COUNT", "Max Items Count", &SpecificType<int>::s_TypeInfo, kNone},
    {61, "VISIBLE_ITEMS_COUNT", "Visible Items Count", &SpecificType<int>::s_TypeInfo, kNone},
    {62, "FIRST_VISIBLE_ITEM", "First Visible Item", &SpecificType<int>::s_TypeInfo, kNone},
    {63, "SPACING", "Spacing", &SpecificType<int>::s_TypeInfo, kNone},
    {64, "HEADER_FOOTER_POSITION", "Header/Footer Position", &SpecificType<HeaderFooterPosition::Type>::s_TypeInfo,
     kNone},
    {65, "WRAP_SELECTION", "Warp Selection", &SpecificType<bool>::s_TypeInfo, kNone},
    {66, "SLIDE_SELECTION", "Slide Selection", &SpecificType<bool>::s_TypeInfo, kNone},
    {67, "AUTO_CENTER_SELECTION", "Auto Center Selection", &SpecificType<bool>::s_TypeInfo, kNone},
    {68, "FRAME_RATE", "Frame Rate", &SpecificType<int>::s_TypeInfo, kNone},
    {69, "STATIC_BOUNDING_BOX", "Static Bounding Box", &SpecificType<Rect>::s_TypeInfo, kNone},
    {70, "BOUNDING_BOX", "Bounding Box", &SpecificType<Rect>::s_TypeInfo, kNone},
    {71, "BOUNDING_BOX_TYPE", "Bounding Box Type", &SpecificType<bool>::s_TypeInfo, kNone},
    {72, "SINGLE_GLOBAL_SELECTION", "Single Global Selection", &SpecificType<bool>::s_TypeInfo, kNone},
    {73, "TEXTURE_OBJECT", "            Texture Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {74, "MATERIAL_OBJECT", "Material Object", &SpecificType<EngineObject*>::s_TypeInfo, kVoidAndId},
    {75, "FONT_OBJECT", "FontFamily Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {76, "SLIDER_OBJECT", "Slider Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {77, "INSTANCE_OBJECT", "Instance Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {78, "INSTANCE_OBJECT_TIMING", "Instance Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {79, "ITEMS_OBJECT", "Items Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {80, "ITEMS_OBJECT_TIMING", "Items Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {81, "HEADER_OBJECT", "Header Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {82, "HEADER_OBJECT_TIMING", "Header Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {83, "FOOTER_OBJECT", "Footer Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {84, "FOOTER_OBJECT_TIMING", "Footer Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {85, "KNOB_OBJECT", "Knob Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {86, "KNOB_OBJECT_TIMING", "Knob Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {87, "TRACK_OBJECT", "Track Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {88, "TRACK_OBJECT_TIMING", "Track Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {89, "ENTRYFIELD_OBJECT", "Entry Field Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {90, "ENTRYFIELD_OBJECT_TIMING", "Entry Field Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {91, "CURSOR_OBJECT", "Cursor Object", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {92, "CURSOR_OBJECT_TIMING", "Cursor Timing", &SpecificType<EngineObject*>::s_TypeInfo, kNone},
    {93, "INPUT_STATE", "Input State", &SpecificType<bool>::s_TypeInfo, kNone},
};

struct PropertyTable {
    PropertyInfo m_aEntries[kPropertyIdCount];

    PropertyTable() {
        for (int32_t i = 0; i < kPropertyIdCount; ++i) {
            const PropertyRow& row = g_aRows[i];
            PropertyInfo& e = m_aEntries[i];
            e.m_iId = row.id;
            e.m_szKey = row.key;
            e.m_szDisplayName = row.display;
            e.m_ucKeyLength = static_cast<uint8_t>(std::strlen(row.key));
            e.m_pValueType = row.valueType;
            if (row.qualifiers == kVoidAndId) {
                // Slot 0 must be filled whenever there is a limit: an empty slot 0 is read as no
                // restriction.
                e.m_apQualifiers[0] = new SpecificType<void>();
                e.m_apQualifiers[1] = new SpecificType<Id>(Id(0));
            } else if (row.qualifiers == kInput) {
                e.m_apQualifiers[0] = new SpecificType<InputType>(InputType(0xFF));
            }
        }
    }
    // At exit the qualifier values go back to their pools, last entry first
    // (array elements are destroyed in reverse order).
};

PropertyTable& Table() {
    // A local static is built on the first call, so keys made by other files' statics can use the
    // table before this file's own are ready.
    static PropertyTable s_Table;
    return s_Table;
}

const char* const* KeyTexts() {
    // Static because the trie keeps this pointer. Texts are shifted by one, so id 1 (NAME) sits at
    // index 0 and NONE cannot be found by name.
    static const char* s_apKeys[kPropertyIdCount - 1];
    static bool s_bFilled = false;
    if (!s_bFilled) {
        for (int32_t i = 1; i < kPropertyIdCount; ++i) s_apKeys[i - 1] = g_aRows[i].key;
        s_bFilled = true;
    }
    return s_apKeys;
}

const KeyNameTrie& Trie() {
    static KeyNameTrie s_Trie(KeyTexts(), kPropertyIdCount - 1);
    return s_Trie;
}

bool IsVoid(const AnonymousType* value) { return value && value->GetTypeInfo() == &SpecificType<void>::s_TypeInfo; }

bool InRange(int32_t id) { return id >= 0 && id < kPropertyIdCount; }

// --- trie cells ---
constexpr uint32_t Child(uint32_t cell) { return cell & 0x3FFu; }
// A cell packs the child node in bits 0 to 9, the key id in bits 10 to 19 and the run length in
// bits 20 to 24. Child 0 means none, because node 0 is the root and no cell leads back to it; id 0
// means no key.
constexpr uint32_t CellId(uint32_t cell) { return (cell >> 10) & 0x3FFu; }
constexpr uint32_t Run(uint32_t cell) { return (cell >> 20) & 0x1Fu; }
// MakeCell(3, 5, 2) is 3 + 5120 + 2097152, or 0x201403. Nothing is masked, so a value wider than
// its field would spill into the next one.
constexpr uint32_t MakeCell(uint32_t child, uint32_t id, uint32_t run) { return child | (id << 10) | (run << 20); }

// The terminating zero is symbol 0, "0".."_" are 1..48; -1 for anything else.
int Symbol(char c) {
    auto u = static_cast<unsigned char>(c);
    if (u == 0) return 0;
    if (u < 48 || u > 95) return -1;
    // 'A' is 65 and gives 18. Lower-case letters start at 97 and were refused above, so the
    // look-up is case-sensitive.
    return u - 47;
}

}  // namespace

// No range check: id must lie from 0 to 93.
const PropertyInfo& GetPropertyInfo(int32_t id) { return Table().m_aEntries[id]; }
const TypeInfo* GetPropertyValueType(int32_t id) { return GetPropertyInfo(id).m_pValueType; }
const char* GetPropertyKeyName(int32_t id) { return GetPropertyInfo(id).m_szKey; }

const char* GetPropertyKeyNameAndLength(int32_t id, uint8_t* length) {
    const PropertyInfo& info = GetPropertyInfo(id);
    if (length) *length = info.m_ucKeyLength;
    return info.m_szKey;
}

bool IsValidPropertyId(int32_t id) { return id >= 1 && id <= 93; }

// Compares types, not values: id 56 takes an InputType of whatever value and refuses an Id. An id
// out of range or without limits accepts everything, null included; an id with limits refuses
// null.
bool IsAcceptedQualifier(int32_t id, const AnonymousType* qualifier) {
    if (!InRange(id)) return true;
    const PropertyInfo& info = GetPropertyInfo(id);
    if (!info.m_apQualifiers[0]) return true;
    if (!qualifier) return false;
    const TypeInfo::Description& mine = qualifier->GetTypeInfo()->GetDescription();
    for (const auto& accepted : info.m_apQualifiers)
        if (accepted && &accepted->GetTypeInfo()->GetDescription() == &mine) return true;
    return false;
}

// Swaps a void qualifier for the id's first accepted non-void one, unless the id accepts void
// itself. Id 56 gets the table's InputType, id 20 keeps void. The result may belong to the table,
// so the caller must not delete it; a non-void qualifier is returned even if the id does not
// accept it.
AnonymousType* SubstituteVoidQualifier(int32_t id, AnonymousType* qualifier) {
    if (!InRange(id)) return qualifier;
    const PropertyInfo& info = GetPropertyInfo(id);
    if (!info.m_apQualifiers[0]) return qualifier;
    if (!IsVoid(qualifier)) return qualifier;
    for (const auto& accepted : info.m_apQualifiers)
        if (accepted && IsVoid(accepted.Get())) return qualifier;
    for (const auto& accepted : info.m_apQualifiers)
        if (accepted && !IsVoid(accepted.Get())) return accepted.Get();
    return qualifier;
}

// 0, the id of NONE, is the answer for null and for unknown text.
int32_t FindPropertyIdByKeyName(const char* text) { return text ? Trie().Find(text) : 0; }

// Also catches two rows with one key text: the second is left out of the trie, so its text finds
// the first id.
bool CheckKeyNameLookup() {
    for (int32_t id = 1; id < kPropertyIdCount; ++id)
        if (FindPropertyIdByKeyName(GetPropertyKeyName(id)) != id) return false;
    return true;
}

// --- the trie --------------------------------------------------------------

KeyNameTrie::KeyNameTrie(const char* const* keys, uint32_t count)
    : m_ppKeys(keys), m_uiKeyCount(count), m_puiCells(nullptr), m_uiNodeCount(1), m_uiNodeCapacity(0) {
    if (m_uiKeyCount > kMaxEntries) {
        DBG_fn_vError("quarn: a key-name trie holds at most %u texts; %u given, the rest left out\n", kMaxEntries,
                      m_uiKeyCount);
        m_uiKeyCount = kMaxEntries;
    }
    // Every insertion adds at most one node.
    m_uiNodeCapacity = m_uiKeyCount + 1;
    const uint32_t cells = m_uiNodeCapacity * kSymbolCount;
    m_puiCells = static_cast<uint32_t*>(AllocHook(cells * static_cast<uint32_t>(sizeof(uint32_t)), 0));
    // A zero cell reads as no child, no key and no run, which Insert and Find take for empty;
    // NewNode relies on this too, as it clears nothing.
    std::memset(m_puiCells, 0, cells * sizeof(uint32_t));
    for (uint32_t id = 1; id <= m_uiKeyCount; ++id) {
        const char* key = m_ppKeys[id - 1];
        size_t length = key ? std::strlen(key) : 0;
        bool valid = length != 0 && length <= kMaxKeyLength;
        // Insert indexes cells by Symbol without a test, so a -1 must be stopped here; a null or
        // empty key fails on its length.
        for (size_t i = 0; valid && i < length; ++i) valid = Symbol(key[i]) > 0;
        if (!valid || !Insert(id))
            DBG_fn_vError("quarn: \"%s\" is not a usable key name (id %u); left out of the look-up\n",
                          key ? key : "(null)", id);
    }
}

KeyNameTrie::~KeyNameTrie() { FreeHook(m_puiCells); }

// Makes no capacity check: it relies on Insert calling it at most once per key.
uint32_t KeyNameTrie::NewNode() { return m_uiNodeCount++; }

// A cell is empty, a leaf with just an id, or a branch with a child and a run of characters shared
// by the keys below. The walk follows branches until the new key parts from a run, reaches an
// empty cell, or meets a leaf to be forked. Returns false, with nothing changed, for a text
// already present.
bool KeyNameTrie::Insert(uint32_t id) {
    const char* key = m_ppKeys[id - 1];
    uint32_t pos = 0;
    uint32_t node = 0;
    for (;;) {
        const int s = Symbol(key[pos]);
        // The reference stays valid across NewNode, as the cell array is allocated once and does
        // not move.
        uint32_t& cell = m_puiCells[node * kSymbolCount + s];
        if (Child(cell)) {
            const uint32_t run = Run(cell);
            if (run) {
                // The cell's id names one key below it, whose text supplies the run's characters,
                // since the cell stores only their number.
                const char* holder = m_ppKeys[CellId(cell) - 1];
                uint32_t i = 0;
                while (i < run && key[pos + 1 + i] == holder[pos + 1 + i]) ++i;
                if (i < run) {
                    // Split the run where the texts part.
                    const uint32_t split = NewNode();
                    // ALPHA_BLEND_FIRST meets cell A with run 15, held by ADDRESSING_MODE_U, and
                    // parts at i = 0. The split node gets L for id 5, and D with the old child, id
                    // 3 and run 14; cell A then has run 0 and no id.
                    m_puiCells[split * kSymbolCount + Symbol(key[pos + 1 + i])] = MakeCell(0, id, 0);
                    m_puiCells[split * kSymbolCount + Symbol(holder[pos + 1 + i])] =
                        MakeCell(Child(cell), CellId(cell), run - i - 1);
                    // Has to come last, as the statement before reads the old child, id and run
                    // from this cell.
                    cell = MakeCell(split, i ? CellId(cell) : 0, i);
                    return true;
                }
            }
            pos += run + 1;
            node = Child(cell);
            continue;
        }
        if (CellId(cell) == 0) {
            // The rest of the key is not stored, so a leaf may stand for many unseen characters
            // and Find has to compare them.
            cell = MakeCell(0, id, 0);
            return true;
        }
        if (s == 0) return false;  // the same text twice
        const uint32_t otherId = CellId(cell);
        const char* other = m_ppKeys[otherId - 1];
        uint32_t shared = 0;
        while (key[pos + 1 + shared] == other[pos + 1 + shared]) {
            // Both texts end together here; without this test the loop would run past their zeros.
            if (key[pos + 1 + shared] == 0) return false;
            ++shared;
        }
        // STRING_RESOURCE_ID meets the leaf of STRING at T and shares RING, so shared is 4. The
        // fork gets _ for id 21 and symbol 0 for id 20, which is how a key that begins another one
        // can still be found.
        const uint32_t fork = NewNode();
        m_puiCells[fork * kSymbolCount + Symbol(key[pos + 1 + shared])] = MakeCell(0, id, 0);
        m_puiCells[fork * kSymbolCount + Symbol(other[pos + 1 + shared])] = MakeCell(0, otherId, 0);
        cell = MakeCell(fork, shared ? otherId : 0, shared);
        return true;
    }
}

int32_t KeyNameTrie::Find(const char* text) const {
    // Refuses characters without a symbol before the walk, since -1 would index outside the node.
    for (const char* p = text; *p; ++p)
        if (Symbol(*p) < 0) return 0;
    uint32_t pos = 0;
    uint32_t node = 0;
    for (;;) {
        const int s = Symbol(text[pos]);
        // The walk cannot pass the text's zero: a cell for symbol 0 never gets a child.
        const uint32_t cell = m_puiCells[node * kSymbolCount + s];
        if (Child(cell)) {
            const uint32_t run = Run(cell);
            if (run) {
                const char* holder = m_ppKeys[CellId(cell) - 1];
                // Stops at the text's zero: the run holds no zero.
                for (uint32_t i = 0; i < run; ++i)
                    if (text[pos + 1 + i] != holder[pos + 1 + i]) return 0;
            }
            pos += run + 1;
            node = Child(cell);
            continue;
        }
        const uint32_t id = CellId(cell);
        if (id == 0) return 0;
        if (s == 0) return static_cast<int32_t>(id);
        const char* key = m_ppKeys[id - 1];
        // Checks what the leaf left unstored. NAMES reaches the leaf of NAME at N, matches AME,
        // then S differs from the zero and the answer is 0; NAM fails where its zero meets E.
        for (uint32_t i = pos + 1;; ++i) {
            if (text[i] != key[i]) return 0;
            if (text[i] == 0) return static_cast<int32_t>(id);
        }
    }
}

}  // namespace quarn
