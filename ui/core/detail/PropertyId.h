#pragma once
// The global property ids 0 to 93: one table names every property by its KEY
// text, gives the type of its values and the qualifiers it accepts. Property
// sets index their declarations by these ids; a trie turns a KEY text back
// into its id.
#include <cstdint>

#include "ui/core/detail/RefCounted.h"
#include "ui/core/detail/Values.h"

namespace quarn {

struct PropertyId {
    enum Value : int32_t {
        NONE = 0,
        NAME,
        ID,
        ADDRESSING_MODE_U,
        ADDRESSING_MODE_V,
        ALPHA_BLEND_FIRST,
        BLENDING_MODE,
        OUTLINE_FLAG,
        FILLED_FLAG,
        TEXTURE_REGION,
        TEXTURE_FLIP_X,
        TEXTURE_FLIP_Y,
        TEXTURE_ACTUAL_SIZE,
        UNIFORM_COLOR,
        COLOR_0,
        COLOR_1,
        COLOR_2,
        COLOR_3,
        SHADOW_COLOR,
        SHADOW_OFFSET,
        STRING,
        STRING_RESOURCE_ID,
        STRING_LIMIT,
        PASSWORD_CHARACTER,
        ORDER,
        ORIENTATION,
        SLIDER_MARGIN,
        SLIDER_SNAPPING,
        RANGE_MIN,
        RANGE_MAX,
        CURRENT_VALUE,
        POSITION,
        SIZE,
        SCALE,
        ROTATION,
        ORIGIN,
        OUTLINE_WEIGHT,
        OUTLINE_COLOR,
        INTERPOLATION_TYPE,
        FRAME_INDEX,
        TEXT_BOLD,
        TEXT_ITALIC,
        TEXT_UNDERLINE,
        TEXT_WRAP,
        TEXT_CLIP,
        TEXT_ELLIPSIS,
        TEXT_FIT_BBOX,
        ALIGNMENT_VERTICAL,
        ALIGNMENT_HORIZONTAL,
        FONT_SIZE,
        TEXT_LEADING,
        TEXT_TRACKING,
        TEXT_RELATIVE_OFFSET_Y,
        TEXT_ABSOLUTE_OFFSET_Y,
        CONTROLLER_INPUT,
        ENABLED,
        PRESSED,
        SELECTED,
        MOUSE_OVER,
        CHECKED,
        MAX_ITEMS_COUNT,
        VISIBLE_ITEMS_COUNT,
        FIRST_VISIBLE_ITEM,
        SPACING,
        HEADER_FOOTER_POSITION,
        WRAP_SELECTION,
        SLIDE_SELECTION,
        AUTO_CENTER_SELECTION,
        FRAME_RATE,
        STATIC_BOUNDING_BOX,
        BOUNDING_BOX,
        BOUNDING_BOX_TYPE,
        SINGLE_GLOBAL_SELECTION,
        TEXTURE_OBJECT,
        MATERIAL_OBJECT,
        FONT_OBJECT,
        SLIDER_OBJECT,
        INSTANCE_OBJECT,
        INSTANCE_OBJECT_TIMING,
        ITEMS_OBJECT,
        ITEMS_OBJECT_TIMING,
        HEADER_OBJECT,
        HEADER_OBJECT_TIMING,
        FOOTER_OBJECT,
        FOOTER_OBJECT_TIMING,
        KNOB_OBJECT,
        KNOB_OBJECT_TIMING,
        TRACK_OBJECT,
        TRACK_OBJECT_TIMING,
        ENTRYFIELD_OBJECT,
        ENTRYFIELD_OBJECT_TIMING,
        CURSOR_OBJECT,
        CURSOR_OBJECT_TIMING,
        INPUT_STATE,
        COUNT  // 94: one past the last id, what NextId answers at the end
    };
};

constexpr int32_t kPropertyIdCount = PropertyId::COUNT;

struct PropertyInfo {
    int32_t m_iId;
    const char* m_szKey;
    const char* m_szDisplayName;
    uint8_t m_ucKeyLength;
    const TypeInfo* m_pValueType;
    RefPtr<AnonymousType> m_apQualifiers[2];
};

// Requires an id from 0 to 93.
const PropertyInfo& GetPropertyInfo(int32_t id);
const TypeInfo* GetPropertyValueType(int32_t id);
const char* GetPropertyKeyName(int32_t id);
const char* GetPropertyKeyNameAndLength(int32_t id, uint8_t* length);
bool IsValidPropertyId(int32_t id);
// True when the id has no qualifiers or the value's type is one of theirs.
bool IsAcceptedQualifier(int32_t id, const AnonymousType* qualifier);
// The qualifier a key of the id uses for the given one: a void qualifier
// becomes the id's first non-void qualifier unless void is among them.
AnonymousType* SubstituteVoidQualifier(int32_t id, AnonymousType* qualifier);
// The id whose KEY text is exactly the text, or 0.
int32_t FindPropertyIdByKeyName(const char* text);
// Self-test of the look-up: every KEY text finds its id.
bool CheckKeyNameLookup();

// A path-compressed trie over KEY texts made of "0" to "_" (byte values 48 to
// 95). Text i of the array gets the id i + 1. Each node has 49 cells of 32
// bits: bits 0-9 the child node, bits 10-19 an id, bits 20-24 the length of a
// compressed run of symbols shared below the cell (read from the KEY text of
// the cell's id). Look-ups compare against the KEY texts and never read a
// text past its terminating zero.
class KeyNameTrie {
public:
    static constexpr uint32_t kSymbolCount = 49;
    static constexpr uint32_t kMaxKeyLength = 32;
    static constexpr uint32_t kMaxEntries = 1023;

    // Texts that are not KEY texts (other characters, longer than 32, a
    // duplicate) are reported on the error channel and left out.
    KeyNameTrie(const char* const* keys, uint32_t count);
    ~KeyNameTrie();
    KeyNameTrie(const KeyNameTrie&) = delete;
    KeyNameTrie& operator=(const KeyNameTrie&) = delete;

    int32_t Find(const char* text) const;
    uint32_t GetNodeCount() const { return m_uiNodeCount; }

private:
    bool Insert(uint32_t id);
    uint32_t NewNode();

    const char* const* m_ppKeys;
    uint32_t m_uiKeyCount;
    uint32_t* m_puiCells;  // m_uiNodeCapacity nodes of kSymbolCount cells
    uint32_t m_uiNodeCount;
    uint32_t m_uiNodeCapacity;
};

}  // namespace quarn
