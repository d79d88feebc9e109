/*
 * Keeps the focus links of an element by key, with a fallback from one slot to a link that holds
 * for any slot, and turns links into ids and back. Keys of one direction lie 5 apart from slot to
 * slot, and the any-slot keys start at kAnySlotBase. A stored null is not the same as a missing
 * entry: it blocks the fallback.
 */
#include "ui/widgets/detail/FocusLinks.h"

#include "ui/widgets/detail/Area.h"

namespace quarn {

// True also for a stored null; element is left alone when the key is missing.
bool FocusLinkMap::Lookup(uint32_t key, Focusable*& element) const {
    const auto found = m_Links.find(key);
    if (found == m_Links.end()) return false;
    element = found->second;
    return true;
}

Focusable* FocusLinkMap::Get(uint32_t key) const {
    Focusable* element = nullptr;
    if (Lookup(key, element)) return element;
    if (key < FocusKey::kAnySlotBase && Lookup(FocusKey::kAnySlotBase + FocusKey::DirectionOf(key), element))
        return element;
    return nullptr;
}

void FocusLinkMap::Set(uint32_t key, Focusable* element, bool override) {
    if (key >= FocusKey::kCount) return;
    const uint32_t direction = FocusKey::DirectionOf(key);
    // Clearing a slot's link stores null while an any-slot link exists, or that link would show
    // through.
    if (element)
        m_Links[key] = element;
    else if (key < FocusKey::kAnySlotBase && m_Links.count(FocusKey::kAnySlotBase + direction))
        m_Links[key] = nullptr;
    else
        m_Links.erase(key);
    // With override, an any-slot link replaces the links of single slots. Clearing it without
    // override removes just their nulls, which have nothing left to block.
    if (key < FocusKey::kAnySlotBase || (!override && element)) return;
    for (uint32_t slotKey = direction; slotKey < FocusKey::kAnySlotBase; slotKey += 5) {
        const auto found = m_Links.find(slotKey);
        if (found != m_Links.end() && (override || found->second == nullptr)) m_Links.erase(found);
    }
}

// Erases instead of storing null, so an any-slot link can apply again.
void FocusLinkMap::Remove(const Focusable* element) {
    for (auto it = m_Links.begin(); it != m_Links.end();)
        it = it->second == element ? m_Links.erase(it) : std::next(it);
}

void FocusLinkMap::ToPending(PendingFocusLinks& pending) const {
    for (const auto& [key, element] : m_Links) pending[key] = element ? element->GetId() : Id();
}

bool ResolveFocusLinks(PendingFocusLinks& pending, FocusLinkMap& links, const Area* area) {
    bool all = true;
    for (const auto& [key, id] : pending) {
        Element* element = area && id != 0 ? area->FindElementById(id) : nullptr;
        auto* focusable = element ? static_cast<Focusable*>(element->CastTo(&Focusable::s_TypeInfo)) : nullptr;
        // An id of 0 means no link and counts as resolved.
        all = all && (id == 0 || focusable);
        links.Store(key, focusable);
    }
    pending.clear();
    return all;
}

}  // namespace quarn
