#pragma once
// A link names one object of a loaded package by its path from the package
// down: entry 0 the package, entry 2i+1 the area at depth i, entry 2i+2 the
// element at depth i, and for keyframe targets a last entry that is a
// keyframe of the element before it. Read from a package as ids, a link is
// resolved once its package is loaded and then holds object references.
#include <cstdint>
#include <vector>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/Object.h"

namespace quarn {

// What resolving a link looks up, answered by the classes that hold the
// objects: the package, its areas, an area's elements, the areas an element's
// widget instantiates, an element's keyframes. Each answers the first object
// with the id, or null.
class LinkLookup {
public:
    virtual ~LinkLookup() = default;
    // The current package when the id is its own, else the first loaded
    // package with the id.
    virtual NamedObject* FindPackage(Id id) const = 0;
    virtual NamedObject* FindArea(NamedObject* package, Id id) const = 0;
    virtual NamedObject* FindElement(NamedObject* area, Id id) const = 0;
    // Among the areas the element's widget links to, in link order.
    virtual NamedObject* FindLinkedArea(NamedObject* element, Id id) const = 0;
    virtual NamedObject* FindKeyframe(NamedObject* element, Id id) const = 0;
};

class FullLink : public EngineObject {
    QUARN_TYPE_INFO(FullLink, EngineObject)

public:
    static MemoryPool<FullLink> s_Pool;
    QUARN_POOLED_OPERATORS(FullLink)

    // Every entry keeps an id until the link is resolved and an object
    // reference (null where resolution failed) afterwards.
    struct Entry {
        uint32_t m_uiId = 0;
        NamedObject* m_pObject = nullptr;
        bool operator==(const Entry&) const = default;
    };

    FullLink() = default;
    FullLink(const FullLink& other) : EngineObject() { CopyLink(other); }
    FullLink& operator=(const FullLink& other) {
        CopyLink(other);
        return *this;
    }
    ~FullLink() override = default;

    const TypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }
    void Accept(ConstVisitor& visitor) const override { visitor.Visit(*this); }
    void Accept(Visitor& visitor) override { visitor.Visit(*this); }
    // Copies path, target type and resolved flag from another link.
    void CopyFrom(const EngineObject& source) override;

    // Editing.
    void AppendId(uint32_t id);
    void AppendTarget(NamedObject* object);
    void SetTarget(NamedObject* object);
    void SetArea(uint32_t depth, NamedObject* area);
    void SetElement(uint32_t depth, NamedObject* element);
    void ReplaceFrom(uint32_t index, NamedObject* object);
    void SetEntry(uint32_t index, NamedObject* object);
    void SetEntryId(uint32_t index, uint32_t id);
    void ClearFrom(uint32_t index);
    void SetTargetType(const TypeInfo* type) { m_pTargetType = type; }
    void SetResolved(uint8_t resolved) { m_ucResolved = resolved; }

    // Reading. The object accessors answer null while the link is unresolved.
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Path.size()); }
    Id GetEntryId(uint32_t index) const;
    const Entry& GetEntry(uint32_t index) const { return m_Path[index]; }
    NamedObject* GetFirst() const { return m_Path.empty() ? nullptr : ObjectAt(0); }
    NamedObject* GetLast() const { return m_Path.empty() ? nullptr : ObjectAt(GetSize() - 1); }
    uint32_t GetAreaCount() const;
    NamedObject* GetArea(uint32_t depth) const { return ObjectAt(2 * depth + 1); }
    uint32_t GetElementCount() const;
    NamedObject* GetElement(uint32_t depth) const { return ObjectAt(2 * depth + 2); }
    NamedObject* GetTargetArea() const;
    NamedObject* GetTargetElement() const;
    NamedObject* GetTargetKeyframe() const { return GetLast(); }
    // The names the widgets read a link's ends by.
    NamedObject* ResolveArea() const { return GetTargetArea(); }
    NamedObject* ResolveElement() const { return GetTargetElement(); }
    NamedObject* ResolveKeyframe() const { return GetTargetKeyframe(); }
    const TypeInfo* GetTargetType() const { return m_pTargetType; }
    bool IsResolved() const { return m_ucResolved != 0; }

    // Replaces every entry's id with the object that carries it. True when
    // every entry was found; otherwise the entries from the first missing one
    // on are null. Either way the link is resolved afterwards, and can be
    // resolved again while the objects it holds exist. An id of 0 is never
    // looked up.
    bool Resolve(const LinkLookup& lookup);

    // Same number of entries, equal entries; target types and flags aside.
    bool operator==(const FullLink& other) const { return m_Path == other.m_Path; }
    // Same number of entries with the same ids in order.
    bool HasSamePath(const FullLink& other) const;

    // True when the target type is the keyframe class or derives from it.
    bool IsKeyframeTarget() const;

private:
    void CopyLink(const FullLink& other);
    NamedObject* ObjectAt(uint32_t index) const {
        return index < m_Path.size() && m_ucResolved ? m_Path[index].m_pObject : nullptr;
    }
    void KeepAtMost(uint32_t count);

    std::vector<Entry, Allocator<Entry>> m_Path;
    const TypeInfo* m_pTargetType = nullptr;
    uint8_t m_ucResolved = 0;
};

}  // namespace quarn
