#pragma once
// Focus links: which element takes a slot's focus next in a direction, or
// by default. A key is direction + 5 x slot, the any slot (255) counting as
// slot 8, so keys run from 0 to 44. A link stored for one slot may be an
// explicit null, which hides the any-slot link of the same direction; no
// entry at all lets that link through.
#include <cstdint>
#include <functional>
#include <map>

#include "ui/core/Core.h"

namespace quarn {

class Area;
class Focusable;

enum FocusDirection : uint8_t { kFocusUp = 0, kFocusDown = 1, kFocusLeft = 2, kFocusRight = 3, kFocusNone = 4 };

struct FocusKey {
    static constexpr uint32_t kCount = 45;
    static constexpr uint32_t kAnySlotBase = 40;
    static constexpr uint8_t kAnySlot = 0xFF;
    // kCount for a slot above 7 other than 255 or a direction above 4.
    static uint32_t Of(uint8_t slot, uint8_t direction) {
        if ((slot > 7 && slot != kAnySlot) || direction > kFocusNone) return kCount;
        return (slot == kAnySlot ? 8u : slot) * 5u + direction;
    }
    static uint8_t SlotOf(uint32_t key) { return key < kAnySlotBase ? static_cast<uint8_t>(key / 5) : kAnySlot; }
    static uint8_t DirectionOf(uint32_t key) { return static_cast<uint8_t>(key % 5); }
};

class FocusLinkMap {
public:
    using Map = std::map<uint32_t, Focusable*, std::less<uint32_t>, Allocator<std::pair<const uint32_t, Focusable*>>>;

    // True when the key has an entry (an explicit null counts), which goes
    // into `element`.
    bool Lookup(uint32_t key, Focusable*& element) const;
    // The key's link, else for a real slot the any-slot link of the same
    // direction, else null.
    Focusable* Get(uint32_t key) const;
    // Stores the link. A null erases the key, except that a real slot whose
    // any-slot link is present keeps an explicit null to hide it. For an
    // any-slot key, `override` erases the real slots' links of that
    // direction; a null without it erases only their explicit nulls.
    void Set(uint32_t key, Focusable* element, bool override);
    // Stores the link as given, an explicit null included.
    void Store(uint32_t key, Focusable* element) { m_Links[key] = element; }
    // Erases every link to the element.
    void Remove(const Focusable* element);
    bool IsEmpty() const { return m_Links.empty(); }
    void Clear() { m_Links.clear(); }
    // Back to Ids, so that a copy can resolve them among its own elements:
    // each link's element Id, 0 for an explicit null, under the same key.
    void ToPending(std::map<uint32_t, Id, std::less<uint32_t>, Allocator<std::pair<const uint32_t, Id>>>& pending) const;
    const Map& GetLinks() const { return m_Links; }

private:
    Map m_Links;
};

// Links known by element Id until the elements can be looked up; Id 0
// stands for an explicit null.
using PendingFocusLinks = std::map<uint32_t, Id, std::less<uint32_t>, Allocator<std::pair<const uint32_t, Id>>>;

// Each pending Id becomes the area's focusable with that Id and is stored
// under its key as it stands, a null (Id 0, or an Id naming no focusable) as
// an explicit null; the pending map is emptied. False when a non-zero Id
// found no focusable.
bool ResolveFocusLinks(PendingFocusLinks& pending, FocusLinkMap& links, const Area* area);

}  // namespace quarn
