/*
 * Checks links, which are paths of entries: a package, an area, an element, then nested areas and
 * elements in turn, or a keyframe at the end. Entries are either ids or object pointers, and the
 * resolved flag says which, so tests that append objects set it before asking for them. Resolve
 * walks the path from the package down, asking a lookup interface for each child by id and
 * swapping ids for objects. World implements that interface over small maps, which lets the tests
 * choose which step fails and see which entries survive.
 */
#include "ui/core/detail/FullLink.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/ui/core/ProbeKit.h"
#include "ui/core/detail/Registration.h"

namespace {

using quarn::FullLink;
using quarn::NamedObject;

// The four plain objects stand in path order: package, area, element, nested area. They share one
// type, so a link can only tell their roles by position; the keyframe is separate because there
// the type decides.
class FullLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        quarn::CompleteRegistration();
        const char* names[] = {"package", "area", "element", "nested", "keyframe"};
        for (int i = 0; i < 4; ++i) objects[i].m_Id = quarn::HashName(names[i]);
        keyframe.m_Id = quarn::HashName(names[4]);
    }
    probekit::Plain objects[4];
    probekit::Keyframe keyframe;
};

TEST_F(FullLinkTest, EmptyLink) {
    FullLink link;
    EXPECT_EQ(link.GetSize(), 0u);
    EXPECT_EQ(link.GetTargetArea(), nullptr);
    EXPECT_EQ(link.GetTargetElement(), nullptr);
    EXPECT_EQ(link.GetLast(), nullptr);
    EXPECT_EQ(link.GetFirst(), nullptr);
    EXPECT_EQ(link.GetAreaCount(), 0u);
    EXPECT_EQ(link.GetElementCount(), 0u);
    // An index past the end answers 0, the same as a cleared entry.
    EXPECT_EQ(link.GetEntryId(3), 0u);
    EXPECT_TRUE(link.CastTo(quarn::EngineObject::StaticTypeInfo()));
    EXPECT_FALSE(link.CastTo(NamedObject::StaticTypeInfo()));
    EXPECT_EQ(link.GetPropertySet()->GetCount(), 0u);
}

TEST_F(FullLinkTest, UnresolvedLinksAnswerIdsAndNoObjects) {
    FullLink link;
    for (int i = 0; i < 3; ++i) link.AppendId(objects[i].m_Id);
    link.SetTargetType(objects[2].GetTypeInfo());
    EXPECT_FALSE(link.IsResolved());
    EXPECT_EQ(link.GetEntryId(1), quarn::HashName("area"));
    // The entries are ids, never read as objects.
    EXPECT_EQ(link.GetTargetArea(), nullptr);
    EXPECT_EQ(link.GetTargetElement(), nullptr);
    // Counts depend on the path length alone, so they work before resolving: three entries hold
    // one area and one element.
    EXPECT_EQ(link.GetAreaCount(), 1u);
    EXPECT_EQ(link.GetElementCount(), 1u);
}

TEST_F(FullLinkTest, PathsEndingInAreasElementsAndKeyframes) {
    FullLink link;
    for (auto& o : objects) link.AppendTarget(&o);  // package, area, element, nested area
    link.SetResolved(1);
    EXPECT_EQ(link.GetTargetArea(), &objects[3]);  // a fourth entry that is not a keyframe is an area
    EXPECT_EQ(link.GetTargetElement(), &objects[2]);
    // Entry 0 is the package, areas sit at odd positions and elements at even ones from 2.
    // GetArea(1) is thus entry 3, and GetElement(0) is entry 2.
    EXPECT_EQ(link.GetAreaCount(), 2u);
    EXPECT_EQ(link.GetElementCount(), 1u);
    EXPECT_EQ(link.GetArea(1), &objects[3]);
    EXPECT_EQ(link.GetElement(0), &objects[2]);
    EXPECT_EQ(link.GetFirst(), &objects[0]);

    FullLink toKeyframe;
    for (int i = 0; i < 3; ++i) toKeyframe.AppendTarget(&objects[i]);
    toKeyframe.AppendTarget(&keyframe);
    toKeyframe.SetResolved(1);
    // The length is again four, but a keyframe in the last place is not counted as an area, so the
    // target area falls back to entry 1.
    EXPECT_TRUE(toKeyframe.IsKeyframeTarget());
    EXPECT_EQ(toKeyframe.GetTargetArea(), &objects[1]);
    EXPECT_EQ(toKeyframe.GetTargetElement(), &objects[2]);
    EXPECT_EQ(toKeyframe.GetTargetKeyframe(), &keyframe);
    EXPECT_EQ(toKeyframe.GetAreaCount(), 1u);
    // A class derived from the keyframe class counts as a keyframe.
    probekit::KeyframeChild child;
    toKeyframe.SetEntry(3, &child);
    EXPECT_TRUE(toKeyframe.IsKeyframeTarget());
    EXPECT_EQ(toKeyframe.GetTargetArea(), &objects[1]);

    FullLink toElement;
    // These setters build the path level by level, and the objects can be asked for at once,
    // without a SetResolved call.
    toElement.SetTarget(&objects[0]);
    toElement.SetArea(0, &objects[1]);
    toElement.SetElement(0, &objects[2]);
    EXPECT_EQ(toElement.GetSize(), 3u);
    EXPECT_EQ(toElement.GetTargetArea(), &objects[1]);
    EXPECT_EQ(toElement.GetTargetElement(), &objects[2]);
    EXPECT_EQ(toElement.GetEntryId(2), quarn::HashName("element"));
    // Setting an area cuts what lay below it.
    toElement.SetArea(0, &objects[3]);
    EXPECT_EQ(toElement.GetSize(), 2u);
    EXPECT_EQ(toElement.GetTargetArea(), &objects[3]);
    EXPECT_EQ(toElement.GetTargetType(), objects[3].GetTypeInfo());
    // A null area removes its own entry as well as those below it, leaving only the package.
    toElement.SetArea(0, nullptr);
    EXPECT_EQ(toElement.GetSize(), 1u);
}

TEST_F(FullLinkTest, ClearedEntriesReadAsMissing) {
    FullLink link;
    for (int i = 0; i < 3; ++i) link.AppendTarget(&objects[i]);
    link.SetResolved(1);
    // Clearing empties entries in place. The size stays 3, and the emptied places answer null or
    // id 0.
    link.ClearFrom(2);
    EXPECT_EQ(link.GetTargetArea(), &objects[1]);
    EXPECT_EQ(link.GetTargetElement(), nullptr);
    EXPECT_EQ(link.GetEntryId(2), 0u);
    link.ClearFrom(0);
    EXPECT_EQ(link.GetEntryId(0), 0u);
    EXPECT_EQ(link.GetSize(), 3u);
}

TEST_F(FullLinkTest, EqualityAndCopies) {
    FullLink a, b;
    for (uint32_t id : {1u, 2u, 3u}) {
        a.AppendId(id);
        b.AppendId(id);
    }
    a.SetTargetType(objects[0].GetTypeInfo());
    b.SetTargetType(keyframe.GetTypeInfo());
    EXPECT_TRUE(a == b);  // target types aside
    b.SetEntryId(2, 4);
    EXPECT_FALSE(a == b);
    FullLink shorter;
    shorter.AppendId(1);
    // A shorter link is unequal even when it is a prefix of the longer one.
    EXPECT_FALSE(a == shorter);

    FullLink copy;
    copy.CopyFrom(a);
    EXPECT_TRUE(copy == a);
    // Equality ignores target types, so the copied type needs a check of its own.
    EXPECT_EQ(copy.GetTargetType(), a.GetTargetType());
    FullLink* pooled = new FullLink(a);
    EXPECT_TRUE(*pooled == a);
    delete pooled;
    // CopyFrom of something that is not a link copies nothing.
    copy.CopyFrom(objects[0]);
    EXPECT_TRUE(copy == a);

    // Ids compare across resolved and unresolved links.
    FullLink resolved;
    resolved.AppendTarget(&objects[0]);
    resolved.SetResolved(1);
    FullLink byId;
    byId.AppendId(objects[0].m_Id);
    // The resolved side supplies its object's id, which is then compared with the id stored in the
    // other link.
    EXPECT_TRUE(resolved.HasSamePath(byId));
}

// A small loaded world: package P holds area A, whose element E links to area
// N (holding element F) and has keyframe K; a second package Q has the same
// id as P and comes later in the list.
struct World : quarn::LinkLookup {
    probekit::Plain current, other, twin, area, element, nested, inner;
    probekit::Keyframe key;
    std::vector<NamedObject*> loaded;
    std::map<NamedObject*, std::vector<NamedObject*>> areas, elements, linked, keyframes;

    World() {
        struct {
            probekit::Plain* object;
            const char* name;
        } named[] = {{&current, "P"}, {&other, "Q"},   {&twin, "Q"},   {&area, "A"},
                     {&element, "E"}, {&nested, "N"}, {&inner, "F"}};
        for (auto& n : named) n.object->m_Id = quarn::HashName(n.name);
        key.m_Id = quarn::HashName("K");
        // The current package P is left out of the list on purpose: FindPackage has to answer it
        // from its own check.
        loaded = {&other, &twin};
        areas[&current] = {&area};
        // Area A also hangs under the first Q but not under its twin, so a path "Q", "A" resolves
        // only through the first.
        areas[&other] = {&area};
        elements[&area] = {&element};
        elements[&nested] = {&inner};
        linked[&element] = {&nested};
        keyframes[&element] = {&key};
    }
    // The first match in list order wins, which settles the choice between two objects with the
    // same id.
    static NamedObject* First(const std::vector<NamedObject*>& list, quarn::Id id) {
        for (NamedObject* o : list)
            if (o->GetId() == id) return o;
        return nullptr;
    }
    NamedObject* FindPackage(quarn::Id id) const override {
        // The current package is tried before the list. The const_cast is needed because the
        // method is const while the interface returns a mutable object.
        return id == current.GetId() ? const_cast<probekit::Plain*>(&current) : First(loaded, id);
    }
    NamedObject* FindArea(NamedObject* p, quarn::Id id) const override { return Lookup(areas, p, id); }
    NamedObject* FindElement(NamedObject* a, quarn::Id id) const override { return Lookup(elements, a, id); }
    NamedObject* FindLinkedArea(NamedObject* e, quarn::Id id) const override { return Lookup(linked, e, id); }
    NamedObject* FindKeyframe(NamedObject* e, quarn::Id id) const override { return Lookup(keyframes, e, id); }
    static NamedObject* Lookup(const std::map<NamedObject*, std::vector<NamedObject*>>& m, NamedObject* o,
                               quarn::Id id) {
        // A parent without any children of this kind has no map entry, and answers null just like
        // a parent whose children do not match.
        auto it = m.find(o);
        return it == m.end() ? nullptr : First(it->second, id);
    }
};

FullLink LinkOf(std::initializer_list<const char*> names, const quarn::TypeInfo* target) {
    FullLink link;
    link.SetTargetType(target);
    // A null name becomes id 0, which lets a test put an empty entry in the middle of a path.
    for (const char* name : names) link.AppendId(name ? static_cast<uint32_t>(quarn::HashName(name)) : 0u);
    return link;
}

TEST_F(FullLinkTest, ResolveFindsEveryEntry) {
    World w;
    const quarn::TypeInfo* plain = probekit::Plain::StaticTypeInfo();
    FullLink empty;
    // An empty path has nothing to look up, so resolving it succeeds and still marks it resolved.
    EXPECT_TRUE(empty.Resolve(w));
    EXPECT_TRUE(empty.IsResolved());

    FullLink toElement = LinkOf({"P", "A", "E"}, plain);
    EXPECT_TRUE(toElement.Resolve(w));
    EXPECT_EQ(toElement.GetFirst(), &w.current);  // the current package, not yet in the list
    EXPECT_EQ(toElement.GetTargetArea(), &w.area);
    EXPECT_EQ(toElement.GetTargetElement(), &w.element);
    // Resolving again re-finds the same entries from the objects' ids.
    EXPECT_TRUE(toElement.Resolve(w));
    EXPECT_EQ(toElement.GetTargetElement(), &w.element);

    // Walks every kind of parent in turn: A under P, E under A, N as the area linked from E, then
    // F as an element of N.
    FullLink deep = LinkOf({"P", "A", "E", "N", "F"}, plain);
    EXPECT_TRUE(deep.Resolve(w));
    EXPECT_EQ(deep.GetTargetArea(), &w.nested);
    EXPECT_EQ(deep.GetTargetElement(), &w.inner);

    // Entry 3 could be a linked area or a keyframe. K is registered only among E's keyframes, and
    // the link's target type is the keyframe type.
    FullLink toKeyframe = LinkOf({"P", "A", "E", "K"}, probekit::Keyframe::StaticTypeInfo());
    EXPECT_TRUE(toKeyframe.Resolve(w));
    EXPECT_EQ(toKeyframe.GetTargetKeyframe(), &w.key);
    EXPECT_EQ(toKeyframe.GetTargetArea(), &w.area);

    // Two loaded packages with one id: the first in the list.
    FullLink twin = LinkOf({"Q", "A"}, plain);
    EXPECT_TRUE(twin.Resolve(w));
    EXPECT_EQ(twin.GetFirst(), &w.other);

    FullLink packageOnly = LinkOf({"P"}, plain);
    EXPECT_TRUE(packageOnly.Resolve(w));
    EXPECT_EQ(packageOnly.GetFirst(), &w.current);
}

TEST_F(FullLinkTest, ResolveClearsFromTheFirstMissingEntry) {
    World w;
    const quarn::TypeInfo* plain = probekit::Plain::StaticTypeInfo();
    // The package and its first area fall together: with no area "Z", the package that was found
    // is cleared too. Failures further down keep the entries before them.
    FullLink missingArea = LinkOf({"P", "Z"}, plain);
    EXPECT_FALSE(missingArea.Resolve(w));
    EXPECT_EQ(missingArea.GetFirst(), nullptr);  // both entries cleared
    EXPECT_EQ(missingArea.GetEntryId(0), 0u);
    EXPECT_EQ(missingArea.GetEntryId(1), 0u);

    FullLink missingElement = LinkOf({"P", "A", "Z"}, plain);
    EXPECT_FALSE(missingElement.Resolve(w));
    EXPECT_EQ(missingElement.GetFirst(), &w.current);
    EXPECT_EQ(missingElement.GetTargetArea(), &w.area);
    EXPECT_EQ(missingElement.GetTargetElement(), nullptr);

    // The zero id stops the walk at entry 2. Area A before it stays, and "N" after it is cleared
    // although such an area exists.
    FullLink zeroId = LinkOf({"P", "A", nullptr, "N"}, plain);
    EXPECT_FALSE(zeroId.Resolve(w));
    EXPECT_EQ(zeroId.GetArea(0), &w.area);
    EXPECT_EQ(zeroId.GetArea(1), nullptr);

    // The walk stops at entry 3, so "F" is cleared without being found, while E at entry 2 stays.
    FullLink missingNested = LinkOf({"P", "A", "E", "Z", "F"}, plain);
    EXPECT_FALSE(missingNested.Resolve(w));
    EXPECT_EQ(missingNested.GetElement(0), &w.element);
    EXPECT_EQ(missingNested.GetArea(1), nullptr);
    EXPECT_EQ(missingNested.GetElement(1), nullptr);

    FullLink missingKeyframe = LinkOf({"P", "A", "E", "Z"}, probekit::Keyframe::StaticTypeInfo());
    EXPECT_FALSE(missingKeyframe.Resolve(w));
    EXPECT_EQ(missingKeyframe.GetTargetElement(), &w.element);
    EXPECT_EQ(missingKeyframe.GetTargetKeyframe(), nullptr);

    FullLink unknownPackage = LinkOf({"R", "A"}, plain);
    EXPECT_FALSE(unknownPackage.Resolve(w));
    // A cleared entry stays unresolved when resolved again.
    w.current.m_Id = quarn::HashName("R");
    EXPECT_FALSE(unknownPackage.Resolve(w));
}

}  // namespace
