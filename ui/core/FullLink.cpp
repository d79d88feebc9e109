/*
 * Describes a place in the UI as a path: entry 0 is a package, then areas (odd entries) and
 * elements (even entries) alternate, and a keyframe may come last. An entry holds an id and an
 * object pointer, and m_ucResolved tells which of the two GetEntryId reads. Paths are built from
 * ids or objects, and Resolve turns ids into objects through a lookup, from the package downwards.
 * The target type decides whether the last entry counts as a keyframe or as an area.
 */
#include "ui/core/detail/FullLink.h"

#include <cstring>

namespace quarn {

QUARN_DEFINE_TYPE_INFO(FullLink, EngineObject)
MemoryPool<FullLink> FullLink::s_Pool(1, 0, nullptr);

void FullLink::CopyLink(const FullLink& other) {
    if (&other == this) return;
    m_Path = other.m_Path;
    m_pTargetType = other.m_pTargetType;
    m_ucResolved = other.m_ucResolved;
}

void FullLink::CopyFrom(const EngineObject& source) {
    if (const Acceptor* link = source.CastTo(&FullLink::s_TypeInfo)) CopyLink(*static_cast<const FullLink*>(link));
}

void FullLink::AppendId(uint32_t id) { m_Path.push_back(Entry{id, nullptr}); }

// A null object still takes up an entry but leaves the target type as it was.
void FullLink::AppendTarget(NamedObject* object) {
    m_pTargetType = object ? object->GetTypeInfo() : m_pTargetType;
    m_Path.push_back(Entry{0, object});
}

void FullLink::KeepAtMost(uint32_t count) {
    if (m_Path.size() > count) m_Path.resize(count);
}

void FullLink::SetTarget(NamedObject* object) {
    m_ucResolved = 1;
    m_Path.clear();
    if (object) {
        m_pTargetType = object->GetTypeInfo();
        m_Path.push_back(Entry{0, object});
    }
}

// Cuts the path to index entries and appends the object. Nothing is padded, so the object lands at
// index only if the path already had that many entries. A null object just cuts.
void FullLink::ReplaceFrom(uint32_t index, NamedObject* object) {
    m_ucResolved = 1;
    KeepAtMost(index);
    if (object) {
        m_pTargetType = object->GetTypeInfo();
        m_Path.push_back(Entry{0, object});
    }
}

// Depth 0 is entry 1 for the area and entry 2 for its element; depth 1 is entries 3 and 4. Setting
// either drops everything deeper.
void FullLink::SetArea(uint32_t depth, NamedObject* area) { ReplaceFrom(2 * depth + 1, area); }
void FullLink::SetElement(uint32_t depth, NamedObject* element) { ReplaceFrom(2 * depth + 2, element); }

void FullLink::SetEntry(uint32_t index, NamedObject* object) {
    if (index >= m_Path.size()) return;
    m_Path[index].m_pObject = object;
    // The target type describes the last entry, so changing an earlier one leaves it alone.
    if (index + 1 == m_Path.size() && object) m_pTargetType = object->GetTypeInfo();
}

void FullLink::SetEntryId(uint32_t index, uint32_t id) {
    if (index < m_Path.size()) m_Path[index].m_uiId = id;
}

// Blanks the entries but keeps the path's length.
void FullLink::ClearFrom(uint32_t index) {
    for (size_t i = index; i < m_Path.size(); ++i) m_Path[i] = Entry{};
}

Id FullLink::GetEntryId(uint32_t index) const {
    if (index >= m_Path.size()) return Id(0);
    const Entry& entry = m_Path[index];
    if (!m_ucResolved) return Id(entry.m_uiId);
    return entry.m_pObject ? entry.m_pObject->GetId() : Id(0);
}

bool FullLink::IsKeyframeTarget() const {
    if (!m_pTargetType) return false;
    // The keyframe class belongs to the widgets; it is found by name in the
    // type table, once.
    static TypeInfo* s_pKeyframe = nullptr;
    if (!s_pKeyframe) {
        const uint32_t count = TypeInfo::GetTypeCount();
        for (uint32_t i = 1; i < count; ++i) {
            TypeInfo* type = TypeInfo::GetTypeByIndex(static_cast<uint8_t>(i));
            if (type && std::strcmp(type->GetName(), "Keyframe") == 0) {
                s_pKeyframe = type;
                break;
            }
        }
        // A miss is not remembered, so the search runs again on the next call until the type is in
        // the table.
        if (!s_pKeyframe) return false;
    }
    return m_pTargetType->IsKindOf(s_pKeyframe);
}

// Package, area, element and keyframe make 4 entries: 4 / 2 = 2, less one because the keyframe
// sits where an area would, gives 1.
uint32_t FullLink::GetAreaCount() const {
    uint32_t areas = GetSize() / 2;
    if (areas && IsKeyframeTarget()) --areas;
    return areas;
}

uint32_t FullLink::GetElementCount() const { return GetSize() >= 3 ? (GetSize() - 1) / 2 : 0; }

NamedObject* FullLink::GetTargetArea() const {
    const uint32_t n = GetSize();
    if (n < 2) return nullptr;
    uint32_t a = n / 2;
    if (IsKeyframeTarget()) --a;
    return a == 0 ? nullptr : ObjectAt(2 * a - 1);
}

// The last even entry from 2 on: entry 2 for paths of 3 or 4 entries, entry 4 for 5 or 6. A
// trailing area or keyframe is thus passed over.
NamedObject* FullLink::GetTargetElement() const {
    const uint32_t n = GetSize();
    return n < 3 ? nullptr : ObjectAt(2 * ((n - 1) / 2));
}

bool FullLink::Resolve(const LinkLookup& lookup) {
    const uint32_t n = GetSize();
    // Every entry's id, read the way the link's current state stores it.
    for (uint32_t i = 0; i < n; ++i) m_Path[i].m_uiId = GetEntryId(i);
    m_ucResolved = 1;
    // A failure blanks the ids along with the pointers from that entry on, so the link cannot be
    // resolved again without new ids. Objects found before it stay.
    auto fail = [this](uint32_t from) {
        ClearFrom(from);
        return false;
    };
    auto idAt = [this](uint32_t i) { return Id(m_Path[i].m_uiId); };
    if (n == 0) return true;

    if (idAt(0) == 0) return fail(0);
    m_Path[0].m_pObject = lookup.FindPackage(idAt(0));
    if (!m_Path[0].m_pObject) return fail(0);
    // A path of the package alone names the package.
    if (n < 2) return true;

    // Without its first area the package is dropped too.
    if (idAt(1) == 0) return fail(0);
    m_Path[1].m_pObject = lookup.FindArea(m_Path[0].m_pObject, idAt(1));
    if (!m_Path[1].m_pObject) return fail(0);
    uint32_t areas = 1, elements = 0;
    if (n < 3) return true;

    const bool keyframeTarget = IsKeyframeTarget();
    // Each pass finds one element and then, if the path goes on, the area below it. With 5 entries
    // the first pass fills 2 and 3, the second fills 4 and returns.
    for (;;) {
        // An element of the deepest area found so far.
        const uint32_t a = 2 * elements + 2;
        if (idAt(a) == 0) return fail(a);
        m_Path[a].m_pObject = lookup.FindElement(m_Path[2 * areas - 1].m_pObject, idAt(a));
        if (!m_Path[a].m_pObject) return fail(a);
        ++elements;
        // True when exactly one entry follows this element; for 4 entries that is at a = 2, and
        // entry 3 is looked up as a keyframe, not as an area.
        if (a + 2 == n && keyframeTarget) {
            // The last entry is a keyframe of that element.
            const Id id = idAt(n - 1);
            m_Path[n - 1].m_pObject = id == 0 ? nullptr : lookup.FindKeyframe(m_Path[n - 2].m_pObject, id);
            return m_Path[n - 1].m_pObject ? true : fail(n - 1);
        }
        if (2 * areas + 1 >= n) return true;
        // An area that the element's widget instantiates.
        const uint32_t b = 2 * areas + 1;
        if (idAt(b) == 0) return fail(b);
        m_Path[b].m_pObject = lookup.FindLinkedArea(m_Path[2 * elements].m_pObject, idAt(b));
        if (!m_Path[b].m_pObject) return fail(b);
        ++areas;
        if (2 * elements + 2 >= n) return true;
    }
}

// Compares ids through GetEntryId, so a resolved link can match an unresolved one. The target type
// is not compared.
bool FullLink::HasSamePath(const FullLink& other) const {
    if (GetSize() != other.GetSize()) return false;
    for (uint32_t i = 0; i < GetSize(); ++i)
        if (GetEntryId(i) != other.GetEntryId(i)) return false;
    return true;
}

}  // namespace quarn
